#include "app/ConsoleFrontEnd.h"
#include "startup/FrontEndChoice.h"
#include "startup/QuorvalenApp.h"
#include "ui/DisplayProbe.h"
#include "ui/ProgramWindows.h"
#include "ui/QtFrontEnd.h"

#include <QApplication>

#include <string>
#include <vector>

namespace {

int RunWithConsole(const std::vector<std::string>& arguments)
{
    // Nobody to ask: every question takes its automatic answer.
    ConsoleFrontEnd frontEnd;
    CQuorvalenApp app(frontEnd);
    return app.Run(arguments);
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv, argv + argc);
    // Automated commands run without a display; a start that needs windows
    // where there is no display (or one that cannot be reached) is told so
    // by the application object.
    if (!StartNeedsWindows(arguments) || !DisplayUsable())
        return RunWithConsole(arguments);
    QApplication windows(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvalen"));
    QApplication::setDesktopFileName(QStringLiteral("org.quorvalen.Quorvalen"));
    QtFrontEnd frontEnd;
    QtProgramWindows programWindows;
    CQuorvalenApp app(frontEnd, &programWindows);
    frontEnd.SetJob(&app.Doc());
    return app.Run(arguments);
}
