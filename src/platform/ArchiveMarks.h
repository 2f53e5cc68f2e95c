#pragma once
// The archive-mark catalog: what the archive attribute (0x20) means on this
// platform. A file "has its archive attribute set" (has changed since its last
// Normal or Incremental backup) unless the catalog holds a row for its absolute
// path whose size, modification time, change time (nanoseconds), inode and
// device all equal the file's current ones. Clearing the attribute writes the
// file's current values.
//
// The catalog is an SQLite database, by default in $XDG_STATE_HOME/quorvalen/
// (~/.local/state when unset). Writes are batched in transactions, so a crash
// loses at most the batch in progress, and a lost row only means "changed":
// that file is backed up again. A missing, unreadable or damaged catalog
// likewise answers "changed" for every file; it never stops a backup. A
// damaged file is set aside (renamed with ".damaged") before a fresh catalog
// replaces it, never silently emptied.

#include "platform/FileIdentity.h"

#include <cstdint>
#include <memory>
#include <string>

// Attribute bit the catalog stands for.
constexpr uint32_t kArchiveAttribute = 0x20;

class ArchiveMarkCatalog {
public:
    // Rows written per transaction while clearing.
    static constexpr int kBatchSize = 20000;

    // Uses the database at `databasePath` (created with its folder on first
    // write). Nothing is opened until the first query.
    explicit ArchiveMarkCatalog(std::string databasePath);
    // Commits the batch in progress.
    ~ArchiveMarkCatalog();
    ArchiveMarkCatalog(const ArchiveMarkCatalog&) = delete;
    ArchiveMarkCatalog& operator=(const ArchiveMarkCatalog&) = delete;

    // $XDG_STATE_HOME/quorvalen/archive-marks.sqlite, or
    // ~/.local/state/quorvalen/archive-marks.sqlite when XDG_STATE_HOME is unset.
    static std::string DefaultPath();

    const std::string& DatabasePath() const { return m_path; }

    // True when the file counts as changed: no row, a row that differs from
    // `identity`, or a catalog that cannot be read. Relative paths are taken
    // against the current folder. Sees the uncommitted batch as well.
    bool IsMarked(const std::string& path, const FileIdentity& identity);
    // As above, reading the identity first; a file that cannot be read is
    // reported as marked.
    bool IsMarked(const std::string& path);

    // Clears the mark of `path` by recording its current identity. false when
    // the file cannot be read (nothing recorded) or the catalog cannot be
    // written (see LastError). The row is committed with its batch: at
    // kBatchSize rows, at Flush, or at destruction.
    bool ClearMark(const std::string& path);
    bool ClearMark(const std::string& path, const FileIdentity& identity);

    // Sets the mark again by removing the row (part of the current batch).
    bool SetMark(const std::string& path);

    // Commits the batch in progress. false when it could not be written: its
    // marks then stay set (the safe answer) and LastError says why.
    bool Flush();

    // The last failure of the catalog itself, for the activity log; empty
    // when none happened.
    const std::string& LastError() const { return m_lastError; }

    // Closes the database (committing first); the next call opens it again.
    void Close();

private:
    struct Database;

    bool EnsureOpen(bool forWriting);
    bool OpenDatabase(bool checkIntegrity);
    bool SetAsideDamaged();
    bool BeginBatchIfNeeded();
    bool StepWrite(bool insert, const std::string& absolutePath, const FileIdentity* identity);
    void NoteFailure(const std::string& what);

    std::string m_path;
    std::unique_ptr<Database> m_db;
    bool m_damaged = false;      // the file exists but is not a usable catalog
    bool m_unavailable = false;  // could not be opened for reading at all
    int m_pendingRows = 0;
    std::string m_lastError;
};

// The catalog of this process at ArchiveMarkCatalog::DefaultPath() (or the
// path given to SetArchiveMarkCatalogPath), opened on first use. It stands in
// for a file system attribute (the archive bit), so it is a process-wide
// facility like the registry file and the activity log: one database per
// user, reached wherever a file's attributes are read.
ArchiveMarkCatalog& ProcessArchiveMarks();

// Points the process catalog at another database (tests, a portable setup).
// Closes the current one first.
void SetArchiveMarkCatalogPath(const std::string& databasePath);
