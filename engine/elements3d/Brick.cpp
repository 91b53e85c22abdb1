/*
 * Computes the volume, faces, volume constraint and stiffness of an eight-node hexahedral element
 * in XYZ mode. The element's ECBrick control selects either the Gauss formulation, for which the
 * rule points and shape functions are given here, or a stabilized matrix made of a mean-gradient
 * part and hourglass terms. The stabilized path is a chain in which each step needs the results
 * before it: corner signs and coordinates, centre Jacobian, cofactors, mean gradient, hourglass
 * shapes, gradient expansion, strain products. GetVolume serves both that path and UpdateGeometry,
 * which differentiates it by unit node shifts to build the constraint.
 */
#include "engine/elements3d/Brick.h"

#include <cmath>

#include "engine/boundary/BCFunction.h"
#include "engine/elements/ECBrick.h"
#include "engine/elements/IsotropicMatrix.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "platform/Format.h"

namespace {

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

// Natural positions of the nodes of the Gauss formulation, the volume and the faces.
constexpr double kR[8] = {-1, +1, +1, -1, -1, +1, +1, -1};
constexpr double kS[8] = {+1, +1, +1, +1, -1, -1, -1, -1};
constexpr double kT[8] = {+1, +1, -1, -1, +1, +1, -1, -1};

// 1/sqrt(3), the two-point Gauss abscissa; both weights of that rule are 1, so GetVolume sums
// without weights.
constexpr double kVolumePoint = 0.5773502692;

}  // namespace

Brick::Brick() : SolidElement(kTypeCode, 4, 8, "Brick") {}

// Null when the element has no control or one of another type, so callers test the result before
// using it.
const ECBrick* Brick::BrickControl() const { return dynamic_cast<const ECBrick*>(GetControl()); }

// On false both outputs keep the values the caller gave them.
bool Brick::ControlCounts(int& gaussPoints, int& dlGauss) const
{
    const ECBrick* control = BrickControl();
    if (!control) return false;
    gaussPoints = control->m_GaussPoints;
    dlGauss = control->m_DLGauss;
    return true;
}

bool Brick::UsesStabilizedStiffness() const
{
    const ECBrick* control = BrickControl();
    return control && control->m_AlternativeStiffness > 0.0;
}

// Appends points^3 entries to out without clearing it. The first coordinate follows the middle
// loop and the second the outer one, so the third varies fastest. Coordinate and weight tables
// must hold at least `points` values.
void Brick::RulePoints(int points, std::vector<Point>& out) const
{
    const auto& p = m_GaussPointCoords;
    const auto& w = m_GaussWeights;
    for (int i = 0; i < points; ++i)
        for (int j = 0; j < points; ++j)
            for (int k = 0; k < points; ++k) {
                const auto I = static_cast<std::size_t>(i), J = static_cast<std::size_t>(j),
                           K = static_cast<std::size_t>(k);
                out.push_back({p[J], p[I], p[K], w[J] * w[I] * w[K]});
            }
}

// Trilinear functions: each is 1 at its own node and 0 at the other seven, and together they sum
// to 1. At the centre all eight are 1/8.
void Brick::GetShapeFunctions(double r, double s, double t, std::vector<double>& N) const
{
    N.clear();
    for (int n = 0; n < 8; ++n) N.push_back((1.0 + r * kR[n]) * (1.0 + s * kS[n]) * (1.0 + t * kT[n]) / 8.0);
}

void Brick::GetShapeDerivatives(double r, double s, double t, std::vector<double>& Nr, std::vector<double>& Ns,
                                std::vector<double>& Nt) const
{
    // Each derivative replaces the factor of its own direction by that factor's slope, the node's
    // sign, so the eight values of one direction sum to 0 and a rigid shift gives no gradient.
    Nr.clear();
    Ns.clear();
    Nt.clear();
    for (int n = 0; n < 8; ++n) {
        Nr.push_back(kR[n] * (1.0 + s * kS[n]) * (1.0 + t * kT[n]) / 8.0);
        Ns.push_back(kS[n] * (1.0 + r * kR[n]) * (1.0 + t * kT[n]) / 8.0);
        Nt.push_back(kT[n] * (1.0 + r * kR[n]) * (1.0 + s * kS[n]) / 8.0);
    }
}

