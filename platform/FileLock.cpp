#include "platform/FileLock.h"
#include "platform/ReplaceFile.h"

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
    // Only a regular file is taken (and removed on release): a pipe or a device of that name
    // would be removed after the run, and a link would be removed or make the file it leads to.
    const auto refuse = [&](mode_t mode) {
        m_error = path + (S_ISLNK(mode) ? std::string(" is a symbolic link") : std::string(" is ") + FileKindText(mode)) +
                  ", not a regular file";
        return false;
    };
    for (int attempt = 0; attempt < 100; ++attempt) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return refuse(st.st_mode);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd < 0) {
            const int err = errno;
            if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return refuse(st.st_mode);
            m_error = std::strerror(err);
            return false;
        }
        if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
            ::close(fd);
            return refuse(st.st_mode);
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
    // While still held: a waiting process then takes a fresh file. Only the file locked here:
    // whatever was put in its place since is not removed.
    struct stat held {}, named {};
    if (::fstat(m_fd, &held) == 0 && ::lstat(m_path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
        ::unlink(m_path.c_str());
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

}  // namespace korvo
