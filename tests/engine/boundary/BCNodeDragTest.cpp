#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/boundary/BCNodeDrag.h"
#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/boundary/ConditionTestSupport.h"

using namespace conditiontest;

namespace {

// Reads one node drag record (after "D\tNodeDrag\t") into a model of two nodes.
std::string ReadDrag(CMekonData& m, const std::string& fields)
{
    return ReadText(m, Header("XY") + "BEGIN_NODES\n1\t0\t0\t0\t0\n2\t1\t0\t1\t0\nBEGIN_BOUNDARY_CONDITIONS\nD\tNodeDrag\t" +
                           fields + "\nBEGIN_CONTROLS\n");
}

// A node drag made in code on `model`, numbered nodes 0, 1 ... in id order.
BCNodeDrag& AddDrag(CMekonData& model, int direction, double stiffness, int mode)
{
    int index = 0;
    for (auto& [id, node] : model.m_Nodes) node->SetNodeIndex(index++);
    model.AddBoundaryCondition(BoundaryCondition::kNodeDrag, "D");
    auto& bc = static_cast<BCNodeDrag&>(*model.m_BoundaryConditions.at("D"));
    bc.m_Direction = direction;
    bc.m_Stiffness = stiffness;
    bc.m_Mode = mode;
    model.m_Controls.m_StepSize = 0.5;
    model.m_Controls.m_MaximumStep = 10.0;
    return bc;
}

}  // namespace

