#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/elements/ECCell.h"
#include "engine/elements/ECTri.h"
#include "engine/elements/Patch.h"
#include "engine/elements/Tri.h"
#include "engine/elements/ViscoElastic.h"
#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "platform/matrixT.h"
#include "tests/engine/ModelTestSupport.h"

namespace {

// A model of one dimension mode with nodes numbered id - 1, an elastic, a viscous, a
// visco-elastic and a patch material, and a plane-stress ECTri control.
class TriModel {
public:
    explicit TriModel(int dimension)
    {
        m.m_Dimension = dimension;
        m.m_DofsPerNode = dimension == 5 ? 3 : dimension == 1 ? 2 : 1;
        m.m_CurrentStep = 0.1;
        m.m_Controls.m_StepSize = 0.1;
        m.AddMaterial(2, "EL1", 100.0, 0.3);
        m.AddMaterial(3, "VI1", 10.0, 0.3);
        m.AddMaterial(1, "VE1", 0.0, 0.0);
        auto& ve = dynamic_cast<ViscoElastic&>(*m.m_Materials["VE1"]);
        ve.m_ElasticModulus = 100.0;
        ve.m_Viscosity = 10.0;
        ve.m_MaxwellModulus = 5.0;
        ve.m_MaxwellViscosity = 20.0;
        ve.m_PoissonRatio = 0.3;
        m.AddMaterial(5, "CPa", 0.0, 0.0);
        dynamic_cast<Patch&>(*m.m_Materials["CPa"]).m_PatchViscosity = 1.0;
        m.AddElementControl(1, "ECTri1");
        Control().m_PlaneState = 0;
    }

    ECTri& Control() { return dynamic_cast<ECTri&>(*m.m_ElementControls["ECTri1"]); }

    void AddNode(int id, double x, double y, double z = 0.0)
    {
        m.AddNodeXYZ(id, x, y, z);
        m.FindNode(id)->SetNodeIndex(id - 1);
    }

    // The right triangle used by most tests: nodes 1 (0,0), 2 (2,0) and 3 (0,1), area 1.
    void AddRightTriangleNodes()
    {
        AddNode(1, 0, 0);
        AddNode(2, 2, 0);
        AddNode(3, 0, 1);
    }

    Tri& AddTri(int id, const char* material, std::array<int, 3> nodes, double thickness)
    {
        m.AddElement(1, id);
        Tri& t = dynamic_cast<Tri&>(*m.m_Elements[id]);
        t.m_MaterialName = material;
        t.m_MaterialType = MaterialTypeFromName(material);
        t.m_ControlName = "ECTri1";
        t.m_NodeIDs.assign(nodes.begin(), nodes.end());
        t.m_Thickness = thickness;
        return t;
    }

    // The step's vectors, one entry per degree of freedom.
    void SizeVectors()
    {
        const std::size_t n = m.m_Nodes.size() * static_cast<std::size_t>(m.m_DofsPerNode);
        for (auto* v : {&m.m_BodyForces, &m.m_ElasticForces, &m.m_MaxwellForces, &m.m_TonusForces,
                        &m.m_StepDisplacements})
            v->assign(n, 0.0);
    }

    // Geometry and stiffness of every element inside its checked share; the summed dense matrix.
    matrixT<double> Assemble()
    {
        SizeVectors();
        int total = 0;
        for (auto& [id, e] : m.m_Elements) {
            e->UpdateGeometry();
            total += e->GetNumTriplets();
        }
        m.BeginTriplets(total);
        for (auto& [id, e] : m.m_Elements) EXPECT_EQ(e->SetStiffnessChecked(), 0) << "element " << id;
        EXPECT_EQ(m.TripletCount(), total);
        const std::size_t n = m.m_Nodes.size() * static_cast<std::size_t>(m.m_DofsPerNode);
        matrixT<double> K(n, n);
        for (int i = 0; i < m.TripletCount(); ++i) {
            const auto at = static_cast<std::size_t>(i);
            K(static_cast<std::size_t>(m.m_TripletRows[at]), static_cast<std::size_t>(m.m_TripletCols[at])) +=
                m.m_TripletValues[at];
        }
        return K;
    }

