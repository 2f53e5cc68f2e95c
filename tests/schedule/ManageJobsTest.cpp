// The schedule page's logic on the systemd back end (units in a private
// home, the manager recorded): known jobs, the Job switch, task names,
// rows, Schedule, Run Now with the real program, Delete and its question.

#include "app/AppTestEnvironment.h"
#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/RunMode.h"
#include "app/Settings.h"
#include "platform/TaskFile.h"
#include "platform/TaskSchedulerBackEnds.h"
#include "schedule/JobTask.h"
#include "schedule/KnownJobs.h"
#include "schedule/ManageJobs.h"
#include "schedule/ScheduleTexts.h"
#include "support/Process.h"
#include "support/ScriptedFrontEnd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Answers every service manager call as a success and reports the linger state it was built with,
// so the systemd back end's calls to the manager never fail in these tests.
class RecordingManager final : public IUserServiceManager {
public:
    explicit RecordingManager(LingerState linger) : m_linger(linger) {}
    bool Answers() override { return true; }
    int Reload() override { return 0; }
    int EnableTimer(const std::string&) override { return 0; }
    int DisableTimer(const std::string&) override { return 0; }
    LingerState Lingering() override { return m_linger; }

private:
    LingerState m_linger;
};

// Builds the systemd back end over that manager and sends its log lines to LogText, so tests can
// search the log file for them.
std::unique_ptr<ITaskScheduler> Scheduler(LingerState linger = LingerState::Enabled)
{
    return MakeSystemdTaskScheduler(std::make_unique<RecordingManager>(linger), nullptr,
                                    [](const std::string& line) { LogText(line); });
}

class ManageJobsTest : public ::testing::Test {
protected:
    // Each test starts from a reset run mode with logging into its own home. The program path is a
    // shell script that exits 0, made executable by owner_all, so tasks point at a file that
    // exists.
    void SetUp() override
    {
        ResetRunMode();
        // m_answer is read when each box is shown, so a test can change the answer between calls.
        m_boxes.unscripted = [this](const std::string&, unsigned) { return m_answer; };
        g_bLoggingEnabled = true;
        SetLogPath(Log());
        program = m_home.Home() + "/bin/quorvalen";
        WriteFile(program, "#!/bin/sh\nexit 0\n");
        fs::permissions(program, fs::perms::owner_all);
    }
    void TearDown() override
    {
        // Clears the log path before the temporary home goes away, so later logging does not point
        // into it.
        SetLogPath({});
        ResetRunMode();
    }
    std::string Log() const { return m_home.Dir().str() + "/log.txt"; }
    // Writes a job file under the private home, by default with just an empty options section, and
    // returns its full path.
    std::string Job(const std::string& relative, const std::string& text = "[Options]\n")
    {
        const std::string path = m_home.Home() + "/" + relative;
        WriteFile(path, text);
        return path;
    }
    // A task made by hand (or by another version) that runs `application`.
    void HandMadeTask(const std::string& name, const std::string& application, const std::string& job)
    {
        ScheduledTask task;
        task.name = name;
        task.application = application;
        // The "-prompt" switch before it and the upper-case "/JOB" mean a reader of the task must
        // find the job switch case-insensitively among other switches.
        task.parameters = "/Backup -prompt \"/JOB" + job + "\"";
        ASSERT_EQ(WriteTaskFile(task), 0);
    }

    ScopedHome m_home;
    // Every message box is answered with m_answer.
    ScriptedFrontEnd m_boxes;
    int m_answer = IDYES;
    std::string program;
};

TEST(JobTaskTest, JobSwitchAndNames)
{
    // The whole "/Job<path>" token is quoted so the space in the path survives.
    EXPECT_EQ(JobTaskParameters("/home/ann/My Jobs/Daily.qv"), "/Backup \"/Job/home/ann/My Jobs/Daily.qv\"");
    const std::pair<const char*, const char*> cases[] = {
        {"/Backup \"/Job/home/ann/My Jobs/Daily.qv\"", "/home/ann/My Jobs/Daily.qv"},
        {"-jOB/a.qv /Job/b.qv", "/a.qv"},
        {"\\Job/x.qv", "/x.qv"},
        {"/Backup\t\"/Job\"/a b.qv", "/a"},
        {"/Backup \"/Job/a\"\" b\".qv", "/a b.qv"},
        {"/Jobs/x.qv", "s/x.qv"},
        {"/Backup /Jo", ""},
        {"Job/x.qv /Dest/y", ""},
        {"", ""},
    };
    for (const auto& [parameters, job] : cases)
        EXPECT_EQ(JobSwitchOf(parameters), job) << parameters;
    // The name is the file name without its last extension, followed by the index when the index
    // is not 0.
    EXPECT_EQ(JobTaskName("/a/Daily.qv", 0), "Daily");
    EXPECT_EQ(JobTaskName("/b/Daily.qv", 1), "Daily1");
    EXPECT_EQ(JobTaskName("/b/my.old.job.qv", 99), "my.old.job99");
    EXPECT_EQ(JobTaskName("/b/noext", 0), "noext");
    // A double quote or a line feed makes a path unschedulable, while %, $ and single quotes are
    // accepted.
    EXPECT_FALSE(IsSchedulableJobPath("/a/\"quoted\".qv"));
    EXPECT_FALSE(IsSchedulableJobPath("/a/line\nfeed.qv"));
    EXPECT_TRUE(IsSchedulableJobPath("/a/100% $sure 'x'.qv"));
}

