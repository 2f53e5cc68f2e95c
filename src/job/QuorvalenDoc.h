#pragma once
// The backup job: the program's one document. It holds what the user chose
// (six selection lists and the options), the results of the last run (report,
// counters, archive-mark list, contents of the archive read last) and the
// operations that keep the lists consistent. One object lives from start-up
// to exit; New and Open replace its contents in place.
//
// No GUI framework is involved: views and the wizard register an
// IJobObserver and are told when the job changed; a save first asks every
// observer to commit an edit in progress.

#include "job/JobDate.h"
#include "job/ZipContentsLog.h"
#include "zip/ZipFileInfo.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class IFrontEnd;
struct ProgramSettings;

using StringList = std::vector<std::string>;

// Backup types, stored as these integers. Values outside the range are kept
// as read from a job file.
enum class BackupType : int { Normal = 0, Copy = 1, Incremental = 2, Differential = 3, Today = 4 };

enum class ReportType : int {
    NoReport = 0,
    SummaryReport = 1,
    FullReport = 2,
    FullReportWithSkippedFiles = 3,
};

// The engine receives 0, 1, 6 and 9 (EngineCompressionLevel).
enum class CompressionLevel : int { None = 0, Low = 1, Medium = 2, High = 3 };

enum class FilesModifiedRange : int {
    IncludeAllDates = 0,
    Today = 1,
    ThisWeek = 2,
    LastWeek = 3,
    ThisMonth = 4,
    LastMonth = 5,
    Last30Days = 6,
    CustomDates = 7,
};

// Display name of a backup type from the string table ("Normal" 3196, "Copy"
// 3197, "Incremental" 3199, "Differential" 3198, "Today" 3200); empty outside
// the range.
std::string BackupTypeDisplayName(BackupType type);
// Description shown when a type is chosen (3150..3154); empty outside the range.
std::string BackupTypeDescription(BackupType type);
// "No Report", "Summary Report", "Full Report", "Full Report with Skipped Files".
std::string ReportTypeDisplayName(ReportType type);
// "None", "Low", "Medium", "High".
std::string CompressionLevelDisplayName(CompressionLevel level);
// Display name of a date filter ("Include All Dates" ... "<Custom dates...>").
std::string FilesModifiedRangeDisplayName(FilesModifiedRange range);
// The deflate level the Zip engine receives: 0, 1, 6, 9 (6 for unknown values).
int EngineCompressionLevel(CompressionLevel level);

// Every option of a job, with its default. The key of each option in the
// job file is given beside it; JobFile.h reads and writes them.
struct JobOptions {
    std::string m_strBackupZipFile;              // "Backup Zip File"
    bool m_bAddDateToFileName = true;            // "Add Date to File Name"
    bool m_bAddTimeToFileName = true;            // "Add Time to File Name"
    bool m_bAddBackupTypeToFileName = false;     // "Add Backup Type to File Name"
    BackupType m_nBackupType = BackupType::Normal;            // "Backup Type"
    ReportType m_nReportType = ReportType::SummaryReport;     // "Report Type"
    CompressionLevel m_nCompressionLevel = CompressionLevel::Medium; // "Compression Level"
    std::int64_t m_nMinimumFileSize = 0;         // "Minimum File Size"; <= 0: no limit
    std::int64_t m_nMaximumFileSize = 0;         // "Maximum File Size"; <= 0: no limit
    FilesModifiedRange m_nFilesModified = FilesModifiedRange::IncludeAllDates; // "Files Modified"
    JobDate m_FilesModifiedAfter;                // "Files Modified After" (null)
    JobDate m_FilesModifiedBefore;               // "Files Modified Before" (null)
    bool m_bHiddenAndSystemFiles = false;        // "Hidden and System Files"
    int m_nTemporaryFolders = 0;                 // "Temporary Folders"; 0: TemporaryFolders excluded
    bool m_bUsePassword = false;                 // "Use Password"
    std::string m_strPassword;                   // "Password"
    bool m_bVerifyZipFile = true;                // "Verify Zip File"
    bool m_bSplitBackupOnHardDrive = false;      // "Split Backup on Hard Drive"
    std::int64_t m_nSplitFileSize = 0;           // "Split File Size"
    bool m_bSendConfirmationEmail = false;       // "Send Confirmation Email"
    std::string m_strEmailName;                  // "Email Name"
    std::string m_strEmailAddress;               // "Email Address"

    bool operator==(const JobOptions& other) const = default;
};

// The defaults of a new job on this computer: the destination in the folder of
// the setting ZipLocation, the report type of the program settings and the
// hidden-files choice of the desktop.
JobOptions DefaultJobOptions(const ProgramSettings& settings);

