#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/driver/Model.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/ECQuad.h"
#include "engine/elements/Quad.h"
#include "engine/elements/TrussMaterial.h"
#include "engine/elements/Viscous.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"

using namespace cell2dtest;

namespace {

constexpr double kPi = 3.14159265359;
const double kSqrt3 = std::sqrt(3.0);

ECCell& Control(CMekonData& m) { return static_cast<ECCell&>(*m.m_ElementControls.at("CellControl")); }
Viscous& Material(CMekonData& m) { return static_cast<Viscous&>(*m.m_Materials.at("VICell")); }

// Numbers the nodes 0, 1, ... in id order and sets the step size.
void PrepareStep(CMekonData& m, double dt)
{
    int index = 0;
    for (auto& [id, node] : m.m_Nodes) node->SetNodeIndex(index++);
    m.m_Controls.m_StepSize = dt;
    m.m_CurrentStep = dt;
    m.m_TotalDofs = index * 2;
    m.m_BodyForces.assign(static_cast<std::size_t>(m.m_TotalDofs), 0.0);
    m.m_TonusForces.assign(static_cast<std::size_t>(m.m_TotalDofs), 0.0);
}

// The hexagon ring made regular: x scaled by sqrt(3)/2 turns the tiling's hexagons into
// regular hexagons of circumradius 2 about their centres.
void BuildRegularHexRing(CMekonData& m)
{
    BuildHexRing(m);
    for (auto& [id, node] : m.m_Nodes) {
        node->m_Current[0] *= kSqrt3 / 2.0;
        node->m_Initial[0] = node->m_Current[0];
        node->m_Initial[1] = node->m_Current[1];
    }
}

// The regular ring ready for a step of 1, its centre cell's node list made.
Cell2D& PreparedCentreCell(CMekonData& m)
{
    BuildRegularHexRing(m);
    PrepareStep(m, 1.0);
    Cell2D& cell = CellOf(m, 1);
    cell.SetNodesFromEdges();
    return cell;
}

// One cell alone: the n corners (cx + rx cos, cy + ry sin) counter-clockwise, edges to the outside.
Cell2D& BuildPolygonCell(CMekonData& m, int n, double rx, double ry, double phase = 0.0)
{
    PrepareModel(m);
    std::vector<int> edges;
    for (int k = 0; k < n; ++k) {
        const double a = phase + 2.0 * kPi * k / n;
        AddNode(m, k + 1, rx * std::cos(a), ry * std::sin(a));
    }
    for (int k = 0; k < n; ++k) {
        AddEdge(m, k + 1, k + 1, (k + 1) % n + 1, 1, kOutside);
        edges.push_back(k + 1);
    }
    Cell2D& cell = AddCell(m, 1, edges);
    m.RebuildNodeEdgeLookup();
    return cell;
}

// The step's triplets summed into a dense matrix of the given size.
Eigen::MatrixXd DenseFromTriplets(const CMekonData& m, int size)
{
    Eigen::MatrixXd K = Eigen::MatrixXd::Zero(size, size);
    for (int k = 0; k < m.TripletCount(); ++k) {
        const auto at = static_cast<std::size_t>(k);
        K(m.m_TripletRows[at], m.m_TripletCols[at]) += m.m_TripletValues[at];
    }
    return K;
}

// SetStiffness of one cell inside its checked share; the difference of added and announced.
int Assemble(CMekonData& m, Cell2D& cell)
{
    m.BeginTriplets(cell.GetNumTriplets());
    return cell.SetStiffnessChecked();
}

}  // namespace

// The centre hexagon of the regular ring: six triple junctions, thickness 1, viscosity 1.
TEST(Cell2DDrag, RegularHexagonDragsAgainstTheMeanOfTheOtherNodes)
{
    CMekonData m;
    BuildRegularHexRing(m);
    PrepareStep(m, 1.0);
    Cell2D& cell = CellOf(m, 1);
    ASSERT_EQ(Assemble(m, cell), 0);
    EXPECT_EQ(m.TripletCount(), 144);
    const double c = 0.682 * 4 * 3.14159265359 / 6;
    const Element::Matrix& C = cell.GetElementMatrix();
    ASSERT_EQ(C.size(), 12u);
    for (int r = 0; r < 12; ++r) {
        double rowSum = 0.0;
        for (int s = 0; s < 12; ++s) {
            const double expected = r % 2 != s % 2 ? 0.0 : (r == s ? c : -c / 5);
            EXPECT_NEAR(C[r][s], expected, 1e-12) << r << "," << s;
            rowSum += C[r][s];
        }
        EXPECT_NEAR(rowSum, 0.0, 1e-12) << "a rigid translation is free, row " << r;
    }
}

