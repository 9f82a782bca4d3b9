// SPDX-License-Identifier: MIT
// Scene::Render into a recording surface: the order and content of the
// display calls, degenerate windows, early stops, pixel packing, the camera,
// frames equal to the straightforward per-pixel evaluation, and the report
// of what was done. The frame must look the same whatever the number of
// threads that trace it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/model/camera.h"
#include "core/model/scene.h"
#include "tests/core/render/recording_surface.h"

namespace {

const std::string FirstBanner = "A Recursive Sphere Raytracer, by tolven";
constexpr uint32_t GreyPixel = 0x004C4C4C;  // 0.3 in every channel: 76

std::string Banner(uint32_t rays) {
    return FirstBanner + ", " + std::to_string(rays) + " rays fired";
}

// One line per call, so a frame's traffic compares at a glance.
std::vector<std::string> Describe(const RecordingSurface& surface) {
    std::vector<std::string> lines;
    for (const SurfaceCall& call : surface.calls) {
        switch (call.kind) {
            case SurfaceCall::Kind::QueryWindowRect:
                lines.push_back("rect");
                break;
            case SurfaceCall::Kind::AcquireContext:
                lines.push_back("acquire");
                break;
            case SurfaceCall::Kind::PutScanline:
                lines.push_back("row " + std::to_string(call.row) + " width " +
                                std::to_string(call.pixels.size()));
                break;
            case SurfaceCall::Kind::PutText:
                lines.push_back("text (" + std::to_string(call.x) + ", " + std::to_string(call.y) +
                                ") " + call.text);
                break;
            case SurfaceCall::Kind::ReleaseContext:
                lines.push_back("release");
                break;
        }
    }
    return lines;
}

// Every call after the rectangle uses the one context handed out, and all of
// them come from the thread that called Render.
void ExpectOneContextOneThread(RecordingSurface& surface) {
    for (const SurfaceCall& call : surface.calls) {
        EXPECT_EQ(call.thread, std::this_thread::get_id());
        if (call.kind != SurfaceCall::Kind::QueryWindowRect) {
            EXPECT_EQ(call.context, surface.Context());
        }
    }
}

// The calls of a frame of `width` x `height` in a scene without spheres
// (one ray per pixel), banner at (5, textY).
std::vector<std::string> EmptySceneFrame(uint32_t width, uint32_t height, int32_t textY) {
    const std::string point = "text (5, " + std::to_string(textY) + ") ";
    std::vector<std::string> lines = {"rect", "acquire", point + FirstBanner};
    for (uint32_t y = 0; y < height; ++y) {
        lines.push_back("row " + std::to_string(y) + " width " + std::to_string(width));
        lines.push_back(point + Banner((y + 1) * width));
    }
    lines.push_back("release");
    return lines;
}

uint32_t Channel(double value) { return static_cast<uint32_t>(255 * (value > 1.0 ? 1.0 : value)); }

uint32_t Pack(const Vector& color) {
    return Channel(color.x) << 16 | Channel(color.y) << 8 | Channel(color.z);
}

// The frame by its definition: one Trace per pixel, row by row, with the ray
// count after each row.
struct Frame {
    std::vector<uint32_t> pixels;
    std::vector<uint32_t> raysAfterRow;
};

Frame StraightforwardFrame(uint32_t seed, uint32_t sphereCount, uint32_t width, uint32_t height) {
    Scene scene;
    scene.sphereCount = sphereCount;
    scene.Generate(seed);
    const double t = ViewPlaneHalfWidth(scene.fieldOfView);
    Frame frame;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            Vector direction = PrimaryDirection(x, y, width, height, t);
            direction.Normalize();
            frame.pixels.push_back(Pack(scene.Trace(scene.eye, direction, nullptr)));
        }
        frame.raysAfterRow.push_back(scene.raysFired);
    }
    return frame;
}

struct Threading {
    std::string name;
    unsigned threadCount;
    bool straightforward;
};

class RenderThreading : public testing::TestWithParam<Threading> {
  protected:
    RenderOptions Options() const {
        RenderOptions options;
        options.threadCount = GetParam().threadCount;
        options.straightforward = GetParam().straightforward;
        return options;
    }
};

