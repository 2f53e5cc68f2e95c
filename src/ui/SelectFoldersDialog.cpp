/*
 * Implements the folder picker: the checked folders are kept as one set of cleaned paths, and each
 * row's check state is worked out from that set rather than stored per row. IsInside tests whether
 * one path lies strictly below another. InsideChecked turns that into "covered by a checked
 * ancestor" (shown checked and disabled), and HoldsChecked into "has a checked folder below"
 * (shown partly checked). setData merges the folders below into a newly checked folder, then
 * refreshes the row, its ancestors and its loaded children. The dialog seeds the model with the
 * job's folders, opens the tree down to them and to the home folder, and hands back Checked().
 */
#include "ui/SelectFoldersDialog.h"

#include "ui/UiText.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// True only for a strict descendant: "/a/bc" is not inside "/a/b", because the character after the
// prefix must be '/', and a folder is not inside itself. The root "/" already ends in '/', so it
// is treated on its own: every path other than "/" counts as inside it.
bool IsInside(const QString& path, const QString& folder)
{
    if (folder == QLatin1String("/"))
        return path != folder;
    return path.size() > folder.size() && path.startsWith(folder) &&
           path[folder.size()] == QLatin1Char('/');
}

} // namespace

CheckedFolderModel::CheckedFolderModel(QObject* parent) : QFileSystemModel(parent)
{
    // Folders only, with hidden folders and drives included; files are not listed. Read-only stops
    // the model from renaming or moving anything.
    setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::Drives);
    setReadOnly(true);
}

void CheckedFolderModel::SetChecked(const QStringList& folders)
{
    // Replaces the whole set. Cleaning makes "/home/x/" and "/home/x" one entry that matches
    // filePath(); empty entries are skipped.
    m_checked.clear();
    for (const QString& folder : folders) {
        if (!folder.isEmpty())
            m_checked.insert(QDir::cleanPath(folder));
    }
}

QStringList CheckedFolderModel::Checked() const
{
    QStringList folders;
    // Folders covered by another checked folder are dropped, so {"/a", "/a/b"} gives ["/a"].
    // Sorting makes the order independent of the hash order.
    for (const QString& folder : m_checked) {
        if (!InsideChecked(folder))
            folders << folder;
    }
    folders.sort();
    return folders;
}

Qt::ItemFlags CheckedFolderModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QFileSystemModel::flags(index);
    // Only the name column gets a check box.
    if (index.column() != 0)
        return flags;
    flags |= Qt::ItemIsUserCheckable;
    // A folder under a checked one is greyed out, matching setData, which refuses to change it.
    if (InsideChecked(filePath(index)))
        flags &= ~Qt::ItemIsEnabled;
    return flags;
}

QVariant CheckedFolderModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::CheckStateRole || index.column() != 0)
        return QFileSystemModel::data(index, role);
    const QString path = filePath(index);
    // With {"/a/b"} checked, "/a" is partly checked, "/a/b" and "/a/b/c" are checked, and "/x" is
    // unchecked.
    if (m_checked.contains(path) || InsideChecked(path))
        return Qt::Checked;
    if (HoldsChecked(path))
        return Qt::PartiallyChecked;
    return Qt::Unchecked;
}

bool CheckedFolderModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || index.column() != 0)
        return QFileSystemModel::setData(index, value, role);
    const QString path = filePath(index);
    if (InsideChecked(path))
        return false;
    // Any value other than Qt::Checked, including PartiallyChecked, unchecks.
    const bool check = value.toInt() == Qt::Checked;
    if (check) {
        // Checking a folder includes what lies below it: the folders checked
        // below it are merged into it.
        for (auto it = m_checked.begin(); it != m_checked.end();) {
            // erase returns the following iterator, so the loop never steps through an erased one.
            // Checking "/a" with {"/a/b", "/c"} leaves {"/a", "/c"}.
            it = IsInside(*it, path) ? m_checked.erase(it) : std::next(it);
        }
        m_checked.insert(path);
    } else {
        // Removes only this folder. For a folder shown partly checked and not itself in the set,
        // the set does not change.
        m_checked.remove(path);
    }
    // The folder, its ancestors (partly checked) and its loaded descendants
    // change their look.
    emit dataChanged(index, index, {Qt::CheckStateRole});
    // Ancestors may switch between partly checked and unchecked.
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        emit dataChanged(parent, parent, {Qt::CheckStateRole});
    // Only children the model has already read are counted. The range spans column 0 with no role
    // list, so every role counts as changed.
    const int rows = rowCount(index);
    if (rows > 0)
        emit dataChanged(this->index(0, 0, index), this->index(rows - 1, 0, index));
    return true;
}

// A linear scan of the set, run for each row's flags and data.
bool CheckedFolderModel::InsideChecked(const QString& path) const
{
    for (const QString& folder : m_checked) {
        if (IsInside(path, folder))
            return true;
    }
    return false;
}

bool CheckedFolderModel::HoldsChecked(const QString& path) const
{
    // The reverse test: is any checked folder below `path`?
    return std::any_of(m_checked.begin(), m_checked.end(),
                       [&](const QString& folder) { return IsInside(folder, path); });
}

CSelectFoldersFilesDialog::CSelectFoldersFilesDialog(const QStringList& included,
                                                     QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Select Folders"));
    setSizeGripEnabled(true);
    auto* text = new QLabel(QStringLiteral("Select the folders to include in this backup by "
                                           "checking the box next to the folder name."),
                            this);
    text->setWordWrap(true);

    m_model = new CheckedFolderModel(this);
    m_model->SetChecked(included);
    // Starts the model reading the file system from its root.
    m_model->setRootPath(QDir::rootPath());
    m_tree = new QTreeView(this);
    m_tree->setModel(m_model);
    // Keeps only the name column; the size, type and date columns are hidden.
    for (int column = 1; column < m_model->columnCount(); ++column)
        m_tree->hideColumn(column);
    m_tree->setHeaderHidden(true);
    m_tree->setUniformRowHeights(true);
    m_tree->setAccessibleName(QStringLiteral("Folders"));
    text->setBuddy(m_tree);

    // Open the tree down to the home folder and to every checked folder.
    QStringList shown = included;
    shown << QDir::homePath();
    for (const QString& folder : shown) {
        // Starts at the folder's parent, so each folder is shown without being opened itself. A
        // path the model cannot resolve gives an invalid index, and nothing is expanded.
        for (QModelIndex index = m_model->index(QDir::cleanPath(folder)).parent();
             index.isValid(); index = index.parent())
            m_tree->expand(index);
    }
    m_tree->setCurrentIndex(m_model->index(QDir::homePath()));
    // The folders are read on a worker thread: show the current one once
    // its surroundings are there.
    connect(m_model, &QFileSystemModel::directoryLoaded, m_tree,
            [this] { m_tree->scrollTo(m_tree->currentIndex(), QAbstractItemView::PositionAtCenter); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(m_tree, 1);
    layout->addWidget(buttons);
    // Sized from the font: about 64 average characters wide and 28 lines high.
    resize(fontMetrics().averageCharWidth() * 64, fontMetrics().lineSpacing() * 28);
    m_tree->setFocus();
    // Runs last, once every control with a text exists.
    ReplacePlaceholdersIn(*this);
}

QStringList CSelectFoldersFilesDialog::CheckedFolders() const
{
    return m_model->Checked();
}
