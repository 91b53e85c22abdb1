/*
 * Turns the shape ratio, angle, cell count and area of a patch into a plane stress, and computes
 * how the ratio changes over a time step. The stress methods first integrate the ellipse perimeter
 * into m_PerimeterFactor, then take the cell size from it, integrate the tension along the two
 * axes and rotate the result into the global frame. The rates are returned to the caller, while
 * the stresses stay in member arrays. GetCellSize depends on the perimeter factor of the latest
 * stress evaluation, so a stress method has to run before it.
 */
#include "engine/elements/Patch.h"

#include <cmath>

#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"

namespace {

// The constants of the patch integrals as the stored results were made with them.
constexpr double kPi = 3.14159265359;
constexpr double kTwoPi = 6.28318530718;
constexpr int kSteps = 1000;

// Midpoint of step i, where a step is 2 pi / 1000 wide: i = 0 gives pi / 1000 and i = 999 gives
// 1999 pi / 1000.
double Theta(int i) { return (2 * i + 1) * kPi / kSteps; }

}  // namespace

double EllipsePerimeter(double x)
{
    double sum = 0.0;
    for (int i = 0; i < kSteps; ++i) {
        const double s = std::sin(Theta(i)), c = std::cos(Theta(i));
        sum += std::sqrt(x * s * s + c * c / x) * kTwoPi / kSteps;
    }
    return sum;
}

double EllipseAxisIntegral(double x)
{
    double sum = 0.0;
    for (int i = 0; i < kSteps; ++i) {
        const double s = std::sin(Theta(i)), c = std::cos(Theta(i));
        sum += kTwoPi * x * x * c * c / std::sqrt(x * x * c * c + s * s / (x * x)) / kSteps;
    }
    return sum;
}

bool Patch::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Name = name;
    std::string word;
    in.ReadDouble(m_PatchTonus, "the patch tonus");
    in.ReadDouble(m_InitialKappa, "the initial shape ratio");
    in.ReadDouble(m_InitialAngle, "the initial angle");
    in.ReadDouble(m_PatchViscosity, "the patch viscosity");
    in.ReadWord(word, "SelfRoundInc");
    in.ReadDouble(m_SelfRoundIncTarget, "the self-rounding target");
    in.ReadDouble(m_SelfRoundIncFactor, "the self-rounding factor");
    in.ReadDouble(m_SelfRoundIncThreshold, "the self-rounding threshold");
    in.ReadWord(word, "SelfRoundDec");
    in.ReadDouble(m_SelfRoundDecTarget, "the self-rounding target");
    in.ReadDouble(m_SelfRoundDecFactor, "the self-rounding factor");
    in.ReadDouble(m_SelfRoundDecThreshold, "the self-rounding threshold");
    in.ReadWord(word, "Mitosis");
    in.ReadDouble(m_MitosisKappa, "the mitosis shape ratio");
    in.ReadDouble(m_MitosisRate, "the mitosis rate");
    in.ReadDouble(m_MitosisFactor, "the mitosis factor");
    in.ReadDouble(m_CellDensity, "the cell density");
    in.NextWord(token);
    // The two trailing blocks are optional and taken in this order. Where one is absent its fields
    // keep their values, and `token` is left holding the word that follows the record.
    if (token == "Lamellipodia") {
        char c = 0;
        in.ReadDouble(m_LamellipodiaLevel, "the Lamellipodia level");
        in.ReadDouble(m_LamellipodiaStress, "the Lamellipodia stress");
        in.ReadChar(c, "'('");
        in.ReadDouble(m_LamellipodiaDirection[0], "the Lamellipodia direction x");
        in.ReadChar(c, "','");
        in.ReadDouble(m_LamellipodiaDirection[1], "the Lamellipodia direction y");
        in.ReadChar(c, "')' or ','");
        // The dimension decides whether a third component is read, so the owner must be set before
        // Read. Write uses the same test, which keeps the two in step.
        if (m_pOwner && m_pOwner->m_Dimension == 5) {
            in.ReadDouble(m_LamellipodiaDirection[2], "the Lamellipodia direction z");
            in.ReadChar(c, "')'");
        } else {
            m_LamellipodiaDirection[2] = 0.0;
        }
        in.NextWord(token);
    }
    if (token == "AreaDependent") {
        in.ReadDouble(m_AreaDependent, "the area dependence");
        in.NextWord(token);
    }
    return !in.Failed();
}

