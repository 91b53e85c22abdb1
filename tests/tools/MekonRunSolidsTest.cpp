#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/elements3d/Penta.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"

// Columns of Brick and Penta solids run by the built mekon-run program: viscous (eta = 1) with
// nu = 0, held at the bottom and pulled up at the top by a total force F. The exact solution is
// a uniform stretch along z: every step the length L grows by L F dt / (2 eta A) (A the
// cross-section), the same in the element space, so after n steps a node at height z0 stands at
// z0 (1 + F dt / (2 eta A))^n.

namespace {

namespace fs = std::filesystem;
using enginetest::ReadAll;
using Folder = enginetest::TempDir;

// Runs mekon-run on the model; `out` gets its standard output, then its standard error.
int RunTool(const Folder& folder, const fs::path& model, std::string& out)
{
    const tooltest::Result r = tooltest::RunMekon(folder, tooltest::Quoted(model));
    out = r.out + r.err;
    return r.status;
}

struct Column {
    const char* file;
    double factor;                       // 1 + F dt / (2 eta A)
    std::vector<std::vector<int>> layers;   // node ids by height 0, 1, 2 ...
    double nodeTolerance;
};

}  // namespace

TEST(MekonRunSolids, ViscousColumnsStretchAsTheOneDimensionalSolution)
{
    // The wedge's triangle is integrated at r = s = 0.3333333432674408 (one third in single
    // precision), so its nodes of a layer share the load a few 1e-8 unevenly; the layer's mean
    // height still follows the exact solution.
    const Column columns[] = {
        {"brick-column.txt", 1.05, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}, 1e-9},
        {"brick-column-stabilised.txt", 1.05, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}, 1e-9},
        {"wedge-column.txt", 1.06, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 1e-7},
    };
    for (const Column& c : columns) {
        SCOPED_TRACE(c.file);
        Folder folder;
        const fs::path model = folder / c.file;
        fs::copy_file(fs::path(KORVO_TEST_DATA) / "engine" / "solids" / c.file, model);
        std::string out;
        ASSERT_EQ(RunTool(folder, model, out), 0) << out;
        const std::string stem = fs::path(c.file).stem().string();
        const fs::path last = folder / (stem + ".000010.0000.txt");
        ASSERT_TRUE(fs::exists(last)) << out;
        CMekonData snapshot(last.string());
        ASSERT_EQ(snapshot.LoadModel(false), 3) << snapshot.LastError();
        const double grown = std::pow(c.factor, 10);
        for (std::size_t height = 0; height < c.layers.size(); ++height) {
            const double expected = static_cast<double>(height) * grown;
            double mean = 0.0;
            for (int id : c.layers[height]) {
                const Node* node = snapshot.FindNode(id);
                ASSERT_NE(node, nullptr) << id;
                EXPECT_NEAR(node->m_Current[2], expected, c.nodeTolerance) << "node " << id;
                // No sideways motion: nu = 0 couples nothing across.
                EXPECT_NEAR(node->m_Current[0], node->m_Initial[0], 1e-9) << "node " << id;
                EXPECT_NEAR(node->m_Current[1], node->m_Initial[1], 1e-9) << "node " << id;
                mean += node->m_Current[2] / static_cast<double>(c.layers[height].size());
            }
            EXPECT_NEAR(mean, expected, 1e-9) << "layer " << height;
        }
    }
}

