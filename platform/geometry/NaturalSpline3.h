#pragma once

#include "platform/Vector3.h"
#include "platform/geometry/Curve3.h"

#include <vector>

// Interpolating cubic spline with free ends (zero second derivative at both ends):
// passes through point i at parameter times[i], with continuous first and second
// derivatives. With one segment it is the straight line between its two points.
class NaturalSpline3 : public Curve3 {
public:
    // numSegments ≥ 1, numSegments + 1 points and strictly increasing times (throws
    // std::invalid_argument otherwise); everything is copied.
    NaturalSpline3(int numSegments, const double* times, const Vector3* points);

    int GetSegments() const { return int(m_times.size()) - 1; }
    double GetKnotTime(int i) const { return m_times[i]; }
    const Vector3& GetKnot(int i) const { return m_a[i]; }

    Vector3 GetPosition(double t) const override;
    Vector3 GetFirstDerivative(double t) const override;
    Vector3 GetSecondDerivative(double t) const override;

protected:
    int GetBreakCount() const override { return int(m_times.size()); }
    double GetBreak(int i) const override { return m_times[i]; }

private:
    int Segment(double t, double& dt) const;

    std::vector<double> m_times;
    // Segment i: a_i + b_i·dt + c_i·dt² + d_i·dt³ with dt = t − times[i]; m_a has one
    // more entry, the last point.
    std::vector<Vector3> m_a, m_b, m_c, m_d;
};
