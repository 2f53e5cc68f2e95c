#pragma once
// The triggers of one task while the trigger dialog edits them, without its
// toolkit: add, change and remove, each trigger's description and next run,
// and whether the list can be saved. The dialog shows this list and its
// controls edit the current trigger; tests drive it directly.

#include "platform/TaskScheduler.h"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

// The rule the back end applies to a local time a daylight-saving change
// skips, so that the next run shown is the one the back end will keep.
SkippedTimeRule SkippedTimeRuleOf(TaskSchedulerKind kind);

class CTriggerList {
public:
    CTriggerList(std::vector<TaskTrigger> triggers, SkippedTimeRule rule);

    const std::vector<TaskTrigger>& Triggers() const { return m_triggers; }
    std::size_t Count() const { return m_triggers.size(); }
    const TaskTrigger& At(std::size_t index) const { return m_triggers[index]; }

    // Appends a trigger and returns its index: a copy of the last one, or
    // every day at 02:00 when the list is empty.
    std::size_t Add();
    // Removes trigger `index` (nothing when out of range).
    void Remove(std::size_t index);
    // Replaces trigger `index`; an invalid one (a week without days) is kept
    // so the user can go on editing, and blocks saving.
    void Replace(std::size_t index, const TaskTrigger& trigger);

    // The layer's description of trigger `index`, or what is missing.
    std::string Description(std::size_t index) const;
    // When trigger `index` fires next after `now`: the run-time text, empty
    // when it cannot be worked out (a schedule written by hand).
    std::string NextRunText(std::size_t index, std::time_t now) const;
    // The first trigger that cannot be saved, if any.
    std::optional<std::size_t> FirstInvalid() const;

private:
    std::vector<TaskTrigger> m_triggers;
    SkippedTimeRule m_rule;
};
