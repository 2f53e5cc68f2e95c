/*
 * Edits the list of triggers of one task: a table of triggers on top, with controls for the
 * current trigger below it. TriggerListModel holds the working copy. LoadCurrent copies the
 * current row into the controls, and each control's change signal runs StoreCurrent, which writes
 * them back through Replace. UpdateState then shows or hides form rows, the note and the problem
 * line, and enables OK. m_loading is set while the dialog moves controls itself, so those changes
 * never reach StoreCurrent. Triggers hands back the edited list.
 */
#include "ui/schedule/TriggerDialog.h"

#include "app/Log.h"
#include "schedule/ScheduleTexts.h"
#include "ui/schedule/TriggerListModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// The entries of the Repeat box, in TaskTrigger::Kind order.
constexpr int kDailyEntry = 0;
constexpr int kWeeklyEntry = 1;
constexpr int kMonthlyEntry = 2;
constexpr int kCustomEntry = 3;

// The names the trigger descriptions use, by struct tm day.
constexpr const char* kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// The week as this user's locale starts it, as struct tm days.
std::array<int, 7> WeekOrder()
{
    // For a Monday-first locale, first is 1 and the order is {1, 2, 3, 4, 5, 6, 0}.
    const int first = QLocale().firstDayOfWeek() % 7; // Qt::Sunday is 7
    std::array<int, 7> order{};
    for (int i = 0; i < 7; ++i)
        order[i] = (first + i) % 7;
    return order;
}

QString Text(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

CTriggerDialog::CTriggerDialog(const ScheduledTask& task, SkippedTimeRule rule, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QString::fromStdString(FormatText(kTriggerDialogCaption, task.name.c_str())));
    // The model must exist before BuildControls sets it on the table. Connect must come after
    // BuildControls, because the table has a selection model only once a model is set.
    m_model = new TriggerListModel(task.triggers, rule, this);
    BuildControls();
    BuildLayout();
    Connect();
    // Row 0 is selected when there is any trigger; otherwise there is no current row and
    // UpdateState disables the editing group.
    SelectRow(m_model->rowCount() > 0 ? 0 : -1);
    LoadCurrent();
    UpdateState();
    m_list->setFocus();
}

std::vector<TaskTrigger> CTriggerDialog::Triggers() const
{
    return m_model->List().Triggers();
}

void CTriggerDialog::BuildControls()
{
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("triggers"));
    m_list->setModel(m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(false);
    m_list->setWordWrap(false);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setSectionResizeMode(TriggerListModel::DescriptionColumn, QHeaderView::Stretch);
    m_list->horizontalHeader()->setSectionResizeMode(TriggerListModel::NextRunColumn,
                                                     QHeaderView::ResizeToContents);
    m_list->setTabKeyNavigation(false);
    m_listLabel = new QLabel(Text(kTriggerListLabel), this);
    m_listLabel->setBuddy(m_list);

    m_add = new QPushButton(Text(kTriggerAddButton), this);
    m_add->setObjectName(QStringLiteral("add"));
    // Add and Remove are not auto-default, so Enter presses OK instead of them.
    m_add->setAutoDefault(false);
    m_remove = new QPushButton(Text(kTriggerRemoveButton), this);
    m_remove->setObjectName(QStringLiteral("remove"));
    m_remove->setAutoDefault(false);

    m_group = new QGroupBox(Text(kTriggerGroupTitle), this);
    m_repeat = new QComboBox(m_group);
    m_repeat->setObjectName(QStringLiteral("repeat"));
    m_repeat->addItems({Text(kTriggerDaily), Text(kTriggerWeekly), Text(kTriggerMonthly)});
    m_time = new QTimeEdit(m_group);
    m_time->setObjectName(QStringLiteral("time"));
    m_time->setDisplayFormat(QStringLiteral("HH:mm"));
    m_days = new QWidget(m_group);
    auto* dayRow = new QHBoxLayout(m_days);
    dayRow->setContentsMargins(0, 0, 0, 0);
    for (int day : WeekOrder()) {
        // Boxes are laid out in the locale's week order but stored at their struct tm index, so
        // m_dayBoxes[0] is Sunday whatever order is shown.
        m_dayBoxes[day] = new QCheckBox(Text(kDayNames[day]), m_days);
        m_dayBoxes[day]->setObjectName(QStringLiteral("day%1").arg(day));
        dayRow->addWidget(m_dayBoxes[day]);
    }
    dayRow->addStretch();
    m_monthDay = new QSpinBox(m_group);
    m_monthDay->setObjectName(QStringLiteral("monthDay"));
    m_monthDay->setRange(1, 31);
    m_note = new QLabel(m_group);
    m_note->setWordWrap(true);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("problem"));
    m_problem->setStyleSheet(QStringLiteral("color: red"));

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Ok)->setDefault(true);
}

