/*
 * Checks the two-dimensional Voronoi generator stage by stage and as a whole. The stage tests
 * draw, sort and reflect the forming points in that order on one generator, since each stage works
 * on the list the one before left. The whole-run tests call Generate(), which fills the model
 * given to the constructor and returns 1, or -1 with the reason in LastError(), and then look at
 * the model's cells, edges and conditions, at its saved text or at a run of the saved file. Fixed
 * seeds make the tissues repeatable, so many counts and coordinates are compared exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "engine/boundary/BCCorner.h"
#include "engine/boundary/BCEdgeN.h"
#include "engine/elements/Cell2D.h"
#include "engine/io/ControlParameters.h"
#include "engine/io/Voronoi2DParameters.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "meshgen/CVoronoi2D.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/meshgen/GeneratedModelChecks.h"
#include "tests/tools/ToolRun.h"

namespace {

namespace fs = std::filesystem;

Voronoi2DParameters Default() { return Voronoi2DParameters(); }

using generatedmodel::FirstDifference;
using generatedmodel::WithoutProcessorTime;

Voronoi2DParameters RandomPeriodicPatch()
{
    Voronoi2DParameters p;
    p.Periodic = true;
    return p;
}

Voronoi2DParameters HexPatch()
{
    Voronoi2DParameters p;
    p.HexMesh = true;
    p.HexRandomVariation = 5.0;
    return p;
}

// Generates into a fresh model; the model and the generator's result.
struct Generated {
    CMekonData model{"Generate"};
    int result = 0;
    std::string error;
    explicit Generated(const Voronoi2DParameters& p)
    {
        // The generator lives no longer than this constructor, so its result and error text are
        // copied out while the model stays. A test that needs the forming points, the cells or the
        // shortfall text builds its own generator instead.
        CVoronoi2D generator(p, &model, false);
        result = generator.Generate();
        error = generator.LastError();
    }
};

}  // namespace

TEST(CVoronoi2D, AnglesAndCircumcentre)
{
    struct Case {
        double got, expected;
        const char* what;
    };
    // The first point is where the two arms meet. Equal directions give a counter-clockwise angle
    // of 360, not 0, so they count as the largest turn and not the smallest. The signed angle
    // keeps the shorter way round: from (1, 0) to (-1, -1) it is -135, not 225.
    const Case cases[] = {
        {DirectionAngle(0, 0, 1, 0), 0.0, "right"},
        {DirectionAngle(0, 0, 0, 1), 90.0, "up"},
        {DirectionAngle(0, 0, -1, 0), 180.0, "left"},
        {DirectionAngle(0, 0, 0, -1), 270.0, "down"},
        {DirectionAngle(3, 3, 3, 3), 0.0, "zero vector"},
        {CounterClockwiseAngle(0, 0, 1, 0, 0, 1), 90.0, "a quarter turn"},
        {CounterClockwiseAngle(0, 0, 0, 1, 1, 0), 270.0, "three quarters"},
        {CounterClockwiseAngle(0, 0, 1, 0, 2, 0), 360.0, "the same direction"},
        {CounterClockwiseAngle(0, 0, 1, 0, -1, 0), 180.0, "opposite"},
        {SignedAngle(0, 0, 1, 0, 0, 1), 90.0, "counter-clockwise positive"},
        {SignedAngle(0, 0, 1, 0, 0, -1), -90.0, "clockwise negative"},
        {SignedAngle(0, 0, 1, 0, -1, 1), 135.0, "obtuse"},
        {SignedAngle(0, 0, 1, 0, -1, -1), -135.0, "obtuse clockwise"},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.got, c.expected, 1e-9) << c.what;

    // In a right-angled triangle the centre is the middle of the hypotenuse, here between (4, 0)
    // and (0, 4), which gives (2, 2).
    const CVoronoi2D::Point right = CVoronoi2D::Circumcentre({0, 0}, {4, 0}, {0, 4});
    EXPECT_NEAR(right.x, 2.0, 1e-12);
    EXPECT_NEAR(right.y, 2.0, 1e-12);
    // The angle at (5, 3) is obtuse, so the centre falls outside the triangle, at about (5,
    // -2.667) and 5.667 from each corner. The checks compare these distances in pairs.
    const CVoronoi2D::Point flat = CVoronoi2D::Circumcentre({0, 0}, {10, 0}, {5, 3});
    EXPECT_NEAR(std::hypot(flat.x, flat.y), std::hypot(flat.x - 10, flat.y), 1e-9);
    EXPECT_NEAR(std::hypot(flat.x, flat.y), std::hypot(flat.x - 5, flat.y - 3), 1e-9);
    // No circle passes through three different points on one line. At least one coordinate has to
    // come out infinite or NaN, so a caller can recognise the case with isfinite.
    const CVoronoi2D::Point collinear = CVoronoi2D::Circumcentre({0, 0}, {1, 1}, {2, 2});
    EXPECT_FALSE(std::isfinite(collinear.x) && std::isfinite(collinear.y));
}

TEST(CVoronoi2D, DefaultRecordFormingPoints)
{
    CMekonData model("Generate");
    CVoronoi2D g(Default(), &model, false);
    ASSERT_TRUE(g.GenerateFormingPoints());
    ASSERT_EQ(g.InteriorCount(), 200);
    EXPECT_EQ(g.FormingPoints().size(), 200u) << "all sides straight: no band points";
    for (const auto& f : g.FormingPoints()) {
        // Forming points have whole-number coordinates. Their mirror images are therefore exact in
        // a double, which is what lets the lookup below compare with == and no tolerance.
        EXPECT_EQ(f.x, std::trunc(f.x));
        EXPECT_EQ(f.y, std::trunc(f.y));
        EXPECT_TRUE(0 < f.x && f.x < 1000 && 0 < f.y && f.y < 1000);
        EXPECT_EQ(f.kind, CVoronoi2D::kInterior);
    }
    g.SortFormingPoints();
    // Points may share an x, hence <= and not <. With straight sides there are no exterior points
    // yet, so the whole list is ascending.
    for (std::size_t k = 1; k < 200; ++k) EXPECT_LE(g.FormingPoints()[k - 1].x, g.FormingPoints()[k].x);
    g.ReflectFormingPoints();
    // Every point within 150 of a side has its image across that side; corners across both.
    const auto& pts = g.FormingPoints();
    // The search starts at 200, behind the interior points, so that an original point can never
    // pass for an image. The kind is checked as well, because images have to be marked exterior.
    auto has = [&](double x, double y) {
        for (std::size_t k = 200; k < pts.size(); ++k)
            if (pts[k].x == x && pts[k].y == y && pts[k].kind == CVoronoi2D::kExterior) return true;
        return false;
    };
    int expected = 0;
    for (int k = 0; k < 200; ++k) {
        const double x = pts[k].x, y = pts[k].y;
        // The limits are strict: a point at exactly 150 or 850 is not reflected across that side.
        const bool l = x < 150, r = x > 850, b = y < 150, t = y > 850;
        if (l) EXPECT_TRUE(has(-x, y));
        if (r) EXPECT_TRUE(has(2000 - x, y));
        if (b) EXPECT_TRUE(has(x, -y));
        if (t) EXPECT_TRUE(has(x, 2000 - y));
        if (l && b) EXPECT_TRUE(has(-x, -y));
        if (r && t) EXPECT_TRUE(has(2000 - x, 2000 - y));
        // Each bool adds 0 or 1. A point at (100, 900) is near the left and the top, so it adds 1
        // + 1 for the sides and 1 for the corner: images at (-100, 900), (100, 1100) and (-100,
        // 1100).
        expected += l + r + b + t + (l && b) + (l && t) + (r && b) + (r && t);
    }
    EXPECT_EQ(static_cast<int>(pts.size()), 200 + expected);
    // The index has to equal the position in the list after sorting and after the images were
    // appended, so both stages must keep it up to date.
    for (std::size_t k = 0; k < pts.size(); ++k) EXPECT_EQ(pts[k].index, static_cast<int>(k));
    EXPECT_EQ(g.SearchRadius(), 398);
}

TEST(CVoronoi2D, SeedRepeatsAndAnotherSeedDiffers)
{
    CMekonData a("a"), b("b"), c("c");
    Voronoi2DParameters other = Default();
    other.Seed = 2021;
    CVoronoi2D ga(Default(), &a, false), gb(Default(), &b, false), gc(other, &c, false);
    // The three run one after another in one process, so the second can match the first only if
    // drawing restarts from the record's seed and does not go on from earlier draws.
    ASSERT_TRUE(ga.GenerateFormingPoints() && gb.GenerateFormingPoints() && gc.GenerateFormingPoints());
    bool same = true, differs = false;
    for (std::size_t k = 0; k < 200; ++k) {
        same = same && ga.FormingPoints()[k].x == gb.FormingPoints()[k].x && ga.FormingPoints()[k].y == gb.FormingPoints()[k].y;
        // One differing x is enough; single points of two seeds may well coincide on whole-number
        // coordinates.
        differs = differs || ga.FormingPoints()[k].x != gc.FormingPoints()[k].x;
    }
    EXPECT_TRUE(same);
    EXPECT_TRUE(differs);
}

// Max Tries 0 places the first point and stops right after it; Generate gets that far too,
// keeps the point and says how many were placed. A negative Max Tries places none and is
// refused before anything is drawn.
TEST(CVoronoi2D, MaxTriesLimits)
{
    struct Case {
        int maxTries;
        std::size_t placed;
        std::size_t placedByGenerate;
        const char* said;
    };
    for (const Case c : {Case{0, 1, 1, "Forming Point Generation failed.\n1 of the 200 cells asked for was placed"},
                         Case{-1, 0, 0, "Max Tries must be 0 or more (it is -1)"}}) {
        Voronoi2DParameters p = Default();
        p.MaxTries = c.maxTries;
        CMekonData model("Generate");
        CVoronoi2D g(p, &model, false);
        EXPECT_FALSE(g.GenerateFormingPoints()) << c.maxTries;
        EXPECT_EQ(g.FormingPoints().size(), c.placed) << c.maxTries;
        // Generate() gets a new generator and model, since the first generator has already drawn
        // its points.
        CMekonData generated("Generate");
        CVoronoi2D whole(p, &generated, false);
        EXPECT_EQ(whole.Generate(), -1) << c.maxTries;
        EXPECT_EQ(whole.FormingPoints().size(), c.placedByGenerate) << c.maxTries;
        EXPECT_NE(whole.LastError().find(c.said), std::string::npos) << c.maxTries << "\n" << whole.LastError();
        // The point placed with Max Tries 0 stays in the generator's list, but no element of a
        // failed generation may reach the model.
        EXPECT_TRUE(generated.m_Elements.empty()) << c.maxTries;
    }
}

// A periodic patch that cannot hold the cells asked for at the spacing gives the tissue of
// the points it placed, and says how many (it used to be refused, leaving callers an empty model).
TEST(CVoronoi2D, APeriodicShortfallGivesTheTissueOfThePointsPlaced)
{
    Voronoi2DParameters p = RandomPeriodicPatch();
    p.NumberOfCells = 2000;
    CMekonData model("Generate");
    CVoronoi2D g(p, &model, false);
    // A shortfall in a periodic patch is still a success: the result is 1 and the explanation is
    // in Shortfall(). A bounded patch that falls short returns -1 and explains itself in
    // LastError(), as MaxTriesLimits checks.
    ASSERT_EQ(g.Generate(), 1) << g.LastError();
    EXPECT_EQ(g.InteriorCount(), 278);
    EXPECT_NE(g.Shortfall().find("points found = 278 of the 2000 cells asked for"), std::string::npos) << g.Shortfall();
    EXPECT_NE(g.Shortfall().find("the tissue is built from the 278 points found"), std::string::npos) << g.Shortfall();
    EXPECT_EQ(model.CountCells(false, false, ""), 278);
    // Every cell is closed and joined to its neighbours as in any periodic tissue.
    for (const auto& [id, e] : model.m_Elements) EXPECT_GE(e->m_NodeIDs.size(), 3u) << id;
    EXPECT_FALSE(model.m_BoundaryConditions.empty());

    // The tissue of all the points asked for says nothing.
    CMekonData fresh("Generate");
    CVoronoi2D full(RandomPeriodicPatch(), &fresh, false);
    ASSERT_EQ(full.Generate(), 1);
    EXPECT_EQ(full.Shortfall(), "");

    // Max Tries 0 stops at the first point that meets another: the points placed before it.
    p.MaxTries = 0;
    CMekonData few("Generate");
    CVoronoi2D early(p, &few, false);
    ASSERT_EQ(early.Generate(), 1) << early.LastError();
    EXPECT_NE(early.Shortfall().find("points found = 16 of the 2000 cells asked for: no further point found a place at "
                                     "the spacing given within Max Tries (0)"),
              std::string::npos)
        << early.Shortfall();
    // Sixteen points here against one for the bounded patch in MaxTriesLimits: the same Max Tries
    // of 0 stops the two kinds of patch at different counts.
    EXPECT_EQ(few.CountCells(false, false, ""), 16);
}

TEST(CVoronoi2D, TooLargeSpacingFailsWithLogLine)
{
    enginetest::TempDir folder;
    Voronoi2DParameters p = Default();
    // Far beyond what fits: 200 points kept 400 apart need 200 discs of radius 200 without
    // overlap, about 25 million square units, while the 1000 by 1000 patch with a margin of 200
    // has under 2 million.
    p.Spacing = 400.0;
    p.MaxTries = 200;
    CMekonData model("Generate");
    // The last constructor argument turns on the log file. Its folder has to be set before
    // Generate(), and its name carries the seed, here 2020.
    CVoronoi2D g(p, &model, true);
    g.SetLogFolder(folder.Path().string());
    EXPECT_EQ(g.Generate(), -1);
    EXPECT_NE(g.LastError().find("Error: Number of forming points too great for mesh with seed 2020"), std::string::npos);
    // The whole file is compared, so the wording, the order of the two lines and the final line
    // break are all fixed.
    EXPECT_EQ(enginetest::ReadAll(folder / "Voronoi2020.vor"),
              "Error: Number of forming points too great for mesh with seed 2020\nForming Point Generation failed.\n");
    EXPECT_TRUE(model.m_Elements.empty());
}

TEST(CVoronoi2D, AllSidesFreeHasBandPointsAndNoConditions)
{
    Voronoi2DParameters p = Default();
    p.SetAllSidesFree();
    CMekonData probe("probe");
    CVoronoi2D g(p, &probe, false);
    ASSERT_TRUE(g.GenerateFormingPoints());
    g.SortFormingPoints();
    // Taken after sorting and before reflecting: the interior points then fill the first 200
    // places, so all that follows is the band, and any growth later could only come from mirror
    // images.
    const std::size_t before = g.FormingPoints().size();
    EXPECT_GT(before, 200u);
    for (std::size_t k = 200; k < before; ++k) EXPECT_EQ(g.FormingPoints()[k].kind, CVoronoi2D::kExterior);
    g.ReflectFormingPoints();
    EXPECT_EQ(g.FormingPoints().size(), before) << "no mirror images";

    // Generates again from the start, because the generator above was taken through the point
    // stages alone and its model holds no tissue to look at.
    Generated free(p);
    ASSERT_EQ(free.result, 1) << free.error;
    EXPECT_TRUE(free.model.m_BoundaryConditions.empty());
}

TEST(CVoronoi2D, HexLattice)
{
    CMekonData model("Generate");
    CVoronoi2D g(HexPatch(), &model, false);
    std::vector<CVoronoi2D::Point> base;
    g.GenerateHexPeriodicPoints(base);
    EXPECT_EQ(base.size(), 196u);
    // The arithmetic behind 196 points: 200 cells on 1000 by 1000 give a mean distance of 1000 /
    // sqrt(200) = 70.71, which goes 14.14 times into 1000. Fourteen whole steps of 71.43 fill the
    // height exactly, and 14 * 14 = 196.
    const double a = 1000.0 / 14.0;
    EXPECT_NEAR(a, 71.43, 0.005);
    // The generator's own copy of the record now holds 875, not the 1000 asked for, so code that
    // needs the period of a hex patch must read the width from here. 875 / 14 = 62.5 is close to
    // the 61.9 between rows of a regular lattice with step 71.43.
    EXPECT_NEAR(g.Parameters().Width, 875.0, 1e-9);
    EXPECT_NEAR(std::sqrt(1000.0 * 1000.0) / std::sqrt(200.0), 70.71, 0.005);
    std::vector<CVoronoi2D::Point> tiled;
    g.TilePeriodicPoints(base, tiled);
    // Nine copies of each base point, 9 * 196 = 1764: as many as the patch and the eight patches
    // around it hold.
    EXPECT_EQ(tiled.size(), 9 * base.size());
}

TEST(CVoronoi2D, DefaultTissue)
{
    Generated t(Default());
    ASSERT_EQ(t.result, 1) << t.error;
    CMekonData& m = t.model;
    EXPECT_EQ(m.m_Dimension, 1);
    EXPECT_TRUE(m.m_InitialConfiguration);
    EXPECT_EQ(m.CountCells(false, false, "Normal"), 200);
    for (const auto& [id, e] : m.m_Elements) {
        EXPECT_EQ(e->m_ElementType, 4) << id;
        EXPECT_GE(e->m_NodeIDs.size(), 3u) << id;
        for (int n : e->m_NodeIDs) EXPECT_NE(m.FindNode(n), nullptr) << id;
    }
    // This has to come before the [] lookups below, which would add an empty entry for a missing
    // name and so make its count 1.
    for (const char* name : {"EdgeLeft", "EdgeRight", "EdgeTop", "EdgeBottom", "1", "2", "3", "4", "5", "6"})
        EXPECT_EQ(m.m_BoundaryConditions.count(name), 1u) << name;
    // A missing entry or one of another class gives a null pointer here, and the ASSERT that
    // follows stops the test before it is used.
    auto* bottom = dynamic_cast<BCEdgeN*>(m.m_BoundaryConditions["EdgeBottom"].get());
    auto* top = dynamic_cast<BCEdgeN*>(m.m_BoundaryConditions["EdgeTop"].get());
    ASSERT_TRUE(bottom && top);
    // The bottom edge runs from the origin to x = 1000. The top edge is stored so that its last
    // node is read as the left end; of that node just the height is checked.
    const Node* bl = m.FindNode(bottom->m_FirstNodeID);
    const Node* br = m.FindNode(bottom->m_LastNodeID);
    const Node* tl = m.FindNode(top->m_LastNodeID);
    ASSERT_TRUE(bl && br && tl);
    EXPECT_NEAR(bl->m_Current[0], 0.0, 1e-4);
    EXPECT_NEAR(bl->m_Current[1], 0.0, 1e-4);
    EXPECT_NEAR(br->m_Current[0], 1000.0, 1e-4);
    EXPECT_NEAR(tl->m_Current[1], 1000.0, 1e-4);
    auto* one = dynamic_cast<BCCorner*>(m.m_BoundaryConditions["1"].get());
    auto* two = dynamic_cast<BCCorner*>(m.m_BoundaryConditions["2"].get());
    auto* three = dynamic_cast<BCCorner*>(m.m_BoundaryConditions["3"].get());
    ASSERT_TRUE(one && two && three);
    EXPECT_EQ(one->m_NodeID, bottom->m_FirstNodeID);
    // Corner 1 is held along both axes, corner 2 along the first alone and corner 3 along the
    // second alone. Swapping the axes of 2 and 3 would fail here.
    EXPECT_EQ(one->m_Axes[0].m_Kind, BCNode::kDisplacement);
    EXPECT_EQ(one->m_Axes[1].m_Kind, BCNode::kDisplacement);
    EXPECT_EQ(two->m_Axes[0].m_Kind, BCNode::kDisplacement);
    EXPECT_EQ(two->m_Axes[1].m_Kind, BCNode::kFree);
    EXPECT_EQ(three->m_Axes[0].m_Kind, BCNode::kFree);
    EXPECT_EQ(three->m_Axes[1].m_Kind, BCNode::kDisplacement);
    EXPECT_EQ(m.m_Controls.m_NumberSteps, 2000);
    EXPECT_EQ(m.m_Materials.count("VI1"), 1u);
    EXPECT_EQ(m.m_ElementControls.count("ECCell1"), 1u);
}

// A minimum side length of 0, or below (no side is shorter), lengthens nothing.
TEST(CVoronoi2D, ZeroMinSideLengthMovesNothing)
{
    for (double minimum : {0.0, -1.0}) {
        // The comparisons below carry no message of their own, so the trace is what names the
        // minimum that failed.
        SCOPED_TRACE(minimum);
        Voronoi2DParameters p = Default();
        p.MinSideLength = minimum;
        CMekonData model("Generate");
        CVoronoi2D g(p, &model, false);
        ASSERT_EQ(g.Generate(), 1) << g.LastError();
        // Every node still sits on the Voronoi vertex it was made from.
        for (std::size_t c = 0; c < g.Cells().size(); ++c) {
            // Element ids start at 1 while cells are counted from 0: cell 0 became element 1. The
            // nodes of an element are also expected in the order of the cell's vertices, so a node
            // and a vertex can be compared by position.
            const Element* e = model.FindElement(static_cast<int>(c) + 1);
            ASSERT_NE(e, nullptr);
            const auto& vertices = g.Cells()[c].vertices;
            ASSERT_EQ(e->m_NodeIDs.size(), vertices.size());
            for (std::size_t k = 0; k < vertices.size(); ++k) {
                const Node* n = model.FindNode(e->m_NodeIDs[k]);
                EXPECT_NEAR(n->m_Current[0], vertices[k].x, 1e-8);
                EXPECT_NEAR(n->m_Current[1], vertices[k].y, 1e-8);
            }
        }
    }
}

TEST(CVoronoi2D, SharedVerticesAreOneNode)
{
    Generated t(Default());
    ASSERT_EQ(t.result, 1) << t.error;
    // Every inner edge joins two cells, every border edge one: each vertex was made once.
    int inner = 0, border = 0;
    for (const auto& [id, e] : t.model.m_Edges) {
        const auto* edge = dynamic_cast<const CSEdge2DA*>(e.get());
        ASSERT_NE(edge, nullptr);
        // Ids of real cells lie below kNoCell, so a second cell at or above it marks an edge with
        // nothing on its other side.
        if (edge->m_Cell2 >= CSEdge::kNoCell) ++border;
        else ++inner;
    }
    EXPECT_GT(inner, 0);
    EXPECT_GT(border, 0);
    // Euler for a disc: V - E + F = 1 with F the cells.
    const int V = static_cast<int>(t.model.m_Nodes.size()), E = inner + border, F = 200;
    // Two hexagons that share a side have 10 nodes and 11 edges: 10 - 11 + 2 = 1. Kept apart they
    // would have 12 of each and give 2, so nodes or edges made twice along a shared side show up
    // here.
    EXPECT_EQ(V - E + F, 1);
}

TEST(CVoronoi2D, PeriodicTissues)
{
    struct Case {
        const char* name;
        Voronoi2DParameters p;
        int cells;
        double width;
    };
    // The hex patch rounds the 200 cells asked for to its lattice and narrows the patch to match;
    // the random patch keeps both its count and its width.
    for (const Case& c : {Case{"hex", HexPatch(), 196, 875.0}, Case{"random", RandomPeriodicPatch(), 200, 1000.0}}) {
        Generated t(c.p);
        ASSERT_EQ(t.result, 1) << c.name << t.error;
        EXPECT_EQ(t.model.CountCells(false, false, "Normal"), c.cells) << c.name;
        // Read from the record in the model, which has to carry the adjusted width because the
        // generator is gone by now.
        EXPECT_NEAR(t.model.m_pVoronoi2D->Width, c.width, 1e-9) << c.name;
        for (const char* name : {"1Periodic", "2", "3", "4"})
            EXPECT_EQ(t.model.m_BoundaryConditions.count(name), 1u) << c.name << " " << name;
        EXPECT_EQ(t.model.m_Controls.m_OutputTypes, (std::vector<int>{32, 38})) << c.name;
        int periodic = 0;
        for (const auto& [id, e] : t.model.m_Edges)
            if (const auto* edge = dynamic_cast<const CSEdge2DA*>(e.get()); edge && edge->m_Cell2 == CSEdge2DA::kPeriodicSide) {
                ++periodic;
                // An edge marked as periodic also needs a partner: a negative m_Periodic would
                // leave it open.
                EXPECT_GE(edge->m_Periodic, 0) << c.name << " " << id;
            }
        EXPECT_GT(periodic, 0) << c.name;
        // Every side is shared with a cell or its image: a periodic tissue has no outside.
        for (const auto& [id, e] : t.model.m_Edges) {
            // Cell ids run from 1 to the number of cells, so a larger value is accepted only when
            // it is the mark of a periodic side.
            const int other = static_cast<const CSEdge2DA*>(e.get())->m_Cell2;
            EXPECT_TRUE(other <= c.cells || other == CSEdge2DA::kPeriodicSide) << c.name << " " << id << " " << other;
        }
    }
}

TEST(CVoronoi2D, WrittenTwiceByteIdentical)
{
    enginetest::TempDir folder;
    for (const auto& [name, p] : {std::pair{"plain", Default()}, std::pair{"hex", HexPatch()}}) {
        // Both are generated in the same process, so anything the first leaves behind, such as the
        // state of the random numbers, must not change the second.
        Generated a(p), b(p);
        ASSERT_EQ(a.result, 1) << name;
        ASSERT_EQ(b.result, 1) << name;
        const fs::path fa = folder / (std::string(name) + "A.txt"), fb = folder / (std::string(name) + "B.txt");
        // SaveModel() and LoadModel() report success with 3, so the result cannot be tested as a
        // plain true or false.
        ASSERT_EQ(a.model.SaveModel(fa.string()), 3) << a.model.LastError();
        ASSERT_EQ(b.model.SaveModel(fb.string()), 3) << b.model.LastError();
        const std::string ta = WithoutProcessorTime(enginetest::ReadAll(fa));
        const std::string tb = WithoutProcessorTime(enginetest::ReadAll(fb));
        // Guards the comparison below: two empty or cut-off files would be equal too.
        EXPECT_NE(ta.find("BEGIN_NODES"), std::string::npos) << name;
        // Compared inside EXPECT_TRUE so that a failure prints the first difference and not two
        // whole model files.
        EXPECT_TRUE(ta == tb) << name << " " << FirstDifference(ta, tb);
    }
}

TEST(CVoronoi2D, GeneratedTissuesRunInMekonRun)
{
    enginetest::TempDir folder;
    for (const auto& [name, p] :
         {std::pair{"plain", Default()}, std::pair{"hex", HexPatch()}, std::pair{"random", RandomPeriodicPatch()}}) {
        Generated t(p);
        ASSERT_EQ(t.result, 1) << name;
        const fs::path model = folder / (std::string(name) + ".txt");
        ASSERT_EQ(t.model.SaveModel(model.string()), 3) << t.model.LastError();
        // The step count is given on the command line because the generated controls ask for 2000
        // steps, as DefaultTissue checks.
        const tooltest::Result r = tooltest::RunMekon(folder, tooltest::Quoted(model) + " --steps 20");
        EXPECT_EQ(r.status, 0) << name << "\n" << r.out << r.err;
        // The exit status alone would not show that the steps were done; the progress lines are
        // looked for in the error stream.
        EXPECT_NE(r.err.find("step 20 of 20"), std::string::npos) << name << "\n" << r.err;
    }
}

// examples/voronoi-default.txt is the default record's tissue as the generator writes it.
TEST(CVoronoi2D, ExampleIsTheDefaultTissue)
{
    enginetest::TempDir folder;
    Generated t(Default());
    ASSERT_EQ(t.result, 1);
    const fs::path written = folder / "voronoi-default.txt";
    ASSERT_EQ(t.model.SaveModel(written.string()), 3);
    const std::string fresh = WithoutProcessorTime(enginetest::ReadAll(written));
    // The example is a stored file, so a change to the tissue or to the way a model is written
    // fails this test until the example is written anew.
    const std::string example = WithoutProcessorTime(enginetest::ReadAll(fs::path(KORVO_EXAMPLES) / "voronoi-default.txt"));
    EXPECT_TRUE(fresh == example) << FirstDifference(fresh, example);
}

// A search radius too short for a walk to close leaves cells that no element can be made of:
// the tissue is refused with the seed, and nothing of it reaches the model.
TEST(CVoronoi2D, UnclosedWalksFailTheTissue)
{
    for (const int range : {1, 3}) {
        Voronoi2DParameters p = Default();
        p.SearchRange = range;
        enginetest::TempDir folder;
        CMekonData model("Generate");
        CVoronoi2D g(p, &model, true);
        g.SetLogFolder(folder.Path().string());
        EXPECT_EQ(g.Generate(), -1) << range;
        // The seed, then what kept the cell from closing and what to change.
        EXPECT_EQ(g.LastError().rfind("Error: Cell Generation Failed with Seed 2020\nThe cell of the forming point at (", 0), 0u)
            << g.LastError();
        EXPECT_NE(g.LastError().find("a larger Search Range"), std::string::npos) << g.LastError();
        EXPECT_TRUE(model.m_Elements.empty()) << range;
        // Looked for with find and not compared whole, since the log may hold other lines around
        // the error.
        EXPECT_NE(enginetest::ReadAll(folder / "Voronoi2020.vor").find("Error: Cell Generation Failed with Seed 2020\n"),
                  std::string::npos);
        bool someAbandoned = false;
        // The cells stay readable in the generator after the refusal, and this is the way to see
        // which walks did not close. An abandoned cell must have dropped the neighbours it had
        // collected, so that no half-finished ring is left to build on.
        for (const auto& cell : g.Cells()) {
            someAbandoned = someAbandoned || cell.abandoned;
            if (cell.abandoned) EXPECT_TRUE(cell.neighbourIds.empty());
        }
        EXPECT_TRUE(someAbandoned) << range;
    }
}

// The grid over the forming points only spares work: with and without it the points, the
// walks and so every vertex and neighbour are the same, on several seeds and patch kinds.
TEST(CVoronoi2D, GridGivesTheSameTissueAsWholeScans)
{
    Voronoi2DParameters free = Default();
    free.SetAllSidesFree();
    Voronoi2DParameters mixed = Default();
    mixed.TopStraight = false;
    mixed.LeftStraight = false;
    Voronoi2DParameters circle = Default();
    circle.SetAllSidesFree();
    circle.Circular = true;
    circle.SetNumberOfCells(150);   // the disc holds fewer points at the same spacing
    struct Case {
        const char* name;
        Voronoi2DParameters p;
    };
    const Case kinds[] = {{"plain", Default()}, {"free", free},          {"mixed", mixed},
                          {"circle", circle},   {"hex", HexPatch()}, {"random periodic", RandomPeriodicPatch()}};
    // Six kinds with three seeds each make 18 pairs of tissues. They cover bounded, free, partly
    // free, circular and both periodic patches.
    for (const Case& c : kinds)
        for (const int seed : {1, 2020, 31337}) {
            Voronoi2DParameters p = c.p;
            p.Seed = seed;
            CMekonData a("a"), b("b");
            CVoronoi2D withGrid(p, &a, false), whole(p, &b, false);
            // Has to be switched off before Generate(), as the grid may serve the drawing of
            // points as well as the walks.
            whole.m_UseGrid = false;
            const int ra = withGrid.Generate(), rb = whole.Generate();
            ASSERT_EQ(ra, 1) << c.name << " " << seed << " " << withGrid.LastError();
            ASSERT_EQ(rb, 1) << c.name << " " << seed;
            // Sizes are asserted before the loop, so that a shorter list ends the test and is not
            // read past its end.
            ASSERT_EQ(withGrid.FormingPoints().size(), whole.FormingPoints().size()) << c.name << " " << seed;
            for (std::size_t k = 0; k < whole.FormingPoints().size(); ++k) {
                ASSERT_EQ(withGrid.FormingPoints()[k].x, whole.FormingPoints()[k].x) << c.name << " " << seed << " " << k;
                ASSERT_EQ(withGrid.FormingPoints()[k].y, whole.FormingPoints()[k].y) << c.name << " " << seed << " " << k;
            }
            ASSERT_EQ(withGrid.Cells().size(), whole.Cells().size()) << c.name << " " << seed;
            for (std::size_t k = 0; k < whole.Cells().size(); ++k) {
                const auto& u = withGrid.Cells()[k];
                const auto& v = whole.Cells()[k];
                ASSERT_EQ(u.neighbourIds, v.neighbourIds) << c.name << " " << seed << " cell " << k;
                ASSERT_EQ(u.vertices.size(), v.vertices.size()) << c.name << " " << seed << " cell " << k;
                for (std::size_t j = 0; j < v.vertices.size(); ++j) {
                    // Equality without a tolerance: the grid may leave out candidates but must not
                    // change which one is chosen, not even between candidates that are equally
                    // good.
                    EXPECT_EQ(u.vertices[j].x, v.vertices[j].x) << c.name << " " << seed << " cell " << k;
                    EXPECT_EQ(u.vertices[j].y, v.vertices[j].y) << c.name << " " << seed << " cell " << k;
                    // The index is compared besides the position, so that vertices shared between
                    // cells have to be numbered the same way too.
                    EXPECT_EQ(u.vertices[j].index, v.vertices[j].index) << c.name << " " << seed << " cell " << k;
                }
            }
        }
}

// The order of the sorted forming points is that of the two bubble passes: ascending x
// (stable), then every exterior point carried behind the interior ones sweep by sweep.
TEST(CVoronoi2D, SortedOrderIsThatOfTheBubblePasses)
{
    Voronoi2DParameters free = Default();
    free.SetAllSidesFree();
    Voronoi2DParameters mixed = Default();
    mixed.TopStraight = false;
    mixed.RightStraight = false;
    // The default record has no exterior points before reflection, so for it the second pass
    // changes nothing and the sort by x alone is checked.
    for (const Voronoi2DParameters& p : {free, mixed, Default()})
        for (const int seed : {7, 2020}) {
            Voronoi2DParameters q = p;
            q.Seed = seed;
            CMekonData model("m");
            CVoronoi2D g(q, &model, false);
            ASSERT_TRUE(g.GenerateFormingPoints());
            // A copy, taken before SortFormingPoints() reorders the generator's own list, so that
            // both orders start from the same points.
            std::vector<CVoronoi2D::FormingPoint> v = g.FormingPoints();
            const std::size_t n = v.size();
            // The strict < never swaps points of equal x, so they stay in the order in which they
            // were drawn.
            for (std::size_t k = 1; k < n; ++k)
                for (std::size_t i = 1; i <= n - k; ++i)
                    if (v[i].x < v[i - 1].x) std::swap(v[i], v[i - 1]);
            // Each sweep carries the first exterior point it meets to the end of its range, past
            // other exterior ones too, so these end up reversed. E1, I, E2 becomes I, E1, E2 and
            // then I, E2, E1 in the first sweep; the second changes nothing. Interior points thus
            // ascend in x and exterior ones descend, and a stable partition would give the wrong
            // order.
            for (std::size_t k = 1; k < n; ++k)
                for (std::size_t i = 1; i <= n - k; ++i)
                    if (v[i - 1].kind == CVoronoi2D::kExterior) std::swap(v[i], v[i - 1]);
            g.SortFormingPoints();
            ASSERT_EQ(g.FormingPoints().size(), n);
            for (std::size_t k = 0; k < n; ++k) {
                // Compared exactly, because sorting moves points and must not alter them. Points
                // of equal x are told apart by y, which shows whether the order among them was
                // kept.
                EXPECT_EQ(g.FormingPoints()[k].x, v[k].x) << seed << " " << k;
                EXPECT_EQ(g.FormingPoints()[k].y, v[k].y) << seed << " " << k;
                EXPECT_EQ(g.FormingPoints()[k].kind, v[k].kind) << seed << " " << k;
            }
        }
}
