#include "app/ConsoleFrontEnd.h"
#include "startup/QuorvalenApp.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // This build has no windows: every question takes its automatic answer.
    ConsoleFrontEnd frontEnd;
    CQuorvalenApp app(frontEnd);
    return app.Run(std::vector<std::string>(argv, argv + argc));
}
