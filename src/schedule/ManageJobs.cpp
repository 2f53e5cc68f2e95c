/*
 * Holds the schedule page's state. m_jobs and m_rows are parallel vectors indexed alike, and
 * m_selected indexes both. AddJob appends to both and fills the row through RefreshRow, which
 * reloads the task from the scheduler. Schedule, SaveTriggers, RunNow and DeleteSchedule all act
 * on the selected job's task and then refresh its row. Failures are logged and also shown to the
 * user through the front end.
 */
#include "schedule/ManageJobs.h"

#include "app/FrontEnd.h"
#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/PathUtil.h"
#include "app/StringTable.h"
#include "app/SystemError.h"
#include "platform/FileAttributes.h"
#include "schedule/JobTask.h"
#include "schedule/ScheduleTexts.h"

#include <cerrno>

namespace {

// This allows 100 names in all: "job", then "job1" through "job99".
constexpr int kMaxNameCounter = 99;

} // namespace

std::string RunTimeText(std::time_t moment)
{
    // A time of 0 marks a task that has never run or has no next run.
    if (moment == 0)
        return LoadStringId(kNeverId);
    std::tm local{};
    if (!localtime_r(&moment, &local))
        return {};
    char text[128];
    // A zero return from strftime means the buffer was too small, so the text is left empty.
    if (std::strftime(text, sizeof text, "%x %X", &local) == 0)
        return {};
    return text;
}

std::string ScheduleText(const ScheduledTask& task)
{
    if (task.triggers.empty())
        return LoadStringId(kTaskNotScheduledId);
    if (task.triggers.size() == 1)
        return TriggerDescription(task.triggers.front());
    return LoadStringId(kMultipleScheduleTimesId);
}

CManageJobsModel::CManageJobsModel(IFrontEnd& frontEnd, std::unique_ptr<ITaskScheduler> scheduler,
                                   std::string programPath)
    : m_frontEnd(frontEnd), m_scheduler(std::move(scheduler)), m_programPath(std::move(programPath))
{
    // The model stays usable without a scheduler and then lists jobs without schedules.
    if (!m_scheduler)
        LogMessage("Schedule Jobs Page: Create Instance of ITaskScheduler failed.");
}

std::unique_ptr<ITaskScheduler> CManageJobsModel::CreateScheduler()
{
    return CreateTaskScheduler([](const std::string& line) { LogText(line); });
}

void CManageJobsModel::Start(const std::vector<std::string>& knownJobs)
{
    for (const std::string& path : knownJobs)
        AddJob(path);
    // With no rows, nothing is selected, so the actions that need a selection do nothing.
    if (!m_rows.empty())
        m_selected = 0;
}

void CManageJobsModel::Select(std::size_t index)
{
    if (index < m_rows.size())
        m_selected = index;
}

