// The "Schedule Backup Jobs" sheet driven by keys and clicks in a private
// home: the page lists two jobs named Daily.qv, schedules each through the
// trigger dialog (the timer units checked by the real systemd-analyze, the
// crontab lines installed by the real crontab), runs a real backup with Run
// Now and shows its result, and deletes only its own task.

#include "app/AppTestEnvironment.h"
#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/RunMode.h"
#include "app/Settings.h"
#include "platform/TaskSchedulerBackEnds.h"
#include "schedule/ManageJobs.h"
#include "schedule/ScheduleTexts.h"
#include "support/Process.h"
#include "support/ScriptedFrontEnd.h"
#include "ui/schedule/JobListModel.h"
#include "ui/schedule/ManageJobsPage.h"
#include "ui/schedule/ScheduleJobsSheet.h"
#include "ui/schedule/TriggerDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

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

std::unique_ptr<ITaskScheduler> Timers(LingerState linger = LingerState::Enabled)
{
    return MakeSystemdTaskScheduler(std::make_unique<RecordingManager>(linger), nullptr,
                                    [](const std::string& line) { LogText(line); });
}

// The real crontab with its spool folder replaced by a private one (a mount
// namespace per call), so the machine's tables are never touched.
std::vector<std::string> PrivateCrontab(const fs::path& spool)
{
    fs::create_directories(spool);
    return {"unshare", "--mount", "sh", "-c",
            "mount --bind \"$0\" /var/spool/cron/crontabs && exec crontab \"$@\"", spool.string()};
}

// Runs `act` on the modal dialog of type Dialog as soon as it shows; closes
// it afterwards if `act` left it open, so a failing test never hangs.
template <typename Dialog>
void WhenShown(std::function<void(Dialog&)> act, bool activate = true)
{
    QTimer::singleShot(0, [act, activate] {
        Dialog* dialog = nullptr;
        for (int i = 0; i < 250 && !dialog; ++i) {
            dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (!dialog)
                QTest::qWait(20);
        }
        if (!dialog) {
            ADD_FAILURE() << "the dialog did not show";
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        // The page's window may still be taking its own activation.
        for (int i = 0; activate && i < 100 && !dialog->isActiveWindow(); ++i) {
            dialog->activateWindow();
            QTest::qWait(20);
        }
        if (activate && !dialog->isActiveWindow())
            ADD_FAILURE() << "the dialog did not become the active window";
        act(*dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the dialog was left open";
            dialog->reject();
        }
    });
}

template <typename Widget>
Widget* Child(QWidget& parent, const char* name)
{
    Widget* child = parent.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_TRUE(child) << name;
    return child;
}

QString Cell(const CManageJobsPage& page, int row, int column)
{
    const QAbstractItemModel* model = page.List()->model();
    return model->data(model->index(row, column)).toString();
}

// Waits, handling events, until `done` or `seconds` have passed.
bool WaitFor(const std::function<bool()>& done, int seconds)
{
    for (int i = 0; i < seconds * 10; ++i) {
        if (done())
            return true;
        QTest::qWait(100);
    }
    return done();
}

class ScheduleSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetRunMode();
        g_bLoggingEnabled = true;
        SetLogPath(m_home.Dir().str() + "/log.txt");
        m_program = m_home.Home() + "/bin/quorvalen";
        WriteFile(m_program, "#!/bin/sh\nexit 0\n");
        fs::permissions(m_program, fs::perms::owner_all);
    }
    void TearDown() override
    {
        SetLogPath({});
        ResetRunMode();
    }
    std::string Job(const std::string& relative, const std::string& text = "[Options]\n")
    {
        const std::string path = m_home.Home() + "/" + relative;
        WriteFile(path, text);
        return path;
    }
    fs::path Units() const { return fs::path(m_home.Home()) / ".config/systemd/user"; }

    ScopedHome m_home;
    ScriptedFrontEnd m_boxes;
    std::string m_program;
};

