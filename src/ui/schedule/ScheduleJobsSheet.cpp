/*
 * Builds the modal sheet that puts one CManageJobsPage in a single tab above an OK button, and the
 * function that opens it. ShowScheduleJobsSheet makes the jobs model on its own stack, starts it
 * with the known job files and then runs the sheet. The model is declared before the sheet, so it
 * outlives the page that keeps a reference to it.
 */
#include "ui/schedule/ScheduleJobsSheet.h"

#include "app/PathUtil.h"
#include "app/StringTable.h"
#include "schedule/KnownJobs.h"
#include "schedule/ManageJobs.h"
#include "ui/schedule/ManageJobsPage.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

constexpr int kOkId = 3263;

} // namespace

CScheduleJobsSheet::CScheduleJobsSheet(CManageJobsModel& jobs, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromStdString(LoadStringId(kScheduleSheetCaptionId)));
    auto* tabs = new QTabWidget(this);
    m_page = new CManageJobsPage(jobs, tabs);
    // The tab uses the page's own window title as its caption.
    tabs->addTab(m_page, m_page->windowTitle());
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QString::fromStdString(LoadStringId(kOkId)), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs, 1);
    layout->addWidget(buttons);
    setTabOrder(m_page->List(), ok);
    // The sheet is at least 860 by 440, or larger if its contents ask for more.
    resize(sizeHint().expandedTo(QSize(860, 440)));
    m_page->List()->setFocus();
}

void ShowScheduleJobsSheet(IFrontEnd& frontEnd, const std::string& dataLocation, QWidget* parent)
{
    const std::string program = GetProgramPath();
    CManageJobsModel jobs(frontEnd, CManageJobsModel::CreateScheduler(), program);
    jobs.Start(CollectKnownJobFiles(KnownJobFolders(dataLocation), jobs.Scheduler(), program));
    CScheduleJobsSheet sheet(jobs, parent);
    sheet.exec();
}
