#pragma once
// "Wizard Complete": what the run started by Finish will do, as label and
// value lines under a heading; Save for the job and, for a restore,
// Advanced for the restore options. (The job's option sheet that Advanced
// opens for a backup is not part of this program yet, so a backup has no
// Advanced button.)

#include "ui/wizard/WizardBasePage.h"
#include "ui/wizard/WizardStartPage.h"

#include <QStringList>

#include <utility>
#include <vector>

class QFormLayout;
class QLabel;
class QPushButton;

// The summary's lines for the job and the restore settings: label and value.
std::vector<std::pair<QString, QString>> WizardSummaryLines(IProgram& program,
                                                            WizardOperation operation);

class CWizardSummaryPage final : public CWizardBasePage {
    Q_OBJECT
public:
    explicit CWizardSummaryPage(IProgram& program, QWidget* parent = nullptr);

    void SetOperation(WizardOperation operation) { m_operation = operation; }
    void OnSetActive() override;
    // "Click the Backup button or change options", for a restore with its
    // Restore button.
    QString Subtitle() const override;

    QString HeadingText() const;
    QString IntroText() const;
    // The label and value texts as shown, "label value" per line.
    QStringList LinesText() const;
    QPushButton* SaveButton() const { return m_save; }
    // "A&dvanced...": the restore options of a restore.
    QPushButton* AdvancedButton() const { return m_advanced; }

private:
    WizardOperation m_operation = WizardOperation::Backup;
    QLabel* m_heading;
    QLabel* m_intro;
    QWidget* m_lines;
    QFormLayout* m_linesLayout;
    QPushButton* m_save;
    QPushButton* m_advanced;

    void ShowRestoreOptions();
};