INSTANTIATE_TEST_SUITE_P(Render, RenderThreading,
                         testing::Values(Threading{"OneThread", 1, false},
                                         Threading{"AllThreads", 0, false},
                                         Threading{"Straightforward", 1, true},
                                         Threading{"StraightforwardAllThreads", 0, true}),
                         [](const testing::TestParamInfo<Threading>& info) {
                             return info.param.name;
                         });

// A window away from the screen's origin: the banner's y comes from the
// rectangle's bottom (53 - 18), its x is always 5.
TEST_P(RenderThreading, CallsInOrder) {
    Scene scene;
    scene.Generate(1);
    RecordingSurface surface(WindowRect{100, 50, 104, 53});
    scene.Render(surface, Options());

    EXPECT_EQ(Describe(surface), EmptySceneFrame(4, 3, 35));
    ExpectOneContextOneThread(surface);
    EXPECT_EQ(surface.Pixels(), std::vector<uint32_t>(12, GreyPixel));
    EXPECT_EQ(scene.width, 4u);
    EXPECT_EQ(scene.height, 3u);
    EXPECT_EQ(scene.raysFired, 12u);
}

TEST_P(RenderThreading, DegenerateWindows) {
    struct Case {
        std::string name;
        WindowRect rect;
        uint32_t width;
        uint32_t height;
    };
    const std::vector<Case> cases = {
        {"zero width", WindowRect{20, 30, 20, 33}, 0, 3},
        {"zero height", WindowRect{20, 30, 24, 30}, 4, 0},
        {"right before left", WindowRect{20, 30, 10, 33}, 0, 3},
        {"bottom above top", WindowRect{20, 30, 24, 25}, 4, 0},
        {"both reversed", WindowRect{20, 30, 10, 25}, 0, 0},
        {"edges at the ends of the range",
         WindowRect{INT32_MAX, INT32_MIN, INT32_MIN, INT32_MIN + 20}, 0, 20},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Scene scene;
        scene.Generate(1);
        RecordingSurface surface(test.rect);
        scene.Render(surface, Options());
        EXPECT_EQ(scene.width, test.width);
        EXPECT_EQ(scene.height, test.height);
        EXPECT_EQ(Describe(surface),
                  EmptySceneFrame(test.width, test.height, test.rect.bottom - 18));
        ExpectOneContextOneThread(surface);
    }
}

TEST_P(RenderThreading, NoWindowRectangleMeansNoFrame) {
    Scene scene;
    scene.Generate(1);
    RecordingSurface surface(WindowRect{0, 0, 4, 3});
    surface.rectAvailable = false;
    scene.Render(surface, Options());
    EXPECT_EQ(Describe(surface), std::vector<std::string>{"rect"});
    EXPECT_EQ(scene.raysFired, 0u);
}

// Pixels and the ray count after every row equal the per-pixel definition,
// for a scene with reflections (counts vary from pixel to pixel).
TEST_P(RenderThreading, FrameEqualsTheStraightforwardEvaluation) {
    struct Case {
        uint32_t seed;
        uint32_t sphereCount;
        uint32_t width;
        uint32_t height;
    };
    for (const Case& test : {Case{42, 60, 48, 36}, Case{7, 200, 31, 17}, Case{3, 1000, 5, 4}}) {
        SCOPED_TRACE("seed " + std::to_string(test.seed));
        const Frame expected =
            StraightforwardFrame(test.seed, test.sphereCount, test.width, test.height);
        Scene scene;
        scene.sphereCount = test.sphereCount;
        scene.Generate(test.seed);
        RecordingSurface surface(WindowRect{-7, 3, -7 + static_cast<int32_t>(test.width),
                                            3 + static_cast<int32_t>(test.height)});
        scene.Render(surface, Options());

        EXPECT_EQ(surface.Pixels(), expected.pixels);
        std::vector<std::string> banners;
        std::vector<std::string> expectedBanners = {FirstBanner};
        for (uint32_t rays : expected.raysAfterRow) expectedBanners.push_back(Banner(rays));
        for (const SurfaceCall& call : surface.calls) {
            if (call.kind == SurfaceCall::Kind::PutText) banners.push_back(call.text);
        }
        EXPECT_EQ(banners, expectedBanners);
        EXPECT_EQ(scene.raysFired, expected.raysAfterRow.back());
        EXPECT_GT(expected.raysAfterRow.back(), test.width * test.height)
            << "the scene should reflect some rays";
    }
}

