/*
 * Links the cell outlines of stacked slices into groups that follow one cell through the stack,
 * then renumbers and recolours cells by group. Models or digitisations fill m_Contours under keys
 * that sort by slice, then id, so a group's first and last keys are its ends. Each outline gets
 * near neighbours in the filled slices below and above; triplets of them are scored by
 * straightness and overlap; groups are seeded from the best, merged, grown and given loose
 * outlines. Contours, mean area, candidates, scores and grouping must run in that order, as each
 * step reads what the earlier ones stored.
 */
#include "conversion/CCellGroupingAlg.h"

#include <algorithm>
#include <array>
#include <memory>
#include <tuple>
#include <chrono>
#include <ctime>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <utility>

#include "digitizing/objectdata.h"
#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/io/StepOutputFiles.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "meshgen/CVoronoi3D.h"
#include "foundation/HLSToRGB.h"
#include "platform/CrtRandom.h"
#include "platform/Format.h"
#include "platform/Vector3.h"
#include "platform/geometry/Line2.h"
#include "engine/elements/ElementRegistry.h"

namespace fs = std::filesystem;

namespace {

std::string InFolder(const std::string& folder, const char* name)
{
    return (fs::path(folder) / name).string();
}

// The id of the next outline in no group: from `next` on, past the ids that cells left out of
// the grouping keep (two cells of one slice must not share an id).
int NextLooseId(int& next, const std::set<int>& kept)
{
    while (kept.count(next)) ++next;
    return next++;
}

// The ids of `groups` groups: 1, 2, ... in group order, past the ids that the elements left out
// of the grouping keep in any slice (a truss of id 5 beside the cells of group 5 would give
// the slice two elements of one id). `next` is left at the first id after the last group's.
std::vector<int> GroupIds(std::size_t groups, const std::set<int>& kept, int& next)
{
    // Three groups with id 2 kept elsewhere get 1, 3 and 4, and `next` ends at 5, from where the
    // caller numbers the loose outlines, so groups and loose outlines share one run of ids.
    std::vector<int> ids;
    next = 1;
    for (std::size_t g = 0; g < groups; ++g) ids.push_back(NextLooseId(next, kept));
    return ids;
}

}  // namespace

CCellGroupingAlg::~CCellGroupingAlg() = default;

void CCellGroupingAlg::Warn(const std::string& line)
{
    m_Warnings.push_back(line);
    MessageLog::Instance()->Write(line + "\n");
}

// Sums up all outlines passed over in one slice in a single warning that names the first of them;
// with none passed over nothing is written.
void CCellGroupingAlg::WarnPassedOver(int slice, const char* owner, int passing, int firstOwner, int firstNode)
{
    if (passing == 0) return;
    Warn(korvo::Format("Slice view: slice %d: %d outlines pass over their nodes on an axis (x or y within 1e-8 of 0), "
                       "which the view leaves out (the first: %s %d, node %d)",
                       slice, passing, owner, firstOwner, firstNode));
}

// --- Contours ---

void CCellGroupingAlg::AddContour(int slice, int id, int cellIndex, const std::vector<Vector2>& points)
{
    // A negative slice is ignored. The slice list grows before the outline is checked, so a slice
    // whose outlines are all turned down still has its empty place in the stack, which
    // PartnerSlice then steps over.
    if (slice < 0) return;
    if (static_cast<std::size_t>(slice) >= m_SliceKeys.size()) m_SliceKeys.resize(static_cast<std::size_t>(slice) + 1);
    // An outline with fewer than three distinct points encloses no area, and its area would later
    // be a divisor in the scores. It gets no key, so the cell keeps its id, which the final
    // numbering must avoid.
    if (CountDistinctPoints(points) < 3) {
        Warn(korvo::Format("Cell grouping: slice %d, cell %d has fewer than three distinct outline points and is "
                           "left out of the grouping",
                           slice, id));
        return;
    }
    // The key joins slice and id, so a second outline with the same pair would take the place of
    // the first in every table. The first one stays and the later one is left out with a warning.
    const unsigned key = ContourKey(slice, id);
    if (m_Contours.count(key)) {
        Warn(korvo::Format("Cell grouping: slice %d holds the cell id %d more than once; only its first outline "
                           "is grouped",
                           slice, id));
        return;
    }
    // Elements of a std::map keep their address when others are inserted, so m_ByKey and m_Order
    // can hold plain pointers to them. m_ByKey is indexed by the key itself, with null in the
    // gaps.
    SliceContour& made = m_Contours.emplace(key, SliceContour(key, slice, cellIndex, points)).first->second;
    if (m_ByKey.size() <= key) m_ByKey.resize(static_cast<std::size_t>(key) + 1, nullptr);
    m_ByKey[key] = &made;
    // While outlines arrive in ascending key order the ordered list is simply extended. One that
    // arrives out of order marks the list stale, and Ordered rebuilds it at the next use.
    if (!m_OrderStale && (m_Order.empty() || m_Order.back()->Key < key)) m_Order.push_back(&made);
    else m_OrderStale = true;
    // This list keeps the source order of the slice. Candidates at equal distance are ranked by
    // their position in it, so sorting it would change which partners are chosen.
    m_SliceKeys[static_cast<std::size_t>(slice)].push_back(key);
}

// Finds the ring of nodes that the cell's edges walk. The cell's own node list is taken when each
// consecutive pair is joined by the edge at the same position; otherwise the edges are chained by
// shared nodes, whatever their direction. Returns false, with `nodes` untouched, when an edge is
// missing or the chain does not close.
bool CCellGroupingAlg::OutlineNodes(const CMekonData& model, const Cell2D& cell, std::vector<int>& nodes)
{
    const std::vector<int>& edges = cell.m_Edges;
    const std::size_t n = edges.size();
    std::vector<std::pair<int, int>> ends;
    ends.reserve(n);
    for (int id : edges) {
        const CSEdge* edge = model.FindEdge(id);
        if (!edge) return false;
        ends.emplace_back(static_cast<int>(edge->m_Node1), static_cast<int>(edge->m_Node2));
    }
    const auto joins = [&](std::size_t k, int a, int b) {
        return (ends[k].first == a && ends[k].second == b) || (ends[k].first == b && ends[k].second == a);
    };
    // A ring must visit each node once; a repeated node means the outline touches or crosses
    // itself. The list is taken by value so that sorting it leaves the caller's order alone.
    const auto eachOnce = [](std::vector<int> list) {
        std::sort(list.begin(), list.end());
        return std::adjacent_find(list.begin(), list.end()) == list.end();
    };
    // The node list as it stands, when it walks the edges.
    const std::vector<int>& given = cell.m_NodeIDs;
    bool walks = n >= 2 && given.size() == n && eachOnce(given);
    // Edge k has to join nodes k and k+1, and the last edge has to lead back to node 0. Both
    // directions of an edge are accepted by `joins`.
    for (std::size_t k = 0; walks && k < n; ++k) walks = joins(k, given[k], given[(k + 1) % n]);
    if (walks) {
        nodes = given;
        return true;
    }
    // Else edge by edge from the end the first edge shares with the second.
    if (n < 2) return false;
    // `start` is the first edge's free end and `at` the node reached so far. Edges (1,2), (3,2),
    // (3,1) share node 2 between the first two, so the walk starts at 1, goes on to 2 and 3, and
    // returns to 1: the outline is 1, 2, 3.
    int start, at;
    const auto touches = [&](std::size_t k, int v) { return ends[k].first == v || ends[k].second == v; };
    if (touches(1, ends[0].second)) {
        start = ends[0].first;
        at = ends[0].second;
    } else if (touches(1, ends[0].first)) {
        start = ends[0].second;
        at = ends[0].first;
    } else {
        return false;
    }
    std::vector<int> walked{start};
    for (std::size_t k = 1; k < n; ++k) {
        walked.push_back(at);
        if (ends[k].first == at) at = ends[k].second;
        else if (ends[k].second == at) at = ends[k].first;
        else return false;
    }
    // Coming back to the start closes the ring. An open chain, or one that passes a node twice, is
    // refused, and the caller then falls back on the cell's node list.
    if (at != start || !eachOnce(walked)) return false;
    nodes = std::move(walked);
    return true;
}

