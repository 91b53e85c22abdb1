/*
 * Checks how a cell model is turned into one with partial edges: horizontal lines at equal spacing
 * cut the source's edges, and an edge cut at least twice is kept with its crossing points and a
 * node midway between them. The first tests drive the steps by hand, naming source and target with
 * SetModels, then building the edges, and one goes on to add the middle nodes. The last one runs
 * the whole conversion, which also writes a snapshot, and loads that file again.
 */
#include "conversion/CMiddleNodeAlgs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/elements/CellPE2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdgePartial2DA.h"
#include "engine/model/Node.h"
#include "tests/conversion/SliceModels.h"

namespace fs = std::filesystem;

namespace {

// Sets the current and the initial position alike, so the node starts without displacement.
void AddNode(CMekonData& m, int id, double x, double y)
{
    Node* n = m.NewNode(id);
    n->m_Current[0] = n->m_Initial[0] = x;
    n->m_Current[1] = n->m_Initial[1] = y;
}

// Nodes with y from 0 to 120: an edge from y 10 to 90, one from 10 to 110, a horizontal one
// lying on the line y = 50, all bounding cell 1.
std::unique_ptr<CMekonData> ScanModel()
{
    auto m = std::make_unique<CMekonData>();
    m->m_Dimension = 1;
    AddNode(*m, 1, 10, 10);
    AddNode(*m, 2, 10, 90);
    AddNode(*m, 3, 30, 10);
    AddNode(*m, 4, 30, 110);
    AddNode(*m, 5, 100, 50);
    AddNode(*m, 6, 140, 50);
    // Nodes 7 and 8 belong to no edge. They stretch the model to y 0 to 120, so that the lines at
    // 0, 50 and 100 fall within it and the count is 3.
    AddNode(*m, 7, 200, 120);
    AddNode(*m, 8, 200, 0);
    m->AddEdge(0, 1, 1, 2);
    m->AddEdge(0, 2, 3, 4);
    m->AddEdge(0, 3, 5, 6);
    m->AddMaterial(3, "VICell", 1.0, 0.0);
    m->AddElementControl(3, "CellControl");
    m->AddElement(4, 1);
    auto& cell = static_cast<Cell2D&>(*m->FindElement(1));
    cell.m_Edges = {1, 2, 3};
    cell.m_MaterialName = "VICell";
    cell.m_ControlName = "CellControl";
    return m;
}

TEST(CMiddleNodeAlgs, ScanLinesKeepEdgesCrossedTwiceWithTheirMiddleNode) {
    auto source = ScanModel();
    CMekonData made;
    made.m_Dimension = 1;
    CMiddleNodeAlgs algs;
    algs.SetModels(source.get(), &made);
    EXPECT_EQ(algs.CountScanLines(50), 3);
    algs.BuildPartialEdges(0, 50);
    // Has to follow the building of the edges, because the middle nodes are computed from the
    // crossing points stored there.
    algs.AddMiddleNodes(made);

    EXPECT_EQ(made.FindEdge(1), nullptr) << "crossed once (y = 50): dropped";
    EXPECT_EQ(made.FindEdge(3), nullptr) << "lying on y = 50: not crossed";
    auto* kept = dynamic_cast<CSEdgePartial2DA*>(made.FindEdge(2));
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->m_Points.size(), 2u);
    EXPECT_DOUBLE_EQ(kept->m_Points[0].y, 50);
    EXPECT_DOUBLE_EQ(kept->m_Points[1].y, 100);
    // The middle node takes the id of its edge. Node 2 here is therefore not the source's node 2,
    // which lies at (10, 90).
    const Node* middle = made.FindNode(2);
    ASSERT_NE(middle, nullptr);
    EXPECT_DOUBLE_EQ(middle->m_Current[0], 30);
    // Midway between the crossings, (50 + 100) / 2 = 75, and not the middle of the whole edge,
    // which would be (10 + 110) / 2 = 60.
    EXPECT_DOUBLE_EQ(middle->m_Current[1], 75);
    EXPECT_EQ(kept->m_MiddleNode, 2);

