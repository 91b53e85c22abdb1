/*
 * Checks a navigator that walks a stack of image files by frame (one numbered folder each) and by
 * slice (the Z number in the file name), staying in the channel of the file it was opened on.
 * Apart from the plain name parsing, the tests build a temporary tree, open the navigator on one
 * path and compare the names it hands out with names composed here. Set-up comes first: after a
 * refused one the steps return -1. Position and marked range live in the navigator, so within a
 * test each call builds on the calls before it.
 */
#include "images/CSmartNavMultiChan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NavTempTree.h"
#include "platform/Format.h"

namespace {

// root/ffffff/Stack_Zzzz_Cc.ffffff.tif for frames 0..frames-1, slices 0..slices-1, channels 1 and 2.
void MakeStack(const NavTempTree& tree, int frames, int slices) {
    // The frame number goes into the folder and again into the file name. The fixture's 7 frames
    // and 4 slices make 7 x 4 x 2 = 56 files.
    for (int f = 0; f < frames; ++f)
        for (int z = 0; z < slices; ++z)
            for (int c = 1; c <= 2; ++c) tree.Touch(korvo::Format("%06d/Stack_Z%03d_C%d.%06d.tif", f, z, c, f));
}

// Has to keep the very pattern of MakeStack; otherwise the comparisons would fail on the spelling
// of a name and not on the navigation.
std::string SliceName(const NavTempTree& tree, int frame, int z, int channel = 1) {
    return tree.Path(korvo::Format("%06d/Stack_Z%03d_C%d.%06d.tif", frame, z, channel, frame));
}

TEST(SmartNavMultiChan, ParsesSchemeNamesAndRefusesOthers) {
    struct Case {
        const char* name;
        bool parses;
        const char* base;
        int z;
        const char* channel;
        const char* extension;
    };
    // The accepted rows show that the slice is read from the last "_Z" (the base "My_Zfish_Cells"
    // holds one itself) and that Z and channel may have more digits than usual. The refused rows
    // each break one thing: channel before slice, an empty base, no channel digits, no slice
    // digits, or no such parts at all.
    const Case cases[] = {
        {"Stack_Z004_C1.000010.tif", true, "Stack", 4, "1", "tif"},
        {"My_Zfish_Cells_Z012_C2.000000.jpg", true, "My_Zfish_Cells", 12, "2", "jpg"},
        {"Stack_Z1000_C1.000000.tif", true, "Stack", 1000, "1", "tif"},
        {"Stack_Z004_C12.000000.tif", true, "Stack", 4, "12", "tif"},
        {"Stack_C1_Z004.000000.tif", false, "", 0, "", ""},
        {"_Z004_C1.000000.tif", false, "", 0, "", ""},
        {"Stack_Z004_C.000000.tif", false, "", 0, "", ""},
        {"Stack_Zab_C1.000000.tif", false, "", 0, "", ""},
        {"Stack_Z_C1.000000.tif", false, "", 0, "", ""},
        {"C1.tif", false, "", 0, "", ""},
        {"short.tif", false, "", 0, "", ""},
    };
    for (const Case& c : cases) {
        const auto parts = CSmartNavMultiChan::ParseName(c.name);
        ASSERT_EQ(parts.has_value(), c.parses) << c.name;
        // A refused row has dummy values in its other fields, so there is nothing further to
        // compare.
        if (!parts) continue;
        EXPECT_EQ(parts->base, c.base) << c.name;
        EXPECT_EQ(parts->z, c.z) << c.name;
        EXPECT_EQ(parts->channel, c.channel) << c.name;
        EXPECT_EQ(parts->extension, c.extension) << c.name;
    }
}

class SmartNavMultiChanSet : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so the tests can count on a
    // navigator open at frame 2, slice 1, channel 1. The jpg and the unnumbered folder are there
    // before it opens, because the counts are expected to leave them out.
    void SetUp() override {
        MakeStack(tree, 7, 4);
        tree.Touch("000002/Stack_Z001_C1.000002.jpg");   // the same slice in another file type
        tree.MakeFolder("Meshes");
        ASSERT_EQ(nav.InitFromFile(SliceName(tree, 2, 1)), 1);
    }
    // Declared before nav, so the tree is built first and destroyed last.
    NavTempTree tree{"multichan"};
    CSmartNavMultiChan nav;
};

