#include "engine/backup/BackupRun.h"

#include "app/FrontEnd.h"
#include "app/DriveInfo.h"
#include "app/Format.h"
#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/PathUtil.h"
#include "app/ProductNames.h"
#include "app/RunMode.h"
#include "app/Settings.h"
#include "app/SpecialFolders.h"
#include "app/StringTable.h"
#include "app/Version.h"
#include "engine/selection/ArchiveBits.h"
#include "engine/backup/ArchiveReplacement.h"
#include "engine/backup/BackupRunDestination.h"
#include "engine/run/ExistingArchive.h"
#include "engine/backup/BackupRunMail.h"
#include "engine/selection/Calculate.h"
#include "engine/run/DiscBurn.h"
#include "engine/run/DiscProgressWindow.h"
#include "engine/run/DiscSet.h"
#include "engine/run/EngineText.h"
#include "engine/run/FillZipFileInfoArray.h"
#include "engine/run/InsertDisk.h"
#include "engine/run/Progress.h"
#include "engine/run/Report.h"
#include "engine/run/RunContext.h"
#include "engine/selection/Selection.h"
#include "zip/ZipFileInfo.h"
#include "job/QuorvalenDoc.h"
#include "media/BurnDispatcher.h"
#include "media/DiscWriters.h"
#include "media/DriveInspection.h"
#include "platform/ArchiveMarks.h"
#include "platform/FileAttributes.h"
#include "zip/SplitNaming.h"
#include "zip/ZipEngine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint64_t kMinSplitSize = 1024;
constexpr uint64_t kMaxSplitSize = 4294934527ull;
constexpr uint64_t kFourGigabytes = 4294967295ull;

std::string SystemTempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

// Room the new archive is given beside the previous one on top of the
// backup size: the engine stops at 1,048,576 bytes free, and headers and
// the directory take some more.
constexpr uint64_t kReplacementMargin = 2u << 20;

// The reason a run fails before zipping because there is nothing to back
// up: nothing selected, or every selected folder and file missing (an
// unmounted disk, a mistyped Source). Empty when something is there.
std::string NothingToBackUpReason(const CQuorvalenDoc& doc)
{
    std::vector<std::string> missing;
    bool anyPresent = false;
    for (const StringList* list : {&doc.IncludedFolders, &doc.IncludedFiles}) {
        for (const std::string& path : *list) {
            if (path.empty())
                continue;
            if (PathExists(path))
                anyPresent = true;
            else
                missing.push_back(path);
        }
    }
    if (anyPresent)
        return {};
    if (missing.empty())
        return "No folders or files are selected for the backup.";
    std::string names;
    for (const std::string& path : missing)
        names += (names.empty() ? "" : ", ") + path;
    return (missing.size() == 1 ? "The folder or file to back up does not exist: "
                                 : "None of the folders and files to back up exists: ") +
           names;
}

const char* TrueFalse(bool value)
{
    return value ? "True" : "False";
}

std::string Bytes(int64_t value)
{
    return FormatCount(value);
}

// The recorder that binds the progress window to the job: the selection
// rules, the job's lists and the report.
class JobRecorder final : public IProgressRecorder {
public:
    explicit JobRecorder(CQuorvalenDoc& doc) : m_doc(doc) {}

    // The rules are a snapshot taken once the temporary folders and the
    // destination are known.
    const SelectionRules& TakeRules()
    {
        m_rules = std::make_unique<SelectionRules>(m_doc);
        return *m_rules;
    }

    int SelectForBackup(const ZipEntryInfo& entry) override
    {
        if (!m_rules)
            TakeRules();
        uint32_t attributes = entry.attributes & ~kAttributeArchive;
        if (!m_rules->NeedsArchiveAttribute() || ProcessArchiveMarks().IsMarked(entry.sourcePath))
            attributes |= kAttributeArchive;
        JobDate modified;
        if (entry.modifiedValid && m_rules->NeedsModifiedDate())
            modified = JobDate::FromLocalTime(static_cast<std::time_t>(entry.modifiedTime));
        return m_rules->SelectionDecision(entry.sourcePath, true, static_cast<int64_t>(entry.size),
                                          attributes, modified);
    }

    std::string RestoreLocationComment(const ZipEntryInfo& entry) override
    {
        // The base folder the stored name is relative to, then the path in
        // the form that finds the same special folder on another computer.
        std::string base = entry.sourcePath;
        const std::string& stored = entry.storedName;
        if (base.size() >= stored.size() &&
            base.compare(base.size() - stored.size(), stored.size(), stored) == 0)
            base.erase(base.size() - stored.size());
        return base + FoldSpecialFolder(entry.sourcePath);
    }

    void AddToArchiveBitList(const std::string& sourcePath) override
    {
        m_doc.ArchiveBitList.push_back(sourcePath);
    }

    void RemoveFromArchiveBitList(const std::string& sourcePath) override
    {
        auto& list = m_doc.ArchiveBitList;
        // Nearly always the last one added.
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (*it == sourcePath) {
                list.erase(std::next(it).base());
                return;
            }
        }
    }

    void AddProcessedLine(const ProgressEntry& entry, int operation) override
    {
        ReportEntry line = ToReportEntry(entry, operation);
        // The engine knows nothing of archive marks; a file shown with its
        // attributes shows "A" when it changed since its last backup. The
        // marks are cleared only after zipping, so they still tell.
        const bool listed = m_doc.m_Options.m_nReportType >= ReportType::FullReport &&
                            line.statusText.empty();
        if (listed && operation == xcoZipping && !entry.info.sourcePath.empty() &&
            ProcessArchiveMarks().IsMarked(entry.info.sourcePath))
            line.attributes |= kAttributeArchive;
        ::AddProcessedLine(m_doc, line, false);
    }

    void AddErrorLine(const ProgressEntry& entry, const std::string& text, int operation) override
    {
        ::AddSkippedLine(m_doc, NameFor(entry, operation), entry.info.attributes, text, operation,
                         true);
    }

    void AddSkippedLine(const ProgressEntry& entry, const std::string& text, int operation) override
    {
        ::AddSkippedLine(m_doc, NameFor(entry, operation), entry.info.attributes, text, operation,
                         false);
        m_doc.SkippedLines.push_back(NameFor(entry, operation));
    }

    int ReportType() const override { return static_cast<int>(m_doc.m_Options.m_nReportType); }

    void RefreshViews() override { m_doc.UpdateAllViews(JobChange::RunResults); }

