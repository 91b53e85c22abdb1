/*
 * Checks a navigator that works in two modes, chosen by the name of the opened file. In folder
 * mode numbered folders are the frames and the (T, P) angles in the file names form a grid of
 * views, walked with Up, Down, Left and Right. In list mode the files of one series form the
 * frames and there are no view steps. Next and Previous go round as a ring in both modes, within
 * the marked range if there is one, while the peeks stop where the ring would close. The tests
 * create files, open one of them and follow the names returned.
 */
#include "images/CSmartNavVantascope.h"

#include <gtest/gtest.h>
#include <algorithm>

#include <string>
#include <utility>
#include <vector>

#include "NavTempTree.h"
#include "platform/Format.h"
#include "platform/PathUtil.h"

namespace {

// Frame numbers are padded to four digits here, both for folders and inside file names.
std::string FrameText(int frame) { return korvo::Format("%04d", frame); }

// root/ffff/Emb_Tttt_Pppp.ffff.tif for every frame and (T, P) view.
void MakeMultiViewSet(const NavTempTree& tree, const std::string& base, const std::vector<int>& frames,
                      const std::vector<std::pair<int, int>>& views, const std::string& suffix = "") {
    // The suffix stands directly after the P digits. Files are made for the full product of frames
    // and views, so each frame folder holds the same grid.
    for (const int f : frames)
        for (const auto& [t, p] : views)
            tree.Touch(korvo::Format("%s/%s_T%03d_P%03d%s.%s.tif", FrameText(f).c_str(), base.c_str(), t, p,
                                     suffix.c_str(), FrameText(f).c_str()));
}

// Has no suffix, so it matches just those sets that MakeMultiViewSet made with its default one.
std::string ViewName(const NavTempTree& tree, int frame, int t, int p, const std::string& base = "Emb") {
    return tree.Path(korvo::Format("%s/%s_T%03d_P%03d.%s.tif", FrameText(frame).c_str(), base.c_str(), t, p,
                                   FrameText(frame).c_str()));
}

TEST(SmartNavVantascope, ParsesSchemeNamesAndRefusesOthers) {
    struct Case {
        const char* name;
        bool parses;
        const char* base;
        int t, p;
        const char* suffix;
        const char* extension;
    };
    // T and P need three digits each: "T45" and "P03" are refused, as are letters in place of
    // digits and a name without extension. Whatever stands between the P digits and the next dot
    // is the suffix, "ab" in the first row, and the base may contain underscores.
    const Case cases[] = {
        {"Emb_T090_P045ab.0003.tif", true, "Emb", 90, 45, "ab", "tif"},
        {"My_Embryo_T010_P030.0001.jpg", true, "My_Embryo", 10, 30, "", "jpg"},
        {"Emb_T000_P090.0001.tif", true, "Emb", 0, 90, "", "tif"},
        {"Emb_T45_P30.0001.tif", false, "", 0, 0, "", ""},
        {"Emb_T045_P03.tif", false, "", 0, 0, "", ""},
        {"Emb_T045_P030", false, "", 0, 0, "", ""},
        {"Emb_Tabc_P030.0001.tif", false, "", 0, 0, "", ""},
        {"img-007.tif", false, "", 0, 0, "", ""},
    };
    for (const Case& c : cases) {
        const auto parts = CSmartNavVantascope::ParseName(c.name);
        ASSERT_EQ(parts.has_value(), c.parses) << c.name;
        if (!parts) continue;
        EXPECT_EQ(parts->base, c.base) << c.name;
        EXPECT_EQ(parts->t, c.t) << c.name;
        EXPECT_EQ(parts->p, c.p) << c.name;
        EXPECT_EQ(parts->suffix, c.suffix) << c.name;
        EXPECT_EQ(parts->extension, c.extension) << c.name;
    }
}

TEST(SmartNavVantascope, ListModeBaseNames) {
    // The name is cut at its first dot, then a trailing number is dropped together with the dash,
    // underscore or space before it. "img_a_007.tif" becomes "img_a", while "img001.tif" keeps its
    // digits because no separator precedes them.
    const std::pair<const char*, const char*> cases[] = {
        {"img-007.tif", "img"},   {"a.b.tif", "a"},           {"scan.tif", "scan"},
        {"img001.tif", "img001"}, {"img_a_007.tif", "img_a"}, {"my scan 3.tif", "my scan"},
        {"noext", "noext"},
    };
    for (const auto& [name, base] : cases) EXPECT_EQ(CSmartNavVantascope::ListBaseName(name), base) << name;
}

// The folder names of the root and the base hold "_T" and "_P" themselves: angles and base are
// read from the file name's own "_Tttt_Pppp".
TEST(SmartNavVantascope, FolderModeReadsTheOpenedFile) {
    NavTempTree outer("vanta_parse");
    const NavTempTree& tree = outer;
    // Also fits the angle pattern, so a parser run over the whole path could pick up T 123 and P
    // 456 from here instead of 90 and 45.
    const std::string rootRel = "Run_T123_P456";
    tree.Touch(rootRel + "/0003/Emb_T090_P045ab.0003.tif");
    tree.Touch(rootRel + "/0003/Emb_T090_P060ab.0003.tif");
    tree.Touch(rootRel + "/0003/Emb_T090_P045.0003.tif");   // another suffix: another set
    tree.Touch(rootRel + "/0004/Emb_T090_P045ab.0004.tif");

    CSmartNavVantascope nav;
    ASSERT_EQ(nav.InitFromFile(tree.Path(rootRel + "/0003/Emb_T090_P045ab.0003.tif")), 1);
    EXPECT_FALSE(nav.IsListMode());
    EXPECT_EQ(nav.GetBaseName(), "Emb");
    EXPECT_EQ(nav.GetSuffix(), "ab");
    EXPECT_EQ(nav.GetExtension(), "tif");
    EXPECT_EQ(nav.GetRootFolder(), tree.Path(rootRel));
    // P 45 and P 60 with suffix "ab"; the file without a suffix would otherwise show up as a
    // second view at T 90, P 45.
    ASSERT_EQ(nav.GetViews().size(), 2u);
    EXPECT_EQ(nav.GetViews()[nav.GetCurrentView()].p, 45);
    ASSERT_EQ(nav.GetFrames().size(), 2u);
    EXPECT_EQ(nav.GetFrames()[nav.GetCurrentFrame()].text, "0003");

    std::string name;
    ASSERT_EQ(nav.GetCurrentName(name), 1);
    EXPECT_EQ(name, tree.Path(rootRel + "/0003/Emb_T090_P045ab.0003.tif"));
    ASSERT_EQ(nav.Next(1, name), 1);
    EXPECT_EQ(name, tree.Path(rootRel + "/0004/Emb_T090_P045ab.0004.tif"));

    // Once folder mode is set up, opening another file is refused with -1, and the navigator keeps
    // working from where it stood.
    EXPECT_EQ(nav.InitFromFile(tree.Path(rootRel + "/0004/Emb_T090_P045ab.0004.tif")), -1);
    ASSERT_EQ(nav.GetCurrentName(name), 1);
    EXPECT_EQ(name, tree.Path(rootRel + "/0004/Emb_T090_P045ab.0004.tif"));
}

TEST(SmartNavVantascope, NextAndPreviousWrapAsARingOverNumberedFolders) {
    NavTempTree tree("vanta_ring");
    std::vector<int> frames;
    for (int f = 1; f <= 10; ++f) frames.push_back(f);
    MakeMultiViewSet(tree, "Emb", frames, {{0, 30}, {90, 30}});
    tree.MakeFolder("Meshes");         // not a time point
    tree.Touch("0005.log");            // a file beside the frame folders is no frame either

    CSmartNavVantascope nav;
    ASSERT_EQ(nav.InitFromFile(ViewName(tree, 1, 90, 30)), 1);
    ASSERT_EQ(nav.GetFrames().size(), 10u);
    std::string name;
    for (int step = 1; step <= 10; ++step) {
        ASSERT_EQ(nav.Next(1, name), 1);
        // step % 10 + 1 is the frame after step moves from frame 1: step 9 gives 10 and step 10
        // gives 1, the wrap.
        EXPECT_EQ(name, ViewName(tree, step % 10 + 1, 90, 30)) << "step " << step;
    }
    ASSERT_EQ(nav.Previous(1, name), 1);
    EXPECT_EQ(name, ViewName(tree, 10, 90, 30));
    // From frame 10 the three steps are 1, 2, 3, so a jump of several frames crosses the wrap too.
    ASSERT_EQ(nav.Next(3, name), 1);
    EXPECT_EQ(name, ViewName(tree, 3, 90, 30));
    // Backwards over the same seam: 3, then 2, 1, 10, 9.
    ASSERT_EQ(nav.Previous(4, name), 1);
    EXPECT_EQ(name, ViewName(tree, 9, 90, 30));

    std::vector<std::string> all;
    ASSERT_EQ(nav.ListAllNames(all), 1);
    // The tree holds 20 images, but the listing keeps to the current view. It starts at the first
    // frame even though the position is on frame 9.
    ASSERT_EQ(all.size(), 10u);
    EXPECT_EQ(all.front(), ViewName(tree, 1, 90, 30));
    EXPECT_EQ(all.back(), ViewName(tree, 10, 90, 30));
}

TEST(SmartNavVantascope, RangeMarksLoopAndPeekStopsAtTheWrap) {
    NavTempTree tree("vanta_range");
    MakeMultiViewSet(tree, "Emb", {1, 2, 3, 4, 5, 6, 7, 8}, {{0, 30}, {90, 30}});
    CSmartNavVantascope nav;
    // Opened on the last frame, so the very first peek forward meets the wrap while no range is
    // marked yet.
    ASSERT_EQ(nav.InitFromFile(ViewName(tree, 8, 0, 30)), 1);

    std::string name = "untouched";
    EXPECT_EQ(nav.PeekNext(name), -1);   // 8 -> 1 wraps
    EXPECT_EQ(name, "untouched");
    ASSERT_EQ(nav.PeekPrevious(name), 1);
    EXPECT_EQ(name, ViewName(tree, 7, 0, 30));
    ASSERT_EQ(nav.GetCurrentName(name), 1);
    EXPECT_EQ(name, ViewName(tree, 8, 0, 30));   // peeking does not move

    nav.Next(5, name);                           // frame 5 (index 4)
    ASSERT_EQ(name, ViewName(tree, 5, 0, 30));
    nav.MarkRangeEnd();
    // 5, 4, 3, 2: with the end marked at 5 and no start marked yet, stepping back inside the range
    // is not affected.
    nav.Previous(3, name);
    ASSERT_EQ(name, ViewName(tree, 2, 0, 30));
    nav.MarkRangeStart();
    // Five steps from frame 2 in the range 2..5; the fourth leaves the end and comes in again at
    // the marked start.
    const int expected[] = {3, 4, 5, 2, 3};
    for (const int f : expected) {
        ASSERT_EQ(nav.Next(1, name), 1);
        EXPECT_EQ(name, ViewName(tree, f, 0, 30));
    }
    nav.Next(2, name);   // 3 -> 5
    ASSERT_EQ(name, ViewName(tree, 5, 0, 30));
    // Frame 6 exists, but the marked end counts as the end of the ring.
    EXPECT_EQ(nav.PeekNext(name), -1);
    nav.Previous(3, name);   // 5 -> 4 -> 3 -> 2
    ASSERT_EQ(name, ViewName(tree, 2, 0, 30));
    EXPECT_EQ(nav.PeekPrevious(name), -1);
    // The peek just refused this move, yet the step itself succeeds by wrapping from the marked
    // start 2 to the marked end 5.
    ASSERT_EQ(nav.Previous(1, name), 1);
    EXPECT_EQ(name, ViewName(tree, 5, 0, 30));
}

// Up, Down, Left and Right over the grid of the views of one frame folder.
TEST(SmartNavVantascope, ViewStepsFollowTheGridIncludingTies) {
    using Views = std::vector<std::pair<int, int>>;
    // Every case opens the view "from", takes one step and expects "to". Up and Down change to the
    // neighbouring P row and choose there the view nearest in T, measured around the circle; Left
    // and Right move to the next lower or higher T of the same row and wrap.
    struct Case {
        const char* what;
        Views views;                 // (T, P)
        std::pair<int, int> from;
        char step;                   // 'U', 'D', 'L', 'R'
        std::pair<int, int> to;
    };
    // From T 90 both views of the row above are 90 degrees away, so this set depends on the tie
    // rule alone. In the next one T 10 is 80 away and T 180 is 90 away, which leaves no tie.
    const Views tie = {{90, 20}, {0, 30}, {180, 30}};
    const Views nearer = {{90, 20}, {10, 30}, {180, 30}};
    // From T 350 the way to T 10 is 20 degrees across zero and the way to T 300 is 50. A plain
    // difference would make them 340 and 50 and pick the wrong one.
    const Views around = {{350, 20}, {10, 30}, {300, 30}};
    const Views square = {{0, 10}, {120, 10}, {0, 30}, {120, 30}};
    // Three rows with 3, 1 and 2 views. The lone view at P 40 tests a row that cannot turn, and P
    // 90 is the pole, where Left and Right stay put although two views are stored there.
    const Views ring = {{0, 10}, {120, 10}, {240, 10}, {60, 40}, {0, 90}, {120, 90}};
    const Case cases[] = {
        {"equal distances: the higher T", tie, {90, 20}, 'U', {180, 30}},
        {"straight across", square, {120, 10}, 'U', {120, 30}},
        {"straight down", square, {0, 30}, 'D', {0, 10}},
        {"up meets an empty cell, equal distances to the pole's views", ring, {60, 40}, 'U', {120, 90}},
        {"left strictly nearer", nearer, {90, 20}, 'U', {10, 30}},
        {"distance around the circle", around, {350, 20}, 'U', {10, 30}},
        {"down to the only view of the row", tie, {0, 30}, 'D', {90, 20}},
        {"top row stays", tie, {180, 30}, 'U', {180, 30}},
        {"bottom row stays", ring, {240, 10}, 'D', {240, 10}},
        {"up skips to the next P row, not to the pole", ring, {240, 10}, 'U', {60, 40}},
        {"left wraps below T 0", ring, {0, 10}, 'L', {240, 10}},
        {"right wraps above the last T", ring, {240, 10}, 'R', {0, 10}},
        {"right in the row", ring, {0, 10}, 'R', {120, 10}},
        {"a row of one view", ring, {60, 40}, 'L', {60, 40}},
        {"the pole does not turn", ring, {0, 90}, 'R', {0, 90}},
        {"the pole does not turn left", ring, {120, 90}, 'L', {120, 90}},
        {"one T: up stays", {{45, 10}, {45, 30}}, {45, 10}, 'U', {45, 10}},
        {"one T: down stays", {{45, 10}, {45, 30}}, {45, 30}, 'D', {45, 30}},
        {"one T: left stays", {{45, 10}, {45, 30}}, {45, 10}, 'L', {45, 10}},
    };
    for (const Case& c : cases) {
        // Built afresh for each case and gone at the end of the turn, so views of one case can't
        // leak into the next.
        NavTempTree tree("vanta_views");
        MakeMultiViewSet(tree, "Emb", {1, 2}, c.views);
        tree.Touch("0001/Emb_T400_P010.0001.tif");     // T of 360 or more: not a view
        tree.Touch("0001/Emb_T010_P010.sig.tif");      // signature file: not a view
        CSmartNavVantascope nav;
        ASSERT_EQ(nav.InitFromFile(ViewName(tree, 1, c.from.first, c.from.second)), 1) << c.what;
        // Equal sizes mean that neither of the two extra files in folder 0001 was taken for a
        // view.
        ASSERT_EQ(nav.GetViews().size(), c.views.size()) << c.what;
        std::string name;
        int result = 0;
        switch (c.step) {
            case 'U': result = nav.Up(name); break;
            case 'D': result = nav.Down(name); break;
            case 'L': result = nav.Left(name); break;
            default: result = nav.Right(name); break;
        }
        // A step that has nowhere to go still returns 1 and names the current view, as in the
        // "stays" cases.
        ASSERT_EQ(result, 1) << c.what;
        EXPECT_EQ(name, ViewName(tree, 1, c.to.first, c.to.second)) << c.what;
        // The view is kept when the time point changes.
        ASSERT_EQ(nav.Next(1, name), 1);
        EXPECT_EQ(name, ViewName(tree, 2, c.to.first, c.to.second)) << c.what;
    }
}

TEST(SmartNavVantascope, ShortFrameFolderNamesArePadded) {
    NavTempTree tree("vanta_pad");
    // The folder is called "7" on disk, but the name expected below spells it "0007": the
    // navigator composes paths from the padded frame text and not from the folder name it found.
    tree.Touch("7/Emb_T000_P030.0007.tif");
    tree.Touch("0008/Emb_T000_P030.0008.tif");
    CSmartNavVantascope nav;
    ASSERT_EQ(nav.InitFromFile(tree.Path("0008/Emb_T000_P030.0008.tif")), 1);
    std::string name;
    ASSERT_EQ(nav.Previous(1, name), 1);
    EXPECT_EQ(name, tree.Path("0007/Emb_T000_P030.0007.tif"));
}

// Gives the list mode tests one flat folder with a numbered series and its near misses: the plain
// file, a log, another base name and another extension. Tests add further files while a navigator
// is open to see when the folder is read again.
class SmartNavVantascopeList : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 1; i <= 9; ++i) tree.Touch(korvo::Format("img-%03d.tif", i));
        tree.Touch("img.tif");
        tree.Touch("img-log.tif");   // a log, not an image of the series
        tree.Touch("other-001.tif");
        tree.Touch("img-001.jpg");
    }
    std::string File(int i) const { return tree.Path(korvo::Format("img-%03d.tif", i)); }
    NavTempTree tree{"vanta_list"};
};

