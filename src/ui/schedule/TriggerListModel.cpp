/*
 * Presents a CTriggerList as a two-column Qt table with each trigger's description and next run.
 * It wraps the list's Add, Remove and Replace in the model signals that attached views need to
 * stay in step.
 */
#include "ui/schedule/TriggerListModel.h"

#include "app/StringTable.h"
#include "schedule/ManageJobs.h"

#include <QBrush>
#include <ctime>

TriggerListModel::TriggerListModel(std::vector<TaskTrigger> triggers, SkippedTimeRule rule, QObject* parent)
    : QAbstractTableModel(parent), m_list(std::move(triggers), rule)
{
}

int TriggerListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_list.Count());
}

int TriggerListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TriggerListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const std::size_t row = static_cast<std::size_t>(index.row());
    // Invalid triggers are drawn in red in both columns.
    if (role == Qt::ForegroundRole && !IsValidTrigger(m_list.At(row)))
        return QBrush(Qt::red);
    // Tooltips repeat the display text, so a cut-off description can still be read.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    if (index.column() == DescriptionColumn)
        return QString::fromStdString(m_list.Description(row));
    // The next run is computed from the clock on every call, so it reflects the moment the view
    // asks.
    return QString::fromStdString(m_list.NextRunText(row, std::time(nullptr)));
}

QVariant TriggerListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == DescriptionColumn)
        return QString::fromStdString(LoadStringId(kColumnScheduleId));
    if (section == NextRunColumn)
        return QString::fromStdString(LoadStringId(kColumnNextRunId));
    return {};
}

int TriggerListModel::Add()
{
    const int row = rowCount();
    beginInsertRows({}, row, row);
    m_list.Add();
    endInsertRows();
    return row;
}

void TriggerListModel::Remove(int row)
{
    // Rows out of range are ignored.
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows({}, row, row);
    m_list.Remove(static_cast<std::size_t>(row));
    endRemoveRows();
}

void TriggerListModel::Replace(int row, const TaskTrigger& trigger)
{
    if (row < 0 || row >= rowCount())
        return;
    m_list.Replace(static_cast<std::size_t>(row), trigger);
    // Both columns are signalled, because the description and the next run both come from the
    // trigger.
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}
