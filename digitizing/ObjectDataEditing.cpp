// Editing of a digitised mesh by position: the dispatch of clicks and rectangles by the
// selection kind, edges and triplets found by position, the highlighted point and edge,
// tracked points, polygons drawn point by point, divided edges, the structured grid, feature
// points placed in triangles, and the areas of the view to repaint after a highlight moved.

#include <algorithm>
#include <climits>
#include <cmath>

#include "digitizing/FGrid.h"
#include "digitizing/objectdata.h"
#include "meshgen/DistancePointToSegment.h"
#include "platform/Format.h"
#include "platform/Prompts.h"

namespace {

// Clicks on edges select and delete within this distance (image units), whatever the point
// radius.
constexpr double kEdgeClickDistance = 5.0;

// A zoom of 0, a negative one, NaN or infinity counts as 1, so callers can divide by the result.
double Zoom(double z) { return (z > 0.0 && std::isfinite(z)) ? z : 1.0; }

// Rounds toward zero, so 3.7 gives 3 and -3.7 gives -3.
int TruncToInt(double v) { return static_cast<int>(std::trunc(v)); }

// Point positions by id, compact for a walk over many edges: a table indexed by id while the
// ids are dense (the usual case), else the map.
class PositionTable {
public:
    // Copies positions into slots indexed by id minus the lowest id, unless the ids are too
    // sparse. A hundred points with ids 1 to 100 need 100 slots, under the limit of 464; two
    // points with ids 1 and 1000 would need 1000 against a limit of 72, so the map is used. The
    // range is worked out in long long because the distance between two int ids can overflow int.
    // The map is held by reference and must stay unchanged while the table is in use.
    explicit PositionTable(const std::map<int, ZPoint>& points) : m_points(points) {
        if (points.empty()) return;
        m_low = points.begin()->first;
        const long long range = static_cast<long long>(points.rbegin()->first) - m_low + 1;
        if (range > 4LL * static_cast<long long>(points.size()) + 64) return;
        m_byId.assign(static_cast<size_t>(range), Slot{});
        for (const auto& [id, p] : points) m_byId[static_cast<size_t>(id - m_low)] = Slot{p.x, p.y, true};
    }
    // False when the mesh has no point of that id.
    bool Find(int id, float& x, float& y) const {
        // An empty table means that the constructor chose the map, or that the mesh has no points,
        // in which case the lookup fails as it should.
        if (m_byId.empty()) {
            const auto it = m_points.find(id);
            if (it == m_points.end()) return false;
            x = it->second.x, y = it->second.y;
            return true;
        }
        const long long k = static_cast<long long>(id) - m_low;
        if (k < 0 || k >= static_cast<long long>(m_byId.size())) return false;
        const Slot& s = m_byId[static_cast<size_t>(k)];
        x = s.x, y = s.y;
        return s.present;
    }

private:
    // The flag tells a real point at (0, 0) from a gap in the ids.
    struct Slot {
        float x = 0.0f, y = 0.0f;
        bool present = false;
    };
    const std::map<int, ZPoint>& m_points;
    long long m_low = 0;
    std::vector<Slot> m_byId;
};

// All four borders belong to the rectangle. It has to be ordered, since one with left greater than
// right holds nothing.
bool InRect(double px, double py, const MeshRect& r) {
    return r.left <= px && px <= r.right && r.top <= py && py <= r.bottom;
}

}  // namespace

// --- dispatch by selection kind ----------------------------------------------------------

void objectdata::SelectClose(int x, int y) {
    // Polygons (kind 2) have no selection by click here, so such a click is ignored, as is an
    // unknown kind.
    switch (View().m_nSelectionKind) {
    case 1: SelectCloseVertex(x, y); break;
    case 4: ToggleNearestFeaturePoint(x, y); break;
    case 5: SelectCloseEdge(x, y); break;
    case 7: SelectCloseTriplet(x, y); break;
    default: break;
    }
}

void objectdata::DeleteClose(int x, int y) {
    switch (View().m_nSelectionKind) {
    case 1: DeleteNearestPoint(x, y); break;
    case 2: DeleteNearestPolygon(x, y); break;
    case 4: DeleteNearestFeaturePoint(x, y); break;
    case 5: DeleteCloseEdge(x, y); break;
    case 7: DeleteCloseTriplet(x, y); break;
    default: break;
    }
}

