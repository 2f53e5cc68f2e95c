// The restore selection, the overwrite policies and the remembered answers of
// the "Overwrite Existing File" question.

#include "engine/restore/RestoreDecision.h"
#include "app/RunMode.h"
#include "support/ScriptedFrontEnd.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>

#include <deque>
#include <filesystem>
#include <sys/stat.h>
#include <sys/time.h>

namespace {

namespace fs = std::filesystem;

// Tests the restore decision, which says whether an archived entry is written over its target
// path, and the overwrite prompt, which asks a scripted front end and records answers in an
// OverwriteAnswers. The helpers build entry facts with a fixed size and modification time, targets
// inside a temporary folder, and settings that carry only an overwrite policy. ScriptedFrontEnd
// hands out its queued answers in order and records the message id of each question, so the tests
// check both the verdicts and which questions were asked. One OverwriteAnswers is shared across
// the calls of a test, so a "to all" answer changes later verdicts.
void SetModified(const fs::path& path, int64_t seconds) {
    struct timeval times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

// The default time, 1'700'000'000, equals the time set on same.txt, so OverwriteOlder keeps
// same.txt: equal times are not older, and the reason is kReasonDiskFileNewer.
RestoreEntryFacts Entry(const std::string& name, int64_t modified = 1'700'000'000) {
    RestoreEntryFacts entry;
    entry.storedName = name;
    entry.selected = true;
    entry.size = 5;
    entry.modifiedTime = modified;
    entry.modifiedValid = true;
    return entry;
}

// The trailing 0 means the target carries no refusal reason, unlike the refused target built by
// hand in the link test.
RestoreTargetResult Target(const TempDir& dir, const std::string& name) {
    return {(dir / name).string(), dir.str(), false, 0};
}

RestoreSettings Policy(OverwritePolicy policy) {
    RestoreSettings settings;
    settings.overwritePolicy = policy;
    return settings;
}

TEST(RestoreDecisionTest, SelectionLengthAndPolicies) {
    TempDir dir;
    WriteFile(dir / "old.txt", "old");
    SetModified(dir / "old.txt", 1'600'000'000);
    WriteFile(dir / "same.txt", "same");
    SetModified(dir / "same.txt", 1'700'000'000);

    RestoreEntryFacts unselected = Entry("new.txt");
    unselected.selected = false;
    EXPECT_EQ(RestoreDecision(unselected, Target(dir, "new.txt"), Policy(OverwritePolicy::OverwriteAll)).reason,
              kReasonNotIncluded);

    // A name of PATH_MAX characters joined to the folder is longer than PATH_MAX. The length check
    // gives kReasonPathTooLong even under KeepExisting, which would otherwise only look at an
    // existing file.
    RestoreTargetResult tooLong = Target(dir, std::string(PATH_MAX, 'x'));
    EXPECT_EQ(RestoreDecision(Entry("x"), tooLong, Policy(OverwritePolicy::KeepExisting)).reason,
              kReasonPathTooLong);

    struct Case {
        OverwritePolicy policy;
        const char* name;
        bool restore;
        int reason;
    };
    // old.txt has a disk time of 1'600'000'000, older than the entry's 1'700'000'000, so
    // OverwriteOlder restores it. same.txt has equal times and is kept; OverwriteAll restores it
    // anyway. A missing new.txt is restored under any policy.
    const Case cases[] = {
        {OverwritePolicy::KeepExisting, "new.txt", true, 0},
        {OverwritePolicy::KeepExisting, "old.txt", false, kReasonFileExists},
        {OverwritePolicy::OverwriteOlder, "old.txt", true, 0},
        {OverwritePolicy::OverwriteOlder, "same.txt", false, kReasonDiskFileNewer},
        {OverwritePolicy::OverwriteAll, "same.txt", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestoreVerdict verdict = RestoreDecision(Entry(c.name), Target(dir, c.name), Policy(c.policy));
        EXPECT_EQ(verdict.restore, c.restore);
        EXPECT_EQ(verdict.reason, c.reason);
        EXPECT_FALSE(verdict.error);
    }

    // An archived file older than the one on disk is kept as well.
    EXPECT_EQ(RestoreDecision(Entry("same.txt", 1'650'000'000), Target(dir, "same.txt"),
                              Policy(OverwritePolicy::OverwriteOlder))
                  .reason,
              kReasonDiskFileNewer);
}

TEST(RestoreDecisionTest, RefusesUnsafeNamesAndLinkedFoldersAsErrors) {
    TempDir dir;
    TempDir outside;
    // The link sits inside the restore folder but points outside it. "link/x.txt" has no ".." in
    // it, yet it still ends outside the folder, and the verdict is an error rather than a plain
    // skip.
    fs::create_directory_symlink(outside.path(), dir / "link");

    // The refusal reason comes from the target. The decision passes it on as an error and does not
    // restore, even under OverwriteAll.
    RestoreTargetResult refused{"", dir.str(), false, kReasonNameLeavesFolder};
    RestoreVerdict verdict = RestoreDecision(Entry("../x"), refused, Policy(OverwritePolicy::OverwriteAll));
    EXPECT_FALSE(verdict.restore);
    EXPECT_TRUE(verdict.error);
    EXPECT_EQ(verdict.reason, kReasonNameLeavesFolder);

    verdict = RestoreDecision(Entry("link/x.txt"), Target(dir, "link/x.txt"), Policy(OverwritePolicy::OverwriteAll));
    EXPECT_FALSE(verdict.restore);
    EXPECT_TRUE(verdict.error);
    EXPECT_EQ(verdict.reason, kReasonNameLeavesFolder);
}

// A person who gives `answers` to the overwrite questions, in order.
std::unique_ptr<ScriptedFrontEnd> Answering(std::initializer_list<OverwriteAnswer> answers) {
    auto frontEnd = std::make_unique<ScriptedFrontEnd>();
    frontEnd->overwriteAnswers.assign(answers.begin(), answers.end());
    return frontEnd;
}

// The messages of the overwrite questions asked so far.
std::vector<int> Asked(const ScriptedFrontEnd& frontEnd) {
    std::vector<int> ids;
    for (const OverwriteQuestion& question : frontEnd.overwriteQuestions)
        ids.push_back(question.messageId);
    return ids;
}

// Mode 0444 makes the ro files read-only, which brings up the kReasonReadOnly question. The dot
// name of .hidden brings up the kReasonHiddenOrSystem question.
class OverwritePromptTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRunMode();
        g_bShowWarnings = true;
        WriteFile(dir / "plain1.txt", "p");
        WriteFile(dir / "plain2.txt", "p");
        WriteFile(dir / "ro1.txt", "r");
        WriteFile(dir / "ro2.txt", "r");
        chmod((dir / "ro1.txt").c_str(), 0444);
        chmod((dir / "ro2.txt").c_str(), 0444);
        WriteFile(dir / ".hidden", "h");
    }
    void TearDown() override { ResetRunMode(); }

    // A fresh Entry is built on each call. The answers and the front end carry state from one call
    // to the next.
    RestoreVerdict Ask(const std::string& name, OverwriteAnswers& answers, const std::unique_ptr<ScriptedFrontEnd>& frontEnd) {
        return OverwritePrompt((dir / name).string(), Entry(name), answers, frontEnd.get());
    }

    TempDir dir;
};

// YesToAll on plain2 sets answers.existing to 1, so the third call restores without a third
// question. A file that does not exist is restored with no question.
TEST_F(OverwritePromptTest, AsksUntilYesToAll) {
    const auto questions = Answering({OverwriteAnswer::Yes, OverwriteAnswer::YesToAll});
    OverwriteAnswers answers;
    EXPECT_TRUE(Ask("plain1.txt", answers, questions).restore);
    EXPECT_TRUE(Ask("plain2.txt", answers, questions).restore);
    EXPECT_TRUE(Ask("plain1.txt", answers, questions).restore); // remembered, not asked
    EXPECT_EQ(Asked(*questions), (std::vector<int>{kReasonFileExists, kReasonFileExists}));
    EXPECT_EQ(answers.existing, 1);
    EXPECT_TRUE(Ask("missing.txt", answers, questions).restore);
}

// NoToAll on ro1 gives that file the reason kReasonFileExists and sets answers.readOnly to 2.
// After that, ro2 is kept with kReasonReadOnly without a question, while plain1 still gets the
// general question, answered No.
TEST_F(OverwritePromptTest, NoToAllForReadOnlyStillAsksAboutOtherFiles) {
    const auto questions = Answering({OverwriteAnswer::NoToAll, OverwriteAnswer::No});
    OverwriteAnswers answers;
    RestoreVerdict first = Ask("ro1.txt", answers, questions);
    EXPECT_FALSE(first.restore);
    EXPECT_EQ(first.reason, kReasonFileExists);
    EXPECT_EQ(answers.readOnly, 2);
    RestoreVerdict second = Ask("ro2.txt", answers, questions); // not asked
    EXPECT_EQ(second.reason, kReasonReadOnly);
    RestoreVerdict plain = Ask("plain1.txt", answers, questions);
    EXPECT_EQ(plain.reason, kReasonFileExists);
    EXPECT_EQ(Asked(*questions), (std::vector<int>{kReasonReadOnly, kReasonFileExists}));
}

TEST_F(OverwritePromptTest, OneQuestionPerFileAndCancelStopsTheRestore) {
    // Hidden asked first; its "yes to all" lets the next hidden file go on to
    // the general question.
    const auto questions = Answering({OverwriteAnswer::YesToAll, OverwriteAnswer::Cancel});
    OverwriteAnswers answers;
    EXPECT_TRUE(Ask(".hidden", answers, questions).restore);
    EXPECT_EQ(answers.hiddenOrSystem, 1);
    // With hiddenOrSystem already at 1, the hidden question is skipped and the general question is
    // asked instead; Cancel yields kReasonCancelled.
    RestoreVerdict cancelled = Ask(".hidden", answers, questions);
    EXPECT_FALSE(cancelled.restore);
    EXPECT_EQ(cancelled.reason, kReasonCancelled);
    EXPECT_EQ(Asked(*questions), (std::vector<int>{kReasonHiddenOrSystem, kReasonFileExists}));
}

// Without warnings the empty queue is never read. The existing file is kept with
// kReasonFileExists.
TEST_F(OverwritePromptTest, WithoutWarningsNobodyIsAskedAndTheFileIsKept) {
    g_bShowWarnings = false;
    const auto questions = Answering({});
    OverwriteAnswers answers;
    RestoreVerdict verdict = Ask("plain1.txt", answers, questions);
    EXPECT_FALSE(verdict.restore);
    EXPECT_EQ(verdict.reason, kReasonFileExists);
    EXPECT_TRUE(questions->overwriteQuestions.empty());
}

} // namespace
