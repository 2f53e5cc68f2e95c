/*
 * Runs the Qt windows of a start. RunWizard opens the options sheet where the last one in this run
 * was left, and saves its operation and page when it closes. RunRestoreWindow hands over to the
 * restore window's own function.
 */
#include "ui/ProgramWindows.h"

#include "app/Log.h"
#include "job/QuorvalenDoc.h"
#include "ui/browser/RestoreDialog.h"
#include "ui/wizard/WizardOptionsSheet.h"

#include <QApplication>
#include <QSocketNotifier>

#include <memory>

int QtProgramWindows::RunWizard(IProgram& program)
{
    CQuorvalenDoc& doc = program.Doc();
    // A start without a job file begins with a new job.
    if (doc.GetPathName().empty() && !doc.IsModified() && doc.JobFileLines.empty())
        doc.OnNewDocument();

    CWizardOptionsSheet sheet(program);
    sheet.Restart(m_lastOperation, m_lastPage);

    // A later start of the program asks this one to show its window.
    std::unique_ptr<QSocketNotifier> raiseRequests;
    // There is no notifier when the program gives no descriptor (a negative one). The notifier is
    // destroyed on return, after exec, so it never outlives the sheet it raises.
    if (const int descriptor = program.RaiseRequestDescriptor(); descriptor >= 0) {
        raiseRequests = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
        QObject::connect(raiseRequests.get(), &QSocketNotifier::activated, &sheet,
                         [&program, &sheet] {
                             // Readiness alone is not a request: only a positive count from
                             // TakeRaiseRequests brings the sheet forward.
                             if (program.TakeRaiseRequests() <= 0)
                                 return;
                             LogMessage("QtProgramWindows::RunWizard: shown for a later start");
                             sheet.showNormal();
                             sheet.raise();
                             sheet.activateWindow();
                         });
    }
    sheet.exec();
    m_lastOperation = sheet.Operation();
    m_lastPage = sheet.ActiveIndex();
    // Always 0, however the sheet was closed.
    return 0;
}

int QtProgramWindows::RunRestoreWindow(IProgram& program)
{
    return ::RunRestoreWindow(program);
}
