// Selection and picking on the model: nearest-object searches, picks, box selections,
// marks and the one-line descriptions the view shows under the pointer.

#include <cmath>
#include <map>
#include <utility>

#include "engine/elements/Cell.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/Element.h"
#include "engine/elements/InterfaceTruss.h"
#include "engine/elements/Quad.h"
#include "engine/elements/Tri.h"
#include "engine/elements/Truss.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "platform/Format.h"
#include "platform/geometry/PointDistance.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/model/EdgeFaceRegistry.h"

namespace {

// Finds the node, element or edge nearest a point, and toggles, marks, recolours or describes the
// result. The nearest searches return an ID and a distance; the toggle functions then look that ID
// up and compare the distance with a tolerance, while the text functions accept whatever is
// nearest. Selection lives in flags on the nodes, elements and 2D edges, and the operations on
// selected cells and edges consume it. Hovering is separate state: node marks plus the current and
// previous hover IDs.
constexpr double kFarAway = 9999999999.0;   // start of every nearest search
constexpr int kNone = CMekonData::kNotFound;

bool IsCellElement(int type) { return type == 3 || type == 4; }   // Cell, Cell2D

// The y limits come maximum first, so a box from 0 to 10 in x and 0 to 5 in y is passed as 0, 10,
// 5, 0. Points on the border are outside, and swapped limits match nothing.
bool StrictlyInside(double x, double y, double xMin, double xMax, double yMax, double yMin)
{
    return xMin < x && x < xMax && yMin < y && y < yMax;
}

}  // namespace

int CMekonData::GetCell2DIDsOfType(const std::string& typeName, std::vector<int>& ids) const
{
    ids.clear();
    for (const auto& [id, element] : m_Elements)
        if (const auto* cell = AsType<Cell2D>(element.get()); cell && cell->m_CellType == typeName)
            ids.push_back(id);
    return static_cast<int>(ids.size());
}

// Averages perimeter over the square root of area, a number without unit that does not change with
// cell size: a square of side 2 gives 8 / 2 = 4. Each cell counts equally, and a model without
// flat cells gives 0.
double CMekonData::GetAveragePerimeterRatio()
{
    double sum = 0.0;
    int count = 0;
    for (auto& [id, element] : m_Elements) {
        // Only flat cells: a Cell2DXYZ's perimeter runs in 3-D over its flattened x-y area.
        auto* cell = AsType<Cell2D>(element.get());
        if (!cell) continue;
        if (cell->m_NodeIDs.empty()) cell->SetNodesFromEdges();
        sum += cell->GetPerimeter() / std::sqrt(cell->GetPolygonArea());
        ++count;
    }
    return count ? sum / count : 0.0;
}

// The distance runs to the node centroid, not to the cell's border. Without a hit it stays at
// kFarAway. On a tie the element visited first wins, and with cell2DOnly false any element type
// that yields a centroid competes.
int CMekonData::FindNearestCell(double x, double y, double& distance, bool cell2DOnly)
{
    distance = kFarAway;
    if (m_Dimension != 1) return kNone;
    int best = kNone;
    for (auto& [id, element] : m_Elements) {
        if (cell2DOnly && !IsOfType<Cell2D>(element)) continue;
        // The centroid is taken from the nodes, so a cell known only by its edges needs its node
        // list filled first.
        if (IsOfType<Cell2D>(element) && element->m_NodeIDs.empty())
            if (auto* cell = dynamic_cast<Cell2D*>(element.get())) cell->SetNodesFromEdges();
        double cx = 0.0, cy = 0.0;
        if (element->GetNodeCentroidXY(cx, cy) != 1) continue;
        const double d = std::sqrt((cx - x) * (cx - x) + (cy - y) * (cy - y));
        if (d < distance) {   // a centroid that is not a number never wins
            distance = d;
            best = id;
        }
    }
    return best;
}

// Tests containment rather than nearness; where cells overlap, the first one visited is returned.
int CMekonData::FindCellContainingPoint(double x, double y)
{
    if (m_Dimension != 1) return kNone;
    for (auto& [id, element] : m_Elements)
        if (auto* cell = dynamic_cast<Cell2D*>(element.get()); cell && cell->ContainsPoint(Vector2(x, y))) return id;
    return kNone;
}