void CTriggerDialog::BuildLayout()
{
    m_form = new QFormLayout(m_group);
    auto addRow = [this](const char* label, QWidget* field) {
        auto* caption = new QLabel(Text(label), m_group);
        caption->setBuddy(field);
        m_form->addRow(caption, field);
    };
    addRow(kTriggerRepeatLabel, m_repeat);
    addRow(kTriggerTimeLabel, m_time);
    // The days' label leads to the first box of the week.
    addRow(kTriggerDaysLabel, m_days);
    // labelForField returns a QWidget; the cast holds because addRow made that label a QLabel.
    static_cast<QLabel*>(m_form->labelForField(m_days))->setBuddy(m_dayBoxes[WeekOrder()[0]]);
    addRow(kTriggerMonthDayLabel, m_monthDay);
    m_form->addRow(m_note);

    auto* side = new QVBoxLayout;
    side->addWidget(m_add);
    side->addWidget(m_remove);
    side->addStretch();
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(m_list, 1);
    listRow->addLayout(side);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_listLabel);
    layout->addLayout(listRow, 1);
    layout->addWidget(m_group);
    layout->addWidget(m_problem);
    layout->addWidget(m_buttons);

    // The tab chain follows the layout: the list, its buttons, the editing controls with the day
    // boxes in shown order, then OK and Cancel.
    QWidget* previous = m_list;
    auto chain = [&previous](QWidget* next) {
        QWidget::setTabOrder(previous, next);
        previous = next;
    };
    chain(m_add);
    chain(m_remove);
    chain(m_repeat);
    chain(m_time);
    for (int day : WeekOrder())
        chain(m_dayBoxes[day]);
    chain(m_monthDay);
    chain(m_buttons->button(QDialogButtonBox::Ok));
    chain(m_buttons->button(QDialogButtonBox::Cancel));
    resize(sizeHint().expandedTo(QSize(560, 380)));
}

void CTriggerDialog::Connect()
{
    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        LoadCurrent();
        UpdateState();
    });
    connect(m_add, &QPushButton::clicked, this, &CTriggerDialog::AddTrigger);
    connect(m_remove, &QPushButton::clicked, this, &CTriggerDialog::RemoveTrigger);
    // Each editing control writes back to the current trigger on every change.
    connect(m_repeat, &QComboBox::currentIndexChanged, this, &CTriggerDialog::StoreCurrent);
    connect(m_time, &QTimeEdit::timeChanged, this, &CTriggerDialog::StoreCurrent);
    for (QCheckBox* box : m_dayBoxes)
        connect(box, &QCheckBox::toggled, this, &CTriggerDialog::StoreCurrent);
    connect(m_monthDay, &QSpinBox::valueChanged, this, &CTriggerDialog::StoreCurrent);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

