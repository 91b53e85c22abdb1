#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "engine/driver/Model.h"
#include "engine/driver/MusicalCell2D.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "platform/geometry/SegmentCrossing.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/TopologyCheck.h"

namespace {

using cell2dtest::CellOf;
using cell2dtest::EdgeOf;

// The hexagon ring with neighbour-change lengths: edges shorter than 1 exchange, the new
// edge is 1.5 long, edges of at least `maxLength` (0: never) are split.
void BuildRing(CMekonData& model, double maxLength)
{
    cell2dtest::BuildHexRing(model);
    auto& control = static_cast<ECCell&>(*model.m_ElementControls.at("CellControl"));
    control.m_MinLength = 1.0;
    control.m_NewLength = 1.5;
    control.m_MaxLength = maxLength;
    model.m_CurrentStep = 0.1;
}

// The pulled honeycomb patch of the examples, with neighbour exchange switched on: edges
// below `minLength` exchange, the new edge is `newLength` long.
std::string PulledPatch(double minLength, double newLength, int steps)
{
    // Its edge cells untensed: they give way to the pull, and their short edges exchange.
    std::string text =
        enginetest::WithUntensedEdgeCells(enginetest::ReadAll(std::string(KORVO_TEST_DATA) + "/../../examples/pulled-patch.txt"));
    EXPECT_FALSE(text.empty());
    auto replace = [&text](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return at != std::string::npos;
    };
    EXPECT_TRUE(replace("CellControl\tPlaneStress\t0\t0\t0",
                        "CellControl\tPlaneStress\t0\t" + std::to_string(minLength) + "\t" + std::to_string(newLength)));
    EXPECT_TRUE(replace("NumberSteps\t40", "NumberSteps\t" + std::to_string(steps)));
    EXPECT_TRUE(replace("OutputEvery\t10", "OutputEvery\t1000"));
    return text;
}

struct StepChecks {
    CMekonData* model = nullptr;
    int steps = 0;
    std::string problems;
};

void CheckAfterStep(int step, int, double, void* user)
{
    auto& checks = *static_cast<StepChecks*>(user);
    ++checks.steps;
    const std::string problems = topologytest::CheckTopology(*checks.model);
    if (!problems.empty()) checks.problems += "after step " + std::to_string(step) + ":\n" + problems;
}

// Edge 1 of the ring after its exchange, the pass's one: between cell 7 (below) and cell 3
// (above), `length` long, in a consistent mesh.
void ExpectRingEdge1Exchanged(CMekonData& model, double length)
{
    EXPECT_EQ(model.m_pOutputVariables->NumNeighbourChange, 1);
    EXPECT_EQ(topologytest::CheckTopology(model), "");
    const CSEdge2DA& e = EdgeOf(model, 1);
    EXPECT_EQ(e.m_Cell1, 7);
    EXPECT_EQ(e.m_Cell2, 3);
    EXPECT_NEAR(e.GetLength(), length, 1e-12);
}

double TotalArea(CMekonData& model)
{
    double total = 0.0;
    for (auto& [id, element] : model.m_Elements) {
        auto& cell = static_cast<Cell2D&>(*element);
        cell.SetNodesFromEdges();
        total += cell.GetPolygonArea();
    }
    return total;
}

}  // namespace

TEST(TopologyPass, ShortEdgeIsExchangedOnceAndCounted)
{
    // Edge 1 of the ring, between the centre cell 1 and cell 2 on its right, squeezed to
    // length 0.6: it is exchanged and then joins cell 7 (below) and cell 3 (above), 1.5 long.
    CMekonData model;
    BuildRing(model, 0.0);
    model.FindNode(1)->SetXY(2.0, -0.3);
    model.FindNode(2)->SetXY(2.0, 0.3);
    const double area = TotalArea(model);
    Model driver(&model);
    driver.m_Renumber = false;
    enginetest::LogCapture log;

    ASSERT_EQ(driver.ProcessTopologyChanges(), 0) << log.Captured();
    EXPECT_TRUE(driver.m_Renumber);
    EXPECT_EQ(model.m_pOutputVariables->NumTripletNeighbourChange, 1);
    ExpectRingEdge1Exchanged(model, 1.5);
    const CSEdge2DA& e = EdgeOf(model, 1);
    EXPECT_FALSE(CellOf(model, 1).HasEdge(1));
    EXPECT_FALSE(CellOf(model, 2).HasEdge(1));
    EXPECT_NEAR(TotalArea(model), area, 1e-9);
    // Edge ages advanced by the pass's dt; the exchanged edge starts again from 0.
    EXPECT_DOUBLE_EQ(EdgeOf(model, 10).m_Age, 0.1);
    EXPECT_DOUBLE_EQ(e.m_Age, 0.0);
}

