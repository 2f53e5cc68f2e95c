/*
 * Decides whether each archived entry is written and, for a file already on disk, whether to ask
 * before replacing it. RestoreDecision checks selection, containment in the base folder
 * (optionally walking for links) and path length. It then stats the target without following
 * links, applies the overwrite policy and marks targetExists so the caller can follow up with
 * OverwritePrompt. OverwritePrompt stats the destination again, derives its attributes and checks
 * three kinds of file in fixed order against the caller's OverwriteAnswers. AskOnce updates those
 * answers on a "to all" reply, so later entries skip the question.
 */
#include "engine/restore/RestoreDecision.h"

#include "app/Log.h"
#include "app/PathUtil.h"
#include "app/RunMode.h"
#include "app/StringTable.h"
#include "platform/FileAttributes.h"

#include <climits>
#include <sys/stat.h>

namespace {


// Field order is {restore, reason, error, targetExists}; Keep never sets targetExists, and
// RestoreDecision adds it afterwards.
RestoreVerdict Keep(int reason, bool error = false) { return {false, reason, error, false}; }
RestoreVerdict Restore() { return {true, 0, false, false}; }

// The parts of the target below its base folder, for the link test.
std::vector<std::string> PartsBelowBase(const RestoreTargetResult& target) {
    // LeavesBaseFolder checks that path starts with baseFolder before calling this; for example,
    // base "/r" and path "/r/a/b" give rest "/a/b", then parts "a" and "b".
    std::string rest = target.path.substr(target.baseFolder.size());
    std::vector<std::string> parts;
    SplitRelativeName(rest.empty() || rest[0] != '/' ? rest : rest.substr(1), parts);
    return parts;
}

bool LeavesBaseFolder(const RestoreTargetResult& target, bool lookForLinks, KnownFolders* known) {
    // A target that RestoreTarget already refused, or one with no path, counts as leaving the
    // folder, so it is refused as an archive fault.
    if (target.refusedReason != 0 || target.path.empty())
        return true;
    if (target.path.compare(0, target.baseFolder.size(), target.baseFolder) != 0)
        return true;
    // The link walk runs only when asked for, and reuses the known-folders cache for the parts
    // below the base.
    return lookForLinks && PathCrossesLink(target.baseFolder, PartsBelowBase(target), known);
}

struct DiskFile {
    bool exists = false;
    struct stat info {};
};

DiskFile StatNoFollow(const std::string& path) {
    DiskFile file;
    // lstat reports a link at the target as the link itself, not as what it points to.
    file.exists = lstat(path.c_str(), &file.info) == 0;
    return file;
}

bool EntryIsNewer(const RestoreEntryFacts& entry, const struct stat& existing) {
    // Only whole seconds of the disk time are compared. With entry 100 and disk 100 the entry is
    // not newer. An entry without a valid time is never newer, so OverwriteOlder keeps the disk
    // file.
    return entry.modifiedValid && entry.modifiedTime > static_cast<int64_t>(existing.st_mtim.tv_sec);
}

uint32_t AttributesOf(const std::string& path, const struct stat& info) {
    size_t slash = path.find_last_of('/');
    // Passes only the final name component, together with the mode.
    return AttributesFromMode(slash == std::string::npos ? path : path.substr(slash + 1), info.st_mode);
}

// One kind's remembered answer: decided (restore or keep), or ask now.
enum class Step { GoOn, Keep, Ask };

// Reads the 0/1/2 codes of OverwriteAnswers; any other value is treated like 0 and asks.
Step StepFor(int remembered) {
    if (remembered == 1)
        return Step::GoOn;
    if (remembered == 2)
        return Step::Keep;
    return Step::Ask;
}

RestoreVerdict AskOnce(int messageId, int& remembered, const std::string& destination,
                       const struct stat& existing, const RestoreEntryFacts& entry,
                       IFrontEnd* frontEnd) {
    OverwriteQuestion question;
    question.messageId = messageId;
    question.message = LoadStringId(messageId);
    question.existingPath = destination;
    question.existingSize = static_cast<uint64_t>(existing.st_size);
    question.existingTime = existing.st_mtim.tv_sec;
    question.archivedName = entry.storedName;
    question.archivedSize = entry.size;
    question.archivedTime = entry.modifiedTime;
    // With warnings off or no front end, the question is only logged, and the file is kept with
    // the file-exists reason whatever kind raised it.
    if (!g_bShowWarnings || frontEnd == nullptr) {
        LogMessage("OverwritePrompt: %s %s", question.message.c_str(), destination.c_str());
        return Keep(kReasonFileExists);
    }
    switch (frontEnd->AskOverwrite(question)) {
    case OverwriteAnswer::Yes:
        return Restore();
    case OverwriteAnswer::YesToAll:
        // Stores 1 in the caller's answer for this kind only, so later files of this kind go on to
        // the next kind's check.
        remembered = 1;
        return Restore();
    case OverwriteAnswer::No:
        return Keep(kReasonFileExists);
    case OverwriteAnswer::NoToAll:
        remembered = 2;
        return Keep(kReasonFileExists);
    case OverwriteAnswer::Cancel:
        break;
    }
    // Cancel, or any answer outside the listed ones, returns the cancel reason, which the recorder
    // turns into an abort.
    return Keep(kReasonCancelled);
}

} // namespace

