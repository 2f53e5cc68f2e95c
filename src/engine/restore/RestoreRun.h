#pragma once
// The restore and verify runs. DoRestore unzips the selected entries of the
// job's ZipContents through the Zip engine, deciding each entry's target and
// whether it is restored; DoVerify reads an archive's contents and tests it.
// Both leave their report in the job and show progress through the sink.
// Interactive and unattended runs share them; with warnings off nothing is
// asked (files that exist are kept).

#include "app/ProgressSink.h"
#include "app/RestoreSettings.h"

#include <set>
#include <string>

class CQuorvalenDoc;
class ZipEngine;

struct RestoreRunResult {
    // DoRestore: true when it ran. DoVerify: false when the archive's
    // contents could not be read (there is then no report).
    bool ran = false;
    bool canceled = false;
    int result = 0;            // the engine's result, or the override
    int filesWithErrors = 0;   // entries the engine could not restore or test
    // The engine's error text when the result failed, or why the archive
    // could not be read.
    std::string errorText;
    // Ran to its end, the engine succeeded and no entry had an error.
    bool Succeeded() const;
};

// Restores the entries of doc.ZipContents whose selected flag is set from
// settings.restoreArchive. ZipContents must have been filled for that
// archive (FillZipFileInfoArray) and the entries marked.
RestoreRunResult DoRestore(CQuorvalenDoc& doc, ZipEngine& engine, const RestoreSettings& settings,
                           IProgressSink& sink);

// Reads settings.restoreArchive into doc.ZipContents and tests every entry,
// compressed data included.
RestoreRunResult DoVerify(CQuorvalenDoc& doc, ZipEngine& engine, const RestoreSettings& settings,
                          IProgressSink& sink);

// The sink of an unattended restore or verify: shows nothing, stops on
// SIGINT, SIGTERM or SIGHUP, and answers the engine's password request with
// `password` (once per member, so a wrong password is not tried forever).
// An empty password answers nothing. A password it cannot give is no cancel:
// the members that need one fail, and so does the run.
class CUnattendedRestoreSink final : public IProgressSink {
public:
    explicit CUnattendedRestoreSink(std::string password) : m_password(std::move(password)) {}
    bool ProcessInput() override { return m_silent.ProcessInput(); }
    bool AskPassword(const std::string& name, std::string& password) override;
    bool PasswordRefusalCancels() const override { return false; }

private:
    SilentProgressSink m_silent;
    std::string m_password;
    std::set<std::string> m_asked;
};
