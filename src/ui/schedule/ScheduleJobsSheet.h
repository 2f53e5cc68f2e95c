#pragma once
// The "Schedule Backup Jobs" sheet: the Backup Jobs page alone, and OK.

#include <QDialog>

#include <string>

class CManageJobsModel;
class IFrontEnd;
class CManageJobsPage;

class CScheduleJobsSheet : public QDialog {
    Q_OBJECT

public:
    explicit CScheduleJobsSheet(CManageJobsModel& jobs, QWidget* parent = nullptr);

    CManageJobsPage* Page() const { return m_page; }

private:
    CManageJobsPage* m_page = nullptr;
};

// Shows the sheet for this user, modal: the user's task scheduler (none
// when neither back end answers), the program path recorded at start-up,
// the known job files (found under the program's `dataLocation` folder among
// others). Its questions and messages go to `frontEnd`.
void ShowScheduleJobsSheet(IFrontEnd& frontEnd, const std::string& dataLocation, QWidget* parent);
