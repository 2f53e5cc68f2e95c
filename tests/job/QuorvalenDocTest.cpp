/*
 * Exercises the backup job document, CQuorvalenDoc, with each test starting from a fresh document
 * tied to a scripted front end that records every message box and answers it with a chosen button.
 * The fixture points the home, config, cache and temp variables into a temporary folder and drops
 * the registry and special-folder caches, so defaults that depend on them come from that folder.
 * Afterwards it puts each saved variable back. The tests cover new-document defaults, moving
 * entries between include and exclude lists, open and save prompts, observer calls, profile
 * folders, size-limit checks and the summary text.
 */
#include "app/Format.h"
#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/RunMode.h"
#include "app/Settings.h"
#include "app/SpecialFolders.h"
#include "job/JobFile.h"
#include "job/QuorvalenDoc.h"
#include "platform/Registry.h"
#include "support/ScriptedFrontEnd.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Records what the document tells an observer: each JobChanged call appends its change and each
// CommitPendingEdit adds one to commits, so a test can check how often and in what order it was
// called.
class RecordingObserver : public IJobObserver {
public:
    void JobChanged(JobChange what) override { changes.push_back(what); }
    void CommitPendingEdit() override { ++commits; }
    std::vector<JobChange> changes;
    int commits = 0;
};

// Points HOME and the XDG folders into a temporary folder.
class JobDocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Run mode and the warnings flag are globals, so both are reset here to keep one test's
        // unattended setting out of the next.
        ResetRunMode();
        g_bShowWarnings = true;
        // Any message box that is not otherwise scripted returns m_answer, read at the time of the
        // call, so a test can change the answer between calls.
        m_frontEnd.unscripted = [this](const std::string&, unsigned) { return m_answer; };
        // Each variable's value, or its absence, is saved before it is overwritten so TearDown can
        // restore it or unset it again.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TMPDIR",
                                 "ALLUSERSPROFILE"}) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        m_home = m_dir / "home" / "ann";
        std::filesystem::create_directories(m_home / ".cache");
        std::filesystem::create_directories(m_dir / "tmp");
        setenv("HOME", m_home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_home / ".config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (m_home / ".cache").c_str(), 1);
        setenv("TMPDIR", (m_dir / "tmp").c_str(), 1);
        // With ALLUSERSPROFILE unset, AddAllUsers finds no shared profile until a test sets it.
        unsetenv("ALLUSERSPROFILE");
        // Both caches are dropped after the environment changes so folder lookups are worked out
        // again from the temporary home rather than reused from an earlier test.
        Registry::ForgetCache();
        ForgetSpecialFolderPaths();
    }
    void TearDown() override
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        Registry::ForgetCache();
        ForgetSpecialFolderPaths();
        // An empty path clears any log location a test has set.
        SetLogPath({});
        ResetRunMode();
    }

    TempDir m_dir;
    std::filesystem::path m_home;
    // Every message box of the job is answered with m_answer.
    ScriptedFrontEnd m_frontEnd;
    int m_answer = IDOK;
    const ProgramSettings m_settings;
    // Members are built in declaration order, so m_frontEnd and m_settings already exist when the
    // document is constructed with pointers and references to them.
    CQuorvalenDoc m_doc{&m_frontEnd, m_settings};
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// OnNewDocument resets options and lists to their defaults but carries the e-mail name and address
// over from the job it replaces, and it leaves the document unmodified.
TEST_F(JobDocTest, NewKeepsTheRecipientAndRestoresEverythingElse)
{
    ASSERT_TRUE(m_doc.OnNewDocument());
    const JobOptions fresh = m_doc.m_Options;
    const StringList freshTypes = m_doc.ExcludedFileTypes;
    const StringList freshFolders = m_doc.ExcludedFolders;
    EXPECT_EQ(freshTypes, (StringList{"*.bak", "*.swp", "*.tmp", "*.wbk", "index.dat"}));
    // The default excluded folder sits under TMPDIR, which SetUp points at m_dir/tmp.
    EXPECT_EQ(freshFolders, StringList{(m_dir / "tmp" / "QVCDBurn").string()});
    EXPECT_TRUE(m_doc.ExcludedFiles.empty());
    EXPECT_EQ(m_doc.GetJobName(), "<New Backup Job>");
    EXPECT_EQ(fresh.m_nCompressionLevel, CompressionLevel::Medium);
    EXPECT_TRUE(fresh.m_bVerifyZipFile);
    EXPECT_TRUE(fresh.m_bAddDateToFileName);
    // Only the last 13 characters are compared, the length of "/mybackup.zip", because the folder
    // before the name depends on the environment.
    EXPECT_EQ(fresh.m_strBackupZipFile.substr(fresh.m_strBackupZipFile.size() - 13),
              "/mybackup.zip");

    m_doc.m_Options.m_strEmailName = "Ann";
    m_doc.m_Options.m_strEmailAddress = "ann@example.org";
    m_doc.m_Options.m_nBackupType = BackupType::Today;
    m_doc.m_Options.m_strPassword = "x";
    m_doc.IncludeFolder("/data");
    m_doc.ExcludedFileTypes.clear();
    m_doc.SetModifiedFlag();
    ASSERT_TRUE(m_doc.OnNewDocument());
    EXPECT_EQ(m_doc.m_Options.m_strEmailName, "Ann");
    EXPECT_EQ(m_doc.m_Options.m_strEmailAddress, "ann@example.org");
    JobOptions expected = fresh;
    expected.m_strEmailName = "Ann";
    expected.m_strEmailAddress = "ann@example.org";
    // Comparing the whole options struct shows that the backup type and password went back to
    // their fresh values while only the two e-mail fields survived.
    EXPECT_EQ(m_doc.m_Options, expected);
    EXPECT_TRUE(m_doc.IncludedFolders.empty());
    EXPECT_EQ(m_doc.ExcludedFileTypes, freshTypes);
    EXPECT_FALSE(m_doc.IsModified());
}

