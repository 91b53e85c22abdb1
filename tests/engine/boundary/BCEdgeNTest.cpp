#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engine/boundary/BCEdgeF.h"
#include "engine/boundary/BCEdgeN.h"
#include "engine/boundary/BCEdgeTN.h"
#include "engine/elements/Element.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/boundary/ConditionTestSupport.h"

using namespace conditiontest;

namespace {

// A model of the given dimension word with nodes "id x y" (z 0) and the conditions' records,
// read through the model file reader (which numbers the conditions); node indices follow ids.
std::string ModelText(const char* dimension, const std::vector<std::string>& nodes,
                      const std::vector<std::string>& conditions)
{
    std::string text = Header(dimension) + "BEGIN_NODES\n";
    const bool xyz = std::string(dimension) == "XYZ";
    for (const std::string& n : nodes) {
        std::istringstream in(n);
        std::string id, x, y;
        in >> id >> x >> y;
        text += id + "\t" + x + "\t" + y + (xyz ? "\t0\t" : "\t") + x + "\t" + y + (xyz ? "\t0\n" : "\n");
    }
    text += "BEGIN_BOUNDARY_CONDITIONS\n";
    for (const std::string& c : conditions) text += c + "\n";
    return text;
}

void Load(CMekonData& m, const std::string& text)
{
    ASSERT_EQ(ReadText(m, text), "") << text;
    int index = 0;
    for (auto& [id, node] : m.m_Nodes) node->SetNodeIndex(index++);
}

template <class T>
T& Condition(CMekonData& m, const std::string& name)
{
    return static_cast<T&>(*m.m_BoundaryConditions.at(name));
}

struct Triplet {
    int row, col;
    double value;
};

void ExpectTriplets(const CMekonData& m, const std::vector<Triplet>& expected)
{
    ASSERT_EQ(m.TripletCount(), static_cast<int>(expected.size()));
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(m.m_TripletRows[k], expected[k].row) << k;
        EXPECT_EQ(m.m_TripletCols[k], expected[k].col) << k;
        EXPECT_DOUBLE_EQ(m.m_TripletValues[k], expected[k].value) << k;
    }
}

const std::vector<std::string> kChord = {"1 0 0", "2 4 1", "3 10 0"};

}  // namespace

// The chord (0, 0)-(10, 0) with a node at (4, 1): projected to (4, 0); one equation with
// n = (0, -10) and D = 0.4, registered as (name, 0, 10).
TEST(BCEdgeN, ChordEquationOfTheWorkedExample)
{
    CMekonData m;
    Load(m, ModelText("XY", kChord, {"E\tEdgeN\t1\t2 3"}));
    auto& e = Condition<BCEdgeN>(m, "E");
    EXPECT_EQ(e.m_Number, 1);
    EXPECT_EQ(e.m_FirstNodeNumber, 101);
    EXPECT_EQ(e.m_LastNodeNumber, 102);
    EXPECT_EQ(m.FindNode(2)->m_ConstraintNumber, 1);
    EXPECT_EQ(e.m_InitialLength, 10.0);

    enginetest::LogCapture log;
    const StepResult r = ApplyStep(m, e);
    EXPECT_EQ(r.announcedTriplets, 12);
    EXPECT_EQ(r.addedTriplets, 12);
    EXPECT_EQ(r.announcedEquations, 1);
    EXPECT_EQ(r.addedEquations, 1);
    EXPECT_EQ(m.FindNode(2)->GetXY(), Vector2(4, 0));
    // f = node 1 (dofs 0, 1), k = node 2 (2, 3), l = node 3 (4, 5); the row is 6.
    const double c[6] = {0.0, -6.0, 0.0, 10.0, 0.0, -4.0};
    std::vector<Triplet> expected;
    for (int d = 0; d < 6; ++d) {
        expected.push_back({6, d, c[d]});
        expected.push_back({d, 6, c[d]});
    }
    ExpectTriplets(m, expected);
    EXPECT_EQ(m.m_RightHandSide[6], 0.0);
    EXPECT_EQ(m.m_pOutputVariables->m_RegisterNames, (std::vector<std::string>{"E"}));
    EXPECT_EQ(m.m_pOutputVariables->m_RegisterIDs, (std::vector<int>{0}));
    EXPECT_EQ(m.m_pOutputVariables->m_RegisterKinds, (std::vector<int>{10}));
    EXPECT_EQ(log.Captured(), "");
}

