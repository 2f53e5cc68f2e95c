#pragma once
// The base of every wizard page: the page's title (shown in the sheet's page
// list), its subtitle (a string-table text shown in the header), the message
// shown when the page refuses to be left forwards, and the control that gets
// the focus then. Pages edit the job and the restore settings as the user
// changes a field, so the sheet can check a page it is jumping over.

#include <QString>
#include <QWidget>

class IProgram;

class CWizardBasePage : public QWidget {
    Q_OBJECT
public:
    // `validationId`: the string of the message shown when VerifyData fails
    // (0: the page never fails).
    CWizardBasePage(IProgram& program, const QString& title, int subtitleId, int validationId,
                    QWidget* parent = nullptr);

    const QString& Title() const { return m_title; }
    int SubtitleId() const { return m_subtitleId; }
    // The text of the subtitle.
    virtual QString Subtitle() const;
    int ValidationId() const { return m_validationId; }
    // The control that receives the focus after a failed validation.
    QWidget* FocusControl() const { return m_focusControl; }

    // The page becomes the active one, or the job changed while it is: the
    // fields show the job and the settings again.
    virtual void OnSetActive() {}
    // True when the page may be left forwards (Next, a later page title,
    // Finish). On false the sheet shows ValidationId() and focuses
    // FocusControl().
    virtual bool VerifyData() { return true; }
    // Runs after VerifyData passed, when the page is left forwards. False
    // keeps the page; the page has said why.
    virtual bool OnLeaveForward() { return true; }

signals:
    // The page changed the job or the settings.
    void edited();

protected:
    IProgram& m_program;
    QWidget* m_focusControl = nullptr;

private:
    QString m_title;
    int m_subtitleId;
    int m_validationId;
};
