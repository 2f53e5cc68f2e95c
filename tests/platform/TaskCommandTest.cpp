// A task's command through the parameter text, the timer unit and the
// crontab: words with blanks, quotes, "%", "$" and "\" arrive exactly, as
// the real systemd-analyze and /bin/sh read them.

#include "platform/SystemdUnits.h"
#include "platform/TaskCommand.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kAwkwardWords = {
    "/home/ann/My Jobs/Daily.qv",
    "/home/ann/100% sure/%n%%y.qv",
    "/home/ann/$HOME/${USER}/$$.qv",
    "/home/ann/back\\slash\\%/\\\\.qv",
    "/home/ann/'single' \"double\"",
    "/home/ann/`date`;|&<>(){}*?[~#",
    "/home/ann/ünïcödé",
    "",
};

TEST(TaskCommandTest, ParameterText)
{
    EXPECT_EQ(SplitTaskParameters("/Backup \"/Job/home/ann/My Jobs/Daily.qv\""),
              (std::vector<std::string>{"/Backup", "/Job/home/ann/My Jobs/Daily.qv"}));
    EXPECT_EQ(SplitTaskParameters("  a\t\"b c\"d  \"\" e\"f"), (std::vector<std::string>{"a", "b cd", "", "ef"}));
    EXPECT_TRUE(SplitTaskParameters(" \t ").empty());
    std::string joined;
    ASSERT_TRUE(JoinTaskParameters({"/Backup", "/Job/a b.qv", "", "x"}, joined));
    EXPECT_EQ(joined, "/Backup \"/Job/a b.qv\" \"\" x");
    EXPECT_EQ(SplitTaskParameters(joined), (std::vector<std::string>{"/Backup", "/Job/a b.qv", "", "x"}));
    EXPECT_FALSE(JoinTaskParameters({"a\"b"}, joined));
    EXPECT_FALSE(IsSchedulableWord("a\nb"));
    EXPECT_FALSE(IsSchedulableWord("a\tb"));
    EXPECT_TRUE(IsSchedulableWord("ä b%$\\\"'"));
}

TEST(TaskCommandTest, ExecStartRoundTrip)
{
    std::vector<std::string> argv = {"/opt/my prog%/quorvalen$"};
    argv.insert(argv.end(), kAwkwardWords.begin(), kAwkwardWords.end());
    std::vector<std::string> back;
    ASSERT_TRUE(ParseSystemdExecStart(SystemdExecStart(argv), back)) << SystemdExecStart(argv);
    EXPECT_EQ(back, argv);
    // systemd will not start a program whose path holds quotes or "\".
    const std::vector<std::string> unsafe = {"/opt/it's \"here\"\\/quorvalen", "/Backup"};
    EXPECT_TRUE(SystemdExecStart(unsafe).starts_with("\"/usr/bin/env\" ")) << SystemdExecStart(unsafe);
    ASSERT_TRUE(ParseSystemdExecStart(SystemdExecStart(unsafe), back));
    EXPECT_EQ(back, unsafe);
    // Lines a person wrote that we cannot read with certainty.
    for (const char* line : {"-/usr/bin/x", "@/usr/bin/x x", "/usr/bin/x %h", "/usr/bin/x $HOME", "/usr/bin/x \"open"})
        EXPECT_FALSE(ParseSystemdExecStart(line, back)) << line;
    ASSERT_TRUE(ParseSystemdExecStart("/usr/bin/x  'a b' c\\x41 \"%%\"", back));
    EXPECT_EQ(back, (std::vector<std::string>{"/usr/bin/x", "a b", "cA", "%"}));
}

