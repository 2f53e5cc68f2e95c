/*
 * Presents the job's archive entries as table rows without copying them. m_contents points at the
 * array; when a folder is shown, m_rows lists the array indices of its entries, and otherwise a
 * row number is the array index. Every lookup goes through ContentsIndexOf, which gives -1 past
 * the end or with no array. The Name column's check box reads and writes the entry's own selected
 * flag, so anything else reading that entry sees the change.
 */
#include "ui/browser/ZipFileListModel.h"

#include "app/Format.h"
#include "ui/UiText.h"
#include "zip/ZipFileInfo.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

CZipFileListModel::CZipFileListModel(QObject* parent) : QAbstractTableModel(parent) {}

void CZipFileListModel::Clear()
{
    beginResetModel();
    m_contents = nullptr;
    m_filtered = false;
    m_rows.clear();
    endResetModel();
}

void CZipFileListModel::SetContents(CZipFileInfoArray& contents)
{
    beginResetModel();
    m_contents = &contents;
    m_filtered = false;
    m_rows.clear();
    endResetModel();
}

void CZipFileListModel::ShowFolder(std::optional<std::string> folder)
{
    beginResetModel();
    m_rows.clear();
    // The filter is kept even with no array, so the list then shows no rows.
    m_filtered = folder.has_value();
    if (m_filtered && m_contents) {
        for (int i = 0; i < m_contents->GetSize(); ++i) {
            // A full scan per folder keeps array order; entries without a name are left out.
            if (m_contents->GetAt(i)->m_strFolder == *folder && !m_contents->GetAt(i)->m_strName.empty())
                m_rows.push_back(i);
        }
    }
    endResetModel();
}

void CZipFileListModel::ReadSelection()
{
    const int rows = rowCount();
    // One signal spans every visible row's check box instead of one signal per row.
    if (rows > 0)
        emit dataChanged(index(0, NameColumn), index(rows - 1, NameColumn), {Qt::CheckStateRole});
}

int CZipFileListModel::ContentsIndexOf(int row) const
{
    if (!m_contents || row < 0 || row >= rowCount())
        return -1;
    return m_filtered ? m_rows[static_cast<std::size_t>(row)] : row;
}

CZipFileInfo* CZipFileListModel::EntryAt(int row) const
{
    const int at = ContentsIndexOf(row);
    return at < 0 ? nullptr : m_contents->GetAt(at);
}

QString CZipFileListModel::SizeText(const CZipFileInfo& entry)
{
    if (entry.IsFolder())
        return {};
    // Rounded to the nearest kilobyte: 1536 bytes give (1536 + 512) / 1024 = 2 KB, 300 bytes give
    // 0 and are raised to 1 KB, and an empty file shows 0 KB.
    uint64_t kilobytes = (entry.m_nSize + 512) / 1024;
    if (kilobytes == 0 && entry.m_nSize > 0)
        kilobytes = 1;
    return ToQString(FormatCount(static_cast<int64_t>(kilobytes))) + QStringLiteral(" KB");
}

QString CZipFileListModel::ModifiedText(const CZipFileInfo& entry)
{
    if (entry.m_Modified.status != ZipDateTime::kValid)
        return {};
    // The stored time is seconds since the epoch; fromSecsSinceEpoch gives it in local time.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(entry.m_Modified.time);
    const QLocale locale;
    // The user's time format without its seconds (and their separator).
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    // The pattern removes one optional separator, the run of s and any fraction, so HH:mm:ss
    // becomes HH:mm and h:mm:ss AP becomes h:mm AP.
    timeFormat.remove(QRegularExpression(QStringLiteral("[^HhmAaPp\\s]?s+(\\.z+)?")));
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(when.time(), timeFormat.trimmed());
}

int CZipFileListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_contents)
        return 0;
    return m_filtered ? static_cast<int>(m_rows.size()) : m_contents->GetSize();
}

int CZipFileListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CZipFileListModel::data(const QModelIndex& index, int role) const
{
    const CZipFileInfo* entry = index.isValid() ? EntryAt(index.row()) : nullptr;
    if (!entry)
        return {};
    if (role == Qt::TextAlignmentRole && index.column() == SizeColumn)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (index.column() == NameColumn) {
        if (role == Qt::DecorationRole)
            return m_icons.IconFor(*entry);
        if (role == Qt::CheckStateRole)
            return entry->m_bSelected ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::ToolTipRole)
            return ToQString(entry->m_strZipFilePath);
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case NameColumn:
        return ToQString(entry->m_strName);
    case SizeColumn:
        return SizeText(*entry);
    case TypeColumn:
        return ToQString(entry->m_strType);
    case ModifiedColumn:
        return ModifiedText(*entry);
    case AttributesColumn:
        return ToQString(entry->m_strAttributes);
    default:
        return {};
    }
}

bool CZipFileListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    CZipFileInfo* entry = index.isValid() ? EntryAt(index.row()) : nullptr;
    if (!entry || role != Qt::CheckStateRole || index.column() != NameColumn)
        return false;
    // Any state but Checked clears the flag.
    entry->m_bSelected = value.value<Qt::CheckState>() == Qt::Checked ? 1 : 0;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    // Sent only for a change made through the list; ReadSelection emits dataChanged alone.
    emit CheckStatesChanged();
    return true;
}

Qt::ItemFlags CZipFileListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only the Name column is checkable, and no cell is editable.
    if (index.column() == NameColumn)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant CZipFileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return QStringLiteral("Name");
    case SizeColumn:
        return QStringLiteral("Size");
    case TypeColumn:
        return QStringLiteral("Type");
    case ModifiedColumn:
        return QStringLiteral("Date Modified");
    case AttributesColumn:
        return QStringLiteral("Attributes");
    default:
        return {};
    }
}
