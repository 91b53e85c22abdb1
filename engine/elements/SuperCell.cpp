#include "engine/elements/SuperCell.h"

#include <algorithm>
#include <cmath>

#include "engine/elements/Cell2D.h"
#include "engine/elements/IdLines.h"
#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"

namespace {

// A group's shape of a degenerate outline (cells on a line, a point) has no ellipse: written as
// 0, never as "nan", which no reader takes back.
void PutShapeValue(std::ostream& out, double value) { PutDouble(out, std::isfinite(value) ? value : 0.0); }

}  // namespace


// ---------------------------------------------------------------- polygon in space

Vector3 SurfacePolygon::Normal(const std::vector<Vector3>& points)
{
    const std::size_t n = points.size();
    Vector3 sum;
    for (std::size_t l = 0; l < n; ++l) {
        const Vector3& p = points[l];
        const Vector3& next = points[l + 1 == n ? 0 : l + 1];
        const Vector3& prev = points[l == 0 ? n - 1 : l - 1];
        sum += (next - p).Cross(prev - p);
    }
    const double length = sum.Length();
    if (length <= 1e-8) return {};
    sum /= length;
    // A normal pointing straight down stays what it is: tilted, it would lay the frame off the
    // outline's plane and bend its shape (a 2:1 outline measured 2.0000000167 at -89.995
    // degrees); the frame turns it over about a fixed axis (RotationOntoZ).
    return sum;
}

void SurfacePolygon::SetFrame(const Vector3& n)
{
    normal = n;
    double m[3][3];
    RotationOntoZ(n, std::max(-1.0, std::min(1.0, n.z)), m);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) frame[r][c] = m[r][c];
    xs.clear();
    ys.clear();
    for (const Vector3& p : points) {
        xs.push_back(m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z);
        ys.push_back(m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z);
    }
}

void SurfacePolygon::RotationOntoZ(const Vector3& n, double cosine, double (&m)[3][3])
{
    Vector3 axis = n.Cross(Vector3(0.0, 0.0, 1.0));
    const double axisLength = axis.Length();
    axis = axisLength > 1e-8 ? axis / axisLength : Vector3();
    // A normal (nearly) straight down has no axis of its own: it is turned over about the
    // horizontal axis (1, -1, 0) / sqrt 2, the limit of a slightly tilted downward normal's axis,
    // so the frame stays in the polygon's plane and the local polygon turns counter-clockwise.
    if (axisLength <= 1e-8 && cosine < 0.0) axis = Vector3(1.0, -1.0, 0.0) / std::sqrt(2.0);
    const double phi = std::acos(cosine);
    // Rotation about `axis` by phi, from the unit quaternion (cos phi/2, sin phi/2 axis).
    const double w = std::cos(phi / 2.0), s = std::sin(phi / 2.0);
    const double x = s * axis.x, y = s * axis.y, z = s * axis.z;
    m[0][0] = 1 - 2 * (y * y + z * z);
    m[0][1] = 2 * (x * y - w * z);
    m[0][2] = 2 * (x * z + w * y);
    m[1][0] = 2 * (x * y + w * z);
    m[1][1] = 1 - 2 * (x * x + z * z);
    m[1][2] = 2 * (y * z - w * x);
    m[2][0] = 2 * (x * z - w * y);
    m[2][1] = 2 * (y * z + w * x);
    m[2][2] = 1 - 2 * (x * x + y * y);
}

Vector3 SurfacePolygon::LocalToGlobalDirection(double x, double y) const
{
    return {frame[0][0] * x + frame[1][0] * y, frame[0][1] * x + frame[1][1] * y, frame[0][2] * x + frame[1][2] * y};
}

void SurfacePolygon::SecondMoments(double& Ixx, double& Iyy, double& Ixy, double& area) const
{
    Cell2D scratch;   // the planar cell's moments, on the frame's coordinates
    scratch.ComputeSecondMoments(xs, ys, Ixx, Iyy, Ixy, area);
}

// ---------------------------------------------------------------- SuperCell

