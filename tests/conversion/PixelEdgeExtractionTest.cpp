/*
 * Checks the extraction of boundaries between labelled regions, first on small hand-drawn images
 * and then on random ones. Images are built in memory, handed over with SetImage, and either run
 * whole through ExtractPixelEdges or stepped through ScanLabelImage and then
 * SplitDisconnectedEdges, so that the state between the steps can be examined. The scan fills
 * m_Edges and m_Junctions, and the split turns the junctions into edge ends. The hand-drawn cases
 * pin exact keys, pixels and ends, while the random ones demand that the indexed and the plain
 * search agree.
 */
#include "conversion/PixelEdgeExtraction.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "images/CImageLoader.h"
#include "images/Image.h"

namespace {

// A 16-bit label image from rows of labels (row 0 at the top).
std::unique_ptr<Image> LabelImage(const std::vector<std::vector<int>>& rows)
{
    std::unique_ptr<Image> image;
    // The width comes from the first row alone, so callers must pass at least one row, and no row
    // may be shorter than the first.
    const int h = static_cast<int>(rows.size()), w = static_cast<int>(rows[0].size());
    CImageLoader::CreateImage(image, kImageMono16, kFormatTiff, w, h, 0);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) image->Set(c, r, static_cast<std::uint16_t>(rows[r][c]));
    }
    return image;
}

// Columns 0-2 carry `left`, columns 3-5 `right`, except rows 4-9 where columns 2-3 carry
// `middle`: the left and right cells touch along two stretches, rows 0-2 and 10-13, whose
// junction blocks (2, 3) and (2, 9) lie 6 apart.
std::unique_ptr<Image> TwoStretches(int left, int right, int middle)
{
    std::vector<std::vector<int>> rows(14, std::vector<int>{left, left, left, right, right, right});
    // The last row before the middle patch is 3 and the first after it is 10. The 2 x 2 blocks
    // starting at rows 3 and 9 therefore see all three labels, which makes them the junctions.
    for (int r = 4; r <= 9; ++r) rows[r][2] = rows[r][3] = middle;
    return LabelImage(rows);
}

// Both ends of the range count: Column(2, 0, 3) holds four positions. The set orders them by
// Vector2's operator<, so the first element need not be the one with the smallest y.
std::set<Vector2> Column(int x, int from, int to)
{
    std::set<Vector2> s;
    for (int y = from; y <= to; ++y) s.emplace(x, y);
    return s;
}

TEST(PixelEdgeExtraction, OneLabelGivesNoEdge)
{
    auto image = LabelImage({{4, 4, 4}, {4, 4, 4}});
    PixelEdgeExtraction x;
    x.SetImage(image.get());
    // A result of 1 means the run succeeded; finding no boundary at all is not an error.
    EXPECT_EQ(x.ExtractPixelEdges(5.0), 1);
    EXPECT_TRUE(x.m_Edges.empty());
}

TEST(PixelEdgeExtraction, HalvesGiveOneEdgeWithoutJunction)
{
    auto image = LabelImage({{1, 1, 1, 2, 2, 2}, {1, 1, 1, 2, 2, 2}, {1, 1, 1, 2, 2, 2}, {1, 1, 1, 2, 2, 2}});
    PixelEdgeExtraction x;
    x.SetImage(image.get());
    x.ScanLabelImage();
    x.SplitDisconnectedEdges();
    ASSERT_EQ(x.m_Edges.size(), 1u);
    const CPixEdge& e = x.m_Edges.begin()->second;
    // The key is the larger label times 100000000 plus the smaller one: 2 * 100000000 + 1.
    EXPECT_EQ(e.m_Key.value, 200000001);
    EXPECT_EQ(e.m_Label1, 1);
    EXPECT_EQ(e.m_Label2, 2);
    // The last row's blocks reuse their own row and still see both labels.
    EXPECT_EQ(e.m_Pixels, Column(2, 0, 3));
    EXPECT_TRUE(x.m_Junctions.empty());

    ASSERT_EQ(x.ExtractPixelEdges(5.0), 1);
    // The edge is looked up again after the full run instead of reusing e, since the run may have
    // replaced the map's elements.
    const CPixEdge& done = x.m_Edges.begin()->second;
    // Copied by value because the temporary set is gone at the end of the statement. With no
    // junction to end at, both end points fall back to this first position in set order.
    const Vector2 first = *Column(2, 0, 3).begin();
    EXPECT_EQ(done.m_End1Point, first);
    EXPECT_EQ(done.m_End2Point, first);
    EXPECT_TRUE(done.HasBothEnds());
}

