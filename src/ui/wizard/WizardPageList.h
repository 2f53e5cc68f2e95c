#pragma once
// The list of the wizard's page titles at the left of the sheet. The active
// page is marked; the title under the pointer is highlighted and shows the
// hand cursor; a click (or Return or Space on the focused title) asks the
// sheet to go to that page.

#include <QListWidget>

class CWizardPageList final : public QListWidget {
    Q_OBJECT
public:
    explicit CWizardPageList(QWidget* parent = nullptr);

    void SetTitles(const QStringList& titles, int active);
    QSize sizeHint() const override;

signals:
    void pageRequested(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_width = 0;
};
