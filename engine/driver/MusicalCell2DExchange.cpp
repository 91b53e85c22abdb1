// Neighbour exchange (T1) of a two-dimensional edge, with the collapse of an edge into one
// node and the pinch-off of a one-cell bridge.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/boundary/ConditionTypes.h"
#include "engine/boundary/BCEdgeChain.h"
#include "engine/boundary/BCEdgeN.h"
#include "engine/boundary/BoundaryCondition.h"
#include "engine/driver/MusicalCell2D.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/Cell2DXYZ.h"
#include "engine/elements/PassiveElement.h"
#include "engine/elements/Quad.h"
#include "engine/elements/Tri.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/CSEdge2DXYZ.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/Format.h"
#include "platform/geometry/SegmentCrossing.h"

namespace {

bool IsReal(int cellId) { return cellId >= 0 && cellId < MusicalCell2D::kNoCell; }

// Where an end node of an exchanged edge was mirrored on the opposite side of a periodic box.
struct PeriodicEndRecord {
    int node = -1;       // the exchanged edge's end node with periodic buddies
    Vector2 offset;      // that node's position minus its buddy's, before the exchange
    int buddy = -1;
    int buddyEdge = -1;  // periodic partner of the edge next to the exchanged one
};

// The way node 1 of an exchanged edge turns (towards cell B), seen from the edge's midpoint
// `mid`: the right of node 1 -> node 2, unless the edge is folded (the edges of A, or of B, at
// its two ends cross), when the cells around it tell. Not of unit length.
Vector2 TowardsB(const CMekonData& model, int node1, int node2, int AC, int AD, int CB, int DB, const Vector2& mid)
{
    // The far end of the edge `id` from `end`; false when there is no such edge.
    auto farEnd = [&](int id, int end, Vector2& out) {
        const auto* e = dynamic_cast<const CSEdge2DA*>(model.FindEdge(id));
        const Node* n = e && e->HasNode(end) ? model.FindNode(e->GetOtherNode(end)) : nullptr;
        if (n) out = n->GetXY();
        return n != nullptr;
    };
    const Node* n1 = model.FindNode(node1);
    const Node* n2 = model.FindNode(node2);
    if (!n1 || !n2) return {};
    const Vector2 p1 = n1->GetXY(), p2 = n2->GetXY();
    // A walks ... pC, node 1, node 2, pD ...; B walks ... qD, node 2, node 1, qC ....
    Vector2 pC, pD, qC, qD;
    const bool haveA = farEnd(AC, node1, pC) && farEnd(AD, node2, pD);
    const bool haveB = farEnd(CB, node1, qC) && farEnd(DB, node2, qD);
    const bool folded = (haveA && korvo::SegmentsCross(pC, p1, p2, pD)) || (haveB && korvo::SegmentsCross(qD, p2, p1, qC));
    if (!folded) return Vector2(p2.y - p1.y, p1.x - p2.x);
    // Folded: from A's neighbours at the edge towards B's, or away from A's alone at the
    // tissue's boundary or a periodic side.
    Vector2 towards;
    if (haveA) towards = towards - ((pC + pD) * 0.5 - mid);
    if (haveB) towards = towards + ((qC + qD) * 0.5 - mid);
    return towards;
}

// Whether the outline of the cell, as its node list runs, crosses itself. (Not its sense of
// turning: a tissue may be listed clockwise.)
bool OutlineFolded(const CMekonData& model, const Cell2D& cell)
{
    std::vector<Vector2> p;
    p.reserve(cell.m_NodeIDs.size());
    for (int id : cell.m_NodeIDs) {
        const Node* n = model.FindNode(id);
        if (!n) return false;   // not this test's business
        p.push_back(n->GetXY());
    }
    return korvo::PolygonCrossesItself(p);
}

}  // namespace

struct MusicalCell2D::ExchangePlan {
    CSEdge2DA* edge = nullptr;
    int node1 = 0, node2 = 0;
    int A = kNoCell, C = kNoCell, B = kNoCell, D = kNoCell;
    int AC = kNoCell, CB = kNoCell, DB = kNoCell, AD = kNoCell;
    double newLength = 0.0;
    bool collapse = false;
    bool pinchOff = false;
    std::uint16_t tag1 = 0, tag2 = 0;   // the boundary tags the two nodes end with
    PeriodicEndRecord records[2];
    int recordCount = 0;
    // An edge between two cells whose two ends lie on a periodic side: the cells past its
    // ends are the images across the side, so the exchange is made there (see PlanAcrossSide).
    bool acrossSide = false;
    int image1 = -1, image2 = -1;                          // the images of node 1 and node 2
    int imageAC = -1, imageCB = -1, imageAD = -1, imageDB = -1;
    int imageC = kNoCell, imageD = kNoCell;                // the cells across the side
    Vector2 offset1, offset2;                              // node minus image, before the exchange
    // At an end node 2 of more than three edges, its edges past DB (between the cells from D
    // round to B), which go to node 1 with DB.
    std::vector<int> moveToNode1;
};

std::uint16_t MusicalCell2D::GetNodeBoundaryTag(int nodeId) const
{
    const Node* n = m_pModel->FindNode(nodeId);
    return n ? n->m_ConstraintNumber : 0;
}

void MusicalCell2D::SetNodeBoundaryTag(int nodeId, std::uint16_t tag)
{
    if (Node* n = m_pModel->FindNode(nodeId)) n->m_ConstraintNumber = tag;
}

