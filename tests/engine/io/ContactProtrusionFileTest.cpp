/*
 * Checks how contacts, ECContact controls and protrusions travel between a model file and a
 * CMekonData. One data file serves two tests: the first saves it, reloads the result and compares
 * the saved text, the second loads it and looks at the fields, so the strings in the first explain
 * the numbers in the second. The last test puts small faulty blocks behind a shared header and
 * matches the text of LastError.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/boundary/Contact.h"
#include "engine/boundary/Protrusion.h"
#include "engine/elements/ECContact.h"
#include "engine/model/CMekonData.h"
#include "tests/engine/ModelTestSupport.h"

using namespace enginetest;

namespace {

// Five lines; the tests add a blank line, so a block keyword stands on line 7.
const char* const kHeader = "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n";

}  // namespace

// Line and triangle contacts, their control and a node and an edge protrusion load, save, load
// the saved file and save again to the same bytes; the blocks hold the records in id order.
TEST(ContactProtrusionFile, LoadsAndSavesByteIdentically)
{
    TempDir dir;
    const std::string a = LoadAndSave(DataFile("boundary/contacts.txt"), dir / "a.txt");
    const std::string b = LoadAndSave((dir / "a.txt").string(), dir / "b.txt");
    // Two empty results would compare equal, so the first save must have content. The data file
    // itself is not compared with it: only the saved form has to be stable.
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    EXPECT_EQ(BlockText(a, "BEGIN_CONTACTS"),
              "2\tLine\tECContact1\tGroupA\t1\t2\n"
              "3\tTri\tECContact1\tGroupA\t1\t2\t5\n"
              "7\tLine\tECContact1\tGroupB\t3\t4\n");
    // The value 15.333333333333334 has 17 significant digits, so a writer that kept fewer would
    // shift the target on saving.
    EXPECT_EQ(BlockText(a, "BEGIN_PROTRUSIONS"),
              "1\t Node 12 31 5 5 15.333333333333334 0.25 4 1 0\t(255,0,0)\n"
              "4\t Edge 12 33 1 -2.5 0.125 2 12.5 -0.125 1.5 10 2 0.5\t(0,128,255)\n");
    // Each group pair is stored once, as the upper triangle of a table: the first row holds
    // GroupA-GroupA and GroupA-GroupB, the second only GroupB-GroupB.
    EXPECT_EQ(BlockText(a, "BEGIN_ELEMENT_CONTROLS"),
              "ECContact1\tGroupA\t\tGroupB\n\t\t(1, 0, 0)\t(0, 0.25, 1.5)\t\n\t\t(1, 0.002, 0)\t\n");
}

TEST(ContactProtrusionFile, RecordsReadIntoTheirFields)
{
    CMekonData m(DataFile("boundary/contacts.txt"));
    ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
    ASSERT_EQ(m.m_Contacts.size(), 3u);
    const Contact& line = *m.m_Contacts.at(2);
    EXPECT_EQ(line.m_Type, 0);
    EXPECT_EQ(line.m_NodeIDs, (std::vector<int>{1, 2}));
    EXPECT_EQ(m.m_Contacts.at(3)->m_Type, 1);
    EXPECT_EQ(m.m_Contacts.at(7)->m_GroupName, "GroupB");

    const auto* control = dynamic_cast<const ECContact*>(m.m_ElementControls.at("ECContact1").get());
    ASSERT_NE(control, nullptr) << "an unreferenced control named ...Contact... is an ECContact";
    EXPECT_TRUE(control->IsPairActive("GroupB", "GroupB"));
    // The pair is asked for in the reverse of its stored order. Its entry is (0, 0.25, 1.5) under
    // GroupA, so the lookup has to be symmetric: flag 0 gives false here, and the third number is
    // the friction 1.5 expected next.
    EXPECT_FALSE(control->IsPairActive("GroupB", "GroupA"));
    EXPECT_EQ(control->GetPairFriction2("GroupB", "GroupA"), 1.5);

    // After the kind, record 4 reads: cell 12, edge 33, node 1 with target (-2.5, 0.125), node 2
    // with target (12.5, -0.125), start 1.5, lifetime 10, magnitude 2, width 0.5.
    const Protrusion& edge = *m.m_Protrusions.at(4);
    EXPECT_EQ(edge.m_Kind, Protrusion::kEdge);
    EXPECT_EQ(edge.m_CellID, 12);
    EXPECT_EQ(edge.m_EdgeID, 33);
    EXPECT_EQ(edge.m_Node1, 1);
    EXPECT_EQ(edge.m_Target1, Vector2(-2.5, 0.125));
    EXPECT_EQ(edge.m_Node2, 2);
    EXPECT_EQ(edge.m_Target2, Vector2(12.5, -0.125));
    EXPECT_EQ(edge.m_StartTime, 1.5);
    EXPECT_EQ(edge.m_Lifetime, 10.0);
    EXPECT_EQ(edge.m_Magnitude, 2.0);
    EXPECT_EQ(edge.m_Width, 0.5);
    EXPECT_EQ(edge.m_Color[1], 128);
    EXPECT_EQ(edge.m_pOwner, &m);
    EXPECT_EQ(m.m_Protrusions.at(1)->m_Kind, Protrusion::kNode);
    EXPECT_EQ(m.m_Protrusions.at(1)->m_Node1, 5);
}

// Bad records stop the load with the file, the line and what was expected.
TEST(ContactProtrusionFile, BadRecordsNameFileAndLine)
{
    struct Case {
        const char* body;
        int line;
        const char* expected;
    };
    const Case cases[] = {
        {"BEGIN_CONTACTS\n1\tLine\tEC\tG\t1\n", 9, "expected the second node of a Line contact (an integer), found the end"},
        {"BEGIN_CONTACTS\n1\tTri\tEC\tG\t1\tx\t3\n", 8, "expected the second node of a Tri contact (an integer), found 'x'"},
        {"BEGIN_CONTACTS\n1\tLine\tEC\tG\t1\t2\n1\tLine\tEC\tG\t3\t4\n", 9, "contact 1 appears twice"},
        {"BEGIN_PROTRUSIONS\n1\t Blob 1 2 3 4 5 6 7 8 9\t(1,2,3)\n", 8,
         "expected the protrusion kind (Node or Edge), found 'Blob'"},
        {"BEGIN_PROTRUSIONS\n1\t Node 12 31 5 5 15 0.25 4 1\t(255,0,0)\n", 8,
         "expected the width of a protrusion (a number), found '(255,0,0)'"},
        {"BEGIN_PROTRUSIONS\n\n1\t Edge 12 33 1 -2.5 0.125 1 0.5 10 2 0.5\t(0,128,255)\n", 9,
         "expected the magnitude of a protrusion (a number), found '(0,128,255)'"},
        {"BEGIN_PROTRUSIONS\n1\t Node 12 31 5 5 15 0.25 4 1 0\n2 Node", 8,
         "expected '(' of a protrusion's colour, found the end of the line"},
        {"BEGIN_PROTRUSIONS\n1\t Node 12 31 5 5 15 0.25 4 1 0 (1,2,3)\n1\t Node 12 31 5 5 15 0.25 4 1 0 (1,2,3)\n", 9,
         "protrusion 1 appears twice"},
        {"BEGIN_ELEMENT_CONTROLS\nECContact1\tA\n\t\t(x, 0, 0)\n", 9,
         "expected the contact flag of a group pair of an ECContact control (an integer), found 'x,'"},
    };
    TempDir dir;
    const fs::path file = dir / "bad.txt";
    for (const Case& c : cases) {
        WriteAll(file, std::string(kHeader) + "\n" + c.body);
        // All cases reuse one path; a new model for each keeps the records and error of one case
        // out of the next.
        CMekonData m(file.string());
        EXPECT_EQ(m.LoadModel(false), 0) << c.body;
        const std::string where = file.string() + ": line " + std::to_string(c.line) + ": ";
        EXPECT_NE(m.LastError().find(where + c.expected), std::string::npos) << m.LastError();
    }
}
