/*
 * Carries a two-node bond through a step: it adds stiffness blocks to the global triplets and
 * forces to the model's global vectors, and after the step it may change its state at random under
 * load. SetStiffness has to run before SetMaxwellForce, which multiplies the step's displacements
 * by the matrix left there. GetNumTriplets has to announce the same blocks that SetStiffness adds,
 * so both go by the same moduli and by IsShort. A change of state acts on the mechanics only
 * through the material name it swaps.
 */
#include "engine/elements/InterfaceTruss.h"

#include <cmath>

#include "engine/boundary/ConditionTypes.h"
#include "engine/boundary/BCFace3D.h"
#include "engine/boundary/BCNode.h"
#include "engine/elements/ECInterface.h"
#include "engine/elements/NLElastic.h"
#include "engine/elements/SMaterial.h"
#include "engine/elements/Truss.h"
#include "engine/io/ModelFileInput.h"
#include "engine/elements/MaxwellForceRecord.h"
#include "engine/io/NumberOut.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/DimensionCode.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "platform/Format.h"

namespace {

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

int Components(const CMekonData* model)
{
    return model ? ComponentsOfDimension(model->m_Dimension) : 0;
}

std::size_t DofIndex(const Node& node, int d, int p)
{
    // Global vectors hold the d components of a node side by side: for node index 4 and d = 3 the
    // y component (p = 1) is at 4 * 3 + 1 = 13.
    return static_cast<std::size_t>(node.GetNodeIndex()) * static_cast<std::size_t>(d) + static_cast<std::size_t>(p);
}

// Probability of a change at the time t since birth under the load x: 0 up to 1 / (s c),
// 1 from 1 / (a c) on, linear in between; c = e^(k x).
double ChangeProbability(double t, double rateEnd, double rateStart, double loadFactor, double x)
{
    // With rateStart 0.5, rateEnd 0.1 and x = 0, c is 1 and the ramp runs from t = 2 to t = 10, so
    // t = 4 gives 0.25. A positive loadFactor * x raises c and brings both ends forward: at c = 2
    // they are 1 and 5.
    const double c = std::pow(2.718281828, loadFactor * x);
    // A rate of 0 moves its end of the ramp to infinity, and the result is then 0 at any finite t.
    const double start = 1.0 / (rateStart * c);
    const double end = 1.0 / (rateEnd * c);
    // If both ends coincide, one of these two tests returns, so the division below does not meet a
    // width of 0.
    if (t <= start) return 0.0;
    if (t >= end) return 1.0;
    return (t - start) / (end - start);
}

}  // namespace

InterfaceTruss::InterfaceTruss()
{
    m_ElementType = kTypeCode;
    m_ControlType = 13;
}

int InterfaceTruss::StateFromName(const std::string& word)
{
    if (word == "BondInterface") return kBond;
    if (word == "TetherInterface") return kTether;
    if (word == "FreeInterface") return kFree;
    // An unknown word does not fail the record. The bond gets kInvalid, a state that UpdateState
    // leaves alone, and is written as "InvalidInterface", which reads back as kInvalid.
    return kInvalid;
}

const char* InterfaceTruss::StateName() const
{
    switch (m_State) {
    case kBond: return "BondInterface";
    case kTether: return "TetherInterface";
    case kFree: return "FreeInterface";
    default: return "InvalidInterface";
    }
}

// --- Record ---