// What a run counted (filled by the runs and the engine event handler, read
// by the report and the confirmation e-mail). Counts 32-bit, bytes 64-bit.
struct RunCounters {
    std::int32_t FilesTotal = 0;      // files seen so far, included and excluded
    std::int64_t BytesTotal = 0;      // bytes seen so far
    std::int32_t FoldersIncluded = 0;
    std::int32_t FilesIncluded = 0;
    std::int64_t BytesIncluded = 0;   // the "Backup Size"
    std::int32_t FoldersExcluded = 0;
    std::int32_t FilesExcluded = 0;
    std::int64_t BytesExcluded = 0;
    std::int32_t FilesWithErrors = 0; // skipped by the engine for a reason other than exclusion
    std::int32_t FilesExpected = 0;   // found by the initial calculation
    std::int64_t BytesWithErrors = 0;

    bool operator==(const RunCounters& other) const = default;
};

// What changed, passed to observers.
enum class JobChange {
    Everything, // New, Open: redraw all
    Selection,  // a selection list
    Options,    // an option
    RunResults, // report, counters, contents
};

// A view of the job (explorer views, property sheet, wizard). Register with
// CQuorvalenDoc::AddObserver; unregister before the view goes away.
class IJobObserver {
public:
    virtual ~IJobObserver() = default;
    // The job changed; redraw what shows `what`.
    virtual void JobChanged(JobChange what) = 0;
    // Called before the job is saved: put an edit in progress into the job.
    virtual void CommitPendingEdit() {}
};

class CQuorvalenDoc {
public:
    // The program's job: its messages and questions go to `frontEnd` (none:
    // the job asks nobody and logs them), its defaults come from `settings`.
    // Both outlive the job.
    CQuorvalenDoc(IFrontEnd* frontEnd, const ProgramSettings& settings);
    // A job that asks nobody (its messages go to the log) with the default
    // settings: a scratch job, a test's job.
    CQuorvalenDoc();
    CQuorvalenDoc(const CQuorvalenDoc&) = delete;
    CQuorvalenDoc& operator=(const CQuorvalenDoc&) = delete;

    // ---- Document lifecycle ------------------------------------------------

