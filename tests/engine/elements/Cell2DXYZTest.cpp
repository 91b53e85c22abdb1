// Cells of a sheet in space: their record, local frame, lifted drag and area constraint, read
// through a model file.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/boundary/BCFunction.h"
#include "engine/elements/Cell2DXYZ.h"
#include "engine/elements/ECCell.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"

namespace {

using namespace enginetest;

std::string SurfaceFile(const char* name) { return DataFile((std::string("surface/") + name).c_str()); }

// single_cells.txt: cell 1 a 2 x 2 square at z = 5 (counter-clockwise from +z), cell 2 a regular
// hexagon of side 1 in z = 0, cell 3 the square at z = -5 listed clockwise, cell 4 a 2 x 2 square
// in the plane x = 0 (counter-clockwise from +x).
class SingleCells : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = std::make_unique<CMekonData>(SurfaceFile("single_cells.txt"));
        ASSERT_EQ(model->LoadModel(false), 3) << model->LastError();
        int index = 0;
        for (auto& [id, node] : model->m_Nodes) node->SetNodeIndex(index++);
        model->m_CurrentStep = model->m_Controls.m_StepSize;
        model->m_TotalDofs = 3 * index;
    }
    Cell2DXYZ& Cell(int id) { return dynamic_cast<Cell2DXYZ&>(*model->FindElement(id)); }

    std::unique_ptr<CMekonData> model;
};

void ExpectNear(const Vector3& a, const Vector3& b, double tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

TEST_F(SingleCells, NormalAndLocalFrame)
{
    struct Case {
        int cell;
        Vector3 normal;
        const char* what;
    };
    const Case cases[] = {
        {1, {0, 0, 1}, "counter-clockwise square at z = 5"},
        {2, {0, 0, 1}, "hexagon"},
        {3, {0, 0, -1}, "clockwise square: the normal points straight down"},
        {4, {1, 0, 0}, "square in the plane x = 0"},
    };
    for (const Case& c : cases) {
        Cell2DXYZ& cell = Cell(c.cell);
        cell.UpdateLocalFrame();
        ExpectNear(cell.m_Normal, c.normal, 1e-12, c.what);
        // The frame takes the normal onto +z: local to global maps +z back to the normal.
        const double(&R)[3][3] = cell.m_FrameMatrix;
        ExpectNear(Vector3(R[0][2], R[1][2], R[2][2]), c.normal, 1e-12, c.what);
        // The local polygon turns counter-clockwise and keeps the cell's area, and every node
        // lies in the plane of the frame.
        const double area = c.cell == 2 ? 1.5 * std::sqrt(3.0) : 4.0;
        EXPECT_NEAR(PolygonArea(cell.m_LocalPoints), area, 1e-12) << c.what;
        for (const Vector3& p : cell.m_RotatedPoints)
            EXPECT_NEAR(p.z, cell.m_RotatedPoints.front().z, 1e-12) << c.what;
    }
    // The square at z = 5: the frame is the identity and the local points are the nodes' x, y.
    Cell2DXYZ& square = Cell(1);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(square.m_FrameMatrix[r][k], r == k ? 1.0 : 0.0);
    const double xy[4][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(square.m_LocalPoints[i].x, xy[i][0]);
        EXPECT_EQ(square.m_LocalPoints[i].y, xy[i][1]);
        EXPECT_EQ(square.m_RotatedPoints[i].z, 5.0);
    }
    ExpectNear(square.LocalToGlobalPoint(1, 1), Vector3(1, 1, 5), 1e-12, "local centre back in space");
    ExpectNear(square.GetCentroidXYZ(), Vector3(1, 1, 5), 1e-12, "centroid in space");
    ExpectNear(Cell(4).GetCentroidXYZ(), Vector3(0, 1, 11), 1e-12, "centroid of the upright square");
}

TEST_F(SingleCells, TripletCountOfAHexagonInSpace)
{
    EXPECT_EQ(Cell(2).GetNumTriplets(), 324);   // (6 nodes x 3 dofs)^2
    auto* control = dynamic_cast<ECCell*>(model->m_ElementControls.at("CellControl").get());
    control->m_BackgroundStiffness = true;
    EXPECT_EQ(Cell(2).GetNumTriplets(), 324 + 18);
    // Every cell adds exactly what it announced, background drag included.
    long long announced = 0;
    for (auto& [id, e] : model->m_Elements) {
        e->UpdateGeometry();
        announced += e->GetNumTriplets();
    }
    model->BeginTriplets(static_cast<int>(announced));
    for (auto& [id, e] : model->m_Elements) EXPECT_EQ(e->SetStiffnessChecked(), 0) << id;
    EXPECT_EQ(model->TripletCount(), announced);
}

// The drag in space is the planar cell's drag in the cell's plane: for the square at z = 5 the
// x-y block is the planar matrix and every z row and column is zero; for the upright square no
// x velocity (across its plane) meets drag; no cell drags a rigid translation.
TEST_F(SingleCells, DragIsThePlanarDragTurnedIntoSpace)
{
    for (auto& [id, e] : model->m_Elements) e->UpdateGeometry();
    Cell2DXYZ& square = Cell(1);
    square.SetStiffness();
    const auto& K3 = square.m_ElementMatrix3D;
    ASSERT_EQ(K3.Rows(), 12u);
    std::vector<double> xs, ys;
    for (const Vector2& p : square.m_LocalPoints) xs.push_back(p.x), ys.push_back(p.y);
    Element::Matrix K2;
    square.BuildDragMatrix(K2, xs, ys, false);
    const double dt = model->GetTimeStep();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) {
                    const double expected = a < 2 && b < 2 ? K2[2 * i + a][2 * j + b] / dt : 0.0;
                    EXPECT_NEAR(K3[3 * i + a][3 * j + b], expected, 1e-12) << i << j << a << b;
                }

    for (int id : {2, 3, 4}) {
        Cell2DXYZ& cell = Cell(id);
        cell.SetStiffness();
        const auto& K = cell.m_ElementMatrix3D;
        const std::size_t n = K.Rows() / 3;
        const Vector3 normal = cell.m_Normal;
        for (const Vector3& v : {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), normal}) {
            // v at every node (a translation), and v at node 0 alone when v is the normal.
            for (bool rigid : {true, false}) {
                if (!rigid && v != normal) continue;
                std::vector<double> u(3 * n, 0.0);
                for (std::size_t i = 0; i < n; ++i)
                    if (rigid || i == 0)
                        for (int c = 0; c < 3; ++c) u[3 * i + c] = v[c];
                double largest = 0.0;
                for (std::size_t r = 0; r < 3 * n; ++r) {
                    double f = 0.0;
                    for (std::size_t c = 0; c < 3 * n; ++c) f += K[r][c] * u[c];
                    largest = std::max(largest, std::fabs(f));
                }
                EXPECT_LT(largest, 1e-9) << "cell " << id << (rigid ? " translation " : " normal motion ") << v.x
                                          << ' ' << v.y << ' ' << v.z;
            }
        }
    }
}

