#include "platform/InputFile.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ReplaceFile.h"

namespace korvo {

namespace {

std::string Refusal(const std::string& path, unsigned mode) {
    return path + " is " + FileKindText(mode) + ", not a regular file: it is not read";
}

}  // namespace

std::string InputFileRefusal(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    return Refusal(path, st.st_mode);
}

bool ReadInputFile(const std::string& path, std::string& data, std::string* why) {
    const auto fail = [&](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    if (path.empty()) return fail("no input file was named");
    // A socket cannot be opened at all: its kind is told first.
    if (std::string refused = InputFileRefusal(path); !refused.empty()) return fail(refused);
    // Opened without waiting: a named pipe opens at once then, and is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(path + " cannot be opened: " + std::strerror(errno));
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(path + " cannot be read: " + std::strerror(error));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(Refusal(path, st.st_mode));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::string text;
    text.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            text.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            const int error = errno;
            ::close(fd);
            return fail(path + " cannot be read: " + std::strerror(error));
        }
    }
    ::close(fd);
    data = std::move(text);
    return true;
}

}  // namespace korvo
