/*
 * Turns view positions into image pixels and uses them to find, highlight, select and delete mesh
 * points and polygons. Nearest searches and rectangle tests convert their input first and then
 * scan the stored points or polygons one by one. The selected flags on points and edges are shared
 * state: some methods set them, and the getters and delete methods read them later. Point
 * deletions by click, rectangle or selection finish with the same clean-up, which drops whatever
 * still refers to a removed id.
 */
#include <algorithm>
#include <cmath>

#include "digitizing/objectdata.h"
#include "platform/Format.h"

// View positions arrive in device units and become whole image units by dividing by the
// zoom and truncating toward zero. A zoom that is not a positive number is taken as 1.

namespace {
// At zoom 2, device 15 gives 7 and -15 gives -7. Truncating toward zero makes pixel 0 wider than
// its neighbours: it takes -1, 0 and 1, while pixel 1 takes only 2 and 3.
int DeviceToImage(int v, double zoom) {
    if (!(zoom > 0.0) || !std::isfinite(zoom)) zoom = 1.0;
    return static_cast<int>(std::trunc(v / zoom));
}
}  // namespace

int objectdata::ToImageX(int x) const { return DeviceToImage(x, View().m_dZoomX); }
int objectdata::ToImageY(int y) const { return DeviceToImage(y, View().m_dZoomY); }

// The corners are not sorted. The first must be the left and top one, because InsideImageRect
// matches nothing once left exceeds right or top exceeds bottom.
MeshRect objectdata::ToImageRect(int x1, int y1, int x2, int y2) const {
    return MeshRect{ToImageX(x1), ToImageY(y1), ToImageX(x2), ToImageY(y2)};
}

// Points are truncated like the rectangle's corners and both borders count as inside, so a point
// at x = 10.9 lies within a rectangle whose right is 10.
bool objectdata::InsideImageRect(const ZPoint& p, const MeshRect& r) const {
    const double px = std::trunc(p.x), py = std::trunc(p.y);
    return r.left <= px && px <= r.right && r.top <= py && py <= r.bottom;
}

// The strict comparison keeps the first of several equally near points. With no points the result
// is kNotFound and the distance stays kFarAway. Distances are in image pixels, and the distance
// pointer may be null.
int objectdata::FindNearestPoint(int x, int y, double* distance) const {
    const int ix = ToImageX(x), iy = ToImageY(y);
    double best = kFarAway;
    int found = kNotFound;
    for (const auto& [id, p] : m_points) {
        const double d = p.DistanceToPosition(ix, iy);
        if (d < best) {
            best = d;
            found = id;
        }
    }
    if (distance) *distance = best;
    return found;
}

// Returns a position in m_polygons, not the polygon's own id, so the result no longer holds once a
// polygon is removed. Ranking is by DistanceToCentre, not by whether the position lies inside the
// outline.
int objectdata::FindNearestPolygon(int x, int y, double* distance) const {
    const int ix = ToImageX(x), iy = ToImageY(y);
    double best = kFarAway;
    int found = kNotFound;
    for (size_t i = 0; i < m_polygons.size(); ++i) {
        const double d = m_polygons[i].DistanceToCentre(ix, iy);
        if (d < best) {
            best = d;
            found = static_cast<int>(i);
        }
    }
    if (distance) *distance = best;
    return found;
}

// Returns true only if the highlight changed. A second call at the same position over unchanged
// points returns false and leaves the previous and current highlight equal.
bool objectdata::HighlightNearestPoint(int x, int y) {
    double distance = kFarAway;
    const int id = FindNearestPoint(x, y, &distance);
    m_previousHighlightedPoint = m_highlightedPoint;
    m_highlightedPoint = (id != kNotFound && distance < PointPickDistance()) ? id : -1;
    return m_highlightedPoint != m_previousHighlightedPoint;
}

