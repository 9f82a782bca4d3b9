// SPDX-License-Identifier: MIT
// A PNG encoder fed one row at a time, top to bottom, that never holds the
// image: rows are gathered into parts of about PartBytes, parts are filtered
// and compressed on worker threads, and each is written to the file, in
// order, as one IDAT chunk as soon as it and every part before it are done.
// At most a few parts per worker are in memory.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/render/part_compressor.h"
#include "tools/render/png_file.h"

// Small enough that the last part, compressed after the last row, adds
// little to the command's time; large enough that a part's framing and its
// restart of the compressor cost little.
inline constexpr size_t PartBytes = 256 * 1024;

class PngStream {
  public:
    // Writes to `file`, which must have been created. `threads` compress the
    // parts; with none (or none that the system would start) each part is
    // compressed on the calling thread as it fills. Parts of other sizes
    // than PartBytes are for tests, which reach many parts with small
    // images that way.
    PngStream(PngFile& file, uint32_t width, uint32_t height, unsigned threads,
              size_t partBytes = PartBytes);
    PngStream(const PngStream&) = delete;
    PngStream& operator=(const PngStream&) = delete;
    ~PngStream();

    // Writes the file's start. False, with `error` set, on failure.
    bool Start(std::string& error);

    // The next row, `width` pixels 0x00RRGGBB. Rows after the last, or after
    // a failure, are ignored.
    void AddRow(const uint32_t* pixels);

    // True once writing or compressing has failed; the file is then gone.
    bool Failed() const { return failed; }

    // After the last row: writes what is left and the file's end, then
    // commits the file. False, with `error` set and the file gone, on
    // failure, also when a row is missing.
    bool Finish(std::string& error);

  private:
    enum class PartState { Free, Queued, Compressed, Broken };
    struct Part {
        // The part's rows as the frame gave them.
        std::vector<uint32_t> pixels;
        uint32_t rows = 0;
        // The part before, whose end is this one's dictionary.
        const Part* previous = nullptr;
        CompressedPart output;
        // The filtered rows' size, that the stream's checksum covers.
        size_t inputSize = 0;
        bool last = false;
        PartState state = PartState::Free;
    };
    // A compressing thread's own memory.
    struct Scratch {
        std::vector<uint8_t> input;
        std::vector<uint8_t> dictionary;
        PartCompressor compressor;
    };

    void TakeRow(const uint32_t* pixels);
    // False when there was no memory for it.
    bool Compress(Part& part, Scratch& scratch) const;
    void Work();
    void Submit();
    // Writes each part that is compressed and next in order; with `wait`,
    // first waits for the oldest part in flight.
    void WriteReady(bool wait);
    void WritePart(Part& part);
    // Records the first failure and removes the file.
    void Fail(const std::string& message);
    Part& Filling() { return parts[filled % parts.size()]; }

    PngFile& file;
    const uint32_t width;
    const uint32_t height;
    const size_t rowBytes;
    const uint32_t rowsPerPart;
    const int level = CompressionLevel;
    uint32_t rowsAdded = 0;

    // Parts by sequence number modulo their count: `filled` is the part
    // taking rows, `written` the next one to write.
    std::vector<Part> parts;
    uint64_t filled = 0;
    uint64_t written = 0;
    uint32_t adler = 1;
    std::string error;

    uint32_t rowsInPart = 0;
    bool failed = false;

    // Shared with the workers, under `mutex`: the queue, the part states,
    // and whether to stop.
    std::mutex mutex;
    std::condition_variable queued;
    std::condition_variable compressed;
    std::deque<Part*> queue;
    bool stopping = false;
    std::vector<std::thread> workers;
    // For compressing on the calling thread when there are no workers.
    Scratch ownScratch;
};
