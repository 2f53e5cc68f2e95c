#pragma once
// The job an automated command works on: the job file named by Job, or a new
// job, with the Source switches replacing its selection.

#include "app/CommandLine.h"

class CQuorvalenDoc;

// Opens the job named by Job into `doc`, or starts a new job when none is
// named. A job that cannot be opened is reported with 5150 (logged, and on
// standard error) and gives false.
bool OpenCommandJob(const CommandLine& commandLine, CQuorvalenDoc& doc);

// Replaces the job's included folders and files by the Source switches, when
// there are any. Sources that no longer exist are left out.
void ApplyCommandSources(const CommandLine& commandLine, CQuorvalenDoc& doc);
