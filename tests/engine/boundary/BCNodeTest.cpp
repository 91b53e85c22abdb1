#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/boundary/BCCorner.h"
#include "engine/boundary/BCNode.h"
#include "engine/io/ModelFileInput.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/boundary/ConditionTestSupport.h"

using namespace conditiontest;

namespace {

int DofsOf(int dimension) { return dimension == 0 ? 1 : dimension == 5 ? 3 : 2; }

// Creates the condition `name` of `typeCode` in `m` and reads its record `rest` (the text
// after the type word) as the model file reader does.
BCNode& ReadRecord(CMekonData& m, const std::string& rest, int typeCode = 0, const std::string& name = "N")
{
    ModelFileInput in;
    in.OpenText(name + "\t" + BoundaryCondition::TypeWord(typeCode) + "\t" + rest + "\nNEXT\n", "bc.txt");
    std::string word;
    in.NextWord(word);
    in.NextWord(word);
    EXPECT_EQ(m.AddBoundaryCondition(typeCode, name), 1);
    BCNode& bc = static_cast<BCNode&>(*m.m_BoundaryConditions.at(name));
    EXPECT_TRUE(bc.Read(in, name, word)) << in.Error();
    EXPECT_EQ(word, "NEXT") << "the word after the record is left for the block reader";
    return bc;
}

}  // namespace

