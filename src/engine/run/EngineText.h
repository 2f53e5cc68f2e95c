#pragma once
// Texts the runs build from the Zip engine's state: result descriptions of
// the three kinds, operation names for log lines, and the one place that
// decides whether a question is asked or answered automatically.

#include <string>

class IFrontEnd;
class ZipEngine;

// "Error %d: %s" (kind 0), "Warning %d: %s" (kind 1) or the bare text
// (kind 2) for `code`. Codes 503, 506, 507, 517 and 518 carry our own
// wording; the others are the engine's description. The engine supplies the
// Zip file name (or, for 506, its temporary folder) for our texts.
std::string XzErrorText(int kind, int code, const ZipEngine& engine);
// The same with the Zip file name (or the folder, for 506) given, for a
// failure the program meets before the engine runs.
std::string XzErrorText(int kind, int code, const std::string& detail);

// "xcoIdle" … "xcoConverting" for operations 0 to 8, "<None>" otherwise.
const char* OperationName(int operation);

// Asks `text` with the buttons of `type` through `frontEnd` when warnings may
// be shown; in an automated run writes the text to the activity log and
// returns `automaticAnswer` instead.
int AskOrLog(IFrontEnd& frontEnd, const std::string& text, unsigned type, int helpId,
             int automaticAnswer);
// As AskOrLog with the text loaded from the string table.
int AskOrLogId(IFrontEnd& frontEnd, int stringId, unsigned type, int automaticAnswer);

// "Are you sure you want to cancel this operation?" (Yes/No, No the
// default), asked when a disk or disc request is refused. True for Yes.
bool ConfirmCancelOperation(IFrontEnd& frontEnd);
// "Please insert disk number %d and  press the OK button." (string 5293).
std::string InsertDiskText(int number);
