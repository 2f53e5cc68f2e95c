#pragma once
// The front end: everything a person answers or sees, as the core asks it.
//
// The core never opens a window and never waits for a person by itself. It
// is handed one IFrontEnd (the application object owns it and passes it down,
// directly or in a run's context) and asks through it. Two implementations
// exist: the console front end of automated runs (messages to standard
// error, every question answered with its documented automatic answer, no
// password, no windows) and the Qt front end of the program's windows. Tests
// use a scripted one that answers from a queue and records every question.
//
// Whether a question may be asked at all is the caller's decision: with
// g_bShowWarnings off the caller takes the automatic answer and logs the text
// instead of calling here (each question below says what its caller does).
// Every call is made on the thread that runs the program's windows.
//
// A front end is not copied and outlives every run it is handed to.

#include "app/MessageBoxTypes.h"
#include "app/ProgressSink.h"
#include "platform/ShellType.h"

#include <cstdint>
#include <memory>
#include <string>

// ---- The overwrite question ------------------------------------------------

enum class OverwriteAnswer { Yes, YesToAll, No, NoToAll, Cancel };

// The message of the question when the file simply exists: "The file exists."
inline constexpr int kOverwriteFileExistsId = 3361;

// "Overwrite Existing File": asked during a restore for an entry whose target
// exists. The message names why (the file exists, is read-only, or is hidden
// or system); the two files are shown side by side.
struct OverwriteQuestion {
    int messageId = kOverwriteFileExistsId; // 3361 exists, 3362 read-only, 3363 hidden or system
    std::string message;          // the text of messageId
    std::string existingPath;     // "Replace:"
    uint64_t existingSize = 0;
    int64_t existingTime = 0;     // seconds since the Unix epoch
    std::string archivedName;     // "With:"
    uint64_t archivedSize = 0;
    int64_t archivedTime = 0;
};

// ---- The password question -------------------------------------------------

// Asked when a backup encrypts with no stored password (no file name, no
// skip), and when the Zip engine meets an encrypted member it has no fitting
// password for (the member's name; skipping allowed).
struct PasswordQuestion {
    // The file the password is for; empty: the backup's own password ("Enter a
    // password to protect your backup.").
    std::string fileName;
    // Offer "Skip File": the member is left out and the run goes on.
    bool skipAllowed = false;
};

enum class PasswordResult { Ok, Cancel, Skip };

struct PasswordAnswer {
    PasswordResult result = PasswordResult::Cancel;
    std::string password; // with Ok
};

// ---- Progress windows ------------------------------------------------------

// What a progress window is created for; the window may lay itself out by it
// (a backup shows the compression ratio, a verify the entries tested).
enum class ProgressKind { Backup, Restore, Verify, Calculate, ReadContents, DiscTest };

// ---- The interface ---------------------------------------------------------

class IFrontEnd {
public:
    virtual ~IFrontEnd() = default;

    // Shows `text` (placeholders already replaced) with the buttons and icon
    // of `type` (MB_* values) and returns the answer (ID* values).
    // `helpContext` is kMessageHelpBase plus the help ID. Call it through
    // ShowUserMessage, which logs the text and the answer.
    virtual int ShowMessageBox(const std::string& text, unsigned type, int helpContext) = 0;

    // The overwrite question of a restore. Asked only when warnings may be
    // shown; otherwise the restore keeps the file and logs the message.
    virtual OverwriteAnswer AskOverwrite(const OverwriteQuestion& question) = 0;

    // The password question. Cancel stops the run; Skip (only when allowed)
    // fails the one member and goes on. An Ok password is cut to the
    // engine's limit by the caller.
    virtual PasswordAnswer AskPassword(const PasswordQuestion& question) = 0;

    // The type name and icon for a file with `extension` (without the dot,
    // any case; empty for none) or, with `folder`, for a folder. Asked once
    // per extension; the caller keeps the answer.
    virtual ShellType ShellTypeOf(const std::string& extension, bool folder) = 0;

    // The Format disc dialog for the drive at `drivePath`, offered by the
    // destination check when the disc in a burner cannot be written. True
    // when the user chose Retry (look at the drive again); false for Cancel.
    virtual bool ShowFormatDisc(const std::string& drivePath) = 0;

    // Creates the progress window of one run, shown until the sink is
    // destroyed. Every run calls this once at its start and keeps the sink
    // for its whole length; the window's Cancel is the run's stop signal.
    virtual std::unique_ptr<IProgressSink> CreateProgressSink(ProgressKind kind) = 0;
};
