// DoRestore and DoVerify with the real engine on archives written by Python's
// zipfile: SmartRestore redirects, overwrite policies across a run, the
// report layouts and a verify of a damaged archive.

#include "engine/restore/RestoreRun.h"
#include "engine/restore/RestoreContents.h"
#include "engine/restore/RestoreDecision.h"
#include "engine/restore/RestoreWindow.h"
#include "app/Log.h"
#include "app/RunMode.h"
#include "app/SpecialFolders.h"
#include "job/QuorvalenDoc.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "support/TestRun.h"
#include "zip/ZipEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Python writes the archive: entries of (name, data, comment).
void WriteArchive(const fs::path& archive, const std::string& entries) {
    // The entries text is pasted into the script as a Python list expression, so callers pass a
    // list of (name, bytes, comment) tuples. Every entry gets the same 2024 timestamp, Unix mode
    // 0644 and a Unix creator system. The comment is stored as the entry's zip comment, which
    // SmartRestore and original-location restores take their target from.
    std::string script = "import sys, zipfile\n"
                         "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                         "    for name, data, comment in " + entries + ":\n"
                         "        info = zipfile.ZipInfo(name, (2024, 5, 6, 7, 8, 10))\n"
                         "        info.comment = comment.encode()\n"
                         "        info.external_attr = 0o644 << 16\n"
                         "        info.create_system = 3\n"
                         "        z.writestr(info, data, zipfile.ZIP_DEFLATED)\n";
    // The archive path goes in as argv[1] rather than into the script text, so it needs no
    // quoting. A failed ASSERT here only returns from this helper; the calling test goes on.
    ProcessResult python = RunProcess({"/usr/bin/python3", "-c", script, archive.string()});
    ASSERT_EQ(python.exitCode, 0) << python.output;
}

// rfind(start, 0) can only match at position 0, so this is a prefix test. Labels are passed with
// their padding, as in "Restore File:      " plus a path.
bool HasLine(const CQuorvalenDoc& doc, const std::string& start) {
    for (const std::string& line : doc.ReportLines)
        if (line.rfind(start, 0) == 0)
            return true;
    return false;
}

// The value after a report label, blanks trimmed ("" when there is no such line).
std::string ValueOf(const CQuorvalenDoc& doc, const std::string& label) {
    // Only the first line with the label counts. Only spaces are skipped, so "Files Restored:   2"
    // gives "2", and a line holding just the label and spaces gives "".
    for (const std::string& line : doc.ReportLines) {
        if (line.rfind(label, 0) != 0)
            continue;
        size_t first = line.find_first_not_of(' ', label.size());
        return first == std::string::npos ? std::string() : line.substr(first);
    }
    return {};
}

// Every report line followed by a newline. It serves as the failure message and for substring
// searches that may span lines.
std::string Joined(const CQuorvalenDoc& doc) {
    std::string text;
    for (const std::string& line : doc.ReportLines)
        text += line + "\n";
    return text;
}

