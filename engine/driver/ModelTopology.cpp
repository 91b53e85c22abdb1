#include "engine/driver/Model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/boundary/BCNode.h"
#include "engine/boundary/Protrusion.h"
#include "engine/driver/CMusicalCells3D.h"
#include "engine/driver/MusicalCell2D.h"
#include "engine/elements/Cell.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/Element.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/MeanEdgeLengthHold.h"
#include "engine/model/MessageLog.h"
#include "engine/model/ModelLoadNotes.h"
#include "engine/model/Node.h"
#include "platform/ExactCast.h"
#include "platform/Format.h"
#include "platform/geometry/SegmentCrossing.h"
#include "engine/model/EdgeFaceRegistry.h"
#include "engine/model/CSEdge2DXYZ.h"

// The topology changes of a solve pass: ages, the elements' own checks, the edge scan that
// exchanges short edges (two- and three-dimensional) and splits long ones, the cell behaviours
// and, in a foam, the boundary faces' exchanges. The cell rules this build lacks are refused
// before the first step (MissingRules), so they never reach this pass. The cell rules
// themselves are in ModelCellRules.cpp.

namespace {

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

// Exchanges of one edge in a run past which the run says that junction keeps flipping.
constexpr int kExchangesSaid = 5;

// An exchange that takes back what the exchange of the same place made this many steps before
// or fewer hands it back: said once per place.
constexpr int kHandedBackSteps = 10;

// "cell 12", or "the Medium" for the no-cell ids.
std::string FoamCellName(int id)
{
    return id >= 0 && id < CMusicalCells3D::kMedium ? korvo::Format("cell %d", id) : std::string("the Medium");
}

// An edge's exchange test reads the model-wide mean edge length when a cell control takes
// its lengths from it.
bool TestsReadMeanEdgeLength(const CMekonData& model)
{
    for (const auto& [name, control] : model.m_ElementControls)
        if (const auto* cell = dynamic_cast<const ECCell*>(control.get()); cell && cell->m_GlobalAvg) return true;
    return false;
}

bool IsPeriodicEdge(const CMekonData& model, const CSEdge2DA& e)
{
    if (e.m_Periodic >= 0) return true;
    const Node* a = model.FindNode(static_cast<int>(e.m_Node1));
    const Node* b = model.FindNode(static_cast<int>(e.m_Node2));
    return (a && a->IsPeriodic()) || (b && b->IsPeriodic());
}

// The end of the edge that a node condition holds in place; 0 when neither is. `holder` says
// what holds it.
int HeldEnd(const CMekonData& model, const CSEdge2DA& edge, std::string& holder)
{
    std::vector<BoundaryCondition*> conditions;
    model.GetNodeConditions(conditions);
    for (const BoundaryCondition* bc : conditions)
        if (const auto* held = dynamic_cast<const BCNode*>(bc); held && held->HoldsInPlace() && edge.HasNode(held->m_NodeID)) {
            holder = held->IsDivisionHold() ? std::string("which a division holds on the fastened side")
                                            : "which condition \"" + held->m_Name + "\" holds in place";
            return held->m_NodeID;
        }
    return 0;
}

// The two cells of an edge, smaller id first.
std::pair<int, int> CellPair(const CSEdge2DA& edge) { return std::minmax(edge.m_Cell1, edge.m_Cell2); }

// The edge's exchanges of the run are forgotten when its ends join into one node (the edge is
// mostly gone with them).
void ForgetExchangesInRun(CMekonData& model, int id)
{
    if (auto* edge = dynamic_cast<CSEdge2DA*>(model.FindEdge(id))) {
        edge->m_PairsInRun.clear();
        edge->m_ExchangesInRun = 0;
        edge->m_FlipBacksInRun = 0;
    }
}

// "cells 12 and 40", or "cell 12 and the outside".
std::string PairName(const std::pair<int, int>& pair)
{
    if (pair.second >= CSEdge::kNoCell) return korvo::Format("cell %d and the outside", pair.first);
    return korvo::Format("cells %d and %d", pair.first, pair.second);
}

// The smallest edge id whose exchange test can read something an exchange among these cells
// changed: every edge of the cells and of the cells across their edges (an edge's test reads
// its own cells, the cells across its neighbouring edges, their edge lists and the edges at
// its end nodes, all of which lie there). kNotFound when no such cell exists any more.
int LowestAffectedEdge(const CMekonData& model, const int cells[4])
{
    int lowest = CMekonData::kNotFound;
    auto cellAt = [&](int id) -> const Cell2D* {
        if (id <= 0 || id >= CSEdge::kNoCell) return nullptr;
        return korvo::DownCast<const Cell2D>(model.FindElement(id));
    };
    for (int k = 0; k < 4; ++k) {
        const Cell2D* cell = cellAt(cells[k]);
        if (!cell) continue;
        for (int e : cell->m_Edges) {
            lowest = std::min(lowest, e);
            const auto* edge = korvo::DownCast<const CSEdge2DA>(model.FindEdge(e));
            if (!edge) continue;
            if (const Cell2D* across = cellAt(edge->GetOtherCell(cell->m_ID)))
                for (int f : across->m_Edges) lowest = std::min(lowest, f);
        }
    }
    return lowest;
}


// The edges whose exchange test has been made in this pass, for going back after an exchange
// when the tests take their lengths from the model's mean edge length. Such a test compares
// the edge's length L with mean * f (f: the GlobalAvg factor of the edge's control); with all
// else unchanged it can answer otherwise under another mean only when L / f lies between the
// two means. Every mean the tests of this pass have read lies in [m_Low, m_High], so an edge
// tested earlier needs testing again only when its L / f lies in that range widened to the
// new mean (and by a margin for rounding). Edges of controls without the mean are not kept.
class MeanSensitiveTests {
public:
    // After each test of an edge, with the mean it read.
    void Tested(const CSEdge2DA& edge, double mean)
    {
        Forget(edge.m_ID);
        m_Low = std::min(m_Low, mean);
        m_High = std::max(m_High, mean);
        const ECCell* control = edge.GetControl();
        if (!control || !control->m_GlobalAvg) return;
        const double f = control->m_GlobalAvgValues[0];
        if (!(f > 0.0) || !std::isfinite(f)) return;
        m_Entry[edge.m_ID] = m_ByScale.emplace(edge.GetLength() / f, edge.m_ID);
    }