SuperCell::SuperCell() { m_ElementType = kTypeCode; }

bool SuperCell::Read(ModelFileInput& in, int, std::string& token)
{
    double discarded = 0.0;
    in.NextWord(token);
    if (token == "Kappa") {
        in.ReadDouble(discarded, "the Kappa value");
        in.NextWord(token);
    }
    if (token == "Alpha") {
        in.ReadDouble(discarded, "the Alpha value");
        in.NextWord(token);
    }
    if (token == "SubCells" && !ReadContinuedIds(in, m_SubCells, "a sub-cell id of SuperCell " + std::to_string(m_ID)))
        return false;
    if (token == "SubCells") in.NextWord(token);
    return !in.Failed();
}

void SuperCell::Write(std::ostream& out)
{
    double kappa = 0.0, alpha = 0.0;
    if (!GetKappaAlpha(kappa, alpha)) ReportUnmeasured();
    out << static_cast<unsigned>(m_ID) << "\tSuperCell Kappa ";
    PutShapeValue(out, kappa);
    out << " Alpha ";
    PutShapeValue(out, alpha);
    out << "\tSubCells";
    WriteContinuedIds(out, m_SubCells);
    out << '\n';
}

int SuperCell::EndOfEdgeInList(const std::vector<int>& list, int edge) const
{
    const auto at = std::find(list.begin(), list.end(), edge);
    if (at == list.end() || list.size() < 2) return CMekonData::kNotFound;
    const int next = std::next(at) == list.end() ? list.front() : *std::next(at);
    const CSEdge* a = m_pOwner->FindEdge(edge);
    const CSEdge* b = m_pOwner->FindEdge(next);
    return a && b ? a->GetCommonNode(*b) : CMekonData::kNotFound;
}

bool SuperCell::RunsSharedEdgeAlike(const std::vector<int>& merged, const std::vector<int>& other, int edge) const
{
    const int end = EndOfEdgeInList(merged, edge);
    return end != CMekonData::kNotFound && end == EndOfEdgeInList(other, edge);
}

bool SuperCell::BuildOutline()
{
    m_NodeIDs.clear();
    m_Outline.clear();
    m_Error.clear();
    if (!m_pOwner || m_SubCells.empty()) {
        m_Error = "SuperCell " + std::to_string(m_ID) + " has no sub-cells";
        return false;
    }
    std::vector<std::vector<int>> lists;
    for (int id : m_SubCells) {
        const auto* cell = dynamic_cast<const Cell2D*>(m_pOwner->FindElement(id));
        if (!cell) {
            m_Error = "SuperCell " + std::to_string(m_ID) + ": sub-cell " + std::to_string(id) + " is not a cell of the model";
            return false;
        }
        lists.push_back(cell->m_Edges);
    }
    const EngineUtil util;
    while (lists.size() >= 2) {
        std::size_t k = 1;
        std::vector<int> shared;
        for (; k < lists.size(); ++k) {
            shared = util.IntersectIds(lists[0], lists[k]);
            if (!shared.empty()) break;
        }
        if (shared.empty()) {
            // Nothing left shares an edge with the merged part: the sub-cells are not one patch.
            m_Error = "SuperCell " + std::to_string(m_ID) + ": its sub-cells are not one patch joined by shared edges";
            return false;
        }
        const auto isShared = [&](int id) { return std::binary_search(shared.begin(), shared.end(), id); };
        auto lastShared = [&](const std::vector<int>& list) {
            std::size_t p = 0;
            for (std::size_t i = 0; i < list.size(); ++i)
                if (isShared(list[i])) p = i;
            return p;
        };
        std::vector<int>& merged = lists[0];
        std::vector<int>& other = lists[k];
        // Two cells of one sheet run their shared edge in opposite directions. A sub-cell
        // listed the other way round (a cell's edges may run either way) runs it the same way
        // as the merged part: spliced as it stands its free edges would join the outline
        // backwards, leaving corners without a common node. It is spliced in turned round.
        if (RunsSharedEdgeAlike(merged, other, shared.front())) std::reverse(other.begin(), other.end());
        const std::size_t p0 = lastShared(merged), p1 = lastShared(other);
        std::vector<int> inserted;
        for (std::size_t i = 0; i < other.size(); ++i) inserted.push_back(other[(p1 + i) % other.size()]);
        merged.insert(merged.begin() + static_cast<std::ptrdiff_t>(p0 + 1), inserted.begin(), inserted.end());
        lists.erase(lists.begin() + static_cast<std::ptrdiff_t>(k));
        std::erase_if(lists[0], isShared);
    }
    m_Outline = lists[0];
    const std::size_t n = m_Outline.size();
    for (std::size_t i = 0; i < n; ++i) {
        const CSEdge* a = m_pOwner->FindEdge(m_Outline[i]);
        const CSEdge* b = m_pOwner->FindEdge(m_Outline[(i + 1) % n]);
        m_NodeIDs.push_back(a && b ? a->GetCommonNode(*b) : CMekonData::kNotFound);
    }
    m_FixedNodes = true;
    return true;
}

