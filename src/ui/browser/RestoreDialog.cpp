/*
 * Shows the restore or verify window: an editable archive box with Browse, a folder tree and a
 * file list of the archive's entries, a problem line and a run button. CRestoreWindowModel holds
 * the archive choice and decides what Run does. To read an archive it calls back into
 * LoadContents, and after every change of archive AfterContentsChanged brings the check boxes of
 * both views into line and selects the root. The archive is first opened on the first show, not in
 * the constructor.
 */
#include "ui/browser/RestoreDialog.h"

#include "app/Log.h"
#include "app/ProgressSink.h"
#include "app/RestoreSettings.h"
#include "app/Settings.h"
#include "engine/program/Program.h"
#include "engine/restore/RestoreRun.h"
#include "engine/run/RunContext.h"
#include "job/QuorvalenDoc.h"
#include "platform/FileAttributes.h"
#include "ui/UiText.h"
#include "ui/browser/RestoreOptionsDialog.h"
#include "ui/browser/ZipFileListCtrl.h"
#include "ui/browser/ZipFolderTreeCtrl.h"
#include "ui/browser/ZipFolderTreeModel.h"
#include "zip/ZipFileInfo.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

constexpr int kRestoreFromTitleId = 3148;
constexpr int kZipFilterId = 3133;

// "Zip Files (*.zip)|*.zip|All Files (*)|*||" as Qt writes filters:
// "Zip Files (*.zip);;All Files (*)".
QString QtFilter(const QString& filter)
{
    // Keeps each name field and drops its pattern. "Zip Files (*.zip)|*.zip|All Files (*)|*||"
    // splits into six parts, and the pairs at 0, 2 and 4 give two names plus an empty one, which
    // is skipped. Qt reads the patterns from the parentheses in each name.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (!parts[i].isEmpty())
            filters << parts[i];
    }
    return filters.join(QStringLiteral(";;"));
}

} // namespace

CRestoreDialog::CRestoreDialog(IProgram& program, bool verifyMode, QWidget* parent)
    : QDialog(parent), m_program(program)
{
    // The model calls LoadContents through this lambda. The dialog owns the model, so the `this`
    // it captures outlives every call.
    m_model = std::make_unique<CRestoreWindowModel>(
        program.FrontEnd(), program.Doc(), program.Restore(), program.Settings().restoreFiles, verifyMode,
        [this](const std::string& path) { return LoadContents(path); });
    setWindowTitle(verifyMode ? QStringLiteral("Verify") : QStringLiteral("Restore"));
    setSizeGripEnabled(true);

    m_archive = new QComboBox(this);
    m_archive->setEditable(true);
    // Typed paths are not added to the list; only RecentArchives fills it.
    m_archive->setInsertPolicy(QComboBox::NoInsert);
    m_archive->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_archive->setMinimumContentsLength(40);
    auto* archiveLabel = new QLabel(QStringLiteral("Zip &File:"), this);
    archiveLabel->setBuddy(m_archive);
    auto* browse = new QPushButton(QStringLiteral("&Browse..."), this);
    // Browse never becomes the default, so Enter goes to the run button even after Browse has had
    // focus.
    browse->setAutoDefault(false);
    auto* archiveRow = new QHBoxLayout;
    archiveRow->addWidget(archiveLabel);
    archiveRow->addWidget(m_archive, 1);
    archiveRow->addWidget(browse);

    m_tree = new CZipFolderTreeCtrl(this);
    m_list = new CZipFileListCtrl(this);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(m_tree);
    splitter->addWidget(m_list);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    splitter->setChildrenCollapsible(false);

    m_problem = new QLabel(this);
    m_problem->setWordWrap(true);
    m_problem->hide();

    auto* buttons = new QDialogButtonBox(this);
    // The model supplies the caption, which differs for restore and verify.
    m_run = buttons->addButton(ToQString(m_model->ButtonText()), QDialogButtonBox::AcceptRole);
    m_run->setDefault(true);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(archiveRow);
    layout->addWidget(splitter, 1);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);

    connect(m_archive, &QComboBox::activated, this, &CRestoreDialog::OnArchiveActivated);
    connect(m_archive->lineEdit(), &QLineEdit::editingFinished, this, &CRestoreDialog::OnArchiveEdited);
    connect(browse, &QPushButton::clicked, this, &CRestoreDialog::OnBrowse);
    connect(m_run, &QPushButton::clicked, this, &CRestoreDialog::OnRun);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &CRestoreDialog::OnTreeCurrentChanged);
    // Each view tells the other when check states change, so both show the same selection.
    connect(m_tree, &CZipFolderTreeCtrl::CheckStatesChanged, m_list, &CZipFileListCtrl::RefreshChecks);
    connect(m_list, &CZipFileListCtrl::CheckStatesChanged, m_tree, &CZipFolderTreeCtrl::RefreshChecks);

    const int character = fontMetrics().averageCharWidth();
    resize(character * 180, fontMetrics().height() * 34);
    setTabOrder(m_archive, browse);
    setTabOrder(browse, m_tree);
    setTabOrder(m_tree, m_list);
    setTabOrder(m_list, m_run);
    ReplacePlaceholdersIn(*this);
}

