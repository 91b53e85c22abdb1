/*
 * Builds, edits and measures a mesh whose edges and polygons name their points by id. Geometry
 * code resolves those ids first and leaves out, or reports, the ones the mesh lacks. Points and
 * edges are kept in id order, so the largest key plus one is the next free id, while polygons sit
 * in a sequence and are mostly addressed by position. Centres, areas and the point-to-polygon
 * index are stored results: moving points or editing polygons here does not refresh them, so they
 * must be calculated again afterwards. AdjustAreasToArea0 works toward area0, which
 * SetPolygonReferenceAreas fills from the current shape.
 */
#include "digitizing/objectdata.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "platform/Profile.h"
#include "platform/Prompts.h"

namespace {

// An unordered pair of point ids, the key of an edge whatever its direction.
std::uint64_t EdgeKey(int a, int b) {
    // Sorting first makes (7, 3) and (3, 7) the same key, 3 in the upper half and 7 in the lower.
    // The unsigned type keeps a negative id's sign bits out of the other half.
    const auto lo = static_cast<std::uint32_t>(std::min(a, b));
    const auto hi = static_cast<std::uint32_t>(std::max(a, b));
    return (static_cast<std::uint64_t>(lo) << 32) | hi;
}

// x truncated toward zero, as a double (no overflow for any float).
double Trunc(double v) { return std::trunc(v); }

// The centre of a polygon from its points: the truncated mean of their positions.
void CentreOf(const std::vector<const ZPoint*>& pts, ZPoly& poly) {
    double sx = 0.0, sy = 0.0;
    for (const ZPoint* p : pts) {
        sx += p->x;
        sy += p->y;
    }
    // With no points left the centre becomes (0, 0) instead of a division by zero.
    const int n = static_cast<int>(pts.size());
    poly.centreX = n ? static_cast<int>(Trunc(sx / n)) : 0;
    poly.centreY = n ? static_cast<int>(Trunc(sy / n)) : 0;
}

// The area of the polygon through the points in their order (shoelace).
double AreaOf(const std::vector<const ZPoint*>& pts) {
    const size_t n = pts.size();
    // The square (0, 0), (10, 0), (10, 10), (0, 10) sums to 0 + 100 + 100 + 0 = 200, so its area
    // is 100. The absolute value at the end makes the winding direction irrelevant, and fewer than
    // three points give 0.
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const ZPoint& a = *pts[i];
        const ZPoint& b = *pts[(i + 1) % n];
        sum += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return std::fabs(sum / 2.0);
}

}  // namespace

// --- shared helpers -----------------------------------------------------------------

const MeshViewSettings& objectdata::View() const {
    // One shared set of defaults serves the meshes that have no settings attached.
    static const MeshViewSettings defaults;
    return m_displaySettings ? *m_displaySettings : defaults;
}

korvo::Prompts& objectdata::Prompter() const { return m_prompts ? *m_prompts : korvo::AppPrompts(); }

void objectdata::ReportInconsistent(const char* operation, const std::string& detail) const {
    if (m_quietInconsistencies) return;
    Prompter().Message(std::string("Inconsistant Mesh ") + operation + (detail.empty() ? "" : ": " + detail) + "\n",
                       korvo::PromptButtons::Ok, korvo::PromptIcon::Warning);
}

void objectdata::ReportInconsistentOnce(const char* operation) const {
    // The point, edge and triplet counts stand in for the state of the mesh: the same operation
    // stays silent until one of them changes. Only the latest operation is remembered, so two that
    // alternate are both reported again.
    const size_t stamp[3] = {m_points.size(), m_edges.size(), m_triplets.size()};
    if (m_quietOperation == operation && std::equal(stamp, stamp + 3, m_quietStamp)) return;
    m_quietOperation = operation;
    std::copy(stamp, stamp + 3, m_quietStamp);
    ReportInconsistent(operation);
}

// The pointer refers into the map itself, so it must not be used after that point is erased.
const ZPoint* objectdata::FindPoint(int id) const {
    const auto it = m_points.find(id);
    return it == m_points.end() ? nullptr : &it->second;
}

ZPoint* objectdata::FindPoint(int id) {
    const auto it = m_points.find(id);
    return it == m_points.end() ? nullptr : &it->second;
}

// --- container ----------------------------------------------------------------------

