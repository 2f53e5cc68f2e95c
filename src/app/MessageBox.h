#pragma once
// The logged message box. The core never shows a window itself: it asks the
// message-box provider, which the GUI implements and tests script.

#include <string>

// Button sets and icons, combined as the box type.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_BUTTONMASK = 0xF,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_ICONMASK = 0xF0,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
};

// Answers.
enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
    IDCLOSE = 8,
    IDHELP = 9,
};

// Help contexts of message boxes are this base plus the help ID.
inline constexpr int kMessageHelpBase = 0x30000;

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
