#include "platform/ReplaceFile.h"
#include "platform/KeptInput.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

namespace korvo {
namespace fs = std::filesystem;

namespace {

// Links followed at most, as the system's own path lookup does.
constexpr int kMaxLinks = 40;

// The longest file name most Linux file systems take (NAME_MAX), and the room a temporary
// name needs after its stem: ".tmpL", a process id and a counter of up to ten digits each.
constexpr std::size_t kNameMax = 255;
constexpr std::size_t kSuffixRoom = 5 + 10 + 1 + 10;

std::string TemporaryNameFor(const std::string& file) {
    static std::atomic<unsigned> counter{0};
    const fs::path path(file);
    const std::string stem = TemporaryStem(path.filename().string());
    const std::string name =
        stem + ".tmpL" + std::to_string(static_cast<long>(::getpid())) + "." + std::to_string(counter++);
    return path.has_parent_path() ? (path.parent_path() / name).string() : name;
}

const char* KindOf(mode_t mode) { return FileKindText(mode); }

// The pid and the stem of a temporary file name "<stem>.tmpL<pid>.<n>" (locked is set), or of
// an earlier version's "<stem>.tmp<pid>.<n>" or "<stem>.tmp.<pid>.<n>"; pid -1 when the name is
// none of them.
long ParseTemporaryName(std::string_view name, std::string_view& file, bool& locked) {
    const std::size_t mark = name.rfind(".tmp");
    if (mark == std::string_view::npos || mark == 0) return -1;
    std::string_view rest = name.substr(mark + 4);
    locked = !rest.empty() && rest.front() == 'L';
    if (!rest.empty() && (rest.front() == '.' || rest.front() == 'L')) rest.remove_prefix(1);
    const std::size_t dot = rest.find('.');
    if (dot == 0 || dot == std::string_view::npos || dot + 1 == rest.size() || dot > 9) return -1;
    long pid = 0;
    for (std::size_t k = 0; k < rest.size(); ++k) {
        if (k == dot) continue;
        if (rest[k] < '0' || rest[k] > '9') return -1;
        if (k < dot) pid = pid * 10 + (rest[k] - '0');
    }
    if (pid <= 0) return -1;
    file = name.substr(0, mark);
    return pid;
}

bool ProcessIsAlive(long pid) {
    // EPERM: a process of another user, alive all the same.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The temporary files seen in a folder when this process last looked through it, less those
// removed since.
struct SeenTemporary {
    std::string name;
    std::string file;
    long pid;
};
struct FolderKey {
    std::string path;
    dev_t device;
    ino_t inode;   // a folder made anew under the same name is looked through again
    bool operator<(const FolderKey& o) const {
        if (path != o.path) return path < o.path;
        if (device != o.device) return device < o.device;
        return inode < o.inode;
    }
};
struct FolderState {
    std::vector<SeenTemporary> seen;
    // The folder's change time when this process last looked or changed it: a folder changed
    // since (another writer made or left files there) is looked through again.
    struct timespec changed {};
};
std::mutex g_seenMutex;
std::map<FolderKey, FolderState> g_seen;

fs::path FolderOf(const fs::path& file) {
    fs::path folder = file.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

bool FolderKeyOf(const fs::path& folder, FolderKey& key, struct stat& st) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(folder, ec);
    if (ec || ::stat(folder.c_str(), &st) != 0) return false;
    key = FolderKey{absolute.lexically_normal().string(), st.st_dev, st.st_ino};
    return true;
}

bool SameTime(const struct timespec& a, const struct timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// A time no folder has: the folder is looked through at the next write.
constexpr struct timespec kLookAgain {0, -1};

// The change time to remember for a folder. The file system stamps changes from a clock that
// moves in ticks of a few milliseconds, so a change made later within the same tick would leave
// the same time: a time that recent is not taken as the last change.
struct timespec Settled(const struct timespec& changed) {
    struct timespec now {};
    if (::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) return kLookAgain;
    constexpr long long kTickNs = 20'000'000;   // longer than the clock's tick at 100 Hz
    const long long age = (static_cast<long long>(now.tv_sec) - changed.tv_sec) * 1'000'000'000LL +
                          (now.tv_nsec - changed.tv_nsec);
    return age >= kTickNs ? changed : kLookAgain;
}

// The folder's change time before this process's own change of it (a temporary file made, a
// file put in place), to pass to NoteOwnChange after it.
struct timespec FolderTimeBefore(const fs::path& file) {
    struct stat st;
    return ::stat(FolderOf(file).c_str(), &st) == 0 ? st.st_mtim : kLookAgain;
}

// After this process's own change of the folder, which needs no new look unless the folder
// had changed since it was last looked at or changed here (`before`, taken just before the
// change): files another process made meanwhile are found at the next write.
void NoteOwnChange(const fs::path& file, const struct timespec& before) {
    FolderKey key;
    struct stat st;
    if (!FolderKeyOf(FolderOf(file), key, st)) return;
    std::lock_guard lock(g_seenMutex);
    auto found = g_seen.find(key);
    if (found == g_seen.end()) return;
    found->second.changed = SameTime(found->second.changed, before) ? Settled(st.st_mtim) : kLookAgain;
}

void RemoveDeadWritersTemporaries(const fs::path& file) {
    const fs::path folder = FolderOf(file);
    FolderKey key;
    struct stat st;
    if (!FolderKeyOf(folder, key, st)) return;
    const std::string fileName = file.filename().string();
    const std::string stem = TemporaryStem(fileName);
    const long self = static_cast<long>(::getpid());

    std::lock_guard lock(g_seenMutex);
    auto found = g_seen.find(key);
    if (found == g_seen.end() || !SameTime(found->second.changed, st.st_mtim)) {
        // The time is taken before the look: what changes during it is looked at next time.
        std::vector<SeenTemporary> seen;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            std::string_view of;
            bool locked = false;
            const long pid = ParseTemporaryName(name, of, locked);
            // This process's own files of an earlier form are its own business; those of the
            // locking writers are judged by their lock alone, whatever their process id.
            if (pid > 0 && (locked || pid != self)) seen.push_back({name, std::string(of), pid});
        }
        found = g_seen.insert_or_assign(key, FolderState{std::move(seen), Settled(st.st_mtim)}).first;
    }
    std::vector<SeenTemporary>& seen = found->second.seen;
    const struct timespec before = FolderTimeBefore(file);
    bool removed = false;
    for (std::size_t k = 0; k < seen.size();) {
        const SeenTemporary& t = seen[k];
        if (t.file != fileName && t.file != stem) {
            ++k;
            continue;
        }
        const fs::path leftover = folder / t.name;
        struct stat ls;
        if (::lstat(leftover.c_str(), &ls) != 0) {
            seen.erase(seen.begin() + static_cast<std::ptrdiff_t>(k));   // gone: its writer finished
            continue;
        }
        if (!RemoveTemporaryFileOfEndedWriter(leftover.string(), t.pid)) {
            ++k;
            continue;
        }
        removed = true;
        seen.erase(seen.begin() + static_cast<std::ptrdiff_t>(k));
    }
    if (removed && ::stat(folder.c_str(), &st) == 0)
        found->second.changed = SameTime(found->second.changed, before) ? Settled(st.st_mtim) : kLookAgain;
}

// Makes the temporary file of `r` (a fresh name when the one chosen is taken) and takes the
// writer's lock on it. A process that looks at the file to remove it holds a lock of its own
// meanwhile, so the lock is waited for, and a file removed before it was taken is given up for
// a new one. On a file system without locks the file is kept without one.
void MakeHeldTemporary(FileReplacement& r);

}  // namespace

class TemporaryFileHold {
public:
    TemporaryFileHold(int fd, std::string name) : m_fd(fd), m_name(std::move(name)) {}
    ~TemporaryFileHold() {
        // Given up unfinished: the name still leads to the file made here.
        struct stat mine, named;
        if (::fstat(m_fd, &mine) == 0 && mine.st_nlink > 0 && ::lstat(m_name.c_str(), &named) == 0 &&
            SameFile(mine, named))
            ::unlink(m_name.c_str());
        ::close(m_fd);
    }
    TemporaryFileHold(const TemporaryFileHold&) = delete;
    TemporaryFileHold& operator=(const TemporaryFileHold&) = delete;
    int Fd() const { return m_fd; }
    const std::string& Name() const { return m_name; }

private:
    int m_fd;
    std::string m_name;
};

namespace {

void MakeHeldTemporary(FileReplacement& r) {
    r.hold.reset();
    r.createError = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(r.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) {
                // Left by an earlier process of the same id, or taken by another writer.
                r.temporary = TemporaryNameFor(r.file);
                continue;
            }
            r.createError = errno;
            return;
        }
        int locked;
        while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        struct stat mine, named;
        if (locked == 0 && (::fstat(fd, &mine) != 0 || ::lstat(r.temporary.c_str(), &named) != 0 ||
                            !SameFile(mine, named))) {
            // Removed by another process before the lock was taken (it judged the file left over).
            ::close(fd);
            r.temporary = TemporaryNameFor(r.file);
            continue;
        }
        r.hold = std::make_shared<TemporaryFileHold>(fd, r.temporary);
        return;
    }
    r.createError = EEXIST;
}

}  // namespace

