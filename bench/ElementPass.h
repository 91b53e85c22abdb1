#pragma once

// The element pass of a step as the driver runs it, for the benchmark programs: every
// element's geometry, the step's triplet arrays sized from the announced counts, every
// element's stiffness (checked against its count), then the step's constraint clean-up.

#include <chrono>
#include <cstdio>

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

// Time per counted element of one pass, in microseconds: one pass first (it builds what the
// elements keep between steps), then the mean of `passes` more; prints the line of the summary.
inline double TimePerElement(CMekonData& m, int countedType, int passes)
{
    int counted = ElementPass(m, countedType);
    const auto start = std::chrono::steady_clock::now();
    for (int p = 0; p < passes; ++p) counted = ElementPass(m, countedType);
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    const double perElement = counted > 0 ? us / passes / counted : 0.0;
    std::printf("%6d cells: %.3f us per cell per element pass\n", counted, perElement);
    return perElement;
}

}  // namespace benchsupport
