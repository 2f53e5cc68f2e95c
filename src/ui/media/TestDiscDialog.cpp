/*
 * Runs a disc-writing test inside RunTest while the dialog itself serves as the test's progress
 * sink. TestDiscWriting calls back into Pump, which processes events and reports whether Cancel
 * was pressed, and into the status, percent and timer methods, which drive the label and the bar.
 * During a timed phase a 250 ms timer moves the bar by elapsed time. m_busy locks the controls for
 * the length of a test and turns Cancel into a stop request. OK stores the chosen method in the
 * settings.
 */
#include "ui/media/TestDiscDialog.h"

#include "app/Log.h"
#include "app/Settings.h"
#include "app/StringTable.h"
#include "media/DiscDriveVolumes.h"
#include "media/DriveInspection.h"
#include "ui/UiText.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Sets how often the bar is updated during a timed phase.
constexpr int kTimerMilliseconds = 250;
constexpr int kDefaultNameId = 3159;

// Maps a test result to its message. Failed, and any value not named in the switch, falls through
// to the generic text after it.
QString ResultText(DiscTestResult result)
{
    switch (result) {
    case DiscTestResult::Written:
        return StringId(3329);
    case DiscTestResult::CannotCreateFile:
        return QObject::tr("The test file could not be created in the CD burning folder.");
    case DiscTestResult::NoMethod:
        return StringId(5296);
    case DiscTestResult::Canceled:
        return QObject::tr("The test was canceled.");
    case DiscTestResult::Failed:
        break;
    }
    return QObject::tr("The test file could not be written to the CD or DVD. The activity log "
                       "says why.");
}

} // namespace

CTestDiscDialog::CTestDiscDialog(DiscContext& disc, ProgramSettings& settings, QWidget* parent)
    : QDialog(parent), m_disc(disc), m_settings(settings)
{
    setWindowTitle(tr("Test CD / DVD Burning"));

    m_drives = new QComboBox(this);
    for (const DiscDriveVolume& drive : ListDiscDriveVolumes())
        m_drives->addItem(ToQString(drive.root), ToQString(drive.root));
    // Selects the first drive, or index -1 when there is none, which RunTest refuses.
    m_drives->setCurrentIndex(m_drives->count() > 0 ? 0 : -1);

    m_methods = new QComboBox(this);
    // Puts the default entry first, carrying kBurnDefault as its data, followed by the three named
    // methods.
    m_methods->addItem(StringId(kDefaultNameId), int(kBurnDefault));
    for (int method : {int(kBurnInternal), int(kBurnSystem), int(kBurnDirect)})
        m_methods->addItem(ToQString(GetBurnMethodName(method)), method);
    // Preselects the configured method by matching the item data. A value that matches no item
    // falls back to index 0, the default entry.
    const int configured = m_methods->findData(settings.cdMethod);
    m_methods->setCurrentIndex(configured >= 0 ? configured : 0);

    auto* form = new QFormLayout;
    auto* driveLabel = new QLabel(tr("&Drive:"), this);
    driveLabel->setBuddy(m_drives);
    auto* methodLabel = new QLabel(tr("CD &Writing Method:"), this);
    methodLabel->setBuddy(m_methods);
    form->addRow(driveLabel, m_drives);
    form->addRow(methodLabel, m_methods);

    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setMinimumWidth(m_message->fontMetrics().averageCharWidth() * 50);
    m_message->setMinimumHeight(m_message->fontMetrics().lineSpacing() * 2);
    // With no drive, the message says so and the Test button starts disabled.
    if (m_drives->count() == 0)
        m_message->setText(tr("No CD or DVD drive was found."));

    auto* buttons = new QDialogButtonBox(this);
    m_test = buttons->addButton(tr("&Test"), QDialogButtonBox::ActionRole);
    m_test->setEnabled(m_drives->count() > 0);
    m_ok = buttons->addButton(QDialogButtonBox::Ok);
    buttons->addButton(QDialogButtonBox::Cancel);
    m_test->setDefault(true);
    connect(m_test, &QPushButton::clicked, this, &CTestDiscDialog::RunTest);
    // Only OK stores the method; Cancel leaves the settings as they were.
    connect(m_ok, &QPushButton::clicked, this, [this] {
        StoreMethod();
        accept();
    });
    // Routes to the overridden reject, so Cancel, and Escape, which also calls reject(), go
    // through the busy check.
    connect(buttons, &QDialogButtonBox::rejected, this, &CTestDiscDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_bar);
    layout->addWidget(m_message, 1);
    layout->addWidget(buttons);
    ReplacePlaceholdersIn(*this);

    // The timer is only created here; StartTimer or StartTimedPhase starts it.
    m_timer = new QTimer(this);
    m_timer->setInterval(kTimerMilliseconds);
    connect(m_timer, &QTimer::timeout, this, &CTestDiscDialog::Tick);
}