TEST_F(SmartNavVantascopeList, RingOverTheNumberedFilesLeavingThePlainFileOut) {
    CSmartNavVantascope nav;
    ASSERT_EQ(nav.InitFromFile(File(9)), 1);
    EXPECT_TRUE(nav.IsListMode());
    EXPECT_EQ(nav.GetBaseName(), "img");
    // Nine numbered files and img.tif. The plain file is counted and listed, last of all, but the
    // ring runs over the numbered ones, so index 9 is not reached by stepping.
    EXPECT_EQ(nav.GetFrameCount(), 10);
    EXPECT_EQ(nav.GetFrameIndex(), 8);

    std::string name = "untouched";
    // A flat list has no grid of views; the four view steps fail and leave the string unchanged.
    EXPECT_EQ(nav.Up(name), -1);
    EXPECT_EQ(nav.Down(name), -1);
    EXPECT_EQ(nav.Left(name), -1);
    EXPECT_EQ(nav.Right(name), -1);
    EXPECT_EQ(name, "untouched");
    EXPECT_EQ(nav.PeekNext(name), -1);
    // From index 8 there are exactly eight files before the current one. Forward there is none,
    // since the next entry is the plain img.tif.
    EXPECT_TRUE(nav.CanStepPrevious(8));
    EXPECT_FALSE(nav.CanStepPrevious(9));
    EXPECT_FALSE(nav.CanStepNext(1));

    // Would give img.tif if the plain file belonged to the ring.
    ASSERT_EQ(nav.Next(1, name), 1);
    EXPECT_EQ(name, File(1));
    ASSERT_EQ(nav.Previous(1, name), 1);
    EXPECT_EQ(name, File(9));
    ASSERT_EQ(nav.Previous(3, name), 1);
    EXPECT_EQ(name, File(6));

    std::vector<std::string> all;
    ASSERT_EQ(nav.ListAllNames(all), 1);
    ASSERT_EQ(all.size(), 10u);
    EXPECT_EQ(all.back(), tree.Path("img.tif"));
}

