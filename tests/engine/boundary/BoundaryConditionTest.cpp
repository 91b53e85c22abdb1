#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "engine/boundary/BCCorner.h"
#include "engine/boundary/BCNode.h"
#include "engine/boundary/BoundaryCondition.h"
#include "engine/io/ModelFileInput.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/boundary/ConditionTestSupport.h"

using namespace conditiontest;

// Value v, coefficients 1 and -1 on degrees of freedom 4 and 6, 10 node unknowns, constraint
// counter 2: row 12, four entries in list order, one more equation.
namespace {

// Five nodes on a line (10 node unknowns, room for 3 constraint rows), the step's triplets
// begun with `capacity`, and a condition "Pin" to write equations with.
BoundaryCondition& PinModel(CMekonData& m, int capacity)
{
    m.m_Dimension = 1;
    m.m_DofsPerNode = 2;
    for (int id = 1; id <= 5; ++id) AddNode(m, id, id - 1, 0, 0);
    SizeSystem(m, 10, 3);
    m.BeginTriplets(capacity);
    m.AddBoundaryCondition(0, "Pin");
    return *m.m_BoundaryConditions.at("Pin");
}

}  // namespace

TEST(BoundaryCondition, ConstraintEquationIsStoredSymmetrically)
{
    CMekonData m;
    BoundaryCondition& bc = PinModel(m, 10);
    m.m_TripletCursor = 3;   // entries of the elements before
    m.m_EquationCursor = 2;

    const double coefficients[] = {1.0, -1.0};
    const int dofs[] = {4, 6};
    bc.AddConstraintEquation(0.75, coefficients, dofs);

    EXPECT_EQ(m.m_RightHandSide[12], 0.75);
    EXPECT_EQ(m.m_EquationCursor, 3);
    EXPECT_EQ(m.TripletCount(), 7);
    const int rows[] = {12, 4, 12, 6}, cols[] = {4, 12, 6, 12};
    const double values[] = {1.0, 1.0, -1.0, -1.0};
    for (int k = 0; k < 4; ++k) {
        const auto at = static_cast<std::size_t>(3 + k);
        EXPECT_EQ(m.m_TripletRows[at], rows[k]) << k;
        EXPECT_EQ(m.m_TripletCols[at], cols[k]) << k;
        EXPECT_EQ(m.m_TripletValues[at], values[k]) << k;
    }
}

// An equation whose terms all reach nodes, in a share announced too small for it: the entries
// that fit go in in order, the rest are refused and counted, and the next share keeps its own.
TEST(BoundaryCondition, ConstraintEquationInATooSmallShareStopsAtItsEnd)
{
    enginetest::LogCapture log;
    CMekonData m;
    BoundaryCondition& bc = PinModel(m, 6);

    const double coefficients[] = {1.0, -1.0};
    const int dofs[] = {4, 6};
    m.BeginTripletShare(3, "Function", -1, "Pin");
    bc.AddConstraintEquation(0.75, coefficients, dofs);
    EXPECT_EQ(m.EndTripletShare(), 1);
    m.BeginTripletShare(3, "Truss", 7);
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(m.AddTriplet(1, 1, 20.0 + k));
    EXPECT_EQ(m.EndTripletShare(), 0);

    EXPECT_EQ(m.m_RightHandSide[10], 0.75);
    EXPECT_EQ(m.m_EquationCursor, 1);
    EXPECT_EQ(m.TripletCount(), 6);
    const int rows[] = {10, 4, 10, 1, 1, 1}, cols[] = {4, 10, 6, 1, 1, 1};
    const double values[] = {1.0, 1.0, -1.0, 20.0, 21.0, 22.0};
    for (int k = 0; k < 6; ++k) {
        const auto at = static_cast<std::size_t>(k);
        EXPECT_EQ(m.m_TripletRows[at], rows[k]) << k;
        EXPECT_EQ(m.m_TripletCols[at], cols[k]) << k;
        EXPECT_EQ(m.m_TripletValues[at], values[k]) << k;
    }
    EXPECT_EQ(log.Captured(), "ERROR: Function Pin announced 3 matrix entries but added 4\n");
}

