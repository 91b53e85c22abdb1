#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/boundary/BCNode.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/ElementControl.h"
#include "engine/io/NodePolygonImport.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"

namespace {

using enginetest::DataFile;
using enginetest::TempDir;
using enginetest::WriteAll;
namespace fs = std::filesystem;

constexpr int kOutside = 10000001;

const CSEdge2DA& Edge(const CMekonData& m, int id) { return static_cast<const CSEdge2DA&>(*m.FindEdge(id)); }
const Cell2D& Cell(const CMekonData& m, int id) { return static_cast<const Cell2D&>(*m.FindElement(id)); }

// Nodes 1 (0.5, 1.5), 2 (2, 3), 3 (0, 0), 4 (3, 2), the last pair without a line break;
// triangles "1 2 3" and "3 2 4" with a blank line between them.
TEST(NodePolygonImport, NodeListIsScaledByAThousand)
{
    CMekonData model;
    ASSERT_EQ(ReadNodeListFile(DataFile("import/pair.nodes"), model), 1);
    ASSERT_EQ(model.m_Nodes.size(), 4u);
    const double expected[4][2] = {{500, 1500}, {2000, 3000}, {0, 0}, {3000, 2000}};
    for (int k = 0; k < 4; ++k) {
        const Node& n = *model.FindNode(k + 1);
        EXPECT_DOUBLE_EQ(n.m_Current[0], expected[k][0]) << k + 1;
        EXPECT_DOUBLE_EQ(n.m_Current[1], expected[k][1]) << k + 1;
        EXPECT_EQ(n.m_Current[2], 0.0);
        EXPECT_DOUBLE_EQ(n.m_Initial[0], expected[k][0]);
    }
}

TEST(NodePolygonImport, TwoTrianglesShareOneEdge)
{
    CMekonData model;
    ASSERT_EQ(ReadNodeListFile(DataFile("import/pair.nodes"), model), 1);
    std::string error;
    ASSERT_EQ(BuildCellModelFromPolygons(model, DataFile("import/pair.polys"), 150.0, &error), 1) << error;

    // Edges in order of creation: 1-2, 2-3, 3-1 of the first cell, then 2-4 and 4-3.
    ASSERT_EQ(model.m_Edges.size(), 5u);
    const int ends[5][2] = {{1, 2}, {2, 3}, {3, 1}, {2, 4}, {4, 3}};
    for (int id = 1; id <= 5; ++id) {
        const CSEdge2DA& e = Edge(model, id);
        EXPECT_TRUE(e.HasNode(ends[id - 1][0]) && e.HasNode(ends[id - 1][1])) << id;
        if (id == 2) {
            EXPECT_TRUE(e.HasCell(1) && e.HasCell(2));
        } else {
            EXPECT_TRUE(e.HasCell(kOutside)) << id;
            EXPECT_EQ(e.m_Orientation, 0) << id;
        }
    }
    EXPECT_EQ(Cell(model, 1).m_Edges, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Cell(model, 2).m_Edges, (std::vector<int>{2, 4, 5}));   // the blank line takes no id
    const Cell2D& c = Cell(model, 2);
    EXPECT_EQ((std::vector<int>{c.m_Color[0], c.m_Color[1], c.m_Color[2]}), (std::vector<int>{177, 241, 0}));
    EXPECT_EQ(c.m_MaterialName, "VI1");
    EXPECT_EQ(c.m_ControlName, "ECCell1");
    EXPECT_EQ(c.m_InitialArea, 150.0);
    EXPECT_TRUE(model.m_InitialConfiguration);
    EXPECT_EQ(model.m_Dimension, 1);
}

// The import writes "<nodes>_Mekon.txt", which the model reader loads as the same tissue.
TEST(NodePolygonImport, WrittenModelReloads)
{
    TempDir dir;
    fs::copy_file(DataFile("import/pair.nodes"), dir / "tissue.v2.nodes");
    std::string error;
    ASSERT_EQ(ImportNodePolygonModel((dir / "tissue.v2.nodes").string(), DataFile("import/pair.polys"), 0.0, error), 1)
        << error;
    const fs::path written = dir / "tissue.v2_Mekon.txt";
    ASSERT_TRUE(fs::exists(written));
    EXPECT_EQ(ImportedModelFileName("/a/b.c/cells.nodes"), "/a/b.c/cells_Mekon.txt");

    CMekonData model(written.string());
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    EXPECT_EQ(model.m_Nodes.size(), 4u);
    EXPECT_EQ(model.m_Edges.size(), 5u);
    ASSERT_EQ(model.m_Elements.size(), 2u);
    EXPECT_TRUE(Edge(model, 2).HasCell(1) && Edge(model, 2).HasCell(2));
    EXPECT_EQ(Cell(model, 2).m_Color[1], 241);
    EXPECT_EQ(model.m_Materials.count("VI1"), 1u);
    const auto* control = dynamic_cast<const ECCell*>(model.m_ElementControls.at("ECCell1").get());
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->m_PlaneState, 0);
    EXPECT_TRUE(control->m_VolumeConstraint);
    EXPECT_EQ(control->m_VolumeConstraintValue, -1.0);
    EXPECT_EQ(control->m_CellTypeNames, (std::vector<std::string>{"Normal", "Medium", "Border2", "Border"}));
    const auto* hold = dynamic_cast<const BCNode*>(model.m_BoundaryConditions.at("1").get());
    ASSERT_NE(hold, nullptr);
    EXPECT_EQ(hold->m_NodeID, 1);
    EXPECT_EQ(model.m_Controls.m_StepSize, 0.1);
    EXPECT_EQ(model.m_Controls.m_NumberSteps, 10);
    EXPECT_TRUE(model.m_Controls.m_BlowUp);
}

