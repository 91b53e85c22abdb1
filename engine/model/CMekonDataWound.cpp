// Measures of plane Cell2D tissues around a wound, the tension ratio R, and clusters of cells
// of one type. None of them changes the model: classifications are the measures' own tables.

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>
#include <set>
#include <unordered_set>

#include "engine/elements/Cell.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/model/EdgeFaceRegistry.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951307855;

Cell2D* AsCell2D(Element* e) { return e && IsOfType<Cell2D>(e) ? static_cast<Cell2D*>(e) : nullptr; }

const CSEdge2DA* AsEdge2D(const CSEdge* e)
{
    return IsOfType<CSEdge2DA>(e) ? static_cast<const CSEdge2DA*>(e) : nullptr;
}

// Mean and sample deviation of a list (both 0 below two values).
void MeanAndDeviation(const std::vector<double>& values, double& mean, double& sd)
{
    double min = 0.0, max = 0.0, rms = 0.0;
    EngineUtil().VectorStatistics(values, mean, sd, min, max, rms);
}

// The cell id on a side of an edge, following a periodic side to the cell of its partner
// edge; an outside id (10000001 and above) when there is none.
int RealCellOnSide(const CMekonData& model, const CSEdge2DA& edge, int side)
{
    if (side != Cell2D::kPeriodicSide) return side;
    const CSEdge2DA* partner = edge.m_Periodic >= 0 ? AsEdge2D(model.FindEdge(edge.m_Periodic)) : nullptr;
    if (!partner) return static_cast<int>(Cell2D::kNoCell);
    return partner->m_Cell1 != Cell2D::kPeriodicSide ? partner->m_Cell1 : partner->m_Cell2;
}

// The edge property of a cell's control for its own type paired with itself; 0 without a
// cell control.
double OwnTypeEdgeProperty(const CMekonData& model, const Element& element, const std::string& type)
{
    const auto it = model.m_ElementControls.find(element.m_ControlName);
    const auto* control = it == model.m_ElementControls.end() ? nullptr : dynamic_cast<const ECCell*>(it->second.get());
    return control ? control->GetEdgeProperty(type, type) : 0.0;
}

// Sums over every Cell and Cell2D of material viscosity, thickness and own-type edge property.
void SumCellProperties(const CMekonData& model, double& V, double& H, double& T)
{
    V = H = T = 0.0;
    for (const auto& [id, element] : model.m_Elements) {
        if (IsOfType<Cell2D>(element)) {
            const auto& cell = static_cast<const Cell2D&>(*element);
            V += cell.GetViscosity();
            H += cell.m_Thickness;
            T += OwnTypeEdgeProperty(model, cell, cell.m_CellType);
        } else if (const auto* cell = dynamic_cast<const Cell*>(element.get()); cell && IsOfType<Cell>(element)) {
            V += cell->GetViscosity();
            H += cell->m_Thickness;
            // A Cell's type is its own material name.
            T += OwnTypeEdgeProperty(model, *cell, cell->GetNeighbourMaterialName(id));
        }
    }
}

// The shape of an outline given as a list of edges: a temporary Cell2D of the model (not in
// its element map) takes the edges, in chain order when they close one loop. Its polygon is
// the nodes shared by consecutive edges, so an outline whose edges are walked by different
// cells still gives its own polygon; only a list that does not chain falls back to the walk
// of the cell `walker`.
void OutlineShape(CMekonData& model, const std::vector<int>& edges, int walker, double& aspect, double& angle,
                  int& edgeCount)
{
    Cell2D outline;
    outline.m_pOwner = &model;
    outline.m_ID = walker;
    outline.m_Edges = edges;
    outline.ChainEdges();
    edgeCount = static_cast<int>(outline.m_Edges.size());
    if (outline.SetNodesFromEdgeJunctions() < 0) outline.SetNodesFromEdges();
    std::vector<double> xs, ys;
    outline.GetNodeXYLists(xs, ys);
    double Ixx = 0.0, Iyy = 0.0, Ixy = 0.0, area = 0.0;
    outline.ComputeSecondMoments(xs, ys, Ixx, Iyy, Ixy, area);
    const EngineUtil util;
    angle = util.PrincipalAngle(Ixx, Iyy, Ixy);
    aspect = util.EllipseAspectRatio(Ixx, Iyy, Ixy, area);
}

// The position in the cell's edge list of its first edge towards a cell that is not a
// "Wound" (the outside included); -1 when every edge faces a wound cell. The outline walk
// starts there: started at an edge between two wound cells it would skip that edge, never
// cross it, and end with this cell's edges alone.
int FirstOutlinePosition(const CMekonData& model, const Cell2D& cell)
{
    for (std::size_t k = 0; k < cell.m_Edges.size(); ++k) {
        const CSEdge2DA* edge = AsEdge2D(model.FindEdge(cell.m_Edges[k]));
        if (edge && edge->GetCellTypeAcross(cell.m_ID) != "Wound") return static_cast<int>(k);
    }
    return -1;
}

}  // namespace

