#pragma once
// What the program's windows use of the running program, and how the
// program starts its windows. The application object implements IProgram:
// the one job, the settings, the disc state and the runs, each run shown in
// its own progress window. The windows implement IProgramWindows; the
// application object asks them to run the start's interactive window (the
// wizard, the restore window) and falls back to saying the windows are not
// available when it has none (automated runs, a start without a display).

#include <string>

class CQuorvalenDoc;
class IFrontEnd;
class IProgressSink;
class ZipEngine;
struct BackupRunResult;
struct DiscContext;
struct ProgramSettings;
struct RestoreRunResult;
struct RestoreSettings;
struct RunContext;

class IProgram {
public:
    virtual ~IProgram() = default;

    virtual IFrontEnd& FrontEnd() = 0;
    virtual ProgramSettings& Settings() = 0;
    // The restore settings of this run of the program (the archive, folder,
    // type and options the restore windows show).
    virtual RestoreSettings& Restore() = 0;
    virtual ZipEngine& Engine() = 0;
    virtual DiscContext& Disc() = 0;
    // The one backup job; New and Open replace its contents in place.
    virtual CQuorvalenDoc& Doc() = 0;

    // The context of one run shown through `progress`; `givenPassword` is
    // tried before the front end is asked for one.
    virtual RunContext MakeRunContext(IProgressSink& progress, std::string givenPassword) = 0;

    // The runs, each in a progress window of the front end.
    // Backs up the job.
    virtual BackupRunResult BackupJob() = 0;
    // Reads the restore archive (restore settings) into the job's contents;
    // false when it cannot be read (`errorText`, when given, says why).
    virtual bool ReadRestoreArchive(std::string* errorText) = 0;
    // Restores the selected entries of the job's contents as the restore
    // settings say.
    virtual RestoreRunResult RestoreArchive(const std::string& givenPassword) = 0;
    // Tests the restore archive.
    virtual RestoreRunResult VerifyArchive(const std::string& givenPassword) = 0;

    // A later interactive start asks the running program to show its window:
    // a descriptor that becomes readable then (-1: none), and the call that
    // takes the pending requests, returning how many asked for the window.
    virtual int RaiseRequestDescriptor() const = 0;
    virtual int TakeRaiseRequests() = 0;
};

class IProgramWindows {
public:
    virtual ~IProgramWindows() = default;

    // A start with no command: the wizard on the hidden main window. Returns
    // the exit code.
    virtual int RunWizard(IProgram& program) = 0;
    // "/Restore" without "/Dest": the restore window for the restore archive
    // of the restore settings. Returns the exit code.
    virtual int RunRestoreWindow(IProgram& program) = 0;
};
