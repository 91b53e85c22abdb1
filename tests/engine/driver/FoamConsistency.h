#pragma once

// Consistency of a foam of Cell3D cells after a neighbour exchange, for tests:
//   EXPECT_EQ(foamtest::CheckFoam(model), "");
// Returns "" for a consistent foam, else one line per problem found.
//
// What must hold:
// - every face (type 0) has a centre node of the model and at least three edges, each a 3D
//   edge of the model, that close one cycle: consecutive edges (the last with the first) share
//   an end node, and the cycle visits as many nodes as it has edges;
// - every face names two cells; each real one (id below 10000001) is a Cell3D that lists the
//   face, and the cells that list the face are exactly the real ones it names, in ascending id
//   order; a face with one real cell has it first and a no-cell id (10000001 and up) second;
// - every Cell3D lists only faces of the model, each once, and has its centroid node;
// - every 3D edge has two distinct end nodes of the model;
// - the redundant adjacency is what a rebuild from the primary lists gives: the real face
//   slots of each edge are the faces whose cycle holds it, ascending, filling the first slots,
//   the other slots hold no-face ids; the real edge slots of each node that ends an edge are
//   the edges ending there, ascending, in the first slots (a node of more than four edges is
//   reported);
// - periodic copies name each other (nodes, edges, faces).
// Nothing in the model is changed.

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/elements3d/Cell3D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/Node.h"

