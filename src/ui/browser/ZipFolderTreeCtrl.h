#pragma once
// The restore browser's folder tree: the archive the job last read, as a
// tree of folders and files with a check box on each item (see
// CZipFolderTreeModel). SetZipFile loads an archive into the job's contents
// and shows it; the entries the user checks are the job's entries selected
// for restore, which the restore run reads.

#include "engine/run/FillZipFileInfoArray.h"

#include <QTreeView>

#include <string>

class CQuorvalenDoc;
class CZipFolderTreeModel;
struct RunContext;

class CZipFolderTreeCtrl : public QTreeView, private IZipContentsProgress {
    Q_OBJECT
public:
    explicit CZipFolderTreeCtrl(QWidget* parent = nullptr);
    ~CZipFolderTreeCtrl() override;

    // Shows the archive at `archivePath`, reading it into job.ZipContents
    // through `run` (no questions: a missing or damaged archive is a
    // failure). The archive already shown is not read again. While it
    // loads, the tree holds one item that tells how far it got. False when
    // the archive cannot be read: the tree is then empty and no archive is
    // remembered, so asking for it again tries again; `errorText`, when
    // given, then says why.
    bool SetZipFile(RunContext& run, CQuorvalenDoc& job, const std::string& archivePath,
                    std::string* errorText = nullptr);
    // Builds the tree from job.ZipContents as it is (sorted by folder first).
    void FillTreeFromZipFile(CQuorvalenDoc& job);
    // Forgets the archive and shows nothing: call before job.ZipContents is
    // read again by someone else.
    void ClearTree();
    // The entries' selected flags changed outside the tree.
    void RefreshChecks();

    // True when any entry of the job's contents is selected for restore.
    bool HasSelectedEntries() const;
    // The archive shown; empty when none.
    const std::string& ZipFile() const { return m_strZipFile; }
    bool IsLoading() const { return m_bLoading; }
    CZipFolderTreeModel* Model() const { return m_model; }

signals:
    // The user checked or cleared an item.
    void CheckStatesChanged();

private:
    void OnZipContentsProgress(int first, int second) override;
    void ShowNow(const QString& text);

    CZipFolderTreeModel* m_model;
    CQuorvalenDoc* m_job = nullptr;
    std::string m_strZipFile;
    bool m_bLoading = false;
};
