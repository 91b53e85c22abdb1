/*
 * Checks the steps that make a label image ready for conversion: replacing isolated pixels, adding
 * a frame, listing and relabelling cells, merging small cells and removing four-label junctions,
 * then the run that chains them. Most tests loop over a table of tiny images with the expected
 * result written out. WriteCellInfo leaves a map from label to pixel indices in the
 * PrepareForConversion object, and MergeSmallCells works from that map, so the two must be called
 * in this order on the same object. Simple reference versions of three steps are also run beside
 * the real ones on random images and must give identical results.
 */
#include "conversion/PrepareForConversion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "images/CImageLoader.h"
#include "images/Image.h"
#include "tests/NoTemporaryFiles.h"
#include "tests/digitizing/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<int>>;

std::unique_ptr<Image> MakeImage(const Rows& rows, int type = kImageMono16) {
    std::unique_ptr<Image> image;
    const int h = static_cast<int>(rows.size());
    // An empty table gives width 0 instead of reading a first row that does not exist.
    const int w = h ? static_cast<int>(rows[0].size()) : 0;
    CImageLoader::CreateImage(image, type, kFormatTiff, w, h, 0);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) image->Set(c, r, static_cast<std::uint16_t>(rows[r][c]));
    return image;
}

// Copies the pixels out as rows so that a whole image can be compared with a table by ==, and a
// failure prints both.
Rows RowsOf(const Image& image) {
    Rows rows(image.GetHeight(), std::vector<int>(image.GetWidth()));
    for (int r = 0; r < image.GetHeight(); ++r)
        for (int c = 0; c < image.GetWidth(); ++c) rows[r][c] = image.Get(c, r);
    return rows;
}

using TempFolder = TempDir;   // a fresh folder, removed with all in it

const char* kHeader = "CellID\tNumber of Pixels\tPos_x\tPos_y\n";

// ---- plain versions that follow the described steps literally, with ordered sets ----

struct PlainCellInfo {
    // Stays 1 unless a label in several regions is met while relabelling is off, which makes it
    // -1.
    int result = 1;
    std::string text;
    // Labels found in more than one region, in the order they were processed. New labels that had
    // to be split again are included.
    std::vector<int> changed;
    // Pixel indices per label. The ordered sets make the first element the smallest index, which
    // the fill, the listing and the merge all rely on.
    std::map<int, std::set<std::size_t>> map;
};

// Collects the pixels of each label, then flood-fills from the label's smallest index. If the fill
// reaches them all, the label is one region; otherwise the rest is moved to a new label, or left
// alone when relabel is false.
PlainCellInfo PlainWriteCellInfo(Image& image, bool relabel) {
    PlainCellInfo out;
    const int w = image.GetWidth(), h = image.GetHeight();
    const std::size_t n = static_cast<std::size_t>(w) * h;
    for (int c = 0; c < w; ++c)
        for (int r = 0; r < h; ++r) out.map[image.Get(c, r)].insert(image.GetIndex(c, r));
    // The label of the top left pixel counts as the outside. All its pixels are dropped, including
    // those in regions that do not touch that corner.
    out.map.erase(image.Get(0, 0));
    // Shared by all labels and never reset. That works because only pixels of a label's first
    // region are marked, and pixels moved to a new label were not reached by that fill.
    std::vector<bool> visited(n, false);
    out.text = kHeader;
    // Turns an index back into column and row: with width 4, index 10 becomes 2 and 2.
    auto pos = [w](std::size_t i) { return "\t" + std::to_string(i % w) + "\t" + std::to_string(i / w) + "\n"; };
    // New labels are added to the map during this loop. Inserting into a std::map keeps iterators
    // and references valid, and a new label is larger than the existing keys, so the loop still
    // reaches it later and splits it again if needed.
    for (auto it = out.map.begin(); it != out.map.end(); ++it) {
        const int label = it->first;
        std::set<std::size_t>& set = it->second;
        const std::size_t s = *set.begin();
        set.erase(set.begin());
        // An ordered set, so the fill always continues with the smallest queued index. That order
        // decides which pixel comes last, and its position is printed for an unsplit label.
        std::set<std::size_t> queue;
        std::vector<std::size_t> region;
        std::size_t last = s;
        auto process = [&](std::size_t p) {
            const int c = static_cast<int>(p % w), r = static_cast<int>(p / w);
            const int nc[4] = {c - 1, c + 1, c, c};
            const int nr[4] = {r, r, r - 1, r + 1};
            for (int k = 0; k < 4; ++k) {
                // Columns are tested as well as rows; on bare indices, the last pixel of one row
                // would count as a neighbour of the first pixel of the next.
                if (nc[k] < 0 || nc[k] >= w || nr[k] < 0 || nr[k] >= h) continue;
                const std::size_t q = image.GetIndex(nc[k], nr[k]);
                if (image.GetAt(q) == label && !visited[q]) {
                    queue.insert(q);
                    // Pixels reached by the fill leave the label's set, so whatever remains in it
                    // at the end belongs to other regions.
                    set.erase(q);
                }
            }
            region.push_back(p);
            visited[p] = true;
            last = p;
        };
        process(s);
        while (!queue.empty()) {
            const std::size_t p = *queue.begin();
            queue.erase(queue.begin());
            process(p);
        }
        if (set.empty()) {
            // The fill emptied the set, so the region is put back to keep the map complete for the
            // merge step.
            set.insert(region.begin(), region.end());
            out.text += std::to_string(label) + "\t" + std::to_string(region.size()) + pos(last);
            continue;
        }
        out.changed.push_back(label);
        // With relabelling off, the set keeps only the pixels outside the first region, and the
        // label gets no line in the text.
        if (!relabel) {
            out.result = -1;
            continue;
        }
        // The maximum is read from the image as already changed, so successive splits get
        // successive numbers: with a largest label of 9, the first new label is 10 and the next
        // 11.
        const int fresh = image.GetMaxValue() + 1;
        std::set<std::size_t>& moved = out.map[fresh];
        for (std::size_t p : set) {
            image.SetAt(p, static_cast<std::uint16_t>(fresh));
            moved.insert(p);
        }
        set = std::set<std::size_t>(region.begin(), region.end());
        // A split label prints the position of its smallest index, not of the last pixel filled as
        // an unsplit one does.
        out.text += std::to_string(label) + "\t" + std::to_string(set.size()) + pos(*set.begin());
        // The new label is listed here and once more when the loop reaches it. That is why the
        // expected texts hold lines such as 6 1 2 2 twice.
        out.text += std::to_string(fresh) + "\t" + std::to_string(moved.size()) + pos(*moved.begin());
    }
    return out;
}

