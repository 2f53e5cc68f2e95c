#pragma once
// Message identifiers: every mail the program sends carries a Message-ID of
// its own, as mail without one is scored as spam by common filters.

#include <string>
#include <string_view>

// A new identifier "<unique>@<domain>" (without the angle brackets). The
// unique part joins the UTC time to the microsecond with 64 random bits.
// The domain is that of `senderAddress` when it has a usable one, else this
// computer's host name, else "localhost".
std::string MakeMessageId(std::string_view senderAddress);

// The part of `address` after its last "@" when it is a plausible domain
// name (letters, digits, "-" and "." only, a "." inside); empty otherwise.
std::string MessageIdDomain(std::string_view address);
