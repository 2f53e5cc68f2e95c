#pragma once
// The restore browser's folder tree as a model over the job's archive
// contents (CZipFileInfoArray): one item per entry, under the item of its
// folder, plus a root item for the archive. Items refer to the entries; no
// entry is copied. Each item has a check box whose state is the entries'
// selected flags: a file is checked when it is selected for restore, a
// folder is checked when everything below it is, partly checked when only
// some of it is. Checking or clearing a folder selects or deselects every
// entry below it.
//
// The model refers to the array's entries until Clear(), ShowMessage() or
// the next Fill(): call one of them before the array is emptied or refilled.

#include <QAbstractItemModel>
#include <QString>

#include <string>
#include <vector>

#include "ui/browser/EntryIcons.h"

class CZipFileInfo;
class CZipFileInfoArray;

class CZipFolderTreeModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit CZipFolderTreeModel(QObject* parent = nullptr);

    // No items.
    void Clear();
    // One item showing `text` (no check box), in place of the tree: the
    // loading text. A later call replaces the text.
    void ShowMessage(const QString& text);
    QString Message() const { return m_message; }

    // Builds the tree over `contents`, which must be sorted by folder (sort
    // method 7) with its parent folders added. The root item is named
    // `rootName`. Returns the number of items.
    int Fill(CZipFileInfoArray& contents, const QString& rootName);
    // The entries' selected flags were changed elsewhere: read them again.
    void ReadSelection();

    // The entry of an item; nullptr for the root and the message item.
    CZipFileInfo* EntryAt(const QModelIndex& index) const;
    // The item of the entry with this stored path ("\" or "/" separated);
    // the root for an empty path; invalid when there is none.
    QModelIndex IndexOfPath(const std::string& storedPath) const;
    // The root item (invalid while a message or nothing is shown).
    QModelIndex RootIndex() const;
    int ItemCount() const { return static_cast<int>(m_nodes.size()); }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // The user checked or cleared an item; the entries' flags have changed.
    void CheckStatesChanged();

private:
    struct Node {
        CZipFileInfo* entry = nullptr; // nullptr: the root
        int parent = -1;
        int row = 0;
        int firstChild = 0; // into m_children
        int childCount = 0;
        int leaves = 0;   // files and empty folders at or below this item
        int selected = 0; // of those, how many are selected
    };

    static constexpr quintptr kMessageId = ~quintptr(0);

    int NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOfNode(int node) const;
    Qt::CheckState CheckStateOf(const Node& node) const;
    void CountSelection();
    void SetSubtree(int node, bool selected);
    void UpdateAncestors(int node, int delta);
    void EmitSubtreeChanged(int node);

    QString m_message;
    QString m_rootName;
    std::vector<Node> m_nodes; // [0] is the root
    std::vector<int> m_children;
    std::vector<int> m_order; // every node, each parent before its children
    mutable CEntryIcons m_icons;
};
