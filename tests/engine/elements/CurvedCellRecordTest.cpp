// Cells bounded by partial edges and faces: records that load, assemble and save alike twice.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/elements/CellPE2D.h"
#include "engine/elements3d/CellPE3D.h"
#include "tests/engine/ModelTestSupport.h"

namespace {

using namespace enginetest;

// Checks that cells built from partial edges or faces survive a load, a save and a second load,
// and that they give the solver the matrix entries they announce. The planar tests each load their
// own group file and expect no entries at all. The spatial tests share a fixture that loads a
// fresh copy of its model for each test, so changes to a cell or to the step don't carry over.
// Assembly follows one order: count the triplets, open the list with that count, then let each
// element add its own.
std::string GroupFile(const char* name) { return DataFile((std::string("groups/") + name).c_str()); }

TEST(CellPE2D, RecordsLoadAndSaveTwiceAlike)
{
    TempDir dir;
    const std::string first = LoadAndSave(GroupFile("cellpe2d.txt"), dir / "first.txt");
    const std::string elements = BlockText(first, "BEGIN_ELEMENTS");
    EXPECT_NE(elements.find("1\tCellPE2D\tVICell\tCellControl\t(10,20,30)\tNormal\t1.5\t0.25\tInitialArea\t60"
                            "\tArea\t59.5\tAge\t2.5\n\tEdges\t1\t"),
              std::string::npos)
        << elements;
    // Two continuation marks: before the 21st and the 41st edge.
    EXPECT_NE(elements.find("\t20  CONT\n\t\t\t\t21\t"), std::string::npos) << elements;
    // The 45 edges split as 20, 20 and 5, and the newline straight after 45 shows that a short
    // last line gets no mark.
    EXPECT_NE(elements.find("\t40  CONT\n\t\t\t\t41\t42\t43\t44\t45\n"), std::string::npos) << elements;
    // A fractional initial area from another writer keeps its whole part and the keywords after it.
    EXPECT_NE(elements.find("2\tCellPE2D\tVICell\tCellControl\t(0,0,0)\tWound\t1\t0\tInitialArea\t12\tArea\t12.5"
                            "\tAge\t1\n\tEdges\t46\t47\t48\n"),
              std::string::npos)
        << elements;
    // The second pass reads what the first one wrote. It catches a saved value that reads back
    // differently; a value lost in the first save would be missing from both texts, which is why
    // the literal checks above are needed.
    EXPECT_EQ(LoadAndSave((dir / "first.txt").string(), dir / "second.txt"), SavedRecords(first));
}

TEST(CellPE2D, AnnouncesAndAddsNoMatrixEntries)
{
    CMekonData model(GroupFile("cellpe2d.txt"));
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    model.BeginTriplets(0);
    for (auto& [id, element] : model.m_Elements) {
        EXPECT_EQ(element->GetNumTriplets(), 0);
        // Zero here is a status, not a count: the spatial cells below return it too while adding
        // entries.
        EXPECT_EQ(element->SetStiffnessChecked(), 0);
    }
    EXPECT_EQ(model.TripletCount(), 0);
}

class CellPE3DModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A copy beside which the diagnostic files land.
        fs::copy_file(GroupFile("cellpe3d.txt"), dir / "cells.txt");
        model = std::make_unique<CMekonData>((dir / "cells.txt").string());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // half-loaded model.
        ASSERT_EQ(model->LoadModel(false), 3) << model->LastError();
    }
    // The id must exist in the model; an element of another class makes the reference cast throw
    // std::bad_cast.
    CellPE3D& Cell(int id) { return dynamic_cast<CellPE3D&>(*model->FindElement(id)); }

    // Declared before the model so that it is destroyed after it.
    TempDir dir;
    std::unique_ptr<CMekonData> model;
};

TEST_F(CellPE3DModel, RecordsLoadAndSaveTwiceAlike)
{
    EXPECT_EQ(Cell(1).m_GrowthRate, 1.0);   // 0 stands for 1
    EXPECT_EQ(Cell(1).m_Special1, 0.5);
    EXPECT_EQ(Cell(1).m_InitialVolume, 0.0);
    ASSERT_EQ(model->SaveModel((dir / "first.txt").string()), 3) << model->LastError();
    const std::string first = ReadAll(dir / "first.txt");
    const std::string elements = BlockText(first, "BEGIN_ELEMENTS");
    EXPECT_NE(elements.find("1\tCellPE3D\tELCell\tCellControl\t1\tNormal\tAge 1.5\tColor (1,2,3)\tCentroidnodeID\t0"
                            "\tInitialVolume\t0\tVolume\t0\tSpecial1 0.5\n\tFaces\t1\t2\n"),
              std::string::npos)
        << elements;
    EXPECT_EQ(LoadAndSave((dir / "first.txt").string(), dir / "second.txt"), SavedRecords(first));
}

