/*
 * Lets a process started by a task record its run in that task. The constructor stores the start
 * with no result and the destructor stores the same start with an exit code, so the object has to
 * live for the whole run.
 */
#include "schedule/ScheduledRun.h"

#include "app/Log.h"
#include "app/RunMode.h"
#include "app/SystemError.h"
#include "platform/TaskFile.h"

#include <cstdlib>

namespace {

void Record(const std::string& task, std::time_t started, std::optional<int> result)
{
    if (const int code = RecordTaskRun(task, started, result))
        LogMessage("CQuorvalenApp: cannot record the run of scheduled task '%s' %s", task.c_str(),
                   SystemErrorText(code).c_str());
}

} // namespace

CScheduledRunRecord::CScheduledRunRecord()
{
    const char* task = std::getenv(kTaskNameVariable);
    // A missing or invalid name leaves m_task empty, and the destructor then records nothing.
    if (!task || !IsValidTaskName(task))
        return;
    m_task = task;
    m_started = std::time(nullptr);
    Record(m_task, m_started, std::nullopt);
}

CScheduledRunRecord::~CScheduledRunRecord()
{
    if (!m_task.empty())
        Record(m_task, m_started, g_bRunFailed ? 1 : 0);
}
