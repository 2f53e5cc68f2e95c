#pragma once
// "What to Backup": the documents folder, this user's files and settings,
// every user's, folders chosen by hand, or an existing backup job. The choice
// is applied to the job when the page is left forwards (OpenOrCreateNew).

#include "ui/wizard/WizardBasePage.h"

#include <string>

class QButtonGroup;
class QLineEdit;
class QPushButton;

class CWizardBackupJobPage final : public CWizardBasePage {
    Q_OBJECT
public:
    enum Choice {
        MyDocuments = 0,
        MyFilesAndSettings = 1,
        AllUsers = 2,
        ChooseFolders = 3,
        OpenJob = 4,
    };

    explicit CWizardBackupJobPage(IProgram& program, QWidget* parent = nullptr);

    int SelectedChoice() const;
    void SetChoice(int choice);
    QLineEdit* JobPathField() const { return m_jobPath; }

    void OnSetActive() override;
    bool OnLeaveForward() override;

private:
    bool OpenOrCreateNew();
    bool OpenJobFile(const std::string& path);
    void LogIncludedFolders() const;
    void SelectFolders();
    void UpdateEnabled();

    QButtonGroup* m_choices;
    QPushButton* m_selectFolders;
    QLineEdit* m_jobPath;
    QPushButton* m_browse;
    // The job file last offered as the job to open.
    std::string m_offeredPath;
};