// Measures to the segment, not to the endless line through it: for an edge from (0,0) to (10,0),
// the point (13,4) is 5 away, not 4. An edge with a missing end node is passed over.
int CMekonData::FindNearestEdge(double x, double y, double& distance) const
{
    distance = kFarAway;
    int best = kNone;
    const Vector2 p(x, y);
    for (const auto& [id, edge] : m_Edges) {
        const Node* a = FindNode(static_cast<int>(edge->m_Node1));
        const Node* b = FindNode(static_cast<int>(edge->m_Node2));
        if (!a || !b) continue;
        const double d = DistancePointSegment(p, Segment2::FromEndpoints(a->GetXY(), b->GetXY())).Distance;
        if (d < distance) {
            distance = d;
            best = id;
        }
    }
    return best;
}

int CMekonData::ToggleNodeAtPoint(double x, double y, double tolerance)
{
    double distance = 0.0;
    Node* node = FindNode(FindNearestNode(x, y, distance, false));
    // The tolerance is exclusive: a node exactly 2 away is not hit with tolerance 2. The negated
    // comparison also rejects a tolerance that is not a number.
    if (!node || !(tolerance > distance)) return -1;
    node->m_Selected = node->m_Selected ? 0 : 1;
    return 1;
}

// The search takes any element type, so a truss can be toggled here too. A model whose m_Dimension
// is not 1 finds nothing and gives -1.
int CMekonData::ToggleCellAtPoint(double x, double y, double tolerance)
{
    double distance = 0.0;
    Element* element = FindElement(FindNearestCell(x, y, distance, false));
    if (!element || !(tolerance > distance)) return -1;
    element->m_Selected = !element->m_Selected;
    return 1;
}

int CMekonData::ToggleEdgeAtPoint(double x, double y, double tolerance)
{
    double distance = 0.0;
    // Only the 2D edges carry a selected flag.
    auto* edge = dynamic_cast<CSEdge2DA*>(FindEdge(FindNearestEdge(x, y, distance)));
    // The nearest edge is chosen among all kinds before the cast, so a nearer edge of another kind
    // yields -1 even when a 2D edge also lies within the tolerance.
    if (!edge || !(tolerance > distance)) return -1;
    edge->m_Selected = !edge->m_Selected;
    return 1;
}

// An element counts as in the box by its centroid alone, not by overlap. Flags are flipped, not
// set, so applying the same box twice restores the selection.
int CMekonData::ToggleCellsInBox(double xMin, double xMax, double yMax, double yMin)
{
    if (m_Dimension != 1) return -1;
    for (auto& [id, element] : m_Elements) {
        double cx = 0.0, cy = 0.0;
        if (element->GetNodeCentroidXY(cx, cy) != 1) continue;
        if (StrictlyInside(cx, cy, xMin, xMax, yMax, yMin)) element->m_Selected = !element->m_Selected;
    }
    return 1;
}

int CMekonData::ToggleEdgesInBox(double xMin, double xMax, double yMax, double yMin)
{
    for (auto& [id, edge] : m_Edges) {
        if (!IsOfType<CSEdge2DA>(edge)) continue;
        const Node* a = FindNode(static_cast<int>(edge->m_Node1));
        const Node* b = FindNode(static_cast<int>(edge->m_Node2));
        if (!a || !b) continue;
        // The midpoint decides, so a long edge crossing the box with its middle outside stays
        // unchanged.
        const Vector2 mid = (a->GetXY() + b->GetXY()) * 0.5;
        if (StrictlyInside(mid.x, mid.y, xMin, xMax, yMax, yMin)) {
            // The type check at the top of the loop is what makes this static_cast valid.
            auto* e = static_cast<CSEdge2DA*>(edge.get());
            e->m_Selected = !e->m_Selected;
        }
    }
    return 1;
}

int CMekonData::DeselectAllNodes()
{
    for (auto& [id, node] : m_Nodes) node->m_Selected = 0;
    return 1;
}

