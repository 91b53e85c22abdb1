// The reference areas of plane cells against the way their outlines run.

#include <algorithm>
#include <string>
#include <vector>

#include "engine/driver/Model.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "platform/Format.h"

// A cell's area is signed by the way its outline runs (positive counter-clockwise) and its area
// condition holds that signed area to InitialArea: a cell listed clockwise that is given a
// positive InitialArea would be pushed through zero to turn inside out. Such a cell, running the
// way its tissue runs (so not a cell that turned over during an earlier run), gets its reference
// area with the sign of its outline, and the run says so.
void Model::MatchReferenceAreasToOutlines()
{
    CMekonData& model = *m_pModel;
    if (model.m_Dimension != 1 || m_TissueSense == 0) return;
    // The sense of the outlines as the cells list them (a list may run against the cell's walk,
    // which m_TissueSense follows): the table's areas take each outline's sign.
    double listed = 0.0;
    for (const auto& [id, element] : model.m_Elements)
        if (IsOfType<Cell2D>(*element)) listed += static_cast<const Cell2D&>(*element).GetPolygonArea();
    const int outlines = listed > 0.0 ? 1 : listed < 0.0 ? -1 : 0;
    const std::vector<double>& targets = model.m_Controls.m_TargetAreas;
    if (model.m_Controls.m_TargetAreasOn && outlines != 0 &&
        std::any_of(targets.begin(), targets.end(), [outlines](double a) { return a * outlines < 0.0; }))
        MessageLog::Instance()->Write(korvo::Format(
            "WARNING the cells run %s (%s signed areas) and TargetCellAreaPerNumSides gives %s areas: the cells take "
            "them with the sign of their outlines\n",
            outlines > 0 ? "counter-clockwise" : "clockwise", outlines > 0 ? "positive" : "negative",
            outlines > 0 ? "negative" : "positive"));
    int count = 0;
    std::string named;
    for (auto& [id, element] : model.m_Elements) {
        if (!IsOfType<Cell2D>(*element)) continue;
        auto& cell = static_cast<Cell2D&>(*element);
        const double area = cell.GetPolygonArea();
        // Running the way its tissue runs as it walks its edges, whichever way its list runs.
        if (!(area * cell.GetListSense(0) * m_TissueSense > 0.0) || !(cell.m_InitialArea * area < 0.0)) continue;
        cell.m_InitialArea = -cell.m_InitialArea;
        if (++count <= 5) named += korvo::Format("%s%d", count > 1 ? ", " : "", id);
    }
    if (count == 0) return;
    if (count > 5) named += korvo::Format(" and %d more", count - 5);
    MessageLog::Instance()->Write(korvo::Format(
        "WARNING %d cell%s %s an InitialArea of the other sign than %s signed area (positive counter-clockwise, "
        "negative clockwise): %s taken with the sign of the outline, as the run sets it itself (cell%s %s)\n",
        count, count == 1 ? "" : "s", count == 1 ? "has" : "have", count == 1 ? "its" : "their",
        count == 1 ? "it is" : "they are", count == 1 ? "" : "s", named.c_str()));
}