TEST_F(SmartNavMultiChanSet, OpensOnTheFileItsChannelAndItsSlices) {
    EXPECT_EQ(nav.GetBaseName(), "Stack");
    EXPECT_EQ(nav.GetChannel(), "1");
    EXPECT_EQ(nav.GetExtension(), "tif");
    EXPECT_EQ(nav.GetRootFolder(), tree.Path());
    EXPECT_EQ(nav.GetViewCount(), 4);    // channel 2 and the jpg add no slice
    EXPECT_EQ(nav.GetFrameCount(), 7);
    EXPECT_EQ(nav.GetViewIndex(), 1);
    EXPECT_EQ(nav.GetFrameIndex(), 2);
    // Slices and frames are numbered from 0 without gaps in this tree, which is why key and index
    // come out equal.
    EXPECT_EQ(nav.GetViewKey(), 1);
    EXPECT_EQ(nav.GetFrameKey(), 2);
    std::string name;
    ASSERT_EQ(nav.GetCurrentName(name), 1);
    EXPECT_EQ(name, SliceName(tree, 2, 1));
    // A second set-up is ignored.
    EXPECT_EQ(nav.InitFromFile(SliceName(tree, 5, 3)), 1);
    // The repeated call still returns 1, so its result alone does not tell whether the position
    // was changed; the unmoved indices do.
    EXPECT_EQ(nav.GetFrameIndex(), 2);
    EXPECT_EQ(nav.GetViewIndex(), 1);
    EXPECT_EQ(nav.InitFromFolder(tree.Path(), "tif"), 1);
    EXPECT_EQ(nav.GetFrameCount(), 7);
}

TEST_F(SmartNavMultiChanSet, StepsClampAtTheEnds) {
    struct Step {
        char op;        // 'N' next, 'P' previous, 'U' up, 'D' down, 'L' left, 'R' right
        int count;
        int frame, z;   // expected file
    };
    // Each row starts where the row before it ended, the first at frame 2, slice 1, so rows can't
    // be reordered or dropped on their own. 'N' 3 from frame 5 would be 8 and ends at 6; 'P' 4
    // from 1 ends at 0. A count of 0 moves nothing but still delivers the current name.
    const Step steps[] = {
        {'U', 1, 2, 0}, {'U', 1, 2, 0}, {'D', 1, 2, 1}, {'D', 1, 2, 2}, {'D', 1, 2, 3}, {'D', 1, 2, 3},
        {'N', 3, 5, 3}, {'N', 3, 6, 3}, {'R', 1, 6, 3}, {'L', 1, 5, 3}, {'P', 4, 1, 3}, {'P', 4, 0, 3},
        {'L', 1, 0, 3}, {'N', 0, 0, 3},
    };
    for (const Step& s : steps) {
        std::string name;
        int result = 0;
        switch (s.op) {
            case 'N': result = nav.Next(s.count, name); break;
            case 'P': result = nav.Previous(s.count, name); break;
            case 'U': result = nav.Up(name); break;
            case 'D': result = nav.Down(name); break;
            case 'L': result = nav.Left(name); break;
            default: result = nav.Right(name); break;
        }
        // A step cut short at an end, or not moving at all, still counts as success.
        ASSERT_EQ(result, 1) << s.op << s.count;
        EXPECT_EQ(name, SliceName(tree, s.frame, s.z)) << s.op << s.count;
    }
}

