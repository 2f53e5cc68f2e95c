// The low-level SHA-1 interface lets the key derivation run each HMAC
// iteration as exactly two compression calls on prepared states, which is
// what makes one derivation per member affordable.
#define OPENSSL_SUPPRESS_DEPRECATED 1

#include "zip/ZipAes.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>

namespace zipaes {
namespace {

// SHA-1's block and digest sizes in bytes.
constexpr size_t kShaBlock = 64;
constexpr size_t kShaDigest = 20;

// The HMAC-SHA1 states after the key's inner and outer pads.
struct HmacPads {
    // The state after hashing key XOR 0x36; each HMAC copies it instead of hashing the key again.
    SHA_CTX inner;
    // The state after hashing key XOR 0x5c, copied the same way for the outer hash.
    SHA_CTX outer;
};

void PrepareHmac(const uint8_t* key, size_t keySize, HmacPads& pads)
{
    uint8_t block[kShaBlock] = {};
    // Keys longer than a block are hashed to 20 bytes first; shorter ones are zero-filled to 64,
    // as HMAC requires.
    if (keySize > kShaBlock) {
        SHA1(key, keySize, block);
    } else {
        std::memcpy(block, key, keySize);
    }
    uint8_t pad[kShaBlock];
    for (size_t i = 0; i < kShaBlock; ++i)
        pad[i] = block[i] ^ 0x36;
    SHA1_Init(&pads.inner);
    SHA1_Update(&pads.inner, pad, kShaBlock);
    for (size_t i = 0; i < kShaBlock; ++i)
        pad[i] = block[i] ^ 0x5c;
    SHA1_Init(&pads.outer);
    SHA1_Update(&pads.outer, pad, kShaBlock);
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(pad, sizeof pad);
}

void StateToDigest(const SHA_CTX& ctx, uint8_t out[kShaDigest])
{
    // Reads the chaining words straight from the context: after the last compression they are the
    // digest, written out big-endian.
    const SHA_LONG words[5] = {ctx.h0, ctx.h1, ctx.h2, ctx.h3, ctx.h4};
    for (int i = 0; i < 5; ++i) {
        out[4 * i] = uint8_t(words[i] >> 24);
        out[4 * i + 1] = uint8_t(words[i] >> 16);
        out[4 * i + 2] = uint8_t(words[i] >> 8);
        out[4 * i + 3] = uint8_t(words[i]);
    }
}

// SHA-1 of a 20-byte message that follows one already hashed 64-byte block:
// one compression of a block padded by hand.
void HashDigestAfterPad(const SHA_CTX& padded, const uint8_t message[kShaDigest],
                        uint8_t out[kShaDigest])
{
    uint8_t block[kShaBlock] = {};
    std::memcpy(block, message, kShaDigest);
    // Hand padding: 0x80 after the 20-byte message, then the bit length of everything hashed, (64
    // + 20) * 8 = 672, big-endian in the last two bytes. 20 + 1 + 8 bytes fit in one block.
    block[kShaDigest] = 0x80;
    const uint32_t bits = (kShaBlock + kShaDigest) * 8;
    block[62] = uint8_t(bits >> 8);
    block[63] = uint8_t(bits);
    SHA_CTX ctx = padded;
    // SHA1_Transform compresses one block without adding padding, which is why the block is padded
    // above.
    SHA1_Transform(&ctx, block);
    StateToDigest(ctx, out);
}

const EVP_CIPHER* BlockCipherOfKey(size_t keySize)
{
    switch (keySize) {
    // ECB of the bare block cipher: the counter mode is built by hand in Crypt from counter
    // blocks.
    case 16: return EVP_aes_128_ecb();
    case 24: return EVP_aes_192_ecb();
    case 32: return EVP_aes_256_ecb();
    default: return nullptr;
    }
}

// HMAC of a 20-byte message in two compressions, the inner result feeding the outer; the message
// is copied before `out` is written, so both may be the same array.
void HmacOfDigest(const HmacPads& pads, const uint8_t message[kShaDigest], uint8_t out[kShaDigest])
{
    uint8_t inner[kShaDigest];
    HashDigestAfterPad(pads.inner, message, inner);
    HashDigestAfterPad(pads.outer, inner, out);
}

} // namespace

struct ZipAesPassword::State {
    HmacPads pads;
};

ZipAesPassword::ZipAesPassword(const std::string& password) : m_state(std::make_unique<State>())
{
    // The password's bytes are the HMAC key, hashed once here for every later derivation.
    PrepareHmac(reinterpret_cast<const uint8_t*>(password.data()), password.size(), m_state->pads);
}

ZipAesPassword::~ZipAesPassword()
{
    // Wipes the pads, which stand in for the password.
    OPENSSL_cleanse(m_state.get(), sizeof(State));
}

size_t KeySizeOfStrength(unsigned strength)
{
    switch (strength) {
    case 1: return 16;
    case 2: return 24;
    case 3: return 32;
    default: return 0;
    }
}

void ZipAesPassword::DeriveKeys(const uint8_t salt[kSaltSize], ZipAesKeys& keys) const
{
    DeriveKeys(salt, kKeySize, keys);
}

void ZipAesPassword::DeriveKeys(const uint8_t* salt, size_t keySize, ZipAesKeys& keys) const
{
    // Capping at 32 keeps `derived` and the salt block large enough.
    keySize = std::min(keySize, kKeySize);
    const size_t saltSize = SaltSizeOfKey(keySize);
    // Bytes PBKDF2 must give: 66 for a 32-byte key, 34 for a 16-byte key.
    const size_t needed = 2 * keySize + kVerifierSize;
    constexpr size_t kMostNeeded = 2 * kKeySize + kVerifierSize;
    // Rounded up to whole digests: 66 needs 4 blocks, 80 bytes.
    uint8_t derived[((kMostNeeded + kShaDigest - 1) / kShaDigest) * kShaDigest];
    const HmacPads& pads = m_state->pads;
    // Runs while the block's first byte is before `needed`: for 66, blocks 1 to 4 (offsets 0, 20,
    // 40, 60).
    for (uint32_t blockIndex = 1; blockIndex * kShaDigest - kShaDigest < needed; ++blockIndex) {
        uint8_t saltBlock[kSaltSize + 4];
        std::memcpy(saltBlock, salt, saltSize);
        // PBKDF2 appends the block index to the salt as a big-endian 32-bit number.
        saltBlock[saltSize] = uint8_t(blockIndex >> 24);
        saltBlock[saltSize + 1] = uint8_t(blockIndex >> 16);
        saltBlock[saltSize + 2] = uint8_t(blockIndex >> 8);
        saltBlock[saltSize + 3] = uint8_t(blockIndex);
        uint8_t u[kShaDigest];
        SHA_CTX inner = pads.inner;
        // The first iteration's message (salt and index) is not 20 bytes long, so it goes through
        // SHA1_Update and SHA1_Final, and only its outer hash uses the one-block shortcut.
        SHA1_Update(&inner, saltBlock, saltSize + 4);
        uint8_t innerDigest[kShaDigest];
        SHA1_Final(innerDigest, &inner);
        HashDigestAfterPad(pads.outer, innerDigest, u);
        uint8_t* t = derived + (blockIndex - 1) * kShaDigest;
        std::memcpy(t, u, kShaDigest);
        // Each later iteration is HMAC of the previous one, XORed into this block's output.
        for (int iteration = 1; iteration < kIterations; ++iteration) {
            HmacOfDigest(pads, u, u);
            for (size_t i = 0; i < kShaDigest; ++i)
                t[i] ^= u[i];
        }
    }
    keys.keySize = keySize;
    // The derived bytes split in order: encryption key, authentication key, then the 2-byte
    // verifier.
    std::memcpy(keys.encryptionKey, derived, keySize);
    std::memcpy(keys.authenticationKey, derived + keySize, keySize);
    std::memcpy(keys.verifier, derived + 2 * keySize, kVerifierSize);
    OPENSSL_cleanse(derived, sizeof derived);
}

bool RandomSalt(uint8_t salt[kSaltSize])
{
    // RAND_bytes returns 1 only on success.
    return RAND_bytes(salt, int(kSaltSize)) == 1;
}

struct ZipAesCipher::State {
    EVP_CIPHER_CTX* cipher = nullptr;
    HmacPads pads{};
    // The running inner HMAC hash over the encrypted bytes, started from the inner pad by Init.
    SHA_CTX mac{};
    // Little-endian block counter; the first block uses 1.
    uint8_t counter[16] = {};
    static constexpr size_t kStreamBytes = 4096;
    // 4096 bytes of key stream, 256 AES blocks made in one call.
    uint8_t keyStream[kStreamBytes];
    // Equal to kStreamBytes means used up, so the first Crypt call fills the buffer.
    size_t keyStreamUsed = kStreamBytes;
    uint8_t counterBlocks[kStreamBytes];
};

ZipAesCipher::ZipAesCipher() : m_state(std::make_unique<State>()) {}

ZipAesCipher::~ZipAesCipher()
{
    if (m_state->cipher != nullptr)
        EVP_CIPHER_CTX_free(m_state->cipher);
    OPENSSL_cleanse(&m_state->pads, sizeof m_state->pads);
}

bool ZipAesCipher::Init(const ZipAesKeys& keys)
{
    State& s = *m_state;
    // The context is kept across Init calls and only made once.
    if (s.cipher == nullptr)
        s.cipher = EVP_CIPHER_CTX_new();
    if (s.cipher == nullptr)
        return false;
    const EVP_CIPHER* blockCipher = BlockCipherOfKey(keys.keySize);
    if (blockCipher == nullptr)
        return false;
    if (EVP_EncryptInit_ex(s.cipher, blockCipher, nullptr, keys.encryptionKey, nullptr) != 1)
        return false;
    // Input to the cipher is always whole 16-byte blocks, so no padding is added.
    EVP_CIPHER_CTX_set_padding(s.cipher, 0);
    PrepareHmac(keys.authenticationKey, keys.keySize, s.pads);
    s.mac = s.pads.inner;
    // Zero here because Crypt increments before each block, so the first block uses 1.
    std::memset(s.counter, 0, sizeof s.counter);
    s.keyStreamUsed = State::kStreamBytes;
    return true;
}

void ZipAesCipher::Crypt(uint8_t* data, size_t size)
{
    State& s = *m_state;
    while (size > 0) {
        if (s.keyStreamUsed == State::kStreamBytes) {
            for (size_t block = 0; block < State::kStreamBytes; block += 16) {
                // Adds 1 to byte 0 and carries while a byte wraps to 0: bytes ff 01 become 00 02.
                for (int i = 0; i < 16 && ++s.counter[i] == 0; ++i) {
                }
                std::memcpy(s.counterBlocks + block, s.counter, 16);
            }
            int produced = 0;
            EVP_EncryptUpdate(s.cipher, s.keyStream, &produced, s.counterBlocks,
                              int(State::kStreamBytes));
            s.keyStreamUsed = 0;
        }
        // Key stream left over carries into the next call, so chunk sizes do not matter: Crypt of
        // 10 then 10 bytes uses key-stream bytes 0 to 9, then 10 to 19.
        const size_t take = std::min(size, State::kStreamBytes - s.keyStreamUsed);
        const uint8_t* key = s.keyStream + s.keyStreamUsed;
        for (size_t i = 0; i < take; ++i)
            data[i] ^= key[i];
        s.keyStreamUsed += take;
        data += take;
        size -= take;
    }
}

void ZipAesCipher::Encrypt(uint8_t* data, size_t size)
{
    Crypt(data, size);
    // Both Encrypt and Decrypt authenticate the encrypted form: here after encrypting, in Decrypt
    // before decrypting.
    SHA1_Update(&m_state->mac, data, size);
}

void ZipAesCipher::Decrypt(uint8_t* data, size_t size)
{
    SHA1_Update(&m_state->mac, data, size);
    Crypt(data, size);
}

void ZipAesCipher::Finish(uint8_t mac[kMacSize])
{
    State& s = *m_state;
    uint8_t inner[kShaDigest];
    // Finishes the inner hash, hashes it under the outer pad, and keeps the first 10 bytes.
    SHA1_Final(inner, &s.mac);
    SHA_CTX outer = s.pads.outer;
    SHA1_Update(&outer, inner, kShaDigest);
    uint8_t full[kShaDigest];
    SHA1_Final(full, &outer);
    std::memcpy(mac, full, kMacSize);
}

bool MacEquals(const uint8_t a[kMacSize], const uint8_t b[kMacSize])
{
    // CRYPTO_memcmp takes the same time wherever the codes differ.
    return CRYPTO_memcmp(a, b, kMacSize) == 0;
}

} // namespace zipaes
