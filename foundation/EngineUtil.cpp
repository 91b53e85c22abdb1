/*
 * Turns second moments into ellipse axes and angles, draws random numbers, summarises value lists,
 * and does arithmetic on nested-vector matrices, sorting and lookup. Results go out by return
 * value or through references the caller owns; the one state shared between calls is the
 * process-wide random source, so the order of draws and reseeds decides the values that come out.
 * The companion-list sorts first work out an index permutation from the untouched keys and then
 * apply it to each list, which keeps the lists in step. Output matrices and vectors are written in
 * place, so they must already have the right shape.
 */
#include "foundation/EngineUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <numeric>

#include "platform/CrtRandom.h"

namespace {

// The engine's value of pi for angle and ellipse conversions; kept as written so that
// stored outputs (angles, aspect ratios) stay the same to the last digit.
constexpr double kPi = 3.14159265359;

// Restarts the sequence for the whole process, so other code drawing from the same source is
// affected too.
void SeedFromClock() {
    korvo::CrtSrand(static_cast<unsigned int>(std::time(nullptr)));
}

// Permutation that stably sorts `count` entries by `less`: order[r] is the input index of
// the entry that ends at position r. A stable sort gives exactly what an insertion sort
// with the same comparison gives, in n log n instead of n^2.
template <typename Less>
std::vector<int> StableOrder(int count, Less less) {
    // A negative count is raised to 0 first, because converting it to an unsigned size would ask
    // for an enormous vector. Example: keys {3, 1, 2} sorted ascending give the order {1, 2, 0}.
    std::vector<int> order(static_cast<std::size_t>(std::max(count, 0)));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), less);
    return order;
}

// Reorders the first order.size() entries of v by the permutation.
template <typename T>
void ApplyOrder(std::vector<T>& v, const std::vector<int>& order) {
    // The reordered entries are gathered in a separate buffer because writing straight into v
    // would overwrite entries that a later position still has to read. Entries of v past the end
    // of the order stay where they are; v must be at least as long as the order.
    std::vector<T> sorted;
    sorted.reserve(order.size());
    for (int from : order) sorted.push_back(v[static_cast<std::size_t>(from)]);
    std::copy(sorted.begin(), sorted.end(), v.begin());
}

}  // namespace

int EngineUtil::Mod2(int a) const { return a % 2; }

bool EngineUtil::IsMultipleOf(int a, int b) const {
    if (b == 0) return a == 0;   // 0 is the only multiple of 0; never divide by it
    if (b == -1) return true;    // also keeps INT_MIN % -1 from overflowing
    return a % b == 0;
}

int EngineUtil::MaxInt(int a, int b) const { return a > b ? a : b; }

int EngineUtil::MinInt(int a, int b) const { return a < b ? a : b; }

double EngineUtil::Det2(double a, double b, double c, double d) const { return a * d - b * c; }

double EngineUtil::EllipseAspectRatio(double a, double b, double c, double area) const {
    double minorSemiAxis = 0.0, majorSemiAxis = 0.0;
    return EllipseAxes(a, b, c, area, minorSemiAxis, majorSemiAxis);
}

double EngineUtil::EllipseAxes(double a, double b, double c, double area, double& minorSemiAxis,
                               double& majorSemiAxis) const {
    // The eigenvalues of the symmetric matrix with diagonal a, b and off-diagonal c are the mean
    // of a and b minus and plus this root. Example: a = 4, b = 1, c = 0 gives half = 1.5, root =
    // 1.5 and eigenvalues 1 and 4.
    const double half = (a - b) / 2.0;
    const double root = std::sqrt(half * half + c * c);
    const double lambdaMinus = (a + b) / 2.0 - root;
    const double lambdaPlus = (a + b) / 2.0 + root;
    // A filled ellipse has a second moment of area times semi-axis squared over 4 along each
    // principal direction, hence semi-axis = 2 sqrt(lambda / area). With eigenvalues 1 and 4 and
    // area 1 these are 2 and 4.
    const double minor = 2.0 * std::sqrt(lambdaMinus / area);
    const double major = 2.0 * std::sqrt(lambdaPlus / area);
    // Scale both axes so that the ellipse has the region's area: pi * k^2 * major * minor = A.
    const double k = std::sqrt(area / (kPi * major * minor));
    minorSemiAxis = k * minor;
    majorSemiAxis = k * major;
    // The common factor k cancels here, so the ratio depends on the eigenvalues alone: 2 for the
    // semi-axes 2 and 4.
    return majorSemiAxis / minorSemiAxis;
}

