#pragma once
// The Format CD or DVD window: shown when a disc drive written by direct
// write to file holds no disc formatted for it. It names the program that
// formats such discs when one is installed (none of the programs it knows
// exists on this system, so it says none was detected), and looks at the
// drive every 2 seconds: once a formatted disc with room is there it closes
// by itself, as Retry does.

#include <QDialog>

#include <string>

class IFrontEnd;
class QLabel;
class QPushButton;
class QTimer;

class CFormatDiscDialog : public QDialog {
    Q_OBJECT
public:
    // Ends with Retry (QDialogButtonBox::Retry) or Cancel (QDialog::Rejected).
    static constexpr int kRetry = 2;

    // `frontEnd`: where the drive inspection would ask (it asks nothing here).
    CFormatDiscDialog(IFrontEnd& frontEnd, const std::string& drivePath, QWidget* parent = nullptr);

    QString Text() const;

private:
    void PollDrive();

    IFrontEnd& m_frontEnd;
    std::string m_drivePath;
    QLabel* m_text = nullptr;
    QPushButton* m_format = nullptr;
    QTimer* m_timer = nullptr;
};
