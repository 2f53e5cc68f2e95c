#pragma once
// The logic of the "Schedule Backup Jobs" page without its toolkit: the
// listed jobs with their tasks, the four columns, and what Browse,
// Schedule, Run Now and Delete do. The page shows the rows, forwards the
// buttons, opens the file dialog and the trigger dialog; tests drive this
// model directly.

#include "platform/TaskScheduler.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Strings of the page.
inline constexpr int kScheduleSheetCaptionId = 3262; // "Schedule Backup Jobs"
inline constexpr int kColumnNameId = 3264;
inline constexpr int kColumnScheduleId = 3265;
inline constexpr int kColumnLastRunId = 3266;
inline constexpr int kColumnNextRunId = 3267;
inline constexpr int kTaskNotScheduledId = 3271;
inline constexpr int kMultipleScheduleTimesId = 3272;
inline constexpr int kNeverId = 3140;
inline constexpr int kDeleteScheduleQuestionId = 5136;
// The Browse dialog: title, filter ("text|pattern|…||") and extension.
inline constexpr int kBrowseTitleId = 3324;
inline constexpr int kBrowseFilterId = 3186;
inline constexpr const char* kBrowseDefaultExtension = "qv";

// One listed job: its file and its task (none when it has no task).
struct CQuorvalenJobObject {
    std::string m_strPath;
    std::string m_strText2; // always empty
    std::optional<ScheduledTask> m_task;
};

using CQuorvalenJobObjectArray = std::vector<CQuorvalenJobObject>;

// The texts of one row; a job without a task has only its name.
struct ManageJobsRow {
    std::string name;
    std::string schedule;
    std::string lastRun;
    std::string nextRun;
};

class IFrontEnd;

class CManageJobsModel {
public:
    // `scheduler` may be null: its creation failed (logged here), jobs are
    // listed without schedules and Schedule, Run Now and Delete do nothing.
    // Messages and questions go to `frontEnd`.
    CManageJobsModel(IFrontEnd& frontEnd, std::unique_ptr<ITaskScheduler> scheduler,
                     std::string programPath);

    // The scheduler of this user (CreateTaskScheduler, logging to the
    // activity log).
    static std::unique_ptr<ITaskScheduler> CreateScheduler();

    // Page start: every known job added in order, the first row selected.
    void Start(const std::vector<std::string>& knownJobs);

    ITaskScheduler* Scheduler() const { return m_scheduler.get(); }
    std::size_t RowCount() const { return m_rows.size(); }
    const ManageJobsRow& Row(std::size_t index) const { return m_rows[index]; }
    const CQuorvalenJobObject& Job(std::size_t index) const { return m_jobs[index]; }
    std::optional<std::size_t> Selected() const { return m_selected; }
    void Select(std::size_t index);

    // Adds a job: nothing for an empty or missing path; a listed path is
    // selected; otherwise a row is appended and filled. The row, if any.
    std::optional<std::size_t> AddJob(const std::string& path);
    // Browse: the open-file dialog returned `path`; it is added and selected.
    void BrowseChose(const std::string& path);

    // Schedule: makes sure the selected job has a task (created and saved
    // with the job's command) and returns it for the trigger dialog. None
    // when there is nothing to schedule or creating failed (logged, shown).
    std::optional<ScheduledTask> Schedule();
    // The trigger dialog's OK: the selected job's task gets `triggers`,
    // is saved and the row refreshed. False when saving failed (shown).
    bool SaveTriggers(const std::vector<TaskTrigger>& triggers);

    // Run Now: the selected job's task starts at once; the row is refreshed.
    void RunNow();
    // Delete: after question 5136, the selected job's task is deleted; the
    // job file and its row stay.
    void DeleteSchedule();

    // Reads the row's task again and fills its texts.
    void RefreshRow(std::size_t index);

    // When timers only run while the user is logged in: what to tell the
    // user. Empty otherwise.
    std::string LingerNotice();

private:
    std::optional<std::size_t> FindRow(const std::string& path) const;
    void ShowSchedulerError(int code);

    IFrontEnd& m_frontEnd;
    std::unique_ptr<ITaskScheduler> m_scheduler;
    std::string m_programPath;
    CQuorvalenJobObjectArray m_jobs;
    std::vector<ManageJobsRow> m_rows;
    std::optional<std::size_t> m_selected;
};

// "Never" (3140) when `moment` is 0; else the date and time in the user's
// format; empty when it cannot be converted.
std::string RunTimeText(std::time_t moment);

// "Task not scheduled" (3271) without triggers, the trigger's description
// with one, "Multiple schedule times" (3272) with more.
std::string ScheduleText(const ScheduledTask& task);