// An empty string means that nothing is near enough or that the kind has no information to give.
std::string objectdata::GetCloseItemInfo(int x, int y) {
    switch (View().m_nSelectionKind) {
    case 1: return CloseVertexInfo(x, y);
    case 2: return ClosePolygonInfo(x, y);
    case 4: return FindNearestFeaturePointInfo(x, y);
    case 5: return CloseEdgeInfo(x, y);
    case 7: return CloseTripletInfo(x, y);
    default: return {};
    }
}

void objectdata::AddItemAt(int x, int y) {
    switch (View().m_nSelectionKind) {
    case 1: AddPointAtView(x, y); break;
    case 2: AddPolygonPoint(x, y); break;
    case 4: AddFeaturePoint(x, y); break;
    case 5: ClickEdgePoint(x, y); break;
    case 7:
        AddTripletAt(x, y);
        // One triplet per click: the view goes on in information mode.
        if (m_displaySettings) m_displaySettings->m_nEditOperation = 4;
        break;
    default: break;
    }
}

std::vector<int> objectdata::MoveSelected(int dx, int dy) {
    switch (View().m_nSelectionKind) {
    case 1:
        // Centres and areas are derived from the point positions, so they are worked out again
        // after the move. This branch returns an empty list; ids come back only for feature points
        // that could not be moved.
        MoveSelectedPoints(dx, dy);
        CalculatePolyCenters();
        CalculatePolyAreas();
        break;
    case 4: return MoveSelectedFeaturePoints(dx, dy);
    default: break;
    }
    return {};
}

void objectdata::ToggleSelectionInRect(int x1, int y1, int x2, int y2) {
    switch (View().m_nSelectionKind) {
    case 1: TogglePointsInRect(x1, y1, x2, y2); break;
    case 4: ToggleFeaturePointsInRect(x1, y1, x2, y2); break;
    case 7: ToggleTripletsInRect(x1, y1, x2, y2); break;
    default: break;
    }
}

void objectdata::DeleteInRect(int x1, int y1, int x2, int y2) {
    switch (View().m_nSelectionKind) {
    case 1: DeletePointsInRect(x1, y1, x2, y2); break;
    case 4: DeleteFeaturePointsInRect(x1, y1, x2, y2); break;
    case 5: DeleteCloseEdges(x1, y1, x2, y2); break;
    case 7: DeleteTripletsInRect(x1, y1, x2, y2); break;
    default: break;
    }
}

// --- edges -------------------------------------------------------------------------------

int objectdata::FindNearestEdges(int x, int y, double* distance) const {
    // Called on every mouse move over meshes of many thousand edges: points are looked up in
    // a table by id, and an edge whose bounding box lies farther than the best distance so far
    // is passed over. The margin of 1 covers the foot of the perpendicular being rounded to
    // whole units, which can bring the measured point up to half a unit out of the box per axis.
    const int ix = ToImageX(x), iy = ToImageY(y);
    // Built afresh on each call, so it cannot hold positions from before an edit; the cost is one
    // pass over the points.
    const PositionTable table(m_points);
    double best = kFarAway;
    int found = kNotFound;
    for (const auto& [id, e] : m_edges) {
        float ax = 0, ay = 0, bx = 0, by = 0;
        if (!table.Find(e.first, ax, ay) || !table.Find(e.second, bx, by)) {
            ReportInconsistentOnce("FindNearestEdges");
            continue;
        }
        // Distance from the position to the edge's bounding box along one axis, 0 when within its
        // span. For a span of 10 to 20 and ix = 4 it is max(0, 6, -16) = 6.
        const double outX = std::max({0.0, std::min(ax, bx) - static_cast<double>(ix),
                                      static_cast<double>(ix) - std::max(ax, bx)});
        const double outY = std::max({0.0, std::min(ay, by) - static_cast<double>(iy),
                                      static_cast<double>(iy) - std::max(ay, by)});
        // One axis is enough to rule an edge out: with best at 5, an outX of 6 gives 6 - 1 >= 5
        // and the edge is passed over.
        if (outX - 1.0 >= best || outY - 1.0 >= best) continue;
        const double d = DistancePointToSegment(ix, iy, ax, ay, bx, by);
        // Strictly less, so of several edges at the same distance the first one met is kept.
        if (d < best) {
            best = d;
            found = id;
        }
    }
    // With no usable edge the caller gets kFarAway and kNotFound. Callers test both the id and the
    // distance.
    if (distance) *distance = best;
    return found;
}

