/*
 * Integrates a four-node plane element with a Gauss rule and adds its stiffness and forces to the
 * model. For a Gauss point, node coordinates are loaded into m_X and m_Y, Evaluate turns them into
 * m_DetJ and m_BMatrix, and the integration combines these with m_DMatrix. The three are shared
 * scratch members, so D has to be filled just before the integration that uses it. SetStiffness
 * builds the elastic, Maxwell and viscous matrices in turn; it also puts the Gauss rule in place
 * for SetElasticForce and leaves the Maxwell matrix that SetMaxwellForce multiplies, so it has to
 * run before both.
 */
#include "engine/elements/Quad.h"

#include <cmath>

#include "engine/elements/ECQuad.h"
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

constexpr int kXY = 1;   // the only dimension mode the element integrates in

// Rows are taken by value, so this relies on Matrix handing out row views that write through to
// its storage.
void ZeroMatrix(Element::Matrix& M)
{
    for (auto row : M)
        for (double& v : row) v = 0.0;
}

}  // namespace

Quad::Quad()
{
    m_ElementType = kTypeCode;
    m_ControlType = 2;
    SetColor(0, 255, 0);
}

// --- Record ---

bool Quad::Read(ModelFileInput& in, int id, std::string& token)
{
    m_ID = id;
    if (!in.ReadWord(m_MaterialName, "the material name of a Quad")) return false;
    if (!in.ReadWord(m_ControlName, "the control name of a Quad")) return false;
    m_MaterialType = MaterialTypeFromName(m_MaterialName);
    // Nodes, thickness and growth rate are in the record only in the XY mode, the same condition
    // under which Write puts them out.
    if (m_pOwner && m_pOwner->m_Dimension == kXY) {
        unsigned ids[4] = {};
        for (unsigned& n : ids)
            if (!in.ReadUInt(n, "a node id of a Quad")) return false;
        if (!in.ReadDouble(m_Thickness, "the thickness of a Quad")) return false;
        if (!in.ReadDouble(m_GrowthRate, "the growth rate of a Quad")) return false;
        // The ids are stored only after the thickness and growth rate were read, so a record that
        // fails earlier adds no nodes.
        for (unsigned n : ids) m_NodeIDs.push_back(static_cast<int>(n));
    }
    in.NextWord(token);
    // The expected length is one value per node and direction, 4 * 2 = 8 for a plane quad. Without
    // nodes it is 0, which turns the length check off.
    if (!maxwellrecord::Read(in, token, m_MaxwellForce, m_ID, static_cast<int>(m_NodeIDs.size()) * DofsPerNode())) return false;
    return !in.Failed();
}

void Quad::Write(std::ostream& out)
{
    out << static_cast<unsigned>(m_ID) << '\t' << ElementTypeName(m_ElementType) << '\t';
    out << m_MaterialName << '\t' << m_ControlName << '\t';
    if (!m_pOwner || m_pOwner->m_Dimension != kXY) {
        // No geometry outside the XY mode; the line still ends so the next record starts afresh.
        out << '\n';
        return;
    }
    for (int n : m_NodeIDs) out << static_cast<unsigned>(n) << '\t';
    // Thickness and growth rate are written by PutExactDouble, like the force history, so that
    // saving and loading does not shift the results.
    PutExactDouble(out, m_Thickness);
    out << '\t';
    PutExactDouble(out, m_GrowthRate);
    maxwellrecord::Write(out, m_MaxwellForce);
    out << '\n';
}

// --- Gauss rule, shape functions, Jacobian and B ---

void Quad::SetGaussConstants(unsigned n)
{
    // Callers cast a signed count, so a negative one arrives as a huge value and is caught here
    // too; the cast back to int prints it as it was given.
    if (n > 5) {
        Log(korvo::Format("error Quad::SetGaussConstants not defined for gauss points:%d", static_cast<int>(n)));
        return;
    }
    // The first rule stored stays: a later call with another count changes nothing, which is why
    // RulePoints compares the wanted count with the rule held.
    if (!m_GaussPointCoords.empty() || !m_GaussWeights.empty()) return;
    AppendGaussRule(n, m_GaussPointCoords, m_GaussWeights);
}

