// The conditions of a node that an edit merges into its neighbour go with it, so that a
// model stays held where it was held and no condition names a node that is gone.

#include "engine/model/MergedNodeConditions.h"

#include <algorithm>
#include <array>

#include "engine/boundary/BCEdgeChain.h"
#include "engine/boundary/BCEdgeF.h"
#include "engine/boundary/BCFace3D.h"
#include "engine/boundary/BCFrictionForce.h"
#include "engine/boundary/BCFunction.h"
#include "engine/boundary/BCNode.h"
#include "engine/boundary/BCPeriodic.h"
#include "engine/boundary/BCPointTriN3D.h"
#include "engine/boundary/BCPressure.h"
#include "engine/boundary/BCRigidBoundary.h"
#include "engine/boundary/BCVolume.h"
#include "engine/boundary/BoundaryCondition.h"
#include "engine/model/CMekonData.h"
#include "platform/Format.h"

namespace {

// Asks the condition itself for its nodes through AddNamedNodes, so the search needs no knowledge
// of how each type stores them.
bool Names(const BoundaryCondition& condition, int node)
{
    std::vector<int> named;
    condition.AddNamedNodes(named);
    return std::find(named.begin(), named.end(), node) != named.end();
}

// `gone` becomes `kept` in the list; when the list holds `kept` already, `gone` leaves it.
void ReplaceInList(std::vector<int>& ids, int gone, int kept)
{
    // Whether `kept` is present decides between the two, since a plain replace would list it
    // twice: with 8 merged into 4, {4, 8, 9} becomes {4, 9}, while {8, 9} becomes {4, 9}.
    const bool has = std::find(ids.begin(), ids.end(), kept) != ids.end();
    if (has) ids.erase(std::remove(ids.begin(), ids.end(), gone), ids.end());
    else std::replace(ids.begin(), ids.end(), gone, kept);
}

// Moves the condition onto `kept`; false when it cannot be moved and is to be deleted, with
// `why` said.
bool Move(CMekonData& model, BoundaryCondition& bc, int gone, int kept, std::string& why)
{
    // The name of another condition of the given type that names `kept`, or an empty string when
    // there is none. The condition being moved is left out so that it cannot block itself.
    const auto heldAlready = [&](int type) {
        for (const auto& [name, other] : model.m_BoundaryConditions)
            if (other.get() != &bc && other->m_Type == type && Names(*other, kept)) return name;
        return std::string();
    };
    if (auto* node = dynamic_cast<BCNode*>(&bc)) {
        // Loads on one node add up, so the tissue is pulled as hard as before; a second
        // constraint on an axis the node is held on already would make the step's system
        // singular.
        for (const auto& [name, other] : model.m_BoundaryConditions) {
            const auto* held = dynamic_cast<const BCNode*>(other.get());
            if (!held || held == node || held->m_NodeID != kept) continue;
            // Only a clash on the same axis refuses the move: a condition that adds an equation on
            // axis 0 and one that adds its own on axis 1 can share the node.
            for (int axis = 0; axis < 3; ++axis)
                if (node->AddsEquationOnAxis(axis) && held->AddsEquationOnAxis(axis)) {
                    why = korvo::Format("node %d is held on that axis by \"%s\" already", kept, name.c_str());
                    return false;
                }
        }
        node->m_NodeID = kept;
        return true;
    }
    if (auto* friction = dynamic_cast<BCFrictionForce*>(&bc)) {
        // Unlike node loads, a second condition of this type on `kept` is not added to the first:
        // the one that arrives later is refused.
        if (const std::string other = heldAlready(bc.m_Type); !other.empty()) {
            why = korvo::Format("node %d is held by \"%s\" already", kept, other.c_str());
            return false;
        }
        friction->m_NodeID = kept;
        return true;
    }
    if (auto* chain = dynamic_cast<BCEdgeChain*>(&bc)) {
        std::vector<int>& inside = chain->m_InteriorNodeIDs;
        // An end node was merged away. With ends 5 and 9 and interior {6, 7}, merging 5 into 6
        // gives ends 6 and 9 and interior {7}: the chain is shortened by one node.
        if (chain->m_FirstNodeID == gone || chain->m_LastNodeID == gone) {
            int& end = chain->m_FirstNodeID == gone ? chain->m_FirstNodeID : chain->m_LastNodeID;
            const int other = chain->m_FirstNodeID == gone ? chain->m_LastNodeID : chain->m_FirstNodeID;
            // Checked before anything is written, so a refused chain keeps its ids as they were.
            if (other == kept) {
                why = korvo::Format("its two ends %d and %d became one node", gone, kept);
                return false;
            }
            end = kept;
            // The new end may have been an interior node until now; it must not stand in both
            // places.
            inside.erase(std::remove(inside.begin(), inside.end(), kept), inside.end());
        }
        // When `kept` is an end, an interior `gone` is dropped rather than renamed, or the end
        // would appear among the interior nodes too. Merging 6 into end 5 turns interior {6, 7}
        // into {7}.
        if (chain->m_FirstNodeID == kept || chain->m_LastNodeID == kept)
            inside.erase(std::remove(inside.begin(), inside.end(), gone), inside.end());
        else
            ReplaceInList(inside, gone, kept);
        return true;
    }
    if (auto* face = dynamic_cast<BCFace3D*>(&bc)) {
        // A face that has `kept` already loses a node; otherwise the node is exchanged and the
        // count stays the same.
        if (std::find(face->m_NodeIDs.begin(), face->m_NodeIDs.end(), kept) != face->m_NodeIDs.end()) face->RemoveNode(gone);
        else face->ReplaceNode(gone, kept);
        return true;
    }
    if (auto* edgeForce = dynamic_cast<BCEdgeF*>(&bc)) {
        // The main node is kept apart from the list in all three cases: whichever way the merge
        // goes, the node that ends up as main is taken out of m_NodeIDs.
        if (edgeForce->m_MainNodeID == gone) {
            edgeForce->m_MainNodeID = kept;
            edgeForce->m_NodeIDs.erase(std::remove(edgeForce->m_NodeIDs.begin(), edgeForce->m_NodeIDs.end(), kept),
                                       edgeForce->m_NodeIDs.end());
        } else if (edgeForce->m_MainNodeID == kept) {
            edgeForce->m_NodeIDs.erase(std::remove(edgeForce->m_NodeIDs.begin(), edgeForce->m_NodeIDs.end(), gone),
                                       edgeForce->m_NodeIDs.end());
        } else {
            ReplaceInList(edgeForce->m_NodeIDs, gone, kept);
        }
        return true;
    }
    if (auto* function = dynamic_cast<BCFunction*>(&bc)) {
        // The numbers kept beside the ids follow the ids; a node merged away takes its
        // number out with it.
        std::vector<int>& ids = function->m_NodeIDs;
        std::vector<int>& numbers = function->m_NodeNumbers;
        // Found once before the loop, because the loop itself writes `kept` into the list and a
        // later test would then see it.
        const bool has = std::find(ids.begin(), ids.end(), kept) != ids.end();
        // Walks from the back so that an erase does not shift the entries still to be visited.
        for (std::size_t k = ids.size(); k-- > 0;) {
            if (ids[k] != gone) continue;
            if (has) {
                ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(k));
                // The numbers may be fewer than the ids, hence the bound. With ids {4, 8, 9} and
                // numbers {10, 11, 12}, merging 8 into 4 leaves {4, 9} and {10, 12}.
                if (k < numbers.size()) numbers.erase(numbers.begin() + static_cast<std::ptrdiff_t>(k));
            } else {
                ids[k] = kept;
                // The stored number belonged to `gone`, so it is marked unknown instead of being
                // passed on to `kept`.
                if (k < numbers.size()) numbers[k] = BCFunction::kNumberUnknown;
            }
        }
        return true;
    }
    if (auto* pressure = dynamic_cast<BCPressure*>(&bc)) {
        ReplaceInList(pressure->m_NodeIDs, gone, kept);
        return true;
    }
    if (auto* rigid = dynamic_cast<BCRigidBoundary*>(&bc)) {
        ReplaceInList(rigid->m_NodeIDs, gone, kept);
        return true;
    }
    if (auto* periodic = dynamic_cast<BCPeriodic*>(&bc)) {
        // Looks at every complete pair, in both directions, before either list is changed. A pair
        // (3, 20) with 3 merged into 20 would tie a node to itself; with 3 merged into 7 it
        // becomes (7, 20).
        for (std::size_t k = 0; k < periodic->m_FirstNodes.size() && k < periodic->m_SecondNodes.size(); ++k)
            if ((periodic->m_FirstNodes[k] == gone && periodic->m_SecondNodes[k] == kept) ||
                (periodic->m_SecondNodes[k] == gone && periodic->m_FirstNodes[k] == kept)) {
                why = korvo::Format("the pair of nodes %d and %d became one node", gone, kept);
                return false;
            }
        std::replace(periodic->m_FirstNodes.begin(), periodic->m_FirstNodes.end(), gone, kept);
        std::replace(periodic->m_SecondNodes.begin(), periodic->m_SecondNodes.end(), gone, kept);
        return true;
    }
    if (auto* volume = dynamic_cast<BCVolume*>(&bc)) {
        // One collapsed triangle refuses the whole condition. Merging 4 into 2 is refused by a
        // triangle (2, 4, 6), whereas (4, 5, 6) alone would become (2, 5, 6).
        for (const std::array<int, 3>& t : volume->m_Triangles)
            if (std::count(t.begin(), t.end(), gone) && std::count(t.begin(), t.end(), kept)) {
                why = korvo::Format("a triangle of it would have node %d at two corners", kept);
                return false;
            }
        for (std::array<int, 3>& t : volume->m_Triangles) std::replace(t.begin(), t.end(), gone, kept);
        return true;
    }
    if (auto* point = dynamic_cast<BCPointTriN3D*>(&bc)) {
        // Gathers the three corners and the point so that one loop can treat them alike; the four
        // must stay distinct nodes.
        int* ids[4] = {&point->m_TriNodeIDs[0], &point->m_TriNodeIDs[1], &point->m_TriNodeIDs[2], &point->m_PointNodeID};
        for (int* id : ids)
            if (*id == kept) {
                why = korvo::Format("node %d would stand in it twice", kept);
                return false;
            }
        for (int* id : ids)
            if (*id == gone) *id = kept;
        return true;
    }
    // Reached by a type that none of the casts above matches; the caller then deletes the
    // condition and reports this reason.
    why = "it names its nodes in a way that cannot be moved";
    return false;
}

}  // namespace

