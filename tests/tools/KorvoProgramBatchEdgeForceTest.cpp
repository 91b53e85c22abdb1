// Edge forces made by a model batch file in korvo ("Load  Batch Processing File..."), the model
// saved and read back: every condition keeps the nodes it held, and the new one holds exactly
// the nodes inside its rectangle.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/boundary/BCEdgeF.h"
#include "engine/boundary/BoundaryCondition.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/tools/KorvoProgram.h"

using namespace korvoprogram;

namespace {

// Every condition's record nodes, by condition name.
std::map<std::string, std::vector<int>> NodesOfConditions(const CMekonData& model)
{
    std::map<std::string, std::vector<int>> nodes;
    for (const auto& [name, condition] : model.m_BoundaryConditions) condition->AddNamedNodes(nodes[name]);
    return nodes;
}

std::vector<int> NodesStrictlyInside(const CMekonData& model, double x0, double x1, double y0, double y1)
{
    std::vector<int> ids;
    for (const auto& [id, node] : model.m_Nodes)
        if (x0 < node->m_Current[0] && node->m_Current[0] < x1 && y0 < node->m_Current[1] && node->m_Current[1] < y1)
            ids.push_back(id);
    return ids;
}

}  // namespace

// Nodes follow one edge condition each (through the one number a node carries): an edge force
// over nodes the right edge's condition holds made node 400, outside its rectangle, its main
// node, left out node 390 inside it, and took 394 and 395 from the right edge unsaid. It is
// refused now, naming a node and the condition holding it, and a rectangle over free nodes in
// the same file still makes its edge force on exactly those nodes, the smallest id leading.
TEST(KorvoProgramBatchEdgeForce, AnEdgeForceOverAnotherConditionsNodesIsRefusedAndTheOthersKeepTheirNodes)
{
    const Folder folder("batch_edge_force");
    fs::copy_file(Example("voronoi-default.txt"), folder / "tissue.txt");
    CMekonData original((folder / "tissue.txt").string());
    original.m_HistoryRow = false;
    ASSERT_EQ(original.LoadModel(false), 3) << original.LastError();
    const std::vector<int> right = NodesStrictlyInside(original, 990, 1001, 400, 600);
    const std::vector<int> middle = NodesStrictlyInside(original, 400, 600, 400, 600);
    ASSERT_EQ(right, (std::vector<int>{390, 394, 395}));
    ASSERT_GE(middle.size(), 3u);

    std::ofstream(folder / "batch.txt") << "BEGIN_FILE\nCreateEdgeF Pull 990 1001 400 600\nCreateEdgeF Mid 400 600 400 600\n";
    const fs::path saved = folder / "saved.txt";
    std::ofstream(folder / "steps.txt") << "dialog set File = " << (folder / "batch.txt").string()
                                        << "\ndialog ok\ncommand Load  Batch Processing File...\n"
                                           "expect message Edge force \"Pull\": node 390 belongs to the condition "
                                           "\"EdgeRight\" already\n"
                                           "dialog set File = "
                                        << saved.string() << "\ndialog ok\ncommand &Save\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "tissue.txt") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << Said(folder.Path());

    CMekonData model(saved.string());
    model.m_HistoryRow = false;
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    EXPECT_EQ(model.m_BoundaryConditions.count("Pull"), 0u);
    std::map<std::string, std::vector<int>> before = NodesOfConditions(original), after = NodesOfConditions(model);
    ASSERT_EQ(after.count("Mid"), 1u);
    const auto* mid = dynamic_cast<const BCEdgeF*>(model.m_BoundaryConditions.at("Mid").get());
    ASSERT_NE(mid, nullptr);
    EXPECT_EQ(mid->m_MainNodeID, middle.front());
    EXPECT_EQ(mid->m_NodeIDs, std::vector<int>(middle.begin() + 1, middle.end()));
    after.erase("Mid");
    EXPECT_EQ(after, before);
}