    CMekonData m;
};

// K times a vector.
std::vector<double> Times(const matrixT<double>& K, const std::vector<double>& u)
{
    std::vector<double> f(K.Rows(), 0.0);
    for (std::size_t i = 0; i < K.Rows(); ++i)
        for (std::size_t j = 0; j < K.Cols(); ++j) f[i] += K(i, j) * u[j];
    return f;
}

double MaxAbs(const std::vector<double>& v)
{
    double m = 0.0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

}  // namespace

// --- Record ---

TEST(TriRecord, ReadsFieldsOptionsAndHandsBackTheNextWord)
{
    struct Case {
        const char* text;   // after "id Tri"
        double kappa, alpha, numCells, special1, special2, special3;
        const char* token;
        const char* written;   // "" when the record is written back unchanged
    };
    const Case cases[] = {
        {"EL1\tECTri1\t(0,255,0)\t1\t2\t3\t0.5\t0.25\n8\tTri", Tri::kUnset, Tri::kUnset, 0, 0, 0, 0, "8",
         "7\tTri\tEL1\tECTri1\t(0,255,0)\t1\t2\t3\t0.5\t0.25\n"},
        {"CPa\tECTri1\t(1,2,3)\t1\t2\t3\t1\t0\n\tKappa 1.5\tAlpha 30\tnumCells 12\tSpecial1 4\tSpecial3 -2\n"
         "BEGIN_MATERIALS",
         1.5, 30, 12, 4, 0, -2, "BEGIN_MATERIALS",
         "7\tTri\tCPa\tECTri1\t(1,2,3)\t1\t2\t3\t1\t0\n\tKappa 1.5\tAlpha 30\tnumCells 12\tSpecial1 4\tSpecial3 -2\n"},
        // The keys are tested once, in the order Special1, Special2, Special3.
        {"EL1\tC\t(0,255,0)\t1\t2\t3\t1\t0\tSpecial2 5\tSpecial1 6\n", Tri::kUnset, Tri::kUnset, 0, 0, 5, 0,
         "Special1", "7\tTri\tEL1\tC\t(0,255,0)\t1\t2\t3\t1\t0\tSpecial2 5\n"},
        // A patch triangle written before its first step carries the unset marks.
        {"CPb\tECTri1\t(0,255,0)\t4\t5\t6\t1\t0\n", Tri::kUnset, Tri::kUnset, 0, 0, 0, 0, "",
         "7\tTri\tCPb\tECTri1\t(0,255,0)\t4\t5\t6\t1\t0\n\tKappa 876543\tAlpha 876543\tnumCells 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ModelFileInput in;
        in.OpenText(c.text, "tri.txt");
        Tri t;
        std::string token;
        ASSERT_TRUE(t.Read(in, 7, token)) << in.Error();
        EXPECT_EQ(t.m_ID, 7);
        EXPECT_EQ(t.m_NodeIDs.size(), 3u);
        EXPECT_EQ(t.m_Kappa, c.kappa);
        EXPECT_EQ(t.m_Alpha, c.alpha);
        EXPECT_EQ(t.m_numCells, c.numCells);
        EXPECT_EQ(t.m_Special1, c.special1);
        EXPECT_EQ(t.m_Special2, c.special2);
        EXPECT_EQ(t.m_Special3, c.special3);
        EXPECT_EQ(token, c.token);
        std::ostringstream out;
        out.precision(15);
        t.Write(out);
        EXPECT_EQ(out.str(), c.written);
    }
}

TEST(TriRecord, TruncatedRecordFailsWithFileAndLine)
{
    ModelFileInput in;
    in.OpenText("EL1\tECTri1\t(0,255,0)\t1\t2\n", "tri.txt");
    Tri t;
    std::string token;
    EXPECT_FALSE(t.Read(in, 3, token));
    EXPECT_NE(in.Error().find("tri.txt"), std::string::npos) << in.Error();
    EXPECT_NE(in.Error().find("line"), std::string::npos) << in.Error();
}

TEST(TriRecord, SubTriangleWritesNothingAndFacesOnlyInSpace)
{
    for (int dimension : {1, 5}) {
        TriModel model(dimension);
        Tri& t = model.AddTri(4, "EL1", {1, 2, 3}, 1.0);
        std::ostringstream faces;
        t.WriteFaces(faces);
        EXPECT_EQ(t.GetNumFaces(), 2);
        EXPECT_EQ(faces.str(), dimension == 5 ? "3\t2\t3\t1\n3\t2\t1\t3\n" : "");
        t.m_SubTriangle = true;
        std::ostringstream record;
        t.Write(record);
        EXPECT_EQ(record.str(), "");
    }
}

// --- Local frames, areas and B matrices ---

TEST(TriGeometry, AreasAndLocalCoordinatesInThePlaneAndInSpace)
{
    struct Case {
        int dimension;
        double p[3][3];
        double area;
        double localX[3], localY[3];
    };
    const double s = std::sqrt(0.5);
    const Case cases[] = {
        {1, {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}}, 1.0, {0, 2, 0}, {0, 0, 1}},
        // Clockwise: the signed area is negative, the local frame still counter-clockwise.
        {1, {{0, 0, 0}, {0, 1, 0}, {2, 0, 0}}, -1.0, {0, 1, 0}, {0, 0, 2}},
        {1, {{1, 1, 0}, {4, 5, 0}, {1, 5, 0}}, 6.0, {0, 5, 3.2}, {0, 0, 2.4}},
        // The same triangles in space, one tilted: never a negative area.
        {5, {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}}, 1.0, {0, 2, 0}, {0, 0, 1}},
        {5, {{0, 0, 0}, {0, 1, 0}, {2, 0, 0}}, 1.0, {0, 1, 0}, {0, 0, 2}},
        {5, {{0, 0, 0}, {2 * s, 0, 2 * s}, {0, 1, 0}}, 1.0, {0, 2, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.dimension << ", area " << c.area);
        TriModel model(c.dimension);
        for (int k = 0; k < 3; ++k) model.AddNode(k + 1, c.p[k][0], c.p[k][1], c.p[k][2]);
        Tri& t = model.AddTri(1, "EL1", {1, 2, 3}, 1.0);
        t.UpdateGeometry();
        EXPECT_NEAR(t.m_Area, c.area, 1e-12);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(t.m_LocalX[k], c.localX[k], 1e-12) << k;
            EXPECT_NEAR(t.m_LocalY[k], c.localY[k], 1e-12) << k;
        }
        EXPECT_EQ(t.m_InitialArea, c.dimension == 5 ? t.m_Area : 0.0);
        // The rotation carries local coordinates back onto the node differences.
        for (std::size_t k = 1; k < 3; ++k) {
            const Vector3 back = t.m_Rotation * Vector3(t.m_LocalX[k], t.m_LocalY[k], 0.0);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], c.p[k][i] - c.p[0][i], 1e-12) << k << " " << i;
        }
    }
}

