#pragma once
// The walks over a job's selection: the counting walk that measures what a
// job would back up, the Calculate run that reports it, and the backup walk
// that hands the selection to the Zip engine as file patterns.
//
// Each file is counted and handed over once. Where one root folder lies in
// another root's tree (included /data, excluded /data/tmp, included
// /data/tmp/keep), the outer walk already reaches the inner root, so the inner
// one is not walked again (WalkRootFolders); and an explicitly included file
// that a folder walk already met is not counted or handed over a second time.

#include "engine/selection/Selection.h"
#include "job/QuorvalenDoc.h"

#include <memory>
#include <string>
#include <vector>

class ZipEngine;

// What a walk reports while it works. The progress window implements it (its
// step message 0x800C); automated runs may pass nullptr.
class IWalkProgress {
public:
    virtual ~IWalkProgress() = default;
    // One step of a walk, before each directory entry and between roots:
    // refresh the display and process pending input. Returns true once the
    // run is cancelled (and on every later call).
    virtual bool Step() = 0;
    // The folder the walk is entering.
    virtual void ShowItem(const std::string& /*path*/) {}
};

// The Calculate run's window: a walk progress with a status line and an end.
class ICalculateProgress : public IWalkProgress {
public:
    // "Calculating File Sizes" while counting.
    virtual void ShowStatus(const std::string& /*text*/) {}
    // The run ended with `status` (3316 or 3319). A window stays open until
    // the user closes it or opens the report.
    virtual void ShowFinished(const std::string& /*status*/) {}
};

// Receives the backup walk's file patterns: "folder/*" for a folder
// (recursive when the engine processes subfolders) or a single file's path.
class IBackupFileList {
public:
    virtual ~IBackupFileList() = default;
    virtual void AddFileSpec(const std::string& spec) = 0;
};

// The Zip engine's list of files to process (ZipEngineOptions::filesToProcess).
class ZipEngineFileList final : public IBackupFileList {
public:
    explicit ZipEngineFileList(ZipEngine& engine) : m_engine(engine) {}
    void AddFileSpec(const std::string& spec) override;

private:
    ZipEngine& m_engine;
};

// One walk over a job: counts into doc.m_RunCounters and, when asked, adds
// report lines to the job. Uses the rules given (one snapshot per run).
class CSelectionWalk {
public:
    CSelectionWalk(CQuorvalenDoc& doc, const SelectionRules& rules, IWalkProgress* progress);
    ~CSelectionWalk();
    CSelectionWalk(const CSelectionWalk&) = delete;
    CSelectionWalk& operator=(const CSelectionWalk&) = delete;

    // The root folders to walk: `roots` (RootIncludedFolders) without those
    // that another root's walk reaches (a real folder chain below it, no
    // symbolic link on the way). Order kept.
    static std::vector<std::string> WalkRootFolders(const std::vector<std::string>& roots);

    // Files the walk should note when it meets them (ExtraIncludedFiles), so
    // that they are not counted or handed over again afterwards.
    void SetExtraFiles(const std::vector<std::string>& extras);
    bool WasMet(const std::string& extraFile) const;

    // The counting walk of `folder`. Files in an included folder pass the
    // per-file test (explicit flag on); files in a folder that is not
    // included count as excluded when `recurse` is on, and are ignored when
    // it is off. With `listFiles`, report lines as the report type asks. A
    // missing folder is logged and counts nothing. Symbolic links are
    // counted as files and never entered.
    void CalculateBackupFolderSize(const std::string& folder, bool listFiles, bool recurse);

    // Counts every file matching `spec` (a path; "*" and "?" in its last
    // component match names) as included, without further tests; then one
    // progress step.
    void CountSingleFile(const std::string& spec, bool listFiles);

    // The backup walk's hand-over of one root folder: "folder/*" when the
    // folder is included, measured with CalculateBackupFolderSize; without
    // batch processing every subfolder gets the same treatment, so each
    // included folder at any depth gets its own pattern.
    void AddBackupFolder(const std::string& folder, IBackupFileList& files, bool batchProcessSubfolders);
    // Hands one pattern over; one of the platform's path limit or
    // longer is logged and skipped.
    void AddFileToBackup(const std::string& spec, IBackupFileList& files);

    // One progress step; true when the run is cancelled.
    bool Step();
    bool Canceled() const { return m_canceled; }

private:
    struct State;
    void WalkFolder(std::string& path, bool listFiles, bool recurse);
    void HandOverFolder(std::string& path, IBackupFileList& files, bool batchProcessSubfolders);

    CQuorvalenDoc& m_doc;
    const SelectionRules& m_rules;
    IWalkProgress* m_progress;
    bool m_canceled = false;
    std::unique_ptr<State> m_state;
};

// The Calculate run: checks the size limits (false, and message 5139 when
// warnings may be shown, when they are broken), then counts the job's roots
// and extra files, fills the Calculate report (title 3157) and the run
// counters, and logs the totals. A cancelled run reports zero counts.
// Returns true when it ran. `progress` may be nullptr (no window).
bool DoCalculateBackup(CQuorvalenDoc& doc, ICalculateProgress* progress);

// The whole backup walk, one step of a backup run (after BuildTemporaryFolders):
// every walk root through AddBackupFolder, then each extra included file not
// met by a folder walk through AddFileToBackup and CountSingleFile. Counts
// into doc.m_RunCounters without report lines. Returns false when cancelled.
bool BackupWalk(CQuorvalenDoc& doc, const SelectionRules& rules, IBackupFileList& files,
                bool batchProcessSubfolders, IWalkProgress* progress);