TEST(Cell2DDrag, NodesBetweenTwoCellsCountHalf)
{
    struct Case {
        int junctions;   // nodes of the centre hexagon left as triple junctions
        double nEff;
    };
    const Case cases[] = {{6, 6.0}, {3, 4.5}, {0, 3.0}};
    for (const Case& k : cases) {
        CMekonData m;
        Cell2D& cell = PreparedCentreCell(m);
        // Every other node loses its third edge slot: it then lies between two cells only.
        int removed = 0;
        for (std::size_t i = 0; i < cell.m_NodeIDs.size() && removed < 6 - k.junctions; i += (k.junctions == 3 ? 2 : 1)) {
            m.FindNode(cell.m_NodeIDs[i])->m_EdgeSlots[2] = -1;
            ++removed;
        }
        ASSERT_EQ(Assemble(m, cell), 0);
        EXPECT_NEAR(cell.GetElementMatrix()[0][0], 0.682 * 4 * kPi / k.nEff, 1e-12) << k.junctions;
    }
}

// A node is a junction exactly when Node::HasThreeEdges says so (its first three slots name
// edges of id 1 or more): the step's drag, which reads the slots itself, against the drag
// matrix counted with HasThreeEdges, bit for bit.
TEST(Cell2DDrag, JunctionsAreTheNodesWithThreeEdges)
{
    struct Case {
        int slot;
        int value;
        bool junction;
    };
    const Case cases[] = {{0, -1, false}, {1, -1, false}, {2, -1, false}, {0, 0, false},
                          {1, 0, false},  {2, 0, false},  {3, -1, true},  {2, 1, true}};
    for (const Case& k : cases) {
        CMekonData m;
        Cell2D& cell = PreparedCentreCell(m);
        Node* node = m.FindNode(cell.m_NodeIDs[2]);
        ASSERT_TRUE(node->HasThreeEdges());
        node->m_EdgeSlots[k.slot] = k.value;
        ASSERT_EQ(node->HasThreeEdges(), k.junction);
        ASSERT_EQ(Assemble(m, cell), 0);
        std::vector<double> xs, ys;
        for (int id : cell.m_NodeIDs) {
            xs.push_back(m.FindNode(id)->m_Current[0]);
            ys.push_back(m.FindNode(id)->m_Current[1]);
        }
        Element::Matrix K;
        cell.BuildDragMatrix(K, xs, ys, false);
        EXPECT_TRUE(cell.GetElementMatrix() == K) << "slot " << k.slot << " = " << k.value;
        const double nEff = k.junction ? 6.0 : 5.5;
        EXPECT_NEAR(K[0][0], 0.682 * 4 * kPi / nEff, 1e-12) << "slot " << k.slot << " = " << k.value;
    }
}

// A 1 x 4 rectangle standing along y (principal angle 90 degrees): b / a = 4, n_eff = 2.
TEST(Cell2DDrag, ElongatedCellIsDraggedMoreAcrossItsLongAxis)
{
    const double base = 0.682 * 4 * kPi / 2;
    struct Case {
        const char* name;
        bool aniso;
        double xx, yy;   // diagonal drag of the x and the y velocity of a node
    };
    const Case cases[] = {{"shape", false, base * 4, base / 4}, {"uniform", true, base, base}};
    for (const Case& k : cases) {
        CMekonData m;
        PrepareModel(m);
        const double xy[4][2] = {{0, 0}, {1, 0}, {1, 4}, {0, 4}};
        for (int i = 0; i < 4; ++i) AddNode(m, i + 1, xy[i][0], xy[i][1]);
        for (int i = 0; i < 4; ++i) AddEdge(m, i + 1, i + 1, (i + 1) % 4 + 1, 1, kOutside);
        Cell2D& cell = AddCell(m, 1, {1, 2, 3, 4});
        m.RebuildNodeEdgeLookup();
        PrepareStep(m, 1.0);
        Control(m).m_UseAnisoStiffness = k.aniso;
        ASSERT_EQ(Assemble(m, cell), 0);
        const Element::Matrix& C = cell.GetElementMatrix();
        EXPECT_NEAR(C[0][0], k.xx, 1e-9) << k.name;
        EXPECT_NEAR(C[1][1], k.yy, 1e-9) << k.name;
        EXPECT_NEAR(C[0][2], -k.xx / 3, 1e-9) << k.name;
        EXPECT_NEAR(C[0][1], 0.0, 1e-9) << k.name;
    }
}

