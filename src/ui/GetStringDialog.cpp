/*
 * Builds a dialog with a caption, a prompt and one line field preset to the given text; Text()
 * reads the field after exec().
 */
#include "ui/GetStringDialog.h"

#include "ui/UiText.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CGetStringDialog::CGetStringDialog(const QString& caption, const QString& prompt,
                                   const QString& text, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(caption);
    m_prompt = new QLabel(prompt, this);
    m_prompt->setWordWrap(true);
    m_field = new QLineEdit(text, this);
    m_field->setMinimumWidth(m_field->fontMetrics().averageCharWidth() * 50);
    // The buddy lets a mnemonic in the prompt move focus to the field.
    m_prompt->setBuddy(m_field);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addWidget(m_field);
    // The stretch keeps the prompt and the field at the top when the dialog is enlarged.
    layout->addStretch(1);
    layout->addWidget(buttons);
    m_field->setFocus();
    // Selecting the preset text makes typing replace it.
    m_field->selectAll();
    ReplacePlaceholdersIn(*this);
}

QString CGetStringDialog::Text() const
{
    return m_field->text();
}
