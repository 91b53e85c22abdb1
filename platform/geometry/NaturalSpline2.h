#pragma once

#include <vector>

#include "platform/Vector2.h"
#include "platform/geometry/Curve2.h"

// Interpolating cubic spline of the plane: passes through point i at parameter times[i] with
// continuous first and second derivatives.
// - Free ends: zero second derivative at both ends; one segment is the straight line.
// - Closed ends (periodic): the curve returns to points[0] at the last time, and position,
//   first and second derivative agree at both ends. points[numSegments] is expected to
//   repeat points[0] and is taken as points[0].
class NaturalSpline2 : public Curve2 {
public:
    enum class EndType { Free, Closed };

    // numSegments >= 1, numSegments + 1 points and strictly increasing times (throws
    // std::invalid_argument otherwise); everything is copied.
    NaturalSpline2(EndType type, int numSegments, const double* times, const Vector2* points);

    EndType GetEndType() const { return m_type; }
    int GetSegments() const { return static_cast<int>(m_times.size()) - 1; }
    double GetKnotTime(int i) const { return m_times[i]; }
    const Vector2& GetKnot(int i) const { return m_a[i]; }

    Vector2 GetPosition(double t) const override;
    Vector2 GetFirstDerivative(double t) const override;
    Vector2 GetSecondDerivative(double t) const override;

protected:
    int GetBreakCount() const override { return static_cast<int>(m_times.size()); }
    double GetBreak(int i) const override { return m_times[i]; }

private:
    int Segment(double t, double& dt) const;

    EndType m_type;
    std::vector<double> m_times;
    // Segment i: a_i + b_i dt + c_i dt² + d_i dt³ with dt = t - times[i]; m_a has one more
    // entry, the last point.
    std::vector<Vector2> m_a, m_b, m_c, m_d;
};