TEST_F(SmartNavVantascopeList, FilesWrittenMeanwhileBecomeReachable) {
    CSmartNavVantascope nav;
    ASSERT_EQ(nav.InitFromFile(File(9)), 1);
    // Written after the navigator listed the folder, so CanStepNext has to read the folder again
    // to answer true.
    tree.Touch("img-010.tif");
    EXPECT_TRUE(nav.CanStepNext(1));
    // Comes after the check above, so Next needs a fresh listing of its own to get from 9 past 10
    // to 11.
    tree.Touch("img-011.tif");
    std::string name;
    ASSERT_EQ(nav.Next(2, name), 1);
    EXPECT_EQ(name, File(11));
    // File 11 is the last numbered one now, so the ring closes there.
    ASSERT_EQ(nav.Next(1, name), 1);
    EXPECT_EQ(name, File(1));
}

// Marks set by the user survive the re-listing at the end of the range.
TEST_F(SmartNavVantascopeList, MarkedRangeSurvivesTheRefresh) {
    CSmartNavVantascope nav;
    ASSERT_EQ(nav.InitFromFile(File(3)), 1);
    // The range will be 3..5, well before the end of the list, so a new file at the end must not
    // change it.
    nav.MarkRangeStart();
    std::string name;
    nav.Next(2, name);
    ASSERT_EQ(name, File(5));
    nav.MarkRangeEnd();
    tree.Touch("img-010.tif");
    // File 6 and the new file 10 lie beyond the marked end and do not count as steps that are
    // left.
    EXPECT_FALSE(nav.CanStepNext(1));
    ASSERT_EQ(nav.Next(1, name), 1);
    EXPECT_EQ(name, File(3));
    // Back over the start to file 5 and not to file 10: the end mark held as well.
    ASSERT_EQ(nav.Previous(1, name), 1);
    EXPECT_EQ(name, File(5));
}

