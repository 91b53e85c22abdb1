/*
 * Estimates, from sample points, the direction in which each edge of the ring faces into the
 * surface, and turns it into the face's row of the step's system. The face's own points and those
 * of its partial edges are merged into one cloud, which has to be rebuilt after either source
 * changes, because the sphere fits and the inward test read the merged copy. Assembly asks for one
 * normal per edge and scales it by the edge's length. Reading a record fills the own points and
 * the ring first and merges last.
 */
#include "engine/model/CSFace3DPE.h"

#include <algorithm>
#include <iomanip>
#include <ios>

#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdgePartial3DA.h"
#include "engine/model/MessageLog.h"
#include "foundation/EngineUtil.h"
#include "platform/Format.h"
#include "platform/geometry/Plane3.h"
#include "engine/model/EdgeFaceRegistry.h"

CSFace3DPE::CSFace3DPE()
{
    m_FaceType = kTypeCode;
    // The cloud getters dereference their pointers unchecked, so all three clouds must exist from
    // construction on.
    EnsurePointClouds();
}

void CSFace3DPE::EnsurePointClouds()
{
    // Creates only what is missing, so a repeated call keeps the points already gathered.
    if (!m_pOwnPoints) m_pOwnPoints = std::make_unique<PointCloud>();
    if (!m_pAllPoints) m_pAllPoints = std::make_unique<PointCloud>();
    if (!m_pEdgePoints) m_pEdgePoints = std::make_unique<PointCloud>();
}

CSEdgePartial3DA* CSFace3DPE::FindPartialEdge(int edgeId) const
{
    CSEdge* e = m_pOwner ? m_pOwner->FindEdge(edgeId) : nullptr;
    return e && IsOfType<CSEdgePartial3DA>(e) ? static_cast<CSEdgePartial3DA*>(e) : nullptr;
}

int CSFace3DPE::AddPoint(const Vector3& p)
{
    EnsurePointClouds();
    m_pOwnPoints->AddPoint(p);
    // The merged cloud is a copy, so the new point reaches it only through this rebuild. With an
    // empty ring the rebuild returns at once and the point stays in the own cloud alone.
    RebuildPointClouds();
    if (m_pAllPoints->GetNumPoints() >= m_RequiredPoints) m_NeedsPoints = false;
    return 1;
}

int CSFace3DPE::RebuildPointClouds()
{
    if (m_Edges.empty()) return 0;
    EnsurePointClouds();
    m_pAllPoints->Clear();
    m_pEdgePoints->Clear();
    std::vector<Vector3> points;
    for (int id : m_Edges)
        if (const CSEdgePartial3DA* edge = FindPartialEdge(id)) {
            edge->GetPoints(points);
            m_pEdgePoints->AddPoints(points);
        }
    *m_pAllPoints = PointCloud::Combine(*m_pEdgePoints, *m_pOwnPoints);
    // Only ever raises the flag; lowering it is left to AddPoint and SettlePointClouds.
    if (m_pAllPoints->GetNumPoints() < m_RequiredPoints) m_NeedsPoints = true;
    return 1;
}

void CSFace3DPE::TurnTowardsFace(Vector3& normal, const Vector3& m) const
{
    // A cross product leaves the sign open. A negative dot product means the normal leans away
    // from the mean of the points, so it is flipped; at exactly zero it stays as it is.
    if (normal.Dot(m_pAllPoints->GetMean() - m) < 0.0) normal = -normal;
}

int CSFace3DPE::GetEdgeNormalByTangents(const CSEdgePartial3DA& edge, Vector3& normal)
{
    double residual = 0.0;
    m_pAllPoints->FitSphereIterative(m_FaceSphere, false, true, residual);
    const Vector3 m = edge.GetBSpline()->GetPosition(0.5);
    const Vector3 t = edge.GetBSpline()->GetTangent(0.5);
    // The product of radius and tangent is perpendicular to both, so it touches the sphere and
    // crosses the edge at a right angle. With the centre at the origin, m = (1, 0, 0) and t = (0,
    // 1, 0) it gives (0, 0, 1).
    normal = (m - m_FaceSphere.Center).Cross(t);
    normal.Normalize();
    TurnTowardsFace(normal, m);
    return 1;
}

