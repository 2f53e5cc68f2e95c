/*
 * Tests the command-line parser and the CommandLine fields it fills. Parse prepends a program path
 * before each call. The tests cover keyword matching, values attached to a switch, existing paths
 * that suppress the switches, source lists, the logging pre-pass, copying a line into the global
 * run-mode flags, help and version detection, and values given as the next argument.
 */
#include "app/CommandLine.h"
#include "app/RunMode.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Takes the vector by value so the program path can be put in front without touching the caller's
// list, giving the parser the same layout as a real argv.
CommandLine Parse(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "/usr/bin/quorvalen");
    return ParseCommandLine(arguments);
}

TEST(CommandLineTest, KeywordsIgnoreCaseAndPrefixCharacter)
{
    // A switch may start with '/' or '-' and its keyword matches in any case; Backup also sets
    // setShowWarningsOff.
    for (const char* argument : {"/Backup", "/backup", "-BACKUP", "-bAcKuP"}) {
        CommandLine line = Parse({argument});
        EXPECT_EQ(line.commandMode, CommandMode::Backup) << argument;
        EXPECT_TRUE(line.setShowWarningsOff) << argument;
    }
    struct Case {
        const char* argument;
        CommandMode mode;
        bool warningsOff;
    };
    // Every command here except Configure sets setShowWarningsOff; the last two rows set neither a
    // mode nor the flag.
    const Case cases[] = {
        {"/Restore", CommandMode::Restore, true},
        {"/RestoreSingle", CommandMode::RestoreSingle, true},
        {"/Configure", CommandMode::Configure, false},
        {"/Calculate", CommandMode::Calculate, true},
        {"/Verify", CommandMode::Verify, true},
        {"/Backups", CommandMode::None, false}, // not a keyword: ignored
        {"Backup", CommandMode::None, false},   // no prefix: a file name
    };
    for (const Case& c : cases) {
        CommandLine line = Parse({c.argument});
        EXPECT_EQ(line.commandMode, c.mode) << c.argument;
        EXPECT_EQ(line.setShowWarningsOff, c.warningsOff) << c.argument;
    }
}

TEST(CommandLineTest, ValuesFollowTheirKeywordInTheSameArgument)
{
    // Job and Dest take the rest of their own argument as the value, blanks included; Logstatus
    // sets both log and logStatus; and the unknown switch leaves fileToOpen empty.
    CommandLine line = Parse({"/Backup", "/Job/home/ann/My Jobs/Daily.qv", "-DEST/media/stick/b.zip",
                              "/Logstatus", "/OverwriteZip", "/NoDelTemp", "/Explorer", "/Unknown"});
    EXPECT_EQ(line.commandJob, "/home/ann/My Jobs/Daily.qv");
    EXPECT_EQ(line.commandDest, "/media/stick/b.zip");
    EXPECT_TRUE(line.log);
    EXPECT_TRUE(line.logStatus);
    EXPECT_TRUE(line.overwriteZip);
    EXPECT_TRUE(line.noDeleteTemp);
    EXPECT_TRUE(line.explorer);
    EXPECT_TRUE(line.fileToOpen.empty());

    // A Job switch with a blank splits into a switch with an empty path and a
    // file name, which opens that file interactively instead of running it.
    line = Parse({"/Backup", "/Job", "relative.qv"});
    EXPECT_EQ(line.fileToOpen, "relative.qv");
    EXPECT_EQ(line.commandMode, CommandMode::None);
    EXPECT_TRUE(line.commandJob.empty());
}

TEST(CommandLineTest, StandardArgumentsSuppressTheProgramsSwitches)
{
    // A real file is needed, because only a path that exists on disk outranks the switch reading
    // of a leading '/'.
    TempDir dir;
    WriteFile(dir / "x.qv", "job");
    const std::string job = (dir / "x.qv").string();

    // An existing path that begins with "/" is a path, not a switch.
    CommandLine line = Parse({"/Backup", job, "/Log"});
    // Once a file to open is found, both Backup and Log are dropped, and HasStandardCommand
    // reports the line as a standard one.
    EXPECT_EQ(line.fileToOpen, job);
    EXPECT_EQ(line.commandMode, CommandMode::None);
    EXPECT_FALSE(line.log);
    EXPECT_TRUE(line.HasStandardCommand());

    // Register is a standard argument too, so it cancels Log even when Log comes first; the
    // regserver spellings map to the same two values, in any case.
    line = Parse({"/Log", "/Register"});
    EXPECT_EQ(line.registration, Registration::Register);
    EXPECT_FALSE(line.log);
    EXPECT_EQ(Parse({"-unregserver"}).registration, Registration::Unregister);
    EXPECT_EQ(Parse({"/RegServer"}).registration, Registration::Register);

    // A "/" argument naming nothing on disk stays a switch (and an unknown one is ignored).
    line = Parse({"/Backup", dir.str() + "/missing.qv"});
    // A missing path leaves the Backup switch in effect and sets no file to open.
    EXPECT_EQ(line.commandMode, CommandMode::Backup);
    EXPECT_TRUE(line.fileToOpen.empty());
}