// Turns the cells of each model into outlines. Returns 0 with m_LastMessage set when an id is out
// of range, else 1. Null models are passed over but keep their slice number.
int CCellGroupingAlg::BuildContoursFromModels(const std::vector<CMekonData*>& models)
{
    // Ids are checked over the whole stack first, so a refusal leaves everything as it was.
    for (std::size_t s = 0; s < models.size(); ++s) {
        if (!models[s]) continue;
        for (const auto& [key, element] : models[s]->m_Elements) {
            // Other kinds of element take no part in the grouping, so their ids are not held to
            // the range here. The final numbering steps around them instead.
            if (!IsOfType<Cell2D>(element)) continue;
            if (element->m_ID < 0 || element->m_ID >= kIdsPerSlice) {
                m_LastMessage = korvo::Format("Cell grouping refused: slice %d holds the cell id %d; cell ids must lie "
                                              "in 0 to 9999 to keep the slices apart. Nothing was changed or written.",
                                              static_cast<int>(s), element->m_ID);
                return 0;
            }
        }
    }
    m_SliceKeys.assign(models.size(), {});
    for (std::size_t s = 0; s < models.size(); ++s) {
        if (!models[s]) continue;
        CMekonData& model = *models[s];
        for (const auto& [key, element] : model.m_Elements) {
            auto* cell = dynamic_cast<Cell2D*>(element.get());
            if (!cell || !IsOfType<Cell2D>(cell)) continue;
            // Must come before OutlineNodes, which reads m_NodeIDs as its first choice, and before
            // the fallback below it, which uses the same list.
            cell->SetNodesFromEdges();
            // The outline the edges walk, also where their orientations say otherwise.
            std::vector<int> outline;
            if (!OutlineNodes(model, *cell, outline)) outline = cell->m_NodeIDs;
            std::vector<Vector2> points;
            for (int nodeId : outline)
                if (const Node* node = model.FindNode(nodeId)) points.emplace_back(node->m_Current[0], node->m_Current[1]);
            // For models the third argument is the cell's id, by which the element is looked up
            // again when ids and colours are written back. For digitisations it is the polygon's
            // position in its list.
            AddContour(static_cast<int>(s), cell->m_ID, cell->m_ID, points);
        }
    }
    return 1;
}

// The counterpart of BuildContoursFromModels for digitised polygons, with the same check of all
// ids first. Point ids with no entry in m_points are dropped from the outline, which may leave it
// too short for AddContour.
int CCellGroupingAlg::BuildContoursFromDigitisations(const std::vector<objectdata*>& digitisations)
{
    for (std::size_t s = 0; s < digitisations.size(); ++s) {
        if (!digitisations[s]) continue;
        for (const ZPoly& polygon : digitisations[s]->m_polygons) {
            if (polygon.id < 0 || polygon.id >= kIdsPerSlice) {
                m_LastMessage = korvo::Format("Cell grouping refused: slice %d holds the polygon id %d; polygon ids "
                                              "must lie in 0 to 9999 to keep the slices apart. Nothing was changed "
                                              "or written.",
                                              static_cast<int>(s), polygon.id);
                return 0;
            }
        }
    }
    m_SliceKeys.assign(digitisations.size(), {});
    for (std::size_t s = 0; s < digitisations.size(); ++s) {
        if (!digitisations[s]) continue;
        const objectdata& d = *digitisations[s];
        for (std::size_t k = 0; k < d.m_polygons.size(); ++k) {
            const ZPoly& polygon = d.m_polygons[k];
            std::vector<Vector2> points;
            for (int id : polygon.pointIds)
                if (const auto it = d.m_points.find(id); it != d.m_points.end()) points.emplace_back(it->second.x, it->second.y);
            // The position k is stored and not the id, because ids may occur twice in a slice and
            // are rewritten at the end, whereas the position still finds the polygon then.
            AddContour(static_cast<int>(s), polygon.id, static_cast<int>(k), points);
        }
    }
    return 1;
}

// The outlines in ascending key order, which means slice by slice from the bottom. The list is a
// cache over m_Contours, rebuilt when marked stale or when its length no longer matches the map.
const std::vector<SliceContour*>& CCellGroupingAlg::Ordered() const
{
    if (m_OrderStale || m_Order.size() != m_Contours.size()) {
        m_Order.clear();
        m_Order.reserve(m_Contours.size());
        for (auto& [key, c] : const_cast<std::map<unsigned, SliceContour>&>(m_Contours)) m_Order.push_back(&c);
        m_OrderStale = false;
    }
    return m_Order;
}

// Sets the mean outline area that ScoreTriplets divides by. With no outlines it is 0, which
// ScoreTriplets checks for before dividing.
void CCellGroupingAlg::ComputeAreaStatistics()
{
    double sum = 0.0;
    for (const SliceContour* c : Ordered()) sum += c->Area;
    m_MeanArea = m_Contours.empty() ? 0.0 : sum / static_cast<double>(m_Contours.size());
}

// The first four of `from` by distance from x's centroid, ties in the order of `from`.
void CCellGroupingAlg::NearestFour(const std::vector<unsigned>& from, const SliceContour& x, unsigned out[4]) const
{
    // The four best so far are held in ascending order and each new entry is moved up by
    // insertion. Pairs compare by distance and then by position k, which settles ties by source
    // order.
    std::pair<double, std::size_t> best[4];
    int count = 0;
    for (std::size_t k = 0; k < from.size(); ++k) {
        const double d = (At(from[k]).Centroid - x.Centroid).Length();
        const std::pair<double, std::size_t> entry(d, k);
        if (count == 4 && !(entry < best[3])) continue;
        int at = count < 4 ? count++ : 3;
        while (at > 0 && entry < best[at - 1]) {
            best[at] = best[at - 1];
            --at;
        }
        best[at] = entry;
    }
    // Slots without a neighbour are marked kEmpty: in a slice of two outlines the slots 2 and 3
    // are empty, and the scoring passes over them.
    for (int i = 0; i < 4; ++i) out[i] = i < count ? from[best[i].second] : kEmpty;
}

// The nearest slice below (step -1) or above (+1) that holds outlines, -1 for none. A slice
// that holds none (a section not digitised, or one whose outlines were lost) keeps its place in
// the stack, and the outlines on either side of it are partners of each other: else every cell
// would be cut in two at it.
int CCellGroupingAlg::PartnerSlice(int s, int step) const
{
    const int n = static_cast<int>(m_SliceKeys.size());
    for (int t = s + step; t >= 0 && t < n; t += step)
        if (!m_SliceKeys[static_cast<std::size_t>(t)].empty()) return t;
    return -1;
}

// Fills the same slots as FindCandidates, but compares each outline with every outline of the
// partner slices. It needs no grid and so can serve as the reference for the grid search.
void CCellGroupingAlg::FindCandidatesPlain()
{
    const int n = static_cast<int>(m_SliceKeys.size());
    for (int s = 0; s < n; ++s) {
        const int below = PartnerSlice(s, -1), above = PartnerSlice(s, 1);
        for (unsigned key : m_SliceKeys[static_cast<std::size_t>(s)]) {
            SliceContour& x = At(key);
            if (below >= 0) NearestFour(m_SliceKeys[static_cast<std::size_t>(below)], x, x.BelowIDs);
            if (above >= 0) NearestFour(m_SliceKeys[static_cast<std::size_t>(above)], x, x.AboveIDs);
        }
    }
}