TEST(TriGeometry, FirstWorkedTriangleHasTheIdentityRotation)
{
    TriModel model(1);
    model.AddRightTriangleNodes();
    Tri& t = model.AddTri(1, "EL1", {1, 2, 3}, 1.0);
    t.UpdateGeometry();
    EXPECT_EQ(t.m_Rotation, Matrix3::Identity());
    EXPECT_EQ(t.m_Transform.Rows(), 9u);
}

TEST(TriGeometry, BMatrixGivesTheExactStrainOfALinearField)
{
    // u = (a x + b y, c x + d y): exx = a, eyy = d, gxy = b + c, for either node order.
    struct Field {
        double a, b, c, d;
    };
    const Field fields[] = {{1e-3, 0, 0, 0}, {0, 2e-3, 0, 0}, {0.1, -0.2, 0.3, 0.4}};
    for (bool clockwise : {false, true}) {
        TriModel model(1);
        model.AddNode(1, 0.5, 0.2);
        model.AddNode(2, 3.0, 0.7);
        model.AddNode(3, 1.1, 2.9);
        Tri& t = model.AddTri(1, "EL1", clockwise ? std::array<int, 3>{1, 3, 2} : std::array<int, 3>{1, 2, 3}, 1.0);
        t.GetArea();
        t.SetB();
        for (const Field& f : fields) {
            double u[6];
            for (std::size_t k = 0; k < 3; ++k) {
                const double x = t.GetNodeX(t.m_NodeIDs[k]), y = t.GetNodeY(t.m_NodeIDs[k]);
                u[2 * k] = f.a * x + f.b * y;
                u[2 * k + 1] = f.c * x + f.d * y;
            }
            double e[3] = {0, 0, 0};
            for (std::size_t i = 0; i < 3; ++i)
                for (std::size_t j = 0; j < 6; ++j) e[i] += t.m_BMatrix[i][j] * u[j];
            EXPECT_NEAR(e[0], f.a, 1e-14);
            EXPECT_NEAR(e[1], f.d, 1e-14);
            EXPECT_NEAR(e[2], f.b + f.c, 1e-14);
        }
    }
}

TEST(TriGeometry, LocalAngleFoldsIntoTheHalfOpenRange)
{
    TriModel model(1);
    model.AddRightTriangleNodes();
    Tri& t = model.AddTri(1, "EL1", {1, 2, 3}, 1.0);
    t.UpdateGeometry();
    const double cases[][2] = {{120, -60}, {30, 30}, {-100, 80}, {95, -85}, {-95, 85}, {180, 0}, {-45, -45}};
    for (const auto& c : cases) EXPECT_NEAR(t.GetLocalAngle(c[0]), c[1], 1e-9) << c[0];

    // A first edge along y: global angles are seen 90 degrees lower, then folded.
    TriModel turned(1);
    turned.AddNode(1, 0, 0);
    turned.AddNode(2, 0, 2);
    turned.AddNode(3, -1, 0);
    Tri& u = turned.AddTri(1, "EL1", {1, 2, 3}, 1.0);
    u.UpdateGeometry();
    EXPECT_NEAR(u.GetLocalAngle(10.0), -80.0, 1e-9);
    EXPECT_NEAR(u.GetLocalAngle(60.0), -30.0, 1e-9);
    EXPECT_NEAR(u.GetLocalAngle(-10.0), 80.0, 1e-9);
}

TEST(TriGeometry, DeformationGradientOfAStretchAndShear)
{
    const std::vector<double> refX = {0, 2, 0}, refY = {0, 0, 1};
    // x' = 1.5 x + 0.2 y, y' = 0.8 y.
    const std::vector<double> curX = {0, 3, 0.2}, curY = {0, 0, 0.8};
    double F[2][2];
    Tri::GetDeformationGradient(F, refX, refY, curX, curY);
    EXPECT_NEAR(F[0][0], 1.5, 1e-14);
    EXPECT_NEAR(F[0][1], 0.2, 1e-14);
    EXPECT_NEAR(F[1][0], 0.0, 1e-14);
    EXPECT_NEAR(F[1][1], 0.8, 1e-14);
}

// --- Stiffness, counts and forces ---

