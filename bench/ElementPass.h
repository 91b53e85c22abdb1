#pragma once

// The element pass of a step as the driver runs it, for the benchmark programs: every
// element's geometry, the step's triplet arrays sized from the announced counts, every
// element's stiffness (checked against its count), then the step's constraint clean-up.

#include "engine/elements/Element.h"
#include "engine/model/CMekonData.h"

namespace benchsupport {

// Runs one pass; returns the number of elements of type `countedType` (the cells timed).
inline int ElementPass(CMekonData& m, int countedType)
{
    int counted = 0;
    long long triplets = 0;
    for (auto& [id, e] : m.m_Elements) e->UpdateGeometry();
    for (auto& [id, e] : m.m_Elements) triplets += e->GetNumTriplets();
    m.BeginTriplets(static_cast<int>(triplets));
    for (auto& [id, e] : m.m_Elements) {
        e->SetStiffnessChecked();
        if (e->m_ElementType == countedType) ++counted;
    }
    for (auto& [id, e] : m.m_Elements) e->DeleteConstraints();
    return counted;
}

}  // namespace benchsupport
