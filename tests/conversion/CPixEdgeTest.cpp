/*
 * Exercises the steps that turn a pixel boundary between two labels into a polyline, and the key
 * that identifies such a boundary. The steps share one edge's state: junction offers fill the end
 * labels and end position sets, OrderPixelChain consumes m_Pixels to set the end points and an
 * ordered chain, and ResampleChain then replaces that chain with evenly spaced points including
 * both ends. Order matters, because resampling reads the end points and the chain that ordering
 * leaves. Some tests set those fields by hand to check one step alone, and the last one compares
 * two nearest-position searches over random boundaries.
 */
#include "conversion/CPixEdge.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Builds the key and the edge from the same two labels so that they agree; the part is left at its
// default, which adds nothing to the pair key.
CPixEdge EdgeOf(int a, int b) { return CPixEdge(PixEdgeKey::Of(a, b), a, b); }

TEST(PixEdgeKey, PairKeyIsOrderFreeAndPartsAddTenThousandEach)
{
    // The larger label is multiplied by 100,000,000 and the smaller one added: 7 * 100,000,000 +
    // 3.
    EXPECT_EQ(PixEdgeKey::PairKey(3, 7), 700000003);
    EXPECT_EQ(PixEdgeKey::PairKey(7, 3), 700000003);
    // Part 2 adds 2 * 10,000 to value, while pair keeps the key without the part.
    const PixEdgeKey part2 = PixEdgeKey::Of(7, 3, 2);
    EXPECT_EQ(part2.value, 700020003);
    EXPECT_EQ(part2.pair, 700000003);
    // With large labels a part value can equal another pair's key; the keys still differ.
    const PixEdgeKey part = PixEdgeKey::Of(20000, 5, 1);
    // Both values are 2,000,000,010,005: one from 5 plus 10,000 for part 1, the other from the
    // label 10005. Only pair tells them apart, so equality has to look at more than value.
    const PixEdgeKey other = PixEdgeKey::Of(20000, 10005);
    EXPECT_EQ(part.value, other.value);
    EXPECT_NE(part, other);
}

