/*
 * Triangulates a copy of the given points with qhull and locates query points among the triangles.
 * The constructor derives a tolerance from the extent, rejects flat input, orders the corners
 * counter-clockwise and then builds a uniform grid over the triangles. If a stage gives up, no
 * triangles are stored and GetContainingTriangle answers -1. Queries read the grid, the corner
 * indices and the tolerance, so these must stay consistent with one another.
 */
#include "platform/geometry/Delaunay2.h"

extern "C" {
#include <libqhull_r/qhull_ra.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Twice the signed area of a, b, c, positive when counter-clockwise. Divided by the length of ab
// it is the signed distance of c from that line: (0,0), (2,0), (0,1) gives 2, and 2 / 2 = 1.
double Cross(const Vector2& a, const Vector2& b, const Vector2& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Triangles of the lower hull of the points lifted onto a paraboloid, by qhull.
// Returns false when qhull fails (for example on flat input).
bool RunQhull(const std::vector<Vector2>& v, const Vector2& lo, double scale, std::vector<int>& tris) {
    const int n = int(v.size());
    std::vector<coordT> pts(2 * std::size_t(n));
    for (int i = 0; i < n; ++i) {   // scaled to the unit square for qhull's tolerances
        // One scale for both axes keeps circles circular, so the triangulation stays that of the
        // original points. Scaling each axis by its own side could change which triangles are
        // Delaunay.
        pts[2 * i] = (v[i].x - lo.x) / scale;
        pts[2 * i + 1] = (v[i].y - lo.y) / scale;
    }
    FILE* sink = std::fopen("/dev/null", "w");   // qhull reports failures in text
    qhT qhData;
    qhT* qh = &qhData;
    // The state lives on the stack uninitialised, so it has to be cleared before qhull first uses
    // it.
    qh_zero(qh, sink ? sink : stderr);
    // Qt splits co-circular groups into triangles, which the three-corner test below needs. Qz
    // adds a point at infinity to the input, one reason for checking that ids lie in 0 to n - 1.
    char options[] = "qhull d Qbb Qt Qz Q12";
    // False leaves ownership of the coordinates with pts, which must outlive qhull's use of them.
    const int exitCode = qh_new_qhull(qh, 2, n, pts.data(), False, options, nullptr, sink ? sink : stderr);
    if (exitCode == 0) {
        // The qhull loop macros refer to qh, facet, vertex and vertexp by name, so these locals
        // cannot be renamed.
        facetT* facet;
        FORALLfacets {
            if (facet->upperdelaunay) continue;
            int tri[3], k = 0;
            bool ok = true;
            vertexT *vertex, **vertexp;
            FOREACHvertex_(facet->vertices) {
                const int id = qh_pointid(qh, vertex->point);
                if (k >= 3 || id < 0 || id >= n) { ok = false; break; }
                tri[k++] = id;
            }
            if (ok && k == 3) tris.insert(tris.end(), tri, tri + 3);
        }
    }
    // Cleanup runs after a failure too: first the long allocations, then the short-memory pools.
    // The sink is closed last because qhull may write to it until then.
    qh_freeqhull(qh, !qh_ALL);
    int curLong = 0, totLong = 0;
    qh_memfreeshort(qh, &curLong, &totLong);
    if (sink) std::fclose(sink);
    return exitCode == 0;
}

}  // namespace

Delaunay2::Delaunay2(int count, const Vector2* vertices, double epsilon)
    : m_epsilon(epsilon), m_tolerance(0.0) {
    if (count > 0 && vertices != nullptr) m_vertices.assign(vertices, vertices + count);
    if (count < 3) return;

    Vector2 lo = m_vertices[0], hi = m_vertices[0];
    for (const Vector2& p : m_vertices) {
        lo.x = std::min(lo.x, p.x); lo.y = std::min(lo.y, p.y);
        hi.x = std::max(hi.x, p.x); hi.y = std::max(hi.y, p.y);
    }
    const double extent = std::max(hi.x - lo.x, hi.y - lo.y);
    if (!(extent > 0.0) || !std::isfinite(extent)) return;
    m_min = lo;
    // A negative epsilon counts as 0. With epsilon 0.001 and an extent of 50 the tolerance is 0.05
    // in the points' own unit.
    m_tolerance = std::max(0.0, epsilon) * extent;

    // Flat input: every point within the tolerance of the line through the two
    // points farthest apart along the longer side.
    int a = 0, b = 0;
    const bool alongX = hi.x - lo.x >= hi.y - lo.y;
    for (int i = 0; i < count; ++i) {
        const double c = alongX ? m_vertices[i].x : m_vertices[i].y;
        if (c < (alongX ? m_vertices[a].x : m_vertices[a].y)) a = i;
        if (c > (alongX ? m_vertices[b].x : m_vertices[b].y)) b = i;
    }
    // Cannot be zero, because a and b differ along the longer side, whose extent was checked to be
    // positive.
    const double ab = (m_vertices[b] - m_vertices[a]).Length();
    double off = 0.0;
    for (int i = 0; i < count; ++i)
        off = std::max(off, std::fabs(Cross(m_vertices[a], m_vertices[b], m_vertices[i])) / ab);
    if (!(off > m_tolerance)) return;

    std::vector<int> tris;
    if (!RunQhull(m_vertices, lo, extent, tris)) return;
    // Counter-clockwise, without slivers of zero area that triangulating co-circular
    // points can leave.
    const double minArea2 = 1e-14 * extent * extent;
    for (std::size_t t = 0; t + 2 < tris.size(); t += 3) {
        int i0 = tris[t], i1 = tris[t + 1], i2 = tris[t + 2];
        double area2 = Cross(m_vertices[i0], m_vertices[i1], m_vertices[i2]);
        // Swapping two corners flips the sign of the area. The point search depends on this order,
        // since it takes positive edge distances as inside.
        if (area2 < 0.0) {
            std::swap(i1, i2);
            area2 = -area2;
        }
        if (!(area2 > minArea2)) continue;
        m_indices.insert(m_indices.end(), {i0, i1, i2});
    }
    if (!m_indices.empty()) BuildLocator();
}

// Builds the cell lists as one flat array: m_cellStart[c] to m_cellStart[c + 1] bounds the
// triangles of cell c in m_cellTriangles. One pass counts, a prefix sum turns counts into offsets,
// and a second pass fills.
void Delaunay2::BuildLocator() {
    // A uniform grid of about two triangles per cell; each triangle is listed in every
    // cell its bounding box (grown by the tolerance) touches.
    Vector2 hi = m_min;
    for (const Vector2& p : m_vertices) { hi.x = std::max(hi.x, p.x); hi.y = std::max(hi.y, p.y); }
    const double w = std::max(hi.x - m_min.x, 1e-300), h = std::max(hi.y - m_min.y, 1e-300);
    const int nt = GetSimplexCount();
    const double cells = std::max(1.0, nt / 2.0);
    m_cellSize = std::sqrt(w * h / cells);
    // The product w * h can underflow to zero for an extremely thin box.
    if (!(m_cellSize > 0.0)) m_cellSize = std::max(w, h);
    m_nx = std::clamp(int(w / m_cellSize) + 1, 1, 4096);
    m_ny = std::clamp(int(h / m_cellSize) + 1, 1, 4096);
    // Resizing puts the far edge at least half a cell inside the last column and row, and
    // stretches the cells when the 4096 limit applied. For w = 20, h = 5 and 200 triangles, the
    // size goes from 1 to 20 / 20.5, about 0.976, leaving a grid of 21 by 6.
    m_cellSize = std::max(w / (m_nx - 0.5), h / (m_ny - 0.5));
    m_nx = int(w / m_cellSize) + 1;
    m_ny = int(h / m_cellSize) + 1;

    auto cellRange = [&](int t, int& x0, int& x1, int& y0, int& y1) {
        const Vector2& a = m_vertices[m_indices[3 * t]];
        const Vector2& b = m_vertices[m_indices[3 * t + 1]];
        const Vector2& c = m_vertices[m_indices[3 * t + 2]];
        const double lx = std::min({a.x, b.x, c.x}) - m_tolerance, hx = std::max({a.x, b.x, c.x}) + m_tolerance;
        const double ly = std::min({a.y, b.y, c.y}) - m_tolerance, hy = std::max({a.y, b.y, c.y}) + m_tolerance;
        x0 = std::clamp(int(std::floor((lx - m_min.x) / m_cellSize)), 0, m_nx - 1);
        x1 = std::clamp(int(std::floor((hx - m_min.x) / m_cellSize)), 0, m_nx - 1);
        y0 = std::clamp(int(std::floor((ly - m_min.y) / m_cellSize)), 0, m_ny - 1);
        y1 = std::clamp(int(std::floor((hy - m_min.y) / m_cellSize)), 0, m_ny - 1);
    };
    // Counts go one slot late so that the running sum yields starts: cells holding 2, 0 and 3
    // entries store 0, 2, 0, 3 and become 0, 2, 2, 5.
    m_cellStart.assign(std::size_t(m_nx) * m_ny + 1, 0);
    for (int t = 0; t < nt; ++t) {
        int x0, x1, y0, y1;
        cellRange(t, x0, x1, y0, y1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) ++m_cellStart[std::size_t(y) * m_nx + x + 1];
    }
    for (std::size_t i = 1; i < m_cellStart.size(); ++i) m_cellStart[i] += m_cellStart[i - 1];
    m_cellTriangles.resize(m_cellStart.back());
    // A separate write cursor for each cell, as m_cellStart itself has to survive for the queries.
    std::vector<int> fill(m_cellStart.begin(), m_cellStart.end() - 1);
    for (int t = 0; t < nt; ++t) {
        int x0, x1, y0, y1;
        cellRange(t, x0, x1, y0, y1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) m_cellTriangles[fill[std::size_t(y) * m_nx + x]++] = t;
    }
}

int Delaunay2::GetContainingTriangle(const Vector2& p) const {
    if (m_indices.empty()) return -1;
    // Kept as double until the range check has passed, because converting a huge or NaN value to
    // int is undefined.
    const double fx = std::floor((p.x - m_min.x) / m_cellSize), fy = std::floor((p.y - m_min.y) / m_cellSize);
    // A point just outside the grid can still lie within the tolerance of a triangle.
    if (!(fx >= -1.0 && fy >= -1.0 && fx <= m_nx && fy <= m_ny)) return -1;
    const int cx = std::clamp(int(fx), 0, m_nx - 1), cy = std::clamp(int(fy), 0, m_ny - 1);
    const std::size_t cell = std::size_t(cy) * m_nx + cx;
    int best = -1;
    // Starting at minus the tolerance accepts points slightly outside a triangle.
    double bestDepth = -m_tolerance;
    for (int k = m_cellStart[cell]; k < m_cellStart[cell + 1]; ++k) {
        const int t = m_cellTriangles[k];
        const int* idx = &m_indices[3 * t];
        // Smallest signed distance of p from the three edges (positive inside).
        double depth = 1e300;
        for (int e = 0; e < 3; ++e) {
            const Vector2& a = m_vertices[idx[e]];
            const Vector2& b = m_vertices[idx[(e + 1) % 3]];
            depth = std::min(depth, Cross(a, b, p) / (b - a).Length());
        }
        // The deepest triangle wins, and on a tie the one with the lower index, as cells list
        // triangles in ascending order. The best < 0 test admits a first hit lying exactly at the
        // limit.
        if (depth >= bestDepth) {
            if (depth > bestDepth || best < 0) {
                bestDepth = depth;
                best = t;
            }
        }
    }
    return best;
}

// Weights of the corners at p, negative for a corner when p lies beyond the opposite edge. The
// index is not checked, so a -1 from the search must be handled first. Dividing is defined because
// the constructor stores no triangle of zero area.
void Delaunay2::GetBarycentricSet(int i, const Vector2& p, double bary[3]) const {
    const Vector2& a = m_vertices[m_indices[3 * i]];
    const Vector2& b = m_vertices[m_indices[3 * i + 1]];
    const Vector2& c = m_vertices[m_indices[3 * i + 2]];
    const double area2 = Cross(a, b, c);
    bary[0] = Cross(p, b, c) / area2;
    bary[1] = Cross(a, p, c) / area2;
    // Taken as the remainder so that the three weights sum to 1 up to rounding.
    bary[2] = 1.0 - bary[0] - bary[1];
}
