#pragma once
// Names of system values for log lines and reports. Each returns an empty
// text for a value it does not know. (Drive type names: DriveInfo.h; answer
// names: MessageBox.h; registry root names: platform/Registry.h; special
// folder names: SpecialFolders.h.)

#include <cstdint>
#include <string>

// "True" or "False".
const char* BooleanName(bool value);

// "Read Only, Hidden, System, Archive" for the bits 0x01, 0x02, 0x04, 0x20
// that are set, in that order, joined by ", ".
std::string AttributeTextLong(uint32_t attributes);
// "RHSA" for the same bits, concatenated.
std::string AttributeTextShort(uint32_t attributes);