TEST(NodePolygonImport, PolygonLineForms)
{
    struct Case {
        const char* polygons;
        int cells;
        int cell;                     // the cell looked at
        std::vector<unsigned> nodes;  // its edges' end nodes, in edge order
    };
    const Case cases[] = {
        {"5 -1 6 7\n", 1, 1, {5, 6, 6, 7, 7, 5}},          // -1 is no id
        {"\n1 2 3\n\n\n5 6 7\n", 2, 2, {5, 6, 6, 7, 7, 5}},  // blank lines take no id
        {"1 2 3\t4", 1, 1, {1, 2, 2, 3, 3, 4, 4, 1}},     // tabs, no final line break
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteAll(dir / "n.txt", "0 0 1 0 1 1 0 1 2 2 3 2 3 3\n");
        WriteAll(dir / "p.txt", c.polygons);
        CMekonData model;
        std::string error;
        ASSERT_EQ(ReadNodeListFile((dir / "n.txt").string(), model, &error), 1) << error;
        ASSERT_EQ(BuildCellModelFromPolygons(model, (dir / "p.txt").string(), 0.0, &error), 1) << error;
        EXPECT_EQ(static_cast<int>(model.m_Elements.size()), c.cells) << c.polygons;
        std::vector<unsigned> nodes;
        for (int id : Cell(model, c.cell).m_Edges) {
            // The cell walks each edge from its start node: node order as the file lists it.
            const CSEdge2DA& e = Edge(model, id);
            const bool forward = e.GetStartNodeForCell(c.cell) == static_cast<int>(e.m_Node1);
            nodes.push_back(forward ? e.m_Node1 : e.m_Node2);
            nodes.push_back(forward ? e.m_Node2 : e.m_Node1);
        }
        EXPECT_EQ(nodes, c.nodes) << c.polygons;
    }
}

// Bad input names the file and line, and no model file is written.
TEST(NodePolygonImport, BadInputIsRefusedWithFileAndLine)
{
    struct Case {
        const char* nodes;
        const char* polygons;
        const char* file;       // the file the message names
        const char* message;    // a piece of it
    };
    const Case cases[] = {
        {"0 0 1 0 1 1\n", "1 2 3\n2 3 9\n", "p.txt", "line 2: the polygon names node 9, which the node list lacks"},
        {"", "1 2 3\n", "n.txt", "the node list holds no node"},
        {"  \n\n", "1 2 3\n", "n.txt", "the node list holds no node"},
        {"x 0 0\n", "1 2 3\n", "n.txt", "line 1: expected a coordinate, found 'x': the node list holds no node"},
        {"0\n", "1 2 3\n", "n.txt", "line 1: node 1 has an x but no y: the node list holds no node"},
        // The node list ends before node 3 (read up to a word, or to an x without its y).
        {"0 0\n1 0\n1 x\n", "1 2 3\n", "p.txt", "line 1: the polygon names node 3, which the node list lacks"},
        {"0 0\n1 0\n1\n", "1 2 3\n", "p.txt", "line 1: the polygon names node 3, which the node list lacks"},
        // The line's polygon ends at the word that is no node id.
        {"0 0 1 0 1 1\n", "1 2 3\n3 2.5 1\n", "p.txt",
         "line 2: polygon 2: a cell needs at least three nodes, the polygon names 1 (the line is read up to '2.5', "
         "which is not a node id)"},
        {"0 0 1 0 1 1\n", "1 2 # 3\n", "p.txt",
         "line 1: polygon 1: a cell needs at least three nodes, the polygon names 2 (the line is read up to '#'"},
        {"0 0 1 0 1 1\n", "# 1 2 3\n", "p.txt",
         "the polygon list holds no polygon (line 1: '#' is not a node id: the line holds no polygon and is skipped)"},
        {"0 0 1 0 1 1\n", "1 2 3\n\n3\n", "p.txt", "line 3: polygon 2: a cell needs at least three nodes"},
        {"0 0 1 0 1 1\n", "\n-1\n", "p.txt", "the polygon list holds no polygon"},
        {"0 0 1 0 1 1\n", "1 2 3\n1 0 2\n", "p.txt", "line 2: the polygon names node 0"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteAll(dir / "n.txt", c.nodes);
        WriteAll(dir / "p.txt", c.polygons);
        std::string error;
        EXPECT_EQ(ImportNodePolygonModel((dir / "n.txt").string(), (dir / "p.txt").string(), 0.0, error), 0);
        EXPECT_NE(error.find((dir / c.file).string() + ": "), std::string::npos) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(dir / "n_Mekon.txt")) << c.message;
    }
    TempDir dir;
    std::string error;
    EXPECT_EQ(ImportNodePolygonModel((dir / "missing.txt").string(), DataFile("import/pair.polys"), 0.0, error), 0);
    EXPECT_NE(error.find("missing.txt: the node list cannot be opened"), std::string::npos) << error;
}

