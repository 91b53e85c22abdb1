#pragma once

// The part of a step that builds its system, as the run loop makes it, for the benchmark
// programs that time a step in its parts: geometry, counts, arrays, stiffness, conditions and
// right-hand side. False when an operation refused.

#include "engine/driver/Model.h"

namespace benchsupport {

inline bool AssembleStepSystem(Model& run)
{
    run.UpdateElementGeometry();
    run.CountTriplets();
    run.CountConstraintEquations();
    run.AllocateSystem();
    return run.ZeroStepVectors() && run.AssembleStiffness() && run.SetUFromNodeMap() &&
           run.ApplyBoundaryConditions() && run.AssembleRightHandSide();
}

}  // namespace benchsupport
