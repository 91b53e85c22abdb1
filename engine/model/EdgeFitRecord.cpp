#include "engine/model/EdgeFitRecord.h"

#include <cmath>
#include <vector>

#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "platform/geometry/CircleFit2.h"
#include "platform/geometry/LineFit2.h"

namespace {

// Sum of squared distances of the points to the circle about `centre` whose radius is their mean
// distance (the radius the fit gives a centre); +infinity for a centre that is no point. Each
// distance is taken relative to that of the points' mean, |p - c| - |m - c| =
// (|q|² - 2 (c - m)·q) / (|p - c| + |m - c|) with q = p - m, so that a centre far out (a nearly
// straight interface, 1e15 away) keeps the digits of the points' own spread: the plain
// |p - c| - r there is rounding of the size of the radius' last digit.
double CircleSquares(int count, const Vector2* points, const Vector2& centre)
{
    if (count <= 0 || !std::isfinite(centre.x) || !std::isfinite(centre.y)) return INFINITY;
    Vector2 mean;
    for (int i = 0; i < count; ++i) mean += points[i];
    mean /= static_cast<double>(count);
    const Vector2 v = centre - mean;
    const double d = v.Length();
    std::vector<double> offsets(static_cast<std::size_t>(count));
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        const Vector2 q = points[i] - mean;
        const double far = (points[i] - centre).Length() + d;
        const double offset = far > 0.0 ? (q.SquaredLength() - 2.0 * v.Dot(q)) / far : 0.0;
        offsets[static_cast<std::size_t>(i)] = offset;
        sum += offset;
    }
    const double mid = sum / count;
    double squares = 0.0;
    for (double offset : offsets) squares += (offset - mid) * (offset - mid);
    return std::isfinite(squares) ? squares : INFINITY;
}

}  // namespace

bool FitCircleAndLine(int count, const Vector2* points, Circle2& circle, Line2& line)
{
    circle = Circle2();
    CircleFit2(count, points, 10000, circle, true);
    // From the points' mean the descent can set off to the convex side of a short, noisy arc
    // and follow the line's asymptote out to a radius of 1e11 and more, far from the arc's own
    // circle. The algebraic circle lies on the arc's side: the fit is run from it too, and the
    // circle nearer the points is kept.
    Circle2 algebraic;
    if (QuadraticCircleFit2(count, points, algebraic)) {
        CircleFit2(count, points, 10000, algebraic, false);
        if (std::isfinite(algebraic.Radius) &&
            CircleSquares(count, points, algebraic.Center) < CircleSquares(count, points, circle.Center))
            circle = algebraic;
    }
    line = OrthogonalLineFit2(count, points);
    if (count <= 0) return true;
    if (!std::isfinite(circle.Radius) || !std::isfinite(circle.Center.x) || !std::isfinite(circle.Center.y))
        return true;
    const double circleSum = CircleSquares(count, points, circle.Center);
    double lineSum = 0.0;
    for (int i = 0; i < count; ++i) {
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
    return edges.empty() ? CMekonData::kNotFound : edges.back();
}
