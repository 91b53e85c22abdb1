#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "platform/CrtRandom.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"

using namespace cell2dtest;

namespace {

// The first draw after CrtSrand(seed), from the Windows runtime's recurrence.
int FirstDraw(unsigned seed)
{
    const unsigned state = seed * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}

// The hexagon ring with the neighbour across position k of the centre cell (cell 1) given
// sides[k] sides (only the length of a neighbour's edge list counts as its side count).
struct Ring {
    CMekonData model;
    Cell2D* centre = nullptr;
    explicit Ring(const std::array<int, 6>& sides)
    {
        BuildHexRing(model);
        centre = &CellOf(model, 1);
        for (int k = 0; k < 6; ++k) {
            const int across = EdgeOf(model, centre->m_Edges[k]).GetOtherCell(1);
            CellOf(model, across).m_Edges.resize(static_cast<std::size_t>(sides[k]), 9000 + k);
        }
    }
};

template <class Draw>
std::array<int, 16> Histogram(unsigned seed, int draws, Draw draw)
{
    korvo::CrtSrand(seed);
    std::array<int, 16> counts{};
    for (int i = 0; i < draws; ++i) {
        const int k = draw();
        EXPECT_GE(k, 0);
        EXPECT_LT(k, 16);
        if (k >= 0 && k < 16) ++counts[static_cast<std::size_t>(k)];
    }
    return counts;
}

}  // namespace

// Neighbours with 5, 6, 7, 6, 5, 7 sides and only 5-sided neighbours weighted: edges 0 and 4
// share the draws; edge 5 only when a draw equals the total weight exactly.
TEST(Cell2DDivision, FirstEdgeByWeightsFollowsTheNeighboursSideCounts)
{
    Ring ring({5, 6, 7, 6, 5, 7});
    ring.model.m_Controls.m_FirstEdgeSideWeights = {0, 0, 1, 0, 0};
    const auto counts = Histogram(2024, 4000, [&] { return ring.centre->ChooseDivisionEdgeByWeights(); });
    EXPECT_EQ(counts[1] + counts[2] + counts[3], 0);
    EXPECT_LE(counts[5], 2);
    EXPECT_GT(counts[0], 1800);
    EXPECT_GT(counts[4], 1800);

    // The draw x = 2 r / 32767 against the running sums (1, 1, 1, 1, 2, 2): x < 1 gives
    // edge 0, 1 <= x < 2 edge 4, x = 2 (r = 32767) the last edge.
    unsigned topSeed = 0;
    while (FirstDraw(topSeed) != 32767) ++topSeed;
    const unsigned seeds[] = {1, 7, 99, 12345, topSeed};
    for (unsigned seed : seeds) {
        const int r = FirstDraw(seed);
        const int expected = r <= 16383 ? 0 : (r < 32767 ? 4 : 5);
        korvo::CrtSrand(seed);
        EXPECT_EQ(ring.centre->ChooseDivisionEdgeByWeights(), expected) << "seed " << seed << " draw " << r;
    }
}

TEST(Cell2DDivision, MissingSideWeightsCountAsZeroAndAreReported)
{
    // Cell 1 of the two squares borders cell 2 (4 sides) at position 1 and the outside
    // elsewhere; the outside weighs 0 without a message.
    CMekonData model;
    BuildTwoSquares(model);
    Cell2D& c = CellOf(model, 1);
    {
        enginetest::LogCapture log;
        model.m_Controls.m_FirstEdgeSideWeights = {0, 1};
        korvo::CrtSrand(5);
        for (int i = 0; i < 20; ++i) EXPECT_EQ(c.ChooseDivisionEdgeByWeights(), 1);
        EXPECT_EQ(log.Captured(), "");
    }
    {
        enginetest::LogCapture log;
        model.m_Controls.m_FirstEdgeSideWeights = {1};   // only triangles weighted
        EXPECT_EQ(c.ChooseDivisionEdgeByWeights(), 3);   // all weights 0: the last edge
        EXPECT_EQ(log.Captured(), "4 sided cell, No weight defined, setting to 0\n");
    }
    // An edge that does not name the cell weighs as a 0-sided neighbour, reported.
    EdgeOf(model, 2).ReplaceCell(1, 77);
    enginetest::LogCapture log;
    model.m_Controls.m_FirstEdgeSideWeights = {0, 1};
    EXPECT_EQ(c.ChooseDivisionEdgeByWeights(), 3);
    EXPECT_EQ(log.Captured(), "0 sided cell, No weight defined, setting to 0\n");
}

TEST(Cell2DDivision, FirstEdgeTowardsFewestSides)
{
    struct Case {
        std::array<int, 6> sides;
        std::set<int> drawn;   // every position drawn, and only these
    };
    const Case cases[] = {
        {{5, 6, 7, 6, 5, 7}, {0, 4}},
        {{6, 6, 6, 6, 6, 6}, {0, 1, 2, 3, 4, 5}},
        {{8, 7, 4, 7, 8, 9}, {2}},
    };
    for (const Case& c : cases) {
        Ring ring(c.sides);
        const auto counts = Histogram(31, 3000, [&] { return ring.centre->ChooseEdgeTowardsFewestSides(); });
        const int share = 3000 / static_cast<int>(c.drawn.size());
        for (int k = 0; k < 6; ++k) {
            if (c.drawn.count(k)) {
                EXPECT_GT(counts[k], share * 8 / 10) << "position " << k;
                EXPECT_LT(counts[k], share * 12 / 10) << "position " << k;
            } else {
                EXPECT_EQ(counts[k], 0) << "position " << k;
            }
        }
    }
    // Edges to the outside are no candidates while some edge has a neighbouring cell; a cell
    // with none draws among all its edges.
    CMekonData model;
    BuildTwoSquares(model);
    korvo::CrtSrand(3);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(CellOf(model, 1).ChooseEdgeTowardsFewestSides(), 1);
    CMekonData single;
    BuildHexagons(single, {{0, 0}});
    const auto counts = Histogram(8, 600, [&] { return CellOf(single, 1).ChooseEdgeTowardsFewestSides(); });
    for (int k = 0; k < 6; ++k) EXPECT_GT(counts[k], 60) << k;
}

