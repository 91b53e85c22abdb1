#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engine/boundary/BCFunction.h"
#include "engine/elements3d/Brick.h"
#include "engine/elements3d/Penta.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/boundary/ConditionTestSupport.h"

using namespace enginetest;

namespace {

struct P {
    double x, y, z;
};

// Natural positions of the Brick's nodes in its Gauss formulation.
const std::vector<P> kBrickTable = {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1},
                                    {-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}};
// The hexahedron's usual numbering (the corner signs of the hourglass-controlled formulation).
const std::vector<P> kCornerSigns = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                     {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
// A wedge of height 2 over the right triangle (0, 0), (1, 0), (0, 1): volume 1.
const std::vector<P> kWedge = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {1, 0, 2}, {0, 1, 2}};

std::vector<P> Scaled(const std::vector<P>& points, double f, double shift = 0.0)
{
    std::vector<P> out;
    for (const P& p : points) out.push_back({p.x * f + shift, p.y * f + shift, p.z * f + shift});
    return out;
}

// An XYZ model read from text: nodes 1.. at the points (numbered 0.. in id order), one element
// 1 of the type word on the given node ids, its material record and its control record.
struct SolidModel {
    CMekonData model;

    SolidModel(const char* type, const std::vector<P>& points, const std::vector<int>& nodes, const std::string& material,
               const std::string& control, const std::string& extra = "")
    {
        std::ostringstream text;
        text.precision(17);
        text << conditiontest::Header("XYZ") << "BEGIN_NODES\n";
        for (std::size_t i = 0; i < points.size(); ++i) {
            const P& p = points[i];
            text << i + 1 << '\t' << p.x << '\t' << p.y << '\t' << p.z << '\t' << p.x << '\t' << p.y << '\t' << p.z << '\n';
        }
        text << "BEGIN_ELEMENTS\n1\t" << type << '\t' << material.substr(0, material.find('\t')) << '\t'
             << control.substr(0, control.find('\t'));
        for (int n : nodes) text << '\t' << n;
        text << "\t0\n" << extra << "BEGIN_MATERIALS\n" << material << "\nBEGIN_ELEMENT_CONTROLS\n" << control
             << "\nBEGIN_CONTROLS\n";
        const std::string error = conditiontest::ReadText(model, text.str());
        EXPECT_EQ(error, "");
        int index = 0;
        for (auto& [id, node] : model.m_Nodes) node->SetNodeIndex(index++);
        model.m_CurrentStep = 1.0;
        const std::size_t n = model.m_Nodes.size() * 3;
        model.m_TotalDofs = static_cast<int>(n);
        for (auto* v : {&model.m_BodyForces, &model.m_ElasticForces, &model.m_MaxwellForces, &model.m_StepDisplacements})
            v->assign(n, 0.0);
    }

    SolidElement& Element() { return dynamic_cast<SolidElement&>(*model.FindElement(1)); }
    Brick& AsBrick() { return dynamic_cast<Brick&>(*model.FindElement(1)); }

    // One assembly as the driver runs it: every element adds what it announced; the summed
    // triplets as a dense matrix of the node unknowns.
    Eigen::MatrixXd Assemble()
    {
        int total = 0;
        for (auto& [id, e] : model.m_Elements) total += e->GetNumTriplets();
        model.BeginTriplets(total);
        for (auto& [id, e] : model.m_Elements) EXPECT_EQ(e->SetStiffnessChecked(), 0) << "element " << id;
        EXPECT_EQ(model.TripletCount(), total);
        const auto n = static_cast<Eigen::Index>(model.m_Nodes.size() * 3);
        Eigen::MatrixXd K = Eigen::MatrixXd::Zero(n, n);
        for (int t = 0; t < model.TripletCount(); ++t) {
            const auto at = static_cast<std::size_t>(t);
            K(model.m_TripletRows[at], model.m_TripletCols[at]) += model.m_TripletValues[at];
        }
        return K;
    }

    // Moves every node's current position by u (x, y, z per node in id order).
    void Displace(const Eigen::VectorXd& u)
    {
        int k = 0;
        for (auto& [id, node] : model.m_Nodes)
            for (int c = 0; c < 3; ++c) node->m_Current[c] += u(k++);
    }
};

std::vector<int> Ids(int n)
{
    std::vector<int> ids;
    for (int i = 1; i <= n; ++i) ids.push_back(i);
    return ids;
}

}  // namespace

