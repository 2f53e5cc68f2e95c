#include "startup/QuorvalenApp.h"

#include "app/CommandLine.h"
#include "app/CommandLineHelp.h"
#include "app/Log.h"
#include "app/PathUtil.h"
#include "app/ProductNames.h"
#include "app/RunMode.h"
#include "app/Settings.h"
#include "startup/Commands.h"
#include "startup/Registration.h"
#include "app/RestoreSettings.h"
#include "platform/Registry.h"
#include "platform/SingleInstance.h"
#include "zip/ZipEngine.h"

#include <clocale>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

ZipEngine* g_pZipEngine = nullptr;
bool g_bOwnsSettings = true;

// Registry problems found so far go to the log, and to standard error so
// that an unattended run's caller sees them even with logging off.
void ReportRegistryNotices()
{
    for (const std::string& notice : TakeRegistryNotices()) {
        LogText(notice);
        std::fprintf(stderr, "quorvalen: %s\n", notice.c_str());
    }
}

// Start-up step 5: the log switches and the stored log settings.
void PrepareLogging(const std::vector<std::string>& arguments)
{
    LoggingPrePass pass = ScanLoggingSwitches(arguments);
    if (pass.showWarningsOff)
        g_bShowWarnings = false;
    if (pass.log)
        g_bLoggingEnabled = true;
    if (pass.extended)
        g_bLoggingEnabled = g_bExtendedLogging = true;
    if (Registry::ReadDword(RegistryRoot::CurrentUser, kSettingsKey, "Log").value_or(0) != 0)
        g_bLoggingEnabled = true;
    if (Registry::ReadDword(RegistryRoot::CurrentUser, kSettingsKey, "Extended Log").value_or(0) != 0)
        g_bLoggingEnabled = g_bExtendedLogging = true;
    if (!g_bLoggingEnabled)
        return;
    if (!OpenActivityLog())
        g_bLoggingEnabled = g_bExtendedLogging = false;
}

// The front end needs windows, which this build does not have. Saying so is
// better than starting invisibly and exiting as if all went well.
int WindowsUnavailable(const char* what)
{
    LogMessage("CQuorvalenApp::InitInstance: %s needs the program's windows, which are not "
               "available in this build",
               what);
    std::fprintf(stderr,
                 "quorvalen: %s needs the program's windows, which are not available in this "
                 "build.\nAutomated commands run without them: /Backup, /Restore with /Dest, "
                 "/Verify, /Calculate (see README.md).\n",
                 what);
    return 2;
}

int RunCommand(const CommandLine& commandLine)
{
    switch (g_nCommandMode) {
    case CommandMode::Backup: {
        int code = RunBackupCommand(commandLine);
        if (code != 0)
            g_bRunFailed = true;
        return code;
    }
    case CommandMode::Restore:
        // The archive named by Source becomes the remembered restore archive.
        GetRestoreSettings().restoreArchive = commandLine.commandSourceText;
        if (commandLine.commandDest.empty())
            return WindowsUnavailable("Restore without /Dest (the restore options)");
        return RunRestoreCommand(commandLine);
    case CommandMode::RestoreSingle:
    case CommandMode::Configure:
        return WindowsUnavailable("The Properties sheet");
    case CommandMode::Calculate: return RunCalculateCommand(commandLine);
    case CommandMode::Verify: return RunVerifyCommand(commandLine);
    case CommandMode::None: break;
    }
    if (!commandLine.fileToOpen.empty())
        return WindowsUnavailable("Opening a job in the explorer window");
    return WindowsUnavailable(g_bWizardMode ? "The wizard" : "The explorer window");
}

// "--help", "--version" and a switch value given as the next argument are
// answered before anything else: no settings, no log, no display. Returns
// the exit code, or -1 to go on.
int AnswerBeforeStart(const std::vector<std::string>& arguments)
{
    switch (FindInformationRequest(arguments)) {
    case InformationRequest::Help:
        std::fputs(CommandLineHelpText().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case InformationRequest::Version:
        std::printf("%s\n", CommandLineVersionText().c_str());
        return std::fflush(stdout) == 0 ? 0 : 1;
    case InformationRequest::None:
        break;
    }
    if (const std::optional<DetachedValue> detached = FindDetachedValue(arguments)) {
        std::fprintf(stderr, "quorvalen: %s\n", DetachedValueText(*detached).c_str());
        return 1;
    }
    return -1;
}

bool IsAutomated(const CommandLine& commandLine)
{
    return commandLine.registration != Registration::None ||
           (!commandLine.HasStandardCommand() && commandLine.commandMode != CommandMode::None);
}

} // namespace

ZipEngine* TheZipEngine()
{
    return g_pZipEngine;
}

bool OwnsProgramSettings()
{
    return g_bOwnsSettings;
}

int RunQuorvalen(int argc, char** argv)
{
    // Time texts follow the user's locale; printf keeps "." in numbers.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");

    // 1. Early state.
    std::vector<std::string> arguments(argv, argv + argc);
    if (const int answered = AnswerBeforeStart(arguments); answered >= 0)
        return answered;
    ResetRunMode();
    GetProgramPath();
    ResetSettings(g_settings);
    const CommandLine commandLine = ParseCommandLine(arguments);

    // 2. One instance per user. A later interactive start raises the first
    // and ends; a later automated start runs its command (a scheduled backup
    // must not be skipped and reported as done) but leaves the settings to
    // the running instance.
    SingleInstance instance;
    bool first = instance.Acquire() || instance.LockFailed();
    if (!first && !IsAutomated(commandLine)) {
        instance.RequestRaise();
        return 0;
    }
    g_bOwnsSettings = first;

    // 5. Logging.
    ActivityLogStart start;
    start.arguments = arguments;
    start.zipEngineVersion = ZipEngine::VersionText();
    SetActivityLogStart(start);
    PrepareLogging(arguments);
    ReportRegistryNotices();
    if (!first)
        LogMessage("CQuorvalenApp::InitInstance: another instance is running; it keeps the "
                   "program settings");

    // 7. The Zip engine.
    auto engine = std::make_unique<ZipEngine>();
    g_pZipEngine = engine.get();

    // 8. Settings.
    LoadSettings();
    ReportRegistryNotices();
    ResetRestoreSettings(GetRestoreSettings(), g_settings.restoreFiles, g_settings.restoreFolders);

    // 9. Command line.
    ApplyCommandLine(commandLine);

    int exitCode = 0;
    if (commandLine.registration == Registration::Register)
        exitCode = RegisterProgram() ? 0 : 1;
    else if (commandLine.registration == Registration::Unregister)
        exitCode = UnregisterProgram() ? 0 : 1;
    else
        exitCode = RunCommand(commandLine);

    // Exit.
    if (exitCode == 0 && g_bRunFailed)
        exitCode = 1;
    g_pZipEngine = nullptr;
    engine.reset();
    if (SettingsWereLoaded() && g_bOwnsSettings) {
        SaveSettings();
        ReportRegistryNotices();
    }
    if (exitCode == 0)
        LogMessage("Exiting %s * * * * * %s", kProductName, "(Normal Exit)");
    else
        LogMessage("Exiting %s * * * * * %d", kProductName, exitCode);
    return exitCode;
}