    // The smallest id below `below` of a kept edge whose test may answer otherwise under
    // `mean`; `below` when there is none.
    int FirstThatMayChange(const CMekonData& model, double mean, int below)
    {
        m_Low = std::min(m_Low, mean);
        m_High = std::max(m_High, mean);
        constexpr double kMargin = 1e-9;
        const double low = m_Low - kMargin * std::fabs(m_Low), high = m_High + kMargin * std::fabs(m_High);
        int first = below;
        for (auto it = m_ByScale.lower_bound(low); it != m_ByScale.end() && it->first <= high;) {
            const int id = it->second;
            if (!model.FindEdge(id)) {   // deleted by an exchange since its test
                m_Entry.erase(id);
                it = m_ByScale.erase(it);
                continue;
            }
            first = std::min(first, id);
            ++it;
        }
        return first;
    }

private:
    void Forget(int id)
    {
        if (auto e = m_Entry.find(id); e != m_Entry.end()) {
            m_ByScale.erase(e->second);
            m_Entry.erase(e);
        }
    }

    std::multimap<double, int> m_ByScale;   // L / f at the edge's last test -> edge id
    std::unordered_map<int, std::multimap<double, int>::iterator> m_Entry;
    double m_Low = std::numeric_limits<double>::infinity();
    double m_High = -std::numeric_limits<double>::infinity();
};

// Whether the exchange of `edge`, with the cells C and D at its ends, would hand it straight
// back to the two cells its last exchange took it from: it is short (or folded) again before
// it ever grew longer than the length that exchange gave it. Both ways round the junction the
// edge then shrinks, so the four cells meet at one point; exchanged, it would flip back and
// forth at every step for as long as that lasts.
bool HandsBack(const CSEdge2DA& edge, int C, int D)
{
    if (edge.m_GrownSinceExchange) return false;
    const int a = edge.m_CellsBeforeExchange[0], b = edge.m_CellsBeforeExchange[1];
    return (a == C && b == D) || (a == D && b == C);
}

// Keeps such an edge between its cells, its ends set the length its exchange gave it apart
// about its midpoint, along its own direction (a folded edge first gets back the length and
// direction it had before the pass, about the midpoint where the pass put it). False when the
// edge has no direction to keep.
bool HoldAtJunction(CMekonData& model, CSEdge2DA& edge, bool folded)
{
    Node* n1 = model.FindNode(static_cast<int>(edge.m_Node1));
    Node* n2 = model.FindNode(static_cast<int>(edge.m_Node2));
    if (!n1 || !n2) return false;
    if (folded) edge.UndoStepFold();
    const Vector3 p1 = n1->GetXYZ(), p2 = n2->GetXYZ();
    Vector3 d = p2 - p1;
    const double length = d.Normalize();
    if (!(length > 1e-8)) return false;
    const double target = edge.m_LengthAfterExchange;
    if (length < target) {
        const Vector3 mid = (p1 + p2) * 0.5;
        const double h = 0.5 * target;
        n1->SetXYZ(mid.x - h * d.x, mid.y - h * d.y, mid.z - h * d.z);
        n2->SetXYZ(mid.x + h * d.x, mid.y + h * d.y, mid.z + h * d.z);
    }
    return true;
}

Vector3 EndPosition(const CMekonData& model, unsigned node)
{
    const Node* n = model.FindNode(static_cast<int>(node));
    return n ? n->GetXYZ() : Vector3();
}

// Puts the edge's two ends back at `ends` (first, second).
void PutEnds(CMekonData& model, const CSEdge2DA& edge, const Vector3 ends[2])
{
    const unsigned ids[2] = {edge.m_Node1, edge.m_Node2};
    for (int k = 0; k < 2; ++k)
        if (Node* n = model.FindNode(static_cast<int>(ids[k]))) n->SetXYZ(ends[k].x, ends[k].y, ends[k].z);
}

// The cells among these four (flat cells of a plane model; no-cell ids are passed over) whose
// outline crosses itself, as "71" or "71, 63"; "" when all are whole.
std::string CrossedCells(const CMekonData& model, const int cells[4])
{
    if (model.m_Dimension != 1) return "";
    std::string ids;
    std::set<int> seen;
    for (int k = 0; k < 4; ++k) {
        const int id = cells[k];
        if (id <= 0 || id >= CSEdge::kNoCell || !seen.insert(id).second) continue;
        const auto* cell = dynamic_cast<const Cell2D*>(model.FindElement(id));
        if (!cell || !IsOfType<Cell2D>(cell)) continue;
        std::vector<Vector2> corners;
        for (int node : cell->m_NodeIDs)
            if (const Node* n = model.FindNode(node)) corners.push_back(n->GetXY());
        if (korvo::PolygonCrossesItself(corners)) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
    }
    return ids;
}

enum class DetachExchange { kKept, kNodesMoved, kRefused, kExchanged };

// The exchange of a short edge in a detaching strip ("VarnDetach"). The edges that hold the
// strip's sides to its top and bottom stay as they are (each mode has its tests); in Squish
// mode such an edge instead has its ends set level with the plate's node. Any other edge is
// exchanged with the strip's edge trusses taken off first and made again afterwards, for the
// exchange moves edges' ends. These exchanges are not neighbour exchanges of the tissue: the
// output variables' exchange counter does not count them.
DetachExchange ExchangeInStrip(CMekonData& model, CSEdge2DA& edge, MusicalCell2D& topology, double periodX,
                               double periodY)
{
    const ControlParameters& c = model.m_Controls;
    const int mode = c.m_DetachMode;
    const bool side = edge.m_TrussMark == 1;
    bool keep = false;
    if (mode == 1)
        keep = side && (edge.HasMarkedNeighbourEdge() || edge.IsNeighbourhoodOpen() ||
                        edge.HasMarkedEdgeWithin(c.m_DetachCount));
    else if (mode == 0 || mode == 4)
        keep = side && edge.HasMarkedNeighbourEdge();
    else
        keep = edge.HasMarkedNeighbourEdge() || edge.HasMarkedEdgeWithin(c.m_DetachCount) || edge.TouchesBridgeTruss();
    if (keep && mode == 4) {
        // The end held by a plate (else the second end) stays; the other comes level with it,
        // and the held end moves to the middle of the top or bottom edge beside it.
        const int first = static_cast<int>(edge.m_Node1), second = static_cast<int>(edge.m_Node2);
        const bool firstHeld = model.IsFaceConditionNode(first);
        Node* v = model.FindNode(firstHeld ? first : second);
        const Node* w = model.FindNode(firstHeld ? second : first);
        if (!v || !w) return DetachExchange::kKept;
        bool moved = w->m_Current[1] != v->m_Current[1];
        model.CopyNodeY(v->m_ID, w->m_ID);
        int beside = 0;
        if (edge.FindMarkedNeighbourEdge(beside)) {
            const auto* g = korvo::DownCast<const CSEdge2DA>(model.FindEdge(beside));
            const Node* g1 = g ? model.FindNode(static_cast<int>(g->m_Node1)) : nullptr;
            const Node* g2 = g ? model.FindNode(static_cast<int>(g->m_Node2)) : nullptr;
            if (g1 && g2) {
                const double x = (g1->m_Current[0] + g2->m_Current[0]) / 2.0;
                moved = moved || v->m_Current[0] != x;
                v->m_Current[0] = x;
                Log(korvo::Format("Nodes moves for Edge %d \n", edge.m_ID));
            }
        }
        // A move that changes nothing would be made again and again: the scan goes on.
        return moved ? DetachExchange::kNodesMoved : DetachExchange::kKept;
    }
    if (keep) return DetachExchange::kKept;

    const int first = static_cast<int>(edge.m_Node1), second = static_cast<int>(edge.m_Node2);
    const int id = edge.m_ID;
    model.RemoveEdgeBridgeTrusses();
    const int r = topology.ExchangeNeighbours(id, periodX, periodY);
    // A node the exchange merged away leaves the plates; the trusses are made again even when
    // the exchange was refused, as they were all taken off.
    model.RemoveNodeFromFaceConditions(first);
    model.RemoveNodeFromFaceConditions(second);
    model.CreateTopTrusses();
    model.CreateBottomTrusses();
    model.CreateSideTrusses();
    model.CreateInteriorTrusses();
    return r == MusicalCell2D::kRefused ? DetachExchange::kRefused : DetachExchange::kExchanged;
}

// The protrusions whose node (both nodes of an edge site) and edge are in the model.
std::set<int> ProtrusionsOnTheirSites(const CMekonData& model)
{
    std::set<int> whole;
    for (const auto& [id, p] : model.m_Protrusions)
        if (model.FindNode(p->m_Node1) && (p->m_Kind != Protrusion::kEdge || model.FindNode(p->m_Node2)) &&
            model.FindEdge(p->m_EdgeID))
            whole.insert(id);
    return whole;
}

// Ends the protrusions of `whole` whose node or edge the topology changes of the pass took away
// (a border edge collapsed into one node, a pinch-off): each would go on naming what is gone in
// every later snapshot, its pull at a missing node lost without a word. Each is said.
void EndProtrusionsOffTheirSites(CMekonData& model, const std::set<int>& whole)
{
    std::vector<int> ended;
    for (int id : whole) {
        const auto it = model.m_Protrusions.find(id);
        if (it == model.m_Protrusions.end()) continue;
        const Protrusion& p = *it->second;
        std::string gone;
        if (!model.FindNode(p.m_Node1)) gone = korvo::Format("the node %d it pulls at", p.m_Node1);
        else if (p.m_Kind == Protrusion::kEdge && !model.FindNode(p.m_Node2))
            gone = korvo::Format("the node %d it pulls at", p.m_Node2);
        else if (!model.FindEdge(p.m_EdgeID)) gone = korvo::Format("the edge %d it stands on", p.m_EdgeID);
        if (gone.empty()) continue;
        MessageLog::Instance()->Write(korvo::Format(
            "Protrusion %d of cell %d ends in step %d: %s was taken away by a change of the tissue's topology\n", id,
            p.m_CellID, model.m_Controls.m_ActiveStep, gone.c_str()));
        ended.push_back(id);
    }
    for (int id : ended) {
        if (auto* cell = korvo::DownCast<Cell2D>(model.FindElement(model.m_Protrusions.at(id)->m_CellID)))
            cell->RemoveProtrusion(id);
        model.m_Protrusions.erase(id);
    }
}

}  // namespace

