/*
 * Runs the process through the application object. InitInstance answers help, version and detached
 * values, takes the single-instance lock, then sets up logging, the Zip engine, the disc writers
 * and the settings. Run then performs registration or one command, and ExitInstance releases the
 * engine and writers and saves the settings only for the first instance. Each run method builds a
 * RunContext from the owned state, with a progress sink that lives only for that call.
 */
#include "startup/QuorvalenApp.h"

#include "app/CommandLine.h"
#include "app/CommandLineHelp.h"
#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/PathUtil.h"
#include "app/ProductNames.h"
#include "app/RunMode.h"
#include "app/StringTable.h"
#include "engine/backup/BackupRun.h"
#include "engine/restore/RestoreContents.h"
#include "engine/restore/RestoreRun.h"
#include "media/DiscWriters.h"
#include "platform/Registry.h"
#include "platform/SingleInstance.h"
#include "startup/Commands.h"
#include "startup/Registration.h"
#include "zip/ZipEngine.h"

#include <clocale>
#include <cstdio>
#include <optional>

namespace {

constexpr int kLibraryFailedId = 5146; // "Fatal Error: Unable to initialize %s Library."

// Registry problems found so far go to the log, and to standard error so
// that an unattended run's caller sees them even with logging off.
void ReportRegistryNotices()
{
    for (const std::string& notice : TakeRegistryNotices()) {
        LogText(notice);
        std::fprintf(stderr, "quorvalen: %s\n", notice.c_str());
    }
}

// A start that needs a window this run cannot show: the window is not part
// of the program yet, or no display could be reached. Saying so is better
// than starting invisibly and exiting as if all went well.
int WindowsUnavailable(const char* what, bool haveWindows)
{
    const char* why = haveWindows ? "which are not available in this build"
                                  : "and no display can be reached (DISPLAY or WAYLAND_DISPLAY)";
    LogMessage("CQuorvalenApp::InitInstance: %s needs the program's windows, %s", what, why);
    std::fprintf(stderr,
                 "quorvalen: %s needs the program's windows, %s.\nAutomated commands run without "
                 "them: /Backup, /Restore with /Dest, /Verify, /Calculate (see README.md).\n",
                 what, why);
    // Exit code 2 keeps a missing-window start apart from an ordinary failure, which exits with 1.
    return 2;
}

// "--help", "--version" and a switch value given as the next argument are
// answered before anything else: no settings, no log, no display. Returns
// the exit code, or nothing to go on.
std::optional<int> AnswerBeforeStart(const std::vector<std::string>& arguments)
{
    switch (FindInformationRequest(arguments)) {
    case InformationRequest::Help:
        std::fputs(CommandLineHelpText().c_str(), stdout);
        // Help and version exit with 1 when standard output cannot be flushed, for example into a
        // closed pipe.
        return std::fflush(stdout) == 0 ? 0 : 1;
    case InformationRequest::Version:
        std::printf("%s\n", CommandLineVersionText().c_str());
        return std::fflush(stdout) == 0 ? 0 : 1;
    case InformationRequest::None:
        break;
    }
    // A switch whose value was given as the next argument ends the start with code 1, before any
    // setup is done.
    if (const std::optional<DetachedValue> detached = FindDetachedValue(arguments)) {
        std::fprintf(stderr, "quorvalen: %s\n", DetachedValueText(*detached).c_str());
        return 1;
    }
    return std::nullopt;
}

bool IsAutomated(const CommandLine& commandLine)
{
    // Registration always counts as automated; otherwise a command mode counts only when no
    // standard command is present.
    return commandLine.registration != Registration::None ||
           (!commandLine.HasStandardCommand() && commandLine.commandMode != CommandMode::None);
}

} // namespace

// m_disc takes references to m_discState and m_settings and starts with no writers;
// StartDiscWriters sets them once they have started.
CQuorvalenApp::CQuorvalenApp(IFrontEnd& frontEnd, IProgramWindows* windows)
    : m_frontEnd(frontEnd), m_windows(windows), m_disc{m_discState, m_frontEnd, m_settings, nullptr},
      m_doc(&m_frontEnd, m_settings)
{
}

CQuorvalenApp::~CQuorvalenApp() = default;

