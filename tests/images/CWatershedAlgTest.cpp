#include "images/CWatershedAlg.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "images/CImageLoader.h"
#include "images/Image.h"
#include "platform/Prompts.h"

namespace {

std::unique_ptr<Image> Filled(int type, int w, int h, int value) {
    std::unique_ptr<Image> image;
    EXPECT_EQ(CImageLoader::CreateImage(image, type, kFormatTiff, w, h, static_cast<std::uint16_t>(value)), 0);
    return image;
}

std::map<int, ZPoint> Points(const std::vector<std::array<double, 3>>& rows) {   // id = iden, x, y
    std::map<int, ZPoint> points;
    for (const auto& r : rows) {
        ZPoint p;
        p.iden = static_cast<int>(r[0]);
        p.x = static_cast<float>(r[1]);
        p.y = static_cast<float>(r[2]);
        points[p.iden] = p;
    }
    return points;
}

// --- Seeds ---

struct PlateauCase {
    const char* name;
    int x0, y0, w, h;   // a dark rectangle of value 10 on a bright (200) 12 x 12 image
    int seeds;
    int sx, sy;         // the seed's position when there is one
};

TEST(CWatershedAlg, CreateSeedsFindsFlatMinimaOnly) {
    const PlateauCase cases[] = {
        {"single dark pixel: no seed", 5, 5, 1, 1, 0, 0, 0},
        {"2 x 2 plateau: one seed at its top-left pixel", 4, 6, 2, 2, 1, 4, 6},
        {"2 x 2 plateau at the first inner row", 1, 1, 2, 2, 1, 1, 1},
        {"plateau on the outer row: none", 4, 0, 2, 2, 0, 0, 0},
        {"plateau on the outer column: none", 10, 4, 2, 2, 0, 0, 0},
        {"3 x 3 plateau: mean of the eight other pixels", 3, 3, 3, 3, 1, 4, 4},
    };
    for (const PlateauCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = Filled(kImageMono8, 12, 12, 200);
        for (int y = c.y0; y < c.y0 + c.h; ++y)
            for (int x = c.x0; x < c.x0 + c.w; ++x) image->Set(x, y, 10);
        std::vector<WatershedSeed> seeds;
        EXPECT_EQ(CWatershedAlg().CreateSeeds(*image, seeds), c.seeds);
        ASSERT_EQ(seeds.size(), static_cast<std::size_t>(c.seeds));
        if (c.seeds == 1) {
            EXPECT_EQ(seeds[0].label, 2);
            EXPECT_EQ(seeds[0].x, c.sx);
            EXPECT_EQ(seeds[0].y, c.sy);
        }
    }
}

TEST(CWatershedAlg, CreateSeedsLabelsInTheOrderFoundAndSkipsZeroAndSlopes) {
    auto image = Filled(kImageMono16, 20, 10, 500);
    // Row 2 plateau (found first), a black plateau (value 0 never seeds), a plateau with a
    // lower pixel beside it (not a minimum) and a second plateau lower down.
    for (int x = 12; x < 15; ++x) image->Set(x, 2, 40);
    for (int x = 3; x < 5; ++x) image->Set(x, 3, 0);
    for (int x = 8; x < 10; ++x) image->Set(x, 5, 60);
    image->Set(10, 5, 50);
    for (int x = 2; x < 4; ++x) image->Set(x, 7, 70);
    std::vector<WatershedSeed> seeds = {{99, 0, 0}};   // appended to, never cleared
    EXPECT_EQ(CWatershedAlg().CreateSeeds(*image, seeds), 2);
    ASSERT_EQ(seeds.size(), 3u);
    EXPECT_EQ(seeds[1].label, 2);
    EXPECT_EQ(seeds[1].x, 13);   // (13 + 14) / 2 over the two pixels after the first
    EXPECT_EQ(seeds[1].y, 2);
    EXPECT_EQ(seeds[2].label, 3);
    EXPECT_EQ(seeds[2].x, 3);
    EXPECT_EQ(seeds[2].y, 7);
}

// A wholly flat image is one plateau of every pixel: the search must not run out of stack
// (a recursive search went as deep as the image is large), and it touches the border.
TEST(CWatershedAlg, CreateSeedsOnAFlatImageNeitherOverflowsNorSeeds) {
    auto image = Filled(kImageMono16, 1500, 1500, 100);
    std::vector<WatershedSeed> seeds;
    EXPECT_EQ(CWatershedAlg().CreateSeeds(*image, seeds), 0);
    // The same plateau kept inside a bright frame is one seed at its middle.
    for (int i = 0; i < 1500; ++i) {
        image->Set(i, 0, 900), image->Set(i, 1499, 900), image->Set(0, i, 900), image->Set(1499, i, 900);
    }
    EXPECT_EQ(CWatershedAlg().CreateSeeds(*image, seeds), 1);
    ASSERT_EQ(seeds.size(), 1u);
    EXPECT_NEAR(seeds[0].x, 749, 1);
    EXPECT_NEAR(seeds[0].y, 749, 1);
}

TEST(CWatershedAlg, MoreSeedsThan16BitLabelsAreRefused) {
    // A 2 x 2 dark plateau in every 3 x 3 cell: 400 x 600 cells = 240,000 minima.
    auto image = Filled(kImageMono16, 1203, 1803, 900);
    for (int cy = 0; cy < 600; ++cy)
        for (int cx = 0; cx < 400; ++cx)
            for (int k = 0; k < 4; ++k) image->Set(1 + 3 * cx + k % 2, 1 + 3 * cy + k / 2, 5);
    korvo::ScriptedPrompts prompts;
    std::vector<WatershedSeed> seeds;
    EXPECT_EQ(CWatershedAlg(&prompts).CreateSeeds(*image, seeds), -1);
    EXPECT_TRUE(seeds.empty());
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("16-bit"), std::string::npos);
}

