#pragma once

#include <vector>

#include "platform/geometry/Curve.h"

// Interpolating cubic spline whose positions are of type Vector (NaturalSpline2 in the plane,
// NaturalSpline3 in space): passes through point i at parameter times[i] with continuous first
// and second derivatives.
// - Free ends: zero second derivative at both ends; one segment is the straight line.
// - Closed ends (periodic): the curve returns to points[0] at the last time, and position,
//   first and second derivative agree at both ends. points[numSegments] is expected to
//   repeat points[0] and is taken as points[0].
template <class Vector>
class NaturalSpline : public Curve<Vector> {
public:
    enum class EndType { Free, Closed };

    // numSegments >= 1, numSegments + 1 points and strictly increasing times (throws
    // std::invalid_argument otherwise); everything is copied.
    NaturalSpline(EndType type, int numSegments, const double* times, const Vector* points);
    // Free ends.
    NaturalSpline(int numSegments, const double* times, const Vector* points)
        : NaturalSpline(EndType::Free, numSegments, times, points)
    {
    }

    EndType GetEndType() const { return m_type; }
    int GetSegments() const { return static_cast<int>(m_times.size()) - 1; }
    double GetKnotTime(int i) const { return m_times[i]; }
    const Vector& GetKnot(int i) const { return m_a[i]; }

    Vector GetPosition(double t) const override;
    Vector GetFirstDerivative(double t) const override;
    Vector GetSecondDerivative(double t) const override;

protected:
    int GetBreakCount() const override { return static_cast<int>(m_times.size()); }
    double GetBreak(int i) const override { return m_times[i]; }

private:
    int Segment(double t, double& dt) const;

    EndType m_type;
    std::vector<double> m_times;
    // Segment i: a_i + b_i dt + c_i dt² + d_i dt³ with dt = t - times[i]; m_a has one more
    // entry, the last point.
    std::vector<Vector> m_a, m_b, m_c, m_d;
};
