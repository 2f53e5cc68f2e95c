#pragma once
// A member's compressed data decoded chunk by chunk, whatever its method
// (deflate, BZip2, LZMA): the reader feeds the chunks in order and receives
// the plain bytes through a sink. Every decoder stops at the declared size:
// data that would produce more is refused, never expanded, so a small
// member cannot fill the memory or the disk.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// Outcome of decoding (the name stays from deflate, the first method).
enum class InflateStatus {
    kOk,          // so far sound; after the last input, exactly the declared size
    kLonger,      // the data would produce more than the declared size
    kShorter,     // the stream ended before the declared size
    kBadData,     // not a valid stream of its method
    kTruncated,   // the input ended in the middle of the stream
    kUnsupported, // valid, but with settings this program does not decode
};

class StreamDecoder {
public:
    // Receives each piece of output, in order. False stops the decoding.
    using Sink = std::function<bool(const uint8_t* data, std::size_t size)>;

    virtual ~StreamDecoder() = default;
    // Feeds the next piece of input. `last` marks the final piece. Returns
    // kOk while the stream is sound (and, after the last piece, complete).
    // A false from the sink ends with kBadData.
    virtual InflateStatus Feed(const uint8_t* in, std::size_t size, bool last, const Sink& sink) = 0;
    // The stream's end was reached.
    virtual bool Finished() const = 0;
};

// The decoder of Zip compression method `method` (8 deflate, 12 BZip2, 14
// LZMA) for a member of `declaredSize` plain bytes; nullptr for any other
// method (stored data needs none).
std::unique_ptr<StreamDecoder> MakeStreamDecoder(uint16_t method, uint64_t declaredSize);

// Whether MakeStreamDecoder has a decoder for `method`.
bool HasStreamDecoder(uint16_t method);
