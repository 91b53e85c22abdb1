#include <cmath>

#include "engine/elements/Patch.h"
#include "engine/elements/Tri.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "platform/Format.h"

// The two things a triangle with a Patch material (type 5) does: the patch's active stress as
// nodal forces while the step's system is set up, and the update of the patch's mean cell
// shape (Kappa, Alpha, numCells) from the triangle's deformation after the step.

namespace {

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

constexpr double kPi = 3.14159265359;

}  // namespace

Patch* Tri::FindPatch() const
{
    Patch* patch = dynamic_cast<Patch*>(GetMaterial());
    if (!patch) Log(korvo::Format("Tri %d: Patch material \"%s\" not found\n", m_ID, m_MaterialName.c_str()));
    return patch;
}

void Tri::ApplyPatchForce()
{
    if (m_MaterialType != 5 || !m_pOwner) return;
    const int mode = Dimension();
    if ((mode != 1 && mode != 5) || m_NodeIDs.size() != 3) return;
    if (mode == 1) SetLocalCoords(m_LocalX, m_LocalY, m_Transform);
    Patch* patch = FindPatch();
    if (!patch) return;
    if (m_Kappa == kUnset) {
        m_Kappa = m_PreviousKappa = patch->m_InitialKappa;
        m_Alpha = m_PreviousAlpha = GetLocalAngle(patch->m_InitialAngle);
        // A count of cells: the area counts without sign, so a triangle listed clockwise
        // holds as many cells as the same triangle listed counter-clockwise.
        m_numCells = std::fabs(m_Area) * patch->m_CellDensity;
    }
    patch->SetStress(m_Kappa, m_Alpha, m_numCells, std::fabs(m_Area), m_InitialArea);
    double sigma[3] = {patch->m_PatchStress[0], patch->m_PatchStress[1], patch->m_PatchStress[2]};
    if (patch->m_LamellipodiaStress > 0.0) {
        double angle = 0.0;
        if (GetAngleToDirection(patch->m_LamellipodiaDirection, angle)) {
            patch->SetLamellipodiaStress(angle);
            for (int i = 0; i < 3; ++i) sigma[i] += patch->m_LamellipodiaStressTensor[i];
        }
    }
    SetBLocal();
    const double scale = -(m_Thickness * m_Area);
    m_F.assign(6, 0.0);
    for (std::size_t j = 0; j < 6; ++j)
        m_F[j] = scale * (sigma[0] * m_BMatrix[0][j] + sigma[1] * m_BMatrix[1][j] + sigma[2] * m_BMatrix[2][j]);
    for (double f : m_F)
        if (!std::isfinite(f)) {
            Log(korvo::Format("ERROR Tri %d has invalid patch forces: they are not added\n", m_ID));
            return;
        }
    SetGlobalCoords(m_Transform, m_F, m_Out);
    AddVectorToGlobal(m_Out, m_pOwner->m_TonusForces);
}

void Tri::GetShapeMatrix(double U[2][2], double alpha, double kappa, double v)
{
    const double a = alpha * kPi / 180.0;
    const double along = std::sqrt(kappa / v), across = 1.0 / std::sqrt(kappa * v);
    U[0][0] = std::cos(a) * along;
    U[0][1] = -std::sin(a) * across;
    U[1][0] = std::sin(a) * along;
    U[1][1] = std::cos(a) * across;
}

double Tri::GetStretch(const double G[2][2], double phi)
{
    const double c = std::cos(phi), s = std::sin(phi);
    const double x = G[0][0] * c + G[0][1] * s, y = G[1][0] * c + G[1][1] * s;
    return std::sqrt(x * x + y * y);
}

int Tri::CheckAfterStep()
{
    if (m_MaterialType != 5 || !m_pOwner) return 1;
    const int mode = Dimension();
    // A triangle whose patch shape was never set (no stiffness pass yet) has nothing to update.
    if ((mode != 1 && mode != 5) || m_NodeIDs.size() != 3 || m_Kappa == kUnset) return 1;
    Patch* patch = FindPatch();
    if (!patch) return 1;
    GetArea();
    const double v = patch->GetCellSize(m_numCells, std::fabs(m_Area));
    // The configuration after the solve in its own local frame; the frame of the start of the
    // step stays in m_LocalX, m_LocalY and m_Transform.
    thread_local std::vector<double> afterX, afterY;
    thread_local matrixT<double> afterT;
    SetLocalCoords(afterX, afterY, afterT);
    double F[2][2];
    GetDeformationGradient(F, m_LocalX, m_LocalY, afterX, afterY);
    double U[2][2];
    GetShapeMatrix(U, m_Alpha, m_Kappa, v);
    m_PreviousKappa = m_Kappa;
    m_PreviousAlpha = m_Alpha;
    double G[2][2];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) G[i][j] = F[i][0] * U[0][j] + F[i][1] * U[1][j];
    const double g00 = G[0][0], g01 = G[0][1], g10 = G[1][0], g11 = G[1][1];
    const double theta = 0.5 * std::atan2(2.0 * (g10 * g11 + g00 * g01), g00 * g00 - g01 * g01 + g10 * g10 - g11 * g11);
    const double c = std::cos(theta), s = std::sin(theta);
    const double alpha = std::atan2(c * g10 + s * g11, c * g00 + s * g01) * 57.29577951307855;
    const double ratio = GetStretch(G, theta) / GetStretch(G, theta + 1.570796326795);
    const double dt = m_pOwner->GetTimeStep();
    const double rounding = patch->GetSelfRoundRate(m_PreviousKappa, m_Kappa, v, dt, m_Thickness);
    double count = m_numCells;
    const double mitosis = patch->GetMitosisRate(m_Kappa, dt, count);
    double kappa = rounding + ratio + mitosis;
    if (kappa < 0.0) kappa = -kappa;
    if (kappa > 5.0) kappa = 5.0;
    if (!std::isfinite(kappa) || !std::isfinite(alpha)) {
        // A collapsed triangle or patch: the shape of the start of the step stands.
        Log(korvo::Format("ERROR Tri %d: the patch shape update is not finite; Kappa and Alpha are kept\n", m_ID));
        return 1;
    }
    m_numCells = count;
    m_Kappa = kappa;
    m_Alpha = alpha;
    return 1;
}