TEST(CommandLineTest, FirstMatchingKeywordWins)
{
    // "Source…" is a prefix keyword tested before Dest and Job.
    CommandLine line = Parse({"/SourceDest", "/JobLog", "/DestJob"});
    // The text after the matched keyword becomes the value even when it spells another keyword, so
    // /JobLog names a job 'Log' and leaves log false.
    EXPECT_EQ(line.commandSourceText, "Dest");
    EXPECT_EQ(line.commandJob, "Log");
    EXPECT_EQ(line.commandDest, "Job");
    EXPECT_FALSE(line.log);
    // "Log" and "Logstatus" are whole words.
    EXPECT_TRUE(Parse({"/LOGSTATUS"}).logStatus);
    EXPECT_FALSE(Parse({"/Logs"}).log);
    // Prompt and the commands: the later one decides ShowWarnings.
    line = Parse({"/Backup", "/Prompt"});
    // Prompt sets setShowWarningsOn and a command sets setShowWarningsOff, and each clears the
    // other, so only the later switch's flag is left.
    EXPECT_TRUE(line.setShowWarningsOn);
    EXPECT_FALSE(line.setShowWarningsOff);
    line = Parse({"/Prompt", "/Backup"});
    EXPECT_FALSE(line.setShowWarningsOn);
    EXPECT_TRUE(line.setShowWarningsOff);
}

TEST(CommandLineTest, SourcesKeepOnlyExistingPaths)
{
    TempDir dir;
    WriteFile(dir / "a.txt", "a");
    WriteFile(dir / "folder/b.txt", "b");
    // The list mixes blank lines and CRLF endings, so reading it must skip empty lines and strip
    // the carriage return; one entry names nothing on disk.
    WriteFile(dir / "list.txt", dir.str() + "/a.txt\n\n" + dir.str() + "/missing\r\n" + dir.str() +
                                    "/folder\r\n\n");
    // A '@' after Source reads a list file, a plain Source names one path, and the keyword matches
    // in any case.
    CommandLine line = Parse({"/Backup", "/Source@" + dir.str() + "/list.txt", "/Source" + dir.str() + "/nope",
                              "/SOURCE" + dir.str() + "/a.txt"});
    // Existing paths keep their order, duplicates included: the two from the list, then the a.txt
    // given by /SOURCE.
    EXPECT_EQ(line.commandSources,
              (std::vector<std::string>{dir.str() + "/a.txt", dir.str() + "/folder", dir.str() + "/a.txt"}));
    // commandSourceText holds the text after the last Source keyword, here the a.txt path.
    EXPECT_EQ(line.commandSourceText, dir.str() + "/a.txt");

    // The paths that named nothing are kept apart, for a run to name them.
    EXPECT_EQ(line.commandMissingSources,
              (std::vector<std::string>{dir.str() + "/missing", dir.str() + "/nope"}));

    // A list file that cannot be read yields no sources, and the list's own path is reported as
    // missing.
    line = Parse({"/Source@" + dir.str() + "/no-such-list"});
    EXPECT_TRUE(line.commandSources.empty());
    EXPECT_EQ(line.commandSourceText, dir.str() + "/no-such-list");
    EXPECT_EQ(line.commandMissingSources, std::vector<std::string>{dir.str() + "/no-such-list"});
    // A list that is a folder reads as nothing, too.
    EXPECT_TRUE(ReadSourceList(dir.str()).empty());
}

