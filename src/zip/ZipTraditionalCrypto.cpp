/*
 * Decrypts the traditional Zip stream cipher with three 32-bit keys. Init seeds the keys from the
 * password. For every byte, a keystream byte taken from key 2 is XORed in, and the resulting
 * plaintext is then fed back into all three keys. CheckHeader and Decrypt therefore share one
 * running state and must see the member's bytes in order, with none skipped.
 */
#include "zip/ZipTraditionalCrypto.h"

#include <zlib.h>

namespace {

uint32_t Crc32Byte(uint32_t crc, uint8_t byte)
{
    static const z_crc_t* table = get_crc_table();
    // One step of the table-driven CRC-32 used by zlib, applied to a single byte.
    return table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

} // namespace

void ZipTraditionalDecryptor::Init(std::string_view password)
{
    m_keys[0] = 0x12345678;
    m_keys[1] = 0x23456789;
    m_keys[2] = 0x34567890;
    for (char c : password)
        UpdateKeys(static_cast<uint8_t>(c));
}

void ZipTraditionalDecryptor::UpdateKeys(uint8_t plain)
{
    m_keys[0] = Crc32Byte(m_keys[0], plain);
    m_keys[1] = (m_keys[1] + (m_keys[0] & 0xFF)) * 134775813u + 1;
    m_keys[2] = Crc32Byte(m_keys[2], static_cast<uint8_t>(m_keys[1] >> 24));
}

uint8_t ZipTraditionalDecryptor::StreamByte() const
{
    // The mask keeps temp within 16 bits, so temp * (temp ^ 1) stays below 2^32 and cannot
    // overflow the 32-bit multiply.
    uint32_t temp = (m_keys[2] & 0xFFFF) | 2;
    return static_cast<uint8_t>((temp * (temp ^ 1)) >> 8);
}

bool ZipTraditionalDecryptor::CheckHeader(const uint8_t* header, uint8_t checkByte)
{
    uint8_t plain[kTraditionalHeaderSize];
    for (std::size_t i = 0; i < kTraditionalHeaderSize; ++i) {
        plain[i] = static_cast<uint8_t>(header[i] ^ StreamByte());
        // The header bytes advance the keys just as data does, so Decrypt must continue directly
        // after CheckHeader.
        UpdateKeys(plain[i]);
    }
    return plain[kTraditionalHeaderSize - 1] == checkByte;
}

void ZipTraditionalDecryptor::Decrypt(uint8_t* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<uint8_t>(data[i] ^ StreamByte());
        // data[i] is already plaintext here, and the keys are always updated from plaintext.
        UpdateKeys(data[i]);
    }
}
