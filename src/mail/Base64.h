#pragma once
// Base64 as mail uses it (standard alphabet, '=' padding, no line breaks):
// the MIME composer encodes attachments and non-ASCII header words with it,
// the SMTP client encodes AUTH LOGIN answers and decodes the server's
// challenges.

#include <cstddef>
#include <string>
#include <string_view>

class CBase64 {
public:
    // Encodes `bytes` (any values, NUL included); the result is EncodedText().
    void Encode(std::string_view bytes);
    void Encode(const unsigned char* bytes, std::size_t size);

    // Decodes `text`. Line breaks, blanks and the control characters 7 to 13
    // are ignored; decoding stops at the first '=' or at a character outside
    // the alphabet. A trailing group of two or three characters still yields
    // its one or two bytes. The result is DecodedBytes().
    void Decode(std::string_view text);

    const std::string& EncodedText() const { return m_encoded; }
    const std::string& DecodedBytes() const { return m_decoded; }

private:
    std::string m_encoded;
    std::string m_decoded;
};

// One-call forms.
std::string Base64Encode(std::string_view bytes);
std::string Base64Decode(std::string_view text);
