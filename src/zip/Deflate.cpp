#include "zip/Deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstring>

struct WholeDeflater::State {
    libdeflate_compressor* compressors[13] = {};
    ~State()
    {
        for (libdeflate_compressor* compressor : compressors) {
            if (compressor != nullptr)
                libdeflate_free_compressor(compressor);
        }
    }
};

WholeDeflater::WholeDeflater() : m_state(std::make_unique<State>()) {}
WholeDeflater::~WholeDeflater() = default;

bool WholeDeflater::Compress(int level, const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    if (level < 1 || level > 12 || size == 0)
        return false;
    libdeflate_compressor*& compressor = m_state->compressors[level];
    if (compressor == nullptr)
        compressor = libdeflate_alloc_compressor(level);
    if (compressor == nullptr)
        return false;
    // Only a result smaller than the input is worth keeping.
    out.resize(size);
    const size_t produced = libdeflate_deflate_compress(compressor, data, size, out.data(), size - 1);
    if (produced == 0) {
        out.clear();
        return false;
    }
    out.resize(produced);
    return true;
}

struct ChunkDeflater::State {
    libdeflate_compressor* compressors[13] = {};
    z_stream inflater{};
    bool inflaterReady = false;
    std::vector<uint8_t> scratch;
    ~State()
    {
        for (libdeflate_compressor* compressor : compressors) {
            if (compressor != nullptr)
                libdeflate_free_compressor(compressor);
        }
        if (inflaterReady)
            inflateEnd(&inflater);
    }
};

ChunkDeflater::ChunkDeflater() : m_state(std::make_unique<State>()) {}
ChunkDeflater::~ChunkDeflater() = default;

namespace {

// Bit positions (from the start of `data`) where the last block of a
// complete raw deflate stream begins and where the stream ends. Found by
// decoding it block by block.
bool FindLastBlock(z_stream& inflater, std::vector<uint8_t>& scratch, const uint8_t* data,
                   size_t size, uint64_t& lastBlockBit, uint64_t& endBit)
{
    if (inflateReset(&inflater) != Z_OK)
        return false;
    scratch.resize(1 << 16);
    inflater.next_in = const_cast<Bytef*>(data);
    inflater.avail_in = uInt(size);
    lastBlockBit = 0;
    for (;;) {
        inflater.next_out = scratch.data();
        inflater.avail_out = uInt(scratch.size());
        const int result = inflate(&inflater, Z_BLOCK);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
            return false;
        // Stopped right after a block's end: the next block starts here, or,
        // after the last block, the stream ends here.
        if ((inflater.data_type & 128) != 0) {
            const uint64_t bit = uint64_t(inflater.total_in) * 8 - uint64_t(inflater.data_type & 7);
            if ((inflater.data_type & 64) != 0) {
                endBit = bit;
                return true;
            }
            lastBlockBit = bit;
        }
        if (result == Z_STREAM_END || (result == Z_BUF_ERROR && inflater.avail_in == 0))
            return false;
    }
}

} // namespace

bool ChunkDeflater::Compress(int level, const uint8_t* data, size_t size, bool last,
                             std::vector<uint8_t>& out)
{
    State& s = *m_state;
    if (level < 1 || level > 12)
        return false;
    libdeflate_compressor*& compressor = s.compressors[level];
    if (compressor == nullptr)
        compressor = libdeflate_alloc_compressor(level);
    if (compressor == nullptr)
        return false;
    out.resize(libdeflate_deflate_compress_bound(compressor, size) + 8);
    const size_t produced = libdeflate_deflate_compress(compressor, data, size, out.data(), out.size());
    if (produced == 0)
        return false;
    out.resize(produced);
    if (last)
        return true;
    if (!s.inflaterReady) {
        std::memset(&s.inflater, 0, sizeof s.inflater);
        if (inflateInit2(&s.inflater, -15) != Z_OK)
            return false;
        s.inflaterReady = true;
    }
    uint64_t lastBlockBit = 0;
    uint64_t endBit = 0;
    if (!FindLastBlock(s.inflater, s.scratch, out.data(), out.size(), lastBlockBit, endBit))
        return false;
    // Not the end of the member: clear the final-block mark ...
    out[size_t(lastBlockBit / 8)] &= uint8_t(~(1u << (lastBlockBit % 8)));
    // ... and add an empty stored block (header bits 000, then to the byte
    // boundary, LEN 0000, NLEN FFFF). The bits after the end are zero, so the
    // header is already there when three of them remain in the last byte.
    const uint64_t freeBits = uint64_t(out.size()) * 8 - endBit;
    if (freeBits < 3)
        out.push_back(0);
    const uint8_t stored[4] = {0x00, 0x00, 0xFF, 0xFF};
    out.insert(out.end(), stored, stored + 4);
    return true;
}

bool LooksIncompressible(const uint8_t* data, size_t size)
{
    if (size < 64)
        return false;
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
    if (compressor == nullptr)
        return false;
    std::vector<uint8_t> out(size);
    const size_t produced = libdeflate_deflate_compress(compressor, data, size, out.data(), size);
    libdeflate_free_compressor(compressor);
    return produced == 0 || produced >= size - size / 33;
}

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size)
{
    return libdeflate_crc32(crc, data, size);
}

uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB)
{
    return uint32_t(crc32_combine64(crcA, crcB, z_off64_t(lengthB)));
}