// The hidden-files default follows the Explorer "Hidden" value for the current user; writing 1
// there turns it on.
TEST_F(JobDocTest, HiddenFilesFollowTheDesktopSetting)
{
    EXPECT_FALSE(DefaultJobOptions(m_settings).m_bHiddenAndSystemFiles);
    ASSERT_TRUE(Registry::WriteDword(RegistryRoot::CurrentUser,
                                     "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced",
                                     "Hidden", 1));
    EXPECT_TRUE(DefaultJobOptions(m_settings).m_bHiddenAndSystemFiles);
}

TEST_F(JobDocTest, ListOperationsMoveEntriesBetweenLists)
{
    EXPECT_TRUE(m_doc.ExcludeFolder("/data/tmp"));
    // Including an excluded path moves it across, and the trailing slash is dropped, so
    // "/data/tmp/" matches and is stored as "/data/tmp".
    EXPECT_TRUE(m_doc.IncludeFolder("/data/tmp/"));
    EXPECT_EQ(m_doc.IncludedFolders, StringList{"/data/tmp"});
    EXPECT_TRUE(m_doc.ExcludedFolders.empty());
    // A duplicate or an empty path is refused with false.
    EXPECT_FALSE(m_doc.IncludeFolder("/data/tmp"));
    EXPECT_FALSE(m_doc.IncludeFolder(""));
    EXPECT_FALSE(m_doc.IsListedIncludedFolder(""));
    // Paths compare exactly on this platform.
    EXPECT_FALSE(m_doc.IsListedIncludedFolder("/Data/tmp"));

    EXPECT_TRUE(m_doc.IncludeFile("/data/a.txt"));
    // Excluding a file that is included moves it, leaving IncludedFiles empty.
    EXPECT_TRUE(m_doc.ExcludeFile("/data/a.txt"));
    EXPECT_TRUE(m_doc.IncludedFiles.empty());
    EXPECT_TRUE(m_doc.IsListedExcludedFile("/data/a.txt"));
    EXPECT_TRUE(m_doc.RemoveExcludedFile("/data/a.txt"));
    EXPECT_FALSE(m_doc.RemoveExcludedFile("/data/a.txt"));

    // File types match without regard to case: "*.tmp" removes "*.TMP".
    m_doc.ExcludedFileTypes = {"*.TMP"};
    EXPECT_TRUE(m_doc.RemoveExcludedFileType("*.tmp"));
}

