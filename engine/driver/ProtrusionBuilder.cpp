#include "engine/driver/ProtrusionBuilder.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/boundary/Protrusion.h"
#include "engine/driver/StepCount.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/io/ProtrusionSettings.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "platform/ExactCast.h"
#include "platform/Format.h"

namespace {

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

constexpr double kPi = 3.14159265358979323846;

Vector2 NodeXY(const CMekonData& model, int id)
{
    const Node* node = model.FindNode(id);
    return node ? Vector2(node->m_Current[0], node->m_Current[1]) : Vector2(0.0, 0.0);
}

std::vector<int> WoundBorderEdges(const CMekonData& model)
{
    std::vector<int> edges;
    for (const auto& [id, edge] : model.m_Edges)
        if (const auto* e = korvo::DownCast<const CSEdge2DA>(edge.get()); e && e->BordersWoundCell(false))
            edges.push_back(id);
    return edges;
}

// The parameter t in [0, 1] along p -> q where it crosses the segment a-b; false when it does not.
bool Crossing(const Vector2& p, const Vector2& q, const Vector2& a, const Vector2& b, double& t)
{
    const double rx = q.x - p.x, ry = q.y - p.y, sx = b.x - a.x, sy = b.y - a.y;
    const double denom = rx * sy - ry * sx;
    if (denom == 0.0) return false;
    const double wx = a.x - p.x, wy = a.y - p.y;
    t = (wx * sy - wy * sx) / denom;
    const double u = (wx * ry - wy * rx) / denom;
    return t >= 0.0 && t <= 1.0 && u >= 0.0 && u <= 1.0;
}

double Draw(const EngineUtil& util, double mean, double spread) { return mean + spread * util.RandomGaussian(1.0); }

Vector2 Rotated(const Vector2& v, double degrees)
{
    const double a = degrees * kPi / 180.0, c = std::cos(a), s = std::sin(a);
    Vector2 r(c * v.x - s * v.y, s * v.x + c * v.y);
    const double length = std::hypot(r.x, r.y);
    return length < 1e-8 ? Vector2(0.0, 0.0) : Vector2(r.x / length, r.y / length);
}

// The weighted draw of a cell: the first index whose running sum of the weights (summed in
// index order) exceeds the drawn value u in [0, total). The running sums are kept, so a draw
// costs a binary search instead of a walk over the tissue (a pass draws a number of cells
// that grows with the tissue); they are the very sums the walk adds up, so every draw picks
// the same cell. A cleared weight renews the sums from its index on, when next needed. With a
// negative weight the sums do not grow steadily, and every draw walks them as they stand.
class WeightedCells {
public:
    explicit WeightedCells(std::vector<double>& weights) : m_Weights(weights), m_Sums(weights.size())
    {
        m_Monotone = std::all_of(weights.begin(), weights.end(), [](double w) { return !(w < 0.0); });
    }

    double Total()
    {
        Renew();
        return m_Sums.empty() ? 0.0 : m_Sums.back();
    }

    std::size_t Pick(double u)
    {
        Renew();
        std::size_t i = 0;
        if (m_Monotone)
            i = static_cast<std::size_t>(std::upper_bound(m_Sums.begin(), m_Sums.end(), u) - m_Sums.begin());
        else
            while (i < m_Sums.size() && !(m_Sums[i] > u)) ++i;
        return i == m_Sums.size() ? m_Sums.size() - 1 : i;
    }

    void Clear(std::size_t i)
    {
        m_Weights[i] = 0.0;
        m_StaleFrom = std::min(m_StaleFrom, i);
    }

private:
    void Renew()
    {
        double sum = m_StaleFrom == 0 ? 0.0 : m_Sums[m_StaleFrom - 1];
        for (std::size_t i = m_StaleFrom; i < m_Weights.size(); ++i) m_Sums[i] = sum += m_Weights[i];
        m_StaleFrom = m_Weights.size();
    }

    std::vector<double>& m_Weights;
    std::vector<double> m_Sums;
    std::size_t m_StaleFrom = 0;
    bool m_Monotone = true;
};

}  // namespace

int ProtrusionBuilder::RemoveExpiredProtrusions(CMekonData& model) const
{
    const double now = model.m_Controls.m_ActiveTime;
    std::vector<int> expired;
    for (const auto& [id, protrusion] : model.m_Protrusions)
        if (now - protrusion->m_StartTime > protrusion->m_Lifetime) expired.push_back(id);
    for (int id : expired) {
        const Protrusion* protrusion = model.m_Protrusions.at(id).get();
        if (auto* cell = korvo::DownCast<Cell2D>(model.FindElement(protrusion->m_CellID))) cell->RemoveProtrusion(id);
        model.m_Protrusions.erase(id);
    }
    return static_cast<int>(expired.size());
}