std::string TemporaryStem(std::string_view fileName) {
    if (fileName.size() + kSuffixRoom <= kNameMax) return std::string(fileName);
    // Too long to take the suffix: its start (cut where a character starts) and a hash of the
    // whole name (64-bit FNV-1a), so that two long names with the same start differ.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const unsigned char c : fileName) hash = (hash ^ c) * 1099511628211ULL;
    std::size_t cut = kNameMax - kSuffixRoom - 17;
    while (cut > 0 && (static_cast<unsigned char>(fileName[cut]) & 0xC0) == 0x80) --cut;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(fileName.substr(0, cut)) + "~" + hex;
}

bool IsTemporaryFileName(std::string_view name) {
    std::string_view file;
    bool locked = false;
    return ParseTemporaryName(name, file, locked) > 0;
}

long TemporaryFileWriterPid(std::string_view name, std::string_view fileName) {
    std::string_view of;
    bool locked = false;
    const long pid = ParseTemporaryName(name, of, locked);
    return pid > 0 && (of == fileName || of == TemporaryStem(fileName)) ? pid : -1;
}

bool RemoveTemporaryFileOfEndedWriter(const std::string& path, long pid) {
    std::string_view of;
    bool locked = false;
    const std::string name = fs::path(path).filename().string();
    if (ParseTemporaryName(name, of, locked) <= 0) locked = false;
    if (pid <= 0 || (!locked && pid == static_cast<long>(::getpid()))) return false;
    const auto removeWhenProcessEnded = [&] {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ProcessIsAlive(pid)) return false;
        return ::unlink(path.c_str()) == 0;
    };
    // Not readable here (another user's file): its lock cannot be looked at, and its writer may
    // be alive in another container whatever its process id says. It stays.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return false;
    }
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return false;   // its writer holds it: alive, wherever it runs
        return removeWhenProcessEnded();          // a file system without locks
    }
    // No writer holds it. A writer of the locking form has ended, whatever its process id (a
    // process of that id may run here, or the writer was the first process of a container).
    // One of an earlier form may have taken no lock: its process tells. The lock taken here
    // keeps a writer that has only just made the file from taking it meanwhile (it then sees
    // its file gone and takes another).
    bool removed = false;
    struct stat named;
    if ((locked || !ProcessIsAlive(pid)) && ::lstat(path.c_str(), &named) == 0 && SameFile(opened, named))
        removed = ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