TEST(CWatershedAlg, PrepareSeedImageWarnsOfATinyDiameterAndGivesAnEightBitCopy) {
    auto image = Filled(kImageMono16, 300, 300, 1000);
    korvo::ScriptedPrompts prompts;
    auto seedImage = CWatershedAlg(&prompts).PrepareSeedImage(*image, 4);
    ASSERT_TRUE(seedImage);
    EXPECT_EQ(seedImage->GetType(), kImageMono8);
    EXPECT_EQ(image->GetType(), kImageMono16);   // the input is left alone
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_EQ(prompts.Messages()[0], CWatershedAlg::kDiameterTooSmall);
    prompts.ClearHistory();
    EXPECT_TRUE(CWatershedAlg(&prompts).PrepareSeedImage(*image, 50));
    EXPECT_TRUE(prompts.Messages().empty());
}

TEST(CWatershedAlg, MarkSeedsDarkensTheSquareAroundEachInnerSeed) {
    auto image = Filled(kImageMono8, 100, 100, 90);
    const auto points = Points({{2, 10.5, 20.0}, {3, 5.0, 50.0}, {4, 50.0, 95.0}});   // the last two too near the edge
    auto marked = CWatershedAlg().MarkSeeds(*image, points);
    ASSERT_TRUE(marked);
    int darkened = 0;
    for (int r = 0; r < 100; ++r)
        for (int c = 0; c < 100; ++c) {
            const bool inside = c >= 6 && c <= 14 && r >= 16 && r <= 23;
            EXPECT_EQ(marked->Get(c, r), inside ? 30 : 90) << c << "," << r;
            darkened += inside;
        }
    EXPECT_EQ(darkened, 9 * 8);
    EXPECT_EQ(image->Get(10, 20), 90);
}

// --- Flood ---

// On a plateau the path term p / (10 M) settles within a few steps: the path length from the
// seed decides from there on, whatever the plateau's size and depth.
TEST(CWatershedAlg, FloodGivesEveryPixelTheNearerSeedOnAUniformImage) {
    struct Case {
        int type, w, h, value;
        int x2, y2, x3, y3;
    };
    const Case cases[] = {
        {kImageMono8, 11, 5, 100, 2, 2, 8, 2},
        {kImageMono8, 61, 21, 100, 10, 10, 50, 10},   // seeds 40 pixels apart
        {kImageMono8, 61, 21, 100, 3, 2, 55, 19},
        {kImageMono16, 150, 40, 40000, 20, 5, 120, 33},
        {kImageMono8, 30, 30, 0, 5, 25, 25, 4},        // black: floods as if its largest value were 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " at " + std::to_string(c.value));
        auto image = Filled(c.type, c.w, c.h, c.value);
        auto points = Points({{2.0, double(c.x2), double(c.y2)}, {3.0, double(c.x3), double(c.y3)}});
        korvo::ScriptedPrompts prompts;
        auto labels = CWatershedAlg(&prompts).Flood(*image, points, false);
        ASSERT_TRUE(labels);
        EXPECT_EQ(labels->GetType(), kImageMono16);
        int farther = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const int d2 = std::abs(x - c.x2) + std::abs(y - c.y2), d3 = std::abs(x - c.x3) + std::abs(y - c.y3);
                const int label = labels->Get(x, y);
                if (d2 != d3) farther += label != (d2 < d3 ? 2 : 3);
                else EXPECT_TRUE(label == 2 || label == 3) << x << "," << y;
            }
        EXPECT_EQ(farther, 0) << "pixels given the farther seed";
        // Both regions reach the border.
        EXPECT_TRUE(points[2].flag);
        EXPECT_TRUE(points[3].flag);
        EXPECT_EQ(prompts.Messages().empty(), c.value != 0);
    }
}

