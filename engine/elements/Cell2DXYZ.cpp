#include "engine/elements/Cell2DXYZ.h"

#include <algorithm>
#include <cmath>

#include "engine/boundary/BCFunction.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/CellRecordHead.h"
#include "engine/elements/SMaterial.h"
#include "engine/elements/SuperCell.h"
#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "platform/ExactCast.h"
#include "engine/elements/ElementRegistry.h"

namespace {

constexpr double kPi = 3.14159265359;   // the engine's literal, not the library's pi
// 0.682 x 4 x 3.14159265359: the background drag per unit viscosity, thickness and value
// (the same as the planar cell's).
constexpr double kBackgroundDrag = 8.57026475899352;

const ECCell* CellControl(const Cell2DXYZ& cell) { return korvo::DownCast<const ECCell>(cell.GetControl()); }

// The first equation of a node (node index x d), -1 for a node the model lacks or that is
// not numbered.
int FirstEquation(const Node* node, int d)
{
    const bool numbered = node && node->GetNodeIndex() >= 0 && node->GetNodeIndex() != Node::kUnsetIndex;
    return numbered ? node->GetNodeIndex() * d : -1;
}

// Scratch reused from cell to cell and step to step.
thread_local std::vector<double> t_xs, t_ys, t_u, t_f;

}  // namespace

Cell2DXYZ::Cell2DXYZ()
{
    m_ElementType = kTypeCode;
    m_Clone = kNone;
    m_ElementMatrix3D.assign(6, 6, 0.0);
}

// ---------------------------------------------------------------- record

bool Cell2DXYZ::Read(ModelFileInput& in, int id, std::string& token)
{
    m_ID = id;
    const int recordLine = in.LineNumber();
    if (!ReadCellRecordHead(in, "Cell2DXYZ", m_MaterialName, m_ControlName, m_Color, m_CellType, m_Thickness,
                            m_GrowthRate))
        return false;
    m_MaterialType = MaterialTypeFromName(m_MaterialName);

    double discarded = 0.0;
    // The keywords may only come in this order; each is optional.
    in.NextWord(token);
    if (token == "SuperID") {
        ReadIdValue(in, m_SuperID, "the SuperID value");
        in.NextWord(token);
    }
    ReadKeyedDouble(in, token, "InitialArea", m_InitialArea);
    ReadKeyedDouble(in, token, "Area", m_Area);
    ReadKeyedDouble(in, token, "Age", m_Age);
    if (token == "Clone") {
        ReadIdValue(in, m_Clone, "the Clone value");
        in.NextWord(token);
    }
    if (token == "Kappa") {   // written for information only
        in.ReadDouble(discarded, "the Kappa value");
        in.NextWord(token);
    }
    ReadKeyedDouble(in, token, "Alpha", discarded);
    ReadKeyedDouble(in, token, "Special1", m_Special1);
    ReadKeyedDouble(in, token, "Special2", m_Special2);
    ReadKeyedDouble(in, token, "Special3", m_Special3);
    ReadDivisionCycle(in, token);
    if (in.Failed()) return false;
    if (!ReadEdgesLine(in, token, "Cell2DXYZ")) return false;
    if (m_Edges.empty()) WarnCellWithoutEdges(in, recordLine, "Cell2DXYZ", m_ID);
    if (m_Clone == kNone) m_Clone = m_ID;
    return !in.Failed();
}

