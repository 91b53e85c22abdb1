// Growth of a Cell2D at the start of a step (area, growth rate, the step's area constraint,
// thickness, nucleus nodes) and its active loads (apical tension, stress fibres, contraction
// pulse, volume pressure, nucleus trusses).

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/Truss.h"
#include "engine/elements/TrussMaterial.h"
#include "engine/model/CMekonData.h"
#include "engine/model/FindById.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "platform/ExactCast.h"
#include "platform/Format.h"

namespace {

constexpr double kPi = 3.14159265359;   // the engine's literal, not the library's pi
const char* const kNucleusMaterial = "TRNucleus";
constexpr double kNucleusViscosity = 100.0;

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

const ECCell* CellControl(const Cell2D& cell) { return korvo::DownCast<const ECCell>(cell.GetControl()); }

// Element::GetPolygonArea term for term (signed shoelace area, 0 below 3 nodes, a missing
// node at the origin) with one node look-up per node instead of four: each node is looked up
// once, as the second corner of its segment, and the first is kept for the closing one. Where
// the nodes were found is kept as the cell's node hints (Cell2D::m_NodeHints).
double PolygonAreaOf(Cell2D& cell)
{
    const std::size_t n = cell.m_NodeIDs.size();
    cell.m_NodeHintCount = 0;
    if (n < 3) return 0.0;
    const int* ids = cell.m_NodeIDs.data();
    // Node i's address goes to hint slot i mod kHintSlots: past the slots, later nodes take
    // the places of earlier ones (any of the cell's nodes serves as a hint; a missing node's
    // null address is a hint that fetches nothing).
    std::uintptr_t* hints = cell.m_NodeHints;
    auto find = [&cell, hints](std::size_t i, int id) -> const Node* {
        const Node* node = cell.m_pOwner ? FindById(cell.m_pOwner->m_Nodes, id) : nullptr;
        hints[i % Cell2D::kHintSlots] = reinterpret_cast<std::uintptr_t>(node);
        return node;
    };
    auto x = [](const Node* p) { return p ? p->m_Current[0] : 0.0; };
    auto y = [](const Node* p) { return p ? p->m_Current[1] : 0.0; };
    const Node* first = find(0, ids[0]);
    const Node* a = first;
    double twice = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const Node* b = i + 1 == n ? first : find(i + 1, ids[i + 1]);
        twice += x(a) * y(b) - x(b) * y(a);
        a = b;
    }
    cell.m_NodeHintCount = static_cast<int>(n < std::size_t{Cell2D::kHintSlots} ? n : std::size_t{Cell2D::kHintSlots});
    return twice / 2.0;
}

}  // namespace

// --- Random growth draws ---

int Element::DrawRandomSteps() const
{
    const EngineUtil util;
    return static_cast<int>(
        std::floor(util.RandomUniform(GetRandomMinSteps(), GetRandomMaxSteps(), false) + 0.5));
}

double Element::DrawRandomGrowthRate(int kind) const
{
    const double g = EngineUtil().RandomGaussian(1.0, false) * GetRandomAmplitude();
    if (kind == 1) return std::fabs(g);    // a too small cell grows
    if (kind == 2) return -std::fabs(g);   // a too large cell shrinks
    return g;
}

// --- Start of a step ---

void Cell2D::AdvanceMitosisPhase()
{
    if (m_MitosisPhase == -1 || !m_pOwner) return;
    const ControlParameters& controls = m_pOwner->m_Controls;
    const MitosisRule& rule = controls.m_Mitosis[0];
    const int N = rule.m_Value6;        // steps of the pre-division and regrowth phases
    const double r = rule.m_Value7;     // their rate
    const int G = rule.m_GrowthValue;   // steps of the growth phase
    ++m_MitosisPhaseSteps;
    if (m_MitosisPhase == 0) {
        if (m_MitosisPhaseSteps >= N) {
            m_MitosisPhaseSteps = 0;
            m_MitosisPhase = 1;
        }
        m_GrowthRate = -r;   // the cell shrinks before dividing
    } else if (m_MitosisPhase == 2) {
        m_GrowthRate = r;
        if (m_MitosisPhaseSteps > N) {
            m_MitosisPhaseSteps = 0;
            if (rule.m_Growth) {
                m_MitosisPhase = 3;
                m_MitosisPhaseSteps = 1;
            } else {
                m_MitosisPhase = -1;
            }
            m_GrowthRate = 0.0;
        }
    }
    if (m_MitosisPhase == 3) {
        m_GrowthRate = (1.0 / G) / m_pOwner->GetTimeStep() * m_RegrowArea / m_InitialArea;
        if (m_MitosisPhaseSteps > G) {
            m_MitosisPhaseSteps = 0;
            m_GrowthRate = 0.0;
            m_MitosisPhase = -1;
            m_RegrowArea = 0.0;
        }
    }
}

