#pragma once

#include <memory>
#include <string>
#include <vector>

// The folder tree of the time-set picker without any window: the file systems' folders (and,
// optionally, files), each folder read only when it is expanded. The top items are "/" and
// the mount points of devices outside it (the drives); hidden means a name beginning with
// ".". Hidden files are never listed; hidden folders are.
class CDirTreeCtrl {
public:
    struct Item {
        std::string text;      // a top item: its whole path; otherwise its last path component
        Item* parent = nullptr;
        bool expanded = false;
        std::vector<std::unique_ptr<Item>> children;
        // A folder not read yet that has something in it carries one child of empty text,
        // so that it shows an expand mark.
        bool HasPlaceholder() const { return children.size() == 1 && children[0]->text.empty(); }
    };

    // Fills the tree from scratch: the drives when root is empty, else the root alone, read.
    bool DisplayTree(const std::string& root, bool showFiles);
    // Expands the tree along the path and selects its last item. False (nothing selected)
    // when the path is not under a top item or does not exist, or a part is not in the tree.
    bool SetSelPath(const std::string& path);
    // The item's path from its top item.
    std::string GetFullPath(const Item* item) const;
    // The last component of a path (a trailing "/" ignored).
    static std::string GetSubPath(const std::string& path);
    bool IsValidPath(const std::string& path) const;
    // A sub-folder, or a file that is not hidden when files are shown.
    bool HasSubdirs(const std::string& path) const;
    // Reads the item's folder afresh into its children; collapsing puts the placeholder back.
    void Expand(Item* item);
    void Collapse(Item* item);
    // The first child of the item with that text; null when none.
    static Item* SearchSiblingItem(Item* item, const std::string& text);

    const std::vector<std::unique_ptr<Item>>& TopItems() const { return m_top; }
    Item* Selected() const { return m_selected; }
    const std::string& Error() const { return m_error; }

    // Names in order without regard to case; names equal so keep the order they came in.
    static void SortNames(std::vector<std::string>& names);

private:
    Item* AddItem(Item* parent, const std::string& path);
    void DisplayPath(Item* parent, const std::string& path);
    bool DisplayDrives();

    std::vector<std::unique_ptr<Item>> m_top;
    Item* m_selected = nullptr;
    bool m_showFiles = false;
    std::string m_root;
    std::string m_error;
};

// "Open Time Set From MultiView": the first and last time folders and the view picked in the
// folder tree, and the file step.
class FileTreeDlg {
public:
    std::string m_startPath;     // selected when the dialog opens
    std::string m_firstFolder;
    std::string m_lastFolder;
    std::string m_selection;     // the selected item's path, or the view name
    int m_every = 1;             // "Open Every" n "Files"
    std::string m_selectedName;  // the selected item's name up to its first "."

    // The tree's selection changed to the item of that path.
    void Select(const std::string& fullPath);
    void ToFirstFolder() { m_firstFolder = m_selection; }
    void ToLastFolder() { m_lastFolder = m_selection; }
    void ToMultiViewAngle() { m_selection = m_selectedName; }
    std::string Validate() const;
};
