#pragma once
// The logged message box. The core never shows a window itself: it asks the
// message-box provider, which the GUI implements and tests script.

#include "app/MessageBoxTypes.h"

#include <string>

class IMessageBoxProvider {
public:
    virtual ~IMessageBoxProvider() = default;
    // Shows `text` with the buttons and icon of `type` and returns the answer
    // (one of the ID values). `helpContext` is 0x30000 plus the help ID.
    virtual int Show(const std::string& text, unsigned type, int helpContext) = 0;
};

// Installs the provider used by ShowUserMessage; nullptr restores the
// default, which prints the text to standard error and answers with the
// box's default button. The caller keeps ownership.
void SetMessageBoxProvider(IMessageBoxProvider* provider);
IMessageBoxProvider* GetMessageBoxProvider();

// Shows a message box and logs "User Message: %s %s" with the text and the
// name of the answer. Does not consult g_bShowWarnings: callers do.
int ShowUserMessage(const std::string& text, unsigned type, int helpId);

// As ShowUserMessage with the text loaded from the string table (empty when
// missing); a help ID of -1 means the string ID.
int ShowUserMessageId(int stringId, unsigned type, int helpId = -1);

// "IDOK" … "IDHELP" for answers 1 to 9, empty otherwise.
const char* AnswerName(int answer);

// The answer a box of `type` gives when nobody is there to press a button:
// its default button.
int DefaultAnswer(unsigned type);