TEST_F(SmartNavMultiChanSet, PeekStopsAtTheRangeWithoutMoving) {
    std::string name;
    nav.Next(10, name);
    ASSERT_EQ(name, SliceName(tree, 6, 1));
    name = "untouched";
    // Unlike Next, which clamps and returns 1, a peek beyond the last frame reports -1 and leaves
    // the caller's string alone.
    EXPECT_EQ(nav.PeekNext(name), -1);
    EXPECT_EQ(name, "untouched");
    ASSERT_EQ(nav.PeekPrevious(name), 1);
    EXPECT_EQ(name, SliceName(tree, 5, 1));
    EXPECT_EQ(nav.GetFrameIndex(), 6);
    nav.Previous(10, name);
    EXPECT_EQ(nav.PeekPrevious(name), -1);
    // The navigator stands on frame 0 of 7 here, yet a hundred steps either way are allowed: the
    // answer does not depend on the frames left, as a step clamps anyway.
    EXPECT_TRUE(nav.CanStepNext(100));
    EXPECT_TRUE(nav.CanStepPrevious(100));
}

TEST_F(SmartNavMultiChanSet, MarkedRangeLimitsStepsAndListing) {
    std::string name;
    nav.Next(1, name);   // frame 3
    nav.MarkRangeStart();
    nav.Next(3, name);   // frame 6
    nav.MarkRangeEnd();

    // The old entry checks that the listing replaces the vector's content instead of appending to
    // it.
    std::vector<std::string> all = {"stale"};
    ASSERT_EQ(nav.ListAllNames(all), 1);
    std::vector<std::string> expected;
    // Frames run in the outer loop and slices in the inner one, giving 4 x 4 = 16 names. All
    // slices are listed although the position is on slice 1.
    for (int f = 3; f <= 6; ++f)
        for (int z = 0; z < 4; ++z) expected.push_back(SliceName(tree, f, z));
    EXPECT_EQ(all, expected);

    nav.Previous(1, name);   // frame 5
    // Marking again replaces the earlier end, so the range shrinks from 3..6 to 3..5.
    nav.MarkRangeEnd();
    nav.Previous(1, name);
    nav.Previous(1, name);
    EXPECT_EQ(name, SliceName(tree, 3, 1));   // stops at the marked start
    nav.Next(5, name);
    EXPECT_EQ(name, SliceName(tree, 5, 1));   // stops at the marked end
    EXPECT_EQ(nav.PeekNext(name), -1);

    std::vector<std::string> stack;
    // Lists the whole stack of the current frame, whatever slice is shown.
    nav.ListSliceNames(stack);
    const std::vector<std::string> expectedStack = {SliceName(tree, 5, 0), SliceName(tree, 5, 1), SliceName(tree, 5, 2),
                                                    SliceName(tree, 5, 3)};
    EXPECT_EQ(stack, expectedStack);
}

TEST_F(SmartNavMultiChanSet, IndexSettersKeepInsideTheSet) {
    nav.SetViewIndex(3);
    nav.SetFrameIndex(4);
    // Both values lie outside the set (slices 0..3, frames 0..6) and are ignored, not clamped: a
    // clamped -1 would have moved the position to frame 0, but it stays at 4.
    nav.SetViewIndex(4);
    nav.SetFrameIndex(-1);
    std::string name;
    ASSERT_EQ(nav.GetCurrentName(name), 1);
    EXPECT_EQ(name, SliceName(tree, 4, 3));
    EXPECT_EQ(nav.BuildName(0, 0), SliceName(tree, 0, 0));
    // The first argument is the slice index and the second the frame index; an index past the end
    // gives an empty name, here 4 of 4 slices and 7 of 7 frames.
    EXPECT_EQ(nav.BuildName(4, 0), "");
    EXPECT_EQ(nav.BuildName(0, 7), "");
}