// A series whose name holds "log" is not mistaken for log files.
TEST(SmartNavVantascope, SeriesNamedWithLogIsListed) {
    NavTempTree tree("vanta_logname");
    // Here "log" is part of the base name and the number follows it, unlike img-log.tif in the
    // fixture, where "log" stands in the number's place.
    for (int i = 1; i <= 3; ++i) tree.Touch(korvo::Format("Catalog_%03d.tif", i));
    CSmartNavVantascope nav;
    ASSERT_EQ(nav.InitFromFile(tree.Path("Catalog_002.tif")), 1);
    EXPECT_EQ(nav.GetFrameCount(), 3);
    EXPECT_EQ(nav.GetFrameIndex(), 1);
}

TEST(SmartNavVantascope, FolderListRecursesAndRefreshesTheSameTree) {
    NavTempTree tree("vanta_tree");
    // Lies outside "data", so it shows whether a later listing goes back to the folder of the
    // first file.
    const std::string opened = tree.Touch("elsewhere/pic_001.tif");
    tree.Touch("elsewhere/pic_002.tif");
    tree.Touch("data/a/x1.tif");
    tree.Touch("data/b.tif");
    tree.Touch("data/notes.txt");

    CSmartNavVantascope nav;
    ASSERT_EQ(nav.InitFromFile(opened), 1);
    // In list mode a folder may replace the series already open. Base names play no part in this
    // listing: x1.tif and b.tif both belong, one from a subfolder, and notes.txt is left out by
    // its extension.
    ASSERT_EQ(nav.InitFromFolder(tree.Path("data"), "tif"), 1);
    std::vector<std::string> all;
    nav.ListAllNames(all);
    const std::vector<std::string> expected = {tree.Path("data/a/x1.tif"), tree.Path("data/b.tif")};
    EXPECT_EQ(all, expected);

    std::string name;
    // The second file comes first because opening a folder puts the position on the first one.
    ASSERT_EQ(nav.Next(1, name), 1);
    EXPECT_EQ(name, expected[1]);
    ASSERT_EQ(nav.Next(1, name), 1);   // past the end: the same tree is listed again
    EXPECT_EQ(name, expected[0]);
    // The refresh must list "data" with its subfolders; reading just the folder of the current
    // file would lose one of the two.
    nav.ListAllNames(all);
    EXPECT_EQ(all, expected);
}

