#pragma once
// The "Restore" window: an archive chosen from the recent archives or by
// Browse, its contents as a check-box folder tree and a file list, and the
// Restore... button (the restore options, then the restore with its
// progress and report windows) or, in verify mode, Verify. The window's
// logic is CRestoreWindowModel's; the runs are the program's (IProgram).

#include "engine/restore/RestoreWindow.h"

#include <QDialog>

#include <memory>
#include <string>

class CZipFileListCtrl;
class CZipFolderTreeCtrl;
class IProgram;
class QComboBox;
class QLabel;
class QPushButton;

class CRestoreDialog final : public QDialog {
    Q_OBJECT
public:
    CRestoreDialog(IProgram& program, bool verifyMode, QWidget* parent = nullptr);
    ~CRestoreDialog() override;

    CZipFolderTreeCtrl* Tree() const { return m_tree; }
    CZipFileListCtrl* List() const { return m_list; }
    QComboBox* ArchiveBox() const { return m_archive; }
    QPushButton* RunButton() const { return m_run; }
    // Why the archive shown could not be read; empty when it was.
    QString Problem() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool LoadContents(const std::string& path);
    void FillArchiveBox();
    void OnArchiveActivated(int index);
    void OnArchiveEdited();
    void OnBrowse();
    void OnRun();
    void OnTreeCurrentChanged();
    void RunRestore();
    void RunVerify();
    void AfterContentsChanged();

    IProgram& m_program;
    std::unique_ptr<CRestoreWindowModel> m_model;
    QComboBox* m_archive;
    CZipFolderTreeCtrl* m_tree;
    CZipFileListCtrl* m_list;
    QLabel* m_problem;
    QPushButton* m_run;
    bool m_opened = false;
};

// The restore window for the program's restore archive (the "/Restore"
// start without "/Dest"). Returns the exit code.
int RunRestoreWindow(IProgram& program);