TEST(Cell2DDrag, QuadSwitchOnAFiveNodeCellUsesThePolygonDrag)
{
    CMekonData m;
    Cell2D& cell = BuildPolygonCell(m, 5, 3.0, 1.5, 0.3);
    PrepareStep(m, 0.5);
    ECCell& control = Control(m);
    control.m_UseQuadStiffness = control.m_UseTriStiffness = control.m_UseAnisoStiffness = true;
    ASSERT_EQ(Assemble(m, cell), 0);
    Element::Matrix expected;
    cell.SetShapeDragMatrix(expected);
    for (std::size_t r = 0; r < 10; ++r)
        for (std::size_t s = 0; s < 10; ++s) EXPECT_NEAR(cell.GetElementMatrix()[r][s] * 0.5, expected[r][s], 1e-12);
}

TEST(Cell2DDrag, ViscosityRisesWithAgeBetweenOneAndTheFactor)
{
    struct Case {
        double factor, age, expected;
    };
    const Case cases[] = {{3, -4, 1}, {3, 0, 1}, {3, 5, 2}, {3, 10, 3}, {3, 25, 3}, {0.5, 0, 0.5}, {0.5, 20, 0.5}};
    for (const Case& k : cases) {
        CMekonData m;
        Cell2D& cell = BuildPolygonCell(m, 6, 2, 2);
        Material(m).m_Viscosity = 2.0;
        cell.m_ViscosityAdjustFactor = 1.5;
        ECCell& control = Control(m);
        control.m_StiffnessAgeFactor = true;
        control.m_StiffnessAgeFactorValues[0] = 0;
        control.m_StiffnessAgeFactorValues[1] = 10;
        control.m_StiffnessAgeFactorValues[2] = k.factor;
        cell.m_Age = k.age;
        EXPECT_NEAR(cell.GetCellViscosity(), 3.0 * k.expected, 1e-12) << k.factor << " at age " << k.age;
    }
}

TEST(Cell2DDrag, BackgroundDragAndNucleusTrussesAreCounted)
{
    CMekonData m;
    BuildRegularHexRing(m);
    PrepareStep(m, 0.1);
    Cell2D& cell = CellOf(m, 1);
    cell.m_Thickness = 0.5;
    ECCell& control = Control(m);
    control.m_BackgroundStiffness = true;
    control.m_BackgroundStiffnessValue = 2.0;
    EXPECT_EQ(cell.GetNumTriplets(), 144 + 12);
    ASSERT_EQ(Assemble(m, cell), 0);
    const Eigen::MatrixXd K = DenseFromTriplets(m, m.m_TotalDofs);
    const double background = 8.57026475899352 * 2 * 0.5 / 6 / 0.1;
    for (int i = 0; i < 6; ++i) {
        const int e = m.FindNode(cell.m_NodeIDs[static_cast<std::size_t>(i)])->GetNodeIndex() * 2;
        EXPECT_NEAR(K(e, e), cell.GetElementMatrix()[2 * i][2 * i] + background, 1e-9);
        EXPECT_NEAR(K(e + 1, e + 1), cell.GetElementMatrix()[2 * i + 1][2 * i + 1] + background, 1e-9);
    }

    // Nodes tied to the nucleus (cell 2): one 4 x 4 block each with a new "TRNucleus". Cell 2
    // is a neighbour here: a node it shares would be tied to itself by a truss of no length,
    // which is left out.
    control.m_BackgroundStiffness = false;
    cell.m_Nucleus = 2;
    std::vector<int> nucleusNodes;
    for (int e : CellOf(m, 2).m_Edges)
        nucleusNodes.insert(nucleusNodes.end(), {static_cast<int>(m.FindEdge(e)->m_Node1), static_cast<int>(m.FindEdge(e)->m_Node2)});
    const auto inNucleus = [&](int id) { return std::find(nucleusNodes.begin(), nucleusNodes.end(), id) != nucleusNodes.end(); };
    std::vector<int> free, shared;
    for (int id : cell.m_NodeIDs) (inNucleus(id) ? shared : free).push_back(id);
    ASSERT_GE(free.size(), 2u);
    ASSERT_FALSE(shared.empty());
    cell.m_NucleusNodes = {free[0], free[1]};
    EXPECT_EQ(cell.GetNumTriplets(), 144 + 32);
    cell.m_NucleusNodes = {free[0], shared[0], free[1]};
    EXPECT_EQ(cell.GetNumTriplets(), 144 + 32);
    const auto* nucleus = dynamic_cast<TrussMaterial*>(m.m_Materials.at("TRNucleus").get());
    ASSERT_NE(nucleus, nullptr);
    EXPECT_EQ(nucleus->m_Viscosity, 100.0);
    EXPECT_EQ(Assemble(m, cell), 0);
}

