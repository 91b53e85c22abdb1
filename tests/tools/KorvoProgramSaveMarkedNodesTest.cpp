// The window's Save of a model whose nodes are marked to be left out of the saves (Desc
// 888555) while records still name them, and a run of the saved model through mekon-run.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/KorvoProgram.h"
#include "tests/tools/ToolRun.h"
#include "tests/TextEdits.h"

using namespace korvoprogram;

namespace {

using korvo_test::Replaced;

// The lines of the block `keyword` opens, up to the next BEGIN_ line.
std::string Block(const std::string& text, const std::string& keyword)
{
    const std::size_t begin = text.find(keyword + "\n");
    if (begin == std::string::npos) return {};
    const std::size_t end = text.find("\nBEGIN_", begin + keyword.size());
    return text.substr(begin, end - begin);
}

// The last snapshot a run of `stem`.txt left in the folder (the latest time): "" without one.
std::string LastSnapshot(const fs::path& folder, const std::string& stem)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(stem + ".0", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".txt")
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names.empty() ? std::string() : ReadAll(folder / names.back());
}

}  // namespace

// A foam of three cubes with the centre node of face 3 marked (no condition names it): "Save"
// left it out, nothing said, and the saved foam ran that face around the origin ("Tetra ...
// names node 19, which is not in the model; it counts as the origin", the cell's InitialVolume
// off). With the centroid node of cell 1 marked, "Save" was refused (the model reader would
// refuse what it wrote). Saved, the node is there, and one step of the saved foam gives the
// cells of one step of the foam itself.
TEST(KorvoProgramSave, AMarkedNodeARecordNamesIsSavedAndTheSavedModelRunsAsTheModel)
{
    const std::string foam = ReadAll(TestData("engine/foam/cube-row.txt"));
    struct Case {
        const char* name;
        int node;   // the marked node
        std::string line;   // its line in the foam, up to its edge slots
    };
    const Case cases[] = {
        {"face_centre", 19, "\n19\t5\t0\t5\t5\t0\t5"},
        {"cell_centroid", 23, "\n23\t5\t5\t5\t5\t5\t5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder(std::string("marked_") + c.name);
        std::ofstream(folder / "model.txt") << Replaced(foam, c.line + "\tEdge", c.line + "\tDesc\t888555\tEdge");
        const fs::path saved = folder / "saved.txt";
        std::ofstream(folder / "steps.txt") << "dialog set File = " << saved.string() << "\ndialog ok\ncommand &Save\n";
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        if (run.status != 0) continue;
        const std::string nodes = Block(ReadAll(saved), "BEGIN_NODES");
        EXPECT_NE(nodes.find("\n" + std::to_string(c.node) + "\t"), std::string::npos) << nodes;

        const auto runOneStep = [&](const fs::path& model) {
            return tooltest::RunProgram(folder.Path(), MEKON_RUN_PATH, Quoted(model) + " --steps 1");
        };
        const tooltest::Result own = runOneStep(folder / "model.txt");
        ASSERT_EQ(own.status, 0) << own.out << own.err;
        const tooltest::Result again = runOneStep(saved);
        EXPECT_EQ(again.status, 0) << again.out << again.err;
        EXPECT_EQ((again.out + again.err).find("not in the model"), std::string::npos) << again.out << again.err;
        const std::string ownCells = Block(LastSnapshot(folder.Path(), "model"), "BEGIN_ELEMENTS");
        ASSERT_FALSE(ownCells.empty());
        EXPECT_EQ(Block(LastSnapshot(folder.Path(), "saved"), "BEGIN_ELEMENTS"), ownCells);
    }
}
