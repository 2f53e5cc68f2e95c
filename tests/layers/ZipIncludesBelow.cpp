// The Zip engine sees its own headers and those of the layers below it.
#include "app/Log.h"
#include "platform/FileWrite.h"
#include "zip/ZipEngine.h"