// The driver's passes find a cell's control afresh at every step: a cell switched to another
// control between two steps takes that control's background drag (in its count and in its
// entries) and its area condition in the next step, and back again.
TEST(Cell2DDrag, AControlChangedBetweenStepsServesTheNextStep)
{
    CMekonData m;
    BuildRegularHexRing(m);
    PrepareStep(m, 0.1);
    m.AddElementControl(3, "Other");
    auto& other = static_cast<ECCell&>(*m.m_ElementControls.at("Other"));
    other.m_BackgroundStiffness = true;
    other.m_BackgroundStiffnessValue = 2.0;
    other.m_VolumeConstraint = true;
    Model run(&m);
    auto assemble = [&] {
        run.UpdateElementGeometry();
        run.CountTriplets();
        run.CountConstraintEquations();
        run.AllocateSystem();
        return run.ZeroStepVectors() && run.AssembleStiffness();
    };
    ASSERT_TRUE(assemble());
    const int plain = m.TripletCount();
    const Eigen::MatrixXd K0 = DenseFromTriplets(m, m.m_TotalDofs);
    EXPECT_EQ(m.m_BoundaryConditions.count("Volume1"), 0u);
    run.DeleteElementConstraints();

    Cell2D& cell = CellOf(m, 1);
    cell.m_ControlName = "Other";
    ASSERT_TRUE(assemble());
    EXPECT_EQ(m.TripletCount(), plain + 12);
    EXPECT_EQ(m.m_BoundaryConditions.count("Volume1"), 1u);
    const Eigen::MatrixXd K1 = DenseFromTriplets(m, m.m_TotalDofs);
    const double background = 8.57026475899352 * 2 * 1.0 / 6 / 0.1;
    for (int id : cell.m_NodeIDs) {
        const int e = m.FindNode(id)->GetNodeIndex() * 2;
        EXPECT_NEAR(K1(e, e) - K0(e, e), background, 1e-9);
        EXPECT_NEAR(K1(e + 1, e + 1) - K0(e + 1, e + 1), background, 1e-9);
    }
    run.DeleteElementConstraints();

    cell.m_ControlName = "CellControl";
    ASSERT_TRUE(assemble());
    EXPECT_EQ(m.TripletCount(), plain);
    EXPECT_EQ(m.m_BoundaryConditions.count("Volume1"), 0u);
}

TEST(Cell2DDrag, MissingNucleusCellIsReportedNotFollowed)
{
    CMekonData m;
    BuildRegularHexRing(m);
    PrepareStep(m, 1.0);
    Cell2D& cell = CellOf(m, 1);
    cell.m_Nucleus = 99;
    cell.SetNodesFromEdges();
    cell.m_NucleusNodes = {cell.m_NodeIDs[0]};
    enginetest::LogCapture log;
    EXPECT_EQ(cell.GetNumTriplets(), 144);
    EXPECT_EQ(Assemble(m, cell), 0);
    EXPECT_NE(log.Captured().find("Cell2D 1: its nucleus 99 is no Cell2D"), std::string::npos) << log.Captured();
}

