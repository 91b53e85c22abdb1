/*
 * Reduces two-dimensional cell models to mean edge values per whole degree and measures how far
 * two sets of such means differ. Build sorts one model's edges into three maps; the two
 * comparisons build profiles around a node centroid, pair their values through Nearest and collect
 * the pairs in one Sums, whose Result gives the ratio. The pairs are means per angle key, so a
 * degree with many edges weighs no more than a degree with one.
 */
#include "conversion/EdgeAngleProfile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"

namespace {

constexpr double kPi = 3.14159265359;

// In Add, x is the reference and y the value held against it. Add(3, 4) and Add(4, 4) give
// reference 25, difference 1 and count 2, so the ratio is sqrt(0.5) / sqrt(12.5) = 0.2.
struct Sums {
    double reference = 0.0, difference = 0.0;
    long long count = 0;
    void Add(double x, double y) {
        reference += x * x;
        difference += (y - x) * (y - x);
        ++count;
    }
    EdgeAngleComparison Result() const {
        EdgeAngleComparison r;
        r.compared = count;
        // Not a number keeps "nothing compared" apart from a perfect match, which gives 0.
        if (!count) r.ratio = std::numeric_limits<double>::quiet_NaN();
        else if (reference == 0.0 && difference == 0.0) r.ratio = 0.0;   // all zero on both sides: no departure
        else r.ratio = std::sqrt(difference / count) / std::sqrt(reference / count);
        return r;
    }
};

}  // namespace

double EdgeAngleProfile::Nearest(const std::map<int, double>& map, int angle) {
    double best = 0.0;
    long long bestDistance = 9999999;
    for (const auto& [key, value] : map) {
        const long long d = std::llabs(static_cast<long long>(key) - angle);
        // The strict comparison keeps the first key on a tie, and the map runs upwards: with keys
        // 10 and 20, angle 15 takes the value at 10.
        if (d < bestDistance) {
            bestDistance = d;
            best = value;
        }
    }
    return best;
}

int EdgeAngleProfile::Build(const CMekonData* model, double axisX, double axisY, double centreX, double centreY) {
    m_outside.clear();
    m_largeCell.clear();
    m_inner.clear();
    m_centreX = centreX;
    m_centreY = centreY;
    const double axisLength = std::sqrt(axisX * axisX + axisY * axisY);
    // An axis too short to have a direction becomes (0, 0); every dot product is then 0 and every
    // edge lands at 90 degrees. A midpoint on the centre gets 90 in the same way.
    const double ax = axisLength > 1e-8 ? axisX / axisLength : 0.0;
    const double ay = axisLength > 1e-8 ? axisY / axisLength : 0.0;
    std::map<int, int> outsideCount, largeCount, innerCount;
    if (!model) return 1;
    for (const auto& [id, base] : model->m_Edges) {
        if (!base) continue;
        const auto* edge2D = dynamic_cast<const CSEdge2DA*>(base.get());
        // An edge that is no CSEdge2DA gets -1 and a divisor of 1, so it joins m_inner with its
        // plain m_Special1.
        const int desc = edge2D ? edge2D->m_Desc : -1;
        const bool outside = desc == kOutsideDesc, large = desc == kLargeCellDesc;
        const double divisor = edge2D ? edge2D->m_Special1Divisor : 1.0;
        const double value = outside || large ? base->m_Special1 : base->m_Special1 / divisor;
        const Node* a = model->FindNode(static_cast<int>(base->m_Node1));
        const Node* b = model->FindNode(static_cast<int>(base->m_Node2));
        if (!a || !b) continue;   // an edge without its nodes has no place
        double rx = (a->m_Current[0] + b->m_Current[0]) / 2.0 - centreX;
        double ry = (a->m_Current[1] + b->m_Current[1]) / 2.0 - centreY;
        const double r = std::sqrt(rx * rx + ry * ry);
        rx = r > 1e-8 ? rx / r : 0.0;
        ry = r > 1e-8 ? ry / r : 0.0;
        // Rounding may put the dot product a hair outside -1 ... 1.
        const double dot = std::clamp(rx * ax + ry * ay, -1.0, 1.0);
        int angle = static_cast<int>(std::floor(std::acos(dot) * 180.0 / kPi + 0.5));
        // acos only gives 0 to 180, so the cross product supplies the side. With axis (1, 0), a
        // midpoint in direction (0, -1) has dot product 0 and cross product -1: key -90.
        if (ax * ry - ay * rx < 0.0) angle = -angle;
        auto& sums = outside ? m_outside : (large ? m_largeCell : m_inner);
        auto& counts = outside ? outsideCount : (large ? largeCount : innerCount);
        sums[angle] += value;
        ++counts[angle];
    }
    // Until here the maps hold sums. Each key was counted in the same pass that added to it, so no
    // count is 0; values 2 and 4 at one key become 3.
    for (auto [map, counts] : {std::pair{&m_outside, &outsideCount}, std::pair{&m_largeCell, &largeCount},
                               std::pair{&m_inner, &innerCount}})
        for (auto& [key, sum] : *map) sum /= (*counts)[key];
    return 1;
}

EdgeAngleComparison CompareLeftRight(const std::vector<const CMekonData*>& models, double axisX, double axisY) {
    Sums sums;
    for (const CMekonData* model : models) {
        if (!model) continue;
        const Vector2 c = model->GetNodeCentroid();
        EdgeAngleProfile p;
        p.Build(model, axisX, axisY, c.x, c.y);
        for (const std::map<int, double>* map : {&p.m_outside, &p.m_largeCell, &p.m_inner})
            for (const auto& [key, value] : *map) {
                // Keys ascend, so the first one not below 0 ends the negative side; the others
                // serve only as mirror values.
                if (key >= 0) break;
                sums.Add(value, EdgeAngleProfile::Nearest(*map, -key));
            }
    }
    return sums.Result();
}

EdgeAngleComparison CompareMesh1Mesh2(const std::vector<const CMekonData*>& first,
                                      const std::vector<const CMekonData*>& second, double axisX, double axisY) {
    Sums sums;
    for (std::size_t i = 0; i < first.size() && i < second.size(); ++i) {
        if (!first[i] || !second[i]) continue;
        const Vector2 c = first[i]->GetNodeCentroid();
        EdgeAngleProfile p1, p2;
        p1.Build(first[i], axisX, axisY, c.x, c.y);
        // The first model's centroid is used here too, so a shift of the second mesh shows up as a
        // difference instead of being centred away.
        p2.Build(second[i], axisX, axisY, c.x, c.y);
        const std::pair<const std::map<int, double>*, const std::map<int, double>*> maps[] = {
            {&p1.m_outside, &p2.m_outside}, {&p1.m_largeCell, &p2.m_largeCell}, {&p1.m_inner, &p2.m_inner}};
        for (const auto& [m1, m2] : maps)
            for (const auto& [key, value] : *m1) sums.Add(value, EdgeAngleProfile::Nearest(*m2, key));
    }
    return sums.Result();
}
