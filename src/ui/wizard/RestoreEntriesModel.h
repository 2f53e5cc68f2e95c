#pragma once
// The entries of the archive read last (the job's ZipContents) as a list
// with a check box each: checked entries are restored. The check boxes are
// the entries' selected flags; checking a folder checks everything stored
// below it. Rows are read on demand, so an archive of many entries opens at
// once.

#include <QAbstractTableModel>

class CQuorvalenDoc;

class CRestoreEntriesModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn = 0, SizeColumn = 1, ColumnCount = 2 };

    explicit CRestoreEntriesModel(CQuorvalenDoc& doc, QObject* parent = nullptr);

    // The job's contents were replaced.
    void Reload();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    CQuorvalenDoc& m_doc;
};
