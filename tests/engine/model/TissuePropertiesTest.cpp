#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/elements/Cell.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/Quad.h"
#include "engine/elements/Tri.h"
#include "engine/elements/Truss.h"
#include "engine/io/NodePolygonImport.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "platform/CrtRandom.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"

namespace {

using cell2dtest::CellOf;
using cell2dtest::EdgeOf;

std::map<int, double> TonusFactors(const CMekonData& m)
{
    std::map<int, double> out;
    for (const auto& [id, e] : m.m_Edges) out[id] = static_cast<const CSEdge2DA&>(*e).m_TonusAdjustFactor;
    return out;
}

TEST(TissueProperties, OneSeedGivesTheSameFactors)
{
    for (bool logNormal : {false, true}) {
        CMekonData a, b;
        cell2dtest::BuildHoneycomb(a, 5, 5);
        cell2dtest::BuildHoneycomb(b, 5, 5);
        a.RandomizeEdgeTonus(7, 1.0, 0.3, logNormal);
        b.RandomizeEdgeTonus(7, 1.0, 0.3, logNormal);
        EXPECT_EQ(TonusFactors(a), TonusFactors(b));
        a.RandomizeCellViscosity(11, 2.0, 0.5, logNormal);
        b.RandomizeCellViscosity(11, 2.0, 0.5, logNormal);
        for (const auto& [id, e] : a.m_Elements)
            EXPECT_EQ(CellOf(a, id).m_ViscosityAdjustFactor, CellOf(b, id).m_ViscosityAdjustFactor) << id;

        double sum = 0.0, minimum = 1e300;
        for (const auto& [id, f] : TonusFactors(a)) {
            sum += f;
            minimum = std::min(minimum, f);
        }
        const double mean = sum / static_cast<double>(a.m_Edges.size());
        EXPECT_NEAR(mean, 1.0, 0.1);
        EXPECT_NE(TonusFactors(a).at(1), TonusFactors(a).at(2));
        if (logNormal) EXPECT_GT(minimum, 0.0);   // a log-normal factor never turns a tension round
    }
}

// The factors are the draws of the seeded normal generator, the seed taken as its 32 bits with
// a zero upper half (a negative seed is its 32-bit pattern, not its 64-bit sign extension); the
// values were computed apart from the program.
TEST(TissueProperties, FactorsAreTheDrawsOfTheSeedsThirtyTwoBits)
{
    struct Case {
        int seed;
        double first[3];   // factors of edges 1, 2 and 3 at mean 1 and deviation 0.3
    };
    const Case cases[] = {
        {7, {1.0951580742041713, 1.0432911961948463, 1.2076460061459682}},
        {-3, {1.121793560719933, 1.7013035894135542, 0.71346086034593936}},              // as 4294967293
        {-2147483647 - 1, {0.77895635405595909, 1.0788960786263453, 1.3155186859855115}},   // as 2147483648
    };
    for (const Case& c : cases) {
        CMekonData model;
        cell2dtest::BuildHoneycomb(model, 2, 2);
        model.RandomizeEdgeTonus(c.seed, 1.0, 0.3, false);
        const auto factors = TonusFactors(model);
        for (int id = 1; id <= 3; ++id)
            EXPECT_NEAR(factors.at(id), c.first[id - 1], 1e-14) << "seed " << c.seed << ", edge " << id;
    }
}

// Without spread each factor is multiplied by exactly the mean.
TEST(TissueProperties, ZeroDeviationMultipliesByTheMean)
{
    for (bool logNormal : {false, true}) {
        CMekonData model;
        cell2dtest::BuildHexRing(model);
        int k = 0;
        for (auto& [id, e] : model.m_Edges) static_cast<CSEdge2DA&>(*e).m_TonusAdjustFactor = 0.1 * ++k;
        const auto before = TonusFactors(model);
        model.RandomizeEdgeTonus(3, 1.7, 0.0, logNormal);
        for (const auto& [id, f] : TonusFactors(model)) EXPECT_EQ(f, before.at(id) * 1.7) << id << " " << logNormal;
        model.RandomizeCellViscosity(3, 0.3, 0.0, logNormal);
        for (const auto& [id, e] : model.m_Elements) EXPECT_EQ(CellOf(model, id).m_ViscosityAdjustFactor, 0.3);
    }
}

TEST(TissueProperties, TonusScaledNearADirection)
{
    CMekonData model;
    model.m_Dimension = 1;
    const double tilt = 10.0 * 3.14159265359 / 180.0;
    const double ends[4][2] = {{0, 1}, {std::sin(tilt), std::cos(tilt)}, {1, 1}, {1, 0}};   // 0, 10, 45, 90 degrees off y
    for (int k = 0; k < 4; ++k) {
        model.AddNodeXYZ(2 * k + 1, 0, 0, 0);
        model.AddNodeXYZ(2 * k + 2, ends[k][0], ends[k][1], 0);
        cell2dtest::AddEdge(model, k + 1, 2 * k + 1, 2 * k + 2, 10000001, 10000001);
    }
    // The edge tilted by 10 degrees is taken when the limit is its own measured angle.
    const double theta = 90.0 * 3.14159265359 / 180.0;
    const double limit = EdgeOf(model, 2).GetAngleToDirection(Vector2(std::cos(theta), std::sin(theta)));
    EXPECT_NEAR(limit, 10.0, 1e-9);
    model.ScaleTonusNearDirection(3.0, 90.0, limit);
    EXPECT_EQ(TonusFactors(model), (std::map<int, double>{{1, 3.0}, {2, 3.0}, {3, 1.0}, {4, 1.0}}));
    model.ScaleTonusNearDirection(0.5, 0.0, 46.0);   // along x: the horizontal edge, and 45 degrees
    EXPECT_EQ(TonusFactors(model).at(3), 0.5);
    EXPECT_EQ(TonusFactors(model).at(4), 0.5);
    EXPECT_EQ(TonusFactors(model).at(1), 3.0);
}

// The three cell types of the weighted draws, each with a colour of one full channel.
const std::string names[3] = {"Ecto", "Meso", "Endo"};
const int colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

TEST(TissueProperties, CellTypesDrawnByWeight)
{
    struct Case { double weights[3]; int only; };
    const Case cases[] = {{{1, 0, 0}, 0}, {{0, 0, 2}, 2}, {{0, 5, 0}, 1}};
    for (const auto& c : cases) {
        CMekonData model;
        cell2dtest::BuildHoneycomb(model, 4, 4);
        EXPECT_EQ(model.AssignRandomCellTypes(c.weights, names, colours), 1);
        for (const auto& [id, e] : model.m_Elements) {
            EXPECT_EQ(CellOf(model, id).m_CellType, names[c.only]) << id;
            EXPECT_EQ(e->m_Color[c.only], 255);
        }
    }
    CMekonData model;
    cell2dtest::BuildHoneycomb(model, 6, 6);
    const double even[3] = {1, 1, 1};
    model.AssignRandomCellTypes(even, names, colours);
    std::map<std::string, int> count;
    for (const auto& [id, e] : model.m_Elements) ++count[CellOf(model, id).m_CellType];
    EXPECT_EQ(count.size(), 3u);
}

// A cell type of weight 0 is never drawn, also when the draw lands on the very top of the
// range (one draw in 32768): the weighted choice then falls to the last index, here a type the
// user gave no share. Seed 30091 makes the first draw that top value; every cell takes the one
// type that has a weight.
TEST(TissueProperties, ATypeOfWeightZeroIsNotDrawnAtTheTopOfTheRange)
{
    struct Case { double weights[3]; int last; };
    const Case cases[] = {{{1, 0, 0}, 0}, {{0, 5, 0}, 1}, {{2, 3, 0}, 1}};
    for (const auto& c : cases) {
        CMekonData model;
        cell2dtest::BuildHoneycomb(model, 4, 4);
        korvo::CrtSrand(30091);
        model.AssignRandomCellTypes(c.weights, names, colours);
        // The top of the range belongs to the last type that has a weight.
        EXPECT_EQ(CellOf(model, model.m_Elements.begin()->first).m_CellType, names[c.last]);
        for (const auto& [id, e] : model.m_Elements)
            for (int k = 0; k < 3; ++k)
                if (CellOf(model, id).m_CellType == names[k]) EXPECT_GT(c.weights[k], 0.0) << "cell " << id;
    }
}

TEST(TissueProperties, JitterMovesCurrentPositionsOnly)
{
    CMekonData model;
    cell2dtest::BuildHexRing(model);
    std::map<int, Vector2> before;
    for (const auto& [id, n] : model.m_Nodes) before[id] = n->GetXY();
    model.JitterNodes(0.25);
    int moved = 0;
    for (const auto& [id, n] : model.m_Nodes) {
        EXPECT_LE(std::fabs(n->m_Current[0] - before[id].x), 0.25);
        EXPECT_LE(std::fabs(n->m_Current[1] - before[id].y), 0.25);
        EXPECT_EQ(n->m_Initial[0], before[id].x);
        EXPECT_EQ(n->m_Initial[1], before[id].y);
        moved += n->GetXY() != before[id];
    }
    EXPECT_GT(moved, 20);
}

TEST(TissueProperties, ThicknessOfCellsQuadsAndTrianglesOnly)
{
    CMekonData model;
    cell2dtest::BuildTwoSquares(model);
    model.AddElement(2, 10);
    model.AddElement(1, 11);
    model.AddElement(0, 12);
    model.AddElement(3, 13);   // a node-based Cell
    auto& truss = static_cast<Truss&>(*model.FindElement(12));
    const auto trussBefore = enginetest::RecordText(truss);
    EXPECT_EQ(model.SetElementThickness(0.4), 5);
    EXPECT_EQ(CellOf(model, 1).m_Thickness, 0.4);
    EXPECT_EQ(CellOf(model, 2).m_Thickness, 0.4);
    EXPECT_EQ(static_cast<Quad&>(*model.FindElement(10)).m_Thickness, 0.4);
    EXPECT_EQ(static_cast<Tri&>(*model.FindElement(11)).m_Thickness, 0.4);
    EXPECT_EQ(static_cast<Cell&>(*model.FindElement(13)).m_Thickness, 0.4);
    EXPECT_EQ(enginetest::RecordText(truss), trussBefore);
}

TEST(TissueProperties, NearVerticalEdgesTakeOneLength)
{
    CMekonData model;
    cell2dtest::BuildTwoSquares(model);   // edges 2 and 4 vertical, 1 and 3 horizontal
    model.SetVerticalEdgeLengths(3.0, 5.0);
    EXPECT_NEAR(EdgeOf(model, 2).GetLength(), 3.0, 1e-12);
    EXPECT_NEAR(EdgeOf(model, 4).GetLength(), 3.0, 1e-12);
    EXPECT_NEAR(EdgeOf(model, 2).GetMidPoint(false).y, 0.5, 1e-12);
    EXPECT_EQ(EdgeOf(model, 1).GetLength(), 1.0);
    EXPECT_EQ(EdgeOf(model, 3).GetLength(), 1.0);
}

// A cross-section: cells A, B and D of widths 1, 2 and 3 stand on the inner cell C.
//   7 -- 8 ------ 9 ----------- 10
//   |  A |   B    |      D       |       y 1..2
//   3 -- 4 ------ 5 ----------- 6
//   |             C              |       y 0..1
//   1 ------------------------- 2
// Marked towards C, A's basal side is 1 long and its apical sides (top and left) 2, so its
// radial value is 1.5; B's 2 (2 and 2); D's 3.5 (3, and 4 with its right side). The lateral
// edges A|B and B|D get 1.75 and 2.75, divided by the smaller: 1 and 11/7.
TEST(TissueProperties, RadialDivisionFactorOfACrossSection)
{
    enginetest::TempDir dir;
    enginetest::WriteAll(dir / "n.txt", "0 0  6 0  0 1  1 1  3 1  6 1  0 2  1 2  3 2  6 2\n");
    enginetest::WriteAll(dir / "p.txt", "1 2 6 5 4 3\n3 4 8 7\n4 5 9 8\n5 6 10 9\n");
    CMekonData model;
    ASSERT_EQ(ReadNodeListFile((dir / "n.txt").string(), model), 1);
    ASSERT_EQ(BuildCellModelFromPolygons(model, (dir / "p.txt").string(), 0.0), 1);
    const int C = 1, A = 2, B = 3, D = 4;

    EXPECT_EQ(model.MarkEdgesTowardsCell(C), 1);
    const int ab = model.FindEdgeBetweenNodes(4, 8), bd = model.FindEdgeBetweenNodes(5, 9);
    const int aTop = model.FindEdgeBetweenNodes(7, 8), aBottom = model.FindEdgeBetweenNodes(3, 4);
    const int dRight = model.FindEdgeBetweenNodes(6, 10);
    EXPECT_EQ(EdgeOf(model, aBottom).m_Desc, CSEdge2DA::kBasal);
    EXPECT_EQ(EdgeOf(model, aTop).m_Desc, CSEdge2DA::kApical);
    EXPECT_EQ(EdgeOf(model, dRight).m_Desc, CSEdge2DA::kApical);
    EXPECT_EQ(EdgeOf(model, ab).m_Desc, -1);

    EXPECT_EQ(model.ApplyRadialDivisionFactor(), 1);
    EXPECT_DOUBLE_EQ(CellOf(model, A).m_MeanSideLength, 1500.0);
    EXPECT_DOUBLE_EQ(CellOf(model, B).m_MeanSideLength, 2000.0);
    EXPECT_DOUBLE_EQ(CellOf(model, D).m_MeanSideLength, 3500.0);
    EXPECT_DOUBLE_EQ(EdgeOf(model, ab).m_Special1Divisor, 1.0);
    EXPECT_DOUBLE_EQ(EdgeOf(model, bd).m_Special1Divisor, 11.0 / 7.0);
    EXPECT_EQ(EdgeOf(model, aTop).m_Special1Divisor, 1.0);   // marked edges keep theirs
}

TEST(TissueProperties, RadialDivisionWithoutLateralEdgesChangesNothing)
{
    CMekonData model;
    cell2dtest::BuildTwoSquares(model);
    model.ApplyRadialDivisionFactor();
    for (const auto& [id, e] : model.m_Edges) EXPECT_EQ(EdgeOf(model, id).m_Special1Divisor, 1.0) << id;
}

}  // namespace