int CTriggerDialog::CurrentRow() const
{
    const QModelIndex current = m_list->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void CTriggerDialog::SelectRow(int row)
{
    if (row < 0) {
        m_list->setCurrentIndex({});
        return;
    }
    m_list->setCurrentIndex(m_model->index(row, 0));
    m_list->selectRow(row);
}

void CTriggerDialog::LoadCurrent()
{
    const int row = CurrentRow();
    // The flag must be set before the Repeat box changes. Adding, removing or selecting an item
    // emits currentIndexChanged, and setting the time, days and month day each emit as well.
    // Without the flag, StoreCurrent would write a half-loaded trigger back over the row.
    m_loading = true;
    const bool custom = row >= 0 && m_model->List().At(row).kind == TaskTrigger::Kind::Custom;
    // "As written by hand" is offered only while such a trigger is shown.
    if (custom && m_repeat->count() == kCustomEntry)
        m_repeat->addItem(Text(kTriggerCustom));
    // Removing the Custom item while it is current moves the box's selection, and the flag keeps
    // that move from being stored.
    if (!custom && m_repeat->count() > kCustomEntry)
        m_repeat->removeItem(kCustomEntry);
    if (row >= 0) {
        const TaskTrigger& trigger = m_model->List().At(row);
        m_repeat->setCurrentIndex(static_cast<int>(trigger.kind));
        m_time->setTime(QTime(trigger.hour, trigger.minute));
        for (int day = 0; day < 7; ++day)
            m_dayBoxes[day]->setChecked((trigger.weekDays >> day) & 1U);
        m_monthDay->setValue(trigger.monthDay);
    }
    m_loading = false;
}

void CTriggerDialog::StoreCurrent()
{
    const int row = CurrentRow();
    if (m_loading || row < 0)
        return;
    TaskTrigger trigger = m_model->List().At(row);
    // A Custom trigger is shown but never edited from the controls, so its row stays as it was.
    if (trigger.kind == TaskTrigger::Kind::Custom)
        return;
    const int entry = m_repeat->currentIndex();
    trigger.kind = entry == kWeeklyEntry    ? TaskTrigger::Kind::Weekly
                   : entry == kMonthlyEntry ? TaskTrigger::Kind::Monthly
                                            : TaskTrigger::Kind::Daily;
    trigger.hour = m_time->time().hour();
    trigger.minute = m_time->time().minute();
    trigger.weekDays = 0;
    for (int day = 0; day < 7; ++day) {
        if (m_dayBoxes[day]->isChecked())
            trigger.weekDays |= 1U << day;
    }
    // A week with no day chosen yet starts from the day the trigger was made.
    if (trigger.kind == TaskTrigger::Kind::Weekly && m_model->List().At(row).kind != TaskTrigger::Kind::Weekly &&
        trigger.weekDays == 0) {
        // This runs only on the change into Weekly, judged from the stored row, and only when no
        // box is checked. QDate numbers Monday 1 to Sunday 7, and modulo 7 gives the struct tm
        // bit: a Wednesday sets bit 3 (0x08). The box is checked under m_loading so that its
        // toggled signal does not run StoreCurrent again.
        trigger.weekDays = 1U << QDate::currentDate().dayOfWeek() % 7;
        m_loading = true;
        m_dayBoxes[QDate::currentDate().dayOfWeek() % 7]->setChecked(true);
        m_loading = false;
    }
    trigger.monthDay = m_monthDay->value();
    // Fields the chosen kind does not use are reset, weekDays to 0 and monthDay to 1, so a hidden
    // control's value is never kept in the trigger.
    if (trigger.kind != TaskTrigger::Kind::Weekly)
        trigger.weekDays = 0;
    if (trigger.kind != TaskTrigger::Kind::Monthly)
        trigger.monthDay = 1;
    m_model->Replace(row, trigger);
    UpdateState();
}

void CTriggerDialog::UpdateState()
{
    const int row = CurrentRow();
    const bool have = row >= 0;
    const bool custom = have && m_model->List().At(row).kind == TaskTrigger::Kind::Custom;
    const int entry = m_repeat->currentIndex();
    m_group->setEnabled(have);
    m_remove->setEnabled(have);
    m_repeat->setEnabled(!custom);
    m_time->setEnabled(!custom);
    m_form->setRowVisible(m_time, !custom);
    // Day boxes show only for Weekly and the month day only for Monthly, judged from the box's
    // current entry.
    m_form->setRowVisible(m_days, !custom && entry == kWeeklyEntry);
    m_form->setRowVisible(m_monthDay, !custom && entry == kMonthlyEntry);
    // The note is chosen in this order: Custom first, then a Monthly day above 28, which some
    // months lack; otherwise it is cleared and hidden.
    if (custom)
        m_note->setText(Text(kTriggerCustomNote));
    else if (entry == kMonthlyEntry && m_monthDay->value() > 28)
        m_note->setText(Text(kTriggerShortMonthNote));
    else
        m_note->clear();
    m_note->setVisible(!m_note->text().isEmpty());

    // The first invalid trigger anywhere in the list, not only the current one, is described here
    // and keeps OK disabled until it is changed or removed.
    const auto invalid = m_model->List().FirstInvalid();
    m_problem->setText(invalid ? QString::fromStdString(m_model->List().Description(*invalid)) : QString());
    m_problem->setVisible(invalid.has_value());
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(!invalid);
}

void CTriggerDialog::AddTrigger()
{
    // Add returns the new last row, which is made current before the controls load it; focus then
    // goes to Repeat.
    SelectRow(m_model->Add());
    LoadCurrent();
    UpdateState();
    m_repeat->setFocus();
}

void CTriggerDialog::RemoveTrigger()
{
    const int row = CurrentRow();
    if (row < 0)
        return;
    m_model->Remove(row);
    // The selection keeps its position, or moves to the new last row when the last row was
    // removed. Removing row 2 of 3 selects row 1, and removing the only row gives -1, which means
    // no selection.
    SelectRow(std::min(row, m_model->rowCount() - 1));
    LoadCurrent();
    UpdateState();
    m_list->setFocus();
}
