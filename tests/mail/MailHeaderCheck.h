#pragma once
// Checks of header forms as RFC 5322 writes them, shared by the tests that
// read what a real server received.

#include <string>

// The value of the first header `name` in the header block of `mail` (the
// text before its first empty line); empty when there is none.
std::string HeaderValue(const std::string& mail, const std::string& name);

// "Sat, 5 Dec 2026 09:05:07 -0500": day name, a one- or two-digit day,
// month name, four-digit year, hh:mm:ss with two digits each, zone ±hhmm.
bool IsMailDate(const std::string& value);

// "<left@domain>" where both sides are dot-atoms (no blanks, no "..", no
// dot first or last). `domain` receives the right side.
bool IsMessageId(const std::string& value, std::string* domain = nullptr);