// Bilinear functions for the corners (-1,-1), (1,-1), (1,1), (-1,1) in that order. Each is 1 at
// its own corner and 0 at the other three; at the centre all four are 0.25.
void Quad::GetShapeFunctions(double xi, double eta, std::vector<double>& N) const
{
    N.clear();
    N.push_back((1.0 - xi) * (1.0 - eta) / 4.0);
    N.push_back((1.0 + xi) * (1.0 - eta) / 4.0);
    N.push_back((1.0 + xi) * (1.0 + eta) / 4.0);
    N.push_back((1.0 - xi) * (1.0 + eta) / 4.0);
}

void Quad::GetShapeDerivatives(double xi, double eta, std::vector<double>& Nxi, std::vector<double>& Neta) const
{
    Nxi.clear();
    Neta.clear();
    Nxi.insert(Nxi.end(), {(eta - 1.0) / 4.0, (1.0 - eta) / 4.0, (eta + 1.0) / 4.0, (-eta - 1.0) / 4.0});
    Neta.insert(Neta.end(), {(xi - 1.0) / 4.0, (-xi - 1.0) / 4.0, (xi + 1.0) / 4.0, (1.0 - xi) / 4.0});
}

// Fills m_X and m_Y from the initial or the current positions. Evaluate works on whatever was
// loaded last, so this has to succeed first; on false the two arrays may be partly overwritten.
bool Quad::LoadCoordinates(bool initial)
{
    if (!m_pOwner || m_NodeIDs.size() != 4) return false;
    for (std::size_t k = 0; k < 4; ++k) {
        const Node* node = m_pOwner->FindNode(m_NodeIDs[k]);
        if (!node) return false;
        const double* p = initial ? node->m_Initial : node->m_Current;
        m_X[k] = p[0];
        m_Y[k] = p[1];
    }
    return true;
}

// Computes the Jacobian of the loaded coordinates and, if asked, B. For an upright rectangle 2
// wide and 1 high xXi is 1 and yEta is 0.5, so DetJ is 0.5; times the reference square's area of 4
// this gives the area 2.
void Quad::Evaluate(double xi, double eta, bool fillB)
{
    m_Nxi[0] = (eta - 1.0) / 4.0;
    m_Nxi[1] = (1.0 - eta) / 4.0;
    m_Nxi[2] = (eta + 1.0) / 4.0;
    m_Nxi[3] = (-eta - 1.0) / 4.0;
    m_Neta[0] = (xi - 1.0) / 4.0;
    m_Neta[1] = (-xi - 1.0) / 4.0;
    m_Neta[2] = (xi + 1.0) / 4.0;
    m_Neta[3] = (1.0 - xi) / 4.0;
    double xXi = 0.0, yXi = 0.0, xEta = 0.0, yEta = 0.0;
    for (int k = 0; k < 4; ++k) {
        xXi += m_Nxi[k] * m_X[k];
        yXi += m_Nxi[k] * m_Y[k];
        xEta += m_Neta[k] * m_X[k];
        yEta += m_Neta[k] * m_Y[k];
    }
    m_DetJ = xXi * yEta - yXi * xEta;
    // Callers that need only the area measure stop here, which leaves B as it was.
    if (!fillB) return;
    if (m_BMatrix.size() < 3 || m_BMatrix[0].size() < 8) m_BMatrix.assign(3, std::vector<double>(8, 0.0));
    for (std::size_t k = 0; k < 4; ++k) {
        // DetJ keeps its sign here. With a clockwise node order the numerator changes sign as
        // well, so the derivatives still come out right; only the integration weight takes |J|.
        const double dx = (m_Nxi[k] * yEta - yXi * m_Neta[k]) / m_DetJ;
        const double dy = (xXi * m_Neta[k] - m_Nxi[k] * xEta) / m_DetJ;
        // Columns alternate x and y of each node; the rows are exx, eyy and the engineering shear
        // gxy, matching the order of D.
        m_BMatrix[0][2 * k] = dx;
        m_BMatrix[0][2 * k + 1] = 0.0;
        m_BMatrix[1][2 * k] = 0.0;
        m_BMatrix[1][2 * k + 1] = dy;
        m_BMatrix[2][2 * k] = dy;
        m_BMatrix[2][2 * k + 1] = dx;
    }
}