// Builds the report in up to two blocks, moved and then dropped, with one indented line per entry
// and no newline at the end. It is empty when nothing was recorded.
std::string MergedNodeConditions::Text() const
{
    if (Empty()) return {};
    std::string text;
    if (!moved.empty()) {
        text += korvo::Format("%zu condition%s on merged nodes now hold%s the node each merged into:", moved.size(),
                              moved.size() == 1 ? "" : "s", moved.size() == 1 ? "s" : "");
        for (const std::string& line : moved) text += "\n  " + line;
    }
    if (!dropped.empty()) {
        // The leading newline is written only when a moved block stands before this one.
        text += korvo::Format("%s%zu condition%s on merged nodes %s deleted:", text.empty() ? "" : "\n", dropped.size(),
                              dropped.size() == 1 ? "" : "s", dropped.size() == 1 ? "was" : "were");
        for (const std::string& line : dropped) text += "\n  " + line;
    }
    return text;
}

// Works in two passes: first the reference nodes of node conditions, then every condition that
// names `gone`. Lines are appended to `said`, which is not cleared, so one report can gather
// several merges.
void MoveConditionsToMergedNode(CMekonData& model, int gone, int kept, MergedNodeConditions& said)
{
    // Without this, a node merged into itself would have conditions reported as moved, and some
    // deleted because they name `kept` already.
    if (gone == kept) return;
    // A node a strain rate or a distance load is measured from: the node it merged into stands
    // where it stood, so the condition measures from that one (left naming the merged node, the
    // run took the distance as 0 at every step).
    for (const auto& [name, condition] : model.m_BoundaryConditions) {
        auto* node = dynamic_cast<BCNode*>(condition.get());
        if (!node) continue;
        for (int a = 0; a < BCNode::kAxes; ++a) {
            BCNode::AxisEntry& e = node->m_Axes[a];
            if ((e.m_Kind == BCNode::kStrainRate || e.m_Kind == BCNode::kDistanceLoad) && e.m_Reference == gone) {
                e.m_Reference = kept;
                // The letter is picked by the axis index, so 0 gives X and 3 gives A; the string
                // needs one letter for each of kAxes.
                said.moved.push_back(korvo::Format("%s (%s) measures %c from node %d, not node %d", name.c_str(),
                                                   BoundaryCondition::TypeWord(condition->m_Type), "XYZABC"[a], kept,
                                                   gone));
            }
        }
    }
    // The names are collected first because the loop below deletes conditions, which must not
    // happen while the map is being walked.
    std::vector<std::string> names;
    for (const auto& [name, condition] : model.m_BoundaryConditions)
        if (Names(*condition, gone)) names.push_back(name);
    // Each condition is judged against those moved before it. If two friction conditions hold
    // `gone`, the first moves to `kept` and the second is then refused because the first holds it.
    for (const std::string& name : names) {
        const auto found = model.m_BoundaryConditions.find(name);
        if (found == model.m_BoundaryConditions.end()) continue;
        BoundaryCondition& bc = *found->second;
        const char* type = BoundaryCondition::TypeWord(bc.m_Type);
        std::string why;
        // A refused Move has left the condition unchanged and filled `why`.
        if (Move(model, bc, gone, kept, why)) {
            said.moved.push_back(korvo::Format("%s (%s) from node %d to node %d", name.c_str(), type, gone, kept));
        } else {
            said.dropped.push_back(korvo::Format("%s (%s) of node %d: %s", name.c_str(), type, gone, why.c_str()));
            // Comes last, since `bc` refers to an entry of the map and must not be used once that
            // entry is deleted.
            model.DeleteBoundaryCondition(name);
        }
    }
}
