// glintor-bench-frame: median whole-frame times at 1920 x 1080 (seed 1234)
// of the fast path on one thread and on all hardware threads, and of the
// straightforward path where it finishes in seconds, with the ratios.
// Every fast frame is checked against the straightforward one's checksum
// where both were run. The "frame ..." lines are what bench/plot.py reads.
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
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "bench/frame_surface.h"
#include "core/model/scene.h"

namespace {

struct Measurement {
    double median = 0.0;
    uint32_t rays = 0;
    uint64_t checksum = 0;
};

Measurement Measure(uint32_t spheres, unsigned threads, bool straightforward, int repeat,
                    int32_t width, int32_t height) {
    std::vector<double> seconds;
    Measurement result;
    for (int i = 0; i < repeat; ++i) {
        auto scene = std::make_unique<Scene>();
        scene->sphereCount = spheres;
        scene->Generate(1234);
        ChecksumSurface surface(width, height);
        RenderOptions options;
        options.threadCount = threads;
        options.straightforward = straightforward;
        const auto start = std::chrono::steady_clock::now();
        scene->Render(surface, options);
        const auto end = std::chrono::steady_clock::now();
        seconds.push_back(std::chrono::duration<double>(end - start).count());
        result.rays = scene->raysFired;
        result.checksum = surface.checksum;
    }
    std::sort(seconds.begin(), seconds.end());
    result.median = seconds[seconds.size() / 2];
    return result;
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
    const int32_t width = quick ? 640 : 1920;
    const int32_t height = quick ? 480 : 1080;
    const unsigned all = std::max(1u, std::thread::hardware_concurrency());
    const std::vector<uint32_t> fastCounts =
        quick ? std::vector<uint32_t>{60, 600} : std::vector<uint32_t>{60, 600, 6000, 60000};
    const std::vector<uint32_t> straightCounts = {60, 600};
    const int straightRepeat = std::min(repeat, 3);

    std::printf(
        "# %dx%d, seed 1234, %u hardware threads, median of %d frames (all threads %d, "
        "straightforward %d)\n",
        width, height, all, repeat, 3 * repeat, straightRepeat);
    std::map<uint32_t, Measurement> straight;
    std::map<uint32_t, Measurement> one;
    std::map<uint32_t, Measurement> many;
    bool identical = true;
    auto report = [](const char* path, uint32_t spheres, unsigned threads, const Measurement& m) {
        std::printf("frame path=%s spheres=%u threads=%u median=%.6f rays=%u\n", path, spheres,
                    threads, m.median, m.rays);
        std::fflush(stdout);
    };
    for (uint32_t count : straightCounts) {
        straight[count] = Measure(count, 1, true, straightRepeat, width, height);
        report("straightforward", count, 1, straight[count]);
    }
    for (uint32_t count : fastCounts) {
        one[count] = Measure(count, 1, false, repeat, width, height);
        report("fast", count, 1, one[count]);
        // Short frames on all cores vary most with what else runs: more of them.
        many[count] = Measure(count, all, false, 3 * repeat, width, height);
        report("fast", count, all, many[count]);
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
    std::printf("pixels %s\n", identical ? "identical" : "DIFFER");
    return identical ? 0 : 1;
}
