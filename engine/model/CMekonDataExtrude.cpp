// Extruding a model of Cell2D cells into one layer of Cell3D cells.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/boundary/BCFunction.h"
#include "engine/boundary/BCNode.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ElementControl.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/Format.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/model/EdgeFaceRegistry.h"
#include "engine/model/CSEdge2DA.h"

namespace {

// Turns a flat model of Cell2D cells into one layer of Cell3D cells in place, and keeps the
// conditions on face centres in step with their faces afterwards. ExtrudeToCell3D asks
// ExtrusionRefusal first, copies nodes, edges and cells into plain records, empties the model and
// rebuilds it in order of dependence: nodes, edges, faces, cells, centre nodes, conditions.
// FollowFaceCorners and DropFaceCentreConditions later find those conditions only by the name
// FaceFunctionName builds from axis and centre node id, so that name must stay the same for all
// three.
void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

// The id scheme gives the top copy of an object id + 10000 and the vertical pieces id + 20000.
constexpr int kTop = 10000;
// With source ids below 10000 the three ranges cannot meet. Node 7 gives nodes 7 and 10007 and the
// vertical edge 20007; edge 7 gives edges 7 and 10007 and the side face 20007. Edge 20007 and face
// 20007 do not clash, as edges and faces are kept in separate containers.
constexpr int kSide = 20000;

// These records hold values, not pointers, because the model's own objects are destroyed before
// the new ones are built from them.
struct OldNode {
    int id;
    double x, y, z;
};
struct OldEdge {
    int id, a, b;
};
struct OldCell {
    int id;
    std::vector<int> edges;
    int color[3];
    std::string type;
};

// The name of a face-centre condition of the extrusion on the given axis (0 x, 1 y).
std::string FaceFunctionName(int axis, int centre)
{
    return korvo::Format(axis == 0 ? "FaceFunctionX%d" : "FaceFunctionY%d", centre);
}

// Appends "the centre's coordinate on the axis is the mean of the corners' ones" to an empty
// condition: every corner with 1/k, the centre with -1.
void AddCentreMean(BCFunction& fn, int axis, const std::vector<int>& corners, int centre)
{
    // Four corners get 0.25 each, so with a value of 0 the condition reads (sum of corners) / 4 -
    // centre = 0.
    const double k = static_cast<double>(corners.size());
    // The four lists run in parallel, one entry per node, so every call must extend all of them.
    auto add = [&](int node, double c) {
        fn.m_NodeIDs.push_back(node);
        fn.m_CoeffX.push_back(axis == 0 ? c : 0.0);
        fn.m_CoeffY.push_back(axis == 1 ? c : 0.0);
        fn.m_CoeffZ.push_back(0.0);
    };
    for (int n : corners) add(n, 1.0 / k);
    add(centre, -1.0);
}

}  // namespace

// Returns an empty string when the model can be extruded, otherwise the first reason found. It
// changes nothing, and the extrusion relies on its checks for its unchecked casts and lookups.
std::string CMekonData::ExtrusionRefusal(double thickness) const
{
    // The finite test is needed for NaN, which would pass the comparison with 0.
    if (!std::isfinite(thickness) || thickness <= 0.0)
        return korvo::Format("the thickness %g is not a positive number", thickness);
    int cells = 0;
    for (const auto& [id, element] : m_Elements) {
        if (!IsOfType<Cell2D>(element) || !dynamic_cast<const Cell2D*>(element.get()))
            return korvo::Format("element %d is a %s; only Cell2D cells are extruded", id,
                                 ElementTypeName(element->m_ElementType));
        // The largest id, 9999, has its top copy at 19999, just below the side range. Cells start
        // at 1, while nodes and edges may use 0.
        if (id < 1 || id >= kTop)
            return korvo::Format("cell id %d is outside 1 to %d, which the ids of the extruded model keep apart", id,
                                 kTop - 1);
        ++cells;
    }
    if (cells == 0) return "the model has no Cell2D cells";
    for (const auto& [id, node] : m_Nodes)
        if (id < 0 || id >= kTop)
            return korvo::Format("node id %d is outside 0 to %d, which the ids of the extruded model keep apart", id,
                                 kTop - 1);
    for (const auto& [id, edge] : m_Edges) {
        if (!IsOfType<CSEdge2DA>(edge))
            return korvo::Format("edge %d is not a two-dimensional edge (type %d)", id, edge->m_EdgeType);
        if (id < 0 || id >= kTop)
            return korvo::Format("edge id %d is outside 0 to %d, which the ids of the extruded model keep apart", id,
                                 kTop - 1);
        // The comparison is unsigned, so a number too large for an int is refused before the cast.
        for (unsigned n : {edge->m_Node1, edge->m_Node2})
            if (n >= static_cast<unsigned>(kTop) || !FindNode(static_cast<int>(n)))
                return korvo::Format("edge %d names node %u, which the model does not have", id, n);
    }
    // A second pass, because the static_cast is valid only once the first loop has found every
    // element to be a Cell2D.
    for (const auto& [id, element] : m_Elements) {
        const auto& cell = static_cast<const Cell2D&>(*element);
        if (cell.m_Edges.empty()) return korvo::Format("cell %d has no edges", id);
        for (int e : cell.m_Edges)
            if (!FindEdge(e)) return korvo::Format("cell %d names edge %d, which the model does not have", id, e);
    }
    return {};
}

