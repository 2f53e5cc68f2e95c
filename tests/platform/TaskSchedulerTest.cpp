// The task scheduler on both back ends, in a private home: tasks created,
// listed, edited, run and deleted; timer units checked by systemd-analyze,
// crontab tables installed by the real crontab on a private spool; units and
// lines that are not ours survive every operation byte for byte.

#include "platform/CrontabBlock.h"
#include "platform/SystemdUnits.h"
#include "platform/TaskFile.h"
#include "platform/TaskSchedulerBackEnds.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR in a temporary folder.
class PrivateHome {
public:
    // Saves the three variables before overwriting them, so the destructor can put back exactly
    // what was there. Only the home and run folders are created here; the config folder is just
    // named, and Units() lies beneath it.
    PrivateHome()
    {
        // A variable that was unset is saved as nullopt rather than an empty string, so the
        // destructor unsets it again instead of setting it to "".
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        fs::create_directories(m_dir / "home");
        fs::create_directories(m_dir / "run");
        ::setenv("HOME", (m_dir / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (m_dir / "run").c_str(), 1);
    }
    // Restores each saved variable in the order it was saved. The TempDir member is destroyed only
    // after this body runs, so the variables stop naming the folder before it goes.
    ~PrivateHome()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    // Joins a relative path onto the temporary root, e.g. home / "home/ran.txt" is the file the
    // fake program writes under the private HOME.
    fs::path operator/(const std::string& relative) const { return m_dir / relative; }
    // Follows XDG_CONFIG_HOME as set in the constructor: <temp>/config/systemd/user is where the
    // systemd back end is expected to write its units.
    fs::path Units() const { return m_dir / "config/systemd/user"; }

private:
    TempDir m_dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// A systemd user manager that records what it was asked.
class RecordingManager final : public IUserServiceManager {
public:
    // Keeps a reference to the caller's vector, so that vector must outlive the manager; the test
    // reads it after each Save or Delete to check which calls were made and in what order.
    explicit RecordingManager(std::vector<std::string>& calls, LingerState linger = LingerState::Disabled)
        : m_calls(calls), m_linger(linger)
    {
    }
    // Always answers, so a scheduler built on this manager treats the user manager as present.
    bool Answers() override { return true; }
    int Reload() override { return Call("daemon-reload"); }
    int EnableTimer(const std::string& unit) override { return Call("enable --now " + unit); }
    int DisableTimer(const std::string& unit) override { return Call("disable --now " + unit); }
    LingerState Lingering() override { return m_linger; }

private:
    // Records the command text, e.g. "enable --now quorvalen-Daily.timer", and reports success, so
    // every manager operation succeeds and only its order and wording are checked.
    int Call(const std::string& what)
    {
        m_calls.push_back(what);
        return 0;
    }
    std::vector<std::string>& m_calls;
    LingerState m_linger;
};

// The real crontab program with its spool folder replaced by a private one
// for each call (a mount namespace of its own), so the machine's tables are
// never read or written.
std::vector<std::string> PrivateCrontab(const fs::path& spool)
{
    // The spool must exist before it can be bind-mounted. sh -c takes the spool path as $0, and
    // whatever the caller appends (such as "-l" or "-n file") becomes "$@" for crontab. The bind
    // mount lives only in the new mount namespace, so only that crontab process sees the private
    // spool.
    fs::create_directories(spool);
    return {"unshare", "--mount", "sh", "-c",
            "mount --bind \"$0\" /var/spool/cron/crontabs && exec crontab \"$@\"", spool.string()};
}

// Listing the table of a fresh private spool must answer "no crontab for"; any other output means
// the private spool is not in effect, and the assertion stops the helper there.
void RequireCrontab(const std::vector<std::string>& program)
{
    ASSERT_TRUE(HaveProgram("crontab")) << "the crontab program is needed (package cron)";
    std::vector<std::string> argv = program;
    argv.push_back("-l");
    const ProcessResult result = RunProcess(argv);
    ASSERT_TRUE(result.output.find("no crontab for") != std::string::npos)
        << "the crontab tests need a private spool (root and unshare --mount): " << result.output;
}

// Every Logger() appends here; tests clear it before the step whose log lines they check.
std::vector<std::string> g_log;
// The lambda captures nothing and writes straight to g_log, so any number of schedulers and
// crontab programs can share it.
TaskLogFunction Logger()
{
    return [](const std::string& line) { g_log.push_back(line); };
}

// Joins each trigger's text with a ';' after it, e.g. "daily 02:30;weekly 06:00 Sat,Sun;"; a task
// without triggers gives "".
std::string RunsOf(const ScheduledTask& task)
{
    std::string text;
    for (const TaskTrigger& trigger : task.triggers)
        text += TriggerText(trigger) + ";";
    return text;
}

// NewWorkItem fills the task, and the program and arguments are set afterwards. The job path
// follows "/Job" directly inside one pair of quotes, so a path with spaces stays one argument: job
// "/h/x.qv" gives /Backup "/Job/h/x.qv". EXPECT rather than ASSERT lets the task still be
// returned.
ScheduledTask NewTask(ITaskScheduler& scheduler, const std::string& name, const std::string& program,
                      const std::string& job)
{
    ScheduledTask task;
    EXPECT_EQ(scheduler.NewWorkItem(name, task), 0);
    task.application = program;
    task.parameters = "/Backup \"/Job" + job + "\"";
    return task;
}

// Waits until `path` exists; its text.
std::string WaitForFile(const fs::path& path)
{
    // Polls at most 600 times every 100 ms, about a minute; afterwards the file is read whether or
    // not it appeared.
    for (int i = 0; i < 600 && !fs::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return ReadFile(path);
}

// A program that writes its arguments and the task variable, one per line,
// to ~/ran.txt (complete or not at all).
fs::path FakeProgram(const PrivateHome& home)
{
    // The space and '%' in the path exercise shell quoting and systemd's specifier escaping. The
    // script writes ran.tmp and then renames it, so WaitForFile never reads a half-written
    // ran.txt.
    const fs::path program = home / "bin/my programs/run%it";
    WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$QUORVALEN_TASK\" \"$@\" > \"$HOME/ran.tmp\"\n"
                       "mv \"$HOME/ran.tmp\" \"$HOME/ran.txt\"\n");
    // owner_all makes the script executable by its owner.
    fs::permissions(program, fs::perms::owner_all);
    return program;
}

TEST(TaskSchedulerTest, SystemdTimersLifeCycle)
{
    ASSERT_TRUE(HaveProgram("systemd-analyze")) << "systemd-analyze is needed (package systemd)";
    PrivateHome home;
    std::vector<std::string> calls;
    // No crontab program is passed, so this scheduler sees only timer units and task files.
    auto scheduler = MakeSystemdTaskScheduler(std::make_unique<RecordingManager>(calls), nullptr, Logger());
    EXPECT_EQ(scheduler->Kind(), TaskSchedulerKind::SystemdTimers);
    EXPECT_EQ(scheduler->Lingering(), LingerState::Disabled);

    // Units that are not ours: another program's, and one carrying a name
    // we would choose.
    const std::string foreignTimer = "[Timer]\nOnCalendar=daily\n";
    // Named as our unit for a task "Taken" would be, but written by someone else: NewWorkItem must
    // refuse the name with EEXIST, and the file must come through unchanged (checked at the end).
    const std::string squatter = "# my own\n[Service]\nExecStart=/bin/true\n";
    WriteFile(home.Units() / "backup-photos.timer", foreignTimer);
    WriteFile(home.Units() / "quorvalen-Taken.service", squatter);
    ScheduledTask ignored;
    EXPECT_EQ(scheduler->NewWorkItem("Taken", ignored), EEXIST);
    // A '/' cannot appear in a task name, so the name is refused with EINVAL.
    EXPECT_EQ(scheduler->NewWorkItem("a/b", ignored), EINVAL);

    const fs::path program = FakeProgram(home);
    const std::string job = (home / "home/My Jobs/Daily 100%.qv").string();
    ScheduledTask task = NewTask(*scheduler, "Daily", program.string(), job);
    // NewWorkItem only fills in memory; the task is listed once Save has written it.
    EXPECT_EQ(scheduler->Enum(), std::vector<std::string>{}) << "nothing exists before Save";
    // Bit 0 of the mask is Sunday: 0b0100010 sets bits 1 and 5, which the timer text shows as
    // "Mon,Fri". Monthly(23, 0, 31) becomes "*-*-31 23:00:00".
    task.triggers = {TaskTrigger::Weekly(2, 30, 0b0100010), TaskTrigger::Monthly(23, 0, 31)};
    ASSERT_EQ(scheduler->Save(task), 0);
    // Save reloads the manager before enabling the timer, so the manager knows the new unit when
    // asked to enable it.
    EXPECT_EQ(calls, (std::vector<std::string>{"daemon-reload", "enable --now quorvalen-Daily.timer"}));
    EXPECT_EQ(scheduler->NewWorkItem("Daily", ignored), EEXIST);

    const fs::path timer = home.Units() / "quorvalen-Daily.timer";
    const fs::path service = home.Units() / "quorvalen-Daily.service";
    const std::string timerText = ReadFile(timer);
    // One OnCalendar= line per trigger, adjacent and in trigger order.
    EXPECT_NE(timerText.find("OnCalendar=Mon,Fri *-*-* 02:30:00\nOnCalendar=*-*-31 23:00:00\n"), std::string::npos);
    EXPECT_NE(timerText.find("Persistent=true"), std::string::npos);
    // systemd-analyze verify checks both units together, since the timer starts the service; on
    // failure the texts and the output are shown.
    const ProcessResult verify = RunProcess({"systemd-analyze", "--user", "verify", timer.string(), service.string()});
    EXPECT_EQ(verify.exitCode, 0) << timerText << ReadFile(service) << verify.output;
    // Each trigger's calendar text is also parsed by systemd on its own.
    for (const TaskTrigger& trigger : task.triggers) {
        const ProcessResult calendar = RunProcess({"systemd-analyze", "calendar", OnCalendarText(trigger)});
        EXPECT_EQ(calendar.exitCode, 0) << calendar.output;
    }

    ScheduledTask read;
    // Reading back from the units: the quoted ExecStart= gives back the same parameters, and a
    // task that never ran has lastRun 0.
    ASSERT_EQ(scheduler->Activate("Daily", read), 0);
    EXPECT_EQ(read.application, program.string());
    EXPECT_EQ(read.parameters, task.parameters);
    EXPECT_EQ(RunsOf(read), "weekly 02:30 Mon,Fri;monthly 23:00 31;");
    EXPECT_EQ(read.lastRun, 0);
    EXPECT_GT(read.nextRun, std::time(nullptr));
    EXPECT_EQ(scheduler->Enum(), std::vector<std::string>{"Daily"});

    // A person edits our timer: another time, and a delay of their own.
    std::string edited = timerText;
    // Replaces only the first "02:30:00", the weekly line, with the same 8-character length.
    edited.replace(edited.find("02:30:00"), 8, "04:15:00");
    // A setting that is not one of our OnCalendar= lines: the next Save must keep it.
    edited += "RandomizedDelaySec=10m\n";
    WriteFile(timer, edited);
    ASSERT_EQ(scheduler->Activate("Daily", read), 0);
    EXPECT_EQ(RunsOf(read), "weekly 04:15 Mon,Fri;monthly 23:00 31;");
    // The added trigger is expected after the two existing lines, which keep the person's 04:15.
    read.triggers.push_back(TaskTrigger::Daily(12, 0));
    calls.clear();
    ASSERT_EQ(scheduler->Save(read), 0);
    const std::string saved = ReadFile(timer);
    EXPECT_NE(saved.find("RandomizedDelaySec=10m"), std::string::npos) << saved;
    EXPECT_NE(saved.find("OnCalendar=Mon,Fri *-*-* 04:15:00\nOnCalendar=*-*-31 23:00:00\nOnCalendar=*-*-* 12:00:00\n"),
              std::string::npos)
        << saved;
    EXPECT_EQ(RunProcess({"systemd-analyze", "--user", "verify", timer.string(), service.string()}).exitCode, 0);

    // A person adds a switch to our command: read back, kept in the task
    // file, logged once.
    std::string serviceText = ReadFile(service);
    // Finds the end of the ExecStart= line and inserts a quoted switch before its line feed; read
    // back, it appears unquoted as " /Log".
    const std::size_t execEnd = serviceText.find('\n', serviceText.find("ExecStart="));
    serviceText.insert(execEnd, " \"/Log\"");
    WriteFile(service, serviceText);
    g_log.clear();
    ASSERT_EQ(scheduler->Activate("Daily", read), 0);
    EXPECT_EQ(read.parameters, task.parameters + " /Log");
    // The second read logs nothing more: the first one already wrote the changed command into the
    // task file (checked below), so there is no longer a difference to report.
    ASSERT_EQ(scheduler->Activate("Daily", read), 0);
    EXPECT_EQ(g_log, std::vector<std::string>{"TaskScheduler: the command of Daily was changed outside the "
                                              "program; it is read back"});
    ScheduledTask file;
    ASSERT_EQ(ReadTaskFile("Daily", file), 0);
    EXPECT_EQ(file.parameters, read.parameters);
    EXPECT_EQ(file.triggers, read.triggers);
    // Saving the original parameters rewrites ExecStart= without the added switch.
    read.parameters = task.parameters;
    ASSERT_EQ(scheduler->Save(read), 0);
    EXPECT_EQ(ReadFile(service).find("/Log"), std::string::npos);

    // A name that needs escaping in unit names and specifiers.
    ScheduledTask odd = NewTask(*scheduler, "My Daily-100% ü", program.string(), job);
    odd.triggers = {TaskTrigger::Daily(5, 0)};
    ASSERT_EQ(scheduler->Save(odd), 0);
    // TaskUnitBaseName gives the escaped name both unit files share; Enum still reports the task
    // by its plain name.
    const std::string oddBase = (home.Units() / TaskUnitBaseName(odd.name)).string();
    const ProcessResult oddVerify =
        RunProcess({"systemd-analyze", "--user", "verify", oddBase + ".timer", oddBase + ".service"});
    EXPECT_EQ(oddVerify.exitCode, 0) << ReadFile(oddBase + ".timer") << oddVerify.output;
    EXPECT_EQ(scheduler->Enum(), (std::vector<std::string>{"Daily", "My Daily-100% ü"}));
    // Deleted here so the later Enum checks see Daily alone.
    ASSERT_EQ(scheduler->Delete(odd.name), 0);

    // Run now: the command starts detached with the task named.
    ASSERT_EQ(scheduler->Run("Daily"), 0);
    // One line per value: the task name from QUORVALEN_TASK, then each argument with its quotes
    // removed.
    EXPECT_EQ(WaitForFile(home / "home/ran.txt"), "Daily\n/Backup\n/Job" + job + "\n");
    fs::remove(home / "home/ran.txt");
    ASSERT_EQ(scheduler->Activate("Daily", read), 0);

    // Without triggers the task stays, its units go.
    read.triggers.clear();
    // Without triggers the units are removed but the task file stays, so Enum still lists the
    // task.
    ASSERT_EQ(scheduler->Save(read), 0);
    EXPECT_FALSE(fs::exists(timer));
    EXPECT_EQ(scheduler->Enum(), std::vector<std::string>{"Daily"});

    // Writes the units again so that Delete has a timer to disable.
    ASSERT_EQ(scheduler->Save(task), 0);
    calls.clear();
    ASSERT_EQ(scheduler->Delete("Daily"), 0);
    // Delete disables before reloading, the reverse of Save's order.
    EXPECT_EQ(calls, (std::vector<std::string>{"disable --now quorvalen-Daily.timer", "daemon-reload"}));
    EXPECT_FALSE(fs::exists(timer));
    EXPECT_FALSE(fs::exists(service));
    EXPECT_TRUE(scheduler->Enum().empty());
    // A second Delete finds nothing and reports ENOENT.
    EXPECT_EQ(scheduler->Delete("Daily"), ENOENT);

    EXPECT_EQ(ReadFile(home.Units() / "backup-photos.timer"), foreignTimer);
    EXPECT_EQ(ReadFile(home.Units() / "quorvalen-Taken.service"), squatter);
}

TEST(TaskSchedulerTest, CrontabLifeCycle)
{
    PrivateHome home;
    const std::vector<std::string> program = PrivateCrontab(home / "spool");
    RequireCrontab(program);
    std::string machineTable;
    // The machine's own root table is read first so the end of the test can show that the private
    // spool kept it untouched.
    const bool machineHadTable = fs::exists("/var/spool/cron/crontabs/root");
    if (machineHadTable)
        machineTable = ReadFile("/var/spool/cron/crontabs/root");

    // Reads and writes the whole table directly, beside the scheduler, to set up and inspect what
    // the scheduler changed.
    auto crontab = MakeCrontabProgram(Logger(), program);
    // The last line runs a program with our arguments but sits outside any block of ours, so it
    // must survive every operation; the final table equals this text exactly.
    const std::string foreign = "# a person's table\nMAILTO=\"\"\n*/5 * * * * echo 'not ours' >/dev/null\n"
                                "0 3 * * * /usr/local/bin/quorvalen /Backup /Jobx\n";
    ASSERT_EQ(crontab->Write(foreign), 0);
    auto scheduler = MakeCrontabTaskScheduler(MakeCrontabProgram(Logger(), program), Logger());
    EXPECT_EQ(scheduler->Kind(), TaskSchedulerKind::Crontab);
    // The crontab back end cannot tell the linger state.
    EXPECT_EQ(scheduler->Lingering(), LingerState::Unknown);

    const fs::path fake = FakeProgram(home);
    // A '%', a backslash and single quotes: '%' is special in cron commands, and the quotes and
    // backslash in the shell that runs them.
    const std::string job = (home / "home/My Jobs/50% \\off 'x'.qv").string();
    ScheduledTask task = NewTask(*scheduler, "Daily", fake.string(), job);
    // 0b1000001 sets bits 0 and 6, Sunday and Saturday, written "6,0" in cron. Monthly(1, 5, 31)
    // becomes "5 1 31 * *" (minute first).
    task.triggers = {TaskTrigger::Daily(2, 30), TaskTrigger::Weekly(6, 0, 0b1000001), TaskTrigger::Monthly(1, 5, 31)};
    // On failure, shows the last line the scheduler logged.
    ASSERT_EQ(scheduler->Save(task), 0) << (g_log.empty() ? "" : g_log.back());
    // A name that begins with another task's name: each block must still be found by its full
    // name, as Enum shows.
    ScheduledTask second = NewTask(*scheduler, "Daily1", fake.string(), job + "2");
    second.triggers = {TaskTrigger::Daily(3, 0)};
    ASSERT_EQ(scheduler->Save(second), 0);
    ScheduledTask ignored;
    EXPECT_EQ(scheduler->NewWorkItem("Daily", ignored), EEXIST);

    std::string table;
    ASSERT_EQ(crontab->Read(table), 0);
    // New blocks go after the existing text, which stays as the table's start.
    ASSERT_TRUE(table.starts_with(foreign)) << table;
    std::vector<std::string> lines;
    ASSERT_TRUE(FindCrontabBlock(table, "Daily", lines));
    ASSERT_EQ(lines.size(), 3u);
    // Minute, then hour, then the task variable set before the quoted program path.
    EXPECT_TRUE(lines[0].starts_with("30 2 * * * QUORVALEN_TASK='Daily' '")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("0 6 * * 6,0 ")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("5 1 31 * * ")) << lines[2];
    EXPECT_EQ(scheduler->Enum(), (std::vector<std::string>{"Daily", "Daily1"}));

    ScheduledTask read;
    ASSERT_EQ(scheduler->Activate("Daily", read), 0);
    EXPECT_EQ(read.parameters, task.parameters);
    EXPECT_EQ(RunsOf(read), "daily 02:30;weekly 06:00 Sat,Sun;monthly 01:05 31;");
    EXPECT_GT(read.nextRun, std::time(nullptr));

    // A person changes our line's time and adds a comment in our block.
    std::string edited = table;
    // Replaces the 10-character time fields of the daily line, then inserts a comment line
    // directly above it inside our block.
    edited.replace(edited.find("30 2 * * *"), 10, "45 4 * * *");
    edited.insert(edited.find("45 4 * * *"), "# moved to 4:45 by Ann\n");
    ASSERT_EQ(crontab->Write(edited), 0);
    ASSERT_EQ(scheduler->Activate("Daily", read), 0);
    EXPECT_EQ(RunsOf(read), "daily 04:45;weekly 06:00 Sat,Sun;monthly 01:05 31;");
    // Drops the monthly trigger; the Save must keep the person's comment and the edited time,
    // leaving comment, daily and weekly lines.
    read.triggers.pop_back();
    ASSERT_EQ(scheduler->Save(read), 0);
    ASSERT_EQ(crontab->Read(table), 0);
    EXPECT_TRUE(table.starts_with(foreign));
    ASSERT_TRUE(FindCrontabBlock(table, "Daily", lines));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "# moved to 4:45 by Ann");
    EXPECT_TRUE(lines[1].starts_with("45 4 * * * "));

    // Starts the task's command now; the fake program writes the same lines as under systemd.
    ASSERT_EQ(scheduler->Run("Daily"), 0);
    EXPECT_EQ(WaitForFile(home / "home/ran.txt"), "Daily\n/Backup\n/Job" + job + "\n");

    ASSERT_EQ(scheduler->Delete("Daily"), 0);
    ASSERT_EQ(scheduler->Delete("Daily1"), 0);
    ASSERT_EQ(crontab->Read(table), 0);
    // With both blocks and their markers gone, the table is byte for byte the text written at the
    // start.
    EXPECT_EQ(table, foreign);
    EXPECT_TRUE(scheduler->Enum().empty());

    // The machine's own table was never touched.
    EXPECT_EQ(fs::exists("/var/spool/cron/crontabs/root"), machineHadTable);
    if (machineHadTable) {
        EXPECT_EQ(ReadFile("/var/spool/cron/crontabs/root"), machineTable);
    }
}

// The real crontab refuses what cron could not read; our tables pass its
// own check for every trigger form and awkward path.
TEST(TaskSchedulerTest, CrontabAcceptsOurLines)
{
    PrivateHome home;
    const std::vector<std::string> program = PrivateCrontab(home / "spool");
    RequireCrontab(program);
    ScheduledTask task;
    // The name's '%', space and quote all land in the block's marker lines.
    task.name = "Odd %name 'x'";
    // kAllWeekDays & ~1u clears bit 0, Sunday, leaving Monday to Saturday; the last trigger is a
    // cron expression kept as written.
    task.triggers = {TaskTrigger::Daily(0, 0), TaskTrigger::Weekly(23, 59, kAllWeekDays & ~1u),
                     TaskTrigger::Monthly(12, 30, 29), TriggerFromCronFields("*/15 8-17 * * 1-5")};
    // Space, '%', backslash, $HOME and backticks: the line must quote all of them so nothing is
    // expanded when cron runs it.
    const std::vector<std::string> argv = {"/opt/a b/quorvalen", "/Backup", "/Job/home/x/%y\\%z$HOME `id`.qv"};
    const std::string table = ReplaceCrontabBlock("", task.name, CrontabBlockLines(task, argv));
    // The private crontab run with -n on a table file; only its exit code and output are checked.
    std::vector<std::string> dryRun = program;
    dryRun.push_back("-n");
    dryRun.push_back((home / "table").string());
    WriteFile(home / "table", table);
    const ProcessResult check = RunProcess(dryRun);
    EXPECT_EQ(check.exitCode, 0) << table << check.output;
    // The check is real.
    WriteFile(home / "table", "61 * * * * true\n");
    EXPECT_NE(RunProcess(dryRun).exitCode, 0);
}

TEST(TaskSchedulerTest, TaskFileRoundTripAndDamage)
{
    PrivateHome home;
    ScheduledTask task;
    task.name = "Week ends";
    task.application = "/usr/bin/quorvalen";
    // A backslash and a line feed inside the parameters: the task file must store them so they
    // read back unchanged.
    task.parameters = "/Backup \"/Job/a\\b\nc.qv\"";
    task.triggers = {TaskTrigger::Weekly(9, 0, 0b1000001), TriggerFromOnCalendar("hourly")};
    task.lastRun = 1800000000;
    task.lastResult = 1;
    ASSERT_EQ(WriteTaskFile(task), 0);
    ScheduledTask read;
    ASSERT_EQ(ReadTaskFile("Week ends", read), 0);
    EXPECT_EQ(read.parameters, task.parameters);
    EXPECT_EQ(read.triggers, task.triggers);
    EXPECT_EQ(read.lastRun, task.lastRun);
    EXPECT_EQ(read.lastResult, task.lastResult);

    // A run with no result clears lastResult and sets lastRun to the given time.
    ASSERT_EQ(RecordTaskRun("Week ends", 1800000600, std::nullopt), 0);
    ASSERT_EQ(ReadTaskFile("Week ends", read), 0);
    EXPECT_EQ(read.lastRun, 1800000600);
    EXPECT_FALSE(read.lastResult);
    // Recording a run for a task without a file reports ENOENT.
    EXPECT_EQ(RecordTaskRun("Missing", 1, 0), ENOENT);

    WriteFile(TaskFilePath("Broken"), "[Task]\nName=Broken\nTrigger=every full moon\n");
    std::string error;
    EXPECT_EQ(ReadTaskFile("Broken", read, &error), EINVAL);
    EXPECT_EQ(error, "line 3: unreadable trigger \"every full moon\"");
    // Refused: empty, a leading dot, '/', a tab, "..", and a name of 201 characters.
    for (const std::string& bad : {std::string(), std::string(".hidden"), std::string("a/b"), std::string("tab\there"),
                                   std::string(".."), std::string(201, 'x')})
        EXPECT_FALSE(IsValidTaskName(bad)) << bad;
    // Spaces, '%', non-ASCII letters and double quotes are allowed.
    EXPECT_TRUE(IsValidTaskName("Daily 100% ünï \"x\""));
}

TEST(TaskSchedulerTest, UnitNamesAndMarkers)
{
    EXPECT_EQ(TaskUnitBaseName("Daily"), "quorvalen-Daily");
    // A space becomes \x20 and '-' becomes \x2d; a '.' inside the name stays as it is.
    EXPECT_EQ(TaskUnitBaseName("My Job-1.x"), "quorvalen-My\\x20Job\\x2d1.x");
    // A leading '.' is escaped as \x2e.
    EXPECT_EQ(TaskUnitBaseName(".x"), "quorvalen-\\x2ex");
    // Each '-' becomes the four characters \x2d, so 200 of them need over 800 characters, far past
    // the unit name length systemd allows; the empty result means no usable name.
    EXPECT_EQ(TaskUnitBaseName(std::string(200, '-')), "");
    ScheduledTask task;
    task.name = "x";
    task.triggers = {TaskTrigger::Daily(1, 2)};
    EXPECT_TRUE(IsOurUnit(TimerUnitText(task)));
    // A marker line after a [Timer] header alone is not taken as one of our units.
    EXPECT_FALSE(IsOurUnit("[Timer]\n" + UnitMarkerLine("x")));
    // An ExecStart= a person wrote that we cannot read stays as it is.
    const std::string theirs = ServiceUnitText(task, {"/bin/x"}) + "";
    std::string edited = theirs;
    // Replaces the generated ExecStart="/bin/x" with a '-' prefix and an unquoted $HOME, a form
    // the reader cannot parse back into a program and arguments.
    edited.replace(edited.find("ExecStart="), std::string("ExecStart=\"/bin/x\"").size(), "ExecStart=-/bin/x $HOME");
    // Merging with the edited text keeps their ExecStart= line, and the new program /bin/y is not
    // written at all.
    const std::string merged = ServiceUnitText(task, {"/bin/y"}, edited);
    EXPECT_NE(merged.find("ExecStart=-/bin/x $HOME\n"), std::string::npos) << merged;
    EXPECT_EQ(merged.find("/bin/y"), std::string::npos);
}

} // namespace