// The step's area constraint acts on x, y and z: its coefficients are the gradient of the
// cell's area in space, which lies in the cell's plane and sums to zero over the nodes.
TEST_F(SingleCells, AreaConstraintActsInTheCellsPlane)
{
    Cell2DXYZ& upright = Cell(4);
    upright.UpdateGeometry();
    EXPECT_DOUBLE_EQ(upright.m_Area, 4.0);
    EXPECT_DOUBLE_EQ(upright.m_InitialArea, 4.0);
    ASSERT_EQ(upright.m_VolumeConstraintName, "Volume4");
    const auto& f = dynamic_cast<const BCFunction&>(*model->m_BoundaryConditions.at("Volume4"));
    ASSERT_EQ(f.m_NodeIDs.size(), 4u);
    ASSERT_EQ(f.m_CoeffZ.size(), 4u);
    // Area of the square (y, z) polygon: dA/dy_i = (z_{i+1} - z_{i-1}) / 2, dA/dz_i = (y_{i-1} - y_{i+1}) / 2.
    const double expected[4][3] = {{0, -1, -1}, {0, 1, -1}, {0, 1, 1}, {0, -1, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(f.m_CoeffX[i], expected[i][0], 1e-12) << i;
        EXPECT_NEAR(f.m_CoeffY[i], expected[i][1], 1e-12) << i;
        EXPECT_NEAR(f.m_CoeffZ[i], expected[i][2], 1e-12) << i;
    }
    // The next step's geometry update replaces it.
    upright.UpdateGeometry();
    EXPECT_EQ(model->m_BoundaryConditions.count("Volume4"), 1u);
}

TEST_F(SingleCells, ShapeAndOrientation)
{
    Cell2DXYZ& upright = Cell(4);
    upright.m_LocalPoints.clear();
    const Vector3 axis = upright.GetPrincipalDirectionXYZ();
    EXPECT_NEAR(upright.m_Kappa, 1.0, 1e-12);   // a square
    EXPECT_NEAR(axis.x, 0.0, 1e-12);             // in the plane x = 0
    EXPECT_NEAR(axis.Length(), 1.0, 1e-12);

    // A "GB" cell points to the nearest "AS" cell; any other type keeps (0, 0, 1).
    EXPECT_EQ(upright.UpdateGBOrientation(), Vector3(0, 0, 1));
    upright.m_CellType = "GB";
    EXPECT_EQ(upright.UpdateGBOrientation(), Vector3(0, 0, 1)) << "no AS cell in the model";
    Cell(1).m_CellType = "AS";   // node mean (1, 1, 5)
    Cell(2).m_CellType = "AS";   // node mean (10, 0, 0)
    ExpectNear(upright.UpdateGBOrientation(), Vector3(1, 0, -6), 1e-12, "offset to the nearer AS cell");
    Vector3 offset(7, 7, 7);
    EXPECT_EQ(upright.FindNearestASCell(Vector3(10, 0, 1), offset), 2);
    ExpectNear(offset, Vector3(0, 0, -1), 1e-12, "offset to cell 2");
}

TEST(Cell2DXYZRecord, SavesTheRecordAndSavesItAgainAlike)
{
    TempDir dir;
    const std::string first = LoadAndSave(SurfaceFile("single_cells.txt"), dir / "first.txt");
    const std::string elements = BlockText(first, "BEGIN_ELEMENTS");
    // Area from the local polygon (the square facing straight down has its whole area, 4); Kappa
    // and Alpha written for cells outside a super cell.
    EXPECT_NE(elements.find("1\tCell2DXYZ\tVICell\tCellControl\t(120,200,1)\tNormal\t1.5\t0.25\tInitialArea\t0"
                            "\tArea\t4\tAge\t2.5 Kappa "),
              std::string::npos)
        << elements;
    EXPECT_NE(elements.find("\n\tEdges\t1\t2\t3\t4\n"), std::string::npos) << elements;
    EXPECT_NE(elements.find("3\tCell2DXYZ\tVICell\tCellControl\t(120,200,3)\tNormal\t1.5\t0.25\tSuperID 7"
                            "\tInitialArea\t0\tArea\t4\tAge\t2.5\n\tEdges\t11\t12\t13\t14\n"),
              std::string::npos)
        << elements;
    // A lineage other than the cell's own id is kept.
    EXPECT_NE(elements.find("4\tCell2DXYZ\tVICell\tCellControl\t(120,200,4)\tNormal\t1.5\t0.25\tInitialArea\t0"
                            "\tArea\t4\tAge\t2.5\tClone 1 Kappa "),
              std::string::npos)
        << elements;
    EXPECT_EQ(LoadAndSave((dir / "first.txt").string(), dir / "second.txt"), SavedRecords(first));

    CMekonData back((dir / "first.txt").string());
    ASSERT_EQ(back.LoadModel(false), 3) << back.LastError();
    auto& cell = dynamic_cast<Cell2DXYZ&>(*back.FindElement(4));
    EXPECT_EQ(cell.m_Clone, 1);
    EXPECT_EQ(cell.m_GrowthRate, 0.25);
    EXPECT_EQ(cell.m_Thickness, 1.5);
    EXPECT_EQ(dynamic_cast<Cell2DXYZ&>(*back.FindElement(1)).m_Clone, 1);
}

TEST(Cell2DXYZRecord, CutShortRecordNamesFileAndLine)
{
    TempDir dir;
    std::string text = ReadAll(SurfaceFile("single_cells.txt"));
    const std::string good = "4\tCell2DXYZ\tVICell\tCellControl\t(120,200,4)\tNormal\t1.5\t0.25";
    const std::size_t at = text.find(good);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, good.size(), "4\tCell2DXYZ\tVICell\tCellControl\t(120,200,4)\tNormal\tthick");
    WriteAll(dir / "bad.txt", text);
    CMekonData model((dir / "bad.txt").string());
    EXPECT_NE(model.LoadModel(false), 3);
    EXPECT_NE(model.LastError().find("bad.txt"), std::string::npos) << model.LastError();
    EXPECT_NE(model.LastError().find("thickness of a Cell2DXYZ"), std::string::npos) << model.LastError();
}

}  // namespace
