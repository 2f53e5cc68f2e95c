/*
 * Picks a member's chunked decoder from its Zip method number, built with the member's declared
 * plain size; HasStreamDecoder lists the same three methods, so the two must change together.
 */
#include "zip/StreamDecoder.h"

#include "zip/Bzip2Stream.h"
#include "zip/Inflate.h"
#include "zip/LzmaStream.h"
#include "zip/ZipFormat.h"

std::unique_ptr<StreamDecoder> MakeStreamDecoder(uint16_t method, uint64_t declaredSize)
{
    switch (method) {
    case zipformat::kMethodDeflated:
        return std::make_unique<InflateStream>(declaredSize);
    case zipformat::kMethodBzip2:
        return std::make_unique<Bzip2Stream>(declaredSize);
    case zipformat::kMethodLzma:
        return std::make_unique<LzmaStream>(declaredSize);
    default:
        // Stored data and any unknown method get nullptr, so callers must check before feeding.
        return nullptr;
    }
}

bool HasStreamDecoder(uint16_t method)
{
    return method == zipformat::kMethodDeflated || method == zipformat::kMethodBzip2 ||
           method == zipformat::kMethodLzma;
}