// A dark image with a bright membrane ring from (4, 4) to (25, 25): the cell inside and the
// outside around it, each with its seed.
std::unique_ptr<Image> Ring() {
    auto image = Filled(kImageMono8, 30, 30, 10);
    for (int k = 4; k <= 25; ++k) {
        image->Set(k, 4, 250), image->Set(k, 25, 250), image->Set(4, k, 250), image->Set(25, k, 250);
    }
    return image;
}

TEST(CWatershedAlg, FloodFollowsTheMembranesAndFlagsRegionsAtTheBorder) {
    auto image = Ring();
    auto points = Points({{2, 14, 14}, {3, 1, 1}});
    points[2].flag = true;   // cleared by the flood
    CWatershedAlg alg;
    auto labels = alg.Flood(*image, points, false);
    ASSERT_TRUE(labels);
    for (int k = 5; k <= 24; ++k) {
        EXPECT_EQ(labels->Get(k, 10), 2);
        EXPECT_EQ(labels->Get(k, 2), 3);
        EXPECT_EQ(labels->Get(28, k), 3);
    }
    EXPECT_FALSE(points[2].flag);
    EXPECT_TRUE(points[3].flag);
    alg.MarkRegions(*labels, points);
    EXPECT_EQ(labels->Get(2, 2), 1);
    EXPECT_EQ(labels->Get(29, 29), 1);
    EXPECT_EQ(labels->Get(14, 14), 2);
}

TEST(CWatershedAlg, FloodOfABlackImageWarnsAndStillFloods) {
    auto image = Filled(kImageMono8, 10, 10, 0);
    auto points = Points({{2, 4, 4}});
    korvo::ScriptedPrompts prompts;
    auto labels = CWatershedAlg(&prompts).Flood(*image, points, false);
    ASSERT_TRUE(labels);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(labels->Get(x, y), 2);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_EQ(prompts.Messages()[0], CWatershedAlg::kMaxPixZero);
}

// Label 0 is refused too: it marks the pixels not reached yet, so its region would be flooded
// over and over without end.
TEST(CWatershedAlg, FloodRefusesLabelsBeyond16BitsAndSeedsOutsideTheImage) {
    auto image = Filled(kImageMono8, 10, 10, 50);
    const std::map<int, ZPoint> cases[] = {Points({{2, 4, 4}, {70000, 6, 6}}), Points({{2, 4, 4}, {3, 12, 4}}),
                                           Points({{0, 4, 4}}), Points({{2, 1, 1}, {0, 6, 6}})};
    for (const auto& start : cases) {
        auto points = start;
        korvo::ScriptedPrompts prompts;
        EXPECT_FALSE(CWatershedAlg(&prompts).Flood(*image, points, true));
        EXPECT_EQ(prompts.Messages().size(), 1u);
        for (const auto& [id, p] : points) EXPECT_EQ(p.x, start.at(id).x);
    }
    // No seeds: the warning, and an empty label image.
    std::map<int, ZPoint> none;
    korvo::ScriptedPrompts prompts;
    auto labels = CWatershedAlg(&prompts).Flood(*image, none, false);
    ASSERT_TRUE(labels);
    EXPECT_EQ(labels->GetMaxValue(), 0);
    EXPECT_EQ(prompts.Messages(), std::vector<std::string>{CWatershedAlg::kNoSeeds});
}

