/*
 * Opens regular files for appending and writes text through the descriptor. OpenFileForAppending
 * makes the checks and hands over a descriptor that the caller closes; AppendingRefusal runs the
 * same checks and closes it at once.
 */
#include "platform/AppendFile.h"
#include "platform/KeptInput.h"
#include "platform/ReplaceFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvo {

namespace {

const char* KindOf(mode_t mode) { return FileKindText(mode); }

std::string Refusal(const std::string& path, mode_t mode) {
    return path + " is " + KindOf(mode) + ", not a regular file: it is not written to";
}

}  // namespace

int OpenFileForAppending(const std::string& path, std::string& error) {
    error.clear();
    if (path.empty()) {
        error = "no file was named";
        return -1;
    }
    if (error = KeptInputAppendRefusal(path); !error.empty()) return -1;
    // O_NONBLOCK: opening a named pipe for writing would otherwise wait for a reader.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Saved first, because the stat call below may overwrite errno.
        const int cause = errno;
        struct stat st;
        // A pipe without a reader (ENXIO), a folder (EISDIR): say what the name is.
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            error = Refusal(path, st.st_mode);
        else
            error = path + " cannot be created or opened for appending: " + std::strerror(cause);
        return -1;
    }
    struct stat st;
    // Asks about the file actually opened, whatever its name stands for by now. A pipe that has a
    // reader opens without error and is caught here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int cause = errno;
        error = ::fstat(fd, &st) == 0 ? Refusal(path, st.st_mode) : path + ": " + std::strerror(cause);
        ::close(fd);
        return -1;
    }
    // Needed for the open alone; later writes should wait as usual.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::string AppendingRefusal(const std::string& path) {
    std::string error;
    const int fd = OpenFileForAppending(path, error);
    if (fd >= 0) ::close(fd);
    return error;
}

bool AppendToFile(int fd, std::string_view text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        // write may take part of the text, so the loop goes on from where it stopped; a call
        // interrupted by a signal is repeated.
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace korvo