void Cell2D::UpdateGeometry()
{
    SetNodesFromEdges();
    // The last step's condition normally left with DeleteConstraints; one still there goes now.
    // Nothing below but this step's own area condition changes the model's conditions, so the
    // place found here serves its insertion (ForgetConditionPlace at the end).
    if (m_pOwner && !m_VolumeConstraintName.empty()) DeleteConditionKeepingPlace(m_VolumeConstraintName);
    m_VolumeConstraintName.clear();

    m_Area = PolygonAreaOf(*this);
    if (m_InitialArea == 0.0) m_InitialArea = m_Area;
    if (!m_pOwner) return;
    const ControlParameters& controls = m_pOwner->m_Controls;
    // The control, found once for all the questions below: nothing in between changes the
    // model's controls or the cell's control name.
    const ElementControl* ownControl = GetControl();
    const auto* cellControl = korvo::DownCast<const ECCell>(ownControl);
    const bool volumeConstraint = HasVolumeConstraint(ownControl);

    if (controls.m_TargetAreasOn && !controls.m_TargetAreas.empty()) {
        // Indexed by the number of sides minus 3; beyond the list, its last entry. (An empty
        // list leaves the reference area alone.)
        const int length = static_cast<int>(controls.m_TargetAreas.size());
        int i = static_cast<int>(m_Edges.size()) - 3;
        if (i < 0 || i >= length) i = length - 1;
        // The area condition holds the signed area: a cell listed clockwise given a positive
        // target would be pushed through zero to turn inside out. The table's area takes the
        // sign of the cell's reference area, which the run gave the sign of its outline.
        const double target = controls.m_TargetAreas[static_cast<std::size_t>(i)];
        m_InitialArea = target * m_InitialArea < 0.0 ? -target : target;
    }

    if (cellControl && cellControl->m_Random) {
        if (m_RandomRateSteps <= 0) {
            m_RandomRateSteps = DrawRandomSteps();
            // Grown or shrunk by size: a cell listed clockwise has negative areas.
            const double size = std::fabs(m_Area), reference = std::fabs(m_InitialArea);
            const int kind = 1.1 * reference < size ? 2 : (size < 0.9 * reference ? 1 : -1);
            m_GrowthRate = DrawRandomGrowthRate(kind);
        }
        --m_RandomRateSteps;
    }

    AdvanceMitosisPhase();

    if (controls.m_AreaChange) {
        // The target area interpolated linearly in time between the table's whole times.
        const double t = controls.m_ActiveTime;
        const double t0 = std::floor(t), t1 = std::ceil(t);
        const std::map<double, std::map<int, double>>& table = m_pOwner->m_CMMArea;
        const double* a0 = nullptr;
        const double* a1 = nullptr;
        if (auto it = table.find(t0); it != table.end())
            if (auto c = it->second.find(m_ID); c != it->second.end()) a0 = &c->second;
        if (auto it = table.find(t1); it != table.end())
            if (auto c = it->second.find(m_ID); c != it->second.end()) a1 = &c->second;
        const double change = a0 && a1 ? *a1 * (1.0 - (t1 - t)) + *a0 * (t1 - t) - m_Area : 0.0;
        if (volumeConstraint) CreateAreaConstraint(change);
    } else if (m_GrowthRate < -1e-5 || m_GrowthRate > 1e-5) {
        if (volumeConstraint) {
            CreateVolumeConstraint(m_Area, m_InitialArea, m_GrowthRate);
            // Area x thickness stays constant to first order.
            if (GetModifyThickness()) m_Thickness = 1.0 / (m_pOwner->GetTimeStep() * m_GrowthRate + 1.0 / m_Thickness);
        }
    } else if (volumeConstraint) {
        CreateVolumeConstraint(m_Area, m_InitialArea, 0.0);
    }

    ForgetConditionPlace();

    if (m_Nucleus != kNone) {
        // Each node is tied to the nucleus in this step with a chance of about 80 %.
        const EngineUtil util;
        m_NucleusNodes.clear();
        for (int id : m_NodeIDs)
            if (util.RandomUniform(0.0, 100.0, false) > 20.0) m_NucleusNodes.push_back(id);
    }
}

// --- Active loads ---

void Cell2D::AddActiveLoads()
{
    if (!m_pOwner) return;
    AddActiveLoads(CellControl(*this));
}