// Each test gets a fresh temporary work folder, a TestRun whose engine and restore settings the
// references below point into, and an empty document that Restore fills.
class RestoreRunTest : public ::testing::Test {
protected:
    // HOME is changed before ForgetSpecialFolderPaths, so the documents folder is looked up again
    // under work/home/Documents, which the SmartRestore test expects.
    void SetUp() override {
        ResetRunMode();
        // getenv returns null when HOME is unset; the old value is then kept as "", and TearDown
        // sets HOME to that empty string.
        m_oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
        setenv("HOME", (work / "home").c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        fs::create_directories(work / "home/Documents");
        ForgetSpecialFolderPaths();
        // Every test uses work/a.zip as the archive and work/restore as the destination. The
        // folder is created so restore-folder runs start from an existing destination.
        settings.restoreArchive = (work / "a.zip").string();
        settings.restoreFolder = (work / "restore").string();
        fs::create_directories(settings.restoreFolder);
    }
    // TearDown puts HOME back and forgets the cached folders again, so later tests do not resolve
    // paths under this temporary home.
    void TearDown() override {
        setenv("HOME", m_oldHome.c_str(), 1);
        ForgetSpecialFolderPaths();
        ResetRunMode();
    }

    // Reads the archive, marks every entry and restores.
    RestoreRunResult Restore() {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void. The contents are reloaded on every call, so a second Restore in one test
        // starts from a fresh entry list with every entry marked.
        EXPECT_TRUE(FillRestoreContents(m_test.run, doc, settings.restoreArchive));
        SetAllContentsSelected(doc, true);
        return DoRestore(m_test.run, doc);
    }

    // work is declared first, so it is built before the others and removed after them. engine and
    // settings bind to members of m_test, which must therefore be declared before them.
    TempDir work;
    TestRun m_test;
    CQuorvalenDoc doc;
    ZipEngine& engine = m_test.engine;
    RestoreSettings& settings = m_test.restoreSettings;
    std::string m_oldHome;
};

// The first entry's comment has the special folder form, so it is redirected under HOME's
// Documents. The second has no comment and goes to the restore folder. The third climbs out with
// "..", so it is refused and counted as a file with errors while the other two are still restored.
TEST_F(RestoreRunTest, SmartRestoreRedirectsOnlyEntriesWithAKnownFolder) {
    // In C++ "\\\\" is two backslashes in the Python literal, which Python reads as one. The
    // stored comment therefore has single backslashes between its parts.
    WriteArchive(work / "a.zip",
                 "[('Letters/a.doc', b'letter', 'C:\\\\Users\\\\ann\\\\Documents\\\\%CSIDL_PERSONAL%\\\\Letters\\\\a.doc'),"
                 " ('plain/b.txt', b'plain', ''),"
                 " ('evil/c.txt', b'evil', '/x/%CSIDL_PERSONAL%/../../c.txt')]");
    settings.restoreType = RestoreType::SmartRestore;
    RestoreRunResult run = Restore();
    EXPECT_TRUE(run.ran);
    // A run that ran but had any file with errors is not counted as succeeded.
    EXPECT_FALSE(run.Succeeded()); // the evil entry is a file with errors
    EXPECT_EQ(ReadFile(work / "home/Documents/Letters/a.doc"), "letter");
    EXPECT_EQ(ReadFile(work / "restore/plain/b.txt"), "plain");
    EXPECT_FALSE(fs::exists(work / "home/c.txt"));
    EXPECT_FALSE(fs::exists(work / "restore/evil/c.txt"));
    EXPECT_EQ(doc.m_RunCounters.FilesWithErrors, 1);
    EXPECT_EQ(doc.ReportTitleId, 3155);
    EXPECT_EQ(doc.ReportJobName, "a.zip");
    // Report labels are padded with spaces to a common width, so the searched prefixes include
    // those spaces.
    EXPECT_TRUE(HasLine(doc, "Restore File:      " + settings.restoreArchive)) << Joined(doc);
    EXPECT_TRUE(HasLine(doc, "Destination:       " + settings.restoreFolder)) << Joined(doc);
    EXPECT_TRUE(HasLine(doc, "The following files had errors:")) << Joined(doc);
    EXPECT_NE(Joined(doc).find("The name of the file leads outside the folder it is restored to."),
              std::string::npos)
        << Joined(doc);
    EXPECT_EQ(ValueOf(doc, "Files With Errors:"), "1") << Joined(doc);
    EXPECT_EQ(ValueOf(doc, "Files Restored:"), "2") << Joined(doc);
    EXPECT_EQ(ValueOf(doc, "Excluded Files:"), "0") << Joined(doc);
}

// With warnings shown, OverwriteAll asks before replacing each existing file. The answers are used
// in order: No keeps one.txt as "old" and counts it as excluded, and YesToAll replaces two.txt and
// then three.txt without asking again. That makes two questions, two restored and one excluded.
TEST_F(RestoreRunTest, OverwriteAllAsksUntilYesToAllAndRemembersOnlyForTheRun) {
    WriteArchive(work / "a.zip", "[('one.txt', b'new 1', ''), ('two.txt', b'new 2', ''), ('three.txt', b'new 3', '')]");
    settings.restoreType = RestoreType::RestoreFolder;
    settings.overwritePolicy = OverwritePolicy::OverwriteAll;
    for (const char* name : {"one.txt", "two.txt", "three.txt"})
        WriteFile(work / "restore" / name, "old");
    g_bShowWarnings = true;
    m_test.frontEnd.overwriteAnswers = {OverwriteAnswer::No, OverwriteAnswer::YesToAll};

    RestoreRunResult run = Restore();
    EXPECT_TRUE(run.Succeeded()) << Joined(doc);
    EXPECT_EQ(m_test.frontEnd.overwriteQuestions.size(), 2u);
    EXPECT_EQ(ReadFile(work / "restore/one.txt"), "old");
    EXPECT_EQ(ReadFile(work / "restore/two.txt"), "new 2");
    EXPECT_EQ(ReadFile(work / "restore/three.txt"), "new 3");
    EXPECT_TRUE(HasLine(doc, "Completed:")) << Joined(doc);
    EXPECT_EQ(ValueOf(doc, "Excluded Files:"), "1") << Joined(doc);
    EXPECT_EQ(ValueOf(doc, "Files Restored:"), "2") << Joined(doc);

    // A new run asks again.
    m_test.frontEnd.overwriteQuestions.clear();
    // All three files exist again, so the first file asks anew, which shows YesToAll was not kept
    // across runs. Cancel ends that run as canceled, and the report gets a Canceled line instead
    // of Completed.
    m_test.frontEnd.overwriteAnswers = {OverwriteAnswer::Cancel};
    run = Restore();
    EXPECT_EQ(m_test.frontEnd.overwriteQuestions.size(), 1u);
    EXPECT_TRUE(run.canceled);
    EXPECT_TRUE(HasLine(doc, "Canceled:")) << Joined(doc);
}

// The overwrite policy is left as the settings start. Under it kept.txt stays on disk and is
// excluded, while the missing older.txt is written.
TEST_F(RestoreRunTest, KeepExistingAndOverwriteOlder) {
    WriteArchive(work / "a.zip", "[('kept.txt', b'archived', ''), ('older.txt', b'archived', '')]");
    settings.restoreType = RestoreType::RestoreFolder;
    WriteFile(work / "restore/kept.txt", "on disk");
    // older.txt is missing at first, so the first run restores it; then it
    // is written again, newer than the archive's 2024 copy.

    RestoreRunResult run = Restore();
    EXPECT_TRUE(run.Succeeded());
    EXPECT_EQ(ReadFile(work / "restore/kept.txt"), "on disk");
    EXPECT_EQ(ReadFile(work / "restore/older.txt"), "archived");

    EXPECT_EQ(ValueOf(doc, "Files Restored:"), "1") << Joined(doc);
    EXPECT_EQ(ValueOf(doc, "Excluded Files:"), "1") << Joined(doc);
    // Rewriting the file gives it the current modification time, later than the archive's 2024
    // entry time. OverwriteOlder then keeps it, and with kept.txt also kept the run gives 0
    // restored and 2 excluded.
    WriteFile(work / "restore/older.txt", "on disk");

    settings.overwritePolicy = OverwritePolicy::OverwriteOlder;
    // With this report type the skipped files appear in the report with their reason, which the
    // final search relies on.
    doc.m_Options.m_nReportType = ReportType::FullReportWithSkippedFiles;
    run = Restore();
    EXPECT_TRUE(run.Succeeded());
    EXPECT_EQ(ReadFile(work / "restore/older.txt"), "on disk");
    EXPECT_EQ(ValueOf(doc, "Files Restored:"), "0") << Joined(doc);
    EXPECT_EQ(ValueOf(doc, "Excluded Files:"), "2") << Joined(doc);
    EXPECT_NE(Joined(doc).find("The file on disk is newer than the file to restore."), std::string::npos)
        << Joined(doc);
}

TEST_F(RestoreRunTest, OnlyTheSelectedEntriesAreRestored) {
    WriteArchive(work / "a.zip", "[('one.txt', b'1', ''), ('sub/two.txt', b'2', ''), ('three.txt', b'3', '')]");
    settings.restoreType = RestoreType::RestoreFolder;
    ASSERT_TRUE(FillRestoreContents(m_test.run, doc, settings.restoreArchive));
    // The predicate gets each entry's index in archive order. Index 1 is sub/two.txt, so only that
    // file and its folder are written.
    SetContentsSelection(doc, [](size_t index) { return index == 1; });
    RestoreRunResult run = DoRestore(m_test.run, doc);
    EXPECT_TRUE(run.Succeeded()) << Joined(doc);
    EXPECT_EQ(ReadFile(work / "restore/sub/two.txt"), "2");
    EXPECT_FALSE(fs::exists(work / "restore/one.txt"));
    EXPECT_FALSE(fs::exists(work / "restore/three.txt"));
    EXPECT_EQ(ValueOf(doc, "Files Restored:"), "1") << Joined(doc);
}

// A name that comes twice: the first copy is on disk when the second is
// decided, so keeping existing files keeps the first, without an error.
TEST_F(RestoreRunTest, ANameTwiceInTheArchiveKeepsTheFirstCopy) {
    // Entries are handled in archive order. The first copy of each name is written; the second
    // finds it on disk and is excluded under the starting policy. That gives 2 restored, 2
    // excluded and no errors.
    WriteArchive(work / "a.zip", "[('dup.txt', b'first', ''), ('dup.txt', b'second', ''), ('x/dup.txt', b'x', ''),"
                                 " ('x/dup.txt', b'second x', '')]");
    settings.restoreType = RestoreType::RestoreFolder;
    RestoreRunResult run = Restore();
    EXPECT_TRUE(run.Succeeded()) << Joined(doc);
    EXPECT_EQ(ReadFile(work / "restore/dup.txt"), "first");
    EXPECT_EQ(ReadFile(work / "restore/x/dup.txt"), "x");
    EXPECT_EQ(ValueOf(doc, "Files Restored:"), "2") << Joined(doc);
    EXPECT_EQ(ValueOf(doc, "Excluded Files:"), "2") << Joined(doc);
}

TEST_F(RestoreRunTest, VerifyReportsCleanAndDamagedArchives) {
    WriteArchive(work / "a.zip", "[('x.txt', b'x' * 100000, ''), ('y.txt', b'why', '')]");
    RestoreRunResult run = DoVerify(m_test.run, doc);
    EXPECT_TRUE(run.Succeeded()) << Joined(doc);
    EXPECT_EQ(doc.ReportTitleId, 3156);
    EXPECT_TRUE(HasLine(doc, "File to Verify:    " + settings.restoreArchive)) << Joined(doc);
    EXPECT_EQ(ValueOf(doc, "Total Files:"), "2") << Joined(doc);
    EXPECT_EQ(ValueOf(doc, "Files With Errors:"), "0") << Joined(doc);

    // x.txt is 100000 identical bytes, so its compressed data is long enough to hold offset 60.
    // Flipping every bit of that byte spoils only x.txt, so y.txt still verifies and exactly one
    // file has errors.
    std::string bytes = ReadFile(work / "a.zip");
    bytes[60] = static_cast<char>(bytes[60] ^ 0xff); // inside x.txt's deflate stream
    WriteFile(work / "a.zip", bytes);
    run = DoVerify(m_test.run, doc);
    EXPECT_TRUE(run.ran);
    EXPECT_FALSE(run.Succeeded());
    EXPECT_TRUE(HasLine(doc, "Failed:")) << Joined(doc);
    EXPECT_EQ(ValueOf(doc, "Files With Errors:"), "1") << Joined(doc);

    // Data that is not a zip at all cannot be opened, so the verify does not run (ran is false)
    // instead of reporting per-file errors.
    WriteFile(work / "a.zip", "not a zip");
    run = DoVerify(m_test.run, doc);
    EXPECT_FALSE(run.ran);
}

// Counts every entry below the folder: files, folders and links. recursive_directory_iterator does
// not follow directory links by default, so a link counts as one entry.
size_t CountBelow(const fs::path& folder) {
    size_t count = 0;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
        ++count;
    return count;
}

// Original-location restore into a folder whose "sub" is swapped for a link
// to a folder outside while the restore runs, and a link planted there
// beforehand: nothing reaches the outside folder, the planted link's entries
// are files with errors.
TEST_F(RestoreRunTest, OriginalLocationRestoreNeverLeavesItsFolderWhateverChangesUnderIt) {
    const fs::path original = work / "original";
    // The Python comprehension builds 800 entries, sub/f0000.txt to sub/f0799.txt, sized 100 to
    // 899 bytes. Each entry's comment is the original folder plus "/", so OriginalLocation sends
    // it under that folder. A last entry, planted/p.txt, aims at the planted link.
    WriteArchive(work / "a.zip", "[('sub/f%04d.txt' % i, b'x' * (100 + i), '" + original.string() +
                                     "/') for i in range(800)] + [('planted/p.txt', b'bad', '" + original.string() +
                                     "/')]");
    settings.restoreType = RestoreType::OriginalLocation;
    int swaps = 0;
    // Rounds repeat until six swaps land in time, with at most 30 rounds. Each round rebuilds the
    // original folder with a planted link to a fresh outside folder.
    for (int round = 0; swaps < 6 && round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir outside;
        fs::remove_all(original);
        fs::remove_all(work / "aside");
        fs::create_directories(original);
        fs::create_symlink(outside.path(), original / "planted");
        // The watched file moves each round. For round 3, 3*53%700 is 159, so the swap waits for
        // f0159.txt, and the sub entries written after it meet the swapped link.
        const fs::path watched = original / "sub" / FormatText("f%04d.txt", round * 53 % 700);
        std::atomic<bool> done{false};
        std::atomic<bool> swapped{false};
        // The thread spins until the watched file exists or the restore has ended. It then moves
        // sub aside and puts a link to outside in its place. swapped is set only if the rename and
        // the link both worked before done was set.
        std::thread swapper([&] {
            while (!done && ::access(watched.c_str(), F_OK) != 0)
                std::this_thread::yield();
            std::error_code error;
            fs::rename(original / "sub", work / "aside", error);
            if (!done && !error && ::symlink(outside.str().c_str(), (original / "sub").c_str()) == 0)
                swapped = true;
        });
        RestoreRunResult run = Restore();
        // done is set before join, so a thread still waiting for a file that never appeared leaves
        // its loop.
        done = true;
        swapper.join();
        swaps += swapped ? 1 : 0;
        // Whatever the timing, nothing may reach outside. The planted link alone already gives at
        // least one file with errors.
        EXPECT_EQ(CountBelow(outside.path()), 0u);
        EXPECT_FALSE(run.Succeeded());
        EXPECT_GE(doc.m_RunCounters.FilesWithErrors, 1) << Joined(doc);
        EXPECT_TRUE(HasLine(doc, "The following files had errors:")) << Joined(doc);
    }
    // Fewer than six timely swaps within 30 rounds means the race was seldom exercised, and the
    // test fails.
    EXPECT_EQ(swaps, 6) << "the swap came too late in too many rounds";
}

// Builds an AES archive of `count` files in two folders with the engine.
void WriteEncryptedArchive(const fs::path& archive, const fs::path& source, int count) {
    for (int i = 0; i < count; ++i)
        WriteFile(source / (i % 2 ? "one" : "two/deeper") / ("f" + std::to_string(i) + ".txt"),
                  std::string(500 + i, 'p'));
    // This ASSERT only returns from the helper when zipping fails.
    ZipEngine writer;
    writer.Options().zipFileName = archive.string();
    writer.Options().filesToProcess = {source.string() + "/*"};
    writer.Options().encryptionPassword = "the right one";
    ASSERT_TRUE(ZipResultSucceeded(writer.Zip()));
}

TEST_F(RestoreRunTest, AWrongOrMissingPasswordFailsTheRunAndLeavesNoFolders) {
    WriteEncryptedArchive(work / "a.zip", work / "source", 6);
    settings.restoreType = RestoreType::RestoreFolder;
    // The destination is a subfolder that does not yet exist. The is_empty check on work/restore
    // then shows that a failed run created neither it nor any entry's folder.
    settings.restoreFolder = (work / "restore/not yet").string();
    struct Case {
        const char* password;
        const char* error;
    } cases[] = {
        {"not it", "Error 572: The password is not correct for this file."},
        {"", "Error 581: The file is encrypted and no password was given."},
    };
    // Each case reloads the contents, restores and then verifies. Both a wrong and an empty
    // password fail all 6 files with the same text in errorText and in the Failed line. The run
    // counts as failed, not canceled.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        m_test.run.givenPassword = c.password;
        EXPECT_TRUE(FillRestoreContents(m_test.run, doc, settings.restoreArchive));
        SetAllContentsSelected(doc, true);
        RestoreRunResult run = DoRestore(m_test.run, doc);
        EXPECT_TRUE(run.ran);
        EXPECT_FALSE(run.canceled);
        EXPECT_FALSE(run.Succeeded());
        EXPECT_EQ(run.errorText, c.error);
        EXPECT_TRUE(HasLine(doc, std::string("Failed:            ") + c.error)) << Joined(doc);
        EXPECT_FALSE(HasLine(doc, "Canceled:")) << Joined(doc);
        EXPECT_EQ(ValueOf(doc, "Total Files:"), "6") << Joined(doc);
        EXPECT_EQ(ValueOf(doc, "Files With Errors:"), "6") << Joined(doc);
        EXPECT_EQ(ValueOf(doc, "Files Restored:"), "0") << Joined(doc);
        EXPECT_TRUE(fs::is_empty(work / "restore")) << "a folder was left behind";

        run = DoVerify(m_test.run, doc);
        EXPECT_FALSE(run.canceled);
        EXPECT_EQ(run.errorText, c.error);
        EXPECT_TRUE(HasLine(doc, std::string("Failed:            ") + c.error)) << Joined(doc);
        EXPECT_EQ(ValueOf(doc, "Files With Errors:"), "6") << Joined(doc);
    }
    // With the right password the same document restores all 6 files.
    m_test.run.givenPassword = "the right one";
    EXPECT_TRUE(FillRestoreContents(m_test.run, doc, settings.restoreArchive));
    SetAllContentsSelected(doc, true);
    EXPECT_TRUE(DoRestore(m_test.run, doc).Succeeded()) << Joined(doc);
    EXPECT_EQ(ValueOf(doc, "Files Restored:"), "6") << Joined(doc);
}