TEST(CWatershedAlg, ASeedJustPastTheLeftOrTopEdgeStandsOnTheFirstColumnOrRow) {
    // Positions are truncated: (-0.5, 3) is column 0; (-1, 3) would be column -1, outside.
    auto image = Filled(kImageMono8, 10, 10, 50);
    auto points = Points({{2, -0.5, 3}, {3, 8, -0.9}});
    korvo::ScriptedPrompts prompts;
    auto labels = CWatershedAlg(&prompts).Flood(*image, points, false);
    ASSERT_TRUE(labels);
    EXPECT_EQ(labels->Get(0, 3), 2);
    EXPECT_EQ(labels->Get(8, 0), 3);
    auto outside = Points({{2, -1.0, 3}});
    EXPECT_FALSE(CWatershedAlg(&prompts).Flood(*image, outside, false));
}

TEST(CWatershedAlg, RecentreSeedsMovesHalfWayWhenFarAndOntoTheCentroidWhenNear) {
    // Region 2: columns 0..20 of rows 0..20, centroid (10, 10).
    auto labels = Filled(kImageMono16, 21, 21, 2);
    struct Case {
        double x, y;
        bool flagged;
        float ex, ey;
    } cases[] = {
        {18, 10, false, 14, 10},   // 8 away: 64 > 59, half way
        {17, 10, false, 10, 10},   // 7 away: 49, onto it
        {18.9, 10.7, false, 14, 10},
        {18, 10, true, 18, 10},    // a border seed stays
    };
    for (const Case& c : cases) {
        auto points = Points({{2, c.x, c.y}});
        points[2].flag = c.flagged;
        CWatershedAlg().RecentreSeeds(*labels, points);
        EXPECT_EQ(points[2].x, c.ex);
        EXPECT_EQ(points[2].y, c.ey);
    }
}

TEST(CWatershedAlg, FloodWithAdjustSeedsRecentresInnerSeeds) {
    auto image = Ring();
    auto points = Points({{2, 8, 14}, {3, 1, 1}});
    auto labels = CWatershedAlg().Flood(*image, points, true);
    ASSERT_TRUE(labels);
    EXPECT_TRUE(points[3].flag);
    EXPECT_EQ(points[3].x, 1.0f);   // a border seed stays where it is
    EXPECT_FALSE(points[2].flag);
    EXPECT_NEAR(points[2].x, 14.5, 1.0);   // 6.5 from the centroid: onto it
    EXPECT_NEAR(points[2].y, 14.5, 1.0);
}

TEST(CWatershedAlg, RemoveIsolatedPixelsTakesTheLabelAbove) {
    auto labels = Filled(kImageMono16, 5, 5, 4);
    labels->Set(1, 1, 7);
    labels->Set(2, 1, 7);   // above the lone pixel, not alone itself
    labels->Set(2, 2, 9);   // differs from all four neighbours
    labels->Set(0, 0, 3);   // the frame is never changed
    labels->Set(4, 2, 6);
    CWatershedAlg::RemoveIsolatedPixels(*labels);
    EXPECT_EQ(labels->Get(2, 2), 7);
    EXPECT_EQ(labels->Get(2, 1), 7);
    EXPECT_EQ(labels->Get(0, 0), 3);
    EXPECT_EQ(labels->Get(4, 2), 6);
    auto narrow = Filled(kImageMono16, 2, 5, 1);
    narrow->Set(1, 2, 8);
    CWatershedAlg::RemoveIsolatedPixels(*narrow);
    EXPECT_EQ(narrow->Get(1, 2), 8);
}

// --- Outline images and radius ---