// Each case offers junction positions in turn to an edge between labels 1 and 2 and checks
// the end labels and the positions each end received.
TEST(CPixEdge, JunctionPixelRules)
{
    struct Offer {
        std::vector<int> labels;
        Vector2 p;
    };
    // An expected label of -1 means that slot was never filled. The a labels belong to end 1 and
    // the b labels to end 2; labels 1 and 2 are the edge's own and never appear there.
    struct Case {
        const char* what;
        std::vector<Offer> offers;
        int a1, a2, b1, b2;
        std::vector<Vector2> end1, end2;
    };
    // The limit of 2.0 is inclusive: from (5, 5), the position (7, 5) is exactly 2 away and stays
    // at end 1, while (7, 6) is about 2.24 away and opens end 2.
    const Case cases[] = {
        {"no third label: nothing", {{{1, 2}, {5, 5}}}, -1, -1, -1, -1, {}, {}},
        {"three regions: first goes to end 1", {{{1, 2, 3}, {5, 5}}}, 3, -1, -1, -1, {{5, 5}}, {}},
        {"three regions: another third label goes to end 2",
         {{{1, 2, 3}, {5, 5}}, {{1, 2, 4}, {9, 9}}}, 3, -1, 4, -1, {{5, 5}}, {{9, 9}}},
        {"same third label within 2.0 of end 1 stays at end 1",
         {{{1, 2, 3}, {5, 5}}, {{1, 2, 3}, {7, 5}}}, 3, -1, -1, -1, {{5, 5}, {7, 5}}, {}},
        {"same third label farther than 2.0 becomes end 2",
         {{{1, 2, 3}, {5, 5}}, {{1, 2, 3}, {7, 6}}}, 3, -1, 3, -1, {{5, 5}}, {{7, 6}}},
        {"a third different label once both ends are set is dropped",
         {{{1, 2, 3}, {5, 5}}, {{1, 2, 4}, {9, 9}}, {{1, 2, 6}, {20, 20}}}, 3, -1, 4, -1, {{5, 5}}, {{9, 9}}},
        {"four regions: two labels at end 1", {{{1, 2, 3, 4}, {5, 5}}}, 3, 4, -1, -1, {{5, 5}}, {}},
        {"four regions after three: matching A1 fills A2",
         {{{1, 2, 3}, {5, 5}}, {{1, 2, 3, 4}, {6, 5}}}, 3, 4, -1, -1, {{5, 5}, {6, 5}}, {}},
        {"four regions after three: matching as second label fills A2",
         {{{1, 2, 4}, {5, 5}}, {{1, 2, 3, 4}, {6, 5}}}, 4, 3, -1, -1, {{5, 5}, {6, 5}}, {}},
        {"four regions with both end-1 labels stay at end 1",
         {{{1, 2, 3, 4}, {5, 5}}, {{1, 2, 3, 4}, {30, 30}}}, 3, 4, -1, -1, {{5, 5}, {30, 30}}, {}},
        {"four regions with other labels go to end 2",
         {{{1, 2, 3, 4}, {5, 5}}, {{1, 2, 5, 6}, {30, 30}}}, 3, 4, 5, 6, {{5, 5}}, {{30, 30}}},
        {"four regions at end 2 after a three-region end 2",
         {{{1, 2, 3, 4}, {5, 5}}, {{1, 2, 5}, {30, 30}}, {{1, 2, 5, 6}, {31, 30}}}, 3, 4, 5, 6, {{5, 5}},
         {{30, 30}, {31, 30}}},
        {"four regions matching neither end are dropped",
         {{{1, 2, 3, 4}, {5, 5}}, {{1, 2, 5, 6}, {30, 30}}, {{1, 2, 7, 8}, {50, 50}}}, 3, 4, 5, 6, {{5, 5}},
         {{30, 30}}},
        {"labels beyond the second extra one are ignored", {{{1, 2, 3, 4, 5}, {5, 5}}}, 3, 4, -1, -1, {{5, 5}}, {}},
    };
    for (const Case& c : cases) {
        // A fresh edge for each case, since what an offer does depends on the labels and positions
        // that earlier offers left behind.
        CPixEdge e = EdgeOf(1, 2);
        for (const Offer& o : c.offers) e.AddJunctionPixel(o.labels, o.p);
        EXPECT_EQ(e.m_A1, c.a1) << c.what;
        EXPECT_EQ(e.m_A2, c.a2) << c.what;
        EXPECT_EQ(e.m_B1, c.b1) << c.what;
        EXPECT_EQ(e.m_B2, c.b2) << c.what;
        // The positions are held in sets, so neither the order of the offers nor a repeated
        // position shows in this comparison.
        EXPECT_EQ(e.m_End1Pixels, std::set<Vector2>(c.end1.begin(), c.end1.end())) << c.what;
        EXPECT_EQ(e.m_End2Pixels, std::set<Vector2>(c.end2.begin(), c.end2.end())) << c.what;
    }
}

// A straight chain of n points from (1, 0) to (n, 0) between end points (0, 0) and (n + 1, 0),
// so that V[i] = (i, 0) and every polyline point's x tells where it was sampled.
TEST(CPixEdge, ResampleChainSegmentCounts)
{
    struct Case {
        int n;
        double length;
        std::vector<double> xs;
    };
    // With b = n + 1 steps between the end points, c is the segment count and s = b / c the
    // spacing. Short chains have a minimum count: 1 up to two chain points, 2 for three, 3 from
    // four on. For n = 9 and length 4, b = 10 gives c = 3 and points every 10/3.
    const Case cases[] = {
        {0, 10, {0, 1}},
        {2, 10, {0, 3}},                      // c = 1 kept for two chain points
        {3, 10, {0, 2, 4}},                   // c = 1 becomes 2
        {3, 2, {0, 2, 4}},                    // c = 2 kept for three chain points
        {4, 3, {0, 5.0 / 3, 10.0 / 3, 5}},    // c = 2 becomes 3
        {5, 3, {0, 2, 4, 6}},                 // b = 6, c = 2 becomes 3, s = 2
        {4, 2, {0, 5.0 / 3, 10.0 / 3, 5}},    // b = 5, c = 3, s = 5/3
        {4, 1, {0, 1, 2, 3, 4, 5}},           // every chain point
        {9, 4, {0, 10.0 / 3, 20.0 / 3, 10}},  // b = 10, c = 3
    };
    for (const Case& c : cases) {
        CPixEdge e = EdgeOf(1, 2);
        e.m_End1Point = Vector2(0, 0);
        e.m_End2Point = Vector2(c.n + 1, 0);
        for (int i = 1; i <= c.n; ++i) e.m_Polyline.emplace_back(i, 0);
        ASSERT_EQ(e.ResampleChain(c.length), 1);
        // Stops here on a wrong size, because the loop below indexes the polyline by the expected
        // count.
        ASSERT_EQ(e.m_Polyline.size(), c.xs.size()) << "n " << c.n << " L " << c.length;
        for (std::size_t i = 0; i < c.xs.size(); ++i) {
            EXPECT_NEAR(e.m_Polyline[i].x, c.xs[i], 1e-12) << "n " << c.n << " L " << c.length << " point " << i;
        }
    }
}