double EngineUtil::PrincipalAngle(double a, double b, double c) const {
    // The tolerance scales with the moments, so the test for equal moments does not depend on the
    // unit of length. Within it the direction from atan2 would hang on rounding in a - b, so the
    // sign of c decides instead. Outside it, a = 1, b = 4, c = 0 gives 0 degrees, and a = 4, b =
    // 1, c = 0 gives 90.
    const double t = 1e-7 * (a + b);
    // A cross moment of -0.0 (a cell's sums cancelling) must read as 0: atan2 would give -180
    // for it and the angle -90, outside the range (-90, 90] every caller expects.
    if (std::fabs(a - b) > t) return 0.5 * std::atan2(c == 0.0 ? 0.0 : c, (b - a) / 2.0) * 180.0 / kPi;
    const double deg45 = 0.7853981633975 * 180.0 / kPi;
    if (c > t) return deg45;
    if (c < -t) return -deg45;
    return 0.0;
}

double EngineUtil::RandomUniform(double a, double b, bool reseed) const {
    if (reseed) SeedFromClock();
    // Exactly one draw is consumed per call, whatever a and b are, so adding or removing a call
    // shifts all later values of the sequence.
    const int k = korvo::CrtRand();
    return a + static_cast<double>(k) * (b - a) / static_cast<double>(korvo::kCrtRandMax);
}

double EngineUtil::RandomGaussian(double sigma, bool reseed) const {
    // Seeding happens once, before the loop, and the inner draws pass false. Reseeding at each
    // draw would make u1 and u2 equal within the same second, and a rejected pair would come back
    // until the clock moved on.
    if (reseed) SeedFromClock();
    double q = 0.0, s = 0.0;
    do {
        const double u1 = RandomUniform(0.0, 1.0, false);
        const double u2 = RandomUniform(0.0, 1.0, false);
        const double p = 2.0 * u1 - 1.0;
        q = 2.0 * u2 - 1.0;
        // The point (p, q) lies in the square from -1 to 1 and is kept when it falls strictly
        // inside the unit circle, away from the centre. That keeps log(s) finite and negative, so
        // the square root below is real. Example: p = 0, q = 0.5 gives s = 0.25 and a result of
        // about 1.665 sigma. Each rejected try uses up two draws.
        s = p * p + q * q;
    } while (!(s > 0.0 && s < 1.0));
    return sigma * q * std::sqrt(-2.0 * std::log(s) / s);
}

// The weights are taken by value, so the running sums built here do not reach the caller's list.
int EngineUtil::RandomWeightedIndex(std::vector<double> weights) const {
    const int n = static_cast<int>(weights.size());
    if (n == 0) return -1;
    for (int i = 1; i < n; ++i) weights[i] += weights[i - 1];   // cumulative sums in place
    // Example: weights {1, 3, 2} become the sums {1, 4, 6}; a draw of 3.9 picks index 1 and a draw
    // of exactly 4 picks index 2. The strict comparison also means a first entry of weight 0 is
    // passed over even when the draw is 0. A list of one entry still consumes a draw.
    const double r = RandomUniform(0.0, weights[n - 1], false);
    for (int i = 0; i < n - 1; ++i)
        if (r < weights[i]) return i;
    return n - 1;
}

double EngineUtil::LinearInterpolate(double x, double x0, double x1, double y0, double y1,
                                     bool extrapolate) const {
    // These two tests also cover x0 == x1: any ordinary x then meets one of them, so the division
    // below is not reached. With extrapolate set, x0 and x1 must differ.
    if (!extrapolate) {
        if (x <= x0) return y0;
        if (x >= x1) return y1;
    }
    return y0 + (x - x0) / (x1 - x0) * (y1 - y0);
}