int Model::AdvanceAges()
{
    CMekonData& model = *m_pModel;
    const double dt = model.m_CurrentStep;
    for (auto& [id, element] : model.m_Elements) {
        if (auto* cell = korvo::DownCast<Cell>(element.get())) {
            if (cell->m_Pseudopod) cell->m_PseudopodAge += dt;
            for (double& age : cell->m_Ages) age += dt;
        }
        element->m_Age += dt;
    }
    for (auto& [id, edge] : model.m_Edges) {
        edge->m_Age += dt;
        if (auto* e2 = korvo::DownCast<CSEdge2DA>(edge.get()); e2 && e2->m_Lamellipod) e2->m_LamellipodAge += dt;
    }
    return 1;
}

void Model::NoteFoamExchange(const CMusicalCells3D& exchange)
{
    const CMusicalCells3D::Made& made = exchange.LastMade();
    if (made.code != 1 && made.code != 2) return;
    const int step = m_pModel->m_Controls.m_ActiveStep;
    auto cell = [](int id) { return id >= 0 && id < CMusicalCells3D::kMedium ? id : CMusicalCells3D::kMedium; };
    FoamPlaceKey place{cell(made.endCells[0]), cell(made.endCells[1]), cell(made.sideCells[0]),
                       cell(made.sideCells[1]), cell(made.sideCells[2])};
    std::sort(place.begin(), place.begin() + 2);
    std::sort(place.begin() + 2, place.end());
    // A surface edge of one cell gives way to new edges of that cell only: no triangle, no
    // place of two cells to speak of.
    if (place[0] >= CMusicalCells3D::kMedium) return;
    const std::string between = FoamCellName(place[0]) + " and " + FoamCellName(place[1]);
    const std::string sides =
        FoamCellName(place[2]) + ", " + FoamCellName(place[3]) + " and " + FoamCellName(place[4]);
    std::string edges;
    for (int id : made.edges) edges += (edges.empty() ? "" : " ") + std::to_string(id);
    if (made.code == 1 && made.joinedNode >= 0)
        Log(korvo::Format("Triangle %d made between %s, where %s shared an edge (new edges %s); its third corner is "
                          "node %d, where edges %d and %d from both ends of that edge met (they are taken away: else "
                          "two edges would join one pair of nodes)\n",
                          made.triangle, between.c_str(), sides.c_str(), edges.c_str(), made.joinedNode,
                          made.joinedEdges[0], made.joinedEdges[1]));
    else if (made.code == 1)
        Log(korvo::Format("Triangle %d made between %s, where %s shared an edge (new edges %s)\n", made.triangle,
                          between.c_str(), sides.c_str(), edges.c_str()));
    else if (!edges.empty())
        Log(korvo::Format("Triangle %d between %s taken away: %s share the new edge %s\n", made.triangle,
                          between.c_str(), sides.c_str(), edges.c_str()));
    else   // no cell at its sides to share an edge: its corners close into one node
        Log(korvo::Format("Triangle %d between %s taken away, with %s at its sides: no new edge is made, its "
                          "corners join in one node\n",
                          made.triangle, between.c_str(), sides.c_str()));
    FoamPlace& seen = m_FoamPlaces[place];
    ++seen.exchanges;
    if (!seen.backSaid && seen.lastCode != 0 && seen.lastCode != made.code && step - seen.lastStep <= kHandedBackSteps) {
        seen.backSaid = true;
        Log(korvo::Format("The exchange at step %d between %s, where %s meet, hands back the %s that the exchange "
                          "of step %d made there: it was short again within %d steps (said once for this place)\n",
                          step, between.c_str(), sides.c_str(), made.code == 2 ? "triangle" : "edge", seen.lastStep,
                          step - seen.lastStep));
    }
    seen.lastCode = made.code;
    seen.lastStep = step;
    if (seen.exchanges == kExchangesSaid)
        Log(korvo::Format("WARNING the triangle between %s, where %s meet, has been made or taken away %d times in "
                          "this run (the last at step %d): its junction keeps changing neighbours\n",
                          between.c_str(), sides.c_str(), kExchangesSaid, step));
}