// The determinant of a trilinear brick is at most quadratic in each natural coordinate, so two
// points per direction integrate it exactly. The absolute value is taken of the sum, not of each
// point, which makes the result independent of the numbering's orientation.
double Brick::GetVolume(const std::vector<double>& xs, const std::vector<double>& ys,
                        const std::vector<double>& zs) const
{
    if (!IsXYZ()) return 0.0;
    double v = 0.0;
    for (double r : {kVolumePoint, -kVolumePoint})
        for (double s : {kVolumePoint, -kVolumePoint})
            for (double t : {kVolumePoint, -kVolumePoint}) v += JacobianFromLists(r, s, t, xs, ys, zs);
    return std::fabs(v);
}

// The volume is linear in a single coordinate while the orientation stays the same, so a shift of
// a whole unit gives the exact derivative as a difference. For a unit cube, moving a corner
// outward by 1 in x gives 1.25, a derivative of 1/4. The list is changed in place and shifted back
// before returning.
double Brick::GetVolumeShiftedX(std::vector<double>& xs, const std::vector<double>& ys,
                                const std::vector<double>& zs, std::size_t k) const
{
    xs[k] += 1.0;
    const double v = GetVolume(xs, ys, zs);
    xs[k] -= 1.0;
    return v;
}

double Brick::GetVolumeShiftedY(const std::vector<double>& xs, std::vector<double>& ys,
                                const std::vector<double>& zs, std::size_t k) const
{
    ys[k] += 1.0;
    const double v = GetVolume(xs, ys, zs);
    ys[k] -= 1.0;
    return v;
}

double Brick::GetVolumeShiftedZ(const std::vector<double>& xs, const std::vector<double>& ys,
                                std::vector<double>& zs, std::size_t k) const
{
    zs[k] += 1.0;
    const double v = GetVolume(xs, ys, zs);
    zs[k] -= 1.0;
    return v;
}

void Brick::WriteFaces(std::ostream& out)
{
    if (!IsXYZ() || m_NodeIDs.size() != 8) return;
    // One-based node positions, hence the p - 1 below. Every output row starts with the count of
    // its corners.
    static const int kFaces[6][4] = {{1, 2, 3, 4}, {5, 8, 7, 6}, {8, 4, 1, 5}, {5, 1, 2, 6}, {6, 2, 3, 7}, {7, 3, 4, 8}};
    for (const auto& face : kFaces) {
        out << "4";
        for (int p : face) out << '\t' << static_cast<unsigned>(m_NodeIDs[static_cast<std::size_t>(p - 1)]);
        out << '\n';
    }
}

void Brick::UpdateGeometry()
{
    if (!m_pOwner || !HasVolumeConstraint()) return;
    std::vector<double> xs, ys, zs;
    GetNodeXYZLists(xs, ys, zs);
    m_Volume = GetVolume(xs, ys, zs);
    // An initial volume of 0 means not set yet: the first update takes the current volume as the
    // reference, and later updates keep it.
    if (m_InitialVolume == 0.0) m_InitialVolume = m_Volume;
    CreateVolumeConstraint(m_Volume, m_InitialVolume);
}

// Builds the linearised condition on the volume: the coefficients are the volume's derivatives by
// the node coordinates, the value is the volume change wanted. V must be the volume at the current
// coordinates, because the coefficients are differences against it.
void Brick::CreateVolumeConstraint(double V, double V0)
{
    m_VolumeConstraintName = "Volume" + std::to_string(m_ID);
    BCFunction* f = RegisterConstraint(m_VolumeConstraintName, true);
    // As an element's area condition: a name the model's own condition holds is none of the
    // brick's to remove after the step.
    if (!f && m_pOwner) {
        const auto it = m_pOwner->m_BoundaryConditions.find(m_VolumeConstraintName);
        const auto* own = it != m_pOwner->m_BoundaryConditions.end() ? dynamic_cast<const BCFunction*>(it->second.get())
                                                                     : nullptr;
        if (!own || !own->m_ElementConstraint || own->m_ElementID != m_ID) m_VolumeConstraintName.clear();
    }
    if (!IsXYZ() || m_NodeIDs.size() != 8) {
        Log("error Element::CreateVolumeConstraint not defined for current dimension");
        return;
    }
    if (!f) return;
    std::vector<double> xs, ys, zs;
    GetNodeXYZLists(xs, ys, zs);
    for (std::size_t n = 0; n < m_NodeIDs.size(); ++n) {
        f->m_NodeIDs.push_back(m_NodeIDs[n]);
        f->m_CoeffX.push_back(GetVolumeShiftedX(xs, ys, zs, n) - V);
        f->m_CoeffY.push_back(GetVolumeShiftedY(xs, ys, zs, n) - V);
        f->m_CoeffZ.push_back(GetVolumeShiftedZ(xs, ys, zs, n) - V);
    }
    const double VC = GetVolumeConstraint();
    // The constraint setting divides the missing volume: V0 = 10, V = 8 and a setting of 4 give
    // 0.5. A setting of 0 or less gives 0, so the volume is held as it is.
    f->m_Value = VC > 0.0 ? (V0 - V) / VC : 0.0;
}

