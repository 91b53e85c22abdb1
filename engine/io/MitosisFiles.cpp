#include <algorithm>
#include <string>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/elements/Element.h"
#include "engine/io/StepOutputFiles.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/MessageLog.h"
#include "platform/ExactCast.h"
#include "platform/PathUtil.h"

namespace {

const Cell2D* AsCell2D(const Element* element) { return korvo::DownCast<const Cell2D>(element); }

int SideCount(const CMekonData& model, int id)
{
    const Cell2D* cell = AsCell2D(model.FindElement(id));
    return cell ? static_cast<int>(cell->m_Edges.size()) : 0;
}

// Counts one cell of `sides` sides into the distribution.
void CountSides(double* out, int length, int sides)
{
    out[std::clamp(sides, 0, length - 1)] += 1.0;
}

void FinishDistribution(double* out, int length, int counted)
{
    if (counted > 0)
        for (int k = 0; k < length; ++k) out[k] /= counted;
    out[0] = counted;
}

}  // namespace

std::string CMekonData::MitosisFileBase() const { return korvo::PathBeforeFirstDot(m_FileName); }

int CMekonData::OpenMitosisFiles()
{
    if (m_FileName.empty()) {
        MessageLog::Instance()->Write(
            "Cannot Create or Open file : the model has no file name to name its mitosis files after\n");
        return -1;
    }
    const std::string base = MitosisFileBase();
    if (OpenVariablesFile(m_MitosisHistoryStream, base + "MitosisHistory.txt", false) < 1) return -1;
    if (OpenVariablesFile(m_MitosisCloneStream, base + "MitosisClone.txt", false) < 1) {
        m_MitosisHistoryStream.close();
        return -1;
    }
    m_MitosisFilesOpen = true;
    return 1;
}

int CMekonData::WriteMitosisHistory(const Cell2D& cell, int i, int j)
{
    if (!m_MitosisFilesOpen && OpenMitosisFiles() != 1) return -1;
    std::string across, cut;
    const int n = static_cast<int>(cell.m_Edges.size());
    for (int k = 0; k < n; ++k) {
        const auto* edge = dynamic_cast<const CSEdge2DA*>(FindEdge(cell.m_Edges[static_cast<std::size_t>(k)]));
        // Across the tissue boundary there is no cell: it has no sides.
        const int sides = edge ? SideCount(*this, edge->GetNeighbourCellAcross(cell.m_ID)) : 0;
        if (k > 0) {
            across += ' ';
            cut += ' ';
        }
        across += std::to_string(sides);
        cut += k == i || k == j ? '1' : '0';
    }
    m_MitosisHistoryStream << across << '\n' << cut << '\n';
    m_MitosisHistoryStream.flush();
    return 1;
}

int CMekonData::WriteCloneHeader()
{
    if (m_CloneTableFilled) return 1;
    if (!m_MitosisFilesOpen && OpenMitosisFiles() != 1) return -1;
    for (const auto& [id, element] : m_Elements)
        if (const Cell2D* cell = AsCell2D(element.get())) m_CloneTable.emplace(cell->m_Clone, 1);
    std::string ids, sides;
    for (const auto& [clone, count] : m_CloneTable) {
        ids += std::to_string(clone) + ' ';
        sides += std::to_string(SideCount(*this, clone)) + ' ';
    }
    m_MitosisCloneStream << ids << "CloneID\n" << sides << "Initial Number of Sides\n";
    m_MitosisCloneStream.flush();
    m_CloneTableFilled = true;
    return 1;
}

int CMekonData::RecordCloneDivision(int cloneId)
{
    if (!m_CloneTableFilled && WriteCloneHeader() != 1) return -1;
    if (auto it = m_CloneTable.find(cloneId); it != m_CloneTable.end()) ++it->second;
    std::string line;
    for (const auto& [clone, count] : m_CloneTable) line += std::to_string(count) + ' ';
    m_MitosisCloneStream << line << '\n';
    m_MitosisCloneStream.flush();
    return 1;
}

int CMekonData::GetSideDistribution(double* out, int length) const
{
    if (length < 1) return 1;
    std::fill(out, out + length, 0.0);
    int counted = 0;
    for (const auto& [id, element] : m_Elements)
        if (const Cell2D* cell = AsCell2D(element.get())) {
            CountSides(out, length, static_cast<int>(cell->m_Edges.size()));
            ++counted;
        }
    FinishDistribution(out, length, counted);
    return 1;
}

int CMekonData::GetSideDistributionOfCells(const std::vector<int>& ids, double* out, int length) const
{
    if (length < 1) return 1;
    std::fill(out, out + length, 0.0);
    int counted = 0;
    for (int id : ids)
        if (const Cell2D* cell = AsCell2D(FindElement(id))) {
            CountSides(out, length, static_cast<int>(cell->m_Edges.size()));
            ++counted;
        }
    FinishDistribution(out, length, counted);
    return 1;
}

void CMekonData::RecordDivisionSides(const std::vector<int>& chosen, std::vector<double>& histogram) const
{
    histogram.assign(16, 0.0);
    GetSideDistributionOfCells(chosen, histogram.data(), 16);
}
