#pragma once
// "Select Folders": the file system's folders as a tree with a check box on
// each; the checked folders become the job's included folders. The tree is
// filled as folders are opened (QFileSystemModel reads them on a worker
// thread), so a disk of millions of folders opens at once.

#include <QDialog>
#include <QFileSystemModel>
#include <QSet>
#include <QString>
#include <QStringList>

class QTreeView;

// QFileSystemModel with a check box in the name column. A folder inside a
// checked folder shows as checked (it is included through its parent) and
// cannot be changed on its own; a folder with a checked folder below it shows
// as partly checked.
class CheckedFolderModel final : public QFileSystemModel {
    Q_OBJECT
public:
    explicit CheckedFolderModel(QObject* parent = nullptr);

    void SetChecked(const QStringList& folders);
    // The checked folders, sorted, none inside another.
    QStringList Checked() const;

    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    bool InsideChecked(const QString& path) const;
    bool HoldsChecked(const QString& path) const;

    QSet<QString> m_checked;
};

class CSelectFoldersFilesDialog final : public QDialog {
    Q_OBJECT
public:
    // `included`: the job's included folders, checked at the start.
    explicit CSelectFoldersFilesDialog(const QStringList& included, QWidget* parent = nullptr);

    QStringList CheckedFolders() const;
    QTreeView* Tree() const { return m_tree; }
    CheckedFolderModel* Model() const { return m_model; }

private:
    CheckedFolderModel* m_model;
    QTreeView* m_tree;
};
