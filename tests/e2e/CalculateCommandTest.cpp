// The /Calculate command as a script runs it: the real program on a real
// tree, its report read from standard output.

#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace {

// Each test gets a fresh TempDir holding both the tree the job reads and the folders the run's
// environment names, so runs share nothing on disk.
class CalculateCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folders exist before any run because the environment below points at them.
        for (const char* folder : {"home", "config", "state", "cache", "data", "tmp"})
            std::filesystem::create_directories(m_dir / folder);
        // HOME, the XDG folders and TMPDIR all lie inside the test's folder, and LC_ALL=C fixes
        // the locale the report is written in.
        m_env = {{"HOME", (m_dir / "home").string()},          {"XDG_CONFIG_HOME", (m_dir / "config").string()},
                 {"XDG_STATE_HOME", (m_dir / "state").string()}, {"XDG_CACHE_HOME", (m_dir / "cache").string()},
                 {"XDG_DATA_HOME", (m_dir / "data").string()},   {"TMPDIR", (m_dir / "tmp").string()},
                 {"LC_ALL", "C"}};
        // The tree: what is included, excluded by folder, by type, as hidden.
        WriteFile(m_dir / "src/docs/a.txt", std::string(100, 'a'));
        WriteFile(m_dir / "src/docs/b.doc", std::string(2000, 'b'));
        WriteFile(m_dir / "src/docs/tmp/c.txt", std::string(300, 'c'));
        WriteFile(m_dir / "src/docs/tmp/keep/d.txt", std::string(400, 'd'));
        WriteFile(m_dir / "src/.hidden", std::string(50, 'h'));
        // Traced against the job from WriteJob: a.txt, d.txt and big.bin are included (100 + 400 +
        // 5000 = 5500 bytes), while b.doc goes by type, c.txt by folder and .hidden as hidden,
        // which makes six files with three on each side.
        WriteFile(m_dir / "src/big.bin", std::string(5000, 'x'));
    }

    // With no argument this is the tree's root itself; otherwise it is a path below it, such as
    // Src("docs/tmp").
    std::string Src(const std::string& relative = std::string()) const
    {
        return relative.empty() ? (m_dir / "src").string() : (m_dir / "src" / relative).string();
    }

    // Two included roots, the second inside the excluded docs/tmp, and *.doc excluded by type. The
    // options text goes in as it is under [Options], so each setting needs its own newline; every
    // call rewrites the same job.qv.
    std::string WriteJob(const std::string& options) const
    {
        const std::string job = "[Included Folders]\n" + Src() + "\n" + Src("docs/tmp/keep") +
                                "\n\n[Excluded Folders]\n" + Src("docs/tmp") +
                                "\n\n[Included Files]\n\n[Excluded Files]\n\n[Included File Types]\n\n"
                                "[Excluded File Types]\n*.doc\n\n[Options]\n" +
                                options;
        const std::string path = (m_dir / "job.qv").string();
        WriteFile(path, job);
        return path;
    }

    ProcessResult Calculate(const std::vector<std::string>& switches) const
    {
        // Switches carry their value glued on, as "/Job" followed by the path, and follow
        // /Calculate in the order given.
        std::vector<std::string> argv = {QV_BINARY, "/Calculate"};
        argv.insert(argv.end(), switches.begin(), switches.end());
        return RunProcess(argv, m_env);
    }

    TempDir m_dir;
    std::map<std::string, std::string> m_env;
};

// The number on the report line that starts with `label`, separators removed;
// -1 when there is no such line.
long long ReportNumber(const std::string& report, const std::string& label)
{
    // Only the first line with the label counts. Every digit after the label is kept, so
    // "Uncompressed Size:  5,500" gives 5500, and a line carrying a second number would run both
    // together.
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        // rfind from position 0 is a prefix test.
        if (line.rfind(label, 0) != 0)
            continue;
        std::string digits;
        for (char c : line.substr(label.size()))
            if (c >= '0' && c <= '9')
                digits += c;
        return digits.empty() ? -1 : std::stoll(digits);
    }
    return -1;
}

} // namespace

TEST_F(CalculateCommandTest, PrintsTheReportOfARealTreeWithEachFileCountedOnce)
{
    // Report Type 2 is the full report that lists each file, which the d.txt count below needs.
    const std::string job =
        WriteJob("Backup Type = 0\nReport Type = 2\nHidden and System Files = False\nTemporary Folders = 0\n");
    const ProcessResult result = Calculate({"/Job" + job});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Calculate Started"), std::string::npos) << result.output;
    // The job is named by its file name, without the folder or the .qv ending.
    EXPECT_NE(result.output.find("Backup Job:        job"), std::string::npos) << result.output;
    EXPECT_EQ(ReportNumber(result.output, "Total Files:"), 6) << result.output;
    EXPECT_EQ(ReportNumber(result.output, "Included Files:"), 3) << result.output;
    EXPECT_EQ(ReportNumber(result.output, "Excluded Files:"), 3) << result.output;
    EXPECT_EQ(ReportNumber(result.output, "Uncompressed Size:"), 5500) << result.output;
    // A full report lists the included files, d.txt once although its folder
    // is a root of its own inside the other root's tree.
    std::size_t lines = 0;
    // Each find restarts one past the last match, so every d.txt in the whole output is counted.
    for (std::size_t at = result.output.find("d.txt"); at != std::string::npos; at = result.output.find("d.txt", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << result.output;
}

TEST_F(CalculateCommandTest, SourceSwitchReplacesTheSelectionOfANewJob)
{
    // No /Job: the command starts from a new job whose only folder is docs.
    const ProcessResult result = Calculate({"/Source" + Src("docs")});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // a.txt, b.doc, tmp/c.txt and tmp/keep/d.txt; nothing is excluded by a new job's patterns.
    EXPECT_EQ(ReportNumber(result.output, "Included Files:"), 4) << result.output;
    // 100 + 2000 + 300 + 400 = 2800, so b.doc and the tmp folder both count here.
    EXPECT_EQ(ReportNumber(result.output, "Uncompressed Size:"), 2800) << result.output;
}

TEST_F(CalculateCommandTest, FailsWithoutRunningForAMissingJobOrContradictingSizeLimits)
{
    // A job file that does not exist ends the run with 1 before the report starts.
    const ProcessResult missing = Calculate({"/Job" + (m_dir / "nowhere.qv").string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("Unable to automatically open file"), std::string::npos) << missing.output;
    EXPECT_EQ(missing.output.find("Calculate Started"), std::string::npos) << missing.output;

    // Equal limits are refused: the maximum has to exceed the minimum, not match it.
    const std::string job = WriteJob("Minimum File Size = 1000\nMaximum File Size = 1000\n");
    const ProcessResult limits = Calculate({"/Job" + job});
    EXPECT_EQ(limits.exitCode, 1) << limits.output;
    EXPECT_NE(limits.output.find("The maximum file size must be larger than the minimum file size"),
              std::string::npos)
        << limits.output;
    EXPECT_EQ(limits.output.find("Calculate Started"), std::string::npos) << limits.output;
}
