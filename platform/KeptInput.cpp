#include "platform/KeptInput.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <thread>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace korvo {
namespace fs = std::filesystem;

namespace {

struct Kept {
    const KeptInput* owner;
    std::string given;       // as the caller named it
    std::string what;        // what it is to the command
    std::string plain;       // absolute, "." and ".." taken out: its own name
    std::string canonical;   // the entry its links lead to
    dev_t device;
    ino_t inode;
};

thread_local std::vector<Kept> t_kept;
thread_local int t_ownName = 0;

std::string Plain(const std::string& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return (ec ? fs::path(path) : absolute).lexically_normal().string();
}

std::string Leads(const std::string& path, const Kept& kept) {
    if (Plain(path) == kept.plain) return path + " is " + kept.what + ",";
    return path + " leads to " + kept.given + ", " + kept.what + ",";
}

}  // namespace

KeptInput::KeptInput(const std::string& input, std::string what) {
    struct stat st;
    std::error_code ec;
    if (input.empty() || ::stat(input.c_str(), &st) != 0) return;   // nothing there to keep
    const fs::path canonical = fs::canonical(input, ec);
    t_kept.push_back({this, input, std::move(what), Plain(input), ec ? Plain(input) : canonical.string(), st.st_dev,
                      st.st_ino});
}

KeptInput::~KeptInput() {
    t_kept.erase(std::remove_if(t_kept.begin(), t_kept.end(), [this](const Kept& k) { return k.owner == this; }),
                 t_kept.end());
}

KeptInput::OwnName::OwnName() { ++t_ownName; }
KeptInput::OwnName::~OwnName() { --t_ownName; }

namespace {

struct OpenFilesGuard {
    std::mutex mutex;
    const void* owner = nullptr;
    std::thread::id thread;
    OpenFilesQuery query;
};

OpenFilesGuard& OpenFiles() {
    static OpenFilesGuard guard;
    return guard;
}

}  // namespace

void SetOpenFilesQuery(const void* owner, OpenFilesQuery query) {
    OpenFilesGuard& g = OpenFiles();
    const std::lock_guard<std::mutex> lock(g.mutex);
    g.owner = owner;
    g.thread = std::this_thread::get_id();
    g.query = std::move(query);
}

void ClearOpenFilesQuery(const void* owner) {
    OpenFilesGuard& g = OpenFiles();
    const std::lock_guard<std::mutex> lock(g.mutex);
    if (g.owner != owner) return;
    g.owner = nullptr;
    g.query = {};
}

std::string OpenFileRefusal(const std::string& path) {
    OpenFilesQuery query;
    {
        OpenFilesGuard& g = OpenFiles();
        const std::lock_guard<std::mutex> lock(g.mutex);
        // The documents belong to the thread that set the query: another thread (a run's
        // worker) neither reads them nor is held by them.
        if (!g.query || g.thread != std::this_thread::get_id()) return {};
        query = g.query;
    }
    // The entry the name leads to, every link followed: a whole write replaces that entry (a
    // hard link of an open file is another entry, which the write leaves the file apart from).
    std::error_code ec;
    const fs::path entry = fs::canonical(path, ec);
    if (path.empty() || ec) return {};
    const std::string plain = Plain(path);
    for (const auto& [file, what] : query()) {
        if (file.empty() || Plain(file) == plain) continue;
        const fs::path open = fs::canonical(file, ec);
        if (ec || open != entry) continue;
        return path + " leads to " + file + ", " + what + ": it is not written over";
    }
    return {};
}

std::string KeptInputReplaceRefusal(const std::string& path, const std::string& entry) {
    if (std::string open = OpenFileRefusal(path); !open.empty()) return open;
    if (t_kept.empty()) return {};
    struct stat st;
    if (::stat(entry.c_str(), &st) != 0) return {};
    std::error_code ec;
    const fs::path canonical = fs::canonical(entry, ec);
    if (ec) return {};
    for (const Kept& kept : t_kept) {
        if (st.st_dev != kept.device || st.st_ino != kept.inode || canonical.string() != kept.canonical) continue;
        if (t_ownName > 0 && Plain(path) == kept.plain) continue;
        return Leads(path, kept) + " which its outputs never replace";
    }
    return {};
}

std::string KeptInputAppendRefusal(const std::string& path) {
    if (t_kept.empty()) return {};
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return {};
    for (const Kept& kept : t_kept)
        if (st.st_dev == kept.device && st.st_ino == kept.inode)
            return Leads(path, kept) + " which its outputs are never added to";
    return {};
}

}  // namespace korvo