int CMekonData::GetWoundShapeStatistics(double& circularityMean, double& circularitySDev, double& crinularityMean,
                                        double& crinularitySDev, double& wedgenessMean, double& wedgenessSDev,
                                        double& isoAngularityMean, double& isoAngularitySDev, double& woundArea,
                                        double& ring1Area, double& woundCircularity, double& woundCrinularity,
                                        double& ring2Area)
{
    circularityMean = circularitySDev = crinularityMean = crinularitySDev = wedgenessMean = wedgenessSDev = 0.0;
    isoAngularityMean = isoAngularitySDev = woundArea = ring1Area = woundCircularity = woundCrinularity = 0.0;
    ring2Area = 0.0;
    Cell2D* wound = nullptr;
    for (const auto& [id, element] : m_Elements)
        if (Cell2D* cell = AsCell2D(element.get()); cell && cell->m_CellType == "Wound") {
            wound = cell;
            break;
        }
    if (!wound) {
        MessageLog::Instance()->Write("Error: Wound Cell Not Detected\n");
        return -1;
    }
    const std::set<int> ring1 = wound->GetNeighbourIDs(false);

    // Areas and circularities are sizes here: a tissue listed clockwise (negative signed areas)
    // measures as its mirror image.
    std::vector<double> circularity, crinularity, wedgeness, isoAngularity;
    for (const auto& [id, element] : m_Elements) {
        Cell2D* cell = AsCell2D(element.get());
        if (!cell) continue;
        const bool inRing1 = ring1.count(id) > 0;
        if (inRing1) {
            wedgeness.push_back(cell->GetWedgeMeasure("Wound"));
            ring1Area += std::fabs(cell->CalculateArea());
        } else if (cell != wound) {
            circularity.push_back(std::fabs(cell->GetCircularity()));
        }
        if (!cell->HasBoundaryNode()) crinularity.push_back(cell->GetEdgeTurning());
        if (cell->m_CellType == "Ring2") ring2Area += std::fabs(cell->CalculateArea());
    }
    woundArea = std::fabs(wound->CalculateArea());
    woundCircularity = std::fabs(wound->GetCircularity());
    woundCrinularity = wound->GetEdgeTurning();

    std::vector<int> neighbours;
    for (const auto& [id, node] : m_Nodes) {
        if (!node->HasThreeEdges() || wound->HasNode(id)) continue;
        if (node->GetNeighbourNodeIDs(neighbours) != 3) continue;
        double a[3];
        for (int k = 0; k < 3; ++k) {
            const Node* other = FindNode(neighbours[static_cast<std::size_t>(k)]);
            Vector2 u = other ? other->GetXY() - node->GetXY() : Vector2();
            u.Normalize();
            a[k] = std::atan2(u.y, u.x) * kDegreesPerRadian;
        }
        std::sort(a, a + 3);
        const double g1 = a[1] - a[0], g2 = a[2] - a[1], g3 = a[0] + 360.0 - a[2];
        isoAngularity.push_back(1.0 - (std::max({g1, g2, g3}) - std::min({g1, g2, g3})) / 360.0);
    }

    MeanAndDeviation(circularity, circularityMean, circularitySDev);
    MeanAndDeviation(crinularity, crinularityMean, crinularitySDev);
    MeanAndDeviation(wedgeness, wedgenessMean, wedgenessSDev);
    MeanAndDeviation(isoAngularity, isoAngularityMean, isoAngularitySDev);
    return 1;
}

