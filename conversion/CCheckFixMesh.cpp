#include "conversion/CCheckFixMesh.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include "engine/boundary/ConditionTypes.h"
#include "engine/boundary/BCCorner.h"
#include "engine/boundary/BCEdgeN.h"
#include "engine/boundary/BCFunction.h"
#include "engine/boundary/BCNode.h"
#include "engine/boundary/BoundaryCondition.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/Element.h"
#include "engine/elements/ElementControl.h"
#include "engine/io/ModelFileReader.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "platform/Format.h"
#include "platform/Vector2.h"

namespace {

namespace fs = std::filesystem;

constexpr int kECCellType = 3;
constexpr int kNoEdge = -1;
// Nodes and points closer than this lie at one point for the repair.
constexpr double kCoincident = CCheckFixMesh::kCoincident;

// The cell's edge list as Cell2D::InsertEdgeAfter (`after`) or InsertEdgeBefore leaves it once
// each edge of `run` is inserted in turn beside `edge`, made with one search and one insertion:
// each goes just before `edge`, so the run keeps its order; or each goes just after it, before
// those inserted earlier, so the run ends up reversed.
void InsertRun(Cell2D& cell, int edge, const std::vector<int>& run, bool after)
{
    const int at = after ? cell.GetNextEdgeIndex(edge) : cell.FindEdgeIndex(edge);
    if (at < 0) return;
    const auto where = cell.m_Edges.begin() + at;
    if (after) cell.m_Edges.insert(where, run.rbegin(), run.rend());
    else cell.m_Edges.insert(where, run.begin(), run.end());
}

bool OnePoint(const Node& node, const Vector2& p)
{
    return std::hypot(node.m_Current[0] - p.x, node.m_Current[1] - p.y) < kCoincident;
}

std::uint64_t PairKey(int a, int b)
{
    const auto lo = static_cast<std::uint32_t>(std::min(a, b));
    const auto hi = static_cast<std::uint32_t>(std::max(a, b));
    return (static_cast<std::uint64_t>(hi) << 32) | lo;
}

CSEdge2DA* Edge2D(CSEdge* edge) { return dynamic_cast<CSEdge2DA*>(edge); }

// After a slice is rebuilt with another slice's nodes, its conditions still name its old node
// ids, which now belong to other nodes (or to none). Each named node takes the id of the
// rebuilt node that stands for it: the one it was matched to, else one at its very position.
// A node of an edge chain's inside that has no such node leaves the chain; any other node
// without one, or a condition of a kind whose nodes are not followed here, leaves the
// conditions unusable: the reason, naming the condition, is returned ("" when all went).
std::string RenumberConditionNodes(CMekonData& B, const std::map<int, int>& newIdOf,
                                   const std::map<int, Vector3>& oldPositions)
{
    std::string why;
    const auto newId = [&](int old, bool& found) -> int {
        found = true;
        if (const auto it = newIdOf.find(old); it != newIdOf.end()) return it->second;
        if (const auto at = oldPositions.find(old); at != oldPositions.end()) {
            const Vector2 p(at->second.x, at->second.y);
            for (const auto& [id, node] : B.m_Nodes)
                if (OnePoint(*node, p)) return id;
        }
        found = false;
        return old;
    };
    const auto renumber = [&](const std::string& name, int& id) {
        bool found = false;
        const int to = newId(id, found);
        if (!found && why.empty())
            why = korvo::Format("its condition \"%s\" names node %d, which the repaired slice does not have", name.c_str(), id);
        id = to;
    };
    for (auto& [name, condition] : B.m_BoundaryConditions) {
        BoundaryCondition* bc = condition.get();
        if (auto* corner = dynamic_cast<BCCorner*>(bc)) {
            // Followed by id from here on; the numbering below numbers them afresh.
            corner->m_CornerNumber = 0;
            corner->m_XReferenceNumber = corner->m_YReferenceNumber = BCCorner::kUnknownNumber;
        }
        if (auto* node = dynamic_cast<BCNode*>(bc)) {
            if (node->m_NodeID != BoundaryCondition::kNotFound) renumber(name, node->m_NodeID);
            for (auto& axis : node->m_Axes) {
                if (axis.m_Reference == BCNode::kUnsetReference) continue;
                // Only the kinds "S" and "R" use their reference node; another kind's is kept
                // as it was when it has no node standing for it.
                if (axis.m_Kind == BCNode::kStrainRate || axis.m_Kind == BCNode::kDistanceLoad) {
                    renumber(name, axis.m_Reference);
                } else {
                    bool found = false;
                    axis.m_Reference = newId(axis.m_Reference, found);
                }
            }
        } else if (auto* function = dynamic_cast<BCFunction*>(bc)) {
            for (int& id : function->m_NodeIDs) renumber(name, id);
            if (!function->m_NodeNumbers.empty())
                function->m_NodeNumbers.assign(function->m_NodeIDs.size(), BCFunction::kNumberUnknown);
        } else if (auto* chain = dynamic_cast<BCEdgeChain*>(bc)) {
            renumber(name, chain->m_FirstNodeID);
            renumber(name, chain->m_LastNodeID);
            std::vector<int> inside;
            for (int id : chain->m_InteriorNodeIDs) {
                bool found = false;
                const int to = newId(id, found);
                if (found) inside.push_back(to);
            }
            chain->m_InteriorNodeIDs = std::move(inside);
            chain->m_Number = 0;
        } else {
            std::vector<int> named;
            bc->AddNamedNodes(named);
            if (!named.empty() && why.empty())
                why = korvo::Format("its condition \"%s\" names nodes in a way the repair cannot follow", name.c_str());
        }
    }
    B.NumberConstraintEquations();
    return why;
}

// The folder part of a model's file name: up to its last "/"; the current folder when the name
// has none (a bare name lies in the current folder, it is not a folder itself).
std::string FolderOf(const std::string& fileName)
{
    const std::size_t slash = fileName.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : fileName.substr(0, slash);
}

std::string NameOf(const std::string& fileName)
{
    const std::size_t slash = fileName.find_last_of('/');
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

bool MakeFolder(const std::string& folder, std::string& why)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (fs::is_directory(folder, ec)) return true;
    why = korvo::Format("The folder %s could not be made%s%s.", folder.c_str(), ec ? ": " : "",
                        ec ? ec.message().c_str() : "");
    return false;
}

// Writes the model under `path` without a row in a step-history table (a repaired mesh is no
// step of a run). 1, or 0 with `why` naming the file.
bool Save(CMekonData& model, const std::string& path, std::string& why)
{
    const bool history = model.m_HistoryRow;
    model.m_HistoryRow = false;
    std::string error;
    const int written = WriteLoadableModelFile(model, path, false, &error);
    model.m_HistoryRow = history;
    if (written == 1) return true;
    why = korvo::Format("%s could not be written: %s", path.c_str(), error.c_str());
    return false;
}

// The ids of a list of (id, value) sorted by value, ties in the order they came.
std::vector<int> SortedIds(std::vector<std::pair<int, double>> list, bool descending)
{
    std::stable_sort(list.begin(), list.end(), [descending](const auto& a, const auto& b) {
        return descending ? a.second > b.second : a.second < b.second;
    });
    std::vector<int> ids;
    ids.reserve(list.size());
    for (const auto& entry : list) ids.push_back(entry.first);
    return ids;
}

// The cells around a node, the outside (and any id from 10000001 up) included, ascending
// without repeats: the cells of the plane edges in its edge slots.
void CellsAroundNode(const CMekonData& model, const Node& node, std::vector<int>& out)
{
    out.clear();
    for (int slot : node.m_EdgeSlots) {
        if (slot < 1) continue;
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(model.FindEdge(slot))) {
            out.push_back(e->m_Cell1);
            out.push_back(e->m_Cell2);
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

// The middle of an edge's two end nodes; false when a node is missing.
bool EdgeMiddle(const CMekonData& model, const CSEdge2DA& edge, Vector2& middle)
{
    const Node* a = model.FindNode(static_cast<int>(edge.m_Node1));
    const Node* b = model.FindNode(static_cast<int>(edge.m_Node2));
    if (!a || !b) return false;
    middle = Vector2((a->m_Current[0] + b->m_Current[0]) / 2.0, (a->m_Current[1] + b->m_Current[1]) / 2.0);
    return true;
}

// One stretch of edges between the same two cells: the edges in their order along it and the
// nodes they pass, from one end to the other (one node more than edges). A stretch that closes
// on itself, or that branches, is not walked (`walked` false) and holds its edges only.
struct Stretch {
    std::vector<int> edges;
    std::vector<int> nodes;
    bool walked = false;
};

// The edges of one cell pair split into stretches: the runs of those edges joined end to end.
std::vector<Stretch> StretchesOf(const CMekonData& model, const std::vector<int>& edgeIds)
{
    std::map<int, std::vector<int>> edgesAt;   // node -> the pair's edges that end there
    for (int id : edgeIds) {
        const auto* e = dynamic_cast<const CSEdge2DA*>(model.FindEdge(id));
        edgesAt[static_cast<int>(e->m_Node1)].push_back(id);
        if (e->m_Node2 != e->m_Node1) edgesAt[static_cast<int>(e->m_Node2)].push_back(id);
    }
    std::set<int> used;
    std::vector<Stretch> stretches;
    for (int first : edgeIds) {
        if (used.count(first)) continue;
        // The edges joined to this one, whatever their shape.
        Stretch stretch;
        std::vector<int> todo{first};
        used.insert(first);
        while (!todo.empty()) {
            const int id = todo.back();
            todo.pop_back();
            stretch.edges.push_back(id);
            const auto* e = dynamic_cast<const CSEdge2DA*>(model.FindEdge(id));
            for (const unsigned n : {e->m_Node1, e->m_Node2})
                for (int next : edgesAt[static_cast<int>(n)])
                    if (used.insert(next).second) todo.push_back(next);
        }
        // Walked from an end: a node with one of its edges; every node has two at most.
        int start = -1;
        bool simple = true;
        std::set<int> nodes;
        for (int id : stretch.edges) {
            const auto* e = dynamic_cast<const CSEdge2DA*>(model.FindEdge(id));
            if (e->m_Node1 == e->m_Node2) simple = false;
            nodes.insert(static_cast<int>(e->m_Node1));
            nodes.insert(static_cast<int>(e->m_Node2));
        }
        for (int n : nodes) {
            const std::size_t count = edgesAt[n].size();
            if (count > 2) simple = false;
            if (count == 1 && start < 0) start = n;
        }
        if (simple && start >= 0) {
            std::vector<int> edges;
            std::set<int> walked;
            int at = start;
            stretch.nodes.push_back(at);
            for (bool more = true; more;) {
                more = false;
                for (int id : edgesAt[at]) {
                    if (walked.count(id)) continue;
                    const auto* e = dynamic_cast<const CSEdge2DA*>(model.FindEdge(id));
                    walked.insert(id);
                    edges.push_back(id);
                    at = static_cast<int>(e->m_Node1) == at ? static_cast<int>(e->m_Node2) : static_cast<int>(e->m_Node1);
                    stretch.nodes.push_back(at);
                    more = true;
                    break;
                }
            }
            if (edges.size() == stretch.edges.size()) {
                stretch.edges = std::move(edges);
                stretch.walked = true;
            } else {
                stretch.nodes.clear();
            }
        }
        stretches.push_back(std::move(stretch));
    }
    return stretches;
}

// The cells that meet at each node of a model, the outside included, ascending.
std::map<int, std::vector<int>> CellsAtNodes(const CMekonData& model)
{
    std::map<int, std::vector<int>> cells;
    for (const auto& [id, edge] : model.m_Edges)
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get()))
            for (const unsigned n : {e->m_Node1, e->m_Node2}) {
                cells[static_cast<int>(n)].push_back(e->m_Cell1);
                cells[static_cast<int>(n)].push_back(e->m_Cell2);
            }
    for (auto& [n, list] : cells) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    return cells;
}

Vector2 NodeAt(const CMekonData& model, int id)
{
    const Node* node = model.FindNode(id);
    return node ? Vector2(node->m_Current[0], node->m_Current[1]) : Vector2(0.0, 0.0);
}

Vector2 StretchMiddle(const CMekonData& model, const Stretch& stretch)
{
    Vector2 sum(0.0, 0.0);
    int count = 0;
    for (int id : stretch.edges) {
        Vector2 middle;
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(model.FindEdge(id)); e && EdgeMiddle(model, *e, middle)) {
            sum = sum + middle;
            ++count;
        }
    }
    return count ? Vector2(sum.x / count, sum.y / count) : sum;
}