TEST(PixelEdgeExtraction, ThreeRegionsMeetingAtAPointGiveThreeEdges)
{
    //  1 1 1 1 1 1
    //  1 1 1 1 1 1
    //  1 1 1 1 1 1
    //  2 2 2 3 3 3
    //  2 2 2 3 3 3      the junction block is (2, 2)
    auto image = LabelImage({{1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1},
                             {2, 2, 2, 3, 3, 3}, {2, 2, 2, 3, 3, 3}});
    PixelEdgeExtraction x;
    x.SetImage(image.get());
    x.ScanLabelImage();
    // One block with three labels is recorded once under each of the pairs 1-2, 1-3 and 2-3, so a
    // single meeting point gives three records.
    ASSERT_EQ(x.m_Junctions.size(), 3u);
    for (const auto& [key, record] : x.m_Junctions) {
        ASSERT_EQ(record.positions.size(), 1u);
        EXPECT_EQ(record.positions[0], std::make_pair(2, 2));
        EXPECT_EQ(record.labels[0], (std::vector<int>{1, 2, 3}));
    }
    x.SplitDisconnectedEdges();
    // The split step consumes the junction records: from here on the block is found only in the
    // End1Pixels of the edges.
    EXPECT_TRUE(x.m_Junctions.empty());
    struct Expect {
        int a, b, third;
    };
    // Each edge must name as its third label the one region at the junction that it does not
    // separate.
    const Expect expected[] = {{1, 2, 3}, {1, 3, 2}, {2, 3, 1}};
    ASSERT_EQ(x.m_Edges.size(), 3u);
    for (const Expect& ex : expected) {
        const auto it = x.m_Edges.find(PixEdgeKey::Of(ex.a, ex.b));
        ASSERT_NE(it, x.m_Edges.end()) << ex.a << "-" << ex.b;
        EXPECT_EQ(it->second.m_A1, ex.third);
        EXPECT_EQ(it->second.m_End1Pixels, std::set<Vector2>{Vector2(2, 2)});
        EXPECT_TRUE(it->second.m_End2Pixels.empty());
        EXPECT_FALSE(it->second.HasBothEnds());   // the other ends run out of the image
    }
}

TEST(PixelEdgeExtraction, TwoStretchesBecomeTwoPartEdges)
{
    auto image = TwoStretches(1, 2, 3);
    PixelEdgeExtraction x;
    x.SetImage(image.get());
    x.ScanLabelImage();
    x.SplitDisconnectedEdges();
    const std::int64_t pair = PixelEdgeExtraction::GetPairKey(1, 2);
    // Once a boundary is split, its plain pair key disappears and only the numbered parts remain,
    // counted from 1.
    EXPECT_EQ(x.m_Edges.count(PixEdgeKey::Of(1, 2)), 0u);
    const auto p1 = x.m_Edges.find(PixEdgeKey::Of(1, 2, 1));
    const auto p2 = x.m_Edges.find(PixEdgeKey::Of(1, 2, 2));
    ASSERT_NE(p1, x.m_Edges.end());
    ASSERT_NE(p2, x.m_Edges.end());
    EXPECT_EQ(p1->first.value, pair + 10000);
    EXPECT_EQ(p2->first.value, pair + 20000);
    // Each part keeps one stretch and the junction block next to it; which stretch is part 1
    // follows the byte order of the positions.
    const std::set<Vector2> top = Column(2, 0, 2), bottom = Column(2, 10, 13);
    // Asks the set order itself which stretch comes first, so the expectations below do not depend
    // on how positions happen to compare.
    const bool topFirst = *top.begin() < *bottom.begin();
    EXPECT_EQ(p1->second.m_Pixels, topFirst ? top : bottom);
    EXPECT_EQ(p2->second.m_Pixels, topFirst ? bottom : top);
    EXPECT_EQ(p1->second.m_End1Pixels, std::set<Vector2>{topFirst ? Vector2(2, 3) : Vector2(2, 9)});
    EXPECT_EQ(p2->second.m_End1Pixels, std::set<Vector2>{topFirst ? Vector2(2, 9) : Vector2(2, 3)});
    EXPECT_EQ(p1->second.m_A1, 3);
    EXPECT_EQ(p2->second.m_A1, 3);
}