private:
    static const std::string& NameFor(const ProgressEntry& entry, int operation)
    {
        return operation == xcoZipping && !entry.info.sourcePath.empty() ? entry.info.sourcePath
                                                                           : entry.info.storedName;
    }

    static ReportEntry ToReportEntry(const ProgressEntry& entry, int operation)
    {
        ReportEntry line;
        line.groupingPath = NameFor(entry, operation);
        line.attributes = entry.info.attributes;
        line.size = static_cast<int64_t>(entry.info.size);
        line.lastWrite = static_cast<std::time_t>(entry.info.modifiedTime);
        line.statusText = entry.statusText;
        return line;
    }

    CQuorvalenDoc& m_doc;
    std::unique_ptr<SelectionRules> m_rules;
};

// The window as the walks and the archive-mark reset see it.
class WalkProgress final : public IWalkProgress {
public:
    explicit WalkProgress(CProgressDialog& progress) : m_progress(progress) {}
    bool Step() override { return m_progress.Step(); }
    void ShowItem(const std::string& path) override { m_progress.SetItem(path); }

private:
    CProgressDialog& m_progress;
};

class ResetProgress final : public IArchiveResetProgress {
public:
    explicit ResetProgress(CProgressDialog& progress) : m_progress(progress) {}
    bool Canceled() override { return m_progress.Pump(); }
    void SetStatusId(int stringId) override { m_progress.SetStatusId(stringId); }
    void OnResetArchive(const std::string& fileName, int total, int processed, int percent) override
    {
        m_progress.OnResetArchive(ResetArchiveEvent{fileName, total, processed, percent});
    }

private:
    CProgressDialog& m_progress;
};

// One backup run's state (the table of run state).
class BackupRun {
public:
    BackupRun(RunContext& run, CQuorvalenDoc& doc)
        : m_run(run), m_doc(doc), m_engine(run.engine), m_recorder(doc),
          m_progress(run, m_recorder, doc.m_RunCounters), m_disks(run)
    {
        m_progress.SetDiskRequestHandler(&m_disks);
    }

    BackupRunResult Run();

private:
    bool Prepare();
    bool PrepareDestination();
    bool PrepareBurning();
    bool AskForFirstDisc();
    void AskBurningSpaceQuestions(uint64_t backupSize);
    void BurnLastPiece();
    void BurnReport();
    bool SetUpEngine();
    void AddReportHeader();
    void HandOverSelection();
    void AskSpaceQuestions();
    void PrepareWritePath();
    void Zip();
    void AfterZip();
    void GiveStandardNames();
    void Verify();
    void JudgeVerification();
    void FinishReplacement();
    void Fail(const std::string& text);
    void WriteReport();
    void SendEmail();
    BackupMailOutcome MailOutcome() const;
    std::string FinalStatus() const;
    bool WillSplit() const;
    bool Canceled() { return m_progress.Pump(); }
    bool Failed() const { return !m_failure.empty() || !ZipResultSucceeded(m_result); }
    std::string FailureText() const
    {
        return m_failure.empty() ? XzErrorText(0, m_result, m_engine) : m_failure;
    }
    // Step 30: nothing of the run stays armed; the engine outlives the window.
    void Stop()
    {
        m_run.disc.state.activeBurnMethod = 0;
        m_run.disc.state.activeBurnRoot.clear();
        m_engine.SetEventHandler(nullptr);
    }

    RunContext& m_run;
    CQuorvalenDoc& m_doc;
    ZipEngine& m_engine;
    JobRecorder m_recorder;
    CProgressDialog m_progress;
    CDiskRequestHandler m_disks;

    std::string m_destination;
    std::string m_finalLocation;
    // A disc is burned: the archive is made in the CD burning folder (the
    // destination) and burned to the final location piece by piece.
    bool m_burning = false;
    // The disc's free space when it was asked for (the final free space).
    uint64_t m_finalFree = 0;
    bool m_reportBurned = false;
    // The pieces the engine wrote (the piece count after zipping).
    int m_pieces = -1;
    // Where the engine writes the archive: the destination, or a staging
    // folder beside it (ArchiveReplacement) until the new archive is
    // complete.
    std::string m_writePath;
    ExistingArchiveResult m_existing = ExistingArchiveResult::None;
    std::optional<ArchiveReplacement> m_replacement;
    // A failure the run found itself (nothing to back up, the new archive
    // kept from replacing the old one); empty when none.
    std::string m_failure;
    uint64_t m_destinationFree = 0;
    bool m_destinationRemovable = false;
    bool m_destinationFat = false;
    std::string m_fileSystem;
    bool m_tempFile = false;
    int m_result = 0;
    bool m_verified = false;
    // The archive was tested (and m_verified says how that went).
    bool m_tested = false;
    bool m_verifyCanceled = false;
    std::time_t m_start = 0;
    std::chrono::steady_clock::time_point m_startClock;
    std::string m_reportPath;
};