int CSFace3DPE::GetEdgeNormalBySphere(const CSEdgePartial3DA& edge, Vector3& normal)
{
    if (m_pAllPoints->GetNumPoints() == 0) return 0;
    const Box3& box = m_pAllPoints->GetAlignedBox();
    // Half the largest box extent: extents 4, 2 and 1 give a search radius of 2.
    const double r = 0.5 * std::max({box.Extent[0], box.Extent[1], box.Extent[2]});
    const Vector3 m = edge.GetMidPoint();
    std::vector<Vector3> near;
    if (!m_pAllPoints->GetPointsNear(near, m, r, m_RequiredPoints))
        MessageLog::Instance()->Write(
            korvo::Format("\n\nNo Point in the local Point cloud - face %d and edge %d", m_ID, edge.m_ID));
    // A sphere of this neighbourhood only; m_FaceSphere keeps its last fit.
    Sphere3 local;
    PointCloud(near).FitSphere(local);
    const Vector3 t = edge.GetNormalPlane(0.5).Normal;
    normal = (m - local.Center).Cross(t);
    normal.Normalize();
    TurnTowardsFace(normal, m);
    return 1;
}

int CSFace3DPE::GetEdgeNormalBySlab(const CSEdgePartial3DA& edge, Vector3& normal)
{
    double residual = 0.0;
    m_pAllPoints->FitSphereIterative(m_FaceSphere, false, true, residual);
    const Vector3 m = edge.GetBSpline()->GetPosition(0.5);
    const Plane3 plane(edge.GetBSpline()->GetTangent(0.5), m);
    std::vector<Vector3> slab;
    // Takes own points only, so samples lying on the edges do not enter the mean direction.
    m_pOwnPoints->GetSlabPoints(slab, plane);
    if (m_pOwnPoints->GetNumPoints() < 3) {
        // Without three points of its own the face has no direction away from the edge; the
        // normal stays zero (the step goes on without this face's term) instead of ending the
        // process.
        MessageLog::Instance()->Write(korvo::Format("\n\ntoo few points in face %d ", m_ID));
        return 0;
    }
    // Needs no turning: the direction already runs from the edge's midpoint to points of the face.
    // An empty slab gives the zero vector.
    normal = GetNeighbourhoodDirection(m, slab);
    return 1;
}

