#include "platform/geometry/Minimizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Rosenbrock's valley, minimum 0 at (1, 1).
double Rosenbrock(const double* t, void*) {
    const double a = 1.0 - t[0], b = t[1] - t[0] * t[0];
    return a * a + 100.0 * b * b;
}

// A tilted quadratic bowl whose free minimum (3, -2, 0.5) may lie outside the box.
double Bowl(const double* t, void* data) {
    ++*static_cast<int*>(data);
    const double x = t[0] - 3.0, y = t[1] + 2.0, z = t[2] - 0.5;
    return x * x + 2.0 * y * y + 3.0 * z * z + x * y;
}

}  // namespace

TEST(MinimizeN, FindsTheMinimumOfSmoothFunctions) {
    MinimizeN rosen(2, Rosenbrock, 8, 8, 500);
    const double lo[] = {-2, -2}, hi[] = {2, 2}, start[] = {-1.2, 1.0};
    double best[2], f;
    rosen.GetMinimum(lo, hi, start, best, f);
    EXPECT_NEAR(best[0], 1.0, 1e-3);
    EXPECT_NEAR(best[1], 1.0, 2e-3);
    EXPECT_LT(f, 1e-6);

    int calls = 0;
    MinimizeN bowl(3, Bowl, 8, 8, 128, &calls);
    const double lo3[] = {-10, -10, -10}, hi3[] = {10, 10, 10}, start3[] = {0, 0, 0};
    double b3[3];
    bowl.GetMinimum(lo3, hi3, start3, b3, f);
    EXPECT_NEAR(b3[0], 3.0, 1e-6);
    EXPECT_NEAR(b3[1], -2.0, 1e-6);
    EXPECT_NEAR(b3[2], 0.5, 1e-6);
    EXPECT_EQ(calls, bowl.GetEvaluationCount());
}

TEST(MinimizeN, StaysInsideTheBoundsAndStartsInsideThem) {
    int calls = 0;
    MinimizeN bowl(3, Bowl, 8, 8, 128, &calls);
    // The box excludes the free minimum in z; the start lies outside the box.
    const double lo[] = {-10, -10, 1.0}, hi[] = {10, 10, 2.0}, start[] = {0, 0, 5.0};
    double best[3], f;
    bowl.GetMinimum(lo, hi, start, best, f);
    EXPECT_DOUBLE_EQ(best[2], 1.0);
    EXPECT_GE(best[0], -10.0);
    // Constrained optimum on z = 1: minimise x² + 2y² + xy with x = t0 − 3, y = t1 + 2.
    EXPECT_NEAR(best[0], 3.0, 1e-6);
    EXPECT_NEAR(best[1], -2.0, 1e-6);
    EXPECT_NEAR(f, 0.75, 1e-9);
}

TEST(MinimizeN, ConstantFunctionReturnsTheStart) {
    MinimizeN flat(2, [](const double*, void*) { return 4.0; }, 8, 8, 128);
    const double lo[] = {0, 0}, hi[] = {1, 1}, start[] = {0.25, 0.75};
    double best[2], f;
    flat.GetMinimum(lo, hi, start, best, f);
    EXPECT_EQ(best[0], 0.25);
    EXPECT_EQ(best[1], 0.75);
    EXPECT_EQ(f, 4.0);
}

// A search that ends on a face of the box meets the same clamped points again, from one line
// search to the next: each point's value is computed once, and the search takes the same path
// as one that computes it again (the same minimum to the last bit, the same number of readings).
TEST(MinimizeN, APointMetAgainIsNotComputedAgain) {
    struct Log {
        std::vector<std::vector<double>> points;
    };
    auto function = [](const double* t, void* data) {
        auto* log = static_cast<Log*>(data);
        log->points.emplace_back(t, t + 3);
        const double x = t[0] - 3.0, y = t[1] + 2.0, z = t[2] - 0.5;
        return x * x + 2.0 * y * y + 3.0 * z * z + x * y + std::fabs(x - y);   // a kink, as distances have
    };
    Log log;
    MinimizeN bowl(3, function, 8, 8, 128, &log);
    const double lo[] = {-10, -10, 1.0}, hi[] = {10, 10, 2.0}, start[] = {0, 0, 5.0};
    double best[3], f;
    bowl.GetMinimum(lo, hi, start, best, f);
    std::vector<std::vector<double>> sorted = log.points;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a point computed twice";
    EXPECT_EQ(static_cast<int>(log.points.size()), bowl.GetEvaluationCount());
    EXPECT_EQ(best[2], 1.0);

    // A second search from the same start gives the same bits (nothing is kept from the first).
    Log again;
    MinimizeN second(3, function, 8, 8, 128, &again);
    double best2[3], f2;
    second.GetMinimum(lo, hi, start, best2, f2);
    EXPECT_EQ(again.points, log.points);
    EXPECT_EQ(std::memcmp(best, best2, sizeof best), 0);
    EXPECT_EQ(std::memcmp(&f, &f2, sizeof f), 0);
}

namespace {

// A straight line y = a + b·x through points of which the last is far off: the terms are the
// points' offsets from the line, whose absolute sum the line through the four others minimises.
struct LinePoints {
    std::vector<double> x = {0, 1, 2, 3, 4}, y = {1, 3, 5, 7, 30};
};

double LineTerms(const double* t, void* data, double* r, double*, bool&) {
    const auto* p = static_cast<const LinePoints*>(data);
    double f = 0.0;
    for (std::size_t k = 0; k < p->x.size(); ++k) {
        r[k] = p->y[k] - t[0] - t[1] * p->x[k];
        f += std::fabs(r[k]);
    }
    return f;
}

}  // namespace

TEST(MinimizeAbsSum, EndsAtTheSharpMinimumInsideTheBox) {
    LinePoints points;
    MinimizeAbsSum line(2, 5, LineTerms, 128, &points);
    const double lo[] = {-10, -10}, hi[] = {10, 10}, start[] = {0, 0};
    double best[2], f;
    line.GetMinimum(lo, hi, start, best, f);
    EXPECT_NEAR(best[0], 1.0, 1e-7);
    EXPECT_NEAR(best[1], 2.0, 1e-7);
    EXPECT_NEAR(f, 21.0, 1e-6);

    // A box that leaves out the best slope: the line ends on its face, through the median offset.
    const double narrow[] = {10, 1.5};
    line.GetMinimum(lo, narrow, start, best, f);
    EXPECT_EQ(best[1], 1.5);
    EXPECT_NEAR(best[0], 2.0, 1e-7);
}

// Points changed in their last bits move the minimum by about as much: the search takes no
// other way for them.
TEST(MinimizeAbsSum, TermsChangedInTheirLastBitsMoveTheMinimumByAsLittle) {
    const double lo[] = {-10, -10}, hi[] = {10, 10}, start[] = {0.3, -0.2};
    LinePoints points;
    MinimizeAbsSum line(2, 5, LineTerms, 128, &points);
    double reference[2], f;
    line.GetMinimum(lo, hi, start, reference, f);
    for (int k = 0; k < 5; ++k) {
        LinePoints moved;
        moved.y[k] = std::nextafter(moved.y[k], 100.0);
        moved.x[(k + 2) % 5] = std::nextafter(moved.x[(k + 2) % 5], -100.0);
        MinimizeAbsSum again(2, 5, LineTerms, 128, &moved);
        double best[2];
        again.GetMinimum(lo, hi, start, best, f);
        EXPECT_NEAR(best[0], reference[0], 1e-12) << k;
        EXPECT_NEAR(best[1], reference[1], 1e-12) << k;
    }
}
