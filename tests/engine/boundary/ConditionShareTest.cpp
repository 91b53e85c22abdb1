#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/boundary/BCFunction.h"
#include "engine/boundary/BCNode.h"
#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/boundary/ConditionTestSupport.h"

using namespace conditiontest;

namespace {

const char* DimensionWord(int code) { return code == 0 ? "X" : code == 1 ? "XY" : code == 2 ? "RZ" : "XYZ"; }

struct Mode {
    int dimension;
    int typeCode;
    std::string record;   // after the type word
    bool noNodes;         // a model without nodes (AutoID finds none; RZ models have no node records)
};

}  // namespace

// Every condition class of this build, in each of its modes, adds in one step exactly the
// matrix entries and equations it announced, also when its node is missing; nothing is
// reported as a mismatch.
TEST(ConditionShare, AnnouncedEqualsAdded)
{
    std::vector<Mode> modes;
    const char* kinds = "NFDVSRZXQ";
    for (int dimension : {0, 1, 2, 5})
        for (int type : {0, 11})
            for (const char* k = kinds; *k; ++k)
                for (const char* axes : {"X", "Y", "Z", "A", "XYZ"}) {
                    std::string record = "1";
                    for (const char* a = axes; *a; ++a) {
                        record += std::string("\t") + *k + *a;
                        if (*k == 'S' || *k == 'R') record += "\t2";
                        if (*k != 'N') record += "\t0.5";
                    }
                    modes.push_back({dimension, type, record, false});
                    record[0] = '9';   // a node the model does not hold
                    modes.push_back({dimension, type, record, false});
                }
    for (int dimension : {0, 1, 5}) {
        modes.push_back({dimension, 0, "AutoID\tNX\tDY\t0\tDZ\t0", false});
        modes.push_back({dimension, 0, "AutoID\tDX\t0\tDY\t0\tDZ\t0", false});
        modes.push_back({dimension, 0, "AutoID\tDX\t0\tDY\t0\tDZ\t0", true});
        modes.push_back({dimension, 4, "0.5", false});
        modes.push_back({dimension, 5, dimension == 0 ? "1\tAll" : dimension == 1 ? "1\t2\tAll" : "1\t2\t3\tAll", false});
    }
    modes.push_back({0, 4, "1\t1\t-1\t2\t0.5", false});
    modes.push_back({0, 4, "1\t1\t-1\t9\t0.5", false});
    modes.push_back({1, 4, "1\t0\t1\t-1\t0\t2\t2\t2\t3\t0.5", false});
    modes.push_back({1, 4, "1\t0\t1\t-1\t0\t9\t0.5\tElement\t4", false});
    modes.push_back({5, 4, "1\t0\t0\t1\t0\t1\t0\t2\t0\t0\t1\t3\t0.5", false});
    modes.push_back({5, 4, "1\t0\t0\t9\t0.5", false});
    modes.push_back({2, 4, "1\t2", false});
    // Edge, edge-force, pressure and stress conditions: plain, with a zero chord, with a
    // missing end, interior or main node.
    for (int dimension : {0, 1, 5}) {
        for (int type : {6, 7})
            for (const char* record : {"1\t2 3", "1\t3", "1\t2 1", "1\t2 9", "9\t2 3", "1\t9 3", "3\t2 1"})
                modes.push_back({dimension, type, record, false});
        for (const char* record : {"1\t2 3", "1\t2", "9\t2 3", "1\t2 9"}) modes.push_back({dimension, 8, record, false});
        for (const char* record : {"2 Nodes 1 2 3", "2 Nodes 1 9 3", "2 Nodes 1"}) modes.push_back({dimension, 17, record, false});
        for (const char* record : {"1 0.5 0.2", "1 2 0.5 ReferenceDimensionY 2 ReferenceDimensionX 0"})
            modes.push_back({dimension, 18, record, false});
    }

    for (const Mode& mode : modes) {
        const std::string text = Header(DimensionWord(mode.dimension)) +
                                 (mode.noNodes || mode.dimension == 2 ? std::string() : "BEGIN_NODES\n1 0 0 0 0 0 0\n2 1 2 3 1 2 3\n3 4 4 4 4 4 4\n") +
                                 "BEGIN_BOUNDARY_CONDITIONS\nC\t" + BoundaryCondition::TypeWord(mode.typeCode) + "\t" +
                                 mode.record + "\n";
        SCOPED_TRACE(text);
        CMekonData m;
        ASSERT_EQ(ReadText(m, text), "");
        int index = 0;
        for (auto& [id, node] : m.m_Nodes) node->SetNodeIndex(index++);
        BoundaryCondition& bc = *m.m_BoundaryConditions.at("C");
        enginetest::LogCapture log;
        for (int step = 0; step < 2; ++step) {
            const StepResult r = ApplyStep(m, bc);
            EXPECT_EQ(r.addedTriplets, r.announcedTriplets) << step;
            EXPECT_EQ(r.addedEquations, r.announcedEquations) << step;
            if (mode.typeCode == 4) {
                const auto& f = static_cast<const BCFunction&>(bc);
                EXPECT_EQ(r.announcedTriplets, 2 * static_cast<int>(f.m_NodeIDs.size()) * f.CoefficientsPerNode());
            } else if (mode.typeCode == 0 || mode.typeCode == 11) {
                EXPECT_EQ(r.announcedTriplets, 2 * r.announcedEquations) << "one coefficient per equation";
            } else {
                // Coefficients per equation: six for EdgeN, three for EdgeTN, two for EdgeF.
                const int perEquation = mode.typeCode == 6 ? 12 : mode.typeCode == 7 ? 6 : 4;
                EXPECT_EQ(r.announcedTriplets, perEquation * r.announcedEquations);
            }
            EXPECT_EQ(static_cast<int>(m.m_pOutputVariables->m_RegisterNames.size()), r.addedEquations);
        }
        EXPECT_EQ(log.Captured().find("ERROR"), std::string::npos) << log.Captured();
    }
}