bool objectdata::HighlightNearestEdge(int x, int y) {
    double distance = kFarAway;
    const int id = FindNearestEdges(x, y, &distance);
    // The old highlight is kept because InvalidateEdges has to repaint the place it left as well
    // as the new one. The result tells whether the highlight changed, so a mouse move along the
    // same edge reports false.
    m_previousHighlightedEdge = m_highlightedEdge;
    m_highlightedEdge = (id != kNotFound && distance < PointPickDistance()) ? id : -1;
    return m_highlightedEdge != m_previousHighlightedEdge;
}

void objectdata::SelectCloseEdge(int x, int y) {
    double distance = kFarAway;
    const int id = FindNearestEdges(x, y, &distance);
    // Clicks use the fixed kEdgeClickDistance, while highlighting and CloseEdgeInfo use
    // PointPickDistance. The edge under a highlight can therefore differ from what a click will
    // reach.
    if (id == kNotFound || !(distance < kEdgeClickDistance)) return;
    ZEdge& e = m_edges.at(id);
    e.selected = !e.selected;
}

void objectdata::DeleteCloseEdge(int x, int y) {
    double distance = kFarAway;
    const int id = FindNearestEdges(x, y, &distance);
    if (id != kNotFound && distance < kEdgeClickDistance) DeleteEdge(id);
    DeletePolygonsWithMissingPoints();
}

std::string objectdata::CloseEdgeInfo(int x, int y) const {
    double distance = kFarAway;
    const int id = FindNearestEdges(x, y, &distance);
    if (id == kNotFound || !(distance < PointPickDistance())) return {};
    const ZEdge& e = m_edges.at(id);
    return korvo::Format("Edge %d  (%d,%d)", e.id, e.first, e.second);
}

std::string objectdata::HighlightedEdgeInfo() const {
    // Looked up with find, not at, because the highlighted id can be -1 or belong to an edge
    // deleted since.
    const auto e = m_edges.find(m_highlightedEdge);
    if (e == m_edges.end()) return {};
    return korvo::Format("Edge %d  (%d,%d)", e->second.id, e->second.first, e->second.second);
}

void objectdata::DeleteCloseEdges(int x1, int y1, int x2, int y2) {
    const MeshRect r = ToImageRect(x1, y1, x2, y2);
    for (auto it = m_edges.begin(); it != m_edges.end();) {
        const ZPoint* a = FindPoint(it->second.first);
        const ZPoint* b = FindPoint(it->second.second);
        if (!a || !b) {
            ReportInconsistent("DeleteCloseEdges");
            ++it;
            continue;
        }
        // An edge is judged by its midpoint, cut to whole units as the rectangle is: ends at x 3
        // and 6 give 4.5, taken as 4. Its ends may lie outside the rectangle, and an edge that
        // crosses it with its midpoint elsewhere stays.
        const double mx = std::trunc((static_cast<double>(a->x) + b->x) / 2.0);
        const double my = std::trunc((static_cast<double>(a->y) + b->y) / 2.0);
        // erase returns the next edge, so the iterator is advanced by hand only when nothing was
        // erased.
        if (InRect(mx, my, r)) it = m_edges.erase(it);
        else ++it;
    }
    // Runs once after the loop, so that the polygons are checked against the finished set of edges
    // and points.
    DeletePolygonsWithMissingPoints();
}

// --- triplets by position ------------------------------------------------------------------

int objectdata::FindNearestTriplet(int x, int y, double* distance) const {
    const int ix = ToImageX(x), iy = ToImageY(y);
    double best = kFarAway;
    int found = kNotFound;
    for (size_t i = 0; i < m_triplets.size(); ++i) {
        // A triplet has no position of its own: the point named by its centre id stands for it.
        // The result is an index into m_triplets, not an id, and holds only until the list
        // changes.
        const ZPoint* c = FindPoint(m_triplets[i].centre);
        if (!c) {
            ReportInconsistentOnce("FindNearestTriplet");
            continue;
        }
        const double d = c->DistanceToPosition(ix, iy);
        if (d < best) {
            best = d;
            found = static_cast<int>(i);
        }
    }
    if (distance) *distance = best;
    return found;
}

