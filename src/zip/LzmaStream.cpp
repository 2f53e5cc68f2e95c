/*
 * Decodes Zip method 14 (LZMA) chunk by chunk through liblzma. Feed first gathers the header
 * across as many calls as it takes (TakeHeader), then Start builds a raw decoder from its
 * properties, and every later call runs lzma_code into a fixed output buffer whose contents go to
 * the sink. State keeps the liblzma stream, the header bytes gathered so far and that buffer.
 * m_started and m_finished set the stage each Feed call begins in, and m_produced is checked
 * against the declared size on every pass.
 */
#include "zip/LzmaStream.h"

#include "zip/ZipFormat.h"

#include <lzma.h>

#include <algorithm>

namespace {

constexpr std::size_t kOutputChunk = 256 * 1024;
// The 2-byte encoder version and the 2-byte properties size that come before the properties.
constexpr std::size_t kVersionAndSize = 4;
constexpr std::size_t kLzmaPropertiesSize = 5;

} // namespace

struct LzmaStream::State {
    lzma_stream stream = LZMA_STREAM_INIT;
    bool initialised = false;
    std::vector<uint8_t> header; // gathered until it is complete
    std::vector<uint8_t> out;
};

LzmaStream::LzmaStream(uint64_t declaredSize) : m_state(std::make_unique<State>()), m_declared(declaredSize)
{
    // Allocated once and reused by every pass of Feed, so memory stays one chunk whatever the
    // member's size.
    m_state->out.resize(kOutputChunk);
}

LzmaStream::~LzmaStream()
{
    // Only a stream that Start set up is ended, since Start may fail or never run.
    if (m_state->initialised)
        lzma_end(&m_state->stream);
}

InflateStatus LzmaStream::TakeHeader(const uint8_t*& in, std::size_t& size, bool last)
{
    std::vector<uint8_t>& header = m_state->header;
    auto take = [&](std::size_t wanted) {
        // Copies only the bytes the header still lacks: with wanted 4, 1 byte held and 10 offered,
        // n = 3. The inner min gives 0 instead of wrapping when a later call passes 4 while the
        // header already holds more.
        const std::size_t n = std::min(size, wanted - std::min(wanted, header.size()));
        header.insert(header.end(), in, in + n);
        in += n;
        size -= n;
        return header.size() >= wanted;
    };
    // An incomplete header on a non-last chunk returns kOk with m_started still false, so Feed
    // returns and waits for the next chunk.
    if (!take(kVersionAndSize))
        return last ? InflateStatus::kTruncated : InflateStatus::kOk;
    // Bytes 2 and 3 of the header, little-endian.
    const std::size_t propertiesSize = zipformat::GetLE16(header.data() + 2);
    if (propertiesSize != kLzmaPropertiesSize)
        return InflateStatus::kBadData;
    if (!take(kVersionAndSize + propertiesSize))
        return last ? InflateStatus::kTruncated : InflateStatus::kOk;
    // `in` and `size` now point past the header, so Feed decodes the rest of this same chunk.
    return Start();
}

InflateStatus LzmaStream::Start()
{
    const uint8_t* properties = m_state->header.data() + kVersionAndSize;
    unsigned bits = properties[0];
    // The byte packs (pb * 5 + lp) * 9 + lc, so 225 and above cannot be valid; for example 93
    // gives lc 3, lp 0, pb 2.
    if (bits >= 9 * 5 * 5)
        return InflateStatus::kBadData;
    lzma_options_lzma options{};
    options.lc = bits % 9;
    bits /= 9;
    options.lp = bits % 5;
    options.pb = bits / 5;
    // Matches never reach further back than the output so far, so a
    // dictionary of the declared size is enough whatever the encoder chose.
    const uint64_t wanted = zipformat::GetLE32(properties + 1);
    const uint64_t enough = std::max<uint64_t>(m_declared, LZMA_DICT_SIZE_MIN);
    // The smaller of the encoder's size and the declared size, never below the library minimum: a
    // 1 MiB member whose header asks for 8 MiB gets 1 MiB. The result always fits 32 bits, because
    // `wanted` came from 32 bits.
    options.dict_size = static_cast<uint32_t>(std::max<uint64_t>(std::min(wanted, enough), LZMA_DICT_SIZE_MIN));
    // This filter takes an end marker or none, and gets the known size split into 32-bit halves
    // below.
    options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    options.ext_size_low = static_cast<uint32_t>(m_declared);
    options.ext_size_high = static_cast<uint32_t>(m_declared >> 32);
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    // Checked before anything is allocated; a too-large request is kUnsupported, since the stream
    // itself may be valid.
    if (lzma_raw_decoder_memusage(filters) > kMemoryLimit)
        return InflateStatus::kUnsupported;
    const lzma_ret rc = lzma_raw_decoder(&m_state->stream, filters);
    if (rc == LZMA_OPTIONS_ERROR)
        return InflateStatus::kUnsupported;
    if (rc != LZMA_OK)
        return InflateStatus::kBadData;
    m_state->initialised = true;
    m_started = true;
    return InflateStatus::kOk;
}

InflateStatus LzmaStream::Feed(const uint8_t* in, std::size_t size, bool last, const Sink& sink)
{
    if (m_finished)
        return InflateStatus::kOk; // bytes after the end of the stream are ignored
    if (!m_started) {
        const InflateStatus header = TakeHeader(in, size, last);
        if (header != InflateStatus::kOk || !m_started)
            return header;
    }
    lzma_stream& stream = m_state->stream;
    stream.next_in = in;
    stream.avail_in = size;
    for (;;) {
        // With the size given the decoder stops there by itself; the window
        // still keeps one call's output to one chunk.
        const uint64_t left = m_declared - m_produced;
        // When fewer than a chunk's bytes remain, the window is one byte larger than what is left,
        // so a stream that runs past the declared size shows it: 10 left gives a window of 11, and
        // 11 produced is kLonger.
        const std::size_t window =
            left < m_state->out.size() ? static_cast<std::size_t>(left) + 1 : m_state->out.size();
        stream.next_out = m_state->out.data();
        stream.avail_out = window;
        // LZMA_FINISH on the last chunk makes the decoder report missing input instead of waiting
        // for more.
        const lzma_ret rc = lzma_code(&stream, last ? LZMA_FINISH : LZMA_RUN);
        const std::size_t produced = window - stream.avail_out;
        if (m_produced + produced > m_declared)
            return InflateStatus::kLonger;
        m_produced += produced;
        if (produced > 0 && !sink(m_state->out.data(), produced))
            return InflateStatus::kBadData;
        if (rc == LZMA_STREAM_END) {
            m_finished = true;
            // An end reached before the declared size is kShorter.
            return m_produced == m_declared ? InflateStatus::kOk : InflateStatus::kShorter;
        }
        if (rc == LZMA_MEMLIMIT_ERROR || rc == LZMA_MEM_ERROR || rc == LZMA_OPTIONS_ERROR)
            return InflateStatus::kUnsupported;
        // No progress was possible with these buffers: on the last chunk that is truncation,
        // otherwise more input is needed.
        if (rc == LZMA_BUF_ERROR)
            return last ? InflateStatus::kTruncated : InflateStatus::kOk;
        if (rc != LZMA_OK)
            return InflateStatus::kBadData;
        // All input is taken and room is left, so the decoder wants more input; a full window
        // loops again to drain its output.
        if (stream.avail_in == 0 && stream.avail_out != 0)
            break; // needs more input
    }
    // Reached only without a stream end, so a last chunk means the stream was cut off.
    return last ? InflateStatus::kTruncated : InflateStatus::kOk;
}