void Cell2DXYZ::Write(std::ostream& out)
{
    UpdateLocalFrame();
    m_Area = PolygonArea(m_LocalPoints);
    t_xs.clear();
    t_ys.clear();
    for (const Vector2& p : m_LocalPoints) {
        t_xs.push_back(p.x);
        t_ys.push_back(p.y);
    }
    double minor = 0.0, major = 0.0, area = 0.0, kappa = 0.0, alpha = 0.0;
    if (!m_LocalPoints.empty()) GetEllipseAxes(t_xs, t_ys, minor, major, area, kappa, alpha);
    // A degenerate outline (all corners on a line or a point) has no ellipse: its shape values
    // are written as 0, never as "nan", which no reader takes back.
    if (!std::isfinite(kappa)) kappa = 0.0;
    if (!std::isfinite(alpha)) alpha = 0.0;

    out << m_ID << '\t' << ElementTypeName(m_ElementType) << '\t';
    out << m_MaterialName << '\t' << m_ControlName << "\t(" << m_Color[0] << ','
        << m_Color[1] << ',' << m_Color[2] << ")\t" << m_CellType << '\t';
    // The numbers a run going on from a snapshot reads back read back as the run had them;
    // the measures (area, shape) keep the file's digits.
    PutExactDouble(out, m_Thickness);
    out << '\t';
    PutExactDouble(out, m_GrowthRate);
    if (m_SuperID != kNone) out << "\tSuperID " << static_cast<unsigned>(m_SuperID);
    out << "\tInitialArea\t";
    PutExactDouble(out, m_InitialArea);
    out << "\tArea\t";
    PutDouble(out, m_Area);
    out << "\tAge\t";
    PutExactDouble(out, m_Age);
    // A daughter keeps its mother's lineage: written when it is not the cell's own id, so a
    // saved division does not lose it (the reader takes the id when the word is absent).
    if (m_Clone != m_ID && m_Clone != kNone) out << "\tClone " << static_cast<unsigned>(m_Clone);
    if (m_SuperID == kNone) {
        out << " Kappa ";
        PutDouble(out, kappa);
        out << " Alpha ";
        PutDouble(out, alpha);
    }
    const double specials[3] = {m_Special1, m_Special2, m_Special3};
    for (int i = 0; i < 3; ++i) {
        if (specials[i] == 0.0) continue;
        out << "\tSpecial" << (i + 1) << ' ';
        PutExactDouble(out, specials[i]);
    }
    WriteDivisionCycle(out);
    out << "\n\tEdges";
    for (std::size_t i = 0; i < m_Edges.size(); ++i) {
        if (i > 0 && i % kEdgesPerLine == 0) out << "  CONT\n\t\t\t";
        out << '\t' << m_Edges[i];
    }
    out << '\n';
}

// ---------------------------------------------------------------- frame

Vector3 Cell2DXYZ::ComputeNormal()
{
    m_NodePoints.clear();
    if (!m_FixedNodes) SetNodesFromEdges();
    for (int id : m_NodeIDs) {
        const Node* node = m_pOwner ? m_pOwner->FindNode(id) : nullptr;
        m_NodePoints.push_back(node ? node->GetXYZ() : Vector3());
    }
    const std::size_t n = m_NodePoints.size();
    Vector3 sum;
    for (std::size_t l = 0; l < n; ++l) {
        const Vector3& p = m_NodePoints[l];
        const Vector3& next = m_NodePoints[l + 1 == n ? 0 : l + 1];
        const Vector3& prev = m_NodePoints[l == 0 ? n - 1 : l - 1];
        sum += (next - p).Cross(prev - p);
    }
    const double length = sum.Length();
    sum = length > 1e-8 ? sum / length : Vector3();
    // A normal pointing straight down stays what it is: tilting it would lay the frame off the
    // cell's plane and let a flat cell warp out of it; the frame turns it over about a fixed axis.
    m_Normal = sum;
    return sum;
}

void Cell2DXYZ::SetLocalFrame(const Vector3& n)
{
    m_LocalPoints.clear();
    m_RotatedPoints.clear();
    double M[3][3];
    SurfacePolygon::RotationOntoZ(n, std::clamp(n.z, -1.0, 1.0), M);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m_FrameMatrix[r][c] = M[c][r];
    for (const Vector3& p : m_NodePoints) {
        const Vector3 t(M[0][0] * p.x + M[0][1] * p.y + M[0][2] * p.z, M[1][0] * p.x + M[1][1] * p.y + M[1][2] * p.z,
                        M[2][0] * p.x + M[2][1] * p.y + M[2][2] * p.z);
        m_RotatedPoints.push_back(t);
        m_LocalPoints.emplace_back(t.x, t.y);
    }
}

Vector3 Cell2DXYZ::LocalToGlobalPoint(double x, double y) const
{
    double z = 0.0;
    for (const Vector3& p : m_RotatedPoints) z += p.z;
    if (!m_RotatedPoints.empty()) z /= static_cast<double>(m_RotatedPoints.size());
    const double(&R)[3][3] = m_FrameMatrix;
    return {R[0][0] * x + R[0][1] * y + R[0][2] * z, R[1][0] * x + R[1][1] * y + R[1][2] * z,
            R[2][0] * x + R[2][1] * y + R[2][2] * z};
}

Vector3 Cell2DXYZ::LocalToGlobalDirection(const double (&R)[3][3], double x, double y)
{
    return {R[0][0] * x + R[0][1] * y, R[1][0] * x + R[1][1] * y, R[2][0] * x + R[2][1] * y};
}

void Cell2DXYZ::LiftMatrixTo3D(const double (&R)[3][3], const Matrix& K2, Matrix& K3)
{
    const std::size_t n = K2.Rows() / 2;
    K3.assign(3 * n, 3 * n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            const double B[2][2] = {{K2[2 * i][2 * j], K2[2 * i][2 * j + 1]},
                                    {K2[2 * i + 1][2 * j], K2[2 * i + 1][2 * j + 1]}};
            // R [[B, 0], [0, 0]] R^T: only the first two columns of R meet B.
            double RB[3][2];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 2; ++c) RB[r][c] = R[r][0] * B[0][c] + R[r][1] * B[1][c];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) K3[3 * i + r][3 * j + c] = RB[r][0] * R[c][0] + RB[r][1] * R[c][1];
        }
}