void objectdata::SelectCloseTriplet(int x, int y) {
    double distance = kFarAway;
    const int index = FindNearestTriplet(x, y, &distance);
    if (index == kNotFound || !(distance < PointPickDistance())) return;
    ZTri& t = m_triplets[static_cast<size_t>(index)];
    t.selected = !t.selected;
    // The clicked triplet becomes the current one whether the click selected or deselected it.
    m_currentTriplet = index;
}

void objectdata::DeleteCloseTriplet(int x, int y) {
    double distance = kFarAway;
    const int index = FindNearestTriplet(x, y, &distance);
    if (index == kNotFound || !(distance < PointPickDistance())) return;
    // Takes a list index, so the index found above must be used before anything else alters
    // m_triplets.
    DeleteTriplet(static_cast<unsigned>(index));
}

std::string objectdata::CloseTripletInfo(int x, int y) const {
    double distance = kFarAway;
    const int index = FindNearestTriplet(x, y, &distance);
    if (index == kNotFound || !(distance < PointPickDistance())) return {};
    return korvo::Format("Triplet %d", m_triplets[static_cast<size_t>(index)].centre);
}

int objectdata::ToggleTripletsInRect(int x1, int y1, int x2, int y2) {
    const MeshRect r = ToImageRect(x1, y1, x2, y2);
    for (size_t i = 0; i < m_triplets.size(); ++i) {
        const ZPoint* c = FindPoint(m_triplets[i].centre);
        // A triplet whose centre point is gone is passed over without a report. Of several toggled
        // ones, the last in the list ends up as m_currentTriplet.
        if (!c || !InsideImageRect(*c, r)) continue;
        m_triplets[i].selected = !m_triplets[i].selected;
        m_currentTriplet = static_cast<int>(i);
    }
    return static_cast<int>(m_triplets.size());
}

void objectdata::DeleteTripletsInRect(int x1, int y1, int x2, int y2) {
    const MeshRect r = ToImageRect(x1, y1, x2, y2);
    for (size_t i = 0; i < m_triplets.size();) {
        const ZPoint* c = FindPoint(m_triplets[i].centre);
        // The triplet that takes a deleted one's place is looked at next.
        if (c && InsideImageRect(*c, r)) DeleteTriplet(static_cast<unsigned>(i));
        else ++i;
    }
}

// --- points --------------------------------------------------------------------------------

void objectdata::SelectCloseVertex(int x, int y) {
    // The pick radius is applied inside GetPointIDAt, which gives -1 when no point is near enough;
    // at() below relies on the id being in the mesh.
    const int id = GetPointIDAt(x, y);
    if (id == -1) return;
    ZPoint& p = m_points.at(id);
    p.selected = !p.selected;
}

std::string objectdata::CloseVertexInfo(int x, int y) const {
    const int id = GetPointIDAt(x, y);
    if (id == -1) return {};
    const ZPoint& p = m_points.at(id);
    return korvo::Format("Vertex %d  (%.1f,%.1f)  value = %f", p.iden, static_cast<double>(p.x),
                         static_cast<double>(p.y), p.value);
}

int objectdata::DistanceBetweenSelectedPoints(double* distance) const {
    const ZPoint* first = nullptr;
    // Takes the first two selected points in ascending id order and ignores further ones. With
    // fewer than two selected, *distance is not written, so the caller should set it beforehand.
    for (const auto& [id, p] : m_points) {
        if (!p.selected) continue;
        if (!first) {
            first = &p;
            continue;
        }
        const double dx = static_cast<double>(p.x) - first->x, dy = static_cast<double>(p.y) - first->y;
        if (distance) *distance = std::sqrt(dx * dx + dy * dy);
        break;
    }
    return 1;
}

bool objectdata::MoveHighlightedPoint(int dx, int dy) {
    if (m_highlightedPoint < 0) return false;
    ZPoint* p = FindPoint(m_highlightedPoint);
    if (!p) {
        ReportInconsistent("MoveHighlightedPoint");
        return false;
    }
    // The shift comes in device units and is divided by the zoom: 10 pixels at a zoom of 2 move
    // the point by 5 image units. Fractions are kept, so small drags at a high zoom are not lost.
    p->x = static_cast<float>(p->x + dx / Zoom(View().m_dZoomX));
    p->y = static_cast<float>(p->y + dy / Zoom(View().m_dZoomY));
    // The polygons that use the point, found afresh: deleting polygons shifts the list
    // indices that the point-to-polygon index holds, and new polygons are not in it.
    const int id = m_highlightedPoint;
    for (size_t i = 0; i < m_polygons.size(); ++i) {
        const std::vector<int>& ids = m_polygons[i].pointIds;
        if (std::find(ids.begin(), ids.end(), id) != ids.end())
            m_polygons[i].area = CalculatePolyArea(static_cast<int>(i));
    }
    return true;
}

