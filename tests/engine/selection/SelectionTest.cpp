/*
 * Exercises the selection rules: path helpers, wildcard matching, how folder rules combine by
 * depth, the order in which SelectionDecision returns its reason codes, the date filters, the
 * display states, and the building of temporary folders. Most tests fill an EmptyJob and call
 * Decide, which builds SelectionRules on the document with a fixed today and returns 0 when a file
 * is selected or a reason code when it is not. Tests that touch real files or the mark catalog use
 * a TempDir, and tests that change globals, the log path or environment variables set them back
 * afterwards.
 */
#include "engine/selection/Selection.h"

#include "app/RunMode.h"
#include "app/Log.h"
#include "platform/ArchiveMarks.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// A job with nothing selected and every option neutral.
struct EmptyJob {
    CQuorvalenDoc doc;
    EmptyJob()
    {
        // Clears anything the document holds once constructed, so each test starts from empty
        // lists; as in the calculate fixture, hidden and system files are allowed.
        doc.IncludedFolders.clear();
        doc.ExcludedFolders.clear();
        doc.IncludedFiles.clear();
        doc.ExcludedFiles.clear();
        doc.IncludedFileTypes.clear();
        doc.ExcludedFileTypes.clear();
        doc.TemporaryFolders.clear();
        doc.CurrentZipPath.clear();
        doc.m_Options = JobOptions();
        doc.m_Options.m_bHiddenAndSystemFiles = true;
    }
};

// A fixed today keeps every date filter giving the same answer on any run.
const JobDate kWednesday = JobDate::FromParts(2026, 12, 9);

// The defaults describe a file that passes every step: explicit, 100 bytes, archive attribute set
// so the incremental types see it as changed, and modified today. A test overrides only the
// argument it is probing.
int Decide(const CQuorvalenDoc& doc, const std::string& path, bool explicitFlag = true, int64_t size = 100,
           uint32_t attributes = kAttributeArchive, const JobDate& modified = kWednesday,
           const JobDate& today = kWednesday)
{
    // The rules are built for each call, so a change to doc between calls is always seen.
    return SelectionRules(doc, today).SelectionDecision(path, explicitFlag, size, attributes, modified);
}

} // namespace

TEST(SelectionPaths, StrictlyInsideParentAndName)
{
    // A trailing slash on the parent still counts as containing the child.
    EXPECT_TRUE(IsPathStrictlyInside("/data/a", "/data"));
    EXPECT_TRUE(IsPathStrictlyInside("/data/a", "/data/"));
    EXPECT_TRUE(IsPathStrictlyInside("/data", "/"));
    // A path is not strictly inside itself, even when it has a trailing slash.
    EXPECT_FALSE(IsPathStrictlyInside("/data", "/data"));
    EXPECT_FALSE(IsPathStrictlyInside("/data/", "/data"));
    // A shared prefix is not enough: the next character must be a separator.
    EXPECT_FALSE(IsPathStrictlyInside("/database", "/data"));
    EXPECT_FALSE(IsPathStrictlyInside("/Data/a", "/data")); // exact comparison on this platform
    // An empty parent contains nothing.
    EXPECT_FALSE(IsPathStrictlyInside("/data/a", ""));

    EXPECT_EQ(ParentFolderOf("/data/tmp/keep"), "/data/tmp");
    // A trailing slash is dropped before the last component is removed, and the parent of the root
    // is empty.
    EXPECT_EQ(ParentFolderOf("/data/tmp/"), "/data");
    EXPECT_EQ(ParentFolderOf("/data"), "/");
    EXPECT_EQ(ParentFolderOf("/"), "");
}

