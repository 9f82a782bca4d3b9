// SPDX-License-Identifier: MIT
// glintor: the Glintor screen saver on an X11 desktop, in a window of its
// own, full screen (also as a saver that input ends, for desktops that have
// no xscreensaver, such as Wayland ones through XWayland), or as an
// xscreensaver hack.
//
// Two threads, as in the Windows saver: the main thread owns the windows and
// handles X events and signals; the render thread draws scene after scene
// through a display connection of its own. Every ending goes the same way:
// stop is requested, the render thread leaves the window and is joined, then
// the windows and connections are closed and glintor exits with 0.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "core/render/scene_loop.h"
#include "core/util/stop_signal.h"
#include "linux/glintor_options.h"
#include "linux/saver_input.h"
#include "linux/window_title.h"
#include "linux/x11_errors.h"
#include "linux/x11_surface.h"
#include "linux/x11_window.h"

namespace {

// Nice value of the threads that trace: the desktop stays responsive.
constexpr int RenderNiceness = 10;

// Reached from the X error handler, which takes no context.
StopSignal* ActiveStop = nullptr;
int WakeMainThread = -1;

void RequestStopAndWake() {
    if (ActiveStop != nullptr) ActiveStop->Request();
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(WakeMainThread, &one, sizeof one);
}

void LowerThreadPriority() {
    // On Linux PRIO_PROCESS with a thread id changes that thread alone.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), RenderNiceness);
}

// The signals that end glintor in every mode; xscreensaver sends SIGTERM.
sigset_t EndSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
    return signals;
}

void Fail(const std::string& message) { std::fprintf(stderr, "glintor: %s\n", message.c_str()); }

// -display when given, else $DISPLAY.
Display* OpenDisplay(const std::string& given) {
    const char* name = given.empty() ? std::getenv("DISPLAY") : given.c_str();
    if (name == nullptr || *name == '\0') {
        Fail("no X display: DISPLAY is not set");
        return nullptr;
    }
    Display* display = XOpenDisplay(name);
    if (display == nullptr) Fail(std::string("cannot open the X display '") + name + "'");
    return display;
}

bool IsEndKey(XKeyEvent& key) {
    KeySym symbol = NoSymbol;
    char text[8];
    XLookupString(&key, text, sizeof text, &symbol, nullptr);
    return symbol == XK_q || symbol == XK_Q || symbol == XK_Escape;
}

class Session {
  public:
    Session(Display* display, const GlintorOptions& options)
        : display_(display), options_(options) {}

    int Run();

  private:
    bool StartRendering(std::string& error);
    void Handle(XEvent& event);
    // --saver: whether this event is input that ends it.
    bool EndsSaver(const XEvent& event);
    void WatchPointer();
    void Finish();

    Display* display_;
    GlintorOptions options_;
    DrawingWindow target_;
    StopSignal stop_;
    Display* renderDisplay_ = nullptr;
    std::unique_ptr<X11Surface> surface_;
    std::thread renderThread_;
    PointerWatch pointer_;
};

int Session::Run() {
    ActiveStop = &stop_;
    std::string error;
    const bool own = options_.target == Target::OwnWindow || options_.target == Target::FullScreen;
    Window watched = 0;
    if (options_.target == Target::Root) watched = DefaultRootWindow(display_);
    if (options_.target == Target::GivenWindow) watched = options_.windowId;
    InstallX11ErrorHandlers(watched, RequestStopAndWake);

    OwnWindowRequest request;
    request.fullScreen = options_.target == Target::FullScreen;
    request.allInput = options_.saver;
    request.geometry = options_.geometry;
    const bool ready = own ? CreateOwnWindow(display_, request, target_, error)
                           : AdoptWindow(display_, watched, target_, error);
    if (!ready) {
        Fail(error);
        Finish();
        return 1;
    }
    InstallX11ErrorHandlers(target_.window, RequestStopAndWake);
    if (own) {
        XMapWindow(display_, target_.window);
    } else if (!StartRendering(error)) {
        Fail(error);
        Finish();
        return 1;
    }
    XFlush(display_);

    const sigset_t endSignals = EndSignals();
    const int signals = signalfd(-1, &endSignals, SFD_CLOEXEC | SFD_NONBLOCK);

    pollfd watchedFds[] = {
        {ConnectionNumber(display_), POLLIN, 0}, {signals, POLLIN, 0}, {WakeMainThread, POLLIN, 0}};
    while (!stop_.requested) {
        while (XPending(display_) > 0 && !stop_.requested) {
            XEvent event;
            XNextEvent(display_, &event);
            Handle(event);
        }
        if (stop_.requested) break;
        if (poll(watchedFds, 3, -1) < 0 && errno != EINTR) break;
        if ((watchedFds[1].revents & POLLIN) != 0) stop_.Request();
    }
    if (signals >= 0) close(signals);
    Finish();
    return 0;
}