double ProtrusionBuilder::DistanceToWound(const Vector2& point, const Vector2& target, const CMekonData& model) const
{
    return DistanceToWound(point, target, model, WoundBorderEdges(model));
}

double ProtrusionBuilder::DistanceToWound(const Vector2& point, const Vector2& target, const CMekonData& model,
                                          const std::vector<int>& woundEdges) const
{
    const double length = std::hypot(target.x - point.x, target.y - point.y);
    double nearest = 1e10;
    for (int id : woundEdges) {
        const auto* e = korvo::DownCast<const CSEdge2DA>(model.FindEdge(id));
        if (!e) continue;
        double t = 0.0;
        if (Crossing(point, target, NodeXY(model, static_cast<int>(e->m_Node1)), NodeXY(model, static_cast<int>(e->m_Node2)), t))
            nearest = std::min(nearest, t * length);
    }
    return std::min(nearest, length);
}

int ProtrusionBuilder::CreateProtrusions(CMekonData& model, ProtrusionSettings& s, std::string& stopReason) const
{
    if (!(s.m_Rate > 0.0)) return 1;
    const EngineUtil util;
    const ControlParameters& c = model.m_Controls;
    const double dt = model.m_CurrentStep;
    const int normal = model.CountCells(false, true, "Normal");
    double due = 0.0;
    if (s.m_RateType == 2)
        due = s.m_Rate * dt;
    else if (s.m_RateType == 1)
        due = normal * s.m_Rate * dt;
    else if (s.m_RateType == 0 && normal > 0 && model.m_pOutputVariables)
        due = model.CalculateTauRatio() * normal * s.m_Rate * dt;
    s.m_Accumulated += DueAmount(due);
    const int k = TakeDue(s.m_Accumulated, s.m_Created);

    if (s.m_Reduction != 0.0) {
        if (auto* wound = AsType<Cell2D>(model.FindElement(model.FindWoundCell()))) {
            const double r = std::sqrt(std::fabs(wound->CalculateArea()) / 3.1415);
            if (r < s.m_Length2Mean + s.m_Length2SD) {
                const double f = 1.0 - s.m_Reduction;
                s.m_Length2Mean *= f;
                s.m_Length2SD *= f;
                s.m_Strength2Mean *= f;
                s.m_Strength2SD *= f;
            }
        }
    }
    if (k <= 0) return 1;

    // Site weights of the cells in id order: flat cells only. A protrusion pulls in the x-y
    // plane and a Cell2DXYZ of a sheet in space neither saves its protrusion list nor has a
    // plane outline to pull from.
    std::vector<Cell2D*> cells;
    std::vector<double> weights;
    for (auto& [id, element] : model.m_Elements) {
        auto* cell = AsType<Cell2D>(element.get());
        if (!cell) continue;
        double w = s.m_Weights[1];
        if (cell->m_CellType == "Wound")
            w = 0.0;
        else if (cell->HasBoundaryNode())
            w = s.m_Weights[0];
        else if (cell->BordersWound())
            w = s.m_Weights[2];
        cells.push_back(cell);
        weights.push_back(w);
    }
    const std::vector<int> woundEdges = WoundBorderEdges(model);
    Vector2 woundCentre;
    const bool hasWound = model.GetCentroidOfCellType("Wound", woundCentre);

    WeightedCells draw(weights);
    for (int made = 0; made < k; ++made) {
        // The cell: drawn by weight; one that holds as many protrusions as its edges less one
        // takes no more.
        Cell2D* cell = nullptr;
        for (;;) {
            const double total = draw.Total();
            if (!(total > 0.0)) {
                stopReason = "Not enough free sites to Generate Protrusions Exiting...";
                Log(stopReason + "\n");
                // A sheet of Cell2DXYZ cells offers none at all: said, so that the stop is not
                // taken for a tissue that ran out of room.
                if (cells.empty() && model.CountCells(false, false, std::string()) > 0)
                    stopReason += " The model has no Cell2D: protrusions pull flat cells only.";
                return -1;
            }
            const std::size_t i = draw.Pick(util.RandomUniform(0.0, total));
            if (cells[i]->m_ProtrusionIDs.size() + 1 >= cells[i]->m_Edges.size()) {
                draw.Clear(i);
                continue;
            }
            cell = cells[i];
            break;
        }
        if (cell->m_NodeIDs.empty()) cell->SetNodesFromEdges();
        const int id = model.GetNextProtrusionID();
        model.AddProtrusion(id);
        Protrusion& p = *model.m_Protrusions.at(id);
        p.m_StartTime = c.m_ActiveTime + dt;
        p.m_Color[0] = 255;
        p.m_Color[1] = 0;
        p.m_Color[2] = 0;
        p.m_CellID = cell->m_ID;

        // The edge of the cell.
        const int n = static_cast<int>(cell->m_Edges.size());
        int index = 0;
        bool randomEdge = s.m_EdgeSelection != 1;
        if (s.m_EdgeSelection == 1) {
            if (hasWound) {
                std::vector<double> edgeWeights;
                for (int e : cell->m_Edges) {
                    const auto* edge = korvo::DownCast<const CSEdge2DA>(model.FindEdge(e));
                    const double d = edge ? DistanceToWound(edge->GetMidPoint(false), woundCentre, model, woundEdges) : 1e10;
                    edgeWeights.push_back(std::pow(25.0 / (d + 1.0), 3.0));
                }
                index = util.RandomWeightedIndex(edgeWeights);
            } else {
                Log("ERROR...\nProtrusion EdgeSelection WoundDistance - specified but no Wound Cell(s) found\n");
                randomEdge = true;
            }
        }
        if (randomEdge) index = static_cast<int>(std::floor(util.RandomUniform(0.0, n) - 0.000001));
        index = std::clamp(index, 0, n - 1);
        const int edgeId = cell->m_Edges[static_cast<std::size_t>(index)];
        const auto* edge = korvo::DownCast<const CSEdge2DA>(model.FindEdge(edgeId));
        p.m_EdgeID = edgeId;
        const bool woundEdge = edge && edge->BordersWoundCell(false);

        // The site.
        const bool edgeSite = s.m_Site == 1 || (s.m_Site == 2 && woundEdge);
        const int a = edge ? static_cast<int>(edge->m_Node1) : 0, b = edge ? static_cast<int>(edge->m_Node2) : 0;
        Vector2 site;
        if (edgeSite) {
            p.m_Kind = Protrusion::kEdge;
            p.m_Node1 = a;
            p.m_Node2 = b;
            site = edge ? edge->GetMidPoint(false) : Vector2();
        } else {
            p.m_Kind = Protrusion::kNode;
            p.m_Node1 = util.RandomUniform(0.0, 1.0) < 0.5 ? a : b;
            site = NodeXY(model, p.m_Node1);
        }

        // The direction.
        const Vector2 centre = cell->GetNodeCentroid();
        Vector2 base(site.x - centre.x, site.y - centre.y);
        double angle = 0.0;
        if (s.m_Direction == 4 && hasWound) {
            base = Vector2(woundCentre.x - site.x, woundCentre.y - site.y);
            angle = util.RandomGaussian(1.0) *
                    s.WoundCurveValueAt(DistanceToWound(site, woundCentre, model, woundEdges));
        } else {
            if (s.m_Direction == 4)
                Log("ERROR...\nProtrusion Dir Wound - specified but no Wound Cell(s) found\n");
            angle = util.RandomGaussian(1.0) * s.m_DirectionParameter;
        }
        const Vector2 direction = Rotated(base, angle);

        const double length = woundEdge ? Draw(util, s.m_Length2Mean, s.m_Length2SD) : Draw(util, s.m_Length1Mean, s.m_Length1SD);
        const double strength =
            woundEdge ? Draw(util, s.m_Strength2Mean, s.m_Strength2SD) : Draw(util, s.m_Strength1Mean, s.m_Strength1SD);
        const Vector2 first = NodeXY(model, p.m_Node1);
        p.m_Target1 = Vector2(first.x + length * direction.x, first.y + length * direction.y);
        double width = 1.0;
        if (edgeSite) {
            const Vector2 second = NodeXY(model, p.m_Node2);
            p.m_Target2 = Vector2(second.x + length * direction.x, second.y + length * direction.y);
            width = std::hypot(second.x - first.x, second.y - first.y);
        }
        p.m_Width = Draw(util, s.m_WidthMean, s.m_WidthSD);
        p.m_Magnitude = strength * width;
        // Success 1 never fails, Success 0 always does, whatever the draw.
        if (util.RandomUniform(0.0, 1.0) > s.m_Success || s.m_Success <= 0.0) {
            p.m_Magnitude = 0.0;
            p.m_Color[1] = 255;
        }
        p.m_Lifetime = Draw(util, s.m_DurationMean, s.m_DurationSD);
        cell->m_ProtrusionIDs.push_back(id);

        if (s.m_Site == 1) {
            // The pull at the edge's second end: a copy, not in the cell's list.
            const int copyId = model.GetNextProtrusionID();
            model.AddProtrusion(copyId);
            Protrusion& copy = *model.m_Protrusions.at(copyId);
            copy = p;
            copy.m_ID = copyId;
            copy.m_Node1 = p.m_Node2;
            copy.m_Target1 = p.m_Target2;
        }
    }
    return 1;
}
