// The foam's topology changes in the driver: short and inverted edges exchanged by the edge
// scan, the boundary faces' pass after the behaviours, and the run's periodic check.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/driver/CMusicalCells3D.h"
#include "engine/driver/Model.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/Node.h"
#include "tests/engine/FoamFixtures.h"
#include "tests/engine/driver/FoamConsistency.h"
#include "tests/engine/ModelTestSupport.h"

namespace {

using enginetest::LogCapture;
using enginetest::TempDir;
namespace fs = std::filesystem;

struct LoadedFoam {
    TempDir dir;
    std::unique_ptr<CMekonData> model;

    LoadedFoam(const std::vector<foamtest::Polyhedron>& cells, const foamtest::FoamOptions& options)
    {
        const std::string file = (dir / "foam.txt").string();
        enginetest::WriteAll(file, foamtest::FoamText(cells, options));
        model = std::make_unique<CMekonData>(file);
        EXPECT_EQ(model->LoadModel(false), 3) << model->LastError();
        model->m_HistoryRow = false;
    }
};

// An edge of the central cell of the 2 x 2 x 2 block (cell 9) whose faces are all large.
int CentralEdge(const CMekonData& m)
{
    const auto& centre = static_cast<const Cell3D&>(*m.m_Elements.at(9));
    return m.m_Faces.at(centre.m_Faces[0])->m_Edges[0];
}

// Gives the edge a history of three earlier, longer samples in the same direction: shrinking
// for three steps in a row.
void Shrinking(CSEdge3DA& edge, const CMekonData& m)
{
    const Vector3 v = m.FindNode(static_cast<int>(edge.m_Node2))->GetXYZ() - m.FindNode(static_cast<int>(edge.m_Node1))->GetXYZ();
    edge.m_LengthHistory = {v * 1.1, v * 1.2, v * 1.3};
}

// A short edge that keeps shrinking is exchanged by the edge scan: the edge is gone, the foam
// is consistent, the pass asks for new equation numbers.
TEST(FoamTopology, EdgeScanExchangesAShrinkingShortEdge)
{
    LoadedFoam foam(foamtest::TruncatedOctahedronBlock(2, 2, 2, 1.0), foamtest::WithMinLength(2.0));
    CMekonData& m = *foam.model;
    Model driver(&m);
    ASSERT_EQ(driver.NumberNodes(), 1);
    const int edge = CentralEdge(m);
    Shrinking(static_cast<CSEdge3DA&>(*m.m_Edges.at(edge)), m);
    const std::size_t faces = m.m_Faces.size();
    LogCapture log;
    driver.m_Renumber = false;
    ASSERT_EQ(driver.ProcessTopologyChanges(), 0) << driver.StopReason();
    EXPECT_TRUE(driver.m_Renumber);
    EXPECT_EQ(log.Count("is short CHANGING NEIGHBOURS"), 1) << log.Captured();
    EXPECT_NE(log.Captured().find(korvo::Format("Edge %d is short CHANGING NEIGHBOURS\n", edge)), std::string::npos);
    EXPECT_EQ(m.FindEdge(edge), nullptr);
    EXPECT_EQ(m.m_Faces.size(), faces + 1);   // the triangle between the two end cells
    EXPECT_EQ(foamtest::CheckFoam(m), "");
}

// An inverted edge is first moved back by the increments of the pass, then offered to the
// exchange. Here the exchange refuses (an end node lists an edge the model does not have): the
// backed-up nodes stay, the scan moves on and the pass changes nothing else.
TEST(FoamTopology, InvertedEdgeIsBackedUpBeforeTheExchangeIsTried)
{
    LoadedFoam foam(foamtest::TruncatedOctahedronBlock(2, 2, 2, 1.0), foamtest::WithMinLength(2.0));
    CMekonData& m = *foam.model;
    Model driver(&m);
    ASSERT_EQ(driver.NumberNodes(), 1);
    const int edge = CentralEdge(m);
    auto& e = static_cast<CSEdge3DA&>(*m.m_Edges.at(edge));
    Node* n1 = m.FindNode(static_cast<int>(e.m_Node1));
    Node* n2 = m.FindNode(static_cast<int>(e.m_Node2));
    e.m_LengthHistory = {(n2->GetXYZ() - n1->GetXYZ()) * -1.0};
    n2->m_EdgeSlots[3] = 4444;
    // The increments of the pass: 0.25 along x for the first end node, -0.5 along z for the second.
    m.m_StepDisplacements.assign(m.m_Nodes.size() * 3, 0.0);
    m.m_StepDisplacements[n1->GetNodeIndex() * 3 + 0] = 0.25;
    m.m_StepDisplacements[n2->GetNodeIndex() * 3 + 2] = -0.5;
    const Vector3 p1 = n1->GetXYZ(), p2 = n2->GetXYZ();
    const std::size_t edges = m.m_Edges.size(), faces = m.m_Faces.size();
    LogCapture log;
    driver.m_Renumber = false;
    ASSERT_EQ(driver.ProcessTopologyChanges(), 0) << driver.StopReason();
    EXPECT_NE(log.Captured().find(korvo::Format("Edge %d is Inverted, Backing  up TimeStep Displacements, Then changing "
                                                "neighbours...Edge %d is short CHANGING NEIGHBOURS\n",
                                                edge, edge)),
              std::string::npos)
        << log.Captured();
    EXPECT_NE(log.Captured().find("edge 4444 is not in the model"), std::string::npos) << log.Captured();
    const Vector3 back1 = p1 - Vector3(0.25, 0, 0), back2 = p2 + Vector3(0, 0, 0.5);
    EXPECT_EQ(n1->GetXYZ(), back1);
    EXPECT_EQ(n2->GetXYZ(), back2);
    EXPECT_FALSE(driver.m_Renumber);
    EXPECT_EQ(m.m_Edges.size(), edges);
    EXPECT_EQ(m.m_Faces.size(), faces);
}

// After the behaviours, the boundary faces' pass of a foam: a long thin surface face gives up
// its shortest edge.
TEST(FoamTopology, BoundaryFacesPassRunsAfterTheBehaviours)
{
    LoadedFoam foam({foamtest::Box({0, 0, 0}, {40, 1, 10})}, foamtest::WithMinLength(0.5));
    CMekonData& m = *foam.model;
    Model driver(&m);
    ASSERT_EQ(driver.NumberNodes(), 1);
    LogCapture log;
    driver.m_Renumber = false;
    ASSERT_EQ(driver.ProcessTopologyChanges(), 0) << driver.StopReason();
    EXPECT_TRUE(driver.m_Renumber);
    EXPECT_EQ(log.Count("is short CHANGING NEIGHBOURS"), 1) << log.Captured();
}

// The run checks the offsets between periodic node images once per step and reports an
// inconsistent box, and goes on; the step table reports the box.
TEST(FoamTopology, RunReportsInconsistentPeriodicOffsetsEveryStep)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::vector<int>>> images;
        int messages;
        const char* boxX;
    };
    // Cube-row nodes 1 (0,0,0), 3 (0,10,0), 13 (30,0,0), 24 (15,5,0).
    const Case cases[] = {
        {"consistent", {{1, {13}}}, 0, "30"},
        {"x offsets 30 and 15", {{1, {13}}, {3, {24}}}, 2, "-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path file = dir / "cube-row.txt";
        fs::copy_file(enginetest::DataFile("foam/cube-row.txt"), file);
        CMekonData m(file.string());
        ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
        for (const auto& [node, images] : c.images) m.FindNode(node)->m_PeriodicBuddies = images;
        m.m_Controls.m_NumberSteps = 2;
        m.m_Controls.m_OutputTypes = {38};
        m.m_Controls.m_OutputArguments = {""};
        Model driver(&m);
        LogCapture log;
        ASSERT_EQ(driver.Run(), 1) << driver.StopReason();
        EXPECT_EQ(log.Count("Not Periodic...BOOOURNS\n"), c.messages);
        const std::string table = enginetest::ReadAll(dir / "cube-row.xls");
        ASSERT_NE(table.find("XBoxSize\tYBoxSize\tZBoxSize"), std::string::npos) << table;
        const std::string last = table.substr(table.rfind('\n', table.size() - 2) + 1);
        std::vector<std::string> fields;
        std::string f;
        for (std::istringstream row(last); std::getline(row, f, '\t');) fields.push_back(f);
        ASSERT_GE(fields.size(), 3u) << last;
        if (c.messages) EXPECT_EQ(fields[2], c.boxX) << last;
        else EXPECT_NEAR(std::stod(fields[2]), 30.0, 0.5) << last;
    }
}

}  // namespace
