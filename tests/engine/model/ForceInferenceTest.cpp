#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/EdgeFitRecord.h"
#include "engine/model/EdgeGroup.h"
#include "engine/model/EquilibraOptions.h"
#include "engine/model/JunctionSolve.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "engine/model/TripleJunction.h"
#include "tests/engine/ForceInferenceFixtures.h"
#include "tests/engine/ModelTestSupport.h"

namespace {

const double kPi = 3.14159265358979323846;

Vector2 AtAngle(double degrees) { return {std::cos(degrees * kPi / 180.0), std::sin(degrees * kPi / 180.0)}; }

TripleJunction WithTangents(Vector2 a, Vector2 b, Vector2 c)
{
    TripleJunction j;
    j.t[0] = a;
    j.t[1] = b;
    j.t[2] = c;
    return j;
}

// The log lines written while `f` runs.
template <class F>
std::vector<std::string> LogOf(F f)
{
    static std::vector<std::string>* sink = nullptr;
    std::vector<std::string> lines;
    sink = &lines;
    MessageLog::Instance()->SetCallback([](std::string m, std::int32_t) { sink->push_back(std::move(m)); }, 0);
    f();
    MessageLog::Instance()->SetCallback(nullptr, 0);
    return lines;
}

TEST(JunctionSolve, LocalSolveFixesTheFirstTensionAndBalancesTheOtherTwo)
{
    struct Case {
        const char* what;
        TripleJunction junction;
        bool accepted;
        double L[3];
    };
    const double r = 1.0 / std::sqrt(2.0);
    const Case cases[] = {
        {"symmetric, 120 degrees apart", WithTangents(AtAngle(0), AtAngle(120), AtAngle(240)), true, {1, 1, 1}},
        // (1, 0), (0, 1), (-1, -1)/sqrt 2 balance with 1 : 1 : sqrt 2, mean (2 + sqrt 2) / 3.
        {"right angle and its bisector", WithTangents({1, 0}, {0, 1}, {-r, -r}), true,
         {3 / (2 + std::sqrt(2.0)), 3 / (2 + std::sqrt(2.0)), 3 * std::sqrt(2.0) / (2 + std::sqrt(2.0))}},
        // The third tangent lies between the first two: it cannot pull against them.
        {"a negative tension", WithTangents({1, 0}, {0, 1}, {r, r}), false, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        TripleJunction j = c.junction;
        EXPECT_EQ(SolveJunctionLocally(j, 10.0), c.accepted) << c.what;
        if (c.accepted)
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(j.L[k], c.L[k], 1e-12) << c.what << " L" << k + 1;
        else
            EXPECT_TRUE(j.L[0] < 0 || j.L[1] < 0 || j.L[2] < 0) << c.what << ": the L values are still written";
    }

    // Parallel second and third tangents: singular, nothing written.
    TripleJunction parallel = WithTangents({1, 0}, {0, 1}, {0, 1});
    parallel.L[0] = parallel.L[1] = parallel.L[2] = 7.0;
    EXPECT_FALSE(SolveJunctionLocally(parallel, 10.0));
    for (double l : parallel.L) EXPECT_EQ(l, 7.0);
}

TEST(JunctionSolve, ExpectedAnglesCloseTheTensionTriangleAndMeasureTheTangents)
{
    TripleJunction j = WithTangents(AtAngle(0), AtAngle(120), AtAngle(240));
    j.T[0] = j.T[1] = j.T[2] = 3.0;
    ExpectedJunctionAngles(j);
    EXPECT_NEAR(j.m_Theta12, 120.0, 1e-9);
    EXPECT_NEAR(j.m_Theta13, 120.0, 1e-9);
    EXPECT_NEAR(j.m_Theta23, 120.0, 1e-9);
    EXPECT_NEAR(JunctionAngleError(j), 0.0, 1e-6);

    // 1 : 1 : sqrt 2 asks for 90, 135, 135 degrees; tangents at 120 each are off by
    // 30, 15, 15 degrees: RMS sqrt((900 + 225 + 225) / 3).
    j.T[0] = 1.0;
    j.T[1] = 1.0;
    j.T[2] = std::sqrt(2.0);
    ExpectedJunctionAngles(j);
    EXPECT_NEAR(j.m_Theta12, 90.0, 1e-9);
    EXPECT_NEAR(j.m_Theta13, 135.0, 1e-9);
    EXPECT_NEAR(JunctionAngleError(j), std::sqrt(1350.0 / 3.0), 1e-6);
    EXPECT_NEAR(j.m_AngleError, std::sqrt(1350.0 / 3.0), 1e-6);   // stored as well

    // Tensions that cannot close a triangle have no angles.
    j.T[2] = 5.0;
    ExpectedJunctionAngles(j);
    EXPECT_TRUE(std::isnan(j.m_Theta12));
}

TEST(JunctionSolve, ConditionNumbersSkipTheSmallestSingularValuesAsAsked)
{
    // Diagonal 8, 4, 2, 1 in a 5 x 4 matrix: singular values 8, 4, 2, 1.
    Matrix a(5, 4);
    a(0, 0) = 1;
    a(1, 1) = 8;
    a(2, 2) = 2;
    a(3, 3) = 4;
    struct Case {
        unsigned k;
        double expected;
    };
    for (const Case& c : {Case{0, 8.0}, Case{1, 4.0}, Case{2, 2.0}}) {
        unsigned k = c.k;
        const auto lines = LogOf([&] { EXPECT_NEAR(ConditionNumber(a, k), c.expected, 1e-12) << "k = " << c.k; });
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "Singlular Values: 8.000000, 4.000000, ... 4.000000, 2.000000, 1.000000\n");
    }
}

// Small systems have a condition number of what they hold: fewer rows than columns leave a 0
// for each column more (infinite condition), two values are both logged, and k not below the
// count leaves none to divide by (not a number, said by the caller), without an error.
TEST(JunctionSolve, ConditionNumbersOfSmallSystems)
{
    Matrix wide(1, 2);   // one interface between two cells: +1, -1
    wide(0, 0) = 1;
    wide(0, 1) = -1;
    Matrix two(2, 2);    // singular values 3 and 1.5
    two(0, 0) = 3;
    two(1, 1) = 1.5;
    const struct {
        const char* name;
        Matrix a;
        unsigned k;
        double expected;   // NaN: none
        const char* line;
    } cases[] = {
        {"wide, k 0", wide, 0, INFINITY, "Singlular Values: 1.414214, 0.000000\n"},
        {"wide, k 1", wide, 1, 1.0, "Singlular Values: 1.414214, 0.000000\n"},
        {"two values, k 0", two, 0, 2.0, "Singlular Values: 3.000000, 1.500000\n"},
        {"two values, k 2", two, 2, NAN, "Singlular Values: 3.000000, 1.500000\n"},
        {"three values, k 3", Matrix(3, 3, 1.0), 3, NAN, nullptr},
        {"zero matrix", Matrix(3, 3, 0.0), 0, INFINITY, nullptr},
        {"empty", Matrix(), 0, NAN, "Singlular Values: none\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned k = c.k;
        double value = 0.0;
        const auto lines = LogOf([&] { value = ConditionNumber(c.a, k); });
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(value)) << value;
        else
            EXPECT_DOUBLE_EQ(value, c.expected);
        ASSERT_EQ(lines.size(), 1u);
        if (c.line) EXPECT_EQ(lines[0], c.line);
    }
}

// A singular system (a chain of four cells, each pressure against its neighbours: the constant
// vector is its null vector) has a smallest singular value of rounding noise, about 1e-17,
// whose ratio to the largest (6.5e16 for the scale 0.1, so numpy's cond) changed from run to
// run. Below the rank tolerance (largest x size x machine epsilon, where numpy's matrix_rank
// finds rank 3 of 4) it is 0 and the number infinite; with that value set aside (k = 1) the
// ratio of the rest is as numpy's singular values give it.
TEST(JunctionSolve, ASingularSystemHasAnInfiniteConditionNumberNotRoundingNoise)
{
    const struct {
        double scale;
        double restRatio;   // s[0] / s[2] by numpy
    } cases[] = {{0.1, 5.828427124746188}, {0.3, 5.828427124746188}, {1.0 / 3.0, 5.828427124746188}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        Matrix a(4, 4);
        const double chain[4][4] = {{1, -1, 0, 0}, {-1, 2, -1, 0}, {0, -1, 2, -1}, {0, 0, -1, 1}};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) a(i, j) = c.scale * chain[i][j];
        unsigned k = 0;
        double value = 0.0;
        LogOf([&] { value = ConditionNumber(a, k); });
        EXPECT_TRUE(std::isinf(value)) << value;
        k = 1;
        LogOf([&] { value = ConditionNumber(a, k); });
        EXPECT_NEAR(value, c.restRatio, 1e-9);
    }
}

