// SPDX-License-Identifier: MIT
#include "tools/render/part_compressor.h"

#include <algorithm>
#include <climits>
#include <new>

PartCompressor::~PartCompressor() {
    if (ready) deflateEnd(&stream);
}

bool PartCompressor::Compress(const uint8_t* dictionary, size_t dictionarySize,
                              const uint8_t* input, size_t size, bool last, size_t room,
                              CompressedPart& out) {
    // Raw deflate (negative window bits): the zlib wrapper is the joiner's.
    if (!ready) {
        if (deflateInit2(&stream, CompressionLevel, Z_DEFLATED, -15, 8, CompressionStrategy) !=
            Z_OK) {
            return false;
        }
        ready = true;
    } else if (deflateReset(&stream) != Z_OK) {
        return false;
    }
    if (dictionarySize > 0 &&
        deflateSetDictionary(&stream, dictionary, static_cast<uInt>(dictionarySize)) != Z_OK) {
        return false;
    }
    // The bound, plus the empty stored block of the flush and some slack.
    const size_t bound = deflateBound(&stream, static_cast<uLong>(size)) + 16;
    out.start = room;
    try {
        out.bytes.resize(room + bound);
    } catch (const std::bad_alloc&) {
        return false;
    }
    stream.next_in = const_cast<Bytef*>(input);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out.bytes.data() + room;
    stream.avail_out = static_cast<uInt>(std::min<size_t>(bound, UINT_MAX));
    const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    const bool done = last ? result == Z_STREAM_END
                           : result == Z_OK && stream.avail_in == 0 && stream.avail_out > 0;
    if (!done) return false;
    out.bytes.resize(room + (bound - stream.avail_out));
    const size_t compressed = out.bytes.size() - room;
    out.crc =
        static_cast<uint32_t>(crc32(0, out.bytes.data() + room, static_cast<uInt>(compressed)));
    out.adler = static_cast<uint32_t>(adler32(1, input, static_cast<uInt>(size)));
    return true;
}
