/*
 * Fits points with both a circle and a line and tells which is closer, and follows a chain of
 * edges from a junction. The fit takes bare points while the walk returns node ids, so positions
 * must be looked up between the two.
 */
#include "engine/model/EdgeFitRecord.h"

#include <cmath>

#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "platform/geometry/CircleFit2.h"
#include "platform/geometry/LineFit2.h"

bool FitCircleAndLine(int count, const Vector2* points, Circle2& circle, Line2& line)
{
    circle = Circle2();
    RobustCircleFit2(count, points, 10000, circle);
    line = OrthogonalLineFit2(count, points);
    // With no points the line is reported, before count is used as a divisor below.
    if (count <= 0) return true;
    if (!std::isfinite(circle.Radius) || !std::isfinite(circle.Center.x) || !std::isfinite(circle.Center.y))
        return true;
    const double circleSum = CircleFitSquares(count, points, circle.Center);
    double lineSum = 0.0;
    for (int i = 0; i < count; ++i) {
        // Signed distance from the line, given a unit direction; squaring drops the side.
        const double dl = line.Direction.DotPerp(points[i] - line.Origin);
        lineSum += dl * dl;
    }
    return std::sqrt(lineSum / count) <= std::sqrt(circleSum / count);
}

std::vector<int> WalkInterfaceFromJunction(const CMekonData& model, int count, int junctionNode,
                                           std::int64_t cellPairKey)
{
    std::vector<int> nodes;
    if (count <= 0) return nodes;
    const Node* node = model.FindNode(junctionNode);
    if (!node) return nodes;
    nodes.push_back(junctionNode);
    int edgeId = node->GetEdgeWithCellPair(cellPairKey);
    // The key picks only the first edge; afterwards each node hands over its other edge. The count
    // also ends the walk on a closed chain: a count of 3 crosses at most two edges.
    while (static_cast<int>(nodes.size()) < count && edgeId != CMekonData::kNotFound) {
        const CSEdge* edge = model.FindEdge(edgeId);
        if (!edge) break;
        const int next = edge->GetOtherNode(node->m_ID);
        if (next == CMekonData::kNotFound) break;
        node = model.FindNode(next);
        if (!node) break;
        nodes.push_back(next);
        edgeId = node->GetOtherChainEdge(edgeId);
    }
    return nodes;
}

int LastEdgeOfInterface(const CMekonData&, const std::vector<int>& edges)
{
    // Relies on ascending order, which makes the last id the highest.
    return edges.empty() ? CMekonData::kNotFound : edges.back();
}
