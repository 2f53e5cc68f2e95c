/*
 * Decides from the raw arguments whether the windowed front end is needed. Information requests
 * and registration are checked first, so they need no windows even when Prompt or a command mode
 * is also given.
 */
#include "startup/FrontEndChoice.h"

#include "app/CommandLine.h"

bool StartNeedsWindows(const std::vector<std::string>& arguments)
{
    if (FindInformationRequest(arguments) != InformationRequest::None)
        return false;
    const CommandLine commandLine = ParseCommandLine(arguments);
    if (commandLine.registration != Registration::None)
        return false;
    // Prompt asks for windows whatever the command mode is.
    if (commandLine.setShowWarningsOn)
        return true;
    switch (commandLine.commandMode) {
    case CommandMode::None:
    case CommandMode::RestoreSingle:
    case CommandMode::Configure:
        return true;
    case CommandMode::Restore:
        return commandLine.commandDest.empty();
    default:
        return false;
    }
}
