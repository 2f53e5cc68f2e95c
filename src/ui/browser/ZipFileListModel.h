#pragma once
// The restore browser's file list as a table model over the job's archive
// contents: one row per entry, in the columns of the explorer's file list
// (Name, Size, Type, Date Modified, Attributes). Rows are made on demand
// from the entries; none is copied. The list shows every entry, or only
// the entries directly inside one folder. The Name column carries a check
// box that is the entry's selected-for-restore flag.
//
// The model refers to the array's entries until Clear() or the next
// SetContents(): call one of them before the array is emptied or refilled.

#include "ui/browser/EntryIcons.h"

#include <QAbstractTableModel>

#include <optional>
#include <string>
#include <vector>

class CZipFileInfo;
class CZipFileInfoArray;

class CZipFileListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn, SizeColumn, TypeColumn, ModifiedColumn, AttributesColumn, ColumnCount };

    explicit CZipFileListModel(QObject* parent = nullptr);

    void Clear();
    // Every entry of `contents`, in its order.
    void SetContents(CZipFileInfoArray& contents);
    // Only the entries whose folder is `folder` ("\" separated, "" for the
    // top of the archive); nullopt: every entry.
    void ShowFolder(std::optional<std::string> folder);
    // The entries' selected flags were changed elsewhere.
    void ReadSelection();

    CZipFileInfo* EntryAt(int row) const;
    // The index in the contents array of the entry shown in `row`.
    int ContentsIndexOf(int row) const;

    // The size column's text: kilobytes rounded, at least 1 for a file that
    // is not empty; nothing for a folder.
    static QString SizeText(const CZipFileInfo& entry);
    static QString ModifiedText(const CZipFileInfo& entry);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // The user checked or cleared a row.
    void CheckStatesChanged();

private:
    CZipFileInfoArray* m_contents = nullptr;
    bool m_filtered = false;
    std::vector<int> m_rows; // contents indices when filtered
    mutable CEntryIcons m_icons;
};