// The current archive is refused as an exclusion. The log file is refused only while logging is
// on; once g_bLoggingEnabled is false, the same path is accepted.
TEST_F(JobDocTest, ExcludeFileSkipsTheArchiveAndTheLog)
{
    m_doc.CurrentZipPath = "/backups/b.zip";
    EXPECT_FALSE(m_doc.ExcludeFile("/backups/b.zip"));
    const std::string log = (m_dir / "QVLog.txt").string();
    SetLogPath(log);
    g_bLoggingEnabled = true;
    EXPECT_FALSE(m_doc.ExcludeFile(log));
    EXPECT_TRUE(m_doc.ExcludedFiles.empty());
    g_bLoggingEnabled = false;
    EXPECT_TRUE(m_doc.ExcludeFile(log));
}

// Each refused open shows exactly one message and leaves the current job untouched, which the
// /keep folder confirms. The upper-case ".ZIP" shows that the extension check ignores case.
TEST_F(JobDocTest, OpenRefusesZipFilesAndEmptyNames)
{
    m_doc.IncludeFolder("/keep");
    EXPECT_FALSE(m_doc.OnOpenDocument((m_dir / "backup.ZIP").string()));
    EXPECT_FALSE(m_doc.OnOpenDocument(""));
    EXPECT_FALSE(m_doc.OnOpenDocument((m_dir / "missing.qv").string()));
    ASSERT_EQ(m_frontEnd.messages.size(), 3u);
    EXPECT_EQ(m_frontEnd.messages[0].text, "Quorvalen does not open Zip files directly.");
    EXPECT_EQ(m_frontEnd.messages[1].text, "You must enter a valid file name for Quorvalen to open the document.");
    EXPECT_NE(m_frontEnd.messages[2].text.find("missing.qv"), std::string::npos);
    EXPECT_EQ(m_doc.IncludedFolders, StringList{"/keep"});
}

TEST_F(JobDocTest, SizeLimits)
{
    // A nonzero maximum must be larger than the minimum, so 1000/1000 and 1000/999 fail while
    // 999/1000 passes. A maximum of zero or below counts as no limit, so 5000/0 and 5000/-1 pass.
    const struct {
        std::int64_t minimum;
        std::int64_t maximum;
        bool valid;
    } cases[] = {
        {1000, 1000, false}, {1000, 999, false}, {999, 1000, true},
        {5000, 0, true},     {5000, -1, true},   {0, 0, true},
    };
    for (const auto& c : cases) {
        m_doc.m_Options.m_nMinimumFileSize = c.minimum;
        m_doc.m_Options.m_nMaximumFileSize = c.maximum;
        // Passing false validates silently, which the empty message list after the loop confirms;
        // passing true shows one message on failure.
        EXPECT_EQ(m_doc.ValidateSizeLimits(false), c.valid) << c.minimum << " " << c.maximum;
    }
    EXPECT_TRUE(m_frontEnd.messages.empty());
    m_doc.m_Options.m_nMinimumFileSize = 1000;
    m_doc.m_Options.m_nMaximumFileSize = 1000;
    EXPECT_FALSE(m_doc.ValidateSizeLimits(true));
    ASSERT_EQ(m_frontEnd.messages.size(), 1u);
    EXPECT_EQ(m_frontEnd.messages[0].text,
              "The maximum file size must be larger than the minimum file size or it must be zero.");
}