double EngineUtil::RoundToDigits(double x, int n) const {
    const float f = std::pow(10.0f, static_cast<float>(n));
    // Halves go towards positive infinity for negative values too: with n = 1, 2.25 becomes 2.3
    // and -2.25 becomes -2.2.
    return std::floor(x * f + 0.5) / f;
}

void EngineUtil::VectorStatistics(const std::vector<double>& v, double& mean, double& sd,
                                  double& min, double& max, double& rms) const {
    const std::size_t n = v.size();
    if (n < 2) {
        mean = sd = min = max = rms = 0.0;
        return;
    }
    double sum = 0.0, sumSq = 0.0;
    min = max = v[0];
    for (double x : v) {
        sum += x;
        sumSq += x * x;
        if (x < min) min = x;
        if (x > max) max = x;
    }
    mean = sum / static_cast<double>(n);
    // The deviations need the finished mean, hence the second pass over the values. Example: {1,
    // 3} gives mean 2, sd sqrt(2) = 1.414 and rms sqrt(5) = 2.236.
    double dev = 0.0;
    for (double x : v) dev += (x - mean) * (x - mean);
    sd = std::sqrt(dev / static_cast<double>(n - 1));
    rms = std::sqrt(sumSq / static_cast<double>(n));
}

void EngineUtil::MeanStdDev(const std::vector<double>& v, double& mean, double& sd) const {
    const std::size_t n = v.size();
    if (n < 2) {
        mean = sd = 0.0;
        return;
    }
    double sum = 0.0;
    for (double x : v) sum += x;
    mean = sum / static_cast<double>(n);
    double dev = 0.0;
    for (double x : v) dev += (x - mean) * (x - mean);
    // Divides by n where VectorStatistics divides by n - 1, so the two are not interchangeable:
    // {1, 3} gives 1 here.
    sd = std::sqrt(dev / static_cast<double>(n));
}

double EngineUtil::CyclicAt(const std::vector<double>& v, int i) const {
    // With n = 4, index -1 reads entry 3 and index 5 reads entry 1. Nothing wraps twice, and an
    // empty vector has no valid index.
    const int n = static_cast<int>(v.size());
    if (i < 0) return v[static_cast<std::size_t>(i + n)];
    if (i < n) return v[static_cast<std::size_t>(i)];
    return v[static_cast<std::size_t>(i - n)];
}

double EngineUtil::MinValue(const std::vector<double>& v) const {
    if (v.empty()) return 0.0;
    double m = v[0];
    for (std::size_t i = 1; i < v.size(); ++i)
        if (v[i] < m) m = v[i];
    return m;
}

int EngineUtil::IndexOfMaxAbs(const std::vector<double>& v) const {
    int best = 0;
    for (std::size_t i = 1; i < v.size(); ++i)
        if (std::fabs(v[i]) > std::fabs(v[static_cast<std::size_t>(best)])) best = static_cast<int>(i);
    return best;
}

void EngineUtil::ScaleVector(std::vector<double>& v, double f) const {
    for (double& x : v) x *= f;
}

int EngineUtil::FindIndex(const std::vector<int>& list, int id) const {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == id) return static_cast<int>(i);
    return -1;
}

double EngineUtil::DotProduct(const std::vector<double>& a, const std::vector<double>& b) const {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += a[i] * b[i];
    return sum;
}

double EngineUtil::CrossX(const std::vector<double>& a, const std::vector<double>& b) const {
    return a[1] * b[2] - a[2] * b[1];
}

double EngineUtil::CrossY(const std::vector<double>& a, const std::vector<double>& b) const {
    return a[2] * b[0] - a[0] * b[2];
}

double EngineUtil::CrossZ(const std::vector<double>& a, const std::vector<double>& b) const {
    return a[0] * b[1] - a[1] * b[0];
}

double EngineUtil::VectorNorm(const std::vector<double>& v) const {
    double sum = 0.0;
    for (double x : v) sum += x * x;
    return std::pow(sum, 0.5);
}

void EngineUtil::Median(std::vector<double>& v, double& median) const {
    if (v.empty()) {
        median = 0.0;
        return;
    }
    // Example: {5, 1, 4, 2} is left as {1, 2, 4, 5} and the median is the entry at index 2, which
    // is 4. A caller that needs the original order must pass a copy.
    SortValues(v, true);
    median = v[v.size() / 2];
}

