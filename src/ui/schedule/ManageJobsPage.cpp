/*
 * Lists the scheduled jobs and offers Browse, Schedule, Run Now and Delete over them. Each button
 * calls one action of CManageJobsModel, then Sync and UpdateButtons, so the list and the enabled
 * buttons follow the logic. The current row in the view is pushed into the logic as its selection,
 * and ShowSelection pulls the logic's selection back into the view. A watcher on the tasks folder
 * rereads all rows 200 ms after the last change it reports.
 */
#include "ui/schedule/ManageJobsPage.h"

#include "app/StringTable.h"
#include "platform/TaskFile.h"
#include "schedule/ManageJobs.h"
#include "schedule/ScheduleTexts.h"
#include "schedule/TriggerList.h"
#include "ui/schedule/JobListModel.h"
#include "ui/schedule/TriggerDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// How long the page waits after a task file changed before reading the rows
// again, so that one save (temporary file, rename) reads them once.
constexpr int kRefreshDelayMs = 200;

QString Text(const char* text)
{
    return QString::fromUtf8(text);
}

// A filter of the form "text|pattern|text|pattern||" as the name filters of
// a Qt file dialog ("Quorvalen Files (*.qv)").
QStringList NameFilters(const std::string& filter)
{
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Takes the parts in text and pattern pairs, ignoring an unpaired last part and stopping at
    // the first empty text or pattern. For example, "Jobs|*.job||" splits into "Jobs", "*.job",
    // "", "" and gives one filter, "Jobs (*.job)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& text = parts[i];
        const QString& pattern = parts[i + 1];
        if (text.isEmpty() || pattern.isEmpty())
            break;
        const QString shown = QStringLiteral("(%1)").arg(pattern);
        // The pattern is appended only when the text does not already end with it, so "Jobs
        // (*.job)" is left unchanged.
        filters << (text.endsWith(shown) ? text : text + QLatin1Char(' ') + shown);
    }
    return filters;
}

} // namespace

CManageJobsPage::CManageJobsPage(CManageJobsModel& jobs, QWidget* parent) : QWidget(parent), m_jobs(jobs)
{
    // ShowSelection runs after Connect, so setting the current row also goes through the
    // row-change handler.
    setWindowTitle(Text(kPageCaption));
    BuildControls();
    BuildLayout();
    Connect();
    ShowSelection();
    UpdateButtons();
    WatchTasks();
}

void CManageJobsPage::BuildControls()
{
    m_model = new JobListModel(m_jobs, this);
    m_list = new QTreeView(this);
    m_list->setObjectName(QStringLiteral("jobs"));
    m_list->setModel(m_model);
    // Configures a flat list with one whole row selectable at a time and no editing.
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Sizes the other columns to their contents while the schedule column takes the remaining
    // width.
    m_list->header()->setSectionResizeMode(JobListModel::ScheduleColumn, QHeaderView::Stretch);

    m_hint = new QLabel(Text(kBrowseHint), this);
    m_hint->setWordWrap(true);
    m_browse = new QPushButton(Text(kBrowseButton), this);
    m_browse->setObjectName(QStringLiteral("browse"));
    m_schedule = new QPushButton(Text(kScheduleButton), this);
    m_schedule->setObjectName(QStringLiteral("schedule"));
    m_runNow = new QPushButton(Text(kRunNowButton), this);
    m_runNow->setObjectName(QStringLiteral("runNow"));
    m_delete = new QPushButton(Text(kDeleteButton), this);
    m_delete->setObjectName(QStringLiteral("delete"));
    for (QPushButton* button : {m_browse, m_schedule, m_runNow, m_delete})
        button->setAutoDefault(false);

    // Timers that stop at logout: said once, never changed from here.
    const std::string notice = m_jobs.LingerNotice();
    m_lingerIcon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
    m_lingerIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(iconSize, iconSize));
    m_linger = new QLabel(QString::fromStdString(notice), this);
    m_linger->setObjectName(QStringLiteral("linger"));
    m_linger->setWordWrap(true);
    m_linger->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The icon and the notice are hidden when the logic gives no notice text.
    m_lingerIcon->setVisible(!notice.empty());
    m_linger->setVisible(!notice.empty());

    m_refresh = new QTimer(this);
    // Restarting the single-shot timer on each change pushes the read back, so a burst of changes
    // is read once, 200 ms after it settles.
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(kRefreshDelayMs);
    // The watcher starts empty; WatchTasks adds the folder once it exists.
    m_watcher = new QFileSystemWatcher(this);
}

void CManageJobsPage::BuildLayout()
{
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_browse);
    buttons->addStretch();
    buttons->addWidget(m_schedule);
    buttons->addWidget(m_runNow);
    buttons->addWidget(m_delete);

    auto* linger = new QHBoxLayout;
    linger->addWidget(m_lingerIcon, 0, Qt::AlignTop);
    linger->addWidget(m_linger, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_hint);
    layout->addLayout(buttons);
    layout->addLayout(linger);

    // Sets the tab order to the list first, then the buttons from left to right.
    setTabOrder(m_list, m_browse);
    setTabOrder(m_browse, m_schedule);
    setTabOrder(m_schedule, m_runNow);
    setTabOrder(m_runNow, m_delete);
}