TEST(MekonRunSolids, SolidsTheEngineCannotIntegrateAreRefusedWithTheModel)
{
    // Each edit of the brick column makes a model whose load must fail, naming the element.
    struct Case {
        const char* from;
        const char* to;
        const char* message;
    };
    const Case cases[] = {
        {"\tDimension\tXYZ", "\tDimension\tXY", "Brick 1 needs a model of Dimension XYZ"},
        // The element's control misnamed: its record, which no element uses, is read as a Brick control.
        {"EB\t2\t0", "EC\t2\t0", "Brick 1 names the element control \"EB\", which the model does not have"},
        {"1\tBrick\tVI1\tEB\t8", "1\tBrick\tVI1\tEB\t88", "Brick 1 names node 88"},
        {"2\tBrick\tVI1\tEB", "2\tBrick\tVI1\tEX", "Brick 2 names the element control \"EX\""},
    };
    const std::string source = ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / "solids" / "brick-column.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        Folder folder;
        std::string text = source;
        const std::size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::string(c.from).size(), c.to);
        const fs::path model = folder / "column.txt";
        enginetest::WriteAll(model, text);
        std::string out;
        EXPECT_EQ(RunTool(folder, model, out), 2) << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_NE(out.find("column.txt"), std::string::npos) << out;   // the message names the file
    }
}

// A control asking for a Gauss-point count without a rule (0, or above 5) was refused with the
// model. It loads with a warning naming the control's first element: the hourglass-controlled
// Brick, whose stiffness needs no points, stretches exactly as with two; a Gauss-integrated
// column then has no stiffness, and its step says so.
TEST(MekonRunSolids, GaussCountsWithoutARuleLoadWithAWarning)
{
    struct Case {
        const char* file;
        const char* from;
        const char* to;
        bool runs;   // to the end, stretching as the exact solution; else a step stops (no stiffness)
    };
    const Case cases[] = {
        {"brick-column-stabilised.txt", "EB\t2\t1", "EB\t0\t1", true},
        {"brick-column-stabilised.txt", "EB\t2\t1", "EB\t6\t1", true},
        {"brick-column.txt", "EB\t2\t0", "EB\t0\t0", false},
        {"brick-column.txt", "EB\t2\t0", "EB\t7\t0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.to);
        Folder folder;
        std::string text = ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / "solids" / c.file);
        ASSERT_NE(text.find(c.from), std::string::npos);
        text.replace(text.find(c.from), std::string(c.from).size(), c.to);
        const fs::path model = folder / "column.txt";
        enginetest::WriteAll(model, text);
        std::string out;
        const int status = RunTool(folder, model, out);
        const std::string count = std::string(c.to).substr(3, 1);
        EXPECT_NE(out.find(model.string() + ": line 24: Brick 1: its element control \"EB\" asks for " + count +
                           " Gauss points; the rules have 1 to 5 points"),
                  std::string::npos)
            << out;
        if (!c.runs) {
            EXPECT_EQ(status, 3) << out;
            continue;
        }
        ASSERT_EQ(status, 0) << out;
        CMekonData last((folder / "column.000010.0000.txt").string());
        ASSERT_EQ(last.LoadModel(false), 3) << last.LastError();
        for (const auto& [id, node] : last.m_Nodes)
            EXPECT_NEAR(node->m_Current[2], node->m_Initial[2] * std::pow(1.05, 10), 1e-9) << "node " << id;
    }
}