TEST(PixelEdgeExtraction, LargeLabelsNeverShareAKey)
{
    // The first part of the 5 | 20000 boundary has the value of the 10005 | 20000 pair key.
    auto image = TwoStretches(5, 20000, 10005);
    PixelEdgeExtraction x;
    x.SetImage(image.get());
    ASSERT_EQ(x.ExtractPixelEdges(3.0), 1);
    const PixEdgeKey part1 = PixEdgeKey::Of(5, 20000, 1), part2 = PixEdgeKey::Of(5, 20000, 2);
    const PixEdgeKey middle = PixEdgeKey::Of(10005, 20000);
    // Makes sure the collision really occurs: 20000 * 100000000 + 5 + 1 * 10000 and 20000 *
    // 100000000 + 10005 are both 2000000010005. The map lookups below can then succeed only if
    // keys are compared by more than their value.
    ASSERT_EQ(part1.value, middle.value);
    for (const PixEdgeKey& key : {part1, part2, middle}) ASSERT_EQ(x.m_Edges.count(key), 1u) << key.value;
    EXPECT_EQ(x.m_Edges.at(part1).m_Label1, 5);
    EXPECT_EQ(x.m_Edges.at(middle).m_Label1, 10005);
    EXPECT_EQ(x.m_Edges.at(middle).m_Label2, 20000);
    // The same image with small labels gives the same edges under the plain part keys.
    auto small = TwoStretches(5, 2000, 1005);
    PixelEdgeExtraction y;
    y.SetImage(small.get());
    ASSERT_EQ(y.ExtractPixelEdges(3.0), 1);
    ASSERT_EQ(y.m_Edges.size(), x.m_Edges.size());
    std::vector<std::int64_t> values;
    for (const auto& [key, edge] : y.m_Edges) values.push_back(key.value);
    // In map order: 5 | 1005, then 1005 | 2000, then parts 1 and 2 of 5 | 2000, which add 10000
    // and 20000 to the pair value 200000000005.
    EXPECT_EQ(values, (std::vector<std::int64_t>{100500000005, 200000001005, 200000010005, 200000020005}));
}

TEST(PixelEdgeExtraction, PartsFiveOrMoreApartAreSeparate)
{
    struct Case {
        std::vector<Vector2> points;
        std::vector<int> numbers;
    };
    const Case cases[] = {
        {{{0, 0}, {4, 0}}, {1, 1}},
        {{{0, 0}, {5, 0}}, {1, 2}},
        {{{0, 0}, {3, 3}}, {1, 1}},           // 4.24 apart
        {{{0, 0}, {3, 4}}, {1, 2}},           // exactly 5 apart
        {{{0, 0}, {4, 0}, {8, 0}}, {1, 1, 1}},   // chained, not adjacent
        {{{0, 0}, {10, 0}, {6, 0}}, {1, 2, 2}},
    };
    for (const Case& c : cases) {
        // The points are sorted first because the result is read by position in the sorted list,
        // and the lower_bound lookup below needs that order too.
        std::vector<Vector2> sorted = c.points;
        std::sort(sorted.begin(), sorted.end());
        const auto indexed = PixelEdgeExtraction::NumberComponents(sorted, CPixEdge::NearestSearch::Indexed);
        const auto plain = PixelEdgeExtraction::NumberComponents(sorted, CPixEdge::NearestSearch::Plain);
        // The two searches must agree on the numbers themselves, not merely on the grouping.
        EXPECT_EQ(indexed, plain);
        // Compare as partitions: the same pairs share a number.
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            for (std::size_t j = 0; j < c.points.size(); ++j) {
                // Finds the component number of a point from the case table by locating it in the
                // sorted list. This relies on the point being present there exactly once.
                const auto at = [&](const Vector2& p) {
                    return indexed[static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), p) - sorted.begin())];
                };
                EXPECT_EQ(at(c.points[i]) == at(c.points[j]), c.numbers[i] == c.numbers[j]);
            }
        }
    }
}

