#pragma once

#include <map>
#include <utility>
#include <vector>

class CMekonData;

// The Squish relabelling of a detaching strip, edge after edge within one pass: for an edge,
// RemoveEdgeTrusses, then CreateTopTrusses, CreateBottomTrusses and CreateSideTrusses. Nothing
// moves during the pass, so after the first edge every boundary edge carries a mark and each
// later edge can only unmark itself: without interface trusses (whose states the top trusses
// follow) a later edge is classified alone, with the same marks, trusses and element ids as
// the four whole-model calls give, instead of a walk over all edges and elements per edge.
class StripLineRelabel {
public:
    explicit StripLineRelabel(CMekonData& model) : m_Model(model) {}
    void Relabel(int edgeId);

private:
    CMekonData& m_Model;
    bool m_Primed = false;
    bool m_Alone = false;   // later edges are classified alone
    double m_TopLevel = 0.0, m_BottomLevel = 0.0;
    std::map<std::pair<int, int>, std::vector<int>> m_Trusses;   // node pair -> truss ids, ascending
};