// Handles labels in ascending order and gives each cell below the minimum area the label of the
// pixel directly above its smallest index. The map is only read, so areas stay those from before
// any merge.
int PlainMergeSmallCells(Image& image, const std::map<int, std::set<std::size_t>>& map, double minimumArea) {
    int count = 0;
    const std::size_t w = image.GetWidth();
    for (const auto& [label, set] : map) {
        // The emptiness test has to come before the set's first element is read. An index below w
        // lies in the top row, where there is no pixel above to copy from.
        if (set.empty() || !(static_cast<double>(set.size()) < minimumArea) || *set.begin() < w) continue;
        ++count;
        // Read at this moment, so it already shows the merges of smaller labels.
        const std::uint16_t v = image.GetAt(*set.begin() - w);
        for (std::size_t p : set) image.SetAt(p, v);
    }
    return count;
}

// Looks at each 2 x 2 block, column by column from the left and downwards within a column. Changes
// are made in place, so later blocks are judged on pixels that earlier ones may have rewritten.
int PlainConvertQuadJunctions(Image& image) {
    const int w = image.GetWidth(), h = image.GetHeight();
    int count = 0;
    // Skips positions outside the image, since the three-column patch and the pixel above can
    // reach past the edge.
    auto set = [&](int c, int r, std::uint16_t v) {
        if (c >= 0 && c < w && r >= 0 && r < h) image.Set(c, r, v);
    };
    for (int i = 1; i < w; ++i)
        for (int r = 0; r < h - 1; ++r) {
            const int a = image.Get(i - 1, r), b = image.Get(i, r), c = image.Get(i - 1, r + 1),
                      d = image.Get(i, r + 1);
            // All six pairs must differ; a block with any two equal labels already has at most
            // three.
            if (a == b || a == c || a == d || b == c || b == d || c == d) continue;
            ++count;
            // The lower right label d takes over the upper right pixel, so 1 2 over 3 4 becomes 1
            // 4 over 3 4 and three labels are left. It also covers the two columns further right.
            // Copying a into the pixel above the upper left one gives the block above two equal
            // pixels on its left side.
            for (int k = 0; k < 3; ++k) {
                set(i + k, r, static_cast<std::uint16_t>(d));
                set(i + k, r + 1, static_cast<std::uint16_t>(d));
            }
            set(i - 1, r - 1, static_cast<std::uint16_t>(a));
        }
    return count;
}

// ---------------------------------------------------------------------------------------------

