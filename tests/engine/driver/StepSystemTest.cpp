#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/driver/StepSystem.h"

namespace {

struct Triplets {
    std::vector<int> rows, columns;
    std::vector<double> values;
    void Add(int r, int c, double v)
    {
        rows.push_back(r);
        columns.push_back(c);
        values.push_back(v);
    }
    int Size() const { return static_cast<int>(rows.size()); }
};

// A grid Laplacian of side g with a shifted diagonal, written as element blocks (so most
// positions come from several triplets), scaled by `scale`, slightly unsymmetric unless
// `symmetric`; its last equation is a constraint row fixing unknown 0 (a zero diagonal, as the
// multipliers of the step give).
Triplets GridSystem(int g, double scale, bool symmetric = false)
{
    const double below = symmetric ? 1.0 : 0.9, above = symmetric ? 1.0 : 1.1;
    Triplets t;
    const int n = g * g;
    auto id = [g](int i, int j) { return i * g + j; };
    for (int i = 0; i < g; ++i) {
        for (int j = 0; j < g; ++j) {
            for (int k = 0; k < 2; ++k) {
                const int a = id(i, j);
                const int ni = i + (k == 0), nj = j + (k == 1);
                if (ni >= g || nj >= g) continue;
                const int b = id(ni, nj);
                t.Add(a, a, scale);
                t.Add(b, b, scale);
                t.Add(a, b, -scale * below);
                t.Add(b, a, -scale * above);
            }
            t.Add(id(i, j), id(i, j), 0.01 * (1 + (i + j) % 3));
        }
    }
    t.Add(n, 0, 1.0);
    t.Add(0, n, 1.0);
    return t;
}

std::vector<double> Rhs(int n, double shift)
{
    std::vector<double> b(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) b[static_cast<std::size_t>(i)] = std::sin(0.7 * i + shift);
    return b;
}

// Reproducible numbers in [0, 1) for the randomised cases, each case from its own seed.
struct Uniform {
    unsigned state;
    double operator()()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0;
    }
};

}  // namespace