void objectdata::AddAllPolygonEdges() {
    // One pass with a set of the joined point pairs: the same edges, in the same order
    // and with the same ids, as adding each side with AddEdge, without its scan of every
    // edge per side.
    std::unordered_set<std::uint64_t> joined;
    joined.reserve(m_edges.size() * 2 + 16);
    for (const auto& [id, e] : m_edges) joined.insert(EdgeKey(e.first, e.second));
    // Read once and counted up locally. New ids therefore exceed every key in m_edges, which is
    // what makes the hint at the end of the map right.
    int nextId = GetNextEdgeID();
    for (const ZPoly& poly : m_polygons) {
        const size_t n = poly.pointIds.size();
        for (size_t i = 0; i < n; ++i) {
            const int a = poly.pointIds[i], b = poly.pointIds[(i + 1) % n];
            // No edge to a point the mesh does not have (a polygon read from an inconsistent
            // file): it could be neither drawn nor picked, and a save would spread it.
            if (!PointExists(a) || !PointExists(b)) continue;
            // The insert fails if the pair is already joined, so a side shared by two polygons
            // gets a single edge even when they run along it in opposite directions.
            if (!joined.insert(EdgeKey(a, b)).second) continue;
            ZEdge e;
            e.id = nextId++;
            e.first = a;
            e.second = b;
            m_edges.emplace_hint(m_edges.end(), e.id, e);
        }
    }
}

// Takes a position, not an id. Polygons behind it move down by one, so positions kept elsewhere,
// such as those in m_pointPolygons, no longer match until they are rebuilt.
void objectdata::DeletePolygon(unsigned index) {
    if (index < m_polygons.size()) m_polygons.erase(m_polygons.begin() + index);
}

int objectdata::DeletePolygonsWithMissingPoints() {
    const auto missing = [this](const ZPoly& poly) {
        return std::any_of(poly.pointIds.begin(), poly.pointIds.end(),
                           [this](int id) { return m_points.count(id) == 0; });
    };
    m_polygons.erase(std::remove_if(m_polygons.begin(), m_polygons.end(), missing), m_polygons.end());
    // The result is the number of polygons left, not the number removed.
    return static_cast<int>(m_polygons.size());
}

// --- geometry and consistency ------------------------------------------------------

void objectdata::CentrePolygon(ZPoly& poly, const char* operation) {
    // A missing point is reported and the centre becomes the mean of those that remain.
    std::vector<const ZPoint*> pts;
    pts.reserve(poly.pointIds.size());
    for (int id : poly.pointIds) {
        const ZPoint* p = FindPoint(id);
        if (p) pts.push_back(p);
        else ReportInconsistent(operation, "polygon " + std::to_string(poly.id) + " names point " + std::to_string(id) +
                                               ", which the mesh does not have");
    }
    CentreOf(pts, poly);
}

void objectdata::CalculatePolyCenters() {
    for (ZPoly& poly : m_polygons) CentrePolygon(poly, "CalculatePolyCenters");
}

void objectdata::CalculatePolyCenter(int index) {
    if (index < 0 || static_cast<size_t>(index) >= m_polygons.size()) return;
    CentrePolygon(m_polygons[static_cast<size_t>(index)], "CalculatePolyCenter");
}

// Only returns the area; CalculatePolyAreas is what stores it in the polygon. A bad index gives 0.
double objectdata::CalculatePolyArea(int index) {
    if (index < 0 || static_cast<size_t>(index) >= m_polygons.size()) return 0.0;
    const ZPoly& poly = m_polygons[static_cast<size_t>(index)];
    // The points that exist, in polygon order; a missing one is reported and left out.
    std::vector<const ZPoint*> pts;
    pts.reserve(poly.pointIds.size());
    for (int id : poly.pointIds) {
        const ZPoint* p = FindPoint(id);
        if (p) pts.push_back(p);
        else ReportInconsistent("CalculatePolyArea");
    }
    return AreaOf(pts);
}

void objectdata::CalculatePolyAreas() {
    for (size_t i = 0; i < m_polygons.size(); ++i) m_polygons[i].area = CalculatePolyArea(static_cast<int>(i));
}

