// Models derived from a slice's model, made through the workbench's menu the way a user does.

#include <gtest/gtest.h>

#include <string>

#include "engine/elements/CellPE2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdgePartial2DA.h"
#include "engine/model/Node.h"
#include "tests/tools/KorvoProgram.h"

namespace {

using namespace korvoprogram;

// "Create CellPE2D Model" on a model document at time 12.5 writes "cells_PE.000012.5000.txt"
// beside the model: its upright edges (y 10 to 110) cross the scan lines y = 50 and 100 and
// become partial edges with middle nodes, the horizontal ones are dropped. The document keeps
// its own model and title.
TEST(KorvoProgram, CreateCellPE2DModelWritesTheMiddleNodeSnapshot) {
    const Folder folder("cellpe2d");
    fs::copy_file(TestData("app/slices/tall-cells.txt"), folder / "cells.txt");
    const fs::path written = folder / "cells_PE.000012.5000.txt";
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "command Create CellPE2D Model\nexpect file " << written.string()
              << "\nexpect title cells.txt\nexpect cells 2\nexpect cell 1\n";
    }
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "cells.txt") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << Said(folder.Path());

    CMekonData back(written.string());
    ASSERT_EQ(back.LoadModel(false), 3) << back.LastError();
    ASSERT_EQ(back.m_Elements.size(), 2u);
    for (int edge : {2, 4, 6}) {
        auto* partial = dynamic_cast<CSEdgePartial2DA*>(back.FindEdge(edge));
        ASSERT_NE(partial, nullptr) << "edge " << edge;
        EXPECT_EQ(partial->m_Points.size(), 2u);
        ASSERT_NE(back.FindNode(edge), nullptr);
        EXPECT_DOUBLE_EQ(back.FindNode(edge)->m_Current[1], 75.0);
    }
    for (int edge : {1, 3, 5, 7}) EXPECT_EQ(back.FindEdge(edge), nullptr) << "edge " << edge;
    EXPECT_EQ(static_cast<CellPE2D&>(*back.FindElement(1)).m_Edges, (std::vector<int>{2, 4}));
    EXPECT_EQ(static_cast<CellPE2D&>(*back.FindElement(2)).m_Edges, (std::vector<int>{6, 2}));
}

}  // namespace