// --- Stiffness ---

int Brick::GetNumTriplets()
{
    // Has to make the same choice as SetStiffness, since the count announced here must match the
    // entries assembled there. The stabilized form adds one full matrix: 8 x 8 x 3 x 3 = 576
    // entries.
    if (!UsesStabilizedStiffness()) return SolidElement::GetNumTriplets();
    const int n = static_cast<int>(m_NodeIDs.size());
    const int d = DofsPerNode();
    return n * n * d * d;
}

void Brick::SetStiffness()
{
    if (UsesStabilizedStiffness()) SetStabilizedStiffness();
    else SetGaussStiffness();
}

void Brick::SetStabilizedStiffness()
{
    // Cleared at each assembly, so a refusal in an earlier step does not stick.
    m_InvalidStiffness = false;
    if (!m_pOwner) return;
    // Nothing of this formulation feeds the Maxwell-branch history after the solve.
    m_MaxwellStiffness.clear();
    const std::size_t size = m_NodeIDs.size() * static_cast<std::size_t>(DofsPerNode());
    Matrix zeros;
    if (!IsXYZ() || m_NodeIDs.size() != 8) {
        // The reader refuses a Brick outside the XYZ mode; the announced entries go in as zeros.
        Log("error Brick::SetStiffness not defined current Dimension");
        zeros.assign(size, size, 0.0);
        AddToGlobalTriplets(zeros);
        return;
    }
    // Built from viscosity and Poisson ratio, so D relates stress to strain rate; the division by
    // the step size further down turns the rate into a displacement increment.
    Dense D(6, 6, 0.0);
    IsotropicViscousMatrixDense(D, m_pOwner->m_Dimension, GetViscosity(), GetPoissonRatio(), -1, m_ElementType);
    Dense S, X, H, J8, C, b, Gamma;
    GetCornerSigns(S);
    GetNodeCoordinates(X);
    GetHourglassVectors(H);
    GetCentreJacobian(J8, S, X);
    GetCofactors(C, J8);
    std::vector<double> xs, ys, zs;
    GetNodeXYZLists(xs, ys, zs);
    const double V = GetVolume(xs, ys, zs);
    // The gradients divide the cofactors by the volume with the sign of the element's
    // orientation: a brick numbered the other way round (the Gauss table's order is this
    // table's mirror image) has cofactors of the other sign, and dividing them by the unsigned
    // volume turns the mean gradients round, so the hourglass vectors no longer leave linear
    // fields alone and a rigid rotation would load the element. The matrix is scaled by the
    // unsigned volume below.
    const double centreDeterminant = J8(0, 0) * C(0, 0) + J8(0, 1) * C(0, 1) + J8(0, 2) * C(0, 2);
    const double orientedV = centreDeterminant < 0.0 ? -V : V;
    GetMeanGradient(b, C, S, orientedV);
    GetHourglassShapeVectors(Gamma, H, X, b);
    Dense Axi, Aeta, Azeta, Axieta, Aetazeta, Axizeta;
    GetGradientExpansion(Axi, Aeta, Azeta, Axieta, Aetazeta, Axizeta, H, C, Gamma, orientedV, X);
    Dense K(24, 24, 0.0);
    SetUniformStrainStiffness(K, D, b);
    AddHourglassStiffness(K, D, Axi, Aeta, Azeta, Axieta, Aetazeta, Axizeta);
    // The strain products are averages over the element, so the volume turns them into integrals.
    K *= V;
    K *= 1.0 / m_pOwner->m_CurrentStep;
    // A zero volume or step size divides to infinity or NaN, and one such entry would spoil the
    // whole system, so every entry is tested before assembly.
    bool finite = true;
    for (std::size_t r = 0; r < 24 && finite; ++r)
        for (std::size_t c = 0; c < 24; ++c)
            if (!std::isfinite(K(r, c))) {
                finite = false;
                break;
            }
    if (finite) {
        AddMatrixToGlobalTriplets(K);
        return;
    }
    // Not assembled: zeros keep the announced count; the model's list makes the driver refuse the step.
    Log(korvo::Format("ERROR Brick %d has invalid stiffness Matrix (an entry is not finite: a collapsed "
                      "shape, a zero step size or an unusable material); the step cannot be solved\n",
                      m_ID));
    m_pOwner->RefuseElementMatrix(m_ID);
    m_InvalidStiffness = true;
    zeros.assign(24, 24, 0.0);
    AddToGlobalTriplets(zeros);
}

