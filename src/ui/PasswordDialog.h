#pragma once
// "Enter Password": the password for a backup, or for one encrypted file of
// an archive, with "Skip File" when the caller can do without that file.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

class CPasswordDialog final : public QDialog {
    Q_OBJECT
public:
    enum class Result { Ok, Cancel, Skip };

    // `fileName` empty: the backup's own password ("Enter a password to
    // protect your backup."); else the prompt names the file (its last
    // component). `skipAllowed` shows "&Skip File".
    CPasswordDialog(const QString& fileName, bool skipAllowed, QWidget* parent = nullptr);

    // Shows the dialog and returns how it was closed.
    Result Ask();
    QString Password() const;
    QString Prompt() const;
    QLineEdit* Field() const { return m_field; }

private:
    QLabel* m_prompt;
    QLineEdit* m_field;
    Result m_result = Result::Cancel;
};

// The prompt for `fileName` (empty: the backup's own password).
QString PasswordPrompt(const QString& fileName);