namespace {

// A uniform grid over the centroids of one slice. A query visits rings of cells around the
// query point and stops only when no unvisited cell can hold an outline as near as the fourth
// found, so it returns exactly what the full comparison returns, ties included (the ranking
// is by distance, then by position in the slice's source order).
class CentroidGrid {
public:
    // Sizes the cells from the extent of the centroids and sorts the points into them. For an
    // empty list no cells are made and a query finds nothing.
    CentroidGrid(const std::vector<Vector2>& points) : m_Points(points)
    {
        if (points.empty()) return;
        m_Min = m_Max = points.front();
        for (const Vector2& p : points) {
            m_Min.x = std::min(m_Min.x, p.x);
            m_Min.y = std::min(m_Min.y, p.y);
            m_Max.x = std::max(m_Max.x, p.x);
            m_Max.y = std::max(m_Max.y, p.y);
        }
        const double w = m_Max.x - m_Min.x, h = m_Max.y - m_Min.y;
        // Points on a straight line span no area, so the area is held to at least the longer side
        // squared over the count. With 100 points along a length of 100 that gives 100, hence an
        // area of 1 per point and cells of side 2; without it the side would be 0.
        const double area = std::max(w * h, std::max(w, h) * std::max(w, h) / static_cast<double>(points.size()));
        // The factor 2 makes a cell hold about four points when they are evenly spread. For 100
        // points in 100 x 100, a point has an area of 100 and the cell side becomes 20, giving 6
        // columns and 6 rows.
        m_Cell = std::sqrt(area / static_cast<double>(points.size())) * 2.0;
        // Reached when all the points coincide, as the extent is then 0. Any positive side will
        // do, because the grid is a single cell.
        if (!(m_Cell > 0.0) || !std::isfinite(m_Cell)) m_Cell = 1.0;
        // The cap of 4096 bounds the memory of a grid over a very long row of points. Points
        // beyond the last column or row go into the border cell through Index.
        m_Nx = std::min(4096, static_cast<int>(w / m_Cell) + 1);
        m_Ny = std::min(4096, static_cast<int>(h / m_Cell) + 1);
        m_Cells.assign(static_cast<std::size_t>(m_Nx) * static_cast<std::size_t>(m_Ny), {});
        for (std::size_t k = 0; k < points.size(); ++k) m_Cells[Index(Column(points[k].x), Row(points[k].y))].push_back(k);
    }

    // Positions (in the source list) of the up to four nearest points.
    int Nearest(const Vector2& q, std::size_t out[4]) const
    {
        std::pair<double, std::size_t> best[4];
        int count = 0;
        const int cx = Column(q.x), cy = Row(q.y);
        // Enough rings to reach every cell of the grid from a query point in it or just outside.
        // With fewer than four points in the slice the early stop does not apply, and this limit
        // ends the search.
        const int rings = std::max(m_Nx, m_Ny) + std::max({std::abs(cx), std::abs(cy), 0}) + 2;
        auto offer = [&](std::size_t k) {
            const std::pair<double, std::size_t> entry((m_Points[k] - q).Length(), k);
            if (count == 4 && !(entry < best[3])) return;
            int at = count < 4 ? count++ : 3;
            while (at > 0 && entry < best[at - 1]) {
                best[at] = best[at - 1];
                --at;
            }
            best[at] = entry;
        };
        // Rings are visited outwards. With cells of side 20, the points of ring 3 lie at least 40
        // away, so the search ends there once the fourth best is nearer than 40. At an equal
        // distance it goes on, since a point with a lower position could still win the tie; the
        // small margin allows for rounding.
        for (int ring = 0; ring <= rings; ++ring) {
            // Every point of a cell `ring` steps away lies at least (ring - 1) cells from q
            // (q may lie anywhere in its own cell, or outside the grid).
            if (count == 4 && (ring - 1) * m_Cell > best[3].first * (1.0 + 1e-9) + 1e-12) break;
            for (int y = cy - ring; y <= cy + ring; ++y) {
                if (y < 0 || y >= m_Ny) continue;
                const bool edgeRow = y == cy - ring || y == cy + ring;
                // The top and bottom rows of a ring are walked in full, the rows between them just
                // at their left and right ends, so no cell is visited twice.
                for (int x = cx - ring; x <= cx + ring; x += (edgeRow ? 1 : 2 * ring)) {
                    if (x >= 0 && x < m_Nx)
                        for (std::size_t k : m_Cells[Index(x, y)]) offer(k);
                    if (ring == 0) break;
                }
            }
        }
        for (int i = 0; i < count; ++i) out[i] = best[i].second;
        return count;
    }

private:
    // A point outside the grid is put in the column just beyond it. Clamping can bring two columns
    // closer together but not further apart, so the distance bound used in Nearest still holds.
    int Column(double x) const { return std::clamp(static_cast<int>(std::floor((x - m_Min.x) / m_Cell)), -1, m_Nx); }
    int Row(double y) const { return std::clamp(static_cast<int>(std::floor((y - m_Min.y) / m_Cell)), -1, m_Ny); }
    std::size_t Index(int x, int y) const
    {
        // Brings the columns and rows of points on or beyond the rim back into the border cells.
        // Nearest calls it with indices already in range, where it changes nothing.
        x = std::clamp(x, 0, m_Nx - 1);
        y = std::clamp(y, 0, m_Ny - 1);
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(m_Nx) + static_cast<std::size_t>(x);
    }

    // A reference, not a copy: the list given to the constructor must outlive the grid and stay
    // unchanged, since the cells hold positions in it.
    const std::vector<Vector2>& m_Points;
    Vector2 m_Min, m_Max;
    double m_Cell = 1.0;
    int m_Nx = 0, m_Ny = 0;
    std::vector<std::vector<std::size_t>> m_Cells;
};

}  // namespace

// Fills BelowIDs and AboveIDs of every outline through one grid per slice. The results equal those
// of FindCandidatesPlain, with far fewer comparisons in slices of many outlines.
void CCellGroupingAlg::FindCandidates()
{
    const int n = static_cast<int>(m_SliceKeys.size());
    // This list is complete before the first grid is made and is not resized afterwards, because
    // the grids keep references to its inner vectors.
    std::vector<std::vector<Vector2>> centroids(static_cast<std::size_t>(n));
    for (int s = 0; s < n; ++s)
        for (unsigned key : m_SliceKeys[static_cast<std::size_t>(s)]) centroids[static_cast<std::size_t>(s)].push_back(At(key).Centroid);
    std::vector<std::unique_ptr<CentroidGrid>> grids;
    for (int s = 0; s < n; ++s) grids.push_back(std::make_unique<CentroidGrid>(centroids[static_cast<std::size_t>(s)]));
    auto fill = [&](int from, const SliceContour& x, unsigned out[4]) {
        std::size_t found[4];
        const int count = grids[static_cast<std::size_t>(from)]->Nearest(x.Centroid, found);
        // The grid answers with positions, and centroids were collected in the order of
        // m_SliceKeys, so the same position gives the key.
        for (int i = 0; i < 4; ++i) out[i] = i < count ? m_SliceKeys[static_cast<std::size_t>(from)][found[i]] : kEmpty;
    };
    for (int s = 0; s < n; ++s) {
        const int below = PartnerSlice(s, -1), above = PartnerSlice(s, 1);
        for (unsigned key : m_SliceKeys[static_cast<std::size_t>(s)]) {
            SliceContour& x = At(key);
            if (below >= 0) fill(below, x, x.BelowIDs);
            if (above >= 0) fill(above, x, x.AboveIDs);
        }
    }
}

