// SPDX-License-Identifier: MIT
// glintor-bench-frame: median whole-frame times at 1920 x 1080 (seed 1234)
// of the fast path on one thread and on all hardware threads, and of the
// straightforward path where it finishes in seconds, with the ratios; where
// a one-thread frame's time goes (the tree's build, the nearest-hit query,
// the lane shading, the row driver around them) and its floor, the same
// frame with the hits replayed from a recording; and a 3840 x 2160 frame on
// two threads. Every
// fast frame is checked against the straightforward one's checksum where
// both were run, every probed or replayed one against the plain fast frame.
// The "frame ..." and "breakdown ..." lines are what bench/plot.py reads.
//
//   glintor-bench-frame [--repeat N] [--quick]
//     --repeat N   frames per measurement (default 5; all threads: 3 N;
//                  straightforward: at most 3)
//     --quick      640 x 480 and fewer sphere counts, for a smoke test
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/frame_surface.h"
#include "bench/probes/hit_replay.h"
#include "bench/probes/tick_clock.h"
#include "bench/probes/timed_kernels.h"
#include "core/accel/sphere_bvh.h"
#include "core/model/scene.h"

namespace {

struct Frame {
    double seconds = 0.0;
    uint64_t ticks = 0;
    uint32_t rays = 0;
    uint64_t checksum = 0;
};

struct Size {
    int32_t width;
    int32_t height;
};

// The scene every measurement traces: seed 1234.
std::unique_ptr<Scene> GeneratedScene(uint32_t spheres) {
    auto scene = std::make_unique<Scene>();
    scene->sphereCount = spheres;
    scene->Generate(1234);
    return scene;
}

// One frame of a freshly generated scene; only Render is timed.
Frame RenderFrame(uint32_t spheres, unsigned threads, bool straightforward, Size size,
                  const Kernels* kernels = nullptr) {
    const auto scene = GeneratedScene(spheres);
    ChecksumSurface surface(size.width, size.height);
    RenderOptions options;
    options.threadCount = threads;
    options.straightforward = straightforward;
    options.kernels = kernels;
    const uint64_t startTicks = Ticks();
    const auto start = std::chrono::steady_clock::now();
    scene->Render(surface, options);
    const auto end = std::chrono::steady_clock::now();
    const uint64_t endTicks = Ticks();
    return {std::chrono::duration<double>(end - start).count(), endTicks - startTicks,
            scene->raysFired, surface.checksum};
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Measurement {
    double median = 0.0;
    uint32_t rays = 0;
    uint64_t checksum = 0;
};

Measurement Measure(uint32_t spheres, unsigned threads, bool straightforward, int repeat,
                    Size size) {
    std::vector<double> seconds;
    Measurement result;
    for (int i = 0; i < repeat; ++i) {
        const Frame frame = RenderFrame(spheres, threads, straightforward, size);
        seconds.push_back(frame.seconds);
        result.rays = frame.rays;
        result.checksum = frame.checksum;
    }
    result.median = Median(seconds);
    return result;
}

// Medians over frames on one thread, the kinds interleaved so that a change
// in the machine's load moves them alike. The query's share is what the
// frame saves when its hits are replayed (frame - floor); the shading is
// timed call by call, the tree's build on its own, and the driver is the
// rest of the floor (it includes copying the replayed hits). So build +
// query + shade + driver = frame. timedQuery is the query timed call by call
// instead, in the probed frame: higher by what the clock and the extra call
// add to a million short calls.
struct Breakdown {
    double frame = 0.0;
    double build = 0.0;
    double query = 0.0;
    double shade = 0.0;
    double driver = 0.0;
    double floor = 0.0;
    double timedQuery = 0.0;
    double probed = 0.0;
    uint64_t queries = 0;
    uint64_t shades = 0;
    // Recorded, probed and replayed frames all equal the plain one.
    bool identical = true;
};

Breakdown MeasureBreakdown(uint32_t spheres, int repeat, Size size, const Measurement& plain) {
    Breakdown result;
    auto same = [&plain](const Frame& frame) {
        return frame.checksum == plain.checksum && frame.rays == plain.rays;
    };
    HitRecording recording;
    {
        HitRecorder recorder(recording);
        result.identical = same(RenderFrame(spheres, 1, false, size, &recorder.kernels));
    }
    const uint64_t clockCost = TicksBetweenReads();
    std::vector<double> frame, build, probed, timedQuery, shade, floor;
    for (int i = 0; i < repeat; ++i) {
        {
            const auto scene = GeneratedScene(spheres);
            SphereBvh bvh;
            const auto start = std::chrono::steady_clock::now();
            bvh.Build(*scene);
            build.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        const Frame normal = RenderFrame(spheres, 1, false, size);
        frame.push_back(normal.seconds);
        result.identical = result.identical && same(normal);
        {
            KernelTimer timer;
            const Frame timed = RenderFrame(spheres, 1, false, size, &timer.kernels);
            result.identical = result.identical && same(timed);
            const double secondsPerTick = timed.seconds / static_cast<double>(timed.ticks);
            const KernelTimes& t = timer.times;
            probed.push_back(timed.seconds);
            // In doubles: with few calls, noise can leave fewer ticks than the
            // clock's share, which must not wrap around.
            const auto net = [clockCost](uint64_t ticks, uint64_t calls) {
                return static_cast<double>(ticks) -
                       static_cast<double>(calls) * static_cast<double>(clockCost);
            };
            timedQuery.push_back(net(t.queryTicks, t.queryCalls) * secondsPerTick);
            shade.push_back(net(t.shadeTicks, t.shadeCalls) * secondsPerTick);
            result.queries = t.queryCalls;
            result.shades = t.shadeCalls;
        }
        HitReplayer replayer(recording);
        const Frame replayed = RenderFrame(spheres, 1, false, size, &replayer.kernels);
        floor.push_back(replayed.seconds);
        result.identical = result.identical && replayer.Exact() && same(replayed);
    }
    result.frame = Median(frame);
    result.build = Median(build);
    result.floor = Median(floor);
    result.query = result.frame - result.floor;
    result.shade = Median(shade);
    result.driver = result.floor - result.build - result.shade;
    result.timedQuery = Median(timedQuery);
    result.probed = Median(probed);
    return result;
}

// The 1-minute load average: other work on the machine slows every figure.
std::string LoadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string load;
    return file >> load ? load : "unknown";
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = 5;
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else {
            std::fprintf(stderr, "usage: glintor-bench-frame [--repeat N] [--quick]\n");
            return 2;
        }
    }
    const Size size = quick ? Size{640, 480} : Size{1920, 1080};
    const Size large = {2 * size.width, 2 * size.height};
    const unsigned all = std::max(1u, std::thread::hardware_concurrency());
    const std::vector<uint32_t> fastCounts =
        quick ? std::vector<uint32_t>{60, 600} : std::vector<uint32_t>{60, 600, 6000, 60000};
    const std::vector<uint32_t> breakdownCounts =
        quick ? std::vector<uint32_t>{60, 600} : std::vector<uint32_t>{60, 600, 6000};
    const std::vector<uint32_t> straightCounts = {60, 600};
    const int straightRepeat = std::min(repeat, 3);

    std::printf(
        "# %dx%d, seed 1234, %u hardware threads, median of %d frames (all threads %d, "
        "straightforward %d)\n",
        size.width, size.height, all, repeat, 3 * repeat, straightRepeat);
    std::printf("load start %s\n", LoadAverage().c_str());
    std::map<uint32_t, Measurement> straight;
    std::map<uint32_t, Measurement> one;
    std::map<uint32_t, Measurement> many;
    bool identical = true;
    auto report = [](const char* path, uint32_t spheres, unsigned threads, const Measurement& m,
                     Size at) {
        std::printf("frame path=%s spheres=%u threads=%u median=%.6f rays=%u size=%dx%d\n", path,
                    spheres, threads, m.median, m.rays, at.width, at.height);
        std::fflush(stdout);
    };
    for (uint32_t count : straightCounts) {
        straight[count] = Measure(count, 1, true, straightRepeat, size);
        report("straightforward", count, 1, straight[count], size);
    }
    for (uint32_t count : fastCounts) {
        one[count] = Measure(count, 1, false, repeat, size);
        report("fast", count, 1, one[count], size);
        // Short frames on all cores vary most with what else runs: more of them.
        many[count] = Measure(count, all, false, 3 * repeat, size);
        report("fast", count, all, many[count], size);
        for (const Measurement* m : {&one[count], &many[count]}) {
            if (straight.count(count) != 0 &&
                (m->checksum != straight[count].checksum || m->rays != straight[count].rays)) {
                std::printf("MISMATCH at %u spheres: fast frame differs from straightforward\n",
                            count);
                identical = false;
            }
        }
        if (one[count].checksum != many[count].checksum || one[count].rays != many[count].rays) {
            std::printf("MISMATCH at %u spheres: threads change the frame\n", count);
            identical = false;
        }
    }

    // A large window on a laptop's two cores.
    const Measurement twoCores = Measure(60, 2, false, repeat, large);
    report("fast", 60, 2, twoCores, large);

    std::map<uint32_t, Breakdown> breakdowns;
    for (uint32_t count : breakdownCounts) {
        const Breakdown& b = breakdowns[count] = MeasureBreakdown(count, repeat, size, one[count]);
        std::printf(
            "breakdown spheres=%u threads=1 frame=%.6f build=%.6f query=%.6f shade=%.6f "
            "driver=%.6f floor=%.6f timedquery=%.6f probed=%.6f queries=%llu shades=%llu "
            "replay=%s\n",
            count, b.frame, b.build, b.query, b.shade, b.driver, b.floor, b.timedQuery, b.probed,
            static_cast<unsigned long long>(b.queries), static_cast<unsigned long long>(b.shades),
            b.identical ? "identical" : "DIFFER");
        std::fflush(stdout);
        if (!b.identical) {
            std::printf("MISMATCH at %u spheres: a probed or replayed frame differs\n", count);
            identical = false;
        }
    }
    std::printf("load end %s\n", LoadAverage().c_str());

    std::printf("\nratios\n");
    for (uint32_t count : straightCounts) {
        std::printf("  %6u spheres: fast 1 thread %.1fx straightforward, %u threads %.1fx\n", count,
                    straight[count].median / one[count].median, all,
                    straight[count].median / many[count].median);
    }
    for (uint32_t count : fastCounts) {
        const double scaling = one[count].median / many[count].median;
        std::printf("  %6u spheres: %u threads %.2fx one thread (%.2f x threads)\n", count, all,
                    scaling, scaling / all);
    }
    const uint32_t largest = fastCounts.back();
    std::printf("  %u spheres / 60 spheres, one thread: %.2fx the time\n", largest,
                one[largest].median / one[60].median);
    if (!quick) {
        std::printf("  6000 spheres / 60 spheres, one thread: %.2fx the time\n",
                    one[6000].median / one[60].median);
    }
    for (const auto& [count, b] : breakdowns) {
        std::printf(
            "  %6u spheres, one thread: build %.0f %%, query %.0f %%, shading %.0f %%, driver "
            "%.0f %%; frame %.2fx its floor (%.3f s); query timed call by call %.3f s\n",
            count, 100 * b.build / b.frame, 100 * b.query / b.frame, 100 * b.shade / b.frame,
            100 * b.driver / b.frame, b.frame / b.floor, b.floor, b.timedQuery);
    }
    std::printf("pixels %s\n", identical ? "identical" : "DIFFER");
    return identical ? 0 : 1;
}
