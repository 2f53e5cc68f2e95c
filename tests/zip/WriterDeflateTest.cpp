/*
 * Checks the writer's deflaters against zlib. ChunkDeflater output, written piece by piece, must
 * join into one raw deflate stream that inflates back to the input. Chunk CRCs joined with
 * Crc32Combine must equal the CRC of the whole input. A stream left open is closed with
 * kDeflateEmptyFinalBlock, and WholeDeflater reports false when deflating does not shrink its
 * input.
 */
#include "WriterTestSupport.h"

#include "zip/Deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

using namespace writertest;

namespace {

// Inflates raw deflate (window bits -15, so no zlib header) through a 64 KiB buffer until inflate
// stops returning Z_OK. complete is set only when the stream ended with no input bytes left after
// it.
std::string InflateRaw(const std::vector<uint8_t>& stream, bool& complete)
{
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    std::string out;
    char buffer[65536];
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        result = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    complete = result == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return out;
}

} // namespace

TEST(WriterDeflateTest, ChunksJoinIntoOneStream)
{
    const std::string inputs[] = {TextContents(1200000, 4), RandomContents(300000, 5),
                                  TextContents(100, 6) + RandomContents(300000, 7)};
    for (const std::string& input : inputs) {
        for (int level : {1, 6, 9}) {
            for (size_t chunk : {size_t(4000), size_t(65536), size_t(1 << 20)}) {
                // Caps the number of chunks at 400. For example, 1200000 bytes in 4000-byte chunks
                // is 300, so that case runs.
                if (input.size() / chunk > 400)
                    continue;
                ChunkDeflater deflater;
                std::vector<uint8_t> stream, part;
                uint32_t crc = 0;
                for (size_t offset = 0; offset < input.size(); offset += chunk) {
                    const size_t size = std::min(chunk, input.size() - offset);
                    const auto* data = reinterpret_cast<const uint8_t*>(input.data() + offset);
                    // Only the last chunk is flagged final, so only the last call may end the
                    // stream. Each call's part is appended to stream.
                    ASSERT_TRUE(deflater.Compress(level, data, size, offset + size == input.size(), part));
                    stream.insert(stream.end(), part.begin(), part.end());
                    // Joins the running CRC with this chunk's CRC over its size. Starting from 0
                    // matches the CRC of no data.
                    crc = Crc32Combine(crc, Crc32(0, data, size), size);
                }
                bool complete = false;
                const std::string inflated = InflateRaw(stream, complete);
                EXPECT_TRUE(input == inflated) << "input " << input.size() << " level " << level
                                               << " chunk " << chunk << " inflated " << inflated.size();
                EXPECT_TRUE(complete);
                EXPECT_EQ(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(input.data()), uInt(input.size()))), crc);
            }
        }
    }
}

TEST(WriterDeflateTest, StreamCutShortEndsWithTheEmptyFinalBlock)
{
    const std::string input = TextContents(300000, 8);
    ChunkDeflater deflater;
    std::vector<uint8_t> stream;
    ASSERT_TRUE(deflater.Compress(6, reinterpret_cast<const uint8_t*>(input.data()), input.size(), false, stream));
    // Compressed with final set to false, the stream has no last block until
    // kDeflateEmptyFinalBlock is appended; inflate must then reach its end.
    stream.insert(stream.end(), std::begin(kDeflateEmptyFinalBlock), std::end(kDeflateEmptyFinalBlock));
    bool complete = false;
    EXPECT_TRUE(input == InflateRaw(stream, complete));
    EXPECT_TRUE(complete);
}

TEST(WriterDeflateTest, WholeBufferIsStoredWhenItDoesNotShrink)
{
    WholeDeflater deflater;
    std::vector<uint8_t> out;
    const std::string random = RandomContents(100000, 9);
    // Random bytes do not shrink, so Compress returns false. Text does shrink, and comes out under
    // half its size.
    EXPECT_FALSE(deflater.Compress(6, reinterpret_cast<const uint8_t*>(random.data()), random.size(), out));
    const std::string text = TextContents(100000, 9);
    EXPECT_TRUE(deflater.Compress(6, reinterpret_cast<const uint8_t*>(text.data()), text.size(), out));
    EXPECT_LT(out.size(), text.size() / 2);
    EXPECT_TRUE(LooksIncompressible(reinterpret_cast<const uint8_t*>(random.data()), random.size()));
    EXPECT_FALSE(LooksIncompressible(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}
