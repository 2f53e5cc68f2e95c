/*
 * Asks which interface the program should use. Three buttons each store an answer code before
 * closing, and a check box records "do not ask again". Ask resets the answer to kReturn and runs
 * the dialog modally, so closing the window any other way also returns kReturn.
 */
#include "ui/SelectInterfaceDialog.h"

#include "ui/UiText.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kWizardNameId = 3141;
constexpr int kExplorerNameId = 3142;

// Looks up the interface's name in the string table by number.
QString InterfaceName(bool wizard)
{
    return StringId(wizard ? kWizardNameId : kExplorerNameId);
}
} // namespace

CSelectInterfaceDialog::CSelectInterfaceDialog(bool startedWithWizard, bool usingWizard,
                                               QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("<%Product%> - Select Wizard or Explorer"));
    // The question is kept in m_text and has its placeholders replaced at the end, so Text()
    // returns what the label shows.
    m_text = QStringLiteral("<%Product%> started with the %1 interface and you are now using "
                            "the %2 interface. Which interface should <%Product%> use?")
                 .arg(InterfaceName(startedWithWizard), InterfaceName(usingWizard));
    auto* text = new QLabel(m_text, this);
    text->setWordWrap(true);

    struct Choice {
        const char* text;
        int answer;
    };
    const Choice choices[] = {{"Run <%Product%> with &Wizard interface", kWizard},
                              {"Run <%Product%> with &Explorer interface", kExplorer},
                              {"Return to &<%Product%>", kReturn}};
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    for (const Choice& choice : choices) {
        auto* button = new QPushButton(QString::fromUtf8(choice.text), this);
        const int answer = choice.answer;
        // The lambda copies the answer. Return rejects and the other two accept, but Ask reports
        // m_answer, not the dialog's result.
        connect(button, &QPushButton::clicked, this, [this, answer] {
            m_answer = answer;
            if (answer == kReturn)
                reject();
            else
                accept();
        });
        // Return is the default, so Enter leaves the interface as it is.
        if (answer == kReturn)
            button->setDefault(true);
        layout->addWidget(button);
    }
    m_doNotAsk = new QCheckBox(QStringLiteral("&Do not ask this question again"), this);
    layout->addWidget(m_doNotAsk);
    setMinimumWidth(fontMetrics().averageCharWidth() * 56);
    ReplacePlaceholdersIn(*this);
    m_text = ShownText(m_text);
}

int CSelectInterfaceDialog::Ask()
{
    // Reset so a second Ask, or a close with Escape, gives kReturn.
    m_answer = kReturn;
    exec();
    return m_answer;
}

bool CSelectInterfaceDialog::DoNotAskAgain() const
{
    return m_doNotAsk->isChecked();
}

QString CSelectInterfaceDialog::Text() const
{
    return m_text;
}
