/*
 * Finds overlapping cells of the two named types and merges one node of each, so that the cells
 * become neighbours. MergeOverlappingCells has CollectCandidates put the cells and their centroids
 * into a list and a bucket grid, asks NextPartner for one partner at a time, tests the polygons
 * both ways and passes the chosen nodes to MusicalCell2D. A merge makes the list and the grid
 * stale, so both are collected again and the loops find their place by cell id, not by list
 * position.
 */
#include "engine/boundary/BCContactControl.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/driver/MusicalCell2D.h"
#include "engine/elements/Cell2D.h"
#include "engine/io/ModelFileInput.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"

namespace {

// Clamped indices with the neighbour step added stay within -1000001 to 1000001, a span smaller
// than the factor, so two different buckets cannot share a key. Bucket (1, -1) gives 4000036,
// which column 0 could reach only with iy = 4000036.
long long BucketKey(long long ix, long long iy) { return ix * 4000037LL + iy; }

long long BucketIndex(double v, double size)
{
    // Rounding down instead of towards zero keeps the buckets equally wide across the origin: with
    // size 10, -3 falls in bucket -1 and 3 in bucket 0.
    const double q = std::floor(v / size);
    // Far-off or broken positions share the end buckets instead of overflowing.
    return static_cast<long long>(std::clamp(q, -1.0e6, 1.0e6));
}

}  // namespace

BCContactControl::BCContactControl() { m_Type = kContactControl; }

bool BCContactControl::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Name = name;
    int recordLine = 0;
    const std::string record = ReadRecordText(in, recordLine);
    LineScanner line(record, in, recordLine);
    std::string mode;
    if (line.ReadWord(m_CellTypeA, "the first cell type of the ContactControl condition") &&
        line.ReadWord(m_CellTypeB, "the second cell type of the ContactControl condition") &&
        line.ReadWord(mode, "the mode word (ChangeNeighbours or CreateContacts)")) {
        m_CreateContacts = mode == "CreateContacts" ? 1 : 0;
        std::string_view extra;
        if (line.NextWord(extra))
            line.Fail("unexpected '" + std::string(extra) + "' after the mode of the ContactControl condition " + name);
    }
    in.NextWord(token);
    return !in.Failed();
}

void BCContactControl::Write(std::ostream& out)
{
    out << m_Name << '\t' << TypeWord(m_Type) << '\t' << m_CellTypeA << '\t' << m_CellTypeB
        << (m_CreateContacts == 1 ? "\tCreateContacts" : "\tChangeNeighbours") << '\n';
}

void BCContactControl::CollectCandidates(double reach)
{
    m_Candidates.clear();
    m_Grid.clear();
    // NextPartner has to divide by the size the grid was built with, so it is kept here.
    m_Bucket = reach;
    for (const auto& [id, element] : m_pOwner->m_Elements) {
        auto* cell = dynamic_cast<Cell2D*>(element.get());
        if (!cell) continue;
        // Both flags are set when the condition names the same type twice; any two cells of that
        // type can then pair.
        const bool isA = cell->m_CellType == m_CellTypeA, isB = cell->m_CellType == m_CellTypeB;
        if (!isA && !isB) continue;
        // A merge clears node lists, so on a repeated collection they are filled again from the
        // edges before the centroid is taken.
        if (cell->m_NodeIDs.empty()) cell->SetNodesFromEdges();
        if (cell->m_NodeIDs.empty()) continue;   // no polygon to overlap with
        const Vector2 c = cell->GetNodeCentroid();
        m_Grid[BucketKey(BucketIndex(c.x, reach), BucketIndex(c.y, reach))].push_back(static_cast<int>(m_Candidates.size()));
        m_Candidates.push_back({id, c, isA, isB});
    }
}

