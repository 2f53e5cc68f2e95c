/*
 * Checks a SQLite catalog of cleared archive marks, where a file counts as marked (changed) unless
 * a row for its absolute path holds its current identity. ClearMark stores the file's size,
 * modification and change times, inode and device in an open batch that IsMarked already sees. The
 * batch reaches disk through Flush, through destruction, or once kBatchSize rows have gathered, so
 * a crash loses only the open batch. SetMark drops the row again. A missing, unwritable or damaged
 * catalog makes IsMarked answer marked; a damaged one is set aside under a name holding
 * ".damaged-" and rebuilt by the next write.
 */
#include "platform/ArchiveMarks.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

// Every field is derived from n, so each n gives a distinct identity; n = 6 gives size 42 and
// inode 106, for example.
FileIdentity SyntheticIdentity(int n)
{
    FileIdentity identity;
    identity.size = static_cast<uint64_t>(n) * 7;
    identity.modifiedNs = 1700000000000000000 + n;
    identity.changedNs = 1700000000000000000 + 2 * n;
    identity.inode = static_cast<uint64_t>(n) + 100;
    identity.device = 2049;
    return identity;
}

std::string SyntheticPath(int n)
{
    // Spreads the paths over 97 folders: n = 5 gives folder5/file5.dat and n = 102 gives
    // folder5/file102.dat.
    return "/srv/data/folder" + std::to_string(n % 97) + "/file" + std::to_string(n) + ".dat";
}

std::string IntegrityCheck(const std::string& path)
{
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        // Finalizing or closing a null handle does nothing in SQLite, so both calls run on every
        // path; a failed open can still leave a handle that must be closed.
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db);
    return result;
}

