#include "platform/KeptInput.h"
#include "platform/PathUtil.h"

#include <algorithm>
#include <map>
#include <utility>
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

// The outputs of the command under way (OutputsKeptApart): the file each name led to, and the
// file's device and inode for a file added to (a hard link of it is another name of one file).
struct Outputs {
    int depth = 0;
    std::string what;
    std::map<std::string, std::string> byFile;                     // file its links lead to -> name
    std::map<std::pair<dev_t, ino_t>, std::string> byInode;        // file added to -> name
};
thread_local Outputs t_outputs;

std::string Plain(const std::string& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return (ec ? fs::path(path) : absolute).lexically_normal().string();
}

std::string Leads(const std::string& path, const Kept& kept) {
    if (Plain(path) == kept.plain) return path + " is " + kept.what + ",";
    return path + " leads to " + kept.given + ", " + kept.what + ",";
}

// "" when `path` (whose links lead to `entry`) is no other name of a file an output of the
// command under way was written to; then it is noted as one. `added`: the file is added to.
std::string OutputClash(const std::string& path, const std::string& entry, bool added) {
    if (t_outputs.depth == 0) return {};
    const std::string plain = NameEntry(path);
    // The file the name leads to, a link whose target is not made yet included (its target is
    // the file the write makes): a log opened through such a link makes the file another
    // output is then written to.
    std::string fileName = FileNameLeadsTo(entry);
    if (fileName.empty()) fileName = Plain(entry);
    const auto clash = [&](const std::string& other) {
        return path + " leads to the file of " + other + ", another output of " + t_outputs.what +
               ": two outputs would share one file";
    };
    if (const auto it = t_outputs.byFile.find(fileName); it != t_outputs.byFile.end() && NameEntry(it->second) != plain)
        return clash(it->second);
    struct stat st;
    if (added && ::stat(path.c_str(), &st) == 0) {
        const auto key = std::make_pair(st.st_dev, st.st_ino);
        if (const auto it = t_outputs.byInode.find(key); it != t_outputs.byInode.end() && NameEntry(it->second) != plain)
            return clash(it->second);
        t_outputs.byInode.emplace(key, path);
    }
    t_outputs.byFile.emplace(fileName, path);
    return {};
}

}  // namespace

OutputsKeptApart::OutputsKeptApart(std::string what) {
    if (t_outputs.depth++ == 0) {
        t_outputs.what = std::move(what);
        t_outputs.byFile.clear();
        t_outputs.byInode.clear();
    }
}

OutputsKeptApart::~OutputsKeptApart() {
    if (--t_outputs.depth == 0) {
        t_outputs.byFile.clear();
        t_outputs.byInode.clear();
    }
}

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

namespace {

std::string KeptRefusalOnReplace(const std::string& path, const std::string& entry) {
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

std::string KeptRefusalOnAppend(const std::string& path) {
    if (t_kept.empty()) return {};
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return {};
    for (const Kept& kept : t_kept)
        if (st.st_dev == kept.device && st.st_ino == kept.inode)
            return Leads(path, kept) + " which its outputs are never added to";
    return {};
}

}  // namespace

std::string KeptInputReplaceRefusal(const std::string& path, const std::string& entry) {
    if (std::string open = OpenFileRefusal(path); !open.empty()) return open;
    if (std::string refusal = KeptRefusalOnReplace(path, entry); !refusal.empty()) return refusal;
    return OutputClash(path, entry, false);
}

std::string KeptInputAppendRefusal(const std::string& path) {
    if (std::string refusal = KeptRefusalOnAppend(path); !refusal.empty()) return refusal;
    return OutputClash(path, path, true);
}

}  // namespace korvo