TEST_P(RenderThreading, StopBeforeTheFrameDrawsNoRow) {
    Scene scene;
    scene.Generate(1);
    const std::atomic<bool> stop{true};
    RenderOptions options = Options();
    options.stop = &stop;
    RecordingSurface surface(WindowRect{0, 0, 4, 3});
    scene.Render(surface, options);
    EXPECT_EQ(
        Describe(surface),
        (std::vector<std::string>{"rect", "acquire", "text (5, -15) " + FirstBanner, "release"}));
}

TEST_P(RenderThreading, StopDuringTheFrameEndsBeforeTheNextRow) {
    Scene scene;
    scene.Generate(1);
    std::atomic<bool> stop{false};
    RenderOptions options = Options();
    options.stop = &stop;
    RecordingSurface surface(WindowRect{0, 0, 4, 6});
    surface.onCall = [&](const SurfaceCall& call) {
        if (call.kind == SurfaceCall::Kind::PutText && call.text == Banner(8)) stop = true;
    };
    scene.Render(surface, options);
    std::vector<std::string> expected = EmptySceneFrame(4, 6, -12);
    expected.resize(7);  // rect, acquire, banner, two rows with their banners
    expected.push_back("release");
    EXPECT_EQ(Describe(surface), expected);
    ExpectOneContextOneThread(surface);
}