// An edge of A paired with an edge of B, and whether B's edge runs the other way.
struct EdgePair {
    int a = 0;
    int b = 0;
    bool reversed = false;
};

// How the edges and nodes of A and B correspond.
struct Correspondence {
    std::vector<EdgePair> edges;                 // in A's id order
    std::vector<std::pair<int, int>> nodes;      // (A node, B node), in the order of A's edges
};

// A's edges paired with B's edges between the same two cells, and A's nodes with B's. A pair of
// cells joined by one edge in each model pairs those two, their ends by the edges' cells and
// orientation. A cell can meet another (the outside most often) along several edges: the run
// of outside edges of a cell on the tissue's border, or the top and the bottom of a stripe that
// crosses the tissue. Those edges fall into stretches, runs joined end to end; a stretch of A
// pairs with the stretch of B whose ends are met by the same cells (by the nearness of their
// middles where that leaves a choice: slices of one tissue share the image's coordinates), and
// the two are walked from their corresponding ends, edge to edge and node to node (spread
// evenly when they hold different numbers of edges). Pairing by place alone paired the border
// nodes of a slice that had moved or grown with the wrong neighbours. Where the topologies
// differ (no stretch of B has the same ends), the edges pair one by one by place.
Correspondence CorrespondingEdges(const CMekonData& A, const CMekonData& B)
{
    std::unordered_map<std::uint64_t, std::vector<int>> edgesA, edgesB;
    for (const auto& [id, edge] : A.m_Edges)
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get())) edgesA[PairKey(e->m_Cell1, e->m_Cell2)].push_back(id);
    for (const auto& [id, edge] : B.m_Edges)
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get())) edgesB[PairKey(e->m_Cell1, e->m_Cell2)].push_back(id);
    const std::map<int, std::vector<int>> cellsA = CellsAtNodes(A), cellsB = CellsAtNodes(B);
    const auto cellsAt = [](const std::map<int, std::vector<int>>& cells, int node) {
        const auto found = cells.find(node);
        return found == cells.end() ? std::vector<int>{} : found->second;
    };

    // Per A edge: its B edge, and the A and B nodes at its two ends (A's first node first).
    struct Match {
        int b = kNoEdge;
        bool reversed = false;
        std::pair<int, int> first, second;
    };
    std::map<int, Match> matches;
    std::set<std::uint64_t> done;
    for (const auto& [id, edge] : A.m_Edges) {
        const auto* eA = dynamic_cast<const CSEdge2DA*>(edge.get());
        if (!eA) continue;
        const std::uint64_t key = PairKey(eA->m_Cell1, eA->m_Cell2);
        if (!done.insert(key).second) continue;
        const auto inB = edgesB.find(key);
        if (inB == edgesB.end()) continue;
        const std::vector<int>& ofA = edgesA[key];
        const std::vector<int>& ofB = inB->second;
        const auto pairEnds = [&](int idA, int idB) {
            const auto* a = Edge2D(A.FindEdge(idA));
            const auto* b = Edge2D(B.FindEdge(idB));
            const int startA = b->GetMatchingNode1(*a);
            Match m;
            m.b = idB;
            m.reversed = startA == static_cast<int>(a->m_Node2) && a->m_Node1 != a->m_Node2;
            const int b1 = static_cast<int>(b->m_Node1), b2 = static_cast<int>(b->m_Node2);
            m.first = {static_cast<int>(a->m_Node1), m.reversed ? b2 : b1};
            m.second = {static_cast<int>(a->m_Node2), m.reversed ? b1 : b2};
            matches[idA] = m;
        };
        if (ofA.size() == 1 && ofB.size() == 1) {
            pairEnds(ofA.front(), ofB.front());
            continue;
        }
        std::vector<Stretch> stretchesA = StretchesOf(A, ofA), stretchesB = StretchesOf(B, ofB);
        std::vector<bool> taken(stretchesB.size(), false);
        std::set<int> takenB;   // B edges paired already
        std::vector<int> leftA;   // A edges of stretches with no counterpart of the same ends
        // The ends of a walked stretch, by the cells that meet there.
        const auto ends = [&](const std::map<int, std::vector<int>>& cells, const Stretch& s) {
            std::vector<std::vector<int>> both{cellsAt(cells, s.nodes.front()), cellsAt(cells, s.nodes.back())};
            std::sort(both.begin(), both.end());
            return both;
        };
        for (const Stretch& sA : stretchesA) {
            int best = -1;
            double bestDistance = 0.0;
            if (sA.walked) {
                const Vector2 middleA = StretchMiddle(A, sA);
                for (std::size_t k = 0; k < stretchesB.size(); ++k) {
                    const Stretch& sB = stretchesB[k];
                    if (taken[k] || !sB.walked || ends(cellsA, sA) != ends(cellsB, sB)) continue;
                    const double distance = (StretchMiddle(B, sB) - middleA).Length();
                    if (best < 0 || distance < bestDistance) {
                        best = static_cast<int>(k);
                        bestDistance = distance;
                    }
                }
            }
            if (best < 0) {
                // The topologies differ here (or the run is a ring): paired edge by edge below.
                leftA.insert(leftA.end(), sA.edges.begin(), sA.edges.end());
                continue;
            }
            taken[static_cast<std::size_t>(best)] = true;
            const Stretch& sB = stretchesB[static_cast<std::size_t>(best)];
            takenB.insert(sB.edges.begin(), sB.edges.end());
            // Which way B's stretch runs against A's: its first end met by the cells of A's
            // first end; where both ways agree so (its two ends met by the same cells), the
            // nearer way.
            const auto& nA = sA.nodes;
            std::vector<int> nB = sB.nodes, eB = sB.edges;
            const bool along = cellsAt(cellsA, nA.front()) == cellsAt(cellsB, nB.front()) &&
                               cellsAt(cellsA, nA.back()) == cellsAt(cellsB, nB.back());
            const bool against = cellsAt(cellsA, nA.front()) == cellsAt(cellsB, nB.back()) &&
                                 cellsAt(cellsA, nA.back()) == cellsAt(cellsB, nB.front());
            bool turn = against && !along;
            if (along == against) {
                const double straight = (NodeAt(B, nB.front()) - NodeAt(A, nA.front())).Length() +
                                        (NodeAt(B, nB.back()) - NodeAt(A, nA.back())).Length();
                const double crossed = (NodeAt(B, nB.back()) - NodeAt(A, nA.front())).Length() +
                                       (NodeAt(B, nB.front()) - NodeAt(A, nA.back())).Length();
                turn = crossed < straight;
            }
            if (turn) {
                std::reverse(nB.begin(), nB.end());
                std::reverse(eB.begin(), eB.end());
            }
            const std::size_t mA = sA.edges.size(), mB = eB.size();
            const auto nodeOfB = [&](std::size_t j) { return nB[(j * mB * 2 + mA) / (mA * 2)]; };   // rounded j * mB / mA
            for (std::size_t i = 0; i < mA; ++i) {
                const auto* a = Edge2D(A.FindEdge(sA.edges[i]));
                const std::size_t k = std::min(mB - 1, (2 * i + 1) * mB / (2 * mA));
                const auto* b = Edge2D(B.FindEdge(eB[k]));
                // A's edge runs from walk node i to i + 1, B's from walk node k to k + 1.
                const bool aForward = static_cast<int>(a->m_Node1) == nA[i];
                const bool bForward = static_cast<int>(b->m_Node1) == nB[k];
                Match m;
                m.b = eB[k];
                m.reversed = aForward != bForward;
                const std::pair<int, int> at{nA[i], nodeOfB(i)}, next{nA[i + 1], nodeOfB(i + 1)};
                m.first = aForward ? at : next;
                m.second = aForward ? next : at;
                matches[sA.edges[i]] = m;
            }
        }
        // The rest pair by the nearness of their middles (slices of one tissue share the
        // image's coordinates), each B edge used once, A's in id order; an A edge left without
        // one keeps A's shape.
        std::sort(leftA.begin(), leftA.end());
        for (int idA : leftA) {
            Vector2 mA;
            const bool placed = EdgeMiddle(A, *Edge2D(A.FindEdge(idA)), mA);
            int pick = kNoEdge;
            double pickDistance = 0.0;
            for (int idB : ofB) {
                if (takenB.count(idB)) continue;
                Vector2 mB;
                const double d = placed && EdgeMiddle(B, *Edge2D(B.FindEdge(idB)), mB) ? (mB - mA).Length() : 0.0;
                if (pick == kNoEdge || d < pickDistance) {
                    pick = idB;
                    pickDistance = d;
                }
            }
            if (pick == kNoEdge) continue;
            takenB.insert(pick);
            pairEnds(idA, pick);
        }
    }
    Correspondence out;
    for (const auto& [idA, m] : matches) {
        out.edges.push_back({idA, m.b, m.reversed});
        out.nodes.push_back(m.first);
        out.nodes.push_back(m.second);
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Index by cell pair

CellPairEdgeIndex::CellPairEdgeIndex(const CMekonData& model)
{
    m_FirstEdge.reserve(model.m_Edges.size());
    // Ids ascend, so the first edge of a pair is the one that stays.
    for (const auto& [id, edge] : model.m_Edges)
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get())) m_FirstEdge.emplace(PairKey(e->m_Cell1, e->m_Cell2), id);
}