// A matrix with a NaN or infinite entry is named in the log, replaced by zeros of the same
// count and reported to the model, which refuses the step.
TEST(Cell2DDrag, NonFiniteMatrixIsNotAssembled)
{
    struct Case {
        const char* name;
        bool collapse;      // every node at one point: the ellipse has no axes
        double viscosity;
    };
    const Case cases[] = {{"infinite viscosity", false, std::numeric_limits<double>::infinity()},
                          {"NaN viscosity", false, std::numeric_limits<double>::quiet_NaN()},
                          {"collapsed cell", true, 1.0}};
    for (const Case& k : cases) {
        CMekonData m;
        Cell2D& cell = BuildPolygonCell(m, 6, 2, 2);
        if (k.collapse)
            for (auto& [id, node] : m.m_Nodes) node->SetXY(1.0, 1.0);
        Material(m).m_Viscosity = k.viscosity;
        PrepareStep(m, 1.0);
        enginetest::LogCapture log;
        EXPECT_EQ(Assemble(m, cell), 0) << k.name;
        EXPECT_EQ(m.TripletCount(), 144) << k.name;
        for (int t = 0; t < m.TripletCount(); ++t) EXPECT_EQ(m.m_TripletValues[static_cast<std::size_t>(t)], 0.0) << k.name;
        EXPECT_TRUE(m.HasRefusedMatrices()) << k.name;
        EXPECT_NE(log.Captured().find("ERROR Cell 1 has invalid stiffness Matrix\n"), std::string::npos) << k.name;
        m.BeginTriplets(0);
        EXPECT_FALSE(m.HasRefusedMatrices()) << "a new assembly starts clean";
    }
}

// A regular hexagon alone (n_eff = 3) with background drag b, pulled radially with s x_i at
// each node: C x = c n / (n - 1) x for the positions x about the centre (they sum to zero),
// so the increments are alpha x_i with alpha = s / (c n / (n - 1) / dt + b).
TEST(Cell2DPatch, RadialPullOnAHexagonStretchesItUniformly)
{
    CMekonData m;
    Cell2D& cell = BuildPolygonCell(m, 6, 2, 2);
    const double dt = 0.25, s = 1.5;
    PrepareStep(m, dt);
    ECCell& control = Control(m);
    control.m_BackgroundStiffness = true;
    control.m_BackgroundStiffnessValue = 1.0;
    ASSERT_EQ(Assemble(m, cell), 0);
    const int size = m.m_TotalDofs;
    const Eigen::MatrixXd K = DenseFromTriplets(m, size);
    Eigen::VectorXd F(size), x(size);
    for (auto& [id, node] : m.m_Nodes) {
        x(node->GetNodeIndex() * 2) = node->m_Current[0];
        x(node->GetNodeIndex() * 2 + 1) = node->m_Current[1];
    }
    F = s * x;
    const Eigen::VectorXd u = K.partialPivLu().solve(F);
    const double c = 0.682 * 4 * kPi / 3;
    const double b = 8.57026475899352 / 6 / dt;
    const double alpha = s / (c * 6.0 / 5.0 / dt + b);
    for (int i = 0; i < size; ++i) EXPECT_NEAR(u(i), alpha * x(i), 1e-12) << i;

    // The viscous forces of the solved increments balance the load less the background drag.
    m.m_StepDisplacements.assign(u.data(), u.data() + size);
    m.m_ViscousForces.assign(static_cast<std::size_t>(size), 0.0);
    cell.AddElementForce();
    for (int i = 0; i < size; ++i) EXPECT_NEAR(m.m_ViscousForces[static_cast<std::size_t>(i)], F(i) - b * u(i), 1e-12);
}