// An out-of-range BackupType such as 9 gives an empty name, and Medium and High map to engine
// levels 6 and 9.
TEST_F(JobDocTest, DisplayNames)
{
    EXPECT_EQ(BackupTypeDisplayName(BackupType::Incremental), "Incremental");
    EXPECT_EQ(BackupTypeDisplayName(BackupType::Differential), "Differential");
    EXPECT_EQ(BackupTypeDisplayName(static_cast<BackupType>(9)), "");
    EXPECT_EQ(FilesModifiedRangeDisplayName(FilesModifiedRange::IncludeAllDates), "Include All Dates");
    EXPECT_EQ(FilesModifiedRangeDisplayName(FilesModifiedRange::Last30Days), "In the last 30 days");
    EXPECT_EQ(FilesModifiedRangeDisplayName(FilesModifiedRange::CustomDates), "<Custom dates...>");
    EXPECT_EQ(EngineCompressionLevel(CompressionLevel::Medium), 6);
    EXPECT_EQ(EngineCompressionLevel(CompressionLevel::High), 9);
}

// SaveModified asks only when the job is modified and warnings are on. Cancel returns false, No
// returns true without saving, and Yes saves through the Save As callback, where an empty path
// counts as a cancel.
TEST_F(JobDocTest, SaveModifiedAsksAndObeys)
{
    const std::string path = (m_dir / "Job.qv").string();
    EXPECT_TRUE(m_doc.SaveModified()) << "nothing to ask when unmodified";
    EXPECT_TRUE(m_frontEnd.messages.empty());

    m_doc.SetModifiedFlag();
    m_answer = IDCANCEL;
    EXPECT_FALSE(m_doc.SaveModified());
    ASSERT_EQ(m_frontEnd.messages.size(), 1u);
    EXPECT_EQ(m_frontEnd.messages[0].text,
              "You have changed the default values for a new backup job. Do you want to save it?");
    EXPECT_EQ(m_frontEnd.messages[0].helpContext, 61699);
    // Only the button bits of the type flags are compared.
    EXPECT_EQ(m_frontEnd.messages[0].type & MB_BUTTONMASK, static_cast<unsigned>(MB_YESNOCANCEL));

    m_answer = IDNO;
    EXPECT_TRUE(m_doc.SaveModified());
    EXPECT_FALSE(std::filesystem::exists(path));

    m_answer = IDYES;
    EXPECT_FALSE(m_doc.SaveModified([] { return std::string(); })) << "Save As canceled";
    EXPECT_TRUE(m_doc.SaveModified([&] { return path; }));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(m_doc.IsModified());

    m_doc.SetModifiedFlag();
    m_frontEnd.messages.clear();
    m_answer = IDCANCEL;
    EXPECT_FALSE(m_doc.SaveModified());
    // Once saved, the prompt names the job by its file stem: "Job" from Job.qv.
    EXPECT_EQ(m_frontEnd.messages[0].text, "You have changed the backup job Job. Do you want to save it?");

    // Unattended: nothing asked, nothing saved, the action goes on.
    g_bShowWarnings = false;
    m_frontEnd.messages.clear();
    std::filesystem::remove(path);
    EXPECT_TRUE(m_doc.SaveModified());
    EXPECT_TRUE(m_frontEnd.messages.empty());
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The observer is added twice but told only once, so a second add has no effect. A save first asks
// observers to commit pending edits, and after RemoveObserver a new document adds no change.
TEST_F(JobDocTest, ObserversAreToldAndCommitBeforeSave)
{
    RecordingObserver observer;
    m_doc.AddObserver(&observer);
    m_doc.AddObserver(&observer);
    ASSERT_TRUE(m_doc.OnNewDocument());
    EXPECT_EQ(observer.changes, std::vector<JobChange>{JobChange::Everything});
    ASSERT_TRUE(m_doc.OnSaveDocument((m_dir / "J.qv").string()));
    EXPECT_EQ(observer.commits, 1);
    m_doc.RemoveObserver(&observer);
    ASSERT_TRUE(m_doc.OnNewDocument());
    EXPECT_EQ(observer.changes.size(), 1u);
}

// AddCurrentProfile includes the home folder and excludes its cache folder plus any TMP or TEMP
// registry folder that exists. %USERPROFILE%/tmp expands into the home and exists, but the TEMP
// target does not, so exactly two folders are excluded.
TEST_F(JobDocTest, CurrentProfileLeavesOutCacheAndTemporaryFolders)
{
    std::filesystem::create_directories(m_home / "tmp");
    ASSERT_TRUE(Registry::WriteString(RegistryRoot::CurrentUser, "Environment", "TMP",
                                      "%USERPROFILE%/tmp"));
    ASSERT_TRUE(Registry::WriteString(RegistryRoot::CurrentUser, "Environment", "TEMP",
                                      "%USERPROFILE%/does-not-exist"));
    m_doc.AddCurrentProfile();
    EXPECT_EQ(m_doc.IncludedFolders, StringList{m_home.string()});
    EXPECT_EQ(m_doc.ExcludedFolders,
              (StringList{(m_home / ".cache").string(), (m_home / "tmp").string()}));

    // A default-constructed document is enough for adding another user's profile folder.
    CQuorvalenDoc other;
    const std::filesystem::path bob = m_dir / "home" / "bob";
    std::filesystem::create_directories(bob / ".cache");
    other.AddUserProfileFolder(bob.string());
    EXPECT_EQ(other.IncludedFolders, StringList{bob.string()});
    EXPECT_EQ(other.ExcludedFolders, StringList{(bob / ".cache").string()});

    // With ALLUSERSPROFILE unset nothing is added; once it is set, its folder is appended last.
    other.AddAllUsers();
    EXPECT_EQ(other.IncludedFolders.size(), 1u) << "no shared profile on this system";
    setenv("ALLUSERSPROFILE", (m_dir / "home").c_str(), 1);
    other.AddAllUsers();
    EXPECT_EQ(other.IncludedFolders.back(), (m_dir / "home").string());
}

TEST_F(JobDocTest, SummaryLines)
{
    static const NumberFormat english;
    // The English format fixes the thousands separator, so a split size of 1000*1024 bytes reads
    // "1,000 Kb".
    SetNumberFormatForTesting(&english);
    JobOptions& o = m_doc.m_Options;
    o.m_bVerifyZipFile = true;
    o.m_bSplitBackupOnHardDrive = true;
    o.m_nSplitFileSize = 1000 * 1024;
    m_doc.IncludedFileTypes = {"*"};
    m_doc.ExcludedFileTypes = {"*.tmp", "*.bak"};
    o.m_nFilesModified = FilesModifiedRange::Last30Days;
    o.m_nMinimumFileSize = 2048;
    o.m_nMaximumFileSize = 0;
    o.m_bUsePassword = true;
    o.m_bHiddenAndSystemFiles = false;
    // An include list of "*" adds no line, while "*.doc" in the second case does; the argument
    // names the burning tool in the last line.
    EXPECT_EQ(m_doc.BuildJobSummaryLines("System"),
              (StringList{"Verify files", "Split backup into files of 1,000 Kb",
                          "Exclude File Types *.tmp *.bak",
                          "Include files modified: In the last 30 days",
                          "Do not backup files smaller then 2 Kb kb",
                          "Password protect backup file", "Burn to CD using System"}));
    m_doc.IncludedFileTypes = {"*.doc"};
    o.m_bVerifyZipFile = false;
    o.m_bSplitBackupOnHardDrive = false;
    m_doc.ExcludedFileTypes.clear();
    o.m_nFilesModified = FilesModifiedRange::IncludeAllDates;
    o.m_nMinimumFileSize = 0;
    o.m_bUsePassword = false;
    o.m_bHiddenAndSystemFiles = true;
    EXPECT_EQ(m_doc.BuildJobSummaryLines(),
              (StringList{"Include File Types *.doc", "Include System and Hidden files"}));
    SetNumberFormatForTesting(nullptr);
}

} // namespace