int MusicalCell2D::RemoveEdgeConditionsAtNodes(int p, int q, int r)
{
    // An edge-normal chain that an exchange touches no longer describes a straight side: it is
    // deleted, by name, after the walk over the conditions.
    std::vector<std::string> touched;
    for (const auto& [name, bc] : m_pModel->m_BoundaryConditions)
        if (const auto* chain = ConditionAs<const BCEdgeN>(bc.get()); chain && !chain->IsClearOf(p, q, r))
            touched.push_back(name);
    for (const std::string& name : touched) m_pModel->DeleteBoundaryCondition(name);
    return 1;
}

double MusicalCell2D::NewEdgeLength(const CSEdge2DA& edge) const
{
    const double length = edge.GetControlLength2();
    return length > 0.0 || !(m_LengthWhenNoneGiven > 0.0) ? length : m_LengthWhenNoneGiven;
}

bool MusicalCell2D::PlanExchange(int edgeId, bool periodicPair, ExchangePlan& plan) const
{
    auto refuse = [&](const std::string& why) {
        const std::string text = korvo::Format("Neighbour exchange of edge %d refused: %s\n", edgeId, why.c_str());
        if (!m_pSaidRefusals || m_pSaidRefusals->insert(text).second) MessageLog::Instance()->Write(text);
        return false;
    };
    CSEdge2DA* e = Edge2D(edgeId);
    if (!e) return refuse("it is not a two-dimensional edge of the model");
    const int dimension = m_pModel->m_Dimension;
    if (dimension != 1 && dimension != 5)
        return refuse("neighbours are exchanged in XY models and on surfaces in space (XYZ) only");
    plan.edge = e;
    plan.node1 = static_cast<int>(e->m_Node1);
    plan.node2 = static_cast<int>(e->m_Node2);
    Node* n1 = m_pModel->FindNode(plan.node1);
    Node* n2 = m_pModel->FindNode(plan.node2);
    if (!n1 || !n2 || plan.node1 == plan.node2)
        return refuse(korvo::Format("its end nodes %d and %d are not two nodes of the model", plan.node1, plan.node2));

    GetEdgeNeighbourhood(edgeId, plan.A, plan.C, plan.B, plan.D, plan.AC, plan.CB, plan.DB, plan.AD);
    const int A = plan.A, B = plan.B, C = plan.C, D = plan.D;
    Cell2D* cellA = Cell(A);
    if (!cellA || !cellA->HasEdge(edgeId))
        return refuse(korvo::Format("its primary cell %d is not a Cell2D that lists it", A));
    if (A == B) return refuse(korvo::Format("cell %d lies on both of its sides", A));
    if (IsReal(B) && (!Cell(B) || !Cell(B)->HasEdge(edgeId)))
        return refuse(korvo::Format("its cell %d is not a Cell2D that lists it", B));
    CSEdge2DA* ac = Edge2D(plan.AC);
    CSEdge2DA* ad = Edge2D(plan.AD);
    if (!ac || !ad || plan.AC == plan.AD)
        return refuse(korvo::Format("cell %d has too few edges around it", A));
    if (!ac->HasNode(plan.node1) || !ad->HasNode(plan.node2))
        return refuse(korvo::Format("the edges of cell %d do not form a closed loop", A));
    if (IsReal(C) && (!Cell(C) || !Cell(C)->HasEdge(plan.AC)))
        return refuse(korvo::Format("cell %d across edge %d does not list it", C, plan.AC));
    if (IsReal(D) && (!Cell(D) || !Cell(D)->HasEdge(plan.AD)))
        return refuse(korvo::Format("cell %d across edge %d does not list it", D, plan.AD));
    if (plan.CB != kNoCell && !Edge2D(plan.CB))
        return refuse(korvo::Format("its neighbouring edge %d is missing", plan.CB));
    if (plan.DB != kNoCell && !Edge2D(plan.DB))
        return refuse(korvo::Format("its neighbouring edge %d is missing", plan.DB));

    // A triangle that gives the edge up would be left with two edges that enclose nothing:
    // its area condition would then have no solution.
    for (int side : {A, B})
        if (const Cell2D* cell = IsReal(side) ? Cell(side) : nullptr; cell && cell->m_Edges.size() <= 3)
            return refuse(korvo::Format("cell %d would be left with fewer than three edges", side));

    // Boundary tags: an untagged end takes the other end's tag; two ends of one tag on the
    // tissue boundary merge.
    const std::uint16_t t1 = n1->m_ConstraintNumber, t2 = n2->m_ConstraintNumber;
    plan.tag1 = t1 ? t1 : t2;
    plan.tag2 = t2 ? t2 : t1;
    bool collapse = t1 != 0 && t1 == t2 && n1->IsBoundaryNode() && n2->IsBoundaryNode();
    if ((!IsReal(C) || !IsReal(D)) && !IsReal(B)) collapse = true;
    if (C == B || D == B) collapse = !(n1->HasThreeEdges() && n2->HasThreeEdges());
    plan.collapse = collapse;
    plan.pinchOff = !collapse && !IsReal(C) && !IsReal(D) && IsReal(B);

    // An edge between two cells whose two ends both lie on a periodic side: past each end lies
    // the tissue's image across the side, not the outside, so a pinch-off there would open a
    // gap through the tissue, and neither the images of its ends nor the side edges around
    // them would follow (they would drift apart and the cells there invert). The exchange is
    // made across the side instead, or not at all.
    if (!periodicPair && e->m_Periodic < 0 && IsReal(A) && IsReal(B) && (n1->IsPeriodic() || n2->IsPeriodic()) &&
        (n1->IsPeriodic() == n2->IsPeriodic() || plan.pinchOff)) {
        std::string why;
        if (!PlanAcrossSide(plan, why))
            return refuse(korvo::Format("both its end nodes %d and %d lie on a periodic side and %s", plan.node1,
                                        plan.node2, why.c_str()));
    }

    // The edges whose end moves must not end up joining a node to itself.
    auto joinsItself = [&](int edge, int from, int to) {
        const CSEdge2DA* f = Edge2D(edge);
        return f && f->HasNode(from) && f->GetOtherNode(from) == to;
    };
    if (joinsItself(plan.AC, plan.node1, plan.node2))
        return refuse(korvo::Format("edge %d would join node %d to itself", plan.AC, plan.node2));
    if (collapse) {
        if (plan.CB != kNoCell && plan.CB != edgeId) {
            if (!Edge2D(plan.CB)->HasNode(plan.node1))
                return refuse(korvo::Format("its neighbouring edge %d does not end at node %d", plan.CB, plan.node1));
            if (joinsItself(plan.CB, plan.node1, plan.node2))
                return refuse(korvo::Format("edge %d would join node %d to itself", plan.CB, plan.node2));
        }
        // Every other edge at node 1 would be left on a deleted node.
        for (int slot : n1->m_EdgeSlots) {
            if (slot < 0 || slot == edgeId || slot == plan.AC || slot == plan.CB) continue;
            if (const CSEdge2DA* other = Edge2D(slot); other && other->HasNode(plan.node1))
                return refuse(korvo::Format("node %d has more than three edges and cannot merge into node %d",
                                            plan.node1, plan.node2));
        }
    } else {
        if (IsReal(C) && C == D)
            return refuse(korvo::Format("cell %d lies at both of its ends", C));
        // Past one end a periodic side, past the other a cell: across the side lies the cell
        // whose side edge is the image of that end's edge. When that is the cell past the other
        // end (or a cell of the edge), the exchange would make a cell its own neighbour across
        // the box, its outline reaching round the whole tissue, as a tissue only two cells
        // across offers: its outline would cross itself.
        if (!periodicPair && IsReal(C) != IsReal(D) && (C == kPeriodicSide || D == kPeriodicSide)) {
            const CSEdge2DA* side = Edge2D(IsReal(C) ? plan.AD : plan.AC);
            const CSEdge2DA* image = side ? Edge2D(side->m_Periodic) : nullptr;
            const int across = image ? static_cast<int>(image->m_Cell1) : kNoCell;
            const int other = IsReal(C) ? C : D;
            if (IsReal(across) && (across == other || across == A || across == B))
                return refuse(korvo::Format("past one end lies cell %d and past the other, across the periodic side, "
                                            "cell %d: the exchange would make a cell its own neighbour",
                                            other, across));
        }
        if (plan.DB != kNoCell) {
            if (!Edge2D(plan.DB)->HasNode(plan.node2))
                return refuse(korvo::Format("its neighbouring edge %d does not end at node %d", plan.DB, plan.node2));
            if (joinsItself(plan.DB, plan.node2, plan.node1))
                return refuse(korvo::Format("edge %d would join node %d to itself", plan.DB, plan.node1));
        }
        plan.newLength = NewEdgeLength(*e);
        if (!(plan.newLength > 0.0))
            return refuse("its element control gives no new edge length above 0");
        // Node 2 keeps E and AD only: every other edge there lies between the cells from D
        // round to B and goes to node 1, DB and those past it alike. Moving DB alone would
        // leave the cells past it, and B, open at node 2.
        plan.moveToNode1 = EdgesPastDB(plan);
        if (!plan.moveToNode1.empty()) {
            const auto sideEdge = [&](int id) {
                const CSEdge2DA* f = Edge2D(id);
                return f && f->m_Periodic >= 0;
            };
            const bool periodicEnd =
                periodicPair || e->m_Periodic >= 0 || plan.acrossSide || n1->IsPeriodic() || n2->IsPeriodic() ||
                std::any_of(plan.moveToNode1.begin(), plan.moveToNode1.end(), sideEdge);
            if (periodicEnd)
                return refuse(korvo::Format("its end node %d has more than three edges and lies on a periodic side, "
                                            "where the images of its edges would not follow",
                                            plan.node2));
            int atNode1 = 0;
            for (int slot : n1->m_EdgeSlots)
                if (const CSEdge2DA* f = slot >= 0 ? Edge2D(slot) : nullptr; f && f->HasNode(plan.node1)) ++atNode1;
            const int after = atNode1 - 1 + (plan.DB != kNoCell ? 1 : 0) + static_cast<int>(plan.moveToNode1.size());
            if (after > Node::kEdgeSlots)
                return refuse(korvo::Format("its end node %d has more than three edges, which would leave node %d "
                                            "with %d edges, more than four",
                                            plan.node2, plan.node1, after));
        }
    }

    // The exchange deletes node 1 when the edge collapses, and otherwise turns both ends about
    // the edge's midpoint. The cells follow their edges; another element on those nodes would
    // lose a corner, or be turned over with them: such an exchange is not made.
    {
        std::vector<int> needing;
        for (const auto& [id, element] : m_pModel->m_Elements) {
            // (The edge's own truss goes with it.)
            // (Groupings of cells, such as a SuperCell, follow their cells.)
            if (dynamic_cast<const Cell2D*>(element.get()) || dynamic_cast<const PassiveElement*>(element.get()) ||
                static_cast<unsigned>(id) == e->m_AssocTrussID)
                continue;
            const std::vector<int>& nodes = element->m_NodeIDs;
            const bool has1 = std::find(nodes.begin(), nodes.end(), plan.node1) != nodes.end();
            const bool has2 = std::find(nodes.begin(), nodes.end(), plan.node2) != nodes.end();
            const bool area = dynamic_cast<const Quad*>(element.get()) || dynamic_cast<const Tri*>(element.get());
            if (collapse ? has1 : (has1 || has2) && area) needing.push_back(id);
        }
        if (!needing.empty()) {
            std::string list;
            for (std::size_t k = 0; k < needing.size() && k < 4; ++k) {
                const Element* element = m_pModel->FindElement(needing[k]);
                list += korvo::Format("%s%s %d", k == 0 ? "" : k + 1 == needing.size() ? " and " : ", ",
                                      ElementTypeName(element->m_ElementType), needing[k]);
            }
            if (needing.size() > 4) list += korvo::Format(" and %zu more", needing.size() - 4);
            return refuse(collapse ? korvo::Format("it would merge node %d away, which %s need%s", plan.node1,
                                                   list.c_str(), needing.size() == 1 ? "s" : "")
                                   : korvo::Format("it would turn nodes %d and %d, corners of %s", plan.node1,
                                                   plan.node2, list.c_str()));
        }
    }

    // Periodic ends, to be mirrored once the exchange is made. (No step outputs are written
    // here when the second end node is a corner with two images: in the middle of a pass they
    // would write a snapshot named for the last accepted time with the pass's unaccepted
    // positions over that time's real one, and add a history row that resets the counters.)
    plan.recordCount = 0;
    if (!periodicPair && !plan.acrossSide) {
        const Node* p = n1->IsPeriodic() ? n1 : n2->IsPeriodic() ? n2 : nullptr;
        if (p) {
            int buddyEdge = -1;
            for (int end : {plan.node1, plan.node2}) {
                const Cell2D* cell = Cell(e->GetCellStartingAtNode(end));
                const CSEdge2DA* before = cell ? Edge2D(StepAlongCell(cell->m_ID, edgeId, -1, nullptr)) : nullptr;
                buddyEdge = before ? before->m_Periodic : -1;
                if (buddyEdge != -1) break;
            }
            const int count = std::min<int>(2, static_cast<int>(p->m_PeriodicBuddies.size()));
            // The image is built next to that partner edge on the opposite side: it must be
            // there, in its real cell, at the buddy node.
            const CSEdge2DA* image = Edge2D(buddyEdge);
            const Cell2D* imageCell = image ? Cell(image->m_Cell1) : nullptr;
            if (!image || !imageCell || !imageCell->HasEdge(buddyEdge))
                return refuse(korvo::Format("node %d lies on a periodic side, but no periodic image edge next to "
                                            "the edge is listed by a real cell",
                                            p->m_ID));
            // (A corner node's second image lies on another side; its image edge is made when
            // the pieces meet and skipped with a message otherwise.)
            const int buddy = p->m_PeriodicBuddies[0];
            if (!m_pModel->FindNode(buddy) || !image->HasNode(buddy))
                return refuse(korvo::Format("the periodic image %d of node %d is not an end of image edge %d", buddy,
                                            p->m_ID, buddyEdge));
            for (int k = 0; k < count; ++k) {
                PeriodicEndRecord& r = plan.records[k];
                r.node = p->m_ID;
                r.offset = p->GetOffsetFromPeriodicBuddy(k);
                r.buddy = p->m_PeriodicBuddies[static_cast<std::size_t>(k)];
                r.buddyEdge = buddyEdge;
            }
            plan.recordCount = count;
        }
    }
    return true;
}

