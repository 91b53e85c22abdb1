#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "conversion/CCellGroupingAlg.h"
#include "platform/CrtRandom.h"
#include "digitizing/objectdata.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/Node.h"
#include "platform/geometry/Sphere3.h"
#include "platform/geometry/SphereFit.h"
#include "tests/conversion/SliceModels.h"

namespace fs = std::filesystem;
using slicemodels::GridModel;

namespace {

fs::path FreshFolder(const std::string& name) { return slicemodels::FreshFolder("korvo_view3d_", name); }

using slicemodels::Lines;

std::unique_ptr<CMekonData> Triangle(int cellId)
{
    auto m = std::make_unique<CMekonData>();
    m->m_Dimension = 1;
    const double xy[3][2] = {{100, 100}, {140, 100}, {100, 140}};
    for (int k = 0; k < 3; ++k) {
        Node* n = m->NewNode(k + 1);
        n->m_Current[0] = xy[k][0];
        n->m_Current[1] = xy[k][1];
    }
    for (int k = 0; k < 3; ++k) {
        m->AddEdge(0, k + 1, k + 1, (k + 1) % 3 + 1);
        auto* e = static_cast<CSEdge2DA*>(m->FindEdge(k + 1));
        e->m_Cell1 = cellId;
        e->m_Cell2 = 10000001;
        e->m_Orientation = 0;
    }
    m->AddElement(4, cellId);
    static_cast<Cell2D&>(*m->FindElement(cellId)).m_Edges = {1, 2, 3};
    return m;
}

// One id in two slices is one Cell3D with two faces, edges never shared across slices, and a
// forming point with the cell's own volume, its outlines' areas times the slice step (2 x 1600
// x 10); a triangle alone has three nodes, no sphere, and gets a point at its node mean with
// its area times the step.
TEST(SlicesView3D, CellsOfOneIdAcrossSlicesAndASmallCell) {
    const fs::path folder = FreshFolder("two");
    auto a = GridModel(1, 1, 40, Vector2(100, 100), {}, 1);
    auto b = GridModel(1, 1, 40, Vector2(100, 100), {}, 1);
    auto c = Triangle(2);
    std::vector<CMekonData*> models = {a.get(), b.get(), c.get()};
    CCellGroupingAlg alg;
    ASSERT_EQ(alg.WriteSlicesView3D(models, 10.0, folder.string(), 0), 1);

    CMekonData view((folder / "SlicesView3D.txt").string());
    ASSERT_EQ(view.LoadModel(false), 3) << view.LastError();
    auto* column = dynamic_cast<Cell3D*>(view.FindElement(1));
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->m_Faces.size(), 2u);
    EXPECT_EQ(column->m_MaterialName, "VI1");
    EXPECT_EQ(column->m_ControlName, "ECCell3D1");
    EXPECT_EQ(view.m_Edges.size(), 11u) << "4 + 4 + 3: no edge shared between slices";
    const Node* lifted = view.FindNode(20001);
    ASSERT_NE(lifted, nullptr);
    EXPECT_DOUBLE_EQ(lifted->m_Current[2], -20.0);
    for (const auto& [id, face] : view.m_Faces) EXPECT_EQ(static_cast<CSFace3DA&>(*face).m_Cell2, 10000001);

    const std::vector<std::string> points = Lines(folder / "formpts.txt");
    ASSERT_EQ(points.size(), 2u);
    EXPECT_TRUE(std::regex_match(points[0], std::regex(R"(-?\d+\.\d{6} -?\d+\.\d{6} -?\d+\.\d{6} ID 1 volume 32000\.000000)")))
        << points[0];
    EXPECT_EQ(points[1], "113.333333 113.333333 -20.000000 ID 2 volume 8000.000000");

    // The exploded view lies five times as far apart.
    ASSERT_EQ(alg.WriteSlicesView3D(models, 10.0, folder.string(), 1), 1);
    CMekonData exploded((folder / "SlicesExplodeView3D.txt").string());
    ASSERT_EQ(exploded.LoadModel(false), 3) << exploded.LastError();
    EXPECT_DOUBLE_EQ(exploded.FindNode(20001)->m_Current[2], -100.0);
    EXPECT_EQ(Lines(folder / "formpts.txt").back(), "113.333333 113.333333 -100.000000 ID 2 volume 40000.000000");
    fs::remove_all(folder);
}

