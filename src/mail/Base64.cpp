/*
 * Converts bytes to standard base64 text and back, using a 256-entry decode table built at compile
 * time from the alphabet. Encode packs three bytes into a 24-bit group and emits four six-bit
 * digits, padding a short tail with '='. Decode gathers four digits per three bytes and flushes a
 * partial group at the end. Each call replaces only its own result string.
 */
#include "mail/Base64.h"

#include <array>
#include <cstdint>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Negative markers let the decoder separate them from the digit values 0 to 63 with one sign test.
// kSkip is checked first because it alone is passed over.
constexpr int kInvalid = -1;
constexpr int kSkip = -2;
constexpr int kPad = -3;

constexpr std::array<int, 256> MakeDecodeTable()
{
    std::array<int, 256> table{};
    for (int& value : table)
        value = kInvalid;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = i;
    // Control characters 7 to 13 (tab, LF and CR among them) and the blank are ignored by Decode.
    // Every other byte outside the alphabet stays kInvalid.
    for (int c = 7; c <= 13; ++c)
        table[static_cast<std::size_t>(c)] = kSkip;
    table[static_cast<unsigned char>(' ')] = kSkip;
    table[static_cast<unsigned char>('=')] = kPad;
    return table;
}

constexpr std::array<int, 256> kDecodeTable = MakeDecodeTable();

} // namespace

void CBase64::Encode(std::string_view bytes)
{
    Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

void CBase64::Encode(const unsigned char* bytes, std::size_t size)
{
    m_encoded.clear();
    m_encoded.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) |
                              bytes[i + 2];
        m_encoded += kAlphabet[(group >> 18) & 63];
        m_encoded += kAlphabet[(group >> 12) & 63];
        m_encoded += kAlphabet[(group >> 6) & 63];
        m_encoded += kAlphabet[group & 63];
    }
    std::size_t left = size - i;
    if (left == 0)
        return;
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    if (left == 2)
        group |= std::uint32_t{bytes[i + 1]} << 8;
    m_encoded += kAlphabet[(group >> 18) & 63];
    m_encoded += kAlphabet[(group >> 12) & 63];
    // One leftover byte gives two digits and "==", and two give three digits and "=". For example,
    // "Ma" becomes "TWE=".
    m_encoded += left == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    m_encoded += '=';
}

void CBase64::Decode(std::string_view text)
{
    m_decoded.clear();
    m_decoded.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t group = 0;
    int count = 0;
    for (char c : text) {
        int value = kDecodeTable[static_cast<unsigned char>(c)];
        if (value == kSkip)
            continue;
        // Both '=' and invalid characters end decoding here, but digits gathered before them are
        // still flushed below.
        if (value < 0)
            break;
        group = (group << 6) | static_cast<std::uint32_t>(value);
        if (++count < 4)
            continue;
        m_decoded += static_cast<char>((group >> 16) & 0xFF);
        m_decoded += static_cast<char>((group >> 8) & 0xFF);
        m_decoded += static_cast<char>(group & 0xFF);
        group = 0;
        count = 0;
    }
    // A final group cut short by padding or by the end of the text.
    if (count == 2) {
        // Two digits hold 12 bits (one byte and four spare bits), and three hold 18 (two bytes and
        // two spare bits). From "TWE=", the digits T, W and E give 79236, which yields 77 ('M')
        // and 97 ('a'). A single leftover digit yields nothing.
        m_decoded += static_cast<char>((group >> 4) & 0xFF);
    } else if (count == 3) {
        m_decoded += static_cast<char>((group >> 10) & 0xFF);
        m_decoded += static_cast<char>((group >> 2) & 0xFF);
    }
}

std::string Base64Encode(std::string_view bytes)
{
    CBase64 codec;
    codec.Encode(bytes);
    return codec.EncodedText();
}

std::string Base64Decode(std::string_view text)
{
    CBase64 codec;
    codec.Decode(text);
    return codec.DecodedBytes();
}