// When the coordinates cannot be loaded, B and DetJ silently keep their previous values.
void Quad::SetB(double xi, double eta)
{
    if (LoadCoordinates(false)) Evaluate(xi, eta, true);
}

void Quad::SetBOriginal(double xi, double eta)
{
    if (LoadCoordinates(true)) Evaluate(xi, eta, true);
}

void Quad::SetDetJ(double xi, double eta)
{
    if (LoadCoordinates(false)) Evaluate(xi, eta, false);
}

// --- Shared pieces of the integrations ---

ECQuad* Quad::QuadControl() const { return dynamic_cast<ECQuad*>(GetControl()); }

// Points per direction that can be used: the smaller of the control's count and the rule held, so
// 3 wanted with 2 held gives 2. Without a control it is 0, and the integration loops do not run.
int Quad::RulePoints(const ECQuad* control) const
{
    const int wanted = control ? control->m_GaussPoints : 0;
    const int held = static_cast<int>(m_GaussPointCoords.size() < m_GaussWeights.size() ? m_GaussPointCoords.size()
                                                                                         : m_GaussWeights.size());
    // A count above the rule held (an invalid count leaves the rule empty) must not read past it.
    if (wanted <= 0) return 0;
    return wanted < held ? wanted : held;
}

// Position of the node's first component in the global vectors: node index 5 with d = 2 gives 10,
// and y follows at 11. A missing or unnumbered node gives -1, which callers must test.
int Quad::Equation(std::size_t k, int d) const
{
    if (!m_pOwner || k >= m_NodeIDs.size()) return -1;
    const Node* node = m_pOwner->FindNode(m_NodeIDs[k]);
    if (!node || node->GetNodeIndex() == Node::kUnsetIndex || node->GetNodeIndex() < 0) return -1;
    return node->GetNodeIndex() * d;
}

int Quad::SizeMatrices(std::initializer_list<Matrix*> extra)
{
    const int d = DofsPerNode();
    const int size = static_cast<int>(m_NodeIDs.size()) * d;
    // 2 components per node give 3 strains, and 3 give 6.
    const int strains = 3 * d - 3;
    ResizeMatrix(m_BMatrix, strains, size);
    ResizeMatrix(m_DMatrix, strains, strains);
    for (Matrix* M : extra) ResizeMatrix(*M, size, size);
    return size;
}

// Adds scale * B^T D B to K. The sizes 3 and 8 are fixed, so it serves the plane form only, and
// m_DB is a member to spare an allocation at each point.
void Quad::AddPointMatrix(Matrix& K, double scale)
{
    // D B first (3 x 8), then B^T (D B).
    if (m_DB.size() != 3 || m_DB[0].size() != 8) m_DB.assign(3, std::vector<double>(8, 0.0));
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t c = 0; c < 8; ++c) {
            double s = 0.0;
            for (std::size_t j = 0; j < 3; ++j) s += m_DMatrix[i][j] * m_BMatrix[j][c];
            m_DB[i][c] = s;
        }
    for (std::size_t r = 0; r < 8; ++r)
        for (std::size_t c = 0; c < 8; ++c) {
            double s = 0.0;
            for (std::size_t j = 0; j < 3; ++j) s += m_BMatrix[j][r] * m_DB[j][c];
            K[r][c] += s * scale;
        }
}

// K is cleared before the checks, so a false return leaves zeros and no remains of an earlier
// step. With 0 points it returns true and K stays zero.
bool Quad::Integrate(Matrix& K, int points)
{
    ZeroMatrix(K);
    if (K.size() < 8 || !LoadCoordinates(false)) return false;
    for (int j = 0; j < points; ++j)
        for (int i = 0; i < points; ++i) {
            Evaluate(m_GaussPointCoords[static_cast<std::size_t>(i)], m_GaussPointCoords[static_cast<std::size_t>(j)], true);
            // The area measure is |J|: a node order that runs clockwise integrates the same area.
            const double w = m_GaussWeights[static_cast<std::size_t>(i)] * m_GaussWeights[static_cast<std::size_t>(j)];
            AddPointMatrix(K, std::fabs(m_DetJ) * m_Thickness * w);
        }
    return true;
}

