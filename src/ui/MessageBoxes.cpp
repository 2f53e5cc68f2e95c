/*
 * Maps a Windows-style box type onto a QMessageBox. The button bits give the buttons and their
 * answers, the icon bits give the icon, and the default-button bits give an index into those
 * buttons. The answer is looked up from the clicked button, and anything else falls back to one
 * escape answer chosen from the buttons present.
 */
#include "ui/MessageBoxes.h"

#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/ProductNames.h"
#include "ui/UiText.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <array>
#include <utility>
#include <vector>

namespace {

// The buttons of each box type, in order, with the answer each gives.
std::vector<std::pair<QMessageBox::StandardButton, int>> ButtonsOf(unsigned type)
{
    switch (type & MB_BUTTONMASK) {
    case MB_OKCANCEL:
        return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY},
                {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO},
                {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL:
        return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default:
        // MB_OK and any unknown button type give a single OK button, so the list is never empty.
        return {{QMessageBox::Ok, IDOK}};
    }
}

QMessageBox::Icon IconOf(unsigned type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

size_t DefaultIndexOf(unsigned type)
{
    // DEFBUTTON3 is tested first; ShowQtMessageBox clamps the index to the buttons there are.
    if ((type & MB_DEFBUTTON3) == MB_DEFBUTTON3)
        return 2;
    if ((type & MB_DEFBUTTON2) == MB_DEFBUTTON2)
        return 1;
    return 0;
}

int EscapeAnswer(const std::vector<std::pair<QMessageBox::StandardButton, int>>& buttons)
{
    for (int wanted : {IDCANCEL, IDNO, IDOK}) {
        for (const auto& button : buttons) {
            if (button.second == wanted)
                return wanted;
        }
    }
    // A box with no Cancel, No or OK button ends here: Abort/Retry/Ignore escapes with Ignore.
    return buttons.back().second;
}

} // namespace

int ShowQtMessageBox(QWidget* parent, const std::string& text, unsigned type, int helpContext)
{
    if (parent == nullptr)
        parent = QApplication::activeWindow();
    QMessageBox box(parent);
    box.setWindowTitle(ToQString(kProductName));
    box.setText(ShownText(ToQString(text)));
    box.setIcon(IconOf(type));
    box.setProperty("helpContext", helpContext);
    const auto buttons = ButtonsOf(type);
    std::vector<QAbstractButton*> made;
    for (const auto& button : buttons)
        made.push_back(box.addButton(button.first));
    // Example: MB_YESNO with DEFBUTTON3 gives index 2, clamped to 1, so No becomes the default.
    const size_t defaultIndex = std::min(DefaultIndexOf(type), made.size() - 1);
    // addButton with a standard button creates a QPushButton, which setDefaultButton takes.
    box.setDefaultButton(static_cast<QPushButton*>(made[defaultIndex]));
    const int escapeAnswer = EscapeAnswer(buttons);
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (buttons[i].second == escapeAnswer)
            box.setEscapeButton(made[i]);
    }
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (size_t i = 0; i < made.size(); ++i) {
        if (made[i] == clicked)
            return buttons[i].second;
    }
    // Reached when none of the made buttons was clicked; the escape answer is returned.
    return escapeAnswer;
}

int ShowLoggedQtMessageBox(QWidget* parent, const std::string& text, unsigned type, int helpId)
{
    // helpId is relative, and kMessageHelpBase turns it into the context kept on the box.
    const int answer = ShowQtMessageBox(parent, text, type, kMessageHelpBase + helpId);
    LogMessage("User Message: %s %s", text.c_str(), AnswerName(answer));
    return answer;
}