TEST(SolidElements, RecordsLoadAndSaveWithTheirInitialVolume)
{
    TempDir dir;
    const std::string column = DataFile("solids/brick-column.txt");
    const std::string saved = LoadAndSave(column, dir / "brick.txt");
    EXPECT_NE(BlockText(saved, "BEGIN_ELEMENTS").find("1\tBrick\tVI1\tEB\t8\t7\t3\t4\t5\t6\t2\t1\t0\n\t\tInitialVolume\t0\n"),
              std::string::npos)
        << saved;
    const std::string wedge = LoadAndSave(DataFile("solids/wedge-column.txt"), dir / "wedge.txt");
    EXPECT_NE(BlockText(wedge, "BEGIN_ELEMENTS").find("2\tPenta\tVI1\tEP\t4\t5\t6\t7\t8\t9\t0\n\t\tInitialVolume\t0\n"),
              std::string::npos)
        << wedge;
    // A saved model reads back to the same text.
    EXPECT_EQ(LoadAndSave((dir / "wedge.txt").string(), dir / "wedge2.txt"), wedge);

    // "InitialVolume" is taken only as the whole word.
    SolidModel read("Penta", kWedge, Ids(6), "VI1\t1\t0", "EP\t3", "\t\tInitialVolume\t2.5\n");
    EXPECT_EQ(read.Element().m_InitialVolume, 2.5);
}

TEST(SolidElements, TripletsAnnouncedAreTheEntriesAppended)
{
    struct Case {
        const char* type;
        std::vector<P> points;
        const char* material;
        const char* control;
        int triplets;
    };
    const Case cases[] = {
        {"Penta", kWedge, "VE1\t10\t1\t5\t2\t0.3", "EP\t3", 972},   // modulus, Maxwell modulus, viscosity
        {"Penta", kWedge, "VI1\t1\t0.3", "EP\t3", 324},
        {"Penta", kWedge, "EL1\t10\t0.3", "EP\t1", 324},
        {"Brick", kBrickTable, "VE1\t10\t1\t5\t2\t0.3", "EB\t2\t0", 1728},
        {"Brick", kBrickTable, "VI1\t1\t0.3", "EB\t2\t0", 576},
        // The hourglass-controlled formulation appends one block whatever the constants.
        {"Brick", kCornerSigns, "VE1\t10\t1\t5\t2\t0.3", "EB\t2\t1", 576},
        {"Brick", kCornerSigns, "VI1\t0\t0", "EB\t2\t0.5", 576},
        {"Brick", kBrickTable, "VI1\t0\t0", "EB\t2\t0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.material + " / " + c.control);
        SolidModel m(c.type, c.points, Ids(static_cast<int>(c.points.size())), c.material, c.control);
        EXPECT_EQ(m.Element().GetNumTriplets(), c.triplets);
        m.Assemble();   // checks the count against what is appended
        EXPECT_EQ(m.model.TripletCount(), c.triplets);
    }
}

TEST(SolidElements, PentaIntegratesAtTheTriangleCentroidThroughItsThickness)
{
    SolidModel m("Penta", kWedge, Ids(6), "VI1\t1\t0", "EP\t3");
    m.Assemble();
    std::vector<SolidElement::Point> points;
    m.Element().GetIntegrationPoints(points);
    ASSERT_EQ(points.size(), 3u);
    const double t[3] = {0.7745966692, -0.7745966692, 0.0};
    const double w[3] = {0.5 * 0.5555555556, 0.5 * 0.5555555556, 0.5 * 0.8888888889};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(points[i].r, 0.3333333432674408);
        EXPECT_EQ(points[i].s, 0.3333333432674408);
        EXPECT_EQ(points[i].t, t[i]);
        EXPECT_DOUBLE_EQ(points[i].w, w[i]);
    }
    std::vector<double> xs, ys, zs;
    m.Element().GetNodeXYZLists(xs, ys, zs);
    EXPECT_NEAR(m.Element().GetVolume(xs, ys, zs), 1.0, 1e-9);
    std::ostringstream faces;
    m.Element().WriteFaces(faces);
    EXPECT_EQ(faces.str(), "4\t2\t5\t6\t3\n4\t1\t4\t5\t2\n4\t3\t6\t4\t1\n3\t5\t4\t6\n3\t2\t3\t1\n");
    EXPECT_EQ(m.Element().GetNumFaces(), 5);
}