TEST(SelectionPaths, FileSpecMatching)
{
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"Report.DOC", "*.doc", true},  {"report.doc", "*.DOC", true},   {"report.docx", "*.doc", false},
        {"index.dat", "INDEX.DAT", true}, {"xindex.dat", "index.dat", false}, {"README", "*.*", true},
        {"README", "*", true},          {"a.txt", "?.txt", true},        {"ab.txt", "?.txt", false},
        {"\xC3\xA4.txt", "?.txt", true}, {"abcXbc", "a*bc", true},       {"abcXbd", "a*bc", false},
        {"x.tar.gz", "*.tar.gz", true}, {"a.tmp", "*.bak; *.tmp", true}, {".doc", "*.doc", true},
        {"file", "", false},
    };
    // On failure the name and pattern are printed, so the failing case can be found.
    for (const Case& c : cases)
        EXPECT_EQ(MatchFileSpec(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

TEST(SelectionFolders, DeeperRuleWinsAndNestedRootsAreListed)
{
    EmptyJob job;
    job.doc.IncludedFolders = {"/data", "/data/tmp/keep"};
    job.doc.ExcludedFolders = {"/data/tmp"};
    const SelectionRules rules(job.doc);
    // The file lies under the included keep, which is deeper than the excluded tmp, so it is
    // selected.
    EXPECT_EQ(rules.SelectionDecision("/data/tmp/keep/a.txt", true, 1, kAttributeArchive, JobDate()), 0);
    EXPECT_EQ(rules.SelectionDecision("/data/tmp/a.txt", true, 1, kAttributeArchive, JobDate()),
              kReasonNotInIncludedFolders);
    EXPECT_EQ(rules.SelectionDecision("/data/a.txt", true, 1, kAttributeArchive, JobDate()), 0);
    EXPECT_EQ(rules.RootIncludedFolders(), (std::vector<std::string>{"/data", "/data/tmp/keep"}));
    EXPECT_EQ(rules.DeepestIncludedFolder("/data/tmp/keep/x/y"), "/data/tmp/keep");
    // Each lookup returns the deepest entry of its own kind that holds the path, whatever the
    // other kind holds.
    EXPECT_EQ(rules.DeepestExcludedFolder("/data/tmp/keep/x/y"), "/data/tmp");
    EXPECT_TRUE(rules.IsFolderExcluded("/data/tmp/other"));
    // The excluded tmp covers other but not keep, because the deeper included keep takes over
    // below it.
    EXPECT_FALSE(rules.IsFolderExcluded("/data/tmp/keep/x"));
}

TEST(SelectionFolders, RootsSkipCoveredAndRepeatedFolders)
{
    EmptyJob job;
    job.doc.IncludedFolders = {"/data/sub", "/data", "/data/", "/other"};
    // /data/sub is covered by /data, and /data/ repeats /data, so neither becomes a root.
    EXPECT_EQ(RootIncludedFolders(job.doc), (std::vector<std::string>{"/data", "/other"}));
}

TEST(SelectionFolders, InclusionBelowExcludedRoot)
{
    EmptyJob job;
    job.doc.IncludedFolders = {"/data"};
    // Excluding / still lets the deeper /data include its files. /datafile shares a prefix with
    // /data but lies outside it.
    job.doc.ExcludedFolders = {"/"};
    EXPECT_EQ(Decide(job.doc, "/data/x/file.txt"), 0);
    EXPECT_EQ(Decide(job.doc, "/etc/passwd"), kReasonNotInIncludedFolders);
    EXPECT_EQ(Decide(job.doc, "/datafile"), kReasonNotInIncludedFolders);
}

TEST(SelectionFolders, SameDepthCountsAsIncludedAndTemporaryFoldersFollowTheOption)
{
    EmptyJob job;
    job.doc.IncludedFolders = {"/home/ann", "/scratch"};
    job.doc.TemporaryFolders = {"/scratch", "/home/ann/.cache"};
    // An entry that is both included and temporary at the same depth counts as included.
    EXPECT_EQ(Decide(job.doc, "/scratch/build.log"), 0);
    // A temporary folder beneath an included folder excludes its files until m_nTemporaryFolders
    // is set to 1.
    EXPECT_EQ(Decide(job.doc, "/home/ann/.cache/x"), kReasonNotInIncludedFolders);
    job.doc.m_Options.m_nTemporaryFolders = 1;
    EXPECT_EQ(Decide(job.doc, "/home/ann/.cache/x"), 0);
}

TEST(SelectionFolders, EqualEntriesGiveTheFirstInListOrder)
{
    EmptyJob job;
    // Two spellings of one folder: ties of equal depth go to the first entry in list order. The
    // temporary entry takes part as an exclusion here, because no included folder is present.
    job.doc.ExcludedFolders = {"/data/tmp/", "/data/tmp"};
    job.doc.TemporaryFolders = {"/data/tmp"};
    EXPECT_EQ(DeepestExcludedFolder(job.doc, "/data/tmp/a"), "/data/tmp/");
    // A folder counts as lying under its own entry, while /data lies above every entry and gets an
    // empty result.
    EXPECT_EQ(DeepestExcludedFolder(job.doc, "/data/tmp"), "/data/tmp/");
    EXPECT_EQ(DeepestExcludedFolder(job.doc, "/data"), "");
}

TEST(SelectionDecisionOrder, ExplicitFileOutsideIncludedFolders)
{
    TempDir dir;
    WriteFile(dir / "loose/notes.txt", "n");
    WriteFile(dir / "data/in.txt", "i");
    EmptyJob job;
    job.doc.IncludedFolders = {(dir / "data").string()};
    // The list holds a file outside the folders, a file inside them, a missing file and a repeat.
    // Only the first of these becomes an extra file, and it appears once.
    job.doc.IncludedFiles = {(dir / "loose/notes.txt").string(), (dir / "data/in.txt").string(),
                             (dir / "loose/missing.txt").string(), (dir / "loose/notes.txt").string()};
    const std::string notes = (dir / "loose/notes.txt").string();
    EXPECT_EQ(Decide(job.doc, notes, true), 0);
    // Only an explicit request selects notes.txt. The same path found by a walk is outside every
    // folder.
    EXPECT_EQ(Decide(job.doc, notes, false), kReasonNotInIncludedFolders);
    EXPECT_EQ(ExtraIncludedFiles(job.doc), std::vector<std::string>{notes});
}

TEST(SelectionDecisionOrder, EachStepInItsPlace)
{
    EmptyJob job;
    job.doc.IncludedFolders = {"/data"};
    job.doc.ExcludedFiles = {"/data/excluded.txt"};
    job.doc.CurrentZipPath = "/data/backup.zip";
    job.doc.IncludedFileTypes = {"*.doc", "*.txt", "*.zip"};
    job.doc.ExcludedFileTypes = {"*.doc"};
    job.doc.m_Options.m_nMaximumFileSize = 1048576;
    job.doc.m_Options.m_nMinimumFileSize = 10;
    // These options switch on every step in the chain, so each case below fails at the first step
    // it reaches, and the case names give the order of the steps.
    job.doc.m_Options.m_nFilesModified = FilesModifiedRange::Today;
    job.doc.m_Options.m_bHiddenAndSystemFiles = false;
    job.doc.m_Options.m_nBackupType = BackupType::Incremental;
    const JobDate yesterday = JobDate::FromParts(2026, 12, 8);

    struct Case {
        const char* what;
        std::string path;
        int64_t size;
        uint32_t attributes;
        JobDate modified;
        int expected;
    } cases[] = {
        {"plain", "/data/a.txt", 100, kAttributeArchive, kWednesday, 0},
        {"folder first", "/data/excluded.txt", 0, kAttributeFolder | kAttributeHidden, yesterday, kReasonFolder},
        {"listed excluded before unchanged", "/data/excluded.txt", 100, 0, kWednesday, kReasonListedExcludedFile},
        {"archive being written", "/data/backup.zip", 100, kAttributeArchive, kWednesday, kReasonListedExcludedFile},
        {"unchanged before hidden", "/data/.a.txt", 100, kAttributeHidden, kWednesday, kReasonNotChanged},
        {"hidden before folders", "/else/.a.txt", 100, kAttributeArchive | kAttributeHidden, kWednesday,
         kReasonSystemOrHidden},
        {"system", "/data/fifo.txt", 0, kAttributeArchive | kAttributeSystem, kWednesday, kReasonSystemOrHidden},
        {"outside folders before type", "/else/a.exe", 100, kAttributeArchive, yesterday,
         kReasonNotInIncludedFolders},
        {"type before date", "/data/a.exe", 100, kAttributeArchive, yesterday, kReasonNotInFilePatterns},
        {"date before excluded type", "/data/a.doc", 100, kAttributeArchive, yesterday, kReasonOutsideDateRange},
        {"excluded type before size", "/data/a.doc", 5000000, kAttributeArchive, kWednesday,
         kReasonNotInFilePatterns},
        {"size equal to maximum passes", "/data/a.txt", 1048576, kAttributeArchive, kWednesday, 0},
        {"one byte over maximum", "/data/a.txt", 1048577, kAttributeArchive, kWednesday, kReasonLargerThanMaximum},
        {"size equal to minimum passes", "/data/a.txt", 10, kAttributeArchive, kWednesday, 0},
        {"under minimum", "/data/a.txt", 9, kAttributeArchive, kWednesday, kReasonSmallerThanMinimum},
        {"no time is in range", "/data/a.txt", 100, kAttributeArchive, JobDate(), 0},
    };
    // Today is fixed here too, so the Today filter compares against the same day as kWednesday.
    const SelectionRules rules(job.doc, kWednesday);
    for (const Case& c : cases)
        EXPECT_EQ(rules.SelectionDecision(c.path, true, c.size, c.attributes, c.modified), c.expected) << c.what;
}

TEST(SelectionDecisionOrder, ArchiveAttributeRuleByBackupType)
{
    EmptyJob job;
    job.doc.IncludedFolders = {"/data"};
    struct Case {
        BackupType type;
        uint32_t attributes;
        int expected;
    } cases[] = {
        {BackupType::Incremental, 0, kReasonNotChanged}, {BackupType::Differential, 0, kReasonNotChanged},
        {BackupType::Incremental, kAttributeArchive, 0}, {BackupType::Copy, 0, 0},
        {BackupType::Normal, 0, 0},                        {BackupType::Today, 0, 0},
    };
    for (const Case& c : cases) {
        job.doc.m_Options.m_nBackupType = c.type;
        EXPECT_EQ(Decide(job.doc, "/data/a.txt", true, 1, c.attributes), c.expected) << static_cast<int>(c.type);
    }
}

TEST(SelectionDecisionOrder, PathLengthLimit)
{
    EmptyJob job;
    job.doc.IncludedFolders = {"/data"};
    const std::size_t limit = SelectionPathLimit();
    // Six is the length of "/data/", so the two paths are one character short of the limit and
    // exactly at it. A path must be shorter than the limit to pass.
    const std::string justUnder = "/data/" + std::string(limit - 1 - 6, 'a');
    const std::string atLimit = "/data/" + std::string(limit - 6, 'a');
    ASSERT_EQ(justUnder.size(), limit - 1);
    EXPECT_EQ(Decide(job.doc, justUnder), 0);
    EXPECT_EQ(Decide(job.doc, atLimit), kReasonPathTooLong);
}

TEST(SelectionDecisionOrder, ActivityLogIsExcludedWhileLogging)
{
    EmptyJob job;
    job.doc.IncludedFolders = {"/data"};
    const std::string previous = GetLogPath();
    const bool wasLogging = g_bLoggingEnabled;
    // While logging is on, the activity log itself is excluded, just as a listed file would be.
    // With logging off it is selected again. The path and the flag are restored at the end.
    SetLogPath("/data/QVLog.txt");
    g_bLoggingEnabled = true;
    EXPECT_EQ(Decide(job.doc, "/data/QVLog.txt"), kReasonListedExcludedFile);
    g_bLoggingEnabled = false;
    EXPECT_EQ(Decide(job.doc, "/data/QVLog.txt"), 0);
    g_bLoggingEnabled = wasLogging;
    SetLogPath(previous);
}

TEST(SelectionDates, RangesOfEachFilter)
{
    const JobDate sunday = JobDate::FromParts(2026, 12, 6);
    const JobDate null;
    auto inRange = [&](FilesModifiedRange filter, const JobDate& file, const JobDate& today,
                       BackupType type = BackupType::Normal, const JobDate& after = JobDate(),
                       const JobDate& before = JobDate()) {
        return IsInDateRange(file, today, filter, type, after, before);
    };
    using R = FilesModifiedRange;
    // Every file time is 13:45, which shows that the ranges compare whole days and ignore the time
    // of day.
    auto day = [](int y, int m, int d) { return JobDate::FromParts(y, m, d, 13, 45); };

    // ThisWeek on a Sunday: that Sunday to the following Saturday.
    EXPECT_TRUE(inRange(R::ThisWeek, day(2026, 12, 6), sunday));
    EXPECT_TRUE(inRange(R::ThisWeek, day(2026, 12, 12), sunday));
    EXPECT_FALSE(inRange(R::ThisWeek, day(2026, 12, 5), sunday));
    EXPECT_FALSE(inRange(R::ThisWeek, day(2026, 12, 13), sunday));
    // LastWeek on a Sunday: the previous Sunday to the day before.
    EXPECT_TRUE(inRange(R::LastWeek, day(2026, 11, 29), sunday));
    EXPECT_TRUE(inRange(R::LastWeek, day(2026, 12, 5), sunday));
    EXPECT_FALSE(inRange(R::LastWeek, day(2026, 11, 28), sunday));
    EXPECT_FALSE(inRange(R::LastWeek, day(2026, 12, 6), sunday));
    // ThisWeek on a Wednesday.
    EXPECT_TRUE(inRange(R::ThisWeek, day(2026, 12, 6), kWednesday));
    EXPECT_FALSE(inRange(R::ThisWeek, day(2026, 12, 13), kWednesday));
    // Months, across the turn of the year.
    const JobDate january = JobDate::FromParts(2027, 1, 15);
    // The month ranges follow calendar months across the turn of the year, so from January the
    // previous month is the previous December.
    EXPECT_TRUE(inRange(R::ThisMonth, day(2027, 1, 31), january));
    EXPECT_FALSE(inRange(R::ThisMonth, day(2026, 12, 31), january));
    EXPECT_TRUE(inRange(R::LastMonth, day(2026, 12, 1), january));
    EXPECT_TRUE(inRange(R::LastMonth, day(2026, 12, 31), january));
    EXPECT_FALSE(inRange(R::LastMonth, day(2026, 11, 30), january));
    EXPECT_FALSE(inRange(R::LastMonth, day(2027, 1, 1), january));
    // Last 30 days: the day 29 days earlier up to today.
    EXPECT_TRUE(inRange(R::Last30Days, day(2026, 11, 10), kWednesday));
    EXPECT_FALSE(inRange(R::Last30Days, day(2026, 11, 9), kWednesday));
    EXPECT_FALSE(inRange(R::Last30Days, day(2026, 12, 10), kWednesday));
    // Custom dates by whole days; a null bound does not limit.
    const JobDate after = JobDate::FromParts(2026, 3, 1, 18, 0);
    const JobDate before = JobDate::FromParts(2026, 3, 31);
    // The after bound falls at 18:00, yet a 13:45 file on that same day passes because only the
    // day counts. Both bounds are inclusive.
    EXPECT_TRUE(inRange(R::CustomDates, day(2026, 3, 1), kWednesday, BackupType::Normal, after, before));
    EXPECT_TRUE(inRange(R::CustomDates, day(2026, 3, 31), kWednesday, BackupType::Normal, after, before));
    EXPECT_FALSE(inRange(R::CustomDates, day(2026, 4, 1), kWednesday, BackupType::Normal, after, before));
    EXPECT_TRUE(inRange(R::CustomDates, day(1990, 1, 1), kWednesday, BackupType::Normal, null, before));
    EXPECT_FALSE(inRange(R::CustomDates, day(2026, 2, 28), kWednesday, BackupType::Normal, after, null));
    // No time: in range.
    EXPECT_TRUE(inRange(R::Today, null, kWednesday));
}

TEST(SelectionDates, TodayBackupIgnoresTheFilter)
{
    const JobDate after = JobDate::FromParts(2001, 1, 1);
    const JobDate before = JobDate::FromParts(2001, 12, 31);
    const JobDate yesterday = JobDate::FromParts(2026, 12, 8, 23, 59);
    const JobDate laterToday = JobDate::FromParts(2026, 12, 9, 23, 59);
    // A Today backup takes only files modified today. It ignores the custom range and any other
    // filter, so 23:59 today passes and 23:59 yesterday does not.
    EXPECT_TRUE(IsInDateRange(laterToday, kWednesday, FilesModifiedRange::CustomDates, BackupType::Today, after,
                              before));
    EXPECT_FALSE(IsInDateRange(yesterday, kWednesday, FilesModifiedRange::CustomDates, BackupType::Today, after,
                               before));
    EXPECT_FALSE(IsInDateRange(yesterday, kWednesday, FilesModifiedRange::IncludeAllDates, BackupType::Today,
                               after, before));
    EmptyJob job;
    job.doc.IncludedFolders = {"/data"};
    job.doc.m_Options.m_nBackupType = BackupType::Today;
    job.doc.m_Options.m_nFilesModified = FilesModifiedRange::CustomDates;
    job.doc.m_Options.m_FilesModifiedAfter = after;
    job.doc.m_Options.m_FilesModifiedBefore = before;
    // Attributes of 0 do not matter here, because a Today backup ignores the archive mark.
    EXPECT_EQ(Decide(job.doc, "/data/a", true, 1, 0, laterToday), 0);
    EXPECT_EQ(Decide(job.doc, "/data/a", true, 1, 0, yesterday), kReasonOutsideDateRange);
}

TEST(SelectionFiles, DecisionForPathReadsTheFileAndTheCatalog)
{
    TempDir dir;
    // The marks go to a catalog in the temporary directory, and the default path is restored at
    // the end of the test.
    SetArchiveMarkCatalogPath((dir / "state/marks.sqlite").string());
    WriteFile(dir / "data/a.txt", "abc");
    WriteFile(dir / "data/.hidden", "h");
    EmptyJob job;
    job.doc.IncludedFolders = {(dir / "data").string()};
    job.doc.m_Options.m_bHiddenAndSystemFiles = false;
    const std::string file = (dir / "data/a.txt").string();

    // This overload reads the real file. A missing file, a name starting with a dot while hidden
    // files are off, and a directory each stop with their own reason.
    EXPECT_EQ(SelectionDecisionForPath(job.doc, (dir / "data/none.txt").string(), true), kReasonDoesNotExist);
    EXPECT_EQ(SelectionDecisionForPath(job.doc, (dir / "data/.hidden").string(), true), kReasonSystemOrHidden);
    EXPECT_EQ(SelectionDecisionForPath(job.doc, (dir / "data").string(), true), kReasonFolder);

    job.doc.m_Options.m_nBackupType = BackupType::Incremental;
    // A file that has never been marked counts as changed.
    EXPECT_EQ(SelectionDecisionForPath(job.doc, file, true), 0); // never backed up: changed
    // Clearing the mark and flushing the catalog leave the file unchanged for an incremental
    // backup. A Copy backup selects it anyway.
    ASSERT_TRUE(ProcessArchiveMarks().ClearMark(file));
    ASSERT_TRUE(ProcessArchiveMarks().Flush());
    EXPECT_EQ(SelectionDecisionForPath(job.doc, file, true), kReasonNotChanged);
    job.doc.m_Options.m_nBackupType = BackupType::Copy;
    EXPECT_EQ(SelectionDecisionForPath(job.doc, file, true), 0);
    SetArchiveMarkCatalogPath(ArchiveMarkCatalog::DefaultPath());
}

TEST(SelectionStates, DisplayStatesInTheirOrder)
{
    EmptyJob job;
    job.doc.IncludedFolders = {"/data", "/data/tmp/keep"};
    job.doc.ExcludedFolders = {"/data/tmp"};
    job.doc.IncludedFiles = {"/srv/www/index.html"};
    job.doc.ExcludedFiles = {"/data/secret.txt"};
    const SelectionRules rules(job.doc);
    struct Case {
        const char* path;
        int state;
        int shortState;
    } cases[] = {
        {"", 1, 0},
        {"/data/tmp", 5, 3},
        {"/data/secret.txt", 5, 3},
        {"/data", 3, 2},
        {"/srv/www/index.html", 3, 2},
        {"/data/docs", 4, 1},
        {"/data/tmp/x", 6, 1},
        {"/srv", 7, 1},
        {"/", 7, 1},
        {"/etc", 2, 1},
        {"/srv/www2", 2, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rules.SelectionState(c.path), c.state) << c.path;
        EXPECT_EQ(rules.ShortSelectionState(c.path), c.shortState) << c.path;
    }
}

TEST(SelectionFolders, ThousandsOfEntriesGiveTheSameAnswers)
{
    EmptyJob job;
    // 9000 entries in all. Each project folder excludes its cache and includes keep again below
    // it.
    for (int n = 0; n < 3000; ++n) {
        job.doc.IncludedFolders.push_back("/srv/p" + std::to_string(n));
        job.doc.ExcludedFolders.push_back("/srv/p" + std::to_string(n) + "/cache");
        job.doc.IncludedFolders.push_back("/srv/p" + std::to_string(n) + "/cache/keep");
    }
    const SelectionRules rules(job.doc);
    EXPECT_TRUE(rules.IsFolderIncluded("/srv/p2999/docs/a"));
    EXPECT_FALSE(rules.IsFolderIncluded("/srv/p2999/cache/a"));
    EXPECT_TRUE(rules.IsFolderIncluded("/srv/p2999/cache/keep/a"));
    // p3000 was never added, since the loop stops at 2999.
    EXPECT_FALSE(rules.IsFolderIncluded("/srv/p3000/a"));
    // 3000 project folders plus 3000 keep folders, each under an excluded cache, give 6000 roots.
    EXPECT_EQ(rules.RootIncludedFolders().size(), 6000u);
}

TEST(SelectionTemporaryFolders, BuiltFromThisUsersFoldersEachOnce)
{
    TempDir dir;
    // Each variable points into the temporary directory. The old values are saved so they can be
    // put back, or removed if they were unset.
    const std::map<std::string, std::string> values = {{"TMPDIR", (dir / "tmp").string()},
                                                       {"XDG_CACHE_HOME", (dir / "cache").string()},
                                                       {"XDG_DATA_HOME", (dir / "share").string()}};
    std::map<std::string, std::optional<std::string>> saved;
    for (const auto& [name, value] : values) {
        const char* old = std::getenv(name.c_str());
        saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        setenv(name.c_str(), value.c_str(), 1);
    }
    CQuorvalenDoc doc;
    BuildTemporaryFolders(doc);
    // The environment is restored before any assertion, so a failing check cannot leave the
    // variables changed.
    for (const auto& [name, old] : saved) {
        if (old)
            setenv(name.c_str(), old->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    ASSERT_GE(doc.TemporaryFolders.size(), 4u);
    const StringList first(doc.TemporaryFolders.begin(), doc.TemporaryFolders.begin() + 4);
    // The first four entries come in this order: the temp folder, the cache folder, a burn folder
    // inside temp, and Trash under the data folder.
    EXPECT_EQ(first, (StringList{(dir / "tmp").string(), (dir / "cache").string(), (dir / "tmp/QVCDBurn").string(),
                                 (dir / "share/Trash").string()}));
    StringList sorted = doc.TemporaryFolders;
    std::sort(sorted.begin(), sorted.end());
    // Once sorted, any repeated folder would sit next to its copy, so finding no adjacent pair
    // shows that each folder appears once.
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    for (const std::string& folder : doc.TemporaryFolders)
        EXPECT_EQ(folder.find("/proc/"), std::string::npos) << folder;
}
