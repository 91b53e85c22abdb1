#include "platform/ReplaceFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvo {
namespace fs = std::filesystem;

namespace {

// Links followed at most, as the system's own path lookup does.
constexpr int kMaxLinks = 40;

std::string TemporaryNameFor(const std::string& file) {
    static std::atomic<unsigned> counter{0};
    return file + ".tmp" + std::to_string(static_cast<long>(::getpid())) + "." + std::to_string(counter++);
}

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// The pid and the file name of a temporary file name "<file>.tmp<pid>.<n>" or
// "<file>.tmp.<pid>.<n>"; pid -1 when the name is not one.
long ParseTemporaryName(std::string_view name, std::string_view& file) {
    const std::size_t mark = name.rfind(".tmp");
    if (mark == std::string_view::npos || mark == 0) return -1;
    std::string_view rest = name.substr(mark + 4);
    if (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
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

// The temporary files seen in a folder at the first write there, less those removed since.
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
std::mutex g_seenMutex;
std::map<FolderKey, std::vector<SeenTemporary>> g_seen;

void RemoveDeadWritersTemporaries(const fs::path& file) {
    fs::path folder = file.parent_path();
    if (folder.empty()) folder = ".";
    std::error_code ec;
    const fs::path absolute = fs::absolute(folder, ec);
    struct stat st;
    if (ec || ::stat(folder.c_str(), &st) != 0) return;
    const FolderKey key{absolute.lexically_normal().string(), st.st_dev, st.st_ino};
    const std::string fileName = file.filename().string();
    const long self = static_cast<long>(::getpid());

    std::lock_guard lock(g_seenMutex);
    auto found = g_seen.find(key);
    if (found == g_seen.end()) {
        std::vector<SeenTemporary> seen;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            std::string_view of;
            const long pid = ParseTemporaryName(name, of);
            if (pid > 0) seen.push_back({name, std::string(of), pid});
        }
        found = g_seen.emplace(key, std::move(seen)).first;
    }
    std::vector<SeenTemporary>& seen = found->second;
    for (std::size_t k = 0; k < seen.size();) {
        const SeenTemporary& t = seen[k];
        if (t.file != fileName || t.pid == self || ProcessIsAlive(t.pid)) {
            ++k;
            continue;
        }
        const fs::path leftover = folder / t.name;
        struct stat ls;
        if (::lstat(leftover.c_str(), &ls) == 0 && S_ISREG(ls.st_mode)) ::unlink(leftover.c_str());
        seen.erase(seen.begin() + static_cast<std::ptrdiff_t>(k));
    }
}

}  // namespace

long TemporaryFileWriterPid(std::string_view name, std::string_view fileName) {
    std::string_view of;
    const long pid = ParseTemporaryName(name, of);
    return pid > 0 && of == fileName ? pid : -1;
}

FileReplacement PrepareFileReplacement(const std::string& path) {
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
        if (S_ISREG(st.st_mode)) break;
        const std::string named = file.string() == path ? path : path + " (a link to " + file.string() + ")";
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
    RemoveDeadWritersTemporaries(file);
    r.file = file.string();
    r.temporary = TemporaryNameFor(r.file);
    return r;
}

bool FinishFileReplacement(const FileReplacement& replacement, std::error_code& ec) {
    ec.clear();
    // The new file keeps the permissions of the one it replaces.
    struct stat st;
    if (::stat(replacement.file.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::chmod(replacement.temporary.c_str(), st.st_mode & 0777);
    if (::rename(replacement.temporary.c_str(), replacement.file.c_str()) != 0) {
        ec.assign(errno, std::generic_category());
        ::unlink(replacement.temporary.c_str());
        return false;
    }
    return true;
}

WriteFileResult WriteFileReplacing(const std::string& path, std::string_view data, bool makeFolder) {
    WriteFileResult result;
    FileReplacement r = PrepareFileReplacement(path);
    if (!r) {
        result.message = r.error;
        return result;
    }
    const auto fail = [&](const char* what, int error) {
        result.error = error;
        result.message = std::string(what) + " " + path + ": " + std::strerror(error);
        return result;
    };
    int fd = -1;
    bool triedFolder = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fd = ::open(r.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) break;
        const int error = errno;
        if (error == EEXIST) {
            // Left by an earlier process of the same id.
            r.temporary = TemporaryNameFor(r.file);
            continue;
        }
        const fs::path folder = fs::path(r.file).parent_path();
        if (error == ENOENT && makeFolder && !triedFolder && !folder.empty()) {
            triedFolder = true;
            std::error_code ec;
            if (fs::create_directory(folder, ec) && !ec) continue;
        }
        return fail("cannot create", error);
    }
    if (fd < 0) return fail("cannot create", EEXIST);
    result.opened = true;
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
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(r.temporary.c_str());
        return fail("cannot write", error);
    }
    std::error_code ec;
    if (!FinishFileReplacement(r, ec)) return fail("cannot replace", ec.value());
    result.ok = true;
    return result;
}

}  // namespace korvo
