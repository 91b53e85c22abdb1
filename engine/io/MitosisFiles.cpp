/*
 * Appends division records to two text files named after the run and works out how the model's
 * cells are spread over numbers of sides. The files open on first use: the writers call
 * OpenMitosisFiles while m_MitosisFilesOpen is false. RecordCloneDivision needs a filled table and
 * a written header, so it calls WriteCloneHeader until both flags are set. The clone table is
 * copied into m_Controls when it is filled and after a division. The side distributions only read
 * the model.
 */
#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <string>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/elements/Element.h"
#include "engine/io/StepOutputFiles.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/MessageLog.h"
#include "platform/ExactCast.h"
#include "engine/io/ModelFileWriter.h"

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
    // Sides beyond the last slot are gathered in it: with a length of 16, a cell of 20 sides
    // counts in slot 15. The callers turn away a length under 1, which would put the upper bound
    // below the lower.
    out[std::clamp(sides, 0, length - 1)] += 1.0;
}

void FinishDistribution(double* out, int length, int counted)
{
    if (counted > 0)
        for (int k = 0; k < length; ++k) out[k] /= counted;
    // Slot 0 ends as the number of cells, not a share, so it is set after the division. Cells of
    // 5, 6, 6 and 7 sides give 0.25, 0.5 and 0.25 in slots 5 to 7, and 4 in slot 0.
    out[0] = counted;
}

}  // namespace

std::string CMekonData::RunFileBase() const { return ::RunFileBase(m_FileName, m_Controls.m_RunName); }

int CMekonData::OpenMitosisFiles()
{
    if (m_FileName.empty()) {
        MessageLog::Instance()->Write(
            "Cannot Create or Open file : the model has no file name to name its mitosis files after\n");
        return -1;
    }
    const std::string base = RunFileBase();
    const std::string history = base + "MitosisHistory.txt", clone = base + "MitosisClone.txt";
    // A run going on adds to the files of the run it goes on from; a file of no length holds
    // nothing to keep (and no clone header).
    std::error_code ec;
    const auto holds = [&](const std::string& name) {
        ec.clear();
        // On an error file_size returns the largest count, so ec has to be tested before the size.
        const auto size = std::filesystem::file_size(name, ec);
        return !ec && size > 0;
    };
    // Both files are measured before either is opened, so the answers describe what the earlier
    // run left.
    const bool appendHistory = m_RunGoesOn && holds(history);
    const bool appendClone = m_RunGoesOn && holds(clone);
    if (OpenVariablesFile(m_MitosisHistoryStream, history, appendHistory) < 1) return -1;
    if (OpenVariablesFile(m_MitosisCloneStream, clone, appendClone) < 1) {
        // With the history closed and the flag still false, the next write tries both files again.
        m_MitosisHistoryStream.close();
        return -1;
    }
    m_MitosisFilesOpen = true;
    m_CloneHeaderWritten = appendClone;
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
        // i and j are positions in the cell's edge list, not ids: five edges with i = 1 and j = 3
        // give 0 1 0 1 0, column for column below the neighbours' side counts.
        cut += k == i || k == j ? '1' : '0';
    }
    m_MitosisHistoryStream << across << '\n' << cut << '\n';
    m_MitosisHistoryStream.flush();
    return 1;
}

namespace {

// The model's run controls keep the clone table, so a run going on from a snapshot counts on.
void KeepCloneRows(const std::map<int, int>& counts, const std::map<int, int>& sides, ControlParameters& controls)
{
    controls.m_CloneRows.clear();
    for (const auto& [clone, count] : counts) {
        const auto found = sides.find(clone);
        controls.m_CloneRows.push_back({clone, found == sides.end() ? 0 : found->second, count});
    }
}

}  // namespace

int CMekonData::WriteCloneHeader()
{
    // The flags can differ when a run goes on: opening a kept clone file marks the header as
    // written while the table is still empty. The opening must therefore come before the header
    // test below.
    if (m_CloneTableFilled && m_CloneHeaderWritten) return 1;
    if (!m_MitosisFilesOpen && OpenMitosisFiles() != 1) return -1;
    if (!m_CloneTableFilled) {
        m_CloneTable.clear();
        m_CloneSides.clear();
        if (m_RunGoesOn && !m_Controls.m_CloneRows.empty()) {
            // The table of the run this one goes on from, as its header and last line had it.
            for (const auto& row : m_Controls.m_CloneRows) {
                m_CloneTable[row.id] = row.cells;
                m_CloneSides[row.id] = row.sides;
            }
        } else {
            for (const auto& [id, element] : m_Elements)
                if (const Cell2D* cell = AsCell2D(element.get())) m_CloneTable.emplace(cell->m_Clone, 1);
            // The clone number is looked up as an element id; a clone without a cell of that id
            // gets 0 sides.
            for (const auto& [clone, count] : m_CloneTable) m_CloneSides[clone] = SideCount(*this, clone);
        }
        m_CloneTableFilled = true;
        KeepCloneRows(m_CloneTable, m_CloneSides, m_Controls);
    }
    if (!m_CloneHeaderWritten) {
        std::string ids, sides;
        for (const auto& [clone, count] : m_CloneTable) {
            ids += std::to_string(clone) + ' ';
            sides += std::to_string(m_CloneSides[clone]) + ' ';
        }
        m_MitosisCloneStream << ids << "CloneID\n" << sides << "Initial Number of Sides\n";
        m_MitosisCloneStream.flush();
        m_CloneHeaderWritten = true;
    }
    return 1;
}

int CMekonData::RecordCloneDivision(int cloneId)
{
    if (!(m_CloneTableFilled && m_CloneHeaderWritten) && WriteCloneHeader() != 1) return -1;
    // An unknown clone changes no count, yet a line is still written. The map's ascending order
    // keeps the counts in the header's columns.
    if (auto it = m_CloneTable.find(cloneId); it != m_CloneTable.end()) ++it->second;
    KeepCloneRows(m_CloneTable, m_CloneSides, m_Controls);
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
    // Ids that name no Cell2D are left out of the count, and an id listed twice counts twice.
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