// A node list ends at its first word that is not a number ("END", a comment) or with an x that
// has no y; a polygon line's ids end at its first word that is not a whole number. What was
// read before is the model, and each is said, naming the file, the line and the word. These
// were refused.
TEST(NodePolygonImport, ReadingStopsAtAWordThatIsNotANumberAndSaysSo)
{
    struct Case {
        const char* nodes;
        const char* polygons;
        int nodeCount;
        std::vector<int> firstCell;   // the first cell's nodes, in order
        int cells;
        const char* warning;          // after "<dir>/"
    };
    const Case cases[] = {
        {"0 0\n1 0\n0 1\nEND\n", "1 2 3\n", 3, {1, 2, 3}, 1,
         "n.txt: line 4: 'END' is not a number: the node list ends there, with 3 nodes, and nothing after it is read"},
        {"0 0\n1 0\n0 1\n0.5\n", "1 2 3\n", 3, {1, 2, 3}, 1,
         "n.txt: line 4: node 4 has an x but no y: the node list ends with node 3"},
        {"0 0 1 0 0 1 5 x 7 7\n", "1 2 3\n", 3, {1, 2, 3}, 1,
         "n.txt: line 1: 'x' is not a number: the node list ends there, with 3 nodes; the lone x before it is left "
         "out, and nothing after it is read"},
        {"0 0 1 0 0 1 1 1\n", "1 2 3 # a comment\n2 4 3\n", 4, {1, 2, 3}, 2,
         "p.txt: line 1: '#' is not a node id: the polygon ends before it and the rest of the line is left out"},
        {"0 0 1 0 0 1 1 1\n", "# cells\n1 2 3\n2 4 3 x 1\n", 4, {1, 2, 3}, 2,
         "p.txt: line 1: '#' is not a node id: the line holds no polygon and is skipped"},
        {"0 0 1 0 0 1 1 1\n", "# cells\n1 2 3\n2 4 3 x 1\n", 4, {1, 2, 3}, 2,
         "p.txt: line 3: 'x' is not a node id: the polygon ends before it and the rest of the line is left out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warning);
        TempDir dir;
        WriteAll(dir / "n.txt", c.nodes);
        WriteAll(dir / "p.txt", c.polygons);
        std::string error;
        std::vector<std::string> warnings;
        ASSERT_EQ(ImportNodePolygonModel((dir / "n.txt").string(), (dir / "p.txt").string(), 0.0, error, &warnings), 1)
            << error;
        EXPECT_NE(std::find(warnings.begin(), warnings.end(), (dir / c.warning).string()), warnings.end())
            << ::testing::PrintToString(warnings);
        // The model written loads as the nodes and cells read.
        CMekonData model((dir / "n_Mekon.txt").string());
        ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
        EXPECT_EQ(static_cast<int>(model.m_Nodes.size()), c.nodeCount);
        EXPECT_EQ(static_cast<int>(model.m_Elements.size()), c.cells);
        std::vector<int> nodes;
        for (int id : Cell(model, 1).m_Edges) nodes.push_back(Edge(model, id).GetStartNodeForCell(1));
        EXPECT_EQ(nodes, c.firstCell);
    }
}

// Under a key of smaller id x 60000 + larger id, the pairs (1, 60003) and (2, 3) would meet
// and cell 2 would take over cell 1's edge; every pair is its own edge here.
TEST(NodePolygonImport, EdgeKeysAreExactForLargeNodeIds)
{
    TempDir dir;
    std::string nodes;
    for (int k = 1; k <= 60005; ++k) nodes += std::to_string(k % 300) + " " + std::to_string(k / 300) + "\n";
    WriteAll(dir / "n.txt", nodes);
    WriteAll(dir / "p.txt", "60003 1 5\n2 3 302\n");   // (2, 3, 4) would lie on one line; both counter-clockwise
    CMekonData model;
    ASSERT_EQ(ReadNodeListFile((dir / "n.txt").string(), model), 1);
    std::string error;
    ASSERT_EQ(BuildCellModelFromPolygons(model, (dir / "p.txt").string(), 0.0, &error), 1) << error;
    ASSERT_EQ(model.m_Edges.size(), 6u);
    EXPECT_EQ(Cell(model, 2).m_Edges, (std::vector<int>{4, 5, 6}));
    EXPECT_TRUE(Edge(model, 1).HasNode(60003) && Edge(model, 1).HasCell(kOutside));
    EXPECT_TRUE(Edge(model, 4).HasNode(2) && Edge(model, 4).HasNode(3) && Edge(model, 4).HasCell(kOutside));
}

}  // namespace