void CManageJobsPage::Connect()
{
    connect(m_browse, &QPushButton::clicked, this, &CManageJobsPage::Browse);
    connect(m_schedule, &QPushButton::clicked, this, &CManageJobsPage::ScheduleSelected);
    connect(m_runNow, &QPushButton::clicked, this, &CManageJobsPage::RunNow);
    connect(m_delete, &QPushButton::clicked, this, &CManageJobsPage::DeleteSelected);
    connect(m_list, &QTreeView::doubleClicked, this, &CManageJobsPage::ScheduleSelected);
    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // Without a current row the logic's selection is left unchanged, though the
                // buttons are still updated.
                if (current.isValid())
                    m_jobs.Select(static_cast<std::size_t>(current.row()));
                UpdateButtons();
            });
    // qOverload<> picks the start() that takes no argument, which keeps the interval set earlier.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_refresh, qOverload<>(&QTimer::start));
    connect(m_refresh, &QTimer::timeout, this, &CManageJobsPage::RefreshRows);
}

void CManageJobsPage::ShowSelection()
{
    const auto selected = m_jobs.Selected();
    // When the logic has no selection, the view's current row is left as it is.
    if (!selected)
        return;
    const QModelIndex index = m_model->index(static_cast<int>(*selected), 0);
    m_list->setCurrentIndex(index);
    m_list->scrollTo(index);
}

void CManageJobsPage::UpdateButtons()
{
    const auto selected = m_jobs.Selected();
    // Schedule needs a scheduler and a selected job. Run Now and Delete also need the selected job
    // to have a task.
    const bool scheduler = m_jobs.Scheduler() != nullptr;
    const bool hasTask = selected && m_jobs.Job(*selected).m_task.has_value();
    m_schedule->setEnabled(scheduler && selected.has_value());
    m_runNow->setEnabled(scheduler && hasTask);
    m_delete->setEnabled(scheduler && hasTask);
}

void CManageJobsPage::WatchTasks()
{
    // The folder appears with the first task; watch it from then on.
    const QString folder = QString::fromStdString(TasksFolder());
    // Returns when the folder is already watched or does not exist yet. Callers call this again
    // after scheduling, which may create the folder.
    if (m_watcher->directories().contains(folder) || !QDir(folder).exists())
        return;
    m_watcher->addPath(folder);
}

void CManageJobsPage::RefreshRows()
{
    // Rereads every row from the logic before Sync shows the new texts.
    for (std::size_t row = 0; row < m_jobs.RowCount(); ++row)
        m_jobs.RefreshRow(row);
    m_model->Sync();
    UpdateButtons();
}

void CManageJobsPage::Browse()
{
    QFileDialog dialog(this, QString::fromStdString(LoadStringId(kBrowseTitleId)));
    dialog.setObjectName(QStringLiteral("browseDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(NameFilters(LoadStringId(kBrowseFilterId)));
    dialog.setDefaultSuffix(QString::fromUtf8(kBrowseDefaultExtension));
    // A canceled dialog or an empty choice changes nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // ExistingFile mode allows one file, so the first selected file is the choice.
    m_jobs.BrowseChose(dialog.selectedFiles().constFirst().toStdString());
    m_model->Sync();
    ShowSelection();
    UpdateButtons();
}

void CManageJobsPage::ScheduleSelected()
{
    // Runs Sync, UpdateButtons and WatchTasks before the early return, so rows the Schedule call
    // added, and a folder its first task created, are picked up even when no task comes back.
    const auto task = m_jobs.Schedule();
    m_model->Sync();
    UpdateButtons();
    WatchTasks();
    if (!task)
        return;
    // Derives the rule for skipped times from the scheduler's kind and passes it to the trigger
    // dialog.
    const auto rule = SkippedTimeRuleOf(m_jobs.Scheduler()->Kind());
    CTriggerDialog dialog(*task, rule, this);
    // Accepting saves the edited triggers; otherwise the selected row is reread, so its texts
    // match the stored task again.
    if (dialog.exec() == QDialog::Accepted)
        m_jobs.SaveTriggers(dialog.Triggers());
    else if (const auto row = m_jobs.Selected())
        m_jobs.RefreshRow(*row);
    m_model->Sync();
    UpdateButtons();
}

void CManageJobsPage::RunNow()
{
    // Acts on the logic's selected job, then shows the changed row texts and button states.
    m_jobs.RunNow();
    m_model->Sync();
    UpdateButtons();
}

void CManageJobsPage::DeleteSelected()
{
    // Deletes the schedule of the logic's selected job; Sync and UpdateButtons then reflect the
    // removal.
    m_jobs.DeleteSchedule();
    m_model->Sync();
    UpdateButtons();
}
