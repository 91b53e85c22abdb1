// The application's feature points on one digitised mesh: placed by their area coordinates in
// the triangle of three mesh point ids, picked, toggled and deleted.

#include <algorithm>
#include <cmath>

#include "digitizing/FGrid.h"
#include "digitizing/objectdata.h"
#include "platform/Format.h"

namespace {
constexpr int kNoFeaturePoint = 999888777;

// Removes the points whose mark is set, keeping the order of the others.
void EraseMarked(std::vector<AreaCoord2D>& points, const std::vector<char>& marked) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (!marked[i]) points[kept++] = points[i];
    points.resize(kept);
}
}  // namespace

std::vector<AreaCoord2D> objectdata::PlacedFeaturePoints() const {
    std::vector<AreaCoord2D> placed;
    if (!m_featureGrid) return placed;
    for (AreaCoord2D p : m_featureGrid->m_points)
        if (p.UpdatePosition(m_points)) placed.push_back(p);
    return placed;
}

int objectdata::FindNearestFeaturePoint(int x, int y, double* distance) {
    double best = 9999999999.0;
    int index = kNoFeaturePoint;
    if (m_featureGrid) {
        const float ix = static_cast<float>(ToImageX(x)), iy = static_cast<float>(ToImageY(y));
        for (std::size_t i = 0; i < m_featureGrid->m_points.size(); ++i) {
            AreaCoord2D& p = m_featureGrid->m_points[i];
            if (!p.UpdatePosition(m_points)) continue;
            const float d = std::sqrt((p.x - ix) * (p.x - ix) + (p.y - iy) * (p.y - iy));
            if (d < best) {
                best = d;
                index = static_cast<int>(i);
            }
        }
    }
    if (distance) *distance = best;
    return index;
}

namespace {
int PickIndex(objectdata& mesh, int x, int y, const int* radius) {
    double distance = 0;
    const int index = mesh.FindNearestFeaturePoint(x, y, &distance);
    const double pick = (radius ? *radius : 3) + 4;
    return index != kNoFeaturePoint && distance < pick ? index : -1;
}
}  // namespace

void objectdata::ToggleNearestFeaturePoint(int x, int y) {
    const int i = PickIndex(*this, x, y, m_featureRadius);
    if (i >= 0) m_featureGrid->m_points[static_cast<std::size_t>(i)].selected ^= true;
}

bool objectdata::GetNearestFeaturePointID(int x, int y, int* id) {
    const int i = PickIndex(*this, x, y, m_featureRadius);
    if (i < 0) {
        if (id) *id = 99887766;
        return false;
    }
    if (id) *id = m_featureGrid->m_points[static_cast<std::size_t>(i)].iden;
    return true;
}

std::string objectdata::FindNearestFeaturePointInfo(int x, int y) {
    const int i = PickIndex(*this, x, y, m_featureRadius);
    if (i < 0) return {};
    const AreaCoord2D& p = m_featureGrid->m_points[static_cast<std::size_t>(i)];
    return korvo::Format("Feature ZPoint %d  s=%f, t=%f   (%d,%d,%d)", p.iden, p.s, p.t, static_cast<int>(p.m_vertex0),
                         static_cast<int>(p.m_vertex1), static_cast<int>(p.m_vertex2));
}

void objectdata::DeleteNearestFeaturePoint(int x, int y) {
    const int i = PickIndex(*this, x, y, m_featureRadius);
    if (i >= 0) m_featureGrid->m_points.erase(m_featureGrid->m_points.begin() + i);
}

bool objectdata::PlaceFeaturePointHere(AreaCoord2D& p) const { return p.UpdatePosition(m_points); }

// A band and the Delete key act on the feature points drawn on this mesh, where they are drawn.
// A feature point's stored position is the last one some search or move computed, for this
// mesh, another image's or none (0, 0 after a load): tested by it, a band over an empty corner
// deleted every point of a grid just loaded, and one round the drawn circles none.
int objectdata::ToggleFeaturePointsInRect(int x1, int y1, int x2, int y2) {
    if (!m_featureGrid) return 0;
    const MeshRect r = ToImageRect(x1, y1, x2, y2);
    for (AreaCoord2D& p : m_featureGrid->m_points)
        if (PlaceFeaturePointHere(p) && InsideImageRect(p, r)) p.selected ^= true;
    return static_cast<int>(m_featureGrid->m_points.size());
}

void objectdata::DeleteFeaturePointsInRect(int x1, int y1, int x2, int y2) {
    if (!m_featureGrid) return;
    const MeshRect r = ToImageRect(x1, y1, x2, y2);
    auto& points = m_featureGrid->m_points;
    std::vector<char> inside(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) inside[i] = PlaceFeaturePointHere(points[i]) && InsideImageRect(points[i], r);
    EraseMarked(points, inside);
}

// The grid serves every image: a point selected on one image and absent from this one is not
// drawn here, and the Delete key pressed here leaves it.
void objectdata::DeleteSelectedFeaturePoints() {
    if (!m_featureGrid) return;
    auto& points = m_featureGrid->m_points;
    std::vector<char> gone(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) gone[i] = points[i].selected && PlaceFeaturePointHere(points[i]);
    EraseMarked(points, gone);
}

AreaCoord2D objectdata::GetFeaturePointByID(const std::vector<AreaCoord2D>& list, int id) {
    for (const AreaCoord2D& p : list)
        if (p.iden == id) return p;
    return AreaCoord2D();
}
