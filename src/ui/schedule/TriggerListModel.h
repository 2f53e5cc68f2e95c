#pragma once
// The triggers the trigger dialog edits, as a Qt table model: each
// trigger's description and the next time it fires.

#include "schedule/TriggerList.h"

#include <QAbstractTableModel>

class TriggerListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { DescriptionColumn, NextRunColumn, ColumnCount };

    TriggerListModel(std::vector<TaskTrigger> triggers, SkippedTimeRule rule, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const CTriggerList& List() const { return m_list; }
    // The row of the new trigger.
    int Add();
    void Remove(int row);
    void Replace(int row, const TaskTrigger& trigger);

private:
    CTriggerList m_list;
};