// Returns 1 after extruding and 0 when refused; the refusal text is written only in the second
// case and only if the caller passed a string.
int CMekonData::ExtrudeToCell3D(double thickness, std::string* refusal)
{
    if (std::string why = ExtrusionRefusal(thickness); !why.empty()) {
        Log("The model is not extruded (it is left as it was): " + why + ".\n");
        if (refusal) *refusal = why;
        return 0;
    }
    // What the new model is made of, read before anything changes.
    std::vector<OldNode> nodes;
    // The current coordinates are taken, so a deformed model is extruded in its present shape and
    // not its initial one.
    for (const auto& [id, node] : m_Nodes) nodes.push_back({id, node->m_Current[0], node->m_Current[1], node->m_Current[2]});
    std::vector<OldEdge> edges;
    for (const auto& [id, edge] : m_Edges)
        edges.push_back({id, static_cast<int>(edge->m_Node1), static_cast<int>(edge->m_Node2)});
    std::vector<OldCell> cells;
    for (const auto& [id, element] : m_Elements) {
        const auto& cell = static_cast<const Cell2D&>(*element);
        cells.push_back({id, cell.m_Edges, {cell.m_Color[0], cell.m_Color[1], cell.m_Color[2]}, cell.m_CellType});
    }

    m_Dimension = 5;
    m_DofsPerNode = 3;
    DeleteAllBoundaryConditions();
    // Elements before edges, so an edge's associated truss is already gone.
    m_Elements.clear();
    m_Faces.clear();
    m_Edges.clear();
    m_Nodes.clear();

    // Bottom and top nodes; both get their initial coordinates too, so that a run measures
    // its displacements from the extruded shape.
    for (const OldNode& n : nodes) {
        for (int level = 0; level < 2; ++level) {
            Node* node = NewNode(n.id + level * kTop);
            // The thickness is added to the node's own z: node 12 at z = 1 with thickness 5 gives
            // node 12 at 1 and node 10012 at 6.
            const double p[3] = {n.x, n.y, n.z + (level ? thickness : 0.0)};
            for (int c = 0; c < 3; ++c) node->m_Current[c] = node->m_Initial[c] = p[c];
        }
    }
    // No face exists yet, so each slot is marked empty with kNoCell.
    auto addEdge = [&](int id, int a, int b) {
        AddEdge(CSEdge3DA::kTypeCode, id, a, b);
        if (auto* e = dynamic_cast<CSEdge3DA*>(FindEdge(id)))
            for (int& slot : e->m_FaceSlots) slot = CSFace3DA::kNoCell;
    };
    for (const OldEdge& e : edges) {
        addEdge(e.id, e.a, e.b);
        addEdge(e.id + kTop, e.a + kTop, e.b + kTop);
    }
    // Each node's vertical edge is found again by the side faces as node id + kSide.
    for (const OldNode& n : nodes) addEdge(n.id + kSide, n.id, n.id + kTop);

    auto face = [&](int id) { return static_cast<CSFace3DA*>(FindFace(id)); };
    for (const OldCell& c : cells) {
        AddFace(CSFace3DA::kTypeCode, c.id);
        AddFace(CSFace3DA::kTypeCode, c.id + kTop);
        CSFace3DA* bottom = face(c.id);
        CSFace3DA* top = face(c.id + kTop);
        for (int e : c.edges) {
            bottom->m_Edges.push_back(e);
            // Inserting at the front reverses the order: edges 1, 2, 3 give 10003, 10002, 10001 on
            // top, so the two faces are listed in opposite senses.
            top->m_Edges.insert(top->m_Edges.begin(), e + kTop);
        }
        // An m_Cell1 of kNoCell marks the face as unclaimed until its cell is built. m_Cell2
        // already holds the basal or apical mark, which later keeps these faces out of the border
        // conditions.
        bottom->m_Cell1 = top->m_Cell1 = CSFace3DA::kNoCell;
        bottom->m_Cell2 = Cell3D::kBasal;
        top->m_Cell2 = Cell3D::kApical;
        bottom->m_Orientation = top->m_Orientation = 0;
    }
    for (const OldEdge& e : edges) {
        AddFace(CSFace3DA::kTypeCode, e.id + kSide);
        CSFace3DA* side = face(e.id + kSide);
        // The order walks round the face, each edge sharing a node with the next. Edge 5 from node
        // 1 to node 2 gives 5, 20001, 10005, 20002.
        side->m_Edges = {e.id, e.a + kSide, e.id + kTop, e.b + kSide};
        side->m_Cell1 = side->m_Cell2 = CSFace3DA::kNoCell;
        side->m_Orientation = 0;
    }

    m_ElementControls.clear();
    AddElementControl(11, "EC_Cell3D1");
    m_ElementControls.at("EC_Cell3D1")->SetDefaults();
    // Must be read before AddMaterial, after which the name exists in either case.
    const bool madeMaterial = m_Materials.count("VI1") == 0;
    AddMaterial(3, "VI1", 0.0, 0.0);   // a material of that name is kept as it is
    if (madeMaterial)
        Log("The material \"VI1\" of the extruded cells was created with viscosity 0: set its viscosity before "
            "running the model (cells of no viscosity leave the step's system singular).\n");
    for (const OldCell& c : cells) {
        AddElement(Cell3D::kTypeCode, c.id);
        auto& cell = static_cast<Cell3D&>(*FindElement(c.id));
        cell.AddFace(c.id);
        cell.AddFace(c.id + kTop);
        for (int e : c.edges) cell.AddFace(e + kSide);
        cell.m_ControlType = 11;
        cell.m_ControlName = "EC_Cell3D1";
        cell.SetColor(c.color[0], c.color[1], c.color[2]);
        cell.m_CellType = c.type;
        cell.m_MaterialName = "VI1";
        cell.m_MaterialType = 3;
        for (int f : cell.m_Faces) {
            CSFace3DA* ff = face(f);
            // The first cell to reach a face takes m_Cell1, the second m_Cell2. A side face
            // between two cells gets both; one on the border keeps kNoCell in m_Cell2, which is
            // how the border is recognised below.
            if (ff->m_Cell1 == CSFace3DA::kNoCell) ff->m_Cell1 = c.id;
            else ff->m_Cell2 = c.id;
        }
    }

    // Has to precede the loop below, which reads the centre node id of each bottom face.
    CreateFaceCentreNodes();
    std::vector<int> bottomCentres;
    for (const OldCell& c : cells) {
        const int bottomCentre = face(c.id)->m_CentrenodeID;
        const Node* centre = FindNode(bottomCentre);
        // Asked anew for each cell, since the node added in the previous pass has used up an id.
        const int id = GetNextNodeID();
        AddNodeXYZ(id, centre->m_Current[0], centre->m_Current[1], centre->m_Current[2] + thickness / 2.0);
        static_cast<Cell3D&>(*FindElement(c.id)).m_CentroidNode = id;
        bottomCentres.push_back(bottomCentre);
    }
    RebuildFaceLookups();

    // The first cell's bottom centre is pinned.
    const std::string pin = korvo::Format("cnode%d", bottomCentres.front());
    AddBoundaryCondition(0, pin);
    if (auto* node = dynamic_cast<BCNode*>(m_BoundaryConditions.at(pin).get())) {
        node->m_NodeID = bottomCentres.front();
        for (int axis = 0; axis < 3; ++axis) {
            node->m_Axes[axis].m_Kind = BCNode::kDisplacement;
            node->m_Axes[axis].m_Value = 0.0;
        }
    }
    // The centre of every side face on the tissue border stays at the mean x and y of its corners.
    for (const auto& [id, f] : m_Faces) {
        if (f->m_Cell2 != CSFace3DA::kNoCell) continue;
        const auto& side = static_cast<const CSFace3DA&>(*f);
        std::vector<int> corners;
        side.GetNodeIDs(corners);
        const int centre = side.m_CentrenodeID;
        // Only x and y are tied; the centre's z stays free of these conditions.
        for (int axis = 0; axis < 2; ++axis) {
            const std::string name = FaceFunctionName(axis, centre);
            AddBoundaryCondition(4, name);
            auto* fn = dynamic_cast<BCFunction*>(m_BoundaryConditions.at(name).get());
            if (!fn) continue;
            AddCentreMean(*fn, axis, corners, centre);
            fn->m_Value = 0.0;
        }
    }
    return 1;
}

