#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/boundary/BCEdgeF.h"
#include "engine/elements/Cell.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/TrussMaterial.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/CellHoneycomb.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/TopologyCheck.h"
#include "tests/engine/driver/FoamConsistency.h"

using namespace cell2dtest;

namespace {

int CountTrusses(const CMekonData& model)
{
    int n = 0;
    for (const auto& [id, element] : model.m_Elements) n += element->m_ElementType == 0;
    return n;
}

}  // namespace

TEST(WholeModelEdits, DeletedNeighboursBecomeTheOutsideButPeriodicSidesStay)
{
    // Node-based cells: the deleted neighbour reads 100001.
    enginetest::TempDir dir;
    const auto file = dir / "cells.txt";
    enginetest::WriteAll(file, celltest::CellHoneycombText(1, 2, 0.0));
    CMekonData cells(file.string());
    ASSERT_EQ(cells.LoadModel(false), 3) << cells.LastError();
    cells.DeleteElements({2});
    const auto& cell = static_cast<const Cell&>(*cells.m_Elements.at(1));
    for (int neighbour : cell.m_Neighbours) EXPECT_EQ(neighbour, Cell::kMedium);

    // Edges: a deleted cell reads 10000001, a periodic side keeps its mark.
    CMekonData model;
    BuildTwoSquares(model);
    EdgeOf(model, 1).m_Cell2 = Cell2D::kPeriodicSide;
    model.DeleteElement(2);   // without the edges' consent
    model.CleanUpReferences(false);
    EXPECT_EQ(EdgeOf(model, 2).m_Cell2, kOutside);
    EXPECT_EQ(EdgeOf(model, 1).m_Cell2, Cell2D::kPeriodicSide);
    EXPECT_EQ(model.m_Edges.size(), 7u);   // nothing deleted without the flag
}

TEST(WholeModelEdits, DeletingSelectedCellsTakesTheirOwnNodesAndEdges)
{
    CMekonData model;
    BuildHexRing(model);
    model.FindElement(2)->m_Selected = true;
    model.DeleteSelectedElements();
    EXPECT_EQ(model.FindElement(2), nullptr);
    // The two sides shared with cells 1, 3 and 7 stay, now towards the outside; the three outer
    // sides and the two corners only cell 2 used go.
    EXPECT_EQ(model.m_Edges.size(), 27u);
    EXPECT_EQ(model.m_Nodes.size(), 22u);
    for (const auto& [id, edge] : model.m_Edges) EXPECT_FALSE(static_cast<const CSEdge2DA&>(*edge).HasCell(2));
}