TEST(TriStiffness, TripletCountsByModeMaterialAndRole)
{
    struct Case {
        int dimension;
        const char* material;
        bool subTriangle;
        int triplets;
    };
    const Case cases[] = {
        {1, "EL1", false, 36},  {5, "EL1", false, 81},  {1, "VI1", false, 36}, {5, "VI1", false, 81},
        {1, "VE1", false, 108}, {5, "VE1", false, 243}, {1, "CPa", false, 0},  {1, "EL1", true, 0},
        {5, "VE1", true, 0},
        // Nothing is assembled outside the XY and XYZ modes, so nothing is announced.
        {0, "EL1", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.dimension << " " << c.material << " sub " << c.subTriangle);
        TriModel model(c.dimension);
        model.AddNode(1, 0, 0, 0);
        model.AddNode(2, 2, 0, 0.5);
        model.AddNode(3, 0, 1, 0);
        Tri& t = model.AddTri(1, c.material, {1, 2, 3}, 1.0);
        t.m_SubTriangle = c.subTriangle;
        enginetest::LogCapture log;
        model.Assemble();
        EXPECT_EQ(t.GetNumTriplets(), c.triplets);
        EXPECT_EQ(model.m.TripletCount(), c.triplets);
        EXPECT_EQ(log.Captured().find("matrix entries"), std::string::npos) << log.Captured();
    }
}

TEST(TriStiffness, RigidMotionsAreFreeAndClockwiseNumberingIsAsStiff)
{
    for (bool clockwise : {false, true}) {
        TriModel model(1);
        model.AddNode(1, 0.5, 0.2);
        model.AddNode(2, 3.0, 0.7);
        model.AddNode(3, 1.1, 2.9);
        model.AddTri(1, "EL1", clockwise ? std::array<int, 3>{1, 3, 2} : std::array<int, 3>{1, 2, 3}, 0.5);
        const matrixT<double> K = model.Assemble();
        for (std::size_t i = 0; i < 6; ++i) EXPECT_GT(K(i, i), 0.0) << "clockwise " << clockwise << " dof " << i;
        std::vector<double> tx(6), ty(6), rot(6);
        for (int id = 1; id <= 3; ++id) {
            const Node& n = *model.m.FindNode(id);
            const auto k = static_cast<std::size_t>(n.GetNodeIndex());
            tx[2 * k] = 1.0;
            ty[2 * k + 1] = 1.0;
            rot[2 * k] = -n.m_Current[1];
            rot[2 * k + 1] = n.m_Current[0];
        }
        for (const auto* mode : {&tx, &ty, &rot}) EXPECT_LT(MaxAbs(Times(K, *mode)), 1e-11);
    }
}

TEST(TriStiffness, MembraneInSpaceMatchesThePlaneElementAndFreesRigidMotions)
{
    // The triangle (0,0), (2,0), (0.5,1.5) in the XY mode, and the same triangle turned into a
    // tilted plane in space: the energies of corresponding in-plane displacements agree.
    const double local[3][2] = {{0, 0}, {2, 0}, {0.5, 1.5}};
    const Vector3 e1 = Vector3(1, 2, 2) / 3.0;
    const Vector3 e2 = Vector3(2, 1, -2) / 3.0;   // unit, normal to e1
    const Vector3 origin(0.3, -0.4, 1.0);
    TriModel plane(1), space(5);
    for (int k = 0; k < 3; ++k) {
        plane.AddNode(k + 1, local[k][0], local[k][1]);
        const Vector3 p = origin + e1 * local[k][0] + e2 * local[k][1];
        space.AddNode(k + 1, p.x, p.y, p.z);
    }
    plane.AddTri(1, "EL1", {1, 2, 3}, 0.7);
    space.AddTri(1, "EL1", {1, 2, 3}, 0.7);
    const matrixT<double> K2 = plane.Assemble();
    const matrixT<double> K3 = space.Assemble();
    const double fields[][3] = {{1e-2, 0, 0}, {0, 2e-2, 0}, {3e-3, -1e-2, 5e-3}};   // (ux, uy) at each node below
    for (const auto& f : fields) {
        std::vector<double> u2(6), u3(9);
        for (std::size_t k = 0; k < 3; ++k) {
            const double ux = f[0] * local[k][0] + f[2] * local[k][1], uy = f[1] * local[k][1] + f[2] * local[k][0];
            u2[2 * k] = ux;
            u2[2 * k + 1] = uy;
            const Vector3 g = e1 * ux + e2 * uy;
            for (std::size_t i = 0; i < 3; ++i) u3[3 * k + i] = g[static_cast<int>(i)];
        }
        const std::vector<double> f2 = Times(K2, u2), f3 = Times(K3, u3);
        double w2 = 0.0, w3 = 0.0;
        for (std::size_t i = 0; i < 6; ++i) w2 += u2[i] * f2[i];
        for (std::size_t i = 0; i < 9; ++i) w3 += u3[i] * f3[i];
        EXPECT_GT(w2, 0.0);
        EXPECT_NEAR(w3, w2, 1e-12 * w2);
    }
    // Three translations and three rotations of the membrane cost nothing.
    for (int axis = 0; axis < 3; ++axis) {
        std::vector<double> t(9, 0.0), r(9, 0.0);
        for (int id = 1; id <= 3; ++id) {
            const Node& n = *space.m.FindNode(id);
            const auto k = static_cast<std::size_t>(n.GetNodeIndex());
            t[3 * k + static_cast<std::size_t>(axis)] = 1.0;
            Vector3 w;
            w[axis] = 1.0;
            const Vector3 v = w.Cross(Vector3(n.m_Current[0], n.m_Current[1], n.m_Current[2]));
            for (std::size_t i = 0; i < 3; ++i) r[3 * k + i] = v[static_cast<int>(i)];
        }
        EXPECT_LT(MaxAbs(Times(K3, t)), 1e-10) << axis;
        EXPECT_LT(MaxAbs(Times(K3, r)), 1e-10) << axis;
    }
}