int CellPairEdgeIndex::Find(int cellA, int cellB) const
{
    const auto found = m_FirstEdge.find(PairKey(cellA, cellB));
    return found == m_FirstEdge.end() ? CCheckFixMesh::kNotFound : found->second;
}

int CellPairEdgeIndex::Find(const CSEdge2DA& edge) const { return Find(edge.m_Cell1, edge.m_Cell2); }

// ---------------------------------------------------------------------------------------------
// Check and fix

void CCheckFixMesh::Fail(const std::string& why)
{
    if (!m_LastError.empty()) m_LastError += "\n";
    m_LastError += why;
}

std::string CCheckFixMesh::ReplaceC1InFileName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::string result = path;
    const std::size_t c1 = result.find("C1", start);
    if (c1 != std::string::npos) result.replace(c1, 2, "C4");
    return result;
}

std::string CCheckFixMesh::WrittenPath(const std::string& modelFileName)
{
    return FolderOf(modelFileName) + "/MekonSlices/" + ReplaceC1InFileName(NameOf(modelFileName));
}

std::vector<std::string> CCheckFixMesh::WrittenPaths(const std::vector<std::string>& names,
                                                     const std::vector<std::string>& all)
{
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        const std::string own = NameOf(name);
        const std::string turned = ReplaceC1InFileName(own);
        const bool another = turned != own && std::any_of(all.begin(), all.end(), [&](const std::string& other) {
                                 return NameOf(other) == turned && FolderOf(other) == FolderOf(name);
                             });
        paths.push_back(another ? FolderOf(name) + "/MekonSlices/" + own : WrittenPath(name));
    }
    return paths;
}