Vector3 CSFace3DPE::GetNeighbourhoodDirection(const Vector3& p, const std::vector<Vector3>& points)
{
    const int n = static_cast<int>(points.size());
    if (n == 0) return Vector3();
    // Nearest first; equal distances keep the list order.
    std::vector<std::pair<double, int>> byDistance(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) byDistance[i] = {(points[i] - p).Length(), i};
    std::stable_sort(byDistance.begin(), byDistance.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int> order(static_cast<std::size_t>(n));
    std::vector<double> distance(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        distance[i] = byDistance[i].first;
        order[i] = byDistance[i].second;
    }
    const EngineUtil util;
    Vector3 d;
    std::vector<double> nearest;
    // With one or two points all of them are used and the loop ends after one pass.
    int k = std::min(3, n);
    for (;;) {
        Vector3 sum;
        nearest.assign(distance.begin(), distance.begin() + k);
        for (int i = 0; i < k; ++i) sum += points[order[i]];
        d = sum / static_cast<double>(k) - p;
        double mean = 0.0, sd = 0.0;
        util.MeanStdDev(nearest, mean, sd);
        ++k;
        // Tested after d is set, so the point that lifts the deviation to 0.25 still counts. For
        // distances 1.0, 1.1, 1.2, 3.0 and 3.5 the first three stay below it, the fourth exceeds
        // it, and d is the mean of four; the fifth is not reached.
        if (k > n || sd >= 0.25) break;
    }
    return d.Length() > 1e-8 ? d / d.Length() : Vector3();
}

int CSFace3DPE::GetEdgeNormal(int edgeId, Vector3& normal, int method)
{
    normal = Vector3();
    CSEdgePartial3DA* edge = FindPartialEdge(edgeId);
    if (!edge || !edge->GetBSpline()) {
        MessageLog::Instance()->Write(korvo::Format(
            "Face %d: edge %d is not a partial 3D edge with a fitted curve; it has no normal in the face\n", m_ID,
            edgeId));
        return 0;
    }
    EnsurePointClouds();
    if (method == 0) {
        if (GetEdgeNormalByTangents(*edge, normal) == 0) return 0;
    } else if (method == 7) {
        // The result is not checked: without enough own points the zero normal is still recorded
        // for the edge.
        GetEdgeNormalBySlab(*edge, normal);
    } else if (method == 8) {
        GetEdgeNormalBySphere(*edge, normal);
    }
    const Vector3 m = edge->GetBSpline()->GetPosition(0.5);
    m_EdgeNormals.emplace_back(m, normal);
    edge->m_EdgeNormals.push_back(normal);
    return 1;
}

int CSFace3DPE::AssembleAreaVectors()
{
    if (m_Edges.size() < 2) return 0;
    for (int id : m_Edges) {
        Vector3 normal;
        GetEdgeNormal(id, normal, 7);
        const CSEdge* edge = m_pOwner ? m_pOwner->FindEdge(id) : nullptr;
        const double length = edge ? edge->GetLength() : 0.0;
        // An edge that is not found has a zero normal and zero length but still adds its triplets,
        // which keeps the number in step with GetNumTriplets. A normal (0, 0.6, 0.8) on an edge of
        // length 2 gives (0, 1.2, 1.6).
        AddNodeTriplets(id, normal * length);
    }
    return 1;
}

void CSFace3DPE::Write(std::ostream& out)
{
    out << std::fixed << std::setprecision(3);
    out.width(0);
    out << m_ID << '\t' << FaceRegistry::Word(m_FaceType) << '\t' << m_Cell1 << '\t' << m_Cell2 << '\n';
    out << "\tEdges";
    for (int e : m_Edges) out << '\t' << e;
    out << '\n';
    std::vector<Vector3> points;
    // Only own points are written; the edges' points are gathered from the edges again when the
    // clouds are rebuilt.
    m_pOwnPoints->GetPoints(points);
    WritePartialPointList(out, points);
}

bool CSFace3DPE::Read(ModelFileInput& in, int id, std::string& token)
{
    m_ID = id;
    EnsurePointClouds();
    {
        LineScanner line(in.RestOfLine(), in, in.LineNumber());
        line.ReadInt(m_Cell1, "the first cell id");
        line.ReadInt(m_Cell2, "the second cell id");
    }
    in.NextWord(token);
    // Both parts are optional but their order is fixed: an "Edges" word after the points is left
    // in the token for the caller.
    if (token == "Edges") {
        LineScanner edges(in.RestOfLine(), in, in.LineNumber());
        int e = 0;
        while (edges.OptInt(e, "an edge id")) m_Edges.push_back(e);
        in.NextWord(token);
    }
    if (token == "Points") {
        std::vector<Vector3> points;
        if (!ReadPartialPointList(in, points)) return false;
        if (!points.empty()) m_pOwnPoints->AddPoints(points);
        in.NextWord(token);
    }
    SettlePointClouds();
    return !in.Failed();
}

void CSFace3DPE::SettlePointClouds()
{
    // The same end state as adding the own points one by one (each addition rebuilds the
    // clouds and clears the flag once enough points are there), with one refit.
    RebuildPointClouds();
    // Without own points the flag is not cleared here, even when the edges alone supply enough
    // points, since AddPoint would never have run.
    if (m_pOwnPoints->GetNumPoints() > 0 && m_pAllPoints->GetNumPoints() >= m_RequiredPoints) m_NeedsPoints = false;
}
