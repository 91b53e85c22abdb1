#include <algorithm>
#include <cmath>

#include "engine/driver/Model.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "platform/Format.h"

namespace {

// The smallest fraction of the pass, in [0, 1), at which a node crosses a contact of the
// model; 1 when no node crosses. A model with contacts is refused before its first step by
// this build (the search over contact pairs is not part of it), so a run always sees 1 here.
double FindFirstContactViolation(const CMekonData& model)
{
    (void)model;
    return 1.0;
}

}  // namespace

bool Model::CheckContacts(double& scaleFactor, bool& outputFlag, bool backUp)
{
    CMekonData& model = *m_pModel;
    std::vector<double>& U = model.m_Coordinates;
    const std::vector<double>& du = model.m_StepDisplacements;
    const std::size_t nE = std::min(U.size(), du.size());

    if (backUp) {
        // Put the nodes back where they were before the pass and solve it again.
        for (std::size_t i = 0; i < nE; ++i) U[i] -= du[i];
        UpdateNodeCoordinates();
        if (!ReassembleSystem()) m_SystemFailed = true;
        return false;
    }

    outputFlag = false;
    const double f = FindFirstContactViolation(model);
    if (f >= 0.5) {
        // The pairs released in this pass become the pairs released before.
        model.m_PairList2First = std::move(model.m_PairList1First);
        model.m_PairList2Second = std::move(model.m_PairList1Second);
        model.m_PairList1First.clear();
        model.m_PairList1Second.clear();
    }
    if (!(f < 1.0)) return true;   // no violation; an undefined fraction counts as none

    // A violation: the model goes back to the moment of first contact and the rest of the step
    // is solved in a further pass with the shorter time step.
    MessageLog::Instance()->Write(korvo::Format("Found Violation, GoodFraction = %f\n", f));
    for (std::size_t i = 0; i < nE; ++i) U[i] -= (1.0 - f) * du[i];
    const std::size_t nC = std::min(model.m_Multipliers.size(), static_cast<std::size_t>(std::max(model.m_ConstraintEquations, 0)));
    for (std::size_t j = 0; j < nC; ++j) model.m_Multipliers[j] *= f;
    UpdateNodeCoordinates();
    model.m_Controls.m_ActiveTime += model.m_CurrentStep * f;
    scaleFactor *= (1.0 - f);
    if (model.m_Controls.m_OutputOnViolation) model.OutputTimeStep();
    if (!ReassembleSystem()) m_SystemFailed = true;
    return false;
}