// Folder and slice numbers beyond their padding run in number order, not in name order.
TEST(SmartNavMultiChan, NumbersBeyondThePaddingKeepTheirOrder) {
    NavTempTree tree("multichan_wide");
    // Sorted as text, "1000000" would come before "999998" and "Z1000" before "Z999", so the steps
    // below would land elsewhere.
    for (const int f : {999998, 999999, 1000000})
        for (const int z : {99, 100, 999, 1000})
            tree.Touch(korvo::Format("%06d/Stack_Z%03d_C1.%06d.tif", f, z, f));
    tree.Touch("7/Stack_Z099_C1.000007.tif");

    CSmartNavMultiChan nav;
    ASSERT_EQ(nav.InitFromFile(tree.Path("999999/Stack_Z999_C1.999999.tif")), 1);
    std::string name;
    ASSERT_EQ(nav.Down(name), 1);
    EXPECT_EQ(name, tree.Path("999999/Stack_Z1000_C1.999999.tif"));
    ASSERT_EQ(nav.Next(1, name), 1);
    EXPECT_EQ(name, tree.Path("1000000/Stack_Z1000_C1.1000000.tif"));
    // Three frames back from 1000000 are 999999, 999998 and 7. The slice stays 1000 although
    // folder 7 was given slice 99 alone: names are composed from frame and slice, not looked up
    // per folder.
    nav.Previous(3, name);
    EXPECT_EQ(name, tree.Path("000007/Stack_Z1000_C1.000007.tif"));   // folder "7" is addressed padded
    nav.Up(name);
    EXPECT_EQ(name, tree.Path("000007/Stack_Z999_C1.000007.tif"));
    nav.Up(name);
    EXPECT_EQ(name, tree.Path("000007/Stack_Z100_C1.000007.tif"));
    nav.Up(name);
    EXPECT_EQ(name, tree.Path("000007/Stack_Z099_C1.000007.tif"));
}

TEST(SmartNavMultiChan, FileOutsideTheSchemeIsRefused) {
    NavTempTree tree("multichan_refuse");
    MakeStack(tree, 2, 2);
    // Lies in a proper frame folder but has neither slice number nor channel; the other one has
    // the wrong folder as well.
    const std::string stray = tree.Touch("000000/a_Z.tif");
    const std::string plain = tree.Touch("plain/C1.tif");

    EXPECT_TRUE(CSmartNavMultiChan::IsMultiChanFolder(SliceName(tree, 0, 0)));
    EXPECT_FALSE(CSmartNavMultiChan::IsMultiChanFolder(plain));

    for (const std::string& path : {stray, plain}) {
        CSmartNavMultiChan nav;
        EXPECT_EQ(nav.InitFromFile(path), -1) << path;
        std::string name = "untouched";
        EXPECT_EQ(nav.Next(1, name), -1);
        EXPECT_EQ(nav.Down(name), -1);
        EXPECT_EQ(nav.GetCurrentName(name), -1);
        EXPECT_EQ(name, "untouched");
        std::vector<std::string> all;
        nav.ListAllNames(all);
        EXPECT_TRUE(all.empty());
        // Still free to be set up on a file of the scheme.
        EXPECT_EQ(nav.InitFromFile(SliceName(tree, 1, 1)), 1);
        // Two files per slice, one for each channel, still count as 2 slices.
        EXPECT_EQ(nav.GetViewCount(), 2);
    }
}

TEST(SmartNavMultiChan, LongBaseNamesAndBackslashes) {
    NavTempTree tree("multichan_long");
    const std::string base(180, 'b');
    for (int f = 0; f < 2; ++f)
        tree.Touch(korvo::Format("%06d/%s_Z000_C3.%06d.tif", f, base.c_str(), f));
    std::string opened = tree.Path(korvo::Format("000000/%s_Z000_C3.000000.tif", base.c_str()));
    // The file is opened with backslashes throughout, while the name after the step must equal
    // what tree.Path gives, so the separators of the opened path must not show up in later names.
    for (char& ch : opened)
        if (ch == '/') ch = '\\';
    CSmartNavMultiChan nav;
    ASSERT_EQ(nav.InitFromFile(opened), 1);
    EXPECT_EQ(nav.GetChannel(), "3");
    std::string name;
    ASSERT_EQ(nav.Next(1, name), 1);
    EXPECT_EQ(name, tree.Path(korvo::Format("000001/%s_Z000_C3.000001.tif", base.c_str())));
}

}  // namespace
