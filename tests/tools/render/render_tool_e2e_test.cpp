// SPDX-License-Identifier: MIT
// glintor-render run as a program: its PNG holds exactly the pixels that
// Scene::Render produces in-process for the same seed, its last line is the
// final banner, and bad command lines and unwritable outputs fail cleanly
// without leaving files behind.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/model/scene.h"
#include "tests/core/render/recording_surface.h"
#include "tests/tools/render/png_reading.h"

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string LastLine(const std::string& text) {
    std::string trimmed = text;
    if (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
    const size_t start = trimmed.rfind('\n');
    return start == std::string::npos ? trimmed : trimmed.substr(start + 1);
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The frame rendered in this process, as RGB bytes, and its ray count.
struct Expected {
    std::vector<uint8_t> rgb;
    uint32_t raysFired = 0;
};

Expected RenderInProcess(uint32_t seed, uint32_t sphereCount, int32_t width, int32_t height) {
    Scene scene;
    scene.sphereCount = sphereCount;
    scene.Generate(seed);
    RecordingSurface surface(WindowRect{0, 0, width, height});
    RenderOptions options;
    options.threadCount = 1;
    scene.Render(surface, options);
    Expected expected;
    for (uint32_t pixel : surface.Pixels()) {
        expected.rgb.push_back(static_cast<uint8_t>(pixel >> 16));
        expected.rgb.push_back(static_cast<uint8_t>(pixel >> 8));
        expected.rgb.push_back(static_cast<uint8_t>(pixel));
    }
    expected.raysFired = scene.raysFired;
    return expected;
}

std::string Banner(uint32_t rays) {
    return "A Recursive Sphere Raytracer, by tolven, " + std::to_string(rays) + " rays fired";
}

class RenderTool : public testing::Test {
  protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        directory = fs::temp_directory_path() /
                    ("glintor-render-e2e-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(directory);
        fs::create_directories(directory);
    }
    void TearDown() override { fs::remove_all(directory); }

    // Runs glintor-render (or another program) with the arguments
    // (shell-quoted here), after a command prefix if given, and collects its
    // exit code and both output streams.
    ToolRun RunTool(const std::vector<std::string>& arguments, const std::string& prefix = "",
                    const std::string& program = GLINTOR_RENDER) {
        std::string command = prefix + "'" + program + "'";
        for (const std::string& argument : arguments) command += " '" + argument + "'";
        const fs::path out = directory / "stdout.txt";
        const fs::path err = directory / "stderr.txt";
        command += " >'" + out.string() + "' 2>'" + err.string() + "' </dev/null";
        const int status = std::system(command.c_str());
        ToolRun run;
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = ReadAll(out);
        run.err = ReadAll(err);
        fs::remove(out);
        fs::remove(err);
        return run;
    }

    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(directory)) {
            // Lexically: a symbolic link is named, not followed.
            names.push_back(entry.path().lexically_relative(directory).string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path directory;
};

TEST_F(RenderTool, WritesTheFrameThatRenderProduces) {
    const fs::path output = directory / "frame.png";
    const ToolRun run = RunTool({"--seed", "20261222", "--spheres", "40", "--size", "64x48",
                                 "--output", output.string(), "--threads", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const Expected expected = RenderInProcess(20261222, 40, 64, 48);
    EXPECT_EQ(LastLine(run.out), Banner(expected.raysFired));
    EXPECT_EQ(run.err, "");

    Image image;
    ASSERT_TRUE(Decode(output, image));
    EXPECT_EQ(image.width, 64u);
    EXPECT_EQ(image.height, 48u);
    EXPECT_FALSE(image.colourInformation) << "the bytes are the pixels, nothing to convert";
    EXPECT_TRUE(image.rgb == expected.rgb) << "pixels differ from the in-process frame";
    EXPECT_EQ(Files(), std::vector<std::string>{"frame.png"});
    // Not a terminal: no progress, just the opening line and the banner.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;
    EXPECT_EQ(run.out.find('\r'), std::string::npos) << run.out;
}

// Whatever the frame's shape and the number of threads (which also
// compress), the file holds exactly the frame's pixels and libpng reads it
// without a word; the tall frame spans several compressed parts.
TEST_F(RenderTool, PixelsExactForEveryShapeAndThreadCount) {
    struct Case {
        int32_t width;
        int32_t height;
        size_t leastImageChunks;
    };
    const std::vector<Case> cases = {{1, 37, 1}, {53, 1, 1}, {120, 2400, 2}};
    for (const Case& test : cases) {
        const Expected expected = RenderInProcess(77, 30, test.width, test.height);
        const std::string size = std::to_string(test.width) + "x" + std::to_string(test.height);
        for (const char* threads : {"1", "3", "15"}) {
            SCOPED_TRACE(size + ", " + threads + " threads");
            const fs::path output = directory / "frame.png";
            const ToolRun run = RunTool({"--seed", "77", "--spheres", "30", "--size", size,
                                         "--output", output.string(), "--threads", threads});
            ASSERT_EQ(run.exitCode, 0) << run.err;
            Image image;
            ASSERT_TRUE(Decode(output, image));
            EXPECT_EQ(image.problems, std::vector<std::string>{});
            EXPECT_EQ(image.width, static_cast<uint32_t>(test.width));
            EXPECT_EQ(image.height, static_cast<uint32_t>(test.height));
            EXPECT_TRUE(image.rgb == expected.rgb) << "pixels differ from the in-process frame";
            const std::vector<Chunk> chunks = ReadChunks(output);
            EXPECT_GE(std::count_if(chunks.begin(), chunks.end(),
                                    [](const Chunk& chunk) { return chunk.type == "IDAT"; }),
                      static_cast<ptrdiff_t>(test.leastImageChunks));
            std::vector<uint8_t> rows;
            EXPECT_TRUE(InflateImageData(chunks, rows));
            fs::remove(output);
        }
    }
}

// On a terminal the banner is one line redrawn in place after every row:
// back to the line's start, the text, clear to its end.
TEST_F(RenderTool, TerminalShowsProgressInPlace) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "script(1), which runs a program on a pseudo-terminal, is missing";
    }
    const fs::path output = directory / "frame.png";
    const std::string tool = std::string("'") + GLINTOR_RENDER + "' --seed 9 --spheres 20 --size " +
                             "8x6 --output '" + output.string() + "'";
    const ToolRun run = RunTool({"-qec", tool, "/dev/null"}, "", "script");
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const Expected expected = RenderInProcess(9, 20, 8, 6);
    const std::string clear = "\033[K";
    EXPECT_NE(run.out.find("\rA Recursive Sphere Raytracer, by tolven" + clear), std::string::npos)
        << run.out;
    size_t redraws = 0;
    for (size_t at = run.out.find(clear); at != std::string::npos;
         at = run.out.find(clear, at + 1)) {
        ++redraws;
    }
    EXPECT_EQ(redraws, 7u) << "the first banner and one per row";
    const std::string ending = "\r" + Banner(expected.raysFired) + clear + "\r\n";
    ASSERT_GE(run.out.size(), ending.size());
    EXPECT_EQ(run.out.substr(run.out.size() - ending.size()), ending);
}

TEST_F(RenderTool, StatisticsLine) {
    const fs::path output = directory / "frame.png";
    const ToolRun run = RunTool({"--seed", "5", "--spheres", "10", "--size", "16x9", "--output",
                                 output.string(), "--threads", "2", "--stats"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Expected expected = RenderInProcess(5, 10, 16, 9);
    std::istringstream line(run.err);
    std::string trace, unit, raysWord, threadsWord;
    double seconds = -1;
    uint32_t rays = 0;
    unsigned threads = 0;
    line >> trace >> seconds >> unit >> rays >> raysWord >> threads >> threadsWord;
    EXPECT_EQ(trace + unit + raysWord + threadsWord, "tracesraysthreads") << run.err;
    EXPECT_GE(seconds, 0.0);
    EXPECT_EQ(rays, expected.raysFired);
    EXPECT_EQ(threads, 2u);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

// Without --seed the scene comes from the clock in seconds, as the saver's.
TEST_F(RenderTool, DefaultSeedIsTheTime) {
    const fs::path output = directory / "frame.png";
    const auto before = static_cast<uint32_t>(std::time(nullptr));
    const ToolRun run = RunTool({"--size", "24x18", "--output", output.string()});
    const auto after = static_cast<uint32_t>(std::time(nullptr));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Image image;
    ASSERT_TRUE(Decode(output, image));
    bool matched = false;
    for (uint32_t seed = before; seed <= after && !matched; ++seed) {
        matched = image.rgb == RenderInProcess(seed, 60, 24, 18).rgb;
    }
    EXPECT_TRUE(matched) << "no seed from " << before << " to " << after << " gives this frame";
}

TEST_F(RenderTool, BadCommandLinesExitWithTwo) {
    struct Case {
        std::vector<std::string> arguments;
        std::string named;  // what the first line of the error must mention
    };
    const std::vector<Case> cases = {
        {{"--bogus"}, "--bogus"},           {{"--size", "0x480"}, "0x480"},
        {{"--size", "640x"}, "640x"},       {{"--spheres", "-1"}, "-1"},
        {{"--seed", "abc"}, "abc"},         {{"--seed"}, "--seed"},
        {{"--threads", "-1"}, "--threads"}, {{"--", "--seed=1"}, "--seed=1"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.named);
        std::vector<std::string> arguments = test.arguments;
        arguments.push_back("--output=" + (directory / "never.png").string());
        const ToolRun run = RunTool(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(FirstLine(run.err).find(test.named), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Usage: glintor-render"), std::string::npos) << run.err;
    }
    EXPECT_EQ(Files(), std::vector<std::string>{});
}

TEST_F(RenderTool, HelpPrintsUsage) {
    const ToolRun run = RunTool({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(FirstLine(run.out), "Usage: glintor-render [options]");
    EXPECT_EQ(run.err, "");
}

TEST_F(RenderTool, VersionNamesTheProjectsVersion) {
    const ToolRun run = RunTool({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "glintor-render " GLINTOR_VERSION "\n");
    EXPECT_EQ(Files(), std::vector<std::string>{}) << "--version renders nothing";
}

// "-" puts the PNG on standard output; the messages, the final banner last,
// go to standard error then.
TEST_F(RenderTool, ImageOnStandardOutput) {
    const ToolRun run =
        RunTool({"--seed", "12", "--spheres", "25", "--size", "40x30", "--output", "-"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const fs::path saved = directory / "saved.png";
    std::ofstream(saved, std::ios::binary) << run.out;
    Image image;
    ASSERT_TRUE(Decode(saved, image));
    const Expected expected = RenderInProcess(12, 25, 40, 30);
    EXPECT_TRUE(image.rgb == expected.rgb) << "pixels differ from the in-process frame";
    EXPECT_EQ(FirstLine(run.err), "seed 12, 25 spheres, 40x30 -> standard output");
    EXPECT_EQ(LastLine(run.err), Banner(expected.raysFired));
    EXPECT_EQ(Files(), std::vector<std::string>{"saved.png"});
}

TEST_F(RenderTool, RefusesToPutTheImageOnATerminal) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "script(1), which runs a program on a pseudo-terminal, is missing";
    }
    const std::string tool = std::string("'") + GLINTOR_RENDER + "' --size 8x6 --output -";
    const ToolRun run = RunTool({"-qec", tool, "/dev/null"}, "", "script");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("standard output is a terminal"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("PNG"), std::string::npos) << "image bytes on the terminal";
}

// A reader that stops reading (head) ends the render at once, like an
// interruption, with nothing left behind; the frame is far too big to
// finish in the meantime.
TEST_F(RenderTool, ClosedStandardOutputEndsTheRenderAndLeavesNoFile) {
    const fs::path output = directory / "frame.png";
    const fs::path status = directory / "status";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"its messages read by head -n 1",
         "--output '" + output.string() + "' | head -n 1 >/dev/null"},
        {"its image read by head -c 100", "--output - | head -c 100 >/dev/null"},
    };
    for (const auto& [name, redirection] : cases) {
        SCOPED_TRACE(name);
        const std::string command = "timeout 60 '" + std::string(GLINTOR_RENDER) +
                                    "' --seed 1 --spheres 100000 --size 8000x8000 " + redirection +
                                    "; echo \\${PIPESTATUS[0]} >'" + status.string() + "'";
        ASSERT_EQ(std::system(("bash -c \"" + command + "\" 2>/dev/null").c_str()), 0);
        EXPECT_EQ(ReadAll(status), "141\n") << "exit code (124: still running after a minute)";
        fs::remove(status);
        EXPECT_EQ(Files(), std::vector<std::string>{});
    }
}

// A device or named pipe is written where it is (renaming a file over it
// would destroy it); through a symbolic link the file it names is replaced
// and the link stays.
TEST_F(RenderTool, NamedPipesAndLinksKeepWhatTheyAre) {
    const Expected expected = RenderInProcess(8, 12, 20, 10);
    const fs::path pipe = directory / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
    const fs::path received = directory / "received.png";
    // The reader is waited for, so that the file is whole when it is read.
    const std::string command = "cat '" + pipe.string() + "' >'" + received.string() + "' & '" +
                                GLINTOR_RENDER + "' --seed 8 --spheres 12 --size 20x10 --output '" +
                                pipe.string() + "' >/dev/null && wait $!";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(fs::is_fifo(pipe));
    Image image;
    ASSERT_TRUE(Decode(received, image));
    EXPECT_TRUE(image.rgb == expected.rgb);
    fs::remove(received);
    fs::remove(pipe);

    fs::create_directory(directory / "real");
    const fs::path target = directory / "real" / "frame.png";
    std::ofstream(target) << "an older picture";
    const fs::path link = directory / "link.png";
    fs::create_symlink(target, link);
    const ToolRun linked =
        RunTool({"--seed", "8", "--spheres", "12", "--size", "20x10", "--output", link.string()});
    ASSERT_EQ(linked.exitCode, 0) << linked.err;
    EXPECT_TRUE(fs::is_symlink(link));
    ASSERT_TRUE(Decode(target, image));
    EXPECT_TRUE(image.rgb == expected.rgb);
    EXPECT_EQ(Files(), (std::vector<std::string>{"link.png", "real", "real/frame.png"}));
}

// "All threads" are those of the processors the tool may run on.
TEST_F(RenderTool, AllThreadsFollowTheAffinity) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::string two;
    int found = 0;
    for (size_t cpu = 0; cpu < CPU_SETSIZE && found < 2; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        two += (found++ == 0 ? "" : ",") + std::to_string(cpu);
    }
    if (found < 2) GTEST_SKIP() << "this process may run on one processor only";
    const fs::path output = directory / "frame.png";
    for (const bool given : {true, false}) {
        SCOPED_TRACE(given ? "--threads 0" : "the default");
        std::vector<std::string> arguments{"--size", "32x32", "--stats", "--output",
                                           output.string()};
        if (given) arguments.insert(arguments.end(), {"--threads", "0"});
        const ToolRun run = RunTool(arguments, "taskset -c " + two + " ");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find(" rays 2 threads\n"), std::string::npos) << run.err;
    }
}

// Found before the frame is traced: the frame here would take minutes, and
// the tool must end at once, without a word on standard output.
TEST_F(RenderTool, UnwritableOutputIsReportedBeforeTracing) {
    fs::create_directory(directory / "taken");
    const fs::path readOnly = directory / "kept.png";
    std::ofstream(readOnly) << "a picture kept from being overwritten";
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read);
    struct Case {
        std::string name;
        fs::path output;
        std::string cause;
    };
    std::vector<Case> cases = {
        {"a directory that does not exist", directory / "missing" / "frame.png",
         std::strerror(ENOENT)},
        {"a name held by a directory", directory / "taken", std::strerror(EISDIR)},
    };
    // Root may write to any file.
    if (geteuid() != 0) cases.push_back({"a read-only file", readOnly, std::strerror(EACCES)});
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const ToolRun run = RunTool({"--seed", "1", "--spheres", "100000", "--size", "8000x8000",
                                     "--output", test.output.string()},
                                    "timeout 60 ");
        EXPECT_EQ(run.exitCode, 1) << "124: still tracing after a minute";
        EXPECT_EQ(run.err, "glintor-render: cannot write '" + test.output.string() +
                               "': " + test.cause + "\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(Files(), (std::vector<std::string>{"kept.png", "taken"}));
    }
    EXPECT_EQ(ReadAll(readOnly), "a picture kept from being overwritten");
}

// The disk filling up mid-image (here a limit on the file's size, which
// fails a write as a full disk does): a clear error naming the file and the
// cause, and no file left under either name.
TEST_F(RenderTool, WriteFailureMidImageLeavesNoFile) {
    const fs::path output = directory / "frame.png";
    const ToolRun run = RunTool(
        {"--seed", "3", "--spheres", "20", "--size", "400x3000", "--output", output.string()},
        "trap '' XFSZ; ulimit -f 64; ");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot write '" + output.string() + "': " + std::strerror(EFBIG)),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Files(), std::vector<std::string>{});
}

// Ctrl-C mid-frame: the frame stops after its current row, the temporary
// file goes, and the exit code says so. The frame is far too big to finish
// within the second before the signal.
TEST_F(RenderTool, InterruptLeavesNoFile) {
    const fs::path output = directory / "frame.png";
    const ToolRun run = RunTool({"--seed", "1", "--spheres", "100000", "--size", "8000x8000",
                                 "--threads", "1", "--output", output.string()},
                                "timeout --preserve-status -s INT 1 ");
    EXPECT_EQ(run.exitCode, 130) << run.err;
    EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;
    EXPECT_EQ(Files(), std::vector<std::string>{});
}

}  // namespace