// The border types take the rows of "Normal" in every table of the control (tonus, its rates
// and the permeabilities), against every type and against each other; a control that lists
// them already, or lists no "Normal", is left as it was.
TEST(NodePolygonImport, BorderCellTypesTakeTheRowsOfNormal)
{
    ECCell control;
    control.m_CellTypeNames = {"Medium", "Normal", "Wound"};
    // Packed rows: Medium-Medium, Medium-Normal, Medium-Wound, Normal-Normal, Normal-Wound, Wound-Wound.
    control.m_EdgeProperties = {0.0, 5.0, 7.0, 10.0, 3.0, 0.5};
    control.m_EdgePropertyRates = {0.0, 0.1, 0.2, 0.3, 0.4, 0.5};
    control.m_Permeability = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
    AddBorderCellTypes(control);
    EXPECT_EQ(control.m_CellTypeNames, (std::vector<std::string>{"Medium", "Normal", "Wound", "Border2", "Border"}));
    ASSERT_EQ(control.m_EdgeProperties.size(), 15u);
    ASSERT_EQ(control.m_EdgePropertyRates.size(), 15u);
    ASSERT_EQ(control.m_Permeability.size(), 15u);
    const std::vector<std::string> types = control.m_CellTypeNames;
    auto like = [](const std::string& t) { return t.rfind("Border", 0) == 0 ? std::string("Normal") : t; };
    for (const std::string& a : types)
        for (const std::string& b : types) {
            const int k = controlrecord::PackedIndexOf(types, a, b), base = controlrecord::PackedIndexOf(types, like(a), like(b));
            SCOPED_TRACE(a + "-" + b);
            EXPECT_EQ(control.m_EdgeProperties[static_cast<std::size_t>(k)], control.m_EdgeProperties[static_cast<std::size_t>(base)]);
            EXPECT_EQ(control.m_EdgePropertyRates[static_cast<std::size_t>(k)], control.m_EdgePropertyRates[static_cast<std::size_t>(base)]);
            EXPECT_EQ(control.m_Permeability[static_cast<std::size_t>(k)], control.m_Permeability[static_cast<std::size_t>(base)]);
        }
    EXPECT_EQ(control.GetEdgeProperty("Border2", "Medium"), 5.0);
    EXPECT_EQ(control.GetEdgeProperty("Border", "Wound"), 3.0);

    const std::vector<double> before = control.m_EdgeProperties;
    AddBorderCellTypes(control);
    EXPECT_EQ(control.m_CellTypeNames.size(), 5u);
    EXPECT_EQ(control.m_EdgeProperties, before);

    ECCell sorting;
    sorting.m_CellTypeNames = {"TypeA", "Medium"};
    sorting.m_EdgeProperties = {1.0, 2.0, 0.0};
    AddBorderCellTypes(sorting);
    EXPECT_EQ(sorting.m_CellTypeNames, (std::vector<std::string>{"TypeA", "Medium"}));
    EXPECT_EQ(sorting.m_EdgeProperties, (std::vector<double>{1.0, 2.0, 0.0}));
}