FileReplacement PrepareFileReplacement(const std::string& path, ReadOnlyFile readOnly) {
    FileReplacement r;
    if (path.empty()) {
        r.error = "no output file was named";
        return r;
    }
    fs::path file(path);
    for (int links = 0;; ++links) {
        struct stat st;
        // Absent, or not reachable: the write itself tells why.
        if (::lstat(file.c_str(), &st) != 0) break;
        const std::string named = file.string() == path ? path : path + " (a link to " + file.string() + ")";
        if (S_ISREG(st.st_mode)) {
            // The rename needs only the folder's permission: without this a file the user may not
            // write (read-only, another user's) would be replaced where a shell's redirect refuses.
            if (readOnly == ReadOnlyFile::Refuse && ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0 &&
                (errno == EACCES || errno == EPERM)) {
                r.readOnly = true;
                r.error = named + " is read-only (this user may not write it): it is not replaced";
                return r;
            }
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            r.error = named + " is " + KindOf(st.st_mode) + ", not a regular file: it is not written over";
            return r;
        }
        std::error_code ec;
        const fs::path target = fs::read_symlink(file, ec);
        if (ec || links == kMaxLinks) {
            r.error = path + " is a symbolic link that leads to no file" + (ec ? ": " + ec.message() : std::string());
            return r;
        }
        file = target.is_absolute() ? target : file.parent_path() / target;
    }
    if (std::string kept = KeptInputReplaceRefusal(path, file.string()); !kept.empty()) {
        r.error = std::move(kept);
        return r;
    }
    RemoveDeadWritersTemporaries(file);
    r.file = file.string();
    r.temporary = TemporaryNameFor(r.file);
    const struct timespec before = FolderTimeBefore(file);
    MakeHeldTemporary(r);
    if (r.hold) NoteOwnChange(file, before);
    return r;
}

