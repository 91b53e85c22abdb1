#include "engine/driver/MusicalCell2D.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/Format.h"
#include "platform/Vector2.h"

// Keeping the two images of a periodic boundary in step. A periodic side edge has its real
// cell first, 43211234 second and names its image on the opposite side in m_Periodic (the
// image names it back); its end nodes list their images as periodic buddies. New edges made
// here get orientation 0 and age 0, new objects the next free id of their map.

namespace {

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

CSEdge2DA* AsEdge2D(CMekonData& model, int id) { return dynamic_cast<CSEdge2DA*>(model.FindEdge(id)); }

Cell2D* FindCell2D(CMekonData& model, int id)
{
    if (id <= 0 || id >= CSEdge::kNoCell) return nullptr;
    return dynamic_cast<Cell2D*>(model.FindElement(id));
}

void Link(Node& a, Node& b)
{
    a.AddPeriodicBuddy(b.m_ID);
    b.AddPeriodicBuddy(a.m_ID);
}

// The node's edge slots follow a replaced end at once, so neighbourhood queries made before
// the next full rebuild of the look-up see the new edge.
void MoveSlot(CMekonData& model, int nodeId, int oldEdge, int newEdge)
{
    Node* n = model.FindNode(nodeId);
    if (!n) return;
    for (int& slot : n->m_EdgeSlots) {
        if (oldEdge >= 0 && slot == oldEdge) {
            slot = newEdge;
            return;
        }
    }
    if (newEdge >= 0) n->AddeasyLookupEdge(newEdge);
}

CSEdge2DA* NewSideEdge(CMekonData& model, int from, int to)
{
    const int id = model.GetNextEdgeID();
    if (!model.AddEdge(CSEdge2DA::kTypeCode, id, from, to)) return nullptr;
    auto* e = AsEdge2D(model, id);
    e->m_Age = 0.0;
    e->m_Orientation = 0;
    return e;
}

// Whether two images lie diagonally across the box: more than half a period apart along
// each axis.
bool LieAcrossACorner(const Node& a, const Node& b, double periodX, double periodY)
{
    return periodX > 0.0 && periodY > 0.0 && std::fabs(b.m_Current[0] - a.m_Current[0]) > periodX / 2.0 &&
           std::fabs(b.m_Current[1] - a.m_Current[1]) > periodY / 2.0;
}

}  // namespace

void MusicalCell2D::AdjustPeriodicPair(int a, int b, double periodX, double periodY)
{
    Node* na = m_pModel->FindNode(a);
    Node* nb = m_pModel->FindNode(b);
    if (!na || !nb || a == b) {
        Log(korvo::Format("Periodic nodes %d and %d were not adjusted: %s\n", a, b,
                          a == b ? "a node cannot be its own image" : "a node is not in the model"));
        return;
    }
    // Images across a corner of the box (a corner vertex whose image lies diagonally across)
    // are a period apart along both axes: levelled across one axis, as a pair across a side,
    // one of them would be dragged half the box sideways, and the cells at it crossed.
    if (LieAcrossACorner(*na, *nb, periodX, periodY)) {
        double t = 0.0;
        for (int axis = 0; axis < 2; ++axis) {
            const double period = axis == 0 ? periodX : periodY;
            double& pa = na->m_Current[axis];
            double& pb = nb->m_Current[axis];
            const double mid = (pa + pb) / 2.0;
            const double half = (pb < pa ? -period : period) / 2.0;
            t = std::max(t, std::fabs(mid + half - pb));
            pa = mid - half;
            pb = mid + half;
        }
        if (t > 0.5) Log("adjusting periodic node locs\n");
        return;
    }
    // Axis 0: the pair lies along x; the distance along that axis becomes the period and the
    // other coordinate their mean. Any other axis: the same with x and y exchanged.
    const int along = na->GetAxisToNode(b) == 0 ? 0 : 1;
    const int across = 1 - along;
    const double period = along == 0 ? periodX : periodY;
    const double mean = (na->m_Current[across] + nb->m_Current[across]) / 2.0;
    na->m_Current[across] = mean;
    nb->m_Current[across] = mean;
    double& pa = na->m_Current[along];
    double& pb = nb->m_Current[along];
    double t = 0.0;
    if (pb < pa) {
        t = (period - (pa - pb)) / 2.0;
        pa += t;
        pb -= t;
    } else {
        t = (period - (pb - pa)) / 2.0;
        pa -= t;
        pb += t;
    }
    if (t > 0.5) Log("adjusting periodic node locs\n");
}

