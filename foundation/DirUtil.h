#pragma once

#include <string>
#include <string_view>
#include <vector>

// Folder and file-name operations: creating folders, existence tests, splitting paths, and
// listing the entries of a folder by pattern, contained text, extension (also recursively),
// by a number in the name, or between two given entries.
//
// Paths may use '/' or '\' as separator; listed paths are the folder (with '\' turned into
// '/') + '/' + the entry's name, no separator being added when the folder already ends in
// one. An empty folder means the current folder, and its entries are listed by name alone.
// Listings never contain "." or "..", are sorted by name case-insensitively (the order of
// the Windows file system; names that differ only in case come in byte order), and match
// their patterns ('*', '?') case-insensitively. Every listing appends to the caller's list
// and never clears it; a folder that cannot be read gives an empty listing.
class DirUtil {
public:
    virtual ~DirUtil() = default;

    // Creates one folder. Returns 0 on success, -1 on failure (also when it exists); error is
    // set to 0 on success, else to the errno value (EEXIST for an existing entry).
    int MakeDirectory(const std::string& path, int& error) const;

    // True when a file or folder of that path exists.
    bool Exists(const std::string& path) const;

    // Splits at the last '.' of the file name: "a/img.01.tif" gives extension "tif" and stem
    // "a/img.01". A name without a dot gives the whole path as stem and an empty extension.
    void SplitExtension(const std::string& name, std::string& extension, std::string& stem) const;

    // Splits at the last separator; false (outputs untouched) when the path holds none.
    bool SplitLastComponent(const std::string& path, std::string& folder, std::string& name) const;

    // Inserts the components of the path, first to last, at the front of the list:
    // "/a/b" gives "", "a", "b"; "C:\a\b" gives "C:", "a", "b"; a trailing separator gives a
    // last empty component; a path without separator gives itself.
    void SplitPath(const std::string& path, std::vector<std::string>& components) const;

    // Creates every missing folder along the path. The first component is never created
    // when it is the root ("") or a drive ("C:"). Returns the result of the last folder
    // creation attempted (0 success, -1 failure, errno in error), or -1 when there was
    // nothing to create: an empty path (error ENOENT) or a path that exists (error EEXIST).
    int MakePath(const std::string& path, int& error) const;

    // Full paths of the entries that are not folders.
    bool ListFiles(std::vector<std::string>& list, const std::string& folder) const;
    // Names (not paths) of the sub-folders.
    bool ListSubdirNames(std::vector<std::string>& list, const std::string& folder) const;
    // first = full path of the first sub-folder, last = full path of the last one when there
    // are at least two; an output with nothing to report is left as passed.
    bool GetFirstAndLastSubdir(const std::string& folder, std::string& first, std::string& last) const;
    // Every entry (files and folders) from the one whose full path equals first through the
    // one whose full path equals last (exact, case-sensitive comparison of the full paths).
    // Nothing when first is never met; to the end of the listing when last is not met after
    // first, and also when first equals last.
    bool ListPathsBetween(std::vector<std::string>& list, const std::string& folder,
                          const std::string& first, const std::string& last) const;

    // Entries that are not folders and whose name matches "*" + text + "*".
    bool FindFilesContaining(std::vector<std::string>& list, const std::string& folder,
                             const std::string& text) const;
    // Entries, folders included, whose name matches "*" + part1 + "*" + part2, leaving out
    // names that contain the exclusion text (compared upper-cased); an empty exclusion
    // text excludes nothing.
    bool FindFiles(std::vector<std::string>& list, const std::string& folder, const std::string& part1,
                   const std::string& part2, std::string_view exclusion = {}) const;
    // Entries whose upper-cased name contains "." + the upper-cased extension at a position
    // of 1 or more (so "a.tif", "A.TIF" and "x.tif.bak" match "tif"; ".tif" does not).
    // Folders are tested like files. When recursive, each sub-folder is searched, and its
    // results appended, before its own name is tested. A folder reached again through a
    // symbolic link inside its own tree is not searched again.
    bool FindFilesByExtension(std::vector<std::string>& list, const std::string& folder,
                              const std::string& extension, bool recursive) const;
    // Entries matching folder + "/" + pattern + "*", where the pattern may name sub-folders
    // ("Movie/frame"); the number of an entry is the text after the last '.' of its name
    // without extension, read like atoi ("frame.0012.tif" -> 12, "frame12.tif" -> 0).
    // Appends the full path (inside the pattern's sub-folder) of each entry whose number
    // lies in [low, high].
    bool FindNumberedFiles(std::vector<std::string>& list, const std::string& folder,
                           const std::string& pattern, int low, int high) const;

    // Full path of the first entry matching folder + "/" + prefix + "*", or "".
    std::string FindFirstMatch(const std::string& folder, const std::string& prefix) const;
    // Depth first: for each entry in order, a folder is searched first, then the entry's own
    // name is tested against the extension (as in FindFilesByExtension); "" when none.
    std::string FindFirstFileByExtension(const std::string& folder, const std::string& extension) const;
};
