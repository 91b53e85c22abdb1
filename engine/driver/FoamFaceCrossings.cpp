#include "engine/driver/FoamFaceCrossings.h"

#include <algorithm>
#include <array>
#include <set>

#include "engine/elements/ElementRegistry.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/Node.h"
#include "platform/Vector3.h"

namespace {

struct FanTriangle {
    int face = 0;
    std::array<int, 3> nodes{};
    std::array<Vector3, 3> at;
    Vector3 low, high;   // the box around it
};

// How far inside a triangle, and how far off its plane, a crossing must lie, as a part of the
// longest side of the two triangles: faces lie flat to within rounding, and in a flat face
// rounding alone decides on which side of a triangle a corner of its neighbour lies.
constexpr double kCrossingMargin = 1e-9;

// Whether the segment p-q passes through the inside of the triangle a, b, c, by more than
// `margin` (a length): its ends lie on either side of the triangle's plane, and the point
// where it meets the plane lies inside each of the triangle's sides.
bool SegmentPiercesTriangle(const Vector3& p, const Vector3& q, const Vector3& a, const Vector3& b, const Vector3& c,
                            double margin)
{
    const Vector3 n = (b - a).Cross(c - a);
    const double twiceArea = n.Length();
    if (!(twiceArea > 0.0)) return false;
    const double dp = n.Dot(p - a) / twiceArea, dq = n.Dot(q - a) / twiceArea;
    if (!((dp > margin && dq < -margin) || (dp < -margin && dq > margin))) return false;
    const Vector3 x = p + (q - p) * (dp / (dp - dq));
    // The distance of the point inside each side (the triangle's height over that side times
    // the point's area coordinate).
    const Vector3 corners[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        const Vector3& s = corners[(k + 1) % 3];
        const Vector3& t = corners[(k + 2) % 3];
        const double side = (t - s).Length();
        if (!(side > 0.0)) return false;
        if (!(n.Dot((t - s).Cross(x - s)) / twiceArea / side > margin)) return false;
    }
    return true;
}

bool BoxesMeet(const FanTriangle& s, const FanTriangle& t)
{
    return !(t.low.x > s.high.x || s.low.x > t.high.x || t.low.y > s.high.y || s.low.y > t.high.y ||
             t.low.z > s.high.z || s.low.z > t.high.z);
}

// Two triangles that share no side cross when a side of one that does not run through a
// shared corner pierces the other (two triangles meeting at one corner can cross only so).
bool TrianglesCross(const FanTriangle& s, const FanTriangle& t)
{
    int shared = 0;
    for (int a : s.nodes) shared += std::count(t.nodes.begin(), t.nodes.end(), a) > 0 ? 1 : 0;
    if (shared >= 2) return false;
    double longest = 0.0;
    for (const auto* one : {&s, &t})
        for (int k = 0; k < 3; ++k) longest = std::max(longest, (one->at[(k + 1) % 3] - one->at[k]).Length());
    const double margin = kCrossingMargin * longest;
    for (const auto* pair : {&s, &t}) {
        const FanTriangle& one = *pair;
        const FanTriangle& other = pair == &s ? t : s;
        for (int k = 0; k < 3; ++k) {
            const int a = one.nodes[k], b = one.nodes[(k + 1) % 3];
            const bool throughShared = std::count(other.nodes.begin(), other.nodes.end(), a) > 0 ||
                                       std::count(other.nodes.begin(), other.nodes.end(), b) > 0;
            if (throughShared) continue;
            if (SegmentPiercesTriangle(one.at[k], one.at[(k + 1) % 3], other.at[0], other.at[1], other.at[2], margin))
                return true;
        }
    }
    return false;
}

bool IsFoamCell(const CMekonData& model, int id)
{
    if (id < 0 || id >= CSFace3DA::kNoCell) return false;
    const Element* element = model.FindElement(id);
    return element && IsOfType<Cell3D>(element);
}

}  // namespace

std::vector<std::pair<int, int>> CrossingFoamFaces(const CMekonData& model)
{
    std::vector<FanTriangle> triangles;
    std::vector<int> corners;
    for (const auto& [id, base] : model.m_Faces) {
        const auto* face = dynamic_cast<const CSFace3DA*>(base.get());
        if (!face || !(IsFoamCell(model, face->m_Cell1) || IsFoamCell(model, face->m_Cell2))) continue;
        const Node* centre = model.FindNode(face->m_CentrenodeID);
        if (!centre) continue;
        face->GetNodeIDs(corners);
        const std::size_t n = corners.size();
        for (std::size_t k = 0; k < n; ++k) {
            const Node* a = model.FindNode(corners[k]);
            const Node* b = model.FindNode(corners[(k + 1) % n]);
            if (!a || !b || a == b) continue;
            FanTriangle t;
            t.face = id;
            t.nodes = {corners[k], corners[(k + 1) % n], face->m_CentrenodeID};
            t.at = {a->GetXYZ(), b->GetXYZ(), centre->GetXYZ()};
            t.low = t.high = t.at[0];
            for (const Vector3& p : t.at) {
                t.low = Vector3(std::min(t.low.x, p.x), std::min(t.low.y, p.y), std::min(t.low.z, p.z));
                t.high = Vector3(std::max(t.high.x, p.x), std::max(t.high.y, p.y), std::max(t.high.z, p.z));
            }
            triangles.push_back(t);
        }
    }
    // Sweep along x: only triangles whose boxes overlap are compared.
    std::sort(triangles.begin(), triangles.end(),
              [](const FanTriangle& s, const FanTriangle& t) { return s.low.x < t.low.x; });
    std::set<std::pair<int, int>> crossing;
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const FanTriangle& s = triangles[i];
        for (std::size_t j = i + 1; j < triangles.size() && triangles[j].low.x <= s.high.x; ++j) {
            const FanTriangle& t = triangles[j];
            const std::pair<int, int> faces(std::min(s.face, t.face), std::max(s.face, t.face));
            if (crossing.count(faces) || !BoxesMeet(s, t) || !TrianglesCross(s, t)) continue;
            crossing.insert(faces);
        }
    }
    return {crossing.begin(), crossing.end()};
}
