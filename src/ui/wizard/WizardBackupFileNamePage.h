#pragma once
// "Where to Backup": the job's destination Zip file, its three naming
// options, the volume it lies on, and the complete name the backup run will
// give the archive.

#include "ui/wizard/WizardBasePage.h"

class CComboBoxExDrives;
class QCheckBox;
class QLineEdit;
class QPushButton;

class CWizardBackupFileNamePage final : public CWizardBasePage {
    Q_OBJECT
public:
    explicit CWizardBackupFileNamePage(IProgram& program, QWidget* parent = nullptr);

    QLineEdit* FileNameField() const { return m_fileName; }
    QLineEdit* PreviewField() const { return m_preview; }
    QCheckBox* DateOption() const { return m_addDate; }
    QCheckBox* TimeOption() const { return m_addTime; }
    QCheckBox* TypeOption() const { return m_addType; }
    CComboBoxExDrives* DriveList() const { return m_drives; }

    void OnSetActive() override;
    bool VerifyData() override;
    // Shows the name the backup would get now.
    void UpdatePreview();

private:
    void Browse();
    void DriveChosen();
    void TakeFileName();
    void TakeOption(bool& option, bool checked);

    QLineEdit* m_fileName;
    QPushButton* m_browse;
    QCheckBox* m_addDate;
    QCheckBox* m_addTime;
    QCheckBox* m_addType;
    CComboBoxExDrives* m_drives;
    QLineEdit* m_preview;
    bool m_filling = false;
};

// True when `destination` names a file: its name without the extension is
// not empty.
bool HasBackupFileName(const std::string& destination);
