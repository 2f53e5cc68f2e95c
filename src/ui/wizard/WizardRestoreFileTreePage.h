#pragma once
// "Restore Files": the chosen archive as a folder tree with a check box on
// each item; the checked entries are restored. The archive is read when the
// page is first shown for it (the tree tells how far reading got); an
// archive new to the page starts with everything checked.

#include "ui/wizard/WizardBasePage.h"

#include <string>

class CQuorvalenDoc;
class CZipFolderTreeCtrl;

class CWizardRestoreFileTreePage final : public CWizardBasePage {
    Q_OBJECT
public:
    explicit CWizardRestoreFileTreePage(IProgram& program, QWidget* parent = nullptr);

    CZipFolderTreeCtrl* Tree() const { return m_tree; }

    void OnSetActive() override;
    bool VerifyData() override;

    // Reads the restore archive into the job unless the tree shows it
    // already. False when it cannot be read (the user was told why).
    bool EnsureContents();
    // A run is about to read the job's contents again: the tree lets go of
    // them. `keepChecks`: the same archive comes back with the checks the
    // user made (a restore); otherwise it starts checked again.
    void ReleaseContents(bool keepChecks);

private:
    CZipFolderTreeCtrl* m_tree;
    // The archive whose reading failed last, so it is not read again (and
    // its message shown again) until the page is shown again.
    std::string m_failedArchive;
    // The archive whose checks the user has seen.
    std::string m_shownArchive;
};

// True when any entry of the job's contents is marked for restoring.
bool AnyContentsSelected(const CQuorvalenDoc& doc);
