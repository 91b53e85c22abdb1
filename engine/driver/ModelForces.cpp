// After the nodes have moved by a pass's increments: the internal forces of every element for
// the next right-hand side, their optional screen output, and the per-step bookkeeping of the
// elements and conditions.

#include <iterator>
#include <string>

#include "engine/boundary/ConditionTypes.h"
#include "engine/boundary/BCFrictionForce.h"
#include "engine/boundary/BoundaryCondition.h"
#include "engine/driver/Model.h"
#include "engine/driver/MaxwellHistory.h"
#include "engine/driver/StepCount.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/elements/Element.h"
#include "engine/elements/InterfaceTruss.h"
#include "engine/elements/Quad.h"
#include "engine/elements/Tri.h"
#include "engine/elements/Truss.h"
#include "engine/elements3d/SolidElement.h"
#include "engine/elements3d/Tetra.h"
#include "platform/ExactCast.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "engine/model/TractionGrids.h"
#include "engine/model/TunedPaths.h"
#include "platform/Format.h"

namespace {

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

// Indices of the "ScreenOutput" switches read here.
constexpr int kScreenFull = 0;
constexpr int kScreenMaxwell = 4;
constexpr int kScreenElastic = 5;
constexpr int kScreenTonus = 6;
constexpr int kScreenViscous = 7;
constexpr int kScreenMultipliers = 8;   // the word "Lamdas"

// Whether step i writes the traction grids: after the first step, the steps that write the
// model (the same quotient test as the step output, so "OutputEvery" 0 writes them at every
// step) and the last step (of a run that went on from an earlier one too).
bool WritesTractionGrids(const ControlParameters& c, int i)
{
    return i == 0 || i + 1 == c.m_NumberSteps || i + 1 == c.m_EndStep || IsWholeMultiple(i + 1, c.m_OutputEvery);
}

}  // namespace

std::vector<double>* MaxwellHistory(Element& element)
{
    if (auto* e = dynamic_cast<Truss*>(&element)) return &e->m_MaxwellForce;
    if (auto* e = dynamic_cast<InterfaceTruss*>(&element)) return &e->m_MaxwellForce;
    if (auto* e = dynamic_cast<Tri*>(&element)) return &e->m_MaxwellForce;
    if (auto* e = dynamic_cast<Quad*>(&element)) return &e->m_MaxwellForce;
    if (auto* e = dynamic_cast<SolidElement*>(&element)) return &e->m_MaxwellForce;
    if (auto* e = dynamic_cast<Tetra*>(&element)) return &e->m_MaxwellForces;
    return nullptr;
}

int Model::ComputeForces(int i)
{
    CMekonData& model = *m_pModel;
    const auto nE = static_cast<std::size_t>(model.m_TotalDofs);
    CMekonData::ZeroVector(model.m_MaxwellForces, nE);
    CMekonData::ZeroVector(model.m_ElasticForces, nE);
    // One walk for both: each element adds into its own vector only, and each vector still
    // receives the elements in id order. A plain cell adds to neither.
    for (auto& [id, element] : model.m_Elements) {
        if (IsOfType<Cell2D>(*element)) continue;
        element->SetMaxwellForce();
        element->SetElasticForce();
    }
    model.ResetSpecialValues(true);
    CMekonData::ZeroVector(model.m_ViscousForces, nE);
    // While one cell's forces are made, the memory is asked for the next cell's fields they read
    // (a hint). After any element but a plain cell the walk finds its next entry anew, as a
    // range-for does; a plain cell adds and removes no element, so the entry found for the hint
    // is the next one.
    const bool hints = korvo::Tuned(korvo::TunedPath::CellPrefetch);
    for (auto it = model.m_Elements.begin(), end = model.m_Elements.end(); it != end;) {
        Element* element = it->second.get();
        const auto next = std::next(it);
        if (next != end && hints)
            if (const auto* cell = korvo::DownCast<const Cell2D>(next->second.get())) cell->PrefetchForceFields();
        const bool plainCell = IsOfType<Cell2D>(*element);
        element->AddElementForce();
        it = plainCell ? next : std::next(it);
    }

    const ControlParameters& c = model.m_Controls;
    const bool* screen = c.m_ScreenOutput;
    const bool full = screen[kScreenFull];
    if (full || screen[kScreenElastic]) PrintVector(model.m_ElasticForces, "Felastic");
    if (full || screen[kScreenTonus]) PrintVector(model.m_TonusForces, "Ftonus");
    if (full || screen[kScreenMaxwell]) PrintVector(model.m_MaxwellForces, "FMaxwell");
    if (full || screen[kScreenViscous]) PrintVector(model.m_ViscousForces, "Fvisc");
    if (full || screen[kScreenMultipliers]) PrintVector(model.m_Multipliers, "Lambdas");
    return 1;
}