// Rows are the natural directions xi, eta, zeta. This frame differs from kR, kS, kT: xi equals r,
// but eta is -t and zeta is -s. The tables must not be mixed within one formulation.
void Brick::GetCornerSigns(Dense& S) const
{
    static const double kSigns[3][8] = {{-1, +1, +1, -1, -1, +1, +1, -1},
                                        {-1, -1, +1, +1, -1, -1, +1, +1},
                                        {-1, -1, -1, -1, +1, +1, +1, +1}};
    S.Resize(3, 8);
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t n = 0; n < 8; ++n) S(i, n) = kSigns[i][n];
}

void Brick::GetNodeCoordinates(Dense& X) const
{
    X.Resize(3, 8);
    for (std::size_t n = 0; n < 8; ++n) {
        const int id = GetNodeID(static_cast<int>(n));
        X(0, n) = GetNodeX(id);
        X(1, n) = GetNodeY(id);
        X(2, n) = GetNodeZ(id);
    }
}

// Rows are the corner products xi eta, xi zeta, eta zeta and xi eta zeta. They are orthogonal to a
// constant and to the three sign rows, and Mode and the index 3 in GetGradientExpansion rely on
// this row order.
void Brick::GetHourglassVectors(Dense& H) const
{
    static const double kH[4][8] = {{+1, -1, +1, -1, +1, -1, +1, -1},
                                    {+1, -1, -1, +1, -1, +1, +1, -1},
                                    {+1, +1, -1, -1, -1, -1, +1, +1},
                                    {-1, +1, -1, +1, +1, -1, +1, -1}};
    H.Resize(4, 8);
    for (std::size_t a = 0; a < 4; ++a)
        for (std::size_t n = 0; n < 8; ++n) H(a, n) = kH[a][n];
}

// Eight times the Jacobian at the centre, as the 1/8 of the shape derivatives is left out; row i
// is the natural direction, column j the coordinate. A unit cube gives 4 on the diagonal.
void Brick::GetCentreJacobian(Dense& J8, const Dense& S, const Dense& X) const
{
    J8.Resize(3, 3);
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) {
            double sum = 0.0;
            for (std::size_t n = 0; n < 8; ++n) sum += S(i, n) * X(j, n);
            J8(i, j) = sum;
        }
}

void Brick::GetCofactors(Dense& C, const Dense& J8) const
{
    C.Resize(3, 3);
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) {
            // Cyclic indices carry the alternating cofactor signs by themselves. J8 with 4 on the
            // diagonal gives C with 16 there.
            const std::size_t i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            C(i, j) = J8(i1, j1) * J8(i2, j2) - J8(i1, j2) * J8(i2, j1);
        }
}

void Brick::GetMeanGradient(Dense& b, const Dense& C, const Dense& S, double V) const
{
    b.Resize(3, 8);
    for (std::size_t j = 0; j < 3; ++j)
        for (std::size_t n = 0; n < 8; ++n) {
            double sum = 0.0;
            for (std::size_t i = 0; i < 3; ++i) sum += C(i, j) * S(i, n);
            // The 64 removes the factor 8 squared that the cofactors inherit from J8. For a unit
            // cube, 16 / (1 x 64) gives entries of +1/4 or -1/4.
            b(j, n) = sum / (V * 64.0);
        }
}