TEST_F(RestoreRunTest, ARefusedFolderEntryIsAFileWithErrors) {
    // The archive is written directly because it needs a folder entry, a name ending in '/', that
    // begins with "..". The test expects good.txt restored, the folder entry refused and counted
    // as one error, and no evildir beside the restore folder.
    std::string script = "import sys, zipfile\n"
                         "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                         "    z.writestr('good.txt', b'good')\n"
                         "    z.writestr(zipfile.ZipInfo('../evildir/'), b'')\n";
    ProcessResult python = RunProcess({"/usr/bin/python3", "-c", script, (work / "a.zip").string()});
    ASSERT_EQ(python.exitCode, 0) << python.output;
    settings.restoreType = RestoreType::RestoreFolder;
    RestoreRunResult run = Restore();
    EXPECT_FALSE(run.Succeeded());
    EXPECT_EQ(run.filesWithErrors, 1);
    EXPECT_FALSE(fs::exists(work / "evildir"));
    EXPECT_EQ(ReadFile(work / "restore/good.txt"), "good");
    const std::string report = Joined(doc);
    // The search for "evildir" starts at the errors heading, so the name must appear in the error
    // list, not just anywhere in the report.
    const size_t errors = report.find("The following files had errors:");
    ASSERT_NE(errors, std::string::npos) << report;
    EXPECT_NE(report.find("evildir", errors), std::string::npos) << report;
    EXPECT_EQ(ValueOf(doc, "Files With Errors:"), "1") << report;
    EXPECT_EQ(ValueOf(doc, "Files Restored:"), "1") << report;
}