BackupRunResult BackupRun::Run()
{
    BackupRunResult outcome;
    m_progress.SetMode(CProgressDialog::Mode::Backup);
    if (!Prepare()) {
        Stop();
        outcome.archivePath = m_destination;
        outcome.canceled = true;
        return outcome;
    }
    HandOverSelection();
    m_failure = NothingToBackUpReason(m_doc);
    if (!m_failure.empty())
        LogMessage("DoBackup: %s", m_failure.c_str());
    else
        AskSpaceQuestions();

    const RunCounters& c = m_doc.m_RunCounters;
    LogMessage("Backup initial calculation");
    LogMessage("    Folders %s Include %s Exclude %s",
               FormatCount(int64_t(c.FoldersIncluded) + c.FoldersExcluded).c_str(),
               FormatCount(c.FoldersIncluded).c_str(), FormatCount(c.FoldersExcluded).c_str());
    LogMessage("    Files %s Include %s Exclude %s", FormatCount(c.FilesTotal).c_str(),
               FormatCount(c.FilesIncluded).c_str(), FormatCount(c.FilesExcluded).c_str());
    LogMessage("    Bytes %s Include %s Exclude %s", FormatCount(c.BytesTotal).c_str(),
               FormatCount(c.BytesIncluded).c_str(), FormatCount(c.BytesExcluded).c_str());
    m_doc.m_RunCounters.FilesExpected = c.FilesTotal;
    m_doc.UpdateAllViews(JobChange::RunResults);
    m_progress.SetStatus("Building Backup File List");

    if (m_failure.empty() && !Canceled())
        PrepareWritePath();
    if (m_failure.empty() && !Canceled())
        Zip();
    AfterZip();
    Verify();
    JudgeVerification();
    FinishReplacement();
    WriteReport();
    SendEmail();
    // The burned report stays on the disc; its copy here goes after the
    // e-mail that attaches it. A report that could not be burned stays in
    // the CD burning folder.
    if (m_reportBurned && g_bDeleteTempFiles) {
        ::unlink(m_reportPath.c_str());
        m_reportPath = BackupReportFilePath(m_finalLocation);
    }

    outcome.finalStatus = FinalStatus();
    FinishReport(m_doc, kBackupReportTitle, m_doc.GetJobName());
    Stop();
    m_progress.Finish(outcome.finalStatus);

    outcome.reachedEnd = true;
    outcome.canceled = m_progress.Canceled();
    outcome.result = m_result;
    outcome.failure = m_failure;
    outcome.verified = m_verified;
    outcome.archivePath = m_burning ? m_finalLocation : m_destination;
    outcome.reportPath = m_reportPath;
    return outcome;
}

bool BackupRun::Prepare()
{
    // Step 2: the size filter.
    if (!m_doc.ValidateSizeLimits(true))
        return false;

    // Step 3: the destination name, the report emptied.
    ResetReport(m_doc);
    m_doc.ArchiveBitList.clear();
    const JobOptions& options = m_doc.m_Options;
    m_start = std::time(nullptr);
    m_startClock = std::chrono::steady_clock::now();
    m_destination = BuildDestinationName(
        options.m_strBackupZipFile, options.m_bAddDateToFileName, options.m_bAddTimeToFileName,
        options.m_bAddBackupTypeToFileName, BackupTypeDisplayName(options.m_nBackupType), m_start);
    m_doc.CurrentZipPath = m_destination;
    m_finalLocation = m_destination;
    m_writePath = m_destination;
    LogMessage("**** Start Backup Job to: %s", m_destination.c_str());

    // Step 4: the length limit, then the job in the log.
    if (m_destination.size() >= PATH_MAX) {
        AskOrLog(m_run.frontEnd, FormatText(LoadStringId(5120).c_str(), m_destination.c_str()),
                 MB_OK | MB_ICONWARNING, 5120, IDOK);
        return false;
    }
    if (m_destination == "<Invalid Path>") {
        AskOrLogId(m_run.frontEnd, 5201, MB_OK | MB_ICONWARNING, IDOK);
        return false;
    }
    m_doc.BuildJobFileLines();
    for (const std::string& line : m_doc.JobFileLines) {
        if (!line.empty())
            LogText(MaskedJobLine(line));
    }
    LogMessage("Xceed Process Subfolders: %s", TrueFalse(m_run.settings.batchProcessSubfolders != 0));
    LogText("");

    if (!PrepareDestination())
        return false;

    // Step 9: the window starts afresh.
    m_progress.ResetForOperation();
    if (!SetUpEngine())
        return false;

    // Step 13: the engine reports to the window; its list starts empty.
    m_engine.SetEventHandler(&m_progress);
    m_engine.Options().filesToProcess.clear();
    AddReportHeader();
    return true;
}

bool BackupRun::PrepareDestination()
{
    // Step 5: a disc drive: burned through the CD burning folder, or written
    // directly; a drive no method can write stops the run.
    m_run.disc.state.activeBurnMethod =
        ResolveBurnMethod(m_run.disc, m_destination, m_run.settings.cdMethod);
    if (GetEffectiveDriveType(m_destination) == kDriveCdRom) {
        LogDiscDevices(m_run.disc);
        const int method = m_run.disc.state.activeBurnMethod;
        if (method == 0) {
            AskOrLogId(m_run.frontEnd, 5296, MB_OK | MB_ICONWARNING, IDOK);
            return false;
        }
        if (IsBurningMethod(method)) {
            if (!PrepareBurning())
                return false;
        } else {
            LogMessage("Backing up to Non-Burnable CD, Method: %s, CD Path: %s",
                       GetBurnMethodName(method).c_str(), m_destination.c_str());
        }
    }

    // Step 6: the drive.
    if (!CheckDrive(m_run.disc, m_destination, m_destinationFree)) {
        LogMessage("DoBackup CheckDrive Failed.");
        return false;
    }
    m_destinationRemovable = IsRemovableOrDiscDrive(m_destination);
    m_fileSystem = GetVolumeFileSystemName(m_destination);
    m_destinationFat = m_fileSystem == "FAT" || m_fileSystem == "FAT32";

    // Step 7: the folder.
    const std::string folder = FolderOf(m_destination);
    if (!CreateFolderIfNecessary(folder, g_bShowWarnings && !m_burning ? &m_run.frontEnd : nullptr)) {
        AskOrLog(m_run.frontEnd, FormatText(LoadStringId(5160).c_str(), folder.c_str()), MB_OK | MB_ICONWARNING,
                 5160, IDOK);
        return false;
    }

    // Step 8: an archive already there, once what killed runs left is dealt
    // with (a replacement they began may still change what is there). A
    // Yes keeps it until the new archive can take its place.
    RecoverDestination(m_destination);
    if (m_burning) {
        // What an earlier burn left in the CD burning folder is no archive of
        // anyone's: the discs hold the backups.
        if (!ExistingArchiveFiles(m_destination).empty())
            DeleteArchiveFiles(m_destination);
        return true;
    }
    m_existing = AskAboutExistingArchive(m_run.frontEnd, m_destination, false);
    if (m_existing == ExistingArchiveResult::Replace)
        LogMessage("Replace Zip file %s once the new backup is complete", m_destination.c_str());
    return m_existing != ExistingArchiveResult::Stop;
}

