#pragma once
// "<%Product%> - Select Wizard or Explorer": asked when the user closes the
// explorer window while the program started with the wizard, or the wizard
// while it started with the explorer window. Answers 1 (wizard), 2
// (explorer) or 4 (return to the program); "Do not ask this question again"
// holds for the rest of the run.

#include <QDialog>

class QCheckBox;

class CSelectInterfaceDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWizard = 1;
    static constexpr int kExplorer = 2;
    static constexpr int kReturn = 4;

    // The interface the program started with and the one in use (true: the
    // wizard).
    CSelectInterfaceDialog(bool startedWithWizard, bool usingWizard, QWidget* parent = nullptr);

    int Ask();
    int Answer() const { return m_answer; }
    bool DoNotAskAgain() const;
    QString Text() const;

private:
    QCheckBox* m_doNotAsk;
    QString m_text;
    int m_answer = kReturn;
};
