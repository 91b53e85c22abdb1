#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/model/CMekonData.h"
#include "tests/engine/ModelTestSupport.h"

using namespace enginetest;

// Load, save, load the saved file and save again: the saved files are identical, and the
// conditions block holds every record in name order (byte order: "10" before "9").
TEST(ConditionRoundTrip, SavedFilesAreByteIdentical)
{
    struct Case {
        const char* fixture;
        const char* conditions;
    };
    const Case cases[] = {
        {"boundary/conditions2d.txt",
         "10\tNode\t2\tSX\t4\t0.01\tRY\t1\t3\t\n"
         "9\tNode\t4\tZX\t2\tNY\tDA\t7\t\n"
         "Auto\tNode\tAutoID\tNX\tDY\t0\t\n"
         "Corner1\tCorner\t1\tDX\t0\tDY\t0\t\n"
         "Drag\tNode\t3\tVX\t0.5\tFY\t-2.5\t\n"
         "Grav\tBodyForce\t0\t-9.81\tAll\n"
         "Len\tFunction\t1\t0\t2\t-1\t0\t4\t0.25\n"
         "Odd\tNode\t1\t?X\t1.5\tNY\t\n"
         "Push\tBodyForce\t1.5\t0\t1\t2\t\n"},
        {"boundary/conditions3d.txt",
         "F3\tFunction\t1\t2\t3\t1\t-0.5\t0\t0\t2\t0\n"
         "Fix\tNode\t1\tDX\t0\tDY\t0\tDZ\t0\n"
         "G\tBodyForce\t0\t0\t-1\tAll\n"
         "Slide\tNode\t2\tNX\tNY\tSZ1\t\t0.5\n"
         "Top\tNode\tAutoID\tXX\t0\tNY\tNZ\n"},
        // The Custom records list their keywords out of order: the writer puts them in its order.
        {"boundary/walls_and_loads.txt",
         "Box\tPeriodic\n"
         "Join\tContactControl\tTA\tTB\tChangeNeighbours\n"
         "Missing\tRigidBoundary\tRadius 5 Center 1.5 -2 Nodes 1 99 \n"
         "Other\tContactControl\tTB\tTB\tChangeNeighbours\n"
         "Pinch\tCustom\t-1.5\tCenter 0\tDivideByDistFromCenter\tRegionRightAtCell 7\n"
         "Ring\tRigidBoundary\tRadius 60 Center 0 0 Nodes 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 CONT\n"
         "\t\t\t21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39 40 CONT\n\t\t\t41 42 43 44 45 \n"
         "Shell\tEllipsoid\t2\t1\t1\t1\tcap\n"
         "Shell0\tEllipsoid\t3\t2.5\t1\t0\n"
         "Squeeze\tCustom\t2\tCenter 1.25\tNeckOnly\tMultiplyByDistFromCenter\tRegion -10 10\t"
         "RegionRightAtPace 0.5 IfNumNormalLessThan 3\n"
         "Touch\tContactControl\tTA\tTA\tCreateContacts\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string a = LoadAndSave(DataFile(c.fixture), dir / "a.txt");
        const std::string b = LoadAndSave((dir / "a.txt").string(), dir / "b.txt");
        EXPECT_FALSE(a.empty()) << c.fixture;
        EXPECT_EQ(a, b) << c.fixture;
        EXPECT_EQ(BlockText(a, "BEGIN_BOUNDARY_CONDITIONS"), c.conditions) << c.fixture;
    }
}

// Edge, edge-force, pressure and stress records, with 45 ids on "CONT" lines: the saved files
// are identical, and the records come back as written (the stress keywords x first).
TEST(ConditionRoundTrip, EdgeAndLoadConditions)
{
    auto ids = [](int first, int last) {
        std::string out;
        for (int id = first; id <= last; ++id) out += (id > first && (id - first) % 20 == 0 ? "CONT\n\t\t\t" : "") + std::to_string(id) + " ";
        return out;
    };
    const std::string conditions = "Bottom\tEdgeN\t1\t" + ids(2, 46) + "47\n" +
                                   "Group\tEdgeF\t52\t54 55 \n"
                                   "Load\tPressure\t1.5 Nodes " + ids(1, 45) + "\n" +
                                   "Pull\tStress\t0.5\t0\t0.1\tReferenceDimensionX\t46\tReferenceDimensionY\t20\n"
                                   "Side\tEdgeN\t50\t53\n"
                                   "Top\tEdgeTN\t50\t60 51\n";
    TempDir dir;
    LogCapture log;
    const std::string a = LoadAndSave(DataFile("boundary/edge_conditions.txt"), dir / "a.txt");
    const std::string b = LoadAndSave((dir / "a.txt").string(), dir / "b.txt");
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    EXPECT_EQ(BlockText(a, "BEGIN_BOUNDARY_CONDITIONS"), conditions);
    EXPECT_EQ(log.Captured().find("WARNING"), std::string::npos) << log.Captured();
}

// A record naming a node the model does not hold loads, with a warning naming the condition.
TEST(ConditionRoundTrip, MissingNodesLoadWithAWarning)
{
    const char* records[] = {"E\tEdgeN\t1\t2 7 3", "E\tEdgeTN\t1\t2 3 9", "E\tEdgeF\t1\t2 8",
                             "E\tPressure\t1 Nodes 1 2 8"};
    for (const char* record : records) {
        TempDir dir;
        const fs::path path = dir / "m.txt";
        std::ofstream(path) << "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n"
                               "1\t0\t0\t0\t0\n2\t1\t0\t1\t0\n3\t2\t0\t2\t0\n\nBEGIN_BOUNDARY_CONDITIONS\n"
                            << record << "\n";
        LogCapture log;
        CMekonData model(path.string());
        EXPECT_EQ(model.LoadModel(false), 3) << record << model.LastError();
        EXPECT_NE(log.Captured().find("WARNING: boundary condition E: "), std::string::npos) << record << log.Captured();
        EXPECT_EQ(model.m_Nodes.size(), 3u) << record;
    }
}

// Point-on-triangle, friction and node drag records: the saved files are identical and hold the
// records as written.
TEST(ConditionRoundTrip, ContactFrictionAndDragConditions)
{
    TempDir dir;
    LogCapture log;
    const std::string a = LoadAndSave(DataFile("boundary/contact_conditions.txt"), dir / "a.txt");
    const std::string b = LoadAndSave((dir / "a.txt").string(), dir / "b.txt");
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    EXPECT_EQ(BlockText(a, "BEGIN_BOUNDARY_CONDITIONS"),
              "D\tNodeDrag\tX\tTimeStiffness [(0,1),(10,3)]\tWoundEdge  WidthFactor  2\tUseAreaFactor\n"
              "E\tNodeDrag\tY\t0.5\tCell 7\n"
              "Fr_PointContact_4_5\tFriction\t4\t5\tPointContact_4_5\t1.5\t0.25\t0\t0\n"
              "PointContact_4_5\tPointTriN\t4\t1\t2\t3\t1\tFr_PointContact_4_5\n");
    EXPECT_EQ(log.Captured().find("WARNING"), std::string::npos) << log.Captured();
}

// An edge chain naming 43 nodes the model lacks, its two remaining interior nodes 2 and 29 off
// the chord: every save writes them in the chain's order ("2 29", as they stood), the first as
// the second, for both edge conditions; the warning names the missing nodes once per load. (The
// old order put them by a coordinate that the straightening then changed: the first save wrote
// "29 2".) As an EdgeTN both nodes are put at one point, and keep their order there.
TEST(ConditionRoundTrip, EdgeChainKeepsItsOrderInEverySave)
{
    const std::string fixture = ReadAll(DataFile("boundary/edge-chain-with-missing-nodes.txt"));
    for (const char* type : {"EdgeN", "EdgeTN"}) {
        SCOPED_TRACE(type);
        TempDir dir;
        std::string text = fixture;
        text.replace(text.find("\tEdgeN\t"), 7, std::string("\t") + type + "\t");
        WriteAll(dir / "chain.txt", text);
        LogCapture log;
        const std::string a = LoadAndSave((dir / "chain.txt").string(), dir / "a.txt");
        const std::string b = LoadAndSave((dir / "a.txt").string(), dir / "b.txt");
        ASSERT_FALSE(a.empty());
        EXPECT_EQ(BlockText(a, "BEGIN_BOUNDARY_CONDITIONS"), std::string("Bottom\t") + type + "\t1\t2 29 47\n");
        EXPECT_EQ(BlockText(b, "BEGIN_BOUNDARY_CONDITIONS"), BlockText(a, "BEGIN_BOUNDARY_CONDITIONS"));
        EXPECT_EQ(a, b);
        EXPECT_EQ(log.Count("WARNING: boundary condition Bottom: 43 nodes of its chain are not in the model (3, 4, 5, "),
                  1)
            << log.Captured();
    }
}