// The wedge column with a volume constraint on its control: each wedge keeps a volume condition
// of its own (every face twice, against twice its volume), so the pulled column narrows as it
// stretches and every wedge ends with the volume it started with.
TEST(MekonRunSolids, WedgesWithAVolumeConstraintKeepTheirVolumes)
{
    Folder folder;
    std::string text = ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / "solids" / "wedge-column.txt");
    const std::string control = "EP\t3";
    ASSERT_NE(text.find(control), std::string::npos);
    text.replace(text.find(control), control.size(), "EP\t3\tVolumeConstraint\t1");
    const fs::path model = folder / "column.txt";
    enginetest::WriteAll(model, text);
    std::string out;
    ASSERT_EQ(RunTool(folder, model, out), 0) << out;

    CMekonData first(model.string());
    ASSERT_EQ(first.LoadModel(false), 3) << first.LastError();
    std::string lastFile;
    for (const auto& entry : fs::directory_iterator(folder.Path()))
        if (entry.path().filename().string().rfind("column.0", 0) == 0 && entry.path().string() > lastFile)
            lastFile = entry.path().string();
    ASSERT_FALSE(lastFile.empty());
    CMekonData after(lastFile);
    ASSERT_EQ(after.LoadModel(false), 3) << after.LastError();
    auto volume = [](const CMekonData& m, int id) {
        const auto& penta = static_cast<const Penta&>(*m.m_Elements.at(id));
        std::vector<double> xs, ys, zs;
        penta.GetNodeXYZLists(xs, ys, zs);
        return penta.GetVolume(xs, ys, zs);
    };
    int wedges = 0;
    double topBefore = 0.0, topAfter = 0.0;
    for (const auto& [id, element] : first.m_Elements) {
        if (element->m_ElementType != 7) continue;
        ++wedges;
        EXPECT_NEAR(volume(after, id), volume(first, id), 1e-6 * volume(first, id)) << "wedge " << id;
    }
    for (const auto& [id, node] : first.m_Nodes) topBefore = std::max(topBefore, node->m_Current[2]);
    for (const auto& [id, node] : after.m_Nodes) topAfter = std::max(topAfter, node->m_Current[2]);
    EXPECT_GT(wedges, 0);
    EXPECT_GT(topAfter, topBefore);   // it still stretches
}

// A body force on "All" reaches every element of the model whatever the order of the file's
// blocks: the brick column, unpulled, under its own weight sinks alike with its conditions
// block after the elements (the writer's order) and before them (the elements were not read yet
// when "All" was, and the column stayed where it was without a word).
TEST(MekonRunSolids, ABodyForceOnAllLoadsEveryElementWhateverTheBlockOrder)
{
    std::string text = ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / "solids" / "brick-column.txt");
    const std::size_t pulls = text.find("Pull9");
    const std::size_t controls = text.find("\nBEGIN_CONTROLS");
    ASSERT_NE(pulls, std::string::npos);
    ASSERT_NE(controls, std::string::npos);
    text.replace(pulls, controls - pulls, "G\tBodyForce\t0\t0\t-0.1\tAll\n");
    const std::size_t conditions = text.find("BEGIN_BOUNDARY_CONDITIONS");
    const std::size_t end = text.find("\nBEGIN_CONTROLS");
    const std::string block = text.substr(conditions, end + 1 - conditions);
    std::string early = text;
    early.erase(conditions, block.size());
    early.insert(early.find("BEGIN_ELEMENTS"), block);

    std::vector<double> tops;
    for (const std::string& model : {text, early}) {
        SCOPED_TRACE(model.find("BEGIN_BOUNDARY") < model.find("BEGIN_ELEMENTS") ? "conditions first" : "elements first");
        Folder folder;
        const fs::path path = folder / "column.txt";
        enginetest::WriteAll(path, model);
        std::string out;
        ASSERT_EQ(RunTool(folder, path, out), 0) << out;
        CMekonData last((folder / "column.000010.0000.txt").string());
        ASSERT_EQ(last.LoadModel(false), 3) << last.LastError() << out;
        for (int id : {9, 10, 11, 12}) {
            tops.push_back(last.FindNode(id)->m_Current[2]);
            EXPECT_LT(tops.back(), 1.9) << "node " << id << " did not sink";
        }
    }
    ASSERT_EQ(tops.size(), 8u);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(tops[k + 4], tops[k], 1e-9) << "top node " << k;
}

