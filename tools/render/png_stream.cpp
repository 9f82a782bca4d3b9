// SPDX-License-Identifier: MIT
#include "tools/render/png_stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "tools/render/png_format.h"

namespace {

// Room before a part's compressed bytes: its chunk's length and type, and
// for the first part the zlib header.
constexpr size_t PartRoom = ChunkLengthAndType + 2;

// Enough parts in flight that every worker has one to compress while the
// finished ones wait for an earlier one to be written.
constexpr size_t PartsPerWorker = 2;

constexpr const char* OutOfMemory = "not enough memory to compress the image";

// Every part but the last holds at least PartBytes less a row, so a part's
// dictionary is always in the one before it. (Smaller parts, as tests make
// them, give a shorter dictionary: the same image, less well compressed.)
static_assert(PartBytes / 2 >= DeflateWindow);

}  // namespace

PngStream::PngStream(PngFile& output, uint32_t imageWidth, uint32_t imageHeight, unsigned threads,
                     size_t partBytes)
    : file(output),
      width(imageWidth),
      height(imageHeight),
      rowBytes(1 + size_t{imageWidth} * 3),
      rowsPerPart(static_cast<uint32_t>(std::max<size_t>(1, partBytes / rowBytes))) {
    // Three at least: one taking rows, the one before it for its
    // dictionary, and one being written. Made before any worker starts, so
    // that running out of memory here leaves no thread to stop.
    parts.resize(size_t{threads} * PartsPerWorker + 3);
    workers.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        try {
            workers.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // Go on with the workers that did start, or with none.
            break;
        }
    }
}

PngStream::~PngStream() {
    {
        const std::lock_guard lock(mutex);
        stopping = true;
    }
    queued.notify_all();
    for (std::thread& worker : workers) worker.join();
}

bool PngStream::Start(std::string& message) {
    const std::array<uint8_t, PngFileStartSize> start = PngFileStart(width, height);
    if (!file.Append(start.data(), start.size(), error)) failed = true;
    message = error;
    return !failed;
}

// Called from the frame's display surface, through which nothing may throw:
// a failure stops the image instead.
void PngStream::AddRow(const uint32_t* pixels) {
    if (failed || rowsAdded >= height) return;
    try {
        TakeRow(pixels);
    } catch (const std::bad_alloc&) {
        Fail(OutOfMemory);
    }
}

void PngStream::TakeRow(const uint32_t* pixels) {
    Part& part = Filling();
    part.pixels.resize(size_t{rowsPerPart} * width);
    std::memcpy(part.pixels.data() + size_t{rowsInPart} * width, pixels, sizeof(uint32_t) * width);
    ++rowsAdded;
    ++rowsInPart;
    if (rowsAdded == height || rowsInPart == rowsPerPart) Submit();
}

void PngStream::Submit() {
    Part& part = Filling();
    part.rows = rowsInPart;
    part.previous = filled > 0 ? &parts[(filled - 1) % parts.size()] : nullptr;
    part.last = rowsAdded == height;
    rowsInPart = 0;
    if (workers.empty()) {
        part.state = Compress(part, ownScratch) ? PartState::Compressed : PartState::Broken;
    } else {
        {
            const std::lock_guard lock(mutex);
            part.state = PartState::Queued;
            queue.push_back(&part);
        }
        queued.notify_one();
    }
    ++filled;
    WriteReady(false);
    // The next part's place must be free before it takes rows, and the part
    // before it, which a worker may still be reading for its dictionary.
    while (!failed && filled - written >= parts.size() - 1) WriteReady(true);
}

