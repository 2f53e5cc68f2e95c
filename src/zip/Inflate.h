#pragma once
// Raw deflate decoding for the Zip reader. Two forms: InflateBuffer decodes a
// whole member held in memory (libdeflate, fastest), InflateStream decodes a
// large member chunk by chunk (zlib) with bounded memory. Both stop at the
// declared size: a stream that would produce more is refused, never expanded.

#include <cstddef>
#include <cstdint>
#include <functional>

enum class InflateStatus {
    kOk,        // exactly the declared size was produced and the stream ended
    kLonger,    // the data would produce more than the declared size
    kShorter,   // the stream ended before the declared size
    kBadData,   // not a valid deflate stream
    kTruncated, // the input ended in the middle of the stream
};

// Decodes `in` into `out`, which holds exactly `declaredSize` bytes.
InflateStatus InflateBuffer(const uint8_t* in, std::size_t inSize, uint8_t* out,
                            std::size_t declaredSize);

class InflateStream {
public:
    // Receives each piece of output, in order. False stops the decoding.
    using Sink = std::function<bool(const uint8_t* data, std::size_t size)>;

    explicit InflateStream(uint64_t declaredSize);
    ~InflateStream();
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;

    // Feeds the next piece of input. `last` marks the final piece. Returns
    // kOk while the stream is sound (and, after the last piece, complete).
    // A false from the sink ends with kBadData and SinkFailed() set.
    InflateStatus Feed(const uint8_t* in, std::size_t size, bool last, const Sink& sink);
    bool Finished() const { return m_finished; }
    bool SinkFailed() const { return m_sinkFailed; }
    uint64_t Produced() const { return m_produced; }

private:
    struct State;
    State* m_state;
    uint64_t m_declared;
    uint64_t m_produced = 0;
    bool m_finished = false;
    bool m_sinkFailed = false;
};
