#pragma once
// The job files the schedule page lists: the "*.qv" files of the user's
// documents folder and of the data folder, then the job of every task that
// runs this program, when that file exists and is not listed yet.

#include <string>
#include <vector>

class ITaskScheduler;

// The folders searched, in order, duplicates and empty entries dropped:
// the documents folder, then `dataLocation` (the "DataLocation" setting).
// (The documents folder common to all users has no counterpart here.)
std::vector<std::string> KnownJobFolders(const std::string& dataLocation);

// The regular files in `folder` whose names end in ".qv" in any case,
// sorted by name, as full paths.
std::vector<std::string> JobFilesIn(const std::string& folder);

// The known job files: the files of `folders`, then the existing job files
// named by tasks whose program is `programPath` (when `scheduler` is given).
std::vector<std::string> CollectKnownJobFiles(const std::vector<std::string>& folders,
                                              ITaskScheduler* scheduler, const std::string& programPath);
