#include "conversion/CSliceTo3DModel.h"

#include <gtest/gtest.h>

#include <cmath>

#include "digitizing/ZTri.h"

namespace {

// A triplet slice at z-stack z whose centre is at (x, y) and whose arms are the given vectors.
ZTri Slice(int z, double x, double y, Vector3 a1, Vector3 a2, Vector3 a3) {
    ZTri t(10, 11, 12, 13);
    t.zStack = z;
    t.vectors[0] = Vector3(x, y, 0.0);
    t.vectors[1] = a1;
    t.vectors[2] = a2;
    t.vectors[3] = a3;
    return t;
}

const double kS = std::sqrt(3.0) / 2.0;

}  // namespace

TEST(FitEdgeSpline3D, OneSliceUsesItsArmsAsTheyAre) {
    struct Case {
        Vector3 a1, a2, a3;
        Vector3 tensions;
    };
    const Case cases[] = {
        // 120 degrees: equal tensions.
        {{0, 20, 0}, {-20 * kS, -10, 0}, {20 * kS, -10, 0}, {1, 1, 1}},
        // A right angle and its diagonal: the diagonal pulls sqrt 2.
        {{5, 0, 0}, {0, 7, 0}, {-3, -3, 0}, {1, 1, std::sqrt(2.0)}},
    };
    for (const Case& c : cases) {
        std::map<int, ZTri> slices{{4, Slice(4, 100, 50, c.a1, c.a2, c.a3)}};
        EXPECT_EQ(CSliceTo3DModel().FitEdgeSpline3D(slices, 3.0, false), 1);
        const ZTri& t = slices[4];
        EXPECT_EQ(t.vectors[0].z, 0.0);   // a single slice keeps its z
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(t.vectors[static_cast<std::size_t>(5 + k)].Length(), 1.0, 1e-12);
            EXPECT_NEAR(t.vectors[4][k], c.tensions[k], 1e-9) << k;
        }
    }
}

TEST(FitEdgeSpline3D, SlicesOfATiltedLineTakeTheArmsAcrossTheLine) {
    // The junction line runs along (1, 0, 1) in the scaled space: centres move 2 in x per
    // slice and z scale 2. Arm 1 along x lies partly along the line; across it, it tilts.
    for (bool bSpline : {false, true}) {
        std::map<int, ZTri> slices;
        for (int z = 0; z < 4; ++z)
            slices[z] = Slice(z, 2.0 * z, 0.0, Vector3(10, 0, 0), Vector3(0, 10, 0), Vector3(-10, -10, 0));
        CSliceTo3DModel().FitEdgeSpline3D(slices, 2.0, bSpline);
        for (const auto& [z, t] : slices) {
            EXPECT_DOUBLE_EQ(t.vectors[0].z, 2.0 * z);
            const Vector3 tangent(1.0 / std::sqrt(2.0), 0.0, 1.0 / std::sqrt(2.0));
            for (int k = 5; k <= 7; ++k) {
                EXPECT_NEAR(t.vectors[static_cast<std::size_t>(k)].Dot(tangent), 0.0, 1e-9) << z << " " << k;
                EXPECT_NEAR(t.vectors[static_cast<std::size_t>(k)].Length(), 1.0, 1e-9);
            }
            EXPECT_NEAR(t.vectors[5].x, 1.0 / std::sqrt(2.0), 1e-9);
            EXPECT_NEAR(t.vectors[5].z, -1.0 / std::sqrt(2.0), 1e-9);
            EXPECT_DOUBLE_EQ(t.vectors[4][0], 1.0);
        }
    }
}

TEST(FitEdgeSpline3D, ArmsThatCannotBalanceKeepTheOldTensions) {
    // Three parallel arms: no balance.
    std::map<int, ZTri> slices{{0, Slice(0, 0, 0, {1, 0, 0}, {2, 0, 0}, {3, 0, 0})}};
    slices[0].vectors[4] = Vector3(7, 8, 9);
    CSliceTo3DModel().FitEdgeSpline3D(slices, 1.0, false);
    EXPECT_EQ(slices[0].vectors[4], Vector3(7, 8, 9));
}

TEST(FitEdgeSpline3D, TheMiddleSliceOfACurvedBSplineTakesItsOwnTangent) {
    // Centres (0, 0, 0), (1, 0, 1), (0, 0, 2): the quadratic B-spline through them as control
    // points runs along z at the middle slice, and there an arm along x is already across it.
    // (The end's tangent, (-1, 0, 1), would tilt it by 45 degrees.)
    std::map<int, ZTri> slices;
    const double x[] = {0.0, 1.0, 0.0};
    for (int z = 0; z < 3; ++z)
        slices[z] = Slice(z, x[z], 0.0, Vector3(10, 0, 0), Vector3(0, 10, 0), Vector3(-10, -10, 0));
    CSliceTo3DModel().FitEdgeSpline3D(slices, 1.0, true);
    const ZTri& middle = slices[1];
    EXPECT_NEAR(middle.vectors[5].x, 1.0, 1e-12);
    EXPECT_NEAR(middle.vectors[5].z, 0.0, 1e-12);
    // The ends keep the end tangents: (1, 0, 1) and (-1, 0, 1).
    EXPECT_NEAR(slices[0].vectors[5].x, 1.0 / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(slices[0].vectors[5].z, -1.0 / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(slices[2].vectors[5].x, 1.0 / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(slices[2].vectors[5].z, 1.0 / std::sqrt(2.0), 1e-12);
}