// Each kind in one step: equations, right-hand side, loads and the register entry.
TEST(BCNode, KindsInOneStep)
{
    const double kNone = std::nan("");
    struct Case {
        int dimension;
        const char* record;
        double x5, y5, z5, initialX5;   // node 5 (index 0); node 7 (index 1) below
        double x7, y7, z7;
        double step, time;
        int equations;
        double rhs;        // of the first equation
        int loadDof;       // -1: no load expected
        double load;
    };
    const Case cases[] = {
        {1, "5\tDX\t0.5\tFY\t-2", 0, 0, 0, 0, 1, 1, 0, 0.1, 0, 1, 0.5, 1, -2.0},
        {1, "5\tVY\t2", 0, 0, 0, 0, 1, 1, 0, 0.1, 0, 1, 0.2, -1, 0},
        {1, "5\tSX\t7\t0.01", 3, 0, 0, 3, 1, 0, 0, 0.5, 0, 1, 0.01, -1, 0},
        {1, "5\tRX\t7\t4", 0, 2, 0, 0, 0, 5, 0, 0.1, 0, 0, kNone, 0, 12.0},
        {1, "5\tNX\tRY\t7\t4", 3, 0, 0, 3, 1, 0, 0, 0.1, 0, 0, kNone, 1, 8.0},
        {5, "5\tNX\tNY\tRZ\t7\t4", 0, 2, 0, 0, 0, 5, 9, 0.1, 0, 0, kNone, 2, 0.0},
        {5, "5\tNX\tNY\tSZ\t7\t2", 0, 0, 1, 0, 0, 0, 4, 0.5, 0, 1, 3.0, -1, 0},
        {1, "5\tZY\t3", 0, 0, 0, 0, 0, 0, 0, 0.1, 10, 0, kNone, 1, 30.0},
        {1, "5\tXX\t0", 1.5, 0, 0, 1.0, 0, 0, 0, 0.1, 0, 1, -0.5, -1, 0},
        {0, "5\tDX\t0.25\tDY\t9", 0, 0, 0, 0, 0, 0, 0, 0.1, 0, 1, 0.25, -1, 0},
        {5, "5\tDX\t0\tDY\t0\tDZ\t0", 0, 0, 0, 0, 0, 0, 0, 0.1, 0, 3, 0.0, -1, 0},
        {2, "5\tDX\t0\tDY\t0", 0, 0, 0, 0, 0, 0, 0, 0.1, 0, 0, kNone, -1, 0},
        {1, "5\tDA\t4\tFB\t2", 0, 0, 0, 0, 0, 0, 0, 0.1, 0, 0, kNone, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        CMekonData m;
        m.m_Dimension = c.dimension;
        m.m_DofsPerNode = DofsOf(c.dimension);
        m.m_Controls.m_StepSize = c.step;
        m.m_Controls.m_ActiveTime = c.time;
        AddNode(m, 5, 0, c.x5, c.y5, c.z5).m_Initial[0] = c.initialX5;
        AddNode(m, 7, 1, c.x7, c.y7, c.z7);
        BCNode& bc = ReadRecord(m, c.record);

        const StepResult r = ApplyStep(m, bc);
        EXPECT_EQ(r.announcedEquations, c.equations);
        EXPECT_EQ(r.addedEquations, c.equations);
        EXPECT_EQ(r.announcedTriplets, 2 * c.equations);
        EXPECT_EQ(r.addedTriplets, 2 * c.equations);
        const int n = m.m_TotalDofs;
        if (c.equations > 0) {
            EXPECT_DOUBLE_EQ(m.m_RightHandSide[static_cast<std::size_t>(n)], c.rhs);
            EXPECT_EQ(m.m_TripletRows[0], n);
            EXPECT_EQ(m.m_TripletCols[1], n);
            EXPECT_EQ(m.m_TripletValues[0], 1.0);
            ASSERT_EQ(m.m_pOutputVariables->m_RegisterNames.size(), static_cast<std::size_t>(c.equations));
            EXPECT_EQ(m.m_pOutputVariables->m_RegisterNames[0], "N");
            EXPECT_EQ(m.m_pOutputVariables->m_RegisterIDs[0], 5);
        }
        for (int d = 0; d < n; ++d) {
            const double expected = d == c.loadDof ? c.load : 0.0;
            EXPECT_DOUBLE_EQ(m.m_BodyForces[static_cast<std::size_t>(d)], expected) << d;
        }
    }
}

// An "S" or "R" entry whose reference node is not in the model still counts its equation,
// with a distance of 0, and says so in the log; one whose reference is there says nothing.
TEST(BCNode, MissingReferenceNodeIsSaid)
{
    struct Case {
        const char* record;
        const char* warning;   // nullptr: none
    };
    const Case cases[] = {
        {"5\tSX\t9\t0.01", "WARNING: boundary condition N: the reference node 9 of its SX entry is not in the model; "
                            "its distance is taken as 0\n"},
        {"5\tNX\tRY\t12\t4", "WARNING: boundary condition N: the reference node 12 of its RY entry is not in the model; "
                             "its distance is taken as 0\n"},
        {"5\tSX\t7\t0.01", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        CMekonData m;
        m.m_Dimension = 1;
        m.m_DofsPerNode = 2;
        m.m_Controls.m_StepSize = 0.5;
        AddNode(m, 5, 0, 3, 0, 0);
        AddNode(m, 7, 1, 1, 0, 0);
        BCNode& bc = ReadRecord(m, c.record);
        enginetest::LogCapture log;
        const StepResult r = ApplyStep(m, bc);
        EXPECT_EQ(r.addedEquations, r.announcedEquations);
        if (c.warning) EXPECT_NE(log.Captured().find(c.warning), std::string::npos) << log.Captured();
        else EXPECT_EQ(log.Captured().find("WARNING"), std::string::npos) << log.Captured();
    }
}

// "D" prescribes its value once and holds the node from then on; "X" brings the node back
// in one step; a file saved after the step records the consumed value 0.
TEST(BCNode, DisplacementIsConsumedByTheFirstStep)
{
    CMekonData m;
    m.m_Dimension = 1;
    m.m_DofsPerNode = 2;
    AddNode(m, 5, 0, 1.5, 0).m_Initial[0] = 1.0;
    BCNode& bc = ReadRecord(m, "5\tDX\t0.5\tXY\t0\tFY\t-2");
    EXPECT_EQ(bc.m_Axes[1].m_Kind, BCNode::kLoad) << "a later entry of an axis replaces the earlier one";
    ApplyStep(m, bc);
    EXPECT_EQ(m.m_RightHandSide[2], 0.5);
    EXPECT_EQ(m.m_pOutputVariables->m_RegisterKinds[0], 0);
    ApplyStep(m, bc);
    EXPECT_EQ(m.m_RightHandSide[2], 0.0);
    EXPECT_EQ(Written(bc), "N\tNode\t5\tDX\t0\tFY\t-2\t\n");

    CMekonData back;
    back.m_Dimension = 1;
    back.m_DofsPerNode = 2;
    AddNode(back, 5, 0, 1.5, 0).m_Initial[1] = 2.0;
    BCNode& x = ReadRecord(back, "5\tNX\tXY\t0");
    ApplyStep(back, x);
    EXPECT_EQ(back.m_RightHandSide[2], 2.0);
    EXPECT_EQ(back.m_pOutputVariables->m_RegisterKinds[0], 1);
    EXPECT_EQ(x.m_Axes[1].m_Value, 0.0);
}

// What the writer writes for a record, and that reading it back writes the same again.
TEST(BCNode, RecordsReadBackUnchanged)
{
    struct Case {
        int dimension;
        int typeCode;
        const char* record;
        const char* written;
    };
    const Case cases[] = {
        {1, 0, "5\tDX\t0.5\tFY\t-2", "N\tNode\t5\tDX\t0.5\tFY\t-2\t\n"},
        {1, 0, "5 DX0.125 FY -2e-3", "N\tNode\t5\tDX\t0.125\tFY\t-0.002\t\n"},
        {5, 0, "5\tDX\t0\tDY\t0\tNZ", "N\tNode\t5\tDX\t0\tDY\t0\tNZ\n"},
        {5, 0, "5\tNX\tNY\tSZ\t7\t0.5", "N\tNode\t5\tNX\tNY\tSZ7\t\t0.5\n"},
        {1, 0, "5\tSX\t7\t0.01\tRY\t8\t4", "N\tNode\t5\tSX\t7\t0.01\tRY\t8\t4\t\n"},
        {0, 0, "5\tVX\t0.3", "N\tNode\t5\tVX\t0.3\t\n"},
        {2, 0, "5\tNX", "N\tNode\t5\t\n"},
        {1, 0, "5\tQX\t3", "N\tNode\t5\t?X\t3\tNY\t\n"},
        {1, 11, "5\tDX\t0\tDY\t0", "N\tCorner\t5\tDX\t0\tDY\t0\t\n"},
        {1, 0, "0.1234567890123456789\tDX\t1", "N\tNode\t0\tDX\t1\tNY\t\n"},
        // Entries that add nothing in the model are kept, so the record loses nothing.
        {1, 0, "5\tDX\t1\tDA\t2", "N\tNode\t5\tDX\t1\tNY\tDA\t2\t\n"},
        {5, 0, "5\tDX\t0\tDY\t0\tDZ\t0\tFA\t3", "N\tNode\t5\tDX\t0\tDY\t0\tDZ\t0\tFA\t3\t\n"},
        {1, 0, "AutoID\tDX\t0\tDY\t0\tDZ\t1", "N\tNode\tAutoID\tDX\t0\tDY\t0\tDZ\t1\t\n"},
        // An AutoID condition keeps the word, not the node it chose in the last step.
        {5, 0, "AutoID\tNX\tDY\t0\tDZ\t0", "N\tNode\tAutoID\tNX\tDY\t0\tDZ\t0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        CMekonData m;
        m.m_Dimension = c.dimension;
        BCNode& bc = ReadRecord(m, c.record, c.typeCode);
        const std::string once = Written(bc);
        EXPECT_EQ(once, c.written);

        CMekonData back;
        back.m_Dimension = c.dimension;
        const std::string rest = once.substr(once.find('\t', 2) + 1);
        BCNode& again = ReadRecord(back, rest.substr(0, rest.size() - 1), c.typeCode);
        EXPECT_EQ(Written(again), once);
        EXPECT_EQ(again.m_AutoID, bc.m_AutoID);
        EXPECT_EQ(again.m_AutoIDAxis, bc.m_AutoIDAxis);
    }
}

TEST(BCNode, AutoIDAxisIsTheFirstFreeAxis)
{
    struct Case {
        int dimension;
        const char* record;
        int axis;
    };
    const Case cases[] = {
        {5, "AutoID\tNX\tDY\t0\tDZ\t0", 0}, {5, "AutoID\tDX\t0\tNY\tNZ", 1},
        {5, "AutoID\tDX\t0\tDY\t0\tNZ", 2}, {5, "AutoID\tDX\t0\tDY\t0\tDZ\t0", 7},
        {1, "AutoID\tDX\t0\tDY\t0", 2},     {1, "5\tDX\t0", -1},
    };
    for (const Case& c : cases) {
        CMekonData m;
        m.m_Dimension = c.dimension;
        const BCNode& bc = ReadRecord(m, c.record);
        EXPECT_EQ(bc.m_AutoIDAxis, c.axis) << c.record;
        EXPECT_EQ(bc.m_NodeID, c.axis == -1 ? 5 : 999888777) << c.record;
    }
}

// Within one pass two AutoID conditions never choose the same node: the farthest from the
// origin along the axis (a model without 3D cells has no other centre; ties: the first by id),
// then the next; axis 7 takes the nearest.
TEST(BCNode, AutoIDChoosesDistinctNodes)
{
    CMekonData m;
    m.m_Dimension = 1;
    m.m_DofsPerNode = 2;
    const double xs[] = {0, 10, 4, 7};   // mean 5.25, which is not the centre
    for (int i = 0; i < 4; ++i) AddNode(m, i + 1, i, xs[i], 0);
    ReadRecord(m, "AutoID\tNX\tDY\t0", 0, "A1");
    ReadRecord(m, "AutoID\tNX\tDY\t0", 0, "A2");
    SizeSystem(m, 4, 2);
    m.m_AutoIDNodes.clear();
    for (auto& [name, bc] : m.m_BoundaryConditions) bc->Apply();
    EXPECT_EQ((std::vector<int>{2, 4}), m.m_AutoIDNodes);
    EXPECT_EQ(m.m_pOutputVariables->m_RegisterIDs, (std::vector<int>{2, 4}));
    EXPECT_EQ(m.m_TripletCols[0], 3) << "y of node 2";
    EXPECT_EQ(m.m_TripletCols[2], 7) << "y of node 4";

    m.m_AutoIDNodes.clear();
    EXPECT_EQ(m.PickConditionNode(7), 1);
    EXPECT_EQ(m.PickConditionNode(3), 999888777);
    m.m_AutoIDNodes = {1, 2, 3, 4};
    EXPECT_EQ(m.PickConditionNode(0), 999888777);
}

TEST(BCNode, DefaultsHoldTheNode)
{
    for (int dimension : {1, 5}) {
        CMekonData m;
        m.m_Dimension = dimension;
        m.m_DofsPerNode = DofsOf(dimension);
        AddNode(m, 4, 0, 0, 0);
        m.AddBoundaryCondition(0, "Pin");
        auto& bc = static_cast<BCNode&>(*m.m_BoundaryConditions.at("Pin"));
        bc.SetDefaults();
        bc.m_NodeID = 4;
        const StepResult r = ApplyStep(m, bc);
        EXPECT_EQ(r.addedEquations, dimension == 5 ? 3 : 2);
        EXPECT_EQ(r.addedTriplets, dimension == 5 ? 6 : 4);
        EXPECT_EQ(m.m_pOutputVariables->m_RegisterKinds.back(), dimension == 5 ? 2 : 1);
    }
}

// Bad records fail the load with the file, the line and what was expected.
TEST(BCNode, BadRecordsNameFileAndLine)
{
    struct Case {
        const char* record;
        const char* message;
    };
    const Case cases[] = {
        {"N\tNode", "expected a node id or AutoID in the N condition, found the end of the line"},
        {"N\tNode\t5\tDQ\t0", "expected an axis letter (X, Y, Z, A, B or C) after 'D', found 'Q'"},
        {"N\tNode\t5\tDX", "expected the value of an axis entry, found the end of the line"},
        {"N\tNode\t5\tSX\t7", "expected the value of an axis entry, found the end of the line"},
        {"N\tNode\t5\tSX\tseven\t1", "expected a reference node id (an integer), found 'seven'"},
        {"N\tNode\t5\tDX\tabc", "expected the value of an axis entry (a number), found 'abc'"},
        {"N\tNode\t5\tD", "expected an axis letter, found the end of the line"},
    };
    for (const Case& c : cases) {
        CMekonData m;
        const std::string error =
            ReadText(m, Header("XY") + "BEGIN_NODES\n5\t0\t0\t0\t0\n\nBEGIN_BOUNDARY_CONDITIONS\n" + c.record + "\n");
        EXPECT_EQ(error, std::string("bc.txt: line 10: ") + c.message) << c.record;
    }
}

// A corner follows its node and its corner reference nodes through their numbers.
TEST(BCCorner, FollowsNodesThroughTheirNumbers)
{
    CMekonData m;
    m.m_Dimension = 1;
    m.m_DofsPerNode = 2;
    for (int id = 1; id <= 5; ++id) AddNode(m, id, id - 1, id, 0);
    BCNode& bc = ReadRecord(m, "2\tSX\t1\t0.5\tRY\t4\t3", 11, "C");
    auto& corner = static_cast<BCCorner&>(bc);
    m.FindNode(1)->m_ConstraintNumber = 57;    // not a corner node: kept by id
    m.NumberConstraintEquations();
    EXPECT_EQ(corner.m_CornerNumber, 101);
    m.FindNode(1)->m_ConstraintNumber = 57;
    m.FindNode(4)->m_ConstraintNumber = 140;   // a corner node: followed by number
    ApplyStep(m, corner);
    EXPECT_EQ(corner.m_XReferenceNumber, 65535);
    EXPECT_EQ(corner.m_YReferenceNumber, 140);

    // A topology change hands the numbers to other nodes.
    m.FindNode(2)->m_ConstraintNumber = 0;
    m.FindNode(3)->m_ConstraintNumber = 101;
    m.FindNode(4)->m_ConstraintNumber = 0;
    m.FindNode(5)->m_ConstraintNumber = 140;
    m.FindNode(1)->m_ConstraintNumber = 0;
    ApplyStep(m, corner);
    EXPECT_EQ(corner.m_NodeID, 3);
    EXPECT_EQ(corner.m_Axes[0].m_Reference, 1);
    EXPECT_EQ(corner.m_Axes[1].m_Reference, 5);
    EXPECT_EQ(m.m_TripletCols[0], 4) << "x of node 3";
    // "R" on y: |x(5) - x(3)| = 2, times 3.
    EXPECT_EQ(m.m_BodyForces[5], 6.0);
    EXPECT_EQ(m.m_pOutputVariables->m_RegisterIDs[0], 3);

    // No node carries the corner number any more: the corner stays where it is.
    m.FindNode(3)->m_ConstraintNumber = 0;
    EXPECT_EQ(Written(corner), "C\tCorner\t3\tSX\t1\t0.5\tRY\t5\t3\t\n");
}
