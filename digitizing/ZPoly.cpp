/*
 * Looks up, measures and extends a polygon's ring of point ids, treating the last and first ids as
 * neighbours.
 */
#include "digitizing/ZPoly.h"

#include <cmath>
#include <cstdint>

int ZPoly::GetPointId(int k) const {
    const int n = static_cast<int>(pointIds.size());
    // With four points, k = 4 gives index 0 and k = -1 gives index 3.
    if (k >= n) k -= n;
    else if (k < 0) k += n;
    return pointIds[static_cast<size_t>(k)];
}

int ZPoly::FindPointIndex(int pointId) const {
    for (size_t i = 0; i < pointIds.size(); ++i)
        if (pointIds[i] == pointId) return static_cast<int>(i);
    return -1;
}

double ZPoly::DistanceToCentre(int x, int y) const {
    const std::int64_t dx = static_cast<std::int64_t>(centreX) - x;
    const std::int64_t dy = static_cast<std::int64_t>(centreY) - y;
    // Exact for every image-sized difference; no overflow for any int pair.
    const double sx = static_cast<double>(dx), sy = static_cast<double>(dy);
    return std::sqrt(sx * sx + sy * sy);
}

void ZPoly::InsertBetween(int a, int b, const std::vector<int>& ids) {
    const int ia = FindPointIndex(a);
    const int ib = FindPointIndex(b);
    if (ia < 0 || ib < 0) return;
    const int n = static_cast<int>(pointIds.size());
    // The second test covers the closing side, where the new ids go at the end of the list.
    const bool bFollowsA = ib == ia + 1 || (ia == n - 1 && ib == 0);
    if (bFollowsA) {
        pointIds.insert(pointIds.begin() + ia + 1, ids.begin(), ids.end());
    } else {
        // Ring 1 2 3 with a = 2, b = 1 and ids 8 9 becomes 1 9 8 2 3.
        pointIds.insert(pointIds.begin() + ib + 1, ids.rbegin(), ids.rend());
    }
}
