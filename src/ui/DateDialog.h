#pragma once
// The calendar: the month as "%B - %Y", "<<" and ">>" a year back and on, "<"
// and ">" a month, and a grid of the month's days. The chosen day stays when
// the month changes, cut to the new month's length and kept between the
// limits when there are any.

#include "job/JobDate.h"

#include <QDialog>
#include <QString>

#include <array>

class QGridLayout;
class QLabel;
class QToolButton;

class CDateDlg final : public QDialog {
    Q_OBJECT
public:
    explicit CDateDlg(const JobDate& date, QWidget* parent = nullptr);

    // Limits of a date field; an invalid date is no limit.
    void SetLimits(const JobDate& earliest, const JobDate& latest);

    const JobDate& Date() const { return m_date; }
    QString MonthTitle() const;

public slots:
    void PreviousYear() { Move(-12); }
    void PreviousMonth() { Move(-1); }
    void NextMonth() { Move(1); }
    void NextYear() { Move(12); }
    void ChooseDay(int day);

private:
    void Move(int months);
    void Show();

    JobDate m_date;
    JobDate m_earliest;
    JobDate m_latest;
    QLabel* m_title;
    std::array<QToolButton*, 42> m_days{};
};

// "%B - %Y" of a date (full month name in the user's language, four-digit
// year).
QString MonthTitleOf(const JobDate& date);
