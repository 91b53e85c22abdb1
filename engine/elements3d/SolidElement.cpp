/*
 * Common machinery of the solid elements: the record, the Gauss rule, the Jacobian and strain
 * matrix B, and the stiffness, body, elastic and Maxwell forces. A derived class provides shape
 * functions, derivatives, control counts and integration points. An integration loads the node
 * coordinates into m_X, evaluates each point, which leaves B and m_DetJ in members, and adds the
 * point's share before the next one overwrites them. D, B and the work vectors are shared by the
 * operations, so each operation must fill D itself before it integrates. The Maxwell stiffness
 * formed with the step's stiffness is used again by SetMaxwellForce.
 */
#include "engine/elements3d/SolidElement.h"

#include <cmath>

#include "engine/elements/Isoparametric.h"
#include "engine/elements/IsotropicMatrix.h"
#include "engine/elements/SMaterial.h"
#include "engine/io/ModelFileInput.h"
#include "engine/elements/MaxwellForceRecord.h"
#include "engine/io/NumberOut.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/Format.h"

namespace {

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

constexpr int kXYZ = 5;   // the only dimension mode the solids integrate in
constexpr int kStrains = 6;

double Det3(const double J[3][3])
{
    // Expansion along the first row; the sign tells whether the node order keeps or mirrors the
    // orientation of the natural axes.
    return J[0][0] * (J[1][1] * J[2][2] - J[1][2] * J[2][1]) - J[0][1] * (J[1][0] * J[2][2] - J[1][2] * J[2][0]) +
           J[0][2] * (J[1][0] * J[2][1] - J[1][1] * J[2][0]);
}

}  // namespace

SolidElement::SolidElement(int elementType, int controlType, int nodeCount, const char* typeName)
    : m_TypeName(typeName), m_NodeCount(nodeCount)
{
    m_ElementType = elementType;
    m_ControlType = controlType;
}

bool SolidElement::IsXYZ() const { return m_pOwner && m_pOwner->m_Dimension == kXYZ; }

// --- Record ---

bool SolidElement::Read(ModelFileInput& in, int id, std::string& token)
{
    m_ID = id;
    const std::string what = std::string(" of ") + m_TypeName + " " + std::to_string(id);
    if (!in.ReadWord(m_MaterialName, ("the material name" + what).c_str())) return false;
    if (!in.ReadWord(m_ControlName, ("the control name" + what).c_str())) return false;
    m_MaterialType = MaterialTypeFromName(m_MaterialName);
    if (!IsXYZ()) {
        // Without the XYZ mode the record's node ids would be read as the next records: the
        // model cannot be loaded as it stands.
        in.Fail(korvo::Format("%s %d needs a model of Dimension XYZ (three coordinates per node)", m_TypeName, id));
        return false;
    }
    // Ids are appended, so the element's node list has to be empty when the read begins.
    for (int k = 0; k < m_NodeCount; ++k) {
        unsigned n = 0;
        if (!in.ReadUInt(n, ("a node id" + what).c_str())) return false;
        m_NodeIDs.push_back(static_cast<int>(n));
    }
    if (!in.ReadDouble(m_GrowthRate, ("the growth rate" + what).c_str())) return false;
    // One word is read ahead. If it is neither InitialVolume nor the start of a Maxwell record, it
    // belongs to whatever follows and goes back to the caller in token.
    in.NextWord(token);
    if (token == "InitialVolume") {
        if (!in.ReadDouble(m_InitialVolume, ("the InitialVolume" + what).c_str())) return false;
        in.NextWord(token);
    }
    // The stored history must have one number per node and degree of freedom, for example 6 * 3 =
    // 18 for a wedge.
    if (!maxwellrecord::Read(in, token, m_MaxwellForce, m_ID, static_cast<int>(m_NodeIDs.size()) * DofsPerNode())) return false;
    return !in.Failed();
}

void SolidElement::Write(std::ostream& out)
{
    out << static_cast<unsigned>(m_ID) << '\t' << m_TypeName << '\t' << m_MaterialName << '\t' << m_ControlName
        << '\t';
    for (int n : m_NodeIDs) out << static_cast<unsigned>(n) << '\t';
    // Growth rate and initial volume follow the node ids in the order in which Read takes them.
    PutExactDouble(out, m_GrowthRate);
    out << "\n\t\tInitialVolume\t";
    PutExactDouble(out, m_InitialVolume);
    maxwellrecord::Write(out, m_MaxwellForce);
    out << '\n';
}