// Whether the outline of the cell crosses itself (two sides that share no corner cross).
bool OutlineCrosses(CMekonData& model, int cellId)
{
    Cell2D& cell = CellOf(model, cellId);
    cell.SetNodesFromEdges();
    std::vector<double> xs, ys;
    cell.GetNodeXYLists(xs, ys);
    const std::size_t n = xs.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 2; j < n; ++j) {
            if ((j + 1) % n == i) continue;
            if (korvo::SegmentsCross({xs[i], ys[i]}, {xs[(i + 1) % n], ys[(i + 1) % n]}, {xs[j], ys[j]},
                                     {xs[(j + 1) % n], ys[(j + 1) % n]}))
                return true;
        }
    return false;
}

TEST(TopologyPass, AnEdgeFoldedByThePassIsTakenBackAndExchangedWhateverItsControlLengths)
{
    // Edge 1 of the ring, between the centre cell 1 and cell 2, was 0.1 long and upright
    // before the pass; the pass moved its ends past each other, so the outlines of both cells
    // cross themselves while the edge is 0.1 long again. With a MinLength of 0 the length test
    // never asks for its exchange. The ends go back by what the pass moved them apart and the edge
    // is exchanged: it joins cell 7 (below) and cell 3 (above), with the control's new length,
    // or the 0.1 it had when the control gives none.
    struct Case {
        double newLength, expectedLength;
    };
    for (const Case c : {Case{0.0, 0.1}, Case{1.5, 1.5}}) {
        SCOPED_TRACE(c.newLength);
        CMekonData model;
        BuildRing(model, 0.0);
        auto& control = static_cast<ECCell&>(*model.m_ElementControls.at("CellControl"));
        control.m_MinLength = 0.0;
        control.m_NewLength = c.newLength;
        Model driver(&model);
        driver.NumberNodes();
        model.m_StepDisplacements.assign(model.m_Nodes.size() * 2, 0.0);
        model.FindNode(1)->SetXY(2.0, 0.05);   // was (2, -0.05)
        model.FindNode(2)->SetXY(2.0, -0.05);  // was (2, 0.05)
        model.m_StepDisplacements[model.FindNode(1)->GetNodeIndex() * 2 + 1] = 0.1;
        model.m_StepDisplacements[model.FindNode(2)->GetNodeIndex() * 2 + 1] = -0.1;
        ASSERT_TRUE(OutlineCrosses(model, 1));
        ASSERT_TRUE(OutlineCrosses(model, 2));
        driver.m_Renumber = false;
        enginetest::LogCapture log;

        ASSERT_EQ(driver.ProcessTopologyChanges(), 0) << log.Captured();
        EXPECT_NE(log.Captured().find("Edge 1 between cells 1 and 2 is folded"), std::string::npos) << log.Captured();
        EXPECT_TRUE(driver.m_Renumber);
        ExpectRingEdge1Exchanged(model, c.expectedLength);
        const CSEdge2DA& e = EdgeOf(model, 1);
        // About the midpoint where the pass found it.
        EXPECT_NEAR(e.GetMidPoint3D().x, 2.0, 1e-12);
        EXPECT_NEAR(e.GetMidPoint3D().y, 0.0, 1e-12);
        for (int cell : {1, 2, 3, 7}) EXPECT_FALSE(OutlineCrosses(model, cell)) << "cell " << cell;
    }
}

