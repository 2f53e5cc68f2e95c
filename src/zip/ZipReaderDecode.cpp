// Decoding one member's data: decryption, decompression and the checks that
// decide whether its bytes may be kept.

#include "platform/FormatText.h"
#include "zip/Inflate.h"
#include "zip/LzmaStream.h"
#include "zip/StreamDecoder.h"
#include "zip/ZipAes.h"
#include "zip/ZipFormat.h"
#include "zip/ZipReader.h"
#include "zip/ZipTraditionalCrypto.h"

#include <libdeflate.h>

#include <cstring>
#include <optional>

using namespace zipformat;

namespace {

// Each streamed read, decryption and feed handles at most this many bytes (1 MiB), so a large
// member never needs an input buffer bigger than one chunk.
constexpr std::size_t kStreamChunk = 1024 * 1024;
// General purpose flag bit 6 (0x0040); Run rejects any member that has it before reading a single
// byte.
constexpr uint16_t kFlagStrongEncryption = 0x0040;
// Used only to word the unsupported-settings message, where it is shown in MiB by shifting right
// 20 bits.
constexpr uint64_t kDecoderMemoryLimit = LzmaStream::kMemoryLimit;

// Wraps a member name in double quotes so that names containing spaces read unambiguously in
// messages.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The prepared password of the last member decoded on this thread; key
// derivation setup is reused while the password stays the same.
const zipaes::ZipAesPassword& CachedAesPassword(const std::string& password)
{
    // The password text is kept next to its prepared form so that a later call can tell whether
    // the prepared form still fits.
    struct Cache {
        std::string text;
        std::unique_ptr<zipaes::ZipAesPassword> prepared;
    };
    // thread_local gives each decoding thread its own cache, so threads decoding in parallel share
    // nothing and need no lock.
    thread_local Cache cache;
    // A different password replaces the prepared object. A reference returned by an earlier call
    // then dangles, so callers use the result at once and do not keep it.
    if (!cache.prepared || cache.text != password) {
        cache.prepared = std::make_unique<zipaes::ZipAesPassword>(password);
        cache.text = password;
    }
    return *cache.prepared;
}

// Decryption state of one member: none, traditional or AES.
class MemberDecryptor {
public:
    // Decrypts in place. With neither decryptor set (an unencrypted member) the bytes stay
    // untouched, so callers call this unconditionally. SetUpDecryption sets at most one of the
    // two.
    void Decrypt(uint8_t* data, std::size_t size)
    {
        if (m_traditional)
            m_traditional->Decrypt(data, size);
        else if (m_aes)
            m_aes->Decrypt(data, size);
    }
    std::optional<ZipTraditionalDecryptor> m_traditional;
    std::unique_ptr<zipaes::ZipAesCipher> m_aes;
};

// One instance per DecodeMember call. It holds references to the caller's reader, entry, password,
// scratch and sink, which therefore must outlive Run.
class MemberDecoder {
public:
    MemberDecoder(ZipArchiveReader& reader, const ZipReaderEntry& entry, const std::string& password,
                  ZipDecodeScratch& scratch, const ZipDataSink& sink, const std::atomic<bool>* cancel)
        : m_reader(reader), m_entry(entry), m_password(password), m_scratch(scratch), m_sink(sink),
          m_cancel(cancel)
    {
    }

    // Rejects members it cannot decode, finds the data, sets up decryption, then chooses whole or
    // streamed decoding.
    ZipReadStatus Run();

private:
    // `detail` goes on from the member's name: "is compressed with ...".
    ZipReadStatus Fail(int code, const std::string& detail) const
    {
        // The message reads "<archive path>: \"<name>\" <detail>", and the report reason reuses
        // the same detail after "The member", so both describe the same finding.
        ZipReadStatus status = ZipReadStatus::Fail(
            code, FormatText("%s: %s %s", m_reader.Path().c_str(), Quoted(m_entry.info.storedName).c_str(),
                             detail.c_str()));
        status.reason = "The member " + detail;
        return status;
    }
    ZipReadStatus SetUpDecryption();
    ZipReadStatus DecodeWhole();
    ZipReadStatus DecodeStreamed();
    ZipReadStatus CheckMac();
    ZipReadStatus CheckCrc(uint32_t crc) const;
    ZipReadStatus InflateFailure(InflateStatus status) const;
    // Decodes a whole member of a method other than deflate into `out`,
    // which holds exactly `size` bytes.
    InflateStatus DecodeInto(const uint8_t* in, std::size_t inSize, uint8_t* out, std::size_t size) const;
    // `size` bytes at `offset` of the member's piece: from the member read
    // whole when there is one, else from the archive.
    ZipReadStatus Fetch(uint64_t offset, uint8_t* out, std::size_t size);
    // A relaxed load is enough because the flag is only polled, and no other data is read on the
    // strength of it.
    bool Canceled() const { return m_cancel && m_cancel->load(std::memory_order_relaxed); }