TEST(SolidElements, BrickCubeOfEdgeTwoHasUnitJacobianAndVolumeEight)
{
    struct Case {
        std::vector<P> points;
        double detJ;
    };
    // The usual hexahedron numbering is the mirror image of the element's own table.
    const Case cases[] = {{kBrickTable, 1.0}, {kCornerSigns, -1.0}};
    Eigen::MatrixXd K[2];
    for (int c = 0; c < 2; ++c) {
        SolidModel m("Brick", cases[c].points, Ids(8), "VI1\t1\t0.25", "EB\t2\t0");
        SolidElement& brick = m.Element();
        K[c] = m.Assemble();
        std::vector<SolidElement::Point> points;
        brick.GetIntegrationPoints(points);
        ASSERT_EQ(points.size(), 8u);
        for (const auto& p : points) {
            EXPECT_EQ(std::fabs(p.r), 0.5773502692);
            EXPECT_EQ(p.w, 1.0);
            brick.SetDetJ(p.r, p.s, p.t);
            EXPECT_NEAR(brick.m_DetJ, cases[c].detJ, 1e-12);
        }
        std::vector<double> xs, ys, zs;
        brick.GetNodeXYZLists(xs, ys, zs);
        EXPECT_NEAR(brick.GetVolume(xs, ys, zs), 8.0, 1e-9);
        // Positive semi-definite with the six rigid motions as its null space.
        const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eig(K[c]);
        EXPECT_NEAR(eig.eigenvalues()(0), 0.0, 1e-9);
        EXPECT_NEAR(eig.eigenvalues()(5), 0.0, 1e-9);
        EXPECT_GT(eig.eigenvalues()(6), 1e-3);
    }
    // Map the mirror-numbered model's unknowns onto the first's by position: the same matrix.
    Eigen::MatrixXd mapped = Eigen::MatrixXd::Zero(24, 24);
    std::vector<int> where(8);
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b)
            if (kCornerSigns[a].x == kBrickTable[b].x && kCornerSigns[a].y == kBrickTable[b].y &&
                kCornerSigns[a].z == kBrickTable[b].z)
                where[a] = b;
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b)
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) mapped(3 * where[a] + i, 3 * where[b] + j) = K[1](3 * a + i, 3 * b + j);
    EXPECT_LT((mapped - K[0]).cwiseAbs().maxCoeff(), 1e-12);
}

