/*
 * Exercises a dense matrix library: error reports, singular value decomposition, pseudoinverse,
 * shape changes, products and printing. Small helpers build matrices from flat lists and boil a
 * comparison down to the largest entry difference. Decompositions are judged by properties, such
 * as rebuilding the input and having orthonormal columns, since the factors' signs are not unique.
 * The pseudoinverse tests go from diagonals, where the cutoff for small values is visible, to
 * whole matrices. Tolerances allow for rounding, while exact comparison marks results that must
 * not depend on scale or on the order of work.
 */
#include "foundation/MatrixLib.h"

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Values are listed row by row: in a 2x3 matrix, entry (1, 0) is values[3]. The list must hold at
// least rows * cols numbers, as its index is not checked.
Matrix Make(int rows, int cols, const std::vector<double>& values) {
    Matrix m(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) m(i, j) = values[static_cast<std::size_t>(i * cols + j)];
    return m;
}

double MaxAbsDiff(const Matrix& a, const Matrix& b) {
    // These are EXPECT checks because the ASSERT forms cannot be used in a function that returns a
    // value. After a mismatch the loop still runs over the shape of a. Two empty matrices differ
    // by 0.
    EXPECT_EQ(a.rows(), b.rows());
    EXPECT_EQ(a.cols(), b.cols());
    double d = 0;
    for (int i = 0; i < a.rows(); ++i)
        for (int j = 0; j < a.cols(); ++j) d = std::max(d, std::fabs(a(i, j) - b(i, j)));
    return d;
}

Matrix Identity(int n) {
    // Relies on a new matrix starting out as all zeros; only the diagonal is written.
    Matrix I(n, n);
    for (int i = 0; i < n; ++i) I(i, i) = 1.0;
    return I;
}

// This norm is never below the largest singular value, which makes it a fitting yardstick for the
// rounding error allowed in the decomposition test.
double FrobeniusNorm(const Matrix& a) {
    double s = 0;
    for (int i = 0; i < a.rows(); ++i)
        for (int j = 0; j < a.cols(); ++j) s += a(i, j) * a(i, j);
    return std::sqrt(s);
}

// Reproducible pseudo-random entries in [-1, 1).
Matrix Random(int rows, int cols, unsigned seed) {
    Matrix m(rows, cols);
    unsigned state = seed;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            // The unsigned state wraps on overflow by definition, so a seed gives the same matrix
            // on every run. Dropping 8 of 32 bits leaves 0 to 2^24 - 1; dividing by 2^23 gives [0,
            // 2), and subtracting 1 gives [-1, 1).
            state = state * 1664525u + 1013904223u;
            m(i, j) = static_cast<double>(state >> 8) / static_cast<double>(1u << 23) - 1.0;
        }
    return m;
}

}  // namespace