TEST_F(ManageJobsTest, KnownJobsFoldersThenTasks)
{
    // The upper-case .QV still counts; notes.txt and a folder named folder.qv do not.
    const std::string inDocuments = Job("Documents/b.QV");
    const std::string first = Job("Documents/a.qv");
    Job("Documents/notes.txt");
    fs::create_directories(m_home.Documents() + "/folder.qv");
    const std::string inData = Job("Documents/Quorvalen/c.qv");
    const std::string elsewhere = Job("elsewhere/d.qv");
    auto scheduler = Scheduler();
    HandMadeTask("A", program, inDocuments);            // listed already
    HandMadeTask("B", program, elsewhere);              // added after the folders
    HandMadeTask("C", program, m_home.Home() + "/gone.qv"); // no such file
    HandMadeTask("D", "/usr/bin/other", Job("other/e.qv")); // another program's

    // Documents comes first, then the data folder that was passed in.
    EXPECT_EQ(KnownJobFolders(m_home.Documents() + "/Quorvalen"), (std::vector<std::string>{m_home.Documents(), m_home.Documents() + "/Quorvalen"}));
    // Files from the folders come first, folder by folder. Then come the jobs of this program's
    // tasks that are not listed yet. Task C is left out because its job file is gone, and task D
    // because it runs another program. Without a scheduler, only the files from the folders
    // remain.
    EXPECT_EQ(CollectKnownJobFiles(KnownJobFolders(m_home.Documents() + "/Quorvalen"), scheduler.get(), program),
              (std::vector<std::string>{first, inDocuments, inData, elsewhere}));
    EXPECT_EQ(CollectKnownJobFiles(KnownJobFolders(m_home.Documents() + "/Quorvalen"), nullptr, program),
              (std::vector<std::string>{first, inDocuments, inData}));
}

TEST_F(ManageJobsTest, TwoDailyJobsGetTheirOwnTasks)
{
    const std::string daily = Job("Documents/Daily.qv");
    const std::string other = Job("Other Folder/Daily.qv");
    // Start lists the given jobs and selects the first row.
    CManageJobsModel page(m_boxes, Scheduler(), program);
    page.Start({daily, other});
    ASSERT_EQ(page.RowCount(), 2u);
    EXPECT_EQ(page.Selected(), 0u);
    EXPECT_EQ(page.Row(0).name, "Daily.qv");
    EXPECT_EQ(page.Row(0).schedule, "") << "a job without a task shows only its name";

    // Schedule makes a task with no triggers for the selected job, named with index 0 while
    // "Daily" is free.
    const auto first = page.Schedule();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "Daily");
    EXPECT_EQ(first->application, program);
    EXPECT_EQ(first->parameters, "/Backup \"/Job" + daily + "\"");
    EXPECT_EQ(page.Row(0).schedule, "Task not scheduled");
    EXPECT_EQ(page.Row(0).lastRun, "Never");
    EXPECT_EQ(page.Row(0).nextRun, "Never");

    page.Select(1);
    // "Daily" is taken by the first job, so the second job's task gets index 1.
    const auto second = page.Schedule();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->name, "Daily1");
    ASSERT_TRUE(page.SaveTriggers({TaskTrigger::Daily(2, 30)}));
    EXPECT_EQ(page.Row(1).schedule, "At 02:30 every day");
    EXPECT_NE(page.Row(1).nextRun, "Never");
    EXPECT_FALSE(page.Row(1).nextRun.empty());
    // With two triggers, the row no longer describes either of them.
    ASSERT_TRUE(page.SaveTriggers({TaskTrigger::Daily(2, 30), TaskTrigger::Monthly(3, 0, 31)}));
    EXPECT_EQ(page.Row(1).schedule, "Multiple schedule times");

    // A fresh page finds each job's own task again.
    CManageJobsModel again(m_boxes, Scheduler(), program);
    // With no folders, both jobs still come from the tasks, and each row is matched to its task by
    // the job path in the parameters, not by name.
    again.Start(CollectKnownJobFiles({}, again.Scheduler(), program));
    ASSERT_EQ(again.RowCount(), 2u);
    EXPECT_EQ(again.Job(0).m_strPath, daily);
    EXPECT_EQ(again.Job(0).m_task->name, "Daily");
    EXPECT_EQ(again.Job(1).m_strPath, other);
    EXPECT_EQ(again.Job(1).m_task->name, "Daily1");

    // Deleting the second job's schedule deletes Daily1, never Daily.
    m_answer = IDNO;
    again.Select(1);
    again.DeleteSchedule();
    ASSERT_EQ(m_boxes.messages.size(), 1u);
    EXPECT_EQ(m_boxes.messages[0].text,
              "Are you sure you want to delete the schedule for Daily1?\nIf you choose Yes, you will not delete the "
              "backup job, just any schedule for running the job automatically?");
    EXPECT_EQ(m_boxes.messages[0].type, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(m_boxes.messages[0].helpContext, 0x30000 + 5136);
    EXPECT_TRUE(again.Job(1).m_task);
    m_answer = IDYES;
    again.DeleteSchedule();
    EXPECT_FALSE(again.Job(1).m_task);
    EXPECT_EQ(again.Row(1).name, "Daily.qv");
    EXPECT_EQ(again.Row(1).schedule, "");
    EXPECT_TRUE(fs::exists(other)) << "the job file is never deleted";
    // Only the first job's task is left.
    EXPECT_EQ(again.Scheduler()->Enum(), std::vector<std::string>{"Daily"});
    // Nothing to delete: no question.
    again.DeleteSchedule();
    EXPECT_EQ(m_boxes.messages.size(), 2u);
}

