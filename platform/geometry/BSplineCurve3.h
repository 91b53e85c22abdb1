#pragma once

#include "platform/Vector3.h"
#include "platform/geometry/Curve3.h"

#include <vector>

// Open (clamped) uniform B-spline curve of a given degree over the parameter range
// [0, 1]: it starts at the first control point and ends at the last, and with
// degree = count − 1 it is the Bézier curve of the control points. The knot vector has
// degree + 1 zeros, degree + 1 ones and count − degree − 1 evenly spaced interior knots.
class BSplineCurve3 : public Curve3 {
public:
    // Needs 0 ≤ degree < count (throws std::invalid_argument otherwise); the points are copied.
    BSplineCurve3(int count, const Vector3* controlPoints, int degree);

    int GetDegree() const { return m_degree; }
    int GetNumCtrlPoints() const { return int(m_points[0].size()); }
    const Vector3& GetControlPoint(int i) const { return m_points[0][i]; }
    double GetKnot(int i) const { return m_knots[i]; }

    Vector3 GetPosition(double t) const override { return Evaluate(0, t); }
    Vector3 GetFirstDerivative(double t) const override { return Evaluate(1, t); }
    Vector3 GetSecondDerivative(double t) const override { return Evaluate(2, t); }

protected:
    int GetBreakCount() const override { return int(m_breaks.size()); }
    double GetBreak(int i) const override { return m_breaks[i]; }

private:
    // The k-th derivative is a B-spline of degree − k over the knots without their
    // first and last k entries, with the control points m_points[k].
    Vector3 Evaluate(int k, double t) const;

    int m_degree;
    std::vector<double> m_knots;
    std::vector<Vector3> m_points[3];
    std::vector<double> m_breaks;   // distinct knots in [0, 1]
};
