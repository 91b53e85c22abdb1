#pragma once

#include <cstdint>
#include <vector>

#include "platform/Vector2.h"

// One triple junction of a two-dimensional cell model: where three interfaces meet. Kept by
// value in vectors. The k-th entries belong to the node's k-th edge slot. The inference fills
// the interface ids, tangents, tensions and angles; the display list of
// CMekonData::BuildTripleJunctions fills the position, cell-pair keys and the three direction
// sets (with y negated, the image's y axis pointing down).
struct TripleJunction {
    int m_NodeID = 0;
    double x = 0.0, y = 0.0;
    std::int64_t e[3] = {0, 0, 0};   // interface ids (inference) or cell-pair keys (display list)
    Vector2 t[3];                    // unit tangents of the interfaces at the junction
    Vector2 d[3];                    // unit directions towards the next node of each edge
    Vector2 f[3];                    // unit tangents of the end fits
    double T[3] = {0.0, 0.0, 0.0};   // true tensions (known-answer mode)
    double L[3] = {0.0, 0.0, 0.0};   // tensions of the local solve, divided by their mean
    double m_Theta12 = 0.0, m_Theta13 = 0.0, m_Theta23 = 0.0;   // expected angles, degrees
    double m_LocalErrorPercent = 0.0;
    double m_AngleError = 0.0;                                   // degrees
};

// Index of the junction nearest to (x, y) whose index is not excluded; `distance` starts at
// 1e10 and receives the best distance. Ties keep the lower index; -1 when none qualifies.
int FindNearestJunction(double x, double y, double& distance, const std::vector<TripleJunction>& junctions,
                        const std::vector<int>& excluded);
