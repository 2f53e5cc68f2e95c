/*
 * Keeps a SQLite table of file identities (size, change times, inode, device) keyed by absolute
 * path, so a caller can tell whether a file changed since it was last recorded. IsMarked answers
 * true when there is no row, the row differs, or anything fails; ClearMark stores the current
 * identity and SetMark deletes the row. The connection opens lazily and falls back to read-only,
 * and writes are grouped into one transaction committed every kBatchSize rows or at Flush and
 * Close. A catalog found damaged is renamed aside and recreated on the next write, and one
 * process-wide instance is reached through ProcessArchiveMarks.
 */
#include "platform/ArchiveMarks.h"

#include "platform/FileAttributes.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

namespace {

// Milliseconds SQLite waits on a locked database before giving up with a busy error.
constexpr int kBusyTimeoutMs = 10000;

// The path column is a BLOB so keys are compared byte for byte with no text encoding applied;
// WITHOUT ROWID stores the rows in the path index itself.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS marks("
    " path BLOB PRIMARY KEY NOT NULL,"
    " size INTEGER NOT NULL,"
    " mtime_ns INTEGER NOT NULL,"
    " ctime_ns INTEGER NOT NULL,"
    " inode INTEGER NOT NULL,"
    " device INTEGER NOT NULL) WITHOUT ROWID";

// Prefixes relative paths with the working folder without normalizing, so "a/b" under /srv becomes
// "/srv/a/b" while "./a/b" becomes "/srv/./a/b", a different key. If getcwd fails the path is
// returned as given.
std::string AbsolutePath(const std::string& path)
{
    if (path.empty() || path.front() == '/')
        return path;
    std::string folder(4096, '\0');
    if (!getcwd(folder.data(), folder.size()))
        return path;
    folder.resize(std::strlen(folder.c_str()));
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + path;
}

// mkdir -p for the folder that holds `file`.
bool CreateParentFolders(const std::string& file)
{
    const size_t slash = file.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return true;
    const std::string folder = file.substr(0, slash);
    // Creates each prefix that ends before a slash and then the whole folder: for "/x/y/f.db" that
    // is "/x" and then "/x/y". A folder that exists already is accepted.
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/')
            continue;
        const std::string step = folder.substr(0, at);
        if (::mkdir(step.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool IsDamageCode(int code)
{
    // With extended result codes on, the low byte holds the primary code, so each corruption
    // variant reduces to SQLITE_CORRUPT here.
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// One prepared statement, finalized with its owner.
class Statement {
public:
    Statement() = default;
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int Prepare(sqlite3* db, const char* sql)
    {
        Finalize();
        return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_statement, nullptr);
    }
    void Finalize()
    {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }
    sqlite3_stmt* get() const { return m_statement; }

private:
    sqlite3_stmt* m_statement = nullptr;
};

// Resets a statement when the scope ends, so no read stays open.
class ResetOnExit {
public:
    explicit ResetOnExit(sqlite3_stmt* statement) : m_statement(statement) {}
    // Bindings are cleared as well, since keys are bound with SQLITE_STATIC and must not be
    // referenced after the caller's string goes.
    ~ResetOnExit()
    {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;

private:
    sqlite3_stmt* m_statement;
};

// A damaged page is found before new rows are written next to it; reads
// alone rely on SQLite's own checks.
bool QuickCheckPasses(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    bool passes = false;
    // quick_check(1) returns at most one row, the text "ok" when no problem is found; a failed
    // prepare or step counts as not passing.
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        passes = text && std::strcmp(reinterpret_cast<const char*>(text), "ok") == 0;
    }
    sqlite3_finalize(statement);
    return passes;
}

} // namespace

// inTransaction is true while a BEGIN IMMEDIATE is open; upsert and remove are prepared only on a
// writable connection.
struct ArchiveMarkCatalog::Database {
    sqlite3* handle = nullptr;
    bool writable = false;
    bool inTransaction = false;
    Statement select;
    Statement upsert;
    Statement remove;

    ~Database()
    {
        // Statements must be finalized before the connection closes.
        select.Finalize();
        upsert.Finalize();
        remove.Finalize();
        sqlite3_close_v2(handle);
    }

    int Execute(const char* sql) { return sqlite3_exec(handle, sql, nullptr, nullptr, nullptr); }
    std::string Message() const { return handle ? sqlite3_errmsg(handle) : "out of memory"; }
};

ArchiveMarkCatalog::ArchiveMarkCatalog(std::string databasePath) : m_path(std::move(databasePath)) {}

ArchiveMarkCatalog::~ArchiveMarkCatalog()
{
    Close();
}

std::string ArchiveMarkCatalog::DefaultPath()
{
    std::string folder;
    // XDG_STATE_HOME counts only when absolute; otherwise HOME, or /tmp without one, gets
    // .local/state appended.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') {
        folder = state;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::string(home && home[0] ? home : "/tmp") + "/.local/state";
    }
    return folder + "/quorvalen/archive-marks.sqlite";
}

void ArchiveMarkCatalog::Close()
{
    // Pending rows are committed before the connection closes; clearing m_unavailable lets the
    // next read try opening again, while m_damaged is kept.
    Flush();
    m_db.reset();
    m_unavailable = false;
}

void ArchiveMarkCatalog::NoteFailure(const std::string& what)
{
    m_lastError = what + " (" + m_path + ")";
}

bool ArchiveMarkCatalog::OpenDatabase(bool checkIntegrity)
{
    auto db = std::make_unique<Database>();
    // Read-write with creation is tried first and read-only second; writable records which one
    // worked.
    int code = sqlite3_open_v2(m_path.c_str(), &db->handle,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    db->writable = code == SQLITE_OK;
    if (code != SQLITE_OK) {
        sqlite3_close_v2(db->handle);
        db->handle = nullptr;
        code = sqlite3_open_v2(m_path.c_str(), &db->handle, SQLITE_OPEN_READONLY, nullptr);
    }
    if (code != SQLITE_OK) {
        NoteFailure("Cannot open the archive-mark catalog: " + db->Message());
        return false;
    }
    sqlite3_busy_timeout(db->handle, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db->handle, 1);
    if (db->writable) {
        code = db->Execute("PRAGMA journal_mode=WAL");
        if (code == SQLITE_OK)
            code = db->Execute("PRAGMA synchronous=NORMAL");
        if (code == SQLITE_OK)
            code = db->Execute(kSchema);
    }
    if (code == SQLITE_OK)
        code = db->select.Prepare(db->handle,
                                  "SELECT size, mtime_ns, ctime_ns, inode, device FROM marks WHERE path = ?1");
    if (code == SQLITE_OK && db->writable)
        code = db->upsert.Prepare(db->handle,
                                  "INSERT OR REPLACE INTO marks(path, size, mtime_ns, ctime_ns, inode, device)"
                                  " VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    // The integrity check runs only when asked, and a failure is reported as SQLITE_CORRUPT so
    // m_damaged gets set.
    if (code == SQLITE_OK && checkIntegrity && !QuickCheckPasses(db->handle))
        code = SQLITE_CORRUPT;
    if (code == SQLITE_OK && db->writable)
        code = db->remove.Prepare(db->handle, "DELETE FROM marks WHERE path = ?1");
    if (code != SQLITE_OK) {
        m_damaged = IsDamageCode(code);
        NoteFailure("The archive-mark catalog is unusable: " + db->Message());
        return false;
    }
    m_db = std::move(db);
    return true;
}

bool ArchiveMarkCatalog::SetAsideDamaged()
{
    m_db.reset();
    // The connection is closed first, then the file is renamed to its path plus ".damaged-" and
    // the current time in seconds.
    const std::string aside = m_path + ".damaged-" + std::to_string(::time(nullptr));
    if (std::rename(m_path.c_str(), aside.c_str()) != 0) {
        NoteFailure("Cannot set the damaged archive-mark catalog aside: " + std::string(std::strerror(errno)));
        return false;
    }
    // The journal files belong to the damaged database, not to the new one.
    std::rename((m_path + "-wal").c_str(), (aside + "-wal").c_str());
    std::remove((m_path + "-shm").c_str());
    std::remove((m_path + "-journal").c_str());
    m_damaged = false;
    m_lastError = "The damaged archive-mark catalog was set aside as " + aside;
    return true;
}

bool ArchiveMarkCatalog::EnsureOpen(bool forWriting)
{
    // An open connection serves any read, and a write only when it is writable; a read-only one is
    // closed below and reopened.
    if (m_db && (!forWriting || m_db->writable))
        return true;
    // Reads stop at once after an earlier failed open or with a damaged catalog, until Close
    // clears m_unavailable or a write sets the damage aside.
    if (!forWriting && (m_unavailable || m_damaged))
        return false;
    if (!forWriting && !IsRegularFile(m_path))
        return false; // no catalog yet: every file counts as changed
    m_db.reset();
    // Writes set a catalog already known as damaged aside before opening, so a fresh file is
    // created.
    if (forWriting && m_damaged && !SetAsideDamaged())
        return false;
    if (forWriting && !CreateParentFolders(m_path)) {
        NoteFailure("Cannot create the folder of the archive-mark catalog: " + std::string(std::strerror(errno)));
        return false;
    }
    if (OpenDatabase(forWriting)) {
        if (forWriting && !m_db->writable) {
            NoteFailure("The archive-mark catalog is read-only");
            return false;
        }
        return true;
    }
    // Damage first found by this open, an unreadable file or a failed integrity check, gets one
    // set-aside and retry.
    if (forWriting && m_damaged && SetAsideDamaged() && OpenDatabase(true))
        return m_db->writable;
    if (!forWriting)
        m_unavailable = true;
    return false;
}

bool ArchiveMarkCatalog::IsMarked(const std::string& path)
{
    FileIdentity identity;
    if (!ReadFileIdentity(path, identity))
        return true;
    return IsMarked(path, identity);
}

bool ArchiveMarkCatalog::IsMarked(const std::string& path, const FileIdentity& identity)
{
    if (path.empty() || !EnsureOpen(false))
        return true;
    const std::string key = AbsolutePath(path);
    sqlite3_stmt* statement = m_db->select.get();
    // Declared after key, so the statement is reset before key is destroyed.
    ResetOnExit reset(statement);
    sqlite3_bind_blob(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    const int code = sqlite3_step(statement);
    if (code == SQLITE_DONE)
        return true;
    if (code != SQLITE_ROW) {
        // Damage found by a read only sets the flag; the next write sets the file aside.
        m_damaged = m_damaged || IsDamageCode(code);
        NoteFailure("Cannot read the archive-mark catalog: " + m_db->Message());
        return true;
    }
    FileIdentity stored;
    stored.size = static_cast<uint64_t>(sqlite3_column_int64(statement, 0));
    stored.modifiedNs = sqlite3_column_int64(statement, 1);
    stored.changedNs = sqlite3_column_int64(statement, 2);
    stored.inode = static_cast<uint64_t>(sqlite3_column_int64(statement, 3));
    stored.device = static_cast<uint64_t>(sqlite3_column_int64(statement, 4));
    return !(stored == identity);
}

bool ArchiveMarkCatalog::BeginBatchIfNeeded()
{
    if (m_db->inTransaction)
        return true;
    // IMMEDIATE takes the write lock when the batch starts, so a busy database is met here within
    // the busy timeout rather than partway through the batch.
    const int code = m_db->Execute("BEGIN IMMEDIATE");
    if (code != SQLITE_OK) {
        NoteFailure("Cannot start writing the archive-mark catalog: " + m_db->Message());
        return false;
    }
    m_db->inTransaction = true;
    return true;
}

bool ArchiveMarkCatalog::StepWrite(bool insert, const std::string& absolutePath, const FileIdentity* identity)
{
    if (!EnsureOpen(true) || !BeginBatchIfNeeded())
        return false;
    sqlite3_stmt* statement = insert ? m_db->upsert.get() : m_db->remove.get();
    int code = SQLITE_OK;
    {
        ResetOnExit reset(statement);
        sqlite3_bind_blob(statement, 1, absolutePath.data(), static_cast<int>(absolutePath.size()),
                          SQLITE_STATIC);
        if (insert) {
            sqlite3_bind_int64(statement, 2, static_cast<sqlite3_int64>(identity->size));
            sqlite3_bind_int64(statement, 3, identity->modifiedNs);
            sqlite3_bind_int64(statement, 4, identity->changedNs);
            sqlite3_bind_int64(statement, 5, static_cast<sqlite3_int64>(identity->inode));
            sqlite3_bind_int64(statement, 6, static_cast<sqlite3_int64>(identity->device));
        }
        code = sqlite3_step(statement);
    }
    // A failed row rolls back the whole open batch, losing every row written since the last
    // commit; a damaged catalog is also closed so the next write sets it aside.
    if (code != SQLITE_DONE) {
        NoteFailure("Cannot write the archive-mark catalog: " + m_db->Message());
        m_damaged = IsDamageCode(code);
        m_db->Execute("ROLLBACK");
        m_db->inTransaction = false;
        m_pendingRows = 0;
        if (m_damaged)
            m_db.reset();
        return false;
    }
    if (++m_pendingRows >= kBatchSize)
        return Flush();
    return true;
}

bool ArchiveMarkCatalog::ClearMark(const std::string& path)
{
    FileIdentity identity;
    if (!ReadFileIdentity(path, identity))
        return false;
    return ClearMark(path, identity);
}

bool ArchiveMarkCatalog::ClearMark(const std::string& path, const FileIdentity& identity)
{
    if (path.empty())
        return false;
    // Clearing stores the current identity, so IsMarked gives false until the file changes.
    return StepWrite(true, AbsolutePath(path), &identity);
}

bool ArchiveMarkCatalog::SetMark(const std::string& path)
{
    if (path.empty())
        return false;
    // Without a connection or a catalog file there is no row to delete, so nothing is created.
    if (!m_db && !IsRegularFile(m_path))
        return true; // no catalog: every mark is set already
    return StepWrite(false, AbsolutePath(path), nullptr);
}

bool ArchiveMarkCatalog::Flush()
{
    m_pendingRows = 0;
    if (!m_db || !m_db->inTransaction)
        return true;
    // The counter was reset and the flag is cleared before COMMIT, so a failed commit is rolled
    // back, its rows are dropped and no batch stays open.
    m_db->inTransaction = false;
    if (m_db->Execute("COMMIT") == SQLITE_OK)
        return true;
    NoteFailure("Cannot commit the archive-mark catalog: " + m_db->Message());
    m_db->Execute("ROLLBACK");
    return false;
}

namespace {

std::unique_ptr<ArchiveMarkCatalog>& ProcessCatalogSlot()
{
    // Created lazily by ProcessArchiveMarks or replaced by SetArchiveMarkCatalogPath; at normal
    // exit its destructor closes the catalog and commits pending rows.
    static std::unique_ptr<ArchiveMarkCatalog> catalog;
    return catalog;
}

} // namespace

ArchiveMarkCatalog& ProcessArchiveMarks()
{
    auto& slot = ProcessCatalogSlot();
    if (!slot)
        slot = std::make_unique<ArchiveMarkCatalog>(ArchiveMarkCatalog::DefaultPath());
    return *slot;
}

void SetArchiveMarkCatalogPath(const std::string& databasePath)
{
    // The previous catalog is destroyed here, which commits its pending rows before the new path
    // takes over.
    ProcessCatalogSlot() = std::make_unique<ArchiveMarkCatalog>(databasePath);
}
