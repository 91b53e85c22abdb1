// The node-based cell at the start of a step (centroid node, sub-triangles, area, growth,
// division stages) and its assembly (shape stiffness and edge tensions).

#include <cmath>
#include <string>
#include <vector>

#include "engine/elements/Cell.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/ECTri.h"
#include "engine/elements/Truss.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/Format.h"

namespace {

constexpr double kPi = 3.14159265359;   // the engine's literal, not the library's pi

}  // namespace

// Prepares the cell for a step from its present node positions. The order matters: centroid node
// and sub-triangles, then the area, then the growth rate, and only then the volume constraint,
// which is given both.
void Cell::UpdateGeometry()
{
    if (!m_pOwner || m_NodeIDs.size() < 3) return;
    double cx = 0.0, cy = 0.0, fan = 0.0;
    GetCentroid(cx, cy, fan);
    SetNodeX(m_CentroidNodeID, cx);
    SetNodeY(m_CentroidNodeID, cy);

    // Divide clears the flag when it changes an outline, so the triangles of the old outline go
    // here, together with the volume constraint held by name.
    if (!m_SubTrianglesBuilt) {
        for (int t : m_Tris) DeleteSubTriangle(t);
        m_Tris.clear();
        if (!m_VolumeConstraintName.empty()) m_pOwner->DeleteBoundaryCondition(m_VolumeConstraintName);
        m_VolumeConstraintName.clear();
        m_SubTrianglesBuilt = true;
    }
    // Testing the list rather than the flag covers both a cell just cleared above and one that has
    // had no triangles yet.
    if (m_Tris.empty()) {
        for (int i = 0; i < static_cast<int>(m_NodeIDs.size()); ++i) m_Tris.push_back(CreateSubTriangle(i));
        const std::string name = "ECTri" + m_ControlName;
        // Cells with the same control name share this control: the first one to get here makes it
        // and copies its plane settings into it.
        if (!m_pOwner->m_ElementControls.count(name)) {
            auto control = std::make_unique<ECTri>();
            control->m_Name = name;
            control->m_pOwner = m_pOwner;
            if (const ECCell* cell = CellControl()) {
                control->m_PlaneState = cell->m_PlaneState;
                control->m_PlaneValue = cell->m_PlaneValue;
            }
            control->m_VolumeConstraint = false;
            control->m_VolumeConstraintValue = 0.0;
            control->m_DoNotWrite = true;   // the sub-triangles' control never enters the file
            m_pOwner->m_ElementControls.emplace(name, std::move(control));
        }
    }

    m_Area = GetPolygonArea();
    // An initial area of zero counts as not set, and the present area becomes the reference for
    // growth.
    if (m_InitialArea == 0.0) m_InitialArea = m_Area;

    if (HasRandom()) {
        // A draw of 5 lasts five steps, since the countdown also drops in the step of the draw.
        // With an initial area of 100, an area of 111 asks for kind 2, 89 for kind 1 and 105 for
        // kind -1.
        if (m_RandomCountdown <= 0) {
            m_RandomCountdown = DrawRandomSteps();
            const int kind = m_Area > 1.1 * m_InitialArea ? 2 : (m_Area < 0.9 * m_InitialArea ? 1 : -1);
            m_GrowthRate = DrawRandomGrowthRate(kind);
        }
        --m_RandomCountdown;
    }
    // This comes after the random draw so that the rate of division stages 0, 2 and 3 replaces the
    // drawn one.
    AdvanceDivisionStages();

    if (m_GrowthRate < -0.00001 || m_GrowthRate > 0.00001) {
        CreateVolumeConstraint(m_Area, m_InitialArea, m_GrowthRate);
        // The inverse of the thickness rises by time step times rate: thickness 1, step 0.1 and
        // rate 0.5 give 1 / 1.05, about 0.952, so a growing cell gets thinner.
        if (GetModifyThickness()) m_Thickness = 1.0 / (m_pOwner->GetTimeStep() * m_GrowthRate + 1.0 / m_Thickness);
    } else if (HasVolumeConstraint()) {
        CreateVolumeConstraint(m_Area, m_InitialArea, 0.0);
    }
    ApplyFlipConstraints();
}