TEST(CWatershedAlg, DetectSkeletonImageTellsOutlinesFromLabels) {
    struct Case {
        const char* name;
        int zeroPercent;   // of a 10 x 10 image; the rest 255
        int distinct;      // further values written over the rest, one pixel each
        int result;
    } cases[] = {
        {"two-valued, 81 % zero", 81, 0, 1},
        {"two-valued, 80 % zero", 80, 0, 0},
        {"81 % zero but 20 values", 81, 18, 0},
        {"81 % zero and 19 values", 81, 17, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = Filled(kImageMono16, 10, 10, 255);
        for (int i = 0; i < c.zeroPercent; ++i) image->SetAt(i, 0);
        for (int k = 0; k < c.distinct; ++k) image->SetAt(99 - k, static_cast<std::uint16_t>(1000 + k));
        double radius = 123;
        EXPECT_EQ(CWatershedAlg().DetectSkeletonImage(*image, radius), c.result);
        if (c.result == 1) EXPECT_EQ(radius, -1.0);
        else EXPECT_GT(radius, 0.0);
    }
}

TEST(CWatershedAlg, RadiusIsThatOfACircleOfTheMedianRegionArea) {
    EXPECT_NEAR(CWatershedAlg::RadiusFromHistogram({{1, 10}, {2, 50}, {3, 40}, {4, 30}}), 3.568, 0.0005);
    EXPECT_NEAR(CWatershedAlg::RadiusFromHistogram({{7, 314}}), std::sqrt(314 / 3.14159265359), 1e-12);
    EXPECT_EQ(CWatershedAlg::RadiusFromHistogram({}), 0.0);
    auto labels = Filled(kImageMono16, 10, 4, 5);   // 40 pixels of one label
    EXPECT_NEAR(CWatershedAlg::EstimateCellRadius(*labels), std::sqrt(40 / 3.14159265359), 1e-12);
}

TEST(CWatershedAlg, LabelRegionsNumbersTheOutsideAndTwoClosedCells) {
    // Two closed squares of outline (value 255) on a zero background.
    auto outlines = Filled(kImageMono8, 16, 9, 0);
    for (int k = 0; k < 6; ++k) {
        for (int base : {1, 8}) {
            outlines->Set(base + k, 1, 255);
            outlines->Set(base + k, 6, 255);
        }
    }
    for (int y = 1; y <= 6; ++y)
        for (int x : {1, 6, 8, 13}) outlines->Set(x, y, 255);
    std::unique_ptr<Image> labels;
    EXPECT_EQ(CWatershedAlg().LabelRegions(*outlines, labels), 3);
    ASSERT_TRUE(labels);
    EXPECT_EQ(labels->GetType(), kImageMono16);
    EXPECT_EQ(labels->GetFileFormat(), kFormatTiff);
    EXPECT_EQ(labels->Get(0, 0), 1);
    EXPECT_EQ(labels->Get(3, 3), 2);
    EXPECT_EQ(labels->Get(10, 4), 3);
    std::set<int> values;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 16; ++x) values.insert(labels->Get(x, y));
    EXPECT_EQ(values, (std::set<int>{1, 2, 3}));   // outline pixels all took a label
    // An outline pixel takes the label at its left: the right wall of the first cell carries
    // its inside label, the left wall the outside's.
    EXPECT_EQ(labels->Get(6, 3), 2);
    EXPECT_EQ(labels->Get(1, 3), 1);
    EXPECT_EQ(labels->Get(8, 3), 1);
}

}  // namespace

namespace {

// A checkerboard of zero pixels: every zero pixel is a region of its own, 180,000 in all,
// more than 16-bit labels can number.
TEST(CWatershedAlg, LabelRegionsRefusesMoreRegionsThan16BitLabels) {
    auto outlines = Filled(kImageMono8, 600, 600, 255);
    for (int y = 0; y < 600; ++y)
        for (int x = (y % 2); x < 600; x += 2) outlines->Set(x, y, 0);
    korvo::ScriptedPrompts prompts;
    std::unique_ptr<Image> labels;
    EXPECT_EQ(CWatershedAlg(&prompts).LabelRegions(*outlines, labels), -1);
    EXPECT_FALSE(labels);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("65535"), std::string::npos);
}

}  // namespace

namespace {

// Progress is told as the work goes, and a false answer stops it with nothing changed.
TEST(CWatershedAlg, ProgressAndCancel) {
    auto image = Filled(kImageMono8, 400, 400, 100);
    auto points = Points({{2, 100, 100}, {3, 300, 300}});
    const auto before = points;
    std::vector<long long> told;
    CWatershedAlg alg;
    alg.SetProgress([&](long long done, long long total) {
        EXPECT_EQ(total, 160000);
        told.push_back(done);
        return told.size() < 2;
    });
    EXPECT_FALSE(alg.Flood(*image, points, true));
    EXPECT_EQ(told, (std::vector<long long>{65536, 131072}));
    for (const auto& [id, p] : points) EXPECT_EQ(p.x, before.at(id).x);

    told.clear();
    std::vector<WatershedSeed> seeds;
    alg.SetProgress([&](long long done, long long) {
        told.push_back(done);
        return false;
    });
    EXPECT_EQ(alg.CreateSeeds(*image, seeds), -2);
    EXPECT_EQ(told, std::vector<long long>{64});
    EXPECT_TRUE(seeds.empty());
}

}  // namespace
