#include "engine/boundary/ContactTri.h"

#include "engine/model/MessageLog.h"
#include "foundation/AreaCoord3D.h"
#include "platform/geometry/Intersection3.h"
#include "platform/geometry/PointDistance.h"
#include "platform/matrixT.h"

namespace {

ContactTri::Positions AtFraction(const ContactTri::Positions& p, const ContactTri::Positions& d, double f)
{
    return {p[0] - d[0] * (1.0 - f), p[1] - d[1] * (1.0 - f), p[2] - d[2] * (1.0 - f)};
}

Triangle3 MakeTriangle(const ContactTri::Positions& p) { return {p[0], p[1], p[2]}; }

// |e1 x e2| x tolerance x 100: twice the triangle's area, scaled.
double NodeLimit(const ContactTri::Positions& p, double tolerance)
{
    return (p[1] - p[0]).Cross(p[2] - p[0]).Length() * tolerance * 100.0;
}

}  // namespace

ContactTri::ContactTri() { m_Type = 1; }

bool ContactTri::Read(ModelFileInput& in, int id, std::string& token)
{
    return ReadRecord(in, id, token, 3, "a Tri");
}

void ContactTri::Write(std::ostream& out) { WriteRecord(out, "Tri"); }

bool ContactTri::GetNodePositions(Positions& out) const
{
    if (m_NodeIDs.size() != 3) return false;
    for (std::size_t i = 0; i < 3; ++i) {
        double xyz[3];
        if (!NodePosition(m_NodeIDs[i], xyz)) return false;
        out[i] = {xyz[0], xyz[1], xyz[2]};
    }
    return true;
}

bool ContactTri::GetNodeIncrements(Positions& out) const
{
    if (m_NodeIDs.size() != 3) return false;
    for (std::size_t i = 0; i < 3; ++i) {
        double d[3];
        NodeIncrement(m_NodeIDs[i], d);
        out[i] = {d[0], d[1], d[2]};
    }
    return true;
}

bool ContactTri::IntersectsContact(const Contact& other) const
{
    const auto* tri = dynamic_cast<const ContactTri*>(&other);
    if (!tri) {
        MessageLog::Instance()->Write("Undefined Contact\n");
        return false;
    }
    Positions a, b;
    if (!GetNodePositions(a) || !tri->GetNodePositions(b)) return false;
    return TestTriangles(MakeTriangle(a), MakeTriangle(b));
}

void ContactTri::GoodFractionRecursive(const Positions& p1, const Positions& d1, const Positions& p2,
                                       const Positions& d2, double tolerance, double& low, double& high,
                                       int& counter, int maximum) const
{
    BisectContactFraction(
        [&](double f) { return TestTriangles(MakeTriangle(AtFraction(p1, d1, f)), MakeTriangle(AtFraction(p2, d2, f))); },
        tolerance, low, high, counter, maximum);
}

bool ContactTri::FindClosestNode(const ContactTri& other, const Positions& a, const Positions& b, double tolerance,
                                 int& nodeOut, int& contactOut) const
{
    const Triangle3 mine = MakeTriangle(a), theirs = MakeTriangle(b);
    bool found = false;
    double limit = NodeLimit(a, tolerance);
    for (std::size_t i = 0; i < 3; ++i) {
        const double d = DistancePointTriangle(b[i], mine).Distance;
        if (d < limit) {
            limit = d;
            nodeOut = other.m_NodeIDs[i];
            contactOut = m_ID;
            found = true;
        }
    }
    limit = NodeLimit(b, tolerance);
    for (std::size_t j = 0; j < 3; ++j) {
        const double d = DistancePointTriangle(a[j], theirs).Distance;
        if (d < limit) {
            limit = d;
            nodeOut = m_NodeIDs[j];
            contactOut = other.m_ID;
            found = true;
        }
    }
    return found;
}

double ContactTri::GetGoodFraction(const Contact& other, double tolerance, int& nodeOut, int& contactOut) const
{
    if (!IntersectsContact(other)) return 1.0;
    const auto& tri = static_cast<const ContactTri&>(other);
    Positions p1, d1, p2, d2;
    if (!GetNodePositions(p1) || !tri.GetNodePositions(p2)) return 1.0;
    GetNodeIncrements(d1);
    tri.GetNodeIncrements(d2);
    double low = 0.0, high = 1.0;
    int counter = 0;
    GoodFractionRecursive(p1, d1, p2, d2, tolerance, low, high, counter, 1000);
    const double f = (low + high) * 0.5;
    int node = 0, contact = 0;
    if (!FindClosestNode(tri, AtFraction(p1, d1, f), AtFraction(p2, d2, f), tolerance, node, contact)) return 1.0;
    nodeOut = node;
    contactOut = contact;
    return f;
}

bool ContactTri::CheckNodeProjection(int nodeId) const
{
    Positions p;
    double xyz[3];
    if (!GetNodePositions(p) || !NodePosition(nodeId, xyz)) return true;
    Vector3 point(xyz[0], xyz[1], xyz[2]);
    AreaCoord3D::ProjectPoint(point, p[0], p[1], p[2]);
    double s = -1.0, t = -1.0;
    try {
        AreaCoord3D::ComputeCoordinates(point, p[0], p[1], p[2], s, t);
    } catch (const matrix_error&) {
        return true;   // a triangle of zero area: nothing projects inside it
    }
    return !AreaCoord3D::IsInside(s, t, 1e-4);
}
