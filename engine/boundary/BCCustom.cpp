/*
 * Turns the cell edges of the model into y loads on their end nodes, directed towards a horizontal
 * centre line. Each Apply first moves the region's right bound if an option asks for it, then
 * measures the model's height if the loads are scaled by distance, and last walks the edges,
 * filtering and loading them one by one. The moved bound stays in m_RegionRight from step to step,
 * so the result of one step is the start of the next.
 */
#include "engine/boundary/BCCustom.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/boundary/OptionWord.h"
#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "engine/model/EdgeFaceRegistry.h"

BCCustom::BCCustom() { m_Type = kCustom; }

bool BCCustom::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Name = name;
    // Word by word from the file: the options may stand on the record's line or on the lines
    // after it. A word that is no option ends the record, unless it stands on the record's own
    // line (or a line continued with "CONT"), where it can only be a mistyped option.
    if (!in.ReadDouble(m_Value, "the load value of a Custom condition")) return false;
    for (;;) {
        bool onRecordLine = false;
        std::string word = PeekOptionWord(in, onRecordLine);
        const bool option = word == "Center" || word == "NeckOnly" || word == "MultiplyByDistFromCenter" ||
                            word == "DivideByDistFromCenter" || word == "Region" || word == "RegionRightAtCell" ||
                            word == "RegionRightAtPace";
        if (!option) {
            if (!word.empty() && onRecordLine) {
                in.Fail("unexpected '" + word + "' in the Custom condition " + name);
                return false;
            }
            break;
        }
        // The word was only peeked at so far; this read consumes it, so that the values after it
        // come next.
        in.ReadWord(word, "a Custom option");
        if (word == "Center") {
            in.ReadDouble(m_Center, "the centre line after Center");
        } else if (word == "NeckOnly") {
            m_NeckOnly = true;
        } else if (word == "MultiplyByDistFromCenter") {
            m_MultiplyByDist = true;
        } else if (word == "DivideByDistFromCenter") {
            m_DivideByDist = true;
        } else if (word == "Region") {
            // The region takes effect only when both bounds were read.
            if (in.ReadDouble(m_RegionLeft, "the left bound after Region") &&
                in.ReadDouble(m_RegionRight, "the right bound after Region"))
                m_UseRegion = true;
        } else if (word == "RegionRightAtCell") {
            if (in.ReadInt(m_RegionCellID, "the cell id after RegionRightAtCell")) m_RegionRightAtCell = true;
        } else if (word == "RegionRightAtPace") {
            std::string label;
            if (in.ReadDouble(m_Pace, "the pace after RegionRightAtPace") &&
                in.ReadWord(label, "the IfNumNormalLessThan label") &&
                in.ReadInt(m_MinNormalCells, "the number of Normal cells after IfNumNormalLessThan"))
                m_RegionRightAtPace = true;
        }
        if (in.Failed()) return false;
    }
    in.NextWord(token);
    return !in.Failed();
}

void BCCustom::Write(std::ostream& out)
{
    // The right bound is written as moved so far, not as first read, so a model read back with its
    // Region continues from there.
    out << m_Name << '\t' << TypeWord(m_Type) << '\t' << m_Value << "\tCenter " << m_Center;
    if (m_NeckOnly) out << "\tNeckOnly";
    if (m_MultiplyByDist) out << "\tMultiplyByDistFromCenter";
    if (m_DivideByDist) out << "\tDivideByDistFromCenter";
    if (m_UseRegion) out << "\tRegion " << m_RegionLeft << ' ' << m_RegionRight;
    if (m_RegionRightAtCell) out << "\tRegionRightAtCell " << m_RegionCellID;
    if (m_RegionRightAtPace) out << "\tRegionRightAtPace " << m_Pace << " IfNumNormalLessThan " << m_MinNormalCells;
    out << '\n';
}

void BCCustom::MoveRightBoundToCell()
{
    Element* element = m_pOwner->FindElement(m_RegionCellID);
    // A cell whose node list is empty gets it from its edges first; otherwise it would be taken
    // below for a cell that is gone.
    if (auto* cell = dynamic_cast<Cell2D*>(element); cell && cell->m_NodeIDs.empty()) cell->SetNodesFromEdges();
    if (!element || element->m_NodeIDs.empty()) {
        MessageLog::Instance()->Write(
            "WARNING: RegionRightAtCell Cell in CustomBC No Longer Exists\n\tRight Region Location No Longer updating...\n");
        // The bound keeps its last position, and the message is written again in each step while
        // the cell is missing.
        return;
    }
    m_RegionRight = element->GetNodeCentroid().x;
}