// systemd-analyze checks that the program of ExecStart= exists, after
// unquoting and specifier expansion; an unknown specifier in an argument
// fails the check. Every awkward word must survive both.
TEST(TaskCommandTest, SystemdReadsOurExecStart)
{
    ASSERT_TRUE(HaveProgram("systemd-analyze")) << "systemd-analyze is needed (package systemd)";
    TempDir dir;
    fs::create_directories(dir / "run");
    const std::map<std::string, std::string> env = {{"XDG_RUNTIME_DIR", (dir / "run").string()},
                                                    {"XDG_CONFIG_HOME", (dir / "config").string()},
                                                    {"HOME", dir.str()}};
    int index = 0;
    for (const std::string& word : kAwkwardWords) {
        if (word.empty())
            continue;
        SCOPED_TRACE(word);
        // The word as a folder name under which the program lives.
        std::string folderName = word.substr(word.rfind('/') + 1);
        const fs::path program = dir / ("p" + std::to_string(++index)) / folderName / "run me";
        WriteFile(program, "#!/bin/sh\nexit 0\n");
        fs::permissions(program, fs::perms::owner_all);
        const fs::path unit = dir / ("q-test" + std::to_string(index) + ".service");
        WriteFile(unit, "[Unit]\nDescription=" + SystemdQuoted("test %y " + word) + "\n\n[Service]\nType=oneshot\n"
                        "ExecStart=" + SystemdExecStart({program.string(), word, "%y"}) + "\n");
        const ProcessResult result = RunProcess({"systemd-analyze", "--user", "verify", unit.string()}, env);
        EXPECT_EQ(result.exitCode, 0) << ReadFile(unit) << result.output;
    }
    // The check is real: an undoubled "%" in the program's path fails it.
    const fs::path unit = dir / "q-bad.service";
    WriteFile(unit, "[Service]\nType=oneshot\nExecStart=\"/tmp/a%yb\"\n");
    EXPECT_NE(RunProcess({"systemd-analyze", "--user", "verify", unit.string()}, env).exitCode, 0);
}

TEST(TaskCommandTest, CrontabCommandRoundTrip)
{
    std::vector<std::string> argv = {"/opt/my prog%/quorvalen"};
    argv.insert(argv.end(), kAwkwardWords.begin(), kAwkwardWords.end());
    const std::string command = CrontabCommand(argv, "QUORVALEN_TASK", "Da'ily 100%");
    std::vector<std::string> back;
    std::string value;
    ASSERT_TRUE(ParseCrontabCommand(command, "QUORVALEN_TASK", back, value)) << command;
    EXPECT_EQ(back, argv);
    EXPECT_EQ(value, "Da'ily 100%");
    for (const char* line : {"/usr/bin/x 50%off", "/usr/bin/x | mail", "/usr/bin/x $(id)", "/usr/bin/x 'open", "A=1"})
        EXPECT_FALSE(ParseCrontabCommand(line, "QUORVALEN_TASK", back, value)) << line;
}

// What cron does to a command before the shell sees it: "\%" becomes "%",
// an unescaped "%" ends the command (crontab(5)).
std::string AsCronPassesIt(const std::string& command)
{
    std::string out;
    for (std::size_t i = 0; i < command.size(); ++i) {
        if (command[i] == '\\' && i + 1 < command.size()) {
            if (command[i + 1] != '%')
                out += '\\';
            out += command[++i];
            continue;
        }
        if (command[i] == '%')
            break;
        out += command[i];
    }
    return out;
}

// The real shell runs the command as cron hands it over; the program
// prints its arguments and the task variable, one per line.
TEST(TaskCommandTest, ShellGetsEveryWordExactly)
{
    TempDir dir;
    const fs::path program = dir / "show args";
    WriteFile(program, "#!/bin/sh\nprintf '[%s]\\n' \"$QUORVALEN_TASK\" \"$@\"\n");
    fs::permissions(program, fs::perms::owner_all);
    std::vector<std::string> argv = {program.string()};
    argv.insert(argv.end(), kAwkwardWords.begin(), kAwkwardWords.end());
    const std::string command = CrontabCommand(argv, "QUORVALEN_TASK", "My 100% \\ 'task'");
    const ProcessResult result = RunProcess({"/bin/sh", "-c", AsCronPassesIt(command)});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    std::string expected = "[My 100% \\ 'task']\n";
    for (const std::string& word : kAwkwardWords)
        expected += "[" + word + "]\n";
    EXPECT_EQ(result.output, expected) << command;
}

} // namespace
