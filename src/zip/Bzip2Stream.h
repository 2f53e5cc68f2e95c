#pragma once
// BZip2 decoding (Zip method 12) through libbz2: one bzip2 stream, decoded
// chunk by chunk and stopped at the declared size.

#include "zip/StreamDecoder.h"

#include <vector>

class Bzip2Stream : public StreamDecoder {
public:
    explicit Bzip2Stream(uint64_t declaredSize);
    ~Bzip2Stream() override;
    Bzip2Stream(const Bzip2Stream&) = delete;
    Bzip2Stream& operator=(const Bzip2Stream&) = delete;

    InflateStatus Feed(const uint8_t* in, std::size_t size, bool last, const Sink& sink) override;
    bool Finished() const override { return m_finished; }

private:
    struct State;
    std::unique_ptr<State> m_state;
    uint64_t m_declared;
    uint64_t m_produced = 0;
    bool m_finished = false;
};
