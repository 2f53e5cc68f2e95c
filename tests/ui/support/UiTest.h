#pragma once
// What every window test shares: a main for QTest on the offscreen platform
// in a private home folder, and a way to answer the modal window that a
// click is about to open.

#include <QApplication>
#include <QPointer>
#include <QtTest/QtTest>

#include <functional>

// Points HOME and the XDG folders at a fresh temporary folder (so settings,
// logs and archive marks never touch the user's), chooses the offscreen
// platform unless one was chosen, and fixes the font size and locale so
// layouts and page counts do not depend on the machine.
void PrepareUiTestEnvironment();

// Runs `action` on the next modal window that opens (any window other than
// `except`, which is usually the window whose button opens it), then lets the
// caller go on. Call it before the click that opens the modal window. Fails
// the test through QTest when no such window appears within `timeoutMs`.
class ModalAnswer : public QObject {
    Q_OBJECT
public:
    ModalAnswer(std::function<void(QWidget&)> action, QWidget* except = nullptr,
                int timeoutMs = 5000);
    // True once the action ran.
    bool Answered() const { return m_answered; }

private:
    void Poll();

    std::function<void(QWidget&)> m_action;
    QPointer<QWidget> m_except;
    int m_remainingPolls;
    bool m_answered = false;
};

// Clicks the button whose text (mnemonics removed) is `text` in `window`.
// Returns false when there is none.
bool ClickButton(QWidget& window, const QString& text);

#define QV_UI_TEST_MAIN(TestClass)                                                  \
    int main(int argc, char** argv)                                                 \
    {                                                                               \
        PrepareUiTestEnvironment();                                                 \
        QApplication app(argc, argv);                                               \
        TestClass test;                                                             \
        return QTest::qExec(&test, argc, argv);                                     \
    }

// Runs `action` once `ready` holds, checked every 10 ms from the event loop
// (so also inside a run that pumps it). Gives up after `timeoutMs`.
class WhenReady : public QObject {
    Q_OBJECT
public:
    WhenReady(std::function<bool()> ready, std::function<void()> action, int timeoutMs = 30000);
    bool Done() const { return m_done; }

private:
    void Poll();

    std::function<bool()> m_ready;
    std::function<void()> m_action;
    int m_remainingPolls;
    bool m_done = false;
};
