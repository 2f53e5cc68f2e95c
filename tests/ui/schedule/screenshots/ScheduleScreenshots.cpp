// Shows the schedule sheet and the trigger dialog on a few made-up jobs in a
// private home and saves a picture of each into the folder given as the
// argument. Run by tools/screenshots-schedule.sh under Xvfb.

#include "app/AppTestEnvironment.h"
#include "app/Log.h"
#include "platform/TaskFile.h"
#include "platform/TaskSchedulerBackEnds.h"
#include "schedule/ManageJobs.h"
#include "support/ScriptedFrontEnd.h"
#include "support/TempDir.h"
#include "ui/schedule/ManageJobsPage.h"
#include "ui/schedule/ScheduleJobsSheet.h"
#include "ui/schedule/TriggerDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <cstdio>
#include <ctime>

namespace {

// A user manager that answers and does nothing; its user does not linger.
class QuietManager final : public IUserServiceManager {
public:
    // Every call reports success and changes nothing, so the systemd scheduler can save triggers
    // without a user service manager behind it. Lingering always answers Disabled.
    bool Answers() override { return true; }
    int Reload() override { return 0; }
    int EnableTimer(const std::string&) override { return 0; }
    int DisableTimer(const std::string&) override { return 0; }
    LingerState Lingering() override { return LingerState::Disabled; }
};

// Shows the widget and waits for it to be exposed. A late exposure is only reported and the
// picture is still taken. The extra 200 ms lets pending paints land before grab(). `name` is used
// as the file name as given, extension included. Prints the path on success and returns false only
// when the image cannot be written.
bool Save(QWidget& widget, const QString& folder, const char* name)
{
    widget.show();
    if (!QTest::qWaitForWindowExposed(&widget))
        std::fprintf(stderr, "%s was not shown in time\n", name);
    QTest::qWait(200);
    const QString path = QDir(folder).filePath(QString::fromLatin1(name));
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // QApplication is built before the count is checked, so Qt has already removed its own options
    // from argc and argv. A wrong count exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder for the pictures>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // The result of mkpath is not checked. A folder that cannot be made shows up later as failed
    // saves and exit code 1.
    QDir().mkpath(folder);
    ScopedHome home;
    const std::string program = home.Home() + "/bin/quorvalen";
    WriteFile(program, "#!/bin/sh\nexit 0\n");
    const std::string daily = home.Documents() + "/Daily.qv";
    const std::string other = home.Home() + "/Projects/Daily.qv";
    const std::string photos = home.Documents() + "/Photos and Music.qv";
    const std::string weekly = home.Documents() + "/Weekly full backup.qv";
    // Each job file holds only an empty [Options] section. `daily` and `other` share a base name
    // in different folders.
    for (const std::string& job : {daily, other, photos, weekly})
        WriteFile(job, "[Options]\n");

    // The scheduler works through QuietManager, so saving triggers reaches no real timers. The
    // callback ignores the string it is given.
    auto scheduler = MakeSystemdTaskScheduler(std::make_unique<QuietManager>(), nullptr, [](const std::string&) {});
    ScriptedFrontEnd frontEnd;
    CManageJobsModel jobs(frontEnd, std::move(scheduler), program);
    // Rows follow this list's order: 0 daily, 1 other, 2 photos, 3 weekly. Row 2 never gets
    // triggers, so the sheet also shows a job without a schedule.
    jobs.Start({daily, other, photos, weekly});
    // Schedule and SaveTriggers act on the selected row, so each Select has to come before its
    // pair.
    jobs.Select(0);
    jobs.Schedule();
    jobs.SaveTriggers({TaskTrigger::Daily(2, 30)});
    jobs.Select(1);
    jobs.Schedule();
    // The trigger dialog below reuses this row's two triggers under the task name "Daily1".
    jobs.SaveTriggers({TaskTrigger::Weekly(2, 30, 0b0100010), TaskTrigger::Monthly(23, 0, 31)});
    jobs.Select(3);
    jobs.Schedule();
    jobs.SaveTriggers({TaskTrigger::Weekly(21, 0, 0b1000000)});
    // The three recorded runs are one day (86400 s), one hour (3600 s) and one minute old. They
    // carry the results 0, 1 and none, so the sheet shows several last-run states.
    const std::time_t now = std::time(nullptr);
    RecordTaskRun("Daily", now - 86400, 0);
    RecordTaskRun("Daily1", now - 3600, 1);
    RecordTaskRun("Weekly full backup", now - 60, std::nullopt);
    // Rows are refreshed after the runs are recorded, so they show them.
    for (std::size_t row = 0; row < jobs.RowCount(); ++row)
        jobs.RefreshRow(row);
    jobs.Select(0);

    bool saved = true;
    {
        // The sheet lives in its own block, so it is destroyed before the dialogs are shown.
        CScheduleJobsSheet sheet(jobs);
        sheet.Page()->RefreshRows();
        saved &= Save(sheet, folder, "schedule-sheet.png");
    }

    // A Custom trigger is built field by field, with a calendar expression as its text.
    TaskTrigger custom;
    custom.kind = TaskTrigger::Kind::Custom;
    custom.expression = "Sat *-*-1..7 04:00";
    ScheduledTask task;
    task.name = "Daily1";
    task.triggers = {TaskTrigger::Weekly(2, 30, 0b0100010), TaskTrigger::Monthly(23, 0, 31), custom};
    {
        CTriggerDialog dialog(task, SkippedTimeRule::SkipDay);
        saved &= Save(dialog, folder, "trigger-dialog-weekly.png");
        auto* list = dialog.findChild<QTableView*>(QStringLiteral("triggers"));
        // Selecting rows 1 and 2 of the "triggers" table shows the monthly and then the custom
        // trigger. Row 0 brings back the weekly one.
        list->setCurrentIndex(list->model()->index(1, 0));
        saved &= Save(dialog, folder, "trigger-dialog-monthly.png");
        list->setCurrentIndex(list->model()->index(2, 0));
        saved &= Save(dialog, folder, "trigger-dialog-custom.png");
        list->setCurrentIndex(list->model()->index(0, 0));
        // 0b0100010 has exactly two bits set, bits 1 and 5. Unchecking the boxes day1 and day5
        // leaves the weekly trigger with none for the no-days picture.
        for (int day : {1, 5})
            dialog.findChild<QCheckBox*>(QStringLiteral("day%1").arg(day))->setChecked(false);
        saved &= Save(dialog, folder, "trigger-dialog-no-days.png");
    }
    {
        // A task with a name and no triggers, for the picture of an empty list.
        ScheduledTask empty;
        empty.name = "Photos and Music";
        CTriggerDialog dialog(empty, SkippedTimeRule::SkipDay);
        saved &= Save(dialog, folder, "trigger-dialog-empty.png");
    }
    // Every Save runs even after a failure, because &= does not short-circuit. The exit code is 1
    // if any picture failed.
    return saved ? 0 : 1;
}
