/*
 * Tests the function condition, one linear equation over the displacements of listed nodes: a
 * record or direct field settings fill the condition, ApplyStep runs it on the model, and the
 * checks compare the counts it announced with what it added. The results land in state shared
 * through the model: triplets, right-hand side and output register. Nodes must be in the model
 * before a step, because their indices decide the columns and the number of degrees of freedom
 * decides the equation's row.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/boundary/BCFunction.h"
#include "engine/io/ModelFileInput.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/boundary/ConditionTestSupport.h"

using namespace conditiontest;

namespace {

// Takes the place of the block reader for one record. The returned reference points into the
// model's own condition map, so it must not outlive `m`. The trailing NEXT shows that Read stops
// after its own record and hands the following word back in `word`.
BCFunction& ReadFunction(CMekonData& m, const std::string& rest, const std::string& name = "F")
{
    ModelFileInput in;
    in.OpenText(name + "\tFunction\t" + rest + "\nNEXT\n", "bc.txt");
    std::string word;
    // Name and type word are consumed here, because Read expects to start at the first
    // coefficient.
    in.NextWord(word);
    in.NextWord(word);
    EXPECT_EQ(m.AddBoundaryCondition(4, name), 1);
    // The cast is unchecked and relies on type code 4 creating a BCFunction.
    auto& bc = static_cast<BCFunction&>(*m.m_BoundaryConditions.at(name));
    EXPECT_TRUE(bc.Read(in, name, word)) << in.Error();
    EXPECT_EQ(word, "NEXT");
    return bc;
}

}  // namespace

// Nodes 5 (x 1, y 0) and 7 (x -1, y 0), value 0.25: one equation of four coefficients and
// eight entries; the value is consumed by the first step and written back as 0.
TEST(BCFunction, TwoNodeEquationInThePlane)
{
    CMekonData m;
    m.m_Dimension = 1;
    m.m_DofsPerNode = 2;
    // Node 6 takes index 1 but is not in the equation, so node 7 owns columns 4 and 5 rather than
    // 2 and 3.
    AddNode(m, 5, 0, 0, 0);
    AddNode(m, 6, 1, 0, 0);
    AddNode(m, 7, 2, 0, 0);
    BCFunction& bc = ReadFunction(m, "1\t0\t5\t-1\t0\t7\t0.25");
    EXPECT_EQ(bc.m_NodeIDs, (std::vector<int>{5, 7}));
    EXPECT_EQ(bc.m_CoeffX, (std::vector<double>{1, -1}));
    EXPECT_EQ(bc.m_CoeffY, (std::vector<double>{0, 0}));
    // This is the entry for each node between reading and the first step, before any node number
    // has been looked up.
    EXPECT_EQ(bc.m_NodeNumbers, (std::vector<int>{876543, 876543}));

    StepResult r = ApplyStep(m, bc);
    EXPECT_EQ(r.announcedEquations, 1);
    EXPECT_EQ(r.addedEquations, 1);
    EXPECT_EQ(r.announcedTriplets, 8);
    EXPECT_EQ(r.addedTriplets, 8);
    // Three nodes with two degrees of freedom fill rows 0 to 5, so the equation is row 6.
    EXPECT_EQ(m.m_RightHandSide[6], 0.25);
    // Each coefficient is entered twice, at (6, column) and mirrored at (column, 6), which keeps
    // the matrix symmetric. Zero coefficients are entered too, so the count is 2 x 4 = 8 whatever
    // their values.
    const int rows[] = {6, 0, 6, 1, 6, 4, 6, 5};
    const int cols[] = {0, 6, 1, 6, 4, 6, 5, 6};
    const double values[] = {1, 1, 0, 0, -1, -1, 0, 0};
    for (int k = 0; k < 8; ++k) {
        const auto at = static_cast<std::size_t>(k);
        EXPECT_EQ(m.m_TripletRows[at], rows[k]) << k;
        EXPECT_EQ(m.m_TripletCols[at], cols[k]) << k;
        EXPECT_EQ(m.m_TripletValues[at], values[k]) << k;
    }
    EXPECT_EQ(m.m_pOutputVariables->m_RegisterNames, (std::vector<std::string>{"F"}));
    EXPECT_EQ(m.m_pOutputVariables->m_RegisterKinds, (std::vector<int>{9}));
    EXPECT_EQ(m.m_pOutputVariables->m_RegisterIDs, (std::vector<int>{0}));

    // The equation stays in the second step, now with 0 on its right-hand side.
    ApplyStep(m, bc);
    EXPECT_EQ(m.m_RightHandSide[6], 0.0);
    EXPECT_EQ(Written(bc), "F\tFunction\t1\t0\t5\t-1\t0\t7\t0\n");
}

// Records of the three dimension codes, and that what is written reads back the same.
TEST(BCFunction, RecordsReadBackUnchanged)
{
    struct Case {
        int dimension;
        const char* record;
        int nodes;
        double value;
        const char* written;
    };
    // A node id follows one coefficient in dimension 0, two in 1 and three in 5. Thus 2 3 -2 4 0.5
    // means 2 on node 3, -2 on node 4 and the value 0.5. A record may also hold the value alone.
    const Case cases[] = {
        {0, "2\t3\t-2\t4\t0.5", 2, 0.5, "F\tFunction\t2\t3\t-2\t4\t0.5\n"},
        {1, "1 0 5 -1 0 7 0.25", 2, 0.25, "F\tFunction\t1\t0\t5\t-1\t0\t7\t0.25\n"},
        {5, "1\t2\t3\t9\t-0.125", 1, -0.125, "F\tFunction\t1\t2\t3\t9\t-0.125\n"},
        {1, "0.75", 0, 0.75, "F\tFunction\t0.75\n"},
        {1, "1\t0\t5\t0.1\tElement\t12", 1, 0.1, "F\tFunction\t1\t0\t5\t0.1\tElement\t12\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        CMekonData m;
        m.m_Dimension = c.dimension;
        BCFunction& bc = ReadFunction(m, c.record);
        EXPECT_EQ(static_cast<int>(bc.m_NodeIDs.size()), c.nodes);
        EXPECT_EQ(bc.m_Value, c.value);
        const std::string once = Written(bc);
        EXPECT_EQ(once, c.written);
        CMekonData back;
        back.m_Dimension = c.dimension;
        // Cuts the 11 characters of "F\tFunction\t" and the final newline, since ReadFunction adds
        // them again: 16 characters with the value 0.75 leave 4.
        BCFunction& again = ReadFunction(back, once.substr(11, once.size() - 12));
        EXPECT_EQ(Written(again), once);
        EXPECT_EQ(again.m_ElementConstraint, bc.m_ElementConstraint);
        EXPECT_EQ(again.m_ElementID, bc.m_ElementID);
    }
}

// An element's constraint is registered under code 7 with the element id.
TEST(BCFunction, ElementConstraintIsRegisteredByElement)
{
    CMekonData m;
    m.m_Dimension = 5;
    m.m_DofsPerNode = 3;
    AddNode(m, 1, 0, 0, 0, 0);
    AddNode(m, 2, 1, 0, 0, 0);
    m.AddBoundaryCondition(4, "Volume12");
    auto& bc = static_cast<BCFunction&>(*m.m_BoundaryConditions.at("Volume12"));
    bc.m_ElementConstraint = true;
    bc.m_ElementID = 12;
    // Listed against id order, so the column checks can tell list order from id order.
    bc.m_NodeIDs = {2, 1};
    bc.m_CoeffX = {1, 2};
    bc.m_CoeffY = {3, 4};
    bc.m_CoeffZ = {5, 6};
    bc.m_Value = -0.5;
    const StepResult r = ApplyStep(m, bc);
    // Two nodes x three coordinates x two mirrored entries.
    EXPECT_EQ(r.addedTriplets, 12);
    EXPECT_EQ(r.announcedTriplets, 12);
    EXPECT_EQ(m.m_TripletCols[0], 3) << "x of node 2 comes first, in list order";
    // Entries come in pairs, so index 4 opens the third pair: z of node 2.
    EXPECT_EQ(m.m_TripletValues[4], 5.0);
    // Index 10 opens the sixth pair: z of node 1, whose index 0 gives column 2.
    EXPECT_EQ(m.m_TripletCols[10], 2);
    EXPECT_EQ(m.m_RightHandSide[6], -0.5);
    EXPECT_EQ(m.m_pOutputVariables->m_RegisterKinds, (std::vector<int>{7}));
    EXPECT_EQ(m.m_pOutputVariables->m_RegisterIDs, (std::vector<int>{12}));
}

// The new coefficients come from the old x and y alone: in the second case the first point gives
// 0x1 + 1x3 = 3, 2x1 + 0x3 = 2 and 1x1 + 1x3 = 4. The 7s and the old z of 9 must leave no trace,
// and y must use the old x, as the new one would give 6.
TEST(BCFunction, TransformPoints)
{
    struct Case {
        double m[9];
        std::vector<double> x, y, z;
    };
    const Case cases[] = {
        {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, -2}, {3, 4}, {0, 0}},
        {{0, 1, 7, 2, 0, 7, 1, 1, 7}, {3, 4}, {2, -4}, {4, 2}},
    };
    for (const Case& c : cases) {
        CMekonData m;
        m.AddBoundaryCondition(4, "F");
        auto& bc = static_cast<BCFunction&>(*m.m_BoundaryConditions.at("F"));
        bc.m_NodeIDs = {1, 2};
        bc.m_CoeffX = {1, -2};
        bc.m_CoeffY = {3, 4};
        bc.m_CoeffZ = {9, 9};
        bc.TransformPoints(c.m[0], c.m[1], c.m[2], c.m[3], c.m[4], c.m[5], c.m[6], c.m[7], c.m[8]);
        EXPECT_EQ(bc.m_CoeffX, c.x);
        EXPECT_EQ(bc.m_CoeffY, c.y);
        EXPECT_EQ(bc.m_CoeffZ, c.z);
    }
}

// In a plane model a function condition read from a file follows its corner nodes (number
// 100 or more) through their numbers; other nodes stay as they are.
TEST(BCFunction, FollowsCornerNodesThroughTheirNumbers)
{
    CMekonData m;
    m.m_Dimension = 1;
    m.m_DofsPerNode = 2;
    for (int id = 1; id <= 4; ++id) AddNode(m, id, id - 1, 0, 0);
    BCFunction& bc = ReadFunction(m, "1\t0\t1\t1\t0\t2\t0");
    // Set after reading, since it is the step that records the numbers: 103 is kept for node 1,
    // while 7 is below 100 and leaves 654321.
    m.FindNode(1)->m_ConstraintNumber = 103;
    m.FindNode(2)->m_ConstraintNumber = 7;
    ApplyStep(m, bc);
    EXPECT_EQ(bc.m_NodeNumbers, (std::vector<int>{103, 654321}));
    // Both numbers move to other nodes. The first term follows 103 from node 1 to node 4; the
    // second stays on node 2 although node 3 now carries 7.
    m.FindNode(1)->m_ConstraintNumber = 0;
    m.FindNode(4)->m_ConstraintNumber = 103;
    m.FindNode(2)->m_ConstraintNumber = 0;
    m.FindNode(3)->m_ConstraintNumber = 7;
    ApplyStep(m, bc);
    EXPECT_EQ(bc.m_NodeIDs, (std::vector<int>{4, 2}));
    // Node 4 has index 3, so its x is column 3 x 2 = 6.
    EXPECT_EQ(m.m_TripletCols[0], 6);
}

TEST(BCFunction, BadRecordsNameFileAndLine)
{
    struct Case {
        const char* dimension;
        const char* record;
        const char* message;
    };
    const Case cases[] = {
        {"XY", "F\tFunction", "expected a coefficient or the value of a function condition, found the end of the line"},
        {"XY", "F\tFunction\t1\t0\t5", "expected the next coefficient or the value, found the end of the line"},
        {"XYZ", "F\tFunction\t1\t0\tx\t5\t0", "expected a z coefficient (a number), found 'x'"},
        {"XY", "F\tFunction\t0.5\tLater", "unexpected 'Later' after the value of the F condition"},
    };
    for (const Case& c : cases) {
        CMekonData m;
        const std::string error = ReadText(m, Header(c.dimension) + "BEGIN_BOUNDARY_CONDITIONS\n\n" + c.record + "\n");
        EXPECT_EQ(error, std::string("bc.txt: line 8: ") + c.message) << c.record;
    }

    // A node word that is not a whole number is read by its leading digits (0, no node, when it
    // has none), and said with the line and the word.
    for (const auto& [word, id] : {std::pair<const char*, int>{"5.5", 5}, {"x", 0}}) {
        enginetest::LogCapture said;
        CMekonData m;
        // An empty result means the model loaded: such a word is reported in the log but does not
        // fail the read.
        EXPECT_EQ(ReadText(m, Header("XY") + "BEGIN_BOUNDARY_CONDITIONS\n\nF\tFunction\t1\t0\t" + word + "\t0\n"), "");
        EXPECT_EQ(static_cast<BCFunction&>(*m.m_BoundaryConditions.at("F")).m_NodeIDs, std::vector<int>{id});
        EXPECT_NE(said.Captured().find(std::string("bc.txt: line 8: the node word '") + word +
                                       "' of the condition F is read as node id " + std::to_string(id)),
                  std::string::npos)
            << said.Captured();
    }

    enginetest::LogCapture log;
    CMekonData m;
    // The load succeeds here too, although this dimension has no record layout.
    EXPECT_EQ(ReadText(m, Header("RZ") + "BEGIN_BOUNDARY_CONDITIONS\nF\tFunction\t1\t2\n"), "");
    // The record is named, and the message ends its line.
    EXPECT_EQ(log.Captured(), "error BCFucntion::ReadBC not defined for current dimension (bc.txt, line 7)\n");
    // The condition still exists in the model, but its numbers 1 and 2 produced no term.
    EXPECT_TRUE(static_cast<BCFunction&>(*m.m_BoundaryConditions.at("F")).m_NodeIDs.empty());
}