bool BackupRun::PrepareBurning()
{
    // Step 5.1: the archive is made in the CD burning folder, at the path it
    // has below the disc's root; the final location stays on the disc.
    const std::string root = GetDriveRoot(m_destination);
    std::string onDisc = m_destination.substr(root.size());
    onDisc.erase(0, onDisc.find_first_not_of('/'));
    m_finalLocation = m_destination;
    m_destination = JoinPath(m_run.settings.cdBurning, onDisc);
    m_writePath = m_destination;
    if (m_destination.size() >= PATH_MAX) {
        AskOrLog(m_run.frontEnd, FormatText(LoadStringId(5122).c_str(), m_destination.c_str()),
                 MB_OK | MB_ICONWARNING, 5122, IDOK);
        return false;
    }

    // Step 5.2: the disc's own limits, on the path as the disc holds it.
    const std::string discPath = "/" + onDisc;
    const size_t nameLength = FileNameOf(discPath).size();
    LogMessage("CD Path Length %d, File Length %d", static_cast<int>(discPath.size()),
               static_cast<int>(nameLength));
    if (discPath.size() > 127 || nameLength > 63) {
        AskOrLog(m_run.frontEnd, FormatText(LoadStringId(5121).c_str(), m_finalLocation.c_str()),
                 MB_OK | MB_ICONWARNING, 5121, IDOK);
        return false;
    }

    // Step 5.3: the burning folder holds whole archives: a local disk.
    const std::string& burningFolder = m_run.settings.cdBurning;
    if (GetEffectiveDriveType(burningFolder) != kDriveFixed) {
        AskOrLog(m_run.frontEnd, FormatText(LoadStringId(5108).c_str(), burningFolder.c_str()),
                 MB_OK | MB_ICONWARNING, 5108, IDOK);
        return false;
    }

    // Step 5.4: the disc being burned.
    DiscState& disc = m_run.disc.state;
    disc.activeBurnRoot = root;
    LogMessage("Backing up to Burnable CD, Method: %s, CD Path: %s, Temp CD Folder: %s",
               GetBurnMethodName(disc.activeBurnMethod).c_str(), root.c_str(),
               m_destination.c_str());
    if (disc.activeBurnMethod == kBurnInternal &&
        !(m_run.disc.writers && m_run.disc.writers->Internal().SetDiskFromPath(m_finalLocation))) {
        LogMessage("DoBackup: no Internal writer drive for %s", m_finalLocation.c_str());
        return false;
    }
    m_burning = true;
    m_disks.SetBurnTarget(m_finalLocation);
    return true;
}

bool BackupRun::AskForFirstDisc()
{
    // Step 12: the first disc, and the pieces as large as it takes.
    m_progress.SetStatusId(3327);
    if (g_bLoggingEnabled)
        GetDriveFreeBytes(m_run.disc, m_finalLocation, true);
    CDiscProgressWindow window(m_progress);
    DriveInfo info;
    uint64_t usable = 0;
    if (!PromptForCD(m_run.disc, 1, 5294, m_finalLocation, 0, info, usable, &window)) {
        LogMessage("User canceled backup");
        return false;
    }
    m_finalFree = info.freeBytes;
    ZipEngineOptions& engine = m_engine.Options();
    const JobOptions& options = m_doc.m_Options;
    engine.spanMultipleDisks = kSpanAlways;
    uint64_t split = usable;
    if (options.m_bSplitBackupOnHardDrive && options.m_nSplitFileSize > 0 &&
        static_cast<uint64_t>(options.m_nSplitFileSize) < split)
        split = static_cast<uint64_t>(options.m_nSplitFileSize);
    engine.splitSize = std::clamp<uint64_t>(split, kMinSplitSize, kMaxSplitSize);
    LogMessage("Writing to CD, Method %s, Split Size %s bytes",
               GetBurnMethodName(m_run.disc.state.activeBurnMethod).c_str(),
               Bytes(engine.splitSize).c_str());
    return true;
}

