/*
 * Linear search over a junction list for the entry closest to a point, passing over barred
 * indices.
 */
#include "engine/model/TripleJunction.h"

#include <algorithm>
#include <cmath>

int FindNearestJunction(double x, double y, double& distance, const std::vector<TripleJunction>& junctions,
                        const std::vector<int>& excluded)
{
    distance = 1e10;
    int best = -1;
    for (int i = 0; i < static_cast<int>(junctions.size()); ++i) {
        if (std::find(excluded.begin(), excluded.end(), i) != excluded.end()) continue;
        const double d = std::hypot(junctions[i].x - x, junctions[i].y - y);
        // A NaN distance, or one of 1e10 or more, fails this and is never chosen.
        if (d < distance) {
            distance = d;
            best = i;
        }
    }
    return best;
}
