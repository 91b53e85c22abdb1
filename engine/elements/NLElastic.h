#pragma once

#include <vector>

#include "engine/elements/SMaterial.h"

// Nonlinear elastic material (type 4, names beginning with NL): a stress-strain curve, either
// a table of quadratic segments sigma = a + b e + c e^2 on [from, to] (CurveKind 0) or the
// power law sigma = PowerFactor e^PowerExponent with a floor PowerMinModulus on the tangent
// modulus (CurveKind 1).
//
// Record: name, PoissonRatio, then one "StressStrain from to a b c" group per segment and, for
// a power law, "Type2Power factor exponent minModulus". A record with neither ends after the
// tab that follows the Poisson ratio (the next record follows on the same line).
class NLElastic : public SMaterial {
public:
    NLElastic() { m_Type = 4; }
    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    void Write(std::ostream& out) override;

    // Stress at `strain`. Segment tables: the first segment (table order) with
    // from <= strain <= to; outside every segment the message "NLElastic stress-strain curve
    // not defined for current strain: error" goes to the log and the result is 0.
    double GetStress(double strain) const;
    // Tangent modulus at `strain`: b + 2 c e for a segment (same search and message); for the
    // power law factor * exponent * e^(exponent - 1), raised to PowerMinModulus when below.
    double GetModulus(double strain) const;

    int m_CurveKind = 0;
    std::vector<double> m_SegmentA, m_SegmentB, m_SegmentC, m_SegmentFrom, m_SegmentTo;
    double m_PowerFactor = 0.0;
    double m_PowerExponent = 0.0;
    double m_PowerMinModulus = 0.0;
    double m_PoissonRatio = 0.0;

private:
    int FindSegment(double strain) const;   // -1 when no segment holds the strain
};
