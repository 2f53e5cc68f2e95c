/*
 * Decides where each archive entry is restored and refuses names that would lead out of their
 * folder. RestoreTarget splits the entry's comment at its first '%' into a base folder and a
 * special-folder form. It then tries SmartRestore, the original location and the restore folder,
 * in that order. Each branch splits a name with SplitRelativeName and joins the parts with
 * JoinRestorePath; a name that fails the split gives a refusal instead of a path. PathCrossesLink
 * separately checks folders already on disk, and its KnownFolders cache can be shared across the
 * calls of one restore.
 */
#include "engine/restore/RestoreTarget.h"

#include "app/PathUtil.h"

#include <climits>
#include <sys/stat.h>

namespace {

// '/' always separates. '\' separates only in Separator mode, so with Character the name "a\b"
// stays one part.
bool IsSeparator(char c, Backslash backslash) {
    return c == '/' || (c == '\\' && backslash == Backslash::Separator);
}

// "C:" or "c:name": a drive, or a path relative to a drive's current folder.
bool StartsWithDriveLetter(const std::string& part) {
    return part.size() >= 2 && part[1] == ':' &&
           ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}

bool TooLong(const std::string& path) { return path.size() >= kMaxPath; }

// A comment's special-folder form "%NAME%rest" split into its name and rest.
bool SplitSpecialForm(const std::string& form, std::string& name, std::string& rest) {
    // A '%' must come first and a second '%' must follow at least one name character, so "%%x" and
    // "%NAME" are rejected, while "%A%" gives name "A" and an empty rest.
    if (form.size() < 2 || form[0] != '%')
        return false;
    size_t close = form.find('%', 1);
    if (close == std::string::npos || close == 1)
        return false;
    name = form.substr(1, close - 1);
    rest = form.substr(close + 1);
    return true;
}

// The rest after a special folder or a stored name, as parts below a base
// folder. One leading separator is the join's and is dropped; what remains
// must be relative.
bool CommentRestParts(std::string rest, std::vector<std::string>& parts) {
    // Either separator counts here because the comment may come from another system; for example
    // "\a\b.txt" gives ["a", "b.txt"].
    if (!rest.empty() && IsSeparator(rest[0], Backslash::Separator))
        rest.erase(0, 1);
    return SplitRelativeName(rest, parts, Backslash::Separator);
}

RestoreTargetResult Refused(const std::string& baseFolder) {
    RestoreTargetResult result;
    result.baseFolder = baseFolder;
    result.refusedReason = kReasonNameLeavesFolder;
    return result;
}


// TooLong is kept apart from NotFound so the caller can skip the original location and go straight
// to the restore folder.
enum class SmartOutcome { NotFound, Found, TooLong };

// Step SmartRestore: "%NAME%rest" with NAME a special folder known here.
// A refusal counts as found: the entry must not go anywhere else.
RestoreTargetResult SmartRestoreTarget(const std::string& specialForm,
                                       const RestoreEnvironment& environment, SmartOutcome& outcome) {
    outcome = SmartOutcome::NotFound;
    std::string name, rest;
    if (!SplitSpecialForm(specialForm, name, rest) || !environment.specialFolderPath)
        return {};
    std::string folder = environment.specialFolderPath(name);
    if (folder.empty())
        return {};
    // From here the entry belongs to the special folder: an empty or unsafe rest is refused rather
    // than tried elsewhere.
    outcome = SmartOutcome::Found;
    std::vector<std::string> parts;
    if (!CommentRestParts(rest, parts) || parts.empty())
        return Refused(folder);
    std::string path = JoinRestorePath(folder, parts);
    if (TooLong(path)) {
        outcome = SmartOutcome::TooLong;
        return {};
    }
    // Only the comment's rest names the file on this branch; the stored name is not used.
    return {path, folder, true, 0};
}

bool OriginalLocationUsable(const std::string& baseFolder, const RestoreEnvironment& environment) {
    // Drive types 0 and 1 mean unknown or no root, so such a base folder falls back to the restore
    // folder; a missing driveType callback does the same.
    if (baseFolder.empty() || !environment.driveType)
        return false;
    int type = environment.driveType(baseFolder);
    return type != 0 && type != 1;
}

RestoreTargetResult OriginalLocationTarget(const std::string& storedName,
                                           const std::string& baseFolder) {
    std::vector<std::string> parts;
    if (!SplitRelativeName(storedName, parts) || parts.empty())
        return Refused(baseFolder);
    return {JoinRestorePath(baseFolder, parts), baseFolder, true, 0};
}

RestoreTargetResult RestoreFolderTarget(const std::string& storedName,
                                        const RestoreSettings& settings) {
    std::vector<std::string> parts;
    if (!SplitRelativeName(storedName, parts) || parts.empty())
        return Refused(settings.restoreFolder);
    // Without stored folder names only the last component is kept, so "docs/a/b.txt" goes to
    // restoreFolder/b.txt; parts is non-empty here, so end() - 1 is valid.
    if (!settings.keepStoredFolderNames)
        parts.erase(parts.begin(), parts.end() - 1);
    return {JoinRestorePath(settings.restoreFolder, parts), settings.restoreFolder, false, 0};
}

} // namespace