TEST(SolidElements, StabilisedBrickMatchesItsReferenceEntries)
{
    // The unit cube at the corner-sign positions; then with node 6 moved to (1.2, 1.1, 1.3).
    std::vector<P> cube = Scaled(kCornerSigns, 0.5, 0.5);
    std::vector<P> distorted = cube;
    distorted[6] = {1.2, 1.1, 1.3};
    struct Entry {
        int r, c;
        double value;
    };
    struct Case {
        std::vector<P> points;
        const char* material;
        double dt;
        std::vector<Entry> entries;
        double tolerance;
    };
    const Case cases[] = {
        {cube, "VI1\t1\t0", 1.0,
         {{0, 0, 13.0 / 27.0}, {0, 1, 5.0 / 72.0}, {0, 3, -4.0 / 27.0}, {0, 18, -11.0 / 54.0}, {1, 1, 13.0 / 27.0}},
         1e-12},
        // A cube of side 2 doubles every entry, and so does the half step.
        {Scaled(kCornerSigns, 1.0, 1.0), "VI1\t1\t0", 1.0, {{0, 0, 26.0 / 27.0}, {0, 18, -11.0 / 27.0}}, 1e-12},
        {cube, "VI1\t1\t0", 0.5, {{0, 0, 26.0 / 27.0}, {0, 3, -8.0 / 27.0}}, 1e-12},
        {distorted, "VI1\t1\t0.25", 1.0,
         {{0, 0, 0.552236806},
          {0, 1, 0.117284015},
          {0, 3, -0.243023111},
          {18, 18, 0.426472061},
          {18, 19, 0.111532487},
          {20, 20, 0.425623034}},
         5e-10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries[0].value);
        SolidModel m("Brick", c.points, Ids(8), c.material, "EB\t2\t1");
        m.model.m_CurrentStep = c.dt;
        const Eigen::MatrixXd K = m.Assemble();
        for (const Entry& e : c.entries) EXPECT_NEAR(K(e.r, e.c), e.value, c.tolerance) << e.r << "," << e.c;
        EXPECT_LT((K - K.transpose()).cwiseAbs().maxCoeff(), 1e-12);
        // A translation moves nothing; on the parallelepipeds the rigid rotations neither.
        for (int axis = 0; axis < 3; ++axis) {
            Eigen::VectorXd u = Eigen::VectorXd::Zero(24);
            for (int a = 0; a < 8; ++a) u(3 * a + axis) = 1.0;
            EXPECT_LT((K * u).cwiseAbs().maxCoeff(), 1e-12);
            if (c.points[6].x == 1.2) continue;
            Eigen::VectorXd w = Eigen::VectorXd::Zero(24);
            const int i = (axis + 1) % 3, j = (axis + 2) % 3;
            for (int a = 0; a < 8; ++a) {
                const double p[3] = {c.points[a].x, c.points[a].y, c.points[a].z};
                w(3 * a + i) = -p[j];
                w(3 * a + j) = p[i];
            }
            EXPECT_LT((K * w).cwiseAbs().maxCoeff(), 1e-12);
        }
    }
    // The distorted brick's volume, and the pieces on the cube of edge 2 at the corner signs.
    SolidModel d("Brick", distorted, Ids(8), "VI1\t1\t0.25", "EB\t2\t1");
    std::vector<double> xs, ys, zs;
    d.Element().GetNodeXYZLists(xs, ys, zs);
    EXPECT_NEAR(d.Element().GetVolume(xs, ys, zs), 1.15, 1e-9);

    for (int mirror = 0; mirror < 2; ++mirror) {
        SolidModel m("Brick", mirror ? kBrickTable : kCornerSigns, Ids(8), "VI1\t1\t0", "EB\t2\t1");
        Brick& b = m.AsBrick();
        Brick::Dense S, X, H, J8, C, grad, Gamma;
        b.GetCornerSigns(S);
        b.GetNodeCoordinates(X);
        b.GetHourglassVectors(H);
        b.GetCentreJacobian(J8, S, X);
        b.GetCofactors(C, J8);
        EXPECT_NEAR(J8.Det(), mirror ? -512.0 : 512.0, 1e-9);
        b.GetVolume(xs, ys, zs);
        b.GetNodeXYZLists(xs, ys, zs);
        const double V = b.GetVolume(xs, ys, zs);
        EXPECT_NEAR(V, 8.0, 1e-9);
        b.GetMeanGradient(grad, C, S, V);
        b.GetHourglassShapeVectors(Gamma, H, X, grad);
        if (mirror) continue;
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(C(i, j), i == j ? 64.0 : 0.0, 1e-12);
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t n = 0; n < 8; ++n) EXPECT_NEAR(grad(i, n), S(i, n) / 8.0, 1e-12);
        for (std::size_t a = 0; a < 4; ++a)
            for (std::size_t n = 0; n < 8; ++n) EXPECT_NEAR(Gamma(a, n), H(a, n), 1e-12);
        // The bilinear expansions reduce to c_f (x) h4: A_xieta has row z = h4 / 8, the rest 0.
        Brick::Dense A[6];
        b.GetGradientExpansion(A[0], A[1], A[2], A[3], A[4], A[5], H, C, Gamma, V, X);
        for (std::size_t k = 0; k < 3; ++k)
            for (std::size_t n = 0; n < 8; ++n) EXPECT_NEAR(A[3](k, n), k == 2 ? H(3, n) / 8.0 : 0.0, 1e-12);
    }
}