TEST(CPixEdge, ResampleInterpolatesBetweenNeighbouringChainPoints)
{
    CPixEdge e = EdgeOf(1, 2);
    e.m_End1Point = Vector2(0, 0);
    // The bend makes y reveal the weights: the right ones give 3/3 + 2 * 6/3 = 5, swapped ones
    // would give 4.
    e.m_Polyline = {{1, 3}, {2, 6}, {3, 0}, {4, 0}};
    e.m_End2Point = Vector2(5, 0);
    ASSERT_EQ(e.ResampleChain(2), 1);
    ASSERT_EQ(e.m_Polyline.size(), 4u);
    // h = 5/3: one third of V[1] and two thirds of V[2].
    EXPECT_NEAR(e.m_Polyline[1].x, 1.0 / 3 + 4.0 / 3, 1e-12);
    EXPECT_NEAR(e.m_Polyline[1].y, 1.0 + 4.0, 1e-12);
}

TEST(CPixEdge, SegmentLengthOfZeroOrLessIsRefused)
{
    // NaN fails every ordered comparison, so a plain "length <= 0" would let it through. 1e-300 is
    // positive, but would ask for about 3e300 segments.
    for (double length : {0.0, -1.0, std::nan(""), 1e-300}) {
        CPixEdge e = EdgeOf(1, 2);
        e.m_Polyline = {{1, 0}, {2, 0}};
        EXPECT_EQ(e.ResampleChain(length), -1) << length;
        // A refusal leaves the chain as it was, without the end points added.
        EXPECT_EQ(e.m_Polyline.size(), 2u) << length;
    }
}

TEST(CPixEdge, ClosedLoopStartsAndEndsAtItsFirstPosition)
{
    // A ring of positions around (5, 5) with no junction.
    CPixEdge e = EdgeOf(1, 2);
    // The corners are emplaced twice, but the set keeps one of each, which leaves 24 positions.
    for (int i = 2; i <= 8; ++i) {
        e.m_Pixels.emplace(i, 2);
        e.m_Pixels.emplace(i, 8);
        e.m_Pixels.emplace(2, i);
        e.m_Pixels.emplace(8, i);
    }
    // Copied before ordering, which empties m_Pixels. Without a junction the walk starts at the
    // set's first position, and that position becomes both ends.
    const Vector2 first = *e.m_Pixels.begin();
    e.OrderPixelChain();
    EXPECT_TRUE(e.m_Pixels.empty());
    EXPECT_EQ(e.m_End1Point, first);
    EXPECT_EQ(e.m_End2Point, first);
    EXPECT_TRUE(e.HasBothEnds());
    ASSERT_EQ(e.ResampleChain(3), 1);
    EXPECT_EQ(e.m_Polyline.front(), first);
    EXPECT_EQ(e.m_Polyline.back(), first);
}

TEST(CPixEdge, TouchingJunctionsGiveTwoPoints)
{
    // No pixels lie between the junctions, so the chain stays empty and resampling yields just the
    // two end points.
    CPixEdge e = EdgeOf(1, 2);
    e.AddJunctionPixel({1, 2, 3}, {4, 4});
    e.AddJunctionPixel({1, 2, 5}, {5, 4});
    e.OrderPixelChain();
    EXPECT_EQ(e.m_End1Point, Vector2(4, 4));
    EXPECT_EQ(e.m_End2Point, Vector2(5, 4));
    ASSERT_EQ(e.ResampleChain(10), 1);
    EXPECT_EQ(e.m_Polyline, (std::vector<Vector2>{{4, 4}, {5, 4}}));
}

TEST(CPixEdge, WalkKeepsEverySecondPositionFromEndOne)
{
    // A straight boundary from a junction at (0, 0) to one at (9, 0).
    CPixEdge e = EdgeOf(1, 2);
    for (int x = 1; x <= 8; ++x) e.m_Pixels.emplace(x, 0);
    e.AddJunctionPixel({1, 2, 3}, {0, 0});
    e.AddJunctionPixel({1, 2, 4}, {9, 0});
    e.OrderPixelChain();
    // Before resampling, the polyline holds neither end point: the walk passes over x = 1, 3, 5
    // and 7 and keeps the others.
    EXPECT_EQ(e.m_Polyline, (std::vector<Vector2>{{2, 0}, {4, 0}, {6, 0}, {8, 0}}));
    EXPECT_EQ(e.m_End2Point, Vector2(9, 0));
}