std::string UnheldModelNote(const std::string& path)
{
    return korvo::Format("%s was written without boundary conditions (its boundary was not classified): nothing "
                         "holds the tissue in place, so a run of it stops at its first step on a singular system. "
                         "\"Convert Watershed To Cell2D\" of the Mekon menu writes the model held as a "
                         "deformable rectangle.",
                         path.c_str());
}

int CCheckFixMesh::FindEdgeWithSameCells(const CSEdge2DA* edge, const CMekonData* model) const
{
    if (!edge || !model) return kNotFound;
    return CellPairEdgeIndex(*model).Find(*edge);
}

namespace {

// Its neighbours keep their edges with a removed cell, now facing the outside; edges of its
// own go with the unused nodes.
void RemoveCells(CMekonData& model, const std::vector<int>& ids)
{
    for (int id : ids) {
        if (const auto* cell = dynamic_cast<const Cell2D*>(model.FindElement(id)))
            for (int edgeId : cell->m_Edges)
                if (auto* e = dynamic_cast<CSEdge2DA*>(model.FindEdge(edgeId))) e->ReplaceCell(id, CCheckFixMesh::kOutside);
        model.DeleteElement(id);
    }
}

bool IsCell2D(const CMekonData& model, int id) { return dynamic_cast<const Cell2D*>(model.FindElement(id)) != nullptr; }

// The Cell2D cells of the model grouped by the nodes they share: cell id -> the smallest cell
// id of its group.
std::map<int, int> CellGroupsByNodes(const CMekonData& model)
{
    std::map<int, int> parent;
    std::function<int(int)> root = [&](int c) { return parent[c] == c ? c : parent[c] = root(parent[c]); };
    auto join = [&](int a, int b) {
        a = root(a);
        b = root(b);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    };
    std::map<int, int> cellAtNode;
    for (const auto& [id, element] : model.m_Elements) {
        const auto* cell = dynamic_cast<const Cell2D*>(element.get());
        if (!cell) continue;
        parent.emplace(id, id);
        for (int edgeId : cell->m_Edges) {
            const auto* e = dynamic_cast<const CSEdge2DA*>(model.FindEdge(edgeId));
            if (!e) continue;
            for (unsigned node : {e->m_Node1, e->m_Node2}) {
                const auto [at, first] = cellAtNode.emplace(static_cast<int>(node), id);
                if (!first) join(at->second, id);
            }
        }
    }
    std::map<int, int> groups;
    for (const auto& [id, p] : parent) groups[id] = root(id);
    return groups;
}

}  // namespace

int CCheckFixMesh::LeaveOutOpenCells(CMekonData* model, const std::string& ofWhat)
{
    if (!model) return 0;
    std::vector<int> open;
    for (const auto& [id, element] : model->m_Elements) {
        const auto* cell = dynamic_cast<const Cell2D*>(element.get());
        if (!cell) continue;
        const std::string why = ModelFileReader::OpenOutline(*model, *cell);
        if (why.empty()) continue;
        open.push_back(id);
        m_Messages.push_back(korvo::Format("%s: Cell2D %d%s; it is left out of %s.", model->m_FileName.c_str(), id,
                                           why.c_str(), ofWhat.c_str()));
    }
    if (open.empty()) return 0;

    // The cells that meet the outside, and the left-out cells each cell borders.
    std::set<int> atOutside;
    std::map<int, std::set<int>> leftOutBeside;
    const std::set<int> leaving(open.begin(), open.end());
    for (const auto& [id, edge] : model->m_Edges) {
        const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get());
        if (!e) continue;
        for (const auto& [a, b] : {std::pair{e->m_Cell1, e->m_Cell2}, std::pair{e->m_Cell2, e->m_Cell1}}) {
            if (!IsCell2D(*model, a)) continue;
            if (b >= kOutside || !IsCell2D(*model, b)) atOutside.insert(a);
            else if (leaving.count(b)) leftOutBeside[a].insert(b);
        }
    }
    RemoveCells(*model, open);

    // A cell that lay in a hole of a left-out cell (and the cells with it that meet the outside
    // nowhere) is held by nothing once that cell goes: nothing keeps it in place, and a run of
    // the model would stop at its first step on a singular system. It goes too, named.
    std::map<int, std::vector<int>> members;
    for (const auto& [id, group] : CellGroupsByNodes(*model)) members[group].push_back(id);
    std::vector<int> islands;
    for (const auto& [group, cells] : members) {
        if (std::any_of(cells.begin(), cells.end(), [&](int c) { return atOutside.count(c) > 0; })) continue;
        std::set<int> around;
        for (int c : cells) around.insert(leftOutBeside[c].begin(), leftOutBeside[c].end());
        if (around.empty()) continue;   // it was held by nothing before either: not ours to drop
        std::string names;
        for (int c : around) names += (names.empty() ? "" : ", ") + std::to_string(c);
        for (int c : cells) {
            islands.push_back(c);
            m_Messages.push_back(korvo::Format(
                "%s: Cell2D %d lies inside Cell2D %s, which %s left out, and nothing else holds it in place; it is "
                "left out of %s too.",
                model->m_FileName.c_str(), c, names.c_str(), around.size() == 1 ? "is" : "are", ofWhat.c_str()));
        }
    }
    RemoveCells(*model, islands);
    // Edges that no cell is left on go (the model keeps every edge when no cell lists one).
    std::vector<int> bare;
    for (const auto& [id, edge] : model->m_Edges)
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get());
            e && !IsCell2D(*model, e->m_Cell1) && !IsCell2D(*model, e->m_Cell2))
            bare.push_back(id);
    for (int id : bare) model->DeleteEdge(id);
    model->DeleteUnusedNodesAndEdges();
    return static_cast<int>(open.size() + islands.size());
}

