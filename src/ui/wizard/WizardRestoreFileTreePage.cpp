/*
 * Shows the restore archive's contents as a checkable tree and lets the sheet move on only when
 * something is selected. EnsureContents reads the archive into the job's zip contents through the
 * tree, skips the read when tree and job already hold that archive, and refuses an archive whose
 * last read failed; OnSetActive clears that failure first, so coming back retries. Selection lives
 * in the job's contents entries: an archive new to the page starts fully selected, and
 * ReleaseContents decides whether that happens again.
 */
#include "ui/wizard/WizardRestoreFileTreePage.h"

#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/ProgressSink.h"
#include "app/RestoreSettings.h"
#include "engine/program/Program.h"
#include "engine/restore/RestoreContents.h"
#include "engine/run/RunContext.h"
#include "job/QuorvalenDoc.h"
#include "ui/UiText.h"
#include "ui/browser/ZipFolderTreeCtrl.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kSubtitleId = 3204;   // "Select Files to Restore"
constexpr int kValidationId = 5207; // "You must select at least one file to restore."

} // namespace

bool AnyContentsSelected(const CQuorvalenDoc& doc)
{
    bool any = false;
    // The callback returns false once a selected entry is seen, asking the walk to stop with any
    // left true.
    ForEachContentsEntry(doc, [&any](const ContentsEntry& entry) {
        any = entry.selected;
        return !any;
    });
    return any;
}

CWizardRestoreFileTreePage::CWizardRestoreFileTreePage(IProgram& program, QWidget* parent)
    : CWizardBasePage(program, QStringLiteral("Restore Files"), kSubtitleId, kValidationId, parent)
{
    m_tree = new CZipFolderTreeCtrl(this);
    auto* label = new QLabel(QStringLiteral("Check the &files and folders to restore:"), this);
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
    if (EnsureContents())
        m_tree->RefreshChecks();
}

bool CWizardRestoreFileTreePage::VerifyData()
{
    // The archive is read here too, because the sheet can check this page without showing it, as
    // when a jump passes over it.
    EnsureContents();
    return AnyContentsSelected(m_program.Doc());
}

bool CWizardRestoreFileTreePage::EnsureContents()
{
    CQuorvalenDoc& doc = m_program.Doc();
    const std::string archive = m_program.Restore().restoreArchive;
    if (archive.empty() || archive == m_failedArchive)
        return false;
    // Both must match: the tree may still show this archive while the job holds other contents, or
    // the reverse.
    if (m_tree->ZipFile() == archive && doc.ZipContents.m_strZipPath == archive)
        return true;
    SilentProgressSink progress;
    RunContext run = m_program.MakeRunContext(progress, {});
    std::string error;
    if (!m_tree->SetZipFile(run, doc, archive, &error)) {
        // Recording the failure makes later calls return false at once, without repeating the read
        // or the message.
        m_failedArchive = archive;
        m_shownArchive.clear();
        LogMessage("CWizardRestoreFileTreePage::EnsureContents %s: %s", archive.c_str(),
                   error.c_str());
        const std::string text = "Unable to read the Zip file " + archive +
                                 (error.empty() ? std::string(".") : ": " + error);
        ShowUserMessage(m_program.FrontEnd(), text, MB_OK | MB_ICONERROR, 0);
        return false;
    }
    m_failedArchive.clear();
    if (m_shownArchive != archive) {
        m_shownArchive = archive;
        // Only the first successful read of an archive selects everything; reading m_shownArchive
        // again keeps the user's checks.
        SetAllContentsSelected(doc, true);
        m_tree->RefreshChecks();
    }
    return true;
}

void CWizardRestoreFileTreePage::ReleaseContents(bool keepChecks)
{
    m_tree->ClearTree();
    // With m_shownArchive cleared, the next successful read selects every entry again.
    if (!keepChecks)
        m_shownArchive.clear();
}
