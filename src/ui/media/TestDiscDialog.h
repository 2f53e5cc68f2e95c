#pragma once
// The Test CD / DVD Burning window: writes a small test file to the disc in
// the chosen drive with the chosen burning method, showing the writer's
// progress itself (it is the write's progress window). OK keeps the chosen
// method as the program's CD Writing Method.

#include "media/DiscContext.h"
#include "media/DiscProgress.h"
#include "media/DiscTest.h"

#include <QDialog>

#include <chrono>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
struct ProgramSettings;

class CTestDiscDialog : public QDialog, public IDiscProgress {
    Q_OBJECT
public:
    // `disc`: the program's disc state and writers; `settings`: where OK
    // stores the method (the settings `disc` reads).
    CTestDiscDialog(DiscContext& disc, ProgramSettings& settings, QWidget* parent = nullptr);

    QComboBox* Drives() const { return m_drives; }
    QComboBox* Methods() const { return m_methods; }
    QString Message() const;
    int Percent() const;
    // How the last test ended; Canceled before any test.
    DiscTestResult LastResult() const { return m_lastResult; }

    // Runs the test with the chosen drive and method (the Test button).
    void RunTest();

    // IDiscProgress: the window messages of a write.
    bool Pump() override;
    void SetStatusId(int stringId) override;
    void SetPercent(int percent) override;
    void StartTimer() override;
    void StopTimer() override;
    void StartTimedPhase(int stringId, int seconds) override;
    void SetCounts(uint64_t done, uint64_t total) override;

protected:
    void reject() override;

private:
    void SetMessage(const QString& text);
    void SetBusy(bool busy);
    void Tick();
    void StoreMethod();

    DiscContext& m_disc;
    ProgramSettings& m_settings;
    QComboBox* m_drives = nullptr;
    QComboBox* m_methods = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_test = nullptr;
    QPushButton* m_ok = nullptr;
    QTimer* m_timer = nullptr;
    bool m_busy = false;
    bool m_stop = false;
    int m_phaseSeconds = 0;
    std::chrono::steady_clock::time_point m_phaseStart;
    DiscTestResult m_lastResult = DiscTestResult::Canceled;
};