// The same chain as an EdgeTN: snapped to y = 0; the x and then the y equation with 0.6, -1,
// 0.4, registered with the codes 11 and 12.
TEST(BCEdgeTN, TwoEquationsPerInteriorNode)
{
    CMekonData m;
    Load(m, ModelText("XY", kChord, {"E\tEdgeTN\t1\t2 3"}));
    auto& e = Condition<BCEdgeTN>(m, "E");
    const StepResult r = ApplyStep(m, e);
    EXPECT_EQ(r.announcedEquations, 2);
    EXPECT_EQ(r.addedEquations, 2);
    EXPECT_EQ(r.announcedTriplets, 12);
    EXPECT_EQ(r.addedTriplets, 12);
    EXPECT_EQ(m.FindNode(2)->GetXY(), Vector2(4, 0));
    ExpectTriplets(m, {{6, 0, 0.6}, {0, 6, 0.6}, {6, 2, -1}, {2, 6, -1}, {6, 4, 0.4}, {4, 6, 0.4},
                       {7, 1, 0.6}, {1, 7, 0.6}, {7, 3, -1}, {3, 7, -1}, {7, 5, 0.4}, {5, 7, 0.4}});
    EXPECT_EQ(m.m_pOutputVariables->m_RegisterIDs, (std::vector<int>{0, 0}));
    EXPECT_EQ(m.m_pOutputVariables->m_RegisterKinds, (std::vector<int>{11, 12}));
}

// EdgeTN snaps onto the horizontal or vertical line through the first end node, whatever the
// chord's slope; EdgeN projects onto the chord itself.
TEST(BCEdgeN, StraighteningByProjectionAndBySnapping)
{
    const std::vector<std::string> nodes = {"1 0 0", "2 3 2", "3 8 4"};
    CMekonData n, t;
    Load(n, ModelText("XY", nodes, {"E\tEdgeN\t1\t2 3"}));
    Load(t, ModelText("XY", nodes, {"E\tEdgeTN\t1\t2 3"}));
    Condition<BCEdgeN>(n, "E").Refresh();
    Condition<BCEdgeTN>(t, "E").Refresh();
    // (3, 2) onto the line through (0, 0) and (8, 4): t = (24 + 8) / 80 = 0.4.
    EXPECT_NEAR(n.FindNode(2)->m_Current[0], 3.2, 1e-12);
    EXPECT_NEAR(n.FindNode(2)->m_Current[1], 1.6, 1e-12);
    EXPECT_EQ(t.FindNode(2)->GetXY(), Vector2(3, 0));
}

// The chain runs from the first end node towards the last: a chord from (0, 10) to (0, 0)
// orders interior nodes at y 2, 8 and 5 by descending y.
TEST(BCEdgeN, InteriorNodesOrderedFromFirstToLast)
{
    CMekonData m;
    Load(m, ModelText("XY", {"1 0 10", "2 0 2", "3 0 8", "4 0 5", "5 0 0"}, {"E\tEdgeN\t1\t2 3 4 5"}));
    auto& e = Condition<BCEdgeN>(m, "E");
    e.Refresh();
    EXPECT_EQ(e.m_InteriorNodeIDs, (std::vector<int>{3, 4, 2}));
    EXPECT_EQ(Written(e), "E\tEdgeN\t1\t3 4 2 5\n");
    EXPECT_EQ(e.GetNumSegments(), 4);
}

// Records: the last value of the list is the last end node; a record with 45 interior ids is
// written on three lines and reads back to the same lists.
TEST(BCEdgeN, RecordsReadBackUnchanged)
{
    CMekonData m;
    Load(m, ModelText("XY", {"3 0 0", "7 1 0", "8 2 0", "9 3 0"}, {"E\tEdgeTN\t3\t7\t8 9"}));
    auto& e = Condition<BCEdgeTN>(m, "E");
    EXPECT_EQ(e.m_FirstNodeID, 3);
    EXPECT_EQ(e.m_InteriorNodeIDs, (std::vector<int>{7, 8}));
    EXPECT_EQ(e.m_LastNodeID, 9);
    EXPECT_EQ(Written(e), "E\tEdgeTN\t3\t7 8 9\n");

    std::vector<std::string> nodes;
    for (int id = 1; id <= 47; ++id) nodes.push_back(std::to_string(id) + " " + std::to_string(id) + " 0");
    std::string record = "Long\tEdgeN\t1\t";
    for (int id = 2; id <= 46; ++id) record += (id == 22 || id == 42 ? "CONT\n\t\t\t" : "") + std::to_string(id) + " ";
    record += "47";
    CMekonData l;
    Load(l, ModelText("XY", nodes, {record, "Short\tEdgeN\t1\t47"}));
    auto& chain = Condition<BCEdgeN>(l, "Long");
    ASSERT_EQ(chain.m_InteriorNodeIDs.size(), 45u);
    EXPECT_EQ(chain.m_InteriorNodeIDs.front(), 2);
    EXPECT_EQ(chain.m_InteriorNodeIDs.back(), 46);
    EXPECT_EQ(Written(chain), record + "\n");
    EXPECT_EQ(Written(Condition<BCEdgeN>(l, "Short")), "Short\tEdgeN\t1\t47\n");
}

