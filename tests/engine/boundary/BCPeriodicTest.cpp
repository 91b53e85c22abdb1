#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/boundary/BCPeriodic.h"
#include "engine/driver/Model.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/boundary/ConditionTestSupport.h"

using namespace conditiontest;

namespace {

using Terms = std::vector<std::pair<int, double>>;

// A model of the given dimension word whose nodes are `nodes` (records without the block
// word) and whose only condition is the periodic condition "P".
BCPeriodic& Load(CMekonData& m, const char* dimension, const std::string& nodes)
{
    return LoadWithCondition<BCPeriodic>(m, dimension, "BEGIN_NODES\n" + nodes, "P\tPeriodic");
}

//        4 (50,100)
//  1 (0,50)      2 (100,50)      one left-right pair and one bottom-top pair
//        3 (50,0)
const char* const kTwoPairs = "1\t0\t50\t0\t50\tPeriodic\t2\n"
                              "2\t100\t50\t100\t50\tPeriodic\t1\n"
                              "3\t50\t0\t50\t0\tPeriodic\t4\n"
                              "4\t50\t100\t50\t100\tPeriodic\t3\n";

}  // namespace

// Each pair is the reference of its axis: the x pair ties only the y increments of its nodes,
// the y pair only their x increments.
TEST(BCPeriodic, TwoReferencePairsGiveTwoEquations)
{
    CMekonData m;
    BCPeriodic& bc = Load(m, "XY", kTwoPairs);
    enginetest::LogCapture log;
    const StepResult r = ApplyStep(m, bc);
    EXPECT_EQ(r.announcedEquations, 2);
    EXPECT_EQ(r.announcedTriplets, 8);
    EXPECT_EQ(r.addedEquations, 2);
    EXPECT_EQ(r.addedTriplets, 8);
    EXPECT_EQ(bc.m_FirstNodes, (std::vector<int>{2, 4}));   // the larger initial coordinate first
    EXPECT_EQ(bc.m_SecondNodes, (std::vector<int>{1, 3}));
    const std::vector<Equation> eq = Equations(m);
    ASSERT_EQ(eq.size(), 2u);
    EXPECT_EQ(eq[0].terms, (Terms{{3, 1.0}, {1, -1.0}}));   // y of node 2, y of node 1
    EXPECT_EQ(eq[1].terms, (Terms{{6, 1.0}, {4, -1.0}}));   // x of node 4, x of node 3
    EXPECT_EQ(eq[0].value, 0.0);
    EXPECT_EQ(m.m_pOutputVariables->m_RegisterKinds, (std::vector<int>{9, 9}));
    EXPECT_EQ(m.m_pOutputVariables->m_RegisterIDs, (std::vector<int>{0, 0}));
    EXPECT_EQ(log.Captured(), "");
}

// A further left-right pair follows the reference pair's stretch along x and ties its y; a
// pair whose nodes lie within the tolerance along both axes moves together along both.
TEST(BCPeriodic, FurtherPairsFollowTheReference)
{
    CMekonData m;
    BCPeriodic& bc = Load(m, "XY",
                          std::string(kTwoPairs) + "5\t0\t20\t0\t20\tPeriodic\t6\n6\t100\t20\t100\t20\tPeriodic\t5\n" +
                              "7\t30\t30\t30\t30\tPeriodic\t8\n8\t35\t33\t35\t33\tPeriodic\t7\n");
    const StepResult r = ApplyStep(m, bc);
    EXPECT_EQ(r.announcedEquations, 2 + 2 + 2);
    EXPECT_EQ(r.announcedTriplets, 8 + 12 + 8);
    EXPECT_EQ(r.addedEquations, r.announcedEquations);
    EXPECT_EQ(r.addedTriplets, r.announcedTriplets);
    const std::vector<Equation> eq = Equations(m);
    ASSERT_EQ(eq.size(), 6u);
    // Pair (6, 5) along x: +1 right node, -1 left node, -1 reference right (2), +1 reference left (1).
    EXPECT_EQ(eq[2].terms, (Terms{{10, 1.0}, {8, -1.0}, {2, -1.0}, {0, 1.0}}));
    EXPECT_EQ(eq[3].terms, (Terms{{11, 1.0}, {9, -1.0}}));
    // Pair (8, 7): within 10 of each other along x and y.
    EXPECT_EQ(eq[4].terms, (Terms{{14, 1.0}, {12, -1.0}}));
    EXPECT_EQ(eq[5].terms, (Terms{{15, 1.0}, {13, -1.0}}));
}

