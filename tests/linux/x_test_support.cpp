// SPDX-License-Identifier: MIT
// Test support for glintor's end-to-end tests.
#include "x_test_support.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

constexpr auto PollInterval = 10ms;
constexpr int BannerRise = 18;

std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Every X error in a test is about windows that have gone on purpose.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(PollInterval);
    }
}

TemporaryDirectory::TemporaryDirectory() {
    char pattern[] = "/tmp/glintor-test-XXXXXX";
    if (mkdtemp(pattern) != nullptr) path = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

ChildProcess::ChildProcess(const std::vector<std::string>& arguments,
                           const std::map<std::string, std::optional<std::string>>& environment) {
    char pattern[] = "/tmp/glintor-child-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    directory_ = pattern;
    outputPath = directory_ + "/stdout";
    errorPath = directory_ + "/stderr";

    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable(*entry);
        const std::string key = variable.substr(0, variable.find('='));
        if (environment.count(key) == 0) variables.push_back(variable);
    }
    for (const auto& [key, value] : environment) {
        if (value) variables.push_back(key + "=" + *value);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> argumentCopies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : argumentCopies) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A clean signal state: the test runner's blocked signals would
    // otherwise be the child's too.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    if (posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) {
        pid = -1;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
    if (pid > 0 && !status_) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    std::error_code ignored;
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
}

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
    if (pid <= 0) return std::nullopt;
    WaitUntil(
        [this] {
            if (status_) return true;
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) status_ = status;
            return status_.has_value();
        },
        timeout);
    return status_;
}

bool ChildProcess::Running() { return pid > 0 && !WaitForExit(0ms); }

void ChildProcess::Signal(int signal) const {
    if (pid > 0 && !status_) kill(pid, signal);
}

std::string ChildProcess::Output() const { return ReadWholeFile(outputPath); }
std::string ChildProcess::Errors() const { return ReadWholeFile(errorPath); }

XvfbServer::XvfbServer(int width, int height, int depth) {
    int numberPipe[2];
    if (pipe(numberPipe) != 0) {
        error = "no pipe for Xvfb's display number";
        return;
    }
    const std::string screen =
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    const std::string fd = std::to_string(numberPipe[1]);
    pid_ = fork();
    if (pid_ == 0) {
        close(numberPipe[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", "-ac", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(numberPipe[1]);
    if (pid_ < 0) {
        close(numberPipe[0]);
        error = "cannot fork for Xvfb";
        return;
    }

    // Xvfb writes the number it chose once it accepts connections.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd readable{numberPipe[0], POLLIN, 0};
        if (poll(&readable, 1, 100) <= 0) continue;
        char buffer[16];
        const ssize_t got = read(numberPipe[0], buffer, sizeof buffer);
        if (got <= 0) break;
        number.append(buffer, static_cast<size_t>(got));
    }
    close(numberPipe[0]);
    if (number.find('\n') == std::string::npos) {
        error = "Xvfb did not start within 15 s (is it installed?)";
        return;
    }
    // Built by push_back and append: g++ 12 at -O3 warns falsely
    // (-Wrestrict) on ":" + number.substr(...) and on assigning ":".
    name.clear();
    name.push_back(':');
    name.append(number, 0, number.find('\n'));
    XSetErrorHandler(IgnoreXError);
    display = XOpenDisplay(name.c_str());
    if (display == nullptr) error = "cannot connect to Xvfb at " + name;
}

XvfbServer::~XvfbServer() {
    if (display != nullptr) XCloseDisplay(display);
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const bool ended = WaitUntil([this] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, 5s);
    if (!ended) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

std::optional<Image> Capture(Display* display, Window window, bool keepAlpha) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) return std::nullopt;
    XImage* shot = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                             static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (shot == nullptr) return std::nullopt;
    Image image;
    image.width = attributes.width;
    image.height = attributes.height;
    image.pixels.reserve(static_cast<size_t>(image.width * image.height));
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const auto pixel = static_cast<uint32_t>(XGetPixel(shot, x, y));
            image.pixels.push_back(keepAlpha ? pixel : pixel & 0xffffff);
        }
    }
    XDestroyImage(shot);
    return image;
}