// One distorted brick (node 7 pulled out to (1.2, 1.1, 1.3)), held at its bottom and loaded at
// its top, run one step: the element is the same whichever way round its record lists the
// corners, the usual order or its mirror image (the Gauss table's handedness), so the nodes
// must land at the same places. For the hourglass-controlled formulation the landing of node 7
// is also compared with the solution of the element matrix written out by hand from its
// formulas (mu = 1, nu = 0.25, dt = 1, in double precision outside the program).
TEST(MekonRunSolids, ABrickMovesTheSameWhicheverWayRoundItsCornersAreListed)
{
    struct Formulation {
        const char* selector;
        bool checkHand;
    };
    const Formulation formulations[] = {{"1", true}, {"0", false}};
    const char* orders[] = {"1\t2\t3\t4\t5\t6\t7\t8", "5\t6\t7\t8\t1\t2\t3\t4", "2\t1\t4\t3\t6\t5\t8\t7"};
    const double hand[3] = {0.0776639337016, 0.0380921842398, -0.0214324806002};
    for (const Formulation& f : formulations) {
        SCOPED_TRACE(std::string("selector ") + f.selector);
        std::vector<std::vector<double>> landed;
        for (const char* order : orders) {
            SCOPED_TRACE(order);
            Folder folder;
            const std::string text = std::string("BEGIN_FILE\n\tVersion\t2\n\tDimension\tXYZ\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n") +
                                     "1\t0\t0\t0\t0\t0\t0\n2\t1\t0\t0\t1\t0\t0\n3\t1\t1\t0\t1\t1\t0\n4\t0\t1\t0\t0\t1\t0\n"
                                     "5\t0\t0\t1\t0\t0\t1\n6\t1\t0\t1\t1\t0\t1\n7\t1.2\t1.1\t1.3\t1.2\t1.1\t1.3\n"
                                     "8\t0\t1\t1\t0\t1\t1\n\nBEGIN_ELEMENTS\n1\tBrick\tVI1\tEB\t" +
                                     order + "\t0\n\t\tInitialVolume\t0\n\nBEGIN_MATERIALS\nVI1\t1\t0.25\n\n"
                                     "BEGIN_ELEMENT_CONTROLS\nEB\t2\t" + f.selector +
                                     "\n\nBEGIN_BOUNDARY_CONDITIONS\n"
                                     "H1\tNode\t1\tDX\t0\tDY\t0\tDZ\t0\nH2\tNode\t2\tDX\t0\tDY\t0\tDZ\t0\n"
                                     "H3\tNode\t3\tDX\t0\tDY\t0\tDZ\t0\nH4\tNode\t4\tDX\t0\tDY\t0\tDZ\t0\n"
                                     "P5\tNode\t5\tFX\t0.01\tFY\t0.02\tFZ\t0.03\nP6\tNode\t6\tFX\t-0.02\tFY\t0\tFZ\t0.01\n"
                                     "P7\tNode\t7\tFX\t0\tFY\t0.01\tFZ\t0.02\nP8\tNode\t8\tFX\t0.03\tFY\t-0.01\tFZ\t0\n\n"
                                     "BEGIN_CONTROLS\nStepSize\t1\nNumberSteps\t1\nOutputEvery\t1\n";
            const fs::path model = folder / "brick.txt";
            enginetest::WriteAll(model, text);
            std::string out;
            ASSERT_EQ(RunTool(folder, model, out), 0) << out;
            CMekonData after((folder / "brick.000001.0000.txt").string());
            ASSERT_EQ(after.LoadModel(false), 3) << after.LastError();
            std::vector<double> positions;
            for (int id = 1; id <= 8; ++id)
                for (int axis = 0; axis < 3; ++axis) positions.push_back(after.FindNode(id)->m_Current[axis]);
            if (f.checkHand) {
                const Node* seven = after.FindNode(7);
                EXPECT_NEAR(seven->m_Current[0] - 1.2, hand[0], 1e-10);
                EXPECT_NEAR(seven->m_Current[1] - 1.1, hand[1], 1e-10);
                EXPECT_NEAR(seven->m_Current[2] - 1.3, hand[2], 1e-10);
            }
            landed.push_back(positions);
        }
        for (std::size_t k = 1; k < landed.size(); ++k)
            for (std::size_t i = 0; i < landed[0].size(); ++i)
                EXPECT_NEAR(landed[k][i], landed[0][i], 1e-12) << "order " << k << ", coordinate " << i;
    }
}