bool HasSetAsideFile(const fs::path& folder)
{
    // A damaged catalog is set aside under a name containing ".damaged-"; any such entry in the
    // folder counts.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find(".damaged-") != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(ArchiveMarks, MissingCatalogMeansEveryFileChangedAndIsNotCreatedByReading)
{
    TempDir dir;
    WriteFile(dir / "a.txt", "alpha");
    ArchiveMarkCatalog catalog((dir / "state/quorvalen/marks.sqlite").string());
    // With no catalog, every path reads as marked, even one that does not exist, and the read
    // creates no folders.
    EXPECT_TRUE(catalog.IsMarked((dir / "a.txt").string()));
    EXPECT_FALSE(fs::exists(dir / "state"));
    EXPECT_TRUE(catalog.IsMarked((dir / "no-such-file").string()));
}

TEST(ArchiveMarks, ClearedMarkIsSetAgainByAnyChangeOfTheFile)
{
    TempDir dir;
    const std::string db = (dir / "state/marks.sqlite").string();
    const std::string file = (dir / "data/report.doc").string();
    const std::string other = (dir / "data/other.doc").string();

    struct Case {
        const char* change;
        std::function<void()> apply;
    };
    // Each case starts from a freshly cleared mark and changes exactly one part of the file's
    // identity.
    const Case cases[] = {
        {"nothing", [] {}},
        {"appended", [&] { WriteFile(file, "version two, longer"); }},
        {"same size, new time",
         [&] {
             // Same content and size; only the modification time moves, to a fixed value with a
             // nanosecond part, while the access time is left alone.
             WriteFile(file, "version one");
             struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 123}};
             ::utimensat(AT_FDCWD, file.c_str(), times, 0);
         }},
        {"permissions changed (ctime)", [&] { ::chmod(file.c_str(), 0600); }},
        {"replaced by another file", [&] {
             // Identical content and size, but the renamed file brings a different inode.
             WriteFile(other, "version one");
             fs::rename(other, file);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        WriteFile(file, "version one");
        ArchiveMarkCatalog catalog(db);
        ASSERT_TRUE(catalog.ClearMark(file)) << catalog.LastError();
        ASSERT_TRUE(catalog.Flush());
        EXPECT_FALSE(catalog.IsMarked(file));
        // The change may fall into the same clock tick as the clear.
        usleep(2000);
        c.apply();
        // A fresh catalog reads only what was committed, so this checks the flushed row rather
        // than the batch in memory.
        ArchiveMarkCatalog reopened(db);
        EXPECT_EQ(reopened.IsMarked(file), std::string(c.change) != "nothing");
    }
}

TEST(ArchiveMarks, UnreadableFileIsNotClearedAndSetMarkForgetsTheRow)
{
    TempDir dir;
    ArchiveMarkCatalog catalog((dir / "marks.sqlite").string());
    // A file that cannot be read gets no row, and ClearMark reports failure.
    EXPECT_FALSE(catalog.ClearMark((dir / "missing.txt").string()));
    WriteFile(dir / "kept.txt", "x");
    ASSERT_TRUE(catalog.ClearMark((dir / "kept.txt").string()));
    EXPECT_FALSE(catalog.IsMarked((dir / "kept.txt").string())); // the open batch counts
    ASSERT_TRUE(catalog.SetMark((dir / "kept.txt").string()));
    EXPECT_TRUE(catalog.IsMarked((dir / "kept.txt").string()));
}

TEST(ArchiveMarks, RelativeAndAbsolutePathsNameTheSameRow)
{
    TempDir dir;
    WriteFile(dir / "rel.txt", "x");
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    ArchiveMarkCatalog catalog((dir / "marks.sqlite").string());
    // The relative name is resolved against the current folder at clear time; restoring that
    // folder before the lookup shows that the row is keyed by the absolute path.
    ASSERT_TRUE(catalog.ClearMark("rel.txt"));
    fs::current_path(previous);
    EXPECT_FALSE(catalog.IsMarked((dir / "rel.txt").string()));
}

TEST(ArchiveMarks, ManyMarksAcrossBatchesSurviveReopening)
{
    TempDir dir;
    const std::string db = (dir / "marks.sqlite").string();
    // Two full batches plus a partial one, so the last 123 rows are committed only by the
    // destructor.
    const int count = ArchiveMarkCatalog::kBatchSize * 2 + 123;
    {
        ArchiveMarkCatalog catalog(db);
        for (int n = 0; n < count; ++n)
            ASSERT_TRUE(catalog.ClearMark(SyntheticPath(n), SyntheticIdentity(n))) << catalog.LastError();
    } // destruction commits the last batch
    ArchiveMarkCatalog catalog(db);
    for (int n = 0; n < count; n += 997) {
        EXPECT_FALSE(catalog.IsMarked(SyntheticPath(n), SyntheticIdentity(n))) << n;
    }
    EXPECT_FALSE(catalog.IsMarked(SyntheticPath(count - 1), SyntheticIdentity(count - 1)));
    // The right path with a wrong identity reads as changed, as does a path that never had a row.
    EXPECT_TRUE(catalog.IsMarked(SyntheticPath(5), SyntheticIdentity(6)));
    EXPECT_TRUE(catalog.IsMarked(SyntheticPath(count), SyntheticIdentity(count)));
}

TEST(ArchiveMarks, CrashInTheMiddleOfAnUpdateKeepsCommittedBatchesAndLosesOnlyTheOpenOne)
{
    TempDir dir;
    const std::string db = (dir / "marks.sqlite").string();
    const int committed = ArchiveMarkCatalog::kBatchSize;
    const int pending = 5000;

    // The child writes a full batch plus 5000 more and then kills itself with SIGKILL, so no
    // destructor or flush runs; exit codes 3 and 4 show up in the failure message if it does not
    // die by the signal.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ArchiveMarkCatalog catalog(db);
        for (int n = 0; n < committed + pending; ++n)
            if (!catalog.ClearMark(SyntheticPath(n), SyntheticIdentity(n)))
                _exit(3);
        ::raise(SIGKILL); // the open batch is never committed
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exit " << WEXITSTATUS(status);

    // The kill leaves the database sound: the first kBatchSize rows are kept and the open batch
    // reads as marked again.
    EXPECT_EQ(IntegrityCheck(db), "ok");
    ArchiveMarkCatalog catalog(db);
    EXPECT_FALSE(catalog.IsMarked(SyntheticPath(0), SyntheticIdentity(0)));
    EXPECT_FALSE(catalog.IsMarked(SyntheticPath(committed - 1), SyntheticIdentity(committed - 1)));
    EXPECT_TRUE(catalog.IsMarked(SyntheticPath(committed), SyntheticIdentity(committed)));
    EXPECT_TRUE(catalog.IsMarked(SyntheticPath(committed + pending - 1), SyntheticIdentity(committed + pending - 1)));
    // And the catalog takes new marks after the crash.
    ASSERT_TRUE(catalog.ClearMark(SyntheticPath(committed), SyntheticIdentity(committed)));
    ASSERT_TRUE(catalog.Flush());
    EXPECT_FALSE(catalog.IsMarked(SyntheticPath(committed), SyntheticIdentity(committed)));
}

TEST(ArchiveMarks, DamagedCatalogAnswersChangedThenIsSetAsideAndReplaced)
{
    const char* damages[] = {"garbage", "truncated"};
    for (const char* damage : damages) {
        SCOPED_TRACE(damage);
        TempDir dir;
        const std::string db = (dir / "marks.sqlite").string();
        WriteFile(dir / "file.txt", "payload");
        const std::string file = (dir / "file.txt").string();
        if (std::string(damage) == "garbage") {
            WriteFile(db, std::string(8192, 'Z'));
        } else {
            {
                ArchiveMarkCatalog catalog(db);
                for (int n = 0; n < 3000; ++n)
                    catalog.ClearMark(SyntheticPath(n), SyntheticIdentity(n));
                ASSERT_TRUE(catalog.ClearMark(file));
            }
            // Fold the journal into the file, then cut the file short.
            { ArchiveMarkCatalog checkpoint(db); checkpoint.IsMarked(file); }
            sqlite3* raw = nullptr;
            sqlite3_open(db.c_str(), &raw);
            sqlite3_exec(raw, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
            sqlite3_close(raw);
            fs::resize_file(db, fs::file_size(db) / 2);
        }
        ArchiveMarkCatalog catalog(db);
        // Rows on pages that are gone read as changed; a row that survived
        // may still answer, so only the garbage file is certain.
        if (std::string(damage) == "garbage") {
            EXPECT_TRUE(catalog.IsMarked(file));
        }
        // Reads a row that may sit on a lost page; the answer is not checked, but the read must
        // not stop the repair that follows.
        catalog.IsMarked(SyntheticPath(2999), SyntheticIdentity(2999));
        // The write succeeds only after the damaged file has been set aside and a new catalog
        // built, which the checks below confirm.
        ASSERT_TRUE(catalog.ClearMark(file)) << catalog.LastError();
        ASSERT_TRUE(catalog.Flush()) << catalog.LastError();
        EXPECT_FALSE(catalog.IsMarked(file));
        EXPECT_TRUE(HasSetAsideFile(dir.path()));
        EXPECT_EQ(IntegrityCheck(db), "ok");
    }
}

TEST(ArchiveMarks, CatalogThatCannotBeWrittenFailsTheClearButNeverTheQuery)
{
    TempDir dir;
    // A plain file where the catalog's folder must go makes the catalog impossible to create.
    WriteFile(dir / "blocker", "a file where a folder should be");
    WriteFile(dir / "file.txt", "x");
    ArchiveMarkCatalog catalog((dir / "blocker/quorvalen/marks.sqlite").string());
    EXPECT_FALSE(catalog.ClearMark((dir / "file.txt").string()));
    EXPECT_FALSE(catalog.LastError().empty());
    // The failed write leaves IsMarked answering marked, never an error.
    EXPECT_TRUE(catalog.IsMarked((dir / "file.txt").string()));
}

TEST(ArchiveMarks, DefaultPathFollowsXdgStateHome)
{
    const char* previous = std::getenv("XDG_STATE_HOME");
    // The value is copied because the pointer from getenv may be overwritten by the setenv calls
    // that follow.
    const std::string saved = previous ? previous : "";
    setenv("XDG_STATE_HOME", "/var/lib/someone/state", 1);
    EXPECT_EQ(ArchiveMarkCatalog::DefaultPath(), "/var/lib/someone/state/quorvalen/archive-marks.sqlite");
    // With XDG_STATE_HOME unset the path falls back to ~/.local/state, checked only when HOME is
    // set and non-empty.
    unsetenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    if (home && home[0]) {
        EXPECT_EQ(ArchiveMarkCatalog::DefaultPath(), std::string(home) + "/.local/state/quorvalen/archive-marks.sqlite");
    }
    // An originally unset variable stays unset, because it was removed at the unsetenv above.
    if (previous)
        setenv("XDG_STATE_HOME", saved.c_str(), 1);
}
