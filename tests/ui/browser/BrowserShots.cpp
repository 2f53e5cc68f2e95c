// Screenshots of the restore browser: the folder tree on a large archive
// (while loading and loaded, with checked and partly checked folders), the
// file list, the Restore window and the Restore Options dialog.

#include "app/ProgressSink.h"
#include "app/RestoreSettings.h"
#include "app/Settings.h"
#include "engine/backup/BackupRun.h"
#include "engine/program/Program.h"
#include "engine/restore/RestoreRun.h"
#include "engine/run/RunContext.h"
#include "job/QuorvalenDoc.h"
#include "media/DiscContext.h"
#include "support/Process.h"
#include "support/Shots.h"
#include "ui/QtFrontEnd.h"
#include "ui/browser/RestoreDialog.h"
#include "ui/browser/RestoreOptionsDialog.h"
#include "ui/browser/ZipFileListCtrl.h"
#include "ui/browser/ZipFolderTreeCtrl.h"
#include "ui/browser/ZipFolderTreeModel.h"
#include "zip/ZipEngine.h"

#include <QDir>
#include <QSplitter>

#include <cstdio>

namespace {

// A home user's documents: 20,000 files in nested folders.
bool WriteLargeArchive(const QString& path)
{
    // Entry i goes under tops[i % 5] in one subfolder name per top. i = 41 gives "Pictures/Holiday
    // 2019/picture 00041.xlsx" (2018 + (41 // 5) % 7 = 2019, kinds[41 % 6] = ".xlsx"), holding 41
    // bytes of 'x'. So Pictures has only Holiday folders, for 2018 to 2024.
    const char* script =
        "import sys, zipfile\n"
        "tops = ['Documents', 'Pictures', 'Music', 'Projects', 'Mail']\n"
        "kinds = ['.odt', '.pdf', '.jpg', '.txt', '.ogg', '.xlsx']\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n"
        "    for i in range(20000):\n"
        "        top = tops[i % 5]\n"
        "        sub = '%s %d' % (['Letters', 'Holiday', 'Album', 'Reports', 'Archive'][i % 5], 2018 + (i // 5) % 7)\n"
        "        name = '%s/%s/%s %05d%s' % (top, sub, top[:-1].lower(), i, kinds[i % 6])\n"
        "        info = zipfile.ZipInfo(name, (2024, 1 + i % 12, 1 + i % 28, 9, i % 60, 0))\n"
        "        info.create_system = 3\n"
        "        info.external_attr = 0o644 << 16\n"
        "        z.writestr(info, 'x' * (i % 5000))\n";
    // Failure is reported on standard error with python3's output, and no shot is taken.
    const ProcessResult python = RunProcess({"python3", "-c", script, path.toStdString()});
    if (python.exitCode != 0)
        std::fprintf(stderr, "BrowserShots: python3 failed: %s\n", python.output.c_str());
    return python.exitCode == 0;
}

// The program as the windows see it, without the start-up.
class ShotProgram final : public IProgram {
public:
    IFrontEnd& FrontEnd() override { return m_frontEnd; }
    ProgramSettings& Settings() override { return m_settings; }
    RestoreSettings& Restore() override { return m_restoreSettings; }
    ZipEngine& Engine() override { return m_engine; }
    DiscContext& Disc() override { return m_disc; }
    CQuorvalenDoc& Doc() override { return m_doc; }
    // Each run gets a fresh context over the same members, so the state stays shared between runs.
    RunContext MakeRunContext(IProgressSink& progress, std::string givenPassword) override
    {
        return RunContext{m_frontEnd, progress, m_engine, m_disc, m_settings, m_restoreSettings,
                          std::move(givenPassword), {}};
    }
    BackupRunResult BackupJob() override
    {
        SilentProgressSink progress;
        RunContext run = MakeRunContext(progress, {});
        return DoBackup(run, m_doc);
    }
    // No archive is read through this path; windows load archives themselves.
    bool ReadRestoreArchive(std::string* /*errorText*/) override { return false; }
    RestoreRunResult RestoreArchive(const std::string& givenPassword) override
    {
        SilentProgressSink progress;
        RunContext run = MakeRunContext(progress, givenPassword);
        return DoRestore(run, m_doc);
    }
    RestoreRunResult VerifyArchive(const std::string& givenPassword) override
    {
        SilentProgressSink progress;
        RunContext run = MakeRunContext(progress, givenPassword);
        return DoVerify(run, m_doc);
    }
    // No descriptor and no raise requests, so nothing asks the window to come forward.
    int RaiseRequestDescriptor() const override { return -1; }
    int TakeRaiseRequests() override { return 0; }

private:
    QtFrontEnd m_frontEnd{&m_doc};
    ProgramSettings m_settings;
    RestoreSettings m_restoreSettings;
    DiscState m_discState;
    // Declared after the state, front end and settings it refers to, so those are constructed
    // before it.
    DiscContext m_disc{m_discState, m_frontEnd, m_settings, nullptr};
    ZipEngine m_engine;
    CQuorvalenDoc m_doc;
};

// Checking only Pictures/Holiday 2019 leaves Pictures partly checked, because it also holds the
// other Holiday years; expanding shows both states.
void CheckSome(CZipFolderTreeCtrl& tree)
{
    CZipFolderTreeModel& model = *tree.Model();
    model.setData(model.IndexOfPath("Documents"), Qt::Checked, Qt::CheckStateRole);
    model.setData(model.IndexOfPath("Pictures/Holiday 2019"), Qt::Checked, Qt::CheckStateRole);
    for (const char* path : {"Documents", "Pictures", "Pictures/Holiday 2019", "Music"})
        tree.expand(model.IndexOfPath(path));
}

int Run(const QString& folder)
{
    // The archive lives in the home folder, so its name and path appear in the shots.
    const QString archive = QDir::home().filePath(QStringLiteral("Backup 2024-05-06.zip"));
    if (!WriteLargeArchive(archive))
        return 1;
    // Each shot is ANDed in, so one failure gives exit code 1 while the remaining shots are still
    // taken.
    bool ok = true;
    {
        ShotProgram program;
        CZipFolderTreeCtrl tree;
        tree.resize(tree.fontMetrics().averageCharWidth() * 45, tree.fontMetrics().height() * 30);
        // The message is set before anything is loaded, so the first shot shows the loading state.
        tree.Model()->ShowMessage(QStringLiteral("Loading Item 12300 of 20000"));
        ok &= SaveShot(tree, folder, QStringLiteral("browser-tree-loading"));
        SilentProgressSink progress;
        RunContext run = program.MakeRunContext(progress, {});
        // Loading through the tree fills program.Doc(), which the file list below reads.
        ok &= tree.SetZipFile(run, program.Doc(), archive.toStdString());
        CheckSome(tree);
        ok &= SaveShot(tree, folder, QStringLiteral("browser-tree-large"));

        CZipFileListCtrl list;
        list.FillListFromZipFile(program.Doc());
        // The file list takes folder paths with backslashes.
        list.ShowFolder(std::string("Pictures\\Holiday 2019"));
        list.resize(list.fontMetrics().averageCharWidth() * 140, list.fontMetrics().height() * 25);
        ok &= SaveShot(list, folder, QStringLiteral("browser-list"));
    }
    {
        ShotProgram program;
        // A fresh program, so none of the first block's checks or loaded contents carry over.
        program.Settings().restoreFiles = {archive.toStdString(), "/media/ann/USB STICK/Backup 2023-12-01.zip"};
        program.Settings().restoreFolders = {QDir::homePath().toStdString() + "/Restored"};
        program.Restore().restoreArchive = archive.toStdString();
        program.Restore().restoreFolder = program.Settings().restoreFolders.front();
        CRestoreDialog window(program, false);
        window.show();
        CheckSome(*window.Tree());
        CZipFolderTreeModel& model = *window.Tree()->Model();
        // Unchecking Music and one file under the checked Holiday 2019 folder gives a mix of
        // checked, unchecked and partly checked folders.
        model.setData(model.IndexOfPath("Music"), Qt::Unchecked, Qt::CheckStateRole);
        model.setData(model.IndexOfPath("Pictures/Holiday 2019/picture 00041.xlsx"), Qt::Unchecked, Qt::CheckStateRole);
        window.Tree()->setCurrentIndex(window.Tree()->Model()->IndexOfPath("Pictures/Holiday 2019"));
        ok &= SaveShot(window, folder, QStringLiteral("browser-restore-window"));

        CRestoreOptionsDialog options(CRestoreOptionsModel::For(program.Restore(), true),
                                      program.Settings().restoreFolders, QStringLiteral("Restore Options"));
        ok &= SaveShot(options, folder, QStringLiteral("browser-restore-options"));
        // Built with false instead of true; the shot is named after all files.
        CRestoreOptionsDialog wizardOptions(CRestoreOptionsModel::For(program.Restore(), false),
                                            program.Settings().restoreFolders,
                                            QStringLiteral("Restore from a Zip File"));
        ok &= SaveShot(wizardOptions, folder, QStringLiteral("browser-restore-options-all-files"));
    }
    {
        ShotProgram program;
        // A path that is never created, so the window opens on a missing archive.
        program.Restore().restoreArchive = QDir::home().filePath(QStringLiteral("missing.zip")).toStdString();
        CRestoreDialog window(program, true);
        ok &= SaveShot(window, folder, QStringLiteral("browser-verify-missing-archive"));
    }
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // The driver calls Run with the folder the shots go to; Run returns 0 only when every shot was
    // saved.
    return RunShotDriver(argc, argv, Run);
}