TEST(JunctionSolve, StandardErrorsComeFromThePseudoinverseDiagonal)
{
    Matrix n(2, 2);
    n(0, 0) = 4;
    n(1, 1) = 0.25;
    std::vector<double> errors = {99};
    ComputeStandardErrors(n, 2.0, errors);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NEAR(errors[0], std::sqrt(2.0 / 4), 1e-12);
    EXPECT_NEAR(errors[1], std::sqrt(2.0 * 4), 1e-12);

    matrixT<double> source(2, 3);
    source(1, 2) = 5.0;
    Matrix copy(7, 7, 1.0);
    CopyToMatrix(source, copy);
    EXPECT_EQ(copy.rows(), 2);
    EXPECT_EQ(copy.cols(), 3);
    EXPECT_EQ(copy(1, 2), 5.0);
    EXPECT_EQ(copy(0, 0), 0.0);
}

TEST(JunctionSolve, LogRatiosRecoverTheRatiosOfConsistentJunctions)
{
    // Two junctions sharing interface 20, local tensions in the ratios 1 : 2 : 3 and 2 : 4 : 1.
    TripleJunction a, b;
    a.e[0] = 10, a.e[1] = 20, a.e[2] = 30;
    a.L[0] = 1, a.L[1] = 2, a.L[2] = 3;
    b.e[0] = 20, b.e[1] = 40, b.e[2] = 50;
    b.L[0] = 2, b.L[1] = 4, b.L[2] = 1;
    const std::map<std::int64_t, int> columns = {{10, 0}, {20, 1}, {30, 2}, {40, 3}, {50, 4}};
    matrixT<double> x;
    SolveLogRatios({a, b}, columns, x);
    ASSERT_EQ(x.Rows(), 5u);
    const double expected[] = {1, 2, 3, 4, 1};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(x(static_cast<std::size_t>(i), 0), expected[i], 1e-9) << i;
}