void objectdata::DeleteHighlightedPoint() {
    if (!PointExists(m_highlightedPoint)) return;
    // The order matters: the clean-up works on what the deleted point leaves behind, and the index
    // is rebuilt after it because it holds list positions of polygons, which shift when one is
    // removed. The highlight is cleared last, as its id is needed for the deletion.
    DeletePoint(m_highlightedPoint);
    CleanUpAfterPointDeletion();
    RebuildPointPolygonIndex();
    m_highlightedPoint = -1;
}

void objectdata::DeleteHighlightedEdge() {
    if (m_edges.count(m_highlightedEdge) == 0) return;
    DeleteEdge(m_highlightedEdge);
    DeletePolygonsWithMissingPoints();
}

void objectdata::SetTrackedPoint(Point point) {
    ZPoint p;
    p.iden = point.m_id;
    p.x = static_cast<float>(point.m_x);
    p.y = static_cast<float>(point.m_y);
    p.value = point.m_value;
    p.home = 1;
    // emplace leaves an existing entry alone, so the old point is erased first. The tracked point
    // is a new ZPoint, and whatever else the old one held, such as its selection, is not carried
    // over.
    m_points.erase(point.m_id);
    m_points.emplace(p.iden, std::move(p));
}

void objectdata::AddPolygonPoint(int x, int y) {
    // Clicks collect point ids in m_polygonInProgress until the first point is clicked again:
    // clicks on A, B, C and A make the triangle A, B, C. A click on empty ground makes a new point
    // and uses that.
    int c = GetPointIDAt(x, y);
    if (c == -1) {
        AddPointAtView(x, y);
        // The new point is found again by position. If that fails, the click ends here and the
        // chain stays as it was.
        c = GetPointIDAt(x, y);
        if (c == -1) return;
    }
    if (!m_polygonInProgress.empty() && c == m_polygonInProgress.front()) {
        // Closing a chain of one point makes no polygon; the chain is dropped and drawing starts
        // over.
        if (m_polygonInProgress.size() >= 2) {
            ZPoly poly(GetNextPolygonID());
            poly.pointIds = m_polygonInProgress;
            m_polygons.push_back(std::move(poly));
            // The polygon is stored before it is measured because the helpers below take a
            // position in m_polygons.
            const int index = static_cast<int>(m_polygons.size()) - 1;
            CalculatePolyCenter(index);
            ZPoly& made = m_polygons.back();
            made.area = CalculatePolyArea(index);
            // area0 keeps the area at creation, while area is worked out again when points move.
            made.area0 = made.area;
            AddPolygonEdges(index);
            // The polygon was added at the end, so no other position has shifted and the index can
            // be extended without a rebuild.
            for (int id : made.pointIds) m_pointPolygons[id].push_back(index);
            m_previousHighlightedPolygon = m_highlightedPolygon;
            m_highlightedPolygon = index;
        }
        m_polygonInProgress.clear();
        m_pendingEdgePoint = -1;
        return;
    }
    m_polygonInProgress.push_back(c);
    // Remembers the latest point of the open chain; closing the chain sets it back to -1.
    m_pendingEdgePoint = c;
}

