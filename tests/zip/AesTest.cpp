/*
 * Checks the archive AES code against OpenSSL as the reference. A ZipAesPassword is built once
 * from a password, and DeriveKeys turns it and a salt into an encryption key, an authentication
 * key and a verifier, which must equal consecutive slices of one PBKDF2-HMAC-SHA1 output. A
 * ZipAesCipher is used in a fixed order: Init with those keys, any number of Encrypt or Decrypt
 * calls, then Finish to write the authentication code. The tests tie the key stream to AES of a
 * little-endian counter that starts at 1, show that call boundaries do not change the result, and
 * show that one flipped ciphertext bit changes the code.
 */
#include "zip/ZipAes.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <string>
#include <vector>

using namespace zipaes;

namespace {

std::vector<uint8_t> ReferenceDerivation(const std::string& password, const uint8_t* salt)
{
    // One PBKDF2 output is as long as both keys plus the verifier, so the three parts are checked
    // as slices at offsets 0, kKeySize and 2 * kKeySize.
    std::vector<uint8_t> out(2 * kKeySize + kVerifierSize);
    PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), salt, int(kSaltSize), kIterations,
                      EVP_sha1(), int(out.size()), out.data());
    return out;
}

} // namespace

TEST(AesTest, DerivationMatchesPbkdf2ForShortAndLongPasswords)
{
    // 64 bytes is the SHA-1 block size. HMAC hashes only keys longer than that first, so the 64-
    // and 300-byte passwords fall on either side of that rule.
    const std::string passwords[] = {"", "secret", std::string(64, 'x'), std::string(300, 'q'),
                                     "p\xc3\xa4ssw\xc3\xb6rd"};
    uint8_t salt[kSaltSize];
    // uint8_t wraps, so i = 7 gives 260, which is stored as 4.
    for (size_t i = 0; i < kSaltSize; ++i)
        salt[i] = uint8_t(i * 37 + 1);
    for (const std::string& password : passwords) {
        ZipAesPassword prepared(password);
        ZipAesKeys keys;
        prepared.DeriveKeys(salt, keys);
        const std::vector<uint8_t> expected = ReferenceDerivation(password, salt);
        // The size, not the text, identifies the failing case, because the 300-byte and non-ASCII
        // passwords print badly.
        EXPECT_EQ(0, std::memcmp(keys.encryptionKey, expected.data(), kKeySize)) << password.size();
        EXPECT_EQ(0, std::memcmp(keys.authenticationKey, expected.data() + kKeySize, kKeySize));
        EXPECT_EQ(0, std::memcmp(keys.verifier, expected.data() + 2 * kKeySize, kVerifierSize));
    }
}

TEST(AesTest, EveryKeySizeDerivesAsPbkdf2WithAHalfSizeSalt)
{
    const uint8_t salt[kSaltSize] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};
    ZipAesPassword prepared("secret");
    for (unsigned strength : {1u, 2u, 3u}) {
        // Strength 1, 2 and 3 must give 16, 24 and 32 bytes.
        const size_t keySize = KeySizeOfStrength(strength);
        ASSERT_EQ(keySize, 8u + 8u * strength);
        const size_t saltSize = SaltSizeOfKey(keySize);
        std::vector<uint8_t> expected(2 * keySize + kVerifierSize);
        // The reference reads only the first saltSize bytes of the 16-byte salt, so a wrong salt
        // length shows up as mismatched keys.
        PKCS5_PBKDF2_HMAC("secret", 6, salt, int(saltSize), kIterations, EVP_sha1(),
                          int(expected.size()), expected.data());
        ZipAesKeys keys;
        // Unlike the two-argument form, this overload takes the key size and must record it in
        // keys.keySize.
        prepared.DeriveKeys(salt, keySize, keys);
        EXPECT_EQ(keys.keySize, keySize);
        EXPECT_EQ(0, std::memcmp(keys.encryptionKey, expected.data(), keySize)) << strength;
        EXPECT_EQ(0, std::memcmp(keys.authenticationKey, expected.data() + keySize, keySize));
        EXPECT_EQ(0, std::memcmp(keys.verifier, expected.data() + 2 * keySize, kVerifierSize));
        EXPECT_EQ(OverheadOfKey(keySize), saltSize + kVerifierSize + kMacSize);

        // The first key-stream block is the block cipher of the counter 1.
        ZipAesCipher cipher;
        ASSERT_TRUE(cipher.Init(keys));
        uint8_t data[16] = {};
        cipher.Encrypt(data, sizeof data);
        // Only byte 0 is 1, which is the counter value 1 in little-endian order.
        uint8_t counter[16] = {1};
        uint8_t block[32];
        int produced = 0;
        EVP_CIPHER_CTX* reference = EVP_CIPHER_CTX_new();
        const EVP_CIPHER* ciphers[] = {EVP_aes_128_ecb(), EVP_aes_192_ecb(), EVP_aes_256_ecb()};
        // ECB of a single unpadded block gives the raw block cipher of the counter. Because the
        // data was all zeros, the XOR of CTR mode leaves exactly that key-stream block in it.
        EVP_EncryptInit_ex(reference, ciphers[strength - 1], nullptr, keys.encryptionKey, nullptr);
        EVP_CIPHER_CTX_set_padding(reference, 0);
        EVP_EncryptUpdate(reference, block, &produced, counter, 16);
        EVP_CIPHER_CTX_free(reference);
        EXPECT_EQ(0, std::memcmp(data, block, 16)) << strength;
    }
    // Strengths outside 1 to 3 give key size 0, and Init refuses a 20-byte key.
    EXPECT_EQ(KeySizeOfStrength(0), 0u);
    EXPECT_EQ(KeySizeOfStrength(4), 0u);
    ZipAesKeys odd{};
    odd.keySize = 20;
    ZipAesCipher cipher;
    EXPECT_FALSE(cipher.Init(odd));
}

