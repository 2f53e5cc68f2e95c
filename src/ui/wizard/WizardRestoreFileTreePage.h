#pragma once
// "Restore Files": the entries of the chosen archive with a check box each.
// The archive is read (in its progress window) when the page is first shown
// for it; a newly read archive starts with every entry checked.

#include "ui/wizard/WizardBasePage.h"

class CRestoreEntriesModel;
class QTreeView;

class CWizardRestoreFileTreePage final : public CWizardBasePage {
    Q_OBJECT
public:
    explicit CWizardRestoreFileTreePage(IProgram& program, QWidget* parent = nullptr);

    QTreeView* Tree() const { return m_tree; }
    CRestoreEntriesModel* Model() const { return m_model; }

    void OnSetActive() override;
    bool VerifyData() override;

    // Reads the restore archive into the job unless its contents are there
    // already. False when it cannot be read (the user was told why).
    bool EnsureContents();

private:
    CRestoreEntriesModel* m_model;
    QTreeView* m_tree;
    // The archive whose reading failed last, so it is not read again (and
    // its message shown again) until another archive is chosen.
    std::string m_failedArchive;
    // The archive whose entries the page shows.
    std::string m_shownArchive;
};

// True when any entry of the job's contents is marked for restoring.
bool AnyContentsSelected(const class CQuorvalenDoc& doc);
