#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/boundary/Protrusion.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "engine/model/TractionGrids.h"
#include "tests/engine/ModelTestSupport.h"

// The traction, velocity and wound grid tables.

namespace {

namespace fs = std::filesystem;
using enginetest::ReadAll;
using enginetest::TempDir;

std::vector<std::vector<std::string>> Rows(const std::string& text) { return enginetest::CsvRows(text); }

// Four nodes at the corners of a 100 x 50 rectangle, moved by (2, 1) each in the step, in a model
// file of the folder; the grid of the controls is set by the test.
struct GridModel {
    TempDir dir;
    CMekonData m;
    std::string error;

    GridModel() : m((dir / "model.txt").string())
    {
        m.m_Dimension = 1;
        m.m_DofsPerNode = 2;
        const double corners[4][2] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}};
        for (int k = 0; k < 4; ++k) m.AddNodeXYWithID(k + 1, corners[k][0], corners[k][1]);
        for (int k = 0; k < 4; ++k) {
            m.FindNode(k + 1)->SetNodeIndex(k);   // as a run numbers them, from 0
            m.m_Coordinates[2 * k] = corners[k][0];
            m.m_Coordinates[2 * k + 1] = corners[k][1];
            m.m_StepDisplacements[2 * k] = 2.0;
            m.m_StepDisplacements[2 * k + 1] = 1.0;
        }
        m.m_Controls.m_StepSize = 1.0;
        m.m_Controls.m_OutputTractionForces = true;
        SetGrid(0, 100, 0, 50, 10, 10);
    }
    int Write() { return WriteTractionGrids(m, error); }
    void SetGrid(double x0, double x1, double y0, double y1, double dx, double dy)
    {
        const double box[6] = {x0, x1, y0, y1, dx, dy};
        std::copy(box, box + 6, m.m_Controls.m_TractionBox);
    }
    std::string Table(const char* kind, double t) const
    {
        char name[64];
        std::snprintf(name, sizeof name, "%s_%08.3f.csv", kind, t);
        return ReadAll(dir / name);
    }
};

const char* const kKinds[] = {"Wound", "TracX", "TracY", "VelocityX", "VelocityY"};

TEST(TractionGrids, FiveTablesOfTheGridNamedByTheTime)
{
    GridModel g;
    g.m.m_Controls.m_ActiveTime = 12.5 - 1.0;   // the tables carry the time at the end of the step
    ASSERT_EQ(g.Write(), 1) << g.error;
    for (const char* kind : kKinds) {
        SCOPED_TRACE(kind);
        const std::string text = g.Table(kind, 12.5);
        ASSERT_FALSE(text.empty()) << "no " << kind << "_0012.500.csv";
        EXPECT_NE(text.back(), '\n') << "no line end after the last line";
        const auto rows = Rows(text);
        ASSERT_EQ(rows.size(), 6u);
        for (const auto& row : rows) EXPECT_EQ(row.size(), 11u);
    }
    // No cells: every point is outside a wound; no drag or protrusion: no traction. Inside the
    // rectangle the velocity is the nodes' (2, 1) per unit step.
    EXPECT_EQ(Rows(g.Table("Wound", 12.5))[0][0], "1");
    EXPECT_EQ(Rows(g.Table("TracX", 12.5))[3][4], "0");
    EXPECT_EQ(Rows(g.Table("VelocityX", 12.5))[2][5], "2");
    EXPECT_EQ(Rows(g.Table("VelocityY", 12.5))[5][10], "1");
    EXPECT_EQ(fs::exists(g.dir / "TracX_0012.500.csv.tmp"), false);
}

TEST(TractionGrids, SpacingThatDoesNotDivideTheRangeStopsShortOfItsEnd)
{
    GridModel g;
    g.SetGrid(0, 25, 0, 50, 10, 10);
    ASSERT_EQ(g.Write(), 1) << g.error;
    const auto rows = Rows(g.Table("VelocityX", 1.0));
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].size(), 3u);   // x = 0, 10, 20
}

