// SPDX-License-Identifier: MIT
#include "tools/render/png_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The permissions a newly created file would get: mkstemp makes it private.
mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

PngFile::~PngFile() { Discard(); }

bool PngFile::Create(const std::string& target, std::string& error) {
    Discard();
    path = target;
    // A hidden name in the same directory, so the rename stays on one file
    // system and is atomic.
    const size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::vector<char> pattern;
    const std::string temporary = directory + "." + name + ".XXXXXX";
    pattern.assign(temporary.begin(), temporary.end());
    pattern.push_back('\0');
    descriptor = mkstemp(pattern.data());
    if (descriptor < 0) return Failed(error);
    temporaryPath = pattern.data();
    fchmod(descriptor, NewFileMode());
    return true;
}

bool PngFile::Append(const uint8_t* bytes, size_t size, std::string& error) {
    if (descriptor < 0) {
        errno = EBADF;
        return Failed(error);
    }
    while (size > 0) {
        const ssize_t written = write(descriptor, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        // A write that takes nothing would loop for ever; the system reports
        // a full disk on the next attempt, but name it here too.
        if (written <= 0) {
            if (written == 0) errno = ENOSPC;
            return Failed(error);
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool PngFile::Commit(std::string& error) {
    if (descriptor < 0) {
        errno = EBADF;
        return Failed(error);
    }
    if (fsync(descriptor) != 0) return Failed(error);
    const int closing = descriptor;
    descriptor = -1;
    if (close(closing) != 0) return Failed(error);
    if (std::rename(temporaryPath.c_str(), path.c_str()) != 0) return Failed(error);
    temporaryPath.clear();
    return true;
}

bool PngFile::Failed(std::string& error) {
    error = "cannot write " + Quoted(path) + ": " + std::strerror(errno);
    Discard();
    return false;
}

void PngFile::Discard() {
    if (descriptor >= 0) {
        close(descriptor);
        descriptor = -1;
    }
    if (!temporaryPath.empty()) {
        unlink(temporaryPath.c_str());
        temporaryPath.clear();
    }
}