// Counts calls through the division stages. Stage 0 runs at rate -R and leads to 1, in which
// UpdateCellBehaviour calls Divide; that sets 2 on both halves, or -1 when it refuses. Stage 2
// runs at rate R and leads to 3 or straight to -1, where the growth rate is no longer touched
// here.
void Cell::AdvanceDivisionStages()
{
    if (m_DivisionState == -1) return;
    const MitosisRule& rule = m_pOwner->m_Controls.m_Mitosis[0];
    const int N = rule.m_Value6;
    const double R = rule.m_Value7;
    ++m_DivisionCounter;
    if (m_DivisionState == 0) {
        m_GrowthRate = -R;
        if (m_DivisionCounter >= N) {
            m_DivisionCounter = 0;
            m_DivisionState = 1;
        }
    } else if (m_DivisionState == 2) {
        m_GrowthRate = R;
        // With N = 3, calls 1 to 3 run at R and the fourth ends the stage, whereas stage 0 ends
        // within its third call.
        if (m_DivisionCounter > N) {
            m_DivisionCounter = 0;
            if (rule.m_Growth) {
                m_DivisionState = 3;
                m_DivisionCounter = 1;
            } else {
                m_DivisionState = -1;
            }
            m_GrowthRate = 0.0;
        }
    }
    // This is a separate test so that a cell leaving stage 2 starts stage 3 in the same call; its
    // counter was set to 1 to count that call.
    if (m_DivisionState == 3) {
        const int G = rule.m_GrowthValue;
        // Rate times time step is 1/G, so G steps add up to 1: G = 4 and a step of 0.5 give a rate
        // of 0.5. The reference area doubles once they are over.
        m_GrowthRate = (1.0 / G) / m_pOwner->GetTimeStep();
        if (m_DivisionCounter > G) {
            m_DivisionCounter = 0;
            m_GrowthRate = 0.0;
            m_DivisionState = -1;
            m_InitialArea = 2.0 * m_InitialArea;
        }
    }
}

// --- Assembly ---

double Cell::GetShapeModulus() const
{
    return m_MaterialType == 1 || m_MaterialType == 2 ? GetElasticModulus() : GetViscosity();
}

// Fills K with x and y of node p in rows 2p and 2p + 1. Each entry is overwritten, so a matrix
// that already has the right size needs no clearing.
void Cell::ComputeShapeStiffness(Matrix& K) const
{
    const int n = static_cast<int>(m_NodeIDs.size());
    const std::size_t size = static_cast<std::size_t>(2 * n);
    if (K.Rows() != size || K.Cols() != size) K.assign(size, size, 0.0);
    // One node would make the divisor n - 1 below zero in value.
    if (n < 2) return;
    thread_local std::vector<double> xs, ys;
    GetNodeXYLists(xs, ys);
    double b = 0.0, a = 0.0, area = 0.0, ratio = 0.0, theta = 0.0;
    GetEquivalentEllipse(b, a, area, ratio, theta, xs, ys);
    const double eta = GetShapeModulus();
    const double base = 4.0 * kPi * 0.682 * m_Thickness * eta / n;
    // The two stiffnesses change in opposite senses with the ellipse's shape: b = 1 and a = 2 give
    // base / 2 and 2 * base. A zero axis gives entries that are not finite, which SetStiffness
    // catches.
    const double kx = base * (b / a), ky = base * (a / b);
    // T^T L T block by block: node blocks (p, q) are M = R^T diag(kx, ky) R times 1 on the
    // diagonal and -1 / (n - 1) off it, with R the rotation into the ellipse's axes.
    const double t = theta * kPi / 180.0, c = std::cos(t), s = std::sin(t);
    const double m00 = c * c * kx + s * s * ky, m01 = c * s * (kx - ky), m11 = s * s * kx + c * c * ky;
    // The factors of a row of blocks add up to zero, for n = 4 as 1 - 3 * 1/3, so moving all nodes
    // by the same amount meets no resistance.
    const double off = -1.0 / (n - 1);
    for (int p = 0; p < n; ++p)
        for (int q = 0; q < n; ++q) {
            const double f = p == q ? 1.0 : off;
            const auto r = static_cast<std::size_t>(2 * p), col = static_cast<std::size_t>(2 * q);
            K[r][col] = f * m00;
            K[r][col + 1] = f * m01;
            K[r + 1][col] = f * m01;
            K[r + 1][col + 1] = f * m11;
        }
}

