/*
 * Shows the entries of the document's archive as a checkable table of name and size. It reads
 * CQuorvalenDoc::ZipContents directly on every call and writes check marks back into each entry's
 * m_bSelected. Checking a folder sets the same mark on every entry whose stored path begins with
 * that folder's, so a whole subtree is chosen at once. Reload only resets the model, so views ask
 * again after the document's list changes.
 */
#include "ui/wizard/RestoreEntriesModel.h"

#include "app/Format.h"
#include "job/QuorvalenDoc.h"
#include "ui/UiText.h"

#include <QApplication>
#include <QStyle>

namespace {

QString ShownName(const CZipFileInfo& entry)
{
    QString name = ToQString(entry.EffectivePath());
    // Backslashes in stored paths are shown as forward slashes.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name;
}

// The stored path of a folder entry with its separator, for prefix tests.
std::string FolderPrefix(const CZipFileInfo& folder)
{
    std::string prefix = folder.EffectivePath();
    // Without the separator, the folder "docs" would also match "docs2\c.txt".
    if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/')
        prefix += '\\';
    return prefix;
}

} // namespace

CRestoreEntriesModel::CRestoreEntriesModel(CQuorvalenDoc& doc, QObject* parent)
    : QAbstractTableModel(parent), m_doc(doc)
{
}

void CRestoreEntriesModel::Reload()
{
    // Nothing is cached here, so an empty reset is enough to refresh views.
    beginResetModel();
    endResetModel();
}

int CRestoreEntriesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_doc.ZipContents.GetSize();
}

int CRestoreEntriesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CRestoreEntriesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_doc.ZipContents.GetSize())
        return {};
    const CZipFileInfo& entry = *m_doc.ZipContents.GetAt(index.row());
    if (index.column() == NameColumn) {
        switch (role) {
        case Qt::DisplayRole: return ShownName(entry);
        case Qt::CheckStateRole: return entry.m_bSelected ? Qt::Checked : Qt::Unchecked;
        case Qt::DecorationRole:
            return QApplication::style()->standardIcon(entry.IsFolder() ? QStyle::SP_DirIcon
                                                                        : QStyle::SP_FileIcon);
        default: return {};
        }
    }
    if (role == Qt::DisplayRole && !entry.IsFolder())
        return ToQString(FormatCount(int64_t((entry.m_nSize + 1023) / 1024)) + " KB");
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant CRestoreEntriesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == NameColumn ? QStringLiteral("Name") : QStringLiteral("Size");
}

Qt::ItemFlags CRestoreEntriesModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Only the name column carries a check box.
    if (index.column() == NameColumn)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool CRestoreEntriesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole || index.column() != NameColumn)
        return false;
    const uint32_t selected = value.toInt() == Qt::Checked ? 1 : 0;
    CZipFileInfo& entry = *m_doc.ZipContents.GetAt(index.row());
    // The entry itself is set first, because a folder's own path without a trailing separator does
    // not match its prefix.
    entry.m_bSelected = selected;
    int last = index.row();
    if (entry.IsFolder()) {
        const std::string prefix = FolderPrefix(entry);
        for (int row = 0; row < m_doc.ZipContents.GetSize(); ++row) {
            CZipFileInfo& other = *m_doc.ZipContents.GetAt(row);
            if (other.EffectivePath().compare(0, prefix.size(), prefix) != 0)
                continue;
            other.m_bSelected = selected;
            last = std::max(last, row);
        }
        // Matching rows can lie anywhere up to the last one found, so the change is signalled from
        // row 0 down to that row.
        emit dataChanged(this->index(0, NameColumn), this->index(last, NameColumn),
                         {Qt::CheckStateRole});
        return true;
    }
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}