namespace {

// Puts a folder of stand-in programs first on PATH.
class ScopedPath {
public:
    explicit ScopedPath(const fs::path& folder) : m_old(std::getenv("PATH") ? std::getenv("PATH") : "")
    {
        ::setenv("PATH", (folder.string() + ":" + m_old).c_str(), 1);
    }
    ~ScopedPath() { ::setenv("PATH", m_old.c_str(), 1); }

private:
    std::string m_old;
};

// Writes a /bin/sh script and makes it executable by its owner.
void StandIn(const fs::path& path, const std::string& script)
{
    WriteFile(path, "#!/bin/sh\n" + script);
    fs::permissions(path, fs::perms::owner_all);
}

// The choice of back end and the linger state, from what systemctl and
// loginctl answer (stand-ins that log their arguments).
TEST(TaskSchedulerTest, ChoosesTheBackEndFromTheUserManager)
{
    PrivateHome home;
    const fs::path bin = home / "bin";
    ScopedPath path(bin);
    const std::string log = (home / "calls.txt").string();
    // Logs its arguments to the shared calls file and answers "no", which the scheduler reports as
    // lingering disabled.
    StandIn(bin / "loginctl", "echo \"$*\" >> '" + log + "'\necho no\n");
    // Answers like a user without a table, so crontab counts as usable.
    StandIn(bin / "crontab", "echo 'no crontab for ann' >&2\nexit 1\n");

    // An offline user manager makes the crontab the back end.
    StandIn(bin / "systemctl", "echo offline\nexit 1\n");
    auto scheduler = CreateTaskScheduler(Logger());
    ASSERT_TRUE(scheduler);
    EXPECT_EQ(scheduler->Kind(), TaskSchedulerKind::Crontab);

    // "$2" because "$1" is "--user". A degraded state still counts as a working user manager;
    // every call is logged.
    StandIn(bin / "systemctl", "echo \"$*\" >> '" + log + "'\n[ \"$2\" = is-system-running ] && echo degraded\nexit 0\n");
    scheduler = CreateTaskScheduler(Logger());
    ASSERT_TRUE(scheduler);
    EXPECT_EQ(scheduler->Kind(), TaskSchedulerKind::SystemdTimers);
    EXPECT_EQ(scheduler->Lingering(), LingerState::Disabled);
    ScheduledTask task = NewTask(*scheduler, "Night", "/usr/bin/true", "/home/x/Night.qv");
    task.triggers = {TaskTrigger::Daily(1, 0)};
    ASSERT_EQ(scheduler->Save(task), 0);
    // systemctl and loginctl write to one file, so this is the whole sequence: state query, linger
    // query for this user's uid, reload, enable.
    EXPECT_EQ(ReadFile(log), "--user is-system-running\nshow-user " + std::to_string(::getuid()) +
                                 " --property=Linger --value\n--user daemon-reload\n"
                                 "--user enable --now quorvalen-Night.timer\n");

    // A manager that refuses: the failure comes back and is logged.
    StandIn(bin / "systemctl", "[ \"$2\" = is-system-running ] && echo running && exit 0\n"
                               "echo 'Failed to connect to bus' >&2\nexit 1\n");
    scheduler = CreateTaskScheduler(Logger());
    g_log.clear();
    // The failed reload makes Save return EIO and log the command with its error text.
    EXPECT_EQ(scheduler->Save(task), EIO);
    ASSERT_FALSE(g_log.empty());
    EXPECT_EQ(g_log.back(), "TaskScheduler: \"systemctl --user daemon-reload\" failed: Failed to connect to bus");

    // Neither back end.
    StandIn(bin / "systemctl", "echo offline\n");
    fs::remove(bin / "crontab");
    ::setenv("PATH", bin.c_str(), 1);
    EXPECT_FALSE(CreateTaskScheduler(Logger()));
}

// A task saved while the crontab was the back end moves to timers when a
// user manager appears, and never runs twice; the rest of the table stays.
TEST(TaskSchedulerTest, TimersTakeOverATaskFromTheCrontab)
{
    PrivateHome home;
    const std::vector<std::string> program = PrivateCrontab(home / "spool");
    RequireCrontab(program);
    const std::string foreign = "0 1 * * * echo theirs\n";
    ASSERT_EQ(MakeCrontabProgram(Logger(), program)->Write(foreign), 0);
    // Saves Daily as a block in the private table, after the foreign line.
    auto cron = MakeCrontabTaskScheduler(MakeCrontabProgram(Logger(), program), Logger());
    ScheduledTask task = NewTask(*cron, "Daily", "/usr/bin/true", "/home/x/Daily.qv");
    task.triggers = {TaskTrigger::Daily(2, 0)};
    ASSERT_EQ(cron->Save(task), 0);

    std::vector<std::string> calls;
    // Given the crontab program, the timer scheduler also lists and reads tasks that so far live
    // only in the crontab.
    auto timers = MakeSystemdTaskScheduler(std::make_unique<RecordingManager>(calls),
                                           MakeCrontabProgram(Logger(), program), Logger());
    EXPECT_EQ(timers->Enum(), std::vector<std::string>{"Daily"});
    ScheduledTask read;
    ASSERT_EQ(timers->Activate("Daily", read), 0);
    EXPECT_EQ(read.triggers, task.triggers);
    // Saving under timers writes the units and removes the crontab block, leaving the table equal
    // to the foreign text, so the task has one schedule only.
    ASSERT_EQ(timers->Save(read), 0);
    EXPECT_TRUE(fs::exists(home.Units() / "quorvalen-Daily.timer"));
    std::string table;
    ASSERT_EQ(MakeCrontabProgram(Logger(), program)->Read(table), 0);
    EXPECT_EQ(table, foreign);
}

} // namespace

