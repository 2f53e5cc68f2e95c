/*
 * Builds the options form from a copy of a CRestoreOptionsModel, with each control starting from
 * its field, and turns the controls back into a model in Fields(), which the caller reads after
 * OK. Browse is the one step that changes state while the dialog is open: it passes the chosen
 * folder to the model's BrowseChose along with the caller's recent-folder list, then refills the
 * folder box.
 */
#include "ui/browser/RestoreOptionsDialog.h"

#include "app/Log.h"
#include "ui/UiText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// An id in the UI text table; StringId turns it into the title of the folder chooser that Browse
// opens.
constexpr int kRestoreFromTitleId = 3148;

} // namespace

CRestoreOptionsDialog::CRestoreOptionsDialog(const CRestoreOptionsModel& fields, std::vector<std::string>& recentFolders,
                                             const QString& caption, QWidget* parent)
    : QDialog(parent), m_fields(fields), m_recentFolders(recentFolders)
{
    setWindowTitle(caption);

    m_type = new QComboBox(this);
    // Each item carries its RestoreType as an int, so findData below selects the field's type and
    // Fields reads it back with currentData, whatever the items' order.
    for (RestoreType type : {RestoreType::SmartRestore, RestoreType::OriginalLocation, RestoreType::RestoreFolder})
        m_type->addItem(QString::fromLatin1(RestoreTypeName(type)), static_cast<int>(type));
    m_type->setCurrentIndex(m_type->findData(static_cast<int>(fields.restoreType)));

    m_folder = new QComboBox(this);
    m_folder->setEditable(true);
    // Typed text is never added to the list; the recent list changes only through Browse.
    m_folder->setInsertPolicy(QComboBox::NoInsert);
    m_folder->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_folder->setMinimumContentsLength(40);
    FillFolders(fields.restoreFolder);
    auto* browse = new QPushButton(QStringLiteral("Bro&wse..."), this);
    connect(browse, &QPushButton::clicked, this, &CRestoreOptionsDialog::OnBrowse);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(browse);

    m_keepFolderNames = new QCheckBox(QStringLiteral("&Keep Stored Folder Names"), this);
    m_keepFolderNames->setChecked(fields.keepStoredFolderNames);

    auto* form = new QFormLayout;
    auto* typeLabel = new QLabel(QStringLiteral("Restore &Type:"), this);
    typeLabel->setBuddy(m_type);
    form->addRow(typeLabel, m_type);
    auto* folderLabel = new QLabel(QStringLiteral("Restore F&older:"), this);
    folderLabel->setBuddy(m_folder);
    form->addRow(folderLabel, folderRow);
    form->addRow(QString(), m_keepFolderNames);

    auto* files = new QGroupBox(QStringLiteral("Files"), this);
    m_allFiles = new QRadioButton(QStringLiteral("&All Files"), files);
    m_selectedFiles = new QRadioButton(QStringLiteral("&Selected Files"), files);
    // When the caller disables Selected Files, Fields reports All Files even if this button stays
    // checked.
    m_selectedFiles->setEnabled(fields.selectedFilesEnabled);
    (fields.selectedFiles ? m_selectedFiles : m_allFiles)->setChecked(true);
    auto* filesLayout = new QVBoxLayout(files);
    filesLayout->addWidget(m_allFiles);
    filesLayout->addWidget(m_selectedFiles);

    auto* overwrite = new QGroupBox(QStringLiteral("Overwrite"), this);
    auto* overwriteLayout = new QVBoxLayout(overwrite);
    const char* const mnemonics[] = {"&Do not overwrite any files", "Overwrite o&lder files", "Overwrite all &files"};
    // The three buttons must follow OverwritePolicy's values 0 to 2: the policy indexes this array
    // below, and Fields casts the index of the checked button back.
    for (int policy = 0; policy < 3; ++policy) {
        m_overwrite[policy] = new QRadioButton(QString::fromLatin1(mnemonics[policy]), overwrite);
        overwriteLayout->addWidget(m_overwrite[policy]);
    }
    m_overwrite[static_cast<int>(fields.overwritePolicy)]->setChecked(true);

    auto* groups = new QHBoxLayout;
    groups->addWidget(files);
    groups->addWidget(overwrite, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(groups);
    layout->addStretch(1);
    layout->addWidget(buttons);
    m_type->setFocus();
    ReplacePlaceholdersIn(*this);
}

void CRestoreOptionsDialog::FillFolders(const std::string& shown)
{
    m_folder->clear();
    for (const std::string& folder : m_recentFolders) {
        if (!folder.empty())
            m_folder->addItem(ToQString(folder));
    }
    // Set last, so the shown folder is the given one even when it is not among the recent items.
    m_folder->setEditText(ToQString(shown));
}

void CRestoreOptionsDialog::OnBrowse()
{
    const QString start = m_folder->currentText();
    const QString chosen = QFileDialog::getExistingDirectory(this, StringId(kRestoreFromTitleId), start,
                                                             QFileDialog::ShowDirsOnly);
    // Cancel gives an empty string, and the folder box and the recent list stay as they were.
    if (chosen.isEmpty())
        return;
    // The model records the choice in its restore folder and in the caller's list, and the list
    // keeps it even if the dialog is then cancelled.
    m_fields.BrowseChose(ToStdString(chosen), m_recentFolders);
    FillFolders(m_fields.restoreFolder);
}

CRestoreOptionsModel CRestoreOptionsDialog::Fields() const
{
    // Starting from the stored copy keeps the fields the dialog has no control for, such as
    // selectedFilesEnabled.
    CRestoreOptionsModel fields = m_fields;
    fields.restoreType = static_cast<RestoreType>(m_type->currentData().toInt());
    fields.restoreFolder = ToStdString(m_folder->currentText().trimmed());
    fields.keepStoredFolderNames = m_keepFolderNames->isChecked();
    fields.selectedFiles = m_selectedFiles->isEnabled() && m_selectedFiles->isChecked();
    for (int policy = 0; policy < 3; ++policy) {
        // The buttons share one group box, so at most one is checked; if none is, the stored
        // policy stays.
        if (m_overwrite[policy]->isChecked())
            fields.overwritePolicy = static_cast<OverwritePolicy>(policy);
    }
    return fields;
}