// A record that has no last end node is refused naming its line. A node word that is not a
// whole number is read by its leading digits (0, no node, when it has none), and said with the
// line and the word; the rest of the file loads.
TEST(BCEdgeN, MalformedRecordsAreRefusedWithTheirLine)
{
    const struct {
        const char* record;
        const char* message;
    } cases[] = {
        {"E\tEdgeN\t1", "line 11: expected the last end node id of the E condition"},
    };
    for (const auto& c : cases) {
        CMekonData m;
        const std::string error = ReadText(m, ModelText("XY", {"1 0 0", "2 1 0", "3 2 0"}, {c.record, "F\tNode\t1\tDX\t0"}));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    const struct {
        const char* record;
        const char* word;
        int id;
        std::vector<int> ids;   // the chain's inner nodes, or the edge force's nodes
    } read[] = {
        {"E\tEdgeN\t1\t2 x 3", "x", 0, {2}},   // node 0 is not in the model: left out, and said
        {"E\tEdgeTN\t1\t2abc 3", "2abc", 2, {2}},
        {"E\tEdgeF\t1\t2.5", "2.5", 2, {2}},
    };
    for (const auto& c : read) {
        SCOPED_TRACE(c.record);
        enginetest::LogCapture log;
        CMekonData m;
        ASSERT_EQ(ReadText(m, ModelText("XY", {"1 0 0", "2 1 0", "3 2 0"}, {c.record, "F\tNode\t1\tDX\t0"})), "");
        EXPECT_NE(log.Captured().find(std::string(": line 11: the node word '") + c.word + "' of the condition E is read as node id " +
                                      std::to_string(c.id)),
                  std::string::npos)
            << log.Captured();
        EXPECT_EQ(m.m_BoundaryConditions.count("F"), 1u);
        const BoundaryCondition& e = *m.m_BoundaryConditions.at("E");
        if (const auto* chain = dynamic_cast<const BCEdgeChain*>(&e)) EXPECT_EQ(chain->m_InteriorNodeIDs, c.ids);
        else if (const auto* force = dynamic_cast<const BCEdgeF*>(&e)) EXPECT_EQ(force->m_NodeIDs, c.ids);
        else ADD_FAILURE() << "E is neither a chain nor an edge force";
    }
}

// Outside the XY mode the conditions announce and add nothing and measure -1.
TEST(BCEdgeN, NothingOutsideThePlaneMode)
{
    for (const char* type : {"EdgeN", "EdgeTN"}) {
        CMekonData m;
        Load(m, ModelText("XYZ", kChord, {std::string("E\t") + type + "\t1\t2 3"}));
        auto& e = Condition<BCEdgeChain>(m, "E");
        const StepResult r = ApplyStep(m, e);
        EXPECT_EQ(r.announcedTriplets, 0);
        EXPECT_EQ(r.addedTriplets, 0);
        EXPECT_EQ(r.addedEquations, 0);
        EXPECT_EQ(e.GetCurrentLength(), -1.0);
        EXPECT_EQ(e.m_InitialLength, -1.0);
        EXPECT_EQ(m.FindNode(2)->GetXY(), Vector2(4, 1)) << "not straightened either";
    }
}

// Angles use pi as 3.14159265359; a clear check tests c against the end nodes only.
TEST(BCEdgeN, MeasuresAndNodeTests)
{
    CMekonData m;
    Load(m, ModelText("XY", {"1 0 0", "2 0 -1", "3 -1 0", "4 0 -0.5"},
                      {"Down\tEdgeN\t1\t4 2", "Left\tEdgeN\t1\t3"}));
    auto& down = Condition<BCEdgeN>(m, "Down");
    EXPECT_EQ(down.GetAngle(), -89.99999999999407);
    EXPECT_EQ(Condition<BCEdgeN>(m, "Left").GetAngle(), 179.99999999998815);
    EXPECT_TRUE(down.HasNode(4));
    EXPECT_TRUE(down.IsClearOf(3, 3, 4));
    EXPECT_FALSE(down.IsClearOf(4, 3, 3));
    EXPECT_FALSE(down.IsClearOf(3, 3, 2));
    const Vector2 n = down.GetNormal(1, 2);
    EXPECT_EQ(n.x, -1.0);
    EXPECT_EQ(n.y, 0.0);
    m.FindNode(2)->m_Current[1] = -1.5;
    EXPECT_DOUBLE_EQ(down.GetStretch(), 1.5);
}

// End nodes on one point give no direction: no equation, no NaN, one warning naming the
// condition; a chain whose end node is missing loads with a warning and adds nothing.
TEST(BCEdgeN, DegenerateChordsWarnAndAddNothing)
{
    const struct {
        const char* name;
        std::vector<std::string> nodes;
        const char* record;
        const char* warning;
    } cases[] = {
        {"zero chord", {"1 2 2", "2 3 3", "3 2 2"}, "E\tEdgeN\t1\t2 3", "end nodes 1 and 3 lie on one point"},
        {"zero chord TN", {"1 2 2", "2 3 3", "3 2 2"}, "E\tEdgeTN\t1\t2 3", "end nodes 1 and 3 lie on one point"},
        {"missing last", {"1 0 0", "2 1 0"}, "E\tEdgeN\t1\t2 9", "its last end node 9 is not in the model"},
        {"missing interior", {"1 0 0", "3 1 0"}, "E\tEdgeN\t1\t2 3", "node 2 of its chain is not in the model"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        enginetest::LogCapture log;
        CMekonData m;
        Load(m, ModelText("XY", c.nodes, {c.record}));
        auto& e = Condition<BCEdgeChain>(m, "E");
        for (int step = 0; step < 2; ++step) {
            const StepResult r = ApplyStep(m, e);
            EXPECT_EQ(r.announcedEquations, 0);
            EXPECT_EQ(r.addedEquations, 0);
            EXPECT_EQ(r.addedTriplets, 0);
        }
        for (const auto& [id, node] : m.m_Nodes) EXPECT_TRUE(std::isfinite(node->m_Current[0] + node->m_Current[1]));
        EXPECT_EQ(log.Count("WARNING: boundary condition E: "), 1) << log.Captured();
        EXPECT_NE(log.Captured().find(c.warning), std::string::npos) << log.Captured();
        EXPECT_EQ(m.m_Nodes.size(), c.nodes.size()) << "no look-up made a node";
    }
}

// The numbering pass: the condition and its interior nodes get 1, the unnumbered end nodes 101
// and 102; a second pass gives the same numbers. A node that takes the number later joins the
// chain at the next count; one that was deleted leaves it.
TEST(BCEdgeN, NodesFollowTheirNumbers)
{
    CMekonData m;
    Load(m, ModelText("XY", {"1 0 0", "2 2 0", "3 10 0", "4 5 0"}, {"E\tEdgeN\t1\t2 3"}));
    auto& e = Condition<BCEdgeN>(m, "E");
    for (int pass = 0; pass < 2; ++pass) {
        m.NumberConstraintEquations();
        EXPECT_EQ(m.FindNode(1)->m_ConstraintNumber, 101);
        EXPECT_EQ(m.FindNode(2)->m_ConstraintNumber, 1);
        EXPECT_EQ(m.FindNode(3)->m_ConstraintNumber, 102);
    }
    m.FindNode(4)->m_ConstraintNumber = 1;
    EXPECT_EQ(e.GetNumEquations(), 2);
    // The end node is replaced by a node that carries its number.
    m.AddNodeXYZ(7, 20, 0, 0);
    m.FindNode(7)->m_ConstraintNumber = 102;
    m.FindNode(3)->m_ConstraintNumber = 0;
    e.Refresh();
    EXPECT_EQ(e.m_LastNodeID, 7);
    EXPECT_EQ(e.GetCurrentLength(), 20.0);
}

// Walls: a node above "ContactUpper" is put on it and, for an EdgeN, joins the chain and is
// held by the next step's equations; its edges to chain nodes get one strain-free "TR1" truss
// each, and the material once. A name differing only in case does nothing.
TEST(BCEdgeN, UpperWallTakesInCrossingNodes)
{
    CMekonData m;
    Load(m, ModelText("XY", {"1 0 5", "2 10 5", "3 4 5.2", "4 6 5", "5 4 3"},
                      {"ContactUpper\tEdgeN\t1\t2", "contactupper\tEdgeN\t5\t2"}));
    m.AddEdge(0, 1, 3, 1);
    m.AddEdge(0, 2, 3, 5);
    m.RebuildNodeEdgeLookup();
    auto& wall = Condition<BCEdgeN>(m, "ContactUpper");
    EXPECT_EQ(Condition<BCEdgeN>(m, "contactupper").CheckAfterStep(), 0);
    EXPECT_EQ(m.FindNode(3)->m_Current[1], 5.2);

    EXPECT_EQ(wall.CheckAfterStep(), 1);
    EXPECT_EQ(m.FindNode(3)->m_Current[1], 5.0);
    EXPECT_EQ(m.FindNode(4)->m_Current[1], 5.0);
    EXPECT_EQ(m.FindNode(3)->m_ConstraintNumber, wall.m_Number);
    EXPECT_EQ(m.FindNode(4)->m_ConstraintNumber, 0) << "a node on the wall is left alone";
    EXPECT_EQ(wall.GetNumEquations(), 1);
    // Edge 1 (3-1) ends on the wall's first node: a truss; edge 2 (3-5) does not.
    auto* edge = static_cast<CSEdge2DA*>(m.FindEdge(1));
    ASSERT_NE(edge->m_AssocTrussID, CSEdge::kUnset);
    const Element* truss = m.FindElement(static_cast<int>(edge->m_AssocTrussID));
    ASSERT_NE(truss, nullptr);
    EXPECT_EQ(truss->m_MaterialName, "TR1");
    EXPECT_EQ(truss->m_NodeIDs, (std::vector<int>{3, 1}));
    EXPECT_EQ(m.FindNode(3)->m_Initial[1], 5.0) << "the truss starts without strain";
    EXPECT_EQ(static_cast<CSEdge2DA*>(m.FindEdge(2))->m_AssocTrussID, CSEdge::kUnset);
    ASSERT_EQ(m.m_Materials.count("TR1"), 1u);

    const std::size_t elements = m.m_Elements.size();
    wall.AttachTruss(1, 3);
    EXPECT_EQ(m.m_Elements.size(), elements);

    // An EdgeTN wall puts the node back but does not take it in.
    CMekonData t;
    Load(t, ModelText("XY", {"1 0 5", "2 10 5", "3 4 4"}, {"ContactLower\tEdgeTN\t1\t2"}));
    EXPECT_EQ(Condition<BCEdgeTN>(t, "ContactLower").CheckAfterStep(), 1);
    EXPECT_EQ(t.FindNode(3)->m_Current[1], 5.0);
    EXPECT_EQ(Condition<BCEdgeTN>(t, "ContactLower").GetNumEquations(), 0);
}

// The output variables measure the named EdgeN or EdgeTN; any other name gives 0.
TEST(BCEdgeN, OutputVariablesMeasureTheNamedChain)
{
    CMekonData m;
    Load(m, ModelText("XY", {"1 0 0", "2 4 0", "3 10 0", "4 0 10"},
                      {"E\tEdgeN\t1\t2 3", "T\tEdgeTN\t1\t4", "N\tNode\t1\tDX\t0"}));
    const OutputVariables& out = *m.m_pOutputVariables;
    m.FindNode(3)->m_Current[0] = 12;
    EXPECT_DOUBLE_EQ(out.GetEdgeConditionLength("E"), 12.0);
    EXPECT_DOUBLE_EQ(out.GetEdgeConditionStretch("E"), 1.2);
    EXPECT_EQ(out.GetEdgeConditionAngle("E"), 0.0);
    EXPECT_DOUBLE_EQ(out.GetEdgeConditionLength("T"), 10.0);
    EXPECT_NEAR(out.GetEdgeConditionAngle("T"), 90.0, 1e-9);
    for (const char* other : {"N", "missing"}) {
        EXPECT_EQ(out.GetEdgeConditionLength(other), 0.0);
        EXPECT_EQ(out.GetEdgeConditionAngle(other), 0.0);
        EXPECT_EQ(out.GetEdgeConditionStretch(other), 0.0);
    }
    EXPECT_EQ(m.m_BoundaryConditions.count("missing"), 0u);
}
