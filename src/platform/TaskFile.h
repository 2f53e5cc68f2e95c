#pragma once
// The task file: one per task in $XDG_CONFIG_HOME/quorvalen/tasks/, named
// after the task ("Daily.task"), UTF-8 text a person can read:
//
//   [Task]
//   Name=Daily
//   Application=/usr/bin/quorvalen
//   Parameters=/Backup "/Job/home/ann/Daily.qv"
//   Trigger=weekly 02:30 Mon,Fri
//   Trigger=monthly 23:00 31
//   LastRun=2026-12-01T01:30:00Z
//   LastResult=0
//   NextRun=2026-12-04T01:30:00Z
//
// Values escape "\" and line feeds as "\\" and "\n". Times are UTC. NextRun
// is written for people; readers compute it again from the triggers.

#include "platform/TaskScheduler.h"

#include <string>
#include <string_view>

// The folder of the task files (reads the environment on every call).
std::string TasksFolder();
std::string TaskFilePath(const std::string& name);
// The path a FileLock takes while a task file is read, changed and written.
std::string TasksLockPath();

// A name a task may have: not empty, no "/", no control characters, not "."
// or "..", not starting with ".", at most 200 bytes of UTF-8.
bool IsValidTaskName(std::string_view name);

std::string TaskFileText(const ScheduledTask& task);
// False (with the first fault in `error`) when the text is not a task file.
// Unknown keys and lines are skipped; a trigger that cannot be read is a
// fault, so a task never silently loses a schedule.
bool ParseTaskFile(std::string_view text, ScheduledTask& task, std::string* error = nullptr);

// Reads the file of task `name`. 0, ENOENT, or EINVAL when it is damaged.
int ReadTaskFile(const std::string& name, ScheduledTask& task, std::string* error = nullptr);
// Writes the task's file atomically. 0 or errno.
int WriteTaskFile(const ScheduledTask& task, std::string* error = nullptr);

// Records a run of task `name` under the task folder's lock: its start
// time, or (with a result) the exit code of the run that ended. 0 or errno.
int RecordTaskRun(const std::string& name, std::time_t started, std::optional<int> result);
