#pragma once
// The logged message box. The core never shows a window itself: it asks the
// front end it was handed (app/FrontEnd.h), and logs the text and the answer.

#include "app/MessageBoxTypes.h"

#include <string>

class IFrontEnd;

// Shows a message box through `frontEnd` and logs "User Message: %s %s" with
// the text and the name of the answer. Does not consult g_bShowWarnings:
// callers do (an automated run takes the automatic answer instead).
int ShowUserMessage(IFrontEnd& frontEnd, const std::string& text, unsigned type, int helpId);

// As ShowUserMessage with the text loaded from the string table (empty when
// missing); a help ID of -1 means the string ID.
int ShowUserMessageId(IFrontEnd& frontEnd, int stringId, unsigned type, int helpId = -1);

// "IDOK" … "IDHELP" for answers 1 to 9, empty otherwise.
const char* AnswerName(int answer);

// The answer a box of `type` gives when nobody is there to press a button:
// its default button.
int DefaultAnswer(unsigned type);