// A term on a degree of freedom that does not exist (a missing node, a node without index)
// keeps the count with zero entries on the multiplier's own diagonal and is reported; an
// equation without any term on a node holds its multiplier at zero.
TEST(BoundaryCondition, TermOutsideTheNodeUnknownsKeepsTheCount)
{
    enginetest::LogCapture log;
    CMekonData m;
    m.m_Dimension = 1;
    m.m_DofsPerNode = 2;
    AddNode(m, 1, 0, 0, 0);
    SizeSystem(m, 6, 2);
    m.AddBoundaryCondition(0, "Pin");
    BoundaryCondition& bc = *m.m_BoundaryConditions.at("Pin");
    const double coefficients[] = {2.0, 3.0};
    const int dofs[] = {1, 7};
    bc.AddConstraintEquation(1.0, coefficients, dofs);
    EXPECT_EQ(m.TripletCount(), 4);
    EXPECT_EQ(m.m_TripletRows[2], 2);
    EXPECT_EQ(m.m_TripletCols[2], 2);
    EXPECT_EQ(m.m_TripletValues[2], 0.0);
    EXPECT_EQ(m.m_TripletValues[3], 0.0);
    EXPECT_NE(log.Captured().find("WARNING: boundary condition Pin: a node of its equation is missing"), std::string::npos)
        << log.Captured();

    // No term reaches a node: the multiplier is held at zero.
    const double one[] = {2.0};
    const int missing[] = {9};
    bc.AddConstraintEquation(5.0, one, missing);
    EXPECT_EQ(m.m_RightHandSide[3], 0.0);
    EXPECT_EQ(m.m_TripletRows[4], 3);
    EXPECT_EQ(m.m_TripletCols[4], 3);
    EXPECT_EQ(m.m_TripletValues[4], 1.0);
    EXPECT_EQ(m.m_TripletValues[5], 0.0);
    EXPECT_EQ(m.m_EquationCursor, 2);
    EXPECT_NE(log.Captured().find("WARNING: boundary condition Pin: no node of its equation is in the model"), std::string::npos);
    EXPECT_EQ(bc.FirstDof(9), -1);
    m.FindNode(1)->SetNodeIndex(Node::kUnsetIndex);
    EXPECT_EQ(bc.FirstDof(1), -1);
}

TEST(BoundaryCondition, NodeNumbersKeepSixteenBits)
{
    CMekonData m;
    for (int id : {4, 2, 9}) AddNode(m, id, 0, 0, 0);
    m.AddBoundaryCondition(0, "Pin");
    BoundaryCondition& bc = *m.m_BoundaryConditions.at("Pin");
    bc.SetNodeNumber(9, 65537);
    EXPECT_EQ(bc.GetNodeNumber(9), 1);
    bc.SetNodeNumber(4, 1);
    EXPECT_EQ(bc.FindNodeByNumber(65537), 4) << "the first node by id that carries the low 16 bits";
    EXPECT_EQ(bc.FindNodeByNumber(7), 0);
    EXPECT_EQ(bc.GetNodeNumber(123), 0);
}

// The factory by type code: classes of this build, codes without a class, a taken name.
TEST(BoundaryCondition, FactoryByTypeCode)
{
    struct Case {
        int code;
        int result;
        int type;         // of the created condition
        const char* log;  // "" when nothing is logged
    };
    const Case cases[] = {
        {0, 1, 0, ""},
        {4, 1, 4, ""},
        {5, 1, 5, ""},
        {11, 1, 11, ""},
        {1, 0, -1, "BC type not yet defined in CMekonData::AddBoundaryCondition\n"},
        {3, 0, -1, "BC type not yet defined in CMekonData::AddBoundaryCondition\n"},
        {22, 0, -1, "BC type not yet defined in CMekonData::AddBoundaryCondition\n"},
        {-1, 0, -1, "BC type not yet defined in CMekonData::AddBoundaryCondition\n"},
    };
    for (const Case& c : cases) {
        enginetest::LogCapture log;
        CMekonData m;
        EXPECT_EQ(m.AddBoundaryCondition(c.code, "A"), c.result) << c.code;
        EXPECT_EQ(log.Captured(), c.log) << c.code;
        if (c.result) {
            const BoundaryCondition& bc = *m.m_BoundaryConditions.at("A");
            EXPECT_EQ(bc.m_Type, c.type);
            EXPECT_EQ(bc.m_Name, "A");
            EXPECT_EQ(bc.m_pOwner, &m);
        } else {
            EXPECT_TRUE(m.m_BoundaryConditions.empty()) << c.code;
        }
    }

    CMekonData m;
    ASSERT_EQ(m.AddBoundaryCondition(4, "Same"), 1);
    const BoundaryCondition* first = m.m_BoundaryConditions.at("Same").get();
    EXPECT_EQ(m.AddBoundaryCondition(0, "Same"), 0);
    EXPECT_EQ(m.m_BoundaryConditions.at("Same").get(), first);
    EXPECT_EQ(first->m_Type, 4);
}

