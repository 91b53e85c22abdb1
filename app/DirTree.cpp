/*
 * Builds a folder tree from the disk one level at a time: DisplayTree clears it and adds the top
 * items, and Expand and SetSelPath read further folders through DisplayPath. An unread folder with
 * something in it holds one child of empty text, which Expand discards before reading. Items keep
 * only their own text, so GetFullPath rebuilds a path by climbing the parents. Expanding or
 * collapsing an item destroys its children, so pointers to them must be fetched again afterwards.
 */
#include "app/DirTree.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/PathUtil.h"

namespace fs = std::filesystem;

namespace {

// Stops at one character so that "/" survives; "/data//" becomes "/data".
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool IsHidden(const std::string& name) { return !name.empty() && name[0] == '.'; }

// The entries of a folder as sub-folders and files (full paths); an unreadable folder has none.
void ReadFolder(const std::string& folder, std::vector<std::string>* folders, std::vector<std::string>* files) {
    // Errors go to `ec` instead of being thrown; one that comes midway ends the loop and keeps the
    // entries read so far.
    std::error_code ec;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Kept apart from `ec` so that one entry whose type cannot be read, such as a broken link,
        // does not end the listing; it counts as a file.
        std::error_code typeError;
        if (it->is_directory(typeError)) {
            if (folders) folders->push_back(it->path().string());
        } else if (files && !IsHidden(name)) {
            files->push_back(it->path().string());
        }
    }
}

// True when `path` is `top` or lies below it; `rest` is then the part after it.
bool IsUnder(const std::string& path, const std::string& top, std::string& rest) {
    // "/" needs its own case: the general test below would look for a second slash right after it
    // and refuse "/home".
    if (top == "/") {
        if (path.empty() || path[0] != '/') return false;
        rest = path.substr(1);
        return true;
    }
    if (path.compare(0, top.size(), top) != 0) return false;
    if (path.size() == top.size()) {
        rest.clear();
        return true;
    }
    // The next character must be a slash, or "/data2" would pass as lying below "/data".
    if (path[top.size()] != '/') return false;
    rest = path.substr(top.size() + 1);
    return true;
}

}  // namespace

void CDirTreeCtrl::SortNames(std::vector<std::string>& names) {
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // The cast to unsigned char matters: toupper is undefined for negative values, which bytes
        // outside ASCII can be.
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::toupper(static_cast<unsigned char>(x)) < std::toupper(static_cast<unsigned char>(y));
        });
    });
}

std::string CDirTreeCtrl::GetSubPath(const std::string& path) {
    return korvo::PathFileName(WithoutTrailingSlash(path));
}

// Stops at the first entry that counts, so a large folder is seldom read through. With files not
// shown, a folder holding only files gives false and gets no expand mark.
bool CDirTreeCtrl::HasSubdirs(const std::string& path) const {
    std::error_code ec;
    for (fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError)) return true;
        if (m_showFiles && !IsHidden(it->path().filename().string())) return true;
    }
    return false;
}

CDirTreeCtrl::Item* CDirTreeCtrl::AddItem(Item* parent, const std::string& path) {
    auto item = std::make_unique<Item>();
    item->parent = parent;
    item->text = parent ? GetSubPath(path) : WithoutTrailingSlash(path);
    // Taken before the move empties `item`; the pointer stays good when the vector grows, because
    // the item itself lives on the heap.
    Item* raw = item.get();
    (parent ? parent->children : m_top).push_back(std::move(item));
    return raw;
}

void CDirTreeCtrl::DisplayPath(Item* parent, const std::string& path) {
    std::vector<std::string> folders, files;
    // A null file list makes ReadFolder skip files altogether. Folders are added before files,
    // each group sorted by itself.
    ReadFolder(path, &folders, m_showFiles ? &files : nullptr);
    SortNames(folders);
    for (const std::string& folder : folders) {
        Item* item = AddItem(parent, folder);
        if (HasSubdirs(folder)) AddItem(item, "");
    }
    SortNames(files);
    for (const std::string& file : files) AddItem(parent, file);
}

bool CDirTreeCtrl::DisplayDrives() {
    std::vector<std::string> drives = {"/"};
    // Devices mounted elsewhere are drives of their own, as the picker of a removable disk
    // expects; the pseudo file systems are not.
    std::ifstream mounts("/proc/mounts");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string device, point;
        if (!(fields >> device >> point)) continue;
        // A line starting "/dev/sdb1 /media/usb" adds "/media/usb"; one starting "proc /proc" is
        // dropped. "/" is in the list from the start.
        if (device.rfind("/dev/", 0) != 0 || point == "/") continue;
        if (std::find(drives.begin(), drives.end(), point) == drives.end()) drives.push_back(point);
    }
    for (const std::string& drive : drives) {
        Item* item = AddItem(nullptr, drive);
        if (HasSubdirs(drive)) AddItem(item, "");
    }
    return true;
}