void SuperCell::ReportUnmeasured()
{
    if (m_Error.empty() || m_Error == m_Reported) return;
    m_Reported = m_Error;
    MessageLog::Instance()->Write("WARNING " + m_Error + "; its shape is not measured (Kappa and Alpha are written as 0)\n");
}

bool SuperCell::GetSurfacePolygon(SurfacePolygon& polygon)
{
    polygon = SurfacePolygon();
    if (!BuildOutline()) return false;
    for (int id : m_NodeIDs) {
        const Node* node = m_pOwner->FindNode(id);
        if (!node) {
            m_Error = "SuperCell " + std::to_string(m_ID) + ": its outline has no corner node between two of its edges";
            return false;
        }
        polygon.points.emplace_back(node->m_Current[0], node->m_Current[1], node->m_Current[2]);
    }
    polygon.normal = SurfacePolygon::Normal(polygon.points);
    return true;
}

Vector3 SuperCell::GetOutlineNormal()
{
    SurfacePolygon polygon;
    return GetSurfacePolygon(polygon) ? polygon.normal : Vector3();
}

bool SuperCell::GetKappaAlpha(double& kappa, double& alpha)
{
    SurfacePolygon polygon;
    if (!GetSurfacePolygon(polygon)) return false;
    polygon.SetFrame(polygon.normal);
    double Ixx = 0.0, Iyy = 0.0, Ixy = 0.0, area = 0.0;
    polygon.SecondMoments(Ixx, Iyy, Ixy, area);
    const EngineUtil util;
    alpha = util.PrincipalAngle(Ixx, Iyy, Ixy);
    kappa = util.EllipseAspectRatio(Ixx, Iyy, Ixy, area);
    return true;
}

// ---------------------------------------------------------------- CellGroup

CellGroup::CellGroup() { m_ElementType = kTypeCode; }

bool CellGroup::Read(ModelFileInput& in, int, std::string& token)
{
    in.NextWord(token);
    if (token == "Kappa") {
        std::string label;
        in.ReadDouble(m_Kappa, "the Kappa value");
        in.ReadWord(label, "the Alpha label");
        in.ReadDouble(m_Alpha, "the Alpha value");
        in.NextWord(token);
    }
    if (token == "Cells") {
        if (!ReadContinuedIds(in, m_Cells, "a cell id of CellGroup " + std::to_string(m_ID))) return false;
        in.NextWord(token);
    }
    return !in.Failed();
}

void CellGroup::Write(std::ostream& out)
{
    out << static_cast<unsigned>(m_ID) << "\tCellGroup Kappa ";
    PutShapeValue(out, m_Kappa);
    out << " Alpha ";
    PutShapeValue(out, m_Alpha);
    out << "\tCells";
    WriteContinuedIds(out, m_Cells);
    out << '\n';
}

int CellGroup::CheckAfterStep()
{
    if (m_pOwner) m_pOwner->GetCellGroupShape(m_Cells, m_Kappa, m_Alpha);
    return 0;
}