void Patch::Write(std::ostream& out)
{
    out << m_Name << '\t' << m_PatchTonus << '\t' << m_InitialKappa << '\t' << m_InitialAngle << '\t'
        << m_PatchViscosity << '\n';
    out << "\tSelfRoundInc\t" << m_SelfRoundIncTarget << '\t' << m_SelfRoundIncFactor << '\t'
        << m_SelfRoundIncThreshold << '\n';
    out << "\tSelfRoundDec\t" << m_SelfRoundDecTarget << '\t' << m_SelfRoundDecFactor << '\t'
        << m_SelfRoundDecThreshold << '\n';
    out << "\tMitosis\t" << m_MitosisKappa << '\t' << m_MitosisRate << '\t' << m_MitosisFactor << '\t'
        << m_CellDensity << '\n';
    out << "\tLamellipodia\t" << m_LamellipodiaLevel << '\t' << m_LamellipodiaStress << "\t("
        << m_LamellipodiaDirection[0] << ',' << m_LamellipodiaDirection[1];
    if (m_pOwner && m_pOwner->m_Dimension == 5) out << ',' << m_LamellipodiaDirection[2];
    out << ")\n";
    out << "\tAreaDependent\t" << m_AreaDependent << '\n';
}

void Patch::SetStress(double kappa, double alpha, double count, double area, double referenceArea)
{
    // Set before GetCellSize, which multiplies by this factor; for kappa = 1 it is 1.
    m_PerimeterFactor = EllipsePerimeter(kappa) * 0.5 / kPi;
    const double s = GetCellSize(count, area);
    const double r = referenceArea / (area <= 0.0 ? 1e-10 : area);
    const double t = m_AreaDependent * r + m_PatchTonus;
    // The integral squares its argument, so the roots of kappa and 1 / kappa give the two axes.
    // For kappa = 1 both integrals are pi, d is 0 and the stress is t * s / 2 in xx and yy with no
    // shear.
    const double major = EllipseAxisIntegral(std::sqrt(kappa)) * t * s * 0.5 / kPi;
    const double minor = EllipseAxisIntegral(std::sqrt(1.0 / kappa)) * t * s * 0.5 / kPi;
    // Minus twice the angle, for the rotation into the global frame: alpha 0 puts `major` in xx,
    // 90 puts it in yy, and 45 gives an xy of d / 2.
    const double phi = alpha * (-2.0) * kPi / 180.0;
    const double m = (major + minor) / 2.0, d = major - minor;
    m_PatchStress[0] = m + std::cos(phi) * d / 2.0;
    m_PatchStress[1] = m - std::cos(phi) * d / 2.0;
    m_PatchStress[2] = -std::sin(phi) * d / 2.0;
}