// The pre-pass scans the raw arguments, program name first, and ignores Prompt, so a command still
// reports warnings off; unregister counts as turning warnings off, while Configure does not.
TEST(CommandLineTest, LoggingPrePassKnowsNoPrompt)
{
    std::vector<std::string> arguments = {"quorvalen", "-backup", "/Prompt", "/Log"};
    LoggingPrePass pass = ScanLoggingSwitches(arguments);
    EXPECT_TRUE(pass.showWarningsOff);
    EXPECT_TRUE(pass.log);
    EXPECT_FALSE(pass.extended);
    EXPECT_TRUE(ScanLoggingSwitches({"q", "/unregister"}).showWarningsOff);
    EXPECT_FALSE(ScanLoggingSwitches({"q", "/Configure"}).showWarningsOff);
    pass = ScanLoggingSwitches({"q", "/logstatus"});
    // logstatus turns on extended logging as well as plain logging.
    EXPECT_TRUE(pass.log && pass.extended);
}

TEST(CommandLineTest, ApplySetsTheRunModeFlags)
{
    // The run-mode flags are globals, so they are reset before and after the test to keep other
    // tests from seeing them.
    ResetRunMode();
    ApplyCommandLine(Parse({"/Backup", "/Explorer", "/OverwriteZip", "/NoDelTemp", "/Logstatus"}));
    // NoDelTemp clears g_bDeleteTempFiles, and an automated command clears both g_bShowWarnings
    // and g_bWizardMode.
    EXPECT_EQ(g_nCommandMode, CommandMode::Backup);
    EXPECT_FALSE(g_bShowWarnings);
    EXPECT_FALSE(g_bWizardMode);
    EXPECT_TRUE(g_bOverwriteZip);
    EXPECT_FALSE(g_bDeleteTempFiles);
    EXPECT_TRUE(g_bLoggingEnabled);
    EXPECT_TRUE(g_bExtendedLogging);
    ResetRunMode();
    // CommandLineText joins the arguments with single blanks and adds no quotes, even around a
    // value that holds a blank.
    EXPECT_EQ(CommandLineText({"/usr/bin/quorvalen", "/Backup", "/Job/a b.qv"}),
              "/usr/bin/quorvalen /Backup /Job/a b.qv");
}

TEST(CommandLineTest, HelpAndVersionAreFoundAnywhere)
{
    // Only --help, -h and --version count, in any position, and the first one found decides; /Help
    // and case variants are not requests.
    EXPECT_EQ(FindInformationRequest({"qv", "--help"}), InformationRequest::Help);
    EXPECT_EQ(FindInformationRequest({"qv", "/Backup", "-h"}), InformationRequest::Help);
    EXPECT_EQ(FindInformationRequest({"qv", "--version", "--help"}), InformationRequest::Version);
    EXPECT_EQ(FindInformationRequest({"qv", "/Backup", "/Help", "-help", "-H"}), InformationRequest::None);
}

// Covers a switch whose value is written as the following argument; the result names the switch
// text as typed and the path after it.
TEST(CommandLineTest, ValueGivenAsTheNextArgumentIsFound)
{
    TempDir dir;
    const std::string folder = dir.str();
    const std::string missing = folder + "/not-yet.zip";
    const struct {
        std::vector<std::string> arguments;
        std::string switchText; // empty: nothing found
        std::string path;
    } cases[] = {
        {{"qv", "/Backup", "/Source", folder}, "/Source", folder},
        {{"qv", "/backup", "/Source" + folder, "-DEST", missing}, "-DEST", missing},
        {{"qv", "/Verify", "/Source", "relative.zip"}, "/Source", "relative.zip"},
        {{"qv", "/Calculate", "/Job", "daily.qv"}, "/Job", "daily.qv"},
        {{"qv", "/Restore", "/Source/a.zip", "/Dest", folder}, "/Dest", folder},
        // The next argument is a switch, or there is none.
        {{"qv", "/Backup", "/Source", "/Dest" + missing}, "", ""},
        {{"qv", "/Backup", "/Source", "/Log"}, "", ""},
        {{"qv", "/Backup", "/Dest"}, "", ""},
        {{"qv", "/Backup", "/Source", "-x"}, "", ""},
        // Not an automated command: the path is a job to open.
        {{"qv", "/Source", folder}, "", ""},
    };
    // A result is expected exactly when switchText is set; the second case shows that an attached
    // /Source value is passed over and the detached -DEST is found.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const std::optional<DetachedValue> found = FindDetachedValue(c.arguments);
        EXPECT_EQ(found.has_value(), !c.switchText.empty());
        if (!found)
            continue;
        EXPECT_EQ(found->switchText, c.switchText);
        EXPECT_EQ(found->path, c.path);
    }
}

} // namespace
