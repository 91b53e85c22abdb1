/*
 * Links the live holds of each thread into a stack through m_pOuter, so that a read of the mean
 * reaches the innermost one, which sums the edges only when first asked.
 */
#include "engine/model/MeanEdgeLengthHold.h"

#include "engine/model/CMekonData.h"

namespace {

// The innermost hold alive on this thread; nullptr outside every hold.
thread_local MeanEdgeLengthHold* t_hold = nullptr;

}  // namespace

MeanEdgeLengthHold::MeanEdgeLengthHold(const CMekonData& model) : m_pModel(&model), m_pOuter(t_hold)
{
    t_hold = this;
}

MeanEdgeLengthHold::~MeanEdgeLengthHold() { t_hold = m_pOuter; }

double MeanEdgeLengthHold::MeanOf(const CMekonData& model)
{
    MeanEdgeLengthHold* hold = t_hold;
    // The outer holds are not searched: under an inner hold on another model, this one is summed
    // at every read.
    if (!hold || hold->m_pModel != &model) return model.GetAverageEdgeLength();
    if (!hold->m_Known) {
        hold->m_Mean = model.GetAverageEdgeLength();
        hold->m_Known = true;
    }
    return hold->m_Mean;
}