void objectdata::CalculatePolyCentersAndAreas() {
    // Point look-ups through a table by id while the ids are dense (the usual case), else
    // through the map.
    std::vector<const ZPoint*> byId;
    long long lowId = 0;
    if (!m_points.empty()) {
        lowId = m_points.begin()->first;
        // Worked out in long long because the span between a very low and a very high id can
        // exceed an int.
        const long long range = static_cast<long long>(m_points.rbegin()->first) - lowId + 1;
        // Caps the table at about four slots per point: 100 points allow an id range up to 464.
        // Wider ranges leave byId empty, and the look-ups then use the map.
        if (range <= 4LL * static_cast<long long>(m_points.size()) + 64) {
            byId.assign(static_cast<size_t>(range), nullptr);
            for (const auto& [id, p] : m_points) byId[static_cast<size_t>(id - lowId)] = &p;
        }
    }
    const auto find = [&](int id) -> const ZPoint* {
        if (byId.empty()) return FindPoint(id);
        const long long k = id - lowId;
        // A polygon can name an id outside the range of the table, which must read as missing and
        // not index past it.
        return k >= 0 && k < static_cast<long long>(byId.size()) ? byId[static_cast<size_t>(k)] : nullptr;
    };
    std::vector<const ZPoint*> pts;
    for (ZPoly& poly : m_polygons) {
        pts.clear();
        for (int id : poly.pointIds) {
            const ZPoint* p = find(id);
            // The two passes start again from the first polygon, so results already written by
            // this loop are simply replaced.
            if (!p) {
                // A missing point: the two passes, with their reports in their order.
                CalculatePolyCenters();
                CalculatePolyAreas();
                return;
            }
            pts.push_back(p);
        }
        CentreOf(pts, poly);
        poly.area = AreaOf(pts);
    }
}

// Makes the present shape the reference. The areas are recalculated first so that area0 does not
// take over stale values.
void objectdata::SetPolygonReferenceAreas() {
    CalculatePolyAreas();
    for (ZPoly& poly : m_polygons) poly.area0 = poly.area;
}

MeshRect objectdata::GetPolyBoundingRect(int index) {
    MeshRect r;
    if (index < 0 || static_cast<size_t>(index) >= m_polygons.size()) return r;
    // Marks whether a point has been found yet. The first one sets all four bounds, so the zeros
    // they start with never count as a position. With no point found, the default rectangle is
    // returned.
    bool any = false;
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int id : m_polygons[static_cast<size_t>(index)].pointIds) {
        const ZPoint* p = FindPoint(id);
        if (!p) {
            ReportInconsistent("GetPolyBoundingRect");
            continue;
        }
        if (!any) {
            minX = maxX = p->x;
            minY = maxY = p->y;
            any = true;
        } else {
            minX = std::min(minX, p->x);
            maxX = std::max(maxX, p->x);
            minY = std::min(minY, p->y);
            maxY = std::max(maxY, p->y);
        }
    }
    if (any) {
        r.left = static_cast<int>(Trunc(minX));
        r.top = static_cast<int>(Trunc(minY));
        r.right = static_cast<int>(Trunc(maxX));
        r.bottom = static_cast<int>(Trunc(maxY));
    }
    return r;
}