namespace {

// The part of the polygon in[0, n) on the left of the line, into out (room for 2 n vertices:
// every edge gives at most two); the vertex count, 0 when fewer than three remain. The arithmetic of
// ConvexPolygon2::Clip, without a new vertex list for every edge.
std::size_t ClipLeftOf(const Vector2* in, std::size_t n, const Line2& line, Vector2* out)
{
    // Input and output must be separate arrays, since up to two vertices are written for each one
    // read and the input would be overwritten before its use.
    std::size_t m = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Vector2& p = in[i];
        const Vector2& q = in[(i + 1) % n];
        const double dp = line.SignedDistance(p), dq = line.SignedDistance(q);
        if (dp >= 0.0) out[m++] = p;
        // A vertex is added where the edge truly crosses the line. With distances 3 and -1 it lies
        // 3/4 of the way from p to q. A vertex exactly on the line has distance 0 and was kept
        // above, so the strict signs keep it from being added twice.
        if ((dp > 0.0 && dq < 0.0) || (dp < 0.0 && dq > 0.0)) out[m++] = p + (q - p) * (dp / (dp - dq));
    }
    return m < 3 ? 0 : m;
}

// Half the sum of the cross products of neighbouring vertices; the absolute value makes the result
// independent of the direction in which the polygon runs.
double PolygonArea(const Vector2* v, std::size_t n)
{
    if (n < 3) return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += v[i].DotPerp(v[(i + 1) % n]);
    return std::fabs(0.5 * sum);
}

}  // namespace

// Overlap of two outlines, measured on their convex hulls: 0 when apart, 1 when they coincide. The
// result is the same in either order of a and b apart from rounding, and a hull without area gives
// 0.
double CCellGroupingAlg::ContourOverlap(unsigned a, unsigned b) const
{
    const SliceContour& ca = At(a);
    const SliceContour& cb = At(b);
    const double a1 = ca.Hull.Area(), a2 = cb.Hull.Area();
    if (!(a1 > 0.0) || !(a2 > 0.0)) return 0.0;
    // ca's hull cut by every edge line of cb's hull, between two reused vertex lists.
    const std::vector<Vector2>& cut = ca.Hull.Vertices();
    const std::vector<Vector2>& edges = cb.Hull.Vertices();
    // Kept between calls to spare allocations, as this runs several times for each outline; being
    // per thread, they are not shared by parallel callers.
    thread_local std::vector<Vector2> from, to;
    from.assign(cut.begin(), cut.end());
    std::size_t n = cut.size();
    const std::size_t k = edges.size();
    for (std::size_t i = 0; i < k; ++i) {
        // Each edge of the polygon can give two vertices, which sets the room ClipLeftOf needs.
        // The vectors do not shrink, so their size says nothing about the polygon: n alone counts
        // its vertices.
        if (to.size() < 2 * n) to.resize(2 * n);
        Vector2 d = edges[(i + 1) % k] - edges[i];
        const double len = d.Length();
        // Two equal neighbouring hull vertices give an edge of length 0; the zero direction avoids
        // dividing by it.
        const Line2 line(edges[i], len > 0.0 ? d / len : Vector2::ZERO);
        n = ClipLeftOf(from.data(), n, line, to.data());
        if (n == 0) return 0.0;
        std::swap(from, to);
    }
    const double i = PolygonArea(from.data(), n);
    // Each area ratio is weighted so that a difference in size lowers the score. Two hulls of area
    // 10 sharing 5 give (5 + 5) / 20 = 0.5; a hull of area 5 lying wholly within one of 10 gives
    // (2.5 + 10) / 15 = 0.83.
    return (a1 * i / a2 + a2 * i / a1) / (a1 + a2);
}

// Places the three centroids one spacing apart in height and scores the bend at the middle one.
// With a spacing of 10, a step straight up followed by one 10 to the side bends by 45 degrees and
// scores 0.5; no bend scores 1.
double CCellGroupingAlg::TripletStraightness(unsigned a, unsigned b, unsigned c, double spacing) const
{
    const Vector2 pa = At(a).Centroid, pb = At(b).Centroid, pc = At(c).Centroid;
    const Vector3 p0(pa.x, pa.y, 0.0), p1(pb.x, pb.y, spacing), p2(pc.x, pc.y, 2.0 * spacing);
    const Vector3 d1 = p1 - p0, d2 = p2 - p1;
    const double lengths = d1.Length() * d2.Length();
    if (!(lengths > 0.0)) return 0.0;
    double s = d1.Cross(d2).Length() / lengths;
    // Rounding can lift the sine slightly above 1, for which asin gives NaN, and a NaN would then
    // spread through the scores.
    s = std::min(s, 1.0);
    return 1.0 - std::fabs(std::asin(s)) / 1.570796326795;
}

// The product of the three parts, so that one poor part is enough to make the whole score low.
// AttachLooseContours uses it directly; ScoreTriplets forms the same product from stored overlaps.
double CCellGroupingAlg::TripletScore(unsigned a, unsigned b, unsigned c, double spacing) const
{
    return TripletStraightness(a, b, c, spacing) * ContourOverlap(a, b) * ContourOverlap(b, c);
}

// Scores all up to 16 pairings of a below and an above candidate for each outline and remembers
// the best. An outline lacking candidates on one side, as in the lowest and highest filled slice,
// gets no triplet and so cannot seed a group.
void CCellGroupingAlg::ScoreTriplets(double spacing)
{
    for (SliceContour* p : Ordered()) {
        SliceContour& x = *p;
        const unsigned key = x.Key;
        // Each overlap depends on one slot only: computed once per slot, not once per
        // combination.
        double below[4], above[4], areaBelow[4], areaAbove[4];
        for (int k = 0; k < 4; ++k) {
            if (x.BelowIDs[k] != kEmpty) {
                below[k] = ContourOverlap(x.BelowIDs[k], key);
                areaBelow[k] = At(x.BelowIDs[k]).Area;
            }
            if (x.AboveIDs[k] != kEmpty) {
                above[k] = ContourOverlap(key, x.AboveIDs[k]);
                areaAbove[k] = At(x.AboveIDs[k]).Area;
            }
        }
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                if (x.AboveIDs[i] == kEmpty || x.BelowIDs[j] == kEmpty) continue;
                const unsigned b = x.BelowIDs[j], a = x.AboveIDs[i];
                // The index packs both slots: below slot 2 with above slot 1 is combination 6.
                // Straightness, overlaps and area scores of one pairing share this index, and
                // BestCombination refers to it.
                const int c = j + 4 * i;
                x.Straightness[c] = TripletStraightness(b, key, a, spacing);
                x.OverlapBelow[c] = below[j];
                x.OverlapAbove[c] = above[i];
                x.TripletScores[c] = x.Straightness[c] * x.OverlapBelow[c] * x.OverlapAbove[c];
                const double areaB = areaBelow[j], areaA = areaAbove[i];
                // Mean area of the three outlines relative to the mean of the whole stack: areas
                // 8, 10 and 12 with a stack mean of 10 give 1. SeedGroups uses it to keep small
                // fragments from starting groups.
                x.MeanRelativeAreas[c] = m_MeanArea > 0.0 ? (areaB + x.Area + areaA) / 3.0 / m_MeanArea : 0.0;
                x.AreaRatioScores[c] = AreaRatioScore(areaB, x.Area, areaA);
                // The strict comparison leaves the first of equal pairings in place, and the
                // candidates are stored nearest first, so ties go to the nearer ones.
                if (x.TripletScores[c] > x.BestScore) {
                    x.BestScore = x.TripletScores[c];
                    x.BestCombination = c;
                    x.BestBelow = j;
                    x.BestAbove = i;
                }
            }
        }
    }
}

// --- Grouping steps ---

