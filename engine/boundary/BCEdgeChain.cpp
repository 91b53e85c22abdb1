#include "engine/boundary/BCEdgeChain.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "engine/boundary/NodeIdWord.h"
#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "platform/Format.h"

bool BCEdgeChain::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Name = name;
    std::vector<int> ids;
    if (ReadNodeIdOnLine(in, m_FirstNodeID, "the first end node id of an edge condition", name) && ReadIdList(in, ids, name)) {
        if (ids.empty()) {
            in.Fail("expected the last end node id of the " + name + " condition, found the end of the record");
        } else {
            m_LastNodeID = ids.back();
            ids.pop_back();
            m_InteriorNodeIDs = std::move(ids);
        }
    }
    if (in.Failed()) return false;
    in.NextWord(token);
    m_InitialLength = GetDistance(m_FirstNodeID, m_LastNodeID);
    return !in.Failed();
}

void BCEdgeChain::Write(std::ostream& out)
{
    // The record lists the chain as the next apply will find it, but writing leaves the model
    // as it was: the straightening moves nodes, and a run that moved them at every snapshot
    // went elsewhere than one that writes rarely (each step's elements are assembled before
    // its conditions straighten the chain again).
    const std::vector<int> interior = m_InteriorNodeIDs;
    const int first = m_FirstNodeID, last = m_LastNodeID;
    const bool warned = m_ChordWarned;
    Rebind(true, true);
    std::vector<std::pair<Node*, Vector3>> moved;
    for (int id : m_InteriorNodeIDs)
        if (Node* n = m_pOwner ? m_pOwner->FindNode(id) : nullptr) moved.emplace_back(n, n->GetXYZ());
    Refresh();
    out << m_Name << '\t' << TypeWord(m_Type) << '\t' << m_FirstNodeID << '\t';
    WriteIdList(out, m_InteriorNodeIDs);
    out << m_LastNodeID << '\n';
    for (const auto& [node, at] : moved) node->SetXYZ(at.x, at.y, at.z);
    m_InteriorNodeIDs = interior;
    m_FirstNodeID = first;
    m_LastNodeID = last;
    m_ChordWarned = warned;
}

double BCEdgeChain::GetDistance(int a, int b) const
{
    if (!m_pOwner || m_pOwner->m_Dimension != 1) return -1.0;
    const Node* na = m_pOwner->FindNode(a);
    const Node* nb = m_pOwner->FindNode(b);
    if (!na || !nb) return -1.0;
    const double dx = na->m_Current[0] - nb->m_Current[0];
    const double dy = na->m_Current[1] - nb->m_Current[1];
    return std::sqrt(dx * dx + dy * dy);
}

double BCEdgeChain::GetAngle() const
{
    const Node* f = m_pOwner ? m_pOwner->FindNode(m_FirstNodeID) : nullptr;
    const Node* l = m_pOwner ? m_pOwner->FindNode(m_LastNodeID) : nullptr;
    if (!f || !l) return 0.0;
    return std::atan2(l->m_Current[1] - f->m_Current[1], l->m_Current[0] - f->m_Current[0]) * 180.0 / 3.14159265359;
}

double BCEdgeChain::GetStretch() const
{
    const double current = GetCurrentLength();
    if (current < 0.0 || !(m_InitialLength > 0.0)) return 0.0;
    return current / m_InitialLength;
}

bool BCEdgeChain::HasNode(int nodeId) const
{
    if (nodeId == m_FirstNodeID || nodeId == m_LastNodeID) return true;
    for (int id : m_InteriorNodeIDs)
        if (id == nodeId) return true;
    return false;
}

bool BCEdgeChain::IsClearOf(int a, int b, int c) const
{
    return !HasNode(a) && !HasNode(b) && c != m_FirstNodeID && c != m_LastNodeID;
}

int BCEdgeChain::Dof(int nodeId, int axis) const
{
    const int base = FirstDof(nodeId);
    return base < 0 ? -1 : base + axis;
}

void BCEdgeChain::FindEndNodesByNumber() { Rebind(true, false); }

void BCEdgeChain::CollectInteriorNodes() { Rebind(false, true); }