// Small systems with known solutions: duplicates are summed into one compressed entry, and a
// saddle-point system with a zero diagonal (a constraint row) is solved through pivoting.
TEST(StepSystem, SolvesSmallSystemsAndSumsDuplicates)
{
    struct Case {
        const char* name;
        int n;
        std::vector<int> rows, columns;
        std::vector<double> values, rhs, solution;
        std::vector<int> ap, ai;
        std::vector<double> ax;
    };
    const std::vector<Case> cases = {
        {"diagonal from two triplets each", 2, {0, 1, 0, 1}, {0, 1, 0, 1}, {1, 2, 3, 2}, {8, 8}, {2, 2},
         {0, 1, 2}, {0, 1}, {4, 4}},
        {"unsymmetric with a duplicate off-diagonal", 2, {1, 0, 0, 1, 1}, {0, 0, 1, 1, 0}, {1, 2, 1, 3, 1},
         {4, 7}, {1.25, 1.5}, {0, 2, 4}, {0, 1, 0, 1}, {2, 2, 1, 3}},
        // A spring of stiffness 4 between unknowns 0 and 1; unknown 0 held at 0.5 by a
        // constraint row (unknown 2 is its multiplier), a load of 2 on unknown 1.
        {"spring with a fixed end", 3, {0, 0, 1, 1, 2, 0}, {0, 1, 0, 1, 0, 2}, {4, -4, -4, 4, 1, 1}, {0, 2, 0.5},
         {0.5, 1.0, 2.0}, {0, 3, 5, 6}, {0, 1, 2, 0, 1, 0}, {4, -4, 1, -4, 4, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepSystem s;
        std::vector<double> x(static_cast<std::size_t>(c.n), -1.0);
        double residual = -1.0;
        ASSERT_TRUE(s.SolveTriplets(c.n, static_cast<int>(c.rows.size()), c.rows.data(), c.columns.data(),
                                    c.values.data(), c.rhs.data(), x.data(), residual))
            << s.Error();
        EXPECT_EQ(s.ColumnStarts(), c.ap);
        EXPECT_EQ(s.RowIndices(), c.ai);
        EXPECT_EQ(s.Values(), c.ax);
        for (int i = 0; i < c.n; ++i) EXPECT_NEAR(x[static_cast<std::size_t>(i)], c.solution[static_cast<std::size_t>(i)], 1e-12);
        EXPECT_LT(residual, 1e-12);
        EXPECT_TRUE(s.Error().empty());
    }
}

// Singular systems and bad entries stop with a message naming what failed and the likely
// cause; nothing is solved.
TEST(StepSystem, RefusesSingularSystemsAndBadEntries)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        int n;
        std::vector<int> rows, columns;
        std::vector<double> values;
        std::vector<const char*> pieces;
    };
    const std::vector<Case> cases = {
        {"a free body: a spring with no fixed end", 2, {0, 0, 1, 1}, {0, 1, 0, 1}, {4, -4, -4, 4},
         {"factorisation", "singular", "no fixed node"}},
        {"an unknown no entry reaches", 3, {0, 1}, {0, 1}, {1, 1}, {"factorisation", "singular"}},
        {"a zero-stiffness material", 2, {0, 1}, {0, 1}, {0, 0}, {"singular", "zero-stiffness material"}},
        {"an entry beyond the equations", 2, {0, 2}, {0, 1}, {1, 1}, {"entry 1", "row 2", "outside the 2 equations"}},
        {"a negative column", 2, {0, 1}, {0, -1}, {1, 1}, {"column -1", "outside"}},
        {"a value that is not a number", 2, {0, 1}, {0, 1}, {1, nan}, {"entry 1", "not a finite number"}},
        // The first value that is not finite is named, even where a later one shares its entry.
        {"an infinity summed with a value that is not a number", 2, {0, 1, 1, 0, 1}, {0, 1, 1, 0, 1},
         {1, 2, -inf, 3, nan}, {"entry 2 of the step (row 1, column 1)", "not a finite number"}},
        {"finite values whose sum overflows", 2, {1, 0, 1, 1}, {1, 0, 0, 1}, {1e308, 1, 0.5, 1e308},
         {"row 1, column 1", "not a finite number", "overflows"}},
        {"no equations", 0, {}, {}, {}, {"no equations"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepSystem s;
        std::vector<double> rhs(static_cast<std::size_t>(std::max(c.n, 1)), 1.0), x(rhs.size(), 7.0);
        double residual = -1.0;
        EXPECT_FALSE(s.SolveTriplets(c.n, static_cast<int>(c.rows.size()), c.rows.data(), c.columns.data(),
                                     c.values.data(), rhs.data(), x.data(), residual));
        for (const char* piece : c.pieces) EXPECT_NE(s.Error().find(piece), std::string::npos) << s.Error();
        EXPECT_EQ(residual, -1.0);
    }
}

// While the triplets' pattern stays, the analysis is made once and every pass gives the same
// bits as a fresh system, with either factorisation (UMFPACK's LU for the unsymmetric grid,
// MUMPS's LDL^T for the symmetric one); a changed pattern is analysed again, and a system that
// failed leaves the next one unharmed.
TEST(StepSystem, ReusesTheAnalysisWithIdenticalResults)
{
    for (const bool symmetric : {false, true}) {
        SCOPED_TRACE(symmetric ? "symmetric" : "unsymmetric");
        const char* solver = symmetric ? "MUMPS" : "UMFPACK";
        StepSystem reused;
        const double scales[] = {1.0, 3.5, 0.25, 1e3};
        for (int pass = 0; pass < 4; ++pass) {
            SCOPED_TRACE(pass);
            const Triplets t = GridSystem(9, scales[pass], symmetric);
            const int n = 82;
            const std::vector<double> b = Rhs(n, pass);
            std::vector<double> x1(static_cast<std::size_t>(n)), x2(x1.size());
            double r1 = 0.0, r2 = 0.0;
            ASSERT_TRUE(reused.SolveTriplets(n, t.Size(), t.rows.data(), t.columns.data(), t.values.data(), b.data(),
                                             x1.data(), r1))
                << reused.Error();
            StepSystem fresh;
            ASSERT_TRUE(fresh.SolveTriplets(n, t.Size(), t.rows.data(), t.columns.data(), t.values.data(), b.data(),
                                            x2.data(), r2))
                << fresh.Error();
            EXPECT_EQ(std::memcmp(x1.data(), x2.data(), x1.size() * sizeof(double)), 0);
            EXPECT_EQ(r1, r2);
            EXPECT_LT(r1, 1e-9);
            EXPECT_STREQ(reused.LastSolverName(), solver);
            EXPECT_EQ(reused.IsSymmetric(), symmetric);
            EXPECT_EQ(reused.SymbolicAnalyses(), 1);
            EXPECT_EQ(reused.NumericFactorizations(), pass + 1);
        }

        // Another pattern (one entry more, in both halves) is analysed afresh and solved right.
        Triplets t = GridSystem(9, 1.0, symmetric);
        t.Add(5, 40, 0.125);
        t.Add(40, 5, 0.125);
        const std::vector<double> b = Rhs(82, 0.0);
        std::vector<double> x(82);
        double r = 0.0;
        ASSERT_TRUE(reused.SolveTriplets(82, t.Size(), t.rows.data(), t.columns.data(), t.values.data(), b.data(),
                                         x.data(), r));
        EXPECT_EQ(reused.SymbolicAnalyses(), 2);
        EXPECT_LT(r, 1e-9);

        // The same pattern with singular values fails (those all-zero values are symmetric: MUMPS
        // analyses them once); the next good pass still solves with the stored analysis.
        Triplets zero = t;
        for (double& v : zero.values) v = 0.0;
        EXPECT_FALSE(reused.SolveTriplets(82, zero.Size(), zero.rows.data(), zero.columns.data(), zero.values.data(),
                                          b.data(), x.data(), r));
        EXPECT_NE(reused.Error().find("singular"), std::string::npos);
        EXPECT_TRUE(reused.FailedAsSingular());
        const int analyses = reused.SymbolicAnalyses();
        EXPECT_EQ(analyses, symmetric ? 2 : 3);
        ASSERT_TRUE(reused.SolveTriplets(82, t.Size(), t.rows.data(), t.columns.data(), t.values.data(), b.data(),
                                         x.data(), r))
            << reused.Error();
        EXPECT_EQ(reused.SymbolicAnalyses(), analyses);
        EXPECT_LT(r, 1e-9);
    }
}

// A dense reference of the symmetry measure: the largest |K(i,j) - K(j,i)| over the larger of
// the largest magnitudes of columns i and j, a missing entry counting as zero.
double DenseAsymmetry(int n, const Triplets& t)
{
    const auto N = static_cast<std::size_t>(n);
    std::vector<double> k(N * N, 0.0), largest(N, 0.0);
    for (int e = 0; e < t.Size(); ++e)
        k[static_cast<std::size_t>(t.columns[static_cast<std::size_t>(e)]) * N +
          static_cast<std::size_t>(t.rows[static_cast<std::size_t>(e)])] += t.values[static_cast<std::size_t>(e)];
    for (std::size_t j = 0; j < N; ++j)
        for (std::size_t i = 0; i < N; ++i) largest[j] = std::max(largest[j], std::fabs(k[j * N + i]));
    double worst = 0.0;
    for (std::size_t j = 0; j < N; ++j) {
        for (std::size_t i = 0; i < j; ++i) {
            const double a = k[j * N + i], b = k[i * N + j];
            if (a != b) worst = std::max(worst, std::fabs(a - b) / std::max(largest[i], largest[j]));
        }
    }
    return worst;
}

// Whether a matrix is symmetric, and by how much it is not, against a dense reference, on
// matrices whose entries lack their mirrors above or below the diagonal (with a value or an
// explicit zero), whose pairs differ by rounding or by more, and whose largest column entry lies
// in the mirror's column rather than the entry's own; each is solved by the factorisation its
// symmetry chooses.
TEST(StepSystem, SymmetryOfTheAssembledEntries)
{
    struct Case {
        const char* name;
        int seed;
        double mirrorless;   // share of off-diagonal pairs given one entry only
        double zeroLone;     // share of those lone entries that hold an explicit zero
        double perturbed;    // share of pairs whose halves differ
        double by;           // relative difference of such a pair
        bool symmetric;
    };
    const std::vector<Case> cases = {
        {"symmetric", 1, 0.0, 0.0, 0.0, 0.0, true},
        {"halves differing by rounding", 2, 0.0, 0.0, 0.5, 1e-15, true},
        {"halves differing by more", 3, 0.0, 0.0, 0.2, 1e-9, false},
        {"lone entries holding zeros", 4, 0.3, 1.0, 0.0, 0.0, true},
        {"lone entries holding values", 5, 0.3, 0.0, 0.0, 0.0, false},
        {"lone entries, some zero, and rounding", 6, 0.3, 0.5, 0.5, 1e-15, false},
    };
    const int n = 24;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Uniform uniform{static_cast<unsigned>(c.seed) * 2654435761u};
        Triplets t;
        for (int i = 0; i < n; ++i) t.Add(i, i, 50.0 + i);
        // Column 7 holds one entry far larger than the rest: pairs with it are measured
        // against that column's scale.
        t.Add(7, 7, 1e4);
        for (int j = 0; j < n; ++j) {
            for (int i = j + 1; i < n; ++i) {
                if (uniform() > 0.3) continue;
                const double v = (uniform() - 0.5) * (i == 7 || j == 7 ? 40.0 : 4.0);
                double lower = v, upper = v;
                if (uniform() < c.perturbed) upper = v * (1.0 + c.by);
                if (uniform() < c.mirrorless) {
                    const double lone = uniform() < c.zeroLone ? 0.0 : v;
                    if (uniform() < 0.5)
                        t.Add(i, j, lone);   // below the diagonal only
                    else
                        t.Add(j, i, lone);   // above the diagonal only
                    continue;
                }
                // Each half from two triplets, as neighbouring elements give it.
                t.Add(i, j, 0.25 * lower);
                t.Add(j, i, 0.5 * upper);
                t.Add(i, j, 0.75 * lower);
                t.Add(j, i, 0.5 * upper);
            }
        }
        const std::vector<double> b = Rhs(n, c.seed);
        std::vector<double> x(static_cast<std::size_t>(n));
        double residual = 1.0;
        StepSystem s;
        ASSERT_TRUE(s.SolveTriplets(n, t.Size(), t.rows.data(), t.columns.data(), t.values.data(), b.data(), x.data(),
                                    residual))
            << s.Error();
        EXPECT_EQ(s.Asymmetry(), DenseAsymmetry(n, t));
        EXPECT_EQ(s.IsSymmetric(), c.symmetric) << s.Asymmetry();
        EXPECT_STREQ(s.LastSolverName(), c.symmetric ? "MUMPS" : "UMFPACK");
        EXPECT_LT(residual, 1e-12);
        // Solved again on the stored pattern with other values, the measure follows them.
        for (double& v : t.values) v *= 3.0;
        ASSERT_TRUE(s.SolveTriplets(n, t.Size(), t.rows.data(), t.columns.data(), t.values.data(), b.data(), x.data(),
                                    residual))
            << s.Error();
        EXPECT_EQ(s.Asymmetry(), DenseAsymmetry(n, t));
        EXPECT_EQ(s.SymbolicAnalyses(), 1);
        EXPECT_LT(residual, 1e-12);
    }
}

// The step's own residual walks a node's x and y columns together where their rows agree: it
// must equal the column-by-column walk to the last bit (rows fed in the same order), with
// columns that pair and columns that do not (a constraint on x alone, the constraint rows).
TEST(StepSystem, StepResidualIsTheColumnWalksToTheLastBit)
{
    const int nodes = 20, n = 2 * nodes + 3;
    std::vector<int> rows, columns;
    std::vector<double> values;
    unsigned seed = 12345u;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 8) & 0xffff) / 65536.0;
    };
    const auto add = [&](int r, int c, double v) {
        rows.push_back(r);
        columns.push_back(c);
        values.push_back(v);
    };
    const auto couple = [&](int a, int b, double w) {   // a 2 x 2 block both ways
        for (int k = 0; k < 4; ++k) {
            add(2 * a + (k & 1), 2 * b + (k >> 1), w * (1.0 + 0.1 * k));
            add(2 * b + (k >> 1), 2 * a + (k & 1), w * (1.0 + 0.1 * k));
        }
    };
    for (int a = 0; a < nodes; ++a) {
        for (int k = 0; k < 4; ++k) add(2 * a + (k & 1), 2 * a + (k >> 1), k == 0 || k == 3 ? 10.0 + next() : 0.3);
        couple(a, (a + 1) % nodes, -1.0 - next());
        couple(a, (a + 7) % nodes, -0.5 - next() / 3.0);
    }
    // Constraints on the x of node 3 alone, on node 8 (x and y), on nodes 11 and 12.
    const int held[3][2] = {{6, -1}, {16, 17}, {22, 25}};
    for (int c = 0; c < 3; ++c)
        for (int e : held[c])
            if (e >= 0) {
                add(2 * nodes + c, e, 1.0 + next());
                add(e, 2 * nodes + c, rows.size() % 3 == 0 ? 1.0 + next() : values.back());
            }
    std::vector<double> rhs(static_cast<std::size_t>(n)), x(static_cast<std::size_t>(n));
    for (double& b : rhs) b = next() - 0.5;
    StepSystem s;
    double residual = -1.0;
    ASSERT_TRUE(s.SolveTriplets(n, static_cast<int>(rows.size()), rows.data(), columns.data(), values.data(),
                                rhs.data(), x.data(), residual))
        << s.Error();
    const double walked = ComputeSparseResidual(n, s.ColumnStarts().data(), s.RowIndices().data(),
                                                s.Values().data(), x.data(), rhs.data(), false);
    EXPECT_EQ(residual, walked);
    EXPECT_GT(walked, 0.0);   // rounding left something to compare
    EXPECT_LT(walked, 1e-12);
}