TEST(PrepareIsolatedPixels, InteriorPixelsFollowTheNeighbourRules) {
    struct Case {
        const char* what;
        Rows in;
        Rows out;
    };
    // In the case where later pixels see earlier changes, 5 becomes 7 because its left and lower
    // neighbours are both 7. The 6 beside it then has 7 on both sides and becomes 7 too; with the
    // old 5 on its left no two neighbours would match, and it would take the 8 below.
    const Case cases[] = {
        {"a single pixel 7 in a region of 3 becomes 3",
         {{3, 3, 3}, {3, 7, 3}, {3, 3, 3}}, {{3, 3, 3}, {3, 3, 3}, {3, 3, 3}}},
        {"right 1, left 2, below 3, above 4: none equal, so the one below",
         {{0, 4, 0}, {2, 9, 1}, {0, 3, 0}}, {{0, 4, 0}, {2, 3, 1}, {0, 3, 0}}},
        {"right equals above: the right one",
         {{0, 1, 0}, {2, 9, 1}, {0, 3, 0}}, {{0, 1, 0}, {2, 1, 1}, {0, 3, 0}}},
        {"left equals below: the left one",
         {{0, 4, 0}, {2, 9, 1}, {0, 2, 0}}, {{0, 4, 0}, {2, 2, 1}, {0, 2, 0}}},
        {"a pixel equal to one neighbour stays",
         {{0, 9, 0}, {2, 9, 1}, {0, 3, 0}}, {{0, 9, 0}, {2, 9, 1}, {0, 3, 0}}},
        {"the frame is never changed, though its pixels differ from their neighbours",
         {{1, 2, 1}, {3, 4, 3}, {1, 2, 1}}, {{1, 2, 1}, {3, 3, 3}, {1, 2, 1}}},
        {"later pixels see earlier changes",
         {{0, 1, 9, 0}, {7, 5, 6, 7}, {0, 7, 8, 0}}, {{0, 1, 9, 0}, {7, 7, 7, 7}, {0, 7, 8, 0}}},
        {"an image of two rows has no interior", {{1, 2, 1}, {2, 1, 2}}, {{1, 2, 1}, {2, 1, 2}}},
    };
    for (int type : {kImageMono8, kImageMono16, kImageRGB8}) {
        for (const Case& c : cases) {
            // Built anew for each case because the call changes the image in place.
            auto image = MakeImage(c.in, type);
            PrepareForConversion::RemoveIsolatedPixels(image.get());
            EXPECT_EQ(RowsOf(*image), c.out) << c.what << ", type " << type;
        }
    }
}

TEST(PrepareBorder, FrameOnlyWhenTheTwoPixelFrameHoldsMoreThanOneLabel) {
    struct Case {
        const char* what;
        int type;
        Rows in;
        bool added;
    };
    // Images less than five pixels wide or high lie wholly within the two-pixel frame, so for the
    // small cases all labels count.
    const Case cases[] = {
        {"cells two pixels inside: an unchanged copy", kImageMono16,
         {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 1, 2, 0, 0},
          {0, 0, 3, 4, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}, false},
        {"a cell in the second column", kImageMono16,
         {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 1, 1, 0, 0, 0},
          {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}, true},
        {"a cell in the second-last row", kImageMono8,
         {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0},
          {0, 0, 0, 0, 0, 0}, {0, 0, 0, 5, 0, 0}, {0, 0, 0, 0, 0, 0}}, true},
        {"four cells filling the image", kImageMono16, {{1, 1, 2}, {3, 4, 2}}, true},
        {"8-bit, largest label 254: the frame 255 fits", kImageMono8, {{254, 1}, {1, 1}}, true},
        {"a one-pixel image", kImageMono16, {{7}}, false},
    };
    for (const Case& c : cases) {
        auto image = MakeImage(c.in, c.type);
        const int frame = image->GetMaxValue() + 1;
        PrepareForConversion prepare;
        // Starts as the opposite of the expected value, so a call that leaves the flag unwritten
        // fails the test.
        bool added = !c.added;
        std::unique_ptr<Image> result = prepare.AddImageBorder(image.get(), added);
        ASSERT_TRUE(result) << c.what;
        // Even when no frame is needed, the caller receives a separate image and not the source
        // itself.
        EXPECT_NE(result.get(), image.get()) << c.what;
        EXPECT_EQ(added, c.added) << c.what;
        EXPECT_EQ(result->GetType(), c.type) << c.what;
        EXPECT_EQ(RowsOf(*image), c.in) << c.what << ": the source is not touched";
        if (!c.added) {
            EXPECT_EQ(RowsOf(*result), c.in) << c.what;
            continue;
        }
        const int w = image->GetWidth(), h = image->GetHeight();
        ASSERT_EQ(result->GetWidth(), w + 4) << c.what;
        ASSERT_EQ(result->GetHeight(), h + 4) << c.what;
        for (int r = 0; r < h + 4; ++r)
            for (int col = 0; col < w + 4; ++col) {
                // The source sits two pixels in from each side, so source pixel (0, 0) is found at
                // (2, 2); the rest must carry the frame label.
                const bool inside = col >= 2 && col < w + 2 && r >= 2 && r < h + 2;
                const int expected = inside ? c.in[r - 2][col - 2] : frame;
                ASSERT_EQ(result->Get(col, r), expected) << c.what << " at " << col << "," << r;
            }
        EXPECT_TRUE(prepare.GetMessages().empty()) << c.what;
    }
}

TEST(PrepareBorder, FrameValueAboveThePixelTypeIsRefusedAndTheImageKept) {
    struct Case {
        const char* what;
        int type;
        int largest;
    };
    const Case cases[] = {{"8-bit", kImageMono8, 255}, {"16-bit", kImageMono16, 65535}};
    for (const Case& c : cases) {
        auto image = MakeImage({{c.largest, 1}, {2, 3}}, c.type);
        PrepareForConversion prepare;
        // Set to true beforehand, so the check below proves that a refusal resets it.
        bool added = true;
        EXPECT_FALSE(prepare.AddImageBorder(image.get(), added)) << c.what;
        EXPECT_FALSE(added) << c.what;
        EXPECT_EQ(RowsOf(*image), (Rows{{c.largest, 1}, {2, 3}})) << c.what;
        ASSERT_EQ(prepare.GetMessages().size(), 1u) << c.what;
        // The message must name the value that was refused, 256 for the 8-bit case and 65536 for
        // the 16-bit one.
        EXPECT_NE(prepare.GetMessages()[0].find(std::to_string(c.largest + 1)), std::string::npos)
            << prepare.GetMessages()[0];
        EXPECT_NE(prepare.GetMessages()[0].find("does not fit"), std::string::npos) << prepare.GetMessages()[0];
    }
}

