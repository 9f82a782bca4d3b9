// SPDX-License-Identifier: MIT
// X error handling for glintor.
#include "linux/x11_errors.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace {

// Xlib's handlers take no user data, so what they need lives here.
std::atomic<Window> Watched{0};
std::atomic<void (*)()> WindowGone{nullptr};

int OnError(Display* display, XErrorEvent* error) {
    if (error->resourceid == Watched.load() &&
        (error->error_code == BadWindow || error->error_code == BadDrawable)) {
        if (auto gone = WindowGone.load()) gone();
        return 0;
    }
    char text[256];
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "glintor: X error: %s (request %u, resource 0x%lx)\n", text,
                 static_cast<unsigned>(error->request_code), error->resourceid);
    return 0;
}

// Xlib ends the process when this returns, so it ends the process itself,
// without running exit handlers on a thread that may be inside Xlib.
int OnIoError(Display*) {
    static const char message[] = "glintor: lost the connection to the X display\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
    _exit(1);
}

}  // namespace

void InstallX11ErrorHandlers(Window watched, void (*windowGone)()) {
    Watched = watched;
    WindowGone = windowGone;
    XSetErrorHandler(OnError);
    XSetIOErrorHandler(OnIoError);
}
