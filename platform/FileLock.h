#pragma once

#include <string>

namespace korvo {

// An advisory lock held through a lock file (flock on it): two processes that both ask for
// the lock of one path never hold it together. The lock file is created when missing and
// removed on release (unless something else stands in its place by then); a holder that finds
// its file replaced or removed takes the new one. A name that is no regular file (a folder, a
// pipe, a device, a symbolic link) is refused, naming it.
// The lock goes with the process, so a crash never leaves a stale lock behind.
class FileLock {
public:
    FileLock() = default;
    ~FileLock() { Release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock of `path` without waiting. False when another process holds it or the
    // lock file cannot be made; Error() then says which.
    bool TryLock(const std::string& path);
    void Release();

    bool Held() const { return m_fd >= 0; }
    // "held by another process", "<path> is a named pipe, not a regular file" (a folder, a
    // device, a symbolic link), or the system's reason the lock file cannot be made.
    const std::string& Error() const { return m_error; }
    // True when the last TryLock failed because another process holds the lock.
    bool Busy() const { return m_busy; }

private:
    int m_fd = -1;
    std::string m_path, m_error;
    bool m_busy = false;
};

}  // namespace korvo