bool FinishFileReplacement(const FileReplacement& replacement, std::error_code& ec) {
    ec.clear();
    // The new file keeps the permissions of the one it replaces.
    struct stat st;
    if (::stat(replacement.file.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::chmod(replacement.temporary.c_str(), st.st_mode & 0777);
    const struct timespec before = FolderTimeBefore(replacement.file);
    if (::rename(replacement.temporary.c_str(), replacement.file.c_str()) != 0) {
        ec.assign(errno, std::generic_category());
        ::unlink(replacement.temporary.c_str());
        return false;
    }
    NoteOwnChange(replacement.file, before);
    return true;
}

std::string WriteFileResult::Cause() const { return error == 0 ? std::string() : std::strerror(error); }

namespace {

WriteFileResult Failure(const char* what, const std::string& path, int error, bool opened) {
    WriteFileResult result;
    result.opened = opened;
    result.error = error;
    result.message = std::string(what) + " " + path + ": " + std::strerror(error);
    return result;
}

}  // namespace

WriteFileResult WriteTemporaryFile(const FileReplacement& replacement, const std::string& path, std::string_view data) {
    int fd = -1;
    bool own = false;   // opened here, closed here
    if (replacement.hold && replacement.hold->Name() == replacement.temporary) {
        fd = replacement.hold->Fd();
        if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
            const int error = errno;
            ::unlink(replacement.temporary.c_str());
            return Failure("cannot write", path, error, true);
        }
    } else {
        fd = ::open(replacement.temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return Failure("cannot create", path, errno, false);
        own = true;
    }
    int error = 0;
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0 && error == 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno != EINTR) error = errno;
            continue;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (own && ::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(replacement.temporary.c_str());
        return Failure("cannot write", path, error, true);
    }
    WriteFileResult result;
    result.ok = true;
    result.opened = true;
    return result;
}

WriteFileResult WriteFileReplacing(const std::string& path, std::string_view data, bool makeFolder,
                                   ReadOnlyFile readOnly) {
    FileReplacement r = PrepareFileReplacement(path, readOnly);
    if (!r) {
        WriteFileResult result;
        result.message = r.error;
        result.readOnly = r.readOnly;
        return result;
    }
    if (!r.hold) {
        const fs::path folder = fs::path(r.file).parent_path();
        if (r.createError == ENOENT && makeFolder && !folder.empty()) {
            std::error_code ec;
            if (fs::create_directory(folder, ec) && !ec) MakeHeldTemporary(r);
        }
        if (!r.hold) return Failure("cannot create", path, r.createError != 0 ? r.createError : EIO, false);
    }
    WriteFileResult result = WriteTemporaryFile(r, path, data);
    if (!result) return result;
    std::error_code ec;
    if (!FinishFileReplacement(r, ec)) return Failure("cannot replace", path, ec.value(), true);
    return result;
}

const char* FileKindText(unsigned mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

}  // namespace korvo
