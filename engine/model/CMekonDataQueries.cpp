// Small whole-model queries and per-step updates: centres of the mesh, value ranges for the
// colour scales of the drawing, the mean edge length, resets of the special values before the
// force outputs, the cells' polarisation before assembly, node searches for boundary
// conditions, a debugging log of the nodes in a box and the import of per-edge and per-cell
// values computed outside the engine. Every pass is linear in the map it walks.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/elements/Cell2DXYZ.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/Element.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/Format.h"

namespace {

constexpr int kNone = CMekonData::kNotFound;

// Running minimum and maximum; the first value starts both.
struct Range {
    bool started = false;
    double lo = 0.0, hi = 0.0;
    void Add(double v)
    {
        // A value that is no number (a relative error of an edge that carries nothing, a value
        // per length of an edge of no length) has no place on a scale: the colour range "Auto"
        // makes of it was refused by the very dialog that made it.
        if (!std::isfinite(v)) return;
        if (!started) {
            lo = hi = v;
            started = true;
            return;
        }
        if (v < lo) lo = v;
        if (v > hi) hi = v;
    }
    int Give(double& min, double& max) const
    {
        min = lo;
        max = hi;
        return started ? 1 : 0;
    }
};

int ElementSpecialRange(const CMekonData& model, double Element::*value, double& min, double& max)
{
    Range r;
    for (const auto& [id, e] : model.m_Elements) r.Add((*e).*value);
    return r.Give(min, max);
}

}  // namespace

std::string MakeTypePairName(const std::string& a, const std::string& b)
{
    // std::string compares byte by byte as unsigned chars, a prefix before the longer name.
    return a.compare(b) <= 0 ? a + "-" + b : b + "-" + a;
}

void CMekonData::OrientEdges()
{
    for (auto& [id, edge] : m_Edges)
        if (auto* e = dynamic_cast<CSEdge2DA*>(edge.get())) e->OrientCells();
}

Vector2 CMekonData::GetNodeCentroid() const
{
    if (m_Nodes.empty()) return {0.0, 0.0};
    double sx = 0.0, sy = 0.0;
    for (const auto& [id, n] : m_Nodes) {
        sx += n->m_Current[0];
        sy += n->m_Current[1];
    }
    const auto count = static_cast<double>(m_Nodes.size());
    return {sx / count, sy / count};
}

Vector2 CMekonData::GetNodeBoxCenter() const
{
    if (m_Nodes.empty()) return {0.0, 0.0};
    const Node& first = *m_Nodes.begin()->second;
    double x0 = first.m_Current[0], x1 = x0, y0 = first.m_Current[1], y1 = y0;
    for (const auto& [id, n] : m_Nodes) {
        x0 = std::min(x0, n->m_Current[0]);
        x1 = std::max(x1, n->m_Current[0]);
        y0 = std::min(y0, n->m_Current[1]);
        y1 = std::max(y1, n->m_Current[1]);
    }
    return {(x0 + x1) * 0.5, (y0 + y1) * 0.5};
}

void CMekonData::GetPeriodicBoxSize(double& width, double& height) const
{
    width = height = 0.0;
    bool haveWidth = false, haveHeight = false;
    for (const auto& [id, node] : m_Nodes) {
        if (!node->IsPeriodic()) continue;
        const Node* buddy = FindNode(node->m_PeriodicBuddies.front());
        if (!buddy) continue;
        const double dx = std::fabs(node->m_Current[0] - buddy->m_Current[0]);
        const double dy = std::fabs(node->m_Current[1] - buddy->m_Current[1]);
        if (!haveWidth && dy < dx) {
            width = dx;
            haveWidth = true;
        }
        if (!haveHeight && dy > dx) {
            height = dy;
            haveHeight = true;
        }
        if (haveWidth && haveHeight) return;
    }
}

Vector2 CMekonData::GetCellAreaCentroid()
{
    std::vector<double> xs, ys;   // reused by every cell: grows to the largest cell once
    double sa = 0.0, sx = 0.0, sy = 0.0;
    for (auto& [id, element] : m_Elements) {
        // Flat cells only: a Cell2DXYZ of a sheet in space has no plane polygon, and its x-y
        // shadow would weigh the centroid by flattened areas.
        auto* cell = AsType<Cell2D>(element.get());
        if (!cell) continue;
        cell->SetNodesFromEdges();
        cell->GetNodeXYLists(xs, ys);
        double cx = 0.0, cy = 0.0, area = 0.0, x0 = 0.0, y0 = 0.0;
        cell->GetPolygonCentroidAndArea(xs, ys, cx, cy, area, x0, y0);
        if (!(area > 0.0)) continue;   // a collapsed cell weighs nothing (and has no centroid)
        sa += area;
        sx += area * cx;
        sy += area * cy;
    }
    if (!(sa > 0.0)) return {0.0, 0.0};
    return {sx / sa, sy / sa};
}

int CMekonData::GetElementSpecial1Range(double& min, double& max) const
{
    return ElementSpecialRange(*this, &Element::m_Special1, min, max);
}

int CMekonData::GetElementSpecial2Range(double& min, double& max) const
{
    return ElementSpecialRange(*this, &Element::m_Special2, min, max);
}

int CMekonData::GetElementSpecial3Range(double& min, double& max) const
{
    return ElementSpecialRange(*this, &Element::m_Special3, min, max);
}

