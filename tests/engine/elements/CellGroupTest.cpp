// Groups of sheet cells: the SuperCell's merged outline and shape, the CellGroup record and the
// model's measure of a group, all through loading model files.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/elements/SuperCell.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"

namespace {

using namespace enginetest;

std::string GroupFile(const char* name) { return DataFile((std::string("groups/") + name).c_str()); }

SuperCell& Super(CMekonData& model) { return dynamic_cast<SuperCell&>(*model.FindElement(9)); }

struct OutlineCase {
    const char* file;
    std::vector<int> outline;
    std::vector<int> nodes;
    double kappa;
};

class SuperCellOutline : public ::testing::TestWithParam<OutlineCase> {};

TEST_P(SuperCellOutline, MergesSubCellsIntoOnePolygon)
{
    const OutlineCase& c = GetParam();
    CMekonData model(GroupFile(c.file));
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    SuperCell& cell = Super(model);
    double kappa = 0.0, alpha = -1.0;
    ASSERT_TRUE(cell.GetKappaAlpha(kappa, alpha)) << cell.m_Error;
    EXPECT_EQ(cell.m_Outline, c.outline);
    EXPECT_EQ(cell.m_NodeIDs, c.nodes);
    EXPECT_NEAR(kappa, c.kappa, 1e-12);
    EXPECT_NEAR(alpha, 0.0, 1e-12);
    const Vector3 n = cell.GetOutlineNormal();
    EXPECT_NEAR(n.z, 1.0, 1e-15);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SuperCellOutline,
    ::testing::Values(
        // Shared edge 2 goes; the second square's free edges take its place in their own order.
        OutlineCase{"two_squares.txt", {1, 5, 6, 7, 3, 4}, {2, 3, 4, 5, 6, 1}, 2.0},
        // The middle cell is merged first (the first list sharing an edge), then the far one.
        OutlineCase{"row.txt", {1, 5, 8, 9, 10, 7, 3, 4}, {2, 3, 7, 8, 4, 5, 6, 1}, 3.0}));

// The record is its list of sub-cells, which a run's neighbour exchange can part: the model
// loads, with a warning naming the file, the line and the cell; its shape is written as 0 and
// the file saves back to itself.
TEST(SuperCell, SubCellsThatAreNotOnePatchLoadWithAWarningNamingTheCell)
{
    std::string said;
    {
        const LogCapture log;
        CMekonData model(GroupFile("apart.txt"));
        EXPECT_EQ(model.LoadModel(false), 3) << model.LastError();
        said = log.Captured();
    }
    EXPECT_NE(said.find("WARNING "), std::string::npos) << said;
    EXPECT_NE(said.find("apart.txt: line 38: SuperCell 9: its sub-cells are not one patch"), std::string::npos) << said;
    TempDir dir;
    const std::string first = LoadAndSave(GroupFile("apart.txt"), dir / "first.txt");
    EXPECT_NE(BlockText(first, "BEGIN_ELEMENTS").find("9\tSuperCell Kappa 0 Alpha 0\tSubCells\t1\t3\n"),
              std::string::npos)
        << first;
    EXPECT_EQ(LoadAndSave((dir / "first.txt").string(), dir / "second.txt"), first);
}

TEST(SuperCell, RecordsWriteTheRecomputedShapeAndKeepTheGroup)
{
    TempDir dir;
    const std::string first = LoadAndSave(GroupFile("two_squares.txt"), dir / "first.txt");
    const std::string elements = BlockText(first, "BEGIN_ELEMENTS");
    // Kappa 7 and Alpha 33 of the file are not kept; the group keeps its own values until a step.
    const std::size_t at = elements.find("9\tSuperCell Kappa 2 Alpha ");
    ASSERT_NE(at, std::string::npos) << elements;
    EXPECT_NEAR(std::stod(elements.substr(at + 26)), 0.0, 1e-12) << elements;
    EXPECT_NE(elements.find("\tSubCells\t1\t2\n", at), std::string::npos) << elements;
    EXPECT_NE(elements.find("10\tCellGroup Kappa 1.5 Alpha 12.25\tCells\t9\n"), std::string::npos) << elements;
    EXPECT_EQ(LoadAndSave((dir / "first.txt").string(), dir / "second.txt"), first);
}

TEST(SuperCell, LongSubCellListsGoOnOverContinuedLines)
{
    SuperCell cell;
    cell.m_ID = 4;
    for (int i = 1; i <= 45; ++i) cell.m_SubCells.push_back(i);
    const std::string text = RecordText(cell);
    EXPECT_NE(text.find("\t20  CONT\n\t\t\t\t21\t"), std::string::npos) << text;
    EXPECT_NE(text.find("\t40  CONT\n\t\t\t\t41\t"), std::string::npos) << text;
}

TEST(CellGroup, StepMeasuresTheGroupInThePlaneOfItsCells)
{
    CMekonData model(GroupFile("two_squares.txt"));
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    // The whole sheet turned by 60 degrees about the x axis and lifted: the shape stays.
    const double c = std::cos(M_PI / 3.0), s = std::sin(M_PI / 3.0);
    for (auto& [id, node] : model.m_Nodes) {
        const double y = node->m_Current[1];
        node->m_Current[1] = c * y;
        node->m_Current[2] = s * y + 5.0;
    }
    const Vector3 n = Super(model).GetOutlineNormal();
    EXPECT_NEAR(n.y, -s, 1e-12);
    EXPECT_NEAR(n.z, c, 1e-12);
    auto& group = dynamic_cast<CellGroup&>(*model.FindElement(10));
    EXPECT_EQ(group.CheckAfterStep(), 0);
    EXPECT_NEAR(group.m_Kappa, 2.0, 1e-9);
    // Without apical-side cells there is no reference direction.
    EXPECT_NEAR(group.m_Alpha, 0.0, 1e-12);
    // One of the two nodes nearest the centre (1, 0.5) keeps the principal axis, along x.
    const Vector3 a2 = model.FindNode(2)->m_Special1, a5 = model.FindNode(5)->m_Special1;
    EXPECT_TRUE(a2.Length() == 0.0 || a5.Length() == 0.0);
    const Vector3 axis = a2 + a5;
    EXPECT_NEAR(std::abs(axis.x), 1.0, 1e-9);
    EXPECT_NEAR(axis.y, 0.0, 1e-9);
}

// A group of surface cells (group.txt: two 2 x 1 rectangles stacked in y, an "AS" cell centred
// at (0.5, 4.5)): the cells' second moments are summed in the plane of their normals (each about
// its own centroid: the cells' mean elongation), and the angle runs from the principal axis to
// the direction of the nearest AS cell.
TEST(CellGroup, SurfaceCellsAreMeasuredTowardsTheNearestApicalSideCell)
{
    CMekonData model(DataFile("surface/group.txt"));
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    auto& group = dynamic_cast<CellGroup&>(*model.FindElement(10));
    EXPECT_EQ(group.CheckAfterStep(), 0);
    EXPECT_NEAR(group.m_Kappa, 2.0, 1e-9);
    // Centre (1, 1, 0), so r = (-0.5, 3.5, 0). The principal axis p is along x: the angle from p
    // to r counter-clockwise about +z is atan2(3.5, -0.5) from +x, half a turn more from -x. The
    // nodes nearest the centre are 3 and 4; the first found keeps p.
    const Vector3 a3 = model.FindNode(3)->m_Special1, a4 = model.FindNode(4)->m_Special1;
    EXPECT_TRUE(a3.Length() == 0.0 || a4.Length() == 0.0);
    const Vector3 axis = a3 + a4;
    ASSERT_NEAR(std::abs(axis.x), 1.0, 1e-9);
    const double fromPlusX = std::atan2(3.5, -0.5) * 57.29577951307855;
    EXPECT_NEAR(group.m_Alpha, axis.x > 0 ? fromPlusX : fromPlusX + 180.0, 1e-9);

    // The same through a save: the group record keeps the measure of the step.
    TempDir dir;
    model.m_HistoryRow = false;   // no step-history row beside the fixture
    ASSERT_EQ(model.SaveModel((dir / "saved.txt").string()), 3) << model.LastError();
    const std::string saved = ReadAll(dir / "saved.txt");
    EXPECT_NE(saved.find("10\tCellGroup Kappa 2 Alpha "), std::string::npos) << BlockText(saved, "BEGIN_ELEMENTS");
}

}  // namespace