void Patch::SetDirectedStress(double kappa, double alpha, double count, double area, double scale, double tonus,
                              double anisotropy, double dirX, double dirY)
{
    m_PerimeterFactor = EllipsePerimeter(kappa) * 0.5 / kPi;
    const double size = GetCellSize(count, area);
    // The tonus stays in the material, so a later SetStress, GetSelfRoundRate or Write works with
    // this value.
    m_PatchTonus = tonus;
    const double ratio = scale / (area <= 0.0 ? 1e-10 : area);
    // The given direction plus a quarter turn, less alpha, because the integration below runs in
    // the patch's own axes.
    const double beta = std::atan2(dirY, dirX) + 1.570796326795 - alpha * kPi / 180.0;
    const double prefactor = size * (ratio * m_AreaDependent + m_PatchTonus) * 0.5 / kPi;
    double sxx = 0.0, syy = 0.0, sxy = 0.0;
    for (int i = 0; i < kSteps; ++i) {
        const double c = std::cos(Theta(i)), s = std::sin(Theta(i));
        const double t = std::sqrt(c * c + kappa * kappa * s * s);
        const double psi = std::atan2(kappa * s / t, c / t);
        const double cb = std::cos(psi - beta);
        // Equal to 1 - anisotropy * cos(2 (psi - beta)): an anisotropy of 0.3 varies the tension
        // between 0.7 and 1.3 around the ellipse, and 0 leaves it uniform.
        const double w = (anisotropy + 1.0) - 2.0 * anisotropy * cb * cb;
        sxx += s * s * w / t;
        syy += c * c * w / t;
        sxy += s * c * w / t;
    }
    const double step = kTwoPi / kSteps;
    const double ixx = std::pow(kappa, 1.5) * prefactor * sxx * step;
    const double iyy = std::pow(kappa, -0.5) * prefactor * syy * step;
    const double ixy = std::pow(kappa, 0.5) * prefactor * sxy * step;
    // Rotates the integrals from the patch's axes by alpha. G and E * ixy enter xx and yy with
    // opposite signs, so xx + yy stays ixx + iyy.
    const double C = -alpha * kPi / 180.0;
    const double D = std::cos(2.0 * C), E = std::sin(2.0 * C);
    const double F = (ixx + iyy) / 2.0, delta = ixx - iyy, G = D * delta / 2.0;
    m_PatchStress[0] = E * ixy + F + G;
    m_PatchStress[1] = F - G - E * ixy;
    m_PatchStress[2] = ixy * D - E * delta / 2.0;
}

void Patch::SetLamellipodiaStress(double angle)
{
    if (m_LamellipodiaLevel <= 0.0) {
        m_LamellipodiaStressTensor[0] = m_LamellipodiaStressTensor[1] = m_LamellipodiaStressTensor[2] = 0.0;
        return;
    }
    const double a = m_LamellipodiaStress;
    const double phi = angle * (-2.0) * kPi / 180.0;
    // A stress of 50 gives (50, 0, 0) at 0 degrees and (25, 25, 25) at 45 degrees.
    m_LamellipodiaStressTensor[0] = a / 2.0 + std::cos(phi) * a / 2.0;
    m_LamellipodiaStressTensor[1] = a / 2.0 - std::cos(phi) * a / 2.0;
    m_LamellipodiaStressTensor[2] = -std::sin(phi) * a / 2.0;
}

double Patch::GetCellSize(double count, double area) const
{
    return std::sqrt(count / area) * m_PerimeterFactor * 1.92;
}

double Patch::GetSelfRoundRate(double previousKappa, double kappa, double cellSize, double dt,
                               double thickness) const
{
    // The direction of the last change picks the parameter set; an unchanged kappa counts as
    // decreasing only above 1.25.
    const bool decreasing = previousKappa > kappa || (previousKappa == kappa && kappa > 1.25);
    const double target = decreasing ? m_SelfRoundDecTarget : m_SelfRoundIncTarget;
    const double factor = decreasing ? m_SelfRoundDecFactor : m_SelfRoundIncFactor;
    const double threshold = decreasing ? m_SelfRoundDecThreshold : m_SelfRoundIncThreshold;
    double rate = 0.0;
    if (kappa > threshold) {
        const double drive = -m_PatchTonus * cellSize * (kappa - target) * dt * factor;
        const double resistance = 2.0 * m_PatchViscosity * thickness;
        if (resistance != 0.0) rate = drive / resistance;
        else if (drive != 0.0) rate = target - kappa;   // nothing resists: rounds to the target at once
    }
    // Above the target both values are normally negative, so the larger one is the shorter move:
    // kappa 2, target 1 and a rate of -1.5 give -1.
    return rate > target - kappa ? rate : target - kappa;
}

double Patch::GetMitosisRate(double kappa, double dt, double& count) const
{
    if (m_MitosisRate <= 0.0) return 0.0;
    // The count grows whatever kappa is: 100 cells at rate 0.1 over a step of 0.5 become 105.
    count = count + m_MitosisRate * count * dt;
    // Kappa 3 gives 1.5; kappa 1.5 with a mitosis ratio of 1 gives 1/3.
    const double f = kappa > 2.0 ? kappa / 2.0 : (kappa - m_MitosisKappa) / kappa;
    return kappa > m_MitosisKappa ? -f * dt * m_MitosisFactor * m_MitosisRate : 0.0;
}