// A degenerate triangle (three nodes on a line) has matrices of non-finite entries: it is
// named in the log once, zeros go in their place so the count still agrees, and the model
// holds the element's id so that the step is refused instead of solved with a corrupt matrix.
TEST(TriStiffness, NonFiniteMatrixIsReportedAndNotAssembled)
{
    for (int dimension : {1, 5}) {
        SCOPED_TRACE(dimension);
        TriModel model(dimension);
        model.AddNode(1, 0, 0);
        model.AddNode(2, 1, 1);
        model.AddNode(3, 2, 2);
        Tri& t = model.AddTri(7, "VE1", {1, 2, 3}, 1.0);
        enginetest::LogCapture log;
        model.Assemble();
        EXPECT_TRUE(t.m_InvalidMatrix);
        EXPECT_TRUE(model.m.HasRefusedMatrices());
        EXPECT_EQ(log.Count("ERROR Tri 7 has invalid stiffness Matrix"), 1) << log.Captured();
        EXPECT_EQ(log.Captured().find("matrix entries"), std::string::npos);
        for (int i = 0; i < model.m.TripletCount(); ++i)
            EXPECT_EQ(model.m.m_TripletValues[static_cast<std::size_t>(i)], 0.0) << i;
    }
}

// Two triangles make a square of side 2, fixed at the left (x at both left nodes, y at the
// origin) and pulled in x by P at the right edge (P/2 per node). A constant-strain element
// reproduces the uniform stress sxx = P / (2 t) exactly: ux = exx x, uy = eyy y with the plane
// stress or plane strain relations. After the displacement, the elastic forces of the
// elements balance the loads: they carry the thickness as the stiffness does.
TEST(TriPatchTest, SquareUnderUniaxialLoadMatchesTheAnalyticDisplacement)
{
    struct Case {
        int planeState;
        double thickness, load;
    };
    const Case cases[] = {{0, 0.5, 1e-4}, {1, 0.5, 1e-4}, {0, 2.0, -3e-4}};
    const double E = 100.0, nu = 0.3, L = 2.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "plane state " << c.planeState << ", t " << c.thickness);
        //  4 ---- 3
        //  |   /  |
        //  1 ---- 2
        TriModel model(1);
        model.Control().m_PlaneState = c.planeState;
        model.AddNode(1, 0, 0);
        model.AddNode(2, L, 0);
        model.AddNode(3, L, L);
        model.AddNode(4, 0, L);
        model.AddTri(1, "EL1", {1, 2, 3}, c.thickness);
        model.AddTri(2, "EL1", {1, 3, 4}, c.thickness);
        matrixT<double> K = model.Assemble();
        matrixT<double> F(8, 1);
        F(2, 0) = F(4, 0) = c.load / 2.0;   // x of nodes 2 and 3
        for (std::size_t fixed : {0u, 1u, 6u}) {   // x, y of node 1 and x of node 4
            for (std::size_t j = 0; j < 8; ++j) K(fixed, j) = K(j, fixed) = 0.0;
            K(fixed, fixed) = 1.0;
            F(fixed, 0) = 0.0;
        }
        const matrixT<double> u = K.Solve(F);
        const double sxx = c.load / (L * c.thickness);
        const double exx = c.planeState == 0 ? sxx / E : sxx * (1 - nu * nu) / E;
        const double eyy = c.planeState == 0 ? -nu * sxx / E : -nu * (1 + nu) * sxx / E;
        for (int id = 1; id <= 4; ++id) {
            const Node& n = *model.m.FindNode(id);
            const auto k = static_cast<std::size_t>(id - 1);
            EXPECT_NEAR(u(2 * k, 0), exx * n.m_Current[0], 1e-12 * std::fabs(exx)) << id;
            EXPECT_NEAR(u(2 * k + 1, 0), eyy * n.m_Current[1], 1e-12 * std::fabs(exx)) << id;
        }

        for (int id = 1; id <= 4; ++id) {
            Node& n = *model.m.FindNode(id);
            const auto k = static_cast<std::size_t>(id - 1);
            n.m_Current[0] += u(2 * k, 0);
            n.m_Current[1] += u(2 * k + 1, 0);
        }
        for (auto& [id, e] : model.m.m_Elements) e->SetElasticForce();
        const std::vector<double>& f = model.m.m_ElasticForces;
        // Free degrees of freedom: the loads; the stress is kept in Special1..3.
        const double tolerance = 1e-4 * std::fabs(c.load);
        EXPECT_NEAR(f[2], c.load / 2.0, tolerance);
        EXPECT_NEAR(f[4], c.load / 2.0, tolerance);
        for (std::size_t i : {3u, 5u, 7u}) EXPECT_NEAR(f[i], 0.0, tolerance) << i;
        for (auto& [id, e] : model.m.m_Elements) {
            EXPECT_NEAR(e->m_Special1, sxx, 1e-4 * std::fabs(sxx)) << id;
            EXPECT_NEAR(e->m_Special2, 0.0, 1e-4 * std::fabs(sxx)) << id;
            EXPECT_NEAR(e->m_Special3, 0.0, 1e-4 * std::fabs(sxx)) << id;
        }
    }
}