namespace {

// True when the condition still reads "the centre's coordinate on the axis is the mean of the
// other nodes' ones": the centre once with -1, every other node once with 1/k, nothing on the
// other axes.
bool IsCentreMean(const BCFunction& fn, int axis, int centre)
{
    const std::size_t n = fn.m_NodeIDs.size();
    // The equal sizes let the loop use one index for all four lists.
    if (n < 2 || fn.m_ElementConstraint || fn.m_CoeffX.size() != n || fn.m_CoeffY.size() != n || fn.m_CoeffZ.size() != n) return false;
    // Five nodes, the centre among them, give 1/4 for each corner.
    const double mean = 1.0 / static_cast<double>(n - 1);
    int centres = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double on = axis == 0 ? fn.m_CoeffX[i] : fn.m_CoeffY[i];
        const double off = axis == 0 ? fn.m_CoeffY[i] : fn.m_CoeffX[i];
        if (off != 0.0 || fn.m_CoeffZ[i] != 0.0) return false;
        if (fn.m_NodeIDs[i] == centre) {
            if (on != -1.0) return false;
            ++centres;
        } else if (std::fabs(on - mean) > 1e-12 * mean) {
            return false;
        }
    }
    return centres == 1;
}

}  // namespace

// Rewrites the conditions of a face whose corners have changed and returns how many, 0 to 2. A
// condition whose coefficients no longer form the plain mean is left alone.
int CMekonData::FollowFaceCorners(int faceId)
{
    const auto* face = dynamic_cast<const CSFace3DA*>(FindFace(faceId));
    if (!face) return 0;
    const int centre = face->m_CentrenodeID;
    int rewritten = 0;
    for (int axis = 0; axis < 2; ++axis) {
        const auto it = m_BoundaryConditions.find(FaceFunctionName(axis, centre));
        if (it == m_BoundaryConditions.end()) continue;
        auto* fn = dynamic_cast<BCFunction*>(it->second.get());
        if (!fn || !IsCentreMean(*fn, axis, centre)) continue;
        std::vector<int> corners;
        face->GetNodeIDs(corners);
        // Without corners only the centre's -1 would be written, so the old condition stays.
        if (corners.empty()) continue;
        std::vector<int> now(fn->m_NodeIDs);
        std::vector<int> wanted(corners);
        wanted.push_back(centre);
        // Both lists are sorted copies, so a mere change in corner order causes no rewrite.
        std::sort(now.begin(), now.end());
        std::sort(wanted.begin(), wanted.end());
        if (now == wanted) continue;
        // IsCentreMean does not look at the value, so it may differ from 0 and has to be carried
        // across Clear().
        const double value = fn->m_Value;
        fn->Clear();
        AddCentreMean(*fn, axis, corners, centre);
        fn->m_Value = value;
        ++rewritten;
    }
    return rewritten;
}

// Call it while the face is still in the model, as the names come from its centre node. Unlike
// FollowFaceCorners it does not check the coefficients, so an altered condition of that name goes
// too.
void CMekonData::DropFaceCentreConditions(int faceId)
{
    const auto* face = dynamic_cast<const CSFace3DA*>(FindFace(faceId));
    if (!face) return;
    for (int axis = 0; axis < 2; ++axis) {
        const std::string name = FaceFunctionName(axis, face->m_CentrenodeID);
        const auto it = m_BoundaryConditions.find(name);
        if (it == m_BoundaryConditions.end() || !dynamic_cast<BCFunction*>(it->second.get())) continue;
        DeleteBoundaryCondition(name);
        Log(korvo::Format("The condition %s is removed with face %d, whose centre node it held.\n", name.c_str(), faceId));
    }
}
