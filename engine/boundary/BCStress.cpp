#include "engine/boundary/BCStress.h"

#include <cmath>

#include "engine/boundary/OptionWord.h"
#include "engine/io/ModelFileInput.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"

BCStress::BCStress() { m_Type = kStress; }

bool BCStress::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Name = name;
    // The stresses are read word by word, across line ends, as the record is defined; the
    // reference dimensions follow in either order, on the record's line or after it.
    if (!in.ReadDouble(m_StressX, "the x stress of a stress condition") ||
        !in.ReadDouble(m_StressY, "the y stress of a stress condition") ||
        !in.ReadDouble(m_ShearStress, "the shear stress of a stress condition"))
        return false;
    for (;;) {
        bool sameLine = false;
        std::string word = PeekOptionWord(in, sameLine);
        const bool x = word == "ReferenceDimensionX";
        if (x || word == "ReferenceDimensionY") {
            in.ReadWord(word, "a reference dimension keyword");
            (x ? m_HasReferenceDimensionX : m_HasReferenceDimensionY) = true;
            if (!in.ReadDouble(x ? m_ReferenceDimensionX : m_ReferenceDimensionY,
                               x ? "the ReferenceDimensionX value" : "the ReferenceDimensionY value"))
                return false;
            continue;
        }
        // A word after the stresses on the record's own line can only be a mistyped keyword;
        // a word on a later line begins the next record.
        if (!word.empty() && sameLine) {
            in.Fail("unexpected '" + word + "' in the " + name +
                    " condition (expected ReferenceDimensionX or ReferenceDimensionY)");
            return false;
        }
        break;
    }
    if (in.Failed()) return false;
    in.NextWord(token);
    return !in.Failed();
}

void BCStress::Write(std::ostream& out)
{
    out << m_Name << '\t' << TypeWord(m_Type) << '\t' << m_StressX << '\t' << m_StressY << '\t' << m_ShearStress;
    if (m_HasReferenceDimensionX) out << "\tReferenceDimensionX\t" << m_ReferenceDimensionX;
    if (m_HasReferenceDimensionY) out << "\tReferenceDimensionY\t" << m_ReferenceDimensionY;
    out << '\n';
}

double BCStress::Scaled(double stress, bool scaled, double reference, double extent, const char* axis)
{
    if (!scaled) return stress;
    if (!(reference > 0.0)) {
        const int bit = axis[0] == 'X' ? 1 : 2;
        if (m_Warned & bit) return 0.0;
        m_Warned |= bit;
        Warn(std::string("its ReferenceDimension") + axis + " is not above 0, so there is no strain to scale the " +
             axis + " stress by; that stress is left out");
        return 0.0;
    }
    return (extent - reference) / reference * stress;
}

double BCStress::GetAppliedStressX()
{
    return Scaled(m_StressX, m_HasReferenceDimensionX, m_ReferenceDimensionX,
                  m_HasReferenceDimensionX ? m_pOwner->m_pOutputVariables->GetRangeX() : 0.0, "X");
}

double BCStress::GetAppliedStressY()
{
    return Scaled(m_StressY, m_HasReferenceDimensionY, m_ReferenceDimensionY,
                  m_HasReferenceDimensionY ? m_pOwner->m_pOutputVariables->GetRangeY() : 0.0, "Y");
}

void BCStress::Apply()
{
    CMekonData& model = *m_pOwner;
    if (model.m_DofsPerNode < 2) {
        // With one degree of freedom per node the y load would land on the next node's x.
        if (!(m_Warned & 4)) Warn("a stress needs x and y degrees of freedom; this model has one per node, so it adds no load");
        m_Warned |= 4;
        return;
    }
    const double sx = GetAppliedStressX();
    const double sy = GetAppliedStressY();
    // Two diagonal stresses of equal size and opposite sign make the pure shear.
    const struct {
        double dx, dy, magnitude;
    } loads[] = {{1, 0, sx}, {0, 1, sy}, {1, 1, m_ShearStress}, {1, -1, -m_ShearStress}};
    for (const auto& load : loads)
        if (load.magnitude != 0.0) model.ApplyUniaxialStressToBoundary(load.dx, load.dy, load.magnitude);
}
