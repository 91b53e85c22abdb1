#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/model/CSEdge2DA.h"
#include "tests/tools/KorvoPicture.h"
#include "tests/tools/KorvoProgram.h"
#include "tests/tools/ModelOutlines.h"
#include "tests/tools/ToolRun.h"

// A model taken the whole way a researcher takes it: opened, drawn with other displays,
// edited (a cell selected by a band and deleted, every edge divided, the patch turned,
// stretched and moved), saved, opened again, run from the window, and run on from one of its
// snapshots with mekon-run. Each step reads what the step before it left.

namespace {

using namespace korvoprogram;

// The number of pixels two pictures of one size differ in.
int Differing(const Picture& a, const Picture& b) {
    int n = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) n += !(a.At(x, y) == b.At(x, y));
    return n;
}

TEST(KorvoProgramModelWorkflow, AModelIsDrawnEditedSavedOpenedAgainRunAndRunOnFromASnapshot) {
    const Folder folder("model_workflow");
    fs::copy_file(Example("wound-healing.txt"), folder / "tissue.txt");
    const fs::path edited = folder / "edited.txt";
    const auto original = LoadModelFile(folder / "tissue.txt");
    ASSERT_EQ(original->m_Elements.size(), 49u);
    ASSERT_NE(original->FindElement(9), nullptr);

    // Cell 9 lies at (293, 572) of the view as the model opens; a band around it selects it.
    {
        std::ofstream steps(folder / "edit.txt");
        steps << "screenshot " << (folder / "plain.png").string() << "\n"
              << "dialog set Show Element IDs = 1\ndialog set Show Nodes = 1\ndialog ok\ncommand Mekon Display\n"
              << "screenshot " << (folder / "ids.png").string() << "\n"
              << "command Color By Number of Sides\nscreenshot " << (folder / "sides.png").string() << "\n"
              << "command Select > Polygon\ncommand Information\ndrag 273 552 313 592\n"
              << "command Delete Selected Elements\nexpect cells 48\nexpect nocell 9\n"
              << "command Divide All Edges Cell2D\n"
              << "dialog set X Factor = 1.05\ndialog set Y Factor = 0.95\ndialog set X = 5\ndialog set Y = -3\n"
              << "dialog set Degrees CCW = 90\ndialog set Ref. Node ID = 1\ndialog ok\ncommand Transform Patch\n"
              << "dialog set File = " << edited.string() << "\ndialog ok\ncommand Save &As...\n";
    }
    KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "tissue.txt") + " --script " + Quoted(folder / "edit.txt"));
    ASSERT_EQ(run.status, 0) << Said(folder.Path());

    // Each display drew something else.
    const Picture plain((folder / "plain.png").string()), ids((folder / "ids.png").string()),
        sides((folder / "sides.png").string());
    ASSERT_GT(plain.Width(), 0);
    EXPECT_GT(Differing(plain, ids), 1000);
    EXPECT_GT(Differing(ids, sides), 1000);

    // The saved model: 48 cells; each of the edges left after the deletion cut in two, so the
    // nodes are those left plus one an edge; every node kept moved to
    // reference + shift + R(90) (scale (position - reference)).
    const auto saved = LoadModelFile(edited);
    EXPECT_EQ(saved->m_Elements.size(), 48u);
    EXPECT_EQ(saved->FindElement(9), nullptr);
    const std::size_t edges = saved->m_Edges.size();
    ASSERT_EQ(edges % 2, 0u);
    int kept = 0;
    const double rx = original->FindNode(1)->m_Current[0], ry = original->FindNode(1)->m_Current[1];
    for (const auto& [id, node] : saved->m_Nodes) {
        const Node* before = original->FindNode(id);
        if (!before) continue;
        ++kept;
        const double dx = 1.05 * (before->m_Current[0] - rx), dy = 0.95 * (before->m_Current[1] - ry);
        EXPECT_NEAR(node->m_Current[0], rx + 5 - dy, 1e-9) << "node " << id;
        EXPECT_NEAR(node->m_Current[1], ry - 3 + dx, 1e-9) << "node " << id;
    }
    EXPECT_EQ(saved->m_Nodes.size(), kept + edges / 2);
    // The deleted cell's sides face the outside.
    for (const auto& [id, edge] : saved->m_Edges)
        if (const auto* side = dynamic_cast<const CSEdge2DA*>(edge.get()))
            EXPECT_TRUE(side->m_Cell1 != 9 && side->m_Cell2 != 9) << "edge " << id;

    // Opened again, unchanged, and run from the window to its end (14 steps, a snapshot every
    // ten).
    std::ofstream(folder / "run.txt") << "expect cells 48\nexpect modified no\ndialog set File = " << edited.string()
                                      << "\ndialog ok\ncommand Run Mekon File...\nwait runs 1\n";
    run = RunKorvoIn(folder.Path(), Quoted(edited) + " --script " + Quoted(folder / "run.txt"));
    ASSERT_EQ(run.status, 0) << Said(folder.Path());
    const fs::path middle = folder / "edited.000010.0000.txt", end = folder / "edited.000014.0000.txt";
    ASSERT_TRUE(fs::exists(middle));
    ASSERT_TRUE(fs::exists(end));

    // mekon-run goes on from the middle snapshot, in a folder of its own, and ends where the
    // whole run ended.
    const fs::path on = folder / "on";
    fs::create_directories(on);
    fs::copy_file(middle, on / middle.filename());
    const tooltest::Result more = tooltest::RunProgram(on, MEKON_RUN_PATH, Quoted(on / middle.filename()));
    ASSERT_EQ(more.status, 0) << more.err;
    const auto whole = LoadModelFile(end);
    const auto continued = LoadModelFile(on / end.filename());
    ASSERT_EQ(continued->m_Nodes.size(), whole->m_Nodes.size());
    EXPECT_EQ(continued->m_Elements.size(), 48u);
    for (const auto& [id, node] : whole->m_Nodes) {
        const Node* other = continued->FindNode(id);
        ASSERT_NE(other, nullptr) << "node " << id;
        EXPECT_NEAR(other->m_Current[0], node->m_Current[0], 1e-9) << "node " << id;
        EXPECT_NEAR(other->m_Current[1], node->m_Current[1], 1e-9) << "node " << id;
    }
}

}  // namespace