void CCellGroupingAlg::SeedGroups(double t, double a, double r)
{
    // An outline may start a group if it is in none, its best score is above t, and the same
    // triplet passes the limits for mean size and for likeness of area.
    auto qualifies = [&](const SliceContour& x) {
        return x.Group == -1 && x.BestScore > t && x.BestCombination >= 0 &&
               x.MeanRelativeAreas[x.BestCombination] >= a && x.AreaRatioScores[x.BestCombination] >= r;
    };
    std::vector<unsigned> seeds;
    for (const SliceContour* x : Ordered())
        if (qualifies(*x)) seeds.push_back(x->Key);
    // The best triplets go first so that they claim their outlines before weaker ones. The stable
    // sort leaves equal scores in key order, which keeps the result reproducible.
    std::stable_sort(seeds.begin(), seeds.end(),
                     [&](unsigned p, unsigned q) { return At(p).BestScore > At(q).BestScore; });
    for (unsigned key : seeds) {
        SliceContour& x = At(key);
        // Asked again because an earlier seed in this loop may have taken this outline as its
        // partner.
        if (!qualifies(x)) continue;
        const unsigned b = x.BelowIDs[x.BestBelow], a2 = x.AboveIDs[x.BestAbove];
        const int index = static_cast<int>(m_Groups.size());
        // The partners b and a2 may already belong to another group; just the middle outline has
        // to be free. The new group then shares an outline with the old one until the merge below
        // joins them where the shared outline is an end of both.
        m_Groups.push_back({b, key, a2});
        At(b).Group = index;
        x.Group = index;
        At(a2).Group = index;
    }
    MergeGroupsAtEnds();
}

// Joins groups that share an end outline, as {s1, s2, s3} and {s3, s4, s5} do after seeding, and
// returns the number of joins. It also renumbers Group, since the positions in m_Groups shift when
// merged groups are dropped.
int CCellGroupingAlg::MergeGroupsAtEnds()
{
    // Groups keep their list positions while the merges run (a merged-away group is only
    // marked) and are found by their end outlines, so each group i takes, one after the other,
    // the first later group that starts where it ends or ends where it starts.
    const std::size_t n = m_Groups.size();
    std::vector<bool> gone(n, false);
    std::map<unsigned, std::set<std::size_t>> byFirst, byLast;
    // The two tables find groups by their first and last outline. A group must leave them before
    // its members change and enter again afterwards, or it would stay filed under its old ends.
    auto enter = [&](std::size_t g) {
        if (m_Groups[g].empty()) return;
        byFirst[*m_Groups[g].begin()].insert(g);
        byLast[*m_Groups[g].rbegin()].insert(g);
    };
    auto leave = [&](std::size_t g) {
        if (m_Groups[g].empty()) return;
        byFirst[*m_Groups[g].begin()].erase(g);
        byLast[*m_Groups[g].rbegin()].erase(g);
    };
    // Returns the lowest group index above i filed under the key, or n for none, so that the
    // smaller of two answers can be taken directly and n ends the search.
    auto firstAfter = [&](const std::map<unsigned, std::set<std::size_t>>& table, unsigned key, std::size_t i) {
        const auto found = table.find(key);
        if (found == table.end()) return n;
        const auto it = found->second.upper_bound(i);
        return it == found->second.end() ? n : *it;
    };
    for (std::size_t g = 0; g < n; ++g) enter(g);
    int merges = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (gone[i] || m_Groups[i].empty()) continue;
        // A merge can move either end of group i, so the search is repeated with the new ends
        // until no later group fits.
        for (;;) {
            const std::size_t j = std::min(firstAfter(byFirst, *m_Groups[i].rbegin(), i),
                                           firstAfter(byLast, *m_Groups[i].begin(), i));
            if (j == n) break;
            leave(i);
            leave(j);
            m_Groups[i].insert(m_Groups[j].begin(), m_Groups[j].end());
            m_Groups[j].clear();
            gone[j] = true;
            ++merges;
            enter(i);
        }
    }
    if (merges) {
        std::vector<std::set<unsigned>> kept;
        kept.reserve(n - static_cast<std::size_t>(merges));
        for (std::size_t g = 0; g < n; ++g)
            if (!gone[g]) kept.push_back(std::move(m_Groups[g]));
        m_Groups = std::move(kept);
    }
    // Rewrites all memberships from the sets. An outline held by two groups ends with the index of
    // the later one.
    for (std::size_t g = 0; g < m_Groups.size(); ++g)
        for (unsigned key : m_Groups[g]) At(key).Group = static_cast<int>(g);
    return merges;
}

// Proposes the next outline for one end of a group: side 0 is the bottom, side 1 the top. The
// end's own best triplet must pass through its neighbour in the group, and the triplet's third
// outline, if free, becomes c. The outputs are set in full when it returns true.
bool CCellGroupingAlg::GrowProposal(std::size_t g, int side, double t, double r, unsigned& c, double& score) const
{
    const std::set<unsigned>& group = m_Groups[g];
    if (group.size() < 2) return false;
    const bool bottom = side == 0;
    const unsigned e = bottom ? *group.begin() : *group.rbegin();
    const unsigned n = bottom ? *std::next(group.begin()) : *std::next(group.rbegin());
    const SliceContour& end = At(e);
    if (!(end.BestScore > t) || end.BestCombination < 0) return false;
    // The triplet has to agree with the group: if the end's best partner on the inner side is
    // another outline, the outline on the outer side says nothing about continuing this group.
    if ((bottom ? end.AboveIDs[end.BestAbove] : end.BelowIDs[end.BestBelow]) != n) return false;
    c = bottom ? end.BelowIDs[end.BestBelow] : end.AboveIDs[end.BestAbove];
    const SliceContour& cc = At(c);
    // The end must have at least r times the area of the candidate: 80 against 100 gives 0.8,
    // which passes r = 0.75 and fails r = 0.85. An outline already in a group is not taken over.
    if (!(end.Area / cc.Area >= r) || cc.Group != -1) return false;
    score = end.BestScore;
    return true;
}

// Adds the single best proposal over all groups and returns 1, or 0 when there is none.
// GrowGroupsFully gives the result of repeating this until it returns 0.
int CCellGroupingAlg::GrowGroups(double t, double r)
{
    // The proposals in group order, bottom end before top end; the best score wins, ties going
    // to the first proposal.
    bool found = false;
    unsigned bestC = 0;
    double bestScore = 0.0;
    std::size_t bestGroup = 0;
    for (std::size_t g = 0; g < m_Groups.size(); ++g) {
        for (int side = 0; side < 2; ++side) {
            unsigned c;
            double score;
            if (!GrowProposal(g, side, t, r, c, score)) continue;
            if (!found || score > bestScore) {
                found = true;
                bestC = c;
                bestScore = score;
                bestGroup = g;
            }
        }
    }
    if (!found) return 0;
    m_Groups[bestGroup].insert(bestC);
    At(bestC).Group = static_cast<int>(bestGroup);
    return 1;
}

int CCellGroupingAlg::GrowGroupsFully(double t, double r)
{
    // A proposal changes only when its own group grows (its end moves) or when its outline
    // joins a group (it stops being one): the queue is refreshed for the grown group, and a
    // proposal whose outline was taken is found out when it comes to the front.
    using Entry = std::tuple<double, std::size_t, int>;   // (-score, group, side)
    // The set is ordered by negated score, then group, then side, so its front is the highest
    // score with ties going to the lower group and the bottom end, the same choice as in
    // GrowGroups.
    std::set<Entry> queue;
    // The score under which each end of each group is queued; NaN when it is not queued.
    const double none = std::numeric_limits<double>::quiet_NaN();
    std::vector<std::array<double, 2>> queued(m_Groups.size(), {none, none});
    // Brings the queue up to date for one end: the old entry is removed through its stored score,
    // and a new one is entered if the end still has a proposal.
    auto offer = [&](std::size_t g, int side) {
        double& at = queued[g][static_cast<std::size_t>(side)];
        if (!std::isnan(at)) queue.erase(Entry(-at, g, side));
        at = none;
        unsigned c;
        double score;
        if (GrowProposal(g, side, t, r, c, score)) {
            queue.emplace(-score, g, side);
            at = score;
        }
    };
    for (std::size_t g = 0; g < m_Groups.size(); ++g)
        for (int side = 0; side < 2; ++side) offer(g, side);
    int added = 0;
    while (!queue.empty()) {
        // The entry is copied, not referenced, since the calls to offer below erase it from the
        // set while its values are still needed.
        const auto [negative, g, side] = *queue.begin();
        unsigned c;
        double score;
        // The entry may be out of date, as another group can have taken the outline since. It is
        // then replaced or dropped, and the loop looks at the new front, so each pass either
        // corrects an entry or adds an outline.
        if (!GrowProposal(g, side, t, r, c, score) || score != -negative) {
            offer(g, side);
            continue;
        }
        m_Groups[g].insert(c);
        At(c).Group = static_cast<int>(g);
        ++added;
        // Both ends are refreshed, since a group of two that grows at one end keeps its other end
        // but the tables must hold current scores for each.
        offer(g, 0);
        offer(g, 1);
    }
    return added;
}

