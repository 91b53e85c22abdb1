#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvo {

bool FileLock::TryLock(const std::string& path)
{
    Release();
    m_error.clear();
    m_busy = false;
    // A holder removes its file on release: a lock taken on a file that is no longer the
    // one at the path locks nothing, so try again on the new one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            m_error = std::strerror(errno);
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            m_busy = err == EWOULDBLOCK;
            m_error = m_busy ? "held by another process" : std::strerror(err);
            return false;
        }
        struct stat opened {}, named {};
        if (::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
            opened.st_ino == named.st_ino) {
            m_fd = fd;
            m_path = path;
            return true;
        }
        ::close(fd);
    }
    m_error = "the lock file keeps being replaced";
    return false;
}

void FileLock::Release()
{
    if (m_fd < 0) return;
    ::unlink(m_path.c_str());   // while still held: a waiting process then takes a fresh file
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

}  // namespace korvo
