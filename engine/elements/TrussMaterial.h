#pragma once

#include <map>

#include "engine/elements/SMaterial.h"

// Material of the truss elements (type 0, names beginning with TR): the viscoelastic
// parameters of a bar, its active tension (tonus), and the rules for a truss that gets too
// short or too long.
//
// Tonus: Tonus grows at TonusRate per unit of nominal time (written "0.5P0.1" for 0.5 and 0.1);
// LengthTonus is a tension per unit length; the tonus table gives a tension by the element's
// age (AgeTonus) or by the model's time, piecewise linear and clamped to its end values.
// Length rules: MinLengthStiff (fraction of the initial length, stiffness), MinLengthShrink
// (fraction, target fraction, steps), MaxLengthStiff (fraction, stiffness).
//
// Record: name, tonus word, LengthTonus, ElasticModulus, Viscosity, MaxwellModulus,
// MaxwellViscosity, PoissonRatio, the reserved flag (0/1), five reserved numbers, then at most
// one length group, "MinLengthFraction f" and "TimeTonus [(key,value),...]" or "AgeTonus [...]"
// at the end of the line.
class TrussMaterial : public SMaterial {
public:
    TrussMaterial() { m_Type = 0; }
    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    void Write(std::ostream& out) override;

    // The table at x; x is replaced by the model's current time unless AgeTonus. 0 for an
    // empty table; the first value below the first key, the last value above the last key.
    double GetTableTonus(double x) const;

    double m_Tonus = 0.0;
    double m_LengthTonus = 0.0;
    double m_ElasticModulus = 0.0;
    double m_Viscosity = 0.0;
    double m_MaxwellModulus = 0.0;
    double m_MaxwellViscosity = 0.0;
    double m_PoissonRatio = 0.0;
    double m_TonusRate = 0.0;              // tonus per unit of nominal time
    double m_MinLengthFraction = 0.0;
    double m_MinLengthStiffness = 0.0;
    int m_ShrinkSteps = 0;
    double m_ShrinkTargetFraction = 0.0;
    double m_MaxLengthFraction = 0.0;
    double m_MaxLengthStiffness = 0.0;
    bool m_ReservedFlag = false;           // read and written back only
    double m_Reserved[5] = {0, 0, 0, 0, 0};
    std::map<double, double> m_TonusTable;
    bool m_AgeTonus = false;               // key: the element's age (true) or the model's time
};
