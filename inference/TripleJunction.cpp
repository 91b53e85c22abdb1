/*
 * Empties a caller's junction list or scans one linearly for the closest entry; the index found is
 * a position in that list, so it holds only until the list changes.
 */
#include "inference/TripleJunction.h"

#include <algorithm>
#include <cmath>

void BuildTripleJunctions(CMekonData&, std::vector<TripleJunction>& list, int) { list.clear(); }

int FindNearestJunction(double x, double y, double& distance, const std::vector<TripleJunction>& list,
                        const std::vector<int>& exclusion) {
    distance = 1e10;
    int best = -1;
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
        if (std::find(exclusion.begin(), exclusion.end(), i) != exclusion.end()) continue;
        const double d = std::hypot(list[i].x - x, list[i].y - y);
        // Strict, so the lowest index wins a tie, and a NaN distance or one of 1e10 or more is not
        // chosen.
        if (d < distance) {
            distance = d;
            best = i;
        }
    }
    return best;
}