// The same fold in a tissue that the pass also carried 5 to the right, as a growing tissue
// pushes its cells along (nodes 1 and 2 with the rest, and past each other besides). Their
// whole displacements taken back, they were left 5 behind the cells around them, across their
// outlines; the fold alone is taken back, about the midpoint where the pass put the edge.
TEST(TopologyPass, AFoldedEdgeOfATissueThatMovedStaysWithItsCells)
{
    const double shift = 5.0;
    CMekonData model;
    BuildRing(model, 0.0);
    auto& control = static_cast<ECCell&>(*model.m_ElementControls.at("CellControl"));
    control.m_MinLength = 0.0;
    Model driver(&model);
    driver.NumberNodes();
    model.m_StepDisplacements.assign(model.m_Nodes.size() * 2, 0.0);
    for (auto& [id, node] : model.m_Nodes) {
        node->SetXY(node->GetXY().x + shift, node->GetXY().y);
        model.m_StepDisplacements[node->GetNodeIndex() * 2] = shift;
    }
    model.FindNode(1)->SetXY(2.0 + shift, 0.05);   // was (2, -0.05)
    model.FindNode(2)->SetXY(2.0 + shift, -0.05);  // was (2, 0.05)
    model.m_StepDisplacements[model.FindNode(1)->GetNodeIndex() * 2 + 1] = 0.1;
    model.m_StepDisplacements[model.FindNode(2)->GetNodeIndex() * 2 + 1] = -0.1;
    ASSERT_TRUE(OutlineCrosses(model, 1));
    driver.m_Renumber = false;
    enginetest::LogCapture log;

    ASSERT_EQ(driver.ProcessTopologyChanges(), 0) << log.Captured();
    EXPECT_NE(log.Captured().find("Edge 1 between cells 1 and 2 is folded"), std::string::npos) << log.Captured();
    ExpectRingEdge1Exchanged(model, 1.5);
    const CSEdge2DA& e = EdgeOf(model, 1);
    EXPECT_NEAR(e.GetMidPoint3D().x, 2.0 + shift, 1e-12);
    EXPECT_NEAR(e.GetMidPoint3D().y, 0.0, 1e-12);
    for (const auto& [id, element] : model.m_Elements) EXPECT_FALSE(OutlineCrosses(model, id)) << "cell " << id;
}

// Edge 1 of the ring, 0.1 long (below the MinLength 1), already folded when the pass starts
// (a model saved so, or an edge exchanged folded by an earlier pass), without displacements
// of the pass to take back. It is exchanged where it lies: turned by its own direction, node
// 1 went left into cell 7's place and node 2 right, and cells 1, 2, 3 and 7 came out folded;
// a side edge of a periodic tissue folded so was exchanged back and forth every step, folded
// each time. It turns as the cells around it lie, and unfolds. An upright edge turns as it
// always has, node 1 to the right.
TEST(TopologyPass, AShortEdgeFoldedBeforeThePassIsExchangedIntoUnfoldedCells)
{
    struct Case {
        const char* name;
        double y1, y2;   // of node 1 and node 2, at x = 2
    };
    for (const Case c : {Case{"folded", 0.05, -0.05}, Case{"upright", -0.05, 0.05}}) {
        SCOPED_TRACE(c.name);
        CMekonData model;
        BuildRing(model, 0.0);
        model.FindNode(1)->SetXY(2.0, c.y1);
        model.FindNode(2)->SetXY(2.0, c.y2);
        const bool folded = c.y1 > c.y2;
        EXPECT_EQ(OutlineCrosses(model, 1), folded);
        EXPECT_EQ(OutlineCrosses(model, 2), folded);
        Model driver(&model);
        enginetest::LogCapture log;

        ASSERT_EQ(driver.ProcessTopologyChanges(), 0) << log.Captured();
        EXPECT_EQ(log.Captured().find("is folded"), std::string::npos) << "no pass folded it: " << log.Captured();
        ExpectRingEdge1Exchanged(model, 1.5);
        EXPECT_NEAR(model.FindNode(1)->GetXY().x, 2.75, 1e-12);
        EXPECT_NEAR(model.FindNode(2)->GetXY().x, 1.25, 1e-12);
        for (int cell : {1, 2, 3, 7}) EXPECT_FALSE(OutlineCrosses(model, cell)) << "cell " << cell;
    }
}

