/*
 * Holds the shared set-up and polling helpers of the window tests. PrepareUiTestEnvironment points
 * HOME, the XDG folders, the locale and a test flag at a per-process temporary folder made on the
 * first call. ModalAnswer and WhenReady re-arm 10 ms single-shot timers until a modal window
 * appears or a condition holds, or their poll count runs out. Because the timers run from the
 * event loop, they also fire while a dialog's exec() pumps events. ClickButton finds a visible,
 * enabled button by its text with mnemonic ampersands removed.
 */
#include "support/UiTest.h"

#include <QAbstractButton>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The private home folder of one test program, removed when it exits.
class TestHome {
public:
    TestHome()
    {
        // mkdtemp replaces the trailing XXXXXX in place, so `pattern` becomes the created folder's
        // path. Failure aborts the process.
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-ui-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            qFatal("PrepareUiTestEnvironment: no temporary folder");
        m_path = pattern;
    }
    ~TestHome()
    {
        // The error_code overload is used so that a failed removal cannot throw from the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace

void PrepareUiTestEnvironment()
{
    namespace fs = std::filesystem;
    // As a function-local static, the folder is made on the first call, reused by later calls and
    // removed at process exit.
    static const TestHome testHome;
    const fs::path& root = testHome.Path();
    const char* home = root.c_str();
    for (const char* sub : {".config", ".local/share", ".local/state", ".cache", "runtime"})
        fs::create_directories(root / sub);
    // The runtime folder is made readable, writable and searchable by its owner only.
    fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    setenv("HOME", home, 1);
    setenv("XDG_CONFIG_HOME", (root / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / ".local/share").c_str(), 1);
    setenv("XDG_STATE_HOME", (root / ".local/state").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / ".cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    // The overwrite flag is 0, so a platform already set in the environment is kept.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("QV_TEST", "1", 1);
}

ModalAnswer::ModalAnswer(std::function<void(QWidget&)> action, QWidget* except, int timeoutMs)
    : m_action(std::move(action)), m_except(except), m_remainingPolls(timeoutMs / 10)
{
    QTimer::singleShot(10, this, &ModalAnswer::Poll);
}

void ModalAnswer::Poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    // `except` is held in a QPointer, so it reads null once that window is destroyed. It is
    // skipped so that the window whose click opens the modal one is not mistaken for it.
    if (modal != nullptr && modal != m_except.data() && modal->isVisible()) {
        m_answered = true;
        m_action(*modal);
        return;
    }
    // When the polls run out, only a warning is logged. Answered() stays false for the caller to
    // check.
    if (--m_remainingPolls <= 0) {
        qWarning("ModalAnswer: no modal window appeared");
        return;
    }
    QTimer::singleShot(10, this, &ModalAnswer::Poll);
}

bool ClickButton(QWidget& window, const QString& text)
{
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        QString shown = button->text();
        // Mnemonic ampersands are removed, so "&Finish" matches "Finish".
        shown.remove(QLatin1Char('&'));
        if (shown == text && button->isVisible() && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    return false;
}

WhenReady::WhenReady(std::function<bool()> ready, std::function<void()> action, int timeoutMs)
    : m_ready(std::move(ready)), m_action(std::move(action)), m_remainingPolls(timeoutMs / 10)
{
    QTimer::singleShot(10, this, &WhenReady::Poll);
}

void WhenReady::Poll()
{
    // The condition is tried before a poll is counted, so an early success still runs the action.
    if (m_ready()) {
        m_done = true;
        m_action();
        return;
    }
    if (--m_remainingPolls <= 0) {
        qWarning("WhenReady: the condition never held");
        return;
    }
    QTimer::singleShot(10, this, &WhenReady::Poll);
}
