// "Check And Fix Meshes" over the slices of one tissue, driven through the window's script the way
// a user runs it, and the repaired slices run by mekon-run.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/KorvoProgram.h"
#include "tests/tools/ToolRun.h"

namespace {

using namespace korvoprogram;

struct Point {
    double x = 0.0, y = 0.0;
};

// The nodes of a model file (id -> current position) and its node conditions (name -> node).
struct ModelNodes {
    std::map<int, Point> nodes;
    std::map<std::string, int> held;
};

ModelNodes ReadNodes(const fs::path& path) {
    std::istringstream in(ReadAll(path));
    ModelNodes model;
    std::string block;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("BEGIN_", 0) == 0) {
            block = line;
            continue;
        }
        std::istringstream fields(line);
        if (block.rfind("BEGIN_NODES", 0) == 0) {
            int id = 0;
            Point p;
            if (fields >> id >> p.x >> p.y) model.nodes[id] = p;
        } else if (block.rfind("BEGIN_BOUNDARY_CONDITIONS", 0) == 0) {
            std::string name, kind;
            int node = 0;
            if (fields >> name >> kind >> node && kind == "Node") model.held[name] = node;
        }
    }
    return model;
}

// The pulled patch with every node's current position scaled by `scale` (its initial position
// kept): the same tissue, stretched, with the same cells, edges, node ids and conditions.
void WriteScaledPatch(const fs::path& path, double scale) {
    std::istringstream in(ReadAll(Example("pulled-patch.txt")));
    std::ofstream out(path);
    bool nodes = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("BEGIN_", 0) == 0) nodes = line.rfind("BEGIN_NODES", 0) == 0;
        std::istringstream fields(line);
        int id = 0;
        double x = 0.0, y = 0.0;
        if (nodes && fields >> id >> x >> y) {
            std::ostringstream scaled;
            scaled.precision(17);
            scaled << id << '\t' << x * scale << '\t' << y * scale;
            for (std::string rest; fields >> rest;) scaled << '\t' << rest;
            line = scaled.str();
        }
        out << line << '\n';
    }
}

// Three slices of one tissue at different stretches: each repaired slice keeps its own nodes
// where they were and its conditions on their own nodes, and runs. The border cells meet the
// outside along several edges each; pairing those by place gave the nodes of a stretched slice
// the wrong partners, so that two of its conditions ended on one node and the run stopped at
// its first step on a singular system, while the command said the slices were repaired.
TEST(KorvoProgram, CheckAndFixMeshesKeepsEachSliceOfOneTissueWhereItIs) {
    const Folder folder("slice_repair");
    const std::vector<std::pair<std::string, double>> slices = {
        {"run.0000.txt", 1.0}, {"run.0005.txt", 1.1}, {"run.0010.txt", 1.2}};
    for (const auto& [name, scale] : slices) WriteScaledPatch(folder / name, scale);
    std::ofstream(folder / "steps.txt") << "dialog ok\ncommand Check And Fix Meshes\n";
    const KorvoRun run =
        RunKorvoIn(folder.Path(), Quoted(folder / "run.0000.txt") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Check And Fix Meshes: 3 repaired models written"), std::string::npos) << run.out;
    for (const auto& [name, scale] : slices) {
        SCOPED_TRACE(name);
        const ModelNodes input = ReadNodes(folder / name);
        const ModelNodes repaired = ReadNodes(folder / "MekonSlices" / name);
        ASSERT_EQ(repaired.nodes.size(), input.nodes.size());
        for (const auto& [id, p] : input.nodes) {
            ASSERT_EQ(repaired.nodes.count(id), 1u) << id;
            const Point q = repaired.nodes.at(id);
            EXPECT_NEAR(q.x, p.x, 1e-9) << "node " << id;
            EXPECT_NEAR(q.y, p.y, 1e-9) << "node " << id;
        }
        EXPECT_EQ(repaired.held, input.held);
        const enginetest::TempDir runFolder;
        fs::copy_file(folder / "MekonSlices" / name, runFolder / "model.txt");
        const tooltest::Result r = tooltest::RunMekon(runFolder, tooltest::Quoted(runFolder / "model.txt") + " --steps 3");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
}

}  // namespace
