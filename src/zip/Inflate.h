#pragma once
// Raw deflate decoding for the Zip reader. Two forms: InflateBuffer decodes a
// whole member held in memory (libdeflate, fastest), InflateStream decodes a
// large member chunk by chunk (zlib) with bounded memory. Both stop at the
// declared size: a stream that would produce more is refused, never expanded.

#include "zip/StreamDecoder.h"

// Decodes `in` into `out`, which holds exactly `declaredSize` bytes.
InflateStatus InflateBuffer(const uint8_t* in, std::size_t inSize, uint8_t* out,
                            std::size_t declaredSize);

class InflateStream : public StreamDecoder {
public:
    explicit InflateStream(uint64_t declaredSize);
    ~InflateStream() override;
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;

    InflateStatus Feed(const uint8_t* in, std::size_t size, bool last, const Sink& sink) override;
    bool Finished() const override { return m_finished; }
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
