/*
 * Reads, writes and evaluates a stress-strain curve that is either a table of quadratic segments
 * or a power law. Reading fills five parallel vectors, one entry per segment in each, and switches
 * the curve kind when a power law follows. Stress and modulus test the kind first; for a table
 * both go through the same segment search and use its index in the vectors.
 */
#include "engine/elements/NLElastic.h"

#include <cmath>

#include "engine/io/ModelFileInput.h"
#include "engine/model/MessageLog.h"

bool NLElastic::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Name = name;
    in.ReadDouble(m_PoissonRatio, "the Poisson ratio");
    in.NextWord(token);
    // The five pushes keep the vectors equally long, which the shared index in GetStress,
    // GetModulus and Write relies on. A failed read ends the loop.
    while (token == "StressStrain" && !in.Failed()) {
        double from = 0, to = 0, a = 0, b = 0, c = 0;
        in.ReadDouble(from, "the segment's first strain");
        in.ReadDouble(to, "the segment's last strain");
        in.ReadDouble(a, "the segment's constant term");
        in.ReadDouble(b, "the segment's linear term");
        in.ReadDouble(c, "the segment's quadratic term");
        m_SegmentFrom.push_back(from);
        m_SegmentTo.push_back(to);
        m_SegmentA.push_back(a);
        m_SegmentB.push_back(b);
        m_SegmentC.push_back(c);
        in.NextWord(token);
    }
    if (token == "Type2Power") {
        m_CurveKind = 1;
        in.ReadDouble(m_PowerFactor, "the power-law factor");
        in.ReadDouble(m_PowerExponent, "the power-law exponent");
        in.ReadDouble(m_PowerMinModulus, "the power-law least modulus");
        in.NextWord(token);
    }
    return !in.Failed();
}

void NLElastic::Write(std::ostream& out)
{
    out << m_Name << '\t' << m_PoissonRatio << '\t';
    // The segments are written for a power law too: its reader takes both, so a record that
    // carries both reads back whole.
    for (std::size_t i = 0; i < m_SegmentA.size(); ++i) {
        if (i > 0) out << "\n\t";
        out << "StressStrain\t" << m_SegmentFrom[i] << '\t' << m_SegmentTo[i] << '\t' << m_SegmentA[i] << '\t'
            << m_SegmentB[i] << '\t' << m_SegmentC[i];
    }
    if (m_CurveKind == 1) {
        if (!m_SegmentA.empty()) out << "\n\t";
        out << "Type2Power\t" << m_PowerFactor << '\t' << m_PowerExponent << '\t' << m_PowerMinModulus << '\n';
    } else if (!m_SegmentA.empty()) {
        out << "\n\t";
    }
}

// Both ends are inclusive, so a strain on a shared border belongs to the earlier segment: with [0,
// 0.1] and then [0.1, 0.3], 0.1 gives index 0.
int NLElastic::FindSegment(double strain) const
{
    for (std::size_t i = 0; i < m_SegmentA.size(); ++i)
        if (m_SegmentFrom[i] <= strain && strain <= m_SegmentTo[i]) return static_cast<int>(i);
    MessageLog::Instance()->Write("NLElastic stress-strain curve not defined for current strain: error");
    return -1;
}

double NLElastic::GetStress(double strain) const
{
    if (m_CurveKind == 1) return m_PowerFactor * std::pow(strain, m_PowerExponent);
    const int i = FindSegment(strain);
    if (i < 0) return 0.0;
    const auto k = static_cast<std::size_t>(i);
    // With a = 1, b = 10, c = 20 a strain of 0.5 gives 1 + 5 + 5 = 11.
    return m_SegmentA[k] + m_SegmentB[k] * strain + m_SegmentC[k] * strain * strain;
}

double NLElastic::GetModulus(double strain) const
{
    if (m_CurveKind == 1) {
        const double e = m_PowerFactor * m_PowerExponent * std::pow(strain, m_PowerExponent - 1.0);
        // Factor 100, exponent 2 and strain 0.01 give 2; a least modulus of 5 raises that to 5.
        // GetStress applies no such floor.
        return e < m_PowerMinModulus ? m_PowerMinModulus : e;
    }
    const int i = FindSegment(strain);
    if (i < 0) return 0.0;
    const auto k = static_cast<std::size_t>(i);
    return m_SegmentB[k] + 2.0 * m_SegmentC[k] * strain;
}
