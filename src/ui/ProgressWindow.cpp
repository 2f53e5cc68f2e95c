/*
 * Shows a run's progress in a Qt dialog, driven by the run through the sink methods. Each Show
 * call only stores its value and marks the window dirty. ProcessInput, called by the run, paints
 * through Flush and lets Qt handle input at throttled rates, and it hands over a Cancel confirmed
 * in reject. A one-second timer keeps the elapsed time current. ShowFinished paints at once, turns
 * Cancel into Close, shows Report when there is a job, and may wait modally until the window is
 * closed.
 */
#include "ui/ProgressWindow.h"

#include "app/Format.h"
#include "app/MessageBox.h"
#include "app/ProductNames.h"
#include "app/RunMode.h"
#include "ui/ElidedLabel.h"
#include "ui/MessageBoxes.h"
#include "ui/ReportWindow.h"
#include "ui/UiText.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The overall bar counts in tenths of a percent, so a long run moves it at every 0.1 %;
// OverallBarValue turns the value back into percent.
constexpr int kBarScale = 1000;
const char* const kCancelQuestion = "Are you sure you want to cancel this operation?";

} // namespace

CProgressWindow::CProgressWindow(const CQuorvalenDoc* reportJob, QWidget* parent)
    : QDialog(parent), m_reportJob(reportJob)
{
    setWindowTitle(ToQString(std::string(kProductName) + " Backup"));
    setWindowModality(Qt::ApplicationModal);
    setSizeGripEnabled(true);

    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_status->setTextFormat(Qt::PlainText);
    // Room for the lines of the final status, so the window does not
    // jump when the run ends.
    m_status->setMinimumHeight(m_status->fontMetrics().lineSpacing() * 4);
    m_item = new ElidedLabel(this);
    m_fileBar = new QProgressBar(this);
    m_fileBar->setRange(0, 100);
    m_fileBar->setAccessibleName(QStringLiteral("File progress"));
    m_overallBar = new QProgressBar(this);
    m_overallBar->setRange(0, kBarScale);
    m_overallBar->setFormat(QStringLiteral("%p%"));
    m_overallBar->setAccessibleName(QStringLiteral("Overall progress"));
    m_elapsed = new QLabel(this);

    auto* buttons = new QDialogButtonBox(this);
    m_reportButton = buttons->addButton(QStringLiteral("&Report"), QDialogButtonBox::ActionRole);
    m_cancelButton = buttons->addButton(QDialogButtonBox::Cancel);
    m_reportButton->hide();
    connect(m_reportButton, &QPushButton::clicked, this, &CProgressWindow::OpenReport);
    connect(m_cancelButton, &QPushButton::clicked, this, &CProgressWindow::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addSpacing(fontMetrics().lineSpacing() / 2);
    layout->addWidget(m_item);
    layout->addWidget(m_fileBar);
    layout->addWidget(m_overallBar);
    layout->addWidget(m_elapsed);
    layout->addStretch(1);
    layout->addWidget(buttons);

    const int width = fontMetrics().averageCharWidth() * 70;
    resize(width, sizeHint().height());

    m_clock = new QTimer(this);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &CProgressWindow::UpdateElapsed);
    m_runClock.start();
    m_clock->start();
    // Writes the elapsed line at once rather than after the first tick; m_elapsedShownSeconds
    // starts at -1, so this call always writes.
    UpdateElapsed();
}

CProgressWindow::~CProgressWindow() = default;

bool CProgressWindow::ProcessInput()
{
    const auto now = std::chrono::steady_clock::now();
    // m_lastInput starts at the clock's epoch, so the first call passes. A dirty window is painted
    // at most every kPaintInterval, even though input is looked at more often. processEvents also
    // lets the clock's timer and Cancel clicks run.
    if (now - m_lastInput >= kInputInterval) {
        m_lastInput = now;
        if (m_dirty && now - m_lastPaint >= kPaintInterval)
            Flush();
        QApplication::processEvents();
    }
    // The flag is read and cleared, so a confirmed Cancel is reported to the run once.
    const bool canceled = m_cancelRequested;
    m_cancelRequested = false;
    return canceled;
}

void CProgressWindow::ShowTitle(const std::string& title)
{
    setWindowTitle(ShownText(ToQString(title)));
}

void CProgressWindow::ShowStatus(const std::string& text)
{
    m_pendingStatus = text;
    m_dirty = true;
}

void CProgressWindow::ShowItem(const std::string& path)
{
    m_pendingItem = path;
    m_dirty = true;
}

void CProgressWindow::ShowFilePercent(int percent)
{
    // Out-of-range values are pinned: 130 shows 100, and -5 shows 0.
    m_pendingFile = std::clamp(percent, 0, 100);
    m_dirty = true;
}

void CProgressWindow::ShowSecondaryPercent(int percent)
{
    // The secondary bar is the file bar: it shows the writing of the
    // archive's directory once the files are done.
    ShowFilePercent(percent);
}