// Counts and equations agree in the states the plain rule would miscount: a model without any
// pair, an axis without a pair of its own, a buddy that is not in the model, and a dimension
// mode the condition does not support (after pairs were collected in a supported one).
TEST(BCPeriodic, AnnouncedEqualsAddedInEveryState)
{
    struct Case {
        const char* name;
        const char* dimension;
        std::string nodes;
        int equations;
        const char* warning;   // "" for none
    };
    const Case cases[] = {
        {"no periodic node", "XY", "1\t0\t0\t0\t0\n2\t1\t0\t1\t0\n", 0, ""},
        // Only left-right pairs, one of them also 40 apart in y: no y reference to follow.
        {"axis without a pair", "XY",
         "1\t0\t0\t0\t0\tPeriodic\t2\n2\t100\t0\t100\t0\tPeriodic\t1\n3\t0\t10\t0\t10\tPeriodic\t4\n"
         "4\t100\t50\t100\t50\tPeriodic\t3\n",
         2, "no periodic pair runs along y"},
        {"missing buddy", "XY", std::string(kTwoPairs) + "5\t0\t20\t0\t20\tPeriodic\t99\n", 2,
         "the periodic buddies 99 are not nodes of the model"},
        {"X model", "X", "1\t0\t0\tPeriodic\t2\n2\t100\t100\tPeriodic\t1\n", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMekonData m;
        BCPeriodic& bc = Load(m, c.dimension, c.nodes);
        enginetest::LogCapture log;
        for (int step = 0; step < 2; ++step) {
            const StepResult r = ApplyStep(m, bc);
            EXPECT_EQ(r.announcedEquations, c.equations);
            EXPECT_EQ(r.addedEquations, r.announcedEquations);
            EXPECT_EQ(r.addedTriplets, r.announcedTriplets);
        }
        if (*c.warning) EXPECT_EQ(log.Count(c.warning), 1) << log.Captured();   // once, not every step
        else EXPECT_EQ(log.Captured(), "");
    }

    // Pairs collected in an XY model, then the model switched to a mode without periodic ties.
    CMekonData m;
    BCPeriodic& bc = Load(m, "XY", kTwoPairs);
    EXPECT_EQ(bc.GetNumTriplets(), 8);
    m.m_Dimension = 0;
    m.m_DofsPerNode = 1;
    const StepResult r = ApplyStep(m, bc);
    EXPECT_EQ(r.announcedEquations, 0);
    EXPECT_EQ(r.addedEquations, 0);
    EXPECT_EQ(r.addedTriplets, 0);
}

//  7 (0,100) ---- 8 (100,100)      images of one point across both sides, each listing its two
//  |               |               images along the axes: the pair of the quad's two smallest
//  5 (0,0) ------ 6 (100,0)        ids is dropped, then the images left apart (6 and 8: only
//                                  node 5 pairs its buddies) are tied to the group, one pair
//                                  per image, so the four are tied by three pairs
TEST(BCPeriodic, RedundantQuadDropsThePairOfItsSmallestIds)
{
    const std::string quad = "5\t0\t0\t0\t0\t0\t0\tPeriodic\t6\t7\n6\t100\t0\t0\t100\t0\t0\tPeriodic\t5\t8\n"
                             "7\t0\t100\t0\t0\t100\t0\tPeriodic\t5\t8\n8\t100\t100\t0\t100\t100\t0\tPeriodic\t6\t7\n";
    {
        // Reference pairs (2, 1) along x and (4, 3) along y come first; of the quad's pairs
        // (6, 5) along x and (7, 5) along y, (6, 5) goes; (6, 5) and (8, 6) then tie 6 and 8.
        CMekonData m;
        BCPeriodic& bc = Load(m, "XYZ",
                              "1\t0\t50\t0\t0\t50\t0\tPeriodic\t2\n2\t100\t50\t0\t100\t50\t0\tPeriodic\t1\n"
                              "3\t50\t0\t0\t50\t0\t0\tPeriodic\t4\n4\t50\t100\t0\t50\t100\t0\tPeriodic\t3\n" +
                                  quad);
        enginetest::LogCapture log;
        const StepResult r = ApplyStep(m, bc);
        EXPECT_EQ(bc.m_FirstNodes, (std::vector<int>{2, 4, 7, 6, 8}));
        EXPECT_EQ(bc.m_SecondNodes, (std::vector<int>{1, 3, 5, 5, 6}));
        EXPECT_EQ(bc.m_RefX, 0);
        EXPECT_EQ(bc.m_RefY, 1);
        // (2,1): y, z; (4,3): x, z; (7,5): x, y following the reference (4,3), z; (6,5): x
        // following (2,1), y, z; (8,6): x, y following (4,3), z.
        EXPECT_EQ(r.announcedEquations, 13);
        EXPECT_EQ(r.announcedTriplets, 64);
        EXPECT_EQ(r.addedEquations, 13);
        EXPECT_EQ(r.addedTriplets, 64);
        EXPECT_EQ(log.Captured(), "");
    }
    {
        // The dropped pair is the x reference: the error is reported, and the x axis follows its
        // first remaining pair, so no pair is tied to a pair of the other axis; 6 and 8 are tied
        // to the group again.
        CMekonData m;
        BCPeriodic& bc = Load(m, "XYZ", quad + "9\t0\t50\t0\t0\t50\t0\tPeriodic\t10\n10\t100\t50\t0\t100\t50\t0\tPeriodic\t9\n");
        enginetest::LogCapture log;
        const StepResult r = ApplyStep(m, bc);
        EXPECT_EQ(log.Count("reference pair Overconstrained"), 1) << log.Captured();
        EXPECT_EQ(bc.m_FirstNodes, (std::vector<int>{7, 10, 6, 8}));
        EXPECT_EQ(bc.m_SecondNodes, (std::vector<int>{5, 9, 5, 6}));
        EXPECT_EQ(bc.m_RefX, 1);
        EXPECT_EQ(bc.m_RefY, 0);
        // (7,5): x, z; (10,9): y, z; (6,5): x following (10,9), y, z; (8,6): x, y following
        // (7,5), z. Nodes 5 to 10 have the indices 0 to 5, so node n's axis c is 3 (n - 5) + c.
        EXPECT_EQ(r.announcedEquations, 10);
        EXPECT_EQ(r.addedEquations, 10);
        EXPECT_EQ(r.addedTriplets, r.announcedTriplets);
        std::vector<Terms> following;
        for (const Equation& e : Equations(m))
            if (e.terms.size() != 2u) following.push_back(e.terms);
        EXPECT_EQ(following, (std::vector<Terms>{{{3, 1.0}, {0, -1.0}, {15, -1.0}, {12, 1.0}},
                                                 {{10, 1.0}, {4, -1.0}, {7, -1.0}, {1, 1.0}}}));
    }
}

// The record holds nothing but the type word; the reader leaves the next word for the block.
TEST(BCPeriodic, RecordIsTheNameAndTypeWordOnly)
{
    CMekonData m;
    const std::string text = Header("XY") + "BEGIN_BOUNDARY_CONDITIONS\nP\tPeriodic\nQ\tPeriodic\nBEGIN_CONTROLS\n";
    ASSERT_EQ(ReadText(m, text), "");
    ASSERT_EQ(m.m_BoundaryConditions.size(), 2u);
    EXPECT_EQ(Written(*m.m_BoundaryConditions.at("P")), "P\tPeriodic\n");
}

// Through the run path: a periodic strip of two cells (see the fixture) held at one node.
// The edges' tension draws the strip together; after every step the images stay one period
// apart along x (both pairs by the same offset) and level along y.
TEST(BCPeriodic, RunKeepsTheImagesOnePeriodApart)
{
    enginetest::TempDir dir;
    const std::string path = (dir / "strip.txt").string();
    std::filesystem::copy_file(enginetest::DataFile("boundary/periodic_strip.txt"), path);
    CMekonData model(path);
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    Model run;
    run.SetModel(&model);
    enginetest::LogCapture log;
    for (int step = 1; step <= 3; ++step) {
        model.m_Controls.m_NumberSteps = 1;
        ASSERT_EQ(run.Run(), 1) << run.StopReason() << log.Captured();
        auto at = [&](int id) { return model.m_Nodes.at(id)->GetXY(); };
        const double period = at(5).x - at(1).x;
        EXPECT_NEAR(at(6).x - at(4).x, period, 1e-9) << step;
        EXPECT_NEAR(at(5).y, at(1).y, 1e-9) << step;
        EXPECT_NEAR(at(6).y, at(4).y, 1e-9) << step;
        EXPECT_LT(period, 40.0) << "the tension has shortened the strip";
    }
    EXPECT_EQ(log.Captured().find("ERROR"), std::string::npos) << log.Captured();
}