// --- Gauss rule, Jacobian and B ---

void SolidElement::SetGaussConstants(unsigned n)
{
    // A negative count from a control arrives here as a huge unsigned number and is refused as
    // well; the cast in the message shows it as the negative number again.
    if (n < 1 || n > 5) {
        Log(korvo::Format("error %s::SetGaussConstants not defined for gauss points:%d", m_TypeName,
                          static_cast<int>(n)));
        return;
    }
    // The rule is filled once and then kept, which lets every operation call this without doubling
    // the points. A count changed later does not replace it.
    if (!m_GaussPointCoords.empty() || !m_GaussWeights.empty()) return;
    AppendGaussRule(n, m_GaussPointCoords, m_GaussWeights);
}

int SolidElement::UsablePoints() const
{
    int gauss = 0, dl = 0;
    if (!ControlCounts(gauss, dl)) return 0;
    const int held = static_cast<int>(std::min(m_GaussPointCoords.size(), m_GaussWeights.size()));
    // A count above the rule held (an invalid count leaves the rule empty) must not read past it.
    if (gauss <= 0) return 0;
    // With a rule of 2 held and 3 asked for, 2 is returned.
    return gauss < held ? gauss : held;
}

void SolidElement::GetIntegrationPoints(std::vector<Point>& points) const
{
    points.clear();
    // The count is per direction or whatever the derived class makes of it: the wedge turns it
    // into that many points along t.
    RulePoints(UsablePoints(), points);
}

// Copies the nodes' initial or current positions into m_X, by coordinate and then by node. On
// false some entries may already be overwritten, so nothing may be evaluated from m_X after a
// failure.
bool SolidElement::LoadCoordinates(bool initial)
{
    if (!m_pOwner || static_cast<int>(m_NodeIDs.size()) != m_NodeCount) return false;
    for (auto& x : m_X) x.resize(static_cast<std::size_t>(m_NodeCount));
    for (std::size_t k = 0; k < m_NodeIDs.size(); ++k) {
        const Node* node = m_pOwner->FindNode(m_NodeIDs[k]);
        if (!node) return false;
        const double* p = initial ? node->m_Initial : node->m_Current;
        for (int c = 0; c < 3; ++c) m_X[c][k] = p[c];
    }
    return true;
}

double SolidElement::JacobianFromLists(double r, double s, double t, const std::vector<double>& xs,
                                       const std::vector<double>& ys, const std::vector<double>& zs) const
{
    // Works on local lists only, so a volume can be computed without disturbing the B, m_DetJ and
    // derivatives of a running integration. A list that is too short ends the sum early instead of
    // being read past its end.
    std::vector<double> Nr, Ns, Nt;
    GetShapeDerivatives(r, s, t, Nr, Ns, Nt);
    const std::vector<double>* lists[3] = {&xs, &ys, &zs};
    double J[3][3] = {};
    const std::vector<double>* d[3] = {&Nr, &Ns, &Nt};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            for (std::size_t k = 0; k < d[a]->size() && k < lists[b]->size(); ++k) J[a][b] += (*d[a])[k] * (*lists[b])[k];
    return Det3(J);
}