int Model::ProcessTopologyChanges()
{
    CMekonData& model = *m_pModel;
    ControlParameters& c = model.m_Controls;
    AdvanceAges();
    for (auto& [id, element] : model.m_Elements) {
        const int r = element->CheckAfterStep();
        if (r == -1) return -1;
        if (r == 3) return 3;
    }

    // Those a change of this pass takes the site of are ended after the edge scan.
    const std::set<int> protrusionsOnSites = ProtrusionsOnTheirSites(model);
    double periodX = 0.0, periodY = 0.0;
    model.GetPeriodicBoxSize(periodX, periodY);
    MusicalCell2D topology(model);
    topology.m_pSaidRefusals = &m_SaidExchangeRefusals;

    // Edge scan in ascending id order. After an exchange the scan goes back to the first edge
    // whose test may have changed: the edges before it were all tested without result since
    // the last change and nothing they read has changed, so this ends exactly as going back to
    // the first edge of the map would, without testing the untouched edges again. When the
    // tests read the model-wide mean edge length, which every exchange changes, the edges
    // whose answer the new mean may change count too (MeanSensitiveTests). When the change
    // touched a periodic side, the scan does go back to the first edge.
    const bool globalTests = TestsReadMeanEdgeLength(model);
    MeanSensitiveTests meanTests;
    // Such tests read the mean summed once for the edges tested between two changes, not once
    // per edge (which made every pass quadratic in the number of edges). No hold is alive
    // while a split or an exchange runs: they read the mean of the model as it is.
    std::optional<MeanEdgeLengthHold> meanHold;
    auto holdMean = [&]() {
        if (globalTests) meanHold.emplace(model);
    };
    holdMean();
    int changes = 0;
    // What the changes of this pass were, for the message when they do not settle; edges
    // numbered above the pass's first highest id were made during the pass.
    int exchanges = 0, collapses = 0, splits = 0, foamExchanges = 0;
    const int lastEdgeBefore = model.m_Edges.empty() ? 0 : model.m_Edges.rbegin()->first;
    int splitsHere = 0;   // splits of the edge under the cursor
    // Nodes made by the splits of this pass, and how often an edge ending at one was exchanged
    // or collapsed: the halves of a split that are short enough to be exchanged again undo it,
    // and the edge it leaves is split again, without end. Past one such change per edge the
    // pass had at its start, the scan stops at once and names the cell control, where the
    // bound on all changes takes minutes to reach on a tissue of a few hundred cells.
    std::set<int> splitNodes;
    int splitsUndone = 0;
    const int undoneBound = static_cast<int>(model.m_Edges.size());
    // The edges the solve of this pass folded (with their end nodes then), noted before the
    // scan changes anything: an exchange moves nodes, so later the displacements of the pass
    // no longer tell where they were before it.
    std::map<int, std::pair<unsigned, unsigned>> foldedByPass;
    if (model.m_Dimension == 1 && !model.m_StepDisplacements.empty())
        for (const auto& [id, edge] : model.m_Edges)
            if (const auto* e = korvo::DownCast<CSEdge2DA>(edge.get()); e && IsOfType<CSEdge2DA>(e) && e->FoldedByPass())
                foldedByPass.emplace(id, std::make_pair(e->m_Node1, e->m_Node2));
    // Edges kept at a four-cell junction in this pass (HandsBack): looked at once per pass.
    std::set<int> heldThisPass;
    auto it = model.m_Edges.begin();
    auto next = [&]() {
        ++it;
        splitsHere = 0;
    };
    // The new-edge length of the last three-dimensional edge test (the boundary faces' exchange
    // after the behaviours takes the length of its own face's cell).
    double newEdgeLength = 11.0;
    auto tooManyChanges = [&](int id) {
        if (changes <= m_MaxScanRestarts) return false;
        std::string what;
        auto add = [&what](int n, const char* one, const char* many) {
            if (n == 0) return;
            what += (what.empty() ? "" : ", ") + korvo::Format("%d %s", n, n == 1 ? one : many);
        };
        add(exchanges, "neighbour exchange", "neighbour exchanges");
        add(collapses, "collapse of a short edge into one node", "collapses of short edges into one node");
        add(splits, "split of a long edge", "splits of long edges");
        add(foamExchanges, "exchange of a 3D edge", "exchanges of 3D edges");
        if (const std::size_t last = what.rfind(", "); last != std::string::npos) what.replace(last, 2, " and ");
        const std::string where = id <= lastEdgeBefore ? korvo::Format("the last at edge %d", id)
                                                       : std::string("the last at an edge made during this pass");
        std::string hint;
        if (splits > 0 && collapses + exchanges > 0)
            hint = " Edges split at the control's MaxLength and then exchanged or collapsed at its MinLength point to "
                   "a MaxLength below twice the MinLength.";
        Stop("The edge scan of this pass made " + what + " without settling (" + where + "): the run stops." + hint +
             "\n");
        return true;
    };
    while (it != model.m_Edges.end()) {
        const int id = it->first;
        if (auto* edge3D = korvo::DownCast<CSEdge3DA>(it->second.get())) {
            double length = newEdgeLength;
            const int r = edge3D->CheckNeighbourExchange(length);
            if (r == 0) {
                next();
                continue;
            }
            newEdgeLength = length;
            if (!m_FoamScaleChecked) {
                // A foam whose new edges are as long as its cells are wide loses its volumes at
                // every exchange: said where the first exchange of the run happens.
                m_FoamScaleChecked = true;
                for (const std::string& note : FoamControlScaleNotes(model)) {
                    Log(note);
                    m_FoamOutOfScale = true;
                }
            }
            if (r == 5) {
                Log(korvo::Format("Edge %d is Inverted, Backing  up TimeStep Displacements, Then changing neighbours...",
                                  id));
                edge3D->UndoStepDisplacement();
            }
            meanHold.reset();
            CMusicalCells3D exchange(model, length);
            const int result = exchange.ChangeNeighboursAtEdge(id);
            holdMean();
            if (result == CMusicalCells3D::kRefused) {
                next();   // nothing changed; the refusal is in the log
                continue;
            }
            NoteFoamExchange(exchange);
            ++changes;
            ++foamExchanges;
            m_Renumber = true;
            if (tooManyChanges(id)) return -1;
            // A foam exchange rewires the edges, faces and cells around it: the scan starts
            // again from the first edge.
            it = model.m_Edges.begin();
            splitsHere = 0;
            continue;
        }
        auto* edge = korvo::DownCast<CSEdge2DA>(it->second.get());
        if (!edge || (!IsOfType<CSEdge2DA>(edge) && !IsOfType<CSEdge2DXYZ>(edge))) {
            next();
            continue;
        }
        const bool foldedNow = foldedByPass.count(id) > 0 && edge->m_Node1 == foldedByPass[id].first &&
                               edge->m_Node2 == foldedByPass[id].second;
        if (foldedNow) foldedByPass.erase(id);   // handled once: what follows is the exchange's doing
        if (!edge->m_GrownSinceExchange && edge->GetLength() > 1.1 * edge->m_LengthAfterExchange) {
            edge->m_GrownSinceExchange = true;
            edge->m_HeldSinceStep = -1;
            edge->m_FlippedBack = false;
        }
        if (heldThisPass.count(id)) {
            next();   // kept at its junction in this pass already
            continue;
        }
        const int f = edge->CheckNeighbourChange(foldedNow);
        if (globalTests) meanTests.Tested(*edge, MeanEdgeLengthHold::MeanOf(model));
        if (f == 0) {
            next();
            continue;
        }
        if (f == CSEdge2DA::kFoldedAtDivisionHold) {
            // No exchange turns an edge at a node held in place (a held end keeps the edge from
            // every exchange, so it shrinks to nothing, and the pass then pushes its free end
            // across the held node): the free junction joins the held node, and the cells on
            // either side of the edge part there, as the exchange would have parted them (on
            // the tissue's border the cell gives the edge up, as an exchange collapses a
            // border edge into one node).
            std::string condition;
            const int kept = HeldEnd(model, *edge, condition);
            const std::pair<int, int> pair = CellPair(*edge);
            const int gone = static_cast<int>(edge->GetOtherNode(kept));
            meanHold.reset();
            const int r = kept > 0 ? topology.JoinFoldedEdgeToHeldEnd(id, kept) : MusicalCell2D::kRefused;
            holdMean();
            if (r == MusicalCell2D::kRefused) {
                next();   // nothing changed; the refusal is in the log
                continue;
            }
            Log(korvo::Format("Edge %d between %s is folded at node %d, %s: its free end %d joins node %d %s\n",
                              id, PairName(pair).c_str(), kept, condition.c_str(), gone, kept,
                              pair.second >= CSEdge::kNoCell ? "and the cell gives the edge up"
                                                             : "and the two cells no longer touch"));
            ForgetExchangesInRun(model, id);
            ++collapses;
            ++changes;
            m_Renumber = true;
            if (tooManyChanges(id)) return -1;
            it = model.m_Edges.begin();   // rare: the scan starts again from the first edge
            splitsHere = 0;
            continue;
        }
        if (f == 77) {
            // A long edge is split at its midpoint (keeping its id, so the cursor stays
            // valid) and looked at again. Each split halves it, so the test changes its
            // answer; the bound only guards a test that never does.
            meanHold.reset();
            const int endA = static_cast<int>(edge->m_Node1), endB = static_cast<int>(edge->m_Node2);
            const bool split = ++splitsHere <= 64 && model.SplitEdge(id) != CMekonData::kNotFound;
            holdMean();
            if (split)
                for (int end : {static_cast<int>(edge->m_Node1), static_cast<int>(edge->m_Node2)})
                    if (end != endA && end != endB) splitNodes.insert(end);
            if (!split) {
                if (splitsHere > 64)
                    Log(korvo::Format("Edge %d still asks to be split after 64 splits: it is left as it is\n", id));
                next();
                continue;
            }
            ++splits;
            m_Renumber = true;
            continue;
        }

        if (c.m_Detach) {
            // A detaching strip's own rules for the exchange.
            meanHold.reset();
            const DetachExchange d = ExchangeInStrip(model, *edge, topology, periodX, periodY);
            holdMean();
            if (d == DetachExchange::kKept) {
                next();
                continue;
            }
            if (d == DetachExchange::kNodesMoved) {
                // The same edge is looked at again. A held end that moves to the middle of an
                // edge it ends itself comes closer each time without ever arriving: the bound
                // ends that (the count of splits serves, as no split happens here).
                if (++splitsHere > 64) next();
                continue;
            }
            m_Renumber = true;   // its trusses were made again, whatever the exchange did
            if (d == DetachExchange::kRefused) {
                next();   // nothing changed but the trusses; the refusal is in the log
                continue;
            }
            ++changes;
            ++exchanges;
            if (tooManyChanges(id)) return -1;
            // The trusses of the whole strip were made again: the scan starts from the first edge.
            it = model.m_Edges.begin();
            splitsHere = 0;
            continue;
        }

        // Exchange of the short edge with its neighbours.
        int cells[4];
        int AC = 0, CB = 0, DB = 0, AD = 0;
        topology.GetEdgeNeighbourhood(id, cells[0], cells[1], cells[2], cells[3], AC, CB, DB, AD);
        // The edge to go on from once a hold moved the edge's ends: the first whose tests read
        // them, or that the changed mean length may change.
        const auto resumeAfterHold = [&] {
            int resume = std::min(id, LowestAffectedEdge(model, cells));
            if (globalTests && resume > 0)
                resume = meanTests.FirstThatMayChange(model, MeanEdgeLengthHold::MeanOf(model), resume);
            return resume;
        };
        const bool periodic = IsPeriodicEdge(model, *edge);
        // Junctions settle in plane tissues: on a sheet in space the two ends of an edge are not
        // joined, and its hold keeps its bound.
        const bool settles = !periodic && model.m_Dimension == 1;
        // Settles the junction of the edge, short again after it flipped back (`why`): its two
        // ends join into one node at its midpoint, where its cells meet. False (nothing changed,
        // the refusal logged) when neither end can take the other.
        const auto settle = [&](const char* why, int step) {
            const std::pair<int, int> pair = CellPair(*edge);
            const int endNodes[2] = {static_cast<int>(edge->m_Node2), static_cast<int>(edge->m_Node1)};
            const Vector3 a = EndPosition(model, edge->m_Node1), b = EndPosition(model, edge->m_Node2);
            const Vector2 mid((a.x + b.x) / 2.0, (a.y + b.y) / 2.0);
            meanHold.reset();
            int kept = 0;
            for (int k = 0; k < 2 && kept == 0; ++k)
                if (topology.JoinEdgeEnds(id, endNodes[k], &mid,
                                          korvo::Format("Edge %d, short again after it flipped back, does not settle "
                                                        "into node %d",
                                                        id, endNodes[k])) != MusicalCell2D::kRefused)
                    kept = endNodes[k];
            holdMean();
            if (kept == 0) return false;
            std::string meet;
            std::set<int> named;
            for (int k = 0; k < 4; ++k)
                if (cells[k] > 0 && cells[k] < CSEdge::kNoCell && named.insert(cells[k]).second)
                    meet += (meet.empty() ? "" : ", ") + std::to_string(cells[k]);
            const bool outside = std::any_of(cells, cells + 4, [](int cell) { return cell >= CSEdge::kNoCell; });
            if (const std::size_t last = meet.rfind(", "); last != std::string::npos && !outside)
                meet.replace(last, 2, " and ");
            Log(korvo::Format("Edge %d between %s, %s at step %d: the junction settles where cells %s%s meet, "
                              "the edge's two ends joined into node %d\n",
                              id, PairName(pair).c_str(), why, step + 1, meet.c_str(),
                              outside ? " and the outside" : "", kept));
            ForgetExchangesInRun(model, id);
            ++collapses;
            ++changes;
            m_Renumber = true;
            int resume = std::min(id, LowestAffectedEdge(model, cells));
            if (globalTests && resume > 0)
                resume = meanTests.FirstThatMayChange(model, MeanEdgeLengthHold::MeanOf(model), resume);
            it = model.m_Edges.lower_bound(resume);
            splitsHere = 0;
            return true;
        };
        // A junction that would flip straight back is kept as it is. (On a periodic side the
        // images of the ends would have to follow: such an edge is exchanged as before.) The
        // hold lets go, and the edge is handed back after all, when it has kept the junction
        // for kHoldSteps steps, or when one of its cells folds over it: a hold at the tip of a
        // cell's finger keeps the finger reaching the cell beyond its tip while the cells on
        // either side squeeze it shut.
        //
        // A junction whose edge, handed back so, is short again before it grew has shrunk both
        // ways round: the four cells meet at one point. It settles there: the edge's two ends
        // join into one node at its midpoint (as an exchange collapses an edge into one node),
        // and no edge is left to flip. Where the join is refused the edge is kept where the
        // four cells meet until it grows or a cell folds over it, not handed over once more.
        bool holdIfRefused = false;
        if (!periodic && HandsBack(*edge, cells[1], cells[3])) {
            const bool foldedEdge = f == CSEdge2DA::kFoldedExchange;
            const int step = c.m_ActiveStep;
            if (settles && edge->m_FlippedBack && !foldedEdge &&
                settle("which flipped back after its hold, is short again before it grew (both ways round the junction the "
                       "edge shrinks)",
                       step)) {
                if (tooManyChanges(id)) return -1;
                continue;
            }
            const int since = edge->m_HeldSinceStep;
            const bool expired =
                since >= 0 && step - since >= CSEdge2DA::kHoldSteps && !(settles && edge->m_FlippedBack);
            std::string release;
            if (expired) {
                // Handed back, an edge that has flipped back before would flip back again.
                if (settles && edge->m_FlipBacksInRun > 0 &&
                    settle(korvo::Format("kept where the four cells meet since step %d, which has flipped back before",
                                         since + 1)
                               .c_str(),
                           step)) {
                    if (tooManyChanges(id)) return -1;
                    continue;
                }
                release = korvo::Format("it has been kept there since step %d", since + 1);
                holdIfRefused = true;
            } else {
                const Vector3 before[2] = {EndPosition(model, edge->m_Node1), EndPosition(model, edge->m_Node2)};
                meanHold.reset();
                bool held = HoldAtJunction(model, *edge, foldedEdge);
                holdMean();
                // A hold that has kept the junction since an earlier step lets go when one of
                // the edge's two cells folds over it (the cell's edges before and after it cross)
                // as the hold leaves it.
                if (held && since >= 0 && since < step && edge->IsFolded(false)) {
                    const int two[4] = {edge->m_Cell1, edge->m_Cell2, -1, -1};
                    const std::string crossed = CrossedCells(model, two);
                    PutEnds(model, *edge, before);
                    held = false;
                    const bool one = crossed.find(',') == std::string::npos;
                    release = crossed.empty() ? std::string("one of its cells folds over it")
                                              : (one ? "cell " : "cells ") + crossed + (one ? " folds" : " fold") +
                                                    " over it";
                }
                if (held) {
                    heldThisPass.insert(id);
                    if (since < 0) edge->m_HeldSinceStep = step;
                    if (m_SaidHeldEdges.insert(id).second)
                        Log(korvo::Format("Edge %d between cells %d and %d is %s again before it grew from the length "
                                          "its exchange gave it: it is not handed back to cells %d and %d, and its "
                                          "ends are kept %g apart, where the four cells meet\n",
                                          id, edge->m_Cell1, edge->m_Cell2, foldedEdge ? "folded" : "short",
                                          edge->m_CellsBeforeExchange[0], edge->m_CellsBeforeExchange[1],
                                          edge->GetLength()));
                    // Its ends moved: the edges whose tests read them, or the mean, are looked at again.
                    it = model.m_Edges.lower_bound(resumeAfterHold());
                    splitsHere = 0;
                    continue;
                }
            }
            // Each hold that lets go is said.
            if (!release.empty())
                Log(korvo::Format("Edge %d between cells %d and %d, kept where the four cells meet, is handed back to "
                                  "cells %d and %d at step %d: %s\n",
                                  id, edge->m_Cell1, edge->m_Cell2, edge->m_CellsBeforeExchange[0],
                                  edge->m_CellsBeforeExchange[1], step + 1, release.c_str()));
        }
        // An edge that has flipped back once and would flip back again (its exchange giving it
        // to two cells it lay between before) settles its junction the same way: a rosette of
        // cells whose short edges go round and round it, or a hold let go a second time.
        if (settles && !holdIfRefused && edge->m_FlipBacksInRun > 0) {
            const auto& seen = edge->m_PairsInRun;
            const std::pair<int, int> wouldBe = std::minmax(cells[1], cells[3]);
            if (std::any_of(seen.begin(), seen.end(), [&](const auto& p) { return p.first == wouldBe; }) &&
                settle(korvo::Format("which has flipped back before, would flip back to %s", PairName(wouldBe).c_str()).c_str(),
                       c.m_ActiveStep)) {
                if (tooManyChanges(id)) return -1;
                continue;
            }
        }
        const bool halfOfASplit = splitNodes.count(static_cast<int>(edge->m_Node1)) > 0 ||
                                  splitNodes.count(static_cast<int>(edge->m_Node2)) > 0;
        const std::string controlName = edge->GetControlName();
        meanHold.reset();
        // A folded edge gets back the length and direction this pass found it with, unfolded,
        // about the midpoint where the pass put it (the cells round it moved on with the pass:
        // put back whole, its ends were left behind them), and turns from there;
        // with no new length in its control it keeps the length it had. Refused, it stays
        // as the pass left it.
        const bool folded = f == CSEdge2DA::kFoldedExchange;
        const int ends[2] = {static_cast<int>(edge->m_Node1), static_cast<int>(edge->m_Node2)};
        const int cellsBefore[2] = {edge->m_Cell1, edge->m_Cell2};
        Vector3 endsBefore[2];
        if (folded) {
            for (int k = 0; k < 2; ++k)
                if (const Node* n = model.FindNode(ends[k])) endsBefore[k] = n->GetXYZ();
            edge->UndoStepFold();
            topology.m_LengthWhenNoneGiven = edge->GetLength();
        }
        const int r = topology.ExchangeNeighbours(id, periodX, periodY);
        topology.m_LengthWhenNoneGiven = 0.0;
        holdMean();
        if (r == MusicalCell2D::kRefused) {
            if (folded)
                for (int k = 0; k < 2; ++k)
                    if (Node* n = model.FindNode(ends[k])) n->SetXYZ(endsBefore[k].x, endsBefore[k].y, endsBefore[k].z);
            // A hold that let go for its time and cannot hand the edge back keeps it after all.
            if (holdIfRefused) {
                meanHold.reset();
                const bool held = HoldAtJunction(model, *edge, folded);
                holdMean();
                if (held) {
                    heldThisPass.insert(id);
                    it = model.m_Edges.lower_bound(resumeAfterHold());
                    splitsHere = 0;
                    continue;
                }
            }
            next();   // nothing changed; the refusal is in the log
            continue;
        }
        if (folded)
            Log(korvo::Format("Edge %d between cells %d and %d is folded (the edges next to it cross): its end nodes go "
                              "back by what this pass moved them apart and the neighbours are exchanged\n",
                              id, cellsBefore[0], cellsBefore[1]));
        if (halfOfASplit && ++splitsUndone > undoneBound) {
            std::string text = korvo::Format(
                "The edge scan of this pass split edges of the cell control \"%s\" at its MaxLength and then "
                "exchanged or collapsed their halves at its MinLength %d times without settling (the last at edge "
                "%d): the run stops.",
                controlName.c_str(), splitsUndone, id);
            const auto found = model.m_ElementControls.find(controlName);
            const auto* control =
                found == model.m_ElementControls.end() ? nullptr : dynamic_cast<const ECCell*>(found->second.get());
            if (control && !control->m_GlobalAvg && control->m_MaxLength < 2.0 * control->m_MinLength)
                text += korvo::Format(" Its MaxLength %g is below twice its MinLength %g; a MaxLength of at least %g "
                                      "avoids that.",
                                      control->m_MaxLength, control->m_MinLength, 2.0 * control->m_MinLength);
            Stop(text + "\n");
            return -1;
        }
        if (r != 2 && model.m_pOutputVariables) ++model.m_pOutputVariables->NumNeighbourChange;
        // (A pinch-off takes the edge away.)
        edge = r != 2 ? dynamic_cast<CSEdge2DA*>(model.FindEdge(id)) : nullptr;
        if (edge) {
            // An exchange that gives the edge back to two cells it lay between before is a
            // flip back: each is said. The one that ends a hold for its time marks the edge, so
            // that the junction settles should the edge be short again before it grows.
            if (holdIfRefused) edge->m_FlippedBack = true;
            auto& pairs = edge->m_PairsInRun;
            if (pairs.empty()) pairs.emplace_back(std::minmax(cellsBefore[0], cellsBefore[1]), -1);
            const std::pair<int, int> now = CellPair(*edge);
            const int stepNow = c.m_ActiveStep + 1;
            const auto before = std::find_if(pairs.rbegin(), pairs.rend(), [&](const auto& p) { return p.first == now; });
            if (before != pairs.rend()) {
                ++edge->m_FlipBacksInRun;
                Log(korvo::Format("Edge %d flips back at step %d: its exchange gives it back to %s, between which it "
                                  "lay %s (exchange %d of this edge in this run)\n",
                                  id, stepNow, PairName(now).c_str(),
                                  before->second < 0 ? "before its first exchange of the run"
                                                     : korvo::Format("from step %d", before->second).c_str(),
                                  edge->m_ExchangesInRun + 1));
            }
            pairs.emplace_back(now, stepNow);
            if (++edge->m_ExchangesInRun == kExchangesSaid)
                Log(korvo::Format("WARNING Edge %d has been exchanged %d times in this run (the last at step %d, now "
                                  "between cells %d and %d): its junction keeps changing neighbours\n",
                                  id, kExchangesSaid, stepNow, cells[1], cells[3]));
        }
        ++(r == 2 ? collapses : exchanges);
        ++changes;
        m_Renumber = true;
        if (tooManyChanges(id)) return -1;
        // The exchange may have deleted edges: the cursor is found again by id.
        int resume = periodic ? 0 : std::min(id, LowestAffectedEdge(model, cells));
        if (globalTests && resume > 0)
            resume = meanTests.FirstThatMayChange(model, MeanEdgeLengthHold::MeanOf(model), resume);
        it = model.m_Edges.lower_bound(resume);
        splitsHere = 0;
    }
    meanHold.reset();
    KeepSqueezedSidesApart();
    EndProtrusionsOffTheirSites(model, protrusionsOnSites);

    if (ApplyCellRulesBeforeBehaviour() == -1) return -1;

    // Cell behaviours (divisions among them). A division adds nodes, edges and a cell.
    const std::size_t nodes = model.m_Nodes.size(), edges = model.m_Edges.size(),
                      elements = model.m_Elements.size();
    for (auto& [id, element] : model.m_Elements)
        if (element->UpdateCellBehaviour() == -1) return -1;
    if (model.m_Nodes.size() != nodes || model.m_Edges.size() != edges || model.m_Elements.size() != elements)
        m_Renumber = true;

    if (ApplyCellRulesAfterBehaviour() == -1) return -1;

    if (model.m_pOutputVariables) model.m_pOutputVariables->NumTripletNeighbourChange += changes;
    // Boundary faces of a foam give up a narrow corner or an elongated shape (one exchange
    // per pass).
    if (model.m_Dimension == 5) {
        CMusicalCells3D boundary(model, newEdgeLength);
        if (boundary.CheckBoundaryFaces() > 0) {
            m_Renumber = true;
            NoteFoamExchange(boundary);
            ++foamExchanges;
        }
        // The faces an exchange gave new corners keep their centre nodes where the old corners
        // had them: the fans fold until the next step puts them back, and the step's snapshot
        // would hold them folded.
        if (foamExchanges > 0) RecentreFoamFaces(model);
    }
    // After the exchanges of the boundary faces: a lamellipod goes on an edge as the exchanges
    // left it, not on one they rewire in the same pass.
    CreateLamellipodiaBetweenCells();
    if (c.m_MaintainWoundTrusses) {
        const double fraction = c.WoundTrussValueAt(c.m_ActiveTime);
        // The rule asked for more "TR1" trusses than the wound's edges have trusses left to turn:
        // those it made stay, and the user learns that the setting is more than the wound holds.
        if (model.MaintainWoundTrusses(fraction) == 7 && !m_WoundTrussesShortSaid) {
            m_WoundTrussesShortSaid = true;
            Log(korvo::Format("WARNING at step %d, \"MaintainWoundTrusses\" %g asks for more \"TR1\" trusses than "
                              "the wound has edges: every truss of its edges is \"TR1\" (said once a run)\n",
                              c.m_ActiveStep, fraction));
        }
    }
    return 0;
}