int CCheckFixMesh::CheckAndFixMeshes(std::vector<CMekonData*> models, bool boundaryOnly, bool classify)
{
    m_LastError.clear();
    models.erase(std::remove(models.begin(), models.end(), nullptr), models.end());
    if (models.empty()) return -1;
    // Every model's file is named before anything is done: none is written over another.
    std::vector<std::string> names;
    for (const CMekonData* model : models) names.push_back(model->m_FileName);
    std::vector<std::string> all = m_CommandModels;
    all.insert(all.end(), names.begin(), names.end());
    std::vector<std::string> paths = WrittenPaths(names, all);
    m_WrittenFiles.clear();
    for (const std::string& name : names)
        if (!name.empty()) m_Names.AddInput(name);
    std::string taken;
    for (std::size_t i = 0; i < models.size(); ++i) {
        if (names[i].empty()) continue;
        if (m_Names.Take({paths[i]}, names[i]).empty())
            taken += korvo::Format("\n%s: its repaired model would be written to %s, where %s.", names[i].c_str(),
                                   paths[i].c_str(), m_Names.WhyTaken(paths[i]).c_str());
    }
    if (!taken.empty()) {
        Fail("No repaired model was written: two models would have one file." + taken);
        return kNotWritten;
    }
    const std::size_t said = m_Messages.size();
    models.front()->m_FileName = ReplaceC1InFileName(models.front()->m_FileName);
    // A cell whose outline stays open would make the written model unreadable.
    for (CMekonData* model : models) LeaveOutOpenCells(model);
    m_Unwritable.clear();
    for (std::size_t j = 0; j + 1 < models.size(); ++j) MatchSliceMeshes(models[j], models[j + 1], true);
    for (CMekonData* model : models) SeparateCoincidentNodes(model);
    m_Cancelled = false;
    for (CMekonData* model : models) {
        SplitEdgesAtShapeNodes(model, boundaryOnly);
        if (m_Cancelled) return kCancelled;
    }
    if (classify)
        for (CMekonData* model : models) {
            // With every cell left out there is no tissue to hold (its shape, and so the
            // conditions' stretch, would be no number).
            const bool cellLeft = std::any_of(model->m_Elements.begin(), model->m_Elements.end(),
                                              [](const auto& e) { return dynamic_cast<const Cell2D*>(e.second.get()); });
            if (cellLeft) ClassifyBoundary(model);
            else
                m_Messages.push_back(korvo::Format("%s: no cell is left, so no boundary conditions were added.",
                                                   model->m_FileName.c_str()));
        }

    // The warnings name the repaired model by the file it is written to, not by a file beside
    // the image that is never written.
    for (std::size_t m = said; m < m_Messages.size(); ++m)
        for (std::size_t i = 0; i < models.size(); ++i) {
            if (names[i].empty()) continue;
            bool renamed = false;
            for (const std::string& name : {models[i]->m_FileName, names[i]})
                if (m_Messages[m].rfind(name + ":", 0) == 0) {
                    m_Messages[m] = paths[i] + m_Messages[m].substr(name.size());
                    renamed = true;
                    break;
                }
            if (renamed) break;
        }
    bool allWritten = true;
    for (std::size_t i = 0; i < models.size(); ++i) {
        CMekonData* model = models[i];
        m_WrittenFiles.emplace_back();   // the path once the model is written
        if (names[i].empty()) {
            Fail("A repaired model has no file name, so it has no folder to be written to; it was not written.");
            allWritten = false;
            continue;
        }
        if (std::find(m_NotWritten.begin(), m_NotWritten.end(), model) != m_NotWritten.end()) continue;
        const std::string& path = paths[i];
        if (const auto unwritable = m_Unwritable.find(model); unwritable != m_Unwritable.end()) {
            // Written with conditions on the wrong nodes, it would not run.
            Fail(korvo::Format("%s was not repaired: %s. Nothing was written for it.", model->m_FileName.c_str(),
                               unwritable->second.c_str()));
            allWritten = false;
            continue;
        }
        std::string why;
        if (!MakeFolder(FolderOf(path), why)) {
            Fail(why);
            allWritten = false;
            continue;
        }
        model->RebuildNodeEdgeLookup();
        if (!Save(*model, path, why)) {
            Fail(why);
            allWritten = false;
            continue;
        }
        m_WrittenFiles.back() = path;
    }
    return allWritten ? 1 : kNotWritten;
}

