#pragma once
// The job an automated command works on: the job file named by Job, or a new
// job, with the Source switches replacing its selection.

#include "app/CommandLine.h"

#include <string>

class CQuorvalenDoc;
class IFrontEnd;

// Opens the job named by Job into `doc`, or starts a new job when none is
// named. A job that cannot be opened is refused (RefuseCommandJob) and gives
// false.
bool OpenCommandJob(IFrontEnd& frontEnd, const CommandLine& commandLine, CQuorvalenDoc& doc);

// Reports that the job file `job` cannot be used: 5150, logged and on
// standard error.
void RefuseCommandJob(IFrontEnd& frontEnd, const std::string& job);

// True when the job file at `path` holds no section at all (an empty or
// binary file, or some other kind of file): nothing in it describes a job.
bool JobFileHoldsNothing(const std::string& path);

// Replaces the job's included folders and files by the Source switches, when
// there are any. Sources that no longer exist are left out, unless none of
// them exists: then they become the selection (as folders), so that the run
// fails and names them rather than backing up the job's own selection.
void ApplyCommandSources(const CommandLine& commandLine, CQuorvalenDoc& doc);