int CMekonData::GetEdgeTonusRange(bool useSpecial1, double& min, double& max) const
{
    Range r;
    const EdgeTonusReader tonus(*this);
    for (const auto& [id, edge] : m_Edges) {
        if (useSpecial1) {
            r.Add(edge->m_Special1);
        } else if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get())) {
            r.Add(tonus.Tonus(*e));
        }
    }
    return r.Give(min, max);
}

int CMekonData::GetEdgeValueRange(bool tonusPlusTruss, bool percentDifference, bool divideByLength, double& min,
                                  double& max) const
{
    Range r;
    const EdgeTonusReader tonus(*this);
    for (const auto& [id, edge] : m_Edges) {
        if (tonusPlusTruss || percentDifference) {
            const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get());
            if (!e) continue;   // only 2D edges carry a tonus and a truss
            const double total = tonus.Tonus(*e) + e->GetAssociatedTrussForce();
            r.Add(tonusPlusTruss ? total : std::fabs((total - e->m_Special1) / total) * 100.0);
        } else {
            r.Add(divideByLength ? edge->m_Special1 / edge->GetLength() : edge->m_Special1);
        }
    }
    return r.Give(min, max);
}

double CMekonData::GetAverageEdgeLength() const
{
    if (m_Edges.empty()) return 0.0;
    double sum = 0.0;
    for (const auto& [id, e] : m_Edges) sum += e->GetLength();
    return sum / static_cast<double>(m_Edges.size());
}

void CMekonData::ResetSpecialValues(bool nodes)
{
    if (nodes) {
        for (auto& [id, n] : m_Nodes) n->m_Special1 = Vector3();
    } else {
        for (auto& [id, e] : m_Edges) e->m_Special1 = 0.0;
    }
}

bool CMekonData::UpdateCellPolarization()
{
    if (m_Dimension != 1) return true;
    bool wanted = false;
    for (const auto& [name, control] : m_ElementControls) {
        const auto* c = dynamic_cast<const ECCell*>(control.get());
        if (c && c->m_Type == 3 && c->m_Polarization && !c->m_Global) {
            wanted = true;
            break;
        }
    }
    if (!wanted) return false;
    for (auto& [id, element] : m_Elements) {
        if (auto* surface = dynamic_cast<Cell2DXYZ*>(element.get())) surface->GetCentroidXYZ();
        else if (auto* cell = dynamic_cast<Cell2D*>(element.get())) cell->GetPrincipalDirection();
    }
    return true;
}

bool CMekonData::UpdateCellPolarization3D()
{
    if (m_Dimension != 5) return true;
    bool wanted = false;
    for (const auto& [name, control] : m_ElementControls) {
        const auto* c = dynamic_cast<const ECCell*>(control.get());
        if (c && c->m_Type == 3 && c->m_Polarization && c->m_Special) {
            wanted = true;
            break;
        }
    }
    if (!wanted) return false;
    for (auto& [id, element] : m_Elements)
        if (auto* surface = dynamic_cast<Cell2DXYZ*>(element.get())) surface->UpdateSpecialPolarization();
    return true;
}

int CMekonData::SetEdgeAndCellSpecial1(const std::vector<double>& values)
{
    std::size_t cells = 0;
    for (const auto& [id, e] : m_Elements)
        if (TraitsOf(*e).cell) ++cells;
    if (values.size() != cells + m_Edges.size()) return -1;
    auto v = values.begin();
    for (auto& [id, e] : m_Edges) e->m_Special1 = *v++;
    for (auto& [id, e] : m_Elements)
        if (IsOfType<Cell2D>(*e)) e->m_Special1 = *v++;
    return 1;
}

void CMekonData::LogNodesInBox(double xMin, double yMin, double xMax, double yMax, double timeMin,
                               double timeMax) const
{
    const double t = m_Controls.m_ActiveTime;
    if (t < timeMin || t > timeMax) return;
    for (const auto& [id, n] : m_Nodes) {
        const double x = n->m_Current[0], y = n->m_Current[1];
        if (x >= xMin && x <= xMax && y >= yMin && y <= yMax)
            MessageLog::Instance()->Write(korvo::Format("%d \t%f\t %f\n", id, x, y));
    }
}

bool CMekonData::IsContactNode(int nodeId) const { return m_PointContactNodes.count(nodeId) != 0; }

int CMekonData::FindExtremeNode(double x, double y, double z, int mode, const std::vector<int>& skip) const
{
    if (mode != 0 && mode != 1 && mode != 2 && mode != 7) return kNone;
    // A long skip list is searched sorted; the usual one of a few ids is scanned.
    std::vector<int> sorted;
    const bool useSorted = skip.size() > 16;
    if (useSorted) {
        sorted = skip;
        std::sort(sorted.begin(), sorted.end());
    }
    auto skipped = [&](int id) {
        return useSorted ? std::binary_search(sorted.begin(), sorted.end(), id)
                         : std::find(skip.begin(), skip.end(), id) != skip.end();
    };
    const double point[3] = {x, y, z};
    int best = kNone;
    double bestValue = mode == 7 ? 1e16 : 0.0;
    for (const auto& [id, n] : m_Nodes) {
        if (skipped(id)) continue;
        double value = 0.0;
        if (mode == 7) {
            const double dx = n->m_Current[0] - x, dy = n->m_Current[1] - y, dz = n->m_Current[2] - z;
            value = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (value < bestValue) {
                bestValue = value;
                best = id;
            }
        } else {
            value = std::fabs(n->m_Current[mode] - point[mode]);
            if (value > bestValue) {
                bestValue = value;
                best = id;
            }
        }
    }
    return best;
}