TEST(MatrixLib, ViolatedPreconditionsThrowAfterWritingTheTwoLines) {
    struct Case {
        const char* what;
        std::function<void()> action;
        const char* routine;
        int code;
        const char* message;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each violation is wrapped in a lambda so that it happens inside the try block below and not
    // while the table is built. The routine name is that of the place that detects the problem: an
    // empty matrix given to pseudoinverse is reported by the diagonal version.
    const Case cases[] = {
        {"svd of a wide matrix", [] { Matrix U, V; Diagonal S; svd(Matrix(2, 3), U, S, V); }, "svd()", 4,
         "Invalid dimensions!"},
        {"svd of a non-finite matrix",
         [nan] { Matrix U, V; Diagonal S; svd(Make(2, 1, {1.0, nan}), U, S, V); }, "svd()", 7,
         "Invalid input parameter"},
        {"product of 2x3 by 2x3", [] { (void)(Matrix(2, 3, 0) * Matrix(2, 3, 0)); }, "Matrix*Matrix", 2,
         "Dimensions do not match!"},
        {"matrix times diagonal of the wrong size", [] { (void)(Matrix(2, 3) * Diagonal(2, 2)); },
         "Matrix*Diagonal", 2, "Dimensions do not match!"},
        {"negative matrix dimension", [] { Matrix m(-1, 2); }, "Matrix::checkdim", 4, "Invalid dimensions!"},
        {"negative resize", [] { Matrix m(2, 2); m.resize(2, -3); }, "Matrix::checkdim", 4,
         "Invalid dimensions!"},
        {"negative diagonal dimension", [] { Diagonal d(3, -1); }, "Diagonal::checkdim", 4,
         "Invalid dimensions!"},
        {"pseudoinverse of an empty diagonal", [] { (void)pseudoinverse(Diagonal()); },
         "pseudoinverse(diagonal)", 3, "Operation on an empty matrix!"},
        {"pseudoinverse of an empty matrix", [] { (void)pseudoinverse(Matrix(0, 3)); },
         "pseudoinverse(diagonal)", 3, "Operation on an empty matrix!"},
        {"pseudoinverse of a matrix without rows or columns", [] { (void)pseudoinverse(Matrix()); },
         "pseudoinverse(diagonal)", 3, "Operation on an empty matrix!"},
        {"row index past the end", [] { Matrix m(2, 3); m[2][0] = 1; }, "operator[]", 1,
         "Reference Out-of-Bounds!"},
        {"negative row index", [] { const Matrix m(2, 3); (void)m[-1][0]; }, "operator[]", 1,
         "Reference Out-of-Bounds!"},
        {"column index past the end", [] { Matrix m(2, 3); m[1][3] = 1; }, "operator[]", 1,
         "Reference Out-of-Bounds!"},
        {"negative column index", [] { const Matrix m(2, 3); (void)m[0][-1]; }, "operator[]", 1,
         "Reference Out-of-Bounds!"},
        {"two-index access past the last column", [] { Matrix m(2, 3); m(0, 3) = 1; }, "operator(,)", 1,
         "Reference Out-of-Bounds!"},
        {"diagonal entry past n", [] { Diagonal d(3, 2); d[2] = 1; }, "Diagonal::operator[]", 1,
         "Reference Out-of-Bounds!"},
        {"diagonal two-index access outside", [] { const Diagonal d(3, 2); (void)d(3, 0); },
         "Diagonal::operator(,)", 1, "Reference Out-of-Bounds!"},
        {"vector index past the end", [] { Vector v(3); v[3] = 1; }, "Vector::operator[]", 1,
         "Reference Out-of-Bounds!"},
        {"vector from a two-column matrix", [] { Vector v(Matrix(2, 2)); }, "Vector(Matrix)", 2,
         "Dimensions do not match!"},
    };
    for (const auto& c : cases) {
        // The capture must start before the action and be collected after it in every case, thrown
        // or not, because the framework permits only one stderr capture at a time.
        testing::internal::CaptureStderr();
        bool caught = false;
        try {
            c.action();
        } catch (const MatrixLibError& e) {
            caught = true;
            EXPECT_EQ(e.routine(), c.routine) << c.what;
            EXPECT_EQ(e.code(), c.code) << c.what;
            EXPECT_EQ(e.message(), c.message) << c.what;
            // what() holds the same two lines as stderr, but without the final newline.
            EXPECT_EQ(std::string(e.what()), std::string("Error in routine ") + c.routine + "\n" + c.message)
                << c.what;
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(caught) << c.what;
        EXPECT_EQ(err, std::string("Error in routine ") + c.routine + "\n" + c.message + "\n") << c.what;
    }
    // The process goes on and the library still works after every failure above.
    EXPECT_EQ((Make(1, 2, {1, 2}) * Make(2, 1, {3, 4}))(0, 0), 11.0);
}

TEST(MatrixLib, ErrorMessagesByCode) {
    struct Case { int code; const char* message; };
    // Codes 1 to 12 have texts of their own; 0 and 13 show the fallback on either side, which
    // includes the number.
    const Case cases[] = {
        {1, "Reference Out-of-Bounds!"},
        {2, "Dimensions do not match!"},
        {3, "Operation on an empty matrix!"},
        {4, "Invalid dimensions!"},
        {5, "Taking vector norm of non-vector! Use matrix norm?"},
        {6, "Divide by zero!"},
        {7, "Invalid input parameter"},
        {8, "Algorithm error"},
        {9, "Prohibited operation for Rows and Vectors!"},
        {10, "Given row is too long for matrix!"},
        {11, "Invalid argument vector!"},
        {12, "Problem is too large for current limits!"},
        {13, "Miscellaneous error: 13"},
        {0, "Miscellaneous error: 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(MatrixLibError::MessageFor(c.code), c.message) << c.code;
    // The inner parentheses are needed: without them the preprocessor would split the argument at
    // the comma between the template arguments.
    EXPECT_TRUE((std::is_base_of_v<std::runtime_error, MatrixLibError>));
}

TEST(MatrixLib, MachineEpsilonIsTwoToTheMinus52AndCached) {
    EXPECT_EQ(machine_epsilon(), std::ldexp(1.0, -52));
    EXPECT_EQ(machine_epsilon(), std::numeric_limits<double>::epsilon());
    // The tolerance is 8 * epsilon * the largest magnitude; here that is |-3| = 3, hence the
    // factor 24.
    EXPECT_EQ(Diagonal::fromMatrix(Make(1, 2, {1, -3})).tolerance(), std::ldexp(1.0, -52) * 24.0);
}

TEST(MatrixLib, PythagAvoidsOverflowAndUnderflow) {
    struct Case { double a, b, want; };
    const Case cases[] = {
        {3, 4, 5}, {-3, 4, 5}, {0, 0, 0}, {0, -2, 2}, {1e300, 1e300, std::sqrt(2.0) * 1e300},
        {3e-300, 4e-300, 5e-300},
    };
    // Squaring 1e300 would overflow and squaring 3e-300 would give 0, so neither result can come
    // from a plain sum of squares. The tolerance is relative, which means the zero case has to be
    // exactly 0.
    for (const auto& c : cases) EXPECT_NEAR(pythag(c.a, c.b), c.want, 1e-15 * c.want) << c.a << " " << c.b;
}

TEST(MatrixLib, SvdReconstructsWithOrderedNonNegativeValues) {
    struct Case {
        const char* what;
        Matrix A;
        std::vector<double> singular;   // expected values when known, else empty
    };
    // The known values can be checked by hand: for {3, 0, 4, 5}, the transpose times the matrix is
    // {25, 20, 20, 25}, with eigenvalues 45 and 5, whose roots are the singular values. Where the
    // list is empty, only the general properties are tested.
    const Case cases[] = {
        {"diagonal with a negative entry", Make(3, 2, {3, 0, 0, -4, 0, 0}), {4, 3}},
        {"2x2 with known values", Make(2, 2, {3, 0, 4, 5}), {std::sqrt(45.0), std::sqrt(5.0)}},
        {"rank one: (1,2,3) times (1,2)", Make(3, 2, {1, 2, 2, 4, 3, 6}), {std::sqrt(14.0 * 5.0), 0}},
        {"zero matrix", Matrix(3, 3), {0, 0, 0}},
        {"single column", Make(3, 1, {2, -3, 6}), {7}},
        {"1x1 negative", Make(1, 1, {-2.5}), {2.5}},
        {"repeated singular values", Make(4, 3, {0, 2, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0}), {2, 2, 2}},
        {"rank-deficient 5x4", Make(5, 4, {1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 1, 3, 3, 5, 5, 5, 5, 5}), {}},
        {"random 12x7", Random(12, 7, 42), {}},
        {"random square 9x9", Random(9, 9, 7), {}},
        {"random 150x70, rows in several blocks", Random(150, 70, 11), {}},
        {"graded scales", Make(3, 3, {1e8, 1, 0, 0, 1, 1e-8, 0, 0, 1e-12}), {}},
    };
    for (const auto& c : cases) {
        const Matrix before = c.A;
        Matrix U, V;
        Diagonal S;
        svd(c.A, U, S, V);
        const int m = c.A.rows(), n = c.A.cols();
        ASSERT_EQ(U.rows(), m) << c.what;
        ASSERT_EQ(U.cols(), n) << c.what;
        ASSERT_EQ(V.rows(), n) << c.what;
        ASSERT_EQ(V.cols(), n) << c.what;
        ASSERT_EQ(S.rows(), n) << c.what;
        ASSERT_EQ(S.cols(), n) << c.what;
        EXPECT_EQ(MaxAbsDiff(c.A, before), 0.0) << c.what << ": A must not change";

        // Rounding error grows with the size of the entries, so the tolerance does too. The floor
        // of 1 keeps it above zero for the zero matrix.
        const double scale = std::max(1.0, FrobeniusNorm(c.A));
        for (int i = 0; i < n; ++i) {
            EXPECT_GE(S[i], 0.0) << c.what;
            if (i > 0) {
                EXPECT_GE(S[i - 1], S[i]) << c.what;
            }
            if (!c.singular.empty()) {
                EXPECT_NEAR(S[i], c.singular[static_cast<std::size_t>(i)], 1e-12 * scale) << c.what;
            }
        }
        // Flipping the sign of a column in both U and V leaves this product unchanged, so the
        // check accepts any valid choice of signs.
        EXPECT_LT(MaxAbsDiff(U * S * transpose(V), c.A), 1e-13 * scale) << c.what;
        // The columns of U must be orthonormal even where the singular value is 0, so they cannot
        // simply be the input's columns divided by it; the zero matrix tests this hardest.
        EXPECT_LT(MaxAbsDiff(transpose(U) * U, Identity(n)), 1e-13) << c.what;
        EXPECT_LT(MaxAbsDiff(transpose(V) * V, Identity(n)), 1e-13) << c.what;
    }
}

// Scaling a matrix by a power of two scales its singular values and its pseudoinverse
// exactly, also far from 1: at 2^-1000 every entry lies near the smallest normal doubles,
// at 2^1020 the norms pass the largest double.
TEST(MatrixLib, SvdAndPseudoinverseFollowAPowerOfTwoScale) {
    const Matrix base = Make(5, 3, {1, 2, 0.5, 3, 4, -1, 5, 6.5, 2, -2, 0.25, 7, 1, 1, 1});
    Matrix U0, V0;
    Diagonal S0;
    svd(base, U0, S0, V0);
    const Matrix P0 = pseudoinverse(base);
    // Multiplying by a power of two changes only the exponent, so the scaled inputs are exact. The
    // largest entry, 7 * 2^1020, still fits in a double, but its square does not; at 2^-1000 the
    // squares vanish to 0.
    for (const int e : {-1000, -980, -600, 1020}) {
        Matrix scaled = base;
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 3; ++j) scaled(i, j) = std::ldexp(base(i, j), e);
        Matrix U, V;
        Diagonal S;
        svd(scaled, U, S, V);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(S[i], std::ldexp(S0[i], e)) << "2^" << e << ", value " << i;
        // U and V carry no scale, so they must match bit for bit. Any threshold inside the
        // decomposition that is absolute instead of relative to the matrix would show up here.
        EXPECT_EQ(MaxAbsDiff(U, U0), 0.0) << "2^" << e;
        EXPECT_EQ(MaxAbsDiff(V, V0), 0.0) << "2^" << e;
        if (e > 0) continue;   // the pseudoinverse of the large one would be subnormal
        // The pseudoinverse scales the opposite way: a matrix multiplied by 2^e has one multiplied
        // by 2^-e.
        const Matrix P = pseudoinverse(scaled);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 5; ++j) EXPECT_EQ(P(i, j), std::ldexp(P0(i, j), -e)) << "2^" << e;
    }
}

// Plain svd rejects a matrix with more columns than rows; svdAny accepts it and still returns
// factors whose product in the usual order rebuilds the input.
TEST(MatrixLib, SvdAnyHandlesWideAndEmptyMatrices) {
    const Matrix wide = Make(2, 3, {1, 0, 2, -1, 3, 1});
    Matrix U, V;
    Diagonal S;
    svdAny(wide, U, S, V);
    EXPECT_EQ(U.rows(), 2);
    EXPECT_EQ(V.rows(), 3);
    EXPECT_LT(MaxAbsDiff(U * S * transpose(V), wide), 1e-13);
    EXPECT_GE(S[0], S[1]);

    // The three outputs still hold the previous result, so an empty input has to reset them. No
    // dimension can be negative, so a sum of 0 means each one is 0.
    svdAny(Matrix(0, 4), U, S, V);
    EXPECT_EQ(U.rows() + U.cols() + V.rows() + V.cols() + S.rows() + S.cols(), 0);
}

TEST(MatrixLib, PseudoinverseOfDiagonals) {
    struct Case { std::vector<double> entries; std::vector<double> inverse; };
    // With a largest entry of 1 the cutoff is 8 * 2^-52, about 1.78e-15: 1e-17 is treated as zero,
    // while 2e-15 is inverted. The entry -2 gives 0 despite its size; this concerns only diagonals
    // that callers fill themselves, since svd returns no negative values.
    const Case cases[] = {
        {{2, 0}, {0.5, 0}},
        {{1, 1e-17}, {1, 0}},            // below 8 * 2^-52 * 1
        {{1, 2e-15}, {1, 1.0 / 2e-15}},   // above it
        {{-2, 1}, {0, 1}},               // the test is on the signed value
        {{0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        Diagonal D(2, 2);
        D[0] = c.entries[0];
        D[1] = c.entries[1];
        const Diagonal P = pseudoinverse(D);
        EXPECT_EQ(P[0], c.inverse[0]) << c.entries[0] << " " << c.entries[1];
        EXPECT_EQ(P[1], c.inverse[1]) << c.entries[0] << " " << c.entries[1];
    }
    // The result has the transposed shape, 3x2 for a 2x3 input.
    Diagonal wide(2, 3);
    wide[0] = 4;
    const Diagonal P = pseudoinverse(wide);
    EXPECT_EQ(P.rows(), 3);
    EXPECT_EQ(P.cols(), 2);
    EXPECT_EQ(P[0], 0.25);
}

TEST(MatrixLib, PseudoinverseSatisfiesThePenroseConditions) {
    struct Case { const char* what; Matrix A; Matrix expected; };
    // An empty expected matrix means that no closed form is listed, and only the conditions are
    // checked.
    const Case cases[] = {
        // Rank one u v^T with u = (1,2,3), v = (1,2): pinv = v u^T / (|u|^2 |v|^2).
        {"rank-deficient 3x2", Make(3, 2, {1, 2, 2, 4, 3, 6}),
         Make(2, 3, {1.0 / 70, 2.0 / 70, 3.0 / 70, 2.0 / 70, 4.0 / 70, 6.0 / 70})},
        // The second singular value lies below 8 eps times the first: it counts as zero.
        {"tiny singular value dropped", Make(2, 2, {1, 0, 0, 1e-17}), Make(2, 2, {1, 0, 0, 0})},
        {"full column rank 3x2", Make(3, 2, {1, 2, 3, 4, 5, 7}), Matrix()},
        {"wide 2x3", Make(2, 3, {1, 0, 2, -1, 3, 1}), Matrix()},
        {"rank-deficient wide 3x5", Make(3, 5, {1, 2, 0, 1, 3, 2, 4, 0, 2, 6, 0, 1, 1, 0, 0}), Matrix()},
        {"zero matrix", Matrix(2, 3), Matrix(3, 2)},
    };
    for (const auto& c : cases) {
        const Matrix& A = c.A;
        const Matrix P = pseudoinverse(A);
        ASSERT_EQ(P.rows(), A.cols()) << c.what;
        ASSERT_EQ(P.cols(), A.rows()) << c.what;
        // These four conditions together determine the pseudoinverse uniquely, so passing them all
        // identifies the right matrix even without a listed result.
        EXPECT_LT(MaxAbsDiff(A * P * A, A), 1e-12) << c.what;
        EXPECT_LT(MaxAbsDiff(P * A * P, P), 1e-12) << c.what;
        EXPECT_LT(MaxAbsDiff(transpose(A * P), A * P), 1e-12) << c.what;
        EXPECT_LT(MaxAbsDiff(transpose(P * A), P * A), 1e-12) << c.what;
        if (c.expected.rows() > 0) {
            EXPECT_LT(MaxAbsDiff(P, c.expected), 1e-14) << c.what;
        }
    }
    // Full column rank: P A is the identity.
    const Matrix tall = Make(3, 2, {1, 2, 3, 4, 5, 7});
    // The side matters. For a tall matrix only P * A is the identity, as A * P is 3x3 with rank 2;
    // for a wide one it is the other way round.
    EXPECT_LT(MaxAbsDiff(pseudoinverse(tall) * tall, Identity(2)), 1e-13);
    const Matrix wide = Make(2, 3, {1, 0, 2, -1, 3, 1});
    EXPECT_LT(MaxAbsDiff(wide * pseudoinverse(wide), Identity(2)), 1e-13);
}

TEST(MatrixLib, ShapeHelpers) {
    Matrix m = Make(2, 2, {1, 2, 3, 4});
    // Resizing keeps the entries both shapes share and fills the rest with 0: column 0 holds 1 and
    // 3, and the new third row gets 0. Repeating the same size changes nothing.
    m.resize(3, 1);
    EXPECT_EQ(MaxAbsDiff(m, Make(3, 1, {1, 3, 0})), 0.0);
    m.resize(3, 1);
    EXPECT_EQ(MaxAbsDiff(m, Make(3, 1, {1, 3, 0})), 0.0);

    Matrix self = Make(2, 2, {1, 2, 3, 4});
    // Assigning through a reference tests self-assignment, where releasing the old storage before
    // copying would lose the data.
    Matrix& alias = self;
    self = alias;
    EXPECT_EQ(MaxAbsDiff(self, Make(2, 2, {1, 2, 3, 4})), 0.0);

    struct Case { const char* what; Matrix M; int rows, cols; std::vector<double> entries; };
    // A single row or column becomes the diagonal of a square matrix, so three values give 3x3.
    // Any other shape yields its main diagonal, which for the 2x3 case is 1 and 5.
    const Case cases[] = {
        {"row", Make(1, 3, {1, 2, 3}), 3, 3, {1, 2, 3}},
        {"column", Make(2, 1, {4, 5}), 2, 2, {4, 5}},
        {"1x1 takes the row rule", Make(1, 1, {6}), 1, 1, {6}},
        {"main diagonal", Make(2, 3, {1, 2, 3, 4, 5, 6}), 2, 3, {1, 5}},
    };
    for (const auto& c : cases) {
        const Diagonal d = Diagonal::fromMatrix(c.M);
        EXPECT_EQ(d.rows(), c.rows) << c.what;
        EXPECT_EQ(d.cols(), c.cols) << c.what;
        ASSERT_EQ(d.n(), static_cast<int>(c.entries.size())) << c.what;
        for (int i = 0; i < d.n(); ++i) EXPECT_EQ(d[i], c.entries[static_cast<std::size_t>(i)]) << c.what;
    }

    Diagonal d = Diagonal::fromMatrix(Make(1, 2, {-4, 9}));
    // The root is taken of the magnitude: -4 gives 2, not NaN.
    d.sqrt();
    EXPECT_EQ(d[0], 2.0);
    EXPECT_EQ(d[1], 3.0);
    EXPECT_EQ(d(0, 1), 0.0);
    EXPECT_EQ(Diagonal().maxabs(), 0.0);

    // Matrix times a wider diagonal: extra columns stay zero.
    Diagonal w(2, 3);
    w[0] = 2;
    w[1] = -1;
    // Column j is multiplied by entry j of the diagonal, so the second column, 2 and 4, becomes -2
    // and -4.
    EXPECT_EQ(MaxAbsDiff(Make(2, 2, {1, 2, 3, 4}) * w, Make(2, 3, {2, -2, 0, 6, -4, 0})), 0.0);
    EXPECT_EQ(MaxAbsDiff(2.0 * Make(1, 2, {1, -2}), Make(1, 2, {2, -4})), 0.0);
    Matrix s = Make(1, 2, {1, -2});
    // scale changes the matrix itself and also returns the result, so s and copy agree afterwards.
    const Matrix copy = s.scale(3);
    EXPECT_EQ(MaxAbsDiff(s, Make(1, 2, {3, -6})), 0.0);
    EXPECT_EQ(MaxAbsDiff(copy, s), 0.0);
    EXPECT_EQ(MaxAbsDiff(transpose(Make(2, 3, {1, 2, 3, 4, 5, 6})), Make(3, 2, {1, 4, 2, 5, 3, 6})), 0.0);
    EXPECT_EQ((Matrix(0, 3) * Matrix(3, 2)).rows(), 0);
    // With an inner dimension of 0 each entry is an empty sum, so the product is a 2x2 matrix of
    // zeros and not an error.
    EXPECT_EQ(MaxAbsDiff(Matrix(2, 0) * Matrix(0, 2), Matrix(2, 2)), 0.0);

    const Vector v(Make(3, 1, {7, 8, 9}));
    EXPECT_EQ(v.size(), 3);
    EXPECT_EQ(v[2], 9.0);
}

TEST(MatrixLib, ProductMatchesThePlainTripleLoop) {
    // Sizes that cross the blocking of the product.
    const Matrix A = Random(37, 300, 3), B = Random(300, 1100, 5);
    const Matrix C = A * B;
    double worst = 0;
    // Steps of 6 and 7 check one entry in 42 but still reach the last row, 36, and the last
    // column, 1099, where a blocked loop handles its remainder.
    for (int i = 0; i < A.rows(); i += 6)
        for (int j = 0; j < B.cols(); j += 7) {
            double sum = 0;
            for (int k = 0; k < A.cols(); ++k) sum += A(i, k) * B(k, j);
            worst = std::max(worst, std::fabs(sum - C(i, j)));
        }
    // Floating-point sums depend on the order of their terms, so a product that adds k out of
    // ascending order, or adds up partial sums per block, would fail here.
    EXPECT_EQ(worst, 0.0);   // same terms in the same order
}

TEST(MatrixLib, PrintShowsAtMostFifteenRowsAndSixColumns) {
    std::ostringstream small;
    // Numbers show four significant digits, so 123456 prints as 1.235e+05, and the tiny negative
    // entry prints as a plain 0 without its sign.
    Make(2, 2, {1.5, -0.000001, 123456, 2}).print(small);
    EXPECT_EQ(small.str(),
              "Matrix is 2 rows by 2 columns:\n"
              " 0:       1.5          0 \n"
              " 1: 1.235e+05          2 \n"
              "\n");

    std::ostringstream empty;
    // A matrix with rows but no columns counts as empty.
    Matrix(3, 0).print(empty);
    EXPECT_EQ(empty.str(), "(matrix is empty)\n");

    Matrix big(20, 10);
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 10; ++j) big(i, j) = i + 0.25 * j;
    std::ostringstream out;
    big.print(out);
    std::string expected = "Matrix is 20 rows by 10 columns:\n";
    const char* row3 = " 3:         3       3.25        3.5       3.75          4       4.25 ...\n";
    std::istringstream lines(out.str());
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);) got.push_back(line);
    ASSERT_EQ(got.size(), 18u);   // header, 15 rows, the dots, the empty line
    EXPECT_EQ(got[0] + "\n", expected);
    EXPECT_EQ(got[4] + "\n", row3);
    // The 10 columns are cut to 6, so each printed row must end in dots; the separate line of dots
    // after them stands for the 5 rows left out.
    for (int i = 1; i <= 15; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)].substr(got[static_cast<std::size_t>(i)].size() - 3), "...");
    EXPECT_EQ(got[16], "          ...");
    EXPECT_EQ(got[17], "");
}