bool SplitRelativeName(const std::string& name, std::vector<std::string>& parts, Backslash backslash) {
    parts.clear();
    // A C string stops at a NUL, so an embedded one would shorten the name once it is passed to
    // the system.
    if (name.find('\0') != std::string::npos)
        return false;
    // This test always treats '\' as a separator, even in Character mode, so "\x" is refused as
    // absolute.
    if (!name.empty() && IsSeparator(name[0], Backslash::Separator))
        return false;
    size_t start = 0;
    // The <= reads the last component. An empty name yields one empty part, which is skipped, so
    // it returns true with no parts; the callers treat that as a refusal.
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end], backslash))
            ++end;
        std::string part = name.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        // ".." anywhere is refused rather than resolved, so "a/../b" fails too.
        if (part == "..")
            return false;
        // Only the first kept component is checked, so "./C:x" is refused while "a/C:x" is kept as
        // a folder named "C:x".
        if (parts.empty() && StartsWithDriveLetter(part))
            return false;
        parts.push_back(std::move(part));
    }
    return true;
}

bool PathCrossesLink(const std::string& baseFolder, const std::vector<std::string>& parts,
                     KnownFolders* known) {
    std::string path = baseFolder;
    // The condition index + 1 < size skips the last part, which is the file itself; baseFolder is
    // never tested.
    for (size_t index = 0; index + 1 < parts.size(); ++index) {
        if (path.empty() || path.back() != '/')
            path += '/';
        path += parts[index];
        if (known != nullptr && known->count(path) != 0)
            continue;
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0)
            return false; // nothing deeper exists yet
        if (S_ISLNK(info.st_mode))
            return true;
        // Only real folders are cached, and a link returns at once, so the cache never holds a
        // link.
        if (known != nullptr && S_ISDIR(info.st_mode))
            known->insert(path);
    }
    return false;
}

std::string JoinRestorePath(const std::string& folder, const std::vector<std::string>& parts) {
    std::string path = folder;
    for (const std::string& part : parts) {
        if (path.empty() || path.back() != '/')
            path += '/';
        path += part;
    }
    return path;
}

RestoreTargetResult RestoreTarget(const std::string& storedName, const std::string& comment,
                                  const RestoreSettings& settings,
                                  const RestoreEnvironment& environment) {
    // For example, comment "/home/u/x%CSIDL_PERSONAL%\y" gives base folder "/home/u/x" and form
    // "%CSIDL_PERSONAL%\y"; without a '%' the whole comment is the base folder and the form is
    // empty.
    size_t percent = comment.find('%');
    std::string baseFolder = comment.substr(0, percent);
    std::string specialForm = percent == std::string::npos ? std::string() : comment.substr(percent);

    if (settings.restoreType == RestoreType::SmartRestore) {
        SmartOutcome outcome = SmartOutcome::NotFound;
        RestoreTargetResult smart = SmartRestoreTarget(specialForm, environment, outcome);
        // A found special folder wins even when its result is a refusal.
        if (outcome == SmartOutcome::Found)
            return smart;
        // A path that is too long skips the original location as well.
        if (outcome == SmartOutcome::TooLong)
            return RestoreFolderTarget(storedName, settings);
    }
    // Reached for the original-location type, and for SmartRestore when the special folder is not
    // known here.
    if (settings.restoreType != RestoreType::RestoreFolder && OriginalLocationUsable(baseFolder, environment))
        return OriginalLocationTarget(storedName, baseFolder);
    return RestoreFolderTarget(storedName, settings);
}