// Appends a group with the given members and returns its index. Keys without an outline stay in
// the set but have no Group to update; groups that held a member before are not changed.
int CCellGroupingAlg::AddGroup(const std::set<unsigned>& members)
{
    const int index = static_cast<int>(m_Groups.size());
    m_Groups.push_back(members);
    for (unsigned key : members)
        if (const auto it = m_Contours.find(key); it != m_Contours.end()) it->second.Group = index;
    return index;
}

bool CCellGroupingAlg::GroupHasSlice(int group, int slice) const
{
    if (group < 0 || static_cast<std::size_t>(group) >= m_Groups.size()) return false;
    const std::set<unsigned>& g = m_Groups[static_cast<std::size_t>(group)];
    // Keys of one slice lie together in the sorted set, so the first key not below the slice's
    // lowest possible key tells whether the slice is present.
    const auto it = g.lower_bound(ContourKey(slice, 0));
    return it != g.end() && *it < ContourKey(slice + 1, 0);
}

// For an outline at either end of its group, the member next to it; kEmpty for one inside a group,
// in no group, or in a group of one. AttachLooseContours thus extends groups at their ends.
unsigned CCellGroupingAlg::InwardNeighbour(unsigned key) const
{
    const SliceContour* found = key < m_ByKey.size() ? m_ByKey[key] : nullptr;
    if (!found || found->Group < 0) return kEmpty;
    const std::set<unsigned>& g = m_Groups[static_cast<std::size_t>(found->Group)];
    if (g.size() < 2) return kEmpty;
    if (*g.begin() == key) return *std::next(g.begin());
    if (*g.rbegin() == key) return *std::next(g.rbegin());
    return kEmpty;
}

int CCellGroupingAlg::CountGroupedContours() const
{
    int n = 0;
    for (const SliceContour* c : Ordered())
        if (c->Group != -1) ++n;
    return n;
}

// One pass over the outlines in no group: each joins the group whose end gives the best triplet
// with it, if the score is above m. Returns the number attached. Attachments count at once, so a
// later outline in the same pass can build on them.
int CCellGroupingAlg::AttachLooseContours(double spacing, double m)
{
    int attached = 0;
    for (SliceContour* p : Ordered()) {
        SliceContour& x = *p;
        if (x.Group != -1) continue;
        const unsigned key = x.Key;
        std::vector<unsigned> candidates;
        for (int slot = 0; slot < 4; ++slot) {
            for (unsigned c : {x.BelowIDs[slot], x.AboveIDs[slot]}) {
                if (c == kEmpty) continue;
                // A group must not hold two outlines of one slice. Candidates in no group pass
                // this test, but InwardNeighbour gives kEmpty for them below.
                if (GroupHasSlice(At(c).Group, x.Slice)) continue;
                candidates.push_back(c);
            }
        }
        double best = -1.0;
        int bestGroup = -1;
        for (unsigned c : candidates) {
            const unsigned d = InwardNeighbour(c);
            if (d == kEmpty) continue;
            // The loose outline, the group's end and the member behind it form the triplet, so the
            // score measures how well the outline continues the course of the group.
            const double s = TripletScore(key, c, d, spacing);
            if (s > best) {
                best = s;
                bestGroup = At(c).Group;
            }
        }
        if (bestGroup != -1 && best > m) {
            m_Groups[static_cast<std::size_t>(bestGroup)].insert(key);
            x.Group = bestGroup;
            ++attached;
        }
    }
    return attached;
}

// Cuts overlong groups at a narrow place, where two cells lying one above the other may have been
// linked. Limit a is for the relative area at the place and b for its straightness. All Group
// indices are rewritten at the end.
int CCellGroupingAlg::SplitGroups(double spacing, double a, double b)
{
    if (m_Groups.empty()) return 1;
    std::size_t members = 0;
    for (const auto& g : m_Groups) members += g.size();
    // The average size is cut to a whole number first: 100 members in 30 groups count as 3 each,
    // so groups of 4 and more are looked at, as 1.5 x 3 = 4.5 is cut to 4.
    const int least = static_cast<int>(1.5 * static_cast<double>(members / m_Groups.size()));
    for (std::size_t gi = 0; gi < m_Groups.size(); ++gi) {
        if (static_cast<int>(m_Groups[gi].size()) < least) continue;
        const std::vector<unsigned> keys(m_Groups[gi].begin(), m_Groups[gi].end());
        std::vector<double> S, W;
        std::vector<unsigned> K;
        for (std::size_t k = 1; k + 1 < keys.size(); ++k) {
            const SliceContour& p = At(keys[k - 1]);
            const SliceContour& x = At(keys[k]);
            const SliceContour& n = At(keys[k + 1]);
            S.push_back(TripletStraightness(keys[k - 1], keys[k], keys[k + 1], spacing));
            // Areas 10, 6, 12 give (6/10 + 6/12) / 2 = 0.55, a marked waist. An outline larger
            // than either neighbour is no waist and gets 1, which cannot fall below the starting
            // value of `best`.
            W.push_back(x.Area > p.Area || x.Area > n.Area ? 1.0 : (x.Area / p.Area + x.Area / n.Area) / 2.0);
            K.push_back(keys[k]);
        }
        const int m = static_cast<int>(K.size());
        double best = 1.0;
        // Wider than a key and signed, so that -1 can stand for no cut without clashing with a
        // key.
        long long cut = -1;
        // S, W and K start at the group's second member, and the straightness on both sides of k
        // is read, so k stays off both ends. A group therefore needs five members to be cut, and
        // each part keeps at least two.
        for (int k = 1; k <= m - 2; ++k) {
            if (W[k] < a && S[k] < b && W[k] < best) {
                // The key is the last member of the lower part. The waist outline stays below when
                // the triplet above it is no straighter than the one beneath it; otherwise it goes
                // to the upper part.
                cut = S[k + 1] <= S[k - 1] ? K[k] : K[k - 1];
                best = W[k];
            }
        }
        if (cut >= 0) {
            std::set<unsigned> upper;
            for (auto it = m_Groups[gi].upper_bound(static_cast<unsigned>(cut)); it != m_Groups[gi].end();)
                upper.insert(*it), it = m_Groups[gi].erase(it);
            // The new group is appended, so the outer loop reaches it later and can cut it again
            // by the same limits. Groups are addressed by index here because the append may move
            // the vector's contents.
            m_Groups.push_back(std::move(upper));
        }
    }
    for (std::size_t g = 0; g < m_Groups.size(); ++g)
        for (unsigned key : m_Groups[g]) At(key).Group = static_cast<int>(g);
    return 1;
}

// --- Whole run ---

void CCellGroupingAlg::Row(double a, double b, double c)
{
    // Takes a snapshot of the counts after a step for the log. The three numbers are the step's
    // settings as the callers pass them, with -1 in the row for the splitting stage.
    m_Rows.push_back({a, b, c, static_cast<int>(m_Groups.size()), CountGroupedContours()});
}