CRestoreDialog::~CRestoreDialog()
{
    // Destroying the children moves the focus, which would end the combo's
    // editing and call back into a window that is no longer whole.
    disconnect(m_archive->lineEdit(), nullptr, this, nullptr);
    disconnect(m_tree->selectionModel(), nullptr, this, nullptr);
}

QString CRestoreDialog::Problem() const
{
    return m_problem->isVisible() || !m_problem->text().isEmpty() ? m_problem->text() : QString();
}

void CRestoreDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Show events repeat on every re-show; the archive is loaded only on the first.
    if (m_opened)
        return;
    m_opened = true;
    FillArchiveBox();
    m_model->Open();
    AfterContentsChanged();
}

void CRestoreDialog::FillArchiveBox()
{
    // Blocks the combo's own signals while it is cleared and refilled.
    const QSignalBlocker quiet(m_archive);
    m_archive->clear();
    for (const std::string& path : m_model->RecentArchives()) {
        if (!path.empty())
            m_archive->addItem(ToQString(path));
    }
    // Set last, because the current archive need not be in the recent list.
    m_archive->setEditText(ToQString(m_model->Archive()));
}

bool CRestoreDialog::LoadContents(const std::string& path)
{
    // The views refer to the entries, which the load may replace.
    m_list->ClearList();
    // Reading the contents shows no progress.
    SilentProgressSink progress;
    RunContext run = m_program.MakeRunContext(progress, {});
    std::string error;
    const bool read = m_tree->SetZipFile(run, m_program.Doc(), path, &error);
    if (!read) {
        QString problem;
        // An empty path is not reported: the problem line is hidden, but the result is still
        // false.
        if (path.empty())
            problem = QString();
        else if (!IsRegularFile(path))
            problem = QStringLiteral("The Zip file %1 does not exist.").arg(ToQString(path));
        else
            problem = QStringLiteral("The Zip file %1 could not be read: %2")
                          .arg(ToQString(path), error.empty() ? QStringLiteral("it is not a valid Zip file.")
                                                              : ToQString(error));
        m_problem->setText(problem);
        m_problem->setVisible(!problem.isEmpty());
        return false;
    }
    m_problem->clear();
    m_problem->hide();
    // The list is filled only after the tree has read the archive into the document.
    m_list->FillListFromZipFile(m_program.Doc());
    return true;
}

// The model may have selected every entry after the load.
void CRestoreDialog::AfterContentsChanged()
{
    m_tree->RefreshChecks();
    m_list->RefreshChecks();
    // Nothing loaded leaves the root invalid, and the current row is then left as it is.
    if (m_tree->Model()->RootIndex().isValid())
        m_tree->setCurrentIndex(m_tree->Model()->RootIndex());
}