int Model::WriteStepTractionGrids(int i)
{
    CMekonData& model = *m_pModel;
    const ControlParameters& c = model.m_Controls;
    if (!c.m_OutputTractionForces || !WritesTractionGrids(c, i)) return 1;
    // Called once the step is accepted and its time advanced: the tables hold the pass that was
    // kept, under the time at which the step ends.
    if (std::string error; !WriteTractionGrids(model, error, c.m_ActiveTime, m_TractionGridLabels))
        return Stop(korvo::Format("The traction grids of step %d could not be written: %s. The run stops.\n", i,
                                  error.c_str()));
    return 1;
}

void Model::PrintVector(const std::vector<double>& vector, const std::string& name)
{
    Log(name + "\n");
    for (double v : vector) Log(korvo::Format("%.10g\t", v));
    Log("\n\n");
}

int Model::DeleteElementConstraints()
{
    Element::DeleteStepConstraints(*m_pModel);
    return 1;
}

int Model::UpdateFrictionForces()
{
    // The normal force of each friction condition comes from this step's multiplier of its
    // point contact's equation; the next step's loads use it.
    for (auto& [name, bc] : m_pModel->m_BoundaryConditions)
        if (auto* friction = ConditionAs<BCFrictionForce>(bc.get())) friction->UpdateCoefficient();
    return 1;
}

int Model::CheckBoundaryConditions()
{
    for (auto& [name, bc] : m_pModel->m_BoundaryConditions)
        if (bc->CheckAfterStep() == 27) m_Renumber = true;
    return 1;
}

void Model::KeepMaxwellHistories()
{
    m_MaxwellAtPassStart.clear();
    for (auto& [id, element] : m_pModel->m_Elements) {
        if (IsOfType<Cell2D>(*element)) continue;   // the bulk of a tissue, and no branch of its own
        if (const std::vector<double>* history = MaxwellHistory(*element); history && !history->empty())
            m_MaxwellAtPassStart.emplace_back(id, *history);
    }
}

void Model::ForcesAtFraction(double f)
{
    CMekonData& model = *m_pModel;
    const auto nE = static_cast<std::size_t>(model.m_TotalDofs);
    // What the pass keeps of its increments: the Maxwell branch grows by them, the trusses'
    // viscous measure reads them.
    for (double& d : model.m_StepDisplacements) d *= f;
    // The histories as they entered the pass (an element made during it keeps its own).
    for (auto& [id, saved] : m_MaxwellAtPassStart) {
        const auto it = model.m_Elements.find(id);
        if (it == model.m_Elements.end()) continue;
        if (std::vector<double>* history = MaxwellHistory(*it->second)) *history = saved;
    }
    // The branch relaxes over the part of the pass that elapsed.
    const double dt = model.m_CurrentStep;
    model.m_CurrentStep = dt * f;
    CMekonData::ZeroVector(model.m_MaxwellForces, nE);
    for (auto& [id, element] : model.m_Elements)
        if (!IsOfType<Cell2D>(*element)) element->SetMaxwellForce();
    model.m_CurrentStep = dt;
    // The elastic forces depend on the positions alone.
    CMekonData::ZeroVector(model.m_ElasticForces, nE);
    for (auto& [id, element] : model.m_Elements)
        if (!IsOfType<Cell2D>(*element)) element->SetElasticForce();
}
