/*
 * Takes path names apart as plain text and finds out which file a name leads to on disk. The text
 * functions rest on two index helpers, accept both kinds of slash and never touch the file system.
 * The others turn backslashes into forward slashes first, then ask the system. FileNameLeadsTo
 * follows every link, NameEntry only those of the folder; comparing the two results tells a second
 * name of one file from the same name spelled differently, and the output checks at the end are
 * built on that.
 */
#include "platform/PathUtil.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace korvo {
namespace {

// Index where the file name begins (0 when the path holds no separator).
size_t NameStart(std::string_view path) {
    const size_t sep = path.find_last_of("/\\");
    return sep == std::string_view::npos ? 0 : sep + 1;
}

// Index of the first or last '.' of the file name, or npos when the name has none.
size_t DotInName(std::string_view path, bool first) {
    // The search stays within the file name, so dots in folders do not count: in
    // "run.3/cell.tar.gz" the first dot is at 10 and the last at 14.
    const size_t start = NameStart(path);
    const std::string_view name = path.substr(start);
    const size_t dot = first ? name.find('.') : name.rfind('.');
    return dot == std::string_view::npos ? dot : start + dot;
}

}  // namespace

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

std::string PathFolder(std::string_view path) {
    const size_t start = NameStart(path);
    if (start == 1) return std::string(path.substr(0, 1));   // "/top": the root itself
    return std::string(path.substr(0, start == 0 ? 0 : start - 1));
}

std::string PathFileName(std::string_view path) { return std::string(path.substr(NameStart(path))); }

std::string PathStemFirstDot(std::string_view path) {
    return PathFileName(PathBeforeFirstDot(path));
}

std::string PathStemLastDot(std::string_view path) {
    return PathFileName(PathBeforeLastDot(path));
}

std::string PathExtension(std::string_view path) {
    const size_t dot = DotInName(path, false);
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot + 1));
}

std::string PathBeforeFirstDot(std::string_view path) {
    // Without a dot the index is npos, and substr then keeps the whole path.
    return std::string(path.substr(0, DotInName(path, true)));
}

std::string PathBeforeLastDot(std::string_view path) {
    return std::string(path.substr(0, DotInName(path, false)));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (!out.empty() && !IsPathSeparator(out.back())) out += '/';
    out += name;
    return out;
}

std::string ToForwardSlashes(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string AbsolutePath(std::string_view path) {
    if (path.empty()) return {};
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(ToForwardSlashes(path), ec);
    // ".." is taken out by text alone: "/a/link/../b" becomes "/a/b" wherever the link leads.
    return ec ? ToForwardSlashes(path) : absolute.lexically_normal().string();
}

// Neither name need exist in full. Only the resolved names are compared, so two hard links of one
// file count as different; any error gives false.
bool SameFile(std::string_view a, std::string_view b) {
    std::error_code ec;
    const std::filesystem::path left = std::filesystem::weakly_canonical(ToForwardSlashes(a), ec);
    if (ec) return false;
    const std::filesystem::path right = std::filesystem::weakly_canonical(ToForwardSlashes(b), ec);
    return !ec && left == right;
}

std::string FileNameLeadsTo(std::string_view path) {
    namespace fs = std::filesystem;
    if (path.empty()) return {};
    std::error_code ec;
    const fs::path whole = fs::absolute(ToForwardSlashes(path), ec);
    if (ec) return {};
    // The parts still to walk; a link's target takes the link's place among them.
    std::deque<std::string> parts;
    for (const fs::path& part : whole.relative_path()) parts.push_back(part.string());
    fs::path at = whole.root_path();   // where the walk stands: no link in it
    int links = 0;
    while (!parts.empty()) {
        const std::string part = std::move(parts.front());
        parts.pop_front();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // No link is left in `at`, so its parent is the real folder above, and the root stays
            // the root.
            at = at.parent_path();
            continue;
        }
        const fs::path next = at / part;
        struct stat st;
        if (::lstat(next.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            at = next;   // a file, a folder or nothing yet: the name itself
            continue;
        }
        // Links that go round would keep the walk from ending, so the 41st gives up with "", which
        // callers must tell from a real name.
        if (++links > 40) return {};
        const fs::path target = fs::read_symlink(next, ec);
        if (ec) return {};
        std::deque<std::string> inner;
        for (const fs::path& piece : target.relative_path()) inner.push_back(piece.string());
        // For "/a/l/x" with l a link to "../b", the walk stands at "/a" with "..", "b", "x" to go
        // and ends at "/b/x". An absolute target starts again from its root instead.
        parts.insert(parts.begin(), inner.begin(), inner.end());
        if (target.is_absolute()) at = target.root_path();
    }
    return at.string();
}

// The last part is kept even when it is a link, so a link and its target remain two entries, while
// one entry reached through a linked folder gets one name. If the folder cannot be resolved, the
// plain absolute name serves.
std::string NameEntry(std::string_view name) {
    const std::string plain = AbsolutePath(name);
    const std::string folder = FileNameLeadsTo(PathFolder(plain));
    return folder.empty() ? plain : JoinPath(folder, PathFileName(plain));
}

std::pair<std::size_t, std::size_t> NamesLeadingToOneFile(const std::vector<std::string>& names) {
    std::map<std::string, std::size_t> byFile;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string file = FileNameLeadsTo(names[i]);
        if (file.empty()) continue;   // links that go round: the write names it
        // emplace keeps the index of the first name for a file, so later names are compared with
        // that one. The same entry given twice is no clash.
        const auto [at, added] = byFile.emplace(file, i);
        if (!added && NameEntry(names[at->second]) != NameEntry(names[i])) return {at->second, i};
    }
    return {std::string::npos, std::string::npos};
}

std::string OutputsSharingAFile(const std::vector<std::string>& names, const std::string& what) {
    const auto [first, second] = NamesLeadingToOneFile(names);
    if (second == std::string::npos) return "";
    std::error_code ec;
    // The message should open with the name that is a link: if "log" links to "table", it reads
    // "log leads to the file of table" in whichever order they came.
    const bool secondIsLink = std::filesystem::is_symlink(names[second], ec);
    const std::string& link = names[secondIsLink ? second : first];
    const std::string& other = names[secondIsLink ? first : second];
    return link + " leads to the file of " + other + ", another output of " + what + ": two outputs would share one file";
}

}  // namespace korvo
