/*
 * Decodes raw deflate data, either all at once into a buffer sized to the declared length, or
 * piece by piece through InflateStream into a sink. InflateBuffer uses a libdeflate decompressor
 * kept per thread. It falls back to a zlib pass only to tell a truncated stream from corrupt data.
 * InflateStream uses zlib throughout and stops on any output beyond the declared size.
 */
#include "zip/Inflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <memory>
#include <vector>

namespace {

constexpr std::size_t kStreamChunk = 256 * 1024;

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

libdeflate_decompressor* ThreadDecompressor()
{
    // Allocated on the first call in each thread and freed when that thread ends; null when the
    // allocation failed.
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
        libdeflate_alloc_decompressor());
    return decompressor.get();
}

} // namespace

InflateStatus InflateBuffer(const uint8_t* in, std::size_t inSize, uint8_t* out,
                            std::size_t declaredSize)
{
    libdeflate_decompressor* decompressor = ThreadDecompressor();
    if (!decompressor)
        return InflateStatus::kBadData;
    std::size_t produced = 0;
    std::size_t consumed = 0;
    // out must have room for declaredSize bytes; output beyond that is reported as insufficient
    // space, hence kLonger.
    libdeflate_result result = libdeflate_deflate_decompress_ex(
        decompressor, in, inSize, out, declaredSize, &consumed, &produced);
    switch (result) {
    case LIBDEFLATE_SUCCESS:
        return produced == declaredSize ? InflateStatus::kOk : InflateStatus::kShorter;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
        return InflateStatus::kLonger;
    case LIBDEFLATE_SHORT_OUTPUT:
        return InflateStatus::kShorter;
    case LIBDEFLATE_BAD_DATA:
    default:
        // libdeflate reports input that ends early as bad data; tell the two
        // apart with zlib so the message says what happened.
        break;
    }
    z_stream probe{};
    if (inflateInit2(&probe, -MAX_WBITS) != Z_OK)
        return InflateStatus::kBadData;
    // The probe's output goes into this scratch buffer and is overwritten on each pass; only how
    // decoding ends matters.
    std::vector<uint8_t> scratch(kStreamChunk);
    probe.next_in = const_cast<uint8_t*>(in);
    // zlib counts input in an unsigned int, so input above UINT32_MAX is probed only over its
    // first UINT32_MAX bytes.
    probe.avail_in = static_cast<uInt>(inSize > UINT32_MAX ? UINT32_MAX : inSize);
    int rc = Z_OK;
    while (rc == Z_OK) {
        probe.next_out = scratch.data();
        probe.avail_out = static_cast<uInt>(scratch.size());
        rc = inflate(&probe, Z_NO_FLUSH);
        // All input used with output room left means the stream wanted more, which is reported as
        // truncated.
        if (rc == Z_OK && probe.avail_in == 0 && probe.avail_out != 0)
            break;
        if (probe.total_out > declaredSize)
            break;
    }
    // Z_OK or Z_BUF_ERROR means zlib met no error before the input ran out, so the input was cut
    // short; a data error or a stream end counts as bad data.
    bool truncated = rc == Z_OK || rc == Z_BUF_ERROR;
    inflateEnd(&probe);
    return truncated ? InflateStatus::kTruncated : InflateStatus::kBadData;
}

struct InflateStream::State {
    z_stream stream{};
    bool initialised = false;
    std::vector<uint8_t> out;
};

InflateStream::InflateStream(uint64_t declaredSize)
    : m_state(new State), m_declared(declaredSize)
{
    // A failed init is remembered and makes every Feed return kBadData.
    m_state->initialised = inflateInit2(&m_state->stream, -MAX_WBITS) == Z_OK;
    m_state->out.resize(kStreamChunk);
}

InflateStream::~InflateStream()
{
    if (m_state->initialised)
        inflateEnd(&m_state->stream);
    delete m_state;
}

InflateStatus InflateStream::Feed(const uint8_t* in, std::size_t size, bool last, const Sink& sink)
{
    if (!m_state->initialised)
        return InflateStatus::kBadData;
    z_stream& zs = m_state->stream;
    if (m_finished)
        return InflateStatus::kOk; // bytes after the end of the stream are ignored
    zs.next_in = const_cast<uint8_t*>(in);
    zs.avail_in = static_cast<uInt>(size);
    for (;;) {
        // Never ask for more than one byte past the declared size, so a bomb
        // stops after at most one chunk.
        uint64_t left = m_declared - m_produced;
        // Example: declared 1000 bytes and none produced yet gives left 1000, below the 256 KiB
        // buffer, so the window is 1001; a 1001st byte from inflate is then caught as kLonger.
        std::size_t window = left < m_state->out.size() ? static_cast<std::size_t>(left) + 1
                                                         : m_state->out.size();
        zs.next_out = m_state->out.data();
        zs.avail_out = static_cast<uInt>(window);
        int rc = inflate(&zs, Z_NO_FLUSH);
        std::size_t produced = window - zs.avail_out;
        if (m_produced + produced > m_declared)
            return InflateStatus::kLonger;
        m_produced += produced;
        if (produced > 0 && !sink(m_state->out.data(), produced)) {
            // Recorded apart from a data error, since both return kBadData.
            m_sinkFailed = true;
            return InflateStatus::kBadData;
        }
        if (rc == Z_STREAM_END) {
            m_finished = true;
            return m_produced == m_declared ? InflateStatus::kOk : InflateStatus::kShorter;
        }
        // Z_BUF_ERROR means zlib could make no progress with the input it was given, which here
        // means it wants more.
        if (rc == Z_BUF_ERROR || (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0))
            break; // needs more input
        if (rc != Z_OK)
            return InflateStatus::kBadData;
    }
    // The input ran out before the stream's end: kTruncated if no more input will come, otherwise
    // kOk to wait for the next Feed.
    return last ? InflateStatus::kTruncated : InflateStatus::kOk;
}