// Needs m_X filled by LoadCoordinates. Always sets m_DetJ; B is computed only on request, because
// the body force needs no more than the determinant.
void SolidElement::Evaluate(double r, double s, double t, bool fillB)
{
    GetShapeDerivatives(r, s, t, m_Nr, m_Ns, m_Nt);
    const std::size_t n = static_cast<std::size_t>(m_NodeCount);
    // J[a][b]: derivative of coordinate b along natural direction a.
    double J[3][3] = {};
    const std::vector<double>* d[3] = {&m_Nr, &m_Ns, &m_Nt};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            double sum = 0.0;
            for (std::size_t k = 0; k < n; ++k) sum += (*d[a])[k] * m_X[b][k];
            J[a][b] = sum;
        }
    m_DetJ = Det3(J);
    if (!fillB) return;
    // Cramer's rule: dN_k/dx_b = sum over a of C[a][b] dN_k/dr_a / det J, C the cofactors of J.
    double C[3][3];
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            // The cyclic indices already contain the cofactor's sign. For a = 0, b = 1 they give
            // J[1][2] J[2][0] - J[1][0] J[2][2], so no separate factor -1 is needed.
            const int a1 = (a + 1) % 3, a2 = (a + 2) % 3, b1 = (b + 1) % 3, b2 = (b + 2) % 3;
            C[a][b] = J[a1][b1] * J[a2][b2] - J[a1][b2] * J[a2][b1];
        }
    // Storage is renewed only when the size differs, since this runs for every point of every
    // integration.
    if (m_BMatrix.Rows() != kStrains || m_BMatrix.Cols() != 3 * n) m_BMatrix.assign(kStrains, 3 * n, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
        // The derivatives of this node's shape function along x, y and z. An element with no
        // volume has m_DetJ = 0 and gives entries that are not finite; the stiffness goes through
        // AssembleChecked for such cases.
        double g[3];
        for (int b = 0; b < 3; ++b)
            g[b] = (C[0][b] * m_Nr[k] + C[1][b] * m_Ns[k] + C[2][b] * m_Nt[k]) / m_DetJ;
        const std::size_t c = 3 * k;
        // B is reused from the previous point, so the node's three columns are cleared before the
        // nine entries are set.
        for (std::size_t row = 0; row < kStrains; ++row)
            for (std::size_t p = 0; p < 3; ++p) m_BMatrix[row][c + p] = 0.0;
        // Rows are the strains xx, yy, zz, xy, yz, xz. A shear row holds both derivatives, so it
        // gives the full shear angle and not half of it; D has to use the same order and
        // convention.
        m_BMatrix[0][c] = g[0];
        m_BMatrix[1][c + 1] = g[1];
        m_BMatrix[2][c + 2] = g[2];
        m_BMatrix[3][c] = g[1];
        m_BMatrix[3][c + 1] = g[0];
        m_BMatrix[4][c + 1] = g[2];
        m_BMatrix[4][c + 2] = g[1];
        m_BMatrix[5][c] = g[2];
        m_BMatrix[5][c + 2] = g[0];
    }
}

void SolidElement::SetB(double r, double s, double t)
{
    // If a node is missing, B and m_DetJ keep their earlier values; the same holds for the two
    // functions below.
    if (LoadCoordinates(false)) Evaluate(r, s, t, true);
}

void SolidElement::SetBOriginal(double r, double s, double t)
{
    // Derivatives are taken in the initial shape, and m_DetJ becomes the initial one too. Call
    // SetB afterwards if the current determinant is wanted.
    if (LoadCoordinates(true)) Evaluate(r, s, t, true);
}

void SolidElement::SetDetJ(double r, double s, double t)
{
    // Leaves B as it was.
    if (LoadCoordinates(false)) Evaluate(r, s, t, false);
}

// --- Shared pieces of the integrations ---

void SolidElement::ReportMissingControl(const char* operation) const
{
    Log(korvo::Format("error %s %d (%s): element control \"%s\" is missing or is not an EC%s\n", m_TypeName, m_ID,
                      operation, m_ControlName.c_str(), m_TypeName));
}

// Gives the first of a node's three consecutive equations, or -1 if the node is absent or has no
// index. Index 2 gives 6, so its equations are 6, 7 and 8.
int SolidElement::Equation(std::size_t k) const
{
    if (!m_pOwner || k >= m_NodeIDs.size()) return -1;
    const Node* node = m_pOwner->FindNode(m_NodeIDs[k]);
    if (!node || node->GetNodeIndex() == Node::kUnsetIndex || node->GetNodeIndex() < 0) return -1;
    return node->GetNodeIndex() * 3;
}

int SolidElement::SizeMatrices()
{
    const int d = DofsPerNode();
    const int size = static_cast<int>(m_NodeIDs.size()) * d;
    // Number of strain components: 6 for three degrees of freedom, 3 for two.
    const int strains = d > 0 ? 3 * d - 3 : 0;
    ResizeMatrix(m_BMatrix, strains, size);
    ResizeMatrix(m_DMatrix, strains, strains);
    for (Matrix* M : {&m_ElasticStiffness, &m_ViscousStiffness, &m_MaxwellStiffness}) ResizeMatrix(*M, size, size);
    return size;
}