// A pass over all conditions of a loaded model, as the driver makes it: counts summed first,
// then every condition applied inside its own share in name order ("10" before "9"); the
// register follows the equations.
TEST(ConditionShare, ApplyPassOverALoadedModel)
{
    CMekonData m(enginetest::DataFile("boundary/conditions2d.txt"));
    ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
    int index = 0;
    for (auto& [id, node] : m.m_Nodes) node->SetNodeIndex(index++);
    int triplets = 0, equations = 0;
    for (auto& [name, bc] : m.m_BoundaryConditions) {
        triplets += bc->GetNumTriplets();
        equations += bc->GetNumEquations();
    }
    EXPECT_EQ(equations, 6);   // 10: SX; Auto: DY; Corner1: DX, DY; Drag: VX; Len: 1; Odd, 9, Grav, Push: none
    m.m_Controls.m_StepSize = 0.1;
    SizeSystem(m, triplets, equations);
    m.m_AutoIDNodes.clear();
    enginetest::LogCapture log;
    for (auto& [name, bc] : m.m_BoundaryConditions) {
        m.BeginTripletShare(bc->GetNumTriplets(), BoundaryCondition::TypeWord(bc->m_Type), -1, bc->m_Name);
        bc->Apply();
        EXPECT_EQ(m.EndTripletShare(), 0) << name;
    }
    EXPECT_EQ(log.Captured(), "");
    EXPECT_EQ(m.m_EquationCursor, equations);
    EXPECT_EQ(m.TripletCount(), triplets);
    EXPECT_EQ(m.m_pOutputVariables->m_RegisterNames,
              (std::vector<std::string>{"10", "Auto", "Corner1", "Corner1", "Drag", "Len"}));
    EXPECT_EQ(m.m_pOutputVariables->m_RegisterKinds, (std::vector<int>{0, 1, 0, 1, 0, 9}));
    // Drag: "VX" 0.5 x step 0.1 on node 3.
    EXPECT_DOUBLE_EQ(m.m_RightHandSide[8 + 4], 0.05);
    // Loads: the trusses 1 (nodes 1-2) and 2 (nodes 2-3), cross-section 0.5 and length 10,
    // give each end 0.5 x 10 x b / 2 of the body forces Grav (0, -9.81, all) and Push
    // (1.5, 0, both); "10" loads y of node 2 with 3 x |x1 - x2| = 30; Drag loads y of node 3
    // with -2.5; "9" loads x of node 4 with 2 x time 0.
    const double expected[] = {3.75, -24.525, 7.5, -49.05 + 30, 3.75, -24.525 - 2.5, 0, 0};
    for (int d = 0; d < 8; ++d) EXPECT_DOUBLE_EQ(m.m_BodyForces[static_cast<std::size_t>(d)], expected[d]) << d;
}