void EngineUtil::ResizeMatrix(NestedMatrix& M, int rows, int cols) const {
    if (rows < 0) rows = 0;
    if (cols < 0) cols = 0;
    const bool sameRows = M.size() == static_cast<std::size_t>(rows);
    // Row 0 is read only when the row counts match and are not zero, so an empty matrix is not
    // indexed. Its width stands for all rows. Since a matching matrix keeps its values, a caller
    // that needs zeros must also call ZeroMatrix.
    const bool sameCols = rows == 0 || (sameRows && M[0].size() == static_cast<std::size_t>(cols));
    if (sameRows && sameCols) return;
    ClearMatrix(M);
    M.assign(static_cast<std::size_t>(rows),
             std::vector<double>(static_cast<std::size_t>(cols), 0.0));
}

void EngineUtil::ZeroMatrix(NestedMatrix& M) const {
    for (auto& row : M) std::fill(row.begin(), row.end(), 0.0);
}

void EngineUtil::ClearMatrix(NestedMatrix& M) const {
    for (auto& row : M) row.clear();
    M.clear();
}

void EngineUtil::ScaleMatrix(NestedMatrix& M, double f) const {
    for (auto& row : M)
        for (double& x : row) x *= f;
}

void EngineUtil::AddMatrix(NestedMatrix& A, const NestedMatrix& B) const {
    for (std::size_t i = 0; i < A.size(); ++i)
        for (std::size_t j = 0; j < A[i].size(); ++j) A[i][j] += B[i][j];
}

void EngineUtil::SubtractMatrix(NestedMatrix& A, const NestedMatrix& B) const {
    for (std::size_t i = 0; i < A.size(); ++i)
        for (std::size_t j = 0; j < A[i].size(); ++j) A[i][j] -= B[i][j];
}

void EngineUtil::MultiplyMatrices(const NestedMatrix& A, const NestedMatrix& B,
                                  NestedMatrix& C) const {
    // C must be a different object from A and B, because this wipes it before the operands are
    // read.
    ZeroMatrix(C);
    if (A.empty() || B.empty()) return;
    const std::size_t inner = A[0].size();
    const std::size_t cols = B[0].size();
    // i-k-j order walks B and C along rows; every C[i][j] still sums over k in ascending
    // order, so the rounding is that of the plain triple loop.
    for (std::size_t i = 0; i < A.size(); ++i) {
        double* c = C[i].data();
        // Example: the row {1, 2} times the rows {3, 4} and {5, 6} leaves c at {3, 4} after k = 0
        // and at {13, 16} after k = 1.
        for (std::size_t k = 0; k < inner; ++k) {
            const double a = A[i][k];
            const double* b = B[k].data();
            for (std::size_t j = 0; j < cols; ++j) c[j] += a * b[j];
        }
    }
}

void EngineUtil::MultiplyMatrixVector(const NestedMatrix& A, const std::vector<double>& x,
                                      std::vector<double>& y) const {
    // The sums build up in y while x is still being read, so x and y must be different vectors.
    std::fill(y.begin(), y.end(), 0.0);
    if (A.empty()) return;
    const std::size_t cols = A[0].size();
    for (std::size_t i = 0; i < A.size(); ++i)
        for (std::size_t j = 0; j < cols; ++j) y[i] += A[i][j] * x[j];
}

// T must not be A itself: entries would be overwritten before they were read.
void EngineUtil::TransposeMatrix(const NestedMatrix& A, NestedMatrix& T) const {
    if (A.empty()) return;
    const std::size_t cols = A[0].size();
    for (std::size_t i = 0; i < A.size(); ++i)
        for (std::size_t j = 0; j < cols; ++j) T[j][i] = A[i][j];
}

// The shape of D sets the size of the block. With D 2 x 2 and r0 = c0 = 3, it takes rows 3 and 4,
// columns 3 and 4 of S, which must reach that far.
void EngineUtil::CopySubMatrix(const NestedMatrix& S, NestedMatrix& D, int r0, int c0) const {
    if (D.empty()) return;
    const std::size_t cols = D[0].size();
    for (std::size_t i = 0; i < D.size(); ++i)
        for (std::size_t j = 0; j < cols; ++j)
            D[i][j] = S[static_cast<std::size_t>(r0) + i][static_cast<std::size_t>(c0) + j];
}