void BCCustom::AdvanceRightBound()
{
    const CMekonData& model = *m_pOwner;
    std::vector<int> normal, cells;
    for (int edgeId : model.GetEdgesCrossingX(m_RegionRight)) {
        const auto* edge = dynamic_cast<const CSEdge2DA*>(model.FindEdge(edgeId));
        if (!edge) continue;
        edge->GetCellIDs(cells);
        for (int cellId : cells) {
            const auto* cell = dynamic_cast<const Cell2D*>(model.FindElement(cellId));
            if (cell && cell->m_CellType == "Normal") normal.push_back(cellId);
        }
    }
    // A cell is listed once for every crossing edge it borders, so duplicates are removed before
    // counting. Cells 4, 7, 4 count as 2; with a minimum of 3, a step of 0.1 and a pace of 2, the
    // bound moves by 0.2. A minimum of 0 never moves it.
    std::sort(normal.begin(), normal.end());
    const auto distinct = std::unique(normal.begin(), normal.end()) - normal.begin();
    if (distinct < m_MinNormalCells) m_RegionRight += model.m_Controls.m_StepSize * m_Pace;
}

void BCCustom::Apply()
{
    CMekonData& model = *m_pOwner;
    // The order matters when both options are set: the bound is first put on the cell's centroid
    // and then advanced from there, so the advances do not add up over the steps. Both run before
    // the dimension test, and the bound limits loads only when Region is set.
    if (m_RegionRightAtCell) MoveRightBoundToCell();
    if (m_RegionRightAtPace) AdvanceRightBound();
    if (model.m_Dimension != 1 && model.m_Dimension != 5) return;

    double h = 0.0;
    if (m_MultiplyByDist || m_DivideByDist) {
        bool first = true;
        double lo = 0.0, hi = 0.0;
        for (const auto& [id, node] : model.m_Nodes) {
            const double y = node->m_Current[1];
            lo = first ? y : std::min(lo, y);
            hi = first ? y : std::max(hi, y);
            first = false;
        }
        // Half the y extent of all nodes at their current positions. A flat or empty model gives
        // 0, which cannot serve as the divisor for the relative distance.
        h = std::fabs(hi - lo) / 2.0;
        if (!(h > 0.0)) {
            Warn("the model has no height, so its loads scaled by the distance from the centre line are left out");
            return;
        }
    }

    int brokenEdges = 0;
    for (const auto& [id, e] : model.m_Edges) {
        if (!IsOfType<CSEdge2DA>(e)) continue;
        const auto* edge = dynamic_cast<const CSEdge2DA*>(e.get());
        if (!edge) continue;
        if (m_NeckOnly && !edge->BordersCellType("Neck")) continue;
        const int startId = static_cast<int>(edge->m_Node1), endId = static_cast<int>(edge->m_Node2);
        const Node* start = model.FindNode(startId);
        const Node* end = model.FindNode(endId);
        if (!start || !end) {
            ++brokenEdges;
            continue;
        }
        const double mx = (start->m_Current[0] + end->m_Current[0]) / 2.0;
        const double my = (start->m_Current[1] + end->m_Current[1]) / 2.0;
        // The midpoint decides for the whole edge: an edge that crosses a bound is loaded in full
        // or not at all.
        if (m_UseRegion && !(m_RegionLeft < mx && mx < m_RegionRight)) continue;
        // Both ends get the same share. With end nodes at x = 2 and x = 6 and a value of 3, each
        // gets 4 / 2 * 3 = 6, or -6 when the midpoint lies above the line. A vertical edge gets 0.
        double f = std::fabs(start->m_Current[0] - end->m_Current[0]) / 2.0 * m_Value;
        if (my > m_Center) f = -f;
        // Without scaling h is still 0; the divisor 1 then only avoids a division by zero, as the
        // result is not used.
        const double relative = std::fabs(my - m_Center) / (h > 0.0 ? h : 1.0);
        // At a quarter of half the height from the line, the first option gives a factor of 0.25
        // and the second 0.75; with both set the factors multiply to 0.1875.
        if (m_MultiplyByDist) f *= relative;
        if (m_DivideByDist) f *= 1.0 - relative;
        // The y equation follows the node's first one. A negative result is passed on as -1,
        // because adding 1 to it would address equation 0.
        const int a = FirstDof(startId), b = FirstDof(endId);
        AddNodalLoad(f, a < 0 ? -1 : a + 1);
        AddNodalLoad(f, b < 0 ? -1 : b + 1);
    }
    // Warns only when the count differs from that of the last step, so a lasting fault is reported
    // once; a step without broken edges resets the count, and a later one is reported again.
    if (brokenEdges > 0 && brokenEdges != m_ReportedBrokenEdges)
        Warn(std::to_string(brokenEdges) + " edges end at a node that is not in the model; they get no load");
    m_ReportedBrokenEdges = brokenEdges;
}
