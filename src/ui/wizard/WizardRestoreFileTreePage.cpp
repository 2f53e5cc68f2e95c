#include "ui/wizard/WizardRestoreFileTreePage.h"

#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/RestoreSettings.h"
#include "engine/program/Program.h"
#include "engine/restore/RestoreContents.h"
#include "job/QuorvalenDoc.h"
#include "ui/UiText.h"
#include "ui/wizard/RestoreEntriesModel.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

constexpr int kSubtitleId = 3204;   // "Select Files to Restore"
constexpr int kValidationId = 5207; // "You must select at least one file to restore."

} // namespace

bool AnyContentsSelected(const CQuorvalenDoc& doc)
{
    bool any = false;
    ForEachContentsEntry(doc, [&any](const ContentsEntry& entry) {
        any = entry.selected;
        return !any;
    });
    return any;
}

CWizardRestoreFileTreePage::CWizardRestoreFileTreePage(IProgram& program, QWidget* parent)
    : CWizardBasePage(program, QStringLiteral("Restore Files"), kSubtitleId, kValidationId, parent)
{
    m_model = new CRestoreEntriesModel(program.Doc(), this);
    m_tree = new QTreeView(this);
    m_tree->setRootIsDecorated(false);
    m_tree->setUniformRowHeights(true);
    m_tree->setModel(m_model);
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(CRestoreEntriesModel::NameColumn, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(CRestoreEntriesModel::SizeColumn,
                                           QHeaderView::ResizeToContents);
    auto* label = new QLabel(QStringLiteral("Check the &files to restore:"), this);
    label->setBuddy(m_tree);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_tree, 1);
    m_focusControl = m_tree;
    ReplacePlaceholdersIn(*this);
}

void CWizardRestoreFileTreePage::OnSetActive()
{
    // Coming to the page again tries an archive that could not be read.
    m_failedArchive.clear();
    EnsureContents();
    m_model->Reload();
}

bool CWizardRestoreFileTreePage::VerifyData()
{
    EnsureContents();
    return AnyContentsSelected(m_program.Doc());
}

bool CWizardRestoreFileTreePage::EnsureContents()
{
    CQuorvalenDoc& doc = m_program.Doc();
    const std::string& archive = m_program.Restore().restoreArchive;
    if (archive.empty() || archive == m_failedArchive)
        return false;
    if (archive == m_shownArchive && doc.ZipContents.m_strZipPath == archive)
        return true;
    std::string error;
    if (!m_program.ReadRestoreArchive(&error)) {
        m_failedArchive = archive;
        m_model->Reload();
        LogMessage("CWizardRestoreFileTreePage::EnsureContents %s: %s", archive.c_str(),
                   error.c_str());
        const std::string text = "Unable to read the Zip file " + archive +
                                 (error.empty() ? std::string(".") : ": " + error);
        ShowUserMessage(m_program.FrontEnd(), text, MB_OK | MB_ICONERROR, 0);
        return false;
    }
    m_failedArchive.clear();
    // An archive new to the page starts with everything checked.
    m_shownArchive = archive;
    SetAllContentsSelected(doc, true);
    m_model->Reload();
    return true;
}