    // New: clears the title and path, ApplyNewJobDefaults, BuildJobFileLines,
    // clears the modified flag and tells the observers.
    bool OnNewDocument();
    // Open: refuses an empty path (5109) and a ".zip" path (5103) with their
    // messages and leaves the job unchanged; reads the file (ResetOptions
    // first), takes the options from the file, rewrites OptionLines in
    // canonical order and builds JobFileLines. On a read error the message
    // names the file and the job is left as it was before.
    bool OnOpenDocument(const std::string& path);
    // Save: observers commit their edits, then the job file is written
    // (replacing the old file only once the new one is complete). Clears the
    // modified flag and sets the path and title on success.
    bool OnSaveDocument(const std::string& path);
    // Asks 5101/5102 (Yes/No/Cancel) when the job is modified. Returns false
    // when the pending action must stop (Cancel, or Yes and the save failed).
    // `askPath` is called for Yes when the job has no path yet: it returns the
    // chosen path, or empty to cancel. With warnings off nothing is asked and
    // the answer is No (the job file is never rewritten by an unattended run).
    bool SaveModified(const std::function<std::string()>& askPath = {});

    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }

    // The title (file name without ".qv") and the file path of the job.
    const std::string& GetTitle() const { return m_strTitle; }
    void SetTitle(const std::string& title) { m_strTitle = title; }
    const std::string& GetPathName() const { return m_strPathName; }
    // Sets the path and the title from it.
    void SetPathName(const std::string& path);
    // The title, or "<New Backup Job>" (3138) when there is none.
    std::string GetJobName() const;

    // ---- Observers ---------------------------------------------------------

    void AddObserver(IJobObserver* observer);
    void RemoveObserver(IJobObserver* observer);
    void UpdateAllViews(JobChange what = JobChange::Everything);
    void CommitPendingEdits();

    // ---- Options -----------------------------------------------------------

    // Options to their defaults (keeping "Email Name" and "Email Address"),
    // the six selection lists emptied, the custom dates null.
    void ResetOptions();
    // A new job: OptionLines emptied, ResetOptions, then the default
    // exclusions (swap and hibernation files where the system has them, the
    // disc staging folder, the patterns *.bak *.swp *.tmp *.wbk index.dat).
    void ApplyNewJobDefaults();
    // store: every option to OptionLines (existing lines updated in place,
    // missing keys appended in canonical order). load: every option from
    // OptionLines; a missing key leaves the option as it is.
    void ExchangeOptions(bool store);
    // False when a positive maximum is not above the minimum; then, when
    // `showMessage` and warnings may be shown, message 5139. Checked before
    // each calculation and backup.
    bool ValidateSizeLimits(bool showMessage) const;

    // ---- Selection lists ---------------------------------------------------
    // Each takes a full path (stored in normalised form) and ignores an empty
    // one. Paths compare exactly on this platform.

    bool IncludeFolder(const std::string& path);
    bool ExcludeFolder(const std::string& path);
    bool IncludeFile(const std::string& path);
    bool ExcludeFile(const std::string& path);
    bool RemoveIncludedFolder(const std::string& path);
    bool RemoveExcludedFolder(const std::string& path);
    bool RemoveIncludedFile(const std::string& path);
    bool RemoveExcludedFile(const std::string& path);
    bool RemoveIncludedFileType(const std::string& pattern);
    bool RemoveExcludedFileType(const std::string& pattern);
    bool IsListedIncludedFolder(const std::string& path) const;
    bool IsListedExcludedFolder(const std::string& path) const;
    bool IsListedIncludedFile(const std::string& path) const;
    // Also true for CurrentZipPath and, while logging, the activity log.
    bool IsListedExcludedFile(const std::string& path) const;

    // ---- Ready-made selections (wizard) -----------------------------------

    // The user's home folder, without its cache folder and temporary folders.
    void AddCurrentProfile();
    // Another user's profile folder, without its cache and temporary folders.
    void AddUserProfileFolder(const std::string& path);
    // The shared profile of all users (ALLUSERSPROFILE), where there is one.
    void AddAllUsers();

    // ---- Summary -----------------------------------------------------------

    // The job summary, one item per line. `burnMethodName` is the name of the
    // burning method when the decorated archive name lies on a disc drive,
    // else empty (the caller knows the drives).
    StringList BuildJobSummaryLines(const std::string& burnMethodName = std::string()) const;

    // ---- Job file ----------------------------------------------------------

    // ExchangeOptions store, then the seven sections into JobFileLines.
    void BuildJobFileLines();

    // Saves the run counters (SaveRunCounters) and puts them back.
    void SaveRunCounters() { m_SavedRunCounters = m_RunCounters; }
    void RestoreRunCounters() { m_RunCounters = m_SavedRunCounters; }
    void ResetRunCounters() { m_RunCounters = RunCounters{}; }

    // ---- Data (public: the runs, the report and the views work on it) -------

    StringList JobFileLines; // the job file as lines; also what printing the job prints

    // Results of the last run (reports: engine/Report.h).
    StringList ReportLines;
    std::string EmailSummary; // each line followed by CR LF
    StringList ErrorLines;
    StringList SkippedLines;
    JobDate ReportTime;       // null until a run finished
    std::string ReportJobName;
    int ReportTitleId = 0;    // 3155 Restore, 3156 Verify, 3157 Calculate, 3158 Backup
    std::string CurrentReportFolder;
    std::string CurrentErrorFolder;

    StringList OptionLines;      // the "[Options]" lines, "key = value"
    StringList TemporaryFolders; // computed by the selection code

    RunCounters m_RunCounters;
    RunCounters m_SavedRunCounters;

    StringList IncludedFolders;
    StringList ExcludedFolders;
    StringList IncludedFiles;
    StringList ExcludedFiles;
    StringList IncludedFileTypes;
    StringList ExcludedFileTypes;

    JobOptions m_Options;

    std::string CurrentZipPath;  // the archive the current backup writes; never backed up
    StringList ArchiveBitList;   // sources whose archive mark is cleared after the backup
    ZipContentsLog m_ContentsLog;  // where ZipContents writes its notes
    CZipFileInfoArray ZipContents{&m_ContentsLog}; // the archive read last (restore, verify, restore browser)

private:
    // Shows a message when there is a front end and warnings may be shown;
    // otherwise writes `text` to the log. The answer, or `automaticAnswer`.
    int AskOrLog(const std::string& text, unsigned type, int helpId, int automaticAnswer) const;

    IFrontEnd* m_pFrontEnd = nullptr;
    const ProgramSettings& m_settings;
    std::string m_strTitle;
    std::string m_strPathName;
    bool m_bModified = false;
    std::vector<IJobObserver*> m_Observers;
};

// The section headers in file order.
inline constexpr const char* kJobSectionNames[7] = {
    "[Included Folders]",    "[Excluded Folders]",    "[Included Files]", "[Excluded Files]",
    "[Included File Types]", "[Excluded File Types]", "[Options]",
};