TEST_F(ManageJobsTest, AddingJobs)
{
    const std::string a = Job("a.qv");
    CManageJobsModel page(m_boxes, Scheduler(), program);
    page.Start({});
    // Nothing is selected while the page has no rows.
    EXPECT_FALSE(page.Selected());
    // An empty path and a file that does not exist are refused.
    EXPECT_FALSE(page.AddJob(""));
    EXPECT_FALSE(page.AddJob(m_home.Home() + "/missing.qv"));
    page.BrowseChose(a);
    EXPECT_EQ(page.RowCount(), 1u);
    EXPECT_EQ(page.Selected(), 0u);
    page.BrowseChose(Job("b.qv"));
    EXPECT_EQ(page.Selected(), 1u);
    page.BrowseChose(a);
    EXPECT_EQ(page.RowCount(), 2u);
    EXPECT_EQ(page.Selected(), 0u);
    // Row 7 does not exist, so the refresh only writes to the log.
    page.RefreshRow(7);
    EXPECT_NE(ReadFile(Log()).find("Schedule Jobs Page: Update Item 7 failed with null data."), std::string::npos);
}

TEST_F(ManageJobsTest, FailuresAreLoggedAndShown)
{
    // No scheduler: jobs are listed, the buttons do nothing.
    {
        // Without a scheduler the creation failure is logged, Schedule returns nothing, and Run
        // Now and Delete show no box.
        CManageJobsModel page(m_boxes, nullptr, program);
        page.Start({Job("Daily.qv")});
        EXPECT_EQ(page.RowCount(), 1u);
        EXPECT_FALSE(page.Schedule());
        page.RunNow();
        page.DeleteSchedule();
        EXPECT_TRUE(m_boxes.messages.empty());
        EXPECT_NE(ReadFile(Log()).find("Schedule Jobs Page: Create Instance of ITaskScheduler failed."),
                  std::string::npos);
    }
    // Every name up to Busy99 taken.
    auto scheduler = Scheduler();
    // Indexes 0 to 99 take all one hundred names, so Schedule gives up after "Busy99". It shows
    // the errno text and logs it with the last name tried.
    for (int i = 0; i <= 99; ++i)
        HandMadeTask(JobTaskName("/x/Busy.qv", i), "/usr/bin/other", "/x/Busy.qv");
    CManageJobsModel page(m_boxes, std::move(scheduler), program);
    page.Start({Job("Busy.qv")});
    EXPECT_FALSE(page.Schedule());
    ASSERT_EQ(m_boxes.messages.size(), 1u);
    EXPECT_EQ(m_boxes.messages[0].text, "Error: 17, File exists");
    EXPECT_NE(ReadFile(Log()).find("Schedule Jobs Page: Failed to create NewWorkItem 'Busy99' Error: 17, File exists."),
              std::string::npos);
    // A path the command cannot carry.
    page.BrowseChose(Job("say \"hi\".qv"));
    EXPECT_FALSE(page.Schedule());
    ASSERT_EQ(m_boxes.messages.size(), 2u);
    EXPECT_NE(m_boxes.messages[1].text.find("cannot be scheduled"), std::string::npos);
    EXPECT_EQ(page.Scheduler()->Enum().size(), 100u);
}