bool BackupRun::SetUpEngine()
{
    // Step 10: every option from scratch.
    const JobOptions& options = m_doc.m_Options;
    m_engine.ResetOptions();
    ZipEngineOptions& engine = m_engine.Options();
    engine.zipFileName = m_destination;
    engine.compressionLevel = EngineCompressionLevel(options.m_nCompressionLevel);
    engine.encryptionPassword.clear();
    if (options.m_bSplitBackupOnHardDrive) {
        engine.spanMultipleDisks = kSpanAlways;
        engine.splitSize = std::clamp<uint64_t>(
            static_cast<uint64_t>(std::max<int64_t>(options.m_nSplitFileSize, 0)), kMinSplitSize,
            kMaxSplitSize);
    } else {
        // Cut only on a removable drive, when the disk is full: each piece
        // as large as the disk in the drive allows.
        engine.spanMultipleDisks = kSpanRemovableOnly;
        engine.splitSize = m_destinationRemovable
                               ? std::clamp<uint64_t>(m_destinationFree, kMinSplitSize, kMaxSplitSize)
                               : 0;
    }
    engine.useTempFile = false;
    engine.tempFolder = SystemTempFolder();
    engine.processSubfolders = m_run.settings.batchProcessSubfolders != 0;
    engine.preservePaths = true;
    engine.filesToProcess.clear();

    // Step 11: the password.
    if (options.m_bUsePassword) {
        std::string password = options.m_strPassword;
        if (password.empty()) {
            // Nobody to ask in an automated run: the run stops as a Cancel does.
            if (!g_bShowWarnings)
                return false;
            const PasswordAnswer answer = m_run.frontEnd.AskPassword({});
            if (answer.result != PasswordResult::Ok)
                return false;
            password = answer.password;
        }
        if (password.empty())
            return false;
        engine.encryptionPassword = password;
    }

    // Step 12: a disc is asked for; an archive kept in place is rewritten
    // through a temporary file and never spans.
    if (m_burning)
        return AskForFirstDisc();
    if (m_existing == ExistingArchiveResult::Keep && IsRegularFile(m_destination)) {
        LogMessage("File exists, use a temp file and do not span.");
        engine.spanMultipleDisks = kSpanNever;
        engine.useTempFile = true;
        m_tempFile = true;
    }
    return true;
}

void BackupRun::AddReportHeader()
{
    BackupReportHeader header;
    header.versionText = ProgramVersionText();
    header.start = m_start;
    header.destination = m_finalLocation;
    header.destinationFileSystem = m_fileSystem;
    header.destinationFreeSpace = static_cast<int64_t>(m_destinationFree);
    if (m_burning) {
        header.destinationFileSystem = GetVolumeFileSystemName(m_finalLocation);
        header.destinationFreeSpace = static_cast<int64_t>(m_finalFree);
        header.tempFile = m_destination;
        header.tempFileSystem = m_fileSystem;
        header.tempFreeSpace = static_cast<int64_t>(m_destinationFree);
    }
    AddBackupReportHeader(m_doc, header);
}

void BackupRun::HandOverSelection()
{
    // Step 15: the counters of this run start at zero.
    m_progress.ResetForOperation();
    m_progress.SetStatus("Calculating File Sizes");
    m_doc.UpdateAllViews(JobChange::RunResults);
    m_doc.SaveRunCounters();
    m_doc.ResetRunCounters();
    BuildTemporaryFolders(m_doc);
    LogMessage("Initial Calculate Backup Size - Batch Process Subfolders: %s",
               TrueFalse(m_run.settings.batchProcessSubfolders != 0));

    // Step 16: the backup walk, with the same rules the engine's events use.
    const SelectionRules& rules = m_recorder.TakeRules();
    WalkProgress walkProgress(m_progress);
    ZipEngineFileList files(m_engine);
    BackupWalk(m_doc, rules, files, m_run.settings.batchProcessSubfolders != 0, &walkProgress);
}

bool BackupRun::WillSplit() const
{
    const int mode = m_engine.Options().spanMultipleDisks;
    return mode == kSpanAlways || (mode == kSpanRemovableOnly && m_destinationRemovable);
}

void BackupRun::AskSpaceQuestions()
{
    // Step 17: the figures.
    const uint64_t backupSize =
        static_cast<uint64_t>(std::max<int64_t>(m_doc.m_RunCounters.BytesIncluded, 0));
    LogMessage("**** Checking Disk space     Backup Size: %15s", Bytes(backupSize).c_str());
    LogMessage("     Final Location    Free Space: %15s Removable? %s (%s)",
               Bytes(m_burning ? m_finalFree : m_destinationFree).c_str(),
               TrueFalse(m_burning ? IsRemovableOrDiscDrive(m_finalLocation) : m_destinationRemovable),
               m_finalLocation.c_str());
    if (m_burning)
        LogMessage("     Temp Location     Free Space: %15s (%s)", Bytes(m_destinationFree).c_str(),
                   m_destination.c_str());
    LogMessage("     Xceed Split       Split Size: %15s Split: %s",
               Bytes(m_engine.Options().splitSize).c_str(), TrueFalse(WillSplit()));
    if (m_burning) {
        AskBurningSpaceQuestions(backupSize);
        return;
    }

    // Step 18: not enough room (an automated run goes on and lets the
    // engine find out). An archive about to be replaced counts as room: it
    // goes first when both do not fit.
    const uint64_t room = m_destinationFree + (m_existing == ExistingArchiveResult::Replace
                                                   ? ArchiveSetSize(m_destination)
                                                   : 0);
    if (backupSize >= room && !(m_destinationRemovable && WillSplit())) {
        const std::string text =
            FormatText(LoadStringId(5143).c_str(), FormatSize(backupSize).c_str(),
                       FormatSize(room).c_str());
        if (AskOrLog(m_run.frontEnd, text, MB_YESNO | MB_ICONQUESTION, 5143, IDYES) != IDYES)
            m_progress.SetCanceled();
    }

    // Step 19: a FAT drive takes no file over 4 gigabytes.
    if (!Canceled() && m_destinationFat && m_destinationFree > kFourGigabytes &&
        backupSize > kFourGigabytes && !WillSplit() && !m_tempFile) {
        const int answer = AskOrLogId(m_run.frontEnd, 5107, MB_YESNOCANCEL | MB_ICONQUESTION, IDNO);
        if (answer == IDYES) {
            m_engine.Options().spanMultipleDisks = kSpanAlways;
            m_engine.Options().splitSize = kMaxSplitSize;
        } else if (answer == IDCANCEL) {
            m_progress.SetCanceled();
        }
    }
}