// The same edge at the same length, upright as before the pass: nothing to do under a
// MinLength of 0.
TEST(TopologyPass, AShortEdgeThatIsNotFoldedIsLeftAloneWithoutExchangeLengths)
{
    CMekonData model;
    BuildRing(model, 0.0);
    static_cast<ECCell&>(*model.m_ElementControls.at("CellControl")).m_MinLength = 0.0;
    model.FindNode(1)->SetXY(2.0, -0.05);
    model.FindNode(2)->SetXY(2.0, 0.05);
    Model driver(&model);
    driver.m_Renumber = false;
    ASSERT_EQ(driver.ProcessTopologyChanges(), 0);
    EXPECT_FALSE(driver.m_Renumber);
    EXPECT_EQ(EdgeOf(model, 1).m_Cell1, 1);
    EXPECT_EQ(EdgeOf(model, 1).m_Cell2, 2);
}

TEST(TopologyPass, MeshWithoutShortOrLongEdgesIsLeftAlone)
{
    CMekonData model;
    BuildRing(model, 10.0);
    Model driver(&model);
    driver.m_Renumber = false;
    const std::size_t nodes = model.m_Nodes.size(), edges = model.m_Edges.size();

    ASSERT_EQ(driver.ProcessTopologyChanges(), 0);
    EXPECT_FALSE(driver.m_Renumber);
    EXPECT_EQ(model.m_Nodes.size(), nodes);
    EXPECT_EQ(model.m_Edges.size(), edges);
    EXPECT_EQ(model.m_pOutputVariables->NumNeighbourChange, 0);
    EXPECT_EQ(model.m_pOutputVariables->NumTripletNeighbourChange, 0);
}

TEST(TopologyPass, LongEdgesAreSplitUntilShortEnough)
{
    // The slanted hexagon edges are sqrt(5) = 2.24 long, the upright ones 2: with a largest
    // length of 2.1 every slanted edge is split once at its midpoint, nothing else changes.
    CMekonData model;
    BuildRing(model, 2.1);
    const double area = TotalArea(model);
    const std::size_t nodes = model.m_Nodes.size(), edges = model.m_Edges.size();
    int slanted = 0;
    for (const auto& [id, e] : model.m_Edges) slanted += e->GetLength() > 2.1 ? 1 : 0;
    Model driver(&model);
    driver.m_Renumber = false;

    ASSERT_EQ(driver.ProcessTopologyChanges(), 0);
    EXPECT_TRUE(driver.m_Renumber);
    EXPECT_EQ(model.m_Nodes.size(), nodes + static_cast<std::size_t>(slanted));
    EXPECT_EQ(model.m_Edges.size(), edges + static_cast<std::size_t>(slanted));
    for (const auto& [id, e] : model.m_Edges) EXPECT_LT(e->GetLength(), 2.1) << id;
    EXPECT_EQ(model.m_pOutputVariables->NumNeighbourChange, 0);
    EXPECT_NEAR(TotalArea(model), area, 1e-9);
}

TEST(TopologyPass, RunWithNeighbourExchangeKeepsAConsistentMeshAfterEveryStep)
{
    enginetest::TempDir folder;
    const std::filesystem::path file = folder / "patch.txt";
    enginetest::WriteAll(file, PulledPatch(7.0, 8.0, 30));
    CMekonData model(file.string());
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    Model driver(&model);
    StepChecks checks;
    checks.model = &model;
    driver.SetProgressCallback(&CheckAfterStep, &checks);
    enginetest::LogCapture log;

    ASSERT_EQ(driver.Run(), 1) << driver.StopReason();
    EXPECT_EQ(checks.steps, 30);
    EXPECT_EQ(checks.problems, "");
    EXPECT_FALSE(model.m_ExchangedNodePairs.empty()) << "no edge was exchanged";

    // The changed model is written and read back whole.
    const std::filesystem::path saved = folder / "saved.txt";
    ASSERT_EQ(model.SaveModel(saved.string()), 3);
    CMekonData again(saved.string());
    ASSERT_EQ(again.LoadModel(false), 3) << again.LastError();
    EXPECT_EQ(again.m_Elements.size(), model.m_Elements.size());
    EXPECT_EQ(again.m_Edges.size(), model.m_Edges.size());
    EXPECT_EQ(topologytest::CheckTopology(again), "");
}