TEST(InterfaceFit, LinesWinForCollinearPointsAndCirclesForArcs)
{
    const Vector2 collinear[] = {{0, 0}, {1, 1}, {2, 2}};
    Circle2 circle;
    Line2 line;
    EXPECT_TRUE(FitCircleAndLine(3, collinear, circle, line));
    EXPECT_NEAR(std::fabs(line.Direction.Dot(Vector2(1, 1) * (1 / std::sqrt(2.0)))), 1.0, 1e-12);

    std::vector<Vector2> arc;
    for (int k = 0; k <= 6; ++k) arc.push_back(Vector2(3, 4) + AtAngle(10.0 * k) * 5.0);
    EXPECT_FALSE(FitCircleAndLine(static_cast<int>(arc.size()), arc.data(), circle, line));
    EXPECT_NEAR(circle.Radius, 5.0, 1e-6);
    EXPECT_NEAR(circle.Center.x, 3.0, 1e-6);
    EXPECT_NEAR(circle.Center.y, 4.0, 1e-6);
}

TEST(InterfaceFit, FitEdgesDescribesEachInterfaceAndItsEdgeGroup)
{
    CMekonData m;
    inferencetest::BuildThreeCellJunction(m);
    std::map<std::int64_t, EdgeFitRecord> records;
    EXPECT_EQ(m.FitEdges(records, 5, false), 1);
    ASSERT_EQ(records.size(), 6u);

    // Interface 1 is the single edge 1-3 between cells 3 and 1: two nodes, both junctions,
    // straight, its chord the edge's length; its end at node 3 is on the tissue boundary.
    const EdgeFitRecord& r = records.at(1);
    EXPECT_EQ(r.m_Edges, std::vector<int>{1});
    EXPECT_EQ(r.m_Nodes, (std::vector<int>{1, 3}));
    EXPECT_EQ(r.m_JunctionEnds, (std::vector<int>{1, 3}));
    EXPECT_FALSE(r.m_IsCircle);
    EXPECT_NEAR(r.m_ChordLength, 1.0, 1e-12);
    EXPECT_TRUE(r.m_Outside);
    EXPECT_EQ(r.m_TypeName, "Normal-Normal");
    EXPECT_EQ(records.at(4).m_TypeName, "Medium-Normal");
    ASSERT_EQ(r.m_EndLines.size(), 2u);
    EXPECT_FALSE(r.m_EndCurved[0]);

    const EdgeGroup& g = *m.m_EdgeGroups.find(1)->second;
    EXPECT_FALSE(g.m_Circle);
    EXPECT_EQ(g.m_Value, 0.0);
    EXPECT_NEAR(std::fabs(g.m_LineDirection.x), 1.0, 1e-12);

    // Keyed by cell pair: the same six interfaces under keys smaller * 1000 + larger.
    std::map<std::int64_t, EdgeFitRecord> byPair;
    m.FitEdges(byPair, 5, true);
    EXPECT_EQ(byPair.count(1003), 1u);
    EXPECT_EQ(byPair.count(1), 1u);   // cell 1 against the outside
}

