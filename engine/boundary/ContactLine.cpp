#include "engine/boundary/ContactLine.h"

#include <cfloat>
#include <cmath>

#include "engine/model/MessageLog.h"
#include "platform/geometry/Intersection2.h"
#include "platform/geometry/PointDistance.h"

namespace {

ContactLine::Positions AtFraction(const ContactLine::Positions& p, const ContactLine::Positions& d, double f)
{
    return {p[0] - d[0] * (1.0 - f), p[1] - d[1] * (1.0 - f)};
}

}  // namespace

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

bool ContactLine::GetNodePositions(Positions& out) const
{
    if (m_NodeIDs.size() != 2) return false;
    for (int i = 0; i < 2; ++i) {
        double xyz[3];
        if (!NodePosition(m_NodeIDs[static_cast<std::size_t>(i)], xyz)) return false;
        out[static_cast<std::size_t>(i)] = {xyz[0], xyz[1]};
    }
    return true;
}

bool ContactLine::GetNodeIncrements(Positions& out) const
{
    if (m_NodeIDs.size() != 2) return false;
    for (int i = 0; i < 2; ++i) {
        double d[3];
        NodeIncrement(m_NodeIDs[static_cast<std::size_t>(i)], d);
        out[static_cast<std::size_t>(i)] = {d[0], d[1]};
    }
    return true;
}

bool ContactLine::IntersectsContact(const Contact& other) const
{
    const auto* line = dynamic_cast<const ContactLine*>(&other);
    if (!line) {
        MessageLog::Instance()->Write("Undefined Contact\n");
        return false;
    }
    Positions a, b;
    if (!GetNodePositions(a) || !line->GetNodePositions(b)) return false;
    return TestSegments(MakeSegment(a[0], a[1]), MakeSegment(b[0], b[1]));
}

void ContactLine::GoodFractionRecursive(const Positions& p1, const Positions& d1, const Positions& p2,
                                        const Positions& d2, double tolerance, double& low, double& high,
                                        int& counter, int maximum) const
{
    BisectContactFraction(
        [&](double f) {
            const Positions a = AtFraction(p1, d1, f), b = AtFraction(p2, d2, f);
            return TestSegments(MakeSegment(a[0], a[1]), MakeSegment(b[0], b[1]));
        },
        tolerance, low, high, counter, maximum);
}

bool ContactLine::FindClosestNode(const ContactLine& other, const Positions& a, const Positions& b,
                                  double tolerance, int& nodeOut, int& contactOut) const
{
    const Segment2 mine = MakeSegment(a[0], a[1]);
    const Segment2 theirs = MakeSegment(b[0], b[1]);
    const double l1 = (a[0] - a[1]).Length(), l2 = (b[0] - b[1]).Length();
    double limit = l2 * l1 * 5.0 * tolerance * 100.0;
    bool found = false;
    for (std::size_t i = 0; i < 2; ++i) {
        const double d = DistancePointSegment(b[i], mine).Distance;
        if (d < limit) {
            limit = d;
            nodeOut = other.m_NodeIDs[i];
            contactOut = m_ID;
            found = true;
        }
    }
    for (std::size_t j = 0; j < 2; ++j) {
        const double d = DistancePointSegment(a[j], theirs).Distance;
        if (d < limit) {
            limit = d;
            nodeOut = m_NodeIDs[j];
            contactOut = other.m_ID;
            found = true;
        }
    }
    return found;
}

double ContactLine::GetGoodFraction(const Contact& other, double tolerance, int& nodeOut, int& contactOut) const
{
    if (!IntersectsContact(other)) return 1.0;
    const auto& line = static_cast<const ContactLine&>(other);
    Positions p1, d1, p2, d2;
    if (!GetNodePositions(p1) || !line.GetNodePositions(p2)) return 1.0;
    GetNodeIncrements(d1);
    line.GetNodeIncrements(d2);
    double low = 0.0, high = 1.0;
    int counter = 0;
    GoodFractionRecursive(p1, d1, p2, d2, tolerance, low, high, counter, 1000);
    const double f = (low + high) * 0.5;
    int node = 0, contact = 0;
    if (!FindClosestNode(line, AtFraction(p1, d1, f), AtFraction(p2, d2, f), tolerance, node, contact)) return 1.0;
    nodeOut = node;
    contactOut = contact;
    return f;
}

bool ContactLine::CheckNodeProjection(int nodeId) const
{
    Positions p;
    double xyz[3];
    if (!GetNodePositions(p) || !NodePosition(nodeId, xyz)) return true;
    const Segment2 s = MakeSegment(p[0], p[1]);
    if (!(s.Extent > 0.0)) return true;
    const Vector2 node(xyz[0], xyz[1]);
    return std::fabs((node - s.Center).Dot(s.Direction)) >= s.Extent;
}
