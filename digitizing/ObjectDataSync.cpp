/*
 * Brings a mesh into line with a template mesh and spaces the points of multi-edges evenly. The
 * sync copies missing points, checks for surplus ones, straightens chains new to this mesh and
 * only then takes over the template's topology. Respacing existing chains is a separate step that
 * follows a spline through their points instead of a straight line.
 */
#include <cmath>

#include "digitizing/ChainSpline.h"
#include "digitizing/objectdata.h"
#include "platform/Prompts.h"
#include "platform/geometry/CurveSampling.h"

int objectdata::SyncToObjectData(const objectdata& templateMesh) {
    for (const auto& [id, p] : templateMesh.m_points)
        if (!PointExists(id)) m_points.emplace(id, p);
    for (auto& [id, p] : m_points) {
        const ZPoint* t = templateMesh.FindPoint(id);
        // A point unknown to the template stops the sync before any topology is replaced. Points
        // already copied and home values already set stay.
        if (!t) {
            Prompter().Message("More points in other objectdata...Exiting Sync", korvo::PromptButtons::Ok,
                               korvo::PromptIcon::Warning);
            return -1;
        }
        p.home = t->home;
    }
    // Chains new to this mesh: their inner points were copied where they sat on the
    // template's image; spread them evenly between this image's end points.
    for (const auto& [id, chain] : templateMesh.m_multiEdges)
        if (m_multiEdges.count(id) == 0) EquiSpaceStraight(chain.pointIds);
    m_polygons = templateMesh.m_polygons;
    m_edges = templateMesh.m_edges;
    m_structureGrid = templateMesh.m_structureGrid;
    // This has to follow the spacing loop, which recognises new chains by their absence from
    // m_multiEdges.
    m_multiEdges = templateMesh.m_multiEdges;
    return 1;
}

void objectdata::EquiSpaceStraight(std::vector<int> ids) {
    const size_t n = ids.size();
    if (n < 3) return;
    const ZPoint* a = FindPoint(ids.front());
    const ZPoint* b = FindPoint(ids.back());
    if (!a || !b) {
        ReportInconsistent("EquiSpaceStraight");
        return;
    }
    const Vector2 A(a->x, a->y);
    const Vector2 d = Vector2(b->x, b->y) - A;
    const double L = d.Length();
    // Coincident ends put every inner point on them.
    const Vector2 u = L > 0.0 ? d / L : Vector2();
    for (size_t i = 1; i + 1 < n; ++i) {
        ZPoint* p = FindPoint(ids[i]);
        if (!p) {
            ReportInconsistent("EquiSpaceStraight");
            continue;
        }
        // The end points stay put. With four ids and ends at (0, 0) and (30, 0), the inner points
        // land at x = 10 and x = 20.
        const Vector2 q = A + u * (L / static_cast<double>(n - 1) * static_cast<double>(i));
        p->x = static_cast<float>(q.x);
        p->y = static_cast<float>(q.y);
    }
}

void objectdata::EquiSpaceMultiEdge(MultiEdge chain) {
    const size_t n = chain.pointIds.size();
    if (n < 3) return;
    std::vector<Vector2> control;
    control.reserve(n);
    for (int id : chain.pointIds) {
        const ZPoint* p = FindPoint(id);
        // One missing point abandons the whole chain before any of its points has moved.
        if (!p) {
            ReportInconsistent("EquiSpaceMultiEdge");
            return;
        }
        control.emplace_back(p->x, p->y);
    }
    const ChainSpline spline(std::move(control));
    const std::vector<Vector2> spaced = SampleCurveEqualArcLength(spline, static_cast<int>(n));
    for (size_t i = 0; i < n && i < spaced.size(); ++i) {
        // The first loop found every id and nothing has been removed since, so the pointer is not
        // null here.
        ZPoint& p = *FindPoint(chain.pointIds[i]);
        p.x = static_cast<float>(spaced[i].x);
        p.y = static_cast<float>(spaced[i].y);
    }
}

void objectdata::EquiSpaceMultiEdges() {
    for (const auto& [id, chain] : m_multiEdges) EquiSpaceMultiEdge(chain);
}
