// Where archived files go back to, and the names that must never be written.

#include "engine/restore/RestoreTarget.h"
#include "app/SpecialFolders.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace {

// A computer whose documents folder is /home/bo/Documents and whose only
// mounted root is "/".
RestoreEnvironment FakeComputer() {
    // Only two special folder names resolve; any other gives "", which the unknown-folder case
    // turns into a fallback to the original location.
    RestoreEnvironment environment;
    environment.specialFolderPath = [](const std::string& name) -> std::string {
        if (name == "CSIDL_PERSONAL")
            return "/home/bo/Documents";
        if (name == "CSIDL_PROFILE")
            return "/home/bo";
        return {};
    };
    // Paths beginning with '/' get 3 and all others 1. The cases show drive-letter paths being
    // treated as unusable here and sent to the restore folder.
    environment.driveType = [](const std::string& path) { return !path.empty() && path[0] == '/' ? 3 : 1; };
    return environment;
}

// Every case uses /srv/restore as the restore folder; stored folder names are kept unless
// keepNames is false.
RestoreSettings Settings(RestoreType type, bool keepNames = true) {
    RestoreSettings settings;
    settings.restoreType = type;
    settings.restoreFolder = "/srv/restore";
    settings.keepStoredFolderNames = keepNames;
    return settings;
}

// One row: the stored name and comment in, and the path expected out, with whether the target left
// the restore folder.
struct TargetCase {
    const char* what;
    RestoreType type;
    bool keepNames;
    const char* storedName;
    const char* comment;
    const char* expectedPath;
    bool redirected;
};

TEST(RestoreTargetTest, ChoosesTheTargetByRestoreType) {
    // In SmartRestore, the part after the %NAME% marker joins that special folder here. An unknown
    // name keeps the part before the marker. A comment without the marker is used as the base
    // folder only when its drive is usable. OriginalLocation just drops the marker part, and
    // RestoreFolder ignores the comment.
    const TargetCase cases[] = {
        {"smart: a comment from this platform", RestoreType::SmartRestore, true, "Letters/a.doc",
         "/home/ann/Documents/%CSIDL_PERSONAL%/Letters/a.doc", "/home/bo/Documents/Letters/a.doc", true},
        {"smart: a comment from the Windows program", RestoreType::SmartRestore, true,
         "Users/ann/Documents/Letters/a.doc", "C:\\Users\\ann\\Documents\\%CSIDL_PERSONAL%\\Letters\\a.doc",
         "/home/bo/Documents/Letters/a.doc", true},
        {"smart: unknown special folder falls back to the original location", RestoreType::SmartRestore,
         true, "x/y.txt", "/data/%CSIDL_NOTHING%/x/y.txt", "/data/x/y.txt", true},
        {"smart: no special form, base folder usable", RestoreType::SmartRestore, true, "x/y.txt",
         "/data/", "/data/x/y.txt", true},
        {"smart: no special form, drive missing here", RestoreType::SmartRestore, true, "x/y.txt",
         "D:\\data\\", "/srv/restore/x/y.txt", false},
        {"smart: no comment at all", RestoreType::SmartRestore, true, "x/y.txt", "",
         "/srv/restore/x/y.txt", false},
        {"original location ignores the special form", RestoreType::OriginalLocation, true,
         "Letters/a.doc", "/home/ann/Documents/%CSIDL_PERSONAL%/Letters/a.doc",
         "/home/ann/Documents/Letters/a.doc", true},
        {"original location without a usable drive", RestoreType::OriginalLocation, true, "a.doc",
         "C:\\Users\\ann\\%CSIDL_PERSONAL%\\a.doc", "/srv/restore/a.doc", false},
        {"restore folder keeps stored folder names", RestoreType::RestoreFolder, true, "x/y/z.txt",
         "/data/%CSIDL_PERSONAL%/z.txt", "/srv/restore/x/y/z.txt", false},
        {"restore folder flat", RestoreType::RestoreFolder, false, "x/y/z.txt", "",
         "/srv/restore/z.txt", false},
        {"a backslash in a stored name is part of the file name", RestoreType::RestoreFolder, true,
         "x\\..\\y.txt", "", "/srv/restore/x\\..\\y.txt", false},
    };
    // Every row here must be accepted, with refusedReason 0.
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.what);
        RestoreTargetResult result =
            RestoreTarget(c.storedName, c.comment, Settings(c.type, c.keepNames), FakeComputer());
        EXPECT_EQ(result.refusedReason, 0);
        EXPECT_EQ(result.path, c.expectedPath);
        EXPECT_EQ(result.redirected, c.redirected);
    }
}

