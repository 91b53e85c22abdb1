#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engine/boundary/BoundaryCondition.h"
#include "engine/elements/ECQuad.h"
#include "engine/elements/Quad.h"
#include "engine/elements/ViscoElastic.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/boundary/ConditionTestSupport.h"

using namespace enginetest;

namespace {

struct Point {
    double x, y;
};

// A model in the XY mode holding quadrilaterals on the given nodes (ids 1.., numbered 0..),
// one material and the control "QC".
struct QuadModel {
    CMekonData model;
    ECQuad* control = nullptr;

    QuadModel(const std::vector<Point>& nodes, int gaussPoints, int planeState, int dimension = 1)
    {
        model.m_Dimension = dimension;
        model.m_DofsPerNode = dimension == 0 ? 1 : dimension == 1 ? 2 : 3;
        for (std::size_t i = 0; i < nodes.size(); ++i)
            conditiontest::AddNode(model, static_cast<int>(i) + 1, static_cast<int>(i), nodes[i].x, nodes[i].y);
        model.AddElementControl(2, "QC");
        control = dynamic_cast<ECQuad*>(model.m_ElementControls.at("QC").get());
        control->m_GaussPoints = gaussPoints;
        control->m_PlaneState = planeState;
        model.m_CurrentStep = 1.0;
        SizeVectors();
    }

    void SizeVectors()
    {
        const std::size_t n = model.m_Nodes.size() * static_cast<std::size_t>(model.m_DofsPerNode);
        for (auto* v : {&model.m_BodyForces, &model.m_ElasticForces, &model.m_MaxwellForces, &model.m_StepDisplacements})
            v->assign(n, 0.0);
    }

    Quad& Add(int id, const char* material, std::vector<int> nodes, double thickness)
    {
        model.AddElement(2, id);
        auto* q = dynamic_cast<Quad*>(model.FindElement(id));
        q->m_MaterialName = material;
        q->m_MaterialType = MaterialTypeFromName(material);
        q->m_ControlName = "QC";
        q->m_NodeIDs = std::move(nodes);
        q->m_Thickness = thickness;
        return *q;
    }

    // One assembly as the driver runs it; every element must add what it announced.
    void Assemble()
    {
        int total = 0;
        for (auto& [id, e] : model.m_Elements) total += e->GetNumTriplets();
        model.BeginTriplets(total);
        for (auto& [id, e] : model.m_Elements) EXPECT_EQ(e->SetStiffnessChecked(), 0) << "element " << id;
        EXPECT_EQ(model.TripletCount(), total);
    }

    // The summed triplets as a dense matrix of the node unknowns.
    Eigen::MatrixXd Dense() const
    {
        const auto n = static_cast<Eigen::Index>(model.m_Nodes.size()) * model.m_DofsPerNode;
        Eigen::MatrixXd K = Eigen::MatrixXd::Zero(n, n);
        for (int t = 0; t < model.TripletCount(); ++t) {
            const auto at = static_cast<std::size_t>(t);
            K(model.m_TripletRows[at], model.m_TripletCols[at]) += model.m_TripletValues[at];
        }
        return K;
    }
};

const std::vector<Point> kUnitSquare = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

}  // namespace

TEST(Quad, GaussRulesAndTheFirstRuleStays)
{
    struct Case {
        unsigned n;
        std::vector<double> points, weights;
    };
    const Case cases[] = {
        {0, {}, {}},
        {1, {0.0}, {2.0}},
        {2, {0.5773502692, -0.5773502692}, {1.0, 1.0}},
        {3, {0.7745966692, -0.7745966692, 0.0}, {0.5555555556, 0.5555555556, 0.8888888889}},
        {4, {0.8611363116, -0.8611363116, 0.3399810436, -0.3399810436},
         {0.3478548451, 0.3478548451, 0.6521451549, 0.6521451549}},
        {5, {0.9061798459, -0.9061798459, 0.5384693101, -0.5384693101, 0.0},
         {0.2369268851, 0.2369268851, 0.4786286705, 0.4786286705, 0.5688888889}},
    };
    for (const Case& c : cases) {
        Quad q;
        q.SetGaussConstants(c.n);
        EXPECT_EQ(q.m_GaussPointCoords, c.points) << c.n;
        EXPECT_EQ(q.m_GaussWeights, c.weights) << c.n;
        if (c.n == 0) continue;
        q.SetGaussConstants(c.n == 5 ? 1 : c.n + 1);   // a later count leaves the rule alone
        EXPECT_EQ(q.m_GaussPointCoords, c.points) << c.n;
    }
    LogCapture log;
    Quad q;
    q.SetGaussConstants(2);
    q.SetGaussConstants(7);
    q.SetGaussConstants(static_cast<unsigned>(-1));
    EXPECT_EQ(log.Captured(), "error Quad::SetGaussConstants not defined for gauss points:7"
                              "error Quad::SetGaussConstants not defined for gauss points:-1");
    EXPECT_EQ(q.m_GaussPointCoords.size(), 2u);
}

