#pragma once
// Names in archives written by DOS and Windows tools without a UTF-8 marker
// are in the IBM PC code page 437. Call Cp437ToUtf8 on such a name before it
// is shown or used as a path; names already in UTF-8 must not pass through it.

#include <string>
#include <string_view>

// Decodes `bytes` from code page 437 to UTF-8. Bytes below 0x80 are kept.
std::string Cp437ToUtf8(std::string_view bytes);