// The viscous forces of a polygon drag are its dense matrix times the cell's increments, row by
// row with the columns added in ascending order, to the last bit: for odd and even node counts,
// an elongated cell (off-diagonal coupling of x and y) and a node without an equation number;
// cells of more nodes than the forces keep their products for on the stack.
TEST(Cell2DDrag, ViscousForcesAreTheDenseRowSumsExactly)
{
    for (int n : {3, 4, 5, 6, 7, 8, 16, 17, 20}) {
        for (bool unnumbered : {false, true}) {
            CMekonData m;
            Cell2D& cell = BuildPolygonCell(m, n, 3.0, 1.3, 0.4);
            PrepareStep(m, 0.3);
            if (unnumbered) m.FindNode(2)->SetNodeIndex(-1);
            ASSERT_EQ(Assemble(m, cell), 0) << n;
            std::vector<double>& du = m.m_StepDisplacements;
            du.resize(static_cast<std::size_t>(m.m_TotalDofs));
            for (std::size_t k = 0; k < du.size(); ++k) du[k] = std::sin(1.7 * static_cast<double>(k) + 0.3) * 1e-2;
            m.m_ViscousForces.assign(du.size(), 0.0);
            cell.AddElementForce();

            std::vector<double> u(static_cast<std::size_t>(2 * n), 0.0);
            std::vector<int> eq;
            for (int id : cell.m_NodeIDs) {
                const int k = m.FindNode(id)->GetNodeIndex();
                eq.push_back(k >= 0 ? 2 * k : -1);
            }
            for (int i = 0; i < n; ++i)
                if (eq[static_cast<std::size_t>(i)] >= 0)
                    for (int c = 0; c < 2; ++c)
                        u[static_cast<std::size_t>(2 * i + c)] = du[static_cast<std::size_t>(eq[static_cast<std::size_t>(i)] + c)];
            const Element::Matrix& K = cell.GetElementMatrix();
            ASSERT_EQ(K.size(), static_cast<std::size_t>(2 * n));
            for (int i = 0; i < n; ++i) {
                const int e = eq[static_cast<std::size_t>(i)];
                if (e < 0) continue;
                for (int c = 0; c < 2; ++c) {
                    double sum = 0.0;
                    for (int j = 0; j < 2 * n; ++j)
                        sum += K[static_cast<std::size_t>(2 * i + c)][static_cast<std::size_t>(j)] * u[static_cast<std::size_t>(j)];
                    EXPECT_EQ(m.m_ViscousForces[static_cast<std::size_t>(e + c)], sum)
                        << "n " << n << " node " << i << " component " << c << (unnumbered ? " (one node unnumbered)" : "");
                }
            }
        }
    }
}

// The drag's entries as the driver's assembly appends them (the control found once for the
// count and the entries) are those of the scatter of the whole dense matrix, entry for entry
// and in its order: every node numbered, and a first, middle or last node without a number.
TEST(Cell2DDrag, TripletsAreTheDenseScatterEntryForEntry)
{
    for (int n : {3, 4, 5, 6, 7, 8}) {
        for (int unnumbered : {-1, 0, 2, n - 1}) {
            CMekonData m;
            Cell2D& cell = BuildPolygonCell(m, n, 3.0, 1.3, 0.4);
            PrepareStep(m, 0.3);
            if (unnumbered >= 0) m.FindNode(unnumbered + 1)->SetNodeIndex(-1);
            const int count = cell.GetNumTriplets();
            ASSERT_EQ(count, 4 * n * n);
            m.BeginTriplets(count);
            ASSERT_EQ(cell.SetStiffnessCheckedOnce(), 0);
            ASSERT_EQ(m.TripletCount(), count);
            const auto size = static_cast<std::size_t>(count);
            const std::vector<int> rows(m.m_TripletRows.begin(), m.m_TripletRows.begin() + count);
            const std::vector<int> cols(m.m_TripletCols.begin(), m.m_TripletCols.begin() + count);
            const std::vector<double> values(m.m_TripletValues.begin(), m.m_TripletValues.begin() + count);

            const Element::Matrix K = cell.GetElementMatrix();
            m.BeginTriplets(count);
            cell.AddToGlobalTriplets(K);
            ASSERT_EQ(m.TripletCount(), count);
            for (std::size_t t = 0; t < size; ++t) {
                ASSERT_EQ(rows[t], m.m_TripletRows[t]) << "n " << n << " unnumbered " << unnumbered << " entry " << t;
                ASSERT_EQ(cols[t], m.m_TripletCols[t]) << "n " << n << " unnumbered " << unnumbered << " entry " << t;
                ASSERT_EQ(values[t], m.m_TripletValues[t]) << "n " << n << " unnumbered " << unnumbered << " entry " << t;
            }
        }
    }
}