TEST(WholeModelEdits, ReplaceCellIdMovesTheCellAndItsEdges)
{
    CMekonData model;
    BuildTwoSquares(model);
    model.AddElement(0, 9);   // a truss
    EXPECT_EQ(model.ReplaceCellID(1, 9, 1, 2, 3), -1);
    EXPECT_EQ(model.ReplaceCellID(5, 10, 1, 2, 3), 0);
    EXPECT_EQ(model.ReplaceCellID(9, 10, 1, 2, 3), 0);   // not a Cell2D
    ASSERT_NE(model.FindElement(1), nullptr);

    CellOf(model, 1).m_CellType = "Wound";
    ASSERT_EQ(model.ReplaceCellID(1, 20, 1, 2, 3), 1);
    EXPECT_EQ(model.FindElement(1), nullptr);
    const Cell2D& moved = CellOf(model, 20);
    EXPECT_EQ(moved.m_ID, 20);
    EXPECT_EQ(moved.m_CellType, "Wound");
    EXPECT_EQ(moved.m_Color[2], 3);
    EXPECT_EQ(moved.m_Edges, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(EdgeOf(model, 2).m_Cell1, 20);
    EXPECT_EQ(EdgeOf(model, 2).m_Cell2, 2);
    EXPECT_EQ(EdgeOf(model, 4).m_Cell1, 20);
}

TEST(WholeModelEdits, DividingEdgesSplitsEachOnce)
{
    CMekonData model;
    BuildHexRing(model);
    model.DivideAllEdges();
    EXPECT_EQ(model.m_Edges.size(), 60u);
    EXPECT_EQ(topologytest::CheckTopology(model), "");

    CMekonData wounded;
    BuildHexRing(wounded);
    CellOf(wounded, 1).m_CellType = "Wound";
    wounded.DivideWoundEdges();
    EXPECT_EQ(wounded.m_Edges.size(), 36u);   // the six sides of the wound
    EXPECT_EQ(CellOf(wounded, 1).m_Edges.size(), 12u);

    // And back: every middle node is exchanged away.
    EXPECT_GT(wounded.RemoveIntermediateNodes(), 0);
    EXPECT_EQ(CellOf(wounded, 1).m_Edges.size(), 6u);
}

// Node edge slots a file brought in stale (edges that do not end at the node, or a node that
// lists none of its edges) are not carried through a split into the save: every saved node
// lists exactly the two-dimensional edges that end at it, ascending, and no false "more than
// 4 edges" is said on the way.
TEST(WholeModelEdits, DividingEdgesOfAFileWithStaleSlotsSavesEachNodesOwnEdges)
{
    const std::string head = "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n1\t0\t0\t0\t0";
    const std::string rest =
        "\n2\t1\t0\t1\t0\n3\t2\t0\t2\t0\n4\t2\t1\t2\t1\n5\t1\t1\t1\t1\n6\t0\t1\t0\t1\n"
        "\nBEGIN_ALLEDGES\n"
        "1\tEdge2D\t1\t2\t1\t10000001\tOrientation 0\n"
        "2\tEdge2D\t2\t5\t2\t1\tOrientation 1\n"
        "3\tEdge2D\t5\t6\t1\t10000001\tOrientation 0\n"
        "4\tEdge2D\t6\t1\t1\t10000001\tOrientation 0\n"
        "5\tEdge2D\t2\t3\t2\t10000001\tOrientation 0\n"
        "6\tEdge2D\t3\t4\t2\t10000001\tOrientation 0\n"
        "7\tEdge2D\t5\t4\t2\t10000001\tOrientation 1\n"
        "\nBEGIN_ELEMENTS\n"
        "1\tCell2D\tVI1\tECCell1\t(0,255,0)\tNormal\t1\t0\tInitialArea\t1\tArea\t1\tAge\t0\n\tEdges\t1\t2\t3\t4\n"
        "2\tCell2D\tVI1\tECCell1\t(0,255,0)\tNormal\t1\t0\tInitialArea\t1\tArea\t1\tAge\t0\n\tEdges\t2\t7\t6\t5\n"
        "\nBEGIN_MATERIALS\nVI1\t1\t0\n\nBEGIN_ELEMENT_CONTROLS\nECCell1\tPlaneStrain\t0\t5\t5.1\tVolumeConstraint\t-1\n"
        "\tNormal\tMedium\n\t10\t10\n\t\t10\n\nBEGIN_CONTROLS\nStepSize\t0.1\n";
    // Node 1 ends edges 1 and 4 only.
    for (const char* slots : {"\tEdge\t7\t6\t5\t3", "\tEdge\t7\t6\t5\t-1"}) {
        SCOPED_TRACE(slots);
        enginetest::TempDir dir;
        const auto source = dir / "squares.txt";
        enginetest::WriteAll(source, head + slots + rest);
        enginetest::LogCapture log;
        CMekonData model(source.string());
        ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
        model.DivideAllEdges();
        model.m_HistoryRow = false;
        const auto saved = dir / "divided.txt";
        ASSERT_EQ(model.SaveModel(saved.string()), 3) << model.LastError();
        EXPECT_EQ(log.Captured().find("AddeasyLookupEdge failed"), std::string::npos) << log.Captured();

        // The slots each node should list, from the saved edge records.
        const std::string text = enginetest::ReadAll(saved);
        std::map<int, std::vector<int>> ends;
        std::istringstream edges(enginetest::BlockText(text, "BEGIN_ALLEDGES"));
        for (std::string line; std::getline(edges, line);) {
            std::istringstream words(line);
            int id = 0, a = 0, b = 0;
            std::string type;
            if (!(words >> id >> type >> a >> b)) continue;
            ASSERT_EQ(type, "Edge2D") << line;
            ends[a].push_back(id);
            ends[b].push_back(id);
        }
        std::istringstream nodes(enginetest::BlockText(text, "BEGIN_NODES"));
        int seen = 0;
        for (std::string line; std::getline(nodes, line);) {
            std::istringstream words(line);
            int id = 0;
            if (!(words >> id)) continue;
            ++seen;
            std::vector<int> expected = ends[id];
            std::sort(expected.begin(), expected.end());
            expected.resize(4, -1);
            std::vector<int> listed;
            for (std::string word; words >> word;)
                if (word == "Edge")
                    for (int k = 0, v = 0; k < 4 && words >> v; ++k) listed.push_back(v);
            EXPECT_EQ(listed, expected) << line;
        }
        EXPECT_EQ(seen, 13) << "6 nodes and one new node on each of the 7 edges";
        // And the divided model reads back as saved.
        EXPECT_EQ(enginetest::LoadAndSave(saved.string(), dir / "again.txt"), enginetest::SavedRecords(text));
    }
}

TEST(WholeModelEdits, SelectMediumElementsSelectsTheBorderCells)
{
    CMekonData model;
    BuildHexRing(model);
    model.SelectMediumElements();
    EXPECT_FALSE(model.FindElement(1)->m_Selected);
    for (int c = 2; c <= 7; ++c) EXPECT_TRUE(model.FindElement(c)->m_Selected) << c;
}

TEST(WholeModelEdits, TrussPropertySetsReadCommonValuesAndApplyFlaggedOnes)
{
    CMekonData model;
    model.AddMaterial(0, "TR1", 0, 0);
    model.AddMaterial(0, "TR2", 0, 0);
    auto& tr1 = static_cast<TrussMaterial&>(*model.m_Materials.at("TR1"));
    auto& tr2 = static_cast<TrussMaterial&>(*model.m_Materials.at("TR2"));
    tr1.m_Tonus = 1.0;
    tr2.m_Tonus = 2.0;
    tr1.m_ElasticModulus = tr2.m_ElasticModulus = 3.0;

    CMekonData::TrussPropertySet set;
    EXPECT_EQ(model.GetCommonTrussProperties({}, set), 0);
    ASSERT_EQ(model.GetCommonTrussProperties({"TR1", "TR2"}, set), 1);
    EXPECT_FALSE(set.m_Flags[0]);
    for (int k = 1; k < 6; ++k) EXPECT_TRUE(set.m_Flags[k]) << k;
    EXPECT_EQ(set.m_KKelvin, 3.0);

    CMekonData::TrussPropertySet change;
    change.m_KKelvin = 0.5;
    change.m_Flags[1] = true;
    change.m_Tonus = 99.0;   // not flagged: stays
    change.m_Increment = true;
    EXPECT_EQ(model.ApplyTrussProperties({}, change), 0);
    ASSERT_EQ(model.ApplyTrussProperties({"TR1", "TR2"}, change), 1);
    EXPECT_EQ(tr1.m_ElasticModulus, 3.5);
    EXPECT_EQ(tr2.m_ElasticModulus, 3.5);
    EXPECT_EQ(tr1.m_Tonus, 1.0);
    change.m_Increment = false;
    model.ApplyTrussProperties({"TR2"}, change);
    EXPECT_EQ(tr2.m_ElasticModulus, 0.5);
}

TEST(WholeModelEdits, MaxwellTrussesGoOnEveryEdgeOnce)
{
    CMekonData model;
    BuildHexRing(model);
    model.AddElementControl(3, "ECCell1");
    static_cast<ECCell&>(*model.m_ElementControls.at("ECCell1")).m_MinLength = 0.3;
    model.FindNode(1)->m_Current[0] += 0.5;
    model.AddMaxwellTrussesToAllEdges();
    EXPECT_EQ(CountTrusses(model), 30);
    EXPECT_EQ(model.FindNode(1)->m_Initial[0], model.FindNode(1)->m_Current[0]);
    EXPECT_EQ(static_cast<ECCell&>(*model.m_ElementControls.at("ECCell1")).m_MinLength, 0.0);
    const auto& tr1 = static_cast<const TrussMaterial&>(*model.m_Materials.at("TR1"));
    EXPECT_EQ(tr1.m_MaxwellModulus, 100.0);
    EXPECT_EQ(tr1.m_MaxwellViscosity, 1000.0);
    model.AddMaxwellTrussesToAllEdges();
    EXPECT_EQ(CountTrusses(model), 30);
}

TEST(WholeModelEdits, EdgeForceThroughSelectedNodesReplacesTheTrussesOnThem)
{
    CMekonData model;
    PrepareModel(model);
    for (int id : {3, 7, 9, 12, 20}) AddNode(model, id, id, 0.0);
    for (int id : {3, 7}) model.FindNode(id)->m_Selected = true;
    EXPECT_EQ(model.CreateEdgeForceFromSelectedNodes(), -1);
    EXPECT_TRUE(model.m_BoundaryConditions.empty());

    for (int id : {9, 12}) model.FindNode(id)->m_Selected = true;
    model.AddElement(0, 1);
    model.FindElement(1)->m_NodeIDs = {7, 9};    // on the condition: goes
    model.AddElement(0, 2);
    model.FindElement(2)->m_NodeIDs = {12, 20};  // half off it: stays
    ASSERT_EQ(model.CreateEdgeForceFromSelectedNodes(), 1);
    const auto& condition = dynamic_cast<const BCEdgeF&>(*model.m_BoundaryConditions.at("EdgeF3_12"));
    EXPECT_EQ(condition.m_MainNodeID, 3);
    EXPECT_EQ(condition.m_NodeIDs, (std::vector<int>{7, 9, 12}));
    EXPECT_EQ(model.FindElement(1), nullptr);
    EXPECT_NE(model.FindElement(2), nullptr);
    EXPECT_EQ(model.m_Nodes.size(), 5u);
}

// Three mutually neighbouring hexagons of the extruded ring kept: 13 corners in the plane
// (three hexagons about one common corner), 15 edges in the plane; after the extrusion their
// own 26 corners, 30 horizontal and 13 vertical edges, 3 bottoms, 3 tops and 15 sides, a centre
// node per face and a centroid node per cell. Everything else goes, and the adjacency left is
// that of a foam of three cells facing the Medium elsewhere.
TEST(WholeModelEdits, KeepOnlySomeCell3DCellsOfAnExtrudedLayer)
{
    CMekonData model;
    BuildHexRing(model);
    ASSERT_EQ(model.ExtrudeToCell3D(1.0), 1);
    ASSERT_EQ(foamtest::CheckFoam(model), "");

    ASSERT_EQ(model.KeepOnlyCell3DElements({1, 2, 3}), 1) << model.LastError();
    EXPECT_EQ(model.m_Elements.size(), 3u);
    EXPECT_EQ(model.m_Faces.size(), 21u);
    EXPECT_EQ(model.m_Edges.size(), 43u);
    EXPECT_EQ(model.m_Nodes.size(), 26u + 21u + 3u);
    EXPECT_EQ(foamtest::CheckFoam(model), "");
    int medium = 0;
    for (const auto& [id, face] : model.m_Faces) {
        medium += face->m_Cell2 == 10000001;
        EXPECT_EQ(static_cast<const CSFace3DA&>(*face).m_Orientation, -1) << id;
    }
    EXPECT_EQ(medium, 21 - 3) << "all but the three sides between the kept cells";

    enginetest::TempDir dir;
    const std::string file = (dir / "kept.txt").string();
    model.m_HistoryRow = false;
    ASSERT_EQ(model.SaveModel(file), 3) << model.LastError();
    CMekonData back(file);
    ASSERT_EQ(back.LoadModel(false), 3) << back.LastError();
    EXPECT_EQ(back.m_Elements.size(), 3u);
    EXPECT_EQ(back.m_Faces.size(), 21u);
    EXPECT_EQ(foamtest::CheckFoam(back), "");
}

// A kept cell whose tetrahedral sub-elements were not listed builds them again and measures
// the same volume; it would otherwise measure nothing.
TEST(WholeModelEdits, KeptCellsBuildTheirSubElementsAgain)
{
    CMekonData model;
    BuildHexRing(model);
    ASSERT_EQ(model.ExtrudeToCell3D(1.0), 1);
    auto& cell = static_cast<Cell3D&>(*model.m_Elements.at(1));
    cell.UpdateGeometry();
    ASSERT_TRUE(cell.m_SubElementsBuilt);
    const double volume = cell.m_Volume;
    ASSERT_GT(volume, 0.0);
    ASSERT_EQ(model.KeepOnlyCell3DElements({1}), 1) << model.LastError();
    auto& kept = static_cast<Cell3D&>(*model.m_Elements.at(1));
    EXPECT_FALSE(kept.m_SubElementsBuilt);
    kept.UpdateGeometry();
    EXPECT_NEAR(kept.m_Volume, volume, 1e-9 * volume);
}

TEST(WholeModelEdits, KeepOnlyRefusesIdsTheModelDoesNotHold)
{
    CMekonData model;
    BuildHexRing(model);
    ASSERT_EQ(model.ExtrudeToCell3D(1.0), 1);
    const std::size_t nodes = model.m_Nodes.size(), faces = model.m_Faces.size();
    struct Case {
        std::vector<int> ids;
        const char* reason;
    };
    const Case cases[] = {{{1, 99}, "No element 99 in the model"}, {{}, "No element was listed"}};
    for (const Case& c : cases) {
        EXPECT_EQ(model.KeepOnlyCell3DElements(c.ids), 0);
        EXPECT_NE(model.LastError().find(c.reason), std::string::npos) << model.LastError();
        EXPECT_EQ(model.m_Elements.size(), 7u);
        EXPECT_EQ(model.m_Nodes.size(), nodes);
        EXPECT_EQ(model.m_Faces.size(), faces);
    }
}

// An id the model does not hold is named in LastError and the model, as written to its file,
// stays exactly as it was.
TEST(WholeModelEdits, IdsTheModelLacksAreNamedAndChangeNothing)
{
    struct Case {
        const char* what;
        std::function<int(CMekonData&)> run;
        int result;
        const char* message;
    };
    const Case cases[] = {
        {"transform about a missing node", [](CMekonData& m) { return m.TransformNodesAboutNode(77, 90, 2, 1, 0, 0); },
         -1, "No node 77 in the model"},
        {"renumber onto a truss's id", [](CMekonData& m) { return m.ReplaceCellID(1, 9, 1, 2, 3); }, -1,
         "The id 9 is taken already"},
        {"renumber a missing cell", [](CMekonData& m) { return m.ReplaceCellID(5, 10, 1, 2, 3); }, 0,
         "No Cell2D 5 in the model"},
        {"wound at a missing edge", [](CMekonData& m) { return m.ApplyWoundToEdge(88); }, -1, "No edge 88 in the model"},
        {"wound in a truss", [](CMekonData& m) { return m.ApplyWoundToCell2D(9); }, -1, "No Cell2D 9 in the model"},
    };
    enginetest::TempDir dir;
    for (const Case& c : cases) {
        CMekonData model;
        BuildTwoSquares(model);
        model.AddMaterial(3, "VI1", 1.0, 0.0);
        model.AddElementControl(3, "ECCell1");
        model.AddElement(0, 9);   // a truss
        model.m_Elements.at(9)->m_NodeIDs = {1, 3};
        model.m_HistoryRow = false;
        const std::string before = (dir / "before.txt").string(), after = (dir / "after.txt").string();
        ASSERT_EQ(model.SaveModel(before), 3) << model.LastError();
        EXPECT_EQ(c.run(model), c.result) << c.what;
        EXPECT_NE(model.LastError().find(c.message), std::string::npos) << c.what << ": " << model.LastError();
        ASSERT_EQ(model.SaveModel(after), 3) << model.LastError();
        // The file up to the run's output values (CPU time differs from save to save).
        auto ModelPart = [](const std::string& file) {
            const std::string text = enginetest::ReadAll(file);
            return text.substr(0, text.find("BEGIN_OUTPUT_VARIABLES"));
        };
        EXPECT_EQ(ModelPart(after), ModelPart(before)) << c.what;
    }
}