std::optional<std::size_t> CManageJobsModel::FindRow(const std::string& path) const
{
    for (std::size_t i = 0; i < m_jobs.size(); ++i) {
        if (m_jobs[i].m_strPath == path)
            return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> CManageJobsModel::AddJob(const std::string& path)
{
    if (path.empty() || !PathExists(path))
        return std::nullopt;
    // A path already listed is not appended again; its existing row is selected instead.
    if (const auto row = FindRow(path)) {
        m_selected = row;
        return row;
    }
    CQuorvalenJobObject job;
    job.m_strPath = path;
    // Only the first matching task is attached here; RefreshRow then reloads it by name.
    if (m_scheduler)
        job.m_task = FindJobTask(*m_scheduler, m_programPath, path);
    m_jobs.push_back(std::move(job));
    // A row is pushed together with the job so that both indices stay aligned, which RefreshRow
    // requires.
    m_rows.push_back({});
    const std::size_t row = m_rows.size() - 1;
    RefreshRow(row);
    return row;
}

void CManageJobsModel::BrowseChose(const std::string& path)
{
    // AddJob already selects a row that existed before; this line also selects a newly added row.
    if (const auto row = AddJob(path))
        m_selected = row;
}

void CManageJobsModel::ShowSchedulerError(int code)
{
    ShowUserMessage(m_frontEnd, ResultErrorText(code), MB_OK, 0);
}

std::optional<ScheduledTask> CManageJobsModel::Schedule()
{
    if (!m_scheduler || !m_selected)
        return std::nullopt;
    const std::size_t row = *m_selected;
    CQuorvalenJobObject& job = m_jobs[row];
    // A job that already has a task gets it back, so pressing Schedule twice never creates a
    // second task.
    if (job.m_task)
        return job.m_task;
    if (!IsSchedulableJobPath(job.m_strPath)) {
        LogMessage("Schedule Jobs Page: %s cannot be scheduled.", job.m_strPath.c_str());
        ShowUserMessage(m_frontEnd, FormatText(kUnschedulableJobText, job.m_strPath.c_str()), MB_OK | MB_ICONERROR, 0);
        return std::nullopt;
    }
    ScheduledTask task;
    std::string name = JobTaskName(job.m_strPath, 0);
    int result = m_scheduler->NewWorkItem(name, task);
    // EEXIST means the name is taken, so the next one is tried; any other result stops the loop.
    // If "job" is taken and "job1" is free, the task is named "job1". If "job99" is still taken,
    // the call fails with EEXIST.
    for (int counter = 1; result == EEXIST && counter <= kMaxNameCounter; ++counter) {
        name = JobTaskName(job.m_strPath, counter);
        result = m_scheduler->NewWorkItem(name, task);
    }
    if (result != 0) {
        LogMessage("Schedule Jobs Page: Failed to create NewWorkItem '%s' %s.", name.c_str(),
                   ResultErrorText(result).c_str());
        ShowSchedulerError(result);
        return std::nullopt;
    }
    task.application = m_programPath;
    task.parameters = JobTaskParameters(job.m_strPath);
    // The task is attached to the job only once saving succeeds; on failure the job keeps no task.
    if (const int saved = m_scheduler->Save(task)) {
        LogMessage("Schedule Jobs Page: Failed to save '%s' %s.", name.c_str(), ResultErrorText(saved).c_str());
        ShowSchedulerError(saved);
        return std::nullopt;
    }
    job.m_task = task;
    RefreshRow(row);
    return job.m_task;
}

bool CManageJobsModel::SaveTriggers(const std::vector<TaskTrigger>& triggers)
{
    if (!m_scheduler || !m_selected || !m_jobs[*m_selected].m_task)
        return false;
    const std::size_t row = *m_selected;
    // A copy is edited, so a failed save leaves m_task untouched. The row is refreshed in both
    // cases to show what the scheduler holds.
    ScheduledTask task = *m_jobs[row].m_task;
    task.triggers = triggers;
    const int result = m_scheduler->Save(task);
    if (result != 0) {
        LogMessage("Schedule Jobs Page: Failed to save '%s' %s.", task.name.c_str(),
                   ResultErrorText(result).c_str());
        ShowSchedulerError(result);
    }
    RefreshRow(row);
    return result == 0;
}

void CManageJobsModel::RunNow()
{
    if (!m_scheduler || !m_selected || !m_jobs[*m_selected].m_task)
        return;
    const std::size_t row = *m_selected;
    const std::string name = m_jobs[row].m_task->name;
    if (const int result = m_scheduler->Run(name)) {
        LogMessage("Schedule Jobs Page: Run '%s' failed %s.", name.c_str(), ResultErrorText(result).c_str());
        ShowSchedulerError(result);
    }
    // The row is refreshed to pick up changed last and next run times.
    RefreshRow(row);
}

void CManageJobsModel::DeleteSchedule()
{
    if (!m_scheduler || !m_selected)
        return;
    const std::size_t row = *m_selected;
    CQuorvalenJobObject& job = m_jobs[row];
    // The job's own task: a second job of the same file name has another.
    if (!job.m_task)
        return;
    const std::string name = job.m_task->name;
    const std::string question = FormatText(LoadStringId(kDeleteScheduleQuestionId).c_str(), name.c_str());
    // Any answer other than Yes leaves the task in place.
    if (ShowUserMessage(m_frontEnd, question, MB_YESNO | MB_ICONQUESTION, kDeleteScheduleQuestionId) != IDYES)
        return;
    const int result = m_scheduler->Delete(name);
    // ENOENT means the task is already gone, so the job's task is cleared as if the delete had
    // succeeded.
    if (result == 0 || result == ENOENT) {
        job.m_task.reset();
    } else {
        LogMessage("Schedule Jobs Page: Delete '%s' failed %s.", name.c_str(), ResultErrorText(result).c_str());
        ShowSchedulerError(result);
    }
    RefreshRow(row);
}

void CManageJobsModel::RefreshRow(std::size_t index)
{
    if (index >= m_jobs.size()) {
        LogMessage("Schedule Jobs Page: Update Item %d failed with null data.", static_cast<int>(index));
        return;
    }
    CQuorvalenJobObject& job = m_jobs[index];
    ManageJobsRow& row = m_rows[index];
    // The row is reset first, so texts from a previous task never remain.
    row = {};
    row.name = FileNameOf(job.m_strPath);
    if (!m_scheduler || !job.m_task)
        return;
    ScheduledTask task;
    if (m_scheduler->Activate(job.m_task->name, task) != 0) {
        // Deleted behind the page's back: the job has no task any more.
        job.m_task.reset();
        return;
    }
    // The stored task is replaced with the scheduler's current copy, including triggers and run
    // times.
    job.m_task = task;
    row.schedule = ScheduleText(task);
    row.lastRun = RunTimeText(task.lastRun);
    row.nextRun = RunTimeText(task.nextRun);
}

std::string CManageJobsModel::LingerNotice()
{
    // A notice appears only when the scheduler reports Disabled; with no scheduler the text is
    // empty.
    if (!m_scheduler || m_scheduler->Lingering() != LingerState::Disabled)
        return {};
    return kNoLingerNotice;
}