void Quad::AssembleChecked(const Matrix& K)
{
    // Not assembled: zeros keep the announced count; the model's list makes the driver refuse the step.
    AssembleFiniteOrZeros(*this, "Quad", K, m_Zero, m_InvalidStiffness);
}

// --- Step operations ---

int Quad::GetNumTriplets()
{
    const int n = static_cast<int>(m_NodeIDs.size());
    const int d = DofsPerNode();
    // A NaN compares unequal to 0, so it counts here as it does in SetStiffness.
    const int k = (GetViscosity() != 0.0) + (GetMaxwellModulus() != 0.0) + (GetElasticModulus() != 0.0);
    // Must equal what SetStiffness appends: 8 * 8 = 64 entries per branch with a nonzero
    // parameter, so an elastic and viscous quad announces 128.
    return n * n * d * d * k;
}

void Quad::SetStiffness()
{
    // Cleared once per call, because the branches below share the flag.
    m_InvalidStiffness = false;
    if (!m_pOwner) return;
    const ECQuad* control = QuadControl();
    if (!control)
        Log(korvo::Format("error Quad %d: element control \"%s\" is missing or is not an ECQuad\n", m_ID,
                          m_ControlName.c_str()));
    SizeMatrices({&m_ElasticStiffness, &m_ViscousStiffness, &m_MaxwellStiffness});
    if (control) SetGaussConstants(static_cast<unsigned>(control->m_GaussPoints));
    const int points = RulePoints(control);
    const int mode = m_pOwner->m_Dimension;
    // Without a control the plane state is -1, which leaves D unfilled; that does no harm to the
    // sums, since the point count is then 0 and the matrices stay zero.
    const int planeState = control ? control->m_PlaneState : -1;
    const double nu = GetPoissonRatio();

    // One branch: D from the caller, the integral in the XY mode, then the append in every mode.
    auto branch = [&](Matrix& K, double factor) {
        // A branch that cannot be integrated still goes to AssembleChecked as zeros, so the number
        // of entries matches GetNumTriplets.
        ZeroMatrix(K);
        if (mode == kXY) {
            if (!Integrate(K, points) && !m_NodeIDs.empty())
                Log(korvo::Format("error Quad %d needs four nodes of the model\n", m_ID));
        } else {
            Log("error Quad::SetStiffness not defined current Dimension");
        }
        if (factor != 1.0)
            for (auto row : K)
                for (double& v : row) v *= factor;
        AssembleChecked(K);
    };

    const double E = GetElasticModulus();
    if (E != 0.0) {
        // The last argument is the element type; as it is not 1, the mode alone selects the plane
        // form.
        IsotropicElasticMatrix(m_DMatrix, mode, E, nu, planeState, 2);
        branch(m_ElasticStiffness, 1.0);
    }
    const double Em = GetMaxwellModulus();
    if (Em != 0.0) {
        IsotropicElasticMatrix(m_DMatrix, mode, Em, nu, planeState, 2);
        branch(m_MaxwellStiffness, 1.0);
    }
    const double eta = GetViscosity();
    if (eta != 0.0) {
        IsotropicViscousMatrix(m_DMatrix, mode, eta, nu, planeState, 2);
        // Dividing by the time step turns a matrix for velocities into one for displacements: a
        // step of 0.5 doubles it.
        branch(m_ViscousStiffness, 1.0 / m_pOwner->m_CurrentStep);
    }
}

// The viscous matrix without the 1 / step factor of SetStiffness, and without assembling it. It
// overwrites the shared D and B.
void Quad::GetViscousMatrix(Matrix& M)
{
    if (!m_pOwner) return;
    const ECQuad* control = QuadControl();
    SizeMatrices({&M});
    if (control) SetGaussConstants(static_cast<unsigned>(control->m_GaussPoints));
    const double nu = GetPoissonRatio();
    const double eta = GetViscosity();
    if (eta == 0.0) return;
    ZeroMatrix(M);
    IsotropicViscousMatrix(m_DMatrix, m_pOwner->m_Dimension, eta, nu, control ? control->m_PlaneState : -1, 2);
    if (m_pOwner->m_Dimension == kXY) Integrate(M, RulePoints(control));
}