TEST(PixelEdgeExtraction, IndexedComponentsEqualPlainComponents)
{
    // The fixed seed repeats the same sequence on each run, so a failing trial number can be
    // reproduced.
    std::mt19937 random(5);
    for (int trial = 0; trial < 200; ++trial) {
        std::set<Vector2> points;
        // The range widens with the trial, from 41 possible values to 240, so the clouds go from
        // dense, with long chains, to sparse, with many separate parts.
        std::uniform_int_distribution<int> coord(-20, 20 + trial);
        const int count = 1 + static_cast<int>(random() % 150);
        // The set drops repeated points and leaves the rest sorted. The factor 0.75 adds
        // fractional coordinates, so the grid search is not tested on whole numbers alone.
        for (int i = 0; i < count; ++i) points.emplace(coord(random), coord(random) * 0.75);
        const std::vector<Vector2> sorted(points.begin(), points.end());
        ASSERT_EQ(PixelEdgeExtraction::NumberComponents(sorted, CPixEdge::NearestSearch::Indexed),
                  PixelEdgeExtraction::NumberComponents(sorted, CPixEdge::NearestSearch::Plain))
            << "trial " << trial;
    }
}

// Whole extractions of random tessellations (nearest of scattered seeds, with a frame) give
// the same edges, junction ends and polylines with the grid searches as with the plain ones.
TEST(PixelEdgeExtraction, IndexedExtractionEqualsPlainExtraction)
{
    std::mt19937 random(13);
    for (int trial = 0; trial < 6; ++trial) {
        const int side = 60 + 20 * trial, seeds = 8 + 6 * trial;
        std::uniform_real_distribution<double> at(2.0, side - 3.0);
        std::vector<Vector2> points;
        for (int i = 0; i < seeds; ++i) points.emplace_back(at(random), at(random));
        // Label 0 stays in a frame two pixels wide; the cells inside are numbered from 1, so they
        // never mix with it.
        std::vector<std::vector<int>> rows(side, std::vector<int>(side, 0));
        for (int r = 2; r < side - 2; ++r) {
            for (int c = 2; c < side - 2; ++c) {
                int best = 0;
                for (int i = 1; i < seeds; ++i) {
                    // The strict comparison gives a pixel at equal distance to the seed with the
                    // lower index.
                    if (PixelDistance(points[i], Vector2(c, r)) < PixelDistance(points[best], Vector2(c, r))) best = i;
                }
                rows[r][c] = best + 1;
            }
        }
        auto image = LabelImage(rows);
        PixelEdgeExtraction indexed, plain;
        indexed.SetImage(image.get());
        plain.SetImage(image.get());
        // Has to be set before the extraction, as this is the only difference between the two
        // runs.
        plain.m_Search = CPixEdge::NearestSearch::Plain;
        ASSERT_EQ(indexed.ExtractPixelEdges(2.5), 1);
        ASSERT_EQ(plain.ExtractPixelEdges(2.5), 1);
        ASSERT_EQ(indexed.m_Edges.size(), plain.m_Edges.size()) << "trial " << trial;
        // Walks both maps in step with one end test, which is valid only because the sizes were
        // asserted equal just before.
        for (auto a = indexed.m_Edges.begin(), b = plain.m_Edges.begin(); a != indexed.m_Edges.end(); ++a, ++b) {
            ASSERT_EQ(a->first, b->first) << "trial " << trial;
            EXPECT_EQ(a->second.m_Polyline, b->second.m_Polyline) << "trial " << trial << " key " << a->first.value;
            EXPECT_EQ(a->second.m_End1Pixels, b->second.m_End1Pixels);
            EXPECT_EQ(a->second.m_End2Pixels, b->second.m_End2Pixels);
            EXPECT_EQ(a->second.m_B1, b->second.m_B1);
        }
    }
}

TEST(PixelEdgeExtraction, SegmentLengthOfZeroOrLessIsRefused)
{
    // The image does hold a 1 | 2 boundary, so an empty m_Edges after the refusal comes from the
    // bad length and not from the image. The last call shows that the same object still works
    // after being refused.
    auto image = LabelImage({{1, 2}, {1, 2}});
    PixelEdgeExtraction x;
    x.SetImage(image.get());
    for (double length : {0.0, -2.0}) {
        EXPECT_EQ(x.ExtractPixelEdges(length), -1);
        EXPECT_TRUE(x.m_Edges.empty());
    }
    EXPECT_EQ(x.ExtractPixelEdges(1.0), 1);
    EXPECT_EQ(x.m_Edges.size(), 1u);
}

}  // namespace
