#pragma once
// A task in the user's crontab: a block of lines between two marker
// comments, one schedule line per trigger:
//
//   # BEGIN Quorvalen scheduled task "Daily"; change it on the Schedule Backup Jobs page.
//   30 2 * * 1,5 QUORVALEN_TASK='Daily' '/usr/bin/quorvalen' '/Backup' '/Job/home/ann/Daily.qv'
//   # END Quorvalen scheduled task "Daily"
//
// Every line outside our blocks is kept byte for byte. Inside a block,
// comments and variable settings a person added stay; schedule lines are
// ours.

#include "platform/TaskScheduler.h"

#include <string>
#include <string_view>
#include <vector>

std::string CrontabBeginLine(std::string_view taskName);
std::string CrontabEndLine(std::string_view taskName);

// The lines between the markers of `taskName`; false when there is no
// complete block.
bool FindCrontabBlock(std::string_view crontab, std::string_view taskName, std::vector<std::string>& lines);
// The names of all task blocks, in order.
std::vector<std::string> CrontabTaskNames(std::string_view crontab);

// `crontab` with the block of `taskName` replaced by `lines` (added at the
// end when missing, removed with its markers when `lines` is empty).
std::string ReplaceCrontabBlock(std::string_view crontab, std::string_view taskName,
                                const std::vector<std::string>& lines);

// The block's lines for `task` running `argv`: the comments and variable
// settings of `existing` first, then one schedule line per trigger that has
// a crontab form. Empty when there is no such trigger.
std::vector<std::string> CrontabBlockLines(const ScheduledTask& task, const std::vector<std::string>& argv,
                                           const std::vector<std::string>& existing = {});

// Reads a block back: a trigger for every schedule line, and the command of
// the first one that can be read (false in `commandRead` when none can).
void ReadCrontabBlock(const std::vector<std::string>& lines, std::vector<TaskTrigger>& triggers,
                      std::vector<std::string>& argv, bool& commandRead);
