/*
 * Hands message boxes to the front end and logs each text with its answer's name; also gives the
 * answer a box's default button would give.
 */
#include "app/MessageBox.h"

#include "app/FrontEnd.h"
#include "app/Log.h"
#include "app/StringTable.h"

const char* AnswerName(int answer)
{
    // Indexed by answer minus one.
    static const char* const names[] = {"IDOK",   "IDCANCEL", "IDABORT", "IDRETRY", "IDIGNORE",
                                        "IDYES",  "IDNO",     "IDCLOSE", "IDHELP"};
    if (answer < 1 || answer > 9)
        return "";
    return names[answer - 1];
}

int DefaultAnswer(unsigned type)
{
    // Indexed by the button set: MB_YESNO | MB_DEFBUTTON2 reads second[4], which is IDNO. Unknown
    // sets count as MB_OK, and DEFBUTTON3 wins over DEFBUTTON2.
    static const int first[] = {IDOK, IDOK, IDABORT, IDYES, IDYES, IDRETRY};
    static const int second[] = {IDOK, IDCANCEL, IDRETRY, IDNO, IDNO, IDCANCEL};
    static const int third[] = {IDOK, IDCANCEL, IDIGNORE, IDCANCEL, IDNO, IDCANCEL};
    unsigned buttons = type & MB_BUTTONMASK;
    if (buttons > MB_RETRYCANCEL)
        buttons = MB_OK;
    if (type & MB_DEFBUTTON3)
        return third[buttons];
    if (type & MB_DEFBUTTON2)
        return second[buttons];
    return first[buttons];
}

int ShowUserMessage(IFrontEnd& frontEnd, const std::string& text, unsigned type, int helpId)
{
    // The log gets the text as it was shown, with placeholders replaced, not the raw string.
    const std::string shown = ReplaceProductPlaceholders(text);
    const int answer = frontEnd.ShowMessageBox(shown, type, kMessageHelpBase + helpId);
    LogMessage("User Message: %s %s", shown.c_str(), AnswerName(answer));
    return answer;
}

int ShowUserMessageId(IFrontEnd& frontEnd, int stringId, unsigned type, int helpId)
{
    if (helpId == -1)
        helpId = stringId;
    return ShowUserMessage(frontEnd, LoadStringId(stringId), type, helpId);
}
