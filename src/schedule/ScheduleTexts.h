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

// The page's column with the result of a task's last run, and its texts.
inline constexpr const char* kLastResultColumn = "Last Result";
inline constexpr const char* kResultSucceeded = "Succeeded";
inline constexpr const char* kResultFailed = "Failed (exit code %d)";
// Started but no end recorded: still running, or stopped before its end.
inline constexpr const char* kResultNotFinished = "Not finished";

// The trigger dialog: a weekly trigger without any day cannot be saved.
inline constexpr const char* kNoWeekDaysText = "Choose at least one day of the week";

// The trigger dialog's caption (%s: the task's name) and its labels.
inline constexpr const char* kTriggerDialogCaption = "Schedule for %s";
inline constexpr const char* kTriggerListLabel = "&Schedules:";
inline constexpr const char* kTriggerAddButton = "&Add";
inline constexpr const char* kTriggerRemoveButton = "&Remove";
inline constexpr const char* kTriggerGroupTitle = "Selected schedule";
inline constexpr const char* kTriggerRepeatLabel = "Re&peat:";
inline constexpr const char* kTriggerTimeLabel = "At &time:";
inline constexpr const char* kTriggerDaysLabel = "On these &days:";
inline constexpr const char* kTriggerMonthDayLabel = "Day of the &month:";
inline constexpr const char* kTriggerDaily = "Every day";
inline constexpr const char* kTriggerWeekly = "Every week";
inline constexpr const char* kTriggerMonthly = "Every month";
inline constexpr const char* kTriggerCustom = "As written by hand";
inline constexpr const char* kTriggerShortMonthNote = "Months without this day are skipped.";
inline constexpr const char* kTriggerCustomNote = "This schedule was written by hand; it is kept as it is. Remove it "
                                                  "to replace it.";

// The page's controls.
inline constexpr const char* kPageCaption = "Backup Jobs";
inline constexpr const char* kBrowseButton = "&Browse...";
inline constexpr const char* kScheduleButton = "&Schedule...";
inline constexpr const char* kRunNowButton = "R&un Now";
inline constexpr const char* kDeleteButton = "&Delete";
inline constexpr const char* kBrowseHint = "Press the Browse button to find a Backup Job not shown on the list";