// Slides the basal points of each four-point polygon along its lateral sides until the cut
// encloses about area0. All polygons are measured before anything moves, so the result for one
// does not depend on shifts already made for its neighbour.
void objectdata::AdjustAreasToArea0() {
    std::map<int, Vector2> moves;   // basal point id -> displacement
    const auto record = [&moves](int id, const Vector2& d) {
        auto [it, fresh] = moves.emplace(id, d);
        // A basal point shared by two polygons gets the mean of both displacements: 2 and 4 along
        // the same direction give 3.
        if (!fresh) it->second = (it->second + d) * 0.5;
    };
    const auto position = [](const ZPoint& p) { return Vector2(p.x, p.y); };

    for (const ZPoly& poly : m_polygons) {
        if (poly.pointIds.size() != 4) continue;
        const ZPoint* q[4];
        bool complete = true;
        int apicalCount = 0;
        for (int i = 0; i < 4; ++i) {
            q[i] = FindPoint(poly.pointIds[static_cast<size_t>(i)]);
            // A home value of 5 is what marks a point as apical here.
            if (!q[i]) complete = false;
            else if (q[i]->home == 5) ++apicalCount;
        }
        if (!complete) {
            ReportInconsistent("AdjustAreasToArea0");
            continue;
        }
        // The apical pair must be two neighbours: the polygon then runs apical first,
        // apical second, basal second, basal first (up to rotation and reflection).
        int start = -1;
        if (apicalCount == 2)
            for (int i = 0; i < 4 && start < 0; ++i)
                if (q[i]->home == 5 && q[(i + 1) % 4]->home == 5) start = i;
        if (start < 0) {
            Prompter().Message("Apical Basal not properly defined in objectdata...Exiting Adjust Areas",
                               korvo::PromptButtons::Ok, korvo::PromptIcon::Warning);
            // Leaving here drops the moves recorded so far, so the mesh stays entirely unchanged.
            return;
        }
        const ZPoint& apical1 = *q[start];
        const ZPoint& apical2 = *q[(start + 1) % 4];
        const ZPoint& basal2 = *q[(start + 2) % 4];
        const ZPoint& basal1 = *q[(start + 3) % 4];
        const Vector2 A1 = position(apical1), A2 = position(apical2);
        const Vector2 B1 = position(basal1), B2 = position(basal2);
        const double a = (A1 - A2).Length();
        const double b = (B1 - B2).Length();
        const double h = ((A1 + A2) * 0.5 - (B1 + B2) * 0.5).Length();
        const double A0 = poly.area0;
        // Written as a negated test so that a NaN length is skipped along with zero.
        if (!(a > 0.0)) continue;
        // s: the distance from the apical side at which a trapezoid cut between the
        // lateral sides has the area A0. The lateral sides, extended, meet at distance
        // L = a h / (a - b); parallel sides (a == b) give the rectangle's s = A0 / a.
        double s;
        if (a == b) {
            // With a = b = 10, h = 20 and A0 = 150, s is 15 and the basal points move 5 toward the
            // apical side.
            s = A0 / a;
        } else {
            // The width at distance s is a (1 - s / L), so the area up to there is a s - a s² / (2
            // L); setting that to A0 gives a quadratic with roots N and M. With a = 10, b = 6, h =
            // 8 and A0 = 75, L is 20, disc is 100 and J is 10, so N = 10 and M = 30. M lies beyond
            // L, so s = 10, and h - s = -2 moves the basal points 2 away from the apical side.
            const double L = a * h / (a - b);
            const double disc = 4.0 * a * a - 8.0 * a * A0 / L;
            if (!(disc >= 0.0) || !std::isfinite(L)) continue;   // no height gives the area
            const double J = std::sqrt(disc);
            const double N = (2.0 * a - J) / (2.0 * a / L);
            const double M = (2.0 * a + J) / (2.0 * a / L);
            s = (M > 0.0 && M < L) ? M : N;
        }
        if (!std::isfinite(s)) continue;
        // The directions point from basal to apical, so a positive h - s shrinks the polygon and a
        // negative one enlarges it.
        Vector2 d1 = A1 - B1, d2 = A2 - B2;
        d1.Normalize();   // a zero-length lateral side gives no motion
        d2.Normalize();
        record(basal1.iden, d1 * (h - s));
        record(basal2.iden, d2 * (h - s));
    }
    for (const auto& [id, d] : moves) {
        ZPoint* p = FindPoint(id);
        if (!p) continue;
        p->x = static_cast<float>(p->x + d.x);
        p->y = static_cast<float>(p->y + d.y);
    }
}

// Adds to the caller's record without clearing it: a point id already there is overwritten, while
// polygons are appended. Pass an empty record to get this mesh alone.
MeshPointsAndPolygons& objectdata::GetPointsAndPolygons(MeshPointsAndPolygons& record) const {
    for (const auto& [id, p] : m_points) record.points[id] = Vector2(p.x, p.y);
    for (const ZPoly& poly : m_polygons) record.polygons.push_back(poly.pointIds);
    return record;
}

// --- building helpers ----------------------------------------------------------------

int objectdata::GetNextPointID() const { return m_points.empty() ? 1 : m_points.rbegin()->first + 1; }

// Polygons are not sorted by id, so all are scanned. The flag lets the first id count even if it
// is negative: a lone -5 gives -4, not 1.
int objectdata::GetNextPolygonID() const {
    int largest = 0;
    bool any = false;
    for (const ZPoly& p : m_polygons) {
        if (!any || p.id > largest) largest = p.id;
        any = true;
    }
    return any ? largest + 1 : 1;
}

int objectdata::GetNextMultiEdgeID() const { return m_multiEdges.empty() ? 1 : m_multiEdges.rbegin()->first + 1; }

int objectdata::GetNextEdgeID() const { return m_edges.empty() ? 1 : m_edges.rbegin()->first + 1; }

// Turns an id into a position for the calls that take an index; if an id occurs twice, the first
// one is found.
int objectdata::FindPolygonIndex(int id) const {
    for (size_t i = 0; i < m_polygons.size(); ++i)
        if (m_polygons[i].id == id) return static_cast<int>(i);
    return kNotFound;
}

void objectdata::RemoveDanglingEdges() {
    for (auto it = m_edges.begin(); it != m_edges.end();) {
        // erase returns the following element, so the iterator advances by itself only when
        // nothing was removed.
        if (!PointExists(it->second.first) || !PointExists(it->second.second)) it = m_edges.erase(it);
        else ++it;
    }
}