TEST(CPixEdge, EndPointIsTheMeanOfItsPositions)
{
    CPixEdge e = EdgeOf(1, 2);
    e.m_Pixels.emplace(3, 3);
    e.AddJunctionPixel({1, 2, 3}, {0, 0});
    // Same third label and only about 1.41 from (0, 0), so it joins end 1 rather than opening end
    // 2.
    e.AddJunctionPixel({1, 2, 3}, {1, 1});
    e.OrderPixelChain();
    EXPECT_EQ(e.m_End1Point, Vector2(0.5, 0.5));
    // One junction end is not closed into a loop: end 2 received no position and stays missing,
    // unlike in a boundary with no junction at all.
    EXPECT_FALSE(e.HasBothEnds());
}

TEST(CPixEdge, NearestPixelTiesGoToTheFirstInByteOrder)
{
    CPixEdge e = EdgeOf(1, 2);
    // All four lie at distance 1 from (5, 5); the byte order, not the numeric one, decides.
    const std::vector<Vector2> ring = {{4, 5}, {6, 5}, {5, 4}, {5, 6}};
    e.m_Pixels.insert(ring.begin(), ring.end());
    Vector2 nearest;
    EXPECT_EQ(e.FindNearestPixel({5, 5}, nearest), 1.0);
    EXPECT_EQ(nearest, *e.m_Pixels.begin());
    CPixEdge none = EdgeOf(1, 2);
    // With no positions left, the search returns kNoDistance and does not write to its output
    // argument.
    Vector2 untouched(-7, -7);
    EXPECT_EQ(none.FindNearestPixel({5, 5}, untouched), CPixEdge::kNoDistance);
    EXPECT_EQ(untouched, Vector2(-7, -7));
}

// The indexed walk must pick exactly the position the plain scan picks at every step,
// ties included: random boundaries of pixel positions, loops and scattered stretches, with
// and without junction ends.
TEST(CPixEdge, IndexedWalkEqualsPlainWalk)
{
    // The fixed seed repeats the same trials with a given build, so the trial number in a failure
    // message is enough to find the case again.
    std::mt19937 random(20);
    for (int trial = 0; trial < 300; ++trial) {
        CPixEdge e = EdgeOf(1, 2);
        const int spread = 3 + trial % 60;
        const int count = 1 + static_cast<int>(random() % 400);
        std::uniform_int_distribution<int> coord(0, spread);
        // Integer coordinates in a small range give many equal distances, and dividing y by 1 to 4
        // flattens the cloud. Repeated positions collapse in the set, so count is only an upper
        // limit.
        for (int i = 0; i < count; ++i) e.m_Pixels.emplace(coord(random), coord(random) / (1 + trial % 4));
        // The remainder by 3 picks the ends: 1 gives junctions at both, 2 gives one at end 1 only,
        // and 0 gives none unless the next-but-one line adds one.
        if (trial % 3 != 0) e.AddJunctionPixel({1, 2, 3}, Vector2(coord(random), coord(random)));
        if (trial % 3 == 1) e.AddJunctionPixel({1, 2, 4}, Vector2(coord(random), coord(random)));
        // The half step puts a junction position off the integer grid, so the walk can also start
        // from a point that no pixel could occupy.
        if (trial % 5 == 0) e.AddJunctionPixel({1, 2, 3}, Vector2(coord(random) + 0.5, coord(random)));
        // Copied after the last offer and before either walk, because ordering uses up m_Pixels
        // and both searches must start from the same state.
        CPixEdge plain = e;
        e.OrderPixelChain(CPixEdge::NearestSearch::Indexed);
        plain.OrderPixelChain(CPixEdge::NearestSearch::Plain);
        // Compared exactly, without a tolerance: both walks pick from the same stored positions,
        // so a single tie broken differently shows up as a difference.
        ASSERT_EQ(e.m_Polyline, plain.m_Polyline) << "trial " << trial;
        EXPECT_EQ(e.m_End1Point, plain.m_End1Point);
        EXPECT_EQ(e.m_End2Point, plain.m_End2Point);
    }
}

}  // namespace