void Cell2D::AddActiveLoads(const ECCell* control)
{
    if (!m_pOwner) return;
    const double T = control ? control->m_ApicalTension : 0.0;
    // The thresholds are not symmetric: -1e-8 below, 1e-9 above.
    if (T < -1e-8 || T > 1e-9) AddNormalBoundaryForce(T);
    m_Special2 = T;

    if (control && control->m_KappaStressFiberPairsFlag) {
        double kappa = 0.0, alpha = 0.0;
        int edgeCount = 0;
        Vector2 axis;
        GetEllipseShapeAndAxis(kappa, alpha, edgeCount, axis);
        const double sigma = control->GetKappaStressFiber(kappa);
        AddDirectedBoundaryForce(-sigma, axis.x, axis.y);
    }

    if (m_PulseActive) {
        const double s = m_pOwner->m_Controls.m_ActiveTime - m_PulseStart;
        // The model time is a running sum of steps: a pulse that has lasted its duration in
        // whole steps can read a hair short of it (0.9 - 2.7e-16 after three steps of 0.3), and
        // going on for a step more would push the cell outwards (sin past pi). A millionth of a
        // step is far below any real difference of a drawn duration.
        if (s >= m_PulseDuration - 1e-6 * m_pOwner->GetTimeStep()) {
            // The pulse ends; its load of this step still applies.
            m_PulseActive = false;
            m_Contracting = false;
        }
        // A pulse drawn with no duration at all (a spread equal to its mean) has no shape: it
        // ends at once and adds nothing, where sin(s * pi / 0) would be no number.
        const double p = m_PulseDuration == 0.0 ? 0.0 : m_PulseAmplitude * std::sin(s * kPi / m_PulseDuration);
        AddPressureForces(-p);
        m_Special2 += p;
    }

    if (control && control->m_VolumePressure) {
        // A cell smaller than its reference area pushes outward.
        const double P = (m_InitialArea - m_Area) * control->m_VolumePressureValue / m_InitialArea;
        AddPressureForces(P);
        m_Special2 -= P;
    }
}

// --- Nucleus trusses ---

namespace {

// The nucleus cell, or nullptr (logged) when the id names no Cell2D of the model.
Cell2D* NucleusCell(const Cell2D& cell)
{
    auto* nucleus = dynamic_cast<Cell2D*>(cell.m_pOwner->FindElement(cell.m_Nucleus));
    if (!nucleus)
        Log(korvo::Format("Cell2D %d: its nucleus %d is no Cell2D of the model; no nucleus trusses\n", cell.m_ID,
                          cell.m_Nucleus));
    return nucleus;
}

void EnsureNucleusMaterial(CMekonData& model)
{
    if (model.m_Materials.count(kNucleusMaterial)) return;
    model.AddMaterial(0, kNucleusMaterial, 0.0, 0.0);
    if (auto* m = dynamic_cast<TrussMaterial*>(model.m_Materials.at(kNucleusMaterial).get()))
        m->m_Viscosity = kNucleusViscosity;
}

// A rod truss of unit cross-section from node k to the nucleus cell's node nearest to it.
// False when that node is k itself (the nucleus shares it with the cell): a truss of no length
// has no direction and would make the step's matrix undefined, so it is left out, and said
// once for the cell.
bool SetUpNucleusTruss(Truss& truss, CMekonData& model, Cell2D& nucleus, int k, const Cell2D& cell)
{
    truss.m_MaterialName = kNucleusMaterial;
    truss.m_MaterialType = 0;
    truss.m_pOwner = &model;
    truss.m_IsRod = true;
    truss.m_CrossSection = 1.0;
    const Node* node = model.FindNode(k);
    const double x = node ? node->m_Current[0] : 0.0, y = node ? node->m_Current[1] : 0.0;
    truss.m_NodeIDs = {k, nucleus.GetNearestNodeToPoint(x, y)};
    if (truss.m_NodeIDs[1] != k) return true;
    static std::set<std::pair<const CMekonData*, int>> told;
    if (told.insert({&model, cell.m_ID}).second)
        Log(korvo::Format("Cell2D %d: its nucleus %d shares node %d with it (a nucleus lies inside its cell); the "
                          "nucleus trusses of shared nodes, which would have no length, are left out\n",
                          cell.m_ID, nucleus.m_ID, k));
    return false;
}

}  // namespace

int Cell2D::CountNucleusTriplets()
{
    if (!m_pOwner || m_NucleusNodes.empty()) return 0;
    Cell2D* nucleus = NucleusCell(*this);
    if (!nucleus) return 0;
    EnsureNucleusMaterial(*m_pOwner);
    int count = 0;
    Truss truss;
    for (int k : m_NucleusNodes)
        if (SetUpNucleusTruss(truss, *m_pOwner, *nucleus, k, *this)) count += truss.GetNumTriplets();
    return count;
}

void Cell2D::AddNucleusTrusses()
{
    if (!m_pOwner || m_NucleusNodes.empty()) return;
    Cell2D* nucleus = NucleusCell(*this);
    if (!nucleus) return;
    EnsureNucleusMaterial(*m_pOwner);
    for (int k : m_NucleusNodes) {
        Truss truss;
        if (SetUpNucleusTruss(truss, *m_pOwner, *nucleus, k, *this)) truss.SetStiffness();
    }
}