namespace foamtest {

inline bool IsReal(int id) { return id >= 0 && id < CSEdge::kNoCell; }

inline std::string CheckFoam(const CMekonData& model)
{
    std::ostringstream problems;
    auto edge3D = [&](int id) -> const CSEdge3DA* {
        if (!IsReal(id)) return nullptr;
        const CSEdge* e = model.FindEdge(id);
        return e && e->m_EdgeType == 2 ? static_cast<const CSEdge3DA*>(e) : nullptr;
    };
    auto cell3D = [&](int id) -> const Cell3D* {
        if (!IsReal(id)) return nullptr;
        const Element* e = model.FindElement(id);
        return e && e->m_ElementType == 13 ? static_cast<const Cell3D*>(e) : nullptr;
    };

    // Primary lists gathered once: faces per edge, cells per face, edges per node.
    std::map<int, std::vector<int>> facesOfEdge, cellsOfFace, edgesOfNode;
    for (const auto& [id, element] : model.m_Elements) {
        const Cell3D* cell = cell3D(id);
        if (!cell) continue;
        if (!model.FindNode(cell->m_CentroidNode)) problems << "cell " << id << ": no centroid node\n";
        std::vector<int> seen;
        for (int f : cell->m_Faces) {
            if (!model.FindFace(f)) problems << "cell " << id << ": face " << f << " is not in the model\n";
            if (std::find(seen.begin(), seen.end(), f) != seen.end()) problems << "cell " << id << ": face " << f << " listed twice\n";
            seen.push_back(f);
            cellsOfFace[f].push_back(id);
        }
    }
    for (const auto& [id, face] : model.m_Faces) {
        if (face->m_FaceType != 0) continue;
        const auto& f = static_cast<const CSFace3DA&>(*face);
        for (int e : f.m_Edges) facesOfEdge[e].push_back(id);
        if (!model.FindNode(f.m_CentrenodeID)) problems << "face " << id << ": no centre node\n";
        const std::size_t n = f.m_Edges.size();
        if (n < 3) problems << "face " << id << ": only " << n << " edges\n";
        bool edgesFound = true;
        for (int e : f.m_Edges)
            if (!edge3D(e)) {
                problems << "face " << id << ": edge " << e << " is not a 3D edge of the model\n";
                edgesFound = false;
            }
        if (edgesFound && n >= 3) {
            std::vector<int> ringNodes;
            for (std::size_t i = 0; i < n; ++i) {
                const CSEdge3DA* a = edge3D(f.m_Edges[i]);
                const int common = a->GetCommonNodeWithEdge(f.m_Edges[(i + 1) % n]);
                if (common < 0) problems << "face " << id << ": edges " << f.m_Edges[i] << " and " << f.m_Edges[(i + 1) % n] << " do not meet\n";
                else ringNodes.push_back(common);
            }
            std::sort(ringNodes.begin(), ringNodes.end());
            if (std::unique(ringNodes.begin(), ringNodes.end()) != ringNodes.end())
                problems << "face " << id << ": the edge cycle passes a node twice\n";
        }
        // The cells that list the face against the ones it names.
        std::vector<int> named;
        for (int c : {f.m_Cell1, f.m_Cell2})
            if (IsReal(c)) named.push_back(c);
        for (int c : named)
            if (!cell3D(c)) problems << "face " << id << ": cell " << c << " is not a Cell3D of the model\n";
        const std::vector<int>& listing = cellsOfFace[id];
        if (listing != named) {
            problems << "face " << id << ": names cells";
            for (int c : named) problems << ' ' << c;
            problems << " but is listed by";
            for (int c : listing) problems << ' ' << c;
            problems << '\n';
        }
        if (named.size() == 1 && (f.m_Cell1 != named[0] || f.m_Cell2 < CSEdge::kNoCell))
            problems << "face " << id << ": its one cell is not first with a no-cell id second\n";
        if (named.empty()) problems << "face " << id << ": names no cell\n";
        if (f.m_Periodic >= 0) {
            const CSFace* p = model.FindFace(f.m_Periodic);
            if (!p || static_cast<const CSFace3DA*>(p)->m_Periodic != id) problems << "face " << id << ": periodic copy " << f.m_Periodic << " does not name it back\n";
        }
    }
    for (const auto& [id, edge] : model.m_Edges) {
        const CSEdge3DA* e = edge3D(id);
        if (!e) continue;
        const int n1 = static_cast<int>(e->m_Node1), n2 = static_cast<int>(e->m_Node2);
        if (!model.FindNode(n1) || !model.FindNode(n2) || n1 == n2) problems << "edge " << id << ": end nodes " << n1 << ", " << n2 << " are not two nodes of the model\n";
        edgesOfNode[n1].push_back(id);
        if (n2 != n1) edgesOfNode[n2].push_back(id);
        const std::vector<int>& faces = facesOfEdge[id];
        bool slotsMatch = faces.size() <= 3;
        for (int s = 0; s < 3 && slotsMatch; ++s) {
            const int slot = e->m_FaceSlots[s];
            if (s < static_cast<int>(faces.size())) slotsMatch = slot == faces[static_cast<std::size_t>(s)];
            else slotsMatch = !IsReal(slot);
        }
        if (!slotsMatch) {
            problems << "edge " << id << ": face slots " << e->m_FaceSlots[0] << ' ' << e->m_FaceSlots[1] << ' ' << e->m_FaceSlots[2] << " but lies in faces";
            for (int f : faces) problems << ' ' << f;
            problems << '\n';
        }
        for (int p : e->m_Periodic) {
            const CSEdge3DA* q = edge3D(p);
            if (!q || std::find(q->m_Periodic.begin(), q->m_Periodic.end(), id) == q->m_Periodic.end())
                problems << "edge " << id << ": periodic copy " << p << " does not name it back\n";
        }
    }
    for (const auto& [id, edges] : edgesOfNode) {
        const Node* node = model.FindNode(id);
        if (!node) continue;
        if (edges.size() > Node::kEdgeSlots) {
            problems << "node " << id << ": " << edges.size() << " edges meet there\n";
            continue;
        }
        bool slotsMatch = true;
        for (int s = 0; s < Node::kEdgeSlots && slotsMatch; ++s) {
            const int slot = node->m_EdgeSlots[s];
            if (s < static_cast<int>(edges.size())) slotsMatch = slot == edges[static_cast<std::size_t>(s)];
            else slotsMatch = !IsReal(slot);
        }
        if (!slotsMatch) {
            problems << "node " << id << ": edge slots";
            for (int slot : node->m_EdgeSlots) problems << ' ' << slot;
            problems << " but edges";
            for (int e : edges) problems << ' ' << e;
            problems << " end there\n";
        }
    }
    for (const auto& [id, node] : model.m_Nodes)
        for (int p : node->m_PeriodicBuddies) {
            const Node* q = model.FindNode(p);
            if (!q || std::find(q->m_PeriodicBuddies.begin(), q->m_PeriodicBuddies.end(), id) == q->m_PeriodicBuddies.end())
                problems << "node " << id << ": periodic copy " << p << " does not name it back\n";
        }
    return problems.str();
}

// Everything an exchange may change, as text, to show that a refused one changed nothing:
//   const std::string before = foamtest::Fingerprint(model); ...; EXPECT_EQ(foamtest::Fingerprint(model), before);
inline std::string Fingerprint(const CMekonData& model)
{
    std::ostringstream out;
    out.precision(17);
    for (const auto& [id, n] : model.m_Nodes) {
        out << "n" << id << ' ' << n->m_Current[0] << ' ' << n->m_Current[1] << ' ' << n->m_Current[2];
        for (int s : n->m_EdgeSlots) out << ' ' << s;
        for (int p : n->m_PeriodicBuddies) out << " p" << p;
        out << '\n';
    }
    for (const auto& [id, e] : model.m_Edges) {
        out << "e" << id << ' ' << e->m_EdgeType << ' ' << e->m_Node1 << ' ' << e->m_Node2;
        if (e->m_EdgeType == 2) {
            const auto& e3 = static_cast<const CSEdge3DA&>(*e);
            for (int s : e3.m_FaceSlots) out << ' ' << s;
            for (int p : e3.m_Periodic) out << " p" << p;
        }
        out << '\n';
    }
    for (const auto& [id, f] : model.m_Faces) {
        out << "f" << id << ' ' << f->m_Cell1 << ' ' << f->m_Cell2;
        for (int e : f->m_Edges) out << ' ' << e;
        if (f->m_FaceType == 0) {
            const auto& f3 = static_cast<const CSFace3DA&>(*f);
            out << " c" << f3.m_CentrenodeID << " p" << f3.m_Periodic << " o" << f3.m_Orientation;
        }
        out << '\n';
    }
    for (const auto& [id, element] : model.m_Elements) {
        out << "c" << id;
        if (element->m_ElementType == 13) {
            const auto& cell = static_cast<const Cell3D&>(*element);
            for (int f : cell.m_Faces) out << ' ' << f;
            out << (cell.m_SubElementsBuilt ? " built" : "");
        }
        out << '\n';
    }
    return out.str();
}

}  // namespace foamtest
