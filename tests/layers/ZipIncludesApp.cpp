// The Zip engine reports through its events, not the program's log: it does
// not see the application core.
#include "zip/ZipEngine.h"
#include "app/Log.h"
