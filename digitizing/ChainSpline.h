#pragma once

#include <vector>

#include "platform/Vector2.h"

// A plane curve given by a parameter t in [MinTime(), MaxTime()], with arc length.
class ParametricCurve2 {
public:
    virtual ~ParametricCurve2() = default;
    virtual double MinTime() const = 0;
    virtual double MaxTime() const = 0;
    virtual Vector2 Position(double t) const = 0;
    virtual Vector2 FirstDerivative(double t) const = 0;
    // Arc length from t0 to t1 (t0 <= t1, both in range).
    virtual double Length(double t0, double t1) const = 0;

    double Speed(double t) const { return FirstDerivative(t).Length(); }
    double TotalLength() const { return Length(MinTime(), MaxTime()); }
    // The parameter at arc length s from the start: Newton's method on the arc length,
    // safeguarded by bisection so that it never leaves the curve's range. Stops when the
    // length is within tolerance of s or after the given number of iterations. Lengths
    // at or below 0 give MinTime(), at or beyond the total length MaxTime().
    virtual double TimeAtLength(double s, int iterations, double tolerance) const;
};

// The natural cubic spline (second derivative zero at both free ends) through points
// p0 .. p(n-1) at the parameters 0, 1, .., n - 1: one cubic segment per pair of
// neighbouring points. Two points give the straight segment between them; precondition:
// at least two points.
class ChainSpline : public ParametricCurve2 {
public:
    explicit ChainSpline(std::vector<Vector2> points);

    double MinTime() const override { return 0.0; }
    double MaxTime() const override { return static_cast<double>(m_points.size() - 1); }
    Vector2 Position(double t) const override;
    Vector2 FirstDerivative(double t) const override;
    double Length(double t0, double t1) const override;
    double TimeAtLength(double s, int iterations, double tolerance) const override;

private:
    // The segment holding t and the local parameter u in [0, 1].
    int Segment(double t, double& u) const;
    double SegmentLength(int k, double u0, double u1) const;
    Vector2 Derivative(int k, double u) const;

    std::vector<Vector2> m_points;
    std::vector<Vector2> m_second;       // second derivatives at the points
    std::vector<double> m_cumulative;    // arc length from the start to each point
};

// Samples the curve at count points equally spaced in arc length, the first at the
// curve's start and the last at its end (count - 1 equal steps). Each parameter is found
// with 32 iterations and tolerance 1e-6 and kept in single precision. Fewer than two
// points asked give an empty result.
std::vector<Vector2> SampleCurveEqualArcLength(const ParametricCurve2& curve, int count);