// The filtering is done here rather than as the rows come, so that the
// frame's thread only copies them. The dictionary is the filtered end of the
// part before: the sub filter looks at one row only, so filtering that
// part's last rows again gives exactly the bytes that end it.
bool PngStream::Compress(Part& part, Scratch& scratch) const {
    try {
        scratch.input.resize(size_t{part.rows} * rowBytes);
        SubFilterRows(part.pixels.data(), width, part.rows, scratch.input.data());
        size_t dictionarySize = 0;
        if (part.previous != nullptr) {
            const Part& previous = *part.previous;
            const auto rows = static_cast<uint32_t>(
                std::min<size_t>(previous.rows, (DeflateWindow + rowBytes - 1) / rowBytes));
            scratch.dictionary.resize(size_t{rows} * rowBytes);
            SubFilterRows(previous.pixels.data() + size_t{previous.rows - rows} * width, width,
                          rows, scratch.dictionary.data());
            dictionarySize = std::min(scratch.dictionary.size(), DeflateWindow);
        }
        part.inputSize = scratch.input.size();
        return scratch.compressor.Compress(
            scratch.dictionary.data() + scratch.dictionary.size() - dictionarySize, dictionarySize,
            scratch.input.data(), scratch.input.size(), part.last, PartRoom, part.output);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void PngStream::Work() {
    Scratch scratch;
    for (;;) {
        Part* part = nullptr;
        {
            std::unique_lock lock(mutex);
            queued.wait(lock, [this] { return stopping || !queue.empty(); });
            if (stopping) return;
            part = queue.front();
            queue.pop_front();
        }
        const bool done = Compress(*part, scratch);
        {
            const std::lock_guard lock(mutex);
            part->state = done ? PartState::Compressed : PartState::Broken;
        }
        compressed.notify_one();
    }
}

void PngStream::WriteReady(bool wait) {
    while (!failed && written < filled) {
        Part& part = parts[written % parts.size()];
        {
            std::unique_lock lock(mutex);
            if (wait) compressed.wait(lock, [&part] { return part.state != PartState::Queued; });
            if (part.state == PartState::Queued) return;
        }
        wait = false;
        if (part.state == PartState::Broken) {
            Fail(OutOfMemory);
            return;
        }
        WritePart(part);
        part.state = PartState::Free;
        ++written;
    }
}

// One IDAT chunk around the part, framed in the room left before it: the
// first carries the zlib header, the last the Adler-32 of all the rows. The
// CRCs and checksums computed by the workers are joined, not recomputed.
void PngStream::WritePart(Part& part) {
    CompressedPart& out = part.output;
    const bool first = written == 0;
    const size_t compressedSize = out.bytes.size() - out.start;
    const size_t header = first ? 2 : 0;
    const size_t trailer = part.last ? 4 : 0;
    uint8_t* chunk = out.bytes.data() + out.start - header - ChunkLengthAndType;
    StoreBigEndian(static_cast<uint32_t>(header + compressedSize + trailer), chunk);
    std::memcpy(chunk + 4, "IDAT", 4);
    if (first) {
        const std::array<uint8_t, 2> zlibHeader = ZlibHeader(level);
        std::memcpy(chunk + ChunkLengthAndType, zlibHeader.data(), zlibHeader.size());
    }
    uLong crc = crc32(0, chunk + 4, static_cast<uInt>(4 + header));
    crc = crc32_combine(crc, out.crc, static_cast<z_off_t>(compressedSize));
    adler = static_cast<uint32_t>(
        adler32_combine(adler, out.adler, static_cast<z_off_t>(part.inputSize)));
    const size_t begin = static_cast<size_t>(chunk - out.bytes.data());
    uint8_t tail[8];
    if (part.last) {
        StoreBigEndian(adler, tail);
        crc = crc32(crc, tail, 4);
    }
    StoreBigEndian(static_cast<uint32_t>(crc), tail + trailer);
    out.bytes.insert(out.bytes.end(), tail, tail + trailer + ChunkCrcSize);
    if (!file.Append(out.bytes.data() + begin, out.bytes.size() - begin, error)) failed = true;
}

void PngStream::Fail(const std::string& message) {
    if (failed) return;
    failed = true;
    error = message;
    file.Discard();
}

bool PngStream::Finish(std::string& message) {
    if (!failed && rowsAdded != height) Fail("the image is missing rows");
    while (!failed && written < filled) WriteReady(true);
    if (!failed) {
        const std::array<uint8_t, PngFileEndSize> end = PngFileEnd();
        if (!file.Append(end.data(), end.size(), error) || !file.Commit(error)) failed = true;
    }
    message = error;
    return !failed;
}