// A node on an axis stays out of the view; the outline through it is left out as a face with a
// warning, so no edge of the view names a missing node and the view loads back. The cell keeps
// a forming point, inside its own outline (the mean of its two nodes off the axis lies on its
// side shared with cell 2), and says so with cell 2, whose point the random offset took out of
// its slice's slab.
TEST(SlicesView3D, OutlineThroughANodeOnAnAxisIsLeftOutWithAWarning) {
    // The random offsets of the forming points are those of a fresh generator, whatever the
    // tests before this one drew.
    korvo::CrtSrand(1);
    const fs::path folder = FreshFolder("axis");
    auto a = GridModel(2, 1, 40, Vector2(0, 100));   // the left column of nodes has x = 0
    std::vector<CMekonData*> models = {a.get()};
    CCellGroupingAlg alg;
    alg.WriteSlicesView3D(models, 10.0, folder.string(), 0);
    ASSERT_EQ(alg.Warnings().size(), 2u);
    EXPECT_NE(alg.Warnings()[0].find("slice 0, cell 1"), std::string::npos) << alg.Warnings()[0];
    EXPECT_NE(alg.Warnings()[0].find("node 1 "), std::string::npos) << alg.Warnings()[0];
    EXPECT_NE(alg.Warnings()[1].find("2 forming points lay outside their cells and are placed inside them: cells 1, 2"),
              std::string::npos)
        << alg.Warnings()[1];
    EXPECT_EQ(Lines(folder / "formpts.txt").front(), "20.000000 120.000000 0.000000 ID 1 volume 16000.000000");
    CMekonData view((folder / "SlicesView3D.txt").string());
    ASSERT_EQ(view.LoadModel(false), 3) << view.LastError();
    EXPECT_EQ(view.FindNode(1), nullptr);
    EXPECT_EQ(view.m_Faces.size(), 1u);
    for (const auto& [id, edge] : view.m_Edges) {
        EXPECT_NE(view.FindNode(static_cast<int>(edge->m_Node1)), nullptr) << "edge " << id;
        EXPECT_NE(view.FindNode(static_cast<int>(edge->m_Node2)), nullptr) << "edge " << id;
    }
    fs::remove_all(folder);
}

// The same from a digitisation: a polygon through a point on an axis is left out, and said.
TEST(SlicesView3D, DigitisedPolygonThroughAPointOnAnAxisIsLeftOutWithAWarning) {
    const fs::path folder = FreshFolder("axis_digitised");
    objectdata d;
    const float xy[6][2] = {{0, 10}, {20, 10}, {20, 30}, {0, 30}, {40, 10}, {40, 30}};
    for (int k = 0; k < 6; ++k) {
        ZPoint p;
        p.iden = k + 1;
        p.x = xy[k][0];
        p.y = xy[k][1];
        d.m_points.emplace(k + 1, p);
    }
    ZPoly left(1), right(2);
    left.pointIds = {1, 2, 3, 4};
    right.pointIds = {2, 5, 6, 3};
    d.m_polygons = {left, right};
    std::vector<objectdata*> digitisations = {&d};
    CCellGroupingAlg alg;
    alg.WriteSlicesView3DFromObjectData(digitisations, 10.0, folder.string(), 0);
    ASSERT_EQ(alg.Warnings().size(), 1u);
    EXPECT_NE(alg.Warnings()[0].find("slice 0, polygon 1"), std::string::npos) << alg.Warnings()[0];
    CMekonData view((folder / "SlicesView3D.txt").string());
    ASSERT_EQ(view.LoadModel(false), 3) << view.LastError();
    EXPECT_EQ(view.m_Faces.size(), 1u);
    for (const auto& [id, edge] : view.m_Edges) {
        EXPECT_NE(view.FindNode(static_cast<int>(edge->m_Node1)), nullptr) << "edge " << id;
        EXPECT_NE(view.FindNode(static_cast<int>(edge->m_Node2)), nullptr) << "edge " << id;
    }
    fs::remove_all(folder);
}

TEST(SlicesView3D, StackWithoutCellsLeavesNoFormingPoints) {
    const fs::path folder = FreshFolder("empty");
    std::ofstream(folder / "formpts.txt") << "1 2 3 ID 4\n";
    CMekonData empty;
    empty.m_Dimension = 1;
    std::vector<CMekonData*> models = {&empty, &empty};
    CCellGroupingAlg alg;
    alg.WriteSlicesView3D(models, 10.0, folder.string(), 0);
    EXPECT_FALSE(fs::exists(folder / "formpts.txt"));
    fs::remove_all(folder);
}

}  // namespace

namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// The forming points' fit takes two nodes at a time; it must give exactly the sphere of the
// one-node fit, converged or not, on every kind of node set.
TEST(SlicesView3D, FormingSphereFitMatchesTheOneNodeFitBitForBit) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> wobble(-1.5, 1.5);
    std::vector<Vector3> column, sphere, cubeAndCentre, odd;
    // A column of cells through 30 slices: the fit drifts and never settles.
    for (int s = 0; s < 30; ++s) {
        const double ox = wobble(random), oy = wobble(random);
        for (const auto& [x, y] : {std::pair(100.0, 100.0), {130.0, 100.0}, {130.0, 130.0}, {100.0, 130.0}})
            column.emplace_back(x + ox, y + oy, -8.0 * s);
    }
    // Nodes on a sphere, a little off: the fit settles in a few steps.
    for (int k = 0; k < 40; ++k) {
        const double a = 0.7 * k, b = 0.37 * k;
        sphere.emplace_back(50 + 20 * std::cos(a) * std::sin(b) + 0.01 * wobble(random),
                            -30 + 20 * std::sin(a) * std::sin(b), 7 + 20 * std::cos(b));
    }
    // A node at the mean of the others: its distance from the first centre is 0.
    for (int k = 0; k < 8; ++k) cubeAndCentre.emplace_back(k & 1 ? 10 : -10, k & 2 ? 10 : -10, k & 4 ? 10 : -10);
    cubeAndCentre.emplace_back(0, 0, 0);
    for (int k = 0; k < 5; ++k) odd.emplace_back(wobble(random) * 10, wobble(random) * 10, wobble(random) * 10);
    const struct {
        const char* name;
        std::vector<Vector3> points;
        int iterations;
        bool settles;
    } cases[] = {
        {"column", column, 10000, false},
        {"sphere", sphere, 10000, true},
        {"cube and centre", cubeAndCentre, 10000, true},
        {"five nodes", odd, 10000, false},
        {"one node", {Vector3(1, 2, 3)}, 10000, true},
        {"no step", sphere, 0, false},
        {"one step", column, 1, false},
        {"no nodes", {}, 10, false},
    };
    for (const auto& c : cases) {
        Sphere3 expected, got;
        expected.Radius = got.Radius = -2.0;
        const bool expectedDone = SphereFit3(static_cast<int>(c.points.size()), c.points.data(), c.iterations, expected, true);
        const bool gotDone = CCellGroupingAlg::FitFormingSphere(c.points, c.iterations, got);
        EXPECT_EQ(expectedDone, c.settles) << c.name;
        EXPECT_EQ(gotDone, expectedDone) << c.name;
        EXPECT_TRUE(SameBits(got.Radius, expected.Radius)) << c.name << ": " << got.Radius << " " << expected.Radius;
        EXPECT_TRUE(SameBits(got.Center.x, expected.Center.x)) << c.name;
        EXPECT_TRUE(SameBits(got.Center.y, expected.Center.y)) << c.name;
        EXPECT_TRUE(SameBits(got.Center.z, expected.Center.z)) << c.name;
    }
}

// A small volume keeps its digits in the forming points: a spacing of 1e-9 or 1e-320 wrote every
// volume as 0.000000, a cell of no volume. (Last in the file: its random offsets come after
// those the tests above expect.)
TEST(SlicesView3D, SmallVolumesKeepTheirDigits) {
    for (const double spacing : {1e-9, 1e-320, 1e-3}) {
        SCOPED_TRACE(spacing);
        const fs::path folder = FreshFolder("small");
        auto c = Triangle(2);
        std::vector<CMekonData*> models = {c.get()};
        CCellGroupingAlg alg;
        ASSERT_EQ(alg.WriteSlicesView3D(models, spacing, folder.string(), 0), 1);
        const std::vector<std::string> points = Lines(folder / "formpts.txt");
        ASSERT_EQ(points.size(), 1u);
        const std::size_t at = points[0].find(" volume ");
        ASSERT_NE(at, std::string::npos) << points[0];
        const double volume = std::strtod(points[0].c_str() + at + 8, nullptr);
        EXPECT_NEAR(volume / (800.0 * spacing), 1.0, 1e-5) << points[0];
        fs::remove_all(folder);
    }
}