int CCheckFixMesh::MatchSliceMeshes(CMekonData* A, CMekonData* B, bool resample)
{
    if (!A || !B || A == B) return 1;

    // 1. and 2. Edge and node correspondence, in A's edge id order: each A node gets the B node
    //    that stands for it as its partner, or as its second partner (the first different one).
    const Correspondence correspondence = CorrespondingEdges(*A, *B);
    std::map<int, int> partner, secondPartner;
    for (const auto& [nodeA, nodeB] : correspondence.nodes) {
        const auto found = partner.find(nodeA);
        if (found == partner.end()) partner.emplace(nodeA, nodeB);
        else if (found->second != nodeB) secondPartner.emplace(nodeA, nodeB);   // kept when present
    }

    // 3. What B keeps of itself.
    std::map<int, Vector3> positions;
    for (const auto& [id, node] : B->m_Nodes) positions.emplace(id, node->GetXYZ());
    std::map<int, std::vector<Vector2>> shapes;
    for (const auto& [id, edge] : B->m_Edges)
        if (const auto* e = Edge2D(edge.get())) shapes.emplace(id, e->m_ShapeNodes);
    std::map<int, std::pair<int, int>> nucleusColours;
    for (const auto& [id, element] : B->m_Elements)
        if (const auto* cell = dynamic_cast<const Cell2D*>(element.get()))
            nucleusColours.emplace(id, std::make_pair(cell->m_NucleusColors[0], cell->m_NucleusColors[1]));

    // 4. B is emptied of cells, edges and nodes.
    std::vector<int> ids;
    for (const auto& [id, element] : B->m_Elements) ids.push_back(id);
    for (int id : ids) B->DeleteElement(id);
    ids.clear();
    for (const auto& [id, edge] : B->m_Edges) ids.push_back(id);
    for (int id : ids) B->DeleteEdge(id);
    ids.clear();
    for (const auto& [id, node] : B->m_Nodes) ids.push_back(id);
    for (int id : ids) B->DeleteNode(id);

    // 5. B rebuilt from A.
    for (const auto& [id, from] : A->m_Elements) {
        const auto* cell = dynamic_cast<const Cell2D*>(from.get());
        if (!cell || !B->AddElement(Cell2D::kTypeCode, id)) continue;
        auto* to = dynamic_cast<Cell2D*>(B->FindElement(id));
        if (!to) continue;
        *to = *cell;
        to->m_pOwner = B;
        const auto colours = nucleusColours.find(id);
        to->m_NucleusColors[0] = colours == nucleusColours.end() ? 0 : colours->second.first;
        to->m_NucleusColors[1] = colours == nucleusColours.end() ? 0 : colours->second.second;
    }
    for (const auto& [id, from] : A->m_Edges) {
        const auto* edge = Edge2D(from.get());
        if (!edge || !B->CreateEdge(CSEdge2DA::kTypeCode, id)) continue;
        auto* to = Edge2D(B->FindEdge(id));
        if (!to) continue;
        *to = *edge;
        to->m_pOwner = B;
    }
    for (const auto& [id, from] : A->m_Nodes) {
        if (!B->AddNodeWithID(id)) continue;
        Node* to = B->FindNode(id);
        *to = *from;
        to->m_pOwner = B;
        B->NodeIndexChanged(*to, Node::kUnsetIndex);   // the copy carried A's node index past B's bookkeeping
        const auto first = partner.find(id);
        if (first == partner.end()) continue;
        Vector3 p = positions[first->second];
        if (const auto second = secondPartner.find(id); second != secondPartner.end()) {
            const Vector3& q = positions[second->second];
            p = Vector3((p.x + q.x) / 2.0, (p.y + q.y) / 2.0, (p.z + q.z) / 2.0);
        }
        to->m_Current[0] = p.x;
        to->m_Current[1] = p.y;
        to->m_Current[2] = p.z;
    }
    for (const auto& [idA, idB, reversed] : correspondence.edges) {
        auto* edge = Edge2D(B->FindEdge(idA));
        const auto* eA = Edge2D(A->FindEdge(idA));
        if (!edge || !eA) continue;
        edge->m_ShapeNodes = shapes[idB];
        // The shape runs from B's first node to its second; where that is A's second node, it is
        // turned round so that it runs from this edge's first node like every shape.
        if (reversed) std::reverse(edge->m_ShapeNodes.begin(), edge->m_ShapeNodes.end());
        if (resample) edge->ResampleShapeNodes(static_cast<int>(eA->m_ShapeNodes.size()));
    }
    B->RebuildNodeEdgeLookup();

    // 6. B's conditions follow its nodes to their new ids.
    std::map<int, int> newIdOf;
    for (const auto& [idA, idB] : partner) newIdOf.emplace(idB, idA);
    for (const auto& [idA, idB] : secondPartner) newIdOf.emplace(idB, idA);
    std::map<std::string, int> heldBefore;   // a node condition's name -> the node it held
    for (const auto& [name, condition] : B->m_BoundaryConditions)
        if (const auto* held = dynamic_cast<const BCNode*>(condition.get())) heldBefore[name] = held->m_NodeID;
    if (const std::string why = RenumberConditionNodes(*B, newIdOf, positions); !why.empty()) {
        m_Unwritable[B] = why;
        return 0;
    }
    // Two conditions that held nodes of their own must not end on one node: the run would stop
    // on a singular system (redundant constraints). That happens only where the slice's nodes
    // could not be matched one to one with the first slice's; the slice is then not written.
    std::map<int, std::string> heldAfter;   // node -> the first condition now holding it
    for (const auto& [name, condition] : B->m_BoundaryConditions) {
        const auto* held = dynamic_cast<const BCNode*>(condition.get());
        if (!held || held->m_NodeID == BoundaryCondition::kNotFound) continue;
        const auto [other, fresh] = heldAfter.emplace(held->m_NodeID, name);
        if (fresh || heldBefore[other->second] == heldBefore[name]) continue;
        m_Unwritable[B] = korvo::Format(
            "its conditions \"%s\" and \"%s\" held nodes %d and %d, which both match node %d of the first slice "
            "(its nodes could not be matched one to one with the first slice's)",
            other->second.c_str(), name.c_str(), heldBefore[other->second], heldBefore[name], held->m_NodeID);
        return 0;
    }
    return 1;
}

int CCheckFixMesh::SeparateCoincidentNodes(CMekonData* model)
{
    if (!model) return 1;
    for (const auto& [id, edge] : model->m_Edges) {
        if (edge->GetLength() >= kCoincident) continue;
        if (Node* node = model->FindNode(static_cast<int>(edge->m_Node1))) node->m_Current[0] += 1.0;
    }
    return 1;
}

