/*
 * Supplies the segment geometry for the step bisection in ContactOf. Touch is evaluated at each
 * trial fraction, then FindClosestNode picks the touching node at the final one, both on segments
 * built by MakeSegment. They work on positions passed in, so a fraction can be tried without
 * moving the model.
 */
#include "engine/boundary/ContactLine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "platform/geometry/Intersection2.h"
#include "platform/geometry/PointDistance.h"

ContactLine::ContactLine() { m_Type = 0; }

bool ContactLine::Read(ModelFileInput& in, int id, std::string& token)
{
    return ReadRecord(in, id, token, 2, "a Line");
}

void ContactLine::Write(std::ostream& out) { WriteRecord(out, "Line"); }

Segment2 ContactLine::MakeSegment(const Vector2& p0, const Vector2& p1)
{
    const Vector2 d = p0 - p1;
    const double length = d.Length();
    if (length == 0.0) return {(p0 + p1) * 0.5, Vector2(DBL_MAX, DBL_MAX), 0.0};
    return {(p0 + p1) * 0.5, d / length, length * 0.5};
}

bool ContactLine::Touch(const Positions& a, const Positions& b)
{
    return TestSegments(MakeSegment(a[0], a[1]), MakeSegment(b[0], b[1]));
}

bool ContactLine::FindClosestNode(const ContactLine& other, const Positions& a, const Positions& b,
                                  double tolerance, int& nodeOut, int& contactOut) const
{
    const Segment2 mine = MakeSegment(a[0], a[1]);
    const Segment2 theirs = MakeSegment(b[0], b[1]);
    const double l1 = (a[0] - a[1]).Length(), l2 = (b[0] - b[1]).Length();
    // Lengths 2 and 3 with a tolerance of 1e-6 give a limit of 0.003.
    double limit = l2 * l1 * 5.0 * tolerance * 100.0;
    const double tie = TieOfSize(std::max(l1, l2));
    const bool theirsNear = TakeNearerNodes(
        b, other.m_NodeIDs, m_ID, [&](const Vector2& p) { return DistancePointSegment(p, mine).Distance; }, tie,
        false, limit, nodeOut, contactOut);
    // Continues from the limit the first pass lowered; theirsNear brings in the tie, so an own
    // node at practically the same distance does not displace the node already taken.
    const bool mineNear = TakeNearerNodes(
        a, m_NodeIDs, other.m_ID, [&](const Vector2& p) { return DistancePointSegment(p, theirs).Distance; }, tie,
        theirsNear, limit, nodeOut, contactOut);
    return theirsNear || mineNear;
}

bool ContactLine::CheckNodeProjection(int nodeId) const
{
    Positions p;
    double xyz[3];
    if (!GetNodePositions(p) || !NodePosition(nodeId, xyz)) return true;
    const Segment2 s = MakeSegment(p[0], p[1]);
    // Leaves before the DBL_MAX direction of a zero-length segment reaches the dot product.
    if (!(s.Extent > 0.0)) return true;
    const Vector2 node(xyz[0], xyz[1]);
    return std::fabs((node - s.Center).Dot(s.Direction)) >= s.Extent;
}