// The bound on the exchanges of one edge scan stops the run with its own reason, not that of
// a cell check.
TEST(TopologyPass, ScanBoundStopsTheRunNamingItself)
{
    enginetest::TempDir folder;
    const std::filesystem::path file = folder / "patch.txt";
    enginetest::WriteAll(file, PulledPatch(7.0, 8.0, 30));
    CMekonData model(file.string());
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    Model driver(&model);
    driver.SetMaxScanRestarts(0);
    enginetest::LogCapture log;
    EXPECT_EQ(driver.Run(), 0);
    EXPECT_NE(driver.StopReason().find("1 neighbour exchange without settling"), std::string::npos)
        << driver.StopReason();
    EXPECT_EQ(log.Count("without settling"), 1) << log.Captured();
    EXPECT_EQ(log.Captured().find("cell check"), std::string::npos) << log.Captured();
}

namespace {

// The edge scan as plainly stated: test the edges in id order; split a long edge and test it
// again; after an exchange start again from the first edge; stop after a pass without change.
void PlainTopologyPass(CMekonData& model)
{
    Model(&model).AdvanceAges();
    for (auto& [id, element] : model.m_Elements) element->CheckAfterStep();
    MusicalCell2D topology(model);
    // An edge short again before it grew from its exchange's length is not handed back to the
    // cells it left: its ends are set that length apart, once a pass.
    std::set<int> held;
    bool changed = true;
    while (changed) {
        changed = false;
        for (auto it = model.m_Edges.begin(); it != model.m_Edges.end();) {
            auto& edge = static_cast<CSEdge2DA&>(*it->second);
            if (!edge.m_GrownSinceExchange && edge.GetLength() > 1.1 * edge.m_LengthAfterExchange)
                edge.m_GrownSinceExchange = true;
            if (held.count(it->first)) {
                ++it;
                continue;
            }
            const int f = edge.CheckNeighbourChange();
            if (f == 77 && model.SplitEdge(it->first) != CMekonData::kNotFound) continue;
            if (f != 0 && f != 77 && !edge.m_GrownSinceExchange) {
                int A = 0, C = 0, B = 0, D = 0, ac = 0, cb = 0, db = 0, ad = 0;
                topology.GetEdgeNeighbourhood(it->first, A, C, B, D, ac, cb, db, ad);
                const int* before = edge.m_CellsBeforeExchange;
                if ((before[0] == C && before[1] == D) || (before[0] == D && before[1] == C)) {
                    Node* n1 = model.FindNode(static_cast<int>(edge.m_Node1));
                    Node* n2 = model.FindNode(static_cast<int>(edge.m_Node2));
                    const double length = edge.GetLength(), target = edge.m_LengthAfterExchange;
                    if (length < target) {
                        const double mx = (n1->m_Current[0] + n2->m_Current[0]) / 2.0;
                        const double my = (n1->m_Current[1] + n2->m_Current[1]) / 2.0;
                        const double ux = (n2->m_Current[0] - n1->m_Current[0]) / length;
                        const double uy = (n2->m_Current[1] - n1->m_Current[1]) / length;
                        n1->SetXY(mx - target / 2.0 * ux, my - target / 2.0 * uy);
                        n2->SetXY(mx + target / 2.0 * ux, my + target / 2.0 * uy);
                    }
                    held.insert(it->first);
                    changed = true;
                    break;
                }
            }
            if (f != 0 && f != 77 && topology.ExchangeNeighbours(it->first, 0.0, 0.0) != MusicalCell2D::kRefused) {
                changed = true;
                break;
            }
            ++it;
        }
    }
    // A cell left crossed over itself by a corner through the middle of another of its sides
    // has the corner put back on that side, after the scan.
    Model(&model).KeepSqueezedSidesApart();
    for (auto& [id, element] : model.m_Elements) element->UpdateCellBehaviour();
}

std::string MeshText(const CMekonData& model)
{
    std::ostringstream s;
    s.precision(17);
    for (const auto& [id, n] : model.m_Nodes) s << "n" << id << ' ' << n->m_Current[0] << ' ' << n->m_Current[1] << '\n';
    for (const auto& [id, e] : model.m_Edges) {
        const auto& edge = static_cast<const CSEdge2DA&>(*e);
        s << "e" << id << ' ' << edge.m_Node1 << ' ' << edge.m_Node2 << ' ' << edge.m_Cell1 << ' ' << edge.m_Cell2 << '\n';
    }
    for (const auto& [id, el] : model.m_Elements) {
        s << "c" << id;
        for (int e : static_cast<const Cell2D&>(*el).m_Edges) s << ' ' << e;
        s << '\n';
    }
    return s.str();
}

// Moves every node of `fast` and the same node of `plain` by one random offset in x and y.
void JiggleTwins(CMekonData& fast, CMekonData& plain, std::mt19937& random,
                 std::uniform_real_distribution<double>& offset)
{
    for (auto& [id, node] : fast.m_Nodes) {
        const double dx = offset(random), dy = offset(random);
        node->m_Current[0] += dx;
        node->m_Current[1] += dy;
        Node& twin = *plain.FindNode(id);
        twin.m_Current[0] += dx;
        twin.m_Current[1] += dy;
    }
}

// One topology pass, by the driver on `fast` and by the plain scan on `plain`, after which the
// two meshes must be the same; the driver's exchanges are added to `exchanges`.
void PassTwins(Model& driver, CMekonData& fast, CMekonData& plain, int pass, int& exchanges)
{
    enginetest::LogCapture log;
    ASSERT_EQ(driver.ProcessTopologyChanges(), 0);
    PlainTopologyPass(plain);
    exchanges += fast.m_pOutputVariables->NumNeighbourChange;
    ASSERT_EQ(MeshText(fast), MeshText(plain)) << "pass " << pass;
}

}  // namespace

