/*
 * Solves symmetric eigenproblems of size 2, 3 and general n, and checks the results against known
 * eigenvalues and the defining equation A e = v e. Eigenvalues come back in the requested order,
 * with the matching eigenvectors as the columns of the second output. An eigenvector's sign is
 * arbitrary, so the tests compare magnitudes, ratios or products that do not depend on it. Bad
 * input returns false and leaves defined values in the outputs.
 */
#include "platform/geometry/SymmetricEigen.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

TEST(SymmetricEigen, KnownTwoByTwoInBothOrders)
{
    // [[2, 1], [1, 2]]: eigenvalues 1 along (1, -1) and 3 along (1, 1).
    const Matrix2 a(2, 1, 1, 2);
    double v[2];
    Matrix2 e;
    ASSERT_TRUE(SymmetricEigen2(a, EigenOrder::Decreasing, v, e));
    EXPECT_NEAR(v[0], 3.0, 1e-15);
    EXPECT_NEAR(v[1], 1.0, 1e-15);
    EXPECT_NEAR(std::fabs(e[0][0]), std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(e[0][0], e[1][0], 1e-15);   // (1, 1) direction
    // +1 and not -1: the columns form a rotation without reflection, in either order of the
    // eigenvalues.
    EXPECT_NEAR(e.Determinant(), 1.0, 1e-15);
    ASSERT_TRUE(SymmetricEigen2(a, EigenOrder::Increasing, v, e));
    EXPECT_NEAR(v[0], 1.0, 1e-15);
    EXPECT_NEAR(v[1], 3.0, 1e-15);
    EXPECT_NEAR(e[0][0], -e[1][0], 1e-15);   // (1, -1) direction
    EXPECT_NEAR(e.Determinant(), 1.0, 1e-15);
}

TEST(SymmetricEigen, ThreeByThreeReconstructsAndIsProperRotation)
{
    struct Case { Matrix3 a; double values[3]; };   // values ascending
    // In the first matrix the block [[3, 4], [4, 9]] has sum 12 and determinant 11, hence 1 and
    // 11, beside the lone 2. The last two have repeated eigenvalues, whose eigenvectors are not
    // unique.
    const Case cases[] = {
        {Matrix3(2, 0, 0, 0, 3, 4, 0, 4, 9), {1, 2, 11}},
        {Matrix3(4, 1, 0, 1, 4, 1, 0, 1, 4), {4 - std::sqrt(2.0), 4, 4 + std::sqrt(2.0)}},
        {Matrix3::Diagonal(5, 5, 5), {5, 5, 5}},
        {Matrix3(1, 1, 1, 1, 1, 1, 1, 1, 1), {0, 0, 3}},
    };
    for (const auto& c : cases) {
        for (EigenOrder order : {EigenOrder::Increasing, EigenOrder::Decreasing}) {
            double v[3];
            Matrix3 e;
            ASSERT_TRUE(SymmetricEigen3(c.a, order, v, e));
            for (int k = 0; k < 3; ++k) {
                const double want = order == EigenOrder::Increasing ? c.values[k] : c.values[2 - k];
                EXPECT_NEAR(v[k], want, 1e-13);
                const Vector3 col = e.GetColumn(k);
                // This residual is zero for any valid eigenvector, so it also works where
                // eigenvalues repeat.
                const Vector3 r = c.a * col - col * v[k];
                EXPECT_NEAR(r.Length(), 0.0, 1e-13);
            }
            EXPECT_NEAR(e.Determinant(), 1.0, 1e-14);
            const Matrix3 d = e * Matrix3::Diagonal(v[0], v[1], v[2]) * e.Transpose();
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) EXPECT_NEAR(d[i][j], c.a[i][j], 1e-13);
        }
    }
}

TEST(SymmetricEigen, ReadsOnlyLowerTriangle)
{
    double v[3];
    Matrix3 e;
    // The lower triangle is that of the first matrix above; if the 99s were read, the eigenvalues
    // would not be 1 and 11.
    ASSERT_TRUE(SymmetricEigen3(Matrix3(2, 99, 99, 0, 3, 99, 0, 4, 9), EigenOrder::Increasing, v, e));
    EXPECT_NEAR(v[0], 1.0, 1e-13);
    EXPECT_NEAR(v[2], 11.0, 1e-13);
}

TEST(SymmetricEigen, GeneralSizeAndBadInput)
{
    // Tridiagonal (2, -1) matrix of size 4: eigenvalues 2 - 2 cos(k pi / 5).
    const int n = 4;
    std::vector<double> a(n * n, 0.0);
    for (int i = 0; i < n; ++i) {
        a[i * n + i] = 2;
        if (i > 0) a[i * n + i - 1] = a[(i - 1) * n + i] = -1;
    }
    std::vector<double> v, e;
    ASSERT_TRUE(SymmetricEigenN(n, a, EigenOrder::Decreasing, v, e));
    ASSERT_EQ(v.size(), 4u);
    ASSERT_EQ(e.size(), 16u);
    // Decreasing order starts at the largest angle: k = 0 gives 2 - 2 cos(4 pi / 5) = 3.618, and k
    // = 3 gives 0.382.
    for (int k = 0; k < n; ++k) EXPECT_NEAR(v[k], 2 - 2 * std::cos((n - k) * M_PI / 5), 1e-13);
    for (int k = 0; k < n; ++k) {   // A e_k = v_k e_k
        for (int i = 0; i < n; ++i) {
            double s = 0;
            // Both arrays are stored row by row, so component j of eigenvector k is at j * n + k.
            for (int j = 0; j < n; ++j) s += a[i * n + j] * e[j * n + k];
            EXPECT_NEAR(s, v[k] * e[i * n + k], 1e-13);
        }
    }

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The 7s show that a failed call really resets the values to zero.
    double v3[3] = {7, 7, 7};
    Matrix3 e3;
    EXPECT_FALSE(SymmetricEigen3(Matrix3(1, 0, 0, nan, 1, 0, 0, 0, 1), EigenOrder::Increasing, v3, e3));
    EXPECT_EQ(v3[0], 0.0);
    EXPECT_EQ(e3, Matrix3::Identity());
    // Size 3 needs nine entries but gets four; v, which held four values, must shrink to three
    // zeros.
    EXPECT_FALSE(SymmetricEigenN(3, std::vector<double>(4, 1.0), EigenOrder::Increasing, v, e));
    EXPECT_EQ(v, std::vector<double>(3, 0.0));
    // An empty matrix is a valid problem with an empty answer.
    EXPECT_TRUE(SymmetricEigenN(0, {}, EigenOrder::Increasing, v, e));
    EXPECT_TRUE(v.empty());
}

}  // namespace
