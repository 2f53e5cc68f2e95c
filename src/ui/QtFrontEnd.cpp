/*
 * Answers the core's requests with Qt windows. Each question builds its dialog over the active
 * window, runs it, and turns its answer back into the core's types. Progress windows are created
 * already shown and handed to the caller.
 */
#include "ui/QtFrontEnd.h"

#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/NameTables.h"
#include "platform/FileAttributes.h"
#include "ui/MessageBoxes.h"
#include "ui/OverwriteDialog.h"
#include "ui/PasswordDialog.h"
#include "ui/media/FormatDiscDialog.h"
#include "ui/ProgressWindow.h"
#include "ui/UiText.h"

#include <QApplication>
#include <QMimeDatabase>


namespace {

OverwriteAnswer ToAnswer(COverwriteMessageBox::Answer answer)
{
    // Cancel, and any value not listed, map to OverwriteAnswer::Cancel.
    switch (answer) {
    case COverwriteMessageBox::Answer::Yes:
        return OverwriteAnswer::Yes;
    case COverwriteMessageBox::Answer::YesToAll:
        return OverwriteAnswer::YesToAll;
    case COverwriteMessageBox::Answer::No:
        return OverwriteAnswer::No;
    case COverwriteMessageBox::Answer::NoToAll:
        return OverwriteAnswer::NoToAll;
    case COverwriteMessageBox::Answer::Cancel:
        break;
    }
    return OverwriteAnswer::Cancel;
}

} // namespace

int QtFrontEnd::ShowMessageBox(const std::string& text, unsigned type, int helpContext)
{
    return ShowQtMessageBox(nullptr, text, type, helpContext);
}

OverwriteAnswer QtFrontEnd::AskOverwrite(const OverwriteQuestion& question)
{
    // The existing file's attributes are read from disk when the question is asked; the archived
    // file shows none (0).
    const OverwriteFileView existing{question.existingPath, question.existingSize,
                                     static_cast<std::time_t>(question.existingTime),
                                     GetFileAttributesOf(question.existingPath)};
    const OverwriteFileView archived{question.archivedName, question.archivedSize,
                                     static_cast<std::time_t>(question.archivedTime), 0};
    // activeWindow can be null, which leaves the dialog without a parent.
    COverwriteMessageBox box(ToQString(question.message), existing, archived,
                             QApplication::activeWindow());
    return ToAnswer(box.Ask());
}

PasswordAnswer QtFrontEnd::AskPassword(const PasswordQuestion& question)
{
    CPasswordDialog dialog(ToQString(question.fileName), question.skipAllowed,
                           QApplication::activeWindow());
    switch (dialog.Ask()) {
    case CPasswordDialog::Result::Ok:
        // The password is passed back only for Ok; Skip and Cancel carry an empty one.
        return {PasswordResult::Ok, ToStdString(dialog.Password())};
    case CPasswordDialog::Result::Skip:
        return {PasswordResult::Skip, {}};
    case CPasswordDialog::Result::Cancel:
        break;
    }
    return {PasswordResult::Cancel, {}};
}

ShellType QtFrontEnd::ShellTypeOf(const std::string& extension, bool folder)
{
    const QMimeDatabase types;
    // Looking up the name "x.<extension>" with MatchExtension reads no file content: "txt" is
    // looked up as "x.txt".
    const QMimeType type =
        folder ? types.mimeTypeForName(QStringLiteral("inode/directory"))
               : types.mimeTypeForFile(QStringLiteral("x.") + ToQString(extension),
                                       QMimeDatabase::MatchExtension);
    // Without an extension, or for one the desktop does not know, the core's
    // own name ("TXT File") says more than "unknown".
    if (!type.isValid() || type.isDefault() || (!folder && extension.empty()))
        return DefaultShellType(extension, folder);
    ShellType shell;
    shell.typeName = ToStdString(type.comment());
    // Only typeName is filled; the other fields of ShellType keep their defaults.
    return shell;
}

bool QtFrontEnd::ShowFormatDisc(const std::string& drivePath)
{
    CFormatDiscDialog dialog(*this, drivePath, QApplication::activeWindow());
    // Any result but kRetry, closing the window included, counts as Cancel.
    const bool retry = dialog.exec() == CFormatDiscDialog::kRetry;
    LogMessage("Format CD or DVD: %s", retry ? "Retry" : "Cancel");
    return retry;
}

std::unique_ptr<IProgressSink> QtFrontEnd::CreateProgressSink(ProgressKind /*kind*/)
{
    auto window = std::make_unique<CProgressWindow>(m_job, QApplication::activeWindow());
    // The window is shown with show, not exec: the call returns at once and the run drives the
    // window through the sink. The caller owns the window from here.
    window->show();
    return window;
}
