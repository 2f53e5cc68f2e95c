#pragma once
// The program's message boxes as Qt shows them: the buttons, icon and
// default button of a Windows-style box type (MB_* values) and the answer
// as its ID value, logged as every message box of the program is.

#include <string>

class QWidget;

// Shows `text` in a modal box over `parent` (or the active window) and
// returns the answer (IDOK, IDCANCEL, IDYES, ...). Escape answers Cancel
// when the box has it, else No for Yes/No boxes, else OK. The box's title
// is the product name. `helpContext` is kept on the box for the Help key.
int ShowQtMessageBox(QWidget* parent, const std::string& text, unsigned type, int helpContext);

// As above, and logs "User Message: %s %s" with the text and the answer's
// name, as ShowUserMessage does.
int ShowLoggedQtMessageBox(QWidget* parent, const std::string& text, unsigned type, int helpId);
