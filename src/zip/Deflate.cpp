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
    z_stream stream{};
    int level = -1;
    ~State()
    {
        if (level >= 0)
            deflateEnd(&stream);
    }
};

ChunkDeflater::ChunkDeflater() : m_state(std::make_unique<State>()) {}
ChunkDeflater::~ChunkDeflater() = default;

bool ChunkDeflater::Compress(int level, const uint8_t* dictionary, size_t dictionarySize,
                             const uint8_t* data, size_t size, bool last, std::vector<uint8_t>& out)
{
    State& s = *m_state;
    if (s.level != level) {
        if (s.level >= 0)
            deflateEnd(&s.stream);
        s.level = -1;
        std::memset(&s.stream, 0, sizeof s.stream);
        if (deflateInit2(&s.stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return false;
        s.level = level;
    } else if (deflateReset(&s.stream) != Z_OK) {
        return false;
    }
    if (dictionarySize > 0 &&
        deflateSetDictionary(&s.stream, dictionary, uInt(dictionarySize)) != Z_OK)
        return false;
    out.resize(deflateBound(&s.stream, uLong(size)) + 16);
    s.stream.next_in = const_cast<Bytef*>(data);
    s.stream.avail_in = uInt(size);
    s.stream.next_out = out.data();
    s.stream.avail_out = uInt(out.size());
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    const int result = deflate(&s.stream, flush);
    if ((last && result != Z_STREAM_END) || (!last && result != Z_OK) || s.stream.avail_in != 0)
        return false;
    out.resize(out.size() - s.stream.avail_out);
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