bool objectdata::HighlightNearestPolygon(int x, int y) {
    double distance = kFarAway;
    const int index = FindNearestPolygon(x, y, &distance);
    m_previousHighlightedPolygon = m_highlightedPolygon;
    // The limit is a fixed 10 image pixels, exclusive, so on screen it grows with the zoom. The
    // stored value is an index into m_polygons, or -1 for none.
    m_highlightedPolygon = (index != kNotFound && distance < 10.0) ? index : -1;
    return m_highlightedPolygon != m_previousHighlightedPolygon;
}

std::vector<int> objectdata::GetPointAt(int x, int y) const {
    const int id = GetPointIDAt(x, y);
    return id == -1 ? std::vector<int>{} : std::vector<int>{id};
}

std::vector<int> objectdata::GetItemsAt(int x, int y) const {
    return View().m_nSelectionKind == 1 ? GetPointAt(x, y) : std::vector<int>{};
}

std::vector<int> objectdata::GetPointsInRect(int x1, int y1, int x2, int y2) const {
    const MeshRect r = ToImageRect(x1, y1, x2, y2);
    std::vector<int> ids;
    for (const auto& [id, p] : m_points)
        if (InsideImageRect(p, r)) ids.push_back(id);
    return ids;
}

std::vector<int> objectdata::GetItemsInRect(int x1, int y1, int x2, int y2) const {
    return View().m_nSelectionKind == 1 ? GetPointsInRect(x1, y1, x2, y2) : std::vector<int>{};
}

void objectdata::TogglePointsInRect(int x1, int y1, int x2, int y2) {
    const MeshRect r = ToImageRect(x1, y1, x2, y2);
    for (auto& [id, p] : m_points)
        if (InsideImageRect(p, r)) p.selected = !p.selected;
}

// Replaces the earlier selection instead of adding to it. A value equal to the threshold ends up
// unselected.
void objectdata::SelectPointsBelowValue(double threshold) {
    for (auto& [id, p] : m_points) p.selected = p.value < threshold;
}

void objectdata::SelectPointsByMiscValue(double threshold, bool below, int index) {
    for (auto& [id, p] : m_points) {
        // Points can carry misc lists of different lengths, so the index is checked per point. One
        // without that entry is deselected, not left as it was.
        if (index < 0 || static_cast<size_t>(index) >= p.misc.size()) {
            p.selected = false;
            continue;
        }
        const double v = p.misc[static_cast<size_t>(index)];
        p.selected = below ? v < threshold : v > threshold;
    }
}

// Gives the longest misc list of all points, or 0 without points. An index below this count can
// still be missing on some of them.
int objectdata::GetMiscValueCount() const {
    size_t most = 0;
    for (const auto& [id, p] : m_points) most = std::max(most, p.misc.size());
    return static_cast<int>(most);
}

void objectdata::SetPointsHome(const std::vector<int>& ids, bool home) {
    for (int id : ids)
        if (ZPoint* p = FindPoint(id)) p->home = home ? 1 : 0;
}

int objectdata::GetSelectedPoints(std::vector<int>& ids) const {
    ids.clear();
    for (const auto& [id, p] : m_points)
        if (p.selected) ids.push_back(id);
    return 1;
}

int objectdata::GetAllPoints(std::vector<int>& ids) const {
    ids.clear();
    ids.reserve(m_points.size());
    for (const auto& [id, p] : m_points) ids.push_back(id);
    return 1;
}

// The two lists run in parallel: first[i] and second[i] are the ends of the same edge.
int objectdata::GetSelectedEdges(std::vector<int>& first, std::vector<int>& second) const {
    first.clear();
    second.clear();
    for (const auto& [id, e] : m_edges) {
        if (!e.selected) continue;
        first.push_back(e.first);
        second.push_back(e.second);
    }
    return 1;
}

