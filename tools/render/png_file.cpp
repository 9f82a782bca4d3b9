// SPDX-License-Identifier: MIT
#include "tools/render/png_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The permissions a newly created file would get: mkstemp makes it private.
mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The file a symbolic link leads to, so that the new file replaces that one
// and the link keeps working; other paths as they are.
std::string FollowLinks(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_symlink(path, error)) return path;
    const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
    return error ? path : target.string();
}

}  // namespace

PngFile::~PngFile() { Discard(); }

bool PngFile::Create(const std::string& target, std::string& error) {
    Discard();
    path = target;
    direct = false;
    readerGone = false;
    if (target == StandardOutputPath) {
        direct = true;
        descriptor = STDOUT_FILENO;
        return true;
    }
    const std::string file = FollowLinks(target);
    struct stat existing {};
    if (stat(file.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            errno = EISDIR;
            return Failed(error);
        }
        if (!S_ISREG(existing.st_mode)) {
            // A device or a named pipe: replacing it would destroy it.
            direct = true;
            descriptor = open(file.c_str(), O_WRONLY | O_CLOEXEC);
            return descriptor >= 0 || Failed(error);
        }
        // Renaming over it would succeed, but a read-only file is one the
        // user keeps from being overwritten.
        if (access(file.c_str(), W_OK) != 0) return Failed(error);
    }
    return CreateTemporary(file, error);
}

bool PngFile::CreateTemporary(const std::string& file, std::string& error) {
    // A hidden name in the same directory, so the rename stays on one file
    // system and is atomic.
    const size_t slash = file.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : file.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    std::vector<char> pattern;
    const std::string temporary = directory + "." + name + ".XXXXXX";
    pattern.assign(temporary.begin(), temporary.end());
    pattern.push_back('\0');
    descriptor = mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0) return Failed(error);
    temporaryPath = pattern.data();
    renamedPath = file;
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
            if (errno == EPIPE) readerGone = true;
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
    if (direct) {
        const int closing = descriptor;
        descriptor = -1;
        // Standard output stays open: the final lines may still go there.
        if (closing != STDOUT_FILENO && close(closing) != 0) return Failed(error);
        return true;
    }
    if (fsync(descriptor) != 0) return Failed(error);
    const int closing = descriptor;
    descriptor = -1;
    if (close(closing) != 0) return Failed(error);
    if (std::rename(temporaryPath.c_str(), renamedPath.c_str()) != 0) return Failed(error);
    temporaryPath.clear();
    return true;
}

bool PngFile::Failed(std::string& error) {
    const std::string cause = std::strerror(errno);
    error = path == StandardOutputPath ? "cannot write to standard output: " + cause
                                       : "cannot write " + Quoted(path) + ": " + cause;
    Discard();
    return false;
}

void PngFile::Discard() {
    if (descriptor >= 0) {
        if (descriptor != STDOUT_FILENO) close(descriptor);
        descriptor = -1;
    }
    if (!temporaryPath.empty()) {
        unlink(temporaryPath.c_str());
        temporaryPath.clear();
    }
}
