/*
 * Exercises matrixT through its public operators: range checks, storage shared between copies,
 * arithmetic, solving, determinant and inverse. Most tests build small matrices with FromRows and
 * compare exactly, or within 1e-12 where elimination may round. Failures are checked by their
 * message text through ErrorOf, so changing a message breaks these tests.
 */
#include "platform/matrixT.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Needs at least one row, since the first row sets the column count; a longer row later on would
// hit the range error.
matrixT<double> FromRows(std::initializer_list<std::initializer_list<double>> rows) {
    const std::size_t r = rows.size(), c = rows.begin()->size();
    matrixT<double> m(r, c);
    std::size_t i = 0;
    for (const auto& row : rows) {
        std::size_t j = 0;
        for (double v : row) m(i, j++) = v;
        ++i;
    }
    return m;
}

// Returns an empty string when f throws nothing. Exceptions of other types pass through and fail
// the test.
std::string ErrorOf(auto&& f) {
    try {
        f();
    } catch (const matrix_error& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(MatrixT, AccessOutsideTheMatrixThrowsTheRangeError) {
    matrixT<double> m(2, 3);
    const matrixT<double>& cm = m;
    struct Case { std::size_t r, c; };
    // A check of the flat position alone would miss (0, 3): stored row by row it is element 3 of
    // 6. The size_t(-1) row is the largest index, which wraps to 0 if one is added.
    const Case bad[] = {{2, 0}, {0, 3}, {5, 5}, {std::size_t(-1), 0}};
    for (const auto& b : bad) {
        EXPECT_EQ(ErrorOf([&] { m(b.r, b.c) = 1.0; }), "matrixT::operator(): Index out of range!") << b.r << "," << b.c;
        EXPECT_EQ(ErrorOf([&] { (void)cm(b.r, b.c); }), "matrixT::operator(): Index out of range!");
    }
    EXPECT_EQ(ErrorOf([&] { m(1, 2) = 4.0; }), "");
    EXPECT_EQ(m(1, 2), 4.0);
    matrixT<int> empty;
    EXPECT_EQ(ErrorOf([&] { (void)empty(0, 0); }), "matrixT::operator(): Index out of range!");
}

TEST(MatrixT, CopiesShareStorageUntilOneSideWrites) {
    matrixT<int> a(2, 2, 7);
    matrixT<int> b = a;
    EXPECT_TRUE(a.IsShared());
    // A const reference runs the const operator(); the write through b below is what ends the
    // sharing.
    const matrixT<int>& cb = b;
    EXPECT_EQ(cb(1, 1), 7);
    EXPECT_TRUE(a.IsShared());  // reading does not unshare
    b(0, 1) = 3;
    EXPECT_FALSE(a.IsShared());
    EXPECT_EQ(a(0, 1), 7);
    EXPECT_EQ(b(0, 1), 3);

    matrixT<int> c = a;
    c *= 2;
    EXPECT_EQ(a(0, 0), 7);
    EXPECT_EQ(c(0, 0), 14);
    matrixT<int> d = a;
    // Growing d keeps the old 2 by 2 corner of sevens and fills the new elements with 0, while a
    // keeps its size.
    d.SetSize(3, 3);
    EXPECT_EQ(a.Rows(), 2u);
    EXPECT_EQ(d(1, 1), 7);
    EXPECT_EQ(d(2, 2), 0);
}

TEST(MatrixT, ProductsTransposeAndSums) {
    const auto a = FromRows({{1, 2, 3}, {4, 5, 6}});
    const auto b = FromRows({{7, 8}, {9, 10}, {11, 12}});
    // First element: 1*7 + 2*9 + 3*11 = 58.
    EXPECT_EQ(a * b, FromRows({{58, 64}, {139, 154}}));
    EXPECT_EQ(~a, FromRows({{1, 4}, {2, 5}, {3, 6}}));
    EXPECT_EQ(a + a, a * 2.0);
    EXPECT_EQ(a - a, matrixT<double>(2, 3));
    EXPECT_EQ(ErrorOf([&] { (void)(a * a); }), "matrixT::operator*: Inconsistent matrices!");
    matrixT<double> self = a;
    // self shares storage with a here and is its own operand. If += wrote into the shared storage,
    // a would double too and the comparison with 2.0 * a would fail.
    self += self;
    EXPECT_EQ(self, 2.0 * a);
}

TEST(MatrixT, SolveRecoversAChosenSolution) {
    // Leading zero pivot: needs the row exchange of partial pivoting.
    const auto a = FromRows({{0, 2, 1}, {1, -1, 3}, {4, 1, -2}});
    const auto x = FromRows({{1, -2}, {2, 0.5}, {-3, 4}});
    // The right side is computed from the chosen x, so the expected answer is known for both
    // columns.
    const auto b = a * x;
    const auto solved = a.Solve(b);
    ASSERT_EQ(solved.Rows(), 3u);
    ASSERT_EQ(solved.Cols(), 2u);
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 2; ++j) EXPECT_NEAR(solved(i, j), x(i, j), 1e-12);
}

TEST(MatrixT, SolveErrors) {
    const auto singular = FromRows({{1, 2}, {2, 4}});
    EXPECT_EQ(ErrorOf([&] { singular.Solve(FromRows({{1}, {1}})); }), "matrixT::Solve(): Singular matrix!");
    const auto a = FromRows({{1, 2}, {3, 4}});
    EXPECT_EQ(ErrorOf([&] { a.Solve(matrixT<double>(3, 1)); }), "matrixT::Solve():Inconsistent matrices!");
    EXPECT_EQ(ErrorOf([&] { a.Inv() ; }), "");
    // The text names Solve() although Inv() was called, so Inv() must keep letting that error
    // through.
    EXPECT_EQ(ErrorOf([&] { singular.Inv(); }), "matrixT::Solve(): Singular matrix!");
}

TEST(MatrixT, DeterminantAndInverse) {
    struct Case { matrixT<double> m; double det; };
    // The exchange matrix {0, 1}, {1, 0} gives -1 only if each row exchange flips the sign; the
    // singular one must give 0 and not throw.
    const Case cases[] = {
        {FromRows({{3}}), 3.0},
        {FromRows({{1, 2}, {3, 4}}), -2.0},
        {FromRows({{0, 1}, {1, 0}}), -1.0},
        {FromRows({{2, 0, 1}, {1, 3, 2}, {1, 1, 2}}), 6.0},
        {FromRows({{1, 2}, {2, 4}}), 0.0},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.m.Det(), c.det, 1e-12);

    const auto a = FromRows({{2, 0, 1}, {1, 3, 2}, {1, 1, 2}});
    const auto prod = a * !a;
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(prod(i, j), i == j ? 1.0 : 0.0, 1e-12);
    EXPECT_EQ(ErrorOf([&] { matrixT<double>(2, 3).Det(); }), "matrixT::Det(): Determinant of a non-square matrix!");
}
