#pragma once
// A task's command in the three notations it passes through: the task's
// parameter text (arguments split at blanks and tabs, a "…" stretch one
// argument without its quotes), a systemd ExecStart= line, and a crontab
// command (a shell command in which cron turns "%" into a line feed).
// Each writer quotes every word, so paths with blanks, quotes, "%", "$" and
// "\" reach the program exactly as given.

#include <string>
#include <string_view>
#include <vector>

// The parameter text split into arguments.
std::vector<std::string> SplitTaskParameters(std::string_view parameters);
// The reverse: arguments holding a blank or a tab (or empty) are put in
// double quotes. An argument holding '"' cannot be written (false).
bool JoinTaskParameters(const std::vector<std::string>& arguments, std::string& parameters);

// False for a word a timer or crontab cannot carry: one holding a control
// character (a line feed, a tab, …).
bool IsSchedulableWord(std::string_view word);

// ExecStart= value: every word double-quoted; "\" and '"' backslash-escaped,
// "%" doubled (specifiers), and "$" doubled in the arguments (variables;
// systemd expands none in the program's path). A program whose path holds a
// quote or a backslash, which systemd will not start, is started through
// /usr/bin/env (and read back without it).
std::string SystemdExecStart(const std::vector<std::string>& argv);
// Reads an ExecStart= value back into words. False for what we would not
// write and cannot read with certainty (prefixes such as "-" or "@",
// specifiers other than "%%", variables, a missing closing quote).
bool ParseSystemdExecStart(std::string_view value, std::vector<std::string>& argv);
// A value for a systemd setting that expands specifiers and C escapes
// inside double quotes (Environment=, Description=).
std::string SystemdQuoted(std::string_view text);

// The crontab command: "NAME='value' 'program' 'arg' …", every word in
// single quotes, "%" escaped for cron.
std::string CrontabCommand(const std::vector<std::string>& argv, std::string_view variable,
                           std::string_view value);
// Reads a crontab command back: variable assignments in front (the value of
// `variable` goes to `value`), then the words. False when the command uses
// more of the shell than quoting (pipes, substitutions, unescaped "%").
bool ParseCrontabCommand(std::string_view command, std::string_view variable,
                         std::vector<std::string>& argv, std::string& value);