void Cell::SetStiffness()
{
    if (!m_pOwner) return;
    ComputeShapeStiffness(m_ElementMatrix);
    const double inverse = 1.0 / m_pOwner->m_CurrentStep;
    for (auto row : m_ElementMatrix)
        for (double& v : row) v *= inverse;
    if (IsMatrixFinite(m_ElementMatrix) < 0) {
        // A cell without an ellipse (no area, or its outline crossing itself) has a matrix that
        // is not finite: it would spoil the whole solve, so its entries go in as zeros (the count
        // stays as announced) and the model refuses the step, naming the cell.
        MessageLog::Instance()->Write(korvo::Format("ERROR Cell %d has invalid stiffness Matrix\n", m_ID));
        m_pOwner->RefuseElementMatrix(m_ID);
        const int count = GetNumTriplets();
        for (int k = 0; k < count; ++k) m_pOwner->AddTriplet(0, 0, 0.0);
    } else {
        AddToGlobalTriplets(m_ElementMatrix);
    }
    ApplyEdgeTensions();
}

void Cell::ApplyEdgeTensions()
{
    if (!m_pOwner) return;
    const int n = static_cast<int>(m_NodeIDs.size());
    const int pseudopodEdge = m_Pseudopod ? GetPseudopodEdge() : -1;
    for (int i = 0; i < n && i < static_cast<int>(m_Neighbours.size()); ++i) {
        // Compared as unsigned, a negative id becomes very large: cell 5 skips neighbour 3 but
        // handles 8 and -1.
        const int neighbour = m_Neighbours[static_cast<std::size_t>(i)];
        // Each shared edge once, by the cell of the smaller id; the medium's edges always.
        if (static_cast<unsigned>(neighbour) <= static_cast<unsigned>(m_ID)) continue;
        const int a = GetNodeID(i), b = GetNodeID(i + 1);
        double T = 0.0;
        if (m_Pseudopod && i == pseudopodEdge) {
            const ECCell* control = CellControl();
            T = (control ? control->GetEdgeProperty(m_MaterialName, m_PseudopodType) : 0.0) *
                m_pOwner->m_Controls.m_LamValue5;
        } else {
            T = GetEdgeTonus(m_ID, neighbour, a, b);
        }
        if (T != 0.0) Truss::AddForceAlongLine(*m_pOwner, m_pOwner->m_TonusForces, T, a, b);
    }
}

double Cell::GetEdgeTonus(int cellA, int cellB, int node1, int node2) const
{
    const ECCell* control = CellControl();
    if (!control) return 0.0;
    double t = control->GetEdgeProperty(GetNeighbourMaterialName(cellA), GetNeighbourMaterialName(cellB));
    if (control->m_EdgeTonusLengthDepend && cellB == kMedium) {
        const int k = GetNodeConstraintNumber(node1);
        if (k >= 1 && k <= 99) {
            const double L0 = GetEdgeConditionSpacing(k);
            double h = L0 / GetLength(node1, node2);
            // Beyond 0.67 and 1.5 the factor follows the length ratio at a tenth of the slope,
            // which tempers very short and very long edges: 2.5 becomes 1.6 and 0.17 becomes 0.62.
            if (h > 1.5) h = (h - 1.5) / 10.0 + 1.5;
            if (h < 0.67) h = (h - 0.67) / 10.0 + 0.67;
            t *= h;
        }
    }
    return t;
}