void MusicalCell2D::PlaceAtImageOf(int kept, int image, double periodX, double periodY)
{
    Node* nk = m_pModel->FindNode(kept);
    Node* ni = m_pModel->FindNode(image);
    if (!nk || !ni || kept == image) {
        AdjustPeriodicPair(kept, image, periodX, periodY);
        return;
    }
    // An image across a corner lies one period away along both axes, on the sides it lies on now.
    if (LieAcrossACorner(*nk, *ni, periodX, periodY)) {
        const Vector2 was = ni->GetXY();
        const double x = nk->m_Current[0] + (was.x < nk->m_Current[0] ? -periodX : periodX);
        const double y = nk->m_Current[1] + (was.y < nk->m_Current[1] ? -periodY : periodY);
        ni->SetXY(x, y);
        if (std::hypot(x - was.x, y - was.y) > 0.5) Log("adjusting periodic node locs\n");
        return;
    }
    // The image lies one period away along the pair's axis, on the side it lies on now, and
    // level with the kept node across it.
    const int along = nk->GetAxisToNode(image) == 0 ? 0 : 1;
    const int across = 1 - along;
    const double period = along == 0 ? periodX : periodY;
    ni->m_Current[across] = nk->m_Current[across];
    const double was = ni->m_Current[along];
    ni->m_Current[along] = nk->m_Current[along] + (was < nk->m_Current[along] ? -period : period);
    if (std::fabs(ni->m_Current[along] - was) > 0.5) Log("adjusting periodic node locs\n");
}

void MusicalCell2D::SplitPeriodicBuddyEdge(int buddyEdge, int newNode, int half1, int half2)
{
    CMekonData& model = *m_pModel;
    CSEdge2DA* E = AsEdge2D(model, buddyEdge);
    CSEdge2DA* Q1 = AsEdge2D(model, half1);
    CSEdge2DA* Q2 = AsEdge2D(model, half2);
    Node* N = model.FindNode(newNode);
    Cell2D* owner = E ? FindCell2D(model, E->m_Cell1) : nullptr;
    if (!E || !Q1 || !Q2 || !N || !owner || !owner->HasEdge(buddyEdge) || !Q1->HasNode(newNode) ||
        !Q2->HasNode(newNode)) {
        Log(korvo::Format("The periodic image of edge %d was not split: the edge, its halves %d and %d, node %d "
                          "or the real cell of the image are missing\n",
                          buddyEdge, half1, half2, newNode));
        return;
    }
    const Node* far1 = model.FindNode(Q1->GetOtherNode(newNode));
    const Node* far2 = model.FindNode(Q2->GetOtherNode(newNode));
    if (!far1 || !far2) {
        Log(korvo::Format("The periodic image of edge %d was not split: an end of its halves is missing\n", buddyEdge));
        return;
    }
    // The image of the new node lies on the buddy as the new node lies on the split edge.
    const Vector2 M = (far1->GetXY() + far2->GetXY()) * 0.5;
    const Vector2 image = N->GetXY() + (E->GetMidPoint(false) - M);
    const int n2 = model.AddNode(image.x, image.y);
    Node* N2 = model.FindNode(n2);
    N = model.FindNode(newNode);
    Link(*N, *N2);

    const int splitEnd = static_cast<int>(E->m_Orientation == 0 ? E->m_Node2 : E->m_Node1);
    CSEdge2DA* U = NewSideEdge(model, n2, splitEnd);
    U->m_Cell1 = E->m_Cell1;
    U->m_Cell2 = E->m_Cell2;
    U->m_Periodic = half2;
    Q2->m_Periodic = U->m_ID;
    E->ReplaceNode(splitEnd, n2);
    MoveSlot(model, splitEnd, E->m_ID, U->m_ID);
    MoveSlot(model, n2, -1, E->m_ID);
    MoveSlot(model, n2, -1, U->m_ID);
    // Beside E's list neighbour at the split end, whichever way the list runs.
    owner->InsertEdgeBesideNode(E->m_ID, splitEnd, U->m_ID, false);
    owner->SetNodesFromEdges();

    for (CSEdge2DA* half : {Q1, Q2}) {
        if (half->IsPeriodicImageOfEdge(E->m_ID)) {
            half->m_Periodic = E->m_ID;
            E->m_Periodic = half->m_ID;
        } else if (half->IsPeriodicImageOfEdge(U->m_ID)) {
            half->m_Periodic = U->m_ID;
            U->m_Periodic = half->m_ID;
        } else {
            Log("ERROR: Periodic Buddies Flipping\n");
        }
    }
}