void objectdata::DivideHighlightedEdge(int n) {
    const auto found = m_edges.find(m_highlightedEdge);
    // Placing n points makes n + 1 pieces, so n must be at least 1. An edge id that no longer
    // exists also ends the call.
    if (found == m_edges.end() || n < 1) return;
    // The edge and its end points are copied, so the steps below do not depend on entries of the
    // containers they change.
    const ZEdge edge = found->second;
    const ZPoint* pa = FindPoint(edge.first);
    const ZPoint* pb = FindPoint(edge.second);
    if (!pa || !pb) {
        ReportInconsistent("DivideHighlightedEdge");
        return;
    }
    const ZPoint a = *pa, b = *pb;
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    // An edge of no length: every new point sits on its ends.
    const double ux = length > 0.0 ? dx / length : 0.0;
    const double uy = length > 0.0 ? dy / length : 0.0;
    // An edge of length 12 divided with n = 3 has a step of 12 / 4 = 3, which puts the new points
    // 3, 6 and 9 from its first end.
    const double step = length / (n + 1);
    // The new points take the home value shared by both ends, or 1 when the ends differ.
    const int home = a.home == b.home ? a.home : 1;

    std::vector<int> made;
    int previous = a.iden;
    for (int k = 1; k <= n; ++k) {
        ZPoint p;
        // The point must be stored before the next id is asked for, otherwise the following round
        // could be given the same one.
        p.iden = GetNextPointID();
        p.x = static_cast<float>(a.x + ux * (step * k));
        p.y = static_cast<float>(a.y + uy * (step * k));
        p.value = 1.0;
        p.home = home;
        m_points.emplace(p.iden, p);
        AddEdge(previous, p.iden);
        made.push_back(p.iden);
        previous = p.iden;
    }
    // Closes the chain: the loop links a new point to the one before it, but not the last one to
    // the far end.
    AddEdge(previous, b.iden);
    // The new points are offered to every polygon, since an edge can border more than one. made
    // runs from a to b, matching the order of the ids passed.
    for (ZPoly& poly : m_polygons) poly.InsertBetween(a.iden, b.iden, made);

    // Records the whole chain, both ends included, so that the pieces can still be treated as one
    // boundary.
    MultiEdge chain;
    chain.id = GetNextMultiEdgeID();
    chain.pointIds.push_back(a.iden);
    chain.pointIds.insert(chain.pointIds.end(), made.begin(), made.end());
    chain.pointIds.push_back(b.iden);
    m_multiEdges.emplace(chain.id, std::move(chain));

    // The undivided edge goes once its pieces are in place. The highlight is then cleared, because
    // its id named that edge.
    DeleteEdge(edge.id);
    RebuildPointPolygonIndex();
    m_highlightedEdge = -1;
    m_previousHighlightedEdge = -1;
}

int objectdata::CreateStructureGrid(int columns, int rows, int x0, int y0, int x1, int y1) {
    // No spacing exists without at least one bay each way: the mesh stays as it is.
    if (columns < 1 || rows < 1) return 0;
    // Ids beyond the range of int cannot be given.
    const long long count = (columns + 1LL) * (rows + 1LL);
    // Point and polygon ids are both checked before anything is changed, so a refusal leaves the
    // mesh and m_structureGrid untouched. The products are formed in long long, where they cannot
    // overflow as int products could.
    if (count > static_cast<long long>(INT_MAX) - GetNextPointID() ||
        static_cast<long long>(columns) * rows > static_cast<long long>(INT_MAX) - GetNextPolygonID())
        return 0;
    // One more node than bays each way: 4 columns and 3 rows give a 4 by 5 table, 20 points and 12
    // quads.
    m_structureGrid.Null(static_cast<size_t>(rows) + 1, static_cast<size_t>(columns) + 1);
    const double dx = (static_cast<double>(x1) - x0) / columns;
    const double dy = (static_cast<double>(y1) - y0) / rows;
    int f = GetNextPointID();
    int g = GetNextPolygonID();
    // Ids run down one column before the next begins. The neighbour in the next row is therefore f
    // + 1 and the one in the next column f + rows + 1; the quad below depends on this order.
    for (int c = 0; c <= columns; ++c) {
        for (int r = 0; r <= rows; ++r) {
            m_structureGrid(static_cast<size_t>(r), static_cast<size_t>(c)) = f;
            ZPoint p;
            p.iden = f;
            // Worked out from the column number instead of by adding dx repeatedly, so rounding
            // does not build up. From 0 to 100 in 4 columns gives 0, 25, 50, 75 and 100.
            p.x = static_cast<float>(c * dx + x0);
            p.y = static_cast<float>(r * dy + y0);
            p.value = 2.0;
            p.home = 1;
            m_points.emplace(f, std::move(p));
            // Nodes of the last row and last column have no neighbour on one side and start no
            // quad.
            if (c < columns && r < rows) {
                // Corners (r, c), (r + 1, c), (r + 1, c + 1), (r, c + 1).
                ZPoly quad(g++);
                // With rows = 2 and f = 10 the corners are 10, 11, 14 and 13, going round the quad
                // without crossing it.
                quad.pointIds = {f, f + 1, f + rows + 2, f + rows + 1};
                m_polygons.push_back(std::move(quad));
            }
            ++f;
        }
    }
    // Done once for the whole mesh after the last quad, because the quads were stored without
    // centre, area or index entries.
    CalculatePolyCenters();
    CalculatePolyAreas();
    RebuildPointPolygonIndex();
    return 1;
}

