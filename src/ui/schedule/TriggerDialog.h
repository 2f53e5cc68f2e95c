#pragma once
// The trigger dialog: the schedules of one task (daily, weekly on chosen
// days, monthly on a day, each at a time), several per task, each with its
// description and next run. OK hands the edited list back; the caller saves
// it through the task scheduler.

#include "platform/TaskScheduler.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;
class QTimeEdit;
class TriggerListModel;

class CTriggerDialog : public QDialog {
    Q_OBJECT

public:
    CTriggerDialog(const ScheduledTask& task, SkippedTimeRule rule, QWidget* parent = nullptr);

    std::vector<TaskTrigger> Triggers() const;

private:
    void BuildControls();
    void BuildLayout();
    void Connect();
    int CurrentRow() const;
    void SelectRow(int row);
    // Shows the current trigger in the editing controls.
    void LoadCurrent();
    // Takes the editing controls into the current trigger.
    void StoreCurrent();
    void UpdateState();
    void AddTrigger();
    void RemoveTrigger();

    TriggerListModel* m_model = nullptr;
    QTableView* m_list = nullptr;
    QLabel* m_listLabel = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QGroupBox* m_group = nullptr;
    QFormLayout* m_form = nullptr;
    QComboBox* m_repeat = nullptr;
    QTimeEdit* m_time = nullptr;
    QWidget* m_days = nullptr;
    std::array<QCheckBox*, 7> m_dayBoxes{}; // by struct tm day: 0 Sunday
    QSpinBox* m_monthDay = nullptr;
    QLabel* m_note = nullptr;
    QLabel* m_problem = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    bool m_loading = false;
};
