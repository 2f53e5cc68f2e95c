#pragma once
// The rows of the schedule page as a Qt table model: the job file's name
// with its icon, the schedule, the last and next run times and the result of
// the last run, read from the page's logic (CManageJobsModel).

#include <QAbstractTableModel>
#include <QFileIconProvider>

class CManageJobsModel;

class JobListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { NameColumn, ScheduleColumn, LastRunColumn, NextRunColumn, LastResultColumn, ColumnCount };

    explicit JobListModel(CManageJobsModel& jobs, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Call after the logic changed: rows it appended are inserted, every
    // row's texts are shown again.
    void Sync();

private:
    CManageJobsModel& m_jobs;
    int m_shownRows = 0;
    QFileIconProvider m_icons;
};