bool InterfaceTruss::Read(ModelFileInput& in, int id, std::string& token)
{
    m_ID = id;
    if (!in.ReadWord(m_MaterialName, "the material name of an interface truss")) return false;
    m_MaterialType = MaterialTypeFromName(m_MaterialName);
    if (!in.ReadWord(m_ControlName, "the control name of an interface truss")) return false;
    int first = 0, second = 0;
    if (!in.ReadInt(first, "the first node id of an interface truss")) return false;
    if (!in.ReadInt(second, "the second node id of an interface truss")) return false;
    if (!in.ReadDouble(m_CrossSection, "the cross-section of an interface truss")) return false;
    if (!in.ReadDouble(m_GrowthRate, "the growth rate of an interface truss")) return false;
    m_NodeIDs = {first, second};
    std::string state;
    if (!in.ReadWord(state, "the state of an interface truss")) return false;
    m_State = StateFromName(state);

    m_Birth = -1.0;
    // From here on `token` holds the word read ahead. A keyword that is absent leaves it untouched
    // for the next test, so the optional parts are recognised in this order only.
    in.NextWord(token);
    if (token == "Birth") {
        in.ReadDouble(m_Birth, "the Birth time");
        in.NextWord(token);
    }
    if (token == "ShrinkStep") {
        in.ReadInt(m_ShrinkStep, "the ShrinkStep count");
        in.NextWord(token);
    }
    if (token == "ResidStress") {
        const int dimension = m_pOwner ? m_pOwner->m_Dimension : -1;
        // The values have to be consumed although they are not kept, or the next keyword would not
        // be found. Dimension code 5 takes six numbers; without an owner, or with another code,
        // none are expected.
        const int n = dimension == 0 ? 1 : dimension == 1 ? 3 : dimension == 5 ? 6 : 0;
        double ignored = 0.0;
        for (int i = 0; i < n; ++i) in.ReadDouble(ignored, "a ResidStress value");
        in.NextWord(token);
    }
    // One force per component for each of the two nodes, the size that SetMaxwellForce works with.
    if (!maxwellrecord::Read(in, token, m_MaxwellForce, m_ID, 2 * Components(m_pOwner))) return false;
    // The reads of the optional values are not checked one by one; a failure in them comes out
    // here.
    return !in.Failed();
}

void InterfaceTruss::Write(std::ostream& out)
{
    out << m_ID << '\t' << ElementTypeName(m_ElementType) << '\t';
    out << m_MaterialName << '\t' << m_ControlName << '\t' << GetNodeID(0) << '\t'
        << GetNodeID(1) << '\t';
    PutExactDouble(out, m_CrossSection);
    out << '\t';
    PutExactDouble(out, m_GrowthRate);
    // Birth is written even when it is -1, and ShrinkStep only when positive, in the order in
    // which Read tests for them.
    out << '\t' << StateName() << "\tBirth\t";
    PutExactDouble(out, m_Birth);
    if (m_ShrinkStep > 0) out << "\tShrinkStep " << m_ShrinkStep;
    maxwellrecord::Write(out, m_MaxwellForce);
    out << '\n';
}

// --- Step operations ---

bool InterfaceTruss::IsShort() const
{
    if (m_NodeIDs.size() < 2) return false;
    const double ratio = GetLength(m_NodeIDs[0], m_NodeIDs[1]) / GetInitialLength(m_NodeIDs[0], m_NodeIDs[1]);
    // The guard needs a stiffness of its own and a length at or below its fraction of the initial
    // one: with a fraction of 0.25 and an initial length of 4 it acts from length 1 down.
    return GetMinLengthStiffness() != 0.0 && GetMinLengthFraction() >= ratio;
}

int InterfaceTruss::GetNumTriplets()
{
    if (m_NodeIDs.size() < 2) return 0;
    const int d = DofsPerNode();
    // Each condition that holds counts as one block, and a block counts all its entries, zeros
    // included. With d = 3 a block is 6 x 6, so an elastic and a viscous modulus together announce
    // 72 triplets.
    const int g = (GetElasticModulus() != 0.0) + (GetViscosity() != 0.0) + (GetMaxwellModulus() != 0.0) + IsShort();
    return (2 * d) * (2 * d) * g;
}

