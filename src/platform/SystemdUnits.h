#pragma once
// The systemd user units of a task: "quorvalen-<name>.timer" starts
// "quorvalen-<name>.service", which runs the task's command once. Both start
// with a marker line; a unit without it is not ours and is never changed.
// Writing a unit that exists keeps every line a person added or changed that
// we do not own; the lines we own are OnCalendar=, Unit= (timer), ExecStart=
// and the Environment= line naming the task (service).

#include "platform/TaskScheduler.h"

#include <string>
#include <string_view>
#include <vector>

// "quorvalen-" and the name escaped as systemd-escape does (each byte but
// ASCII letters, digits, ":", "_" and a "." that does not lead becomes
// "\xNN"; "/" cannot occur). Empty when the result would be longer than a
// unit name may be.
std::string TaskUnitBaseName(std::string_view taskName);

// The first line of every unit we write.
std::string UnitMarkerLine(std::string_view taskName);
// True when the unit text starts with our marker (for any task).
bool IsOurUnit(std::string_view unitText);

// The timer for `task` (its triggers' OnCalendar values), merged into
// `existing` (ours) when not empty.
std::string TimerUnitText(const ScheduledTask& task, std::string_view existing = {});
// The service that runs `argv` with the task named in its environment,
// merged into `existing` (ours) when not empty. An existing ExecStart= that
// ParseSystemdExecStart cannot read is a person's and stays.
std::string ServiceUnitText(const ScheduledTask& task, const std::vector<std::string>& argv,
                            std::string_view existing = {});

// The triggers in a timer's [Timer] section (an empty OnCalendar= clears
// those before it), in order.
std::vector<TaskTrigger> TimerTriggers(std::string_view timerText);
// The command of a service's last ExecStart=; false when there is none or
// it cannot be read back.
bool ServiceCommand(std::string_view serviceText, std::vector<std::string>& argv);