// What Alt+`letter` does in `window`: clicks the visible button whose
// mnemonic it is, or moves the focus to the buddy of the visible label whose
// mnemonic it is. Fails unless exactly one widget carries it. (Key events
// sent by QTest do not reach the shortcut map on the offscreen platform.)
void PressMnemonic(QWidget& window, char letter)
{
    const QKeySequence wanted(QStringLiteral("Alt+%1").arg(QChar::fromLatin1(letter).toUpper()));
    std::vector<std::function<void()>> actions;
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->isEnabled() && button->shortcut() == wanted)
            actions.push_back([button] { button->click(); });
    }
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->isVisible() && label->buddy() && QKeySequence::mnemonic(label->text()) == wanted)
            actions.push_back([label] { label->buddy()->setFocus(Qt::ShortcutFocusReason); });
    }
    ASSERT_EQ(actions.size(), 1u) << "widgets answering Alt+" << letter;
    actions.front()();
}

// Adds a trigger in the open dialog, sets its time from the keyboard's
// reach (Alt+T finds the time field) and presses Enter for OK.
void AddDailyAndAccept(CTriggerDialog& dialog, QTime time)
{
    QTest::mouseClick(Child<QPushButton>(dialog, "add"), Qt::LeftButton);
    PressMnemonic(dialog, 't');
    auto* edit = Child<QTimeEdit>(dialog, "time");
    EXPECT_EQ(QApplication::focusWidget(), edit) << "Alt+T leads to the time";
    edit->setTime(time);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

TEST_F(ScheduleSheetTest, TwoDailyJobsScheduledAndOneDeleted)
{
    ASSERT_TRUE(HaveProgram("systemd-analyze")) << "systemd-analyze is needed (package systemd)";
    const std::string foreignTimer = "[Timer]\nOnCalendar=daily\n";
    WriteFile(Units() / "backup-photos.timer", foreignTimer);
    const std::string daily = Job("Documents/Daily.qv");
    const std::string other = Job("Other Folder/Daily.qv");
    CManageJobsModel jobs(m_boxes, Timers(), m_program);
    jobs.Start({daily, other});
    CScheduleJobsSheet sheet(jobs);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    EXPECT_EQ(sheet.windowTitle(), "Schedule Backup Jobs");
    CManageJobsPage& page = *sheet.Page();
    QAbstractItemModel* model = page.List()->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->headerData(JobListModel::NameColumn, Qt::Horizontal).toString(), "Name");
    EXPECT_EQ(model->headerData(JobListModel::NextRunColumn, Qt::Horizontal).toString(), "Next Run Time");
    EXPECT_EQ(Cell(page, 0, JobListModel::NameColumn), "Daily.qv");
    EXPECT_EQ(Cell(page, 0, JobListModel::ScheduleColumn), "") << "no task yet: the name only";
    EXPECT_EQ(page.List()->currentIndex().row(), 0);
    EXPECT_FALSE(Child<QPushButton>(page, "runNow")->isEnabled());

    // Schedule the first: the trigger dialog opens on the new task Daily.
    WhenShown<CTriggerDialog>([](CTriggerDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Schedule for Daily");
        AddDailyAndAccept(dialog, QTime(2, 30));
    });
    QTest::mouseClick(Child<QPushButton>(page, "schedule"), Qt::LeftButton);
    EXPECT_EQ(Cell(page, 0, JobListModel::ScheduleColumn), "At 02:30 every day");
    EXPECT_NE(Cell(page, 0, JobListModel::NextRunColumn), "Never");
    EXPECT_EQ(Cell(page, 0, JobListModel::LastRunColumn), "Never");
    EXPECT_TRUE(Child<QPushButton>(page, "runNow")->isEnabled());
    const fs::path timer = Units() / "quorvalen-Daily.timer";
    const fs::path service = Units() / "quorvalen-Daily.service";
    const std::string timerText = ReadFile(timer);
    EXPECT_NE(timerText.find("OnCalendar=*-*-* 02:30:00\n"), std::string::npos) << timerText;
    // systemd-analyze --user needs a runtime folder of the user's.
    const std::string runtime = m_home.Dir().str() + "/run";
    fs::create_directories(runtime);
    const ProcessResult verify = RunProcess({"systemd-analyze", "--user", "verify", timer.string(), service.string()},
                                            {{"XDG_RUNTIME_DIR", runtime}});
    EXPECT_EQ(verify.exitCode, 0) << verify.output;
    const ProcessResult calendar = RunProcess({"systemd-analyze", "calendar", "*-*-* 02:30:00"});
    EXPECT_EQ(calendar.exitCode, 0) << calendar.output;

    // The second, reached by keys: Down in the list, Alt+S; it gets Daily1
    // with two schedules.
    page.List()->setFocus();
    QTest::keyClick(page.List(), Qt::Key_Down);
    ASSERT_EQ(page.List()->currentIndex().row(), 1);
    WhenShown<CTriggerDialog>([](CTriggerDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Schedule for Daily1");
        QTest::mouseClick(Child<QPushButton>(dialog, "add"), Qt::LeftButton);
        Child<QTimeEdit>(dialog, "time")->setTime(QTime(2, 30));
        AddDailyAndAccept(dialog, QTime(14, 5));
    });
    PressMnemonic(sheet, 's');
    EXPECT_EQ(Cell(page, 1, JobListModel::ScheduleColumn), "Multiple schedule times");
    const std::string secondTimer = ReadFile(Units() / "quorvalen-Daily1.timer");
    EXPECT_NE(secondTimer.find("OnCalendar=*-*-* 02:30:00\nOnCalendar=*-*-* 14:05:00\n"), std::string::npos)
        << secondTimer;

    // Delete the second's schedule, answering the question Yes: only Daily1
    // goes; the first task, the job files and a unit not ours stay.
    const std::string firstUnits = ReadFile(timer) + ReadFile(service);
    m_boxes.QueueAnswer(IDYES);
    QTest::mouseClick(Child<QPushButton>(page, "delete"), Qt::LeftButton);
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0], "Are you sure you want to delete the schedule for Daily1?\nIf you choose Yes, you "
                                "will not delete the backup job, just any schedule for running the job "
                                "automatically?");
    EXPECT_EQ(jobs.Scheduler()->Enum(), std::vector<std::string>{"Daily"});
    EXPECT_FALSE(fs::exists(Units() / "quorvalen-Daily1.timer"));
    EXPECT_EQ(ReadFile(timer) + ReadFile(service), firstUnits);
    EXPECT_EQ(ReadFile(Units() / "backup-photos.timer"), foreignTimer);
    EXPECT_TRUE(fs::exists(other));
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(Cell(page, 1, JobListModel::NameColumn), "Daily.qv");
    EXPECT_EQ(Cell(page, 1, JobListModel::ScheduleColumn), "");
    EXPECT_FALSE(Child<QPushButton>(page, "delete")->isEnabled());
    EXPECT_EQ(Cell(page, 0, JobListModel::ScheduleColumn), "At 02:30 every day");

    // Canceling the dialog of a scheduled job changes nothing.
    page.List()->setCurrentIndex(model->index(0, 0));
    WhenShown<CTriggerDialog>([](CTriggerDialog& dialog) {
        QTest::mouseClick(Child<QPushButton>(dialog, "remove"), Qt::LeftButton);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    QTest::mouseClick(Child<QPushButton>(page, "schedule"), Qt::LeftButton);
    EXPECT_EQ(ReadFile(timer) + ReadFile(service), firstUnits);
}

// Run Now starts the real program on the task: it backs the job up, records
// its run, and the open page shows the time and result without being asked.
TEST_F(ScheduleSheetTest, RunNowShowsTheBackupAndItsResult)
{
    ASSERT_TRUE(HaveProgram("unzip")) << "unzip is needed to read the archive (package unzip)";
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
    CManageJobsModel jobs(m_boxes, Timers(), realProgram);
    jobs.Start({job});
    CScheduleJobsSheet sheet(jobs);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    CManageJobsPage& page = *sheet.Page();
    WhenShown<CTriggerDialog>([](CTriggerDialog& dialog) { AddDailyAndAccept(dialog, QTime(3, 0)); });
    QTest::mouseClick(Child<QPushButton>(page, "schedule"), Qt::LeftButton);
    ASSERT_EQ(Cell(page, 0, JobListModel::LastRunColumn), "Never");
    EXPECT_EQ(Cell(page, 0, JobListModel::LastResultColumn), "");

    PressMnemonic(sheet, 'u');
    const bool finished = WaitFor([&] { return Cell(page, 0, JobListModel::LastResultColumn) == "Succeeded"; }, 120);
    ASSERT_TRUE(finished) << "the row shows: " << Cell(page, 0, JobListModel::LastResultColumn).toStdString();
    EXPECT_NE(Cell(page, 0, JobListModel::LastRunColumn), "Never");
    EXPECT_FALSE(Cell(page, 0, JobListModel::LastRunColumn).isEmpty());
    ASSERT_TRUE(fs::exists(archive));
    const ProcessResult listing = RunProcess({"unzip", "-l", archive});
    EXPECT_EQ(listing.exitCode, 0) << listing.output;
    EXPECT_NE(listing.output.find("a.txt"), std::string::npos) << listing.output;
}

// The crontab back end through the same dialog: the line the real crontab
// installed, and a line not ours kept byte for byte.
TEST_F(ScheduleSheetTest, CrontabBackEnd)
{
    ASSERT_TRUE(HaveProgram("crontab")) << "the crontab program is needed (package cron)";
    const std::vector<std::string> program = PrivateCrontab(m_home.Dir().str() + "/spool");
    auto crontab = MakeCrontabProgram([](const std::string& line) { LogText(line); }, program);
    std::string table;
    ASSERT_EQ(crontab->Read(table), 0) << "the crontab tests need root and unshare --mount for a private spool";
    const std::string foreign = "# mine\n15 4 * * * /usr/bin/true\n";
    ASSERT_EQ(crontab->Write(foreign), 0);
    CManageJobsModel jobs(m_boxes, MakeCrontabTaskScheduler(std::move(crontab), [](const std::string& line) { LogText(line); }),
                          m_program);
    jobs.Start({Job("Documents/Daily.qv")});
    CScheduleJobsSheet sheet(jobs);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    WhenShown<CTriggerDialog>([](CTriggerDialog& dialog) { AddDailyAndAccept(dialog, QTime(2, 30)); });
    QTest::mouseClick(Child<QPushButton>(*sheet.Page(), "schedule"), Qt::LeftButton);
    for (const std::string& shown : m_boxes.Texts())
        ADD_FAILURE() << "message: " << shown;
    EXPECT_EQ(Cell(*sheet.Page(), 0, JobListModel::ScheduleColumn), "At 02:30 every day");
    std::vector<std::string> list = program;
    list.push_back("-l");
    const ProcessResult installed = RunProcess(list);
    ASSERT_EQ(installed.exitCode, 0) << installed.output;
    EXPECT_EQ(installed.output.rfind(foreign, 0), 0u) << installed.output;
    EXPECT_NE(installed.output.find("\n30 2 * * * "), std::string::npos) << installed.output;
    EXPECT_EQ(jobs.Scheduler()->Enum(), std::vector<std::string>{"Daily"});
}

TEST_F(ScheduleSheetTest, TriggerDialogEditsByKeyboard)
{
    TaskTrigger custom;
    custom.kind = TaskTrigger::Kind::Custom;
    custom.expression = "Sat *-*-1..7 04:00";
    ScheduledTask task;
    task.name = "Weekly";
    task.triggers = {TaskTrigger::Weekly(6, 15, 0b0100010), custom};
    CTriggerDialog dialog(task, SkippedTimeRule::SkipDay);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* list = Child<QTableView>(dialog, "triggers");
    auto* repeat = Child<QComboBox>(dialog, "repeat");
    auto* monthDay = Child<QSpinBox>(dialog, "monthDay");
    auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    const QAbstractItemModel* model = list->model();
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), "At 06:15 every Mon, Fri of every week");
    EXPECT_FALSE(model->data(model->index(0, 1)).toString().isEmpty()) << "the next run";
    EXPECT_EQ(model->data(model->index(1, 0)).toString(), "Custom schedule: Sat *-*-1..7 04:00");
    EXPECT_EQ(QApplication::focusWidget(), list);
    EXPECT_TRUE(ok->isDefault());

    // The tab order: list, Add, Remove, Repeat, time, the days of the week
    // (shown for a weekly trigger), OK. (The time steps through its hours
    // and minutes first.)
    QStringList order;
    for (int i = 0; i < 20 && QApplication::focusWidget() != ok; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QString name = QApplication::focusWidget()->objectName();
        if (order.isEmpty() || order.back() != name)
            order << name;
    }
    EXPECT_EQ(QApplication::focusWidget(), ok);
    EXPECT_EQ(order.join(QLatin1Char(' ')), "add remove repeat time day1 day2 day3 day4 day5 day6 day0 ");

    // A hand-written schedule is shown, not edited, and can be removed.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_FALSE(repeat->isEnabled());
    PressMnemonic(dialog, 'r');
    EXPECT_EQ(model->rowCount(), 1);

    // No day left: OK refuses and says why; a day back: OK again.
    PressMnemonic(dialog, 'd');
    auto* monday = Child<QCheckBox>(dialog, "day1");
    auto* friday = Child<QCheckBox>(dialog, "day5");
    monday->setChecked(false);
    friday->setChecked(false);
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_EQ(Child<QLabel>(dialog, "problem")->text(), kNoWeekDaysText);
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible()) << "Enter does not take a week without days";
    friday->setFocus();
    QTest::keyClick(friday, Qt::Key_Space);
    EXPECT_TRUE(ok->isEnabled());

    // Monthly on day 31 by keys: Alt+P, Down; Alt+M, the day typed.
    PressMnemonic(dialog, 'p');
    EXPECT_EQ(QApplication::focusWidget(), repeat);
    QTest::keyClick(repeat, Qt::Key_Down);
    EXPECT_FALSE(monday->isVisible());
    PressMnemonic(dialog, 'm');
    ASSERT_EQ(QApplication::focusWidget(), monthDay);
    monthDay->selectAll();
    QTest::keyClicks(monthDay, "31");
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), "At 06:15 on day 31 of every month");

    // Alt+A copies it; Enter takes both.
    PressMnemonic(dialog, 'a');
    EXPECT_EQ(model->rowCount(), 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Triggers(), (std::vector<TaskTrigger>{TaskTrigger::Monthly(6, 15, 31), TaskTrigger::Monthly(6, 15, 31)}));
}

