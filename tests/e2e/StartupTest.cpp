// The program as a timer or an ssh session starts it: no display, a private
// home, the log switched on from the command line.
#include "platform/SingleInstance.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        fs::create_directories(m_dir / "home/Documents");
        fs::create_directories(m_dir / "run");
        fs::create_directories(m_dir / "bin");
        // The log goes next to the program: give each test its own copy so
        // tests running side by side do not share one log.
        m_program = (m_dir / "bin/quorvalen").string();
        std::error_code error;
        fs::create_hard_link(QV_BINARY, m_program, error);
        if (error)
            fs::copy_file(QV_BINARY, m_program);
    }

    ProcessResult Run(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv = {m_program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunProcess(argv, {{"HOME", Home()},
                                 {"XDG_CONFIG_HOME", Home() + "/.config"},
                                 {"XDG_DATA_HOME", Home() + "/.local/share"},
                                 {"XDG_RUNTIME_DIR", RuntimeDir()},
                                 {"TMPDIR", m_dir.str()},
                                 {"DISPLAY", ""}});
    }
    std::string Home() const { return m_dir.str() + "/home"; }
    std::string RuntimeDir() const { return m_dir.str() + "/run"; }
    fs::path RegistryFile() const { return m_dir / "home/.config/quorvalen/registry.reg"; }
    std::string Log() const { return ReadFile(m_dir / "bin/QVLog.txt"); }

    TempDir m_dir;
    std::string m_program;
};

TEST_F(StartupTest, RegisterWithLogWritesStartAndExitAndSavesSettings)
{
    WriteFile(RegistryFile(), "REGEDIT4\n\n[Software\\Quorvalen]\n\"CD Extra Bytes\"=\"10 mb\"\n"
                              "\"CDMethod\"=dword:00000002\n\"Unknown\"=hex:01,02\n");
    ProcessResult result = Run({"/Log", "/Register"});
    ASSERT_EQ(result.exitCode, 0) << result.output;

    const std::string log = Log();
    EXPECT_NE(log.find(" Starting Quorvalen Version "), std::string::npos) << log;
    // The disc library started before the settings and gave its version.
    const size_t disc = log.find(") (SB ");
    ASSERT_NE(disc, std::string::npos) << log;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(log[disc + 6]))) << log;
    EXPECT_NE(log.find("  Command Line: " + m_program + " /Log /Register\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" Exiting Quorvalen * * * * * (Normal Exit)\r\n"), std::string::npos) << log;

    const std::string stored = ReadFile(RegistryFile());
    EXPECT_EQ(stored.rfind("REGEDIT4\n", 0), 0u);
    EXPECT_NE(stored.find("\"CD Extra Bytes\"=\"25 Mb\""), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"CDMethod\"=dword:00000004"), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"Unknown\"=hex:01,02"), std::string::npos) << stored; // kept
    EXPECT_TRUE(fs::exists(m_dir / "home/.local/share/applications/org.quorvalen.Quorvalen.desktop"));

    // Without a stored value the default is written back as "30 Mb".
    fs::remove(RegistryFile());
    ASSERT_EQ(Run({"-register"}).exitCode, 0);
    EXPECT_NE(ReadFile(RegistryFile()).find("\"CD Extra Bytes\"=\"30 Mb\""), std::string::npos);
    ASSERT_EQ(Run({"/Unregister"}).exitCode, 0);
    EXPECT_FALSE(fs::exists(m_dir / "home/.local/share/applications/org.quorvalen.Quorvalen.desktop"));
}

