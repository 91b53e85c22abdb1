/*
 * Checks a four-node solid element on a small model held in memory: its geometry, its text record,
 * its refusal outside XYZ models, its volume condition and its Maxwell forces. Most cases start
 * from a fresh fixture and change the element, its control record or a node position before
 * calling the method under test. Records go out through the element's own writer and come back
 * through the model file reader, so both directions must agree on the field order. The volume
 * condition lives in the model's boundary condition map, where the tests look it up by name after
 * a geometry update.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "engine/boundary/BCVolume.h"
#include "engine/elements/ECTetra.h"
#include "engine/elements/Viscous.h"
#include "engine/elements3d/Tetra.h"
#include "engine/io/ModelFileReader.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"

namespace {

// An XYZ model of the unit corner tetrahedron (nodes 1 to 4) as element 5.
struct Corner {
    Corner()
    {
        m.m_Dimension = 5;
        m.m_DofsPerNode = 3;
        const double p[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (int i = 0; i < 4; ++i) m.AddNodeXYZ(i + 1, p[i][0], p[i][1], p[i][2]);
        m.AddElementControl(10, "ECT");
        m.AddMaterial(3, "VI1", 1.0, 0.3);
        m.AddElement(12, 5);
        t().m_MaterialName = "VI1";
        t().m_ControlName = "ECT";
        t().m_NodeIDs = {1, 2, 3, 4};
    }
    // The cast is unchecked, so element type 12 passed to AddElement must produce a Tetra. The
    // lookup throws if element 5 is absent.
    Tetra& t() { return static_cast<Tetra&>(*m.m_Elements.at(5)); }
    ECTetra& control() { return static_cast<ECTetra&>(*m.m_ElementControls.at("ECT")); }
    CMekonData m;
};

std::string Written(Element& e)
{
    std::ostringstream out;
    e.Write(out);
    return out.str();
}

TEST(Tetra, SignedVolumeCentroidAndFaceLines)
{
    Corner c;
    // The usual triple product of the edges from node 1 gives +1/6 for these corners, so the
    // element's sign convention is the opposite one.
    EXPECT_NEAR(c.t().GetSignedVolume(), -1.0 / 6.0, 1e-15);
    EXPECT_NEAR(c.t().GetVolume(), 1.0 / 6.0, 1e-15);
    // Exchanging two nodes reverses the orientation: the signed volume flips while the plain
    // volume stays.
    std::swap(c.t().m_NodeIDs[0], c.t().m_NodeIDs[1]);
    EXPECT_NEAR(c.t().GetSignedVolume(), 1.0 / 6.0, 1e-15);
    EXPECT_NEAR(c.t().GetVolume(), 1.0 / 6.0, 1e-15);
    // The mean of the four x values, (0 + 1 + 0 + 0) / 4, which does not depend on node order.
    EXPECT_NEAR(c.t().GetCentroid().x, 0.25, 1e-15);
    std::ostringstream faces;
    c.t().WriteFaces(faces);
    // A line holds the node count, then the ids. The ids follow the swapped order 2, 1, 3, 4, and
    // two faces sharing an edge run along it in opposite directions, as 2 to 1 in the first and 1
    // to 2 in the third.
    EXPECT_EQ(faces.str(), "3\t2\t1\t4\n3\t2\t4\t3\n3\t2\t3\t1\n3\t1\t3\t4\n");
    EXPECT_EQ(c.t().GetNumFaces(), 4);
    EXPECT_EQ(c.t().GetNumTriplets(), 0);
}

TEST(Tetra, RecordRoundTripAndSubElementsWriteNone)
{
    Corner c;
    EXPECT_EQ(Written(c.t()), "5\tTetra\tVI1\tECT\t1\t2\t3\t4\t0\n");   // no InitialVolume while 0
    c.t().m_InitialVolume = -2.0;   // kept as given: a run going on holds the element at its size
    EXPECT_EQ(Written(c.t()), "5\tTetra\tVI1\tECT\t1\t2\t3\t4\t0\tInitialVolume\t-2\n");
    c.t().m_InitialVolume = 0.25;
    c.t().m_GrowthRate = 1.5;
    const std::string record = Written(c.t());
    EXPECT_EQ(record, "5\tTetra\tVI1\tECT\t1\t2\t3\t4\t1.5\tInitialVolume\t0.25\n");

    CMekonData back;
    // The written record is spliced in unchanged, with the material and control it names defined
    // in later blocks.
    const std::string text = "BEGIN_FILE\n\tDimension\tXYZ\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n1\t0\t0\t0\t0\t0\t0\n2\t1\t0\t0\t1\t0\t0\n"
                             "3\t0\t1\t0\t0\t1\t0\n4\t0\t0\t1\t0\t0\t1\n\nBEGIN_ELEMENTS\n" +
                             record + "\nBEGIN_MATERIALS\nVI1\t1\t0.3\n\nBEGIN_ELEMENT_CONTROLS\nECT\n\nBEGIN_CONTROLS\n";
    ModelFileReader reader;
    std::string word;
    ASSERT_EQ(reader.ReadModelText(back, text, "tetra.txt", word), 1) << reader.Error();
    auto& read = static_cast<Tetra&>(*back.m_Elements.at(5));
    EXPECT_EQ(read.m_NodeIDs, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(read.m_InitialVolume, 0.25);
    EXPECT_EQ(read.m_GrowthRate, 1.5);
    EXPECT_EQ(Written(read), record);

    c.t().m_SubElement = true;
    EXPECT_EQ(Written(c.t()), "");
    std::ostringstream faces;
    c.t().WriteFaces(faces);
    // A named copy is needed because str() returns a new string per call, and both iterators must
    // come from the same one.
    const std::string lines = faces.str();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4);
}

TEST(Tetra, OutsideTheXYZModeTheRecordIsRefusedNamingIt)
{
    CMekonData model;
    const std::string text = "BEGIN_FILE\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_ELEMENTS\n"
                             "5\tTetra\tVI1\tECT\t1\t2\t3\t4\t0\n\nBEGIN_CONTROLS\n";
    ModelFileReader reader;
    std::string word;
    EXPECT_EQ(reader.ReadModelText(model, text, "flat.txt", word), 0);
    EXPECT_NE(reader.Error().find("flat.txt"), std::string::npos) << reader.Error();
    EXPECT_NE(reader.Error().find("Tetra element 5 needs a model of dimension XYZ"), std::string::npos) << reader.Error();
}

TEST(Tetra, VolumeConditionIsMadeOnceWithTheFirstVolumeAsReference)
{
    Corner c;
    // The constraint must be switched on before UpdateGeometry, which creates the condition.
    c.control().m_VolumeConstraint = true;
    c.control().m_VolumeConstraintValue = 4.0;
    c.t().UpdateGeometry();
    // The reference is the volume the condition measures, never negative: this corner's nodes
    // turn the way of a negative signed volume (-1/6), which as a reference turned the
    // tetrahedron inside out at every step.
    EXPECT_NEAR(c.t().m_InitialVolume, 1.0 / 6.0, 1e-15);
    EXPECT_EQ(c.t().m_VolumeConstraintName, "Vol5");
    auto& vol = static_cast<BCVolume&>(*c.m.m_BoundaryConditions.at("Vol5"));
    EXPECT_EQ(vol.m_CorrectionDivisor, 4.0);
    EXPECT_EQ(vol.m_Triangles.size(), 4u);
    // Later steps keep the condition and the volume of the first step.
    c.m.FindNode(4)->m_Current[2] = 3.0;
    c.t().UpdateGeometry();
    // A direct second call must find the existing condition and add no other.
    c.t().CreateVolumeConstraint2();
    EXPECT_EQ(c.m.m_BoundaryConditions.size(), 1u);
    EXPECT_EQ(&vol, c.m.m_BoundaryConditions.at("Vol5").get());
    // With node 4 raised to z = 3 a fresh measurement would give 3/6 = 0.5.
    EXPECT_NEAR(c.t().m_Volume, 1.0 / 6.0, 1e-15);
    // The condition's surface encloses the tetrahedron.
    c.m.FindNode(4)->m_Current[2] = 1.0;
    // Indices run from 0 in id order, and four nodes with three unknowns make the 12 below.
    int k = 0;
    for (auto& [id, n] : c.m.m_Nodes) n->SetNodeIndex(k++);
    c.m.m_TotalDofs = 12;
    vol.ComputeVolume();
    EXPECT_NEAR(vol.m_CurrentVolume, 1.0 / 6.0, 1e-15);
}

TEST(Tetra, MaxwellForcesStayZero)
{
    Corner c;
    c.t().SetMaxwellForce();
    EXPECT_EQ(c.t().m_MaxwellForces, std::vector<double>(12, 0.0));
}

}  // namespace
