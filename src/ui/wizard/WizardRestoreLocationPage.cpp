/*
 * Edits three restore settings: the restore type, the restore folder and whether stored folder
 * names are kept. Each control writes its value straight into the restore settings and emits
 * edited, and OnSetActive loads all three with the controls' signals blocked. The type box's row
 * is cast to RestoreType and back, so its rows must stay in the enum's order. VerifyData refuses
 * only a folder path that names an existing non-folder, and Browse records the chosen directory
 * among the recent restore folders.
 */
#include "ui/wizard/WizardRestoreLocationPage.h"

#include "app/RestoreSettings.h"
#include "app/Settings.h"
#include "engine/program/Program.h"
#include "platform/FileAttributes.h"
#include "ui/UiText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

constexpr int kSubtitleId = 3179;   // "Select a location to restore to"
constexpr int kValidationId = 5202; // "You must enter a valid restore location that is not an existing file."

} // namespace

CWizardRestoreLocationPage::CWizardRestoreLocationPage(IProgram& program, QWidget* parent)
    : CWizardBasePage(program, QStringLiteral("Where to Restore"), kSubtitleId, kValidationId,
                      parent)
{
    m_type = new QComboBox(this);
    m_type->addItem(QString::fromUtf8(RestoreTypeName(RestoreType::SmartRestore)));
    m_type->addItem(QString::fromUtf8(RestoreTypeName(RestoreType::OriginalLocation)));
    // This row becomes RestoreType(2) in the activated handler; the order of the rows is the only
    // mapping between box and enum.
    m_type->addItem(QString::fromUtf8(kSpecifiedFolderName));
    auto* typeLabel = new QLabel(QStringLiteral("Restore &type:"), this);
    typeLabel->setBuddy(m_type);
    m_folder = new QComboBox(this);
    m_folder->setEditable(true);
    m_folder->setInsertPolicy(QComboBox::NoInsert);
    m_folder->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_folder->setMinimumContentsLength(30);
    auto* folderLabel = new QLabel(QStringLiteral("Restore &folder:"), this);
    folderLabel->setBuddy(m_folder);
    auto* browse = new QPushButton(QStringLiteral("Bro&wse..."), this);
    m_keepNames = new QCheckBox(QStringLiteral("&Keep Stored Folder Names"), this);
    auto* explanation = new QLabel(
        QStringLiteral("Smart Restore puts each file back where it was backed up from on this "
                       "computer. Original Location uses the folder stored with each file. "
                       "Specified Folder restores everything into the restore folder."),
        this);
    explanation->setWordWrap(true);

    auto* layout = new QGridLayout(this);
    layout->addWidget(typeLabel, 0, 0);
    layout->addWidget(m_type, 0, 1, 1, 2);
    layout->addWidget(folderLabel, 1, 0);
    layout->addWidget(m_folder, 1, 1);
    layout->addWidget(browse, 1, 2);
    layout->addWidget(m_keepNames, 2, 1, 1, 2);
    layout->addWidget(explanation, 3, 0, 1, 3);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(4, 1);

    // activated fires only on a choice by the user, not on setCurrentIndex, so loading the page
    // never writes the type.
    connect(m_type, &QComboBox::activated, this, [this](int index) {
        m_program.Restore().restoreType = RestoreType(index);
        emit edited();
    });
    // Each keystroke in the folder box stores the trimmed text; the recent folder list changes
    // only through Browse.
    connect(m_folder, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        m_program.Restore().restoreFolder = ToStdString(text.trimmed());
        emit edited();
    });
    // toggled does fire on setChecked, which is why OnSetActive blocks this box before loading it.
    connect(m_keepNames, &QCheckBox::toggled, this, [this](bool on) {
        m_program.Restore().keepStoredFolderNames = on;
        emit edited();
    });
    connect(browse, &QPushButton::clicked, this, &CWizardRestoreLocationPage::Browse);
    m_focusControl = m_folder;
    ReplacePlaceholdersIn(*this);
}

void CWizardRestoreLocationPage::OnSetActive()
{
    const RestoreSettings& settings = m_program.Restore();
    const QSignalBlocker typeBlocker(m_type);
    const QSignalBlocker folderBlocker(m_folder);
    const QSignalBlocker keepBlocker(m_keepNames);
    // The enum value is used as the row, the reverse of the cast in the activated handler.
    m_type->setCurrentIndex(int(settings.restoreType));
    m_folder->clear();
    for (const std::string& folder : m_program.Settings().restoreFolders)
        m_folder->addItem(ToQString(folder));
    m_folder->setEditText(ToQString(settings.restoreFolder));
    m_keepNames->setChecked(settings.keepStoredFolderNames);
}

bool CWizardRestoreLocationPage::VerifyData()
{
    // A folder that does not exist yet is made by the restore; a file in
    // its place cannot be.
    const std::string& folder = m_program.Restore().restoreFolder;
    // Example: a path naming an existing file fails; a missing path or an existing directory
    // passes.
    return !(PathExists(folder) && !IsFolder(folder));
}

void CWizardRestoreLocationPage::Browse()
{
    const QString chosen = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Restore To"), m_folder->currentText());
    // An empty result means the dialog was cancelled; the settings stay as they were.
    if (chosen.isEmpty())
        return;
    AddToRecentList(m_program.Settings().restoreFolders, ToStdString(chosen));
    // The check keeps a folder out of the box twice; the second findText finds its row whether it
    // was just inserted at 0 or already listed, and setting that row fires currentTextChanged,
    // which stores the folder when the text changes.
    if (m_folder->findText(chosen) < 0)
        m_folder->insertItem(0, chosen);
    m_folder->setCurrentIndex(m_folder->findText(chosen));
}
