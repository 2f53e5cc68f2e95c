/*
 * Builds a tree over the archive entries in flat arrays. Node 0 is the root and has no entry; each
 * other node points at one entry, and a node's children sit together in m_children from firstChild
 * on. An index's internal id is its node number, except kMessageId, the single row that holds a
 * loading message; ShowMessage and Fill each clear what the other shows. Each node counts its
 * leaves and how many of them are selected, and these counts give the three check states. Checking
 * an item writes the entries' selected flags and then fixes the counts up the path to the root.
 */
#include "ui/browser/ZipFolderTreeModel.h"

#include "ui/UiText.h"
#include "zip/ZipFileInfo.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace {

// Entries the tree cannot place: no name of their own.
bool HasName(const CZipFileInfo& entry)
{
    return !entry.m_strName.empty() && entry.m_strZipFilePath != "\\";
}

std::string WithBackslashes(std::string path)
{
    // Turns a/b/ into a\b, the form of the entries' stored paths that IndexOfPath compares
    // against.
    std::replace(path.begin(), path.end(), '/', '\\');
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    return path;
}

} // namespace

CZipFolderTreeModel::CZipFolderTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void CZipFolderTreeModel::Clear()
{
    beginResetModel();
    m_message.clear();
    m_rootName.clear();
    m_nodes.clear();
    m_children.clear();
    m_order.clear();
    endResetModel();
}

void CZipFolderTreeModel::ShowMessage(const QString& text)
{
    // A new message row is inserted when the tree holds nodes or no message is shown yet; a later
    // message only replaces the text, so progress updates do not reset the view.
    if (!m_nodes.empty() || m_message.isEmpty()) {
        Clear();
        beginInsertRows({}, 0, 0);
        m_message = text;
        endInsertRows();
        return;
    }
    m_message = text;
    const QModelIndex item = createIndex(0, 0, kMessageId);
    emit dataChanged(item, item, {Qt::DisplayRole});
}

int CZipFolderTreeModel::Fill(CZipFileInfoArray& contents, const QString& rootName)
{
    beginResetModel();
    m_message.clear();
    m_rootName = rootName;
    m_nodes.assign(1, Node{});
    m_children.clear();
    m_order.clear();

    const int count = contents.GetSize();
    m_nodes.reserve(static_cast<std::size_t>(count) + 1);
    // Keys are views of the folder entries' own path strings, not copies.
    std::unordered_map<std::string_view, int> folders;
    folders.reserve(static_cast<std::size_t>(count / 4 + 16));
    for (int i = 0; i < count; ++i) {
        CZipFileInfo* entry = contents.GetAt(i);
        if (!HasName(*entry))
            continue;
        Node node;
        node.entry = entry;
        m_nodes.push_back(node);
        if (entry->IsFolder())
            folders.emplace(entry->m_strZipFilePath, static_cast<int>(m_nodes.size()) - 1);
    }

    // Each item goes under its folder's item, in array order; an entry whose
    // folder has no entry goes under the root.
    std::vector<int> childCounts(m_nodes.size(), 0);
    for (std::size_t i = 1; i < m_nodes.size(); ++i) {
        const std::string& folder = m_nodes[i].entry->m_strFolder;
        int parent = 0;
        if (!folder.empty()) {
            auto found = folders.find(folder);
            // An entry whose folder path is its own path would be its own parent, so it goes under
            // the root instead.
            if (found != folders.end() && found->second != static_cast<int>(i))
                parent = found->second;
        }
        m_nodes[i].parent = parent;
        m_nodes[i].row = childCounts[static_cast<std::size_t>(parent)]++;
    }
    // This is a running total of child counts: if the root has 2 children and node 1 has 3, the
    // root's children start at slot 0, node 1's at 2 and node 2's at 5.
    int next = 0;
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        m_nodes[i].firstChild = next;
        next += childCounts[i];
    }
    m_children.resize(static_cast<std::size_t>(next));
    for (std::size_t i = 1; i < m_nodes.size(); ++i) {
        const Node& node = m_nodes[i];
        // Each node's slot is its parent's first slot plus the node's row.
        m_children[static_cast<std::size_t>(m_nodes[static_cast<std::size_t>(node.parent)].firstChild + node.row)] =
            static_cast<int>(i);
        ++m_nodes[static_cast<std::size_t>(node.parent)].childCount;
    }

    // Parents before children, whatever order the array had.
    m_order.reserve(m_nodes.size());
    m_order.push_back(0);
    // The vector grows while it is walked, which makes this a breadth-first pass; read backwards,
    // it reaches every child before its parent.
    for (std::size_t at = 0; at < m_order.size(); ++at) {
        const Node& node = m_nodes[static_cast<std::size_t>(m_order[at])];
        for (int child = 0; child < node.childCount; ++child)
            m_order.push_back(m_children[static_cast<std::size_t>(node.firstChild + child)]);
    }
    // Counts are set from the entries' flags before the view reads any check state.
    CountSelection();
    endResetModel();
    return static_cast<int>(m_nodes.size());
}