TEST_F(ScheduleSheetTest, LingerNoteAndNoScheduler)
{
    const std::string job = Job("Documents/Daily.qv");
    {
        CManageJobsModel jobs(m_boxes, Timers(LingerState::Disabled), m_program);
        jobs.Start({job});
        CManageJobsPage page(jobs);
        page.show();
        auto* note = Child<QLabel>(page, "linger");
        EXPECT_TRUE(note->isVisible());
        EXPECT_EQ(note->text().toStdString(), kNoLingerNotice);
    }
    {
        CManageJobsModel jobs(m_boxes, Timers(LingerState::Enabled), m_program);
        jobs.Start({job});
        CManageJobsPage page(jobs);
        page.show();
        EXPECT_FALSE(Child<QLabel>(page, "linger")->isVisible());
    }
    // No scheduler: the jobs are listed, nothing can be scheduled.
    CManageJobsModel jobs(m_boxes, nullptr, m_program);
    jobs.Start({job});
    CManageJobsPage page(jobs);
    page.show();
    EXPECT_EQ(page.List()->model()->rowCount(), 1);
    EXPECT_FALSE(Child<QPushButton>(page, "schedule")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(page, "runNow")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(page, "delete")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(page, "browse")->isEnabled());
}

TEST_F(ScheduleSheetTest, BrowseAddsAndSelects)
{
    const std::string first = Job("Documents/a.qv");
    const std::string found = Job("elsewhere/Found.qv");
    CManageJobsModel jobs(m_boxes, Timers(), m_program);
    jobs.Start({first});
    CManageJobsPage page(jobs);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    WhenShown<QFileDialog>([&found](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Backup Job");
        EXPECT_EQ(dialog.nameFilters(), (QStringList{"Quorvalen Files (*.qv)", "All Files (*)"}));
        EXPECT_EQ(dialog.defaultSuffix(), "qv");
        EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
        dialog.selectFile(QString::fromStdString(found));
        static_cast<QDialog&>(dialog).accept();
    }, false);
    PressMnemonic(page, 'b');
    ASSERT_EQ(page.List()->model()->rowCount(), 2);
    EXPECT_EQ(Cell(page, 1, JobListModel::NameColumn), "Found.qv");
    EXPECT_EQ(page.List()->currentIndex().row(), 1);
    EXPECT_EQ(jobs.Selected(), 1u);
}

} // namespace