// Subtracts from each hourglass vector the part that the mean gradient already accounts for, so b
// has to be ready and carry the oriented volume. In a rectangular box the projections q are 0 and
// Gamma equals H.
void Brick::GetHourglassShapeVectors(Dense& Gamma, const Dense& H, const Dense& X, const Dense& b) const
{
    Gamma.Resize(4, 8);
    for (std::size_t a = 0; a < 4; ++a) {
        double q[3] = {0.0, 0.0, 0.0};
        for (std::size_t j = 0; j < 3; ++j)
            for (std::size_t m = 0; m < 8; ++m) q[j] += H(a, m) * X(j, m);
        for (std::size_t n = 0; n < 8; ++n) {
            double sum = 0.0;
            for (std::size_t j = 0; j < 3; ++j) sum += q[j] * b(j, n);
            Gamma(a, n) = H(a, n) - sum;
        }
    }
}

namespace {

// The hourglass mode of two different natural directions: (xi, eta) 0, (xi, zeta) 1, (eta, zeta) 2.
std::size_t Mode(std::size_t p, std::size_t i) { return p + i - 1; }

}  // namespace

// Splits the displacement gradient into the parts that vary with xi, eta, zeta and their pairwise
// products; the constant part is b. V is the oriented volume, as in GetMeanGradient, so that both
// parts share one sign.
void Brick::GetGradientExpansion(Dense& Axi, Dense& Aeta, Dense& Azeta, Dense& Axieta, Dense& Aetazeta,
                                 Dense& Axizeta, const Dense& H, const Dense& C, const Dense& Gamma, double V,
                                 const Dense& X) const
{
    // c_i = row i of C / (64 V); q_a the hourglass projections of the coordinates;
    // W[a][j] = q_a . c_j for the three two-direction modes.
    double c[3][3], q[4][3], W[3][3];
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t k = 0; k < 3; ++k) c[i][k] = C(i, k) / (64.0 * V);
    for (std::size_t a = 0; a < 4; ++a)
        for (std::size_t k = 0; k < 3; ++k) {
            double sum = 0.0;
            for (std::size_t m = 0; m < 8; ++m) sum += H(a, m) * X(k, m);
            q[a][k] = sum;
        }
    for (std::size_t a = 0; a < 3; ++a)
        for (std::size_t j = 0; j < 3; ++j) W[a][j] = q[a][0] * c[j][0] + q[a][1] * c[j][1] + q[a][2] * c[j][2];

    // A += f v (x) gamma_mode.
    auto addOuter = [&](Dense& A, const double* v, std::size_t mode, double f) {
        for (std::size_t k = 0; k < 3; ++k)
            for (std::size_t n = 0; n < 8; ++n) A(k, n) += f * v[k] * Gamma(mode, n);
    };
    Dense* linear[3] = {&Axi, &Aeta, &Azeta};
    for (std::size_t p = 0; p < 3; ++p) {
        Dense& A = *linear[p];
        A.Null(3, 8);
        // Mode holds only for two different directions; (0, 0) would wrap round below zero. For xi
        // this leaves the eta gradient with mode 0 and the zeta gradient with mode 1.
        for (std::size_t i = 0; i < 3; ++i)
            if (i != p) addOuter(A, c[i], Mode(p, i), 1.0);
    }
    // T(p, q) = sum over i != p of c_i (x) (sum over j != q of W[m(p, i)][j] gamma_m(q, j)).
    auto subtractT = [&](Dense& A, std::size_t p, std::size_t qd) {
        for (std::size_t i = 0; i < 3; ++i) {
            if (i == p) continue;
            for (std::size_t j = 0; j < 3; ++j) {
                if (j == qd) continue;
                addOuter(A, c[i], Mode(qd, j), -W[Mode(p, i)][j]);
            }
        }
    };
    // p and q are the two directions of the product, f the remaining one: differentiating xi eta
    // zeta by zeta leaves xi eta, hence mode 3 with c[f].
    struct Pair {
        Dense* A;
        std::size_t p, q, f;
    };
    const Pair pairs[3] = {{&Axieta, 0, 1, 2}, {&Aetazeta, 1, 2, 0}, {&Axizeta, 0, 2, 1}};
    for (const Pair& pair : pairs) {
        Dense& A = *pair.A;
        A.Null(3, 8);
        addOuter(A, c[pair.f], 3, 1.0);
        // T is not symmetric in its directions, so both orders are subtracted. The corrections
        // come from distortion: W is 0 for a box, and only the mode 3 term stays.
        subtractT(A, pair.p, pair.q);
        subtractT(A, pair.q, pair.p);
    }
}

