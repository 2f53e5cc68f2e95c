#pragma once
// Decryption of members protected with the original PKWARE stream cipher
// ("ZipCrypto"). Read only: the engine never writes it, since it is weak.
// Call Init with the password, then CheckHeader on the member's first 12
// bytes, then Decrypt on the rest of its data in order.

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr std::size_t kTraditionalHeaderSize = 12;

class ZipTraditionalDecryptor {
public:
    void Init(std::string_view password);
    // Decrypts the 12-byte encryption header and compares its last byte with
    // `checkByte` (the high byte of the CRC, or of the DOS time when the
    // member has a data descriptor). False: the password is wrong.
    bool CheckHeader(const uint8_t* header, uint8_t checkByte);
    void Decrypt(uint8_t* data, std::size_t size);

private:
    void UpdateKeys(uint8_t plain);
    uint8_t StreamByte() const;

    uint32_t m_keys[3] = {0, 0, 0};
};