int CCheckFixMesh::SplitEdgesAtShapeNodes(CMekonData* model, bool boundaryOnly)
{
    if (!model || model->m_Edges.empty()) return 1;
    const int threshold = boundaryOnly ? kOutside : 0;
    const int last = std::prev(model->m_Edges.end())->first;
    std::vector<int> ids;
    for (const auto& [id, edge] : model->m_Edges) ids.push_back(id);
    std::size_t done = 0;
    std::set<int> split;   // the cells whose edges were split
    for (int id : ids) {
        if (id > last) break;
        // A boundary may hold millions of shape points (a tiny segment length): the work is
        // told edge by edge, and may be stopped.
        if (m_Progress && !m_Progress(static_cast<double>(done++) / static_cast<double>(ids.size()))) {
            m_Cancelled = true;
            return 1;
        }
        CSEdge2DA* E = Edge2D(model->FindEdge(id));
        if (!E) continue;
        if (!E->m_ShapeNodes.empty() && E->m_Cell2 >= threshold) {
            int previous = static_cast<int>(E->m_Node1);
            const std::vector<Vector2> shape = E->m_ShapeNodes;
            auto* cell1 = dynamic_cast<Cell2D*>(model->FindElement(E->m_Cell1));
            auto* cell2 = dynamic_cast<Cell2D*>(model->FindElement(E->m_Cell2));
            const Node* end = model->FindNode(static_cast<int>(E->m_Node2));
            // The new edges go into both cells' lists beside the edge, all at once after the
            // walk: one by one, each insertion searched the whole list, and a boundary of a
            // million shape points took minutes. A cell on both sides of the edge takes them
            // one by one, the two lists' insertions interleaved as they always were.
            const bool together = cell1 != cell2;
            std::vector<int> made;
            for (const Vector2& s : shape) {
                // A shape point on the node before it or on the edge's far end would become an
                // edge of no length, which no model file may hold (every cell along it would get
                // a singular step): it adds no shape, so it is passed over. Shapes resampled
                // between nodes that matching put at one point lie all on that point.
                const Node* from = model->FindNode(previous);
                if ((from && OnePoint(*from, s)) || (end && OnePoint(*end, s))) continue;
                const int node = model->AddNodeXY(s.x, s.y);
                const int newId = model->GetNextEdgeID();
                if (!model->CreateEdge(CSEdge2DA::kTypeCode, newId)) continue;
                CSEdge2DA* N = Edge2D(model->FindEdge(newId));
                E = Edge2D(model->FindEdge(id));   // the map may have grown
                N->m_Orientation = E->m_Orientation;
                N->m_Cell1 = E->m_Cell1;
                N->m_Cell2 = E->m_Cell2;
                N->m_Node1 = static_cast<unsigned>(previous);
                N->m_Node2 = static_cast<unsigned>(node);
                N->m_GroupID = static_cast<unsigned>(id);
                if (together) {
                    made.push_back(newId);
                } else if (cell1) {
                    if (E->m_Orientation != 0) cell1->InsertEdgeAfter(id, newId);
                    else cell1->InsertEdgeBefore(id, newId);
                    if (E->m_Orientation != 0) cell1->InsertEdgeBefore(id, newId);
                    else cell1->InsertEdgeAfter(id, newId);
                }
                previous = node;
            }
            if (together && !made.empty()) {
                if (cell1) InsertRun(*cell1, id, made, E->m_Orientation != 0);
                if (cell2) InsertRun(*cell2, id, made, E->m_Orientation == 0);
            }
            E->m_Node1 = static_cast<unsigned>(previous);
            split.insert(E->m_Cell1);
            split.insert(E->m_Cell2);
        }
        E->m_ShapeNodes.clear();
    }
    // A cell's node list is kept beside its edges (a converted model has it from the
    // conversion): left as it was, the outline lacked the new nodes, and the area written with
    // the cell was that of its corners cut off (128 for a 16 x 16 cell at a corner).
    for (int id : split)
        if (auto* cell = dynamic_cast<Cell2D*>(model->FindElement(id))) cell->SetNodesFromEdges();
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Boundary classification

bool CCheckFixMesh::IsNearMinX(double x, double, const CMekonData* m) const
{
    return m->m_BoxMinX - m_BoundaryTolerance < x && x < m->m_BoxMinX + m_BoundaryTolerance;
}
bool CCheckFixMesh::IsNearMaxX(double x, double, const CMekonData* m) const
{
    return m->m_BoxMaxX - m_BoundaryTolerance < x && x < m->m_BoxMaxX + m_BoundaryTolerance;
}
bool CCheckFixMesh::IsNearMaxY(double, double y, const CMekonData* m) const
{
    return m->m_BoxMaxY - m_BoundaryTolerance < y && y < m->m_BoxMaxY + m_BoundaryTolerance;
}
bool CCheckFixMesh::IsNearMinY(double, double y, const CMekonData* m) const
{
    return m->m_BoxMinY - m_BoundaryTolerance < y && y < m->m_BoxMinY + m_BoundaryTolerance;
}

int CCheckFixMesh::ClassifyBoundary(CMekonData* model)
{
    if (!model) return 0;
    model->CalculateBoundingBox();
    m_BoundaryTolerance = 0.0001;
    std::vector<std::pair<int, double>> left, right, bottom, top;
    for (const auto& [id, node] : model->m_Nodes) {
        const double x = node->m_Current[0], y = node->m_Current[1];
        if (IsNearMinX(x, y, model)) left.emplace_back(id, y);
        if (IsNearMaxX(x, y, model)) right.emplace_back(id, y);
        if (IsNearMaxY(x, y, model)) top.emplace_back(id, x);
        if (IsNearMinY(x, y, model)) bottom.emplace_back(id, x);
    }
    const std::vector<int> L = SortedIds(left, true), R = SortedIds(right, false);
    const std::vector<int> B = SortedIds(bottom, false), T = SortedIds(top, true);
    if (L.empty() || R.empty() || B.empty() || T.empty()) {
        m_Messages.push_back(korvo::Format(
            "%s: a side of the patch has no node on it, so no boundary conditions were added.",
            model->m_FileName.empty() ? "The model" : model->m_FileName.c_str()));
        return 0;
    }

    const BCNode::AxisEntry held{BCNode::kDisplacement, 0.0, BCNode::kUnsetReference};
    auto corner = [&](const char* name, int node) -> BCCorner* {
        model->AddBoundaryCondition(BoundaryCondition::kCorner, name);
        auto* bc = dynamic_cast<BCCorner*>(model->m_BoundaryConditions[name].get());
        if (bc) bc->m_NodeID = node;
        return bc;
    };
    // A side of a single node is no side: the outline is ragged (a watershed's outside, not
    // the frame of a prepared image). The rectangle's ties would then tie a node to itself
    // and make the system singular, so the patch is held against moving and turning as a
    // whole instead: its lowest node in place, and a node beside it held in y.
    const std::pair<const char*, const std::vector<int>*> named[] = {
        {"left", &L}, {"right", &R}, {"top", &T}, {"bottom", &B}};
    for (const auto& [side, nodes] : named) {
        if (nodes->size() >= 2) continue;
        m_Messages.push_back(korvo::Format(
            "%s: the patch's outline is not a rectangle (its %s side has a single node), so it is held at two nodes "
            "in place of the deformable rectangle's conditions.",
            model->m_FileName.empty() ? "The model" : model->m_FileName.c_str(), side));
        const int lowest = B.front();
        if (auto* bc = corner("Corner1", lowest)) {
            bc->m_Axes[0] = held;
            bc->m_Axes[1] = held;
        }
        // Of the leftmost and the rightmost node the one farther across from it: held in y,
        // it keeps the patch from turning about the lowest node.
        const double x0 = model->FindNode(lowest)->m_Current[0];
        const int right = R.front(), left = L.front();
        const int beside = std::abs(model->FindNode(right)->m_Current[0] - x0) >=
                                   std::abs(model->FindNode(left)->m_Current[0] - x0)
                               ? right
                               : left;
        if (beside != lowest)
            if (auto* bc = corner("Corner3", beside)) bc->m_Axes[1] = held;
        model->NumberConstraintEquations();
        return 1;
    }

    const std::pair<const char*, const std::vector<int>*> sides[] = {
        {"EdgeLeft", &L}, {"EdgeRight", &R}, {"EdgeTop", &T}, {"EdgeBottom", &B}};
    for (const auto& [name, side] : sides) {
        model->AddBoundaryCondition(BoundaryCondition::kEdgeN, name);
        if (auto* bc = dynamic_cast<BCEdgeN*>(model->m_BoundaryConditions[name].get())) {
            bc->m_FirstNodeID = side->front();
            bc->m_LastNodeID = side->back();
            bc->m_InteriorNodeIDs.clear();
            if (side->size() > 2) bc->m_InteriorNodeIDs.assign(side->begin() + 1, side->end() - 1);
        }
    }
    const int bottomLeft = B.front(), bottomRight = B.back(), topRight = T.front(), topLeft = T.back();
    if (auto* bc = corner("Corner1", bottomLeft)) {
        bc->m_Axes[0] = held;
        bc->m_Axes[1] = held;
    }
    if (auto* bc = corner("Corner2", topLeft)) bc->m_Axes[0] = held;
    if (auto* bc = corner("Corner3", bottomRight)) bc->m_Axes[1] = held;
    auto tie = [&](const char* name, int a, int b, std::vector<double> cx, std::vector<double> cy) {
        model->AddBoundaryCondition(BoundaryCondition::kFunction, name);
        if (auto* bc = dynamic_cast<BCFunction*>(model->m_BoundaryConditions[name].get())) {
            bc->m_NodeIDs = {a, b};
            bc->m_CoeffX = std::move(cx);
            bc->m_CoeffY = std::move(cy);
            bc->m_CoeffZ = {0.0, 0.0};
            bc->m_Value = 0.0;
        }
    };
    tie("4", topRight, topLeft, {0.0, 0.0}, {1.0, -1.0});
    tie("5", R.front(), R.back(), {1.0, -1.0}, {0.0, 0.0});

    double xx = 0.0, yy = 0.0, xy = 0.0, gamma = 0.0;
    if (OutputVariables* out = model->m_pOutputVariables.get()) {
        out->UpdateShapeStatistics(false);
        gamma = model->CalculateGamma();
        const int count = model->CountCells(false, false, "");
        const double area = out->GetTotalCellArea(false, "");
        out->PatchTensorComponents(out->Kappa_Composite, out->Alpha_Composite, count, area, area, xx, yy, xy);
    }
    if (auto* bc = corner("Corner4", topRight)) {
        bc->m_Axes[0] = {BCNode::kDistanceLoad, gamma * xx, bottomRight};
        bc->m_Axes[1] = {BCNode::kDistanceLoad, gamma * yy, topLeft};
    }
    model->NumberConstraintEquations();
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Mesh to traction

std::string CCheckFixMesh::DigitisationPathFor(const std::string& modelFileName) const
{
    std::string folder = m_DigitisationFolder;
    if (folder.empty()) folder = (m_SeriesFolder.empty() ? FolderOf(modelFileName) : m_SeriesFolder) + "/ObjectData";
    std::string name = NameOf(modelFileName).substr(0, 10);
    if (name.size() >= 5) name[4] = '1';   // the channel digit of the series' names
    return folder + "/" + name + ".O";
}

void CCheckFixMesh::MeshPairToTraction(CMekonData* A, CMekonData* B)
{
    if (!A || !B) return;
    // Nodes of B by their set of cells, the outside included: only a set that one node alone
    // has can be matched. The sets themselves are the keys, so no two sets ever share one.
    std::map<std::vector<int>, int> table;
    std::map<std::vector<int>, bool> marked;
    std::vector<int> cells;
    for (const auto& [id, node] : B->m_Nodes) {
        CellsAroundNode(*B, *node, cells);
        if (cells.empty() || cells.size() > 4) continue;
        if (marked.count(cells)) continue;
        if (const auto found = table.find(cells); found != table.end()) {
            table.erase(found);
            marked.emplace(cells, true);
        } else {
            table.emplace(cells, id);
        }
    }
    for (const auto& [id, node] : A->m_Nodes) {
        CellsAroundNode(*A, *node, cells);
        if (cells.empty() || cells.size() > 3) continue;
        const auto found = table.find(cells);
        if (found == table.end()) continue;
        const Node* partner = B->FindNode(found->second);
        const std::string name = korvo::Format("%d", id);
        if (!A->AddBoundaryCondition(BoundaryCondition::kNode, name)) {
            // A condition of that name is there already: one of an earlier run is refreshed,
            // any other kind stays and the node is named.
            auto* existing = A->m_BoundaryConditions[name].get();
            if (!existing || !ConditionAs<BCNode>(existing)) {
                m_Messages.push_back(korvo::Format(
                    "%s: node %d gets no displacement, as the condition name \"%s\" is taken by another condition.",
                    A->m_FileName.c_str(), id, name.c_str()));
                continue;
            }
        }
        auto* bc = dynamic_cast<BCNode*>(A->m_BoundaryConditions[name].get());
        if (!bc) continue;
        bc->m_NodeID = id;
        bc->m_Axes[0] = {BCNode::kDisplacement, partner->m_Current[0] - node->m_Current[0], BCNode::kUnsetReference};
        bc->m_Axes[1] = {BCNode::kDisplacement, partner->m_Current[1] - node->m_Current[1], BCNode::kUnsetReference};
        A->m_Controls.m_OutputTypes.push_back(0);   // "ForceX"
        A->m_Controls.m_OutputArguments.push_back(name);
        A->m_Controls.m_OutputTypes.push_back(1);   // "ForceY"
        A->m_Controls.m_OutputArguments.push_back(name);
    }
    ControlParameters& c = A->m_Controls;
    c.m_NumberSteps = 1;
    c.m_ActiveStep = 0;
    c.m_StepSize = B->m_Controls.m_ActiveTime - A->m_Controls.m_ActiveTime;
    c.m_OutputVectorsToObjectData = true;
    c.m_OutputVectorsText = DigitisationPathFor(A->m_FileName);
    if (!A->m_ElementControls.empty()) {
        ElementControl* control = A->m_ElementControls.begin()->second.get();
        control->m_VolumeConstraint = false;
        if (auto* cell = dynamic_cast<ECCell*>(control)) cell->m_UseQuadStiffness = false;
    }
}

int CCheckFixMesh::MeshToTraction(std::vector<CMekonData*> models)
{
    m_LastError.clear();
    models.erase(std::remove(models.begin(), models.end(), nullptr), models.end());
    if (models.empty()) return -1;
    // A run needs a step forward in time: a series out of order, or two images of one time,
    // would give a step of 0 or less. Refused before anything changes.
    for (std::size_t j = 0; j + 1 < models.size(); ++j) {
        const double from = models[j]->m_Controls.m_ActiveTime, to = models[j + 1]->m_Controls.m_ActiveTime;
        if (to - from <= 0.0) {
            Fail(korvo::Format("Mesh to Traction: %s (time %g) is not later than %s (time %g); the step size "
                               "would be %g. Nothing was written.",
                               models[j + 1]->m_FileName.c_str(), to, models[j]->m_FileName.c_str(), from, to - from));
            return kRefused;
        }
    }
    for (std::size_t j = 0; j + 1 < models.size(); ++j)
        if (models[j]->m_FileName.empty()) {
            Fail("Mesh to Traction: a model of the series has no file name; nothing was written.");
            return kNotWritten;
        }
    m_SeriesFolder = FolderOf(models.front()->m_FileName);
    const std::string folder = m_SeriesFolder + "/Tractions";
    std::string why;
    if (!MakeFolder(folder, why)) {
        Fail(why);
        return kNotWritten;
    }
    for (CMekonData* model : models) model->RebuildNodeEdgeLookup();
    for (std::size_t j = 0; j + 1 < models.size(); ++j) MeshPairToTraction(models[j], models[j + 1]);
    bool allWritten = true;
    for (std::size_t j = 0; j + 1 < models.size(); ++j) {
        const std::string path = folder + "/" + NameOf(models[j]->m_FileName);
        if (!Save(*models[j], path, why)) {
            Fail(why);
            allWritten = false;
        }
    }
    m_SeriesFolder.clear();
    return allWritten ? 1 : kNotWritten;
}