// Records read into their fields and are written back as read; "WidthFactor" is kept after any
// mode and written only for the wound-edge modes; an unknown mode word drags every node, with a
// warning. A direction other than X, Y or Z, or none before the coefficient, is unset (with one
// warning naming the letter and the line) and written "?", which reads back as unset.
TEST(BCNodeDrag, RecordsReadAndWriteBack)
{
    struct Case {
        const char* fields;
        const char* written;   // nullptr: as read
        int direction, mode, cell;
        bool area;
        double width;
        const char* warning = nullptr;
    };
    const Case cases[] = {
        {"X\t0.5\tMedium", nullptr, 0, 1, 0, false, 1.0},
        {"Y\tTimeStiffness [(0,1),(10,3)]\tAll", nullptr, 1, 0, 0, false, 1.0},
        {"Z\t2\tCell 7\tUseAreaFactor", nullptr, 2, 5, 7, true, 1.0},
        {"X\t1\tWoundEdge  WidthFactor  2.5", nullptr, 0, 3, 0, false, 2.5},
        {"Y\t1\tWoundEdgeTR1  WidthFactor  0.5\tUseAreaFactor", nullptr, 1, 4, 0, true, 0.5},
        {"X\t1\tNotInsideWound", nullptr, 0, 2, 0, false, 1.0},
        {"X 3 Medium WidthFactor 3", "X\t3\tMedium", 0, 1, 0, false, 3.0},
        {"X\t3\tEverywhere", "X\t3\tAll", 0, 0, 0, false, 1.0},
        {"X\t3", "X\t3\tAll", 0, 0, 0, false, 1.0},
        {"X\tTimeStiffness [ (5, 2) , (1,4) ]  Medium", "X\tTimeStiffness [(1,4),(5,2)]\tMedium", 0, 1, 0, false, 1.0},
        {"x\t0.5\tMedium", "?\t0.5\tMedium", -1, 1, 0, false, 1.0, "line 10: its direction 'x' is not X, Y or Z"},
        {"Q 1.5 All", "?\t1.5\tAll", -1, 0, 0, false, 1.0, "line 10: its direction 'Q' is not X, Y or Z"},
        {"?\t1.5\tCell 7", nullptr, -1, 5, 7, false, 1.0, "line 10: its direction '?' is not X, Y or Z"},
        {"1.5\tAll", "?\t1.5\tAll", -1, 0, 0, false, 1.0, "line 10: no direction (X, Y or Z) comes before"},
        {"TimeStiffness [(0,1)]\tAll", "?\tTimeStiffness [(0,1)]\tAll", -1, 0, 0, false, 1.0,
         "line 10: no direction (X, Y or Z) comes before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        CMekonData m;
        enginetest::LogCapture log;
        ASSERT_EQ(ReadDrag(m, c.fields), "");
        auto& bc = static_cast<BCNodeDrag&>(*m.m_BoundaryConditions.at("D"));
        EXPECT_EQ(bc.m_Direction, c.direction);
        EXPECT_EQ(bc.m_Mode, c.mode);
        EXPECT_EQ(bc.m_CellID, c.cell);
        EXPECT_EQ(bc.m_UseAreaFactor, c.area);
        EXPECT_EQ(bc.m_WidthFactor, c.width);
        EXPECT_EQ(Written(bc), std::string("D\tNodeDrag\t") + (c.written ? c.written : c.fields) + "\n");
        EXPECT_EQ(log.Count("boundary condition D: the node selection 'Everywhere' is not known; every node is dragged"),
                  std::string(c.fields).find("Everywhere") != std::string::npos ? 1 : 0);
        EXPECT_EQ(log.Count("WARNING: boundary condition D: bc.txt: line "), c.warning ? 1 : 0) << log.Captured();
        if (c.warning) EXPECT_NE(log.Captured().find(c.warning), std::string::npos) << log.Captured();
        if (c.warning) {
            // Written and read again: unset again, and written the same.
            CMekonData again;
            ASSERT_EQ(ReadDrag(again, Written(bc).substr(std::string("D\tNodeDrag\t").size())), "");
            auto& back = static_cast<BCNodeDrag&>(*again.m_BoundaryConditions.at("D"));
            EXPECT_EQ(back.m_Direction, -1);
            EXPECT_EQ(Written(back), Written(bc));
        }
    }
}

// A number of the record that is no number is read as atof reads it, by its leading number (0
// when it has none), and the model loads; a warning names the file, the line and the word. A
// curve without its "]" is read to the line's end and drags every node, said too.
TEST(BCNodeDrag, WordsForNumbersAreReadByTheirLeadingNumberAndSaid)
{
    const struct {
        const char* fields;
        const char* written;
        const char* warning;
    } cases[] = {
        {"X\tstiff\tAll", "X\t0\tAll", "the drag coefficient 'stiff' begins with no number: it is read as 0"},
        {"X\t2.5e\tAll", "X\t2.5\tAll", "the drag coefficient '2.5e' has 'e' after its number 2.5"},
        {"X\tTimeStiffness [(0,1),(10,3)\tMedium", "X\tTimeStiffness [(0,1),(10,3)]\tAll", "has no closing ']'"},
        {"X\tTimeStiffness [(0,1),(ten,3)]\tAll", "X\tTimeStiffness [(0,1)]\tAll",
         "the time of a TimeStiffness point 'ten' begins with no number"},
        {"X\tTimeStiffness [(0,1),(10,x3)]\tAll", "X\tTimeStiffness [(0,1),(10,0)]\tAll",
         "the value of a TimeStiffness point 'x3' begins with no number"},
        {"X\t1\tWoundEdge  WidthFactor  wide", "X\t1\tWoundEdge  WidthFactor  0",
         "the width factor 'wide' begins with no number"},
        {"X\t1\tCell", "X\t1\tCell 0", "the cell id of the Cell selection is missing: it is read as 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        CMekonData m;
        enginetest::LogCapture log;
        ASSERT_EQ(ReadDrag(m, c.fields), "");
        EXPECT_EQ(Written(*m.m_BoundaryConditions.at("D")), std::string("D\tNodeDrag\t") + c.written + "\n");
        EXPECT_NE(log.Captured().find("bc.txt: line 10: "), std::string::npos) << log.Captured();
        EXPECT_NE(log.Captured().find(c.warning), std::string::npos) << log.Captured();
    }
}

// The curve (0, 1), (10, 3): 1 before its start, 2 at time 5, 3 at and after its end; one point
// is a constant; without points the constant coefficient is used, with points the curve at the
// model's time.
TEST(BCNodeDrag, CurveOverModelTime)
{
    CMekonData m;
    ASSERT_EQ(ReadDrag(m, "X\tTimeStiffness [(0,1),(10,3)]\tAll"), "");
    auto& bc = static_cast<BCNodeDrag&>(*m.m_BoundaryConditions.at("D"));
    const double at[][2] = {{-1, 1}, {0, 1}, {2.5, 1.5}, {5, 2}, {10, 3}, {12, 3}};
    for (const auto& p : at) EXPECT_DOUBLE_EQ(bc.GetTimeStiffness(p[0]), p[1]) << p[0];
    m.m_Controls.m_ActiveTime = 5.0;
    EXPECT_DOUBLE_EQ(bc.GetStiffness(), 2.0);

    bc.m_TimeStiffness = {{4.0, 7.0}};
    EXPECT_EQ(bc.GetTimeStiffness(0.0), 7.0);
    EXPECT_EQ(bc.GetTimeStiffness(9.0), 7.0);
    bc.m_TimeStiffness.clear();
    bc.m_Stiffness = 0.25;
    EXPECT_EQ(bc.GetTimeStiffness(1.0), 0.0);
    EXPECT_EQ(bc.GetStiffness(), 0.25);
}

// Two unit squares, the right one a wound: each mode drags its nodes (chosen at the first count
// and again after every step), one diagonal entry coefficient / dt on the direction's row each;
// a cell the model lacks is reported once and drags nothing.
TEST(BCNodeDrag, ModesChooseTheirNodesAndAddOneDiagonalEntryEach)
{
    struct Case {
        int mode, cell, direction;
        std::vector<int> nodes;
    };
    const Case cases[] = {
        {BCNodeDrag::kAll, 0, 0, {1, 2, 3, 4, 5, 6}},
        {BCNodeDrag::kMedium, 0, 1, {1, 2, 3, 4, 5, 6}},
        {BCNodeDrag::kNotInsideWound, 0, 0, {1, 2, 3, 4}},
        {BCNodeDrag::kWoundEdge, 0, 1, {2, 3}},
        {BCNodeDrag::kWoundEdgeTR1, 0, 0, {}},
        {BCNodeDrag::kCell, 1, -1, {1, 2, 3, 4}},
        {BCNodeDrag::kCell, 99, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode * 1000 + c.cell);
        CMekonData m;
        cell2dtest::BuildTwoSquares(m);
        cell2dtest::CellOf(m, 2).m_CellType = "Wound";
        BCNodeDrag& bc = AddDrag(m, c.direction, 3.0, c.mode);
        bc.m_CellID = c.cell;
        enginetest::LogCapture log;
        for (int step = 0; step < 2; ++step) {
            const StepResult r = ApplyStep(m, bc);
            EXPECT_EQ(r.announcedTriplets, static_cast<int>(c.nodes.size()));
            EXPECT_EQ(r.addedTriplets, r.announcedTriplets);
            EXPECT_EQ(r.addedEquations, 0);
            EXPECT_EQ(bc.m_Nodes, c.nodes);
            for (std::size_t k = 0; k < c.nodes.size(); ++k) {
                const int row = (c.nodes[k] - 1) * 2 + (c.direction > 0 ? c.direction : 0);
                EXPECT_EQ(m.m_TripletRows[k], row);
                EXPECT_EQ(m.m_TripletCols[k], row);
                EXPECT_DOUBLE_EQ(m.m_TripletValues[k], 3.0 / 0.5);
            }
            EXPECT_EQ(bc.CheckAfterStep(), 1);
        }
        EXPECT_EQ(log.Count("boundary condition D: its cell 99 is not a Cell2D of the model; it drags no node"),
                  c.cell == 99 ? 1 : 0);
    }
}

// The centre hexagon's nodes lie inside the tissue: "Medium" leaves them out; the area factor
// scales each node's entry by its share of its cells' areas, wound cells left out in
// "NotInsideWound".
TEST(BCNodeDrag, BoundaryNodesAndAreaFactors)
{
    CMekonData m;
    cell2dtest::BuildHexRing(m);
    BCNodeDrag& bc = AddDrag(m, 0, 1.0, BCNodeDrag::kMedium);
    bc.GetNumTriplets();
    EXPECT_EQ(bc.m_Nodes.size(), m.m_Nodes.size() - 6);
    for (int id : bc.m_Nodes) EXPECT_TRUE(m.FindNode(id)->IsBoundaryNode()) << id;

    cell2dtest::CellOf(m, 2).m_CellType = "Wound";
    bc.m_Mode = BCNodeDrag::kNotInsideWound;
    bc.m_UseAreaFactor = true;
    bc.CheckAfterStep();
    ApplyStep(m, bc);
    ASSERT_EQ(static_cast<std::size_t>(m.TripletCount()), bc.m_Nodes.size());
    for (std::size_t k = 0; k < bc.m_Nodes.size(); ++k)
        EXPECT_DOUBLE_EQ(m.m_TripletValues[k], m.FindNode(bc.m_Nodes[k])->GetTributaryArea(true) / 0.5) << bc.m_Nodes[k];
}

namespace {

// The traction grid of the run controls over x-min..x-max by y-min..y-max with the pitches.
struct Grid {
    matrixT<double> x, y, tracX, tracY;
    matrixT<int> mask;
    Grid(CMekonData& m, double x0, double x1, double y0, double y1, double dx, double dy)
    {
        const double box[6] = {x0, x1, y0, y1, dx, dy};
        std::copy(box, box + 6, m.m_Controls.m_TractionBox);
        const auto nx = static_cast<std::size_t>((x1 - x0) / dx + 1.5), ny = static_cast<std::size_t>((y1 - y0) / dy + 1.5);
        x = matrixT<double>(nx, 1);
        y = matrixT<double>(ny, 1);
        for (std::size_t i = 0; i < nx; ++i) x(i, 0) = x0 + static_cast<double>(i) * dx;
        for (std::size_t j = 0; j < ny; ++j) y(j, 0) = y0 + static_cast<double>(j) * dy;
        tracX = matrixT<double>(nx, ny, 0.0);
        tracY = matrixT<double>(nx, ny, 0.0);
        mask = matrixT<int>(nx, ny, 1);
    }
};

}  // namespace

// A wound edge's end forces (half of coefficient x increment / dt each) are shared over the grid
// points near it by their interpolated weights, the ends taken in ascending order: along the
// edge 6 -> 3, which runs towards smaller x, the force of node 6 (x = 2) grows towards x = 2
// instead of going whole to every point. The vertical edge 5 -> 6 gives its points the force
// of node 5 (0), and the edges without force add nothing.
TEST(BCNodeDrag, WoundEdgeForcesFollowTheEdge)
{
    CMekonData m;
    cell2dtest::BuildTwoSquares(m);
    cell2dtest::CellOf(m, 2).m_CellType = "Wound";
    BCNodeDrag& bc = AddDrag(m, 0, 2.0, BCNodeDrag::kWoundEdge);
    m.m_Controls.m_StepSize = 1.0;
    m.m_TotalDofs = 12;
    m.m_StepDisplacements.assign(12, 0.0);
    m.m_StepDisplacements[(6 - 1) * 2] = 0.3;   // node 6 along x: F = 2 x 0.3 / 1 / 2 = 0.3
    Grid g(m, 0.0, 3.0, 0.0, 2.0, 0.5, 0.5);
    EXPECT_EQ(bc.AddToTractionGrid(g.tracX, g.tracY, g.mask, g.x, g.y), 1);
    for (std::size_t i = 0; i < g.x.Rows(); ++i)
        for (std::size_t j = 0; j < g.y.Rows(); ++j) {
            double expected = 0.0;
            if (j == 2 && i == 3) expected = 0.1;   // (1.5, 1)
            if (j == 2 && i == 4) expected = 0.2;   // (2, 1)
            EXPECT_NEAR(g.tracX(i, j), expected, 1e-15) << i << ", " << j;
            EXPECT_EQ(g.tracY(i, j), 0.0);
        }

    // A grid point inside the wound (mask 0) takes no share; direction z adds nothing.
    Grid masked(m, 0.0, 3.0, 0.0, 2.0, 0.5, 0.5);
    masked.mask(3, 2) = 0;
    bc.AddToTractionGrid(masked.tracX, masked.tracY, masked.mask, masked.x, masked.y);
    EXPECT_EQ(masked.tracX(3, 2), 0.0);
    EXPECT_NEAR(masked.tracX(4, 2), 0.3, 1e-15);
    bc.m_Direction = 2;
    Grid none(m, 0.0, 3.0, 0.0, 2.0, 0.5, 0.5);
    bc.AddToTractionGrid(none.tracX, none.tracY, none.mask, none.x, none.y);
    for (std::size_t i = 0; i < none.x.Rows(); ++i)
        for (std::size_t j = 0; j < none.y.Rows(); ++j) EXPECT_EQ(none.tracX(i, j) + none.tracY(i, j), 0.0);
}

// The other modes interpolate the node forces over the nodes' triangulation: a uniform increment
// gives every grid point inside the tissue coefficient x increment / dt x dx x dy and the points
// outside nothing; fewer than three dragged nodes leave the grids unchanged.
TEST(BCNodeDrag, NodeForcesInterpolatedOverTheGrid)
{
    CMekonData m;
    cell2dtest::BuildTwoSquares(m);
    BCNodeDrag& bc = AddDrag(m, 1, 2.0, BCNodeDrag::kAll);
    m.m_Controls.m_StepSize = 1.0;
    m.m_TotalDofs = 12;
    m.m_StepDisplacements.assign(12, 0.0);
    for (int k = 0; k < 6; ++k) m.m_StepDisplacements[static_cast<std::size_t>(2 * k + 1)] = -0.5;
    bc.GetNumTriplets();
    Grid g(m, -0.5, 2.5, 0.0, 1.0, 0.5, 0.25);
    bc.AddToTractionGrid(g.tracX, g.tracY, g.mask, g.x, g.y);
    for (std::size_t i = 0; i < g.x.Rows(); ++i)
        for (std::size_t j = 0; j < g.y.Rows(); ++j) {
            const bool inside = i >= 1 && i <= 5;
            EXPECT_NEAR(g.tracY(i, j), inside ? 2.0 * -0.5 * 0.5 * 0.25 : 0.0, 1e-12) << i << ", " << j;
            EXPECT_EQ(g.tracX(i, j), 0.0);
        }

    bc.m_Mode = BCNodeDrag::kCell;
    bc.m_CellID = 1;
    bc.m_Nodes = {1, 2};
    Grid two(m, -0.5, 2.5, 0.0, 1.0, 0.5, 0.25);
    bc.AddToTractionGrid(two.tracX, two.tracY, two.mask, two.x, two.y);
    for (std::size_t i = 0; i < two.x.Rows(); ++i)
        for (std::size_t j = 0; j < two.y.Rows(); ++j) EXPECT_EQ(two.tracY(i, j), 0.0);
}
