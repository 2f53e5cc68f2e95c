#pragma once
// The application object: it owns the process. Built once (by main, or by a
// test with a scripted front end), it starts the program in the documented
// order, runs one automated command or says that the windows are missing,
// and exits in order. It owns what the program has only one of: the program
// settings, the restore settings, the Zip engine, the disc state and disc
// writers, the backup job, and it holds the front end every question goes
// to. Each run gets its context from it (MakeRunContext); nothing of this is
// reachable through a global. The run-mode flags (app/RunMode.h) stay the
// process-wide flags the command line sets.
//
// Call Run for a whole life, or InitInstance / ExitInstance around work of
// your own (tests): InitInstance first, ExitInstance once at the end.

#include "app/FrontEnd.h"
#include "app/Log.h"
#include "app/RestoreSettings.h"
#include "app/Settings.h"
#include "engine/program/Program.h"
#include "engine/run/RunContext.h"
#include "job/QuorvalenDoc.h"
#include "media/DiscContext.h"

#include <memory>
#include <string>
#include <vector>

class DiscWriters;
class SingleInstance;
class ZipEngine;
struct BackupRunResult;
struct CommandLine;
struct RestoreRunResult;

class CQuorvalenApp final : public IProgram {
public:
    // Every message and question of the program goes to `frontEnd`, which
    // outlives the application object. `windows`, when given, runs the
    // interactive windows (the wizard, the restore window); without it a
    // start that needs them says they are not available.
    explicit CQuorvalenApp(IFrontEnd& frontEnd, IProgramWindows* windows = nullptr);
    ~CQuorvalenApp();
    CQuorvalenApp(const CQuorvalenApp&) = delete;
    CQuorvalenApp& operator=(const CQuorvalenApp&) = delete;

    // The whole life of the process for `arguments` (the program path
    // first): start-up, the command, exit. Returns the process exit code.
    int Run(const std::vector<std::string>& arguments);

    // Start-up up to the command: logging, the Zip engine, the disc
    // libraries, the settings, the command line's flags, the job. False when
    // the program must end at once; `exitCode` then says with which code
    // (ExitInstance is not needed then).
    bool InitInstance(const std::vector<std::string>& arguments, int& exitCode);
    // Exit: releases the engine and the disc libraries, saves the settings
    // when they were loaded (and this is the first instance), logs
    // "Exiting". Returns the final exit code (1 for a failed automated run).
    int ExitInstance(int exitCode);

    IFrontEnd& FrontEnd() override { return m_frontEnd; }
    ProgramSettings& Settings() override { return m_settings; }
    RestoreSettings& Restore() override { return m_restoreSettings; }
    // The one Zip engine, from InitInstance to ExitInstance.
    ZipEngine& Engine() override { return *m_engine; }
    DiscContext& Disc() override { return m_disc; }
    // The one backup job; New and Open replace its contents in place.
    CQuorvalenDoc& Doc() override { return m_doc; }
    // This process is the first instance and therefore owns the program
    // settings (a second instance running an automated command leaves them
    // to the first).
    bool OwnsProgramSettings() const { return m_ownsSettings; }

    // The context of one run shown through `progress`: the front end, the
    // engine, the disc context and the settings. `givenPassword` is tried
    // before the front end is asked for one.
    RunContext MakeRunContext(IProgressSink& progress, std::string givenPassword = {}) override;

    // The runs the windows start (the automated commands use them too). Each
    // creates its progress window through the front end for its length.
    // Backs up the job.
    BackupRunResult BackupJob() override;
    // Reads the restore archive (restore settings) into the job's contents;
    // false when it cannot be read (`errorText` says why).
    bool ReadRestoreArchive(std::string* errorText = nullptr) override;
    // Restores the selected entries of the job's contents as the restore
    // settings say; tests the restore archive.
    RestoreRunResult RestoreArchive(const std::string& givenPassword = {}) override;
    RestoreRunResult VerifyArchive(const std::string& givenPassword = {}) override;

    // Requests of later interactive starts to show this one's window.
    int RaiseRequestDescriptor() const override;
    int TakeRaiseRequests() override;

private:
    void PrepareLogging(const std::vector<std::string>& arguments);
    bool StartDiscWriters(int& exitCode);
    int RunCommand(const CommandLine& commandLine);

    IFrontEnd& m_frontEnd;
    IProgramWindows* m_windows;
    // Held from start-up to the end: a later start sees this one running.
    std::unique_ptr<SingleInstance> m_instance;
    ActivityLogStart m_logStart;
    ProgramSettings m_settings;
    RestoreSettings m_restoreSettings;
    std::unique_ptr<ZipEngine> m_engine;
    DiscState m_discState;
    std::unique_ptr<DiscWriters> m_writers;
    DiscContext m_disc;
    CQuorvalenDoc m_doc;
    bool m_ownsSettings = true;
};
