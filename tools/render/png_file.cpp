// PNG encoding with libpng, which reports errors by longjmp: the function
// that calls setjmp holds only plain values, so nothing needs destroying on
// the way out.
#include "tools/render/png_file.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct EncodeFailure {
    char message[200] = "";
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<EncodeFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

bool Encode(std::FILE* file, uint32_t width, uint32_t height, const uint8_t* rgb,
            EncodeFailure* failure) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, OnPngError, OnPngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y) {
        png_write_row(png, rgb + size_t{y} * width * 3);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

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
    if (descriptor < 0) {
        error = "cannot write " + Quoted(target) + ": " + std::strerror(errno);
        return false;
    }
    temporaryPath = pattern.data();
    fchmod(descriptor, NewFileMode());
    return true;
}

bool PngFile::Write(uint32_t width, uint32_t height, const uint8_t* rgb, std::string& error) {
    std::FILE* file = descriptor >= 0 ? fdopen(descriptor, "wb") : nullptr;
    if (file == nullptr) {
        error = "cannot write " + Quoted(path) + ": " + std::strerror(errno);
        Discard();
        return false;
    }
    descriptor = -1;
    EncodeFailure failure;
    errno = 0;
    const bool encoded = Encode(file, width, height, rgb, &failure);
    const int encodeErrno = errno;
    const bool flushed = encoded && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    const int flushErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!encoded || !flushed || !closed) {
        std::string reason;
        if (!encoded) {
            reason = failure.message[0] != '\0' ? failure.message : "out of memory";
            if (encodeErrno != 0) reason += std::string(" (") + std::strerror(encodeErrno) + ")";
        } else {
            reason = std::strerror(flushed ? errno : flushErrno);
        }
        error = "cannot write " + Quoted(path) + ": " + reason;
        Discard();
        return false;
    }
    if (std::rename(temporaryPath.c_str(), path.c_str()) != 0) {
        error = "cannot write " + Quoted(path) + ": " + std::strerror(errno);
        Discard();
        return false;
    }
    temporaryPath.clear();
    return true;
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
