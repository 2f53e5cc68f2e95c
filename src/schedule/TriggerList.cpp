/*
 * Holds one task's triggers for the trigger dialog: they are edited by index, and each one's
 * description and next run are worked out from it. The skipped-time rule given at construction is
 * used for every next-run computation. Remove and Replace ignore an index out of range, but At,
 * Description and NextRunText do not check it.
 */
#include "schedule/TriggerList.h"

#include "schedule/ManageJobs.h"
#include "schedule/ScheduleTexts.h"

SkippedTimeRule SkippedTimeRuleOf(TaskSchedulerKind kind)
{
    // Crontab runs a skipped local time at the change; every other back end skips that day.
    return kind == TaskSchedulerKind::Crontab ? SkippedTimeRule::RunAtChange : SkippedTimeRule::SkipDay;
}

CTriggerList::CTriggerList(std::vector<TaskTrigger> triggers, SkippedTimeRule rule)
    : m_triggers(std::move(triggers)), m_rule(rule)
{
}

std::size_t CTriggerList::Add()
{
    // A hand-written trigger is never copied: the new one starts as daily at 02:00, as it does for
    // an empty list.
    if (m_triggers.empty() || m_triggers.back().kind == TaskTrigger::Kind::Custom)
        m_triggers.push_back(TaskTrigger::Daily(2, 0));
    else
        m_triggers.push_back(m_triggers.back());
    return m_triggers.size() - 1;
}

void CTriggerList::Remove(std::size_t index)
{
    if (index < m_triggers.size())
        m_triggers.erase(m_triggers.begin() + static_cast<std::ptrdiff_t>(index));
}

void CTriggerList::Replace(std::size_t index, const TaskTrigger& trigger)
{
    if (index < m_triggers.size())
        m_triggers[index] = trigger;
}

std::string CTriggerList::Description(std::size_t index) const
{
    const TaskTrigger& trigger = m_triggers[index];
    // A weekly trigger with no day bit set gets the missing-day text instead of the layer's
    // description.
    if (trigger.kind == TaskTrigger::Kind::Weekly && (trigger.weekDays & kAllWeekDays) == 0)
        return kNoWeekDaysText;
    return TriggerDescription(trigger);
}

std::string CTriggerList::NextRunText(std::size_t index, std::time_t now) const
{
    const TaskTrigger& trigger = m_triggers[index];
    // A trigger that cannot be saved shows no next run rather than one worked out from incomplete
    // data.
    if (!IsValidTrigger(trigger))
        return {};
    const auto next = NextTriggerTime(trigger, now, m_rule);
    if (!next)
        return {};
    return RunTimeText(*next);
}

std::optional<std::size_t> CTriggerList::FirstInvalid() const
{
    for (std::size_t i = 0; i < m_triggers.size(); ++i) {
        if (!IsValidTrigger(m_triggers[i]))
            return i;
    }
    return std::nullopt;
}
