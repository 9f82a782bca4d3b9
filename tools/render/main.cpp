// SPDX-License-Identifier: MIT
// glintor-render: renders one frame of a generated scene through the same
// Scene::Render as the saver, into a PNG file or onto standard output.
//
// Exit codes: 0 done, 1 the image could not be made or written, 2 bad command
// line, 130 interrupted, 141 standard output closed by its reader. The last
// line of the messages (standard output, or standard error when the image
// goes to standard output) is the frame's final banner.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "core/model/scene.h"
#include "core/util/available_threads.h"
#include "tools/render/closed_output.h"
#include "tools/render/image_surface.h"
#include "tools/render/png_file.h"
#include "tools/render/png_stream.h"
#include "tools/render/render_tool_options.h"

namespace {

// Set from the signal handler: the frame ends before its next row and the
// temporary file is removed, so Ctrl-C leaves nothing half-written.
std::atomic<bool> Interrupted{false};
// Ends the frame: raised on an interruption, and when the image can no
// longer be written (a full disk) or nobody reads standard output any more,
// which makes the rest of the work useless.
std::atomic<bool> Stop{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int) {
    Interrupted = true;
    Stop = true;
}

constexpr int InterruptedExit = 130;
// What a shell reports for a program that SIGPIPE ended.
constexpr int ReaderGoneExit = 128 + SIGPIPE;

// The tracing workers yield to the threads that compress and write the
// image: were those to fall behind, the rows waiting to be shown would fill
// the frame's ring and hold every worker up (measured at 8192x8192 on this
// 15-core machine with other work running: 10 to 12 s instead of 1.5 to 2 s
// in some runs).
constexpr int TracingNiceness = 5;

void LowerTracingPriority() {
    // On Linux PRIO_PROCESS with a thread id changes that thread alone;
    // relative to what the tool was started with, and never past the least.
    const auto thread = static_cast<id_t>(gettid());
    errno = 0;
    const int niceness = getpriority(PRIO_PROCESS, thread);
    if (errno != 0) return;
    setpriority(PRIO_PROCESS, thread, std::min(niceness + TracingNiceness, 19));
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "glintor-render: %s\n", message.c_str());
    return 1;
}

// Writes what is buffered for `stream`; false only when the reader of a pipe
// has gone (other failures of the messages do not spoil the image).
bool Flushed(std::FILE* stream) { return std::fflush(stream) == 0 || errno != EPIPE; }

// Ends the run like an interruption: the image is not left half made.
int ReaderGone(PngFile& file, const RenderToolOptions& options) {
    file.Discard();
    if (options.output == StandardOutputPath) {
        std::fputs("glintor-render: standard output was closed before the image was complete\n",
                   stderr);
    } else {
        std::fprintf(stderr, "glintor-render: standard output was closed; '%s' was not written\n",
                     options.output.c_str());
    }
    return ReaderGoneExit;
}

}  // namespace

int main(int argc, char** argv) {
    // A closed pipe then fails the write with EPIPE, which is handled,
    // instead of killing the tool with its temporary file left behind.
    std::signal(SIGPIPE, SIG_IGN);

    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const ParsedRenderToolOptions parsed =
        ParseRenderToolOptions(arguments, static_cast<uint32_t>(std::time(nullptr)));
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "glintor-render: %s\n%s", parsed.error.c_str(), Usage().c_str());
        return 2;
    }
    const RenderToolOptions& options = parsed.options;
    if (options.help) {
        std::fputs(Usage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::puts(RenderToolVersion);
        return 0;
    }

    const bool imageToStandardOutput = options.output == StandardOutputPath;
    if (imageToStandardOutput && isatty(STDOUT_FILENO) != 0) {
        return Fail(
            "standard output is a terminal, not a place for an image: redirect it, or "
            "name a file with --output");
    }
    PngFile file;
    std::string error;
    if (!file.Create(options.output, error)) return Fail(error);

    std::FILE* const messages = imageToStandardOutput ? stderr : stdout;
    const bool terminal = isatty(fileno(messages)) != 0;
    std::fprintf(messages, "seed %u, %u spheres, %ux%u -> %s\n", options.seed, options.sphereCount,
                 options.width, options.height,
                 imageToStandardOutput ? "standard output" : options.output.c_str());
    if (!Flushed(messages)) return ReaderGone(file, options);

    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);

    // As Render picks them: one per processor unless told, and never more
    // than there are rows.
    const unsigned requested = options.threadCount != 0 ? options.threadCount : AvailableThreads();
    const unsigned threads = std::min(requested, options.height);
    // A quarter as many compress: enough to keep up (compression costs about
    // a fifth of the tracing), and few enough that the machine is not so
    // oversubscribed that the frame's own thread, which shows each row,
    // falls behind. With as many as trace, 8192x8192 frames took 10 to 12 s
    // instead of 1.5 to 2 s in about half the runs on this 15-core machine.
    const unsigned compressors = (threads + 3) / 4;
    const int watchedOutput = IsPipeOrSocket(STDOUT_FILENO) ? STDOUT_FILENO : -1;

    try {
        PngStream png(file, options.width, options.height, compressors);
        if (!png.Start(error)) {
            return file.ReaderGone() ? ReaderGone(file, options) : Fail(error);
        }
        ImageSurface surface(options.width, options.height, png, Stop,
                             terminal ? messages : nullptr, watchedOutput);
        Scene scene;
        scene.sphereCount = options.sphereCount;
        scene.Generate(options.seed);

        RenderOptions renderOptions;
        renderOptions.threadCount = threads;
        renderOptions.stop = &Stop;
        renderOptions.workerSetup = LowerTracingPriority;
        const auto start = std::chrono::steady_clock::now();
        const RenderReport report = scene.Render(surface, renderOptions);
        const std::chrono::duration<double> traceTime = std::chrono::steady_clock::now() - start;
        if (terminal) std::fputs("\n", messages);

        if (Interrupted) {
            file.Discard();
            std::fputs("glintor-render: interrupted\n", stderr);
            return InterruptedExit;
        }
        if (surface.readerGone || file.ReaderGone()) return ReaderGone(file, options);
        if (png.Failed()) {
            png.Finish(error);
            return Fail(error);
        }
        if (surface.rowsPut != surface.height) return Fail("not enough memory for the frame");
        if (!terminal) std::fprintf(messages, "%s\n", surface.banner.c_str());
        if (!Flushed(messages)) return ReaderGone(file, options);

        if (options.stats) {
            std::fprintf(stderr, "trace %.3f s %u rays %u threads\n", traceTime.count(),
                         report.rays, report.threads);
        }
        if (!png.Finish(error)) {
            return file.ReaderGone() ? ReaderGone(file, options) : Fail(error);
        }
    } catch (const std::bad_alloc&) {
        return Fail("not enough memory for a " + std::to_string(options.width) + "x" +
                    std::to_string(options.height) + " image");
    } catch (const std::exception& failure) {
        // Such as worker threads that the system would not start.
        return Fail(failure.what());
    }
    return 0;
}