bool CDirTreeCtrl::DisplayTree(const std::string& root, bool showFiles) {
    m_top.clear();
    // The selected item went with the old tree, so the pointer must not outlive it.
    m_selected = nullptr;
    m_error.clear();
    m_showFiles = showFiles;
    if (root.empty()) {
        m_root.clear();
        return DisplayDrives();
    }
    m_root = WithoutTrailingSlash(root);
    Item* item = AddItem(nullptr, m_root);
    DisplayPath(item, m_root);
    item->expanded = true;
    return true;
}

std::string CDirTreeCtrl::GetFullPath(const Item* item) const {
    std::vector<const Item*> chain;
    // Collected from the item up to its top, then joined backwards: "/data", "a", "b" give
    // "/data/a/b". A null item gives an empty path.
    for (; item; item = item->parent) chain.push_back(item);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) path = path.empty() ? (*it)->text : korvo::JoinPath(path, (*it)->text);
    return WithoutTrailingSlash(path);
}

bool CDirTreeCtrl::IsValidPath(const std::string& pathIn) const {
    const std::string path = WithoutTrailingSlash(pathIn);
    bool under = false;
    std::string rest;
    // Being under one top item is enough here; `rest` is only there because IsUnder needs it.
    for (const auto& top : m_top) under = under || IsUnder(path, top->text, rest);
    std::error_code ec;
    return under && fs::exists(path, ec);
}

CDirTreeCtrl::Item* CDirTreeCtrl::SearchSiblingItem(Item* item, const std::string& text) {
    if (!item) return nullptr;
    for (const auto& child : item->children)
        if (child->text == text) return child.get();
    return nullptr;
}

void CDirTreeCtrl::Expand(Item* item) {
    if (!item) return;
    // Drops the placeholder or the earlier listing, so that repeated calls never double the
    // children.
    item->children.clear();
    DisplayPath(item, GetFullPath(item));
    item->expanded = true;
}

void CDirTreeCtrl::Collapse(Item* item) {
    if (!item) return;
    item->children.clear();
    item->expanded = false;
    // Asks the disk again, so a folder emptied in the meantime loses its expand mark.
    if (HasSubdirs(GetFullPath(item))) AddItem(item, "");
}

bool CDirTreeCtrl::SetSelPath(const std::string& pathIn) {
    if (!IsValidPath(pathIn)) return false;
    const std::string path = WithoutTrailingSlash(pathIn);
    // The top item the path lies under; the longest, when mounts lie inside "/".
    Item* current = nullptr;
    std::string rest;
    for (const auto& top : m_top) {
        std::string r;
        // For "/media/usb/a" both "/" and "/media/usb" match; the longer wins and leaves "a" to
        // walk.
        if (IsUnder(path, top->text, r) && (!current || top->text.size() > current->text.size())) {
            current = top.get();
            rest = r;
        }
    }
    if (!current) return false;
    // The children may be no more than a placeholder, so they are read before the first part is
    // looked up.
    Expand(current);
    std::size_t start = 0;
    while (start < rest.size()) {
        std::size_t end = rest.find('/', start);
        if (end == std::string::npos) end = rest.size();
        const std::string part = rest.substr(start, end - start);
        start = end + 1;
        // A doubled slash yields an empty part, which would otherwise be looked up as a child's
        // text.
        if (part.empty()) continue;
        Item* child = SearchSiblingItem(current, part);
        // Reached for a path that exists but is not listed, such as a hidden file; the folders
        // expanded on the way stay so.
        if (!child) return false;
        current = child;
        // A file or an empty folder has nothing to read and is left as it is.
        if (HasSubdirs(GetFullPath(current)) || !current->children.empty()) Expand(current);
    }
    m_selected = current;
    return true;
}

void FileTreeDlg::Select(const std::string& fullPath) {
    m_selection = fullPath;
    const std::string name = korvo::PathFileName(fullPath);
    // Cuts at the first dot, not the last: "t001.ome.tif" gives "t001", and a name without a dot
    // gives an empty text.
    const std::size_t dot = name.find('.');
    m_selectedName = dot == std::string::npos ? std::string() : name.substr(0, dot);
}

// An empty text means the choices are accepted.
std::string FileTreeDlg::Validate() const {
    if (m_every < 1) return "Open Every must be 1 or more";
    return {};
}