bool Session::StartRendering(std::string& error) {
    // The render thread's own connection: Xlib connections are not shared
    // between threads here.
    renderDisplay_ = XOpenDisplay(DisplayString(display_));
    if (renderDisplay_ == nullptr) {
        error = "cannot open a second connection to the X display";
        return false;
    }
    XSync(display_, False);
    surface_ = std::make_unique<X11Surface>(renderDisplay_, target_.window, target_.format);
    SceneLoopSettings settings;
    settings.sphereCount = options_.sphereCount;
    settings.seed = options_.seed;
    settings.threadCount = options_.threadCount;
    settings.holdSeconds = options_.holdSeconds;
    settings.loopSetup = LowerThreadPriority;
    settings.workerSetup = LowerThreadPriority;
    if (target_.own) {
        // Through the render thread's connection, which the callback runs on.
        settings.sceneStarting = [this](uint32_t seed) {
            SetWindowTitle(renderDisplay_, target_.window, WindowTitle(seed, options_.sphereCount));
            XFlush(renderDisplay_);
        };
    }
    try {
        renderThread_ = std::thread([this, settings] {
            RunSceneLoop(*surface_, settings, StopSignalControl(stop_));
            RequestStopAndWake();
        });
    } catch (const std::system_error&) {
        error = "cannot start the render thread";
        return false;
    }
    return true;
}

// Movements count from where the pointer was when the saver appeared, so
// that the first one already may end it; the slack follows the density
// desktops tell X programs to draw at.
void Session::WatchPointer() {
    const char* resources = XResourceManagerString(display_);
    pointer_.slack = PointerSlack(resources != nullptr ? ResourceDpi(resources).value_or(0) : 0);
    Window root = 0;
    Window child = 0;
    int x = 0;
    int y = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned buttons = 0;
    // False when the pointer is on another screen: its first movement here
    // sets the start instead.
    if (XQueryPointer(display_, target_.window, &root, &child, &x, &y, &windowX, &windowY,
                      &buttons) != 0) {
        pointer_.MovedFar(x, y);
    }
}

bool Session::EndsSaver(const XEvent& event) {
    switch (event.type) {
        case KeyPress:
        case ButtonPress:
            return true;
        case MotionNotify:
            return pointer_.MovedFar(event.xmotion.x_root, event.xmotion.y_root);
        default:
            return false;
    }
}

void Session::Handle(XEvent& event) {
    if (options_.saver && target_.own && EndsSaver(event)) {
        stop_.Request();
        return;
    }
    switch (event.type) {
        case MapNotify:
            if (event.xmap.window == target_.window && target_.own && surface_ == nullptr) {
                // Without a window manager nobody else hands out the focus.
                if (target_.overrideRedirect) {
                    XSetInputFocus(display_, target_.window, RevertToParent, CurrentTime);
                }
                if (options_.saver) WatchPointer();
                std::string error;
                if (!StartRendering(error)) {
                    Fail(error);
                    stop_.Request();
                }
            }
            break;
        case KeyPress:
            if (target_.own && IsEndKey(event.xkey)) stop_.Request();
            break;
        case ClientMessage:
            if (target_.own && static_cast<Atom>(event.xclient.data.l[0]) == target_.deleteWindow) {
                stop_.Request();
            }
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == target_.window) stop_.Request();
            break;
        default:
            break;
    }
}

void Session::Finish() {
    stop_.Request();
    if (renderThread_.joinable()) renderThread_.join();
    surface_.reset();
    if (renderDisplay_ != nullptr) XCloseDisplay(renderDisplay_);
    // The error handler may no longer reach this session.
    InstallX11ErrorHandlers(0, nullptr);
    ActiveStop = nullptr;
    if (target_.own && target_.window != 0) XDestroyWindow(display_, target_.window);
    XCloseDisplay(display_);
}

}  // namespace

int main(int argc, char** argv) {
    XInitThreads();
    const ParsedGlintorOptions parsed =
        ParseGlintorOptions(argc, argv, std::getenv("XSCREENSAVER_WINDOW"));
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "glintor: %s\n%s", parsed.error.c_str(), GlintorUsage);
        return 2;
    }
    if (parsed.options.help) {
        std::fputs(GlintorUsage, stdout);
        return 0;
    }
    if (parsed.options.version) {
        std::puts(GlintorVersion);
        return 0;
    }

    // Blocked before any thread exists, so every thread inherits the mask
    // and the signals arrive only through the main thread's signalfd.
    const sigset_t endSignals = EndSignals();
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);
    WakeMainThread = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

    Display* display = OpenDisplay(parsed.options.display);
    if (display == nullptr) return 1;
    Session session(display, parsed.options);
    return session.Run();
}