// Kernel row 3 (six-sided cells): the candidate's offset is the plain difference of list
// positions; the mirror of candidate c about the first edge f is 2 f - c, wrapped once.
TEST(Cell2DDivision, SecondEdgeFromKernelAndMirror)
{
    struct Case {
        int first;
        int offset;                  // the only kernel column weighted (offset = column + 1)
        std::vector<double> w2;      // second-edge side weights
        std::set<int> drawn;         // all drawn, nothing else
    };
    // Side counts across positions 0..5: 5, 6, 7, 6, 5, 7.
    const Case cases[] = {
        {1, 4, {}, {5}},                  // candidate 5 (offset 4, not the wrapped 2)
        {1, 4, {0, 0, 0, 1}, {3}},        // its mirror 3 borders the only weighted (6-sided) cell
        {1, 4, {0, 0, 0, 0, 1}, {5}},     // candidate 5 borders the 7-sided cell
        {1, 1, {1}, {0, 2}},              // a single weight: the kernel's candidate stands
        {1, 1, {0, 0, 0, 0, 1}, {2}},     // mirror of 0 is 2 (7 sides)
        {1, 1, {0, 0, 1, 0, 0}, {0}},     // mirror of 2 is 0 (5 sides)
        {0, 3, {}, {3}},                  // the opposite edge mirrors onto itself
        {5, 2, {}, {3}},                  // offsets reach back only: 5 - 3 = 2
    };
    for (const Case& c : cases) {
        Ring ring({5, 6, 7, 6, 5, 7});
        auto& controls = ring.model.m_Controls;
        controls.m_KernelMatrix.assign(4, std::vector<double>(4, 0.0));
        controls.m_KernelMatrix[3][static_cast<std::size_t>(c.offset - 1)] = 1.0;
        controls.m_SecondEdgeSideWeights = c.w2;
        enginetest::LogCapture log;
        const auto counts = Histogram(77, 400, [&] { return ring.centre->ChooseSecondDivisionEdge(c.first); });
        for (int k = 0; k < 6; ++k) {
            if (c.drawn.count(k)) {
                EXPECT_GT(counts[k], 100) << "first " << c.first << " position " << k;
            } else {
                EXPECT_EQ(counts[k], 0) << "first " << c.first << " offset " << c.offset << " position " << k;
            }
        }
    }
}

TEST(Cell2DDivision, SecondEdgeWithoutKernelRowTakesTheOppositeEdge)
{
    CMekonData model;
    PrepareModel(model);
    Cell2D& nine = AddCell(model, 1, {11, 12, 13, 14, 15, 16, 17, 18, 19});
    model.m_Controls.m_KernelMatrix.assign(4, std::vector<double>(4, 1.0));   // side counts 3..6
    const std::pair<int, int> cases[] = {{6, 1}, {0, 4}, {4, 8}, {5, 0}};
    for (const auto& [first, opposite] : cases) {
        enginetest::LogCapture log;
        EXPECT_EQ(nine.ChooseSecondDivisionEdge(first), opposite) << first;
        EXPECT_EQ(log.Captured(), "9 sided cell, No kernel DMatrix defined\nChoosing edge on opposite side\n");
    }
    enginetest::LogCapture log;
    EXPECT_EQ(nine.ChooseSecondDivisionEdge(9), -1);
    EXPECT_NE(log.Captured().find("no division edge at position 9"), std::string::npos);
}

// A kernel whose rows are shorter than the offsets asked for weighs the missing entries 0 and
// says so, instead of reading past the row.
TEST(Cell2DDivision, ShortKernelRowIsReportedNotOverrun)
{
    Ring ring({5, 6, 7, 6, 5, 7});
    ring.model.m_Controls.m_KernelMatrix.assign(4, std::vector<double>(2, 1.0));
    enginetest::LogCapture log;
    const auto counts = Histogram(4, 300, [&] { return ring.centre->ChooseSecondDivisionEdge(0); });
    EXPECT_GT(counts[1], 0);
    EXPECT_GT(counts[2], 0);
    EXPECT_EQ(counts[1] + counts[2], 300);
    EXPECT_NE(log.Captured().find("KernelMatrix row for 6 sided cells has 2 entries, none for offset 3"),
              std::string::npos);
}

TEST(Cell2DDivision, SeededChoicesRepeat)
{
    Ring ring({5, 6, 7, 6, 5, 7});
    auto& controls = ring.model.m_Controls;
    controls.m_FirstEdgeSideWeights = {0.5, 1, 2, 1, 0.5};
    controls.m_SecondEdgeSideWeights = {1, 2, 3, 2, 1};
    controls.m_KernelMatrix.assign(4, std::vector<double>{0.2, 1.0, 2.0, 0.5});
    auto run = [&] {
        korvo::CrtSrand(4242);
        std::vector<int> picks;
        for (int i = 0; i < 40; ++i) {
            const int first = ring.centre->ChooseDivisionEdgeByWeights();
            picks.push_back(first);
            picks.push_back(ring.centre->ChooseSecondDivisionEdge(first));
            picks.push_back(ring.centre->ChooseEdgeTowardsFewestSides());
        }
        return picks;
    };
    const std::vector<int> once = run();
    EXPECT_EQ(run(), once);
    EXPECT_GT(std::set<int>(once.begin(), once.end()).size(), 3u);
}
