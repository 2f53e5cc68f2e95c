#pragma once
// The front end of automated runs (/Backup, /Restore with /Dest, /Verify,
// /Calculate, a timer's run): no window and nobody to answer. Messages go to
// standard error; every question takes its documented automatic answer: a
// message box its default button, the overwrite question No (the file is
// kept), the password question Skip where skipping is allowed and Cancel
// where not (no password is known), the Format disc dialog Cancel. Progress
// goes to the silent sink, which cancels only on a stop signal.

#include "app/FrontEnd.h"

class ConsoleFrontEnd final : public IFrontEnd {
public:
    int ShowMessageBox(const std::string& text, unsigned type, int helpContext) override;
    OverwriteAnswer AskOverwrite(const OverwriteQuestion& question) override;
    PasswordAnswer AskPassword(const PasswordQuestion& question) override;
    ShellType ShellTypeOf(const std::string& extension, bool folder) override;
    bool ShowFormatDisc(const std::string& drivePath) override;
    std::unique_ptr<IProgressSink> CreateProgressSink(ProgressKind kind) override;
};
