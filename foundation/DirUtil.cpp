/*
 * Reads folders into sorted snapshots and picks entries from them, and takes paths apart to create
 * the folders they name. Every listing starts in ListFolder, which upper-cases and orders the
 * names; the pattern searches reach it through ListMatching, the extension searches through two
 * recursive helpers that carry the chain of folders being searched. MakePath works through
 * SplitPath, Exists and MakeDirectory. The class holds no state between calls, and the listing
 * methods that return bool return true even for an unreadable folder, so only the list tells what
 * was found.
 */
#include "foundation/DirUtil.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "foundation/AppUtil.h"
#include "platform/PathUtil.h"

namespace fs = std::filesystem;

namespace {

struct Listed {
    std::string name;
    std::string upper;   // the name upper-cased, for sorting and matching
    bool isDir = false;
};

// The folder as it is used in listed paths: '\' turned into '/'.
std::string FolderOf(const std::string& folder) { return korvo::ToForwardSlashes(folder); }

// The entries of a folder, "." and ".." aside, sorted case-insensitively by name (ties in
// byte order, so the order does not depend on the file system). A folder that cannot be
// read gives an empty list; an error part way ends the listing there.
std::vector<Listed> ListFolder(const std::string& folder) {
    const AppUtil util;
    std::vector<Listed> out;
    std::error_code ec;
    // An empty folder is opened as ".", but entries carry bare names, so that "." does not enter
    // the listed paths.
    fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        Listed e;
        e.name = it->path().filename().string();
        if (e.name == "." || e.name == "..") continue;
        // The type test has its own error code: a failure here only leaves isDir false, whereas an
        // error in ec would end the loop. The test follows symbolic links, so a link to a folder
        // counts as a folder.
        std::error_code dirEc;
        e.isDir = it->is_directory(dirEc);
        e.upper = util.ToUpper(e.name);
        out.push_back(std::move(e));
    }
    // "b.tif", "a.tif", "A.tif" come out as "A.tif", "a.tif", "b.tif": the first two tie when
    // upper-cased, and byte order puts 'A' before 'a'.
    std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) {
        return a.upper != b.upper ? a.upper < b.upper : a.name < b.name;
    });
    return out;
}

// The entries of the folder named by a full pattern (its text before the last separator)
// whose names match the pattern's last component, case-insensitively. Also returns the
// folder part, with '/' separators.
std::vector<Listed> ListMatching(const std::string& fullPattern, std::string& folderPart) {
    const AppUtil util;
    const std::string pattern = korvo::ToForwardSlashes(fullPattern);
    // "Movie/frame*" gives the folder part "Movie" and the name pattern "FRAME*". Only the last
    // component is matched; wildcards before it are not expanded. Both "x*" and "/x*" leave the
    // folder part empty here, so the root is recognised by sep == 0.
    const size_t sep = pattern.rfind('/');
    folderPart = sep == std::string::npos ? std::string() : pattern.substr(0, sep);
    const std::string namePattern = util.ToUpper(sep == std::string::npos ? pattern : pattern.substr(sep + 1));
    // "/x*" lists the root.
    std::vector<Listed> all = ListFolder(sep == 0 ? std::string("/") : folderPart);
    std::erase_if(all, [&](const Listed& e) { return !util.WildcardMatch(namePattern, e.upper); });
    if (sep == 0) folderPart = "/";
    return all;
}

// folder + '/' + pattern: the pattern listings' full pattern.
std::string PatternIn(const std::string& folder, const std::string& pattern) {
    // An empty folder adds no separator, which would turn a pattern for the current folder into
    // one for the root.
    return folder.empty() ? pattern : korvo::JoinPath(FolderOf(folder), pattern);
}

// The key must come with its dot and already upper-cased. It may stand anywhere from position 1,
// so ".TIF" also matches "x.tiff".
bool MatchesExtension(const Listed& e, const std::string& upperKey) {
    return e.upper.find(upperKey, 1) != std::string::npos;
}

// Identity of a folder for loop detection: its canonical path.
std::string CanonicalOf(const std::string& folder) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(folder.empty() ? fs::path(".") : fs::path(folder), ec);
    return ec ? folder : p.string();
}

// open holds the canonical paths of the folders from the start down to this one, and the caller
// puts the start in first. If a/link leads back to a, its canonical path is already there and it
// is not entered, though its name is still tested. A folder reached through two separate branches
// is searched in both, since each path is removed on the way back.
void ByExtension(std::vector<std::string>& list, const std::string& folder, const std::string& key,
                 bool recursive, std::vector<std::string>& open) {
    for (const Listed& e : ListFolder(folder)) {
        const std::string path = korvo::JoinPath(folder, e.name);
        if (recursive && e.isDir) {
            const std::string id = CanonicalOf(path);
            if (std::find(open.begin(), open.end(), id) == open.end()) {
                open.push_back(id);
                ByExtension(list, path, key, recursive, open);
                open.pop_back();
            }
        }
        if (MatchesExtension(e, key)) list.push_back(path);
    }
}

