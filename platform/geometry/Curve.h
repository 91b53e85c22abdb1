#pragma once

// A parametric curve over [GetMinTime(), GetMaxTime()] whose positions are of type Vector
// (Vector2 in the plane, Vector3 in space; Curve2 and Curve3 name the two). Derived curves
// give the position and the first two derivatives; arc lengths (same unit as the positions)
// and the inverse map from arc length to parameter are shared here. Parameters outside the
// range are clamped to it.
template <class Vector>
class Curve {
public:
    Curve(double tMin, double tMax) : m_tMin(tMin), m_tMax(tMax) {}
    virtual ~Curve() = default;

    double GetMinTime() const { return m_tMin; }
    double GetMaxTime() const { return m_tMax; }

    virtual Vector GetPosition(double t) const = 0;
    virtual Vector GetFirstDerivative(double t) const = 0;
    virtual Vector GetSecondDerivative(double t) const = 0;

    double GetSpeed(double t) const { return GetFirstDerivative(t).Length(); }
    // Unit tangent; the zero vector where the curve stops (speed at most 1e-8).
    Vector GetTangent(double t) const;

    // Arc length between the parameters t0 <= t1 (clamped to the range; 0 when t1 <= t0).
    double GetLength(double t0, double t1) const;
    double GetTotalLength() const { return GetLength(m_tMin, m_tMax); }

    // The parameter t with GetLength(GetMinTime(), t) = length. The piece holding the length
    // is found from the lengths of the whole pieces before it; inside it, Newton steps kept in
    // a shrinking bracket (a bisection step where Newton would leave it), at most `iterations`,
    // stopping when the length is within `tolerance`. Lengths at or below 0 give GetMinTime(),
    // at or beyond the total GetMaxTime(); the result always lies in the range.
    double GetTime(double length, int iterations = 32, double tolerance = 1e-06) const;

protected:
    // Parameters where the curve's pieces meet, ascending, both ends included; the length
    // integration never straddles one. The default is the whole range.
    virtual int GetBreakCount() const { return 2; }
    virtual double GetBreak(int i) const { return i == 0 ? m_tMin : m_tMax; }

    double Clamp(double t) const { return t < m_tMin ? m_tMin : (t > m_tMax ? m_tMax : t); }

    double m_tMin, m_tMax;

private:
    // Arc length from a to b inside one piece (a <= b).
    double PieceLength(double a, double b) const;
};
