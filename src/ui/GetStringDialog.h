#pragma once
// Asks for one line of text; the caller sets the caption and the prompt.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

class CGetStringDialog final : public QDialog {
    Q_OBJECT
public:
    CGetStringDialog(const QString& caption, const QString& prompt, const QString& text = {},
                     QWidget* parent = nullptr);

    QString Text() const;
    QLineEdit* Field() const { return m_field; }

private:
    QLabel* m_prompt;
    QLineEdit* m_field;
};
