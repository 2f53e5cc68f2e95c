/*
 * Builds the password prompt and the modal dialog that asks for it. Each button's handler stores a
 * Result before it closes the dialog, and Ask returns that Result; Password then reads the masked
 * field.
 */
#include "ui/PasswordDialog.h"

#include "ui/UiText.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kDecryptPromptId = 3310;
}

QString PasswordPrompt(const QString& fileName)
{
    if (fileName.isEmpty())
        return QStringLiteral("Enter a password to protect your backup.");
    QString name = fileName;
    // Backslashes become slashes first, so a name with either separator is cut after its last one:
    // C:\dir\a.txt gives a.txt, and a name with no separator is kept whole.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    // Every "%s" in the string with id kDecryptPromptId becomes the short name.
    QString prompt = StringId(kDecryptPromptId);
    return prompt.replace(QStringLiteral("%s"), name);
}

CPasswordDialog::CPasswordDialog(const QString& fileName, bool skipAllowed, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Enter Password"));
    m_prompt = new QLabel(PasswordPrompt(fileName), this);
    m_prompt->setWordWrap(true);
    // Plain text, so the characters of a file name are shown as they are and never read as markup.
    m_prompt->setTextFormat(Qt::PlainText);
    m_field = new QLineEdit(this);
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setMinimumWidth(m_field->fontMetrics().averageCharWidth() * 40);
    m_field->setAccessibleName(QStringLiteral("Password"));
    m_prompt->setBuddy(m_field);
    m_prompt->setMinimumWidth(m_field->minimumWidth());

    // The row stays centred whether or not Skip File is there.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setCenterButtons(true);
    if (skipAllowed) {
        QPushButton* skip =
            buttons->addButton(QStringLiteral("&Skip File"), QDialogButtonBox::DestructiveRole);
        connect(skip, &QPushButton::clicked, this, [this] {
            // Skip closes the dialog the way Cancel does (Rejected), and only m_result tells the
            // two apart.
            m_result = Result::Skip;
            done(QDialog::Rejected);
        });
    }
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        m_result = Result::Ok;
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] {
        m_result = Result::Cancel;
        reject();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addWidget(m_field);
    layout->addStretch(1);
    layout->addWidget(buttons);
    m_field->setFocus();
    ReplacePlaceholdersIn(*this);
}

CPasswordDialog::Result CPasswordDialog::Ask()
{
    // Reset first: Esc or the window's close button ends exec without any button handler, and must
    // read as Cancel, also on a second Ask.
    m_result = Result::Cancel;
    exec();
    return m_result;
}

QString CPasswordDialog::Password() const
{
    return m_field->text();
}

QString CPasswordDialog::Prompt() const
{
    return m_prompt->text();
}