std::string objectdata::ClosePolygonInfo(int x, int y) const {
    double distance = kFarAway;
    const int index = FindNearestPolygon(x, y, &distance);
    if (index == kNotFound || !(distance < 10.0)) return {};
    const ZPoly& poly = m_polygons[static_cast<size_t>(index)];
    const std::vector<int>& p = poly.pointIds;
    // Corner ids are listed for three or four points only; other polygons show just their id.
    if (p.size() == 3) return korvo::Format("Polygon %d  (%d,%d,%d)", poly.id, p[0], p[1], p[2]);
    if (p.size() == 4) return korvo::Format("Polygon %d  (%d,%d,%d,%d)", poly.id, p[0], p[1], p[2], p[3]);
    return korvo::Format("Polygon %d", poly.id);
}

// Call this after the points have left m_points, since PointExists decides which chain ids go. A
// chain 4, 5, 6 that loses 5 becomes 4, 6; if it loses 6 as well, it is erased.
void objectdata::CleanUpAfterPointDeletion() {
    DeletePolygonsWithMissingPoints();
    RemoveDanglingEdges();
    // A multi-edge runs on through the points that are left; one of fewer than two points
    // is no chain any more.
    for (auto it = m_multiEdges.begin(); it != m_multiEdges.end();) {
        std::vector<int>& ids = it->second.pointIds;
        ids.erase(std::remove_if(ids.begin(), ids.end(), [this](int id) { return !PointExists(id); }), ids.end());
        if (ids.size() < 2) it = m_multiEdges.erase(it);
        else ++it;
    }
}

void objectdata::DeleteNearestPoint(int x, int y) {
    const int id = GetPointIDAt(x, y);
    if (id != -1) DeletePoint(id);
    CleanUpAfterPointDeletion();
}

void objectdata::DeleteNearestPolygon(int x, int y) {
    double distance = kFarAway;
    const int index = FindNearestPolygon(x, y, &distance);
    if (index == kNotFound || !(distance < 10.0)) return;
    DeletePolygon(static_cast<unsigned>(index));
    // Edges are thrown away and built again from the polygons that remain, so whatever an old edge
    // held, its selected flag included, is not carried over.
    m_edges.clear();
    AddAllPolygonEdges();
}

void objectdata::DeletePointsInRect(int x1, int y1, int x2, int y2) {
    // The ids are collected into a separate list first, so removing points does not disturb the
    // scan that found them.
    for (int id : GetPointsInRect(x1, y1, x2, y2)) DeletePoint(id);
    CleanUpAfterPointDeletion();
}

void objectdata::DeleteSelectedPoints() {
    for (auto it = m_points.begin(); it != m_points.end();) {
        if (it->second.selected) it = m_points.erase(it);
        else ++it;
    }
    CleanUpAfterPointDeletion();
}

void objectdata::DeleteSelectedEdges() {
    for (auto it = m_edges.begin(); it != m_edges.end();) {
        if (it->second.selected) it = m_edges.erase(it);
        else ++it;
    }
    DeletePolygonsWithMissingPoints();
}

void objectdata::DeleteSelected() {
    switch (View().m_nSelectionKind) {
    case 1: DeleteSelectedPoints(); break;
    case 4: DeleteSelectedFeaturePoints(); break;
    case 5: DeleteSelectedEdges(); break;
    default: break;
    }
}

void objectdata::DeleteTriplet(unsigned index) {
    if (index >= m_triplets.size()) return;
    const ZTri& t = m_triplets[index];
    // The four points are deleted before the record is erased, because t refers into m_triplets
    // and is no longer valid after the erase.
    DeletePoint(t.centre);
    DeletePoint(t.arm1);
    DeletePoint(t.arm2);
    DeletePoint(t.arm3);
    m_triplets.erase(m_triplets.begin() + index);
    // The current triplet keeps pointing at the same record, or at none.
    if (m_currentTriplet == static_cast<int>(index)) m_currentTriplet = -1;
    else if (m_currentTriplet > static_cast<int>(index)) --m_currentTriplet;
}