TEST(SmartNavVantascope, SetWithoutViewsRefusesSteps) {
    NavTempTree tree("vanta_noviews");
    const std::string opened = tree.Touch("0001/Emb_T400_P010.0001.tif");
    CSmartNavVantascope nav;
    // The name fits the angle pattern, so folder mode is chosen and set-up succeeds, but T 400 is
    // no valid angle and the grid stays empty. Success here therefore does not promise that a step
    // is possible.
    ASSERT_EQ(nav.InitFromFile(opened), 1);
    EXPECT_FALSE(nav.IsListMode());
    std::string name = "untouched";
    EXPECT_EQ(nav.Next(1, name), -1);
    EXPECT_EQ(nav.Up(name), -1);
    EXPECT_EQ(nav.GetCurrentName(name), -1);
    EXPECT_EQ(name, "untouched");
}

}  // namespace

// A re-read of the folder keeps the position and the marks on their files: a file written
// meanwhile that sorts before them moves their indices on. (The kept indices named the files
// before them: Next stayed on the file shown, the range moved back by one.)
TEST_F(SmartNavVantascopeList, RefreshKeepsThePositionAndTheMarksOnTheirFiles) {
    CSmartNavVantascope nav;
    // Index 2 at this point. The start mark is put on this file and the end mark on file 5, index
    // 4.
    ASSERT_EQ(nav.InitFromFile(File(3)), 1);
    nav.MarkRangeStart();
    std::string name;
    ASSERT_EQ(nav.Next(2, name), 1);
    ASSERT_EQ(name, File(5));
    nav.MarkRangeEnd();
    // Lands between img-002 and img-003, which moves file 3 from index 2 to 3 and file 5 from
    // index 4 to 5.
    tree.Touch("img-0025.tif");   // sorts before img-003.tif
    // At the marked end, so the step reads the folder anew and wraps to the start mark. With the
    // old index 2 it would return img-0025.tif.
    ASSERT_EQ(nav.Next(1, name), 1);
    EXPECT_EQ(name, File(3));
    ASSERT_EQ(nav.Previous(1, name), 1);
    EXPECT_EQ(name, File(5));

    // The same without marks: the range is then the whole series, so a new first file has to
    // become the target of the wrap.
    CSmartNavVantascope open9;
    ASSERT_EQ(open9.InitFromFile(File(9)), 1);
    tree.Touch("img-0001.tif");   // sorts first
    ASSERT_EQ(open9.Next(1, name), 1);
    EXPECT_EQ(name, tree.Path("img-0001.tif"));
}