std::vector<int> MusicalCell2D::EdgesPastDB(const ExchangePlan& plan) const
{
    const int node = plan.node2, E = plan.edge->m_ID;
    std::vector<int> found;
    auto note = [&](int id) {
        const CSEdge2DA* f = Edge2D(id);
        if (f && f->HasNode(node) && id != E && id != plan.AD && id != plan.DB &&
            std::find(found.begin(), found.end(), id) == found.end())
            found.push_back(id);
    };
    // The cell's edge at the node other than `edge`, or kNoCell.
    auto otherAtNode = [&](int cellId, int edge) {
        const Cell2D* cell = Cell(cellId);
        if (!cell) return static_cast<int>(kNoCell);
        for (int id : cell->m_Edges)
            if (const CSEdge2DA* f = Edge2D(id); id != edge && f && f->HasNode(node)) return id;
        return static_cast<int>(kNoCell);
    };
    // From `edge`, leaving cell `from`, round the node through the cells that meet there, to B
    // or to the outside. (The node's slots hold four edges at most: the walk finds them all.)
    auto walk = [&](int edge, int from) {
        for (std::size_t k = 0; k < m_pModel->m_Edges.size() && edge != kNoCell; ++k) {
            const CSEdge2DA* f = Edge2D(edge);
            const int cell = f ? f->GetOtherCell(from) : kNoCell;
            if (!IsReal(cell) || cell == plan.B || cell == plan.A) return;
            edge = otherAtNode(cell, edge);
            if (edge == E || edge == plan.AD || edge == plan.DB) return;
            note(edge);
            from = cell;
        }
    };
    const Node* n = m_pModel->FindNode(node);
    if (n)
        for (int slot : n->m_EdgeSlots)
            if (slot >= 0) note(slot);
    if (plan.DB != kNoCell && IsReal(plan.D)) walk(plan.DB, plan.D);
    if (IsReal(plan.B)) {
        const int fromB = StepAlongCell(plan.B, E, -1, nullptr);
        if (fromB != plan.DB && fromB != kNoCell) {
            note(fromB);
            walk(fromB, plan.B);
        }
    }
    return found;
}

