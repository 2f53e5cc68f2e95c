#pragma once
// Texts of the schedule page that only this platform needs.

// The user's systemd manager stops when the user logs out.
inline constexpr const char* kNoLingerNotice =
    "Scheduled backups run only while you are logged in: your timers stop when you log out. To "
    "let them run at any time, run \"loginctl enable-linger\" once (an administrator may have to "
    "allow it).";

// A job whose path a task's command cannot carry (%s: the path).
inline constexpr const char* kUnschedulableJobText =
    "The backup job %s cannot be scheduled because its path holds a quotation mark or a control "
    "character. Rename the file or its folder and try again.";
