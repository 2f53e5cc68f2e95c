/*
 * Opens modal file dialogs filtered to job files and saves the job through the document. Both
 * dialogs start at the given or current job path, otherwise in the data folder or the home folder,
 * and return an empty string when cancelled. SaveJob asks for a path only when the job has none
 * and records each saved path among the recent jobs; SaveModifiedJob leaves the decision to ask to
 * the document and hands it the save dialog as its source of a path.
 */
#include "ui/wizard/WizardJobFiles.h"

#include "app/Settings.h"
#include "engine/program/Program.h"
#include "job/QuorvalenDoc.h"
#include "ui/ReportWindow.h"
#include "ui/UiText.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

constexpr int kBackupJobTitleId = 3324; // "Backup Job"
constexpr int kJobFilterId = 3186;      // "Quorvalen Files (*.qv)|*.qv|All Files (*)|*||"

// When the configured data folder does not exist, the dialogs start in the user's home folder.
QString DataFolder(IProgram& program)
{
    const QString folder = ToQString(program.Settings().dataLocation);
    return QDir(folder).exists() ? folder : QDir::homePath();
}

} // namespace

QString AskJobFileToOpen(IProgram& program, QWidget* parent, const QString& current)
{
    QFileDialog dialog(parent, StringId(kBackupJobTitleId));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QtFileFilter(StringId(kJobFilterId)));
    dialog.setDefaultSuffix(QStringLiteral("qv"));
    // A given path preselects that file, which also opens its folder.
    if (current.isEmpty())
        dialog.setDirectory(DataFolder(program));
    else
        dialog.selectFile(current);
    // An accepted dialog with no selected file counts as cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString AskJobFileToSave(IProgram& program, QWidget* parent)
{
    QFileDialog dialog(parent, StringId(kBackupJobTitleId));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QtFileFilter(StringId(kJobFilterId)));
    dialog.setDefaultSuffix(QStringLiteral("qv"));
    const CQuorvalenDoc& doc = program.Doc();
    if (!doc.GetPathName().empty())
        dialog.selectFile(ToQString(doc.GetPathName()));
    else
        dialog.setDirectory(DataFolder(program));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

bool SaveJob(IProgram& program, QWidget* parent)
{
    CQuorvalenDoc& doc = program.Doc();
    std::string path = doc.GetPathName();
    // A job without a path asks for one; cancelling leaves path empty and saves nothing.
    if (path.empty())
        path = ToStdString(AskJobFileToSave(program, parent));
    if (path.empty())
        return false;
    // A failed save returns false and keeps the path out of the recent jobs.
    if (!doc.OnSaveDocument(path))
        return false;
    AddToRecentJobList(program.Settings(), path);
    return true;
}

bool SaveModifiedJob(IProgram& program, QWidget* parent)
{
    // The document calls the lambda only when it needs a path; an empty string from a cancelled
    // dialog is what it receives then.
    return program.Doc().SaveModified(
        [&program, parent] { return ToStdString(AskJobFileToSave(program, parent)); });
}