// The wall, periodic, load and contact-control conditions in every dimension mode, on nodes
// with periodic buddies (one left-right and one bottom-top pair, and a node whose buddy is
// missing), some of them outside the walls, one listed node missing: each step adds exactly
// what it announced, and the register follows the equations.
TEST(ConditionShare, WallPeriodicLoadAndContactConditionsAddWhatTheyAnnounce)
{
    const char* const records[] = {
        "Periodic",
        "RigidBoundary\tRadius 10 Center 0 0 Nodes 1 2 3 4 99 5",
        "Ellipsoid\t20\t30\t10\t0",
        "Custom\t2\tCenter 10\tMultiplyByDistFromCenter\tRegion -5 200\tRegionRightAtCell 9",
        "ContactControl\tA\tB\tChangeNeighbours",
    };
    for (int dimension : {0, 1, 2, 5})
        for (const char* record : records) {
            const int c = dimension == 0 ? 1 : dimension == 5 ? 3 : 2;
            auto node = [c](int id, double x, double y, const char* buddies) {
                const double p[3] = {x, y, 5.0};
                std::string r = std::to_string(id);
                for (int pass = 0; pass < 2; ++pass)
                    for (int k = 0; k < c; ++k) r += "\t" + std::to_string(p[k]);
                return r + (*buddies ? std::string("\tPeriodic\t") + buddies : "") + "\n";
            };
            const std::string nodes = dimension == 2 ? std::string()
                                                     : "BEGIN_NODES\n" + node(1, 0, 50, "2") + node(2, 100, 50, "1") +
                                                           node(3, 50, 0, "4") + node(4, 50, 100, "3") +
                                                           node(5, 3, 4, "77");
            const std::string edges = dimension == 1 ? "BEGIN_ALLEDGES\n1\tEdge2D\t1\t2\t10000001\t10000001\n"
                                                       "2\tEdge2D\t3\t4\t10000001\t10000001\n"
                                                     : "";
            const std::string text = Header(DimensionWord(dimension)) + nodes + edges +
                                     "BEGIN_BOUNDARY_CONDITIONS\nC\t" + record + "\n";
            SCOPED_TRACE(text);
            CMekonData m;
            ASSERT_EQ(ReadText(m, text), "");
            int index = 0;
            for (auto& [id, n] : m.m_Nodes) n->SetNodeIndex(index++);
            BoundaryCondition& bc = *m.m_BoundaryConditions.at("C");
            enginetest::LogCapture log;
            for (int step = 0; step < 2; ++step) {
                const StepResult r = ApplyStep(m, bc);
                EXPECT_EQ(r.addedTriplets, r.announcedTriplets) << step;
                EXPECT_EQ(r.addedEquations, r.announcedEquations) << step;
                EXPECT_EQ(static_cast<int>(m.m_pOutputVariables->m_RegisterNames.size()), r.addedEquations);
                for (double v : m.m_RightHandSide) EXPECT_TRUE(std::isfinite(v));
                for (double v : m.m_BodyForces) EXPECT_TRUE(std::isfinite(v));
                EXPECT_EQ(bc.CheckAfterStep(), 0);
            }
            EXPECT_EQ(log.Captured().find("ERROR"), std::string::npos) << log.Captured();
        }
}