QString CTestDiscDialog::Message() const
{
    return m_message->text();
}

int CTestDiscDialog::Percent() const
{
    return m_bar->value();
}

void CTestDiscDialog::RunTest()
{
    // Guards against re-entry: while the test runs, Pump processes events, so this slot could be
    // reached again.
    if (m_busy || m_drives->currentIndex() < 0)
        return;
    // Clears the stop flag, so a Cancel pressed during an earlier test does not stop this one.
    m_stop = false;
    SetBusy(true);
    m_bar->setValue(0);
    const std::string drive = ToStdString(m_drives->currentData().toString());
    const int method = m_methods->currentData().toInt();
    // Runs synchronously and returns only when the test ends. Events are processed in the meantime
    // only through Pump.
    m_lastResult = TestDiscWriting(m_disc, drive, method, this);
    // Stops the timer in case the writer left it running.
    StopTimer();
    SetBusy(false);
    SetMessage(ResultText(m_lastResult));
    // The bar is set to 100 only on success; otherwise it keeps its last value.
    if (m_lastResult == DiscTestResult::Written)
        m_bar->setValue(100);
}

void CTestDiscDialog::StoreMethod()
{
    m_settings.cdMethod = m_methods->currentData().toInt();
}

void CTestDiscDialog::reject()
{
    // Cancel during a test stops the test; the window stays.
    if (m_busy) {
        // Pump returns this flag, so the writer sees the request at its next Pump call.
        m_stop = true;
        return;
    }
    QDialog::reject();
}

void CTestDiscDialog::SetBusy(bool busy)
{
    m_busy = busy;
    // Test is enabled only when the dialog is idle and a drive exists.
    m_test->setEnabled(!busy && m_drives->count() > 0);
    m_ok->setEnabled(!busy);
    m_drives->setEnabled(!busy);
    m_methods->setEnabled(!busy);
}

void CTestDiscDialog::SetMessage(const QString& text)
{
    // Skipping unchanged text avoids a log line each time the writer repeats the same status.
    if (text == m_message->text())
        return;
    m_message->setText(text);
    LogMessage("CTestCDWritingDialog Set Message %s", ToStdString(text).c_str());
}

bool CTestDiscDialog::Pump()
{
    // Lets clicks, timer ticks and repaints happen during the synchronous test. The return value
    // is the cancel request.
    QApplication::processEvents();
    return m_stop;
}

void CTestDiscDialog::SetStatusId(int stringId)
{
    SetMessage(StringId(stringId));
}

void CTestDiscDialog::SetPercent(int percent)
{
    // Clamps the value, so 130 shows as 100 and -5 as 0.
    m_bar->setValue(std::clamp(percent, 0, 100));
}

void CTestDiscDialog::SetCounts(uint64_t done, uint64_t total)
{
    m_bar->setValue(DiscPercent(static_cast<int64_t>(done), static_cast<int64_t>(total)));
}

void CTestDiscDialog::StartTimer()
{
    m_timer->start();
    LogMessage("CTestCDWritingDialog::SetProgressTimer Current Timer %d", m_timer->timerId());
}

void CTestDiscDialog::StopTimer()
{
    if (!m_timer->isActive())
        return;
    LogMessage("CTestCDWritingDialog::KillProgressTimer Current Timer %d", m_timer->timerId());
    m_timer->stop();
    // Clears the phase, so a later plain StartTimer leaves ticks doing nothing until a new timed
    // phase sets a length.
    m_phaseSeconds = 0;
}

void CTestDiscDialog::StartTimedPhase(int stringId, int seconds)
{
    LogMessage("CTestCDWritingDialog::StartPolling");
    SetStatusId(stringId);
    m_bar->setValue(0);
    // Records the phase length and start time; Tick then shows the elapsed seconds against this
    // length.
    m_phaseSeconds = seconds;
    m_phaseStart = std::chrono::steady_clock::now();
    StartTimer();
}

void CTestDiscDialog::Tick()
{
    // Ticks outside a timed phase leave the bar as it is.
    if (m_phaseSeconds <= 0)
        return;
    // Counts whole seconds, truncated: 1.9 s counts as 1.
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::steady_clock::now() - m_phaseStart)
                             .count();
    m_bar->setValue(DiscPercent(elapsed, m_phaseSeconds));
}