// Adds scale * B^T D B to K in two passes. The product D B is formed first, so the second pass
// needs only B and that product. B and D must both belong to the point and material in hand, and K
// must have at least 3 entries per node each way.
void SolidElement::AddPointMatrix(Matrix& K, double scale)
{
    const std::size_t n = 3 * static_cast<std::size_t>(m_NodeCount);
    if (m_DB.Rows() != kStrains || m_DB.Cols() != n) m_DB.assign(kStrains, n, 0.0);
    for (std::size_t i = 0; i < kStrains; ++i) {
        double* db = m_DB.RowData(i);
        for (std::size_t c = 0; c < n; ++c) db[c] = 0.0;
        for (std::size_t j = 0; j < kStrains; ++j) {
            const double dij = m_DMatrix[i][j];
            // An isotropic D is mostly zeros between shear and normal strains; skipping them saves
            // whole rows of work.
            if (dij == 0.0) continue;
            const double* b = m_BMatrix.RowData(j);
            for (std::size_t c = 0; c < n; ++c) db[c] += dij * b[c];
        }
    }
    for (std::size_t j = 0; j < kStrains; ++j) {
        const double* b = m_BMatrix.RowData(j);
        const double* db = m_DB.RowData(j);
        for (std::size_t r = 0; r < n; ++r) {
            const double br = b[r] * scale;
            // Each normal strain row of B touches only every third column, so most of its passes
            // end here.
            if (br == 0.0) continue;
            double* k = K.RowData(r);
            for (std::size_t c = 0; c < n; ++c) k[c] += br * db[c];
        }
    }
}

bool SolidElement::Integrate(Matrix& K)
{
    // Cleared before the checks, so a failed integration leaves zeros and not the matrix of an
    // earlier step.
    K.Zero();
    const std::size_t n = 3 * static_cast<std::size_t>(m_NodeCount);
    if (K.Rows() < n || K.Cols() < n || !LoadCoordinates(false)) return false;
    GetIntegrationPoints(m_Points);
    for (const Point& p : m_Points) {
        Evaluate(p.r, p.s, p.t, true);
        // Evaluate must come first: it sets both the B that is multiplied here and the
        // determinant. The absolute value keeps the stiffness positive for a mirrored node order.
        AddPointMatrix(K, std::fabs(m_DetJ) * p.w);
    }
    return true;
}

void SolidElement::AssembleChecked(const Matrix& K)
{
    // Not assembled: zeros keep the announced count; the model's list makes the driver refuse the step.
    AssembleFiniteOrZeros(*this, m_TypeName, K, m_Zero, m_InvalidStiffness);
}

// --- Step operations ---

int SolidElement::GetNumTriplets()
{
    const int n = static_cast<int>(m_NodeIDs.size());
    const int d = DofsPerNode();
    // One full block is announced for each modulus or viscosity that is not zero, by the same
    // tests SetGaussStiffness uses to assemble. A wedge with elasticity and viscosity announces 6
    // * 6 * 3 * 3 * 2 = 648. A new stiffness part has to be added in both places.
    const int k = (GetViscosity() != 0.0) + (GetMaxwellModulus() != 0.0) + (GetElasticModulus() != 0.0);
    return n * n * d * d * k;
}

void SolidElement::SetStiffness() { SetGaussStiffness(); }