// A watershed's label image "<image>W.tif" beside its image is no frame of the series, unless
// it is the file opened.
TEST_F(SmartNavVantascopeList, LabelImagesBesideTheirImagesAreNoFrames) {
    // Sorts directly after img-004.tif, so a step from file 4 would hit it if it were taken for a
    // frame.
    tree.Touch("img-004W.tif");
    tree.Touch("imgW.tif");   // its image img.tif is there too
    CSmartNavVantascope nav;
    // Opened on a normal image, so both label images have to be missing from the listing and the
    // steps go 3, 4, 5.
    ASSERT_EQ(nav.InitFromFile(File(3)), 1);
    std::vector<std::string> all;
    ASSERT_EQ(nav.ListAllNames(all), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), tree.Path("img-004W.tif")), 0);
    EXPECT_EQ(std::count(all.begin(), all.end(), tree.Path("imgW.tif")), 0);
    std::string name;
    ASSERT_EQ(nav.Next(1, name), 1);
    EXPECT_EQ(name, File(4));
    ASSERT_EQ(nav.Next(1, name), 1);
    EXPECT_EQ(name, File(5));

    // Opened on the label image itself, which must then be in the list, or the navigator would
    // have no position for its own file.
    CSmartNavVantascope label;
    ASSERT_EQ(label.InitFromFile(tree.Path("img-004W.tif")), 1);
    ASSERT_EQ(label.GetCurrentName(name), 1);
    EXPECT_EQ(name, tree.Path("img-004W.tif"));
    // The opened label image keeps its sorted place between files 4 and 5.
    ASSERT_EQ(label.Next(1, name), 1);
    EXPECT_EQ(name, File(5));
}