bool MusicalCell2D::PlanAcrossSide(ExchangePlan& plan, std::string& why) const
{
    // In the plane the periodic tissue tiles, node 1 joins A, B and the cell C' across the
    // side; node 2 joins A, B and D'. The mesh holds C' and D' once, on the opposite side,
    // where the images of node 1 and node 2 each end two side edges of one cell. The exchange
    // leaves A and B apart on this side (A's side edges meet at node 2, B's at node 1, as in a
    // pinch-off) and joins C' and D' by the edge on the opposite side, between the images,
    // whose side edges are re-joined as their partners here: every side edge keeps its image
    // and every node its image one period away.
    auto fail = [&why](const std::string& text) {
        why = text;
        return false;
    };
    if (plan.C != kPeriodicSide || plan.D != kPeriodicSide || !plan.pinchOff)
        return fail("the cells past its ends are not both across that side");
    const Node* n1 = m_pModel->FindNode(plan.node1);
    const Node* n2 = m_pModel->FindNode(plan.node2);
    if (n1->m_PeriodicBuddies.size() != 1 || n2->m_PeriodicBuddies.size() != 1)
        return fail("an end node is a corner with more than one image");
    plan.image1 = n1->m_PeriodicBuddies[0];
    plan.image2 = n2->m_PeriodicBuddies[0];
    const Node* i1 = m_pModel->FindNode(plan.image1);
    const Node* i2 = m_pModel->FindNode(plan.image2);
    if (!i1 || !i2 || plan.image1 == plan.image2 || plan.image1 == plan.node1 || plan.image1 == plan.node2 ||
        plan.image2 == plan.node1 || plan.image2 == plan.node2)
        return fail("the images of its end nodes are not two other nodes of the model");
    auto imageOf = [&](int edge, int image, int& out) {
        const CSEdge2DA* side = Edge2D(edge);
        const CSEdge2DA* partner = side ? Edge2D(side->m_Periodic) : nullptr;
        if (!partner || partner->m_Periodic != edge || !partner->HasNode(image)) return false;
        out = partner->m_ID;
        return true;
    };
    if (!imageOf(plan.AC, plan.image1, plan.imageAC) || !imageOf(plan.CB, plan.image1, plan.imageCB) ||
        !imageOf(plan.AD, plan.image2, plan.imageAD) || !imageOf(plan.DB, plan.image2, plan.imageDB))
        return fail("a side edge at its ends has no image edge at the image of that end");
    plan.imageC = Edge2D(plan.imageAC)->m_Cell1;
    plan.imageD = Edge2D(plan.imageAD)->m_Cell1;
    const Cell2D* c = Cell(plan.imageC);
    const Cell2D* d = Cell(plan.imageD);
    if (!c || !d || Edge2D(plan.imageCB)->m_Cell1 != plan.imageC || Edge2D(plan.imageDB)->m_Cell1 != plan.imageD)
        return fail("the images of the side edges at an end do not bound one cell across the side");
    if (plan.imageC == plan.imageD || plan.imageC == plan.A || plan.imageC == plan.B || plan.imageD == plan.A ||
        plan.imageD == plan.B)
        return fail("the cells across the side are not two cells other than its own");
    // The cell across walks the images as the plane's C' walks CB then AC (D': AD then DB).
    if (StepAlongCell(c->m_ID, plan.imageCB, +1, nullptr) != plan.imageAC ||
        StepAlongCell(d->m_ID, plan.imageAD, +1, nullptr) != plan.imageDB)
        return fail("the cells across the side do not pass its images as the cells here pass its ends");
    // The images must end only those two side edges each: the vertex is there once.
    for (const Node* image : {i1, i2})
        for (int slot : image->m_EdgeSlots) {
            const CSEdge2DA* other = Edge2D(slot);
            if (!other || !other->HasNode(image->m_ID)) continue;
            if (slot != plan.imageAC && slot != plan.imageCB && slot != plan.imageAD && slot != plan.imageDB)
                return fail(korvo::Format("the image %d of an end ends another edge, %d", image->m_ID, slot));
        }
    plan.offset1 = n1->GetXY() - i1->GetXY();
    plan.offset2 = n2->GetXY() - i2->GetXY();
    // Both images lie across the one side, the same period away. An end at a corner can have
    // its only image across the other side: the edge between the images would then run from
    // one side of the box to the other.
    const Vector2 apart = plan.offset1 - plan.offset2;
    const double shorter =
        std::min(std::hypot(plan.offset1.x, plan.offset1.y), std::hypot(plan.offset2.x, plan.offset2.y));
    if (!(std::hypot(apart.x, apart.y) < 0.5 * shorter))
        return fail(korvo::Format("the images %d and %d of its ends lie across different sides of the box", plan.image1,
                                  plan.image2));
    plan.acrossSide = true;
    plan.pinchOff = false;
    return true;
}