// A honeycomb patch, each cell loading each of its nodes with the same force p, with
// background drag b per cell: a node in k cells carries k p against k b, and a uniform
// increment meets no drag inside the cells, so the whole patch drifts by p / b.
TEST(Cell2DPatch, UniformCellLoadOnAHoneycombDriftsItRigidly)
{
    CMekonData m;
    BuildHoneycomb(m, 4, 3);
    const double dt = 0.5;
    PrepareStep(m, dt);
    ECCell& control = Control(m);
    control.m_BackgroundStiffness = true;
    control.m_BackgroundStiffnessValue = 0.5;
    int total = 0;
    for (auto& [id, e] : m.m_Elements) {
        e->UpdateGeometry();
        total += e->GetNumTriplets();
    }
    m.BeginTriplets(total);
    const double p[2] = {0.3, -0.7};
    Eigen::VectorXd F = Eigen::VectorXd::Zero(m.m_TotalDofs);
    for (auto& [id, e] : m.m_Elements) {
        ASSERT_EQ(e->SetStiffnessChecked(), 0);
        for (int node : e->m_NodeIDs) {
            const int at = m.FindNode(node)->GetNodeIndex() * 2;
            F(at) += p[0];
            F(at + 1) += p[1];
        }
    }
    const Eigen::MatrixXd K = DenseFromTriplets(m, m.m_TotalDofs);
    const Eigen::VectorXd u = K.partialPivLu().solve(F);
    const double b = 8.57026475899352 * 0.5 / 6 / dt;   // eta 1, thickness 1, six edges
    for (int i = 0; i < m.m_TotalDofs; i += 2) {
        EXPECT_NEAR(u(i), p[0] / b, 1e-10) << i;
        EXPECT_NEAR(u(i + 1), p[1] / b, 1e-10) << i;
    }
}

// The fan of viscous triangles and the viscous quadrilateral resist deformation only: a
// rigid translation and a rigid rotation of the cell meet no drag, and the matrix is
// symmetric. Their temporary centre node and control leave the model as they came.
TEST(Cell2DDrag, FanAndQuadrilateralDragOnlyDeformation)
{
    struct Case {
        const char* name;
        int sides;
        bool fan;
    };
    const Case cases[] = {{"fan on a hexagon", 6, true}, {"fan on a square", 4, true}, {"quadrilateral", 4, false}};
    for (const Case& k : cases) {
        CMekonData m;
        Cell2D& cell = BuildPolygonCell(m, k.sides, 2.0, 1.5, 0.2);
        PrepareStep(m, 1.0);
        ECCell& control = Control(m);
        control.m_PlaneState = 0;
        control.m_UseTriStiffness = k.fan;
        control.m_UseQuadStiffness = !k.fan;
        const std::size_t nodes = m.m_Nodes.size();
        enginetest::LogCapture log;
        ASSERT_EQ(Assemble(m, cell), 0) << k.name;
        EXPECT_FALSE(m.HasRefusedMatrices()) << k.name << log.Captured();
        EXPECT_EQ(m.m_Nodes.size(), nodes) << k.name << ": the centre node is gone";
        EXPECT_EQ(m.m_ElementControls.count("ECQuadTemp"), 0u) << k.name;
        const Element::Matrix& C = cell.GetElementMatrix();
        const std::size_t size = 2 * static_cast<std::size_t>(k.sides);
        ASSERT_EQ(C.size(), size) << k.name;
        double largest = 0.0;
        for (std::size_t r = 0; r < size; ++r)
            for (std::size_t s = 0; s < size; ++s) largest = std::max(largest, std::fabs(C[r][s]));
        EXPECT_GT(largest, 0.0) << k.name;
        for (std::size_t r = 0; r < size; ++r) {
            double translation[2] = {0, 0}, rotation = 0.0;
            for (std::size_t s = 0; s < size; ++s) {
                EXPECT_NEAR(C[r][s], C[s][r], 1e-12 * largest) << k.name;
                translation[s % 2] += C[r][s];
                // Rotation about the origin: (-y, x) at each node.
                const Node* node = m.FindNode(cell.m_NodeIDs[s / 2]);
                rotation += C[r][s] * (s % 2 == 0 ? -node->m_Current[1] : node->m_Current[0]);
            }
            EXPECT_NEAR(translation[0], 0.0, 1e-12 * largest) << k.name << " row " << r;
            EXPECT_NEAR(translation[1], 0.0, 1e-12 * largest) << k.name << " row " << r;
            EXPECT_NEAR(rotation, 0.0, 1e-11 * largest) << k.name << " row " << r;
        }
    }
}

// Without a plane state the triangles have no viscous matrix: the centre block is singular.
TEST(Cell2DDrag, FanWithASingularCentreBlockIsRefused)
{
    CMekonData m;
    Cell2D& cell = BuildPolygonCell(m, 6, 2, 2);
    PrepareStep(m, 1.0);
    Control(m).m_UseTriStiffness = true;
    Control(m).m_PlaneState = -1;
    enginetest::LogCapture log;
    EXPECT_EQ(Assemble(m, cell), 0);
    EXPECT_TRUE(m.HasRefusedMatrices());
    EXPECT_NE(log.Captured().find("ERROR Cell 1 has invalid stiffness Matrix\n"), std::string::npos) << log.Captured();
}