// In space the membrane's elastic forces of a first-step displacement are its stiffness times
// that displacement, thickness included, rotated back to the global frame.
TEST(TriForces, MembraneElasticForcesInSpaceAgreeWithTheStiffness)
{
    const Vector3 e1 = Vector3(1, 2, 2) / 3.0;
    const Vector3 e2 = Vector3(2, 1, -2) / 3.0;
    const double local[3][2] = {{0, 0}, {2, 0}, {0.5, 1.5}};
    TriModel space(5);
    for (int k = 0; k < 3; ++k) {
        const Vector3 p = e1 * local[k][0] + e2 * local[k][1];
        space.AddNode(k + 1, p.x, p.y, p.z);
    }
    Tri& t = space.AddTri(1, "EL1", {1, 2, 3}, 0.4);
    const matrixT<double> K = space.Assemble();
    std::vector<double> u(9);
    for (std::size_t k = 0; k < 3; ++k) {
        const Vector3 g = e1 * (1e-6 * local[k][0] + 2e-6 * local[k][1]) + e2 * (-3e-6 * local[k][1]);
        Node& n = *space.m.FindNode(static_cast<int>(k) + 1);
        for (std::size_t i = 0; i < 3; ++i) {
            u[3 * k + i] = g[static_cast<int>(i)];
            n.m_Current[i] += u[3 * k + i];
        }
    }
    t.SetElasticForce();
    const std::vector<double> expected = Times(K, u);
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(space.m.m_ElasticForces[i], expected[i], 1e-9 * MaxAbs(expected)) << i;
    // Stress of exx = 1e-6, eyy = -3e-6, gxy = 2e-6 in plane stress, E 100, nu 0.3.
    const double m = 100.0 / (1 - 0.09);
    EXPECT_NEAR(t.m_Special1, m * (1e-6 - 0.3 * 3e-6), 1e-12);
    EXPECT_NEAR(t.m_Special2, m * (-3e-6 + 0.3 * 1e-6), 1e-12);
    EXPECT_NEAR(t.m_Special3, m * 0.35 * 2e-6, 1e-12);
}

TEST(TriForces, AngleToDirectionInThePlaneAndInSpace)
{
    struct Case {
        int dimension;
        double direction[3];
        bool found;
        double angle;
    };
    // First edge along x. In the plane the angle is the direction's own, signed (it was 90 for
    // x and 0 for y, the components crossed). In space the angle is taken to the line where the
    // element's plane meets the plane across the direction, along (element normal) x (direction),
    // signed too (it was 45 for (-1, -1, 0), the line's mirror image about the first edge).
    const Case cases[] = {
        {1, {1, 0, 0}, true, 0},  {1, {0, 3, 0}, true, 90},  {1, {1, -1, 0}, true, -45}, {1, {0, 0, 0}, false, 0},
        {5, {1, 0, 0}, true, 90}, {5, {0, 3, 0}, true, 180}, {5, {-1, -1, 0}, true, -45}, {5, {0, 0, 1}, false, 0},
    };
    for (const Case& c : cases) {
        TriModel model(c.dimension);
        model.AddRightTriangleNodes();
        Tri& t = model.AddTri(1, "EL1", {1, 2, 3}, 1.0);
        double angle = -1.0;
        EXPECT_EQ(t.GetAngleToDirection(c.direction, angle), c.found) << c.dimension;
        if (c.found) {
            EXPECT_NEAR(angle, c.angle, 1e-9) << c.dimension;
        }
    }
}

TEST(TriForces, BodyForceSharesTheWeightEquallyWhateverTheNodeOrder)
{
    for (bool clockwise : {false, true}) {
        TriModel model(1);
        model.AddNode(1, 0, 0);
        model.AddNode(2, 2, 0);
        model.AddNode(3, 0, 3);
        Tri& t = model.AddTri(1, "EL1", clockwise ? std::array<int, 3>{1, 3, 2} : std::array<int, 3>{1, 2, 3}, 0.5);
        model.SizeVectors();
        t.SetBodyForce({2.0, -1.0});
        // area 3, thickness 0.5: a third of 1.5 times the force to each node
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(model.m.m_BodyForces[2 * k], 1.0);
            EXPECT_DOUBLE_EQ(model.m.m_BodyForces[2 * k + 1], -0.5);
        }
    }
    TriModel space(5);
    space.AddNode(1, 0, 0);
    space.AddNode(2, 2, 0);
    space.AddNode(3, 0, 3);
    Tri& t = space.AddTri(1, "EL1", {1, 2, 3}, 0.5);
    space.SizeVectors();
    enginetest::LogCapture log;
    t.UpdateGeometry();
    t.SetBodyForce({1.0, 1.0, 1.0});
    EXPECT_EQ(log.Count("error Tri::SetBodyForce not defined for current dimension"), 3);
    EXPECT_EQ(MaxAbs(space.m.m_BodyForces), 0.0);
}