TEST_F(StartupTest, WithoutWindowsAnInteractiveStartSaysSoAndFails)
{
    // No display: the message names that, not a missing window.
    ProcessResult result = Run({"/Log"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.output.find("The wizard needs the program's windows, and no display can be reached"),
              std::string::npos)
        << result.output;
    EXPECT_NE(Log().find(" Exiting Quorvalen * * * * * 2\r\n"), std::string::npos) << Log();

    result = Run({"/Log", "/Configure"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(Log().find("The Properties sheet needs the program's windows"), std::string::npos) << Log();
}

TEST_F(StartupTest, LogstatusIsStoredButLogIsNot)
{
    // (With a standard argument such as /Register the program's own switches
    // are not evaluated, so an automated command carries the switch here.)
    Run({"/Logstatus", "/Verify"});
    std::string stored = ReadFile(RegistryFile());
    EXPECT_NE(stored.find("\"Extended Log\"=dword:00000001"), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"Log\"=dword:00000000"), std::string::npos) << stored;
    // The stored Extended Log now switches the log on by itself, and an
    // unattended start begins with a fresh log.
    const std::string first = Log();
    ASSERT_EQ(Run({"/Register"}).exitCode, 0);
    const std::string second = Log();
    EXPECT_NE(second.find(" Starting Quorvalen "), std::string::npos);
    EXPECT_EQ(second.find(" Starting Quorvalen "), second.rfind(" Starting Quorvalen "));
    EXPECT_FALSE(first.empty());
}

TEST_F(StartupTest, DamagedSettingsAreSetAsideAndReported)
{
    WriteFile(RegistryFile(), "this is not a registry file\n");
    ProcessResult result = Run({"/Log", "/Register"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(Log().find("damaged"), std::string::npos) << Log();
    bool setAside = false;
    for (const auto& entry : fs::directory_iterator(RegistryFile().parent_path()))
        if (entry.path().filename().string().rfind("registry.reg.damaged-", 0) == 0)
            setAside = ReadFile(entry.path()) == "this is not a registry file\n";
    EXPECT_TRUE(setAside);
    EXPECT_EQ(ReadFile(RegistryFile()).rfind("REGEDIT4\n", 0), 0u);
}

TEST_F(StartupTest, SecondStartRaisesTheFirstOrRunsItsCommandWithoutSaving)
{
    WriteFile(RegistryFile(), "REGEDIT4\n\n[Software\\Quorvalen]\n\"ReportType\"=dword:00000003\n");
    const std::string before = ReadFile(RegistryFile());
    SingleInstance first(RuntimeDir());
    ASSERT_TRUE(first.Acquire());

    // Interactive: bring the first to the front and end, touching nothing.
    ProcessResult result = Run({"/Log"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(first.TakeRaiseRequests(), 1);
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(ReadFile(RegistryFile()), before);

    // Automated: the command runs, the settings stay the first instance's.
    result = Run({"/Log", "/Register"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(Log().find(" Exiting Quorvalen * * * * * (Normal Exit)"), std::string::npos) << Log();
    EXPECT_EQ(ReadFile(RegistryFile()), before);
    EXPECT_EQ(first.TakeRaiseRequests(), 0);
}

TEST_F(StartupTest, HelpAndVersionPrintAndExitWithoutDisplayOrSettings)
{
    // Logging stored as on: still nothing may be written.
    WriteFile(RegistryFile(), "REGEDIT4\n\n[Software\\Quorvalen]\n\"Log\"=dword:00000001\n");
    const std::string before = ReadFile(RegistryFile());
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        ProcessResult result = Run({help});
        EXPECT_EQ(result.exitCode, 0) << result.output;
        for (const char* item :
             {"/Backup", "/Restore", "/Verify", "/Calculate", "/Job<", "/Source<", "/Source@",
              "/Dest<", "/Log ", "/Logstatus", "/OverwriteZip", "/NoDelTemp", "/Prompt", "/Explorer",
              "/Configure", "/RestoreSingle", "/Register", "/Unregister", "--help", "--version",
              "Exit codes", "0 ", "1 ", "2 "})
            EXPECT_NE(result.output.find(item), std::string::npos) << item << "\n" << result.output;
        EXPECT_EQ(result.output.find("needs the program's windows"), std::string::npos) << result.output;
    }
    ProcessResult version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0) << version.output;
    EXPECT_EQ(version.output.rfind("Quorvalen Version ", 0), 0u) << version.output;
    // Also after other switches, as other programs allow.
    EXPECT_EQ(Run({"/Backup", "--help"}).exitCode, 0);
    EXPECT_EQ(ReadFile(RegistryFile()), before);
    EXPECT_FALSE(fs::exists(m_dir / "bin/QVLog.txt"));
}

TEST_F(StartupTest, ASwitchValueGivenAsTheNextArgumentIsRefusedWithTheFormThatWorks)
{
    const fs::path folder = m_dir / "home/Documents";
    const std::string archive = (m_dir / "out/a.zip").string();
    struct Case {
        std::vector<std::string> arguments;
        std::string form;
    };
    const std::vector<Case> cases = {
        {{"/Backup", "/Source", folder.string(), "/Dest", archive}, "\"/Source" + folder.string() + "\""},
        {{"/Backup", "/Source" + folder.string(), "/Dest", archive}, "\"/Dest" + archive + "\""},
        {{"/Backup", "-job", folder.string() + "/daily.qv"}, "\"-job" + folder.string() + "/daily.qv\""},
        {{"/Verify", "/Source", archive}, "\"/Source" + archive + "\""},
        {{"/Restore", "/Source" + archive, "/Dest", folder.string()}, "\"/Dest" + folder.string() + "\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        ProcessResult result = Run(c.arguments);
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_NE(result.output.find(c.form), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("explorer window"), std::string::npos) << result.output;
    }
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_FALSE(fs::exists(RegistryFile()));
    // A value-less switch followed by another switch is not such a mistake.
    EXPECT_EQ(Run({"/Calculate", "/Source", "/Source" + folder.string()}).exitCode, 0);
}

} // namespace
