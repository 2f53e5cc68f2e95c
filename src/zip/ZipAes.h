#pragma once
// AES encryption of Zip members as the WinZip AE-1 and AE-2 formats define
// it: keys derived with PBKDF2-HMAC-SHA1 (1,000 iterations) from the password
// and a salt of half the key's size, AES in counter mode with a little-endian
// counter starting at 1, HMAC-SHA1 over the encrypted bytes cut to 10 bytes,
// and a 2-byte password verifier. A member's data is: salt, verifier,
// encrypted bytes, the 10-byte authentication code. The AES extra field names
// the key size by a strength number: 1 for 128 bits, 2 for 192, 3 for 256.
// We write 256-bit keys; other programs write all three, and we read them.
//
// Use: one ZipAesPassword per password (it prepares the HMAC state once),
// DeriveKeys per member (each member has its own salt), then one ZipAesCipher
// per member: Encrypt or Decrypt the bytes in order, and Finish for the code.
// DeriveKeys is const and may run on several threads at once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zipaes {

// Sizes of the 256-bit keys we write, which are also the largest.
inline constexpr size_t kSaltSize = 16;
inline constexpr size_t kVerifierSize = 2;
inline constexpr size_t kMacSize = 10;
inline constexpr size_t kKeySize = 32;
inline constexpr int kIterations = 1000;
// Bytes an encrypted member with a 256-bit key adds to its (compressed) data.
inline constexpr size_t kOverhead = kSaltSize + kVerifierSize + kMacSize;

// The key size in bytes of an AES extra field's strength number (16, 24 or
// 32), 0 for a number no format defines.
size_t KeySizeOfStrength(unsigned strength);
// A member's salt is half as long as its key.
constexpr size_t SaltSizeOfKey(size_t keySize) { return keySize / 2; }
// Bytes an encrypted member adds to its data for a key of `keySize` bytes.
constexpr size_t OverheadOfKey(size_t keySize)
{
    return SaltSizeOfKey(keySize) + kVerifierSize + kMacSize;
}

struct ZipAesKeys {
    size_t keySize = kKeySize;  // bytes of each key: 16, 24 or 32
    uint8_t encryptionKey[kKeySize];
    uint8_t authenticationKey[kKeySize];
    uint8_t verifier[kVerifierSize];
};

// The password with its HMAC-SHA1 key state computed once.
class ZipAesPassword {
public:
    explicit ZipAesPassword(const std::string& password);
    ~ZipAesPassword();
    ZipAesPassword(const ZipAesPassword&) = delete;
    ZipAesPassword& operator=(const ZipAesPassword&) = delete;

    // 256-bit keys from a 16-byte salt.
    void DeriveKeys(const uint8_t salt[kSaltSize], ZipAesKeys& keys) const;
    // Keys of `keySize` bytes (16, 24 or 32) from a salt of SaltSizeOfKey(keySize).
    void DeriveKeys(const uint8_t* salt, size_t keySize, ZipAesKeys& keys) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Fills `salt` from the system's random source; false when it cannot.
bool RandomSalt(uint8_t salt[kSaltSize]);

// Counter-mode encryption and authentication of one member's bytes.
class ZipAesCipher {
public:
    ZipAesCipher();
    ~ZipAesCipher();
    ZipAesCipher(const ZipAesCipher&) = delete;
    ZipAesCipher& operator=(const ZipAesCipher&) = delete;

    // False when the cipher cannot be set up (out of memory, a key size
    // other than 16, 24 or 32 bytes).
    bool Init(const ZipAesKeys& keys);
    // In place, in order. Encrypt authenticates what it produces, Decrypt
    // what it is given.
    void Encrypt(uint8_t* data, size_t size);
    void Decrypt(uint8_t* data, size_t size);
    // The authentication code of everything passed so far.
    void Finish(uint8_t mac[kMacSize]);

private:
    struct State;
    std::unique_ptr<State> m_state;
    void Crypt(uint8_t* data, size_t size);
};

// Compares two authentication codes in constant time.
bool MacEquals(const uint8_t a[kMacSize], const uint8_t b[kMacSize]);

} // namespace zipaes