void CZipFolderTreeModel::CountSelection()
{
    for (Node& node : m_nodes) {
        // A leaf is any node with an entry and no children, an empty folder included; a root with
        // nothing under it has no leaves.
        const bool leaf = node.childCount == 0 && node.entry;
        node.leaves = leaf ? 1 : 0;
        node.selected = leaf && node.entry->m_bSelected ? 1 : 0;
    }
    // Going backwards over the breadth-first order completes each node's totals before they are
    // added to its parent; the loop skips the node with no parent.
    for (auto it = m_order.rbegin(); it != m_order.rend(); ++it) {
        const Node& node = m_nodes[static_cast<std::size_t>(*it)];
        if (node.parent < 0)
            continue;
        Node& parent = m_nodes[static_cast<std::size_t>(node.parent)];
        parent.leaves += node.leaves;
        parent.selected += node.selected;
    }
}

void CZipFolderTreeModel::ReadSelection()
{
    if (m_nodes.empty())
        return;
    CountSelection();
    // A folder's own entry follows what is below it, as when checked here.
    for (const Node& node : m_nodes) {
        // Folder entries are rewritten from the fresh counts and are selected only when every leaf
        // below them is.
        if (node.entry && node.childCount > 0)
            node.entry->m_bSelected = node.leaves > 0 && node.selected == node.leaves ? 1 : 0;
    }
    // Refreshes every check box from the root down.
    EmitSubtreeChanged(0);
}

CZipFileInfo* CZipFolderTreeModel::EntryAt(const QModelIndex& index) const
{
    const int node = NodeOf(index);
    return node < 0 ? nullptr : m_nodes[static_cast<std::size_t>(node)].entry;
}

QModelIndex CZipFolderTreeModel::IndexOfPath(const std::string& storedPath) const
{
    const std::string path = WithBackslashes(storedPath);
    if (m_nodes.empty())
        return {};
    // An empty path, a "/" or a "\" means the root.
    if (path.empty())
        return IndexOfNode(0);
    // A linear search over all nodes, in which the first node with that stored path wins.
    for (std::size_t i = 1; i < m_nodes.size(); ++i) {
        if (m_nodes[i].entry->m_strZipFilePath == path)
            return IndexOfNode(static_cast<int>(i));
    }
    return {};
}

QModelIndex CZipFolderTreeModel::RootIndex() const
{
    return m_nodes.empty() ? QModelIndex() : IndexOfNode(0);
}

int CZipFolderTreeModel::NodeOf(const QModelIndex& index) const
{
    if (!index.isValid() || index.internalId() == kMessageId)
        return -1;
    // The message row has no node; any other index's id is its node number.
    return static_cast<int>(index.internalId());
}

QModelIndex CZipFolderTreeModel::IndexOfNode(int node) const
{
    // The row stored at build time is the node's position under its parent.
    return createIndex(m_nodes[static_cast<std::size_t>(node)].row, 0, static_cast<quintptr>(node));
}

QModelIndex CZipFolderTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid()) {
        // While a message shows, it is the only top-level row.
        if (!m_message.isEmpty())
            return row == 0 ? createIndex(0, 0, kMessageId) : QModelIndex();
        return row == 0 && !m_nodes.empty() ? IndexOfNode(0) : QModelIndex();
    }
    const int node = NodeOf(parent);
    if (node < 0)
        return {};
    const Node& folder = m_nodes[static_cast<std::size_t>(node)];
    if (row >= folder.childCount)
        return {};
    return IndexOfNode(m_children[static_cast<std::size_t>(folder.firstChild + row)]);
}

QModelIndex CZipFolderTreeModel::parent(const QModelIndex& child) const
{
    const int node = NodeOf(child);
    // The root and the message row have no parent index.
    if (node <= 0)
        return {};
    return IndexOfNode(m_nodes[static_cast<std::size_t>(node)].parent);
}

int CZipFolderTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return !m_message.isEmpty() || !m_nodes.empty() ? 1 : 0;
    const int node = NodeOf(parent);
    return node < 0 ? 0 : m_nodes[static_cast<std::size_t>(node)].childCount;
}

int CZipFolderTreeModel::columnCount(const QModelIndex& /*parent*/) const
{
    return 1;
}

