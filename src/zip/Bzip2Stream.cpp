#include "zip/Bzip2Stream.h"

#include <bzlib.h>

#include <climits>

namespace {

constexpr std::size_t kOutputChunk = 256 * 1024;

} // namespace

struct Bzip2Stream::State {
    bz_stream stream{};
    bool initialised = false;
    std::vector<uint8_t> out;
};

Bzip2Stream::Bzip2Stream(uint64_t declaredSize) : m_state(std::make_unique<State>()), m_declared(declaredSize)
{
    // Not the "small" mode: it halves the memory (at most about 3.6 MB
    // either way) but decodes at half the speed.
    m_state->initialised = BZ2_bzDecompressInit(&m_state->stream, 0, 0) == BZ_OK;
    m_state->out.resize(kOutputChunk);
}

Bzip2Stream::~Bzip2Stream()
{
    if (m_state->initialised)
        BZ2_bzDecompressEnd(&m_state->stream);
}

InflateStatus Bzip2Stream::Feed(const uint8_t* in, std::size_t size, bool last, const Sink& sink)
{
    if (!m_state->initialised || size > UINT_MAX)
        return InflateStatus::kBadData;
    if (m_finished)
        return InflateStatus::kOk; // bytes after the end of the stream are ignored
    bz_stream& bz = m_state->stream;
    bz.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(in));
    bz.avail_in = static_cast<unsigned>(size);
    for (;;) {
        // Never ask for more than one byte past the declared size, so a bomb
        // stops after at most one chunk.
        const uint64_t left = m_declared - m_produced;
        const std::size_t window =
            left < m_state->out.size() ? static_cast<std::size_t>(left) + 1 : m_state->out.size();
        bz.next_out = reinterpret_cast<char*>(m_state->out.data());
        bz.avail_out = static_cast<unsigned>(window);
        const unsigned before = bz.avail_in;
        const int rc = BZ2_bzDecompress(&bz);
        const std::size_t produced = window - bz.avail_out;
        if (m_produced + produced > m_declared)
            return InflateStatus::kLonger;
        m_produced += produced;
        if (produced > 0 && !sink(m_state->out.data(), produced))
            return InflateStatus::kBadData;
        if (rc == BZ_STREAM_END) {
            m_finished = true;
            return m_produced == m_declared ? InflateStatus::kOk : InflateStatus::kShorter;
        }
        if (rc != BZ_OK)
            return InflateStatus::kBadData;
        if (bz.avail_in == 0 && bz.avail_out != 0)
            break; // needs more input
        if (produced == 0 && bz.avail_in == before)
            return InflateStatus::kBadData; // no progress at all
    }
    return last ? InflateStatus::kTruncated : InflateStatus::kOk;
}
