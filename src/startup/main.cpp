#include "startup/QuorvalenApp.h"

int main(int argc, char** argv)
{
    return RunQuorvalen(argc, argv);
}