    auto* cell = dynamic_cast<CellPE2D*>(made.FindElement(1));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->m_Edges, std::vector<int>{2});
    EXPECT_EQ(cell->m_NodeIDs, std::vector<int>{2});
    EXPECT_EQ(cell->m_MaterialName, "VICell");
    EXPECT_EQ(cell->m_ControlName, "CellControl");
}

TEST(CMiddleNodeAlgs, ModelBelowTheFirstLineKeepsCellsWithoutEdges) {
    // Two rows of 40 starting at y = -200 end at -120, so no line from 0 upwards meets an edge.
    // The cells must still be carried over.
    auto source = slicemodels::GridModel(2, 2, 40, Vector2(10, -200));
    CMekonData made;
    CMiddleNodeAlgs algs;
    algs.SetModels(source.get(), &made);
    algs.BuildPartialEdges(0, 50);
    EXPECT_TRUE(made.m_Edges.empty());
    ASSERT_EQ(made.m_Elements.size(), 4u);
    for (const auto& [id, e] : made.m_Elements) EXPECT_TRUE(static_cast<CellPE2D&>(*e).m_Edges.empty()) << id;
}

TEST(CMiddleNodeAlgs, NameComesFromTheFileNameComponentOnly) {
    // A dot in a folder name must not cut the path, the file name is cut at its first dot, and a
    // name without an extension still gets .txt.
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {
        {"/data/run.1/cells.txt", "/data/run.1/cells_PE.txt"},
        {"/data/cells.v2.txt", "/data/cells_PE.txt"},
        {"cells", "cells_PE.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(CMiddleNodeAlgs::MiddleNodeModelName(c.source), c.expected) << c.source;
}

// The snapshot is written beside the source under the time of the source and loads back as a
// model of CellPE2D cells and partial edges.
TEST(CMiddleNodeAlgs, SnapshotAtTheSourceTimeLoadsBack) {
    // The process id keeps runs at the same time apart. The dot in the last folder name tests the
    // naming rule on a real path as well.
    const fs::path folder = fs::temp_directory_path() / ("korvo_middle_node_" + std::to_string(::getpid())) / "run.1";
    fs::remove_all(folder.parent_path());
    fs::create_directories(folder);
    auto source = slicemodels::GridModel(3, 3, 60, Vector2(10, -15), {}, 1, (folder / "cells.txt").string());
    source->m_Controls.m_ActiveTime = 12.5;
    CMiddleNodeAlgs algs;
    ASSERT_EQ(algs.CreateCellPE2DModel(source.get()), 1) << algs.LastMessage();
    const fs::path written = folder / "cells_PE.000012.5000.txt";
    EXPECT_EQ(algs.WrittenFile(), written.string());
    ASSERT_TRUE(fs::exists(written));

    CMekonData back(written.string());
    ASSERT_EQ(back.LoadModel(false), 3) << back.LastError();
    EXPECT_EQ(back.m_Version, 2.0) << "a converted model is of version 2";
    EXPECT_EQ(back.m_Elements.size(), 9u);
    int withEdges = 0;
    for (const auto& [id, e] : back.m_Elements) {
        auto* cell = dynamic_cast<CellPE2D*>(e.get());
        ASSERT_NE(cell, nullptr);
        if (!cell->m_Edges.empty()) ++withEdges;
        // An edge id listed by a cell must find both a partial edge and a node, since the two
        // share one id.
        for (int edge : cell->m_Edges) {
            auto* partial = dynamic_cast<CSEdgePartial2DA*>(back.FindEdge(edge));
            ASSERT_NE(partial, nullptr);
            EXPECT_GE(partial->m_Points.size(), 2u);
            EXPECT_NE(back.FindNode(edge), nullptr) << "middle node of edge " << edge;
        }
    }
    // Only the middle row's upright edges (y 45 to 105) cross two lines (y 50 and 100).
    EXPECT_EQ(withEdges, 3);
    // Without a source the conversion reports 0 instead of failing on the null pointer.
    EXPECT_EQ(CMiddleNodeAlgs().CreateCellPE2DModel(nullptr), 0);
    fs::remove_all(folder.parent_path());
}

}  // namespace