TEST(InterfaceFit, JunctionListGivesImagePositionsAndDirections)
{
    CMekonData m;
    inferencetest::BuildThreeCellJunction(m);
    std::vector<TripleJunction> list(3);
    m.BuildTripleJunctions(list, 5);
    ASSERT_EQ(list.size(), 4u);   // the centre and the three boundary corners
    const TripleJunction& centre = list[0];
    EXPECT_EQ(centre.m_NodeID, 1);
    EXPECT_EQ(centre.e[0], 1003);   // edge 1: cells 3 | 1
    // Edge 1 leaves along (1, 0), edge 2 along (0, 1): y negated for the image.
    EXPECT_NEAR(centre.t[0].x, 1.0, 1e-12);
    EXPECT_NEAR(centre.t[1].y, -1.0, 1e-12);
    EXPECT_NEAR(centre.d[1].y, -1.0, 1e-12);
    EXPECT_NEAR(centre.f[1].y, -1.0, 1e-12);
    EXPECT_NEAR(list[1].y, -1.0, 1e-12);   // node 2 at (0, 1)

    double distance = 0.0;
    EXPECT_EQ(FindNearestJunction(0.9, -0.1, distance, list, {}), 2);   // node 3 at (1, 0)
    EXPECT_EQ(FindNearestJunction(0.9, -0.1, distance, list, {2}), 0);
    EXPECT_EQ(FindNearestJunction(0.0, 0.0, distance, {}, {}), -1);
    EXPECT_EQ(distance, 1e10);
    // Equal distances keep the lower index.
    EXPECT_EQ(FindNearestJunction(0.5, -0.5, distance, list, {0}), 1);
}

TEST(InterfaceStatistics, MedianAngleErrorIsZeroWhereTheTensionsMatchTheShape)
{
    // Most junctions of a large regular honeycomb are interior, at 120 degrees: the median
    // is theirs.
    CMekonData m;
    inferencetest::BuildRegularHoneycomb(m, 8, 8);
    inferencetest::SetUniformTonus(m, 1.0);
    EXPECT_NEAR(m.GetMedianJunctionAngleError(), 0.0, 1e-6);

    // Equal tonus on the right-angled junction and its corners: the shape disagrees.
    CMekonData three;
    inferencetest::BuildThreeCellJunction(three);
    inferencetest::SetUniformTonus(three, 1.0);
    EXPECT_GT(three.GetMedianJunctionAngleError(), 10.0);

    // No junction at all: a defined value and a log line.
    CMekonData empty;
    cell2dtest::BuildTwoSquares(empty);
    double median = -1.0;
    const auto lines = LogOf([&] { median = empty.GetMedianJunctionAngleError(); });
    EXPECT_EQ(median, 0.0);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("median junction angle error is 0"), std::string::npos);
}

TEST(InterfaceStatistics, CurvatureSumsFillOnlyTheNamedTypePairs)
{
    CMekonData m;
    inferencetest::BuildThreeCellJunction(m);
    inferencetest::SetUniformTonus(m, 1.0);
    std::map<std::string, double> sums;
    std::map<std::string, int> counts;
    EXPECT_EQ(m.SumCurvaturesByTypePair(sums, counts), 1);
    // The control lists Medium and Normal: three pairs, all interfaces straight.
    EXPECT_EQ(sums, (std::map<std::string, double>{{"Medium-Medium", 0}, {"Medium-Normal", 0}, {"Normal-Normal", 0}}));
    EXPECT_EQ(counts, (std::map<std::string, int>{{"Medium-Medium", 0}, {"Medium-Normal", 3}, {"Normal-Normal", 3}}));

    // A curved interface adds average cell radius / radius; absent names stay absent.
    // Bend the boundary edge 3-2 of cell 1 through a new node on the unit circle.
    m.SplitEdge(4, Vector3(std::sqrt(0.5), std::sqrt(0.5), 0.0));
    m.RebuildNodeEdgeLookup();
    m.NumberEdgeGroupsByCellPair();
    std::map<std::string, double> onlyOne = {{"Medium-Normal", 10.0}};
    std::map<std::string, int> none;
    m.AccumulateInterfaceCurvature(onlyOne, none);
    EXPECT_TRUE(none.empty());
    ASSERT_EQ(onlyOne.size(), 1u);
    EXPECT_GT(onlyOne["Medium-Normal"], 10.0);
}

}  // namespace