void InterfaceTruss::SetStiffness()
{
    if (!m_pOwner || m_NodeIDs.size() < 2) return;
    const int a = m_NodeIDs[0], b = m_NodeIDs[1];
    const double L = GetLength(a, b);
    const double L0 = GetInitialLength(a, b);
    const std::size_t size = static_cast<std::size_t>(2 * DofsPerNode());
    // All four are cleared, also those whose modulus is 0, so that nothing of an earlier step or
    // material stays in them. SetMaxwellForce relies on the size given here.
    for (Matrix* m : {&m_ElasticMatrix, &m_ViscousMatrix, &m_MaxwellMatrix, &m_MinLengthMatrix})
        m->assign(size, std::vector<double>(size, 0.0));

    const double E = GetElasticModulus();
    if (E != 0.0) {
        // The axial stiffness refers to the initial length, while L is the current one: E = 100, a
        // cross-section of 2 and L0 = 4 give 50.
        Truss::AddAxialStiffness(*this, m_ElasticMatrix, L, E * m_CrossSection / L0);
        AddToGlobalTriplets(m_ElasticMatrix);
    }
    const double G = GetMaxwellModulus();
    if (G != 0.0) {
        Truss::AddAxialStiffness(*this, m_MaxwellMatrix, L, G * m_CrossSection / L0);
        AddToGlobalTriplets(m_MaxwellMatrix);
    }
    const double viscosity = GetViscosity();
    if (viscosity != 0.0) {
        // A viscous force follows the rate of stretch, that is the step's displacement over the
        // step's duration, hence the division by the step: viscosity 100, cross-section 2, L0 = 4
        // and a step of 0.5 give 100.
        Truss::AddAxialStiffness(*this, m_ViscousMatrix, L, viscosity * m_CrossSection / L0 / m_pOwner->m_CurrentStep);
        AddToGlobalTriplets(m_ViscousMatrix);
    }
    std::vector<double>& tonusForces = m_pOwner->m_TonusForces;
    const double tonus = GetTonus();
    if (tonus != 0.0) Truss::AddForceAlongLine(*m_pOwner, tonusForces, tonus * m_CrossSection, a, b);

    const bool isShort = IsShort();
    if (isShort) {
        // The flag limits the message to one per bond object; the stiffening itself is applied in
        // each step in which the bond is short.
        if (m_ReportStiff) {
            Log("InterfaceTruss" + korvo::Format(" %d", m_ID) + " below min length Making Stiff\n");
            m_ReportStiff = false;
        }
        Truss::AddAxialStiffness(*this, m_MinLengthMatrix, L, m_CrossSection * GetMinLengthStiffness() / L0);
        AddToGlobalTriplets(m_MinLengthMatrix);
    }
    // The factor L0 / L makes this force grow as the bond shortens: at half the initial length it
    // is doubled. It is left out while the guard stiffens the bond.
    const double lengthTonus = GetLengthTonus();
    if (lengthTonus != 0.0 && !isShort)
        Truss::AddForceAlongLine(*m_pOwner, tonusForces, lengthTonus * m_CrossSection * L0 / L, a, b);
}

void InterfaceTruss::SetElasticForce()
{
    if (!m_pOwner || m_NodeIDs.size() < 2) return;
    // The elastic modulus alone: the min-length guard of a bond stiffens only its step's matrix,
    // so a short bond is slowed, not pushed back (a truss's guard acts in its force as well).
    const double E = GetElasticModulus();
    // This return also comes before the curve of a type 4 material is asked.
    if (E == 0.0) return;
    const Node* na = m_pOwner->FindNode(m_NodeIDs[0]);
    const Node* nb = m_pOwner->FindNode(m_NodeIDs[1]);
    if (!na || !nb) return;
    const int d = Components(m_pOwner);
    const double L = GetLength(m_NodeIDs[0], m_NodeIDs[1]);
    const double L0 = GetInitialLength(m_NodeIDs[0], m_NodeIDs[1]);
    const double strain = (L - L0) / L0;
    // F is negative in tension. With E = 100, L0 = 4, L = 5 and a cross-section of 2 the strain is
    // 0.25 and F is -50; if the second node lies in the +x direction, the first node receives -50
    // and the second +50.
    double F = -E * strain * m_CrossSection;
    // The cast decides, not the type number alone: when the material object is no NLElastic, the
    // linear F above stands.
    if (m_MaterialType == 4)
        if (const auto* curve = dynamic_cast<const NLElastic*>(GetMaterial())) F = -curve->GetStress(strain) * m_CrossSection;
    std::vector<double>& forces = m_pOwner->m_ElasticForces;
    for (int p = 0; p < d; ++p) {
        const double weight = (nb->m_Current[p] - na->m_Current[p]) / L;
        const std::size_t ia = DofIndex(*na, d, p), ib = DofIndex(*nb, d, p);
        if (ia < forces.size()) forces[ia] += weight * F;
        if (ib < forces.size()) forces[ib] -= weight * F;
    }
}

