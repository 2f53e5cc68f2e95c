// The Zip engine sees its own headers and those of the platform below it.
#include "platform/FileWrite.h"
#include "zip/ZipEngine.h"