TEST(BoundaryCondition, TypeWordsMatchTheModelTable)
{
    CMekonData m;
    ASSERT_EQ(m.m_BCTypes.size(), 22u);
    for (const auto& [word, code] : m.m_BCTypes) EXPECT_EQ(BoundaryCondition::TypeWord(code), word);
    EXPECT_STREQ(BoundaryCondition::TypeWord(22), "?");
}

// The numbering pass gives a corner's node the second counter's value, or keeps its number
// and moves the counter past it; the pass repeats with the same numbers.
TEST(BoundaryCondition, CornerNumbering)
{
    struct Case {
        int existing, counterBefore, number, counterAfter;
    };
    const Case cases[] = {{0, 101, 101, 102}, {120, 101, 120, 121}, {105, 130, 105, 130}};
    for (const Case& c : cases) {
        CMekonData m;
        m.m_Dimension = 1;
        AddNode(m, 3, 0, 0, 0).m_ConstraintNumber = static_cast<std::uint16_t>(c.existing);
        m.AddBoundaryCondition(11, "C");
        auto& corner = static_cast<BCCorner&>(*m.m_BoundaryConditions.at("C"));
        corner.m_NodeID = 3;
        int edges = 1, corners = c.counterBefore;
        corner.AssignNumbers(edges, corners);
        EXPECT_EQ(corner.m_CornerNumber, c.number);
        EXPECT_EQ(m.FindNode(3)->m_ConstraintNumber, c.number);
        EXPECT_EQ(corners, c.counterAfter);
        EXPECT_EQ(edges, 1);
    }

    // Two corners named "10" and "9": the pass runs in byte order of the names, so "10" first.
    CMekonData m;
    m.m_Dimension = 1;
    AddNode(m, 1, 0, 0, 0);
    AddNode(m, 2, 1, 1, 0);
    m.AddBoundaryCondition(11, "9");
    m.AddBoundaryCondition(11, "10");
    static_cast<BCCorner&>(*m.m_BoundaryConditions.at("9")).m_NodeID = 1;
    static_cast<BCCorner&>(*m.m_BoundaryConditions.at("10")).m_NodeID = 2;
    for (int pass = 0; pass < 2; ++pass) {
        m.NumberConstraintEquations();
        EXPECT_EQ(m.FindNode(2)->m_ConstraintNumber, 101) << pass;
        EXPECT_EQ(m.FindNode(1)->m_ConstraintNumber, 102) << pass;
    }
}

// A model without conditions: nothing added, nothing logged.
TEST(BoundaryCondition, ModelWithoutConditionsAddsNothing)
{
    enginetest::LogCapture log;
    CMekonData m;
    m.m_Dimension = 1;
    m.m_DofsPerNode = 2;
    AddNode(m, 1, 0, 0, 0);
    SizeSystem(m, 0, 0);
    for (auto& [name, bc] : m.m_BoundaryConditions) bc->Apply();
    EXPECT_EQ(m.TripletCount(), 0);
    EXPECT_EQ(m.m_EquationCursor, 0);
    EXPECT_EQ(log.Captured(), "");
}

// Long id lists break before the 21st, 41st ... id and read back as one record.
TEST(BoundaryCondition, LongIdListsContinueOnTheNextLine)
{
    struct Case {
        int count;
        int breaks;   // line breaks the list writes
    };
    const Case cases[] = {{0, 0}, {20, 0}, {21, 1}, {45, 2}};
    for (const Case& c : cases) {
        std::vector<int> ids;
        for (int i = 1; i <= c.count; ++i) ids.push_back(i * 7);
        std::ostringstream out;
        BoundaryCondition::WriteIdList(out, ids);
        const std::string text = out.str();
        EXPECT_EQ(static_cast<int>(std::count(text.begin(), text.end(), '\n')), c.breaks) << c.count;
        if (c.count == 21) {
            EXPECT_EQ(text.substr(text.size() - 20), "133 140 CONT\n\t\t\t147 ");
        }

        ModelFileInput in;
        in.OpenText("\n\nName\tEdgeN\t" + text + "\nNEXT\n", "bc.txt");
        std::string word;
        in.NextWord(word);
        in.NextWord(word);
        int firstLine = 0;
        const std::string record = BoundaryCondition::ReadRecordText(in, firstLine);
        EXPECT_EQ(firstLine, 3);
        LineScanner line(record, in, firstLine);
        std::vector<int> back;
        int id = 0;
        while (line.OptInt(id, "an id")) back.push_back(id);
        EXPECT_EQ(back, ids) << c.count;
        in.NextWord(word);
        EXPECT_EQ(word, "NEXT");
    }
}