void SolidElement::SetGaussStiffness()
{
    m_InvalidStiffness = false;
    if (!m_pOwner) return;
    int gauss = 0, dl = 0;
    const bool control = ControlCounts(gauss, dl);
    // The work goes on without a control: there are then no integration points, and the zero
    // matrices assembled still fill the announced count.
    if (!control) ReportMissingControl("SetStiffness");
    SizeMatrices();
    if (control) SetGaussConstants(static_cast<unsigned>(gauss));
    const int mode = m_pOwner->m_Dimension;
    const double nu = GetPoissonRatio();

    // Integrates with the D that the caller has just filled and assembles in any case, also after
    // an error, so that the number of triplets stays as announced.
    auto branch = [&](Matrix& K, double factor) {
        K.Zero();
        if (mode == kXYZ) {
            if (!Integrate(K))
                Log(korvo::Format("error %s %d needs its %d nodes in the model\n", m_TypeName, m_ID, m_NodeCount));
        } else {
            Log(korvo::Format("error %s::SetStiffness not defined current Dimension", m_TypeName));
        }
        if (factor != 1.0) K.Scale(factor);
        AssembleChecked(K);
    };

    const double E = GetElasticModulus();
    if (E != 0.0) {
        IsotropicElasticMatrix(m_DMatrix, mode, E, nu, -1, m_ElementType);
        branch(m_ElasticStiffness, 1.0);
    }
    const double Em = GetMaxwellModulus();
    if (Em != 0.0) {
        IsotropicElasticMatrix(m_DMatrix, mode, Em, nu, -1, m_ElementType);
        // The result stays in its member after assembly, because SetMaxwellForce multiplies it by
        // the step's displacements.
        branch(m_MaxwellStiffness, 1.0);
    }
    const double eta = GetViscosity();
    if (eta != 0.0) {
        IsotropicViscousMatrix(m_DMatrix, mode, eta, nu, -1, m_ElementType);
        // Viscous stress follows the strain rate. Dividing by the step length lets this matrix act
        // on displacements like the other two, so the step must not be zero.
        branch(m_ViscousStiffness, 1.0 / m_pOwner->m_CurrentStep);
    }
}

void SolidElement::SetBodyForce(const std::vector<double>& force)
{
    if (!m_pOwner) return;
    int gauss = 0, dl = 0;
    if (!ControlCounts(gauss, dl)) {
        ReportMissingControl("SetBodyForce");
        return;
    }
    // The body force integrates with the element's rule, the control's GaussPoints one: only
    // the Gauss stiffness puts it in place, and an hourglass-controlled Brick (no DLGauss)
    // would otherwise integrate over no point at all and get no load.
    SetGaussConstants(static_cast<unsigned>(gauss));
    if (!IsXYZ()) {
        Log(korvo::Format("error %s::SetBodyForce not defined current Dimension", m_TypeName));
        return;
    }
    if (force.size() < 3 || !LoadCoordinates(false)) return;
    std::vector<double>& loads = m_pOwner->m_BodyForces;
    GetIntegrationPoints(m_Points);
    for (const Point& p : m_Points) {
        // Each node takes its shape function's part of the force over the current volume. For a
        // wedge with a single point at t = 0 all six values are about 1/6, so every node gets a
        // sixth of force times volume.
        GetShapeFunctions(p.r, p.s, p.t, m_N);
        Evaluate(p.r, p.s, p.t, false);
        const double scale = std::fabs(m_DetJ) * p.w;
        for (std::size_t k = 0; k < m_NodeIDs.size(); ++k) {
            const int e = Equation(k);
            // Nodes without an equation, or with one past the end of the load vector, are passed
            // over.
            if (e < 0 || static_cast<std::size_t>(e + 2) >= loads.size()) continue;
            for (int c = 0; c < 3; ++c) loads[static_cast<std::size_t>(e + c)] += m_N[k] * force[static_cast<std::size_t>(c)] * scale;
        }
    }
}