std::string FirstByExtension(const std::string& folder, const std::string& key, std::vector<std::string>& open) {
    for (const Listed& e : ListFolder(folder)) {
        const std::string path = korvo::JoinPath(folder, e.name);
        if (e.isDir) {
            const std::string id = CanonicalOf(path);
            if (std::find(open.begin(), open.end(), id) == open.end()) {
                open.push_back(id);
                // The result is kept in a local so that open is restored before any return.
                std::string found = FirstByExtension(path, key, open);
                open.pop_back();
                if (!found.empty()) return found;
            }
        }
        if (MatchesExtension(e, key)) return path;
    }
    return {};
}

// Like atoi, without its undefined behaviour on overflow (the value is clamped).
int ReadLeadingInt(const std::string& text) {
    // Base 10 reads "0012" as 12, and text without leading digits gives 0. Where long is wider
    // than int, "3000000000" is clamped to 2147483647.
    const long v = std::strtol(text.c_str(), nullptr, 10);
    return int(std::clamp<long>(v, INT_MIN, INT_MAX));
}

}  // namespace

int DirUtil::MakeDirectory(const std::string& path, int& error) const {
    std::error_code ec;
    if (fs::create_directory(korvo::ToForwardSlashes(path), ec)) {
        error = 0;
        return 0;
    }
    // create_directory returns false with no error set when the folder is already there, hence the
    // substitute EEXIST.
    error = ec ? ec.value() : EEXIST;
    return -1;
}

bool DirUtil::Exists(const std::string& path) const {
    std::error_code ec;
    return !path.empty() && fs::exists(korvo::ToForwardSlashes(path), ec);
}

void DirUtil::SplitExtension(const std::string& name, std::string& extension, std::string& stem) const {
    extension = korvo::PathExtension(name);
    stem = korvo::PathBeforeLastDot(name);
}

bool DirUtil::SplitLastComponent(const std::string& path, std::string& folder, std::string& name) const {
    const size_t sep = path.find_last_of("/\\");
    if (sep == std::string::npos) return false;
    // folder is written before name is read from path, so the caller must not pass one string as
    // both.
    folder = path.substr(0, sep);
    name = path.substr(sep + 1);
    return true;
}

// Components come off the end, so parts is filled last to first and inserted in reverse. For
// "/a/b" it collects "b", "a" and then the remaining "".
void DirUtil::SplitPath(const std::string& path, std::vector<std::string>& components) const {
    std::vector<std::string> parts;
    std::string rest = path, folder, name;
    while (SplitLastComponent(rest, folder, name)) {
        parts.push_back(name);
        rest = folder;
    }
    // The remainder is added even when empty, so there is at least one component, which MakePath
    // relies on when it takes the front.
    parts.push_back(rest);
    components.insert(components.begin(), parts.rbegin(), parts.rend());
}

int DirUtil::MakePath(const std::string& path, int& error) const {
    if (path.empty()) {
        error = ENOENT;
        return -1;
    }
    std::vector<std::string> parts;
    SplitPath(path, parts);
    const std::string& head = parts.front();
    const bool headIsRootOrDrive = head.empty() || (head.size() == 2 && head[1] == ':');
    int result = -1;
    // Kept apart from result because -1 also means a failed creation, whose errno must not be
    // replaced by EEXIST below.
    bool attempted = false;
    std::string built;
    // "C:\a\b" is tried as "C:/a", then "C:/a/b", parents first because MakeDirectory creates one
    // level. A failure does not stop the loop, so result and error belong to the last attempt.
    for (size_t i = 0; i < parts.size(); ++i) {
        built = i == 0 ? parts[0] : built + "/" + parts[i];
        if (i == 0 && headIsRootOrDrive) continue;
        if (!Exists(built)) {
            result = MakeDirectory(built, error);
            attempted = true;
        }
    }
    if (!attempted) error = EEXIST;
    return result;
}

bool DirUtil::ListFiles(std::vector<std::string>& list, const std::string& folder) const {
    const std::string base = FolderOf(folder);
    for (const Listed& e : ListFolder(base))
        if (!e.isDir) list.push_back(korvo::JoinPath(base, e.name));
    return true;
}

