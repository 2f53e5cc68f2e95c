#pragma once
// The destination of a backup: its decorated name. What to do with an
// archive that is already there is engine/run/ExistingArchive.h.

#include <ctime>
#include <string>
#include <vector>

// The destination name from the job's template: "_date", "_time" and
// "_type" inserted before the last "." (or appended), ".zip" added when the
// name does not end in it, then made a full path. "<Invalid Path>" when it
// cannot be.
std::string BuildDestinationName(const std::string& templateName, bool addDate, bool addTime,
                                 bool addType, const std::string& typeName, std::time_t now);