void BCEdgeChain::Rebind(bool ends, bool interior)
{
    // Before the first numbering pass the chain stays as read or set: collecting by the
    // number 0 would take in every unnumbered node.
    ends = ends && (m_FirstNodeNumber != 0 || m_LastNodeNumber != 0);
    interior = interior && m_Number != 0;
    if (!ends && !interior) return;
    // An end node is the last node by id that carries its number (kept when none does).
    int first = 0, last = 0;
    std::vector<int> carriers;
    for (const auto& [id, node] : m_pOwner->m_Nodes) {
        const std::uint16_t number = node->m_ConstraintNumber;
        if (number == 0) continue;
        if (interior && number == m_Number) carriers.push_back(id);
        if (ends) {
            if (number == m_FirstNodeNumber) first = id;
            if (number == m_LastNodeNumber) last = id;
        }
    }
    if (first != 0) m_FirstNodeID = first;
    if (last != 0) m_LastNodeID = last;
    if (!interior) return;
    // The nodes still in the chain keep their places in it, the nodes that joined follow in id
    // order: the ordering after this moves only nodes whose positions call for it, so nodes at
    // one point along the chain stay in the chain's order.
    std::unordered_set<int> carrying(carriers.begin(), carriers.end());
    std::vector<int> chain;
    chain.reserve(carriers.size());
    for (int id : m_InteriorNodeIDs)
        if (carrying.erase(id)) chain.push_back(id);
    for (int id : carriers)
        if (carrying.count(id)) chain.push_back(id);
    m_InteriorNodeIDs = std::move(chain);
}

void BCEdgeChain::OrderInteriorNodes()
{
    const Node* f = m_pOwner->FindNode(m_FirstNodeID);
    const Node* l = m_pOwner->FindNode(m_LastNodeID);
    if (!f || !l || m_InteriorNodeIDs.size() < 2) return;
    // Along x when the chord runs closer to x than to y, else along y; from the first end node
    // towards the last.
    const double dx = f->m_Current[0] - l->m_Current[0];
    const double dy = f->m_Current[1] - l->m_Current[1];
    const bool byX = std::fabs(dy) < std::fabs(dx);
    const int axis = byX ? 0 : 1;
    const bool ascending = (byX ? dx : dy) <= 0.0;
    // Positions closer than this along the axis count as one point (the rounding of a save, a
    // straightening): such nodes keep their order in the chain instead of taking one decided
    // by the last digits, which the next save could decide otherwise.
    const double tie = kTieFraction * std::fabs(byX ? dx : dy);
    std::vector<std::pair<int, double>> present;
    std::vector<int> missing;
    for (int id : m_InteriorNodeIDs) {
        if (const Node* n = m_pOwner->FindNode(id)) present.emplace_back(id, n->m_Current[axis]);
        else missing.push_back(id);
    }
    const auto before = [&](double a, double b) { return ascending ? a < b - tie : a > b + tie; };
    // An insertion sort: a node moves back only past nodes it lies clearly before, so a sorted
    // chain comes out as it went in.
    for (std::size_t i = 1; i < present.size(); ++i)
        for (std::size_t j = i; j > 0 && before(present[j].second, present[j - 1].second); --j)
            std::swap(present[j], present[j - 1]);
    m_InteriorNodeIDs.clear();
    for (const auto& [id, key] : present) m_InteriorNodeIDs.push_back(id);
    m_InteriorNodeIDs.insert(m_InteriorNodeIDs.end(), missing.begin(), missing.end());
}

bool BCEdgeChain::ChordUsable(bool warn)
{
    if (!m_pOwner || m_pOwner->m_Dimension != 1) return false;
    const char* problem = nullptr;
    int missing = 0;
    if (!m_pOwner->FindNode(m_FirstNodeID)) {
        problem = "its first end node %d is not in the model; it adds no equations";
        missing = m_FirstNodeID;
    } else if (!m_pOwner->FindNode(m_LastNodeID)) {
        problem = "its last end node %d is not in the model; it adds no equations";
        missing = m_LastNodeID;
    } else if (!(GetCurrentLength() > kShortestChord)) {
        problem = "its end nodes %d and %d lie on one point, so the chord has no direction; it adds no equations";
    }
    if (!problem) {
        m_ChordWarned = false;
        return true;
    }
    if (warn && !m_ChordWarned) {
        m_ChordWarned = true;
        Warn(missing ? korvo::Format(problem, missing) : korvo::Format(problem, m_FirstNodeID, m_LastNodeID));
    }
    return false;
}