Qt::CheckState CZipFolderTreeModel::CheckStateOf(const Node& node) const
{
    // A node with no leaves always shows unchecked.
    if (node.selected == 0)
        return Qt::Unchecked;
    return node.selected == node.leaves ? Qt::Checked : Qt::PartiallyChecked;
}

QVariant CZipFolderTreeModel::data(const QModelIndex& index, int role) const
{
    if (index.isValid() && index.internalId() == kMessageId)
        return role == Qt::DisplayRole ? QVariant(m_message) : QVariant();
    const int id = NodeOf(index);
    if (id < 0)
        return {};
    const Node& node = m_nodes[static_cast<std::size_t>(id)];
    switch (role) {
    case Qt::DisplayRole:
        // The root has no entry, so it shows the archive name with a folder icon.
        return node.entry ? ToQString(node.entry->m_strName) : m_rootName;
    case Qt::ToolTipRole:
        return node.entry ? ToQString(node.entry->m_strZipFilePath) : m_rootName;
    case Qt::DecorationRole:
        return node.entry ? m_icons.IconFor(*node.entry) : m_icons.FolderIcon();
    case Qt::CheckStateRole:
        return CheckStateOf(node);
    default:
        return {};
    }
}

Qt::ItemFlags CZipFolderTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.internalId() == kMessageId)
        return Qt::ItemIsEnabled;
    const int id = NodeOf(index);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only items with at least one leaf at or below them get a check box.
    if (m_nodes[static_cast<std::size_t>(id)].leaves > 0)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool CZipFolderTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const int id = NodeOf(index);
    if (role != Qt::CheckStateRole || id < 0)
        return false;
    // A partly checked folder that is clicked becomes checked.
    const bool select = value.value<Qt::CheckState>() != Qt::Unchecked;
    Node& node = m_nodes[static_cast<std::size_t>(id)];
    // The difference between the subtree's selected count before and after SetSubtree is what each
    // ancestor gains or loses: clicking a folder with 4 leaves, 1 of them selected, adds 3 to
    // every folder above it.
    const int before = node.selected;
    SetSubtree(id, select);
    UpdateAncestors(id, node.selected - before);
    EmitSubtreeChanged(id);
    emit CheckStatesChanged();
    return true;
}

void CZipFolderTreeModel::SetSubtree(int top, bool selected)
{
    // An explicit stack walks the subtree, so a deep folder tree does not recurse.
    std::vector<int> pending{top};
    while (!pending.empty()) {
        const int id = pending.back();
        pending.pop_back();
        Node& node = m_nodes[static_cast<std::size_t>(id)];
        if (node.entry)
            node.entry->m_bSelected = selected ? 1 : 0;
        node.selected = selected ? node.leaves : 0;
        for (int child = 0; child < node.childCount; ++child)
            pending.push_back(m_children[static_cast<std::size_t>(node.firstChild + child)]);
    }
}

// A folder's own entry is selected when everything below it is, so a
// restore of a wholly checked folder also restores the folder itself.
void CZipFolderTreeModel::UpdateAncestors(int id, int delta)
{
    // Walks upward and ends after the node whose parent is negative, the root.
    for (int parent = m_nodes[static_cast<std::size_t>(id)].parent; parent >= 0;
         parent = m_nodes[static_cast<std::size_t>(parent)].parent) {
        Node& node = m_nodes[static_cast<std::size_t>(parent)];
        node.selected += delta;
        if (node.entry)
            node.entry->m_bSelected = node.selected == node.leaves ? 1 : 0;
        const QModelIndex item = IndexOfNode(parent);
        emit dataChanged(item, item, {Qt::CheckStateRole});
    }
}

void CZipFolderTreeModel::EmitSubtreeChanged(int top)
{
    const QModelIndex item = IndexOfNode(top);
    emit dataChanged(item, item, {Qt::CheckStateRole});
    std::vector<int> pending{top};
    while (!pending.empty()) {
        const int id = pending.back();
        pending.pop_back();
        const Node& node = m_nodes[static_cast<std::size_t>(id)];
        if (node.childCount == 0)
            continue;
        const QModelIndex parent = IndexOfNode(id);
        // One signal per folder covers all its children's rows, and leaves add no work beyond
        // their parent's range.
        emit dataChanged(index(0, 0, parent), index(node.childCount - 1, 0, parent), {Qt::CheckStateRole});
        for (int child = 0; child < node.childCount; ++child) {
            const int childId = m_children[static_cast<std::size_t>(node.firstChild + child)];
            if (m_nodes[static_cast<std::size_t>(childId)].childCount > 0)
                pending.push_back(childId);
        }
    }
}

QVariant CZipFolderTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The view hides its header, but the model still names its single column.
    if (section != 0 || orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return QStringLiteral("Name");
}
