#include "engine/model/CSEdge2DXYZ.h"

#include <algorithm>
#include <cmath>

#include "engine/elements/Cell2D.h"
#include "engine/elements/Cell2DXYZ.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/SuperCell.h"
#include "engine/elements/Element.h"
#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "engine/model/EdgeFaceRegistry.h"

namespace {

constexpr double kPi = 3.14159265359;
constexpr double kDegreesPerRadian = 57.29577951307855;

bool IsRealCell(int id) { return id >= 0 && id < CSEdge::kNoCell; }

}  // namespace

Vector3 CSEdge2DXYZ::GetStartPoint3D() const
{
    const Node* n = m_pOwner ? m_pOwner->FindNode(static_cast<int>(m_Node1)) : nullptr;
    return n ? n->GetXYZ() : Vector3();
}

Vector3 CSEdge2DXYZ::GetEndPoint3D() const
{
    const Node* n = m_pOwner ? m_pOwner->FindNode(static_cast<int>(m_Node2)) : nullptr;
    return n ? n->GetXYZ() : Vector3();
}

double CSEdge2DXYZ::GetAngleToDirection3D(const Vector3& v) const
{
    Vector3 line = GetStartPoint3D() - GetEndPoint3D();
    line.Normalize();
    Vector3 d = v;
    d.Normalize();
    // Rounding may put the cosine of parallel unit vectors just beyond 1.
    const double c = std::clamp(line.Dot(d), -1.0, 1.0);
    const double angle = std::acos(c) * kDegreesPerRadian;
    return angle > 90.0 ? 180.0 - angle : angle;
}

Vector3 CSEdge2DXYZ::GetCellNormalSum() const
{
    Vector3 sum;
    if (!m_pOwner) return sum;
    std::vector<int> cells;
    GetCellIDs(cells);
    for (int id : cells)
        if (auto* cell = dynamic_cast<Cell2DXYZ*>(m_pOwner->FindElement(id))) sum += cell->m_Normal;
    return sum;
}

double CSEdge2DXYZ::GetAngleToDirectionInSheet(const Vector2& v) const
{
    Vector3 n;
    if (m_pOwner) {
        std::vector<int> cells;
        GetCellIDs(cells);
        for (int id : cells)
            if (auto* cell = dynamic_cast<Cell2DXYZ*>(m_pOwner->FindElement(id))) n += cell->ComputeNormal();
    }
    const double length = n.Length();
    if (!(length > 1e-8)) return GetAngleToDirection(v);
    n = n / length;
    // Of the two tilts that lay the sheet level, through its normal or through its opposite,
    // the smaller: a sheet seen from below is laid level as seen from above, as a nearly level
    // sheet must keep nearly its x-y angles whichever way round its cells run. A standing sheet
    // (normal level) is laid down through the normal of its cells as listed.
    if (n.z < 0.0) n = -n;
    double M[3][3];
    SurfacePolygon::RotationOntoZ(n, std::clamp(n.z, -1.0, 1.0), M);
    const Vector3 e = GetStartPoint3D() - GetEndPoint3D();
    Vector2 local(M[0][0] * e.x + M[0][1] * e.y + M[0][2] * e.z, M[1][0] * e.x + M[1][1] * e.y + M[1][2] * e.z);
    Vector2 d = v;
    local.Normalize();
    d.Normalize();
    const double c = std::clamp(local.Dot(d), -1.0, 1.0);
    const double angle = std::acos(c) * kDegreesPerRadian;
    return angle > 90.0 ? 180.0 - angle : angle;
}

