// Feeds arbitrary bytes, as a server might send them, to the SMTP reply
// reading: where a reply ends, its code, the kept text, the EHLO keywords
// and the AUTH LOGIN challenge decoding.

#include "mail/Base64.h"
#include "mail/SmtpReply.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view received(reinterpret_cast<const char*>(data), size);

    const std::size_t end = FindReplyEnd(received);
    if (end > received.size())
        __builtin_trap();
    if (end != 0) {
        // A reply ends with a line feed, and more input never moves its end.
        if (received[end - 1] != '\n' || FindReplyEnd(received.substr(0, end)) != end)
            __builtin_trap();
    }

    const std::string_view reply = end != 0 ? received.substr(0, end) : received;
    const int code = ReplyCode(reply);
    if (code < -1 || code > 999)
        __builtin_trap();

    const std::string text = ReplyText(reply);
    if (text.size() > reply.size())
        __builtin_trap();

    ReplyHasKeyword(reply, "STARTTLS");
    ReplyHasKeyword(reply, "AUTH");

    const std::string challenge = Base64Decode(text.size() > 4 ? std::string_view(text).substr(4)
                                                                : std::string_view());
    if (challenge.size() > text.size())
        __builtin_trap();
    if (Base64Decode(Base64Encode(received)) != received)
        __builtin_trap();
    return 0;
}