void MusicalCell2D::MakePeriodicImageEdge(int edge, const Vector2& offset, int node, int buddyNode, int nextImage)
{
    CMekonData& model = *m_pModel;
    CSEdge2DA* E = AsEdge2D(model, edge);
    CSEdge2DA* F = AsEdge2D(model, nextImage);
    Node* M = model.FindNode(buddyNode);
    Node* N = model.FindNode(node);
    Cell2D* owner = F ? FindCell2D(model, F->m_Cell1) : nullptr;
    const int c = E ? E->GetOtherNode(node) : Cell2D::kNone;
    // The image edge goes in ahead of F in F's cell, so F must start at the buddy node there.
    if (!E || !F || !M || !N || !owner || !owner->HasEdge(nextImage) ||
        F->GetStartNodeForCell(F->m_Cell1) != buddyNode || !model.FindNode(c)) {
        Log(korvo::Format("No periodic image of edge %d was made: the edge, node %d, its image %d, the image edge "
                          "%d or that edge's real cell are missing, or the image edge does not start at the image node\n",
                          edge, node, buddyNode, nextImage));
        return;
    }
    // M is the image of N, which the exchange moved. M at a corner of the box has its own image
    // across the other side (N's image there too, when N lists it not): it is the same vertex
    // and moves the same way, or it would be left a part of a period off, its side edges
    // dragged across the cells there.
    const Vector2 moved = Vector2(N->m_Current[0] - offset.x, N->m_Current[1] - offset.y) - M->GetXY();
    for (int further : M->m_PeriodicBuddies) {
        Node* other = model.FindNode(further);
        if (!other || further == node || further == buddyNode || N->HasPeriodicBuddy(further)) continue;
        other->SetXY(other->m_Current[0] + moved.x, other->m_Current[1] + moved.y);
    }
    M->SetXY(N->m_Current[0] - offset.x, N->m_Current[1] - offset.y);
    const Node& C = *model.FindNode(c);
    const int c2 = model.AddNode(C.m_Current[0] - offset.x, C.m_Current[1] - offset.y);
    Link(*model.FindNode(c), *model.FindNode(c2));

    CSEdge2DA* H = NewSideEdge(model, buddyNode, c2);
    H->m_Cell1 = F->m_Cell1;
    H->m_Cell2 = CSEdge2DA::kPeriodicSide;
    H->m_Periodic = E->m_ID;
    E->m_Periodic = H->m_ID;
    F->ReplaceNode(buddyNode, c2);
    MoveSlot(model, buddyNode, F->m_ID, H->m_ID);
    MoveSlot(model, c2, -1, H->m_ID);
    MoveSlot(model, c2, -1, F->m_ID);
    // Beside F's list neighbour at the image node, whichever way the list runs.
    owner->InsertEdgeBesideNode(F->m_ID, buddyNode, H->m_ID, true);
    owner->SetNodesFromEdges();
}

