#include <gtest/gtest.h>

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
