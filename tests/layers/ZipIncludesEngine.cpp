// The Zip engine sits below the engine's runs: it must not see them.
#include "zip/ZipEngine.h"
#include "engine/run/Progress.h"