// The real computer: a comment written by the Windows form of the program
// lands in this user's documents folder.
TEST(RestoreTargetTest, WindowsCommentLandsInThisComputersDocuments) {
    // The real lookup runs with HOME set to a temporary folder whose XDG user-dirs file names
    // Dokumente as the documents folder. The smart target therefore lands there, and forgetting
    // the cached paths makes the new HOME count.
    TempDir home;
    std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    std::string oldConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    setenv("HOME", home.str().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    // $HOME inside the file is written literally; the lookup has to expand it for the expected
    // Dokumente path to match.
    WriteFile(home / ".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    ForgetSpecialFolderPaths();

    RestoreTargetResult result =
        RestoreTarget("Users/ann/Documents/Letters/a.doc",
                      "C:\\Users\\ann\\Documents\\%CSIDL_PERSONAL%\\Letters\\a.doc",
                      Settings(RestoreType::SmartRestore));
    EXPECT_EQ(result.path, (home / "Dokumente/Letters/a.doc").string());
    EXPECT_TRUE(result.redirected);
    // Its original drive does not exist here, so without SmartRestore it goes
    // to the restore folder.
    result = RestoreTarget("Users/ann/Documents/Letters/a.doc",
                           "C:\\Users\\ann\\Documents\\%CSIDL_PERSONAL%\\Letters\\a.doc",
                           Settings(RestoreType::OriginalLocation));
    EXPECT_EQ(result.path, "/srv/restore/Users/ann/Documents/Letters/a.doc");

    // HOME is put back. XDG_CONFIG_HOME is set again only if it held a value before; otherwise it
    // stays unset.
    setenv("HOME", oldHome.c_str(), 1);
    if (!oldConfig.empty())
        setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
    ForgetSpecialFolderPaths();
}

TEST(RestoreTargetTest, TooLongSmartTargetGoesToTheRestoreFolderNotTheOriginal) {
    // A single folder name PATH_MAX long makes the smart target too long. The entry then falls
    // back to the restore folder with its stored name, not to the comment's folder, and is not
    // redirected.
    std::string longName(PATH_MAX, 'n');
    RestoreTargetResult result = RestoreTarget(
        "a.txt", "/data/%CSIDL_PERSONAL%/" + longName + "/a.txt", Settings(RestoreType::SmartRestore),
        FakeComputer());
    EXPECT_EQ(result.path, "/srv/restore/a.txt");
    EXPECT_FALSE(result.redirected);
}

TEST(RestoreTargetTest, RefusesNamesThatLeaveTheirFolder) {
    struct Refusal {
        RestoreType type;
        const char* storedName;
        const char* comment;
        const char* base;
    };
    // The rows cover "..", absolute names, backslash-rooted names, drive letters with and without
    // a slash, a bare "..", and climbing out after the special form.
    const Refusal cases[] = {
        {RestoreType::RestoreFolder, "../evil.txt", "", "/srv/restore"},
        {RestoreType::RestoreFolder, "a/../../evil.txt", "", "/srv/restore"},
        {RestoreType::RestoreFolder, "/etc/passwd", "", "/srv/restore"},
        {RestoreType::RestoreFolder, "\\etc\\passwd", "", "/srv/restore"},
        {RestoreType::RestoreFolder, "C:/Windows/evil.dll", "", "/srv/restore"},
        {RestoreType::RestoreFolder, "c:evil.txt", "", "/srv/restore"},
        {RestoreType::RestoreFolder, "..", "", "/srv/restore"},
        {RestoreType::SmartRestore, "a.txt", "/x/%CSIDL_PERSONAL%/../../../etc/passwd", "/home/bo/Documents"},
        {RestoreType::SmartRestore, "a.txt", "/x/%CSIDL_PERSONAL%\\..\\.bashrc", "/home/bo/Documents"},
        {RestoreType::OriginalLocation, "../../etc/passwd", "/data/", "/data/"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.storedName + std::string(" ") + c.comment);
        RestoreTargetResult result =
            RestoreTarget(c.storedName, c.comment, Settings(c.type), FakeComputer());
        // Each refusal leaves the path empty. baseFolder still reports the folder the name was to
        // stay in: the restore folder, the documents folder for SmartRestore, or the comment's
        // folder for OriginalLocation.
        EXPECT_EQ(result.refusedReason, kReasonNameLeavesFolder);
        EXPECT_EQ(result.path, "");
        EXPECT_EQ(result.baseFolder, c.base);
    }
}

TEST(RestoreTargetTest, SplitRelativeNameDropsEmptyAndDotParts) {
    std::vector<std::string> parts;
    // With Backslash::Separator, both '/' and '\' split the name. Empty and "." parts are dropped,
    // and a trailing separator adds nothing. Without it a backslash stays inside the name, giving
    // "b\\c".
    ASSERT_TRUE(SplitRelativeName("a//./b\\c/", parts, Backslash::Separator));
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_TRUE(SplitRelativeName("a//./b\\c/", parts));
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "b\\c"}));
    // ".." is rejected once backslashes split it into its own part, and so is an embedded NUL
    // byte.
    EXPECT_FALSE(SplitRelativeName("a\\..\\b", parts, Backslash::Separator));
    EXPECT_FALSE(SplitRelativeName(std::string("a\0b", 3), parts));
    ASSERT_TRUE(SplitRelativeName("dir/c:name", parts)); // a colon below the top is a name
    EXPECT_EQ(parts.back(), "c:name");
}