void CRestoreDialog::OnArchiveActivated(int index)
{
    // -1 means no item.
    if (index < 0)
        return;
    m_model->ChooseArchive(ToStdString(m_archive->itemText(index)));
    AfterContentsChanged();
}

void CRestoreDialog::OnArchiveEdited()
{
    const std::string typed = ToStdString(m_archive->currentText().trimmed());
    // editingFinished also fires on a plain loss of focus. Trimming and comparing avoid reloading
    // the same archive: " a.zip " counts as "a.zip".
    if (typed == m_model->Archive())
        return;
    m_model->ChooseArchive(typed);
    AfterContentsChanged();
}

void CRestoreDialog::OnBrowse()
{
    QFileDialog dialog(this, StringId(kRestoreFromTitleId));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QtFilter(StringId(kZipFilterId)));
    dialog.setDefaultSuffix(QStringLiteral("zip"));
    if (!m_model->Archive().empty())
        dialog.selectFile(ToQString(m_model->Archive()));
    // Cancelling, or choosing nothing, changes nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    m_model->BrowseChose(ToStdString(dialog.selectedFiles().constFirst()));
    // Refilled so the box shows the model's archive and recent list after the choice.
    FillArchiveBox();
    AfterContentsChanged();
}

void CRestoreDialog::OnTreeCurrentChanged()
{
    const QModelIndex current = m_tree->currentIndex();
    // Fetched before the validity test, but used only for a valid index that is not the root.
    const CZipFileInfo* entry = m_tree->Model()->EntryAt(current);
    if (!current.isValid() || current == m_tree->Model()->RootIndex()) {
        // No row, or the root, shows the list with no folder.
        m_list->ShowFolder(std::nullopt);
        return;
    }
    // A row without an entry leaves the list unchanged.
    if (!entry)
        return;
    // A folder shows what it holds; a file shows its folder's files.
    m_list->ShowFolder(entry->IsFolder() ? entry->m_strZipFilePath : entry->m_strFolder);
}

void CRestoreDialog::OnRun()
{
    // A path typed and not yet left counts.
    OnArchiveEdited();
    // On MissingArchive nothing more happens here.
    switch (m_model->OnRestore()) {
    case CRestoreWindowModel::Action::MissingArchive:
        return;
    case CRestoreWindowModel::Action::Verify:
        RunVerify();
        return;
    case CRestoreWindowModel::Action::ShowOptions:
        RunRestore();
        return;
    }
}

void CRestoreDialog::RunRestore()
{
    CQuorvalenDoc& doc = m_program.Doc();
    ProgramSettings& settings = m_program.Settings();
    // The options depend on the restore state and on whether any entry is selected in the tree.
    CRestoreOptionsDialog options(CRestoreOptionsModel::For(m_program.Restore(), m_tree->HasSelectedEntries()),
                                  settings.restoreFolders, QStringLiteral("Restore Options"), this);
    if (options.exec() != QDialog::Accepted)
        return;
    const CRestoreOptionsModel fields = options.Fields();
    // Stores the chosen fields in the restore state and the folder settings, then applies the
    // files choice, reading each entry's selection by index.
    fields.Ok(m_program.Restore(), settings.restoreFolders);
    fields.ApplyFilesChoice(doc, [&doc](size_t index) {
        return doc.ZipContents.GetAt(static_cast<int>(index))->m_bSelected != 0;
    });
    // The files choice may change the selection, so both views are refreshed before the restore
    // starts.
    AfterContentsChanged();
    m_program.RestoreArchive({});
}

void CRestoreDialog::RunVerify()
{
    // The verify reads the archive's contents again when it has changed.
    m_list->ClearList();
    m_tree->ClearTree();
    m_program.VerifyArchive({});
    LoadContents(m_model->Archive());
    AfterContentsChanged();
}

int RunRestoreWindow(IProgram& program)
{
    // Runs the window modally in restore mode; the result is always 0.
    CRestoreDialog window(program, false);
    window.exec();
    return 0;
}