void Cell2DXYZ::GetLocalSecondMoments(double& Ixx, double& Iyy, double& Ixy, double& area)
{
    t_xs.clear();
    t_ys.clear();
    for (const Vector2& p : m_LocalPoints) {
        t_xs.push_back(p.x);
        t_ys.push_back(p.y);
    }
    ComputeSecondMoments(t_xs, t_ys, Ixx, Iyy, Ixy, area);
}

double Cell2DXYZ::GetLocalArea()
{
    UpdateLocalFrame();
    return PolygonArea(m_LocalPoints);
}

Vector3 Cell2DXYZ::GetCentroidXYZ()
{
    UpdateLocalFrame();
    return KeepCentroid();
}

Vector3 Cell2DXYZ::KeepCentroid()
{
    t_xs.clear();
    t_ys.clear();
    for (const Vector2& p : m_LocalPoints) {
        t_xs.push_back(p.x);
        t_ys.push_back(p.y);
    }
    double cx = 0.0, cy = 0.0, area = 0.0, x0 = 0.0, y0 = 0.0;
    if (!m_LocalPoints.empty()) GetPolygonCentroidAndArea(t_xs, t_ys, cx, cy, area, x0, y0);
    if (!(area > 1e-10)) {
        cx = cy = 0.0;
        for (const Vector2& p : m_LocalPoints) {
            cx += p.x;
            cy += p.y;
        }
        if (!m_LocalPoints.empty()) {
            cx /= static_cast<double>(m_LocalPoints.size());
            cy /= static_cast<double>(m_LocalPoints.size());
        }
    }
    m_LocalCentroid = Vector2(cx, cy);
    m_CentroidXYZ = LocalToGlobalPoint(cx, cy);
    return m_CentroidXYZ;
}

Vector3 Cell2DXYZ::GetPrincipalDirectionXYZ()
{
    if (m_LocalPoints.empty()) UpdateLocalFrame();
    double Ixx = 0.0, Iyy = 0.0, Ixy = 0.0, area = 0.0;
    GetLocalSecondMoments(Ixx, Iyy, Ixy, area);
    const EngineUtil util;
    m_Alpha = util.PrincipalAngle(Ixx, Iyy, Ixy);
    m_Kappa = util.EllipseAspectRatio(Ixx, Iyy, Ixy, area);
    const double a = m_Alpha * kPi / 180.0;
    m_PrincipalDirection3D = LocalToGlobalDirection(m_FrameMatrix, std::cos(a), std::sin(a));
    return m_PrincipalDirection3D;
}

// ---------------------------------------------------------------- orientation

int Cell2DXYZ::FindNearestASCell(const Vector3& p, Vector3& offset) const
{
    return m_pOwner ? FindNearestASCell(*m_pOwner, p, offset) : kNone;
}

int Cell2DXYZ::FindNearestASCell(const CMekonData& model, const Vector3& p, Vector3& offset)
{
    int found = kNone;
    double best = 1e12;
    for (const auto& [id, element] : model.m_Elements) {
        if (!IsOfType<Cell2DXYZ>(element)) continue;
        auto* cell = static_cast<Cell2DXYZ*>(element.get());
        if (cell->m_CellType != "AS") continue;
        if (cell->m_NodeIDs.empty()) cell->SetNodesFromEdges();
        if (cell->m_NodeIDs.empty()) continue;
        const Vector3 mean = cell->GetNodeCentroidPoint3D();
        const double d = (mean - p).Length();
        if (d < best) {
            best = d;
            found = id;
            offset = mean - p;
        }
    }
    return found;
}

Vector3 Cell2DXYZ::UpdateGBOrientation()
{
    m_Orientation = Vector3(0.0, 0.0, 1.0);
    if (m_CellType != "GB") return m_Orientation;
    if (m_NodeIDs.empty()) SetNodesFromEdges();
    if (m_NodeIDs.empty()) return m_Orientation;
    Vector3 offset;
    if (FindNearestASCell(GetNodeCentroidPoint3D(), offset) != kNone) m_Orientation = offset;
    return m_Orientation;
}

// ---------------------------------------------------------------- step

