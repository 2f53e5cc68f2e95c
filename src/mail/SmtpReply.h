#pragma once
// Reading SMTP server replies: where a reply ends, its code and the text
// the client keeps. Pure functions over received bytes, so any input a
// server may send is tested (and fuzzed) without a socket.

#include <cstddef>
#include <string>
#include <string_view>

// Length of the first complete reply at the start of `received`, through
// the line end of its last line, or 0 while more is needed. A reply's last
// line is one whose fourth character is not '-' ("250 OK", "354", but not
// "250-SIZE"). A lone LF ends a line as CR LF does.
std::size_t FindReplyEnd(std::string_view received);

// The reply code: the first three characters as a decimal number, or -1
// when they are not three digits (a server that does not speak SMTP).
int ReplyCode(std::string_view reply);

// The reply as kept for notifications: cut before its last line end.
std::string ReplyText(std::string_view received);

// True when one of the lines of an EHLO reply announces `keyword`
// ("STARTTLS", "AUTH"), compared without regard to case.
bool ReplyHasKeyword(std::string_view reply, std::string_view keyword);
