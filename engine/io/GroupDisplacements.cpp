#include "engine/io/GroupDisplacements.h"

#include <cmath>
#include <set>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/elements/ElementRegistry.h"

namespace {

bool IsCustomID(int id) { return id == 39 || (id >= 41 && id <= 61); }

}  // namespace

int ComputeGroupDisplacements(CMekonData& model, std::map<std::string, double>& sums,
                              std::map<std::string, int>& counts)
{
    const double D = 2.0 * model.m_pOutputVariables->GetAverageCellRadius();
    std::vector<Cell2D*> cells;
    Vector2 C, C0;
    for (const auto& [id, element] : model.m_Elements) {
        if (!IsOfType<Cell2D>(element)) continue;
        auto* cell = static_cast<Cell2D*>(element.get());
        cell->UpdateCentroid();
        C += cell->m_CurrentCentroid;
        C0 += cell->m_Centroid0;
        cells.push_back(cell);
    }
    if (cells.empty()) {
        C = C0 = Vector2(1.7976931348623157e308, 1.7976931348623157e308);
    } else {
        C /= static_cast<double>(cells.size());
        C0 /= static_cast<double>(cells.size());
    }

    // The mean rotation about the centroid, each cell weighted by its distance from it. When
    // every cell sits on the centroid no angle is defined and none is taken out. The cells'
    // angles are averaged within half a turn of their mean direction: a tissue turned by half a
    // turn gives angles of +pi and -pi by rounding alone, whose plain mean is no turn at all.
    std::vector<double> angles, lengths;
    double sine = 0.0, cosine = 0.0;
    for (const Cell2D* cell : cells) {
        const Vector2 q = cell->m_CurrentCentroid - C, g = cell->m_Centroid0 - C0;
        double angle = std::atan2(g.y, g.x) - std::atan2(q.y, q.x);
        if (angle > 3.14159265359) angle -= 6.28318530718;
        if (angle < -3.14159265359) angle += 6.28318530718;
        angles.push_back(angle);
        lengths.push_back(q.Length());
        sine += q.Length() * std::sin(angle);
        cosine += q.Length() * std::cos(angle);
    }
    const double direction = std::atan2(sine, cosine);
    double weighted = 0.0, weights = 0.0;
    for (std::size_t i = 0; i < angles.size(); ++i) {
        double angle = angles[i];
        if (angle - direction > 3.14159265359) angle -= 6.28318530718;
        if (angle - direction < -3.14159265359) angle += 6.28318530718;
        weighted += lengths[i] * angle;
        weights += lengths[i];
    }
    const double theta = weights > 0.0 ? weighted / weights : 0.0;
    const double c = std::cos(theta), s = std::sin(theta);

    for (const char* group : {"AllCells", "CustomIDs", "MigrateCells"}) {
        sums.emplace(group, 0.0);
        counts.emplace(group, 0);
    }
    std::set<std::string> types;
    for (Cell2D* cell : cells) {
        const Vector2 q = cell->m_CurrentCentroid - C;
        const Vector2 d = Vector2(c * q.x - s * q.y, s * q.x + c * q.y) - (cell->m_Centroid0 - C0);
        const double F = d.Length() / D;
        cell->GetNeighbourCellTypes(types, true);
        std::string key;
        for (const std::string& t : types) key += t;
        sums[key] += F;
        ++counts[key];
        sums["AllCells"] += F;
        ++counts["AllCells"];
        if (IsCustomID(cell->m_ID)) {
            sums["CustomIDs"] += F;
            ++counts["CustomIDs"];
        }
        if (cell->m_CellType == "Migrate") {
            sums["MigrateCells"] += F;
            ++counts["MigrateCells"];
        }
    }
    return 1;
}