int BCContactControl::NextPartner(const Candidate& e, int after, double reach) const
{
    // Buckets are as wide as the reach, so centroids closer than that differ by at most one bucket
    // on each axis and the nine buckets around the cell are enough. With reach 10, x = 9 and x =
    // 18 lie in buckets 0 and 1.
    const long long ix = BucketIndex(e.centroid.x, m_Bucket), iy = BucketIndex(e.centroid.y, m_Bucket);
    int best = -1;
    for (long long dx = -1; dx <= 1; ++dx)
        for (long long dy = -1; dy <= 1; ++dy) {
            const auto it = m_Grid.find(BucketKey(ix + dx, iy + dy));
            if (it == m_Grid.end()) continue;
            for (int k : it->second) {
                const Candidate& p = m_Candidates[static_cast<std::size_t>(k)];
                if (p.id <= after || (best >= 0 && p.id >= m_Candidates[static_cast<std::size_t>(best)].id)) continue;
                if (!((e.isA && p.isB) || (e.isB && p.isA))) continue;
                const double distance = std::hypot(p.centroid.x - e.centroid.x, p.centroid.y - e.centroid.y);
                if (distance < reach) best = k;
            }
        }
    return best;
}

int BCContactControl::MergeOverlappingCells()
{
    CMekonData& model = *m_pOwner;
    if (model.m_Dimension != 1) {
        // The merge rebuilds the outlines of plane cells; any other model has none to merge.
        if (!m_DimensionWarned)
            Warn("it merges overlapping cells of XY models only; in this model it does nothing");
        m_DimensionWarned = true;
        return 0;
    }
    MusicalCell2D topology(model);
    // The reach is taken once and holds for the whole call, also for the collections after a
    // merge.
    const double reach = 5.0 * model.m_pOutputVariables->GetAverageCellRadius();
    if (!(reach > 0.0) || !std::isfinite(reach)) return 0;

    CollectCandidates(reach);
    bool merged = false;
    std::vector<int> insideE, insideP;   // nodes of p inside e, of e inside p
    for (int eId = std::numeric_limits<int>::min();;) {
        // The next first cell: the candidate list may have been rebuilt by a merge.
        const auto next = std::upper_bound(m_Candidates.begin(), m_Candidates.end(), eId,
                                           [](int id, const Candidate& c) { return id < c.id; });
        if (next == m_Candidates.end()) break;
        eId = next->id;
        // Starting at the cell's own id keeps it from pairing with itself and gives each pair one
        // turn: with ids 3, 5 and 8, cell 3 tries 5 and 8, then cell 5 tries 8.
        for (int after = eId;;) {
            const auto ePos = std::lower_bound(m_Candidates.begin(), m_Candidates.end(), eId,
                                               [](const Candidate& c, int id) { return c.id < id; });
            if (ePos == m_Candidates.end() || ePos->id != eId) break;
            const int k = NextPartner(*ePos, after, reach);
            if (k < 0) break;
            const int pId = m_Candidates[static_cast<std::size_t>(k)].id;
            // Set before any of the continues below, as the search would otherwise return the same
            // partner without end.
            after = pId;
            auto* e = dynamic_cast<Cell2D*>(model.FindElement(eId));
            auto* p = dynamic_cast<Cell2D*>(model.FindElement(pId));
            if (!e || !p) continue;
            e->GetOtherCellNodesInside(pId, insideE);
            p->GetOtherCellNodesInside(eId, insideP);
            int w = 0, v = 0, u = 0, x = 0;
            if (!insideE.empty() && !insideP.empty()) {
                w = insideE.front(), v = pId, u = insideP.front(), x = eId;
            } else if (!insideE.empty()) {
                w = insideE.front(), v = pId, x = eId;
                const Node* at = model.FindNode(w);
                u = at ? e->GetNearestNodeToPoint(at->m_Current[0], at->m_Current[1]) : 0;
            } else if (!insideP.empty()) {
                w = insideP.front(), v = eId, x = pId;
                const Node* at = model.FindNode(w);
                u = at ? p->GetNearestNodeToPoint(at->m_Current[0], at->m_Current[1]) : 0;
            } else {
                continue;
            }
            (void)v;   // the merge joins the cells at the merged node; it needs only x's side
            if (topology.MergeContactNodes(w, u, x) == MusicalCell2D::kRefused) continue;
            merged = true;
            // Nodes moved and went, node lists were cleared and cells may have been split: the
            // centroids and buckets are taken again before the next pair.
            CollectCandidates(reach);
        }
    }
    return merged ? 27 : 0;
}