void BackupRun::AskBurningSpaceQuestions(uint64_t backupSize)
{
    // Step 18.2: each piece is made in the CD burning folder before it is
    // burned; pieces too large for that drive may be made smaller.
    ZipEngineOptions& engine = m_engine.Options();
    if (WillSplit()) {
        const uint64_t piece = std::min<uint64_t>(backupSize, engine.splitSize);
        if (piece < m_destinationFree)
            return;
        const std::string text = FormatText(
            LoadStringId(5144).c_str(), FormatSize(backupSize).c_str(),
            FormatSize(engine.splitSize).c_str(), FormatSize(m_destinationFree).c_str());
        const int answer = AskOrLog(m_run.frontEnd, text, MB_YESNOCANCEL | MB_ICONQUESTION, 5144, IDYES);
        if (answer == IDYES) {
            // Below a megabyte free the pieces stay as small as allowed.
            const uint64_t room = m_destinationFree > (1u << 20) ? m_destinationFree - (1u << 20) : 0;
            engine.splitSize = std::clamp<uint64_t>(room, kMinSplitSize, kMaxSplitSize);
            LogMessage("Split Size reduced to %s bytes", Bytes(engine.splitSize).c_str());
        } else if (answer == IDCANCEL) {
            m_progress.SetCanceled();
        }
        return;
    }
    // Step 18.3: the whole archive goes through the CD burning folder.
    if (backupSize < std::min(m_finalFree, m_destinationFree))
        return;
    const bool discSmaller = m_finalFree <= m_destinationFree;
    const int id = discSmaller ? 5143 : 5145;
    const std::string text =
        FormatText(LoadStringId(id).c_str(), FormatSize(backupSize).c_str(),
                   FormatSize(discSmaller ? m_finalFree : m_destinationFree).c_str());
    if (AskOrLog(m_run.frontEnd, text, MB_YESNO | MB_ICONQUESTION, id, IDYES) != IDYES)
        m_progress.SetCanceled();
}

void BackupRun::PrepareWritePath()
{
    // An archive to be replaced stays until the new one is complete; a new
    // split set on a fixed drive is put together beside the destination
    // too, so that no piece of an unfinished set ever carries a set's name.
    // Only when the destination may not hold both the old archive and the
    // new one does the old one go first, and the log says why. (A new
    // archive that fits beside the old one on a removable disk needs no
    // second disk: its one piece is staged like any other.)
    // Burned pieces leave the CD burning folder as they are finished; the
    // discs are where the backup ends up.
    if (m_burning)
        return;
    const bool replacing = m_existing == ExistingArchiveResult::Replace;
    const uint64_t backupSize =
        static_cast<uint64_t>(std::max<int64_t>(m_doc.m_RunCounters.BytesIncluded, 0));
    const bool holdsBoth = backupSize + kReplacementMargin <= m_destinationFree;
    if (replacing && !holdsBoth) {
        LogMessage("The destination cannot hold both the previous and the new backup (free space "
                   "%s bytes, backup size %s bytes), so the previous backup %s is deleted before "
                   "the new one is written.",
                   Bytes(m_destinationFree).c_str(), Bytes(backupSize).c_str(),
                   m_destination.c_str());
        DeleteArchiveFiles(m_destination);
    }
    const bool stage = (replacing && holdsBoth) || (WillSplit() && !m_destinationRemovable);
    if (!stage)
        return;

    m_replacement.emplace(m_destination);
    if (!m_replacement->Begin()) {
        LogMessage("Unable to create a temporary folder beside %s: %s", m_destination.c_str(),
                   std::strerror(errno));
        Fail(XzErrorText(0, xerCantWriteTempFile, FolderOf(m_destination)));
        m_replacement.reset();
        return;
    }
    m_writePath = m_replacement->StagedPath();
    m_engine.Options().zipFileName = m_writePath;
    LogMessage("Writing the new backup to %s; it takes its place at %s once it is complete",
               m_writePath.c_str(), m_destination.c_str());
}

void BackupRun::Fail(const std::string& text)
{
    if (m_failure.empty())
        m_failure = text;
}

void BackupRun::Zip()
{
    // Step 21. The walk's counts stay as the expected total; the engine's
    // events count what really goes in.
    m_doc.ArchiveBitList.clear();
    const int32_t expected = m_doc.m_RunCounters.FilesExpected;
    m_doc.ResetRunCounters();
    m_doc.m_RunCounters.FilesExpected = expected;
    m_progress.ResetForOperation();
    m_progress.SetDestinationFlags(m_destinationFat, m_destinationRemovable);
    m_disks.Reset();
    m_run.state.ResetForOperation();
    LogMessage("Span Multiple Disks: %d Split Size %s", m_engine.Options().spanMultipleDisks,
               Bytes(m_engine.Options().splitSize).c_str());
    m_result = m_engine.Zip();
    m_pieces = m_run.state.pieceCount;
    // Texts name the archive where it belongs, not where it was staged.
    m_engine.Options().zipFileName = m_destination;
    if (m_run.state.xzErrorOverride != 0)
        m_result = m_run.state.xzErrorOverride;
    if (m_result == xerUserAborted || m_result == xerUserAbortedDisk)
        m_progress.SetCanceled();
    m_doc.SaveRunCounters();
    m_doc.UpdateAllViews(JobChange::RunResults);
}

void BackupRun::BurnLastPiece()
{
    // Step 22: the last piece (the whole archive when it has one) goes to
    // the disc under the archive's name.
    if (!m_burning || m_progress.Canceled() || !m_failure.empty() || !ZipResultSucceeded(m_result) ||
        m_result == xerNothingToDo)
        return;
    const int pieces = std::max(m_pieces, 1);
    std::string last = LastPieceName(m_writePath, pieces);
    CDiscProgressWindow window(m_progress);
    if (!BurnToDisc(m_run, last, DiscPieceName(m_writePath, pieces, true), m_finalLocation,
                    &window))
        m_result = xerBurnFailed;
    if (g_bDeleteTempFiles)
        ::unlink(last.c_str());
}