int MusicalCell2D::ChangeNeighbours(int edgeId, bool periodicPair)
{
    ExchangePlan plan;
    if (!PlanExchange(edgeId, periodicPair, plan)) return kRefused;
    CSEdge2DA* e = plan.edge;
    const int node1 = plan.node1, node2 = plan.node2;
    const int A = plan.A, B = plan.B, C = plan.C, D = plan.D;
    if (m_Verbose)
        MessageLog::Instance()->Write(korvo::Format("changing Neighbours in Edge %d, between cells %d and %d\n", edgeId,
                                                    e->m_Cell1, e->m_Cell2));

    // Count each pair of end nodes once over the run.
    const std::string key = korvo::Format("%d-%d", std::min(node1, node2), std::max(node1, node2));
    if (m_pModel->m_ExchangedNodePairs.insert(key).second && m_pModel->m_pOutputVariables)
        ++m_pModel->m_pOutputVariables->NumUniqueNeighbourChange;

    Node* n1 = m_pModel->FindNode(node1);
    Node* n2 = m_pModel->FindNode(node2);
    n1->m_ConstraintNumber = plan.tag1;
    n2->m_ConstraintNumber = plan.tag2;
    // Decided before the edge lists change: the merge keeps the end that is a junction.
    const bool keep2 = n2->HasThreeEdges();
    const bool keep1 = n1->HasThreeEdges();

    // The edge turns a quarter turn about its midpoint: node 1 towards B, node 2 towards A.
    if (!plan.collapse && m_pModel->m_Dimension == 1) {
        const Vector2 p1 = n1->GetXY(), p2 = n2->GetXY();
        const Vector2 mid = (p1 + p2) * 0.5;
        const Vector2 d = p2 - p1;
        const double length = std::sqrt(d.x * d.x + d.y * d.y);
        Vector2 u = length > 1e-8 ? Vector2(d.y / length, -d.x / length) : Vector2(0.0, 0.0);
        // A folded edge runs the wrong way between its cells: turned by its own direction it
        // would come out folded again, and an edge exchanged each pass would stay so for
        // good. It turns towards B as the cells around it lie.
        if (u.Dot(TowardsB(*m_pModel, node1, node2, plan.AC, plan.AD, plan.CB, plan.DB, mid)) < 0.0) u = -u;
        const double h = 0.5 * plan.newLength;
        n1->SetXY(mid.x + h * u.x, mid.y + h * u.y);
        n2->SetXY(mid.x - h * u.x, mid.y - h * u.y);
    } else if (!plan.collapse && m_pModel->m_Dimension == 5) {
        // On a surface the edge turns about its midpoint within the sheet: the new direction
        // is across the old one and across the sheet's normal there, the sum of its cells'
        // normals (refreshed here). The sum of their centroids, which points the same way only
        // for a sheet around the origin, serves when the normals give no direction.
        // Each normal is taken as the cell walks its edges: the node list, and so the normal, of
        // a cell whose list runs against its walk faces the other way.
        Vector3 normalSum;
        for (int id : {A, B})
            if (auto* surface = dynamic_cast<Cell2DXYZ*>(Cell(id)))
                normalSum += surface->ComputeNormal() * surface->GetListSense(surface->FindEdgeIndex(edgeId));
        const Vector3 p1 = n1->GetXYZ(), p2 = n2->GetXYZ();
        const Vector3 mid = (p1 + p2) * 0.5;
        const Vector3 d = p2 - p1;
        Vector3 u = dynamic_cast<const CSEdge2DXYZ*>(e) ? d.Cross(normalSum) : Vector3();
        if (u.Normalize() == 0.0) {
            u = d.Cross(e->GetCellCentroidSum());
            u.Normalize();
        }
        const double h = 0.5 * plan.newLength;
        n1->SetXYZ(mid.x + h * u.x, mid.y + h * u.y, mid.z + h * u.z);
        n2->SetXYZ(mid.x - h * u.x, mid.y - h * u.y, mid.z - h * u.z);
    }

    // Edge lists: A and B give the edge up, C and D take it.
    Cell(A)->RemoveEdge(edgeId);
    if (Cell2D* cellB = Cell(B)) cellB->RemoveEdge(edgeId);
    if (!plan.collapse && (!periodicPair || (IsReal(C) && IsReal(D)))) {
        // Between AC and CB in C, between AD and DB in D, whichever way their lists run.
        if (Cell2D* cellC = Cell(C); cellC && !InsertEdgeBetween(*cellC, plan.AC, plan.CB, edgeId))
            cellC->InsertEdgeBefore(plan.AC, edgeId);
        if (Cell2D* cellD = Cell(D); cellD && !InsertEdgeBetween(*cellD, plan.AD, plan.DB, edgeId))
            cellD->InsertEdgeAfter(plan.AD, edgeId);
    }

    // A keeps AC and AD, which now meet at node 2; B's CB and DB meet at node 1.
    Edge2D(plan.AC)->ReplaceNode(node1, node2);
    if (!plan.collapse && plan.DB != kNoCell) Edge2D(plan.DB)->ReplaceNode(node2, node1);
    for (int id : plan.moveToNode1) Edge2D(id)->ReplaceNode(node2, node1);
    if (plan.collapse && plan.CB != kNoCell && plan.CB != edgeId) Edge2D(plan.CB)->ReplaceNode(node1, node2);

    // Kept for the topology pass, which does not hand the edge straight back to these cells.
    e->m_CellsBeforeExchange[0] = e->m_Cell1;
    e->m_CellsBeforeExchange[1] = e->m_Cell2;
    e->m_LengthAfterExchange = plan.newLength;
    e->m_GrownSinceExchange = false;
    e->m_HeldSinceStep = -1;
    e->m_FlippedBack = false;

    // C lies on the left of node 1 -> node 2 now and walks it forwards.
    if (IsReal(C)) {
        e->m_Cell1 = C;
        e->m_Cell2 = D;
    } else {
        e->m_Cell1 = D;
        e->m_Cell2 = C;
        std::swap(e->m_Node1, e->m_Node2);
    }
    e->m_Orientation = 0;
    e->m_Age = 0.0;

    if (e->m_Lamellipod) {
        e->m_Lamellipod = false;
        if (Cell2D* source = Cell(static_cast<int>(e->m_LamellipodSourceCell))) {
            source->m_LamellipodSource -= 1;
            if (source->m_LamellipodSource <= 0) source->m_SpecialActionValue = -1.0;
        }
    }

    int result = 0;
    int removedNode = kNotFound;
    if (plan.collapse) {
        if (m_Verbose)
            MessageLog::Instance()->Write(
                korvo::Format("MERGING OF NODES occurred during neighbour change in Edge2D %d\n", edgeId));
        result = 2;
        Vector3 kept = keep2 ? n2->GetXYZ() : keep1 ? n1->GetXYZ() : (n1->GetXYZ() + n2->GetXYZ()) * 0.5;
        m_pModel->DeleteNodeAndBuddyLinks(node1);
        removedNode = node1;
        n2->SetXYZ(kept.x, kept.y, kept.z);
        e->DeleteAssociatedTruss();   // it would end at the deleted node
        m_pModel->DeleteEdgeAndBuddyLinks(edgeId);
        e = nullptr;
    } else if (plan.acrossSide) {
        // A and B part here; the edge now joins the cells across the side, between the images
        // of its ends, which follow the turned ends one period away.
        Node* i1 = m_pModel->FindNode(plan.image1);
        Node* i2 = m_pModel->FindNode(plan.image2);
        i1->SetXY(n1->m_Current[0] - plan.offset1.x, n1->m_Current[1] - plan.offset1.y);
        i2->SetXY(n2->m_Current[0] - plan.offset2.x, n2->m_Current[1] - plan.offset2.y);
        Edge2D(plan.imageAC)->ReplaceNode(plan.image1, plan.image2);
        Edge2D(plan.imageDB)->ReplaceNode(plan.image2, plan.image1);
        e->m_Node1 = static_cast<unsigned>(plan.image1);
        e->m_Node2 = static_cast<unsigned>(plan.image2);
        e->m_Cell1 = plan.imageC;
        e->m_Cell2 = plan.imageD;
        if (!InsertEdgeBetween(*Cell(plan.imageC), plan.imageAC, plan.imageCB, edgeId))
            Cell(plan.imageC)->InsertEdgeBefore(plan.imageAC, edgeId);
        if (!InsertEdgeBetween(*Cell(plan.imageD), plan.imageAD, plan.imageDB, edgeId))
            Cell(plan.imageD)->InsertEdgeAfter(plan.imageAD, edgeId);
        Cell(plan.imageC)->SetNodesFromEdges();
        Cell(plan.imageD)->SetNodesFromEdges();
    } else if (plan.pinchOff) {
        if (m_Verbose)
            MessageLog::Instance()->Write(
                korvo::Format("pinch off occurred during neighbour change in Edge %d\n", edgeId));
        m_pModel->DeleteEdgeAndBuddyLinks(edgeId);
        e = nullptr;
    }

    for (int cellId : {A, C, B, D})
        if (Cell2D* cell = Cell(cellId)) cell->SetNodesFromEdges();
    for (int id : plan.moveToNode1)
        if (const CSEdge2DA* moved = Edge2D(id))
            for (int cellId : {moved->m_Cell1, moved->m_Cell2})
                if (Cell2D* cell = Cell(cellId)) cell->SetNodesFromEdges();
    if (e && !plan.acrossSide && !plan.pinchOff && plan.recordCount == 0 && m_pModel->m_Dimension == 1)
        KeepTurnedEdgeInside(*e, plan);

    RemoveEdgeConditionsAtNodes(node2, node1, removedNode);
    if (e) e->DeleteAssociatedTruss();
    std::vector<int> moved{edgeId, plan.AC, plan.AD, plan.CB, plan.DB};
    moved.insert(moved.end(), plan.moveToNode1.begin(), plan.moveToNode1.end());
    RefreshNodeEdgeSlots(node1, moved);
    RefreshNodeEdgeSlots(node2, moved);

    for (int k = 0; k < plan.recordCount; ++k) {
        const PeriodicEndRecord& r = plan.records[k];
        if (Edge2D(edgeId))
            MakePeriodicImageEdge(edgeId, r.offset, r.node, r.buddy, r.buddyEdge);
    }
    return result;
}