// The report tells what the frame did: the threads that traced (one per
// hardware thread unless told, never more than rows), the rows shown and the
// rays of the last banner.
TEST_P(RenderThreading, ReportTellsThreadsRowsAndRays) {
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    const unsigned requested = GetParam().threadCount != 0 ? GetParam().threadCount : hardware;
    struct Case {
        std::string name;
        WindowRect rect;
        bool rectAvailable;
        uint32_t stopAfterRays;  // 0: never
        RenderReport expected;
    };
    const std::vector<Case> cases = {
        {"whole frame", WindowRect{0, 0, 4, 3}, true, 0, {std::min(requested, 3u), 3, 12}},
        {"one row", WindowRect{0, 0, 5, 1}, true, 0, {1, 1, 5}},
        {"stopped after two rows",
         WindowRect{0, 0, 4, 6},
         true,
         8,
         {std::min(requested, 6u), 2, 8}},
        {"no rows", WindowRect{0, 0, 4, 0}, true, 0, {0, 0, 0}},
        {"no rectangle", WindowRect{0, 0, 4, 3}, false, 0, {0, 0, 0}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Scene scene;
        scene.Generate(1);
        std::atomic<bool> stop{false};
        RenderOptions options = Options();
        options.stop = &stop;
        RecordingSurface surface(test.rect);
        surface.rectAvailable = test.rectAvailable;
        surface.onCall = [&](const SurfaceCall& call) {
            if (test.stopAfterRays != 0 && call.kind == SurfaceCall::Kind::PutText &&
                call.text == Banner(test.stopAfterRays)) {
                stop = true;
            }
        };
        const RenderReport report = scene.Render(surface, options);
        EXPECT_EQ(report.threads, test.expected.threads);
        EXPECT_EQ(report.rows, test.expected.rows);
        EXPECT_EQ(report.rays, test.expected.rays);
        EXPECT_EQ(report.rays, scene.raysFired);
    }
}

// With reflections the rays are more than the pixels: the report's count is
// the banner's, and more threads than rows are cut to the rows.
TEST(RenderReport, CountsEveryRayAndCutsThreadsToRows) {
    Scene scene;
    scene.sphereCount = 200;
    scene.Generate(7);
    RecordingSurface surface(WindowRect{0, 0, 31, 5});
    RenderOptions options;
    options.threadCount = 64;
    const RenderReport report = scene.Render(surface, options);
    EXPECT_EQ(report.threads, 5u);
    EXPECT_EQ(report.rows, 5u);
    EXPECT_GT(report.rays, 31u * 5u);
    EXPECT_EQ(Banner(report.rays), surface.calls.at(surface.calls.size() - 2).text);
}

// Pixel (1, 1) of a 2 x 2 frame looks straight down +z at a sphere lit from
// the eye, so its colour is the sphere's plus 0.8 (see trace_test.cpp); the
// other three pixels miss.
TEST(RenderPixels, PackingClampsAndTruncates) {
    struct Case {
        std::string name;
        Vector sphereColor;  // the pixel shows this + 0.8 in every channel
        uint32_t pixel;
    };
    const std::vector<Case> cases = {
        {"0.999 -> 254, 0.5 -> 127, 1.7 -> 255", Vector(0.199, -0.3, 0.9), 0x00FE7FFF},
        {"1.0 -> 255, 0.0 -> 0, 0.3 -> 76", Vector(0.2, -0.8, -0.5), 0x00FF004C},
        {"red, green and blue bytes in place", Vector(0.2, -0.5, -0.8), 0x00FF4C00},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Scene scene;
        scene.Generate(1);
        scene.sphereCount = 1;
        scene.spheres = std::make_unique<Sphere[]>(1);
        scene.spheres[0] = Sphere{Vector(0, 0, 50), 10, test.sphereColor, 0.0};
        scene.lights[0].position = Vector(0, 0, 0);
        RecordingSurface surface(WindowRect{0, 0, 2, 2});
        RenderOptions options;
        options.threadCount = 1;
        scene.Render(surface, options);
        EXPECT_EQ(surface.Pixels(),
                  (std::vector<uint32_t>{GreyPixel, GreyPixel, GreyPixel, test.pixel}));
    }
}

// The camera's view plane at z = 1 spans -t to t across the width and keeps
// pixels square; samples fall on the pixels' top-left corners.
TEST(Camera, CornerAndCentreDirections) {
    const double t = ViewPlaneHalfWidth(90.0);
    EXPECT_NEAR(t, 1.0000000167, 1e-10);
    struct Case {
        std::string name;
        uint32_t x;
        uint32_t y;
        Vector expected;
    };
    const std::vector<Case> cases = {
        {"top left", 0, 0, Vector(-t, 0.75 * t, 1)},
        {"centre", 320, 240, Vector(0, 0, 1)},
        {"bottom right", 639, 479, Vector(638 * t / 640, -478 * t / 640, 1)},
        {"top right", 639, 0, Vector(638 * t / 640, 0.75 * t, 1)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const Vector direction = PrimaryDirection(test.x, test.y, 640, 480, t);
        EXPECT_DOUBLE_EQ(direction.x, test.expected.x);
        EXPECT_DOUBLE_EQ(direction.y, test.expected.y);
        EXPECT_EQ(direction.z, 1.0);
    }
    const Vector centre = PrimaryDirection(320, 240, 640, 480, t);
    EXPECT_EQ(centre.x, 0.0);
    EXPECT_EQ(centre.y, 0.0);
}

// The same, seen through a whole 640 x 480 frame: tiny spheres placed on the
// rays of three pixels show up in exactly those pixels.
TEST(Camera, RenderedFrameSeesAlongThePixelDirections) {
    const double t = ViewPlaneHalfWidth(90.0);
    struct Target {
        uint32_t x;
        uint32_t y;
        Vector direction;
    };
    const Target targets[] = {{0, 0, Vector(-t, 0.75 * t, 1)},
                              {320, 240, Vector(0, 0, 1)},
                              {639, 479, Vector(638 * t / 640, -478 * t / 640, 1)}};
    Scene scene;
    scene.Generate(1);
    scene.sphereCount = 3;
    scene.spheres = std::make_unique<Sphere[]>(3);
    for (uint32_t i = 0; i < 3; ++i) {
        // Neighbouring pixels' rays pass about 0.15 away at this distance.
        scene.spheres[i] = Sphere{targets[i].direction * 50, 0.02, Vector(1, 0, 0), 0.0};
    }
    scene.lights[0].position = Vector(0, 0, 0);
    RecordingSurface surface(WindowRect{0, 0, 640, 480});
    RenderOptions options;
    options.threadCount = 1;
    scene.Render(surface, options);

    const std::vector<uint32_t> pixels = surface.Pixels();
    ASSERT_EQ(pixels.size(), 640u * 480u);
    std::vector<uint32_t> hits;
    for (uint32_t i = 0; i < pixels.size(); ++i) {
        if (pixels[i] != GreyPixel) hits.push_back(i);
    }
    EXPECT_EQ(hits, (std::vector<uint32_t>{0, 240 * 640 + 320, 479 * 640 + 639}));
}

}  // namespace