// --- feature points ------------------------------------------------------------------------

bool objectdata::PlaceFeaturePoint(AreaCoord2D& fp) {
    // A point on an edge shared by two triangles has a coordinate of 0 in both, but the solve
    // can give it as -2e-18 in both, and the point, which lies in the mesh, would be refused
    // (about one in fifty of the whole-pixel points of an edge between whole-pixel corners).
    // So when no triangle holds the point exactly, the first one holding it within 1e-9 of its
    // bounds takes it: a billionth of the triangle, far below a pixel of any image.
    for (const double slack : {0.0, 1e-9}) {
        // The whole list is tried exactly before the slack is allowed, so a triangle that truly
        // holds the point wins over an earlier one that merely comes within 1e-9.
        for (const ZPoly& poly : m_polygons) {
            // Area coordinates need three corners, so other polygons, such as the quads of the
            // structured grid, cannot hold a feature point.
            if (poly.pointIds.size() != 3) continue;
            const ZPoint* p0 = FindPoint(poly.pointIds[0]);
            const ZPoint* p1 = FindPoint(poly.pointIds[1]);
            const ZPoint* p2 = FindPoint(poly.pointIds[2]);
            if (!p0 || !p1 || !p2) continue;
            // Overwrites the coordinates in fp for each triangle tried. After a false result they
            // belong to the last one tried and must not be used.
            fp.ComputeCoordinates(*p0, *p1, *p2);
            const bool inside = slack == 0.0 ? fp.IsInside()
                                             : fp.s >= -slack && fp.t >= -slack && fp.s + fp.t <= 1.0 + slack;
            if (inside) {
                // The corner ids are stored in the order used for the computation, since s and t
                // have a meaning only with respect to that order.
                fp.m_vertex0 = static_cast<std::uint32_t>(poly.pointIds[0]);
                fp.m_vertex1 = static_cast<std::uint32_t>(poly.pointIds[1]);
                fp.m_vertex2 = static_cast<std::uint32_t>(poly.pointIds[2]);
                return true;
            }
        }
    }
    return false;
}

void objectdata::AddFeaturePoint(int x, int y) {
    if (!m_featureGrid) return;
    AreaCoord2D fp;
    fp.iden = m_featureGrid->GetNextPointID();
    fp.x = static_cast<float>(ToImageX(x));
    fp.y = static_cast<float>(ToImageY(y));
    // The point joins the grid after it has been placed, so a refused one leaves nothing behind
    // but the message.
    if (PlaceFeaturePoint(fp)) {
        m_featureGrid->m_points.push_back(fp);
        return;
    }
    Prompter().Message("Feature Points Must be inside a triangle\n", korvo::PromptButtons::Ok,
                       korvo::PromptIcon::Warning);
}

std::vector<int> objectdata::MoveSelectedFeaturePoints(int dx, int dy) {
    std::vector<int> kept;
    if (!m_featureGrid) return kept;
    const int ix = ToImageX(dx), iy = ToImageY(dy);
    for (AreaCoord2D& fp : m_featureGrid->m_points) {
        // The position is brought up to date from the mesh points before the shift is added, as
        // the triangle's corners may have moved. A point for which this fails is skipped and is
        // not among the returned ids.
        if (!fp.selected || !fp.UpdatePosition(m_points)) continue;
        // Placed on a copy: a failed placement leaves the area coordinates of the last
        // triangle tried, which would put the point far from where it was dropped.
        AreaCoord2D moved = fp;
        moved.x += static_cast<float>(ix);
        moved.y += static_cast<float>(iy);
        // Success replaces the point along with its new triangle, which may be a different one.
        // Otherwise the original stays in place and its id is returned for
        // FeaturePointsNotMovedText.
        if (PlaceFeaturePoint(moved))
            fp = moved;
        else
            kept.push_back(fp.iden);
    }
    return kept;
}

// Expects at least one id. {3} reads "Feature point 3 was not moved" and {3, 8} reads "Feature
// points 3, 8 were not moved".
std::string objectdata::FeaturePointsNotMovedText(const std::vector<int>& ids) {
    std::string list;
    for (const int id : ids) list += (list.empty() ? "" : ", ") + std::to_string(id);
    return (ids.size() == 1 ? "Feature point " + list + " was" : "Feature points " + list + " were") +
           " not moved off the triangles of the mesh: Feature Points Must be inside a triangle\n";
}