void BackupRun::GiveStandardNames()
{
    StandardNamingOutcome outcome;
    RenameXceedToStandard(m_writePath, m_run.state.pieceCount, &outcome);
    if (!outcome.attempted)
        return;
    LogMessage("RenameXceedToStandard %s", m_writePath.c_str());
    if (outcome.failedStep == 1)
        LogMessage("RenameXceedToStandard Rename .zip to .z01 Failed: %s", std::strerror(outcome.error));
    else if (outcome.failedStep == 2)
        LogMessage("RenameXceedToStandard Rename .z0x to .zip failed: %s", std::strerror(outcome.error));
    if (outcome.failedStep != 0)
        LogMessage("    %s to %s", outcome.from.c_str(), outcome.to.c_str());
}

void BackupRun::AfterZip()
{
    BurnLastPiece();
    const bool canceled = m_progress.Canceled();
    const bool zipped = m_failure.empty();
    // Step 23: standard names for split pieces.
    if (zipped && !canceled && ZipResultSucceeded(m_result) && m_run.state.pieceCount > 1)
        GiveStandardNames();

    // Step 24: the result.
    if (m_result != 0) {
        const std::string text = XzErrorText(0, m_result, m_engine);
        LogMessage("XzZip return error: %s", text.c_str());
        if (!ZipResultSucceeded(m_result) && g_bShowWarnings && m_result != xerUserAbortedDisk &&
            m_result != xerUserAborted)
            ShowUserMessage(m_run.frontEnd, text, MB_OK, 0);
    }
    const BackupType type = m_doc.m_Options.m_nBackupType;
    if (zipped && ZipResultSucceeded(m_result) && !canceled &&
        (type == BackupType::Normal || type == BackupType::Incremental)) {
        ResetProgress resetProgress(m_progress);
        ResetArchiveBits(m_doc, &resetProgress);
    }

    // Step 25: the totals.
    RunOutcome outcome;
    if (m_progress.Canceled()) {
        outcome.kind = RunOutcome::Kind::Canceled;
    } else if (Failed()) {
        outcome.kind = RunOutcome::Kind::Failed;
        outcome.errorText = FailureText();
    }
    outcome.endTime = std::time(nullptr);
    outcome.elapsedSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_startClock).count();
    AddBackupReportTotals(m_doc, outcome, static_cast<int64_t>(m_progress.CompressedSize()),
                          m_progress.CompressionRatio());
}

void BackupRun::Verify()
{
    // Step 26.
    if (!m_doc.m_Options.m_bVerifyZipFile || m_progress.Canceled() || Failed() ||
        m_result == xerNothingToDo)
        return;
    LogMessage("*** Prepare to Verify Zip File: %s", m_finalLocation.c_str());
    const std::time_t verifyStart = std::time(nullptr);
    const auto verifyClock = std::chrono::steady_clock::now();
    m_progress.ResetForOperation();
    m_progress.SetMode(CProgressDialog::Mode::Verify);
    m_progress.SetStatusId(3308);

    if (IsDiscDrive(m_finalLocation) ||
        (IsRemovableOrDiscDrive(m_finalLocation) && m_run.state.pieceCount > 1)) {
        if (m_burning)
            LoadDisc(m_run.disc, m_finalLocation);
        if (g_bShowWarnings) {
            while (ShowUserMessageId(m_run.frontEnd, 5151, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) {
                if (ConfirmCancelOperation(m_run.frontEnd))
                    return;
            }
        } else {
            LogMessage("    %s is removable, but g_bShowWarnings = FALSE", m_finalLocation.c_str());
        }
    } else {
        LogMessage("    %s is not removable or used only one disk", m_finalLocation.c_str());
    }

    // The test counts afresh; the backup's own counters come back after it.
    m_doc.ResetRunCounters();
    // A new archive that is to replace an old one is verified where it was
    // written, before it takes the old one's place; a burned one on its
    // discs.
    const std::string verifyPath = m_burning ? m_finalLocation : m_writePath;
    const bool fromDisc = ReadThroughDiscLibrary(m_run, verifyPath);
    if (!FillZipFileInfoArray(m_run, m_doc, verifyPath, g_bShowWarnings, nullptr)) {
        m_progress.SetCanceled();
    } else {
        // The test covers every entry, not the specifications just zipped.
        m_engine.Options().zipFileName = fromDisc ? DiscCopyPath(m_run, verifyPath) : verifyPath;
        if (fromDisc)
            m_disks.SetDiscSource(verifyPath);
        m_engine.Options().filesToProcess.clear();
        RunCounters& c = m_doc.m_RunCounters;
        bool any = false;
        for (int i = 0; i < m_doc.ZipContents.GetSize(); ++i) {
            if (m_progress.Pump())
                break;
            const CZipFileInfo& entry = *m_doc.ZipContents.GetAt(i);
            any = true;
            if (entry.IsFolder())
                ++c.FoldersIncluded;
            else
                ++c.FilesTotal;
            c.BytesTotal += static_cast<int64_t>(entry.m_nSize);
        }
        if (any && !m_progress.Canceled()) {
            m_run.state.pieceCount = -1;
            m_disks.Reset();
            m_run.state.xzErrorOverride = 0;
            const int test = m_engine.TestZipFile();
            m_tested = true;
            m_verified = test == 0 && m_run.state.xzErrorOverride == 0;
            if (!m_verified)
                LogMessage("TestZipFile return error: %s",
                           XzErrorText(0, m_run.state.xzErrorOverride ? m_run.state.xzErrorOverride : test, m_engine)
                               .c_str());
        }
        m_engine.Options().zipFileName = m_finalLocation;
        m_disks.SetDiscSource({});
    }
    if (fromDisc)
        RemoveDiscCopies(m_run);

    RunOutcome outcome;
    outcome.kind = m_progress.Canceled() ? RunOutcome::Kind::Canceled : RunOutcome::Kind::Completed;
    outcome.endTime = std::time(nullptr);
    outcome.elapsedSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - verifyClock).count();
    AddBackupVerifyLines(m_doc, verifyStart, outcome, m_doc.m_RunCounters);
    m_doc.RestoreRunCounters();
}