void MusicalCell2D::KeepTurnedEdgeInside(CSEdge2DA& edge, const ExchangePlan& plan)
{
    std::vector<const Cell2D*> cells;
    for (int id : {plan.A, plan.B, plan.C, plan.D})
        if (const Cell2D* cell = Cell(id)) cells.push_back(cell);
    for (int id : plan.moveToNode1)
        if (const CSEdge2DA* moved = Edge2D(id))
            for (int cellId : {moved->m_Cell1, moved->m_Cell2})
                if (const Cell2D* cell = Cell(cellId); cell && std::find(cells.begin(), cells.end(), cell) == cells.end())
                    cells.push_back(cell);
    const auto anyFolded = [&]() {
        for (const Cell2D* cell : cells)
            if (OutlineFolded(*m_pModel, *cell)) return true;
        return false;
    };
    const auto foldedIds = [&]() {
        std::string ids;
        for (const Cell2D* cell : cells)
            if (OutlineFolded(*m_pModel, *cell)) ids += (ids.empty() ? "" : ", ") + std::to_string(cell->m_ID);
        return ids;
    };
    if (!anyFolded()) return;
    Node* n1 = m_pModel->FindNode(static_cast<int>(edge.m_Node1));
    Node* n2 = m_pModel->FindNode(static_cast<int>(edge.m_Node2));
    if (!n1 || !n2) return;
    const Vector2 p1 = n1->GetXY(), p2 = n2->GetXY();
    const Vector2 mid = (p1 + p2) * 0.5;
    const Vector2 d = (p2 - p1) * 0.5;   // from the midpoint to node 2
    const double h = std::sqrt(d.x * d.x + d.y * d.y);
    if (!(h > 0.0)) return;
    // The quarter turn put the edge across the old one. Where a cell round the junction is
    // narrow there (a thin wedge of a cell pointing into it), that direction can run out past
    // the wedge's sides and the cell comes out crossed over itself. The edge keeps its cells
    // and its midpoint and turns from there, a little at a time, to the nearest direction that
    // leaves all four cells whole; failing that it is tried shorter.
    const std::string before = foldedIds();
    const double pi = 3.14159265358979323846;
    for (const double scale : {1.0, 0.5, 0.25}) {
        for (int step = 1; step <= 12; ++step) {
            for (const int sign : {1, -1}) {
                const double a = sign * step * pi / 24.0;   // 7.5 degrees a step, to 90
                const double c = std::cos(a), s = std::sin(a);
                const Vector2 r((c * d.x - s * d.y) * scale, (s * d.x + c * d.y) * scale);
                n1->SetXY(mid.x - r.x, mid.y - r.y);
                n2->SetXY(mid.x + r.x, mid.y + r.y);
                if (anyFolded()) continue;
                edge.m_LengthAfterExchange = 2.0 * h * scale;
                MessageLog::Instance()->Write(korvo::Format(
                    "Edge %d turned by its exchange left cell %s crossed over itself: it is turned %g degrees "
                    "further about its midpoint%s, and the cells round it are whole\n",
                    edge.m_ID, before.c_str(), a * 180.0 / pi,
                    scale < 1.0 ? korvo::Format(" and made %g long", 2.0 * h * scale).c_str() : ""));
                return;
            }
        }
        if (scale == 1.0) {
            n1->SetXY(mid.x - d.x * 0.5, mid.y - d.y * 0.5);
            n2->SetXY(mid.x + d.x * 0.5, mid.y + d.y * 0.5);
            if (!anyFolded()) {
                edge.m_LengthAfterExchange = h;
                MessageLog::Instance()->Write(korvo::Format(
                    "Edge %d turned by its exchange left cell %s crossed over itself: it is made %g long about its "
                    "midpoint, and the cells round it are whole\n",
                    edge.m_ID, before.c_str(), h));
                return;
            }
        }
    }
    n1->SetXY(p1.x, p1.y);
    n2->SetXY(p2.x, p2.y);
    MessageLog::Instance()->Write(korvo::Format(
        "Edge %d turned by its exchange leaves cell %s crossed over itself, however it is turned about its "
        "midpoint\n",
        edge.m_ID, before.c_str()));
}

