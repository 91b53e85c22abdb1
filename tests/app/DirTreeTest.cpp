// The folder tree of the time-set picker and "Open Time Set From MultiView".

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "digitizing/CImageEntry.h"
#include "app/CommandRegistry.h"
#include "app/DialogHost.h"
#include "app/DirTree.h"
#include "tests/app/AppFixtures.h"

namespace fs = std::filesystem;

namespace {

// The parent folders are made first because an ofstream creates a file but no folders. The stream
// is a temporary, so the file is written and closed before the function returns.
void Touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// Looks among the children of `item` for the one showing `text`; the tests take nullptr as "not
// shown". The cast only meets the parameter type of SearchSiblingItem, and the item found still
// belongs to its tree, so it must not outlive it.
const CDirTreeCtrl::Item* Child(const CDirTreeCtrl::Item* item, const std::string& text) {
    return CDirTreeCtrl::SearchSiblingItem(const_cast<CDirTreeCtrl::Item*>(item), text);
}

}  // namespace

TEST(DirTree, ExpandMarksFollowWhatAFolderShows) {
    TempDir dir;
    const fs::path root = dir.Path() / "tree";
    // Both names begin with a dot, so this folder holds files on disk but has nothing to show: it
    // must look like "empty" even with files shown.
    Touch(root / "hiddenOnly" / ".a");
    Touch(root / "hiddenOnly" / ".b");
    Touch(root / "filesOnly" / "image.tif");
    // A folder counts for the mark even when its name begins with a dot, unlike a file. That is
    // why "withFolder" expects the mark both with and without files shown.
    fs::create_directories(root / "withFolder" / ".hiddenFolder");
    fs::create_directories(root / "empty");
    Touch(root / "top.tif");
    Touch(root / ".secret");

    struct Case { bool showFiles; const char* folder; bool mark; };
    // The mark must promise only what expanding would show. "filesOnly" holds image.tif alone, so
    // it has a mark with files shown and none without them.
    const Case cases[] = {
        {true, "hiddenOnly", false}, {true, "filesOnly", true}, {true, "withFolder", true}, {true, "empty", false},
        {false, "filesOnly", false}, {false, "withFolder", true},
    };
    for (const Case& c : cases) {
        // A new tree for each case, so the marks come from this showFiles value and not from an
        // earlier display.
        CDirTreeCtrl tree;
        ASSERT_TRUE(tree.DisplayTree(root.string(), c.showFiles));
        // The displayed root is itself the single top item; the folders under test are its
        // children.
        ASSERT_EQ(tree.TopItems().size(), 1u);
        const CDirTreeCtrl::Item* item = Child(tree.TopItems()[0].get(), c.folder);
        ASSERT_NE(item, nullptr) << c.folder;
        EXPECT_EQ(item->HasPlaceholder(), c.mark) << c.folder << " files shown " << c.showFiles;
    }
    CDirTreeCtrl tree;
    tree.DisplayTree(root.string(), true);
    // Folders first, in name order, then the files that are not hidden.
    std::vector<std::string> texts;
    for (const auto& child : tree.TopItems()[0]->children) texts.push_back(child->text);
    EXPECT_EQ(texts, (std::vector<std::string>{"empty", "filesOnly", "hiddenOnly", "withFolder", "top.tif"}));

    // Expanding reads the folder; collapsing forgets it and keeps the mark.
    auto* files = const_cast<CDirTreeCtrl::Item*>(Child(tree.TopItems()[0].get(), "filesOnly"));
    // The placeholder gives way to the real content: exactly one child, image.tif, with no
    // placeholder left beside it.
    tree.Expand(files);
    ASSERT_EQ(files->children.size(), 1u);
    EXPECT_EQ(files->children[0]->text, "image.tif");
    EXPECT_EQ(tree.GetFullPath(files->children[0].get()), (root / "filesOnly" / "image.tif").string());
    tree.Collapse(files);
    EXPECT_TRUE(files->HasPlaceholder());
}

