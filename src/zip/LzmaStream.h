#pragma once
// LZMA decoding (Zip method 14) through liblzma. The member's data starts
// with a small header: the encoder's version (2 bytes), the size of the
// properties (2 bytes, 5 for LZMA) and the properties (literal and position
// bits, dictionary size); a raw LZMA stream follows, with or without an end
// marker (general-purpose bit 1 says which; both are taken). Decoding stops
// at the declared size, and a dictionary is never larger than that size
// needs, so the memory a member can ask for is bounded.

#include "zip/StreamDecoder.h"

#include <vector>

class LzmaStream : public StreamDecoder {
public:
    explicit LzmaStream(uint64_t declaredSize);
    ~LzmaStream() override;
    LzmaStream(const LzmaStream&) = delete;
    LzmaStream& operator=(const LzmaStream&) = delete;

    InflateStatus Feed(const uint8_t* in, std::size_t size, bool last, const Sink& sink) override;
    bool Finished() const override { return m_finished; }

    // Most memory one member's decoder may take.
    static constexpr uint64_t kMemoryLimit = 512ull * 1024 * 1024;

private:
    InflateStatus TakeHeader(const uint8_t*& in, std::size_t& size, bool last);
    InflateStatus Start();

    struct State;
    std::unique_ptr<State> m_state;
    uint64_t m_declared;
    uint64_t m_produced = 0;
    bool m_started = false;
    bool m_finished = false;
};
