#include "app/ConsoleFrontEnd.h"
#include "startup/FrontEndChoice.h"
#include "startup/QuorvalenApp.h"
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
    // where there is no display is told so by the application object.
    if (!WindowsAvailable() || !StartNeedsWindows(arguments))
        return RunWithConsole(arguments);
    QApplication windows(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvalen"));
    QtFrontEnd frontEnd;
    CQuorvalenApp app(frontEnd);
    frontEnd.SetJob(&app.Doc());
    return app.Run(arguments);
}