TEST(SolidElements, ElasticForcesAreTheElasticStiffnessTimesTheDisplacement)
{
    // Forces of a small displacement u from the initial shape: f = K u to first order, with
    // the Gauss weights (and the wedge's factor 0.5) that the stiffness carries.
    struct Case {
        const char* type;
        std::vector<P> points;
        const char* control;
        const char* stiffnessControl;   // the Gauss formulation of the same rule
    };
    const Case cases[] = {
        {"Penta", kWedge, "EP\t3", "EP\t3"},
        {"Penta", kWedge, "EP\t2", "EP\t2"},
        {"Brick", Scaled(kBrickTable, 0.7, 0.2), "EB\t2\t0", "EB\t2\t0"},
        {"Brick", Scaled(kBrickTable, 0.7, 0.2), "EB\t3\t0", "EB\t3\t0"},
        // The hourglass-controlled Brick forms no elastic stiffness but still adds the forces.
        {"Brick", Scaled(kBrickTable, 0.7, 0.2), "EB\t2\t1", "EB\t2\t0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.control);
        const int n = static_cast<int>(c.points.size());
        SolidModel m(c.type, c.points, Ids(n), "EL1\t100\t0.3", c.control);
        SolidModel reference(c.type, c.points, Ids(n), "EL1\t100\t0.3", c.stiffnessControl);
        const Eigen::MatrixXd K = reference.Assemble();
        Eigen::VectorXd u(3 * n);
        for (int k = 0; k < 3 * n; ++k) u(k) = 1e-7 * std::sin(1.0 + 2.3 * k);
        m.Displace(u);
        m.Element().SetElasticForce();
        const Eigen::Map<const Eigen::VectorXd> f(m.model.m_ElasticForces.data(), 3 * n);
        const Eigen::VectorXd Ku = K * u;
        EXPECT_LT((f - Ku).cwiseAbs().maxCoeff(), 1e-5 * Ku.cwiseAbs().maxCoeff()) << f.transpose() << "\n"
                                                                                  << Ku.transpose();
    }
}

TEST(SolidElements, BodyForceSumsToTheForceDensityTimesTheVolume)
{
    struct Case {
        const char* type;
        std::vector<P> points;
        const char* control;
        double volume;
    };
    const Case cases[] = {
        {"Penta", Scaled(kWedge, 1.5), "EP\t3\tDLGauss\t3", 3.375},
        {"Brick", kBrickTable, "EB\t2\t0\tDLGauss\t2", 8.0},
        {"Brick", kCornerSigns, "EB\t3\t0\tDLGauss\t3", 8.0},   // mirror numbering: still a positive load
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const int n = static_cast<int>(c.points.size());
        SolidModel m(c.type, c.points, Ids(n), "VI1\t1\t0", c.control);
        m.Assemble();
        LogCapture log;
        m.Element().SetBodyForce({1.0, -2.0, 0.5});
        EXPECT_EQ(log.Captured(), "");
        double sum[3] = {0, 0, 0};
        for (int k = 0; k < 3 * n; ++k) sum[k % 3] += m.model.m_BodyForces[static_cast<std::size_t>(k)];
        // The ten-decimal weights sum to 2 within 1e-10 per direction.
        EXPECT_NEAR(sum[0], c.volume, 1e-8);
        EXPECT_NEAR(sum[1], -2.0 * c.volume, 1e-8);
        EXPECT_NEAR(sum[2], 0.5 * c.volume, 1e-8);
    }
}

TEST(SolidElements, BrickVolumeConditionOfTheStep)
{
    // Cube of edge 2 (volume 8), reference 10, VolumeConstraint 2: value (10 - 8) / 2 = 1; the
    // gradient of the volume by node x is r_n (a face of area 4 shared by four nodes).
    SolidModel m("Brick", kBrickTable, Ids(8), "VI1\t1\t0", "EB\t2\t0\tVolumeConstraint\t2",
                 "\t\tInitialVolume\t10\n");
    Brick& brick = m.AsBrick();
    brick.UpdateGeometry();
    EXPECT_NEAR(brick.m_Volume, 8.0, 1e-12);
    auto it = m.model.m_BoundaryConditions.find("Volume1");
    ASSERT_NE(it, m.model.m_BoundaryConditions.end());
    const auto& f = dynamic_cast<const BCFunction&>(*it->second);
    EXPECT_TRUE(f.m_ElementConstraint);
    EXPECT_EQ(f.m_ElementID, 1);
    EXPECT_NEAR(f.m_Value, 1.0, 1e-12);
    ASSERT_EQ(f.m_NodeIDs, Ids(8));
    for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_NEAR(f.m_CoeffX[k], kBrickTable[k].x, 1e-9);
        EXPECT_NEAR(f.m_CoeffY[k], kBrickTable[k].y, 1e-9);
        EXPECT_NEAR(f.m_CoeffZ[k], kBrickTable[k].z, 1e-9);
    }
    brick.DeleteConstraints();
    EXPECT_EQ(m.model.m_BoundaryConditions.count("Volume1"), 0u);
    std::ostringstream faces;
    brick.WriteFaces(faces);
    EXPECT_EQ(faces.str(), "4\t1\t2\t3\t4\n4\t5\t8\t7\t6\n4\t8\t4\t1\t5\n4\t5\t1\t2\t6\n4\t6\t2\t3\t7\n4\t7\t3\t4\t8\n");
}

TEST(SolidElements, CollapsedBrickIsReportedAndItsStepRefused)
{
    // All eight nodes in one plane: no volume, no finite matrix.
    std::vector<P> flat = kCornerSigns;
    for (P& p : flat) p.z = 0.0;
    for (const char* control : {"EB\t2\t0", "EB\t2\t1"}) {
        SCOPED_TRACE(control);
        SolidModel m("Brick", flat, Ids(8), "VI1\t1\t0", control);
        LogCapture log;
        m.Assemble();
        EXPECT_TRUE(m.model.HasRefusedMatrices());
        EXPECT_NE(log.Captured().find("ERROR Brick 1 has invalid stiffness Matrix"), std::string::npos) << log.Captured();
    }
}
