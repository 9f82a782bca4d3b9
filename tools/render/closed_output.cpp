// SPDX-License-Identifier: MIT
#include "tools/render/closed_output.h"

#include <poll.h>
#include <sys/stat.h>

bool IsPipeOrSocket(int descriptor) {
    struct stat status {};
    return fstat(descriptor, &status) == 0 &&
           (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

bool ReaderHasGone(int descriptor) {
    // Asking for no event still reports POLLERR (a pipe without readers)
    // and POLLHUP (a socket whose peer has shut down).
    pollfd output{descriptor, 0, 0};
    return poll(&output, 1, 0) > 0 && (output.revents & (POLLERR | POLLHUP)) != 0;
}
