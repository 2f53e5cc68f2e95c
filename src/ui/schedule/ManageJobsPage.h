#pragma once
// The "Backup Jobs" page: the known job files with their schedules, and
// Browse, Schedule, Run Now and Delete. It shows the rows of the page's
// logic (CManageJobsModel) and forwards the buttons to it; Schedule opens
// the trigger dialog. Rows are read again whenever a task file changes (a
// scheduled run recording its time and result), so a run shows while the
// page is open.

#include <QWidget>

class CManageJobsModel;
class JobListModel;
class QFileSystemWatcher;
class QLabel;
class QPushButton;
class QTimer;
class QTreeView;

class CManageJobsPage : public QWidget {
    Q_OBJECT

public:
    explicit CManageJobsPage(CManageJobsModel& jobs, QWidget* parent = nullptr);

    QTreeView* List() const { return m_list; }

    void Browse();
    void ScheduleSelected();
    void RunNow();
    void DeleteSelected();
    // Reads every row's task again.
    void RefreshRows();

private:
    void BuildControls();
    void BuildLayout();
    void Connect();
    void ShowSelection();
    void UpdateButtons();
    void WatchTasks();

    CManageJobsModel& m_jobs;
    JobListModel* m_model = nullptr;
    QTreeView* m_list = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_lingerIcon = nullptr;
    QLabel* m_linger = nullptr;
    QPushButton* m_browse = nullptr;
    QPushButton* m_schedule = nullptr;
    QPushButton* m_runNow = nullptr;
    QPushButton* m_delete = nullptr;
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer* m_refresh = nullptr;
};