// The residual max |K x - rhs| of a compressed matrix, and of its transpose.
TEST(StepSystem, SparseResidualOfMatrixAndTranspose)
{
    // K = [[2, 1], [0, 3]] in compressed columns.
    const int ap[] = {0, 1, 3};
    const int ai[] = {0, 0, 1};
    const double ax[] = {2, 1, 3};
    const double x[] = {1, 2};
    const double rhs[] = {4, 5};
    struct Case {
        bool transposed;
        double expected;
    };
    // K x = (4, 6): residual 1. K^T x = (2, 7): residual max(2, 2) = 2.
    for (const Case& c : {Case{false, 1.0}, Case{true, 2.0}})
        EXPECT_EQ(ComputeSparseResidual(2, ap, ai, ax, x, rhs, c.transposed), c.expected) << c.transposed;
    EXPECT_EQ(ComputeSparseResidual(0, ap, ai, ax, x, rhs, false), 0.0);
}

// The sweep over the compressed columns (largest entry of each column, the finite check, the
// lower triangle handed to the symmetric factorisation, the asymmetry), which walks a column's
// entries in twos and four chains: the asymmetry of the dense matrix to the last bit and the
// overflow named where it lies, on columns of every width (each leftover of four) whose largest
// entry is their last, with entries lacking their mirrors above and below the diagonal, pairs
// that differ by rounding and by more, and an entry that is not finite at a column's end.
TEST(StepSystem, TheSweepGivesTheDenseAsymmetryAndNamesAnOverflow)
{
    struct Case {
        const char* name;
        int seed;
        bool nodes;          // 2 x 2 blocks of 19 nodes and two constraint rows, else single equations
        double mirrorless;   // share of off-diagonal entries (pairs of entries for single equations) given one half only
        double perturbed;    // share of pairs whose halves differ
        double by;           // relative difference of such a pair
        int overflowColumn;  // the last entry of this column overflows; -1 none
    };
    const std::vector<Case> cases = {
        {"symmetric", 11, false, 0.0, 0.0, 0.0, -1},
        {"halves differing by rounding", 12, false, 0.0, 0.7, 3e-16, -1},
        {"halves differing by several sizes", 13, false, 0.0, 0.5, 1e-6, -1},
        {"lone entries", 14, false, 0.3, 0.3, 1e-15, -1},
        {"an overflow at the end of column 7", 15, false, 0.0, 0.0, 0.0, 7},
        {"an overflow at the end of column 8", 15, false, 0.0, 0.0, 0.0, 8},
        {"an overflow at the end of column 9", 15, false, 0.0, 0.0, 0.0, 9},
        {"an overflow at the end of column 10", 15, false, 0.0, 0.0, 0.0, 10},
        {"node blocks, symmetric", 16, true, 0.0, 0.0, 0.0, -1},
        {"node blocks, halves differing by rounding and more", 17, true, 0.0, 0.5, 1e-9, -1},
        {"node blocks with lone entries", 18, true, 0.05, 0.3, 1e-15, -1},
        {"node blocks, an overflow at the end of column 9", 19, true, 0.0, 0.0, 0.0, 9},
    };
    const int n = 40;
    // Column j holds rows j + 1 .. j + 1 + (5 j mod 11) below the diagonal and their mirrors
    // above; node a is coupled to the nodes after it up to a + 1 + (3 a mod 5).
    const auto lastRow = [n](int j) { return std::min(n - 1, j + 1 + (5 * j) % 11); };
    const int nodes = 19;
    const auto lastNode = [nodes](int a) { return std::min(nodes - 1, a + 1 + (3 * a) % 5); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Uniform uniform{static_cast<unsigned>(c.seed) * 2654435761u};
        Triplets t;
        // Larger with every row: the last entry of a column is its largest.
        const auto value = [&uniform](int row) {
            return (uniform() < 0.5 ? -1.0 : 1.0) * (1.0 + uniform()) * std::ldexp(1.0, row);
        };
        // Entry (i, j) below the diagonal and its mirror.
        const auto pair = [&](int i, int j, bool lone) {
            const double v = value(i);
            const double upper = uniform() < c.perturbed ? v * (1.0 + c.by * (1.0 + uniform())) : v;
            if (lone) {
                if (uniform() < 0.5)
                    t.Add(i, j, v);
                else
                    t.Add(j, i, uniform() < 0.3 ? 0.0 : v);
                return;
            }
            t.Add(i, j, v);
            t.Add(j, i, upper);
        };
        int overflowRow = -1;
        if (!c.nodes) {
            for (int i = 0; i < n; ++i) t.Add(i, i, 20.0 + i);
            for (int j = 0; j < n; ++j)
                for (int i = j + 1; i <= lastRow(j); ++i) pair(i, j, uniform() < c.mirrorless);
            if (c.overflowColumn >= 0) overflowRow = lastRow(c.overflowColumn);
        } else {
            for (int a = 0; a < nodes; ++a) {
                t.Add(2 * a, 2 * a, 20.0 + a);
                t.Add(2 * a + 1, 2 * a + 1, 21.0 + a);
                pair(2 * a + 1, 2 * a, false);
                for (int b = a + 1; b <= lastNode(a); ++b)
                    for (int k = 0; k < 4; ++k) pair(2 * b + (k & 1), 2 * a + (k >> 1), uniform() < c.mirrorless);
            }
            // Constraint rows on the x of node 3 and on both of node 8: their columns pair no more.
            t.Add(2 * nodes, 6, 1.0);
            t.Add(6, 2 * nodes, 1.0);
            t.Add(2 * nodes + 1, 16, 1.0);
            t.Add(16, 2 * nodes + 1, 1.0);
            t.Add(2 * nodes + 1, 17, 1.0);
            t.Add(17, 2 * nodes + 1, 1.0);
            if (c.overflowColumn >= 0) overflowRow = 2 * lastNode(c.overflowColumn / 2) + 1;
        }
        if (c.overflowColumn >= 0) {
            t.Add(overflowRow, c.overflowColumn, 1.5e308);
            t.Add(overflowRow, c.overflowColumn, 1.5e308);
        }
        const std::vector<double> b = Rhs(n, c.seed);
        StepSystem s;
        std::vector<double> x(static_cast<std::size_t>(n), 0.0);
        double residual = 0.0;
        const bool solved =
            s.SolveTriplets(n, t.Size(), t.rows.data(), t.columns.data(), t.values.data(), b.data(), x.data(), residual);
        if (c.overflowColumn < 0) {
            EXPECT_TRUE(solved) << s.Error();
            EXPECT_EQ(s.Asymmetry(), DenseAsymmetry(n, t));
        } else {
            EXPECT_FALSE(solved);
            const std::string where = "row " + std::to_string(overflowRow) + ", column " + std::to_string(c.overflowColumn);
            EXPECT_NE(s.Error().find(where), std::string::npos) << s.Error();
        }
    }
}