int CMekonData::GetWoundTensionAverages(int woundCell, double& woundBorder, double& borderBorder, double& borderNormal,
                                        double& normalNormal)
{
    woundBorder = borderBorder = borderNormal = normalNormal = 0.0;
    Element* element = FindElement(woundCell);
    if (!element) return -1;
    std::set<int> border;
    if (const Cell2D* wound = AsCell2D(element)) border = wound->GetNeighbourIDs(false);
    border.erase(woundCell);

    // The class of every side: 0 wound, 1 border, 2 normal (any other Cell2D), -1 not counted.
    auto classOf = [&](int cellId) {
        if (cellId == woundCell) return 0;
        if (border.count(cellId)) return 1;
        if (static_cast<unsigned>(cellId) >= Cell2D::kNoCell) return -1;
        return AsCell2D(FindElement(cellId)) ? 2 : -1;
    };
    double sums[4] = {0.0, 0.0, 0.0, 0.0};
    int counts[4] = {0, 0, 0, 0};
    for (const auto& [id, base] : m_Edges) {
        const CSEdge2DA* edge = AsEdge2D(base.get());
        if (!edge) continue;
        int a = classOf(RealCellOnSide(*this, *edge, edge->m_Cell1));
        int b = classOf(RealCellOnSide(*this, *edge, edge->m_Cell2));
        if (a < 0 || b < 0) continue;
        if (a > b) std::swap(a, b);
        int kind = -1;
        if (a == 0 && b == 1) kind = 0;
        else if (a == 1 && b == 1) kind = 1;
        else if (a == 1 && b == 2) kind = 2;
        else if (a == 2 && b == 2) kind = 3;
        if (kind < 0) continue;
        sums[kind] += edge->m_Special1;
        ++counts[kind];
    }
    double* out[4] = {&woundBorder, &borderBorder, &borderNormal, &normalNormal};
    for (int k = 0; k < 4; ++k) *out[k] = counts[k] > 0 ? sums[k] / counts[k] : 0.0;
    return 1;
}

double CMekonData::CalculateTauRatio()
{
    const int N = CountCells(false, true, "Normal");
    if (N < 1) return -1.0;
    const double A = std::fabs(m_pOutputVariables->GetTotalCellArea(false, "Normal"));
    const double L = m_pOutputVariables->GetTotalEdgeLength();
    double V = 0.0, H = 0.0, T = 0.0;
    SumCellProperties(*this, V, H, T);
    // The three means divide by the "Normal" cells although the sums run over every cell.
    return (T / N) * (L / A) / ((V / N) * 2.0 * (H / N));
}

double CMekonData::CalculateGamma() const
{
    const int N = CountCells(false, true, "Normal");
    if (N < 1) return -1.0;
    double V = 0.0, H = 0.0, T = 0.0;
    SumCellProperties(*this, V, H, T);
    return T / N;
}

int CMekonData::MeasureWoundRegion(int startCell, double& aspect, double& angle, int& edgeCount)
{
    std::vector<int> edges;
    const Cell2D* start = AsCell2D(FindElement(startCell));
    if (start) CollectWoundOutline(edges, startCell, std::max(0, FirstOutlinePosition(*this, *start)), 0);
    OutlineShape(*this, edges, startCell, aspect, angle, edgeCount);
    return 1;
}

int CMekonData::GetWoundBoundaryEdges(std::vector<int>& edges) const
{
    edges.clear();
    const int wound = FindWoundCell();
    if (wound == kNotFound) return -1;
    // The walk starts at the first outline edge of the first wound cell, or, when that cell lies
    // inside the region (every edge towards another wound cell), of the first cell of the
    // region, breadth first in edge order, that has one.
    std::vector<int> queue{wound};
    std::unordered_set<int> region{wound};
    for (std::size_t k = 0; k < queue.size(); ++k) {
        const Cell2D* cell = AsCell2D(FindElement(queue[k]));
        if (!cell) continue;
        const int first = FirstOutlinePosition(*this, *cell);
        if (first >= 0) {
            CollectWoundOutline(edges, queue[k], first, 0);
            break;
        }
        for (int id : cell->m_Edges) {
            const CSEdge2DA* edge = AsEdge2D(FindEdge(id));
            if (!edge) continue;
            const int other = edge->GetOtherCell(cell->m_ID);
            if (region.insert(other).second) queue.push_back(other);
        }
    }
    return 1;
}

int CMekonData::GroupCellsOfType(const std::string& typeName, std::vector<std::vector<int>>& clusters) const
{
    clusters.clear();
    std::vector<int> ids;
    GetCell2DIDsOfType(typeName, ids);
    std::unordered_set<int> remaining(ids.begin(), ids.end());
    // A cluster grows, one cell at a time, by the smallest-id remaining cell that touches one
    // of its members: a min-heap of the remaining cells across the members' edges.
    for (int seed : ids) {
        if (!remaining.erase(seed)) continue;
        std::vector<int> cluster;
        std::priority_queue<int, std::vector<int>, std::greater<int>> touching;
        touching.push(seed);
        bool first = true;
        while (!touching.empty()) {
            const int id = touching.top();
            touching.pop();
            if (!first && !remaining.erase(id)) continue;
            first = false;
            cluster.push_back(id);
            const auto* cell = static_cast<const Cell2D*>(FindElement(id));
            for (int edgeId : cell->m_Edges) {
                const CSEdge2DA* edge = AsEdge2D(FindEdge(edgeId));
                if (!edge) continue;
                for (int other : {edge->m_Cell1, edge->m_Cell2})
                    if (other != id && remaining.count(other)) touching.push(other);
            }
        }
        clusters.push_back(std::move(cluster));
    }
    return static_cast<int>(clusters.size());
}