// Computes nodal forces from the total displacements and not from the last step. At each point the
// strain comes from the current-shape B, the stress from D, and the forces from the transposed
// initial-shape B, weighted with the current determinant.
void SolidElement::SetElasticForce()
{
    if (!m_pOwner) return;
    const double E = GetElasticModulus();
    if (E == 0.0) return;
    SizeMatrices();
    IsotropicElasticMatrix(m_DMatrix, m_pOwner->m_Dimension, E, GetPoissonRatio(), -1, m_ElementType);
    if (!IsXYZ()) {
        Log(korvo::Format("error %s::SetElasticForce not defined current Dimension", m_TypeName));
        return;
    }
    SetElementTotalDisp(m_U);
    const std::size_t n = 3 * static_cast<std::size_t>(m_NodeCount);
    // A displacement vector of another length does not fit B, and the element then adds no force.
    if (m_U.size() != n) return;
    int gauss = 0, dl = 0;
    if (!ControlCounts(gauss, dl)) {
        ReportMissingControl("SetElasticForce");
        return;
    }
    // The stiffness sets up the rule; a hourglass-controlled Brick has not, so set it here.
    SetGaussConstants(static_cast<unsigned>(gauss));
    GetIntegrationPoints(m_Points);
    m_F.assign(n, 0.0);
    m_B0.assign(kStrains * n, 0.0);   // B0 of the point, row by row
    for (const Point& p : m_Points) {
        // Both calls write to m_BMatrix, so the initial B is copied out before SetB replaces it.
        // The order matters as well: the scale below needs the determinant SetB leaves.
        SetBOriginal(p.r, p.s, p.t);
        for (std::size_t r = 0; r < kStrains; ++r)
            for (std::size_t c = 0; c < n; ++c) m_B0[r * n + c] = m_BMatrix[r][c];
        SetB(p.r, p.s, p.t);   // leaves the current DetJ
        double strain[kStrains] = {}, stress[kStrains] = {};
        for (std::size_t r = 0; r < kStrains; ++r)
            for (std::size_t c = 0; c < n; ++c) strain[r] += m_BMatrix[r][c] * m_U[c];
        for (std::size_t r = 0; r < kStrains; ++r)
            for (std::size_t c = 0; c < kStrains; ++c) stress[r] += m_DMatrix[r][c] * strain[c];
        const double scale = std::fabs(m_DetJ) * p.w;
        for (std::size_t c = 0; c < n; ++c)
            for (std::size_t r = 0; r < kStrains; ++r) m_F[c] += m_B0[r * n + c] * stress[r] * scale;
    }
    AddFiniteElasticForces(*this, m_TypeName, m_F);
}

void SolidElement::SetMaxwellForce()
{
    if (!m_pOwner) return;
    const int d = DofsPerNode();
    const std::size_t size = m_NodeIDs.size() * static_cast<std::size_t>(d);
    // A history read from the model file is kept; otherwise it starts at zero. This comes before
    // the returns below, so the vector exists even for a material without a Maxwell part.
    if (m_MaxwellForce.empty()) m_MaxwellForce.assign(size, 0.0);
    const double Em = GetMaxwellModulus();
    const double etaM = GetMaxwellViscosity();
    if (Em == 0.0 || etaM == 0.0) return;
    // The relaxed fraction in one step: shear modulus times step length over viscosity. With Em =
    // 3, Poisson ratio 0.5, step 0.1 and viscosity 2 the shear modulus is 1 and a = 0.05.
    const double a = Em / (2.0 * (1.0 + GetPoissonRatio())) * m_pOwner->m_CurrentStep / etaM;
    if (!IsXYZ() || m_MaxwellForce.size() != size) return;
    const std::vector<double>& steps = m_pOwner->m_StepDisplacements;
    m_U.assign(size, 0.0);
    for (std::size_t k = 0; k < m_NodeIDs.size(); ++k) {
        const int e = Equation(k);
        for (int p = 0; p < 3; ++p) {
            const auto at = static_cast<std::size_t>(e + p);
            // Testing e is necessary in addition to the bound: with e = -1 and p = 1 the index
            // would be 0 and pick up another node's displacement.
            if (e >= 0 && at < steps.size()) m_U[3 * k + static_cast<std::size_t>(p)] = steps[at];
        }
    }
    // A stiffness that was not formed this step (the hourglass-controlled Brick) adds nothing:
    // the history only relaxes.
    const bool formed = m_MaxwellStiffness.Rows() == size && m_MaxwellStiffness.Cols() == size;
    for (std::size_t r = 0; r < size; ++r) {
        double g = 0.0;
        if (formed)
            for (std::size_t c = 0; c < size; ++c) g += m_MaxwellStiffness[r][c] * m_U[c];
        // Adds the step's elastic increment and takes off the relaxed part of the old force. With
        // a = 0.05, a force of 10 and an increment of 1 become 10 + 1 - 0.5 = 10.5.
        m_MaxwellForce[r] += g - a * m_MaxwellForce[r];
    }
    // The whole accumulated force goes to the global vector, not just this step's change.
    AddVectorToGlobal(m_MaxwellForce, m_pOwner->m_MaxwellForces);
}