bool CCellGroupingAlg::WriteLog(const std::string& folder, long long milliseconds, int totalSlices,
                                int successes)
{
    std::ostringstream out;
    std::size_t members = 0;
    for (const auto& g : m_Groups) members += g.size();
    const double average = m_Groups.empty() ? 0.0 : static_cast<double>(members) / static_cast<double>(m_Groups.size());
    out << "Time To Run (mS) = " << milliseconds << "\n";
    out << "Total Contours = " << m_Contours.size() << "\n";
    out << "Total Slices = " << totalSlices << "\n";
    out << "Avg Group Size = " << average << "\n";
    out << "G*\tC*\tA*\tNum Groups (Cells)\tNum Connected Contours\n";
    for (const LogRow& r : m_Rows) out << r.a << '\t' << r.b << '\t' << r.c << '\t' << r.groups << '\t' << r.grouped << "\n";
    out << "\n\nHistogram of Group Sizes\n";
    // Sizes from 2 to 19 have a column; larger groups are missing from the histogram but are
    // included in the average above.
    for (int j = 2; j <= 19; ++j) out << j << "SliceGps\t";
    out << "\n";
    for (int j = 2; j <= 19; ++j) {
        int n = 0;
        for (const auto& g : m_Groups)
            if (static_cast<int>(g.size()) == j) ++n;
        out << n << '\t';
    }
    out << "\n";
    // A negative count means that no success rate applies, as for digitisations, and the section
    // is left out. The rate is over all outlines, so those in no group lower it.
    if (successes >= 0) {
        const std::size_t total = m_Contours.size();
        const double percent = total ? 100.0 * successes / static_cast<double>(total) : 0.0;
        out << "\n\nSuccess = " << successes << "/" << total << "   (" << percent << "%)\n";
    }
    // Through a temporary file checked after its flush and close, so a full disk leaves the
    // previous log as it was.
    const std::string name = InFolder(folder, "CellGroupingLog.txt");
    const std::string text = out.str();
    if (WriteWholeOutputFile(name, [&](std::ostream& file) { file << text; }) == 1) return true;
    m_OutputFailures.push_back(LatestOutputFailure() + "; the earlier log, if any, is kept");
    return false;
}

// Returns the reason why a spacing cannot be used, or an empty string when it can. `apart` is the
// number of spacings between neighbouring slices in the view. The negated comparisons make a NaN
// fail as well.
std::string CCellGroupingAlg::SpacingProblem(double spacing, std::size_t slices, double apart, bool formingPoints)
{
    if (!(spacing > 0.0) || !std::isfinite(spacing))
        return korvo::Format("the Spacing Between Slices must be greater than 0 and finite (given %g)", spacing);
    // A stack of one slice is checked as two, so a spacing refused for a stack is refused alone
    // too.
    const double farthest = apart * spacing * static_cast<double>(std::max<std::size_t>(slices, 2) - 1);
    // Eleven slices with a spacing of 10 and `apart` 5 reach z = 5 x 10 x 10 = 500, and the
    // forming points checked below reach 25 further, to 525.
    if (!(farthest <= Node::kLargestCoordinate))
        return korvo::Format("the Spacing Between Slices %g puts the farthest slice of the 3-D view at z = %g, "
                             "beyond the coordinates a model file takes (within %g)",
                             spacing, farthest, Node::kLargestCoordinate);
    // The forming points lie in the view's cells, up to half a slice step beyond the outer
    // slices; the 3-D Voronoi generator takes them only within its own bound, so a spacing
    // beyond it is refused here, before the views, the forming points and the re-saved slices
    // are written, not by the generator afterwards.
    const double reach = farthest + 0.5 * apart * spacing;
    if (formingPoints && !(reach <= CVoronoi3D::kMaxCoordinate))
        return korvo::Format("the Spacing Between Slices %g puts the forming points of the 3-D view up to z = %g, "
                             "beyond the coordinates the 3-D Voronoi generator takes (within %g)",
                             spacing, reach, CVoronoi3D::kMaxCoordinate);
    return {};
}

// Returns 1 for a refusal and 0 when the spacing can be used, the reverse of the build methods. It
// has to run before any outline is built, as the message promises that nothing was changed.
int CCellGroupingAlg::RefuseSpacing(double spacing, std::size_t slices, bool formingPoints)
{
    // The exploded view's slices lie five spacings apart.
    const std::string why = SpacingProblem(spacing, slices, 5.0, formingPoints);
    if (why.empty()) return 0;
    m_LastMessage = "Cell grouping refused: " + why + ". Nothing was changed or written.";
    return 1;
}

// Appends one colour per group, packed with red in the lowest byte, green in the next and blue
// above it. Starting hues are interleaved so that groups with nearby numbers get clearly different
// hues.
void CCellGroupingAlg::MakeGroupPalette(std::vector<unsigned>& colours, int n)
{
    korvo::CrtSrand(static_cast<unsigned>(std::time(nullptr)));
    static const int order[] = {5, 15, 10, 20, 7, 17, 12, 22, 9, 19, 14, 24, 6, 16, 11, 21, 8, 18, 13, 23};
    const EngineUtil util;
    const std::size_t wanted = n > 0 ? static_cast<std::size_t>(n) : 0;
    for (int o : order) {
        // The first start gives 5, 25, ... 205, which is 11 hues, and each of the other 19 starts
        // gives 10, so 201 hues come before any repeat.
        for (int hue = o; hue <= 205 && colours.size() < wanted; hue += 20) {
            const int lightness = static_cast<int>(util.RandomUniform(80.0, 160.0));
            int red = 0, green = 0, blue = 0;
            HLSToRGB(red, green, blue, hue, 75, lightness);
            colours.push_back(static_cast<unsigned>(red & 255) | (static_cast<unsigned>(green & 255) << 8) |
                              (static_cast<unsigned>(blue & 255) << 16));
        }
    }
    // With more groups than hues the list is repeated from its beginning: starting from an empty
    // list, the 202nd colour is a copy of the first.
    for (std::size_t k = 0; colours.size() < wanted && !colours.empty(); ++k) colours.push_back(colours[k]);
}