// Adds w B^T D B to K, which must already be 24 x 24, with the degrees of freedom ordered node by
// node as x, y, z.
void Brick::AddStrainProduct(Dense& K, const Dense& D, const Dense& G, double w, bool deviatoric)
{
    // The 6 x 3 block of B(G) for each node: normal rows (deviatoric when asked), then the
    // shear rows xy, yz, zx.
    double B[8][6][3];
    for (std::size_t a = 0; a < 8; ++a) {
        const double g[3] = {G(0, a), G(1, a), G(2, a)};
        for (std::size_t k = 0; k < 3; ++k)
            for (std::size_t i = 0; i < 3; ++i) {
                const double normal = k == i ? g[i] : 0.0;
                // Taking a third of the trace from each normal row leaves no volume change: g =
                // (3, 0, 0) gives 2, -1, -1 for the x displacement. Hourglass modes thus add no
                // volumetric stiffness, which could lock a nearly incompressible brick.
                B[a][k][i] = deviatoric ? normal - g[i] / 3.0 : normal;
            }
        B[a][3][0] = g[1], B[a][3][1] = g[0], B[a][3][2] = 0.0;
        B[a][4][0] = 0.0, B[a][4][1] = g[2], B[a][4][2] = g[1];
        B[a][5][0] = g[2], B[a][5][1] = 0.0, B[a][5][2] = g[0];
    }
    // Only the normal block and the shear diagonal of D are read.
    double Dn[3][3], Ds[3];
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) Dn[i][j] = D(i, j);
        Ds[i] = D(3 + i, 3 + i);
    }
    for (std::size_t b = 0; b < 8; ++b) {
        // D B of one column node is formed once and reused for all eight row nodes.
        double DB[6][3];
        for (std::size_t j = 0; j < 3; ++j) {
            for (std::size_t k = 0; k < 3; ++k) DB[k][j] = Dn[k][0] * B[b][0][j] + Dn[k][1] * B[b][1][j] + Dn[k][2] * B[b][2][j];
            for (std::size_t s = 0; s < 3; ++s) DB[3 + s][j] = Ds[s] * B[b][3 + s][j];
        }
        for (std::size_t a = 0; a < 8; ++a)
            for (std::size_t i = 0; i < 3; ++i)
                for (std::size_t j = 0; j < 3; ++j) {
                    double sum = 0.0;
                    for (std::size_t r = 0; r < 6; ++r) sum += B[a][r][i] * DB[r][j];
                    K(3 * a + i, 3 * b + j) += w * sum;
                }
    }
}

// Starts K afresh, so it must run before the hourglass terms are added. It uses the full strain,
// which makes it the only part that resists a change of volume.
void Brick::SetUniformStrainStiffness(Dense& K, const Dense& D, const Dense& b) const
{
    K.Null(24, 24);
    AddStrainProduct(K, D, b, 1.0, false);
}

void Brick::AddLinearModeStiffness(Dense& K, const Dense& D, const Dense& G) const
{
    // 1/3 is the mean of xi squared over -1 to 1. Products between different modes average to 0
    // over the natural cube, so each mode can be added on its own.
    AddStrainProduct(K, D, G, 1.0 / 3.0, true);
}

void Brick::AddBilinearModeStiffness(Dense& K, const Dense& D, const Dense& G) const
{
    AddStrainProduct(K, D, G, 4.0 / 9.0, true);
}

// Adds to K, so the uniform part set before it is kept; the order of the six terms matters only
// for rounding.
void Brick::AddHourglassStiffness(Dense& K, const Dense& D, const Dense& Gxi, const Dense& Geta, const Dense& Gzeta,
                                  const Dense& Gxieta, const Dense& Getazeta, const Dense& Gxizeta) const
{
    AddLinearModeStiffness(K, D, Gxi);
    AddLinearModeStiffness(K, D, Geta);
    AddLinearModeStiffness(K, D, Gzeta);
    AddBilinearModeStiffness(K, D, Gxieta);
    AddBilinearModeStiffness(K, D, Getazeta);
    AddBilinearModeStiffness(K, D, Gxizeta);
}
