/*
 * Reads input files whole, in pieces or by line starts, and words the refusal of paths that are no
 * regular file or are too large. Both file-opening readers check the path, open it without
 * blocking, then check the descriptor again, because the path may have come to name something else
 * in between. ReadLineStarts is built on ReadInputPieces and joins the fragments it hands out.
 * ReadInputFile reports through its result and `why`, while the two line readers return the reason
 * itself, empty when nothing went wrong.
 */
#include "platform/InputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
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

std::string SizeRefusal(const std::string& path, std::uint64_t size, std::uint64_t largest, std::string_view kind) {
    return path + " is " + ByteSizeText(size) + " (" + std::to_string(size) + " bytes), larger than any " +
           std::string(kind) + " the program writes (at most " + ByteSizeText(largest) + "): it is not read";
}

}  // namespace

std::string ByteSizeText(std::uint64_t bytes) {
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    // The first division has already reached KB, so 1536 bytes give 1.5 with unit 0, "1.5 KB". The
    // limit of 5 keeps the index inside the six unit names.
    while (value >= 1024.0 && unit < 5) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    // Whole units as they are ("64 GB"); else one decimal ("1.5 MB").
    if (value == static_cast<double>(static_cast<std::uint64_t>(value)) || value >= 100.0)
        std::snprintf(text, sizeof text, "%.0f %s", value, kUnits[unit]);
    else
        std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

std::string InputFileRefusal(const std::string& path) {
    struct stat st;
    // A path that cannot be examined also gives "", so an empty result does not prove that the
    // file exists; opening it then reports the system's reason.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    return Refusal(path, st.st_mode);
}

std::string InputFileRefusal(const std::string& path, std::uint64_t largest, std::string_view kind) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
    if (!S_ISREG(st.st_mode)) return Refusal(path, st.st_mode);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    return size > largest ? SizeRefusal(path, size, largest, kind) : std::string();
}

bool ReadInputFile(const std::string& path, std::string& data, std::string* why, std::uint64_t largest,
                   std::string_view kind) {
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
        // Saved first, because close() may change errno.
        const int error = errno;
        ::close(fd);
        return fail(path + " cannot be read: " + std::strerror(error));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(Refusal(path, st.st_mode));
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > largest) {
        ::close(fd);
        return fail(SizeRefusal(path, size, largest, kind));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Waiting was only to be avoided while opening; the reads below use the ordinary blocking
    // mode.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::string text;
    // A file that grows while it is read is read no further than the largest of its kind.
    std::uint64_t left = largest + 1;
    try {
        // The size is only a hint for the reservation: the loop reads to the real end of the file,
        // whether it grew or shrank since.
        text.reserve(static_cast<std::size_t>(size));
        char chunk[1 << 16];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n > 0) {
                text.append(chunk, static_cast<std::size_t>(n));
                // With `largest` 10, `left` starts at 11: ten bytes leave 1 and pass, an eleventh
                // makes it 0 and the file is refused. The comparison keeps the unsigned
                // subtraction from wrapping.
                left = left > static_cast<std::uint64_t>(n) ? left - static_cast<std::uint64_t>(n) : 0;
                if (left == 0) {
                    ::close(fd);
                    return fail(SizeRefusal(path, text.size(), largest, kind));
                }
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                const int error = errno;
                ::close(fd);
                return fail(path + " cannot be read: " + std::strerror(error));
            }
        }
    } catch (const std::bad_alloc&) {
        ::close(fd);
        // Gives the partial text's memory back before the message, which needs memory itself, is
        // built.
        text = std::string();
        return fail(path + " cannot be read: there is not enough memory for its " + ByteSizeText(size));
    }
    ::close(fd);
    // Reached only after a complete read, so a failure leaves the caller's `data` untouched.
    data = std::move(text);
    return true;
}

std::string ReadInputPieces(const std::string& path, const InputPieceFn& each) {
    if (path.empty()) return "no input file was named";
    if (std::string refused = InputFileRefusal(path); !refused.empty()) return refused;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return path + " cannot be opened: " + std::strerror(errno);
    // Closes the descriptor on every way out, also when `each` throws.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0) return path + " cannot be read: " + std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return Refusal(path, st.st_mode);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    char chunk[1 << 16];
    std::size_t line = 0;
    bool pending = false;   // a piece of an unfinished line was handed on
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return path + " cannot be read: " + std::strerror(errno);
        }
        if (n == 0) break;
        std::string_view rest(chunk, static_cast<std::size_t>(n));
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            // The buffer ends inside a line, so its fragment goes out at once and the line number
            // stays. The view points into `chunk`, which the next read overwrites, so `each` must
            // copy what it wants to keep.
            if (end == std::string_view::npos) {
                pending = true;
                if (!each(line, rest, false)) return {};
                break;
            }
            pending = false;
            // The piece includes its line end. A file "ab\ncd" gives (0, "ab\n", true), (1, "cd",
            // false) and, at the end of the file, (1, "", true). When `each` returns false,
            // reading stops and the result is "", as on success.
            if (!each(line, rest.substr(0, end + 1), true)) return {};
            ++line;
            rest.remove_prefix(end + 1);
        }
    }
    // A last line without its line end ends with the file.
    if (pending) each(line, std::string_view(), true);
    return {};
}

std::string ReadLineStarts(const std::string& path, std::size_t longest, const LineStartFn& each) {
    std::string start;
    bool cut = false;
    return ReadInputPieces(path, [&](std::size_t line, std::string_view piece, bool ends) {
        // The line end goes before measuring, so it never counts towards `longest`; a '\r' before
        // it stays.
        if (ends && !piece.empty() && piece.back() == '\n') piece.remove_suffix(1);
        // With `longest` 4 and the pieces "abc" and "def\n", the second finds room for 1 byte:
        // `start` becomes "abcd" and `cut` is set. Later pieces of that line add nothing, so
        // memory stays bounded however long the line is.
        const std::size_t room = longest - std::min(longest, start.size());
        start.append(piece.substr(0, room));
        cut = cut || piece.size() > room;
        if (!ends) return true;
        const bool more = each(line, start, cut);
        // Both are reset for the next line, so `each` sees `start` only during its call.
        start.clear();
        cut = false;
        return more;
    });
}

}  // namespace korvo
