/*
 * Strain is measured here by carrying eight reference offsets through a known 2 x 2 matrix and
 * handing both point lists to CStrain2. The parameterised test compares the two principal strains
 * and the first direction with values known beforehand from the matrix. The plain test feeds input
 * that determines no strain and expects -1 with a reason in words.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "digitizing/CStrain2.h"

namespace {

// The eight outer points of a 3 x 3 grid of spacing 10 around its centre, in the grid's order.
std::vector<Vector2> GridOffsets() {
    std::vector<Vector2> v;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            if (i != 0 || j != 0) v.emplace_back(10.0 * i, 10.0 * j);
    return v;
}

std::vector<Vector2> Mapped(const std::vector<Vector2>& v, const Matrix2& f) {
    std::vector<Vector2> out;
    for (const Vector2& p : v) out.push_back(f * p);
    return out;
}

struct StrainCase {
    const char* name;
    Matrix2 f;
    double strain1, strain2;
    double dirX, dirY;   // the first direction up to sign; (0, 0): not checked
};

class PrincipalStrains : public ::testing::TestWithParam<StrainCase> {};

TEST_P(PrincipalStrains, OfAUniformDeformation) {
    const StrainCase& c = GetParam();
    const auto ref = GridOffsets();
    const auto cur = Mapped(ref, c.f);
    CStrain2 strain(&ref, &cur);
    double s1 = 9, s2 = 9, dir[2] = {9, 9};
    ASSERT_EQ(strain.GetPrincipalStrains(&s1, &s2, dir), 1) << c.name;
    EXPECT_NEAR(s1, c.strain1, 1e-9) << c.name;
    EXPECT_NEAR(s2, c.strain2, 1e-9) << c.name;
    // The absolute dot product of two unit vectors is 1 for either sign. Pure rotations have equal
    // strains and so no preferred direction.
    if (c.dirX != 0.0 || c.dirY != 0.0) {
        EXPECT_NEAR(std::fabs(dir[0] * c.dirX + dir[1] * c.dirY), 1.0, 1e-9) << c.name;
    }
    EXPECT_NEAR(std::hypot(dir[0], dir[1]), 1.0, 1e-9);
}

// The quarter turn expects (0, 1): the direction is that of the deformed points, not of the
// reference. Tests are named by index because gtest rejects the blanks and signs in the case
// names.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrincipalStrains,
    ::testing::Values(StrainCase{"rotation by 30 degrees", Matrix2::FromAngle(0.5235987755982988), 0, 0, 0, 0},
                      StrainCase{"rotation by 170 degrees", Matrix2::FromAngle(2.9670597283903604), 0, 0, 0, 0},
                      StrainCase{"stretch 10 % along x", Matrix2(1.1, 0, 0, 1), 0.1, 0, 1, 0},
                      StrainCase{"stretch along y, shrink along x", Matrix2(0.9, 0, 0, 1.2), 0.2, -0.1, 0, 1},
                      StrainCase{"stretch along x, then turned a quarter", Matrix2::FromAngle(1.5707963267948966) *
                                                                             Matrix2(1.1, 0, 0, 1),
                                 0.1, 0, 0, 1}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(PrincipalStrains, FailsWithAReasonOnPointsOnALineOrUnequalCounts) {
    const std::vector<Vector2> line = {{1, 1}, {2, 2}, {-3, -3}};
    CStrain2 flat(&line, &line);
    double s1 = 7, s2 = 7, dir[2] = {7, 7};
    EXPECT_EQ(flat.GetPrincipalStrains(&s1, &s2, dir), -1);
    EXPECT_NE(flat.FailureReason().find("one line"), std::string::npos);
    EXPECT_EQ(s1, 7);

    const auto ref = GridOffsets();
    const std::vector<Vector2> fewer(ref.begin(), ref.begin() + 5);
    CStrain2 unequal(&ref, &fewer);
    EXPECT_EQ(unequal.GetPrincipalStrains(&s1, &s2, dir), -1);
    EXPECT_NE(unequal.FailureReason().find("different numbers"), std::string::npos);
}

}  // namespace