TEST(Quad, ShapeFunctionsJacobianAndB)
{
    // A 2 x 1 rectangle: J = diag(1, 1/2), det 1/2; at the centre dN/dx = dN/dxi, dN/dy = 2 dN/deta.
    QuadModel m({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 2, 0);
    Quad& q = m.Add(1, "VI1", {1, 2, 3, 4}, 1.0);
    std::vector<double> N, Nxi, Neta{9.0};
    q.GetShapeFunctions(0.5, -0.5, N);
    EXPECT_EQ(N, (std::vector<double>{0.1875, 0.5625, 0.1875, 0.0625}));
    q.GetShapeDerivatives(0.0, 0.0, Nxi, Neta);
    EXPECT_EQ(Nxi, (std::vector<double>{-0.25, 0.25, 0.25, -0.25}));
    EXPECT_EQ(Neta, (std::vector<double>{-0.25, -0.25, 0.25, 0.25}));
    q.SetB(0.0, 0.0);
    EXPECT_DOUBLE_EQ(q.m_DetJ, 0.5);
    const double row0[8] = {-0.25, 0, 0.25, 0, 0.25, 0, -0.25, 0};
    const double row1[8] = {0, -0.5, 0, -0.5, 0, 0.5, 0, 0.5};
    const double row2[8] = {-0.5, -0.25, -0.5, 0.25, 0.5, 0.25, 0.5, -0.25};
    for (int c = 0; c < 8; ++c) {
        EXPECT_DOUBLE_EQ(q.m_BMatrix[0][c], row0[c]) << c;
        EXPECT_DOUBLE_EQ(q.m_BMatrix[1][c], row1[c]) << c;
        EXPECT_DOUBLE_EQ(q.m_BMatrix[2][c], row2[c]) << c;
    }
    // The original configuration is used by SetBOriginal: stretch node 2 and 3 to x = 4 now.
    m.model.FindNode(2)->m_Current[0] = 4.0;
    m.model.FindNode(3)->m_Current[0] = 4.0;
    q.SetDetJ(0.0, 0.0);
    EXPECT_DOUBLE_EQ(q.m_DetJ, 1.0);
    q.SetBOriginal(0.0, 0.0);
    EXPECT_DOUBLE_EQ(q.m_DetJ, 0.5);
    EXPECT_DOUBLE_EQ(q.m_BMatrix[0][2], 0.25);
}

// The viscous matrix of the unit square (0,0) (1,0) (1,1) (0,1), integrated exactly by the
// 2 x 2 rule. With N1 = (1-x)(1-y), N2 = x(1-y), N3 = xy and the constitutive entries
// D11 (normal), D12 (coupling), D33 (shear = eta):
//   K[0][0] = (D11 + D33) / 3        int (1-y)^2 and int (1-x)^2
//   K[0][1] = (D12 + D33) / 4        int (1-x)(1-y)
//   K[0][2] = -D11 / 3 + D33 / 6     node 1 x with node 2 x
//   K[0][3] = (D12 - D33) / 4        node 1 x with node 2 y
//   K[0][4] = -(D11 + D33) / 6       node 1 x with node 3 x
// eta = 1, nu = 0.3: plane stress D11 = 2/0.7, D12 = 0.6/0.7; plane strain D11 = 1.4/0.4 = 3.5,
// D12 = 0.6/0.4 = 1.5. Times the thickness; SetStiffness appends it divided by the step.
TEST(Quad, UnitSquareViscousMatrix)
{
    struct Case {
        const char* name;
        int planeState;
        double thickness, dt;
        double k00, k01, k02, k03, k04;
    };
    const double s11 = 2.0 / 0.7, s12 = 0.6 / 0.7;
    const Case cases[] = {
        {"plane stress", 0, 1.0, 1.0, (s11 + 1) / 3, (s12 + 1) / 4, -s11 / 3 + 1.0 / 6, (s12 - 1) / 4, -(s11 + 1) / 6},
        {"plane strain", 1, 1.0, 1.0, 1.5, 0.625, -1.0, 0.125, -0.75},
        {"plane strain, t 2, dt 0.1", 1, 2.0, 0.1, 3.0, 1.25, -2.0, 0.25, -1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuadModel m(kUnitSquare, 2, c.planeState);
        m.model.AddMaterial(3, "VI1", 1.0, 0.3);
        m.model.m_CurrentStep = c.dt;
        Quad& q = m.Add(1, "VI1", {1, 2, 3, 4}, c.thickness);
        Element::Matrix M;
        q.GetViscousMatrix(M);
        ASSERT_EQ(M.size(), 8u);
        const double tol = 1e-9;   // the rule's ten-decimal constants
        EXPECT_NEAR(M[0][0], c.k00, tol);
        EXPECT_NEAR(M[0][1], c.k01, tol);
        EXPECT_NEAR(M[0][2], c.k02, tol);
        EXPECT_NEAR(M[0][3], c.k03, tol);
        EXPECT_NEAR(M[0][4], c.k04, tol);
        // Symmetric; translations and the rigid rotation (-y, x) cost nothing.
        for (std::size_t r = 0; r < 8; ++r) {
            double tx = 0, ty = 0, rot = 0;
            for (std::size_t k = 0; k < 4; ++k) {
                tx += M[r][2 * k];
                ty += M[r][2 * k + 1];
                rot += M[r][2 * k] * -kUnitSquare[k].y + M[r][2 * k + 1] * kUnitSquare[k].x;
            }
            EXPECT_NEAR(tx, 0.0, tol);
            EXPECT_NEAR(ty, 0.0, tol);
            EXPECT_NEAR(rot, 0.0, tol);
            for (std::size_t col = 0; col < 8; ++col) EXPECT_NEAR(M[r][col], M[col][r], tol);
        }
        m.Assemble();
        EXPECT_EQ(m.model.TripletCount(), 64);
        const Eigen::MatrixXd K = m.Dense();
        for (int r = 0; r < 8; ++r)
            for (int col = 0; col < 8; ++col)
                EXPECT_NEAR(K(r, col), M[r][col] / c.dt, 1e-9) << r << "," << col;
    }
}

TEST(Quad, AnnouncedEntriesPerMaterialAndMode)
{
    struct Case {
        const char* name;
        int dimension;
        int type;              // material type: 1 ViscoElastic (E, eta, Em), 2 Elastic, 3 Viscous
        double E, eta, Em;
        int triplets;
        int dimensionMessages;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"viscous only", 1, 3, 0, 1, 0, 64, 0},
        {"elastic only", 1, 2, 5, 0, 0, 64, 0},
        {"all three", 1, 1, 5, 1, 2, 192, 0},
        {"modulus and Maxwell", 1, 1, 5, 0, 2, 128, 0},
        {"nothing", 1, 1, 0, 0, 0, 0, 0},
        {"a NaN viscosity counts", 1, 3, 0, nan, 0, 64, 0},
        {"XYZ mode, all three", 5, 1, 5, 1, 2, 3 * 144, 3},
        {"X mode, viscous", 0, 3, 0, 1, 0, 16, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuadModel m(kUnitSquare, 2, 0, c.dimension);
        const char* name = c.type == 1 ? "VE1" : c.type == 2 ? "EL1" : "VI1";
        m.model.AddMaterial(c.type, name, c.type == 2 ? c.E : c.eta, 0.3);
        if (auto* ve = dynamic_cast<ViscoElastic*>(m.model.m_Materials.at(name).get())) {
            ve->m_ElasticModulus = c.E;
            ve->m_Viscosity = c.eta;
            ve->m_MaxwellModulus = c.Em;
            ve->m_MaxwellViscosity = 1.0;
            ve->m_PoissonRatio = 0.3;
        }
        m.Add(1, name, {1, 2, 3, 4}, 1.0);
        LogCapture log;
        m.Assemble();
        EXPECT_EQ(m.model.TripletCount(), c.triplets);
        EXPECT_EQ(log.Count("error Quad::SetStiffness not defined current Dimension"), c.dimensionMessages);
    }
}

// Uniaxial tension of a strip 4 long, 1 high, thickness 0.5, of four quadrilaterals whose inner
// edges lean: the left end is held in x (and its lower node in y), the right end carries a
// force F shared equally by its two nodes. The exact field is linear, so the bilinear elements
// must reproduce it for any rule: sigma = F / (H t) and
//   plane stress: u = sigma x / E,           v = -nu sigma y / E;
//   plane strain: u = (1 - nu^2) sigma x / E, v = -nu (1 + nu) sigma y / E.
// After the nodes move by the solution, the elastic forces must balance the loads again.
TEST(Quad, StripUnderTensionMatchesTheExactSolution)
{
    const std::vector<Point> nodes = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0},
                                      {0, 1}, {1.3, 1}, {1.8, 1}, {3.2, 1}, {4, 1}};
    const double E = 1000.0, nu = 0.3, t = 0.5, H = 1.0, F = 1e-6;
    struct Case {
        int planeState;
        int gaussPoints;
    };
    const Case cases[] = {{0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 2}, {1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE("plane state " + std::to_string(c.planeState) + ", Gauss points " + std::to_string(c.gaussPoints));
        QuadModel m(nodes, c.gaussPoints, c.planeState);
        m.model.AddMaterial(2, "EL1", E, nu);
        for (int e = 0; e < 4; ++e) m.Add(e + 1, "EL1", {e + 1, e + 2, e + 7, e + 6}, t);
        m.Assemble();
        Eigen::MatrixXd K = m.Dense();
        Eigen::VectorXd f = Eigen::VectorXd::Zero(20);
        f(2 * 4) = F / 2;   // node 5, x
        f(2 * 9) = F / 2;   // node 10, x
        const Eigen::VectorXd applied = f;
        for (int fixed : {0, 1, 2 * 5}) {   // node 1 x and y, node 6 x
            K.row(fixed).setZero();
            K.col(fixed).setZero();
            K(fixed, fixed) = 1.0;
            f(fixed) = 0.0;
        }
        const Eigen::VectorXd u = K.partialPivLu().solve(f);

        const double sigma = F / (H * t);
        const double ex = c.planeState == 0 ? sigma / E : (1 - nu * nu) * sigma / E;
        const double ey = c.planeState == 0 ? -nu * sigma / E : -nu * (1 + nu) * sigma / E;
        // The rules' ten-decimal weights sum to 2 within 1e-10: the solution is exact to that.
        const double tol = 1e-9 * std::fabs(ex) * 4.0;
        for (std::size_t k = 0; k < nodes.size(); ++k) {
            EXPECT_NEAR(u(2 * k), ex * nodes[k].x, tol) << "node " << k + 1;
            EXPECT_NEAR(u(2 * k + 1), ey * nodes[k].y, tol) << "node " << k + 1;
        }

        // Move the nodes; the elastic forces are the loads plus the support reactions.
        for (std::size_t k = 0; k < nodes.size(); ++k) {
            Node& n = *m.model.FindNode(static_cast<int>(k) + 1);
            n.m_Current[0] += u(2 * k);
            n.m_Current[1] += u(2 * k + 1);
        }
        for (auto& [id, e] : m.model.m_Elements) e->SetElasticForce();
        const std::vector<double>& fe = m.model.m_ElasticForces;
        for (int i = 0; i < 20; ++i) {
            if (i == 0 || i == 1 || i == 10) continue;
            EXPECT_NEAR(fe[static_cast<std::size_t>(i)], applied(i), 1e-6 * F) << "dof " << i;
        }
        EXPECT_NEAR(fe[0] + fe[10], -F, 1e-6 * F);   // the left end holds the pull
    }
}

// The elastic forces of a displacement must be the stiffness times it (to first order), with
// the same thickness and Gauss weights, for every rule and a thickness other than 1.
TEST(Quad, ElasticForcesAgreeWithTheStiffness)
{
    const std::vector<Point> shape = {{0, 0}, {2, 0.2}, {2.4, 1.5}, {-0.3, 1.1}};
    const double du[8] = {0.1, -0.2, 0.3, 0.05, -0.1, 0.2, 0.25, -0.15};
    const double scale = 1e-7;
    for (int gaussPoints = 1; gaussPoints <= 5; ++gaussPoints)
        for (int planeState : {0, 1}) {
            SCOPED_TRACE(std::to_string(gaussPoints) + " points, plane state " + std::to_string(planeState));
            QuadModel m(shape, gaussPoints, planeState);
            m.model.AddMaterial(2, "EL1", 50.0, 0.25);
            Quad& q = m.Add(1, "EL1", {1, 2, 3, 4}, 0.3);
            m.Assemble();
            for (int k = 0; k < 4; ++k) {
                Node& n = *m.model.FindNode(k + 1);
                n.m_Current[0] += scale * du[2 * k];
                n.m_Current[1] += scale * du[2 * k + 1];
            }
            q.SetElasticForce();
            for (std::size_t r = 0; r < 8; ++r) {
                double expected = 0.0;
                for (std::size_t c = 0; c < 8; ++c) expected += q.m_ElasticStiffness[r][c] * scale * du[c];
                EXPECT_NEAR(m.model.m_ElasticForces[r], expected, 1e-5 * 50.0 * scale) << r;
            }
        }
}

TEST(Quad, ClockwiseNodesGiveTheSameMatrixAndLoads)
{
    QuadModel m({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 2, 0);
    m.model.AddMaterial(3, "VI1", 1.0, 0.3);
    Quad& ccw = m.Add(1, "VI1", {1, 2, 3, 4}, 1.0);
    Quad& cw = m.Add(2, "VI1", {1, 4, 3, 2}, 1.0);
    Element::Matrix a, b;
    ccw.GetViscousMatrix(a);
    cw.GetViscousMatrix(b);
    // Node k of the clockwise element is node p[k] of the counter-clockwise one.
    const int p[4] = {0, 3, 2, 1};
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            EXPECT_NEAR(b[r][c], a[2 * p[r / 2] + r % 2][2 * p[c / 2] + c % 2], 1e-12) << r << "," << c;
    EXPECT_GT(b[0][0], 0.0);
    cw.SetBodyForce({1.0, 0.0});
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(m.model.m_BodyForces[2 * k], 0.5, 1e-9) << k;
}

TEST(Quad, BodyForceSpreadsOverTheNodes)
{
    struct Case {
        const char* name;
        std::vector<Point> shape;
        double thickness;
        int dlGauss;
        double area;
        int messages;
    };
    const Case cases[] = {
        {"unit square", kUnitSquare, 0.5, 0, 1.0, 0},
        {"trapezoid", {{0, 0}, {3, 0}, {2, 1}, {1, 1}}, 2.0, 3, 2.0, 0},
        {"DLGauss 7 logs", kUnitSquare, 1.0, 7, 1.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuadModel m(c.shape, 2, 0);
        m.control->m_DLGauss = c.dlGauss;
        m.model.AddMaterial(3, "VI1", 1.0, 0.3);
        Quad& q = m.Add(1, "VI1", {1, 2, 3, 4}, c.thickness);
        m.Assemble();
        LogCapture log;
        q.SetBodyForce({1.0, 2.0});
        EXPECT_EQ(log.Count("error Quad::SetGaussConstants not defined for gauss points:7"), c.messages);
        EXPECT_EQ(q.m_GaussPointCoords.size(), 2u);
        double fx = 0, fy = 0;
        for (int k = 0; k < 4; ++k) {
            fx += m.model.m_BodyForces[2 * k];
            fy += m.model.m_BodyForces[2 * k + 1];
        }
        EXPECT_NEAR(fx, c.area * c.thickness, 1e-9);
        EXPECT_NEAR(fy, 2 * c.area * c.thickness, 1e-9);
        if (c.area == 1.0) {   // a square shares it equally
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(m.model.m_BodyForces[2 * k], c.thickness / 4, 1e-9);
        }
    }
}

TEST(Quad, MaxwellHistory)
{
    struct Case {
        const char* name;
        double etaM;
        bool updates;
    };
    const Case cases[] = {{"relaxing", 4.0, true}, {"no Maxwell viscosity", 0.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuadModel m(kUnitSquare, 2, 0);
        m.model.m_CurrentStep = 0.5;
        m.model.AddMaterial(1, "VE1", 0, 0);
        auto* ve = dynamic_cast<ViscoElastic*>(m.model.m_Materials.at("VE1").get());
        ve->m_MaxwellModulus = 2.6;
        ve->m_MaxwellViscosity = c.etaM;
        ve->m_PoissonRatio = 0.3;
        Quad& q = m.Add(1, "VE1", {1, 2, 3, 4}, 1.0);
        m.Assemble();
        EXPECT_EQ(m.model.TripletCount(), 64);
        const double du[8] = {0, 0, 0.01, 0, 0.01, 0.02, 0, 0.02};
        for (int i = 0; i < 8; ++i) m.model.m_StepDisplacements[static_cast<std::size_t>(i)] = du[i];
        q.SetMaxwellForce();
        std::vector<double> g(8, 0.0);
        for (std::size_t r = 0; r < 8; ++r)
            for (std::size_t k = 0; k < 8; ++k) g[r] += q.m_MaxwellStiffness[r][k] * du[k];
        ASSERT_EQ(q.m_MaxwellForce.size(), 8u);
        for (std::size_t r = 0; r < 8; ++r) {
            EXPECT_DOUBLE_EQ(q.m_MaxwellForce[r], c.updates ? g[r] : 0.0) << r;
            EXPECT_DOUBLE_EQ(m.model.m_MaxwellForces[r], c.updates ? g[r] : 0.0) << r;
        }
        // The second step relaxes by a = Em / (2 (1 + nu)) dt / eta_m = 1 * 0.5 / 4 = 0.125.
        q.SetMaxwellForce();
        for (std::size_t r = 0; r < 8; ++r)
            EXPECT_NEAR(q.m_MaxwellForce[r], c.updates ? g[r] + g[r] - 0.125 * g[r] : 0.0, 1e-15) << r;
    }
}

// A matrix with an entry that is not finite is reported with the element's id and goes in as
// zeros, so the counts agree and the model lists the element for the driver to refuse the step.
TEST(Quad, MatrixThatIsNotFiniteIsRefused)
{
    struct Case {
        const char* name;
        std::vector<Point> shape;
        int planeState;
        double nu, dt;
    };
    const Case cases[] = {
        {"collapsed onto a line", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 0, 0.3, 1.0},
        {"incompressible plane strain", kUnitSquare, 1, 0.5, 1.0},
        {"zero step size", kUnitSquare, 0, 0.3, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuadModel m(c.shape, 2, c.planeState);
        m.model.m_CurrentStep = c.dt;
        m.model.AddMaterial(3, "VI1", 1.0, c.nu);
        m.Add(7, "VI1", {1, 2, 3, 4}, 1.0);
        LogCapture log;
        m.Assemble();
        EXPECT_EQ(log.Count("ERROR Quad 7 has invalid stiffness Matrix"), 1) << log.Captured();
        EXPECT_TRUE(m.model.HasRefusedMatrices());
        for (int t = 0; t < m.model.TripletCount(); ++t)
            EXPECT_EQ(m.model.m_TripletValues[static_cast<std::size_t>(t)], 0.0);
        // A sound element of the same model is not listed.
        QuadModel sound(kUnitSquare, 2, 0);
        sound.model.AddMaterial(3, "VI1", 1.0, 0.3);
        auto& q = sound.Add(7, "VI1", {1, 2, 3, 4}, 1.0);
        sound.Assemble();
        EXPECT_FALSE(sound.model.HasRefusedMatrices());
        EXPECT_FALSE(q.HasInvalidStiffness());
    }
}

// A count above the five rules, or a missing control, must not read past the rule: the element
// reports it and adds the zeros it announced.
TEST(Quad, UnusableRuleOrControlKeepsTheCount)
{
    struct Case {
        const char* name;
        int gaussPoints;
        const char* control;
        const char* message;
    };
    const Case cases[] = {
        {"nine points", 9, "QC", "error Quad::SetGaussConstants not defined for gauss points:9"},
        {"missing control", 2, "QX", "error Quad 1: element control \"QX\" is missing or is not an ECQuad\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuadModel m(kUnitSquare, c.gaussPoints, 0);
        m.model.AddMaterial(3, "VI1", 1.0, 0.3);
        Quad& q = m.Add(1, "VI1", {1, 2, 3, 4}, 1.0);
        q.m_ControlName = c.control;
        LogCapture log;
        m.Assemble();
        EXPECT_EQ(m.model.TripletCount(), 64);
        EXPECT_EQ(log.Count(c.message), 1) << log.Captured();
        EXPECT_TRUE(q.m_GaussPointCoords.empty());
    }
}

TEST(Quad, VolumeConstraintHoldsTheFirstArea)
{
    QuadModel m({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 2, 0);
    m.control->m_VolumeConstraint = true;
    m.control->m_VolumeConstraintValue = 4.0;
    m.model.AddMaterial(3, "VI1", 1.0, 0.3);
    Quad& q = m.Add(3, "VI1", {1, 2, 3, 4}, 1.0);
    q.UpdateGeometry();
    EXPECT_DOUBLE_EQ(q.m_InitialArea, 2.0);
    ASSERT_TRUE(m.model.m_BoundaryConditions.count("Volume3"));
    q.DeleteConstraints();
    EXPECT_FALSE(m.model.m_BoundaryConditions.count("Volume3"));
    m.model.FindNode(2)->m_Current[0] = 3.0;   // area 3 now
    m.model.FindNode(3)->m_Current[0] = 3.0;
    q.UpdateGeometry();
    EXPECT_DOUBLE_EQ(q.m_Area, 3.0);
    EXPECT_DOUBLE_EQ(q.m_InitialArea, 2.0);
    EXPECT_TRUE(m.model.m_BoundaryConditions.count("Volume3"));
}

TEST(Quad, RecordReadsAndWritesBack)
{
    struct Case {
        const char* dimension;
        const char* record;
        const char* control;
        std::size_t nodes;
    };
    const Case cases[] = {
        {"XY", "5\tQuad\tVI1\tQC\t1\t2\t3\t4\t0.25\t0.5\n", "QC\tPlaneStrain\t0\t2\t0\n", 4},
        {"XYZ", "5\tQuad\tVI1\tQC\t\n", "QC\t2\t0\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dimension);
        std::string nodes = "BEGIN_NODES\n";
        for (int i = 1; i <= 4; ++i) nodes += std::to_string(i) + (c.nodes ? "\t0\t0\t0\t0\n" : "\t0\t0\t0\t0\t0\t0\n");
        const std::string text = conditiontest::Header(c.dimension) + nodes + "BEGIN_ELEMENTS\n" + c.record +
                                 "BEGIN_MATERIALS\nVI1\t1\t0.3\nBEGIN_ELEMENT_CONTROLS\n" + c.control;
        CMekonData m;
        ASSERT_EQ(conditiontest::ReadText(m, text), "") << text;
        auto* q = dynamic_cast<Quad*>(m.FindElement(5));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->m_NodeIDs.size(), c.nodes);
        EXPECT_EQ(q->m_MaterialType, 3);
        EXPECT_EQ(q->m_ElementType, 2);
        EXPECT_EQ(q->m_ControlType, 2);
        EXPECT_EQ(q->m_Color[1], 255);
        if (c.nodes) {
            EXPECT_EQ(q->m_Thickness, 0.25);
            EXPECT_EQ(q->m_GrowthRate, 0.5);
        }
        std::ostringstream out;
        out.precision(15);
        q->Write(out);
        EXPECT_EQ(out.str(), c.record);
    }
}

// The strip of the tension test read from a model file: one step's system as the driver builds
// it (the element matrices and the node conditions' equations with their multipliers), solved
// densely, matches plane strain's u = (1 - nu^2) sigma x / E, v = -nu (1 + nu) sigma y / E.
TEST(Quad, StripFromAModelFileSolvesInOneStep)
{
    CMekonData m(DataFile("quad/strip.txt"));
    ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
    ASSERT_EQ(m.m_Elements.size(), 4u);
    int index = 0;
    for (auto& [id, node] : m.m_Nodes) node->SetNodeIndex(index++);
    m.m_CurrentStep = 1.0;
    int triplets = 0, equations = 0;
    for (auto& [id, e] : m.m_Elements) {
        e->UpdateGeometry();
        triplets += e->GetNumTriplets();
    }
    for (auto& [name, bc] : m.m_BoundaryConditions) {
        triplets += bc->GetNumTriplets();
        equations += bc->GetNumEquations();
    }
    EXPECT_EQ(equations, 3);
    conditiontest::SizeSystem(m, triplets, equations);
    for (auto& [id, e] : m.m_Elements) EXPECT_EQ(e->SetStiffnessChecked(), 0);
    for (auto& [name, bc] : m.m_BoundaryConditions) {
        m.BeginTripletShare(bc->GetNumTriplets(), BoundaryCondition::TypeWord(bc->m_Type), -1, bc->m_Name);
        bc->Apply();
        EXPECT_EQ(m.EndTripletShare(), 0) << name;
    }
    ASSERT_EQ(m.TripletCount(), triplets);

    const int n = m.m_TotalDofs + equations;
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(n, n);
    for (int t = 0; t < triplets; ++t) {
        const auto at = static_cast<std::size_t>(t);
        A(m.m_TripletRows[at], m.m_TripletCols[at]) += m.m_TripletValues[at];
    }
    Eigen::VectorXd b(n);
    for (int i = 0; i < n; ++i) {
        const auto at = static_cast<std::size_t>(i);
        b(i) = m.m_RightHandSide[at] + (i < m.m_TotalDofs ? m.m_BodyForces[at] : 0.0);
    }
    const Eigen::VectorXd u = A.partialPivLu().solve(b);

    const double E = 1000.0, nu = 0.3, sigma = 1e-6 / (1.0 * 0.5);
    const double ex = (1 - nu * nu) * sigma / E, ey = -nu * (1 + nu) * sigma / E;
    for (auto& [id, node] : m.m_Nodes) {
        const int k = node->GetNodeIndex();
        EXPECT_NEAR(u(2 * k), ex * node->m_Initial[0], 1e-9 * ex * 4) << "node " << id;
        EXPECT_NEAR(u(2 * k + 1), ey * node->m_Initial[1], 1e-9 * ex * 4) << "node " << id;
    }
}

// The strip's model file saves its quadrilaterals and their control as read, and the saved file
// saves again to the same bytes.
TEST(Quad, StripModelFileSavesBackTheSame)
{
    TempDir dir;
    std::string saved[2];
    std::string source = DataFile("quad/strip.txt");
    for (int round = 0; round < 2; ++round) {
        CMekonData m(source);
        ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
        m.m_HistoryRow = false;   // no history row beside the test data
        source = (dir / ("round" + std::to_string(round) + ".txt")).string();
        ASSERT_EQ(m.SaveModel(source), 3) << m.LastError();
        saved[round] = enginetest::SavedRecords(ReadAll(source));
    }
    EXPECT_EQ(saved[0], saved[1]);
    for (const char* line : {"1\tQuad\tEL1\tQS\t1\t2\t7\t6\t0.5\t0\n", "4\tQuad\tEL1\tQS\t4\t5\t10\t9\t0.5\t0\n",
                             "QS\tPlaneStrain\t0\t2\t0\n"})
        EXPECT_NE(saved[0].find(line), std::string::npos) << line << "\n" << saved[0];
}
