/*
 * Checks a constraint on the volume enclosed by a triangulated surface, mostly on a unit cube
 * whose results can be worked out by hand. Text records are loaded into a model, then the
 * condition is either asked directly for its volume and gradient or run through ApplyStep, which
 * reports the equations and matrix entries announced beforehand and those really added. The two
 * counts have to agree in every state, also when the condition lets go or does not apply. Further
 * cases cover the record itself: its defaults, its written form, and how bad words and missing
 * nodes are handled.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/boundary/BCVolume.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/boundary/ConditionTestSupport.h"

using namespace conditiontest;

namespace {

// The unit cube's corners (nodes 1 to 8) and its surface as 12 triangles wound outwards.
const char* kCubeNodes =
    "BEGIN_NODES\n"
    "1\t0\t0\t0\t0\t0\t0\n2\t1\t0\t0\t1\t0\t0\n3\t1\t1\t0\t1\t1\t0\n4\t0\t1\t0\t0\t1\t0\n"
    "5\t0\t0\t1\t0\t0\t1\n6\t1\t0\t1\t1\t0\t1\n7\t1\t1\t1\t1\t1\t1\n8\t0\t1\t1\t0\t1\t1\n";
// Two triangles per face. The winding gives the volume its sign: for 1 3 2 the edges from node 1
// are (1,1,0) and (1,0,0), their cross product is (0,0,-1), which points out of the bottom face.
const char* kCubeTriangles = "1 3 2  1 4 3  5 6 7  5 7 8  1 2 6  1 6 5  2 3 7  2 7 6  3 4 8  3 8 7  4 1 5  4 5 8";

TEST(BCVolume, UnitCubeVolumeAndAGradientThatIgnoresTranslation)
{
    CMekonData model;
    auto& bc = LoadWithCondition<BCVolume>(model, "XYZ", kCubeNodes,
                                           std::string("Box\tVolume\t1\t-1\t") + kCubeTriangles);
    EXPECT_EQ(bc.m_Triangles.size(), 12u);
    // Eight nodes with three unknowns each; set by hand here because ComputeVolume is called
    // without ApplyStep.
    model.m_TotalDofs = 24;
    bc.ComputeVolume();
    EXPECT_NEAR(bc.m_CurrentVolume, 1.0, 1e-14);
    ASSERT_EQ(bc.m_Coefficients.size(), 24u);
    for (int axis = 0; axis < 3; ++axis) {
        double sum = 0.0;
        // Coefficients lie as x, y, z per node, hence the stride of 3. Shifting a closed surface
        // along one axis leaves its volume unchanged, so the derivatives along that axis must
        // cancel.
        for (std::size_t i = static_cast<std::size_t>(axis); i < 24; i += 3) sum += bc.m_Coefficients[i];
        EXPECT_NEAR(sum, 0.0, 1e-14) << axis;
    }
    // Moving the top face up by d grows the volume by d: the z coefficients of the top sum to 1.
    double top = 0.0;
    // Index 14 is 3 * 4 + 2, the z entry of node 5; 17, 20 and 23 are those of nodes 6 to 8.
    for (std::size_t i = 14; i < 24; i += 3) top += bc.m_Coefficients[i];
    EXPECT_NEAR(top, 1.0, 1e-14);
    EXPECT_NEAR(model.FindNode(7)->m_VolumeGradient.z, bc.m_Coefficients[20], 1e-15);
}

TEST(BCVolume, CorrectionFollowsTheDivisorAndTheEquationIsRegisteredWhenItStands)
{
    struct Case {
        double divisor;
        double reference;
        double expected;
    };
    // The cube holds 1: a reference of 2 with divisor 2 asks for 0.5 more.
    for (const Case c : {Case{-1.0, 2.0, 0.0}, Case{2.0, 2.0, 0.5}, Case{0.0, 2.0, 0.0}}) {
        // Only a divisor above 0 yields a correction, here (2 - 1) / 2 = 0.5. With -1 or 0 the
        // equation is still added, but with value 0, so the volume is held as it is and nothing is
        // divided by zero.
        CMekonData model;
        auto& bc = LoadWithCondition<BCVolume>(
            model, "XYZ", kCubeNodes,
            "Box\tVolume\t" + std::to_string(c.reference) + "\t" + std::to_string(c.divisor) + "\t" + kCubeTriangles);
        const StepResult r = ApplyStep(model, bc);
        EXPECT_EQ(r.announcedEquations, 1);
        EXPECT_EQ(r.addedEquations, 1);
        // Each of the 24 coefficients is entered twice, in the equation's row and in its column,
        // which keeps the matrix symmetric.
        EXPECT_EQ(r.announcedTriplets, 48);
        EXPECT_EQ(r.addedTriplets, 48);
        EXPECT_NEAR(Equations(model)[0].value, c.expected, 1e-14) << c.divisor;
        EXPECT_EQ(model.m_pOutputVariables->m_RegisterKinds, std::vector<int>{7});
    }
}

TEST(BCVolume, GrowthFactorLetsGoAndTheCountsFollow)
{
    // Reference 10 and growth 1.5: the equation stands while the volume is below 15.
    for (const double scale : {2.0, 2.5}) {   // volumes 8 and 15.625
        CMekonData model;
        auto& bc = LoadWithCondition<BCVolume>(model, "XYZ", kCubeNodes,
                                               std::string("Box\tVolume\tGrowthFactor\t1.5\t10\t-1\t") + kCubeTriangles);
        // Only the current coordinates are scaled, by 2 to a volume of 8 or by 2.5 to 15.625. The
        // reference of 10 comes from the record and does not follow the nodes.
        for (auto& [id, n] : model.m_Nodes)
            for (int a = 0; a < 3; ++a) n->m_Current[a] *= scale;
        enginetest::LogCapture log;
        const StepResult r = ApplyStep(model, bc);
        const bool stands = scale == 2.0;
        EXPECT_EQ(r.announcedEquations, stands ? 1 : 0);
        // Announcing and adding are separate passes that must reach the same decision about
        // letting go, otherwise the space reserved would not fit what is added.
        EXPECT_EQ(r.addedEquations, r.announcedEquations);
        EXPECT_EQ(r.addedTriplets, r.announcedTriplets);
        EXPECT_EQ(model.m_pOutputVariables->m_RegisterKinds.size(), stands ? 1u : 0u);
        // The volumes are logged whether or not the equation stands.
        EXPECT_NE(log.Captured().find("curVolume: "), std::string::npos);
        EXPECT_NE(log.Captured().find(" and refWolume: 10.000000\n"), std::string::npos) << log.Captured();
    }
}

TEST(BCVolume, RecordReadsTheReferenceAsARealAndUserConditionsSurviveASave)
{
    CMekonData model;
    auto& bc = LoadWithCondition<BCVolume>(model, "XYZ", kCubeNodes, std::string("Box\tVolume\t12.7\t3\t") + kCubeTriangles);
    EXPECT_EQ(bc.m_ReferenceVolume, 12.7);
    EXPECT_EQ(bc.m_CorrectionDivisor, 3.0);
    // The record leaves the growth factor out, so it defaults to 1; the writer below puts it in
    // all the same.
    EXPECT_EQ(bc.m_GrowthFactor, 1.0);
    const std::string written = Written(bc);
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(written.rfind("Box\tVolume\tGrowthFactor\t1\t12.7\t3\t1 3 2  1 4 3  ", 0), 0u) << written;
    EXPECT_NE(written.find("CONT\n\t\t\t4 1 5  "), std::string::npos) << written;   // before the 11th

    CMekonData back;
    // The last character, the closing line break, is cut off so that the record goes in like the
    // others here. Reading it back also shows that the triangles after CONT belong to the same
    // record.
    auto& again = LoadWithCondition<BCVolume>(back, "XYZ", kCubeNodes, written.substr(0, written.size() - 1));
    EXPECT_EQ(again.m_Triangles, bc.m_Triangles);
    EXPECT_EQ(again.m_ReferenceVolume, 12.7);

    // A condition an element made for itself is kept only in a saved initial configuration.
    bc.m_ElementMade = true;
    // The flag on its own suppresses the record; with the model's switch set below, the same text
    // comes out again, so the flag leaves no trace in it.
    EXPECT_EQ(Written(bc), "");
    model.m_InitialConfiguration = true;
    EXPECT_EQ(Written(bc), written);
}

TEST(BCVolume, BadRecordsAreNamedAndMissingNodesAreLeftOut)
{
    struct Case {
        std::string record;
        std::string message;
    };
    for (const Case& c : {Case{"Box\tVolume\t1\t1\t1 2 3 4", "lists 4 node ids, not three per triangle"}}) {
        CMekonData model;
        const std::string error =
            ReadText(model, Header("XYZ") + kCubeNodes + "BEGIN_BOUNDARY_CONDITIONS\n" + c.record + "\nBEGIN_CONTROLS\n");
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_NE(error.find("bc.txt"), std::string::npos) << error;
    }
    {
        // A reference volume that is no number is read by its leading number, 0 without one,
        // and said; the condition loads.
        enginetest::LogCapture said;
        // The capture has to exist before the model is loaded, because the message is logged
        // during reading.
        CMekonData model;
        auto& bc = LoadWithCondition<BCVolume>(model, "XYZ", kCubeNodes, "Box\tVolume\tbig\t1\t1 2 3");
        EXPECT_EQ(bc.m_ReferenceVolume, 0.0);
        EXPECT_EQ(bc.m_Triangles.size(), 1u);
        EXPECT_NE(said.Captured().find("the reference volume of a Volume condition 'big' begins with no number"),
                  std::string::npos)
            << said.Captured();
    }
    {
        // A node word that is no whole number is read by its leading digits (0, no node, when it
        // has none), and said.
        enginetest::LogCapture said;
        CMekonData model;
        auto& bc = LoadWithCondition<BCVolume>(model, "XYZ", kCubeNodes, "Box\tVolume\t1\t1\t1 2 3x");
        EXPECT_EQ(bc.m_Triangles.size(), 1u);
        EXPECT_EQ(bc.m_Triangles[0][2], 3);
        EXPECT_NE(said.Captured().find("the node word '3x' of the condition Box is read as node id 3"), std::string::npos)
            << said.Captured();
    }
    CMekonData model;
    auto& bc = LoadWithCondition<BCVolume>(model, "XYZ", kCubeNodes, "Box\tVolume\t1\t1\t1 2 3  1 2 77");
    enginetest::LogCapture log;
    // The capture above starts after loading, so the warning about node 77 comes from this call.
    // What remains is one triangle: 3 nodes * 3 axes * 2 entries = 18.
    EXPECT_EQ(bc.GetNumTriplets(), 18);
    EXPECT_EQ(bc.m_Triangles.size(), 1u);
    EXPECT_NE(log.Captured().find("Box: node 77 of a triangle is not in the model"), std::string::npos) << log.Captured();
    // Looking for the missing node must not have created it.
    EXPECT_EQ(model.FindNode(77), nullptr);
}

TEST(BCVolume, OutsideTheXYZModeNothingIsCountedOrAdded)
{
    CMekonData model;
    auto& bc = LoadWithCondition<BCVolume>(model, "XY", "BEGIN_NODES\n1\t0\t0\t0\t0\n2\t1\t0\t1\t0\n3\t0\t1\t0\t1\n",
                                           "Flat\tVolume\t1\t1\t1 2 3");
    // The record loads in a plane model too; it just takes no part in the step, and both passes
    // have to agree on that.
    const StepResult r = ApplyStep(model, bc);
    EXPECT_EQ(r.announcedEquations, 0);
    EXPECT_EQ(r.addedEquations, 0);
    EXPECT_EQ(r.announcedTriplets, 0);
    EXPECT_EQ(r.addedTriplets, 0);
}

}  // namespace
