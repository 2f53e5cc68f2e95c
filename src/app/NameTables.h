#pragma once
// Names of system values for log lines and reports. Each returns an empty
// text for a value it does not know. (Drive type names: DriveInfo.h; answer
// names: MessageBox.h; attribute names: platform/FileAttributes.h; registry
// root names: platform/Registry.h; special folder names: SpecialFolders.h.)

#include "platform/FileAttributes.h" // AttributeTextLong, AttributeTextShort

#include <cstdint>
#include <string>

// "True" or "False".
const char* BooleanName(bool value);
