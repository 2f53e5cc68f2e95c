// The program object built with the scripted front end: a person backs up a
// job with a password asked at run time, restores it over files that exist
// (answering the overwrite question with No to All, then Yes to All, and the
// password question of the encrypted members) and verifies it. 7-Zip checks
// the archive and its password on its own.

#include "app/AppTestEnvironment.h"
#include "app/RunMode.h"
#include "engine/backup/BackupRun.h"
#include "engine/restore/RestoreContents.h"
#include "engine/restore/RestoreRun.h"
#include "job/QuorvalenDoc.h"
#include "startup/QuorvalenApp.h"
#include "support/Process.h"
#include "support/ScriptedFrontEnd.h"
#include "support/TempDir.h"
#include "zip/ZipFileInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

constexpr const char* kPassword = "s3cret words";

class QuorvalenAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A private runtime folder: another instance running elsewhere must
        // not make this one a second instance.
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        m_savedRuntime = runtime ? std::optional<std::string>(runtime) : std::nullopt;
        fs::create_directories(m_home.Dir().path() / "run");
        fs::permissions(m_home.Dir().path() / "run", fs::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", (m_home.Dir().path() / "run").c_str(), 1);
    }
    void TearDown() override
    {
        if (m_savedRuntime)
            ::setenv("XDG_RUNTIME_DIR", m_savedRuntime->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        ResetRunMode();
    }
    fs::path Dir() const { return m_home.Dir().path(); }

    // Where the restore puts the stored name `storedName` ("\" separated).
    fs::path Target(const std::string& storedName) const
    {
        std::string relative = storedName;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        return Dir() / "restore" / relative;
    }

    std::vector<std::string> StoredFiles(CQuorvalenDoc& doc) const
    {
        std::vector<std::string> names;
        ForEachContentsEntry(doc, [&](const ContentsEntry& entry) {
            if (entry.storedName.empty() || entry.storedName.back() != '\\')
                names.emplace_back(entry.storedName);
            return true;
        });
        return names;
    }

    ScopedHome m_home;
    std::optional<std::string> m_savedRuntime;
};

TEST_F(QuorvalenAppTest, BackupRestoreAndVerifyWithTheQuestionsAnswered)
{
    ASSERT_TRUE(HaveProgram("7z")) << "7z (p7zip-full) is needed to check the archive";
    WriteFile(Dir() / "src/a.txt", "the first file");
    WriteFile(Dir() / "src/sub/b.txt", std::string(20000, 'b'));

    ScriptedFrontEnd person;
    CQuorvalenApp app(person);
    int exitCode = -1;
    ASSERT_TRUE(app.InitInstance({"quorvalen"}, exitCode)) << exitCode;
    ASSERT_TRUE(g_bShowWarnings) << "an interactive start may ask";

    // The backup: the job encrypts but keeps no password, so it is asked.
    CQuorvalenDoc& job = app.Doc();
    ASSERT_TRUE(job.OnNewDocument());
    job.IncludeFolder((Dir() / "src").string());
    JobOptions& options = job.m_Options;
    const std::string archive = (Dir() / "backups/daily.zip").string();
    fs::create_directories(Dir() / "backups");
    options.m_strBackupZipFile = archive;
    options.m_bAddDateToFileName = false;
    options.m_bAddTimeToFileName = false;
    options.m_bUsePassword = true;
    options.m_strPassword.clear();
    person.QueuePassword(kPassword);
    const BackupRunResult backup = app.BackupJob();
    ASSERT_TRUE(backup.Succeeded()) << backup.finalStatus;
    ASSERT_EQ(person.passwordQuestions.size(), 1u);
    EXPECT_TRUE(person.passwordQuestions[0].fileName.empty());
    EXPECT_FALSE(person.passwordQuestions[0].skipAllowed);
    EXPECT_EQ(person.progressKinds, std::vector<ProgressKind>{ProgressKind::Backup});

    // 7-Zip reads it with the password the person gave, and not without.
    EXPECT_EQ(RunProcess({"7z", "t", std::string("-p") + kPassword, archive}).exitCode, 0);
    EXPECT_NE(RunProcess({"7z", "t", "-pnot it", archive}).exitCode, 0);

    // The restore into a folder where every file exists already.
    RestoreSettings& restore = app.Restore();
    restore.restoreArchive = archive;
    restore.restoreType = RestoreType::RestoreFolder;
    restore.restoreFolder = (Dir() / "restore").string();
    restore.keepStoredFolderNames = true;
    restore.overwritePolicy = OverwritePolicy::OverwriteAll;
    std::string why;
    ASSERT_TRUE(app.ReadRestoreArchive(&why)) << why;
    const std::vector<std::string> stored = StoredFiles(job);
    ASSERT_EQ(stored.size(), 2u);
    for (const std::string& name : stored)
        WriteFile(Target(name), "old");

    // No to All: the first question keeps every file; the password is
    // never needed.
    SetAllContentsSelected(job, true);
    person.overwriteAnswers = {OverwriteAnswer::NoToAll};
    RestoreRunResult run = app.RestoreArchive();
    EXPECT_TRUE(run.ran);
    EXPECT_EQ(person.overwriteQuestions.size(), 1u);
    for (const std::string& name : stored)
        EXPECT_EQ(ReadFile(Target(name)), "old") << name;

    // Yes to All: one question, then every file is replaced; each encrypted
    // member asks for the password, which may be skipped.
    person.overwriteQuestions.clear();
    person.passwordQuestions.clear();
    person.overwriteAnswers = {OverwriteAnswer::YesToAll};
    for (int i = 0; i < 4; ++i)
        person.QueuePassword(kPassword);
    run = app.RestoreArchive();
    EXPECT_TRUE(run.Succeeded()) << run.errorText;
    EXPECT_EQ(person.overwriteQuestions.size(), 1u);
    ASSERT_FALSE(person.passwordQuestions.empty());
    EXPECT_TRUE(person.passwordQuestions[0].skipAllowed);
    EXPECT_FALSE(person.passwordQuestions[0].fileName.empty());
    for (const std::string& name : stored) {
        const bool first = fs::path(Target(name)).filename() == "a.txt";
        EXPECT_EQ(ReadFile(Target(name)), ReadFile(Dir() / (first ? "src/a.txt" : "src/sub/b.txt"))) << name;
    }

    // The verify, with the password given up front: nothing is asked.
    person.passwordQuestions.clear();
    run = app.VerifyArchive(kPassword);
    EXPECT_TRUE(run.Succeeded()) << run.errorText;
    EXPECT_TRUE(person.passwordQuestions.empty());

    // Skipping the password fails the members and the run, without a cancel.
    person.passwordAnswers = {{PasswordResult::Skip, {}}, {PasswordResult::Skip, {}}};
    run = app.VerifyArchive();
    EXPECT_FALSE(run.canceled);
    EXPECT_FALSE(run.Succeeded());
    EXPECT_EQ(run.filesWithErrors, 2);

    EXPECT_EQ(app.ExitInstance(0), 0);
    for (const ScriptedFrontEnd::Message& message : person.messages)
        ADD_FAILURE() << "unexpected message: " << message.text;
}

} // namespace