void MusicalCell2D::RepairPeriodicPairAfterExchange(int edge, int a, int b, int buddy, int c, int d, double periodX,
                                                    double periodY)
{
    CMekonData& model = *m_pModel;
    CSEdge2DA* E = AsEdge2D(model, edge);
    CSEdge2DA* Q = AsEdge2D(model, buddy);
    auto exists = [&](int id) { return model.FindNode(id) != nullptr; };
    const int survivorE = exists(a) ? a : b;
    const int survivorQ = exists(c) ? c : d;

    if (!E && !Q) {
        if (m_Verbose) Log("Double Merge\n");
        Node* p = model.FindNode(survivorE);
        Node* q = model.FindNode(survivorQ);
        if (!p || !q) return;
        Link(*p, *q);
        AdjustPeriodicPair(survivorE, survivorQ, periodX, periodY);
        return;
    }
    // One edge collapsed and the other was exchanged. The exchanged edge's end was put where
    // its new length, the control's, keeps it clear of the next exchange; the collapsed edge's
    // node only took the middle of the edge it was. So that node alone goes to the image of
    // the end, one period away: moving both half-way would shorten the new edge below the
    // length that exchanges it, and the next test of the same pass would exchange it back.
    if (!E) {
        const Node* p = model.FindNode(survivorE);
        if (!p) return;
        const int partner = p->HasPeriodicBuddy(static_cast<int>(Q->m_Node1)) ? static_cast<int>(Q->m_Node1)
                                                                               : static_cast<int>(Q->m_Node2);
        PlaceAtImageOf(partner, survivorE, periodX, periodY);
        return;
    }
    if (!Q) {
        const Node* q = model.FindNode(survivorQ);
        if (!q) return;
        const int partner = q->HasPeriodicBuddy(static_cast<int>(E->m_Node1)) ? static_cast<int>(E->m_Node1)
                                                                               : static_cast<int>(E->m_Node2);
        PlaceAtImageOf(partner, survivorQ, periodX, periodY);
        return;
    }

    // Both edges survived and now cross the side: a and c end on the two sides one period
    // apart, b and d one control length inside the box on either side.
    Node* na = model.FindNode(a);
    Node* nb = model.FindNode(b);
    Node* nc = model.FindNode(c);
    Node* nd = model.FindNode(d);
    if (!na || !nb || !nc || !nd) return;
    na->RemovePeriodicBuddy(d);
    nd->RemovePeriodicBuddy(a);
    nb->RemovePeriodicBuddy(c);
    nc->RemovePeriodicBuddy(b);
    Link(*na, *nc);
    AdjustPeriodicPair(a, c, periodX, periodY);
    const double L = NewEdgeLength(*E);
    AdjustPeriodicPair(b, d, periodX - 2.0 * L, periodY - 2.0 * L);
    E->m_Periodic = -1;
    Q->m_Periodic = -1;
}

std::vector<MusicalCell2D::PairEndImages> MusicalCell2D::NotePairEndImages(const int (&ends)[4]) const
{
    std::vector<PairEndImages> noted;
    for (int id : ends) {
        const Node* n = m_pModel->FindNode(id);
        if (!n) continue;
        PairEndImages end;
        end.node = id;
        end.position = n->GetXY();
        for (int buddy : n->m_PeriodicBuddies)
            if (std::find(std::begin(ends), std::end(ends), buddy) == std::end(ends)) end.images.push_back(buddy);
        if (!end.images.empty()) noted.push_back(std::move(end));
    }
    return noted;
}

void MusicalCell2D::KeepImagesOfPairEnds(const std::vector<PairEndImages>& before, const int (&ends)[4],
                                         double periodX, double periodY)
{
    // A corner node has an image on each of two sides. When an edge of the pair collapses at
    // the corner, its deleted end leaves the image on the other side tied to nothing: that
    // image and the side edges at it would no longer follow the tissue. The end kept now is
    // the corner, so the image is tied to it, one whole period away as before. A corner end
    // that the exchange moved (turned with its edge, or put at its partner's image) takes its
    // image on the other side along the same way: that image is no end of the pair, and
    // nothing else moves it.
    CMekonData& model = *m_pModel;
    auto whole = [](double d, double period) { return period > 0.0 ? std::round(d / period) * period : 0.0; };
    for (const PairEndImages& end : before) {
        const auto at = std::find(std::begin(ends), std::end(ends), end.node) - std::begin(ends);
        const int keptId = model.FindNode(end.node) ? end.node : ends[at ^ 1];
        Node* kept = model.FindNode(keptId);
        if (!kept) {
            Log(korvo::Format("The images of node %d were left without it: neither end of its edge is left\n",
                              end.node));
            continue;
        }
        // Each image of the end is put one whole period from it; an image's own images on
        // further sides that are not among them move with it, once.
        std::vector<int> moved(end.images.begin(), end.images.end());
        for (int imageId : end.images) {
            Node* image = model.FindNode(imageId);
            if (!image || imageId == keptId) continue;
            const Vector2 was = image->GetXY();
            const Vector2 period(whole(end.position.x - was.x, periodX), whole(end.position.y - was.y, periodY));
            const Vector2 now = kept->GetXY() - period;
            if (!kept->IsPeriodicImageOf(imageId)) Link(*kept, *image);
            image->SetXY(now.x, now.y);
            for (int further : image->m_PeriodicBuddies) {
                Node* other = model.FindNode(further);
                if (!other || further == keptId ||
                    std::find(std::begin(ends), std::end(ends), further) != std::end(ends) ||
                    std::find(moved.begin(), moved.end(), further) != moved.end())
                    continue;
                moved.push_back(further);
                other->SetXY(other->m_Current[0] + now.x - was.x, other->m_Current[1] + now.y - was.y);
            }
        }
    }
}