TEST(DirTree, SetSelPathWalksFromTheTopAndFailsForAMissingPath) {
    TempDir dir;
    const fs::path root = dir.Path() / "rec";
    Touch(root / "T01" / "Embryo_T000_P090.1.tif");
    Touch(root / "T02" / "Embryo_T000_P090.2.tif");

    CDirTreeCtrl tree;
    // An empty root shows the whole file system, with "/" as the first top item, so absolute paths
    // can be walked from there.
    ASSERT_TRUE(tree.DisplayTree("", true));
    ASSERT_FALSE(tree.TopItems().empty());
    EXPECT_EQ(tree.TopItems()[0]->text, "/");

    // T03 is missing while its parent exists, so the walk fails only at the last step. Even then
    // nothing is selected, not the deepest folder reached.
    EXPECT_FALSE(tree.SetSelPath((root / "T03").string()));
    EXPECT_EQ(tree.Selected(), nullptr);
    // A relative path has no top item to start from, so it is refused and the selection stays
    // empty.
    EXPECT_FALSE(tree.SetSelPath("relative/path"));
    EXPECT_EQ(tree.Selected(), nullptr);

    const fs::path file = root / "T02" / "Embryo_T000_P090.2.tif";
    ASSERT_TRUE(tree.SetSelPath(file.string()));
    ASSERT_NE(tree.Selected(), nullptr);
    EXPECT_EQ(tree.GetFullPath(tree.Selected()), file.string());
    // Only the folders along the path were read: the sibling time folder still waits.
    const CDirTreeCtrl::Item* t01 = Child(tree.Selected()->parent->parent, "T01");
    ASSERT_NE(t01, nullptr);
    EXPECT_TRUE(t01->HasPlaceholder());
    // A closing separator is accepted and does not come back from GetFullPath. This call also
    // moves an existing selection from a file to a folder in another branch.
    ASSERT_TRUE(tree.SetSelPath((root / "T01").string() + "/"));
    EXPECT_EQ(tree.GetFullPath(tree.Selected()), (root / "T01").string());
}

TEST(DirTree, NamesSortWithoutRegardToCaseKeepingTheOrderFound) {
    // Names that differ only in case keep their order in the input: "A" stands before "a", but "b"
    // before "B". A sort that is not stable, or one that breaks ties by case, would fail one of
    // the two pairs.
    std::vector<std::string> names = {"b", "A", "c", "a", "B"};
    CDirTreeCtrl::SortNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "a", "b", "B", "c"}));
}

TEST(DirTree, TheSelectionGivesTheViewName) {
    FileTreeDlg d;
    // The view name is the file name without its number and extension: "Embryo_T000_P090.0001.tif"
    // gives "Embryo_T000_P090". The test creates no such file, so the name has to come from the
    // text of the path.
    d.Select("/data/Embryo/T01/Embryo_T000_P090.0001.tif");
    EXPECT_EQ(d.m_selection, "/data/Embryo/T01/Embryo_T000_P090.0001.tif");
    EXPECT_EQ(d.m_selectedName, "Embryo_T000_P090");
    // The folder field takes m_selection as it stands, even when that is the path of a file.
    d.ToFirstFolder();
    EXPECT_EQ(d.m_firstFolder, d.m_selection);
    // Here m_selection itself is overwritten with the view name, so the full path is gone
    // afterwards and a folder has to be taken from it before this call.
    d.ToMultiViewAngle();
    EXPECT_EQ(d.m_selection, "Embryo_T000_P090");
    // A last part without an extension gives an empty view name, and the name of the earlier file
    // does not linger.
    d.Select("/data/Embryo/T01");
    EXPECT_EQ(d.m_selectedName, "");
}

namespace {

// Answers the folder picker with a function that each test sets. The check of `tree` before the
// call matters: with no function set the picker counts as cancelled, whereas calling an empty
// std::function would throw.
class TimeSetDialogs : public DialogHost {
public:
    std::function<bool(FileTreeDlg&)> tree;
    bool RunFileTree(FileTreeDlg& d) override { return tree && tree(d); }
};

class TimeSets : public AppTest {
protected:
    // Gives the app this fixture's dialogs and collects its output text in `output`, so a test can
    // check what was said there apart from the prompts.
    TimeSets() {
        RegisterKorvoCommands(commands);
        app.SetDialogs(&dialogs);
        app.m_writeOutput = [this](const std::string& text) { output += text; };
    }
    // Runs a command with no current document, as the set opens one of its own. The result is true
    // for a cancelled picker and for a view not found as well, so the tests check documents and
    // messages instead.
    bool Run(int id) {
        CommandContext context{&app, nullptr};
        return commands.Execute(id, context);
    }
    CommandRegistry commands;
    TimeSetDialogs dialogs;
    std::string output;
};

}  // namespace

