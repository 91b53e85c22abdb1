#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/MessageLog.h"
#include "foundation/EngineUtil.h"
#include "platform/Format.h"

// Choice of the two edges that a division of the cell joins. Every draw goes through
// EngineUtil::RandomUniform (the process-wide source, never reseeded here), so a seeded run
// repeats its choices.

namespace {

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

// The weight of a neighbour with `sides` sides: weights[sides - 3] when listed, else 0.
// A missing weight is reported unless the edge has no neighbouring cell at all (the outside).
double SideWeight(const std::vector<double>& weights, int sides, bool hasNeighbour)
{
    if (sides >= 3 && sides <= static_cast<int>(weights.size()) + 2)
        return weights[static_cast<std::size_t>(sides - 3)];
    if (hasNeighbour || sides != 0) Log(korvo::Format("%d sided cell, No weight defined, setting to 0\n", sides));
    return 0.0;
}

}  // namespace

int Cell2D::GetNeighbourSideCount(int k) const
{
    if (k < 0 || k >= static_cast<int>(m_Edges.size()) || !m_pOwner) return 0;
    const CSEdge2DA* e = FindEdge2D(m_Edges[static_cast<std::size_t>(k)]);
    if (!e) return 0;
    const int across = e->GetNeighbourCellAcross(m_ID);
    if (static_cast<unsigned>(across) >= kNoCell) return 0;   // outside, periodic gap, or "none"
    const auto* cell = dynamic_cast<const Cell2D*>(m_pOwner->FindElement(across));
    return cell ? static_cast<int>(cell->m_Edges.size()) : 0;
}

int Cell2D::ChooseDivisionEdgeByWeights()
{
    const int n = static_cast<int>(m_Edges.size());
    if (n == 0 || !m_pOwner) return -1;
    const std::vector<double>& W = m_pOwner->m_Controls.m_FirstEdgeSideWeights;
    std::vector<double> weights(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        const CSEdge2DA* e = FindEdge2D(m_Edges[static_cast<std::size_t>(k)]);
        // An edge that does not name this cell is weighed like a 0-sided neighbour (reported).
        const bool outside = e && e->HasCell(m_ID) && static_cast<unsigned>(e->GetNeighbourCellAcross(m_ID)) >= kNoCell;
        weights[static_cast<std::size_t>(k)] = SideWeight(W, GetNeighbourSideCount(k), !outside);
    }
    return EngineUtil().RandomWeightedIndex(std::move(weights));
}

int Cell2D::ChooseEdgeTowardsFewestSides()
{
    const int n = static_cast<int>(m_Edges.size());
    if (n == 0) return -1;
    // Edges without a neighbouring cell (0 sides) would always win: they count only when no
    // edge has a neighbour.
    int fewest = 9999;
    for (int k = 0; k < n; ++k) {
        const int s = GetNeighbourSideCount(k);
        if (s > 0) fewest = std::min(fewest, s);
    }
    if (fewest == 9999) fewest = 0;
    std::vector<int> candidates;
    for (int k = 0; k < n; ++k)
        if (GetNeighbourSideCount(k) == fewest) candidates.push_back(k);
    const int count = static_cast<int>(candidates.size());
    int k = static_cast<int>(EngineUtil().RandomUniform(0.0, static_cast<double>(count), false));
    if (k >= count) k = count - 1;   // the draw reached the end of the range exactly
    return candidates[static_cast<std::size_t>(k)];
}

int Cell2D::ChooseSecondDivisionEdge(int first)
{
    const int n = static_cast<int>(m_Edges.size());
    if (first < 0 || first >= n) {
        Log(korvo::Format("Cell2D %d: no division edge at position %d of its %d edges\n", m_ID, first, n));
        return -1;
    }
    const std::vector<std::vector<double>> empty;
    const auto& kernel = m_pOwner ? m_pOwner->m_Controls.m_KernelMatrix : empty;
    const int R = static_cast<int>(kernel.size());
    if (n > R + 2 || n < 3) {
        // No kernel row for an n-sided cell: the edge half way round.
        Log(korvo::Format("%d sided cell, No kernel DMatrix defined\nChoosing edge on opposite side\n", n));
        const int opposite = first + n / 2;
        return opposite >= n ? opposite - n : opposite;
    }

    const std::vector<double>& row = kernel[static_cast<std::size_t>(n - 3)];
    std::vector<double> weights(static_cast<std::size_t>(n), 0.0);
    int shortAt = 0;   // first offset the row is too short for
    for (int i = 0; i < n; ++i) {
        const int d = i > first ? i - first : first - i;   // plain difference of positions
        if (d < 1 || d > R) continue;
        if (d > static_cast<int>(row.size())) {
            if (shortAt == 0) shortAt = d;
            continue;
        }
        weights[static_cast<std::size_t>(i)] = row[static_cast<std::size_t>(d - 1)];
    }
    if (shortAt > 0)
        Log(korvo::Format("KernelMatrix row for %d sided cells has %d entries, none for offset %d: taking weight 0\n",
                          n, static_cast<int>(row.size()), shortAt));

    const int c = EngineUtil().RandomWeightedIndex(std::move(weights));
    int o = 2 * first - c;   // the mirror image of c about the first edge
    if (o >= n) o -= n;
    else if (o < 0) o += n;
    if (o == c) return c;
    return ChooseBetweenMirrorEdges(c, o);
}

int Cell2D::ChooseBetweenMirrorEdges(int a, int b)
{
    if (!m_pOwner) return a;
    const std::vector<double>& W2 = m_pOwner->m_Controls.m_SecondEdgeSideWeights;
    if (W2.size() < 2) return a;
    auto weightOf = [&](int k) {
        const CSEdge2DA* e = k >= 0 && k < static_cast<int>(m_Edges.size()) ? FindEdge2D(m_Edges[static_cast<std::size_t>(k)]) : nullptr;
        const bool outside = e && e->HasCell(m_ID) && static_cast<unsigned>(e->GetNeighbourCellAcross(m_ID)) >= kNoCell;
        return SideWeight(W2, GetNeighbourSideCount(k), !outside);
    };
    const double wa = weightOf(a);
    const double wb = weightOf(b);
    const double x = EngineUtil().RandomUniform(0.0, wa + wb, false);
    return x < wa ? a : b;
}
