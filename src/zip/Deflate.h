#pragma once
// Deflate for the writer, kept behind two small classes so the Zip code never
// calls a compression library itself.
//
// WholeDeflater compresses a whole member held in memory. ChunkDeflater
// compresses a large member in independent chunks that join into one deflate
// stream: every chunk but the last has the final-block mark of its last block
// cleared and ends on a byte boundary with an empty stored block, as a sync
// flush would. Chunks can so be compressed on several threads at once and
// written in order. One instance of each per thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class WholeDeflater {
public:
    WholeDeflater();
    ~WholeDeflater();
    WholeDeflater(const WholeDeflater&) = delete;
    WholeDeflater& operator=(const WholeDeflater&) = delete;

    // Raw deflate of `data` at `level` (1 ... 9) into `out`. False when the
    // result would not be smaller than the input (store it instead) or the
    // compressor cannot be had.
    bool Compress(int level, const uint8_t* data, size_t size, std::vector<uint8_t>& out);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

class ChunkDeflater {
public:
    ChunkDeflater();
    ~ChunkDeflater();
    ChunkDeflater(const ChunkDeflater&) = delete;
    ChunkDeflater& operator=(const ChunkDeflater&) = delete;

    // Compresses one chunk; `last` ends the stream. False only when the
    // compressor fails (out of memory).
    bool Compress(int level, const uint8_t* data, size_t size, bool last, std::vector<uint8_t>& out);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Two bytes that end a stream whose chunks so far ended on a byte boundary:
// an empty final block.
inline constexpr uint8_t kDeflateEmptyFinalBlock[2] = {0x03, 0x00};

// Rough test of whether data compresses at all: true when deflating `size`
// bytes at the fastest level saves less than 3%.
bool LooksIncompressible(const uint8_t* data, size_t size);

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size);
// The CRC of A followed by B from the CRCs of both and B's length.
uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB);