// The second call at the same time has no time since the first to divide by: its velocities are
// finite (the step's displacements over the step size) rather than inf or NaN. After time has
// passed, the way the nodes went since the previous call over that time.
TEST(TractionGrids, SecondCallAtOneTimeWritesNoInfinityOrNaN)
{
    GridModel g;
    ASSERT_EQ(g.Write(), 1);
    for (double& d : g.m.m_StepDisplacements) d *= 3.0;   // (6, 3)
    ASSERT_EQ(g.Write(), 1) << g.error;
    for (const char* kind : {"VelocityX", "VelocityY"}) {
        const std::string text = g.Table(kind, 1.0);
        for (const char* bad : {"inf", "nan"}) EXPECT_EQ(text.find(bad), std::string::npos) << kind << "\n" << text;
    }
    EXPECT_EQ(Rows(g.Table("VelocityX", 1.0))[2][5], "6");

    g.m.m_Controls.m_ActiveTime = 2.0;   // the corners stand (8, 4) further on than then: (4, 2) over 2
    for (std::size_t k = 0; k < g.m.m_Coordinates.size(); ++k) g.m.m_Coordinates[k] += k % 2 ? 4.0 : 8.0;
    ASSERT_EQ(g.Write(), 1);
    EXPECT_EQ(Rows(g.Table("VelocityX", 3.0))[2][5], "4");
    EXPECT_EQ(Rows(g.Table("VelocityY", 3.0))[2][5], "2");
}

TEST(TractionGrids, UnwritableTableIsReported)
{
    GridModel g;
    g.m.m_FileName = (g.dir / "missing-folder" / "model.txt").string();
    EXPECT_EQ(g.Write(), 0);
    EXPECT_NE(g.error.find("Wound_0001.000.csv"), std::string::npos) << g.error;
    // Nothing was saved for the next call's velocities.
    EXPECT_FALSE(g.m.m_TractionGridSaved);
}

// A node protrusion pulling node 1 towards (30, 20) puts its reaction at the grid point nearest
// the target, divided by the grid's cell area; with "OutputQuiver" every grid point gets a held
// node carrying the gathered force, made once.
TEST(TractionGrids, ProtrusionTractionAndQuiverNodes)
{
    GridModel g;
    ASSERT_EQ(g.m.AddEdge(0, 1, 1, 2), 1);
    ASSERT_EQ(g.m.AddProtrusion(1), 1);
    Protrusion& p = *g.m.m_Protrusions.at(1);
    p.m_EdgeID = 1;
    p.m_Node1 = 1;
    p.m_Target1 = Vector2(30, 40);
    p.m_Magnitude = 500.0;   // along (0, 0) - (30, 40): (-300, -400)
    g.m.m_Controls.m_OutputQuiver = true;
    ASSERT_EQ(g.Write(), 1) << g.error;
    EXPECT_EQ(Rows(g.Table("TracX", 1.0))[4][3], "-3");
    EXPECT_EQ(Rows(g.Table("TracY", 1.0))[4][3], "-4");
    EXPECT_EQ(Rows(g.Table("TracY", 1.0))[4][2], "0");

    const int first = 10000 + 3 + 11 * 4;
    ASSERT_NE(g.m.FindNode(first), nullptr);
    EXPECT_EQ(g.m.FindNode(first)->m_Special1.x, -300.0);
    EXPECT_EQ(g.m.FindNode(first)->m_Special1.y, -400.0);
    EXPECT_EQ(g.m.m_Nodes.size(), 4u + 66u);
    EXPECT_EQ(g.m.m_BoundaryConditions.count("Fix" + std::to_string(first)), 1u);
    p.m_Magnitude = 50.0;
    ASSERT_EQ(g.Write(), 1);
    EXPECT_EQ(g.m.m_Nodes.size(), 4u + 66u);
    EXPECT_EQ(g.m.m_BoundaryConditions.size(), 66u);
    EXPECT_EQ(g.m.FindNode(first)->m_Special1.x, -30.0);
}

}  // namespace