TEST_F(ManageJobsTest, LingerNotice)
{
    // The notice is empty while lingering is enabled; otherwise it is kNoLingerNotice, which names
    // the loginctl command.
    CManageJobsModel lingering(m_boxes, Scheduler(LingerState::Enabled), program);
    EXPECT_EQ(lingering.LingerNotice(), "");
    CManageJobsModel loggedIn(m_boxes, Scheduler(LingerState::Disabled), program);
    EXPECT_EQ(loggedIn.LingerNotice(), kNoLingerNotice);
    EXPECT_NE(loggedIn.LingerNotice().find("loginctl enable-linger"), std::string::npos);
}

// Run Now starts the real program detached: it backs the job up and
// records its run, which the row then shows.
TEST_F(ManageJobsTest, RunNowMakesARealBackup)
{
    // A copy of the built binary is the task's program, so Run Now makes a real backup. Date and
    // time are off in the job so the archive name stays fixed.
    const std::string realProgram = m_home.Home() + "/bin/real/quorvalen";
    fs::create_directories(fs::path(realProgram).parent_path());
    fs::copy_file(QV_BINARY, realProgram);
    WriteFile(m_home.Home() + "/source/a.txt", "some text to back up\n");
    const std::string archive = m_home.Home() + "/out/backup.zip";
    fs::create_directories(m_home.Home() + "/out");
    const std::string job = Job("Documents/Nightly.qv",
                                "[Included Folders]\n" + m_home.Home() + "/source\n\n[Options]\n"
                                "Backup Zip File = " + archive + "\nAdd Date to File Name = False\n"
                                "Add Time to File Name = False\nReport Type = 0\n");
    CManageJobsModel page(m_boxes, Scheduler(), realProgram);
    page.Start({job});
    ASSERT_TRUE(page.Schedule());
    // Going by the descriptions checked in these tests, bit 1 of the day mask is Monday (bit 5 is
    // Friday).
    ASSERT_TRUE(page.SaveTriggers({TaskTrigger::Weekly(1, 0, 0b0000010)}));
    EXPECT_EQ(page.Row(0).lastRun, "Never");
    const std::time_t before = std::time(nullptr);
    page.RunNow();
    ScheduledTask task;
    // Polls for up to 1200 × 100 ms, that is 120 s, until the task file records a result.
    for (int i = 0; i < 1200; ++i) {
        if (page.Scheduler()->Activate("Nightly", task) == 0 && task.lastResult)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(task.lastResult) << "the run did not record its end";
    EXPECT_EQ(*task.lastResult, 0);
    EXPECT_GE(task.lastRun, before);
    ASSERT_TRUE(fs::exists(archive));
    const ProcessResult listing = RunProcess({"unzip", "-l", archive});
    EXPECT_NE(listing.output.find("a.txt"), std::string::npos) << listing.output;
    page.RefreshRow(0);
    // The row shows the recorded run time in the same text RunTimeText gives.
    EXPECT_EQ(page.Row(0).lastRun, RunTimeText(task.lastRun));
    EXPECT_NE(page.Row(0).lastRun, "Never");
    EXPECT_EQ(page.Row(0).schedule, "At 01:00 every Mon of every week");
}

// The automated backup records its run only in the task named by its
// environment: a failed run as 1, a run started by hand not at all.
TEST_F(ManageJobsTest, AutomatedRunRecordsItsTask)
{
    ScheduledTask task;
    task.name = "Gone";
    task.application = QV_BINARY;
    // The task's job file does not exist, so the program exits with 1.
    task.parameters = JobTaskParameters(m_home.Home() + "/gone.qv");
    ASSERT_EQ(WriteTaskFile(task), 0);
    const std::string before = ReadFile(TaskFilePath("Gone"));
    const std::map<std::string, std::string> env = {{"HOME", m_home.Home()}};
    const std::vector<std::string> command = {QV_BINARY, "/Backup", "/Job" + m_home.Home() + "/gone.qv"};

    EXPECT_EQ(RunProcess(command, env).exitCode, 1);
    // Without the task variable, the task file stays byte for byte the same.
    EXPECT_EQ(ReadFile(TaskFilePath("Gone")), before) << "a run by hand records nothing";

    auto withTask = env;
    // With the variable naming the task, the run records its start time and result 1 and leaves
    // the parameters as they were.
    withTask[kTaskNameVariable] = "Gone";
    const std::time_t started = std::time(nullptr);
    EXPECT_EQ(RunProcess(command, withTask).exitCode, 1);
    ScheduledTask read;
    ASSERT_EQ(ReadTaskFile("Gone", read), 0);
    EXPECT_GE(read.lastRun, started);
    ASSERT_TRUE(read.lastResult);
    EXPECT_EQ(*read.lastResult, 1);
    EXPECT_EQ(read.parameters, task.parameters);
}

} // namespace