    ZipArchiveReader& m_reader;
    const ZipReaderEntry& m_entry;
    const std::string& m_password;
    ZipDecodeScratch& m_scratch;
    const ZipDataSink& m_sink;
    const std::atomic<bool>* m_cancel;
    MemberDecryptor m_decryptor;
    // Piece that holds the member's data, as given by LocateData or the entry's own disk number.
    uint32_t m_disk = 0;
    // Offsets are always in piece coordinates, even when the member was read whole; Fetch and
    // DecodeWhole subtract m_wholeBase to index the buffer.
    uint64_t m_offset = 0;  // next byte of the payload
    // Starts as the directory's compressed size and loses the encryption overhead in
    // SetUpDecryption.
    uint64_t m_payload = 0; // compressed bytes after any encryption header
    // The member read in one go (local header on, in m_scratch.input), and
    // the offset of its first byte; false when it is read piece by piece.
    bool m_whole = false;
    // m_entry.localHeaderOffset when read whole, because the buffer begins at the local header.
    uint64_t m_wholeBase = 0;
    std::size_t m_wholeLength = 0;
};

// The bounds test avoids any addition that could wrap. It first checks that the offset lies within
// the buffer, then compares size with what remains. For example, with base 1000, length 500,
// offset 1400 and size 200, the remainder is 100, so the call fails as truncated.
ZipReadStatus MemberDecoder::Fetch(uint64_t offset, uint8_t* out, std::size_t size)
{
    if (!m_whole)
        return m_reader.Read(m_disk, offset, out, size);
    const std::vector<uint8_t>& whole = m_scratch.input;
    if (offset < m_wholeBase || offset - m_wholeBase > m_wholeLength ||
        size > m_wholeLength - (offset - m_wholeBase))
        return Fail(xerTruncatedArchive, FormatText("runs past its room in the archive (%zu bytes at offset %llu).",
                                                    size, (unsigned long long)offset));
    std::memcpy(out, whole.data() + (offset - m_wholeBase), size);
    return {};
}

ZipReadStatus MemberDecoder::Run()
{
    // Strong encryption is rejected before the method check, so such a member reports encryption
    // rather than an odd method.
    if (m_entry.flags & kFlagStrongEncryption)
        return Fail(xerUnsupportedEncryption, "uses strong encryption, which is not supported.");
    if (m_entry.method != kMethodStored && !HasStreamDecoder(m_entry.method))
        return Fail(xerUnsupportedMethod, FormatText("is compressed with %s, which is not supported.",
                                                     CompressionMethodText(m_entry.method).c_str()));
    // A method field of AES with no AES extra field leaves the key strength unknown, so the member
    // cannot be decrypted.
    if (m_entry.storedMethod == kMethodAes && !m_entry.aes)
        return Fail(xerUnsupportedEncryption, "is marked as AES-encrypted but has no AES field.");
    // Small members (nearly all) cost one read: header and data together.
    ZipReadStatus status;
    // Only the plain size is checked here; CanReadWhole bounds the member's room. With a local
    // header at 5000 and dataStart 46, m_offset becomes 5046, which maps to buffer index 46.
    if (m_entry.size <= kWholeMemberLimit && m_reader.CanReadWhole(m_entry)) {
        std::size_t dataStart = 0;
        status = m_reader.ReadWhole(m_entry, m_scratch.input, m_wholeLength, dataStart);
        m_whole = true;
        m_wholeBase = m_entry.localHeaderOffset;
        m_disk = m_entry.diskNumber;
        m_offset = m_wholeBase + dataStart;
    } else {
        status = m_reader.LocateData(m_entry, m_disk, m_offset);
    }
    if (!status.Ok())
        return status;
    m_payload = m_entry.compressedSize;
    status = SetUpDecryption();
    if (!status.Ok())
        return status;
    // Whole decoding needs both the payload and the plain size within the limit, so a thread holds
    // at most about twice kWholeMemberLimit. DecodeStreamed reads from the archive directly even
    // when the member was read whole.
    if (m_payload <= kWholeMemberLimit && m_entry.size <= kWholeMemberLimit)
        return DecodeWhole();
    return DecodeStreamed();
}

ZipReadStatus MemberDecoder::SetUpDecryption()
{
    // Unencrypted members keep m_decryptor empty and m_payload unchanged.
    if (!(m_entry.flags & kFlagEncrypted))
        return {};
    if (m_entry.aes) {
        // A key size of 0 means the strength byte names no known AES strength.
        const std::size_t keySize = zipaes::KeySizeOfStrength(m_entry.aesStrength);
        if (keySize == 0)
            return Fail(xerUnsupportedEncryption,
                        FormatText("uses AES strength %u, which no AES format defines.", m_entry.aesStrength));
        // The payload must cover the overhead before it is subtracted below, so the unsigned
        // m_payload cannot wrap. This check comes before the password check, so a damaged member
        // reports truncation even without a password.
        if (m_payload < zipaes::OverheadOfKey(keySize))
            return Fail(xerTruncatedArchive, FormatText("is too short (%llu bytes) to hold its AES header.",
                                                        (unsigned long long)m_payload));
        if (m_password.empty())
            return Fail(xerPasswordRequired, "is encrypted and no password was given.");
        const std::size_t saltSize = zipaes::SaltSizeOfKey(keySize);
        // Sized for the largest salt; only headerSize bytes, the salt for this key size plus the
        // verifier, are read.
        uint8_t header[zipaes::kSaltSize + zipaes::kVerifierSize];
        const std::size_t headerSize = saltSize + zipaes::kVerifierSize;
        ZipReadStatus status = Fetch(m_offset, header, headerSize);
        if (!status.Ok())
            return status;
        zipaes::ZipAesKeys keys;
        // Keys are derived from the salt at the start of the header. The derived verifier is then
        // compared with the stored bytes that follow the salt.
        CachedAesPassword(m_password).DeriveKeys(header, keySize, keys);
        if (std::memcmp(keys.verifier, header + saltSize, zipaes::kVerifierSize) != 0)
            return Fail(xerWrongPassword, "can not be decrypted: the password is not correct.");
        m_decryptor.m_aes = std::make_unique<zipaes::ZipAesCipher>();
        if (!m_decryptor.m_aes->Init(keys))
            return Fail(xerUnsupportedEncryption, "can not be decrypted: the cipher could not be set up.");
        // Only the salt and verifier precede the data. The rest of the overhead is subtracted from
        // m_payload, and CheckMac later reads kMacSize bytes just past the payload.
        m_offset += headerSize;
        m_payload -= zipaes::OverheadOfKey(keySize);
        return {};
    }
    // As with AES, size comes before the password, so that m_payload -= kTraditionalHeaderSize
    // cannot wrap.
    if (m_payload < kTraditionalHeaderSize)
        return Fail(xerTruncatedArchive, FormatText("is too short (%llu bytes) to hold its encryption header.",
                                                    (unsigned long long)m_payload));
    if (m_password.empty())
        return Fail(xerPasswordRequired, "is encrypted and no password was given.");
    uint8_t header[kTraditionalHeaderSize];
    ZipReadStatus status = Fetch(m_offset, header, sizeof header);
    if (!status.Ok())
        return status;
    ZipTraditionalDecryptor decryptor;
    decryptor.Init(m_password);
    // With a data descriptor the check byte is the high byte of the DOS time; otherwise it is the
    // high byte of the CRC. For example, CRC 0x1A2B3C4D gives 0x1A, and dosTime 0x6E21 gives 0x6E.
    uint8_t check = (m_entry.flags & kFlagDataDescriptor) ? static_cast<uint8_t>(m_entry.dosTime >> 8)
                                                          : static_cast<uint8_t>(m_entry.crc >> 24);
    if (!decryptor.CheckHeader(header, check))
        return Fail(xerWrongPassword, "can not be decrypted: the password is not correct.");
    // The decryptor is copied after the header check and then decrypts the bytes that follow the
    // header.
    m_decryptor.m_traditional = decryptor;
    m_offset += kTraditionalHeaderSize;
    m_payload -= kTraditionalHeaderSize;
    return {};
}

// Only meaningful once every payload byte has passed through Decrypt: Finish gives the code over
// that data, and m_offset then points at the stored code just past the payload.
ZipReadStatus MemberDecoder::CheckMac()
{
    if (!m_decryptor.m_aes)
        return {};
    uint8_t stored[zipaes::kMacSize];
    ZipReadStatus status = Fetch(m_offset, stored, sizeof stored);
    if (!status.Ok())
        return status;
    uint8_t computed[zipaes::kMacSize];
    m_decryptor.m_aes->Finish(computed);
    if (!zipaes::MacEquals(stored, computed))
        return Fail(xerAuthenticationFailed, "failed its authentication check: the encrypted data is damaged.");
    return {};
}

ZipReadStatus MemberDecoder::CheckCrc(uint32_t crc) const
{
    // AE-2 members store 0 and rely on the authentication code instead.
    if (m_entry.aes && m_entry.aesVersion == kAesVendorVersionAe2)
        return {};
    // The CRC is compared as computed over the plain bytes, starting from 0, for both whole and
    // streamed decoding.
    if (crc != m_entry.crc)
        return Fail(xerBadCrc, FormatText("has CRC %08x but the directory says %08x.", crc, m_entry.crc));
    return {};
}

// Maps a decoder status to a reader code. A status not listed, or kOk, is reported as damaged
// data, because this is only called after a failure.
ZipReadStatus MemberDecoder::InflateFailure(InflateStatus status) const
{
    switch (status) {
    case InflateStatus::kLonger:
        return Fail(xerOutputTooLong, FormatText("decodes to more than its declared %llu bytes.",
                                                 (unsigned long long)m_entry.size));
    case InflateStatus::kShorter:
        return Fail(xerOutputTooShort, FormatText("decodes to less than its declared %llu bytes.",
                                                  (unsigned long long)m_entry.size));
    case InflateStatus::kTruncated:
        return Fail(xerBadCompressedData, FormatText("ends in the middle of its compressed data (%llu bytes).",
                                                     (unsigned long long)m_payload));
    case InflateStatus::kUnsupported:
        return Fail(xerUnsupportedMethod,
                    FormatText("is compressed with %s with settings that are not supported (its decoder would need "
                               "more than %llu MiB of memory, or its literal coding is unusual).",
                               CompressionMethodText(m_entry.method).c_str(),
                               (unsigned long long)(kDecoderMemoryLimit >> 20)));
    case InflateStatus::kBadData:
    case InflateStatus::kOk:
    default:
        return Fail(xerBadCompressedData, "has damaged compressed data.");
    }
}

// Feeds the whole input as final in one call. The callback refuses any output that would pass
// `size`. A decoder that reports kOk without having finished, or having filled fewer than `size`
// bytes, is turned into kShorter.
InflateStatus MemberDecoder::DecodeInto(const uint8_t* in, std::size_t inSize, uint8_t* out,
                                        std::size_t size) const
{
    std::unique_ptr<StreamDecoder> decoder = MakeStreamDecoder(m_entry.method, size);
    std::size_t filled = 0;
    InflateStatus status = decoder->Feed(in, inSize, true, [&](const uint8_t* data, std::size_t length) {
        // The decoder never gives more than the declared size.
        if (length > size - filled)
            return false;
        std::memcpy(out + filled, data, length);
        filled += length;
        return true;
    });
    if (status == InflateStatus::kOk && (!decoder->Finished() || filled != size))
        return InflateStatus::kShorter;
    return status;
}

ZipReadStatus MemberDecoder::DecodeWhole()
{
    // m_payload is at most kWholeMemberLimit here, so the narrowing keeps its value.
    const std::size_t payload = static_cast<std::size_t>(m_payload);
    std::vector<uint8_t>& input = m_scratch.input;
    uint8_t* data = nullptr;
    if (m_whole) {
        // The same overflow-free bounds test as in Fetch, applied to the payload that follows the
        // encryption header.
        if (m_offset - m_wholeBase > m_wholeLength || payload > m_wholeLength - (m_offset - m_wholeBase))
            return Fail(xerTruncatedArchive, "runs past its room in the archive.");
        data = input.data() + (m_offset - m_wholeBase);
    } else {
        data = GrowTo(input, payload);
        ZipReadStatus status = m_reader.Read(m_disk, m_offset, data, payload);
        if (!status.Ok())
            return status;
    }
    // The whole payload is decrypted before CheckMac runs, since the authentication code covers
    // all of it.
    m_decryptor.Decrypt(data, payload);
    // Moves past the payload so that CheckMac reads the stored code from the bytes right after it.
    m_offset += m_payload;
    // Authenticate before anything is decoded or kept.
    ZipReadStatus status = CheckMac();
    if (!status.Ok())
        return status;
    const uint8_t* plain = data;
    std::size_t plainSize = payload;
    // Stored data must match its declared size exactly. For example, 120 stored bytes against a
    // declared 100 gives xerOutputTooLong.
    if (m_entry.method == kMethodStored) {
        if (m_payload != m_entry.size)
            return Fail(m_payload > m_entry.size ? xerOutputTooLong : xerOutputTooShort,
                        FormatText("is stored with %llu bytes but declares %llu.", (unsigned long long)m_payload,
                                   (unsigned long long)m_entry.size));
    } else {
        const std::size_t size = static_cast<std::size_t>(m_entry.size);
        uint8_t* output = GrowTo(m_scratch.output, size);
        // Deflate goes through InflateBuffer; every other method goes through DecodeInto with its
        // stream decoder.
        InflateStatus result = m_entry.method == kMethodDeflated ? InflateBuffer(data, payload, output, size)
                                                                  : DecodeInto(data, payload, output, size);
        if (result != InflateStatus::kOk)
            return InflateFailure(result);
        plain = output;
        plainSize = size;
    }
    status = CheckCrc(static_cast<uint32_t>(libdeflate_crc32(0, plain, plainSize)));
    if (!status.Ok())
        return status;
    // The sink gets the member in a single call, and only after the size, authentication and CRC
    // checks have all passed.
    if (!m_sink(plain, plainSize))
        return Fail(xerCantWriteFile, "can not be written.");
    return {};
}

ZipReadStatus MemberDecoder::DecodeStreamed()
{
    std::vector<uint8_t>& input = m_scratch.input;
    // Every read below is at most kStreamChunk bytes, so one growth covers the whole loop.
    GrowTo(input, kStreamChunk);
    uint32_t crc = 0;
    bool sinkFailed = false;
    // The running CRC is updated before the bytes are forwarded. sinkFailed records that the
    // caller's sink refused, which the decoder's status alone would not show.
    InflateStream::Sink checked = [&](const uint8_t* data, std::size_t size) {
        crc = static_cast<uint32_t>(libdeflate_crc32(crc, data, size));
        if (!m_sink(data, size)) {
            sinkFailed = true;
            return false;
        }
        return true;
    };
    // The loop treats a null decoder as stored data; Run has already rejected any method that has
    // no decoder and is not stored.
    std::unique_ptr<StreamDecoder> inflater = MakeStreamDecoder(m_entry.method, m_entry.size);
    uint64_t left = m_payload;
    uint64_t stored = 0;
    while (left > 0) {
        // Cancellation is checked before each chunk and ends with 518, without naming the member.
        if (Canceled())
            return ZipReadStatus::Fail(518, "Canceled.");
        std::size_t chunk = static_cast<std::size_t>(std::min<uint64_t>(left, kStreamChunk));
        ZipReadStatus status = m_reader.Read(m_disk, m_offset, input.data(), chunk);
        if (!status.Ok())
            return status;
        m_decryptor.Decrypt(input.data(), chunk);
        m_offset += chunk;
        left -= chunk;
        if (!inflater) {
            stored += chunk;
            // The overflow is caught before the offending chunk reaches the sink. For example,
            // with a declared size of 3 MiB and a payload of 3.5 MiB, the fourth chunk brings the
            // count to 3.5 MiB and fails.
            if (stored > m_entry.size)
                return Fail(xerOutputTooLong, FormatText("is stored with %llu bytes but declares %llu.",
                                                         (unsigned long long)m_payload,
                                                         (unsigned long long)m_entry.size));
            if (!checked(input.data(), chunk))
                return Fail(xerCantWriteFile, "can not be written.");
            continue;
        }
        // The chunk is marked final when no input is left, so the decoder can report whether its
        // stream ended.
        InflateStatus result = inflater->Feed(input.data(), chunk, left == 0, checked);
        // A refusal by the sink takes precedence over whatever status the decoder returned.
        if (sinkFailed)
            return Fail(xerCantWriteFile, "can not be written.");
        if (result != InflateStatus::kOk)
            return InflateFailure(result);
    }
    if (!inflater && stored != m_entry.size)
        return Fail(xerOutputTooShort, FormatText("is stored with %llu bytes but declares %llu.",
                                                  (unsigned long long)m_payload, (unsigned long long)m_entry.size));
    // All input has been fed, but the compressed stream has not reached its end.
    if (inflater && !inflater->Finished())
        return InflateFailure(InflateStatus::kTruncated);
    // Authentication comes only after every chunk has already gone to the sink, which is why the
    // caller must discard those bytes unless the result is Ok.
    ZipReadStatus status = CheckMac();
    if (!status.Ok())
        return status;
    return CheckCrc(crc);
}

} // namespace

// Builds a decoder over the caller's objects and runs it once; no state outlives the call except
// the thread's cached AES password.
ZipReadStatus DecodeMember(ZipArchiveReader& reader, const ZipReaderEntry& entry, const std::string& password,
                           ZipDecodeScratch& scratch, const ZipDataSink& sink, const std::atomic<bool>* cancel)
{
    MemberDecoder decoder(reader, entry, password, scratch, sink, cancel);
    return decoder.Run();
}