void MusicalCell2D::RefreshNodeEdgeSlots(int nodeId, const std::vector<int>& candidates)
{
    Node* node = m_pModel->FindNode(nodeId);
    if (!node) return;
    std::vector<int> ids;
    auto consider = [&](int id) {
        const CSEdge2DA* e = Edge2D(id);
        if (e && e->HasNode(nodeId) && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    };
    for (int slot : node->m_EdgeSlots) consider(slot);
    for (int id : candidates) consider(id);
    std::sort(ids.begin(), ids.end());
    std::fill(std::begin(node->m_EdgeSlots), std::end(node->m_EdgeSlots), -1);
    for (int id : ids) node->AddeasyLookupEdge(id);
}

bool MusicalCell2D::PairMeetsACorner(const ExchangePlan& first, const ExchangePlan& second) const
{
    const int ends[2][2] = {{first.node1, first.node2}, {second.node1, second.node2}};
    for (int k = 0; k < 2; ++k)
        for (int end : ends[k]) {
            const Node* n = m_pModel->FindNode(end);
            if (!n) return true;
            if (n->m_PeriodicBuddies.size() > 1) return true;
            const int* other = ends[1 - k];
            if (!n->HasPeriodicBuddy(other[0]) && !n->HasPeriodicBuddy(other[1])) return true;
        }
    return false;
}

int MusicalCell2D::ExchangeNeighbours(int edgeId, double periodX, double periodY)
{
    const CSEdge2DA* e = Edge2D(edgeId);
    int result = kRefused;
    // Without a periodic side only the edge's two nodes change their edges, and the exchange
    // refreshes them itself; a full rebuild of the look-up per exchange would make a pass over
    // a large tissue quadratic.
    bool periodic = false;
    if (e) {
        const Node* n1 = m_pModel->FindNode(static_cast<int>(e->m_Node1));
        const Node* n2 = m_pModel->FindNode(static_cast<int>(e->m_Node2));
        periodic = e->m_Periodic >= 0 || (n1 && n1->IsPeriodic()) || (n2 && n2->IsPeriodic());
    }
    if (!e || e->m_Periodic < 0) {
        result = ChangeNeighbours(edgeId, false);
    } else {
        // Both edges of the pair are checked before either changes.
        const int buddy = e->m_Periodic;
        ExchangePlan first, second;
        if (!PlanExchange(edgeId, true, first) || !PlanExchange(buddy, true, second)) return kRefused;
        // The two images are one edge of the tiled plane. At a corner of the box (an end with
        // images on two sides, or tied to its image on the other edge only through a third
        // image) the nodes of one image can have fewer edges in the mesh than the other's, the
        // rest lying at their other images, so one image would collapse into a node where the
        // other turns: the collapsed vertex would be put at the image of an end it is not, and
        // its image on the third side dragged across the cells there.
        if (first.collapse != second.collapse && PairMeetsACorner(first, second)) {
            const std::string text = korvo::Format(
                "Neighbour exchange of edge %d refused: it would %s where its periodic image %d would %s, and the "
                "images would part\n",
                edgeId, first.collapse ? "collapse into one node" : "turn", buddy,
                second.collapse ? "collapse into one node" : "turn");
            if (!m_pSaidRefusals || m_pSaidRefusals->insert(text).second) MessageLog::Instance()->Write(text);
            return kRefused;
        }
        const CSEdge2DA* q = Edge2D(buddy);
        const int a = static_cast<int>(e->m_Node1), b = static_cast<int>(e->m_Node2);
        const int c = static_cast<int>(q->m_Node1), d = static_cast<int>(q->m_Node2);
        const int ends[4] = {a, b, c, d};
        const std::vector<PairEndImages> images = NotePairEndImages(ends);
        result = ChangeNeighbours(edgeId, true);
        if (result == kRefused) return kRefused;
        ChangeNeighbours(buddy, true);
        RepairPeriodicPairAfterExchange(edgeId, a, b, buddy, c, d, periodX, periodY);
        KeepImagesOfPairEnds(images, ends, periodX, periodY);
    }
    if (result != kRefused && periodic) m_pModel->RebuildNodeEdgeLookup();
    return result;
}