int CQuorvalenApp::Run(const std::vector<std::string>& arguments)
{
    int exitCode = 0;
    // When start-up ends early, exitCode is already final and ExitInstance is skipped, so the
    // settings are not saved.
    if (!InitInstance(arguments, exitCode))
        return exitCode;
    const CommandLine commandLine = ParseCommandLine(arguments);
    // Registration replaces any command: with Register or Unregister set, RunCommand is not
    // called.
    if (commandLine.registration == Registration::Register)
        exitCode = RegisterProgram() ? 0 : 1;
    else if (commandLine.registration == Registration::Unregister)
        exitCode = UnregisterProgram() ? 0 : 1;
    else
        exitCode = RunCommand(commandLine);
    return ExitInstance(exitCode);
}

bool CQuorvalenApp::InitInstance(const std::vector<std::string>& arguments, int& exitCode)
{
    // Time texts follow the user's locale; printf keeps "." in numbers.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");

    // 1. Early state.
    if (const std::optional<int> answered = AnswerBeforeStart(arguments)) {
        exitCode = *answered;
        return false;
    }
    // The run-mode flags are reset before anything reads them, then the program path and the
    // default settings are set up; the settings themselves are loaded only at step 8.
    ResetRunMode();
    GetProgramPath();
    ResetSettings(m_settings);
    const CommandLine commandLine = ParseCommandLine(arguments);

    // 2. One instance per user. A later interactive start raises the first
    // and ends; a later automated start runs its command (a scheduled backup
    // must not be skipped and reported as done) but leaves the settings to
    // the running instance.
    m_instance = std::make_unique<SingleInstance>();
    // A lock that could not be taken at all still counts as first, so a failed lock never stops a
    // start; this process then owns the settings.
    const bool first = m_instance->Acquire() || m_instance->LockFailed();
    // A second start that IsAutomated accepts goes on with m_ownsSettings false; any other second
    // start asks the first to raise its window and exits 0 before any logging is set up.
    if (!first && !IsAutomated(commandLine)) {
        m_instance->RequestRaise();
        exitCode = 0;
        return false;
    }
    m_ownsSettings = first;

    // 5. Logging.
    PrepareLogging(arguments);
    ReportRegistryNotices();
    if (!first)
        LogMessage("CQuorvalenApp::InitInstance: another instance is running; it keeps the "
                   "program settings");

    // 7. The Zip engine, then the disc libraries.
    m_engine = std::make_unique<ZipEngine>();
    // The engine is created before the disc writers; if the writers fail, StartDiscWriters
    // releases both and sets exitCode to 1.
    if (!StartDiscWriters(exitCode))
        return false;

    // 8. Settings.
    LoadSettings(m_settings);
    ReportRegistryNotices();
    // The restore settings start from the restore file and folder settings just loaded, so this
    // step must follow LoadSettings.
    ResetRestoreSettings(m_restoreSettings, m_settings.restoreFiles, m_settings.restoreFolders);

    // 9. Command line.
    ApplyCommandLine(commandLine);
    return true;
}

void CQuorvalenApp::PrepareLogging(const std::vector<std::string>& arguments)
{
    m_logStart.arguments = arguments;
    m_logStart.zipEngineVersion = ZipEngine::VersionText();
    m_logStart.discLibraryVersion = DiscWriters::VersionText();

    // Switches and registry values can only turn logging on, and extended logging also turns on
    // logging; ShowWarnings off from the switches clears g_bShowWarnings.
    const LoggingPrePass pass = ScanLoggingSwitches(arguments);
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
    // A log that cannot be opened does not stop start-up; it goes on with both logging flags off.
    if (!OpenActivityLog(m_frontEnd, m_logStart))
        g_bLoggingEnabled = g_bExtendedLogging = false;
}

bool CQuorvalenApp::StartDiscWriters(int& exitCode)
{
    m_writers = std::make_unique<DiscWriters>();
    if (m_writers->Started()) {
        m_disc.writers = m_writers.get();
        return true;
    }
    // A fatal message is shown whatever ShowWarnings says.
    LogMessage("CQuorvalenApp::InitInstance: %s", m_writers->StartError().c_str());
    ShowUserMessage(m_frontEnd, FormatText(LoadStringId(kLibraryFailedId).c_str(), DiscWriters::LibraryName()),
                    MB_OK | MB_ICONERROR, kLibraryFailedId);
    // The engine and writers are released here, and the Exiting line is logged here, because
    // ExitInstance does not run on this path.
    m_writers.reset();
    m_engine.reset();
    exitCode = 1;
    LogMessage("Exiting %s * * * * * %d", kProductName, exitCode);
    return false;
}

