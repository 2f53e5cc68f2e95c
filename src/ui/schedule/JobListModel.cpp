/*
 * Presents CManageJobsModel's rows as a five-column table. Display texts come from Row(), while
 * the name column's icon and tool tip come from the job's file path. The model keeps its own count
 * of shown rows, so rows the logic appended stay hidden until Sync announces them with an insert.
 * Sync then marks every cell changed.
 */
#include "ui/schedule/JobListModel.h"

#include "app/StringTable.h"
#include "schedule/ManageJobs.h"
#include "schedule/ScheduleTexts.h"

#include <QFileInfo>

// The count is taken at construction, so rows that exist before any view is attached need no
// insert signals.
JobListModel::JobListModel(CManageJobsModel& jobs, QObject* parent)
    : QAbstractTableModel(parent), m_jobs(jobs), m_shownRows(static_cast<int>(jobs.RowCount()))
{
}

int JobListModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: any valid parent has no rows.
    return parent.isValid() ? 0 : m_shownRows;
}

int JobListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant JobListModel::data(const QModelIndex& index, int role) const
{
    // Rows past the shown count return nothing, even when the logic already has them, until Sync
    // is called.
    if (!index.isValid() || index.row() >= m_shownRows)
        return {};
    const std::size_t row = static_cast<std::size_t>(index.row());
    // The icon is the one the platform's icon provider gives for the file at the job's path.
    if (role == Qt::DecorationRole && index.column() == NameColumn)
        return m_icons.icon(QFileInfo(QString::fromStdString(m_jobs.Job(row).m_strPath)));
    if (role == Qt::ToolTipRole && index.column() == NameColumn)
        return QString::fromStdString(m_jobs.Job(row).m_strPath);
    // Roles other than display, and the icon and tool tip of the name column, return empty values.
    if (role != Qt::DisplayRole)
        return {};
    const ManageJobsRow& texts = m_jobs.Row(row);
    switch (index.column()) {
    case NameColumn: return QString::fromStdString(texts.name);
    case ScheduleColumn: return QString::fromStdString(texts.schedule);
    case LastRunColumn: return QString::fromStdString(texts.lastRun);
    case NextRunColumn: return QString::fromStdString(texts.nextRun);
    case LastResultColumn: return QString::fromStdString(texts.lastResult);
    default: return {};
    }
}

QVariant JobListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn: return QString::fromStdString(LoadStringId(kColumnNameId));
    case ScheduleColumn: return QString::fromStdString(LoadStringId(kColumnScheduleId));
    case LastRunColumn: return QString::fromStdString(LoadStringId(kColumnLastRunId));
    case NextRunColumn: return QString::fromStdString(LoadStringId(kColumnNextRunId));
    // The last-result header is a fixed UTF-8 text rather than a string-table entry.
    case LastResultColumn: return QString::fromUtf8(kLastResultColumn);
    default: return {};
    }
}

void JobListModel::Sync()
{
    const int rows = static_cast<int>(m_jobs.RowCount());
    // Only growth is handled. For example, with 3 rows shown and 5 in the logic, rows 3 to 4 are
    // inserted. When the logic has fewer rows, the shown count stays as it is.
    if (rows > m_shownRows) {
        beginInsertRows({}, m_shownRows, rows - 1);
        m_shownRows = rows;
        endInsertRows();
    }
    // One dataChanged signal covering every cell redraws all texts. It is skipped for an empty
    // table, where index(-1, …) would be invalid.
    if (m_shownRows > 0)
        emit dataChanged(index(0, 0), index(m_shownRows - 1, ColumnCount - 1));
}
