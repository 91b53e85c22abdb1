#include "conversion/EdgeAngleProfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"

namespace {

// Edges given by their end points and values; each edge has nodes of its own.
struct Model {
    CMekonData m;
    Model() { m.m_Dimension = 1; }
    void Edge(double x1, double y1, double x2, double y2, double value, int desc = -1, double divisor = 1.0) {
        const int n = static_cast<int>(m.m_Nodes.size());
        m.AddNodeXYZ(n + 1, x1, y1, 0);
        m.AddNodeXYZ(n + 2, x2, y2, 0);
        const int id = static_cast<int>(m.m_Edges.size()) + 1;
        m.AddEdge(0, id, n + 1, n + 2);
        auto& e = static_cast<CSEdge2DA&>(*m.FindEdge(id));
        e.m_Special1 = value;
        e.m_Desc = desc;
        e.m_Special1Divisor = divisor;
    }
};

TEST(EdgeAngleProfile, KeysBySignedWholeDegreesAndMapsByDesc) {
    Model model;
    model.Edge(1, 0, 3, 0, 4.0);                        // midpoint on the axis ahead: 0
    model.Edge(-1, 0, -3, 0, 6.0, -1, 2.0);             // on the axis behind: 180, 6 / 2
    model.Edge(-1, 1, 1, -1, 7.0);                      // midpoint at the centre: 90
    model.Edge(0, 2, 0, 4, 8.0, 10000003);              // a quarter turn to the left: 90, outside
    model.Edge(0, -2, 0, -4, 9.0, 10000002);            // to the right: -90, large cell
    model.Edge(10, 0.05, 10, 0.1, 1.0);                 // 0.43 degrees: 0, shares the key
    EdgeAngleProfile p;
    EXPECT_EQ(1, p.Build(&model.m, 1, 0, 0, 0));
    EXPECT_EQ(p.m_inner, (std::map<int, double>{{0, 2.5}, {90, 7.0}, {180, 3.0}}));
    EXPECT_EQ(p.m_outside, (std::map<int, double>{{90, 8.0}}));
    EXPECT_EQ(p.m_largeCell, (std::map<int, double>{{-90, 9.0}}));
    // Nearest lookups; the smaller key wins a tie, an empty map gives 0.
    EXPECT_DOUBLE_EQ(7.0, p.NearestInner(100));
    EXPECT_DOUBLE_EQ(2.5, p.NearestInner(45));
    EXPECT_DOUBLE_EQ(9.0, p.NearestLargeCell(170));
    EXPECT_DOUBLE_EQ(0.0, EdgeAngleProfile::Nearest({}, 3));
}

TEST(EdgeAngleProfile, LeftRightComparison) {
    const struct {
        const char* name;
        double left, right, expected;
    } cases[] = {
        {"a mirror-symmetric model compares as 0", 5.0, 5.0, 0.0},
        // Reference 3 (the negative side), its mirror 5: sqrt(4) / sqrt(9).
        {"a lopsided model", 5.0, 3.0, 2.0 / 3.0},
    };
    for (const auto& c : cases) {
        Model model;
        model.Edge(-3, 0, -1, 2, c.left);
        model.Edge(3, 0, 1, 2, c.right);
        model.Edge(-1, -2, 1, -2, 1.0);   // on the axis: no pair of its own
        // Axis upwards (the rounded pi of the command's direction for 90 degrees).
        const double r = 3.14159265359 / 2;
        const EdgeAngleComparison result = CompareLeftRight({&model.m}, std::cos(r), std::sin(r));
        EXPECT_NEAR(c.expected, result.ratio, 1e-9) << c.name;
        EXPECT_EQ(1, result.compared) << c.name;
    }
}

TEST(EdgeAngleProfile, NothingComparedHasNoRatio) {
    CMekonData empty;
    EXPECT_EQ(0, CompareLeftRight({&empty}, 0, 1).compared);
    EXPECT_TRUE(std::isnan(CompareLeftRight({&empty}, 0, 1).ratio));
    EXPECT_EQ(0, CompareMesh1Mesh2({&empty}, {&empty}, 0, 1).compared);
}

TEST(EdgeAngleProfile, SeriesComparison) {
    Model a, same, other;
    for (Model* m : {&a, &same}) {
        m->Edge(1, 0, 3, 0, 4.0);
        m->Edge(-1, 0, -3, 0, 2.0);
    }
    other.Edge(1, 0, 3, 0, 4.0, 10000003);   // its only edge in another map
    EXPECT_NEAR(0.0, CompareMesh1Mesh2({&a.m}, {&same.m}, 1, 0).ratio, 1e-12);
    // The second model's inner map is empty: the whole of the first counts as difference.
    const EdgeAngleComparison r = CompareMesh1Mesh2({&a.m}, {&other.m}, 1, 0);
    EXPECT_EQ(2, r.compared);
    EXPECT_NEAR(1.0, r.ratio, 1e-12);
}

}  // namespace