TEST_F(TimeSets, OpenTimeSetOpensOneViewOverTheTimeFoldersAsOneDocument) {
    const fs::path root = dir.Path() / "Embryo";
    for (const char* t : {"T01", "T02", "T03", "T05"})
        WriteImage("Embryo/" + std::string(t) + "/Embryo_T000_P090." + t + ".tif", 8, 6);
    WriteImage("Embryo/T04/Embryo_T120_P064.T04.tif", 8, 6);
    std::string first, last;
    dialogs.tree = [&](FileTreeDlg& d) {
        EXPECT_EQ(d.m_firstFolder, "D:\\data");   // the remembered folders start the fields
        // The order counts: ToFirstFolder and ToLastFolder take whatever is selected at that
        // moment, so each follows its own Select. The file comes last, so that m_selection ends as
        // the view name.
        d.Select((root / "T01").string());
        d.ToFirstFolder();
        d.Select((root / "T05").string());
        d.ToLastFolder();
        d.Select((root / "T01" / "Embryo_T000_P090.T01.tif").string());
        d.ToMultiViewAngle();
        d.m_every = 2;
        return true;
    };
    ASSERT_TRUE(Run(32859));
    ASSERT_EQ(app.Documents().size(), 1u);
    CKorvoDoc& doc = *app.Documents()[0];
    // T01, T02, T03 and T05 hold the view; every second of them: T01 and T03.
    ASSERT_EQ(doc.GetEntryCount(), 2);
    EXPECT_EQ(doc.GetEntry(0)->m_strName, "Embryo_T000_P090.T01.tif");
    EXPECT_EQ(doc.GetEntry(1)->m_strName, "Embryo_T000_P090.T03.tif");
    EXPECT_FALSE(doc.m_navigationOn);
    EXPECT_NE(output.find("The time folder " + (root / "T04").string() + " holds no Embryo_T000_P090 file"),
              std::string::npos)
        << output;
    EXPECT_EQ(app.m_GlobalSettings.m_strTimeSetFirstFolder, (root / "T01").string());
    EXPECT_EQ(app.m_GlobalSettings.m_strTimeSetLastFolder, (root / "T05").string());

    // A view no folder has opens nothing and says so; a cancelled picker changes nothing.
    dialogs.tree = [&](FileTreeDlg& d) {
        d.m_firstFolder = (root / "T01").string();
        d.m_lastFolder = (root / "T05").string();
        d.m_selection = "Embryo_T999_P000";
        return true;
    };
    ASSERT_TRUE(Run(32859));
    EXPECT_EQ(app.Documents().size(), 1u);
    // The history was not cleared since the first run, so a count of one also shows that the
    // skipped folder T04 raised no prompt, only output text.
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("Embryo_T999_P000"), std::string::npos);
    dialogs.tree = [](FileTreeDlg& d) {
        // The field is changed before the cancel on purpose: the edit must not reach the
        // remembered settings.
        d.m_firstFolder = "/elsewhere";
        return false;
    };
    ASSERT_TRUE(Run(32859));
    EXPECT_EQ(app.m_GlobalSettings.m_strTimeSetFirstFolder, (root / "T01").string());
}

// A last time folder that comes before the first: the set runs from the first to the end of
// the folders beside it, as before, and a warning says so (it opened the later folders without
// a word).
TEST_F(TimeSets, AReversedRangeIsSaidAndRunsToTheEnd) {
    const fs::path root = dir.Path() / "Embryo";
    for (const char* t : {"T01", "T02", "T03"}) WriteImage("Embryo/" + std::string(t) + "/Embryo_P090." + t + ".tif", 8, 6);
    dialogs.tree = [&](FileTreeDlg& d) {
        d.m_firstFolder = (root / "T02").string();
        d.m_lastFolder = (root / "T01").string();
        d.m_selection = "Embryo_P090";
        d.m_every = 1;
        return true;
    };
    ASSERT_TRUE(Run(32859));
    // The reversed range is a warning and not a refusal: one message, and the document opens all
    // the same.
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_EQ(prompts.Messages()[0], "The last time folder " + (root / "T01").string() + " comes before the first, " +
                                         (root / "T02").string() + ": the set runs from the first to the last folder beside it.");
    ASSERT_EQ(app.Documents().size(), 1u);
    // From T02 onward there are T02 and T03. T01 stays out although it was named as the last
    // folder, and entry 1 is therefore the T03 file.
    ASSERT_EQ(app.Documents()[0]->GetEntryCount(), 2);
    EXPECT_EQ(app.Documents()[0]->GetEntry(1)->m_strName, "Embryo_P090.T03.tif");
}
