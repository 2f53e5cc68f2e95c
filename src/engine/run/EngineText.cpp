/*
 * Turns Zip engine result codes into the texts users see, and decides whether a question is shown
 * or answered automatically. Description picks our own wording for a few codes, filled with the
 * product name and a detail (the archive or a folder) from Detail. It falls back to the engine's
 * description for every other code, and XzErrorText then prefixes the result by kind. AskOrLog and
 * AskOrLogId share the single g_bShowWarnings test.
 */
#include "engine/run/EngineText.h"

#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/PathUtil.h"
#include "app/ProductNames.h"
#include "app/RunMode.h"
#include "app/StringTable.h"
#include "zip/ZipEngine.h"

namespace {

// Our own wording for the codes a user most often meets; the first %s is the
// program's name, the second comes from the engine.
const char* ReplacedText(int code)
{
    // Any code not listed returns null. Description then falls back to ZipResultText.
    switch (code) {
    case 503:
        return "%s can not open the Zip file %s.";
    case 506:
        return "%s can not write to the temp file in the folder %s.";
    case 507:
        return "%s can not write to the Zip file %s. Either the disk may be full or you are "
               "trying to write a file larger than 4 gigabytes to a FAT32 drive.";
    case 517:
        return "The user aborted the request to insert a new disk.";
    case 518:
        return "The user aborted the operation.";
    default:
        return nullptr;
    }
}

// The engine's own part of a replaced text: for 506 the folder that refused
// the temporary file (the engine writes it beside the archive), else the Zip
// file.
std::string Detail(int code, const ZipEngine& engine)
{
    // For every code except 506, the detail is the archive name the engine was given.
    if (code != 506)
        return engine.Options().zipFileName;
    // The folder of the path that actually failed is preferred. The configured temp folder is used
    // only when the engine reports no failed path.
    if (!engine.FailedPath().empty())
        return FolderOf(engine.FailedPath());
    return engine.Options().tempFolder;
}

std::string Description(int kind, int code, const std::string& detail)
{
    const char* replaced = ReplacedText(code);
    if (!replaced)
        return ZipResultText(kind, code);
    // The texts for 517 and 518 contain no placeholders, so the product name and detail passed
    // here go unused for them.
    return FormatText(replaced, kProductName, detail.c_str());
}

} // namespace

std::string XzErrorText(int kind, int code, const std::string& detail)
{
    const std::string text = Description(kind, code, detail);
    // For example, kind 0 with code 503 and detail "x.zip" gives "Error 503: <product> can not
    // open the Zip file x.zip.". Kinds other than 0 and 1 return the text bare.
    if (kind == 0)
        return FormatText("Error %d: %s", code, text.c_str());
    if (kind == 1)
        return FormatText("Warning %d: %s", code, text.c_str());
    return text;
}

std::string XzErrorText(int kind, int code, const ZipEngine& engine)
{
    return XzErrorText(kind, code, Detail(code, engine));
}

const char* OperationName(int operation)
{
    static const char* const names[] = {"xcoIdle",      "xcoPreviewing",     "xcoListing",
                                        "xcoZipping",   "xcoUnzipping",      "xcoRemoving",
                                        "xcoTestingZipFile", "xcoGettingInformation",
                                        "xcoConverting"};
    // The bound 8 matches the nine names. Negative or larger values would index outside the array,
    // so they get "<None>".
    if (operation < 0 || operation > 8)
        return "<None>";
    return names[operation];
}

int AskOrLog(IFrontEnd& frontEnd, const std::string& text, unsigned type, int helpId,
             int automaticAnswer)
{
    if (g_bShowWarnings)
        return ShowUserMessage(frontEnd, text, type, helpId);
    // Only the logged copy has its product placeholders replaced. The shown text is passed on
    // unchanged.
    LogText(ReplaceProductPlaceholders(text));
    return automaticAnswer;
}

int AskOrLogId(IFrontEnd& frontEnd, int stringId, unsigned type, int automaticAnswer)
{
    // The string ID doubles as the help ID of the message box.
    return AskOrLog(frontEnd, LoadStringId(stringId), type, stringId, automaticAnswer);
}

bool ConfirmCancelOperation(IFrontEnd& frontEnd)
{
    return ShowUserMessage(frontEnd, "Are you sure you want to cancel this operation?",
                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, 0) == IDYES;
}

std::string InsertDiskText(int number)
{
    return FormatText(LoadStringId(5293).c_str(), number);
}
