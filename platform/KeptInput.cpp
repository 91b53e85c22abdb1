#include "platform/KeptInput.h"

#include <algorithm>
#include <filesystem>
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

std::string KeptInputReplaceRefusal(const std::string& path, const std::string& entry) {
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