void BCEdgeChain::Refresh()
{
    Rebind(true, true);
    // The nodes are put on their line before they are ordered along it: nodes read off the
    // line (from a file, after a topology change) would otherwise be ordered by a coordinate
    // that the straightening then changes, and the next save would order them otherwise. Each
    // node is straightened on its own, so the order of the list plays no part in it.
    if (ChordUsable(false)) Straighten(*m_pOwner->FindNode(m_FirstNodeID), *m_pOwner->FindNode(m_LastNodeID));
    OrderInteriorNodes();
}

double BCEdgeChain::StraightTolerance(const Node& first, const Node& last) const
{
    double scale = GetDistance(first.m_ID, last.m_ID);
    for (const Node* n : {&first, &last})
        for (int axis = 0; axis < 2; ++axis) scale = std::max(scale, std::fabs(n->m_Current[axis]));
    return 1e-10 * scale;
}

bool BCEdgeChain::StraightenChain()
{
    if (!m_pOwner || m_pOwner->m_Dimension != 1) return false;
    Rebind(true, true);
    if (!ChordUsable(false)) return false;
    return Straighten(*m_pOwner->FindNode(m_FirstNodeID), *m_pOwner->FindNode(m_LastNodeID));
}

int BCEdgeChain::GetNumEquations()
{
    if (!m_pOwner || m_pOwner->m_Dimension != 1) return 0;
    Rebind(true, true);
    return ChordUsable(false) ? EquationsPerNode() * static_cast<int>(m_InteriorNodeIDs.size()) : 0;
}

int BCEdgeChain::GetNumTriplets()
{
    if (!m_pOwner || m_pOwner->m_Dimension != 1) return 0;
    Rebind(true, true);
    return ChordUsable(false) ? 12 * static_cast<int>(m_InteriorNodeIDs.size()) : 0;
}

void BCEdgeChain::Apply()
{
    Refresh();
    if (!ChordUsable(m_pOwner->m_Dimension == 1)) return;
    const Node& f = *m_pOwner->FindNode(m_FirstNodeID);
    const Node& l = *m_pOwner->FindNode(m_LastNodeID);
    const double L = GetCurrentLength();
    for (std::size_t k = 0; k < m_InteriorNodeIDs.size(); ++k) {
        const int id = m_InteriorNodeIDs[k];
        const double D = GetDistance(m_FirstNodeID, id) / L;
        AddNodeEquations(f, l, id, static_cast<int>(k), D);
    }
}

void BCEdgeChain::AssignNumbers(int& edgeCounter, int& cornerCounter)
{
    // Interior nodes the model no longer holds leave the chain.
    DropMissingNodes(m_InteriorNodeIDs, "node %d of its chain is not in the model; it is left out",
                     "%zu nodes of its chain are not in the model (%s); they are left out");
    m_Number = static_cast<std::uint16_t>(edgeCounter & 0xFFFF);
    ++edgeCounter;
    auto endNumber = [&](int nodeId, const char* which) {
        if (!m_pOwner->FindNode(nodeId)) {
            Warn(korvo::Format("its %s end node %d is not in the model; it adds no equations", which, nodeId));
            m_ChordWarned = true;   // said once here, not again at the next apply
        }
        return static_cast<std::uint16_t>(TakeCornerNumber(nodeId, cornerCounter) & 0xFFFF);
    };
    m_FirstNodeNumber = endNumber(m_FirstNodeID, "first");
    m_LastNodeNumber = endNumber(m_LastNodeID, "last");
    for (int id : m_InteriorNodeIDs) SetNodeNumber(id, m_Number);
    SetNodeNumber(m_FirstNodeID, m_FirstNodeNumber);
    SetNodeNumber(m_LastNodeID, m_LastNodeNumber);
}

int BCEdgeChain::CheckAfterStep()
{
    const bool upper = m_Name == "ContactUpper";
    if (!upper && m_Name != "ContactLower") return 0;
    const Node* first = m_pOwner->FindNode(m_FirstNodeID);
    if (!first) return 1;
    const double wall = first->m_Current[1];
    for (const auto& [id, node] : m_pOwner->m_Nodes) {
        if (node->m_ConstraintNumber == m_Number) continue;
        const double y = node->m_Current[1];
        if (upper ? wall < y : wall > y) JoinWall(*node, wall);
    }
    return 1;
}