int CMekonData::ClearNodeMarks()
{
    for (auto& [id, node] : m_Nodes) node->m_Marked = 0;
    return 1;
}

// Rewrites the mark of every node, so a hover mark on a node that is not periodic is lost.
int CMekonData::MarkPeriodicNodes()
{
    for (auto& [id, node] : m_Nodes) node->m_Marked = node->IsPeriodic() ? 1 : 0;
    return 1;
}

// Elements of types other than 3 and 4 keep their flag.
int CMekonData::DeselectAllCells()
{
    for (auto& [id, element] : m_Elements)
        if (IsCellElement(element->m_ElementType)) element->m_Selected = false;
    return 1;
}

// Sets flags instead of flipping them, so repeated IDs do no harm; unknown IDs are skipped.
// Without deselectFirst the cells join the existing selection.
int CMekonData::SelectCellsByIDs(const std::vector<int>& ids, bool deselectFirst)
{
    if (deselectFirst) DeselectAllCells();
    for (int id : ids)
        if (Element* element = FindElement(id)) element->m_Selected = true;
    return 1;
}

int CMekonData::SetSelectedCellsTo(const std::string& cellType, int red, int green, int blue)
{
    for (auto& [id, element] : m_Elements) {
        if (!element->m_Selected) continue;
        // Two casts are needed because both classes hold their own m_CellType. A selected element
        // that is neither is left selected and uncoloured.
        if (auto* cell = dynamic_cast<Cell2D*>(element.get())) cell->m_CellType = cellType;
        else if (auto* node = dynamic_cast<Cell*>(element.get())) node->m_CellType = cellType;
        else continue;
        element->SetColor(red, green, blue);
        element->m_Selected = false;
    }
    return 1;
}

namespace {

// Applies the change to each selected 2D edge and then deselects it, so a second operation in a
// row finds nothing until edges are selected again. The result is 1 even when none was selected.
template <class Change>
int ChangeSelectedEdges(CMekonData& model, Change change)
{
    for (auto& [id, edge] : model.m_Edges) {
        auto* e = dynamic_cast<CSEdge2DA*>(edge.get());
        if (!e || !e->m_Selected) continue;
        change(*e);
        e->m_Selected = false;
    }
    return 1;
}

}  // namespace

// The factor replaces the edge's old value; it is not multiplied into it.
int CMekonData::SetSelectedEdgesTonusFactor(double factor)
{
    return ChangeSelectedEdges(*this, [factor](CSEdge2DA& e) { e.m_TonusAdjustFactor = factor; });
}

int CMekonData::MarkSelectedEdgesApical()
{
    return ChangeSelectedEdges(*this, [](CSEdge2DA& e) { e.m_Desc = Cell2D::kApicalSide; });
}

int CMekonData::MarkSelectedEdgesBasal()
{
    return ChangeSelectedEdges(*this, [](CSEdge2DA& e) { e.m_Desc = Cell2D::kBasalSide; });
}

// The list holds the selected edges' own IDs first, then the trusses between their end nodes, and
// the count covers both. With edge 7 selected on nodes 5 and 2, and trusses 3 and 9 joining those
// nodes, ids becomes 7, 3, 9 and the result is 3.
int CMekonData::GetTrussesOfSelectedEdges(std::vector<int>& ids) const
{
    ids.clear();
    std::vector<const CSEdge2DA*> selected;
    for (const auto& [id, edge] : m_Edges)
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get()); e && e->m_Selected) {
            ids.push_back(id);
            selected.push_back(e);
        }
    if (selected.empty()) return 0;
    // The trusses by their pair of end nodes (smaller first), each list ascending: one pass
    // over the elements instead of one per selected edge.
    std::map<std::pair<int, int>, std::vector<int>> trussesOfPair;
    for (const auto& [id, element] : m_Elements) {
        if (!IsOfType<Truss>(element) || element->m_NodeIDs.size() < 2) continue;
        const int a = element->m_NodeIDs[0], b = element->m_NodeIDs[1];
        trussesOfPair[{std::min(a, b), std::max(a, b)}].push_back(id);
    }
    for (const CSEdge2DA* e : selected) {
        const int a = static_cast<int>(e->m_Node1), b = static_cast<int>(e->m_Node2);
        auto it = trussesOfPair.find({std::min(a, b), std::max(a, b)});
        if (it != trussesOfPair.end()) ids.insert(ids.end(), it->second.begin(), it->second.end());
    }
    return static_cast<int>(ids.size());
}