TEST(RestoreTargetTest, PathCrossesLinkFindsLinkedFoldersBelowTheBase) {
    // link points outside and real/loop points back to base. Only a link used as a folder along
    // the path counts; a link as the last part is replaced, and a missing part is no link.
    TempDir base;
    TempDir outside;
    std::filesystem::create_directories(base / "real/deeper");
    std::filesystem::create_directory_symlink(outside.path(), base / "link");
    std::filesystem::create_directory_symlink(base.path(), base / "real/loop");
    EXPECT_FALSE(PathCrossesLink(base.str(), {"real", "deeper", "file.txt"}));
    EXPECT_FALSE(PathCrossesLink(base.str(), {"missing", "deeper", "file.txt"}));
    EXPECT_FALSE(PathCrossesLink(base.str(), {"link"})); // the file itself is replaced, not followed
    EXPECT_TRUE(PathCrossesLink(base.str(), {"link", "file.txt"}));
    EXPECT_TRUE(PathCrossesLink(base.str(), {"real", "loop", "real", "file.txt"}));

    // The known set takes the real folders checked, real and real/deeper, giving 2. A link folder
    // is never added, so a later call still finds the loop.
    KnownFolders known;
    EXPECT_FALSE(PathCrossesLink(base.str(), {"real", "deeper", "file.txt"}, &known));
    EXPECT_EQ(known.size(), 2u);
    EXPECT_TRUE(PathCrossesLink(base.str(), {"real", "loop", "file.txt"}, &known));
    EXPECT_EQ(known.count((base / "real/loop").string()), 0u);
}

} // namespace
