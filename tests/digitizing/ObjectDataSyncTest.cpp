/*
 * Checks that a mesh can take over the structure of a template mesh, and that points along a chain
 * end up evenly spaced. The sync tests build both meshes by hand, call SyncToObjectData on the
 * mesh to be changed with the template as its argument, and read the result from the public
 * fields; 1 means done and -1 means stopped. The spacing tests go from interpolation on a straight
 * line to spline chains, then to the curve sampling itself. The cases share no state.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MeshFixtures.h"
#include "digitizing/ChainSpline.h"
#include "digitizing/objectdata.h"
#include "platform/Prompts.h"
#include "platform/geometry/CurveSampling.h"

namespace {

// A triangle with base 10 and height 8, so the area0 of 40 is its area 10 * 8 / 2. The home marks
// 5, 6 and 0 differ, which lets a test see that each point got its own.
objectdata Template123() {
    objectdata t;
    PutPoint(t, 1, 0, 0, 5);
    PutPoint(t, 2, 10, 0, 6);
    PutPoint(t, 3, 5, 8, 0);
    PutPolygon(t, 4, {1, 2, 3}).area0 = 40.0;
    // The edges come from the polygons, so the polygon has to be in place first; one triangle
    // gives three edges.
    t.AddAllPolygonEdges();
    t.m_structureGrid.Null(1, 3);
    t.m_structureGrid(0, 2) = 3;
    t.m_multiEdges[2] = MultiEdge{2, {1, 2}};
    return t;
}

}  // namespace

TEST(MeshSync, CopiesStructureAndMissingPointsKeepsPositions) {
    const objectdata t = Template123();
    objectdata mesh;
    PutPoint(mesh, 1, 1, 1);
    PutPoint(mesh, 2, 12, 2);
    // Neither mesh has points 10 to 13; the triplet only has to survive the sync.
    mesh.m_triplets.emplace_back(10, 11, 12, 13);
    ASSERT_EQ(mesh.SyncToObjectData(t), 1);

    ASSERT_EQ(mesh.m_points.size(), 3u);
    EXPECT_EQ(mesh.m_points.at(1).x, 1.0f);   // own positions stay
    EXPECT_EQ(mesh.m_points.at(2).x, 12.0f);
    EXPECT_EQ(mesh.m_points.at(3).x, 5.0f);   // the copied point sits where the template has it
    EXPECT_EQ(mesh.m_points.at(3).y, 8.0f);
    EXPECT_EQ(mesh.m_points.at(1).home, 5);   // home marks from the template
    EXPECT_EQ(mesh.m_points.at(2).home, 6);
    EXPECT_EQ(mesh.m_points.at(3).home, 0);
    ASSERT_EQ(mesh.m_polygons.size(), 1u);
    EXPECT_EQ(mesh.m_polygons[0].id, 4);
    EXPECT_EQ(mesh.m_polygons[0].area0, 40.0);
    EXPECT_EQ(mesh.m_edges.size(), 3u);
    EXPECT_TRUE(mesh.m_structureGrid.IsShared());
    EXPECT_EQ(std::as_const(mesh).m_structureGrid(0, 2), 3);
    EXPECT_EQ(mesh.m_multiEdges.size(), 1u);
    EXPECT_EQ(mesh.m_triplets.size(), 1u);     // triplets are not touched
}

// The mesh has point 4, which the template lacks. Missing points are added before the check, so
// point 3 is already in when the sync stops, and the polygons are not reached. A return of -1
// therefore leaves a partly changed mesh.
TEST(MeshSync, ExtraPointStopsWithMessage) {
    const objectdata t = Template123();
    korvo::ScriptedPrompts prompts;
    objectdata mesh;
    mesh.m_prompts = &prompts;
    PutPoint(mesh, 1, 1, 1);
    PutPoint(mesh, 2, 12, 2);
    PutPoint(mesh, 4, 3, 3);
    EXPECT_EQ(mesh.SyncToObjectData(t), -1);
    EXPECT_EQ(prompts.Messages(), std::vector<std::string>{"More points in other objectdata...Exiting Sync"});
    EXPECT_EQ(mesh.m_points.count(3), 1u);   // added before the stop
    EXPECT_TRUE(mesh.m_polygons.empty());
}

TEST(MeshSync, NewMultiEdgeIsSpreadBetweenThisImagesEnds) {
    objectdata t;
    PutPoint(t, 1, 0, 0);
    PutPoint(t, 2, 100, 0);
    PutPoint(t, 7, 10, 50);
    PutPoint(t, 8, 20, 50);
    PutPoint(t, 9, 30, 50);
    t.m_multiEdges[1] = MultiEdge{1, {1, 7, 8, 9, 2}};
    objectdata mesh;
    PutPoint(mesh, 1, 4, 8);
    PutPoint(mesh, 2, 44, 16);
    ASSERT_EQ(mesh.SyncToObjectData(t), 1);
    // The ends lie (40, 8) apart and three inner points make four gaps, so the step is (10, 2):
    // from (4, 8) to (14, 10), (24, 12) and (34, 14). The template's positions at y = 50 play no
    // part.
    const float expected[][2] = {{14, 10}, {24, 12}, {34, 14}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(mesh.m_points.at(7 + i).x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(mesh.m_points.at(7 + i).y, expected[i][1]) << i;
    }
    // A chain this mesh already has is left as it is.
    objectdata again = mesh;
    // An even spread would put this point back at y = 12.
    again.m_points.at(8).y = 99;
    ASSERT_EQ(again.SyncToObjectData(t), 1);
    EXPECT_EQ(again.m_points.at(8).y, 99.0f);
}

TEST(MultiEdgeSpacing, StraightChains) {
    objectdata mesh;
    PutPoint(mesh, 1, 0, 0);
    PutPoint(mesh, 2, 1, 1);
    PutPoint(mesh, 3, 9, 3);
    PutPoint(mesh, 4, 12, 4);
    mesh.EquiSpaceStraight({1, 2});   // two points: nothing
    EXPECT_EQ(mesh.m_points.at(2).x, 1.0f);
    // From (0, 0) to (12, 4) in three gaps the step is (4, 4/3), so point 3 goes to x = 8 while
    // both ends stay.
    mesh.EquiSpaceStraight({1, 2, 3, 4});
    EXPECT_FLOAT_EQ(mesh.m_points.at(2).x, 4.0f);
    EXPECT_FLOAT_EQ(mesh.m_points.at(2).y, 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(mesh.m_points.at(3).x, 8.0f);
    EXPECT_EQ(mesh.m_points.at(4).x, 12.0f);

    // Coincident ends gather the inner points on them; a missing inner point is not made.
    korvo::ScriptedPrompts prompts;
    mesh.m_prompts = &prompts;
    mesh.m_points.at(4).x = 0;
    mesh.m_points.at(4).y = 0;
    mesh.EquiSpaceStraight({1, 2, 55, 4});
    EXPECT_EQ(mesh.m_points.at(2).x, 0.0f);
    EXPECT_EQ(mesh.m_points.count(55), 0u);
    EXPECT_EQ(prompts.Messages().size(), 1u);
}

TEST(MultiEdgeSpacing, SplineChains) {
    struct Case {
        std::vector<Vector2> before;
        std::vector<Vector2> after;
        // Allowed error in each coordinate, widest for the circle because a spline only comes near
        // an arc.
        double tolerance;
    };
    const double r = std::sqrt(0.5) * 10;
    const Case cases[] = {
        // Already even on a line: stays.
        {{{0, 0}, {5, 0}, {10, 0}, {15, 0}}, {{0, 0}, {5, 0}, {10, 0}, {15, 0}}, 1e-4},
        // Uneven on a line: even afterwards, ends kept.
        {{{0, 0}, {3, 0}, {4, 0}, {8, 0}}, {{0, 0}, {8.0 / 3, 0}, {16.0 / 3, 0}, {8, 0}}, 1e-3},
        // Even on a quarter circle of radius 10: stays near the circle and even.
        {{{10, 0}, {r, r}, {0, 10}}, {{10, 0}, {r, r}, {0, 10}}, 5e-2},
    };
    for (const Case& c : cases) {
        objectdata mesh;
        MultiEdge chain{1, {}};
        for (size_t i = 0; i < c.before.size(); ++i) {
            PutPoint(mesh, static_cast<int>(i) + 1, static_cast<float>(c.before[i].x), static_cast<float>(c.before[i].y));
            chain.pointIds.push_back(static_cast<int>(i) + 1);
        }
        mesh.m_multiEdges[1] = chain;
        mesh.EquiSpaceMultiEdges();
        for (size_t i = 0; i < c.after.size(); ++i) {
            EXPECT_NEAR(mesh.m_points.at(static_cast<int>(i) + 1).x, c.after[i].x, c.tolerance) << i;
            EXPECT_NEAR(mesh.m_points.at(static_cast<int>(i) + 1).y, c.after[i].y, c.tolerance) << i;
        }
    }
}

TEST(MultiEdgeSpacing, EqualArcLengthSamples) {
    const ChainSpline line({{0, 0}, {3, 4}});
    // One sample leaves no gap to divide the length into, so the result is empty and not a lone
    // point.
    EXPECT_TRUE(SampleCurveEqualArcLength(line, 1).empty());
    const std::vector<Vector2> ends = SampleCurveEqualArcLength(line, 2);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0], Vector2(0, 0));
    EXPECT_NEAR(ends[1].x, 3.0, 1e-6);
    EXPECT_NEAR(line.GetTotalLength(), 5.0, 1e-9);

    // A wavy chain: the samples are equally far apart along the curve.
    const ChainSpline wave({{0, 0}, {1, 3}, {2, -1}, {6, 2}, {7, 0}});
    const int n = 9;
    const std::vector<Vector2> s = SampleCurveEqualArcLength(wave, n);
    ASSERT_EQ(s.size(), static_cast<size_t>(n));
    const double step = wave.GetTotalLength() / (n - 1);
    for (int i = 0; i < n; ++i) {
        // GetTime finds the parameter for an arc length and GetLength measures back from it, so
        // the parameter is checked before it is used to judge the sample.
        const double t = wave.GetTime(i * step, 32, 1e-9);
        EXPECT_NEAR(wave.GetLength(0.0, t), i * step, 1e-6) << i;
        EXPECT_NEAR((s[i] - wave.GetPosition(t)).Length(), 0.0, 1e-4) << i;
    }
    EXPECT_NEAR((s.back() - Vector2(7, 0)).Length(), 0.0, 1e-5);
    // Natural ends: through (0, 0), (1, 1), (2, 0) the middle second derivative of y is
    // 6 (0 - 2 + 0) / 4 = -3, so y(0.5) = 0.5 + (0.125 - 0.5) (-3) / 6 = 0.6875.
    const ChainSpline hat({{0, 0}, {1, 1}, {2, 0}});
    EXPECT_NEAR(hat.GetPosition(0.5).y, 0.6875, 1e-12);
    EXPECT_NEAR(hat.GetPosition(1.5).y, 0.6875, 1e-12);
    EXPECT_NEAR(hat.GetPosition(0.5).x, 0.5, 1e-12);
    // The natural spline passes through its points.
    EXPECT_NEAR((wave.GetPosition(2.0) - Vector2(2, -1)).Length(), 0.0, 1e-12);
}