RestoreVerdict RestoreDecision(const RestoreEntryFacts& entry, const RestoreTargetResult& target,
                               const RestoreSettings& settings, KnownFolders* known) {
    if (!entry.selected)
        return Keep(kReasonNotIncluded);
    // The checks run in a fixed order so the first one that fails names the reason. The link test
    // runs only when the engine has not reported the target absent.
    if (LeavesBaseFolder(target, !entry.targetAbsent, known))
        return Keep(kReasonNameLeavesFolder, true);
    // A path of exactly kMaxPath characters or more is kept.
    if (target.path.size() >= kMaxPath)
        return Keep(kReasonPathTooLong);
    // A target the engine knows is absent needs no stat.
    if (entry.targetAbsent)
        return Restore();
    DiskFile existing = StatNoFollow(target.path);
    if (!existing.exists)
        return Restore();
    // This keep is the result for any policy other than the two named below.
    RestoreVerdict verdict = Keep(kReasonFileExists);
    if (settings.overwritePolicy == OverwritePolicy::OverwriteOlder)
        verdict = EntryIsNewer(entry, existing.info) ? Restore() : Keep(kReasonDiskFileNewer);
    else if (settings.overwritePolicy == OverwritePolicy::OverwriteAll)
        verdict = Restore();
    // Set on every verdict past this point, including a keep, so the caller knows a file is there.
    verdict.targetExists = true;
    return verdict;
}

RestoreVerdict OverwritePrompt(const std::string& destination, const RestoreEntryFacts& entry,
                               OverwriteAnswers& answers, IFrontEnd* frontEnd) {
    // A destination missing at this point is simply restored.
    DiskFile existing = StatNoFollow(destination);
    if (!existing.exists)
        return Restore();
    const uint32_t attributes = AttributesOf(destination, existing.info);
    struct Kind {
        bool applies;
        // The answers are held by reference, so AskOnce's remembered answer is written back into
        // the caller's OverwriteAnswers.
        int& remembered;
        int reason;
    };
    Kind kinds[] = {
        {(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0, answers.hiddenOrSystem,
         kReasonHiddenOrSystem},
        {(attributes & FILE_ATTRIBUTE_READONLY) != 0, answers.readOnly, kReasonReadOnly},
        {true, answers.existing, kReasonFileExists},
    };
    // A hidden read-only file with "yes to all" for hidden files goes on to the read-only check.
    // The last kind always applies, so Restore is reached only when every applicable kind had "yes
    // to all".
    for (Kind& kind : kinds) {
        if (!kind.applies)
            continue;
        switch (StepFor(kind.remembered)) {
        case Step::GoOn:
            continue;
        case Step::Keep:
            return Keep(kind.reason);
        case Step::Ask:
            // The kind's reason also serves as the question's message id.
            return AskOnce(kind.reason, kind.remembered, destination, existing.info, entry, frontEnd);
        }
    }
    return Restore();
}