// Each call relaxes the stored force once more and adds the step's increment, so it has to run
// once per step, after the step's displacements are known.
void InterfaceTruss::SetMaxwellForce()
{
    if (!m_pOwner || m_NodeIDs.size() < 2) return;
    const int d = Components(m_pOwner);
    const std::size_t size = static_cast<std::size_t>(2 * d);
    // Only an empty history starts from zero; forces read from the record are carried on.
    if (m_MaxwellForce.empty()) m_MaxwellForce.assign(size, 0.0);
    const double G = GetMaxwellModulus();
    const double eta = GetMaxwellViscosity();
    const Node* na = m_pOwner->FindNode(m_NodeIDs[0]);
    const Node* nb = m_pOwner->FindNode(m_NodeIDs[1]);
    // The test of the matrix size holds the update back until SetStiffness has built the matrix,
    // and the test of the force's size does so for a history that does not fit the model's
    // dimension.
    if (G == 0.0 || eta == 0.0 || !na || !nb || m_MaxwellMatrix.size() != size || m_MaxwellForce.size() != size) return;
    // Maps the bond's rows to global entries, first node before second: with d = 2 and node
    // indices 3 and 7 it holds 6, 7, 14, 15.
    std::vector<std::size_t> at(size);
    for (int p = 0; p < d; ++p) {
        at[static_cast<std::size_t>(p)] = DofIndex(*na, d, p);
        at[static_cast<std::size_t>(d + p)] = DofIndex(*nb, d, p);
    }
    const std::vector<double>& steps = m_pOwner->m_StepDisplacements;
    // The bond's branch relaxes by the first-order factor G dt / eta per step.
    const double decay = G * m_pOwner->m_CurrentStep / eta;
    std::vector<double>& forces = m_pOwner->m_MaxwellForces;
    for (std::size_t i = 0; i < size; ++i) {
        double f = 0.0;
        for (std::size_t j = 0; j < size; ++j) f += m_MaxwellMatrix[i][j] * (at[j] < steps.size() ? steps[at[j]] : 0.0);
        // With G = 10, a step of 0.1 and eta = 5 the decay is 0.2, so a stored force of 50 keeps
        // 40 and then gains f.
        m_MaxwellForce[i] = m_MaxwellForce[i] * (1.0 - decay) + f;
        if (at[i] < forces.size()) forces[at[i]] += m_MaxwellForce[i];
    }
}

void InterfaceTruss::UpdateGeometry() { ShrinkTowardsTarget(m_ShrinkStep, m_ReportShort); }

void InterfaceTruss::SetBodyForce(const std::vector<double>& force) { AddBarBodyForce(force, m_CrossSection); }

// --- Bond states ---

int InterfaceTruss::CheckAfterStep()
{
    if (!m_pOwner) return 0;
    const ControlParameters& run = m_pOwner->m_Controls;
    // Every step whose number is a multiple of the period (of either sign); a period of 0 checks
    // nothing.
    if (run.m_CheckBondsEvery != 0 &&
        std::fmod(static_cast<double>(run.m_ActiveStep), static_cast<double>(run.m_CheckBondsEvery)) == 0.0)
        UpdateState(GetInterfaceLoad());
    return 0;
}