TEST(TriForces, MaxwellHistoryGrowsWithTheStepAndRelaxes)
{
    TriModel model(1);
    model.AddRightTriangleNodes();
    Tri& t = model.AddTri(1, "VE1", {1, 2, 3}, 1.0);
    model.Assemble();
    model.m.m_StepDisplacements = {0, 0, 1e-3, 0, 0, -2e-3};
    t.SetMaxwellForce();
    std::vector<double> g(6, 0.0);
    for (std::size_t i = 0; i < 6; ++i)
        for (std::size_t j = 0; j < 6; ++j) g[i] += t.m_MaxwellStiffness[i][j] * model.m.m_StepDisplacements[j];
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(t.m_MaxwellForce[i], g[i]) << i;
        EXPECT_DOUBLE_EQ(model.m.m_MaxwellForces[i], g[i]) << i;
    }
    // A step without motion relaxes the history by a = Em / (2 (1 + nu)) dt / eta_m.
    model.m.m_StepDisplacements.assign(6, 0.0);
    t.SetMaxwellForce();
    const double a = 5.0 / (2.0 * 1.3) * 0.1 / 20.0;
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(t.m_MaxwellForce[i], g[i] * (1 - a), 1e-15) << i;
}

TEST(TriViscous, StiffnessReductionScalesTheViscosityForShortFirstEdges)
{
    struct Case {
        double reduction;
        double scale;
    };
    // First edge 1, the other two 4 each: edge ratio 2 * 1 / 8 = 0.25.
    const Case cases[] = {{0.0, 1.0}, {-1.0, 1.0}, {0.2, 1.0}, {0.5, 0.5}, {1.0, 0.25}};
    const double h = std::sqrt(16.0 - 0.25);
    TriModel base(1);
    base.AddNode(1, 0, 0);
    base.AddNode(2, 1, 0);
    base.AddNode(3, 0.5, h);
    Tri& reference = base.AddTri(1, "VI1", {1, 2, 3}, 1.0);
    Element::Matrix unreduced;
    reference.GetViscousMatrix(unreduced);
    EXPECT_NEAR(reference.GetEdgeRatio(), 0.25, 1e-12);
    for (const Case& c : cases) {
        base.m.m_Controls.m_StiffnessReduction = c.reduction;
        Element::Matrix M;
        reference.GetViscousMatrix(M);
        for (std::size_t i = 0; i < 6; ++i)
            for (std::size_t j = 0; j < 6; ++j)
                EXPECT_NEAR(M[i][j], c.scale * unreduced[i][j], 1e-12 * std::fabs(unreduced[0][0])) << c.reduction;
    }
    // A cell lends its own ECCell control to the triangles of its fan: its plane state counts.
    base.m.m_Controls.m_StiffnessReduction = 0.0;
    base.m.AddElementControl(3, "ECCell1");
    dynamic_cast<ECCell&>(*base.m.m_ElementControls["ECCell1"]).m_PlaneState = 0;
    reference.m_ControlName = "ECCell1";
    Element::Matrix borrowed;
    reference.GetViscousMatrix(borrowed);
    EXPECT_EQ(borrowed, unreduced);
}

// --- Patch triangles ---

TEST(TriPatchMaterial, PatchStressPullsTheNodesInwardAndBalances)
{
    TriModel model(1);
    model.AddRightTriangleNodes();
    auto& patch = dynamic_cast<Patch&>(*model.m.m_Materials["CPa"]);
    patch.m_PatchTonus = 2.0;
    patch.m_CellDensity = 10.0;
    Tri& t = model.AddTri(1, "CPa", {1, 2, 3}, 0.5);
    model.Assemble();
    EXPECT_EQ(t.m_Kappa, 1.0);
    EXPECT_EQ(t.m_Alpha, 0.0);
    EXPECT_EQ(t.m_numCells, 10.0);
    // Kappa 1: an isotropic stress s; node forces t s (0.5, 1), (-0.5, 0), (0, -1) for this
    // triangle of area 1.
    Patch same;
    same.m_PatchTonus = 2.0;
    same.SetStress(1.0, 0.0, 10.0, 1.0, 0.0);
    const double s = same.m_PatchStress[0];
    ASSERT_GT(s, 0.0);
    const double expected[6] = {0.5, 1.0, -0.5, 0.0, 0.0, -1.0};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(model.m.m_TonusForces[i], 0.5 * s * expected[i], 1e-12) << i;
}