// The viscous quadrilateral is that of a new Quad on every call: the cell's own four nodes,
// thickness 1, its material as a viscous one, and the control "ECQuadTemp" - two Gauss points
// and plane stress unless the model holds a control of that name, which is then used once
// and deleted. A reused quadrilateral must not keep the rule of an earlier call.
TEST(Cell2DDrag, QuadrilateralIsThatOfANewQuadOnEveryCall)
{
    CMekonData m;
    Cell2D& cell = BuildPolygonCell(m, 4, 2.0, 1.5, 0.3);
    PrepareStep(m, 1.0);
    Material(m).m_PoissonRatio = 0.25;
    ASSERT_EQ(cell.SetNodesFromEdges(), 4);
    auto fresh = [&m, &cell](int gaussPoints, int planeState) {
        Quad quad;
        quad.m_MaterialName = cell.m_MaterialName;
        quad.m_NodeIDs = cell.m_NodeIDs;
        quad.m_ControlName = "ECQuadFresh";
        quad.m_Thickness = 1.0;
        quad.m_MaterialType = 3;
        quad.m_pOwner = &m;
        m.AddElementControl(2, "ECQuadFresh");
        auto& control = static_cast<ECQuad&>(*m.m_ElementControls.at("ECQuadFresh"));
        control.m_GaussPoints = gaussPoints;
        control.m_PlaneState = planeState;
        Element::Matrix K;
        quad.GetViscousMatrix(K);
        m.DeleteElementControl("ECQuadFresh");
        return K;
    };
    const Element::Matrix twoPoint = fresh(2, 0), onePoint = fresh(1, 1);
    ASSERT_EQ(twoPoint.size(), 8u);
    ASSERT_NE(twoPoint, onePoint);

    Element::Matrix K;
    cell.SetQuadViscousMatrix(K);
    EXPECT_EQ(K, twoPoint);
    m.AddElementControl(2, "ECQuadTemp");
    auto& own = static_cast<ECQuad&>(*m.m_ElementControls.at("ECQuadTemp"));
    own.m_GaussPoints = 1;
    own.m_PlaneState = 1;
    cell.SetQuadViscousMatrix(K);
    EXPECT_EQ(K, onePoint);
    EXPECT_EQ(m.m_ElementControls.count("ECQuadTemp"), 0u);
    cell.SetQuadViscousMatrix(K);
    EXPECT_EQ(K, twoPoint);
    EXPECT_EQ(m.m_ElementControls.count("ECQuadTemp"), 0u);
}

// The prefetch hints of the step's passes read nothing that may be missing: a cell without an
// owner, and a cell whose lists name an edge and a node the model lacks, ask for nothing there.
TEST(Cell2DDrag, PrefetchHintsSkipMissingEdgesAndNodes)
{
    Cell2D alone;
    alone.m_Edges = {1, 2};
    alone.m_NodeIDs = {1, 2};
    alone.PrefetchFields();
    alone.PrefetchEdges();
    alone.PrefetchNodes();
    alone.PrefetchForceFields();

    CMekonData m;
    Cell2D& cell = BuildPolygonCell(m, 5, 2.0, 1.0);
    ASSERT_EQ(cell.SetNodesFromEdges(), 5);
    cell.m_Edges.push_back(999);
    cell.m_NodeIDs.push_back(999);
    cell.PrefetchEdges();
    cell.PrefetchNodes();
    EXPECT_EQ(cell.m_Edges.size(), 6u);
    EXPECT_EQ(cell.m_NodeIDs.size(), 6u);

    // The hints are where the last rebuild and area found the edges and nodes: once those are
    // deleted the addresses are stale, and a hint to them still changes nothing.
    cell.m_Edges.pop_back();
    cell.m_NodeIDs.pop_back();
    cell.UpdateGeometry();
    const double area = cell.m_Area;
    ASSERT_GT(area, 0.0);
    m.DeleteNode(3);
    m.m_Edges.erase(2);
    cell.PrefetchFields();
    cell.PrefetchEdges();
    cell.PrefetchNodes();
    EXPECT_EQ(cell.m_Area, area);
    EXPECT_EQ(cell.m_NodeIDs.size(), 5u);
}