double CSEdge2DXYZ::GetPolarizationFactor() const
{
    const double time = m_pOwner->m_Controls.m_ActiveTime;
    double sum = 0.0;
    for (int id : {m_Cell1, m_Cell2}) {
        double factor = 1.0;
        const Element* cell = IsRealCell(id) ? m_pOwner->FindElement(id) : nullptr;
        const ECCell* control = nullptr;
        if (cell) {
            const auto it = m_pOwner->m_ElementControls.find(cell->m_ControlName);
            if (it != m_pOwner->m_ElementControls.end()) control = dynamic_cast<const ECCell*>(it->second.get());
        }
        if (control && control->m_Polarization) {
            // The Global direction; else the surface cell's special polarisation vector or its
            // centroid as last computed. A cell that is not on a surface has neither and
            // keeps factor 1.
            const auto* surface = dynamic_cast<const Cell2DXYZ*>(cell);
            if (control->m_Global || surface) {
                const Vector3 D = control->m_Global ? Vector3(control->m_GlobalDirection[0],
                                                              control->m_GlobalDirection[1],
                                                              control->m_GlobalDirection[2])
                                  : control->m_Special ? surface->m_Orientation
                                                       : surface->m_CentroidXYZ;
                const double theta = GetAngleToDirection3D(D) * kPi / 180.0;
                const double A = control->GetTimeValue(time);
                const double c = std::cos(theta);
                factor = A + 1.0 - 2.0 * A * c * c;
            }
            if (control->m_Special) {
                const auto* plane = dynamic_cast<const Cell2D*>(cell);
                if (!plane || plane->m_CellType != "GB") factor = 1.0;
            }
        }
        sum += factor;
    }
    return sum / 2.0;
}

double CSEdge2DXYZ::GetTonus()
{
    if (IsInsideSuperCell()) return 0.0;
    const double T = GetSourceTonus();
    return ScaleTonus(T, GetPolarizationFactor());
}

double CSEdge2DXYZ::PeekTonus(double groupFactor) const
{
    if (IsInsideSuperCell()) return 0.0;
    return groupFactor * GetPolarizationFactor() * PeekSourceTonus();
}

void CSEdge2DXYZ::ApplyTonusForce() { AddTonusForce(GetTonus()); }

void CSEdge2DXYZ::Write(std::ostream& out)
{
    // A run going on from a snapshot reads the edge's numbers back: each as the run had it.
    const ExactNumbersScope exact(out);
    out << m_ID << '\t' << EdgeRegistry::Word(m_EdgeType) << '\t';
    if (m_pOwner && m_pOwner->m_Dimension == 5) {
        out << m_Node1 << '\t' << m_Node2 << '\t' << m_Cell1 << '\t' << m_Cell2 << '\t';
        out << "Age ";
        PutDouble(out, m_Age);
        out << "\tColor (" << m_Color[0] << ',' << m_Color[1] << ',' << m_Color[2] << ")\tOrientation "
            << m_Orientation;
        // The truss laid along the edge (a wound's purse-string truss among them): without it a
        // saved sheet lost which truss belongs to which edge, and a run going on from it laid a
        // second truss along every wound edge.
        if (m_AssocTrussID != kUnset) out << "\tAssocTrussID\t" << m_AssocTrussID;
        out << " GroupID " << m_GroupID;
        if (m_TonusAdjustFactor != 1.0) {
            out << "\tTonusAdjustFactor\t";
            PutDouble(out, m_TonusAdjustFactor);
        }
        if (m_Special1 != 0.0) {
            out << "\tSpecial1\t";
            PutDouble(out, m_Special1);
        }
        if (m_Special1Divisor != 1.0) {
            out << "\tSpecial1Divisor\t";
            PutDouble(out, m_Special1Divisor);
        }
        if (m_Desc != -1) out << "\tDesc\t" << m_Desc;
        WriteExchangeMemory(out);
    }
    out << '\n';
}

bool CSEdge2DXYZ::Read(ModelFileInput& in, int id, std::string& token)
{
    LineScanner line =
        ReadEdgeEnds(in, id, 5, "error CSEdge2DXYZ::ReadCSEdge2DXYZ not defined for current dimension");
    const KeyedField fields[] = {
        {"Age", &m_Age, "the Age value"},
        {"Color", &m_Color},
        {"Orientation", &m_Orientation, "the Orientation value"},
        {"AssocTrussID", &m_AssocTrussID, "the AssocTrussID value"},
        {"GroupID", &m_GroupID, "the GroupID value"},
        {"TonusAdjustFactor", &m_TonusAdjustFactor, "the TonusAdjustFactor value"},
        {"Special1", &m_Special1, "the Special1 value"},
        {"Special1Divisor", &m_Special1Divisor, "the Special1Divisor value"},
        {"Desc", &m_Desc, "the Desc value"},
    };
    std::string_view key;
    while (line.NextWord(key))
        if (!ReadExchangeMemory(line, key)) line.ReadField(key, fields);
    in.NextWord(token);
    m_GroupGiven = m_GroupID != kUnset;
    if (m_GroupID == kUnset) m_GroupID = static_cast<unsigned>(m_ID);
    return !in.Failed();
}