// --- areas to repaint ----------------------------------------------------------------------

std::vector<MeshRect> objectdata::InvalidatePoints() const {
    std::vector<MeshRect> rects;
    const MeshViewSettings& s = View();
    if (!s.m_bShowPoints) return rects;
    const double zx = Zoom(s.m_dZoomX), zy = Zoom(s.m_dZoomY);
    const int radius = s.m_nHighlightRadius;
    // Both places need repainting: the old one to remove the marker, the new one to draw it.
    for (int id : {m_highlightedPoint, m_previousHighlightedPoint}) {
        if (id == -1) continue;
        const ZPoint* p = FindPoint(id);
        if (!p) continue;   // a highlight left over from a deleted point: nothing to repaint
        // Image positions are scaled to device units first, and the radius is added unscaled. For
        // x = 50, a zoom of 2 and a radius of 5 the rectangle runs from 94 to 105.
        rects.push_back(MeshRect{TruncToInt(p->x * zx - radius - 1), TruncToInt(p->y * zy - radius - 1),
                                 TruncToInt(p->x * zx + radius), TruncToInt(p->y * zy + radius)});
    }
    return rects;
}

std::vector<MeshRect> objectdata::InvalidateEdges() const {
    std::vector<MeshRect> rects;
    const MeshViewSettings& s = View();
    if (!s.m_bShowLines) return rects;
    const double zx = Zoom(s.m_dZoomX), zy = Zoom(s.m_dZoomY);
    for (int id : {m_highlightedEdge, m_previousHighlightedEdge}) {
        if (id == -1) continue;
        const auto e = m_edges.find(id);
        // An edge deleted while highlighted leaves its id behind; it has no extent to work out and
        // is passed over.
        if (e == m_edges.end()) continue;
        const ZPoint* a = FindPoint(e->second.first);
        const ZPoint* b = FindPoint(e->second.second);
        if (!a || !b) continue;
        // The ends are cut to whole image units before scaling, and the margin of 10 device pixels
        // is added after it. A vertical edge at x = 12.7 with a zoom of 2 gives 24, hence 14 to
        // 34, which takes in its true place at 25.4.
        const int left = TruncToInt(std::min(a->x, b->x)), right = TruncToInt(std::max(a->x, b->x));
        const int top = TruncToInt(std::min(a->y, b->y)), bottom = TruncToInt(std::max(a->y, b->y));
        rects.push_back(MeshRect{TruncToInt(left * zx) - 10, TruncToInt(top * zy) - 10, TruncToInt(right * zx) + 10,
                                 TruncToInt(bottom * zy) + 10});
    }
    return rects;
}

std::vector<MeshRect> objectdata::InvalidateHighlightedPolygon() const {
    std::vector<MeshRect> rects;
    const MeshViewSettings& s = View();
    if (!s.m_bShowLines) return rects;
    const double zx = Zoom(s.m_dZoomX), zy = Zoom(s.m_dZoomY);
    for (int index : {m_highlightedPolygon, m_previousHighlightedPolygon}) {
        // The highlighted polygon is a list position, not an id. After deletions it can lie past
        // the end, so it is checked against the size as well as for -1.
        if (index < 0 || static_cast<size_t>(index) >= m_polygons.size()) continue;
        bool any = false;
        float minX = 0, maxX = 0, minY = 0, maxY = 0;
        for (int id : m_polygons[static_cast<size_t>(index)].pointIds) {
            const ZPoint* p = FindPoint(id);
            if (!p) continue;
            // The first point found sets the bounds. Starting from the zeros above would stretch
            // the rectangle to the image origin.
            if (!any) {
                minX = maxX = p->x;
                minY = maxY = p->y;
                any = true;
            }
            minX = std::min(minX, p->x);
            maxX = std::max(maxX, p->x);
            minY = std::min(minY, p->y);
            maxY = std::max(maxY, p->y);
        }
        // With none of its points left in the mesh the polygon has no bounds, and no rectangle is
        // given for it.
        if (!any) continue;
        rects.push_back(MeshRect{TruncToInt(TruncToInt(minX) * zx) - 10, TruncToInt(TruncToInt(minY) * zy) - 10,
                                 TruncToInt(TruncToInt(maxX) * zx) + 10, TruncToInt(TruncToInt(maxY) * zy) + 10});
    }
    return rects;
}