void BackupRun::JudgeVerification()
{
    // A test that found damage fails the run: the archive cannot be
    // trusted, and a new one that was to replace an old one does not.
    if (!m_tested || m_verified)
        return;
    const bool replacing = m_replacement && m_existing == ExistingArchiveResult::Replace;
    if (replacing) {
        LogMessage("The new backup failed verification; it is deleted and %s is kept.",
                   m_destination.c_str());
        Fail(FormatText("The new backup failed verification, so the previous backup %s was kept.",
                        m_destination.c_str()));
    } else {
        Fail(FormatText("The backup file %s failed verification.", m_destination.c_str()));
    }
    AddReportLineId(m_doc, 3224, m_failure, true);
}

void BackupRun::FinishReplacement()
{
    if (!m_replacement)
        return;
    // A new archive replaces an old one only when it verified, if the job
    // verifies; a set with nothing before it is moved into place either
    // way, as an archive written in place would stay.
    const bool replacing = m_existing == ExistingArchiveResult::Replace;
    const bool written = !m_progress.Canceled() && ZipResultSucceeded(m_result) &&
                         m_result != xerNothingToDo;
    const bool verifyFailed = m_tested && !m_verified;
    const bool keep = written && (m_failure.empty() || (!replacing && verifyFailed));
    if (!keep) {
        if (replacing)
            LogMessage("No new backup takes the place of %s; it is kept as it was.",
                       m_destination.c_str());
        m_replacement->Discard();
        m_replacement.reset();
        return;
    }
    if (!m_replacement->Commit()) {
        Fail(m_replacement->MoveBegun()
                 ? FormatText("The new backup could not be moved to %s; the next backup to it "
                              "finishes the move.",
                              m_destination.c_str())
                 : FormatText("The new backup could not be moved to %s, so what was there is kept.",
                              m_destination.c_str()));
        AddReportLineId(m_doc, 3224, m_failure, true);
    }
    m_replacement.reset();
}

void BackupRun::WriteReport()
{
    // Step 27: next to the archive; an OverwriteZip run starts the file afresh.
    m_reportPath = BackupReportFilePath(m_destination);
    if (g_bOverwriteZip || m_burning)
        ::unlink(m_reportPath.c_str());
    if (m_burning && !m_progress.Canceled() && !Failed())
        LoadDisc(m_run.disc, m_finalLocation);
    if (!WriteReportFile(m_doc, m_reportPath, nullptr))
        m_reportPath.clear();
    BurnReport();
}

void BackupRun::BurnReport()
{
    // The report goes beside the last piece on the disc.
    if (!m_burning || m_progress.Canceled() || Failed())
        return;
    const std::string local = BackupReportFilePath(m_destination);
    if (!IsRegularFile(local)) {
        LogMessage("Burning report failed, file does not exist: %s", local.c_str());
        return;
    }
    const std::string onDisc = BackupReportFilePath(m_finalLocation);
    std::error_code code;
    const uint64_t size = std::filesystem::file_size(local, code);
    if (GetDriveFreeBytes(m_run.disc, onDisc, true) <= size) {
        LogMessage("Unable to write report file - not enough disk space: %s", onDisc.c_str());
        return;
    }
    // The verification may have left another disc of the set in the drive.
    if (m_tested && m_pieces > 1 && !AskForDiscHolding(m_run, m_finalLocation)) {
        LogMessage("Burning report failed, the disc in the drive does not hold %s",
                   m_finalLocation.c_str());
        return;
    }
    std::string burned = local;
    CDiscProgressWindow window(m_progress);
    m_reportBurned = BurnToDisc(m_run, burned, FileNameOf(onDisc), m_finalLocation, &window);
}

void BackupRun::SendEmail()
{
    // Step 28.
    const JobOptions& options = m_doc.m_Options;
    if (!options.m_bSendConfirmationEmail)
        return;
    m_progress.SetStatusId(3346);
    m_progress.Sink().ShowFilePercent(0);
    m_progress.Sink().ShowSecondaryPercent(0);
    m_progress.Sink().ShowOverall(0, 0);
    SendBackupConfirmation(m_doc, m_run.settings, MailOutcome(), m_reportPath);
}

BackupMailOutcome BackupRun::MailOutcome() const
{
    // As the run will end: the same tests as its result and final status.
    if (m_progress.Canceled())
        return BackupMailOutcome::Canceled;
    if (Failed())
        return BackupMailOutcome::Failed;
    return BackupMailOutcome::Completed;
}

std::string BackupRun::FinalStatus() const
{
    // Step 29.
    if (m_progress.Canceled())
        return LoadStringId(3319);
    if (Failed())
        return FormatText("Operation Failed!\n%s\nTo see detailed information click the Report "
                          "button.",
                          FailureText().c_str());
    if (m_verified)
        return LoadStringId(3316);
    return "Warning!\nThe backup file was not verified.\nTo see detailed information click the "
           "Report button.";
}

} // namespace

bool BackupRunResult::Succeeded() const
{
    return reachedEnd && !canceled && ZipResultSucceeded(result) && failure.empty();
}

std::string MaskedJobLine(const std::string& line)
{
    // "Password = secret": the key, the separator, then stars for the value.
    static const std::string key = "Password";
    if (line.compare(0, key.size(), key) != 0)
        return line;
    const size_t equals = line.find('=', key.size());
    if (equals == std::string::npos ||
        line.find_first_not_of(' ', key.size()) != equals)
        return line;
    const size_t value = line.find_first_not_of(' ', equals + 1);
    if (value == std::string::npos)
        return line;
    return line.substr(0, value) + "********";
}

BackupRunResult DoBackup(RunContext& run, CQuorvalenDoc& doc)
{
    BackupRun backup(run, doc);
    return backup.Run();
}
