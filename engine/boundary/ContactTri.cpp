/*
 * Supplies the triangle geometry for the step bisection in ContactOf: Touch decides whether two
 * triangles meet at a trial fraction, and FindClosestNode picks the touching node at the final
 * one. CheckNodeProjection stands apart from that search and reads current positions from the
 * model.
 */
#include "engine/boundary/ContactTri.h"

#include "foundation/AreaCoord3D.h"
#include "platform/geometry/Intersection3.h"
#include "platform/geometry/PointDistance.h"
#include "platform/matrixT.h"

#include <algorithm>

namespace {

Triangle3 MakeTriangle(const ContactTri::Positions& p) { return {p[0], p[1], p[2]}; }

// |e1 x e2| x tolerance x 100: twice the triangle's area, scaled.
double NodeLimit(const ContactTri::Positions& p, double tolerance)
{
    // Legs of 2 and 3 at a right angle give a cross product of length 6, so a tolerance of 1e-6
    // makes the limit 6e-4.
    return (p[1] - p[0]).Cross(p[2] - p[0]).Length() * tolerance * 100.0;
}

double LongestSide(const ContactTri::Positions& p)
{
    return std::max({(p[1] - p[0]).Length(), (p[2] - p[1]).Length(), (p[0] - p[2]).Length()});
}

}  // namespace

ContactTri::ContactTri() { m_Type = 1; }

bool ContactTri::Read(ModelFileInput& in, int id, std::string& token)
{
    return ReadRecord(in, id, token, 3, "a Tri");
}

void ContactTri::Write(std::ostream& out) { WriteRecord(out, "Tri"); }

bool ContactTri::Touch(const Positions& a, const Positions& b)
{
    return TestTriangles(MakeTriangle(a), MakeTriangle(b));
}

bool ContactTri::FindClosestNode(const ContactTri& other, const Positions& a, const Positions& b, double tolerance,
                                 int& nodeOut, int& contactOut) const
{
    const Triangle3 mine = MakeTriangle(a), theirs = MakeTriangle(b);
    double limit = NodeLimit(a, tolerance);
    const bool theirsNear = TakeNearerNodes(
        b, other.m_NodeIDs, m_ID, [&](const Vector3& p) { return DistancePointTriangle(p, mine).Distance; },
        TieOfSize(LongestSide(a)), false, limit, nodeOut, contactOut);
    // The limit and the tie both follow the triangle being measured against, so they are taken
    // afresh from b, and `false` lets the first node under the new limit be taken without a tie.
    limit = NodeLimit(b, tolerance);
    const bool mineNear = TakeNearerNodes(
        a, m_NodeIDs, other.m_ID, [&](const Vector3& p) { return DistancePointTriangle(p, theirs).Distance; },
        TieOfSize(LongestSide(b)), false, limit, nodeOut, contactOut);
    return theirsNear || mineNear;
}

bool ContactTri::CheckNodeProjection(int nodeId) const
{
    Positions p;
    double xyz[3];
    if (!GetNodePositions(p) || !NodePosition(nodeId, xyz)) return true;
    Vector3 point(xyz[0], xyz[1], xyz[2]);
    // The coordinates are computed for the projected point, so height above the plane plays no
    // part in the answer.
    AreaCoord3D::ProjectPoint(point, p[0], p[1], p[2]);
    double s = -1.0, t = -1.0;
    try {
        AreaCoord3D::ComputeCoordinates(point, p[0], p[1], p[2], s, t);
    } catch (const matrix_error&) {
        return true;   // a triangle of zero area: nothing projects inside it
    }
    return !AreaCoord3D::IsInside(s, t, 1e-4);
}
