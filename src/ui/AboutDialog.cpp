#include "ui/AboutDialog.h"

#include "app/ProductNames.h"
#include "app/StringTable.h"
#include "app/Version.h"
#include "ui/UiText.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kCreditsId = 3350;
}

std::string AboutText(const std::string& copyright)
{
    return std::string(kProductNameTM) + " " + ProgramVersionText() + "\r\n\r\n" +
           LoadStringId(kCreditsId) + copyright;
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About <%ProductTM%>"));
    // No copyright text is kept in this program's version data.
    m_text = ToQString(AboutText(std::string()));

    auto* text = new QPlainTextEdit(this);
    text->setReadOnly(true);
    QString shown = m_text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text->setPlainText(shown);
    QFont bold = font();
    bold.setBold(true);
    text->setFont(bold);
    text->setFrameShape(QFrame::NoFrame);
    // With no frame and no filled background, the read-only text looks like part of the dialog
    // rather than an input field.
    text->viewport()->setAutoFillBackground(false);
    text->setMinimumSize(text->fontMetrics().averageCharWidth() * 48,
                         text->fontMetrics().lineSpacing() * 4);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text, 1);
    layout->addWidget(buttons);
    buttons->button(QDialogButtonBox::Ok)->setFocus();
    // Runs last so that the title's <%ProductTM%>, and every other text set above, is replaced.
    ReplacePlaceholdersIn(*this);
}

QString CAboutDlg::Text() const
{
    return m_text;
}