// Spreads a force per volume over the nodes by the shape functions. On a 2 x 1 rectangle of
// thickness 0.1 a force of 10 in x totals 2, or 0.5 for each node.
void Quad::SetBodyForce(const std::vector<double>& force)
{
    if (!m_pOwner) return;
    const ECQuad* control = QuadControl();
    if (!control) {
        Log(korvo::Format("error Quad %d: element control \"%s\" is missing or is not an ECQuad\n", m_ID,
                          m_ControlName.c_str()));
        return;
    }
    // The body force uses the rule already in place; DLGauss only matters for its message.
    SetGaussConstants(static_cast<unsigned>(control->m_DLGauss));
    if (m_pOwner->m_Dimension != kXY) {
        Log("error Quad::SetBodyForce not defined current Dimension");
        return;
    }
    if (force.size() < 2 || !LoadCoordinates(false)) return;
    const int points = RulePoints(control);
    const int d = DofsPerNode();
    std::vector<double>& loads = m_pOwner->m_BodyForces;
    for (int j = 0; j < points; ++j)
        for (int i = 0; i < points; ++i) {
            const double xi = m_GaussPointCoords[static_cast<std::size_t>(i)];
            const double eta = m_GaussPointCoords[static_cast<std::size_t>(j)];
            Evaluate(xi, eta, false);
            const double w = m_GaussWeights[static_cast<std::size_t>(i)] * m_GaussWeights[static_cast<std::size_t>(j)];
            const double scale = std::fabs(m_DetJ) * m_Thickness * w;
            const double N[4] = {(1.0 - xi) * (1.0 - eta) / 4.0, (1.0 + xi) * (1.0 - eta) / 4.0,
                                 (1.0 + xi) * (1.0 + eta) / 4.0, (1.0 - xi) * (1.0 + eta) / 4.0};
            for (std::size_t k = 0; k < 4; ++k) {
                const int e = Equation(k, d);
                // Tests the y position, the higher of the two, so both components are added or
                // neither is.
                if (e < 0 || static_cast<std::size_t>(e + 1) >= loads.size()) continue;
                loads[static_cast<std::size_t>(e)] += N[k] * force[0] * scale;
                loads[static_cast<std::size_t>(e + 1)] += N[k] * force[1] * scale;
            }
        }
}

// Sums B0^T D B u over the Gauss points: the strain uses B of the current shape, while the stress
// is carried to the nodes by B0 of the initial shape. It sets up no Gauss rule of its own, so with
// none in place the forces are zero.
void Quad::SetElasticForce()
{
    if (!m_pOwner) return;
    const double E = GetElasticModulus();
    if (E == 0.0) return;
    const ECQuad* control = QuadControl();
    SizeMatrices({});
    IsotropicElasticMatrix(m_DMatrix, m_pOwner->m_Dimension, E, GetPoissonRatio(), control ? control->m_PlaneState : -1,
                           2);
    SetElementTotalDisp(m_U);
    if (m_pOwner->m_Dimension != kXY) {
        Log("error Quad::SetElasticForce not defined current Dimension");
        return;
    }
    if (m_U.size() != 8) return;
    const int points = RulePoints(control);
    m_F.assign(8, 0.0);
    m_B0T.assign(24, 0.0);   // B0 of the point, row by row (3 x 8)
    for (int j = 0; j < points; ++j)
        for (int i = 0; i < points; ++i) {
            const double xi = m_GaussPointCoords[static_cast<std::size_t>(i)];
            const double eta = m_GaussPointCoords[static_cast<std::size_t>(j)];
            // SetBOriginal and SetB write the same m_BMatrix and m_DetJ, so B0 has to be copied
            // out before SetB runs. In the reverse order the scale would use the initial area.
            SetBOriginal(xi, eta);
            for (std::size_t r = 0; r < 3; ++r)
                for (std::size_t c = 0; c < 8; ++c) m_B0T[r * 8 + c] = m_BMatrix[r][c];
            SetB(xi, eta);   // leaves the current DetJ
            double strain[3] = {0.0, 0.0, 0.0}, stress[3] = {0.0, 0.0, 0.0};
            for (std::size_t r = 0; r < 3; ++r)
                for (std::size_t c = 0; c < 8; ++c) strain[r] += m_BMatrix[r][c] * m_U[c];
            for (std::size_t r = 0; r < 3; ++r)
                for (std::size_t c = 0; c < 3; ++c) stress[r] += m_DMatrix[r][c] * strain[c];
            // The same measure as the stiffness: |J| t w, so that the forces of a small
            // displacement u are the stiffness times u and the next step's balance closes.
            const double w = m_GaussWeights[static_cast<std::size_t>(i)] * m_GaussWeights[static_cast<std::size_t>(j)];
            const double scale = std::fabs(m_DetJ) * m_Thickness * w;
            for (std::size_t c = 0; c < 8; ++c)
                for (std::size_t r = 0; r < 3; ++r) m_F[c] += m_B0T[r * 8 + c] * stress[r] * scale;
        }
    AddFiniteElasticForces(*this, "Quad", m_F);
}