TEST_F(RestoreRunTest, RestoreWindowSelectsAllOnFirstLoadAndAppliesTheFilesChoice) {
    WriteArchive(work / "a.zip", "[('a.txt', b'a', ''), ('b.txt', b'b', '')]");
    std::vector<std::string> recent{"/old/one.zip"};
    int loads = 0;
    // The window gets the loader as a callback, and loads counts the calls. Open loads once and
    // marks both entries selected.
    CRestoreWindowModel window(m_test.frontEnd, doc, settings, recent, false, [&](const std::string& path) {
        ++loads;
        return FillRestoreContents(m_test.run, doc, path);
    });
    EXPECT_EQ(window.ButtonText(), "Restore...");
    window.Open();
    EXPECT_EQ(loads, 1);
    int selected = 0;
    ForEachContentsEntry(doc, [&](const ContentsEntry& entry) {
        selected += entry.selected ? 1 : 0;
        return true;
    });
    EXPECT_EQ(selected, 2);

    // Choosing the loaded archive again does not reload. Choosing a missing one puts it first in
    // the recent list, and OnRestore then answers MissingArchive. An existing archive leads on to
    // ShowOptions.
    window.BrowseChose(settings.restoreArchive); // the same path: nothing happens
    EXPECT_EQ(loads, 1);
    window.BrowseChose((work / "missing.zip").string());
    EXPECT_EQ(recent.front(), (work / "missing.zip").string());
    EXPECT_EQ(window.OnRestore(), CRestoreWindowModel::Action::MissingArchive);
    window.ChooseArchive((work / "a.zip").string());
    EXPECT_EQ(window.OnRestore(), CRestoreWindowModel::Action::ShowOptions);

    // For(settings, true) starts with selected files chosen. Ok copies the typed folder into
    // settings and into folders. ApplyFilesChoice re-marks entries by index, leaving only the
    // second selected. With false the selected-files choice is disabled.
    CRestoreOptionsModel options = CRestoreOptionsModel::For(settings, true);
    EXPECT_TRUE(options.selectedFiles);
    options.restoreFolder = (work / "typed").string();
    std::vector<std::string> folders;
    options.Ok(settings, folders);
    EXPECT_EQ(settings.restoreFolder, (work / "typed").string());
    EXPECT_EQ(folders.front(), (work / "typed").string());
    options.ApplyFilesChoice(doc, [](size_t index) { return index == 1; });
    std::vector<bool> flags;
    ForEachContentsEntry(doc, [&](const ContentsEntry& entry) {
        flags.push_back(entry.selected);
        return true;
    });
    EXPECT_EQ(flags, (std::vector<bool>{false, true}));
    EXPECT_FALSE(CRestoreOptionsModel::For(settings, false).selectedFilesEnabled);
}

} // namespace