TEST(PrepareCellInfo, FileNameIsThePathUpToTheLastDotOfTheFileName) {
    struct Case {
        const char* path;
        const char* info;
    };
    // A dot in a folder name must not count: cutting /data/run.v2/W at the last dot of the whole
    // path would move the file up to /data/run_CellInfo.txt. Of several dots in the file name,
    // only the last one cuts.
    const Case cases[] = {
        {"/data/run/W.tif", "/data/run/W_CellInfo.txt"},
        {"/data/run/W", "/data/run/W_CellInfo.txt"},
        {"/data/run/W.1.tif", "/data/run/W.1_CellInfo.txt"},
        {"/data/run.v2/W", "/data/run.v2/W_CellInfo.txt"},
        {"W.tif", "W_CellInfo.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(PrepareForConversion::CellInfoPath(c.path), c.info) << c.path;
}

TEST(PrepareCellInfo, LinesImageAndChangedLabels) {
    struct Case {
        const char* what;
        Rows in;
        bool relabel;
        int result;
        std::string lines;   // after the header
        Rows out;
        std::vector<int> changed;
    };
    // Traced for the U, width 5: label 2 has indices 6, 8, 11, 12 and 13. The fill starts at 6 and
    // goes on through 11, 12 and 13 before it reaches 8, the top of the right arm, so the printed
    // position is 3, 1.
    const Case cases[] = {
        {"one region per label: count and the position of the fill's last pixel, which for a U is "
         "not the largest index",
         {{0, 0, 0, 0, 0}, {0, 2, 0, 2, 0}, {0, 2, 2, 2, 0}, {0, 0, 0, 0, 0}}, true, 1,
         "2\t5\t3\t1\n",
         {{0, 0, 0, 0, 0}, {0, 2, 0, 2, 0}, {0, 2, 2, 2, 0}, {0, 0, 0, 0, 0}}, {}},
        {"a label in three regions: a new label for the other two, which is split again",
         {{9, 9, 9, 9, 9, 9, 9},
          {9, 1, 1, 9, 2, 2, 9},
          {9, 1, 9, 9, 2, 1, 9},
          {9, 9, 9, 1, 2, 1, 9},
          {9, 9, 9, 9, 9, 9, 9}},
         true, 1,
         "1\t3\t1\t1\n10\t3\t5\t2\n2\t4\t4\t3\n10\t2\t5\t2\n11\t1\t3\t3\n11\t1\t3\t3\n",
         {{9, 9, 9, 9, 9, 9, 9},
          {9, 1, 1, 9, 2, 2, 9},
          {9, 1, 9, 9, 2, 10, 9},
          {9, 9, 9, 11, 2, 10, 9},
          {9, 9, 9, 9, 9, 9, 9}},
         {1, 10}},
        {"regions touching only at a corner are separate",
         {{5, 5, 5, 5}, {5, 1, 5, 5}, {5, 5, 1, 5}, {5, 5, 5, 5}}, true, 1,
         "1\t1\t1\t1\n6\t1\t2\t2\n6\t1\t2\t2\n",
         {{5, 5, 5, 5}, {5, 1, 5, 5}, {5, 5, 6, 5}, {5, 5, 5, 5}}, {1}},
        {"with relabelling off a split label gets no line and the image stays",
         {{5, 5, 5, 5}, {5, 1, 5, 5}, {5, 5, 1, 5}, {5, 3, 5, 5}}, false, -1,
         "3\t1\t1\t3\n",
         {{5, 5, 5, 5}, {5, 1, 5, 5}, {5, 5, 1, 5}, {5, 3, 5, 5}}, {1}},
        {"the last pixel of a row and the first of the next are not neighbours",
         {{0, 0, 0, 3}, {3, 0, 0, 0}}, true, 1,
         "3\t1\t3\t0\n4\t1\t0\t1\n4\t1\t0\t1\n",
         {{0, 0, 0, 3}, {4, 0, 0, 0}}, {3}},
        {"the outside label is not listed, even where it forms separate regions",
         {{4, 4, 4}, {4, 1, 4}, {1, 4, 1}}, true, 1,
         "1\t1\t1\t1\n5\t2\t0\t2\n5\t1\t0\t2\n6\t1\t2\t2\n6\t1\t2\t2\n",
         {{4, 4, 4}, {4, 1, 4}, {5, 4, 6}}, {1, 5}},
    };
    TempFolder folder;
    for (int type : {kImageMono8, kImageMono16}) {
        for (const Case& c : cases) {
            auto image = MakeImage(c.in, type);
            // Only the name is used, to derive that of the text file; the pixels come from the
            // image in memory and the test creates no labels.tif.
            const std::string imagePath = (folder.Path() / "labels.tif").string();
            PrepareForConversion prepare;
            EXPECT_EQ(prepare.WriteCellInfo(image.get(), imagePath, c.relabel), c.result) << c.what;
            EXPECT_EQ(ReadBytes(folder.Path() / "labels_CellInfo.txt"), kHeader + c.lines) << c.what;
            EXPECT_EQ(RowsOf(*image), c.out) << c.what;
            // The order matters as well: in the three-region case 1 is split first, and its new
            // label 10 is then split in turn, giving 1, 10.
            EXPECT_EQ(prepare.GetChangedLabels(), c.changed) << c.what;
            EXPECT_TRUE(prepare.GetMessages().empty()) << c.what;
            ExpectNoTemporaryFileIn(folder.Path());
        }
    }
}

TEST(PrepareCellInfo, SplitLabelKeepsTheRegionOfItsSmallestIndexInTheMap) {
    // Label 1 at (1,1) and (2,2); (0,0) is the outside.
    const Rows in = {{5, 5, 5, 5}, {5, 1, 5, 5}, {5, 5, 1, 5}, {5, 5, 5, 5}};
    TempFolder folder;
    const std::string path = (folder.Path() / "w.tif").string();
    {
        auto image = MakeImage(in);
        PrepareForConversion prepare;
        prepare.WriteCellInfo(image.get(), path, true);
        EXPECT_EQ(prepare.GetLabels(), (std::vector<int>{1, 6}));
        // With a width of 4, pixel (1, 1) has index 1 * 4 + 1 = 5 and pixel (2, 2) has index 10.
        EXPECT_EQ(prepare.LabelPixels(1), (std::vector<std::size_t>{5}));
        EXPECT_EQ(prepare.LabelPixels(6), (std::vector<std::size_t>{10}));
        // Label 5 is the outside and has no entry in the map, so its count is 0 although it covers
        // most of the image.
        EXPECT_EQ(prepare.LabelPixelCount(5), 0u);
    }
    {
        auto image = MakeImage(in);
        PrepareForConversion prepare;
        prepare.WriteCellInfo(image.get(), path, false);
        // Relabelling off: the label keeps only the pixels outside its first region.
        EXPECT_EQ(prepare.GetLabels(), (std::vector<int>{1}));
        EXPECT_EQ(prepare.LabelPixels(1), (std::vector<std::size_t>{10}));
    }
}

TEST(PrepareCellInfo, NewLabelsAboveThePixelTypeAreRefusedAndTheImageKept) {
    struct Case {
        const char* what;
        int type;
        Rows in;
        std::string lines;
    };
    // Labels 1 and 2 are both split in the 8-bit image, which calls for two new labels. The
    // refusal covers them together, and the outcome is as with relabelling off: result -1 and
    // lines only for labels in one region.
    const Case cases[] = {
        // Largest 254: the first new label 255 would fit, the second (256) would not, so none is made.
        {"8-bit, two new labels from 255", kImageMono8,
         {{254, 254, 254, 254, 254}, {254, 1, 254, 1, 254}, {254, 2, 254, 1, 2}, {254, 3, 254, 254, 254}},
         "3\t1\t1\t3\n"},
        {"16-bit, largest 65535", kImageMono16, {{65535, 65535, 65535}, {7, 65535, 7}, {65535, 3, 65535}},
         "3\t1\t1\t2\n"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        auto image = MakeImage(c.in, c.type);
        PrepareForConversion prepare;
        EXPECT_EQ(prepare.WriteCellInfo(image.get(), (folder.Path() / "w.tif").string(), true), -1) << c.what;
        EXPECT_EQ(RowsOf(*image), c.in) << c.what;
        EXPECT_EQ(ReadBytes(folder.Path() / "w_CellInfo.txt"), kHeader + c.lines) << c.what;
        ASSERT_EQ(prepare.GetMessages().size(), 1u) << c.what;
        EXPECT_NE(prepare.GetMessages()[0].find("not relabelled"), std::string::npos) << prepare.GetMessages()[0];
    }
}

TEST(PrepareCellInfo, FileThatCannotBeWrittenIsReportedAndTheRestRuns) {
    TempFolder folder;
    const fs::path missing = folder.Path() / "no such folder" / "w.tif";
    auto image = MakeImage({{5, 5, 5}, {5, 1, 5}, {1, 5, 5}});
    PrepareForConversion prepare;
    // A file that cannot be written leaves the result at 1; the failure shows only as a message.
    EXPECT_EQ(prepare.WriteCellInfo(image.get(), missing.string(), true), 1);
    EXPECT_EQ(image->Get(0, 2), 6) << "the relabelling still happens";
    ASSERT_EQ(prepare.GetMessages().size(), 1u);
    EXPECT_NE(prepare.GetMessages()[0].find((folder.Path() / "no such folder" / "w_CellInfo.txt").string()),
              std::string::npos)
        << prepare.GetMessages()[0];
    // The missing folder is not created on the way.
    EXPECT_FALSE(fs::exists(missing.parent_path()));
}

TEST(PrepareCellInfo, EarlierFileIsReplacedWhole) {
    TempFolder folder;
    const fs::path info = folder.Path() / "w_CellInfo.txt";
    {
        std::ofstream old(info, std::ios::binary);
        old << "an older and much longer file that must not leave a tail behind\n1\t2\t3\t4\n";
    }
    auto image = MakeImage({{0, 0}, {0, 8}});
    PrepareForConversion prepare;
    prepare.WriteCellInfo(image.get(), (folder.Path() / "w.tif").string(), true);
    // The header is wrapped in std::string because two plain character arrays cannot be joined
    // with +.
    EXPECT_EQ(ReadBytes(info), std::string(kHeader) + "8\t1\t1\t1\n");
}

TEST(PrepareMergeSmallCells, CellsBelowTheAreaTakeTheLabelAboveTheirFirstPixel) {
    const Rows in = {{0, 0, 0, 0, 0, 0},
                     {0, 5, 5, 5, 5, 0},
                     {0, 5, 7, 7, 5, 0},
                     {0, 5, 5, 7, 5, 0},
                     {0, 5, 5, 5, 5, 0},
                     {0, 0, 0, 0, 0, 0}};
    // The first pixel of cell 7 is at column 2, row 2, with label 5 above it, so merging turns its
    // three pixels into 5.
    Rows merged7 = in;
    merged7[2][2] = merged7[2][3] = merged7[3][3] = 5;
    Rows all0(6, std::vector<int>(6, 0));
    struct Case {
        const char* what;
        double area;
        int count;
        Rows out;
    };
    // Cell 7 has 3 pixels and cell 5 has 13. The comparison is strict, so an area equal to the
    // minimum stays, and only a minimum above 13 draws in cell 5.
    const Case cases[] = {
        {"a 3-pixel cell at minimum area 4 merges", 4.0, 1, merged7},
        {"a 3-pixel cell at minimum area 3 stays", 3.0, 0, in},
        {"areas compare as doubles", 3.5, 1, merged7},
        // Label 5 goes first and takes the outside above it; then the pixel above 7 is outside.
        {"later cells read the image as changed so far", 14.0, 2, all0},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        auto image = MakeImage(in);
        PrepareForConversion prepare;
        // Must come before the merge, as it fills the map that supplies the cells and their areas.
        prepare.WriteCellInfo(image.get(), (folder.Path() / "w.tif").string(), true);
        EXPECT_EQ(prepare.MergeSmallCells(image.get(), c.area), c.count) << c.what;
        EXPECT_EQ(RowsOf(*image), c.out) << c.what;
        EXPECT_EQ(prepare.LabelPixelCount(7), 3u) << c.what << ": the map is not updated";
    }
}

TEST(PrepareMergeSmallCells, CellInTheTopRowHasNoPixelAboveAndStays) {
    auto image = MakeImage({{0, 0, 3, 0}, {0, 4, 4, 0}, {0, 0, 0, 0}});
    TempFolder folder;
    PrepareForConversion prepare;
    prepare.WriteCellInfo(image.get(), (folder.Path() / "w.tif").string(), true);
    // Both cells are below 5 pixels, but only label 4 is merged and counted: its first pixel (1,
    // 1) has the outside 0 above it, while label 3 lies in the top row.
    EXPECT_EQ(prepare.MergeSmallCells(image.get(), 5.0), 1);
    EXPECT_EQ(RowsOf(*image), (Rows{{0, 0, 3, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}));
}

TEST(PrepareQuadJunctions, FourLabelsAtAPointBecomeAThreeLabelJunction) {
    struct Case {
        const char* what;
        Rows in;
        Rows out;
        int count;
    };
    // In the first case the block starts at column 2, row 1. Label 4 fills columns 3 to 5 of rows
    // 1 and 2, and label 1 is copied to column 2 of row 0, overwriting pixels of 9 in both places.
    const Case cases[] = {
        {"a 2 x 2 block of labels 1, 2, 3, 4 inside",
         {{9, 9, 9, 9, 9, 9}, {9, 9, 1, 2, 9, 9}, {9, 9, 3, 4, 9, 9}, {9, 9, 9, 9, 9, 9}},
         {{9, 9, 1, 9, 9, 9}, {9, 9, 1, 4, 4, 4}, {9, 9, 3, 4, 4, 4}, {9, 9, 9, 9, 9, 9}}, 1},
        {"at the right edge the pixels beyond it are skipped",
         {{9, 9, 9, 9}, {9, 9, 1, 2}, {9, 9, 3, 4}, {9, 9, 9, 9}},
         {{9, 9, 1, 9}, {9, 9, 1, 4}, {9, 9, 3, 4}, {9, 9, 9, 9}}, 1},
        {"in the top row the pixel above is skipped",
         {{9, 1, 2, 9, 9}, {9, 3, 4, 9, 9}}, {{9, 1, 4, 4, 4}, {9, 3, 4, 4, 4}}, 1},
        {"three labels at a point stay",
         {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 3, 3}}, {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 3, 3}}, 0},
        {"four cells with a frame of 5",
         {{5, 5, 5, 5, 5, 5, 5, 5},
          {5, 5, 5, 5, 5, 5, 5, 5},
          {5, 5, 1, 1, 2, 2, 5, 5},
          {5, 5, 1, 1, 2, 2, 5, 5},
          {5, 5, 3, 3, 4, 4, 5, 5},
          {5, 5, 3, 3, 4, 4, 5, 5},
          {5, 5, 5, 5, 5, 5, 5, 5},
          {5, 5, 5, 5, 5, 5, 5, 5}},
         {{5, 5, 5, 5, 5, 5, 5, 5},
          {5, 5, 5, 5, 5, 5, 5, 5},
          {5, 5, 1, 1, 2, 2, 5, 5},
          {5, 5, 1, 1, 4, 4, 4, 5},
          {5, 5, 3, 3, 4, 4, 4, 5},
          {5, 5, 3, 3, 4, 4, 5, 5},
          {5, 5, 5, 5, 5, 5, 5, 5},
          {5, 5, 5, 5, 5, 5, 5, 5}},
         1},
    };
    // Both monochrome types are run because all labels used here fit into 8 bits.
    for (int type : {kImageMono8, kImageMono16}) {
        for (const Case& c : cases) {
            auto image = MakeImage(c.in, type);
            PrepareForConversion prepare;
            EXPECT_EQ(prepare.ConvertQuadJunctions(image.get()), c.count) << c.what;
            EXPECT_EQ(RowsOf(*image), c.out) << c.what;
        }
    }
}

// Random blotchy label images, small enough for the plain versions: the fast fill, relabelling,
// merging and junction conversion must give the same file, image, map and counts. The last
// trials are strips over a thousand pixels wide whose big region keeps a whole row queued, so
// the fill's queue leaves its sorted run for a heap.
TEST(PrepareForConversionFastPaths, SameAsThePlainStepsOnRandomLabelImages) {
    TempFolder folder;
    const std::string path = (folder.Path() / "random.tif").string();
    std::mt19937 random(12345);
    int splitTrials = 0, mergeTrials = 0, junctionTrials = 0;   // the generator must reach each step
    for (int trial = 0; trial < 66; ++trial) {
        Rows rows;
        if (trial < 60) {
            const int w = 3 + static_cast<int>(random() % 22), h = 3 + static_cast<int>(random() % 18);
            const int labels = 2 + static_cast<int>(random() % 7);
            const int block = 1 + static_cast<int>(random() % 3);
            rows.assign(h, std::vector<int>(w));
            // One label per block of up to 3 x 3 pixels. The extra column and row cover the
            // partial blocks left when the size is not a multiple of the block.
            std::vector<int> coarse((w / block + 1) * (h / block + 1));
            for (int& v : coarse) v = 1 + static_cast<int>(random() % labels);
            // About one pixel in six gets a label of its own draw and the rest take that of their
            // block. This breaks the blotches into split labels, small cells and four-label
            // points.
            for (int r = 0; r < h; ++r)
                for (int c = 0; c < w; ++c)
                    rows[r][c] = random() % 6 == 0 ? 1 + static_cast<int>(random() % labels)
                                                   : coarse[(r / block) * (w / block + 1) + c / block];
        } else {
            // Outside 3 along the top, then a whole row of label 1, which queues over a thousand
            // pixels of the row below; lower rows sprinkled with 2 and a few outside pixels.
            const int w = 1300 + static_cast<int>(random() % 100), h = 3 + static_cast<int>(random() % 3);
            rows.assign(h, std::vector<int>(w, 1));
            rows[0].assign(w, 3);
            // Starts at row 2 so that row 1 stays one unbroken run of label 1.
            for (int r = 2; r < h; ++r)
                for (int c = 0; c < w; ++c)
                    if (random() % 8 == 0) rows[r][c] = random() % 4 == 0 ? 3 : 2;
        }
        // Relabelling is off in each third trial, starting with trial 0, so the map with only the
        // leftover pixels is compared and merged from as well.
        const bool relabel = trial % 3 != 0;
        const double area = static_cast<double>(random() % 6);

        // Each side gets its own copy of the image because all the steps work in place. The steps
        // below then carry on from the results of the ones before, as in a real run.
        auto plainImage = MakeImage(rows);
        const PlainCellInfo plain = PlainWriteCellInfo(*plainImage, relabel);
        auto image = MakeImage(rows);
        PrepareForConversion prepare;
        ASSERT_EQ(prepare.WriteCellInfo(image.get(), path, relabel), plain.result) << "trial " << trial;
        ASSERT_EQ(ReadBytes(folder.Path() / "random_CellInfo.txt"), plain.text) << "trial " << trial;
        ASSERT_EQ(RowsOf(*image), RowsOf(*plainImage)) << "trial " << trial;
        ASSERT_EQ(prepare.GetChangedLabels(), plain.changed) << "trial " << trial;
        std::vector<int> plainLabels;
        for (const auto& [label, set] : plain.map) {
            plainLabels.push_back(label);
            ASSERT_EQ(prepare.LabelPixels(label), std::vector<std::size_t>(set.begin(), set.end()))
                << "trial " << trial << " label " << label;
        }
        ASSERT_EQ(prepare.GetLabels(), plainLabels) << "trial " << trial;
        splitTrials += plain.changed.empty() ? 0 : 1;

        const int merged = prepare.MergeSmallCells(image.get(), area);
        // The plain merge is given the plain map, the counterpart of the one kept inside prepare.
        ASSERT_EQ(merged, PlainMergeSmallCells(*plainImage, plain.map, area)) << "trial " << trial;
        ASSERT_EQ(RowsOf(*image), RowsOf(*plainImage)) << "trial " << trial;
        mergeTrials += merged > 0 ? 1 : 0;
        const int junctions = prepare.ConvertQuadJunctions(image.get());
        ASSERT_EQ(junctions, PlainConvertQuadJunctions(*plainImage)) << "trial " << trial;
        ASSERT_EQ(RowsOf(*image), RowsOf(*plainImage)) << "trial " << trial;
        junctionTrials += junctions > 0 ? 1 : 0;
    }
    // Without these counts the comparison could pass although a step never had anything to do.
    EXPECT_GT(splitTrials, 0);
    EXPECT_GT(mergeTrials, 0);
    EXPECT_GT(junctionTrials, 0);
}

TEST(RunPrepareForConversion, FramesListsMergesAndConvertsJunctions) {
    // Four cells filling the image: they touch its edge and meet at a four-cell junction.
    const Rows in = {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}};
    struct Case {
        const char* what;
        // Without a value the merge step is left out, while the other steps still run.
        std::optional<double> area;
        int merged;
    };
    const Case cases[] = {
        {"no minimum area (prompt cancelled)", std::nullopt, 0},
        {"the area is truncated: 4.9 counts as 4, cells of 4 stay", 4.9, 0},
        {"cells of 4 below 5 all merge", 5.0, 4},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        std::unique_ptr<Image> image = MakeImage(in);
        const std::string path = (folder.Path() / "cells.tif").string();
        // The image is passed as an owning pointer that the run replaces with the framed copy, so
        // the size afterwards is 8 x 8 instead of 4 x 4.
        const PrepareForConversionResult result = RunPrepareForConversion(image, path, c.area);
        EXPECT_EQ(result.m_nStatus, 1) << c.what;
        EXPECT_TRUE(result.m_bBorderAdded) << c.what;
        EXPECT_TRUE(result.m_changedLabels.empty()) << c.what;
        EXPECT_EQ(result.m_nMergedCells, c.merged) << c.what;
        ASSERT_EQ(image->GetWidth(), 8) << c.what;
        ASSERT_EQ(image->GetHeight(), 8) << c.what;
        EXPECT_EQ(image->Get(0, 0), 5) << c.what << ": the frame is largest label + 1";
        // Positions refer to the framed image: cell 1 covers columns and rows 2 to 3 there and
        // ends at 3, 3. The four cells are listed with 4 pixels even in the case that merges them,
        // so the list shows the state before merging.
        EXPECT_EQ(ReadBytes(folder.Path() / "cells_CellInfo.txt"),
                  std::string(kHeader) + "1\t4\t3\t3\n2\t4\t5\t3\n3\t4\t3\t5\n4\t4\t5\t5\n")
            << c.what;
        if (c.merged == 0) {
            EXPECT_EQ(result.m_nQuadJunctions, 1) << c.what;
            // Pixel (4, 3) belonged to cell 2 and is the upper right one of the junction block, so
            // it takes label 4 from the lower right.
            EXPECT_EQ(image->Get(4, 3), 4) << c.what;
        } else {
            // Cells 1 and 2 take the frame label above them, then 3 and 4 read that same label
            // from the merged pixels, so no junction is left to convert.
            EXPECT_EQ(result.m_nQuadJunctions, 0) << c.what;
            EXPECT_EQ(image->GetMaxValue(), 5) << c.what << ": every cell merged into the frame";
        }
        const std::string summary = result.Summary();
        EXPECT_NE(summary.find("Border added: yes"), std::string::npos) << summary;
        EXPECT_NE(summary.find("Small cells merged: " + std::to_string(c.merged)), std::string::npos) << summary;
    }
}

TEST(RunPrepareForConversion, RefusedImagesAreLeftAsTheyWere) {
    TempFolder folder;
    const std::string path = (folder.Path() / "x.tif").string();
    {
        std::unique_ptr<Image> colour;
        CImageLoader::CreateImage(colour, kImageRGB8, kFormatTiff, 3, 3, 0);
        // Remembers the address, so the check after the run shows that the caller's image was not
        // swapped for another one.
        Image* before = colour.get();
        const PrepareForConversionResult result = RunPrepareForConversion(colour, path, 4.0);
        EXPECT_EQ(result.m_nStatus, -1);
        EXPECT_EQ(colour.get(), before);
        EXPECT_EQ(result.m_messages, std::vector<std::string>{"Only monochrome images supported\n"});
    }
    {
        // The labels touch the edge, so a frame is needed, and its value 256 does not fit into 8
        // bits.
        const Rows in = {{255, 1, 1}, {2, 2, 1}};
        std::unique_ptr<Image> image = MakeImage(in, kImageMono8);
        Image* before = image.get();
        const PrepareForConversionResult result = RunPrepareForConversion(image, path, 4.0);
        EXPECT_EQ(result.m_nStatus, -1);
        EXPECT_EQ(image.get(), before);
        EXPECT_EQ(RowsOf(*image), in);
        EXPECT_EQ(result.m_messages.size(), 1u);
    }
    // Covers both refusals: the run stopped before the step that writes the list.
    EXPECT_FALSE(fs::exists(folder.Path() / "x_CellInfo.txt"));
}

}  // namespace