// Advances the Maxwell branch by one step: the force gains the stiffness times the step's
// displacement and loses the fraction a of its old value. The history is kept in m_MaxwellForce
// between steps.
void Quad::SetMaxwellForce()
{
    if (!m_pOwner) return;
    const int d = DofsPerNode();
    const std::size_t size = m_NodeIDs.size() * static_cast<std::size_t>(d);
    // Only an empty history is started at zero, so one taken from the record carries on.
    if (m_MaxwellForce.empty()) m_MaxwellForce.assign(size, 0.0);
    const double Em = GetMaxwellModulus();
    const double etaM = GetMaxwellViscosity();
    if (Em == 0.0 || etaM == 0.0) return;
    const double nu = GetPoissonRatio();
    // Shear modulus times step over viscosity. Em = 3, nu = 0.5, a step of 0.1 and etaM = 2 give a
    // = 0.05, so with no movement a force of 10 drops to 9.5.
    const double a = Em / (2.0 * (1.0 + nu)) * m_pOwner->m_CurrentStep / etaM;
    if (m_pOwner->m_Dimension != kXY) return;
    // A stiffness not yet built, or a history of another length, ends the update before any
    // indexing.
    if (m_MaxwellStiffness.size() != size || m_MaxwellForce.size() != size) return;
    const std::vector<double>& steps = m_pOwner->m_StepDisplacements;
    m_U.assign(size, 0.0);
    for (std::size_t k = 0; k < m_NodeIDs.size(); ++k) {
        const int e = Equation(k, d);
        for (int p = 0; p < d; ++p) {
            const auto at = static_cast<std::size_t>(e + p);
            // Components without an equation keep a step displacement of 0.
            if (e >= 0 && at < steps.size()) m_U[k * static_cast<std::size_t>(d) + static_cast<std::size_t>(p)] = steps[at];
        }
    }
    for (std::size_t r = 0; r < size; ++r) {
        double g = 0.0;
        for (std::size_t c = 0; c < size; ++c) g += m_MaxwellStiffness[r][c] * m_U[c];
        // Row r reads only its own old force, so the update can be done in place.
        m_MaxwellForce[r] += g - a * m_MaxwellForce[r];
    }
    AddVectorToGlobal(m_MaxwellForce, m_pOwner->m_MaxwellForces);
}

void Quad::UpdateGeometry()
{
    if (!m_pOwner || !HasVolumeConstraint()) return;
    const double A = GetPolygonArea();
    m_Area = A;
    // An initial area of 0 means not yet set: the first area measured becomes the reference for
    // the constraint, and later calls keep it.
    if (m_InitialArea == 0.0) m_InitialArea = A;
    CreateVolumeConstraint(A, m_InitialArea, 0.0);
}