void EngineUtil::Invert2x2(const NestedMatrix& M, NestedMatrix& Inv) const {
    // Inv must be a separate matrix, since M[0][0] is still needed after Inv[0][0] has been
    // written.
    const double det = M[0][0] * M[1][1] - M[0][1] * M[1][0];
    Inv[0][0] = M[1][1] / det;
    Inv[0][1] = -M[0][1] / det;
    Inv[1][0] = -M[1][0] / det;
    Inv[1][1] = M[0][0] / det;
}

double EngineUtil::Determinant(const NestedMatrix& M) const {
    if (M.size() == 2) return M[0][0] * M[1][1] - M[0][1] * M[1][0];
    if (M.size() == 3)
        return M[0][0] * (M[1][1] * M[2][2] - M[1][2] * M[2][1]) -
               M[0][1] * (M[1][0] * M[2][2] - M[1][2] * M[2][0]) +
               M[0][2] * (M[1][0] * M[2][1] - M[1][1] * M[2][0]);
    return -1.0;
}

// The values must not include NaN, which has no consistent place under these comparisons.
// Descending order has its own comparison because reversing an ascending result would also reverse
// equal values.
void EngineUtil::SortValues(std::vector<double>& v, bool ascending) const {
    if (ascending)
        std::stable_sort(v.begin(), v.end(), [](double x, double y) { return x < y; });
    else
        std::stable_sort(v.begin(), v.end(), [](double x, double y) { return x > y; });
}

void EngineUtil::SortInts(std::vector<int>& v, bool ascending) const {
    auto u = [](int x) { return static_cast<std::uint32_t>(x); };
    if (ascending)
        std::stable_sort(v.begin(), v.end(), [&](int x, int y) { return u(x) < u(y); });
    else
        std::stable_sort(v.begin(), v.end(), [&](int x, int y) { return u(x) > u(y); });
}

void EngineUtil::SortIdPairsByValue(std::vector<int>& a, std::vector<int>& b,
                                    std::vector<double>& keys, bool ascending) const {
    const int n = static_cast<int>(a.size());
    // The order is complete before any list moves, because the comparison reads keys by their
    // input positions. Example: keys {2, 5, 2} descending give the order {1, 0, 2}, so the two
    // equal keys keep their sequence. Both b and keys must be at least as long as a.
    const std::vector<int> order = StableOrder(n, [&](int i, int j) {
        return ascending ? keys[i] < keys[j] : keys[i] > keys[j];
    });
    ApplyOrder(keys, order);
    ApplyOrder(a, order);
    ApplyOrder(b, order);
}

void EngineUtil::SortPointsByKey(std::vector<Vector2>& points, std::vector<int>& keys,
                                 bool ascending) const {
    const int n = static_cast<int>(points.size());
    const std::vector<int> order = StableOrder(n, [&](int i, int j) {
        const auto ki = static_cast<std::uint32_t>(keys[i]);
        const auto kj = static_cast<std::uint32_t>(keys[j]);
        return ascending ? ki < kj : ki > kj;
    });
    ApplyOrder(keys, order);
    ApplyOrder(points, order);
}

std::vector<int> EngineUtil::IntersectIds(std::vector<int> a, std::vector<int> b) const {
    // Both lists must be sorted by the same unsigned comparison that the intersection uses, or
    // matches would be missed. The sorting touches copies, not the caller's lists. Example: {2,
    // -1, 2} and {2, 2, 2, -1, 7} give {2, 2, -1}.
    SortInts(a, true);
    SortInts(b, true);
    std::vector<int> common;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common),
                          [](int x, int y) {
                              return static_cast<std::uint32_t>(x) < static_cast<std::uint32_t>(y);
                          });
    return common;
}

int EngineUtil::FindName(const std::vector<std::string>& names, const std::string& name) const {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i);
    return -1;
}

bool EngineUtil::ContainsName(const std::vector<std::string>& names,
                              const std::string& name) const {
    return FindName(names, name) >= 0;
}