std::optional<Image> ReferenceFrame(uint32_t seed, uint32_t sphereCount, int width, int height,
                                    std::string& error) {
    const std::string tool = GLINTOR_RENDER_PATH;
    if (tool.empty()) {
        error = "glintor-render is not part of this build";
        return std::nullopt;
    }
    TemporaryDirectory directory;
    const std::string output = directory.path + "/reference.png";
    ChildProcess render(
        {tool, "--seed", std::to_string(seed), "--spheres", std::to_string(sphereCount), "--size",
         std::to_string(width) + "x" + std::to_string(height), "--output", output},
        {});
    const std::optional<int> status = render.WaitForExit(60s);
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
        error = "glintor-render failed: " + render.Errors();
        return std::nullopt;
    }
    return ReadPng(output, error);
}

std::optional<Image> ReadPng(const std::string& path, std::string& error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        error = "cannot read " + path + ": " + png.message;
        return std::nullopt;
    }
    png.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> bytes(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr) == 0) {
        error = "cannot decode " + path + ": " + png.message;
        return std::nullopt;
    }
    Image image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    for (size_t i = 0; i + 2 < bytes.size(); i += 3) {
        image.pixels.push_back(static_cast<uint32_t>(bytes[i]) << 16 |
                               static_cast<uint32_t>(bytes[i + 1]) << 8 | bytes[i + 2]);
    }
    return image;
}

Progress CompareWithReference(const Image& shown, const Image& reference) {
    Progress progress;
    if (shown.width != reference.width || shown.height != reference.height) {
        progress.restUntouched = false;
        progress.firstDifference = "the window is " + std::to_string(shown.width) + "x" +
                                   std::to_string(shown.height) + ", the reference " +
                                   std::to_string(reference.width) + "x" +
                                   std::to_string(reference.height);
        return progress;
    }
    const int bannerTop = shown.height - BannerRise;
    auto bannerPixel = [&](int x, int y, uint32_t pixel) {
        return y >= bannerTop && x >= 5 && (pixel == 0x000000 || pixel == 0xffffff);
    };
    bool matching = true;
    for (int y = 0; y < shown.height; ++y) {
        bool rowMatches = true;
        bool rowUntouched = true;
        for (int x = 0; x < shown.width; ++x) {
            const uint32_t pixel = shown.At(x, y);
            const bool banner = bannerPixel(x, y, pixel);
            if (pixel != reference.At(x, y) && !banner) {
                if (rowMatches && matching && progress.firstDifference.empty()) {
                    char text[96];
                    std::snprintf(text, sizeof text, "(%d, %d) shows %06x, the reference %06x", x,
                                  y, pixel, reference.At(x, y));
                    progress.firstDifference = text;
                }
                rowMatches = false;
            }
            if (pixel != 0 && !banner) rowUntouched = false;
        }
        if (matching && rowMatches) {
            ++progress.matchingRows;
        } else {
            matching = false;
            if (!rowUntouched) progress.restUntouched = false;
        }
    }
    progress.complete = progress.matchingRows == shown.height;
    return progress;
}

namespace {

bool BelongsTo(Display* display, Window window, Atom pidAtom, pid_t pid) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    bool belongs = false;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &remaining, &data) == Success &&
        items == 1 && format == 32) {
        unsigned long value = 0;
        std::memcpy(&value, data, sizeof value);
        belongs = value == static_cast<unsigned long>(pid);
    }
    if (data != nullptr) XFree(data);
    return belongs;
}

// Depth first: a window manager puts client windows into frames of its own.
Window FindWindowOfProcessUnder(Display* display, Window parent, Atom pidAtom, pid_t pid) {
    Window root = 0;
    Window itsParent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, parent, &root, &itsParent, &children, &count) == 0) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        found = BelongsTo(display, children[i], pidAtom, pid)
                    ? children[i]
                    : FindWindowOfProcessUnder(display, children[i], pidAtom, pid);
    }
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace

Window FindWindowOfProcess(Display* display, pid_t pid) {
    return FindWindowOfProcessUnder(display, DefaultRootWindow(display),
                                    XInternAtom(display, "_NET_WM_PID", False), pid);
}

Window CreateTestWindow(Display* display, int x, int y, int width, int height) {
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(
        display, RootWindow(display, screen), x, y, static_cast<unsigned>(width),
        static_cast<unsigned>(height), 0, 0, BlackPixel(display, screen));
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    // Mapped before anyone draws into it, or the first rows are lost.
    XEvent event;
    WaitUntil([&] { return XCheckTypedWindowEvent(display, window, MapNotify, &event) != 0; }, 5s);
    return window;
}