TEST_F(CellPE3DModel, BlockRowsSumToTheSpringOfTheFittedEllipsoid)
{
    model->m_CurrentStep = 0.5;
    int total = 0;
    for (auto& [id, element] : model->m_Elements) total += element->GetNumTriplets();
    // Every cell takes all four face-list ids as its nodes: 4^2 blocks of 3 x 3 each.
    EXPECT_EQ(Cell(1).m_NodeIDs, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(Cell(2).m_NodeIDs, Cell(1).m_NodeIDs);
    // Two cells give 2 * 16 * 9 = 288 entries.
    EXPECT_EQ(total, 2 * 16 * 9);
    model->BeginTriplets(total);
    for (auto& [id, element] : model->m_Elements) EXPECT_EQ(element->SetStiffnessChecked(), 0);
    EXPECT_EQ(model->TripletCount(), total);

    const ElementMatrix K = Cell(1).BuildSpringStiffness();
    const std::size_t n = 4;
    ASSERT_EQ(K.Rows(), 3 * n);
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t s = 0; s < 3; ++s) {
                double sum = 0.0;
                for (std::size_t b = 0; b < n; ++b) sum += K[a * 3 + r][b * 3 + s];
                // With n = 4 the factor is 1 + 3/4 = 1.75, so the blocks beside the diagonal add
                // up to three quarters of a diagonal block and the rows don't cancel to zero.
                // Every row is measured against the first node's diagonal block, and the tolerance
                // scales with its first entry.
                EXPECT_NEAR(sum, (1.0 + (n - 1.0) / n) * K[r][s], 1e-9 * std::abs(K[0][0]));
                // Symmetry is checked inside each diagonal block only, not across the whole
                // matrix.
                EXPECT_NEAR(K[a * 3 + r][a * 3 + s], K[a * 3 + s][a * 3 + r], 1e-9 * std::abs(K[0][0]));
            }
    // The fitted semi-axes are those of the points' ellipsoid, largest spring across the longest axis.
    std::vector<double> extents(Cell(1).m_FitExtents, Cell(1).m_FitExtents + 3);
    // Sorting keeps the check independent of which axis the fit lists first.
    std::sort(extents.begin(), extents.end());
    EXPECT_NEAR(extents[0], 1.0, 0.05);
    EXPECT_NEAR(extents[1], 2.0, 0.05);
    EXPECT_NEAR(extents[2], 3.0, 0.05);
}

TEST_F(CellPE3DModel, DiagnosticFilesGoBesideTheModelNamedByCell)
{
    model->m_CurrentStep = 1.0;
    // Cell 1 starts from an emptied node list and is counted first, cell 2 is assembled directly;
    // both must leave their files.
    Cell(1).m_NodeIDs.clear();
    Cell(1).GetNumTriplets();
    Cell(1).BuildSpringStiffness();
    Cell(2).BuildSpringStiffness();
    const std::string cloud = ReadAll(dir / "Pointcloud_CellID_1.txt");
    EXPECT_EQ(cloud.rfind("Cell ID = 1\n", 0), 0u) << cloud;
    // One heading line plus 32 more lines, 33 newlines in all.
    EXPECT_EQ(std::count(cloud.begin(), cloud.end(), '\n'), 1 + 32) << cloud;
    EXPECT_TRUE(fs::exists(dir / "Pointcloud_CellID_2.txt"));
    EXPECT_TRUE(fs::exists(dir / "Ellipsoid_CellID_1.txt"));
    EXPECT_TRUE(fs::exists(dir / "Ellipsoid_CellID_2.txt"));
    // Fitted once: a second assembly writes nothing again.
    fs::remove(dir / "Ellipsoid_CellID_1.txt");
    Cell(1).BuildSpringStiffness();
    EXPECT_FALSE(fs::exists(dir / "Ellipsoid_CellID_1.txt"));
}

}  // namespace