bool DirUtil::ListSubdirNames(std::vector<std::string>& list, const std::string& folder) const {
    for (const Listed& e : ListFolder(FolderOf(folder)))
        if (e.isDir) list.push_back(e.name);
    return true;
}

bool DirUtil::GetFirstAndLastSubdir(const std::string& folder, std::string& first, std::string& last) const {
    const std::string base = FolderOf(folder);
    // A flag is used because first may arrive holding text. With sub-folders A, B, C, last is set
    // to B and then C; with A alone it is not touched.
    bool haveFirst = false;
    for (const Listed& e : ListFolder(base)) {
        if (!e.isDir) continue;
        if (!haveFirst) {
            first = korvo::JoinPath(base, e.name);
            haveFirst = true;
        } else {
            last = korvo::JoinPath(base, e.name);
        }
    }
    return true;
}

bool DirUtil::ListPathsBetween(std::vector<std::string>& list, const std::string& folder,
                               const std::string& first, const std::string& last) const {
    // The bounds only have their separators turned, so they must spell the folder just as base
    // does: "./a/x" does not meet "a/x".
    const std::string base = FolderOf(folder);
    const std::string from = korvo::ToForwardSlashes(first);
    const std::string to = korvo::ToForwardSlashes(last);
    bool inRange = false;
    for (const Listed& e : ListFolder(base)) {
        const std::string path = korvo::JoinPath(base, e.name);
        if (!inRange) {
            if (path != from) continue;
            inRange = true;
            list.push_back(path);
            continue;   // the range's end is looked for after its start only
        }
        list.push_back(path);
        if (path == to) break;
    }
    return true;
}

bool DirUtil::FindFilesContaining(std::vector<std::string>& list, const std::string& folder,
                                  const std::string& text) const {
    std::string dir;
    // ListMatching fills dir before the loop body first runs. A '*' or '?' inside text acts as a
    // wildcard.
    for (const Listed& e : ListMatching(PatternIn(folder, "*" + text + "*"), dir))
        if (!e.isDir) list.push_back(korvo::JoinPath(dir, e.name));
    return true;
}

bool DirUtil::FindFiles(std::vector<std::string>& list, const std::string& folder, const std::string& part1,
                        const std::string& part2, std::string_view exclusion) const {
    const AppUtil util;
    const std::string excluded = util.ToUpper(exclusion);
    std::string dir;
    // Nothing follows part2 in the pattern, so names must end with it: "img" and ".tif" match
    // "run_img_01.tif" but not "img.tif.bak". An empty text is found in every name, so without the
    // empty test no entry would be listed.
    for (const Listed& e : ListMatching(PatternIn(folder, "*" + part1 + "*" + part2), dir))
        if (excluded.empty() || e.upper.find(excluded) == std::string::npos)
            list.push_back(korvo::JoinPath(dir, e.name));
    return true;
}

bool DirUtil::FindFilesByExtension(std::vector<std::string>& list, const std::string& folder,
                                   const std::string& extension, bool recursive) const {
    const std::string base = FolderOf(folder);
    // Starting the chain with the base folder keeps a link back to it from being entered.
    std::vector<std::string> open{CanonicalOf(base)};
    ByExtension(list, base, "." + AppUtil().ToUpper(extension), recursive, open);
    return true;
}

bool DirUtil::FindNumberedFiles(std::vector<std::string>& list, const std::string& folder,
                                const std::string& pattern, int low, int high) const {
    std::string dir;
    for (const Listed& e : ListMatching(PatternIn(folder, pattern + "*"), dir)) {
        const std::string stem = korvo::PathBeforeLastDot(e.name);
        // Without a dot the whole stem is read, so "12.tif" gives 12. A name with no number, such
        // as "frame.tif", counts as 0 and is listed when the range includes 0.
        const size_t dot = stem.rfind('.');
        const int number = ReadLeadingInt(dot == std::string::npos ? stem : stem.substr(dot + 1));
        if (number >= low && number <= high) list.push_back(korvo::JoinPath(dir, e.name));
    }
    return true;
}

std::string DirUtil::FindFirstMatch(const std::string& folder, const std::string& prefix) const {
    std::string dir;
    const std::vector<Listed> found = ListMatching(PatternIn(folder, prefix + "*"), dir);
    // The matches are already sorted, so the front one is first by name, whatever order the file
    // system gave; it may be a folder.
    return found.empty() ? std::string() : korvo::JoinPath(dir, found.front().name);
}

std::string DirUtil::FindFirstFileByExtension(const std::string& folder, const std::string& extension) const {
    const std::string base = FolderOf(folder);
    std::vector<std::string> open{CanonicalOf(base)};
    return FirstByExtension(base, "." + AppUtil().ToUpper(extension), open);
}
