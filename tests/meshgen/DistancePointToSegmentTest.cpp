/*
 * Checks the distance from a point to a segment against a table of hand-worked cases: feet inside
 * the segment, points past either end, and ends that coincide.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "meshgen/DistancePointToSegment.h"

namespace {
ZPoint At(float x, float y) {
    ZPoint p;
    p.x = x;
    p.y = y;
    return p;
}
}  // namespace

//  A (0,0) ---------- B (10,0)
TEST(DistancePointToSegment, NearestOfSegmentAndEnds) {
    struct Case {
        const char* what;
        // The point is in whole units while the ends are floats, so only the ends can bring in
        // fractions.
        int px, py;
        ZPoint a, b;
        double expected;
    };
    // Past an end, the distance to the endless line would be wrong: (-1000, 1) is 1 from that line
    // but about 1000 from A.
    const Case cases[] = {
        {"beyond B: to B", 13, 4, At(0, 0), At(10, 0), 5.0},
        {"behind A: to A", -3, 4, At(0, 0), At(10, 0), 5.0},
        {"far behind A, nearly on the line", -1000, 1, At(0, 0), At(10, 0), std::sqrt(1000.0 * 1000.0 + 1.0)},
        {"above the middle: perpendicular", 5, 7, At(0, 0), At(10, 0), 7.0},
        {"on the segment", 4, 0, At(0, 0), At(10, 0), 0.0},
        {"on a slanted segment at whole units", 3, 3, At(0, 0), At(6, 6), 0.0},
        {"ends at one position", 3, 4, At(0, 0), At(0, 0), 5.0},
        {"just beyond B on the line", 11, 0, At(0, 0), At(10, 0), 1.0},
        // The foot lies 1.5 along from A; the offset is rounded to 2, so the nearest point
        // is (2.5, 0), not (2, 0).
        {"offset of the foot rounded to whole units", 2, 5, At(0.5f, 0), At(10.5f, 0), std::sqrt(0.25 + 25.0)},
    };
    // The tolerance grows with the distance: 1e-6 at 0, about 0.001 at 1000, where neighbouring
    // floats are already about 0.00006 apart.
    for (const Case& c : cases)
        // single-precision sum and root
        EXPECT_NEAR(DistancePointToSegment(c.px, c.py, c.a, c.b), c.expected, 1e-6 * (1.0 + c.expected)) << c.what;
}
