/*
 * Follows triplets, each a centre point with three arm points, through adding, matching to
 * junctions, rotating, saving, selecting and deleting. A triplet holds only point ids; positions
 * and home marks are in the mesh's points, so the tests check both lists. The fixture lends its
 * services to a mesh by pointer and must outlive that use. Meshes wired to the same fixture share
 * its profile, which is how a triplet saved from one image can be inserted in another. The image
 * path decides which stack a new triplet is numbered in.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "digitizing/objectdata.h"
#include "engine/model/TripleJunction.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"
#include "tests/digitizing/MeshFixtures.h"
#include "tests/digitizing/TempDir.h"

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;

// Unit vector for an angle in degrees. With y pointing down, 90 degrees points down the image and
// 270 up.
Vector2 Direction(double degrees) { return Vector2(std::cos(degrees * kDegree), std::sin(degrees * kDegree)); }

// A mesh wired to a profile of its own in a fresh folder, at a given zoom and image.
struct TripletFixture {
    // Declared first because the profile's path is built from it; members are destroyed in reverse
    // order, so the folder goes after the profile.
    TempDir dir;
    korvo::Profile profile{dir.File("korvo.ini")};
    korvo::ScriptedPrompts prompts;
    MeshViewSettings view;
    TripletServices services;
    // The services hold the address of this field, so a test can change the mode after Wire by
    // writing here.
    int directionSet = 0;
    std::vector<ZTri> sent;

    // Hands the mesh pointers into this fixture, and the callback captures this as well. It may be
    // called for several meshes; they then all use the same services, and whatever they send is
    // gathered in one list.
    void Wire(objectdata& mesh, const std::string& imagePath) {
        services.profile = &profile;
        services.directionSet = &directionSet;
        services.sendToTable = [this](const ZTri& t) {
            sent.push_back(t);
            return 1;
        };
        mesh.m_tripletServices = &services;
        mesh.m_displaySettings = &view;
        mesh.m_prompts = &prompts;
        mesh.m_imagePath = imagePath;
    }
};

// Stores the angles as unit vectors and the keys as given, both in list order. The loops do not
// count, so neither list may be longer than the array it fills; the callers pass three values.
TripleJunction Junction(double x, double y, std::initializer_list<double> degrees, std::initializer_list<int> keys) {
    TripleJunction j;
    j.x = x;
    j.y = y;
    int k = 0;
    for (double d : degrees) j.t[k++] = Direction(d);
    k = 0;
    for (int e : keys) j.e[k++] = e;
    return j;
}

}  // namespace

TEST(MeshTriplets, AddTripletAtZoomTwoNumbersFromTheStackCounter) {
    TripletFixture f;
    f.view.m_dZoomX = f.view.m_dZoomY = 2.0;
    objectdata first;
    f.Wire(first, "/data/exp/run_Z003.tif");
    first.AddTripletAt(205, 101);
    struct Expected {
        int id;
        float x, y;
    };
    // The position is divided by the zoom and truncated: 205 / 2 = 102.5 gives 102, and 101 / 2 =
    // 50.5 gives 50. The arms are not scaled: one lies 25 above the centre, the others 17.5 to
    // each side and 17.5 below, the same offsets as at zoom 1.
    const Expected points[] = {{10, 102, 50}, {11, 102, 25}, {12, 119.5f, 67.5f}, {13, 84.5f, 67.5f}};
    for (const Expected& e : points) {
        ASSERT_TRUE(first.PointExists(e.id)) << e.id;
        const ZPoint& p = first.m_points.at(e.id);
        EXPECT_EQ(p.x, e.x) << e.id;
        EXPECT_EQ(p.y, e.y) << e.id;
        EXPECT_EQ(p.value, 3.0) << e.id;
        EXPECT_EQ(p.home, 1) << e.id;
    }
    ASSERT_EQ(first.m_triplets.size(), 1u);
    EXPECT_EQ(first.m_triplets[0].centre, 10);
    EXPECT_EQ(first.m_triplets[0].arm3, 13);
    // This is an index into m_triplets, not the id of the centre.
    EXPECT_EQ(first.m_currentTriplet, 0);

    // The next slice of the same stack continues the counter; another stack starts afresh.
    objectdata next, other;
    f.Wire(next, "/data/exp/run_Z004.tif");
    f.Wire(other, "/data/exp/embryo_Z001.tif");
    next.AddTripletAt(0, 0);
    other.AddTripletAt(0, 0);
    // Numbers go up in tens, so a centre and its three arms take 10 to 13 and the next triplet
    // starts at 20.
    EXPECT_EQ(next.m_triplets[0].centre, 20);
    EXPECT_EQ(other.m_triplets[0].centre, 10);
}

TEST(MeshTriplets, ExistingPointsAreNotReplacedByANewTriplet) {
    TripletFixture f;
    objectdata mesh;
    f.Wire(mesh, "/x/a_Z1.tif");
    // The first triplet of a stack has centre 10, so its first arm would be point 11, which is
    // taken here.
    PutPoint(mesh, 11, 500, 500, 7);
    mesh.AddTripletAt(100, 100);
    EXPECT_EQ(mesh.m_points.at(11).x, 500.0f);
    EXPECT_EQ(mesh.m_points.at(11).home, 7);
}

TEST(MeshTriplets, MatchArmsPairsTheClosestCyclicOrder) {
    TripletFixture f;
    objectdata mesh;
    f.Wire(mesh, "");
    struct Case {
        const char* what;
        double arms[3];
        double junction[3];
        double expected[3];   // the direction given to arms 1 to 3
        int keys[3];
    };
    // In S1 the arm at 90 degrees is nearest to the junction's third direction, 80, so the order
    // shifts by one and the keys 7, 8, 9 arrive as 9, 7, 8. Keys always travel with their
    // directions in these cases, also through the exchange in the last one.
    const Case cases[] = {
        {"S1", {90, 210, 330}, {200, 320, 80}, {80, 200, 320}, {9, 7, 8}},
        {"S0", {0, 120, 240}, {5, 125, 245}, {5, 125, 245}, {7, 8, 9}},
        {"S2", {0, 120, 240}, {115, 235, 355}, {355, 115, 235}, {9, 7, 8}},
        // The junction turns the other way round: its second and third are exchanged first.
        {"opposite turn", {0, 120, 240}, {5, 245, 125}, {5, 125, 245}, {7, 9, 8}},
    };
    for (const Case& c : cases) {
        // The arms have lengths 30, 12 and 1, yet unit vectors are expected back: only the
        // directions count in the matching.
        const Vector2 arms[3] = {Direction(c.arms[0]) * 30.0, Direction(c.arms[1]) * 12.0, Direction(c.arms[2])};
        const TripleJunction j = Junction(0, 0, {c.junction[0], c.junction[1], c.junction[2]}, {7, 8, 9});
        std::vector<double> directions;
        std::vector<int> keys;
        mesh.MatchArmsToJunction(arms, j, directions, keys);
        // Two numbers, x then y, for each of the three arms.
        ASSERT_EQ(directions.size(), 6u);
        for (int k = 0; k < 3; ++k) {
            const Vector2 want = Direction(c.expected[k]);
            EXPECT_NEAR(directions[2 * k], want.x, 1e-12) << c.what << " arm " << k + 1;
            EXPECT_NEAR(directions[2 * k + 1], want.y, 1e-12) << c.what << " arm " << k + 1;
            EXPECT_EQ(keys[k], c.keys[k]) << c.what << " arm " << k + 1;
        }
    }
}

TEST(MeshTriplets, DirectionSetFollowsTheMode) {
    TripletFixture f;
    TripleJunction j = Junction(50, 60, {0, 120, 240}, {4, 5, 6});
    // The three sets are turned 90 degrees against each other, so the first arm alone shows which
    // one was used.
    for (int k = 0; k < 3; ++k) {
        j.d[k] = Direction(90.0 + 120.0 * k);
        j.f[k] = Direction(180.0 + 120.0 * k);
    }
    const double firstArm[3] = {0, 90, 180};   // modes 0, 1, 2
    for (int mode = 0; mode < 3; ++mode) {
        objectdata mesh;
        f.Wire(mesh, "/x/a_Z1.tif");
        f.directionSet = mode;
        const int centre = 40;
        mesh.InsertTriplet(j, &centre);
        // With centre 40 the arms are 41 to 43, here 20 long: mode 0 puts the first at (70, 60),
        // mode 1 at (50, 80) and mode 2 at (30, 60).
        const ZPoint& arm = mesh.m_points.at(41);
        EXPECT_NEAR(arm.x, 50 + 20 * std::cos(firstArm[mode] * kDegree), 1e-4) << mode;
        EXPECT_NEAR(arm.y, 60 + 20 * std::sin(firstArm[mode] * kDegree), 1e-4) << mode;
        EXPECT_EQ(arm.home, 4);
        EXPECT_EQ(mesh.m_points.at(43).home, 6);
        EXPECT_EQ(mesh.m_points.at(40).home, 1);
    }
}

TEST(MeshTriplets, RotateThreeTimesRestoresEveryArm) {
    TripletFixture f;
    objectdata mesh;
    f.Wire(mesh, "/x/a_Z1.tif");
    mesh.AddTripletAt(100, 100);
    // Marks in misc and home show that a rotation moves the whole content of a point and not just
    // its position.
    mesh.m_points.at(12).misc = {1.5};
    mesh.m_points.at(13).home = 9;
    const objectdata before = mesh;
    // Takes the id of the centre. Point 11 gets the content of 12, 12 that of 13 and 13 that of
    // 11, while each point keeps its own id; three turns therefore end where they began.
    mesh.RotateTriplet(10);
    EXPECT_EQ(mesh.m_points.at(11).x, before.m_points.at(12).x);
    EXPECT_EQ(mesh.m_points.at(11).misc, before.m_points.at(12).misc);
    EXPECT_EQ(mesh.m_points.at(12).home, 9);
    EXPECT_EQ(mesh.m_points.at(13).y, before.m_points.at(11).y);
    EXPECT_EQ(mesh.m_points.at(11).iden, 11);
    mesh.RotateTriplet(10);
    mesh.RotateTriplet(10);
    for (int id = 10; id <= 13; ++id) {
        const ZPoint& p = mesh.m_points.at(id);
        const ZPoint& q = before.m_points.at(id);
        EXPECT_EQ(p.x, q.x) << id;
        EXPECT_EQ(p.y, q.y) << id;
        EXPECT_EQ(p.home, q.home) << id;
        EXPECT_EQ(p.misc, q.misc) << id;
    }
    mesh.RotateTriplet(50);   // no such triplet: reported, nothing made
    EXPECT_EQ(mesh.m_points.size(), 4u);
    EXPECT_EQ(f.prompts.Messages().back(), "Inconsistant Mesh RotateTriplet\n");
}

TEST(MeshTriplets, InsertLastTripletWithNothingSavedChangesNothing) {
    TripletFixture f;
    objectdata mesh;
    f.Wire(mesh, "/x/a_Z1.tif");
    // Ids 0 to 3 are where the points would land if an absent entry were read as a saved id of 0.
    for (int id = 0; id <= 3; ++id) PutPoint(mesh, id, 100.0f + id, 50.0f);
    EXPECT_FALSE(mesh.InsertLastTriplet());
    for (int id = 0; id <= 3; ++id) EXPECT_EQ(mesh.m_points.at(id).x, 100.0f + id);
    EXPECT_TRUE(mesh.m_triplets.empty());
}

TEST(MeshTriplets, SaveThenInsertLastTripletOnAnotherImage) {
    TripletFixture f;
    objectdata mesh;
    f.Wire(mesh, "/x/a_Z1.tif");
    mesh.AddTripletAt(100, 40);
    mesh.AddTripletAt(300, 300);
    mesh.m_points.at(10).x = 101.75f;
    // The current triplet, and not the one added last, is what goes to the profile.
    mesh.m_currentTriplet = 0;
    mesh.SaveLastTriplet(3, 7);
    EXPECT_EQ(f.profile.GetInt("Data", "Triplet0ID", -1), 10);
    // The profile holds whole numbers, so 101.75 is stored as 101, while the table below receives
    // the full value.
    EXPECT_EQ(f.profile.GetInt("Data", "Triplet0X", -1), 101);
    EXPECT_EQ(f.profile.GetInt("Data", "Triplet1Y", -1), 15);
    EXPECT_EQ(f.profile.GetInt("Data", "Triplet3ID", -1), 13);
    // All triplets of the mesh go to the table, not only the current one.
    ASSERT_EQ(f.sent.size(), 2u);
    EXPECT_EQ(f.sent[1].centre, 20);
    EXPECT_EQ(f.sent[0].zStack, 3);
    EXPECT_EQ(f.sent[0].time, 7);
    EXPECT_DOUBLE_EQ(f.sent[0].vectors[0].x, 101.75);
    // The first vector is the centre's position and the others are arms relative to it: 15 - 40 =
    // -25 here, and 117.5 - 101.75 = 15.75 on the next line.
    EXPECT_DOUBLE_EQ(f.sent[0].vectors[1].y, -25.0);
    EXPECT_DOUBLE_EQ(f.sent[0].vectors[2].x, 17.5 - 1.75);

    objectdata other;
    f.Wire(other, "/x/a_Z2.tif");
    // Unlike in AddTripletAt, a point that already has one of the ids is overwritten.
    PutPoint(other, 12, 1, 1, 8);
    EXPECT_TRUE(other.InsertLastTriplet());
    ASSERT_EQ(other.m_triplets.size(), 1u);
    EXPECT_EQ(other.m_triplets[0].centre, 10);
    EXPECT_EQ(other.m_points.at(12).x, 117.0f);   // replaced, truncated position
    EXPECT_EQ(other.m_points.at(12).home, 1);
    other.m_points.at(11).x = 0.0f;
    EXPECT_TRUE(other.InsertLastTriplet());        // again: the same triplet, points reset
    EXPECT_EQ(other.m_triplets.size(), 1u);
    EXPECT_EQ(other.m_currentTriplet, 0);
    EXPECT_EQ(other.m_points.at(11).x, 100.0f);
}

TEST(MeshTriplets, AlignTripletToJunctionKeepsArmLengths) {
    TripletFixture f;
    objectdata mesh;
    f.Wire(mesh, "/x/a_Z1.tif");
    mesh.AddTripletAt(100, 100);   // arms at 270 (up), 45 and 135 degrees (y down)
    const TripleJunction j = Junction(200.4, 150.0, {270, 40, 140}, {1005, 2007, 5007});
    EXPECT_FALSE(mesh.TripletExists(j));
    mesh.AlignTripletNearJunction(j);   // no triplet centre within 1 of the junction
    EXPECT_EQ(mesh.m_points.at(10).x, 100.0f);
    // The arms turn to the junction's directions and keep their lengths: the first is 25 long and
    // points up, so it ends at y = 150 - 25 = 125. The keys become the arms' home marks, by which
    // TripletExists then finds the triplet.
    mesh.AlignTripletToJunction(j, 10);
    EXPECT_FLOAT_EQ(mesh.m_points.at(10).x, 200.4f);
    const ZPoint& arm1 = mesh.m_points.at(11);
    EXPECT_NEAR(arm1.x, 200.4, 1e-4);
    EXPECT_NEAR(arm1.y, 125.0, 1e-4);
    EXPECT_EQ(arm1.home, 1005);
    const ZPoint& arm2 = mesh.m_points.at(12);
    EXPECT_NEAR(std::hypot(arm2.x - 200.4, arm2.y - 150.0), std::sqrt(2 * 17.5 * 17.5), 1e-4);
    EXPECT_EQ(arm2.home, 2007);
    EXPECT_TRUE(mesh.TripletExists(j));

    // Moved away, the triplet comes back by its centre lying within 1 of the junction.
    TripleJunction moved = j;
    moved.x = 200.9;
    moved.y = 150.0;
    moved.t[0] = Direction(280);
    // The centre is at x = 200.4, only 0.5 away from the junction, so this time it is found and
    // moved.
    mesh.AlignTripletNearJunction(moved);
    EXPECT_FLOAT_EQ(mesh.m_points.at(10).x, 200.9f);
}

TEST(MeshTriplets, TripletExistsByTheArmsMarks) {
    TripletFixture f;
    struct Case {
        int homes[3];
        bool exists;
    };
    // The junction's keys are 7, 7 and 9. Two arms with matching marks are enough, as in 9, 7, 12;
    // a single one, as in 9, 12, 12, is not.
    const Case cases[] = {{{9, 7, 12}, true}, {{7, 9, 7}, true}, {{1, 1, 1}, false}, {{9, 12, 12}, false}};
    const TripleJunction j = Junction(0, 0, {0, 120, 240}, {7, 7, 9});
    for (const Case& c : cases) {
        objectdata mesh;
        f.Wire(mesh, "/x/a_Z1.tif");
        mesh.AddTripletAt(10, 10);
        const ZTri& t = mesh.m_triplets[0];
        const int arms[3] = {t.arm1, t.arm2, t.arm3};
        for (int k = 0; k < 3; ++k) mesh.m_points.at(arms[k]).home = c.homes[k];
        EXPECT_EQ(mesh.TripletExists(j), c.exists) << c.homes[0] << c.homes[1] << c.homes[2];
    }
    // The arms of a new triplet all have mark 1, so these keys equal them, but that mark does not
    // identify a junction.
    const TripleJunction ones = Junction(0, 0, {0, 120, 240}, {1, 1, 1});
    objectdata mesh;
    f.Wire(mesh, "/x/a_Z1.tif");
    mesh.AddTripletAt(10, 10);
    EXPECT_FALSE(mesh.TripletExists(ones));
}

TEST(MeshTriplets, TripletsByPositionAndRectangle) {
    TripletFixture f;
    f.view.m_nSelectionKind = 7;
    objectdata mesh;
    f.Wire(mesh, "/x/a_Z1.tif");
    mesh.AddTripletAt(100, 100);
    mesh.AddTripletAt(200, 100);
    mesh.AddTripletAt(300, 100);
    EXPECT_EQ(mesh.GetCloseItemInfo(201, 102), "Triplet 20");
    mesh.SelectClose(201, 102);
    EXPECT_TRUE(mesh.m_triplets[1].selected);
    EXPECT_EQ(mesh.m_currentTriplet, 1);
    // The rectangle holds the first two centres. Toggling selects the first and clears the second,
    // which SelectClose had selected.
    EXPECT_EQ(mesh.ToggleTripletsInRect(90, 90, 210, 110), 3);
    EXPECT_TRUE(mesh.m_triplets[0].selected);
    EXPECT_FALSE(mesh.m_triplets[1].selected);
    mesh.DeleteInRect(150, 90, 350, 110);   // the two right-hand ones, one after the other
    ASSERT_EQ(mesh.m_triplets.size(), 1u);
    // The deleted triplets take their points with them: of twelve, the four of the first triplet
    // remain.
    EXPECT_EQ(mesh.m_points.size(), 4u);
    mesh.DeleteClose(100, 100);
    EXPECT_TRUE(mesh.m_triplets.empty());
}

TEST(MeshTriplets, AddTripletFromAJunctionRecord) {
    TripletFixture f;
    objectdata mesh;
    f.Wire(mesh, "/x/slices_Z001.tif");
    JunctionTripletRecord record;
    record.marks = {3005, 3007, 5007};
    record.directions = {1, 0, 0, 1, -0.6, -0.8};
    record.x = 40;
    record.y = 50;
    record.length = 10;
    record.centreId = 70;   // an explicit centre also becomes the stack's counter
    mesh.AddTriplet(record);
    ASSERT_EQ(mesh.m_triplets.size(), 1u);
    EXPECT_EQ(mesh.m_triplets[0].centre, 70);
    // Each arm is the centre plus length times direction: 40 + 10 * 1 = 50, then 50 + 10 * 1 = 60
    // and 40 - 10 * 0.6 = 34.
    EXPECT_EQ(mesh.m_points.at(71).x, 50.0f);
    EXPECT_EQ(mesh.m_points.at(72).y, 60.0f);
    EXPECT_FLOAT_EQ(mesh.m_points.at(73).x, 34.0f);
    EXPECT_EQ(mesh.m_points.at(73).home, 5007);
    EXPECT_EQ(mesh.m_points.at(70).home, 1);

    // Without an explicit centre the numbering goes on from 70 to 80.
    record.centreId.reset();
    mesh.AddTriplet(record);
    EXPECT_EQ(mesh.m_triplets[1].centre, 80);
    EXPECT_EQ(mesh.m_currentTriplet, 1);
}