namespace {

// Lines around our blocks, and a table without a final line feed, stay as
// they are; a block whose end marker a person removed is no longer ours.
TEST(CrontabBlockTest, OnlyOurBlockChanges)
{
    // A tab-indented line before the block, and a table end without a final line feed after it.
    const std::string before = "# top\n\t0 1 * * * a\n";
    const std::string after = "MAILTO=x\n5 5 * * * b";
    const std::string begin = CrontabBeginLine("T");
    const std::string table = before + begin + "\n1 1 * * * old\n" + CrontabEndLine("T") + "\n" + after;
    EXPECT_EQ(CrontabTaskNames(table), std::vector<std::string>{"T"});
    EXPECT_EQ(ReplaceCrontabBlock(table, "T", {"2 2 * * * new"}),
              before + begin + "\n2 2 * * * new\n" + CrontabEndLine("T") + "\n" + after);
    // Empty lines remove the block with both markers, joining the text before and after directly.
    EXPECT_EQ(ReplaceCrontabBlock(table, "T", {}), before + after);
    // Adding to a table without a final line feed puts one in first; the new block ends with its
    // own.
    EXPECT_EQ(ReplaceCrontabBlock(after, "U", {"3 3 * * * u"}),
              after + "\n" + CrontabBeginLine("U") + "\n3 3 * * * u\n" + CrontabEndLine("U") + "\n");
    EXPECT_EQ(ReplaceCrontabBlock(after, "U", {}), after);
    // Without its end marker the block is not ours: nothing is listed, and a replacement is added
    // after the untouched text.
    const std::string broken = before + begin + "\n1 1 * * * old\n" + after;
    EXPECT_TRUE(CrontabTaskNames(broken).empty());
    EXPECT_TRUE(ReplaceCrontabBlock(broken, "T", {"4 4 * * * x"}).starts_with(broken));
}

} // namespace
