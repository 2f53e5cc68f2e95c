// What the automated commands show of the files they met: the report file
// beside the archive, the report on standard output and the activity log.
// Attribute letters, folder headings in every report type, the report type a
// new job gets, names with control characters and names of wide characters.

#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kNameColumn = 39;

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The first line that begins with `start`, or an empty text.
std::string LineStarting(const std::string& text, const std::string& start)
{
    for (const std::string& line : Lines(text)) {
        if (line.rfind(start, 0) == 0)
            return line;
    }
    return {};
}

bool HasLine(const std::string& text, const std::string& wanted)
{
    for (const std::string& line : Lines(text)) {
        if (line == wanted)
            return true;
    }
    return false;
}

// The attribute column of the file line of `name` (a name short enough to
// stand whole in its column).
std::string AttributeColumn(const std::string& report, const std::string& name)
{
    const std::string line = LineStarting(report, name + std::string(kNameColumn - name.size(), ' '));
    if (line.size() < kNameColumn + 7)
        return "<no line for " + name + ">";
    return line.substr(kNameColumn, 7);
}

class ReportOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(home);
        fs::create_directories(bin);
        fs::create_directories(dest);
        // A private copy of the program: its activity log lives beside it.
        fs::copy_file(QV_BINARY, bin / "quorvalen");
        fs::permissions(bin / "quorvalen", fs::perms::owner_all);
        WriteFile(source / "a.txt", "first file\n");
        WriteFile(source / "sub/b.txt", "second file\n");
    }

    fs::path Job(const std::string& name, std::map<std::string, std::string> options)
    {
        options.try_emplace("Backup Zip File", (dest / (name + ".zip")).string());
        options.try_emplace("Add Date to File Name", "False");
        options.try_emplace("Add Time to File Name", "False");
        options.try_emplace("Verify Zip File", "False");
        options.try_emplace("Hidden and System Files", "True");
        std::string text = "[Included Folders]\n" + source.string() + "\n\n[Options]\n";
        for (const auto& [key, value] : options)
            text += key + " = " + value + "\n";
        WriteFile(work / (name + ".qv"), text);
        return work / (name + ".qv");
    }

    ProcessResult Quorvalen(const std::vector<std::string>& arguments,
                            std::map<std::string, std::string> env = {})
    {
        std::vector<std::string> argv{(bin / "quorvalen").string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        env["HOME"] = home.string();
        env["XDG_CONFIG_HOME"] = (home / ".config").string();
        env["XDG_STATE_HOME"] = (home / ".state").string();
        env["XDG_CACHE_HOME"] = (home / ".cache").string();
        env["TMPDIR"] = (work / "tmp").string();
        fs::create_directories(work / "tmp");
        return RunProcess(argv, env);
    }

    // Backs up with the job `name` and returns its report file.
    std::string Backup(const std::string& name, std::map<std::string, std::string> options,
                       std::vector<std::string> extra = {})
    {
        std::vector<std::string> arguments{"/Backup", "/Job" + Job(name, std::move(options)).string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const ProcessResult run = Quorvalen(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return ReadFile(dest / (name + ".txt"));
    }

    void StoreReportTypeSetting(int type)
    {
        WriteFile(home / ".config/quorvalen/registry.reg",
                  "REGEDIT4\n\n[Software\\Quorvalen]\n\"ReportType\"=dword:0000000" +
                      std::to_string(type) + "\n");
    }

    std::string Log() const { return ReadFile(bin / "QVLog.txt"); }

    TempDir work;
    fs::path home = work / "home";
    fs::path bin = work / "bin";
    fs::path source = work / "source";
    fs::path dest = work / "dest";
};

TEST_F(ReportOutputTest, FullReportMarksFilesChangedSinceTheirLastBackupWithA)
{
    // Never backed up: every file has its archive attribute.
    const std::string first = Backup("normal", {{"Backup Type", "0"}, {"Report Type", "2"}});
    EXPECT_EQ(AttributeColumn(first, "a.txt"), "A      ") << first;
    EXPECT_EQ(AttributeColumn(first, "b.txt"), "A      ") << first;

    // The Normal backup cleared both marks; b.txt changes after it.
    WriteFile(source / "sub/b.txt", "second file, changed\n");
    const std::string copy = Backup("copy", {{"Backup Type", "1"}, {"Report Type", "2"}});
    EXPECT_EQ(AttributeColumn(copy, "a.txt"), "       ") << copy;
    EXPECT_EQ(AttributeColumn(copy, "b.txt"), "A      ") << copy;

    // The Calculate report reads the same marks.
    const ProcessResult calculate =
        Quorvalen({"/Calculate", "/Job" + Job("calculate", {{"Report Type", "2"}}).string()});
    ASSERT_EQ(calculate.exitCode, 0) << calculate.output;
    EXPECT_EQ(AttributeColumn(calculate.output, "a.txt"), "       ") << calculate.output;
    EXPECT_EQ(AttributeColumn(calculate.output, "b.txt"), "A      ") << calculate.output;
}

TEST_F(ReportOutputTest, SummaryReportsKeepTheFolderHeadingsButNoFileLines)
{
    const std::string backup = Backup("summary", {{"Report Type", "1"}});
    EXPECT_TRUE(HasLine(backup, "Folder: " + source.string())) << backup;
    EXPECT_TRUE(HasLine(backup, "Folder: " + (source / "sub").string())) << backup;
    EXPECT_EQ(LineStarting(backup, "a.txt "), "") << backup;
    EXPECT_EQ(LineStarting(backup, "b.txt "), "") << backup;

    const ProcessResult calculate =
        Quorvalen({"/Calculate", "/Job" + Job("calculate", {{"Report Type", "1"}}).string()});
    ASSERT_EQ(calculate.exitCode, 0) << calculate.output;
    EXPECT_TRUE(HasLine(calculate.output, "Folder: " + (source / "sub").string())) << calculate.output;
    EXPECT_EQ(LineStarting(calculate.output, "b.txt "), "") << calculate.output;

    StoreReportTypeSetting(1);
    const ProcessResult restore = Quorvalen({"/Restore", "/Source" + (dest / "summary.zip").string(),
                                             "/Dest" + (work / "restored").string()});
    ASSERT_EQ(restore.exitCode, 0) << restore.output;
    // Stored names are the full paths without their first "/".
    EXPECT_TRUE(HasLine(restore.output, "Folder: " + (source / "sub").relative_path().string()))
        << restore.output;
    EXPECT_EQ(LineStarting(restore.output, "b.txt "), "") << restore.output;
}

TEST_F(ReportOutputTest, RestoreAndVerifyTakeTheReportTypeOfANewJob)
{
    Backup("archive", {{"Report Type", "1"}});
    const fs::path archive = dest / "archive.zip";
    int run = 0;
    auto restore = [&] {
        return Quorvalen({"/Restore", "/Source" + archive.string(),
                          "/Dest" + (work / ("restored" + std::to_string(++run))).string()});
    };
    auto verify = [&] { return Quorvalen({"/Verify", "/Source" + archive.string()}); };
    // A Full report has a blank line below its header and a line per file.
    auto blankAfterStarted = [](const std::string& text) {
        const std::vector<std::string> lines = Lines(text);
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            if (lines[i].rfind("Started:", 0) == 0)
                return lines[i + 1].empty();
        }
        return false;
    };

    // No stored setting: a new job's report type is Full Report.
    ProcessResult full = restore();
    ASSERT_EQ(full.exitCode, 0) << full.output;
    EXPECT_NE(LineStarting(full.output, "a.txt "), "") << full.output;
    EXPECT_TRUE(blankAfterStarted(full.output)) << full.output;
    ProcessResult fullVerify = verify();
    ASSERT_EQ(fullVerify.exitCode, 0) << fullVerify.output;
    EXPECT_TRUE(blankAfterStarted(fullVerify.output)) << fullVerify.output;

    StoreReportTypeSetting(1);
    ProcessResult summary = restore();
    ASSERT_EQ(summary.exitCode, 0) << summary.output;
    EXPECT_EQ(LineStarting(summary.output, "a.txt "), "") << summary.output;
    EXPECT_FALSE(blankAfterStarted(summary.output)) << summary.output;
    ProcessResult summaryVerify = verify();
    ASSERT_EQ(summaryVerify.exitCode, 0) << summaryVerify.output;
    EXPECT_FALSE(blankAfterStarted(summaryVerify.output)) << summaryVerify.output;
}

TEST_F(ReportOutputTest, ControlCharactersInNamesAreShownEscapedAndRestoredAsTheyAre)
{
    // An escape sequence that would set the terminal's title, and a bell.
    const std::string hostile = "title\x1b]0;owned\x07.txt";
    const std::string shown = "title\\x1b]0;owned\\x07.txt";
    WriteFile(source / hostile, "payload\n");
    const std::vector<std::string> logged = {"/Logstatus"};

    Backup("hostile", {{"Report Type", "2"}}, logged);
    std::string log = Log();
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    EXPECT_NE(log.find(shown), std::string::npos) << log;

    const fs::path job = Job("hostile", {{"Report Type", "2"}});
    std::vector<ProcessResult> runs = {
        Quorvalen({"/Calculate", "/Job" + job.string(), "/Log"}),
        Quorvalen({"/Restore", "/Job" + job.string(), "/Source" + (dest / "hostile.zip").string(),
                   "/Dest" + (work / "restored").string(), "/Logstatus"}),
        Quorvalen({"/Verify", "/Job" + job.string(), "/Source" + (dest / "hostile.zip").string(),
                   "/Logstatus"})};
    for (const ProcessResult& run : runs) {
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
        EXPECT_EQ(run.output.find('\x07'), std::string::npos);
    }
    EXPECT_NE(runs[0].output.find(shown), std::string::npos) << runs[0].output;
    EXPECT_NE(runs[1].output.find(shown), std::string::npos) << runs[1].output;
    log = Log();
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    EXPECT_NE(log.find(shown), std::string::npos) << log;

    // The file itself keeps its real name.
    EXPECT_EQ(ReadFile(work / "restored" / source.relative_path() / hostile), "payload\n");
}

TEST_F(ReportOutputTest, WideNamesKeepTheColumnsInLineInAnyLocale)
{
    struct Name {
        std::string name;
        std::size_t columns;
    };
    const std::vector<Name> names = {
        {"日本語のファイル名.txt", 22},         // nine characters two columns wide
        {"\xf0\x9f\x98\x80 smile.txt", 12},      // an emoji, two columns
        {"cafe\xcc\x81.txt", 8},                // "e" and a combining accent: one column
        {"plain.txt", 9},
    };
    for (const Name& name : names)
        WriteFile(source / name.name, "x\n");

    for (const char* locale : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        // Copy leaves the marks, so every run lists the files with "A".
        const fs::path job = Job("wide", {{"Report Type", "2"}, {"Backup Type", "1"}});
        const ProcessResult run = Quorvalen({"/Backup", "/Job" + job.string(), "/OverwriteZip"},
                                            {{"LC_ALL", locale}, {"LANG", locale}});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::string report = ReadFile(dest / "wide.txt");
        for (const Name& name : names) {
            SCOPED_TRACE(name.name);
            const std::string line = LineStarting(report, name.name + " ");
            ASSERT_FALSE(line.empty()) << report;
            // The padding fills the name column: the attribute letter stands
            // in the 40th column on the screen.
            const std::size_t padding = kNameColumn - name.columns;
            EXPECT_EQ(line.substr(name.name.size(), padding), std::string(padding, ' '));
            EXPECT_EQ(line.substr(name.name.size() + padding, 1), "A") << line;
        }
    }
}

} // namespace