TEST(TopologyPass, ScanMakesTheSameChangesAsGoingBackToTheFirstEdgeEachTime)
{
    // Two copies of a jiggled honeycomb, moved alike before each of five passes: the pass of
    // the driver (going back only as far as an exchange can matter) and the plain scan end
    // with the same mesh, node for node and edge for edge. The lengths of the exchange test
    // are fixed, or fractions of the model's mean edge length (about 2.1 here), which the
    // driver sums once between two changes and the plain scan once per edge.
    for (const bool meanBased : {false, true}) {
        SCOPED_TRACE(meanBased ? "lengths from the mean edge length" : "fixed lengths");
        CMekonData fast, plain;
        for (CMekonData* m : {&fast, &plain}) {
            cell2dtest::BuildHoneycomb(*m, 12, 12);
            auto& control = static_cast<ECCell&>(*m->m_ElementControls.at("CellControl"));
            control.m_MinLength = 1.0;
            control.m_NewLength = 1.5;
            control.m_MaxLength = 3.0;
            control.m_GlobalAvg = meanBased;
            control.m_GlobalAvgValues[0] = 0.47;
            control.m_GlobalAvgValues[1] = 0.7;
            m->m_CurrentStep = 0.1;
        }
        std::mt19937 random(2024u);
        std::uniform_real_distribution<double> offset(-0.35, 0.35);
        Model driver(&fast);
        int exchanges = 0;
        for (int pass = 0; pass < 5; ++pass) {
            JiggleTwins(fast, plain, random, offset);
            ASSERT_NO_FATAL_FAILURE(PassTwins(driver, fast, plain, pass, exchanges));
            EXPECT_EQ(topologytest::CheckTopology(fast), "") << "pass " << pass;
        }
        EXPECT_GT(exchanges, 10);
    }
}

TEST(TopologyPass, MeanBasedLengthsSendTheScanBackToEveryEdgeTheNewMeanMayChange)
{
    // In a small tissue each exchange moves the mean edge length, and with it the length below
    // which an edge is exchanged, far enough that edges tested before, away from the exchange,
    // change their answer. Jiggled honeycombs of 5 x 4 cells, each passed three times by the
    // driver and by the plain scan, end with the same mesh.
    int exchanges = 0;
    for (unsigned seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        CMekonData fast, plain;
        for (CMekonData* m : {&fast, &plain}) {
            cell2dtest::BuildHoneycomb(*m, 5, 4);
            auto& control = static_cast<ECCell&>(*m->m_ElementControls.at("CellControl"));
            control.m_MaxLength = 0.0;
            control.m_GlobalAvg = true;
            control.m_GlobalAvgValues[0] = 0.6;
            control.m_GlobalAvgValues[1] = 1.2;
            m->m_CurrentStep = 0.1;
        }
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> offset(-0.5, 0.5);
        Model driver(&fast);
        for (int pass = 0; pass < 3; ++pass) {
            JiggleTwins(fast, plain, random, offset);
            ASSERT_NO_FATAL_FAILURE(PassTwins(driver, fast, plain, pass, exchanges));
        }
    }
    EXPECT_GT(exchanges, 30);
}
