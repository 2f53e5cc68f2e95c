/*
 * Answers every front-end request without a user: messages are printed to standard error and each
 * question returns a fixed answer.
 */
#include "app/ConsoleFrontEnd.h"

#include "app/MessageBox.h"
#include "app/TerminalText.h"

#include <cstdio>

int ConsoleFrontEnd::ShowMessageBox(const std::string& text, unsigned type, int /*helpContext*/)
{
    // Control characters are escaped before printing; helpContext is unused, and the result is
    // whatever DefaultAnswer gives for `type`.
    std::fprintf(stderr, "%s\n", EscapeControlCharacters(text).c_str());
    return DefaultAnswer(type);
}

OverwriteAnswer ConsoleFrontEnd::AskOverwrite(const OverwriteQuestion& /*question*/)
{
    return OverwriteAnswer::No;
}

PasswordAnswer ConsoleFrontEnd::AskPassword(const PasswordQuestion& question)
{
    // The password part of the answer is always empty.
    return {question.skipAllowed ? PasswordResult::Skip : PasswordResult::Cancel, {}};
}

ShellType ConsoleFrontEnd::ShellTypeOf(const std::string& extension, bool folder)
{
    return DefaultShellType(extension, folder);
}

bool ConsoleFrontEnd::ShowFormatDisc(const std::string& /*drivePath*/)
{
    return false;
}

std::unique_ptr<IProgressSink> ConsoleFrontEnd::CreateProgressSink(ProgressKind /*kind*/)
{
    return std::make_unique<SilentProgressSink>();
}