// The whole run for digitisations. The refusals come first and return 0 with m_LastMessage set;
// then the outlines are grouped, the log is written, and polygons get their group's id and colour
// before the views are made from them. A log that cannot be written does not stop the run.
int CCellGroupingAlg::GroupCellsAcrossSlicesAll(const std::vector<objectdata*>& digitisations, double spacing,
                                                const std::string& folder)
{
    m_LastMessage.clear();
    m_OutputFailures.clear();
    const auto started = std::chrono::steady_clock::now();
    if (RefuseSpacing(spacing, digitisations.size(), false)) return 0;
    if (!BuildContoursFromDigitisations(digitisations)) return 0;
    if (int stride = 0; !(m_LastMessage = ViewNodeStride(digitisations, stride)).empty()) {
        m_LastMessage = "Cell grouping refused: " + m_LastMessage + ". Nothing was changed or written.";
        return 0;
    }
    int totalSlices = 0;
    for (objectdata* d : digitisations)
        if (d && !d->m_polygons.empty()) ++totalSlices;
    ComputeAreaStatistics();
    FindCandidates();
    ScoreTriplets(spacing);

    double r = 1.0;
    // Starts with strict limits and relaxes them, so that the surest links are made first and
    // weaker ones fill in around them. The area limit r falls by 0.05 a pass until it is below
    // 0.75, and its last value serves as the waist limit for SplitGroups.
    for (double t = 0.7; t >= 0.2; t -= 0.1) {
        SeedGroups(t, 0.3, r);
        GrowGroupsFully(t, r);
        Row(t, r, 0.3);
        if (r >= 0.75) r -= 0.05;
    }
    // Repeated because an attached outline becomes a new end to which others can attach. It ends,
    // as each further pass needs at least one loose outline to have been attached.
    while (AttachLooseContours(spacing, 0.02)) {
    }
    Row(0.02, 0, 0);
    SplitGroups(spacing, r, 1.0);
    Row(-1, r, -1);
    // Splitting creates new group ends, so loose outlines that found no place before are offered
    // to them.
    while (AttachLooseContours(spacing, 0.02)) {
    }
    Row(0.02, 0, 0);
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    WriteLog(folder, ms, totalSlices, -1);

    std::vector<unsigned> palette;
    MakeGroupPalette(palette, static_cast<int>(m_Groups.size()));
    // Outlines in no group are numbered on after the groups: ids the model file keeps for
    // cells, so the models made from these digitisations read back.
    std::set<int> kept;
    {
        std::vector<std::set<std::size_t>> grouped(digitisations.size());
        // Notes which polygons have an outline. Those turned down by AddContour are not renumbered
        // below, so their ids go into `kept` and are not given out again in any slice.
        for (const auto& [key, c] : m_Contours) grouped[static_cast<std::size_t>(c.Slice)].insert(static_cast<std::size_t>(c.CellIndex));
        for (std::size_t s = 0; s < digitisations.size(); ++s)
            if (digitisations[s])
                for (std::size_t k = 0; k < digitisations[s]->m_polygons.size(); ++k)
                    if (!grouped[s].count(k)) kept.insert(digitisations[s]->m_polygons[k].id);
    }
    int nextLoose = 1;
    const std::vector<int> groupIds = GroupIds(m_Groups.size(), kept, nextLoose);
    for (auto& [key, c] : m_Contours) {
        objectdata* d = digitisations[static_cast<std::size_t>(c.Slice)];
        ZPoly& polygon = d->m_polygons[static_cast<std::size_t>(c.CellIndex)];
        if (c.Group < 0) {
            polygon.id = NextLooseId(nextLoose, kept);
            polygon.r = polygon.g = polygon.b = 64;
        } else {
            const unsigned colour = palette[static_cast<std::size_t>(c.Group)];
            polygon.id = groupIds[static_cast<std::size_t>(c.Group)];
            polygon.r = static_cast<int>(colour & 255);
            polygon.g = static_cast<int>((colour >> 8) & 255);
            polygon.b = static_cast<int>((colour >> 16) & 255);
        }
    }
    WriteSlicesView3DFromObjectData(digitisations, spacing, folder, 0);
    WriteSlicesView3DFromObjectData(digitisations, spacing, folder, 1);
    return 1;
}

// The whole run for models, with the same order of steps but its own limits and no splitting.
// Cells that already carry a colour for their true group allow a success count, so colours are
// compared before they are overwritten. Cell ids on the edges are renumbered along with the cells.
int CCellGroupingAlg::GroupCellsAcrossSlices(const std::vector<CMekonData*>& models, double spacing,
                                             const std::string& folder)
{
    m_LastMessage.clear();
    m_OutputFailures.clear();
    const auto started = std::chrono::steady_clock::now();
    if (RefuseSpacing(spacing, models.size(), true)) return 0;
    if (!BuildContoursFromModels(models)) return 0;
    if (int stride = 0; !(m_LastMessage = ViewNodeStride(models, stride)).empty()) {
        m_LastMessage = "Cell grouping refused: " + m_LastMessage + ". Nothing was changed or written.";
        return 0;
    }
    int totalSlices = 0;
    for (CMekonData* m : models)
        if (m && !m->m_Elements.empty()) ++totalSlices;
    ComputeAreaStatistics();
    FindCandidates();
    ScoreTriplets(spacing);

    // Growth accepts scores 0.4 lower than seeding: seeds above 0.9 are grown with scores above
    // 0.5. In the last passes that limit is below 0, and the need for a matching best triplet is
    // what still restrains growth.
    for (double t = 0.9; t >= 0.2; t -= 0.1) {
        SeedGroups(t, 0.3, 0.0);
        GrowGroupsFully(t - 0.4, 0.0);
        Row(t, 0, 0.3);
    }
    while (AttachLooseContours(spacing, 0.02)) {
    }
    Row(0.02, 0, 0);
    Row(-1, 0, -1);
    while (AttachLooseContours(spacing, 0.02)) {
    }
    Row(0.02, 0, 0);

    // Group colours from the member just above the middle of each group.
    std::vector<std::array<int, 3>> colours;
    for (const auto& g : m_Groups) {
        // Counted from 0, groups of 3 and 4 give position 2 and a group of 5 gives 3. For a group
        // of one the position is 1, past its end, and the colour stays black.
        const auto position = static_cast<std::size_t>(std::floor(static_cast<double>(g.size()) * 0.5 + 0.5));
        std::array<int, 3> colour = {0, 0, 0};
        if (position < g.size()) {
            const SliceContour& c = At(*std::next(g.begin(), static_cast<std::ptrdiff_t>(position)));
            if (const Element* e = models[static_cast<std::size_t>(c.Slice)]->FindElement(c.CellIndex))
                colour = {e->m_Color[0], e->m_Color[1], e->m_Color[2]};
        }
        colours.push_back(colour);
    }

    int successes = 0;
    // Outlines in no group are numbered on after the groups, past the ids the cells left out
    // of the grouping keep: ids the model file keeps for cells.
    std::set<int> kept;
    for (std::size_t s = 0; s < models.size(); ++s)
        if (models[s])
            for (const auto& [key, element] : models[s]->m_Elements)
                if (!m_Contours.count(ContourKey(static_cast<int>(s), element->m_ID))) kept.insert(element->m_ID);
    int nextLoose = 1;
    const std::vector<int> groupIds = GroupIds(m_Groups.size(), kept, nextLoose);
    std::vector<std::map<int, int>> idMaps(models.size());
    for (auto& [key, c] : m_Contours) {
        Element* e = models[static_cast<std::size_t>(c.Slice)]->FindElement(c.CellIndex);
        if (!e) continue;
        int newId;
        if (c.Group < 0) {
            newId = NextLooseId(nextLoose, kept);
            e->SetColor(64, 64, 64);
        } else {
            const std::array<int, 3>& g = colours[static_cast<std::size_t>(c.Group)];
            // Must come before SetColor, which gives every member the group's colour and would
            // make each one a success.
            if (e->m_Color[0] == g[0] && e->m_Color[1] == g[1] && e->m_Color[2] == g[2]) ++successes;
            newId = groupIds[static_cast<std::size_t>(c.Group)];
            e->SetColor(g[0], g[1], g[2]);
        }
        // The map is keyed by the old id, so this line has to run before m_ID is overwritten. The
        // edges are translated from it afterwards.
        idMaps[static_cast<std::size_t>(c.Slice)][e->m_ID] = newId;
        e->m_ID = newId;
    }
    for (std::size_t s = 0; s < models.size(); ++s) {
        if (!models[s]) continue;
        const std::map<int, int>& ids = idMaps[s];
        // Each edge is translated once from old to new ids, after all cells are done, so an id
        // that is new for one cell and old for another cannot be translated twice. Ids not in the
        // map, such as those of cells left out, stay as they are.
        for (const auto& [id, edge] : models[s]->m_Edges) {
            auto* e = dynamic_cast<CSEdge2DA*>(edge.get());
            if (!e) continue;
            if (const auto it = ids.find(e->m_Cell1); it != ids.end()) e->m_Cell1 = it->second;
            if (const auto it = ids.find(e->m_Cell2); it != ids.end()) e->m_Cell2 = it->second;
        }
    }
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    WriteLog(folder, ms, totalSlices, successes);

    WriteSlicesView3D(models, spacing, folder, 0);
    WriteSlicesView3D(models, spacing, folder, 1);
    return 1;
}
