/*
 * Shows a one-month calendar for picking a date, with m_date as its single state. Each arrow or
 * day click changes m_date through ClampDate, and Show() redraws the title and the fixed grid of
 * 42 day buttons from it. A day click keeps the current hour, minute and second. SetLimits clamps
 * the date at once, and every later change is clamped too.
 */
#include "ui/DateDialog.h"

#include "job/DateShift.h"
#include "ui/UiText.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>

#include <ctime>

QString MonthTitleOf(const JobDate& date)
{
    std::tm when{};
    when.tm_year = date.year - 1900;
    when.tm_mon = date.month - 1;
    when.tm_mday = 1;
    char text[96];
    // %B and %Y read only tm_mon and tm_year; a zero result means the text did not fit, and the
    // title is left empty.
    if (std::strftime(text, sizeof text, "%B - %Y", &when) == 0)
        return {};
    // strftime writes in the C library's locale encoding, hence fromLocal8Bit.
    return QString::fromLocal8Bit(text);
}

namespace {

// 0 Sunday … 6 Saturday, of the first day of the month.
int FirstWeekday(int year, int month)
{
    // With the offset 4, day number 0 falls on weekday 4 (Thursday), and each further day moves
    // one column on.
    return static_cast<int>((JobDate::FromParts(year, month, 1).DayNumber() + 4) % 7);
}

QToolButton* ArrowButton(const char* text, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(QString::fromLatin1(text));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    return button;
}

} // namespace

CDateDlg::CDateDlg(const JobDate& date, QWidget* parent)
    : QDialog(parent), m_date(date.IsValid() ? date : JobDate::Now())
{
    auto* previousYear = ArrowButton("<<", QStringLiteral("Previous year"), this);
    auto* previousMonth = ArrowButton("<", QStringLiteral("Previous month"), this);
    auto* nextMonth = ArrowButton(">", QStringLiteral("Next month"), this);
    auto* nextYear = ArrowButton(">>", QStringLiteral("Next year"), this);
    connect(previousYear, &QToolButton::clicked, this, &CDateDlg::PreviousYear);
    connect(previousMonth, &QToolButton::clicked, this, &CDateDlg::PreviousMonth);
    connect(nextMonth, &QToolButton::clicked, this, &CDateDlg::NextMonth);
    connect(nextYear, &QToolButton::clicked, this, &CDateDlg::NextYear);
    m_title = new QLabel(this);
    m_title->setAlignment(Qt::AlignCenter);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    // Sized for a long month name so the header does not resize as the months change.
    m_title->setMinimumWidth(m_title->fontMetrics().horizontalAdvance(
        QStringLiteral("September - 2000")) + 16);

    auto* header = new QHBoxLayout;
    header->addWidget(previousYear);
    header->addWidget(previousMonth);
    header->addWidget(m_title, 1);
    header->addWidget(nextMonth);
    header->addWidget(nextYear);

    auto* grid = new QGridLayout;
    grid->setSpacing(2);
    const QLocale locale;
    for (int column = 0; column < 7; ++column) {
        // Sunday first, as the grid is laid out.
        auto* name = new QLabel(locale.dayName(column == 0 ? 7 : column, QLocale::ShortFormat),
                                this);
        name->setAlignment(Qt::AlignCenter);
        grid->addWidget(name, 0, column);
    }
    // Six rows of seven cover every month: a 31-day month that starts on Saturday puts day 1 in
    // cell 6 and day 31 in cell 36, which is row 6 of the grid.
    for (int cell = 0; cell < 42; ++cell) {
        auto* day = new QToolButton(this);
        day->setCheckable(true);
        day->setAutoRaise(true);
        day->setMinimumWidth(day->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 8);
        // The day is read back from the button's text, which Show() rewrites for each month.
        connect(day, &QToolButton::clicked, this, [this, day] { ChooseDay(day->text().toInt()); });
        m_days[static_cast<size_t>(cell)] = day;
        grid->addWidget(day, 1 + cell / 7, cell % 7);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    Show();
    ReplacePlaceholdersIn(*this);
}

void CDateDlg::SetLimits(const JobDate& earliest, const JobDate& latest)
{
    m_earliest = earliest;
    m_latest = latest;
    // Clamping at once keeps the date inside the new limits before it is shown.
    m_date = ClampDate(m_date, m_earliest, m_latest);
    Show();
}

QString CDateDlg::MonthTitle() const
{
    return m_title->text();
}

void CDateDlg::ChooseDay(int day)
{
    // Rejects numbers outside the current month, such as the 0 that an empty cell's text gives.
    if (day < 1 || day > DaysInMonth(m_date.year, m_date.month))
        return;
    m_date = ClampDate(JobDate::FromParts(m_date.year, m_date.month, day, m_date.hour,
                                          m_date.minute, m_date.second),
                       m_earliest, m_latest);
    Show();
}

void CDateDlg::Move(int months)
{
    // Twelve months make a year, so all four arrow slots share this one step.
    m_date = ClampDate(ShiftMonths(m_date, months), m_earliest, m_latest);
    Show();
}

void CDateDlg::Show()
{
    m_title->setText(MonthTitleOf(m_date));
    const int first = FirstWeekday(m_date.year, m_date.month);
    const int length = DaysInMonth(m_date.year, m_date.month);
    for (int cell = 0; cell < 42; ++cell) {
        QToolButton* button = m_days[static_cast<size_t>(cell)];
        // Example: first weekday 3 (Wednesday) puts day 1 in cell 3; cells 0-2, and the cells
        // after the month's length, stay blank and disabled.
        const int day = cell - first + 1;
        const bool inMonth = day >= 1 && day <= length;
        button->setEnabled(inMonth);
        button->setText(inMonth ? QString::number(day) : QString());
        // Every button is set here, because they are not in an exclusive group; this also clears
        // the previous day's check.
        button->setChecked(inMonth && day == m_date.day);
        if (inMonth && day == m_date.day)
            button->setFocus();
    }
}