void Cell2DXYZ::UpdateGeometry()
{
    UpdateLocalFrame();
    if (m_pOwner && !m_VolumeConstraintName.empty()) m_pOwner->DeleteBoundaryCondition(m_VolumeConstraintName);
    m_VolumeConstraintName.clear();
    m_Area = PolygonArea(m_LocalPoints);
    if (m_InitialArea == 0.0) m_InitialArea = m_Area;
    // The centroid the polarisation of the edges reads in this step.
    KeepCentroid();
    if (!m_pOwner) return;
    // A cell the "Mitosis" rule marked goes through its division phases here as a flat one does.
    AdvanceMitosisPhase();
    if (HasVolumeConstraint()) {
        CreateLocalVolumeConstraint(m_LocalPoints, m_Area, m_InitialArea, m_GrowthRate);
        // The coefficients are dA/dx and dA/dy of the local plane: turned onto the global
        // axes they hold the area on the nodes' x, y and z.
        auto it = m_pOwner->m_BoundaryConditions.find(m_VolumeConstraintName);
        if (it != m_pOwner->m_BoundaryConditions.end())
            if (auto* f = dynamic_cast<BCFunction*>(it->second.get())) {
                const double(&R)[3][3] = m_FrameMatrix;
                f->TransformPoints(R[0][0], R[0][1], R[0][2], R[1][0], R[1][1], R[1][2], R[2][0], R[2][1], R[2][2]);
            }
    }
}

void Cell2DXYZ::SetStiffness()
{
    if (!m_pOwner) return;
    const int d = DofsPerNode();
    const double dt = m_pOwner->GetTimeStep();
    t_xs.clear();
    t_ys.clear();
    for (const Vector2& p : m_LocalPoints) {
        t_xs.push_back(p.x);
        t_ys.push_back(p.y);
    }
    // The frame of this step's UpdateGeometry; a cell assembled without one (its node list
    // changed since) takes a fresh frame so the matrix matches the nodes it is scattered to.
    if (m_LocalPoints.size() != m_NodeIDs.size() || m_NodeIDs.empty()) {
        UpdateLocalFrame();
        t_xs.clear();
        t_ys.clear();
        for (const Vector2& p : m_LocalPoints) {
            t_xs.push_back(p.x);
            t_ys.push_back(p.y);
        }
    }
    BuildDragMatrix(m_ElementMatrix, t_xs, t_ys, false);
    m_DragBlockNodes = -1;   // m_ElementMatrix holds the step's local matrix itself
    m_ElementMatrix.Scale(1.0 / dt);
    LiftMatrixTo3D(m_FrameMatrix, m_ElementMatrix, m_ElementMatrix3D);

    m_ForceEquations.clear();
    for (int id : m_NodeIDs) m_ForceEquations.push_back(FirstEquation(m_pOwner->FindNode(id), d));
    if (d == 3) {
        AddToGlobalTriplets(m_ElementMatrix3D, m_ForceEquations, 3);
    } else {
        // Outside the XYZ mode the lifted matrix has no place: the announced count is kept.
        const int nd = static_cast<int>(m_NodeIDs.size()) * d;
        for (int k = 0; k < nd * nd; ++k) m_pOwner->AddTriplet(0, 0, 0.0);
    }

    const ECCell* control = CellControl(*this);
    if (control && control->m_BackgroundStiffness && !m_Edges.empty()) {
        const double value = GetCellViscosity() * kBackgroundDrag * control->m_BackgroundStiffnessValue * m_Thickness /
                             static_cast<double>(m_Edges.size()) / dt;
        AddDiagonalToGlobalTriplets(value);
    }
}

void Cell2DXYZ::AddElementForce()
{
    if (!m_pOwner) return;
    const std::size_t n = m_ForceEquations.size();
    if (n == 0 || m_ElementMatrix3D.Rows() != 3 * n || DofsPerNode() != 3) return;
    const std::vector<double>& du = m_pOwner->m_StepDisplacements;
    t_u.assign(3 * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const int e = m_ForceEquations[i];
        if (e < 0 || static_cast<std::size_t>(e) + 2 >= du.size()) continue;
        for (std::size_t c = 0; c < 3; ++c) t_u[3 * i + c] = du[static_cast<std::size_t>(e) + c];
    }
    std::vector<double>& F = m_pOwner->m_ViscousForces;
    for (std::size_t r = 0; r < 3 * n; ++r) {
        const double* k = m_ElementMatrix3D.RowData(r);
        double sum = 0.0;
        for (std::size_t c = 0; c < 3 * n; ++c) sum += k[c] * t_u[c];
        const int e = m_ForceEquations[r / 3];
        if (e < 0 || static_cast<std::size_t>(e) + 2 >= F.size()) continue;
        F[static_cast<std::size_t>(e) + r % 3] += sum;
    }
}

int Cell2DXYZ::GetNumTriplets()
{
    const int ed = static_cast<int>(m_Edges.size()) * DofsPerNode();
    int count = ed * ed;
    const ECCell* control = CellControl(*this);
    if (control && control->m_BackgroundStiffness && !m_Edges.empty()) count += ed;
    return count;
}