double InterfaceTruss::GetInterfaceLoad() const
{
    if (!m_pOwner || m_NodeIDs.size() < 2) return 0.0;
    const int a = m_NodeIDs[0], b = m_NodeIDs[1];
    const int upper = GetNodeY(a) > GetNodeY(b) ? a : b;
    double load = 0.0;
    for (const auto& [name, condition] : m_pOwner->m_BoundaryConditions) {
        if (const auto* plate = ConditionAs<const BCFace3D>(condition.get())) {
            // The top plate's pull on the bond's upper node.
            if (plate->GetExtremeMode() == 1)
                load += plate->GetReactionForce(upper);
            continue;
        }
        const auto* node = ConditionAs<const BCNode>(condition.get());
        if (!node || node->m_NodeID != upper) continue;
        if (node->m_Axes[1].m_Kind == BCNode::kLoad) {
            load += node->m_Axes[1].m_Value;
        } else {
            // An axis of another kind gives its force through the multiplier found under the
            // condition's name, with the sign turned: a multiplier of -3 adds 3 to the load. A
            // name without a multiplier adds nothing.
            const int index = m_pOwner->m_pOutputVariables->FindVariableIndex(1, name);
            const std::vector<double>& multipliers = m_pOwner->m_Multipliers;
            if (index >= 0 && static_cast<std::size_t>(index) < multipliers.size())
                load -= multipliers[static_cast<std::size_t>(index)];
        }
    }
    return load;
}

void InterfaceTruss::UpdateState(double x)
{
    if (!m_pOwner) return;
    const auto* control = dynamic_cast<const ECInterface*>(GetControl());
    // A bond of unknown birth gets age 0, which lies before the start of a ramp with positive
    // rates, so it keeps its state. The marker -1.0 is assigned, not computed, so the exact
    // comparison holds.
    const double t = m_Birth == -1.0 ? 0.0 : m_pOwner->m_Controls.m_ActiveTime - m_Birth;
    // Without an ECInterface control these stay 0, and no draw from 0 to 1 is below 0, so nothing
    // changes.
    double pTether = 0.0, pFree = 0.0, pTetherFree = 0.0;
    if (control) {
        pTether = ChangeProbability(t, control->m_BondToTetherRateEnd, control->m_BondToTetherRateStart,
                                    control->m_BondToTetherLoadFactor, x);
        pFree = ChangeProbability(t, control->m_BondToFreeRateEnd, control->m_BondToFreeRateStart,
                                  control->m_BondToFreeLoadFactor, x);
        pTetherFree = ChangeProbability(t, control->m_TetherToFreeRateEnd, control->m_TetherToFreeRateStart,
                                        control->m_TetherToFreeLoadFactor, x);
    }
    EngineUtil util;
    // All three are drawn before the load and the state are looked at, so a check takes the same
    // number of draws whatever its outcome.
    const double r1 = util.RandomUniform(0.0, 1.0);
    const double r2 = util.RandomUniform(0.0, 1.0);
    const double r3 = util.RandomUniform(0.0, 1.0);
    if (x <= 0.0) return;
    // Breaking free is tested first and wins when both draws succeed. With pFree = 0.3 and pTether
    // = 0.5 a bond breaks free with 0.3, becomes a tether with 0.7 * 0.5 = 0.35 and stays as it is
    // with 0.35.
    if (m_State == kBond) {
        if (r2 < pFree)
            ChangeState(kFree, "TRFree");
        else if (r1 < pTether)
            ChangeState(kTether, "TRTether");
    } else if (m_State == kTether) {
        // A tether does not turn back into a bond, and a free interface has no branch here, so
        // that state is final.
        if (r3 < pTetherFree) ChangeState(kFree, "TRFree");
    }
}

void InterfaceTruss::ChangeState(int state, const char* material)
{
    // Without the material the bond would have no stiffness at all from the next step on:
    // it keeps its state and material, and the missing material is named.
    if (!m_pOwner->m_Materials.count(material)) {
        MessageLog::Instance()->Write(korvo::Format(
            "ERROR: InterfaceTruss %d cannot change to the state of material \"%s\": the model has no material of "
            "that name; it keeps its material \"%s\"\n",
            m_ID, material, m_MaterialName.c_str()));
        return;
    }
    // State and material name change together, so that a written record holds a matching pair.
    // m_Birth stays, so the age of a new tether still counts from the birth of the bond.
    m_State = state;
    m_MaterialName = material;
}