void CProgressWindow::ShowOverall(uint64_t done, uint64_t total)
{
    m_pendingOverall = Permille(done, total);
    m_dirty = true;
}

void CProgressWindow::Refresh()
{
    // Counters and elapsed time are drawn by Flush and the clock.
}

void CProgressWindow::ShowFinished(const std::string& status)
{
    m_pendingStatus = status;
    // Nothing is being worked on any more.
    m_pendingItem.clear();
    m_dirty = true;
    // From here on, reject closes the window instead of asking.
    m_finished = true;
    m_clock->stop();
    UpdateElapsed();
    Flush();
    m_cancelButton->setText(QStringLiteral("&Close"));
    if (m_reportJob != nullptr) {
        m_reportButton->show();
        m_reportButton->setDefault(true);
        m_reportButton->setFocus();
    }
    // When g_bShowWarnings is false, the call returns without waiting for the window to close.
    if (!g_bShowWarnings)
        return;
    // The user reads the outcome or opens the report; the run returns once
    // the window is closed.
    if (!isVisible())
        show();
    exec();
}

QString CProgressWindow::StatusText() const
{
    return m_status->text();
}

QString CProgressWindow::ItemText() const
{
    return m_item->fullText();
}

int CProgressWindow::FileBarValue() const
{
    return m_fileBar->value();
}

int CProgressWindow::OverallBarValue() const
{
    // Turns per mille back into percent, rounded down: 333 gives 33.
    return m_overallBar->value() * 100 / kBarScale;
}

QString CProgressWindow::ElapsedText() const
{
    return m_elapsed->text();
}

void CProgressWindow::Flush()
{
    m_lastPaint = std::chrono::steady_clock::now();
    m_dirty = false;
    const QString status = ShownText(ToQString(m_pendingStatus));
    // Only a changed status is set and may grow the window; an unchanged one costs no relayout.
    if (status != m_status->text()) {
        m_status->setText(status);
        FitHeight();
    }
    m_item->setFullText(ToQString(m_pendingItem));
    if (m_fileBar->value() != m_pendingFile)
        m_fileBar->setValue(m_pendingFile);
    if (m_overallBar->value() != m_pendingOverall)
        m_overallBar->setValue(m_pendingOverall);
}

void CProgressWindow::FitHeight()
{
    // A status of more lines than the window has room for makes it taller.
    QLayout* box = layout();
    // Activated first, so the size the layout reports includes the new status text; heightForWidth
    // covers the word-wrapped label. The window only grows here and never shrinks.
    box->activate();
    const int needed = box->hasHeightForWidth() ? box->totalHeightForWidth(width())
                                                : box->totalSizeHint().height();
    if (needed > height())
        resize(width(), needed);
}

void CProgressWindow::reject()
{
    if (m_finished) {
        QDialog::reject();
        return;
    }
    // While the question is open, its event loop can deliver another Cancel (a click or Esc); that
    // one is dropped instead of stacking a second question.
    if (m_asking)
        return;
    m_asking = true;
    const int answer = ShowLoggedQtMessageBox(
        this, kCancelQuestion, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, 0);
    m_asking = false;
    // Yes counts only while the run is not finished. The button is then disabled, so the question
    // cannot be asked again.
    if (answer == IDYES && !m_finished) {
        m_cancelRequested = true;
        m_cancelButton->setEnabled(false);
    }
}

void CProgressWindow::OpenReport()
{
    if (m_reportJob == nullptr)
        return;
    CReportWindow report(*m_reportJob, this);
    // Emitted before the report's modal loop starts, so a listener runs while the report is open.
    emit reportShown();
    report.exec();
}

void CProgressWindow::UpdateElapsed()
{
    const qint64 seconds = m_runClock.elapsed() / 1000;
    // The label changes only when a whole second has passed, even though the timer and
    // ShowFinished may call sooner.
    if (seconds == m_elapsedShownSeconds)
        return;
    m_elapsedShownSeconds = seconds;
    // FormatElapsedTime takes days: 90 seconds are passed as 90 ÷ 86400 ≈ 0.00104.
    m_elapsed->setText(QStringLiteral("Elapsed time: ") +
                       ToQString(FormatElapsedTime(static_cast<double>(seconds) / 86400.0)));
}

int CProgressWindow::Permille(uint64_t done, uint64_t total)
{
    if (total == 0)
        return 0;
    // Done at or beyond the total fills the bar. Below the total, the result is capped at 999, so
    // the bar is full only when the work is done. Example: 1 of 3 gives 0.333 × 1000 = 333.
    if (done >= total)
        return kBarScale;
    // done × 1000 ÷ total without overflow for byte counts near 2^64.
    const long double ratio = static_cast<long double>(done) / static_cast<long double>(total);
    return std::min(kBarScale - 1, static_cast<int>(ratio * kBarScale));
}
