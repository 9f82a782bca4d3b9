// SPDX-License-Identifier: MIT
// What the end-to-end tests of glintor need: an Xvfb server of their own,
// child processes with a bounded wait, window contents read back with
// XGetImage, and reference frames from glintor-render.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

// A program run with a changed environment, its output sent to files; killed
// when the object goes if it has not ended by then.
class ChildProcess {
  public:
    // `environment` entries replace (or, with an empty optional, remove)
    // variables of this process's environment.
    ChildProcess(const std::vector<std::string>& arguments,
                 const std::map<std::string, std::optional<std::string>>& environment);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid = -1;
    std::string outputPath;
    std::string errorPath;

    // The wait status once the process has ended, nullopt if it is still
    // running after `timeout`.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
    bool Running();
    void Signal(int signal) const;
    std::string Output() const;
    std::string Errors() const;

  private:
    std::optional<int> status_;
    std::string directory_;
};

// An Xvfb server on a free display number (Xvfb picks it: -displayfd), with
// access control off so that another user's programs can connect.
class XvfbServer {
  public:
    XvfbServer(int width, int height, int depth = 24);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    std::string name;            // ":N", empty when the server did not start
    Display* display = nullptr;  // the test's own connection
    std::string error;

  private:
    pid_t pid_ = -1;
};

// Pixels 0x00RRGGBB, row after row.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// The window's contents now (root: the screen), 24 bits per pixel unless
// `keepAlpha` keeps a 32-bit window's top byte.
std::optional<Image> Capture(Display* display, Window window, bool keepAlpha = false);

// The frame glintor-render draws for this scene and size; nullopt when it
// fails or the render tool is not built.
std::optional<Image> ReferenceFrame(uint32_t seed, uint32_t sphereCount, int width, int height,
                                    std::string& error);

// An RGB PNG file's pixels, decoded by libpng.
std::optional<Image> ReadPng(const std::string& path, std::string& error);

// How far a captured window shows the reference frame: rows 0 to
// `matchingRows` - 1 equal it, and whether every row after those is still
// untouched (black). The banner's corner (rows from height - 18 on, which
// show the banner where the window's top is at the screen's top) may also
// hold the banner's black and white pixels.
struct Progress {
    int matchingRows = 0;
    bool restUntouched = true;
    bool complete = false;
    std::string firstDifference;
};
Progress CompareWithReference(const Image& shown, const Image& reference);

// Polls `condition` every few milliseconds until it holds or `timeout` ends.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// The window whose _NET_WM_PID is `pid`, at any depth, 0 if none.
Window FindWindowOfProcess(Display* display, pid_t pid);

// A mapped top-level window with a black background, for hack modes.
Window CreateTestWindow(Display* display, int x, int y, int width, int height);

// A fresh directory under /tmp, removed with everything in it when the
// object goes.
class TemporaryDirectory {
  public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    std::string path;
};
