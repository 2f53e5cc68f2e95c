#include "app/startup/QuorvalenApp.h"

#include <cstdio>

// Start-up is being built; until then the program refuses to pretend.
int RunQuorvalen(int /*argc*/, char** /*argv*/)
{
    std::fprintf(stderr, "quorvalen: start-up is not built yet\n");
    return 1;
}