int CQuorvalenApp::RunCommand(const CommandLine& commandLine)
{
    // The branch follows the global g_nCommandMode rather than commandLine.commandMode.
    switch (g_nCommandMode) {
    case CommandMode::Backup: {
        const int code = RunBackupCommand(*this, commandLine);
        // g_bRunFailed is also set here, so ExitInstance keeps the failure even when a non-zero
        // code comes back without the flag.
        if (code != 0)
            g_bRunFailed = true;
        return code;
    }
    case CommandMode::Restore:
        // The archive named by Source becomes the remembered restore archive.
        m_restoreSettings.restoreArchive = commandLine.commandSourceText;
        if (commandLine.commandDest.empty()) {
            if (m_windows)
                return m_windows->RunRestoreWindow(*this);
            return WindowsUnavailable("Restore without /Dest (the restore options)", false);
        }
        return RunRestoreCommand(*this, commandLine);
    case CommandMode::RestoreSingle:
    case CommandMode::Configure:
        return WindowsUnavailable("The Properties sheet", m_windows != nullptr);
    case CommandMode::Calculate: return RunCalculateCommand(*this, commandLine);
    case CommandMode::Verify: return RunVerifyCommand(*this, commandLine);
    case CommandMode::None: break;
    }
    // A job file to open needs the explorer window, which this object never runs, with or without
    // m_windows.
    if (!commandLine.fileToOpen.empty())
        return WindowsUnavailable("Opening a job in the explorer window", m_windows != nullptr);
    // Only the wizard has a window runner; without m_windows, or for the explorer window, the
    // start is refused with exit code 2.
    if (g_bWizardMode && m_windows)
        return m_windows->RunWizard(*this);
    return WindowsUnavailable(g_bWizardMode ? "The wizard" : "The explorer window",
                              m_windows != nullptr);
}

int CQuorvalenApp::ExitInstance(int exitCode)
{
    // A zero code becomes 1 when any step has flagged the run as failed; a non-zero code is kept
    // as it is.
    if (exitCode == 0 && g_bRunFailed)
        exitCode = 1;
    // The disc context's pointer is cleared before the writers are destroyed, so it never points
    // at freed writers.
    m_disc.writers = nullptr;
    m_writers.reset();
    m_engine.reset();
    // A second instance, or settings that were never loaded, saves nothing, which leaves the first
    // instance's settings untouched.
    if (m_settings.loaded && m_ownsSettings) {
        SaveSettings(m_settings);
        ReportRegistryNotices();
    }
    if (exitCode == 0)
        LogMessage("Exiting %s * * * * * %s", kProductName, "(Normal Exit)");
    else
        LogMessage("Exiting %s * * * * * %d", kProductName, exitCode);
    return exitCode;
}

RunContext CQuorvalenApp::MakeRunContext(IProgressSink& progress, std::string givenPassword)
{
    return RunContext{m_frontEnd, progress, *m_engine, m_disc, m_settings, m_restoreSettings,
                      std::move(givenPassword), {}};
}

BackupRunResult CQuorvalenApp::BackupJob()
{
    // The progress sink is destroyed when this call returns, so the backup must finish within it.
    const std::unique_ptr<IProgressSink> progress = m_frontEnd.CreateProgressSink(ProgressKind::Backup);
    RunContext run = MakeRunContext(*progress);
    return DoBackup(run, m_doc);
}

bool CQuorvalenApp::ReadRestoreArchive(std::string* errorText)
{
    const std::unique_ptr<IProgressSink> progress =
        m_frontEnd.CreateProgressSink(ProgressKind::ReadContents);
    RunContext run = MakeRunContext(*progress);
    return FillRestoreContents(run, m_doc, m_restoreSettings.restoreArchive, errorText);
}

RestoreRunResult CQuorvalenApp::RestoreArchive(const std::string& givenPassword)
{
    const std::unique_ptr<IProgressSink> progress = m_frontEnd.CreateProgressSink(ProgressKind::Restore);
    RunContext run = MakeRunContext(*progress, givenPassword);
    return DoRestore(run, m_doc);
}

int CQuorvalenApp::RaiseRequestDescriptor() const
{
    // Before InitInstance there is no single-instance object: -1 then stands for no descriptor,
    // and TakeRaiseRequests returns 0.
    return m_instance ? m_instance->RequestDescriptor() : -1;
}

int CQuorvalenApp::TakeRaiseRequests()
{
    return m_instance ? m_instance->TakeRaiseRequests() : 0;
}

RestoreRunResult CQuorvalenApp::VerifyArchive(const std::string& givenPassword)
{
    const std::unique_ptr<IProgressSink> progress = m_frontEnd.CreateProgressSink(ProgressKind::Verify);
    RunContext run = MakeRunContext(*progress, givenPassword);
    return DoVerify(run, m_doc);
}
