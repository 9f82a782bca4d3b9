// SPDX-License-Identifier: MIT
// glintor-render: renders one frame of a generated scene through the same
// Scene::Render as the saver, into a PNG file.
//
// Exit codes: 0 done, 1 the image could not be made or written, 2 bad command
// line, 130 interrupted. The last line on standard output is the frame's
// final banner.
#include <sys/resource.h>
#include <unistd.h>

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
#include "tools/render/image_surface.h"
#include "tools/render/png_file.h"
#include "tools/render/png_stream.h"
#include "tools/render/render_tool_options.h"

namespace {

// Set from the signal handler: the frame ends before its next row and the
// temporary file is removed, so Ctrl-C leaves nothing half-written.
std::atomic<bool> Interrupted{false};
// Ends the frame: raised on an interruption, and when the image can no
// longer be written (a full disk), which makes the rest of the work useless.
std::atomic<bool> Stop{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int) {
    Interrupted = true;
    Stop = true;
}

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

}  // namespace

int main(int argc, char** argv) {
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

    PngFile file;
    std::string error;
    if (!file.Create(options.output, error)) return Fail(error);

    const bool terminal = isatty(STDOUT_FILENO) != 0;
    std::printf("seed %u, %u spheres, %ux%u -> %s\n", options.seed, options.sphereCount,
                options.width, options.height, options.output.c_str());
    std::fflush(stdout);

    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);

    // As Render picks them: one per hardware thread unless told, and never
    // more than there are rows.
    const unsigned requested = options.threadCount != 0
                                   ? options.threadCount
                                   : std::max(1u, std::thread::hardware_concurrency());
    const unsigned threads = std::min(requested, options.height);
    // A quarter as many compress: enough to keep up (compression costs about
    // a fifth of the tracing), and few enough that the machine is not so
    // oversubscribed that the frame's own thread, which shows each row,
    // falls behind. With as many as trace, 8192x8192 frames took 10 to 12 s
    // instead of 1.5 to 2 s in about half the runs on this 15-core machine.
    const unsigned compressors = (threads + 3) / 4;

    try {
        PngStream png(file, options.width, options.height, compressors);
        if (!png.Start(error)) return Fail(error);
        ImageSurface surface(options.width, options.height, png, Stop, terminal ? stdout : nullptr);
        Scene scene;
        scene.sphereCount = options.sphereCount;
        scene.Generate(options.seed);

        RenderOptions renderOptions;
        renderOptions.threadCount = options.threadCount;
        renderOptions.stop = &Stop;
        renderOptions.workerSetup = LowerTracingPriority;
        const auto start = std::chrono::steady_clock::now();
        const RenderReport report = scene.Render(surface, renderOptions);
        const std::chrono::duration<double> traceTime = std::chrono::steady_clock::now() - start;
        if (terminal) std::fputs("\n", stdout);

        if (Interrupted) {
            file.Discard();
            std::fputs("glintor-render: interrupted\n", stderr);
            return 130;
        }
        if (png.Failed()) {
            png.Finish(error);
            return Fail(error);
        }
        if (surface.rowsPut != surface.height) return Fail("not enough memory for the frame");
        if (!terminal) std::printf("%s\n", surface.banner.c_str());
        std::fflush(stdout);

        if (options.stats) {
            std::fprintf(stderr, "trace %.3f s %u rays %u threads\n", traceTime.count(),
                         report.rays, report.threads);
        }
        if (!png.Finish(error)) return Fail(error);
    } catch (const std::bad_alloc&) {
        return Fail("not enough memory for a " + std::to_string(options.width) + "x" +
                    std::to_string(options.height) + " image");
    } catch (const std::exception& failure) {
        // Such as worker threads that the system would not start.
        return Fail(failure.what());
    }
    return 0;
}