TEST(AesTest, CounterStartsAtOneLittleEndian)
{
    // The first key-stream block is AES(key, 01 00 .. 00), the 257th uses 01 01 00 ...
    ZipAesKeys keys{};
    for (size_t i = 0; i < kKeySize; ++i)
        keys.encryptionKey[i] = uint8_t(i);
    ZipAesCipher cipher;
    ASSERT_TRUE(cipher.Init(keys));
    // 257 blocks are enough for the block at index 256 to use counter 257, that is bytes 01 01 00
    // and so on, which exposes the carry into the second byte.
    std::vector<uint8_t> zeros(257 * 16, 0);
    cipher.Encrypt(zeros.data(), zeros.size());

    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ASSERT_TRUE(EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, keys.encryptionKey, nullptr));
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    uint8_t counter[16] = {1};
    uint8_t block[16];
    int n = 0;
    EVP_EncryptUpdate(ctx, block, &n, counter, 16);
    EXPECT_EQ(0, std::memcmp(block, zeros.data(), 16));
    uint8_t counter257[16] = {1, 1};
    EVP_EncryptUpdate(ctx, block, &n, counter257, 16);
    EXPECT_EQ(0, std::memcmp(block, zeros.data() + 256 * 16, 16));
    EVP_CIPHER_CTX_free(ctx);
}

TEST(AesTest, RoundTripInUnevenPiecesAndTamperChangesCode)
{
    uint8_t salt[kSaltSize] = {9, 8, 7};
    ZipAesPassword password("pw");
    ZipAesKeys keys;
    password.DeriveKeys(salt, keys);

    std::string plain;
    for (int i = 0; i < 20000; ++i)
        plain += char('a' + i % 26);
    std::vector<uint8_t> data(plain.begin(), plain.end());
    ZipAesCipher encrypt;
    ASSERT_TRUE(encrypt.Init(keys));
    // The pieces are 5, 4093 and the rest (5 + 4093 = 4098), none of them a multiple of 16. The
    // cipher must carry a partial key-stream block across calls for the single-call decrypt below
    // to match.
    encrypt.Encrypt(data.data(), 5);
    encrypt.Encrypt(data.data() + 5, 4093);
    encrypt.Encrypt(data.data() + 4098, data.size() - 4098);
    uint8_t mac[kMacSize];
    encrypt.Finish(mac);
    // No ten-letter run of the plaintext survives, which shows the bytes were really changed.
    EXPECT_EQ(std::string::npos, std::string(data.begin(), data.end()).find("abcdefghij"));

    std::vector<uint8_t> copy = data;
    ZipAesCipher decrypt;
    ASSERT_TRUE(decrypt.Init(keys));
    decrypt.Decrypt(copy.data(), copy.size());
    uint8_t check[kMacSize];
    decrypt.Finish(check);
    // Encrypting and decrypting the same ciphertext must give equal codes.
    EXPECT_TRUE(MacEquals(mac, check));
    EXPECT_EQ(plain, std::string(copy.begin(), copy.end()));

    // Decryption of the changed data still runs, so only the code can reveal the change.
    data[100] ^= 1;
    ZipAesCipher tampered;
    ASSERT_TRUE(tampered.Init(keys));
    tampered.Decrypt(data.data(), data.size());
    tampered.Finish(check);
    EXPECT_FALSE(MacEquals(mac, check));
}

TEST(AesTest, SaltsDiffer)
{
    uint8_t a[kSaltSize], b[kSaltSize];
    ASSERT_TRUE(RandomSalt(a));
    ASSERT_TRUE(RandomSalt(b));
    // Two random 16-byte salts are equal only by chance, so a fixed or unfilled salt shows up
    // here.
    EXPECT_NE(0, std::memcmp(a, b, kSaltSize));
}