// Returns the new id, or -1 if the two points are already joined in either direction. The ids
// themselves are not checked, so callers should pass points that exist.
int objectdata::AddEdge(int first, int second) {
    for (const auto& [id, e] : m_edges)
        if ((e.first == first && e.second == second) || (e.first == second && e.second == first)) return -1;
    ZEdge e;
    e.id = GetNextEdgeID();
    e.first = first;
    e.second = second;
    m_edges.emplace(e.id, e);
    return e.id;
}

int objectdata::GetPointIDAt(int x, int y) const {
    double distance = kFarAway;
    const int id = FindNearestPoint(x, y, &distance);
    // The nearest point counts only when strictly closer than the pick distance.
    return (id != kNotFound && distance < PointPickDistance()) ? id : -1;
}

// Two clicks make an edge: the first remembers its point, the second joins it to the other and
// clears the memory. Clicking the same point twice cancels, and a click that hits no point leaves
// the pending one waiting.
void objectdata::ClickEdgePoint(int x, int y) {
    const int id = GetPointIDAt(x, y);
    if (id == -1) return;
    if (m_pendingEdgePoint == -1) {
        m_pendingEdgePoint = id;
        return;
    }
    if (id != m_pendingEdgePoint) AddEdge(m_pendingEdgePoint, id);
    m_pendingEdgePoint = -1;
}

void objectdata::AddPolygonEdges(int index) {
    if (index < 0 || static_cast<size_t>(index) >= m_polygons.size()) return;
    const std::vector<int> ids = m_polygons[static_cast<size_t>(index)].pointIds;
    const size_t n = ids.size();
    for (size_t i = 0; i < n; ++i) AddEdge(ids[i], ids[(i + 1) % n]);
}

// Takes image coordinates as they are, whereas AddPointAtView converts from view coordinates
// first.
void objectdata::AddPoint(int x, int y) {
    ZPoint p;
    p.iden = GetNextPointID();
    p.x = static_cast<float>(x);
    p.y = static_cast<float>(y);
    p.value = 3.0;
    m_points[p.iden] = p;
    m_highlightedPoint = -1;
}

void objectdata::AddPointAtView(int x, int y) {
    ZPoint p;
    // The first point added to an empty mesh this way gets id 2, while AddPoint starts at 1.
    p.iden = m_points.empty() ? 2 : GetNextPointID();
    p.x = static_cast<float>(ToImageX(x));
    p.y = static_cast<float>(ToImageY(y));
    p.value = 3.0;
    m_points[p.iden] = p;
}

void objectdata::MoveSelectedPoints(int dx, int dy) {
    // The shift is converted once, so the selected points all move by the same whole image units
    // and keep their positions relative to each other.
    const int ix = ToImageX(dx), iy = ToImageY(dy);
    for (auto& [id, p] : m_points) {
        if (!p.selected) continue;
        p.x += static_cast<float>(ix);
        p.y += static_cast<float>(iy);
    }
}

void objectdata::RebuildPointPolygonIndex() {
    // The lists hold positions in m_polygons, not ids, so they must be rebuilt after polygons are
    // added, removed or reordered.
    m_pointPolygons.clear();
    for (size_t i = 0; i < m_polygons.size(); ++i)
        for (int id : m_polygons[i].pointIds) m_pointPolygons[id].push_back(static_cast<int>(i));
}

namespace {
// Cuts the path before its first "_Z", so that images of one stack share a counter:
// "cells_Z03.tif" and "cells_Z04.tif" both give "cells".
std::string TripletStackKey(const std::string& imagePath) {
    const size_t z = imagePath.find("_Z");
    return z == std::string::npos ? std::string() : imagePath.substr(0, z);
}
}  // namespace

int objectdata::GetNextTripletBase(const std::string& imagePath, korvo::Profile& profile) {
    const std::string key = TripletStackKey(imagePath);
    // Each call moves the stored counter on by 10 and returns it, so a new key yields 10, then 20,
    // then 30.
    const int base = profile.GetInt("Triplets", key, 0) + 10;
    profile.WriteInt("Triplets", key, base);
    return base;
}

// Overwrites the counter, so the next GetNextTripletBase for the same stack returns value + 10.
void objectdata::StoreTripletCounter(const std::string& imagePath, korvo::Profile& profile, int value) {
    profile.WriteInt("Triplets", TripletStackKey(imagePath), value);
}
