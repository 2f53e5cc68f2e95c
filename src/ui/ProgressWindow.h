#pragma once
// The progress window of one run: the Qt side of the run's progress sink.
// The core's event handler (CProgressDialog in the engine) decides what is
// shown; this window shows it: the title ("Quorvalen Backup", "… Restore",
// "… Verify", "… Calculate"), the status text, the item being worked on, the
// file bar, the overall bar and the elapsed time, with a Cancel button that
// asks before it stops the run. When the run ends the window shows the final
// status and a Report button, and stays open (modal) until it is closed.
//
// A run calls the sink many thousand times a second. The window keeps what
// it is told and draws it at most every kPaintInterval, and it looks at the
// user's input at most every kInputInterval, so a run behind the window costs
// about what a run without one does.

#include "app/ProgressSink.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <string>

class CQuorvalenDoc;
class ElidedLabel;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class CProgressWindow final : public QDialog, public IProgressSink {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kInputInterval{40};
    static constexpr std::chrono::milliseconds kPaintInterval{100};

    // `reportJob`: the job whose report the Report button opens; none hides
    // the button.
    explicit CProgressWindow(const CQuorvalenDoc* reportJob, QWidget* parent = nullptr);
    ~CProgressWindow() override;

    // IProgressSink
    bool ProcessInput() override;
    void ShowTitle(const std::string& title) override;
    void ShowStatus(const std::string& text) override;
    void ShowItem(const std::string& path) override;
    void ShowFilePercent(int percent) override;
    void ShowSecondaryPercent(int percent) override;
    void ShowOverall(uint64_t done, uint64_t total) override;
    void Refresh() override;
    void ShowFinished(const std::string& status) override;

    // What the window shows now (for tests and screenshots).
    QString StatusText() const;
    QString ItemText() const;
    int FileBarValue() const;
    int OverallBarValue() const;
    QString ElapsedText() const;
    bool Finished() const { return m_finished; }
    // Shows what the run told the window so far, now.
    void Flush();

signals:
    // The Report button was pressed (after the window opened the report).
    void reportShown();

public slots:
    // Cancel while the run works: asks "Are you sure you want to cancel this
    // operation?" (No is the default); Yes stops the run at its next step.
    // Once the run has ended it closes the window.
    void reject() override;

private:
    void OpenReport();
    void UpdateElapsed();
    void FitHeight();
    static int Permille(uint64_t done, uint64_t total);

    const CQuorvalenDoc* m_reportJob;
    QLabel* m_status;
    ElidedLabel* m_item;
    QProgressBar* m_fileBar;
    QProgressBar* m_overallBar;
    QLabel* m_elapsed;
    QPushButton* m_reportButton;
    QPushButton* m_cancelButton;
    QTimer* m_clock;

    // What the run said last; drawn by Flush.
    std::string m_pendingStatus;
    std::string m_pendingItem;
    int m_pendingFile = 0;
    int m_pendingOverall = 0; // per mille
    bool m_dirty = false;

    QElapsedTimer m_runClock;
    qint64 m_elapsedShownSeconds = -1;
    std::chrono::steady_clock::time_point m_lastInput{};
    std::chrono::steady_clock::time_point m_lastPaint{};
    bool m_cancelRequested = false;
    bool m_asking = false;
    bool m_finished = false;
};
