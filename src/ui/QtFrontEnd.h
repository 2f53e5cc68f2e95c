#pragma once
// The program's front end with windows: every message box, question and
// progress window the core asks for is a Qt window. Needs a QApplication.

#include "app/FrontEnd.h"

class CQuorvalenDoc;

class QtFrontEnd final : public IFrontEnd {
public:
    // `job`: the job whose report the progress windows' Report button shows
    // (the application's one job); may be set later, before the first run.
    explicit QtFrontEnd(const CQuorvalenDoc* job = nullptr) : m_job(job) {}

    void SetJob(const CQuorvalenDoc* job) { m_job = job; }

    int ShowMessageBox(const std::string& text, unsigned type, int helpContext) override;
    OverwriteAnswer AskOverwrite(const OverwriteQuestion& question) override;
    PasswordAnswer AskPassword(const PasswordQuestion& question) override;
    ShellType ShellTypeOf(const std::string& extension, bool folder) override;
    bool ShowFormatDisc(const std::string& drivePath) override;
    std::unique_ptr<IProgressSink> CreateProgressSink(ProgressKind kind) override;

private:
    const CQuorvalenDoc* m_job;
};