// Returns whether the hover node changed. Moving from node 4 to 7 gives true, staying on 7 gives
// false, leaving it gives true once, and further misses give false.
bool CMekonData::MarkNodeAtPoint(double x, double y, double tolerance)
{
    double distance = 0.0;
    const int found = FindNearestNode(x, y, distance, false);
    // Clears every node's mark, including those that GetNodeInfoText put on periodic buddies, so
    // that call must come afterwards for its marks to remain.
    ClearNodeMarks();
    Node* node = FindNode(found);
    if (node && tolerance > distance) {
        // The old hover ID must be saved before it is overwritten, since the return value compares
        // against it.
        m_PreviousHoverNode = m_HoverNode;
        m_HoverNode = found;
        node->m_Marked = 1;
        return found != m_PreviousHoverNode;
    }
    m_PreviousHoverNode = m_HoverNode;
    m_HoverNode = -1;
    return m_PreviousHoverNode != -1;
}

// Besides building the text, this marks the node's periodic buddies. No tolerance applies: the
// nearest node is described however far away it is.
std::string CMekonData::GetNodeInfoText(double x, double y)
{
    double distance = 0.0;
    const Node* node = FindNode(FindNearestNode(x, y, distance, false));
    if (!node) return std::string();
    std::string text = korvo::Format("Node %d  (%.1f,%.1f)", node->m_ID, node->m_Current[0], node->m_Current[1]);
    const std::vector<int>& buddies = node->m_PeriodicBuddies;
    if (buddies.empty()) return text;
    text += buddies.size() == 1 ? ", Periodic Buddy = " : ", Periodic Buddies = ";
    for (std::size_t i = 0; i < buddies.size(); ++i) {
        if (i) text += ", ";
        text += korvo::Format("%d", buddies[i]);
        if (Node* buddy = FindNode(buddies[i])) buddy->m_Marked = 1;
    }
    return text;
}

std::string CMekonData::GetElementInfoText(double x, double y)
{
    double distance = 0.0;
    const Element* e = FindElement(FindNearestCell(x, y, distance, false));
    if (!e) return std::string();
    // A missing node is shown as 0 in the text.
    const int first = e->m_NodeIDs.size() > 0 ? e->m_NodeIDs[0] : 0;
    const int second = e->m_NodeIDs.size() > 1 ? e->m_NodeIDs[1] : 0;
    if (IsOfType<Truss>(e))
        return korvo::Format("Truss %d (Nodes %d,%d) (%s)", e->m_ID, first, second, e->m_MaterialName.c_str());
    if (IsOfType<InterfaceTruss>(e)) return korvo::Format("Interface %d (Nodes %d,%d)", e->m_ID, first, second);
    if (IsOfType<Quad>(e)) return korvo::Format("Quad %d", e->m_ID);
    return korvo::Format("%s %d,      Special1 = %.2f     Special2 = %.2f      Special3 = %.2f",
                         IsOfType<Tri>(e) ? "Tri" : "Cell", e->m_ID, e->m_Special1, e->m_Special2, e->m_Special3);
}

std::string CMekonData::GetEdgeInfoText(double x, double y) const
{
    double distance = 0.0;
    const int id = FindNearestEdge(x, y, distance);
    const auto* e = dynamic_cast<const CSEdge2DA*>(FindEdge(id));
    // An edge of another kind has no tonus data to show, so only its ID is printed.
    if (!e) return korvo::Format("Edge %d", id);
    return korvo::Format("Edge %d,    Tonus Adjustment Factor = %.2f,   Special1 = %.2f,   Group ID = %d", id,
                         e->m_TonusAdjustFactor, e->m_Special1, static_cast<int>(e->m_GroupID));
}