TEST(TriPatchMaterial, ShapeUpdateKeepsAnUndeformedPatchAndCapsKappa)
{
    struct Case {
        double kappa, alpha;
        double newKappa, newAlpha;
    };
    const Case cases[] = {{2.0, 30.0, 2.0, 30.0}, {1.5, -60.0, 1.5, -60.0}, {6.0, 10.0, 5.0, 10.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kappa);
        TriModel model(1);
        model.AddRightTriangleNodes();
        Tri& t = model.AddTri(1, "CPa", {1, 2, 3}, 1.0);
        t.m_Kappa = c.kappa;
        t.m_Alpha = c.alpha;
        t.m_numCells = 20.0;
        model.Assemble();
        EXPECT_EQ(t.CheckAfterStep(), 1);
        EXPECT_NEAR(t.m_Kappa, c.newKappa, 1e-9);
        EXPECT_NEAR(t.m_Alpha, c.newAlpha, 1e-9);
        EXPECT_EQ(t.m_PreviousKappa, c.kappa);
        EXPECT_EQ(t.m_PreviousAlpha, c.alpha);
    }
}

TEST(TriPatchMaterial, StretchAlongTheCellAxisRaisesKappa)
{
    TriModel model(1);
    model.AddRightTriangleNodes();
    Tri& t = model.AddTri(1, "CPa", {1, 2, 3}, 1.0);
    t.m_Kappa = 1.5;
    t.m_Alpha = 0.0;
    t.m_numCells = 20.0;
    model.Assemble();
    // Stretch x by 1.2 during the step: the cells' long axis (x) grows by the same factor.
    for (int id = 1; id <= 3; ++id) model.m.FindNode(id)->m_Current[0] *= 1.2;
    t.CheckAfterStep();
    EXPECT_NEAR(t.m_Kappa, 1.8, 1e-9);
    EXPECT_NEAR(t.m_Alpha, 0.0, 1e-9);
}

// --- Model files ---

// The square of two elastic-type triangles and a patch triangle, flat and bent about its
// diagonal in space: read, counted and assembled in one step, written back unchanged.
TEST(TriModelFile, FlatAndBentSquaresLoadAssembleAndSaveBack)
{
    struct Case {
        const char* file;
        double area;      // of each of the three triangles
        int triplets;     // elastic 9 d^2, visco-elastic 3 x 9 d^2, patch none
        const char* faces;
    };
    const Case cases[] = {
        {"tri/tri_model.txt", 2.0, 36 + 108, ""},
        {"tri/tri_model3d.txt", std::sqrt(6.0), 81 + 243,
         "3\t2\t3\t1\n3\t2\t1\t3\n3\t3\t4\t1\n3\t3\t1\t4\n3\t3\t4\t2\n3\t3\t2\t4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        enginetest::TempDir dir;
        const std::string a = enginetest::LoadAndSave(enginetest::DataFile(c.file), dir / "a.txt");
        const std::string b = enginetest::LoadAndSave((dir / "a.txt").string(), dir / "b.txt");
        ASSERT_FALSE(a.empty());
        EXPECT_EQ(a, b);
        for (const char* line : {"1\tTri\tEL1\tECTri1\t(0,255,0)\t1\t2\t3\t0.5\t0\n",
                                 "2\tTri\tVE1\tECTri1\t(10,20,30)\t1\t3\t4\t0.5\t0.1\tSpecial1 0.25\tSpecial3 -1.5\n",
                                 "3\tTri\tCPa\tECTri1\t(0,255,0)\t2\t3\t4\t1\t0\n\tKappa 1.5\tAlpha 30\tnumCells 12\n",
                                 "ECTri1\tPlaneStress\t0\tUseStiffnessReduction"})
            EXPECT_NE(a.find(line), std::string::npos) << line << "\nin\n" << a;

        CMekonData m(enginetest::DataFile(c.file));
        enginetest::LogCapture log;
        ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
        ASSERT_EQ(m.m_Elements.size(), 3u);
        int index = 0;
        for (auto& [id, node] : m.m_Nodes) node->SetNodeIndex(index++);
        m.m_CurrentStep = 0.1;
        int total = 0;
        std::ostringstream faces;
        for (auto& [id, e] : m.m_Elements) {
            Tri& t = dynamic_cast<Tri&>(*e);
            t.UpdateGeometry();
            EXPECT_NEAR(t.m_Area, c.area, 1e-12) << id;
            total += t.GetNumTriplets();
            t.WriteFaces(faces);
        }
        EXPECT_EQ(total, c.triplets);
        EXPECT_EQ(faces.str(), c.faces);
        const std::size_t dofs = m.m_Nodes.size() * static_cast<std::size_t>(m.m_Dimension == 5 ? 3 : 2);
        m.m_TonusForces.assign(dofs, 0.0);
        m.BeginTriplets(total);
        for (auto& [id, e] : m.m_Elements) EXPECT_EQ(e->SetStiffnessChecked(), 0) << id;
        EXPECT_EQ(m.TripletCount(), total);
        EXPECT_FALSE(m.HasRefusedMatrices());
        // The patch triangle pulls its nodes together: its tonus forces sum to zero.
        double sum[3] = {0, 0, 0};
        for (std::size_t i = 0; i < dofs; ++i) sum[i % (dofs / 4)] += m.m_TonusForces[i];
        EXPECT_GT(MaxAbs(m.m_TonusForces), 0.0);
        for (double s : sum) EXPECT_NEAR(s, 0.0, 1e-12);
    }
}
