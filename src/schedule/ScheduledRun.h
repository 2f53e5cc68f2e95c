#pragma once
// The automated backup records its run in the task that started it (named
// by QUORVALEN_TASK in its environment): the start time when it begins, the
// exit code when it ends. A backup started by hand records nothing.

#include <ctime>
#include <string>

class CScheduledRunRecord {
public:
    // Records the start, when a task started this process.
    CScheduledRunRecord();
    // Records the end: 1 when `g_bRunFailed` is set, else 0.
    ~CScheduledRunRecord();
    CScheduledRunRecord(const CScheduledRunRecord&) = delete;
    CScheduledRunRecord& operator=(const CScheduledRunRecord&) = delete;

private:
    std::string m_task;
    std::time_t m_started = 0;
};
