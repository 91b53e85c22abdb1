#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <regex>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/boundary/BCEdgeChain.h"
#include "engine/boundary/BCFace3D.h"
#include "engine/elements/Cell2DXYZ.h"
#include "engine/io/OutputVariables.h"
#include "engine/elements/ECCell.h"
#include "engine/model/CSFace.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "platform/FileLock.h"
#include "platform/Format.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/SidedPatch.h"
#include "tests/engine/TopologyCheck.h"
#include "tests/engine/CellHoneycomb.h"
#include "tests/engine/FoamFixtures.h"
#include "tests/engine/driver/FoamConsistency.h"
#include "tests/engine/Cell2DFixtures.h"
#include "engine/elements/ECCell3D.h"
#include "engine/elements/Viscous.h"
#include "engine/boundary/BCNode.h"
#include "engine/elements/Quad.h"
#include "engine/elements3d/Cell3D.h"

// Runs the built mekon-run program (its path comes from the build) on small models in a fresh
// folder and checks its exit status, its messages and the files it leaves.

namespace {

namespace fs = std::filesystem;

using enginetest::ReadAll;
// A fresh folder of the test's own, removed at its end.
using Folder = enginetest::TempDir;

struct Result {
    int status = -1;
    std::string out, err;
};

// Runs mekon-run with the arguments (each quoted) and collects its output; `prefix` runs it
// through another command (another user).
Result RunTool(const Folder& folder, const std::string& args, const std::string& prefix = "")
{
    const fs::path out = folder / "stdout.txt", err = folder / "stderr.txt";
    const std::string command = prefix + " '" + MEKON_RUN_PATH + "' " + args + " >'" + out.string() + "' 2>'" +
                                err.string() + "' </dev/null";
    const int raw = std::system(command.c_str());
    Result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    return r;
}

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// One elastic truss along x, pulled at one end and held nowhere: nothing stops it moving, so
// the stiffness matrix is singular (the y rows are empty).
const char* kFreeBar = R"(A bar of one truss pulled at one end and held nowhere.
BEGIN_FILE
	Version	2
	Dimension	XY

BEGIN_BLOCK

BEGIN_NODES
1	0	0	0	0
2	10	0	10	0

BEGIN_ELEMENTS
1	Truss	ELBar	1	2	1	0.1

BEGIN_MATERIALS
ELBar	10	0.3

BEGIN_BOUNDARY_CONDITIONS
Pull	Node	2	FX	1	NY

BEGIN_CONTROLS
StepSize	1
NumberSteps	2
)";

TEST(MekonRun, BadInputsGiveAClearMessageAndANonZeroStatus)
{
    Folder folder;
    const fs::path garbage = folder / "garbage.txt";
    std::ofstream(garbage) << "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_NODES\n1\t0\tzero\t0\t0\n";
    const fs::path singular = folder / "free.txt";
    std::ofstream(singular) << kFreeBar;
    struct Case {
        std::string args;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"", 2, "no model file given"},
        {"--steps", 2, "--steps needs"},
        {Quoted(folder / "m.txt") + " --steps 0", 2, "--steps needs a whole number of steps from 1 to 1000000000, not '0'"},
        {Quoted(folder / "m.txt") + " --steps 1000000001", 2, "from 1 to 1000000000, not '1000000001'"},
        {Quoted(folder / "missing.txt"), 2, "missing.txt' does not exist"},
        {Quoted(garbage), 2, "garbage.txt' could not be read"},
        {Quoted(singular), 3, "singular"},
        {Quoted(singular), 3, "the run stopped at step 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = RunTool(folder, c.args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        // The cause is in the log (standard output) or in the closing message (standard error).
        EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
    }
    // A model refused at load leaves no log beside it (its messages went to the terminal); a
    // model that runs has one.
    EXPECT_FALSE(fs::exists(folder / "garbageLog.txt"));
    EXPECT_FALSE(fs::exists(folder / "missingLog.txt"));
    EXPECT_TRUE(fs::exists(folder / "freeLog.txt"));

    // A failed solve's closing message carries the cause itself, not a pointer to the log.
    const Result r = RunTool(folder, Quoted(singular));
    for (const char* piece : {"the run stopped at step 0: The solve of step 0 failed: ", "singular", "no fixed node",
                              "The model's conditions: Node 1", "The run stops."})
        EXPECT_NE(r.err.find(piece), std::string::npos) << piece << "\n" << r.err;
    EXPECT_EQ(r.err.find("message above"), std::string::npos) << r.err;
}

TEST(MekonRun, ExampleRunsAndLeavesItsOutputsBesideTheModel)
{
    Folder folder;
    const fs::path model = folder / "pulled-patch.txt";
    fs::copy_file(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt", model);
    const Result r = RunTool(folder, Quoted(model) + " --steps 20");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("step 20 of 20"), std::string::npos) << r.err;
    // Every progress line carries an estimate of the time left; after the first step, with
    // nineteen steps to go, it is not nothing.
    const std::regex progress(R"(step (\d+) of 20, time [^,]+, about ([0-9.]+) (ms|s|min|h)\b)");
    int lines = 0;
    for (std::sregex_iterator it(r.err.begin(), r.err.end(), progress), end; it != end; ++it, ++lines) {
        if ((*it)[1] == "1") {
            EXPECT_NE((*it)[2].str() + (*it)[3].str(), "0ms") << r.err;
        }
    }
    EXPECT_EQ(lines, 20) << r.err;
    EXPECT_FALSE(fs::exists(folder / "pulled-patch.lock")) << "the lock file goes with the run";
    EXPECT_NE(r.err.find("outputs are in"), std::string::npos) << r.err;
    const std::string log = ReadAll(folder / "pulled-patchLog.txt");
    EXPECT_NE(log.find("New Log File"), std::string::npos);
    EXPECT_NE(log.find("\nEnd of Simulation\n"), std::string::npos) << log;
    EXPECT_NE(r.out.find("End of Simulation"), std::string::npos);   // the log lines as they came
    int snapshots = 0;
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("pulled-patch.0", 0) == 0) ++snapshots;
    }
    EXPECT_GE(snapshots, 2) << "the initial output and the output of the last step";
    EXPECT_TRUE(fs::exists(folder / "pulled-patch.xls"));
    EXPECT_EQ(ReadAll(model), ReadAll(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt"));   // the model itself is not overwritten
}

TEST(MekonRun, JitteredCellHoneycombExchangesNeighbours)
{
    Folder folder;
    const fs::path model = folder / "cell-honeycomb.txt";
    fs::copy_file(fs::path(KORVO_EXAMPLES) / "cell-honeycomb.txt", model);
    const Result r = RunTool(folder, Quoted(model) + " --steps 10");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("step 10 of 10"), std::string::npos) << r.err;
    const std::string log = ReadAll(folder / "cell-honeycombLog.txt");
    EXPECT_NE(log.find("changing neighbours in cell element"), std::string::npos) << log;
    EXPECT_NE(log.find("\nEnd of Simulation\n"), std::string::npos) << log;
}

// The honeycomb's new edges (NewLength 0.6) are barely longer than the length that exchanges
// them (MinLength 0.45). Where four cells meet and the edge between them shrinks both ways
// round, the new edge was short again within a few steps and was handed back to the two cells it
// had just left, for the rest of the run: over 200 steps the edge between nodes 60 and 63 was
// exchanged 39 times, 79-82 23 times and 1-8 17 times. Such an edge is now kept where the four
// cells meet (said once per edge), and no edge of the run is exchanged more than a few times.
TEST(MekonRun, CellHoneycombJunctionsAreNotExchangedBackAndForth)
{
    Folder folder;
    const fs::path model = folder / "cell-honeycomb.txt";
    fs::copy_file(fs::path(KORVO_EXAMPLES) / "cell-honeycomb.txt", model);
    const Result r = RunTool(folder, Quoted(model) + " --steps 200");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = ReadAll(folder / "cell-honeycombLog.txt");
    std::map<std::string, int> exchanges;
    const std::regex exchanged("short edge ([0-9]+-[0-9]+)\n");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), exchanged); it != std::sregex_iterator(); ++it)
        ++exchanges[(*it)[1]];
    EXPECT_FALSE(exchanges.empty()) << log;
    for (const auto& [edge, n] : exchanges) EXPECT_LE(n, 2) << "edge " << edge;
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
    EXPECT_NE(log.find("Edge 60-63 between cells 21 and 29 is short again before it grew from the length its exchange "
                       "gave it: it is not handed back to cells 22 and 28, and its ends are kept 0.6 apart"),
              std::string::npos)
        << log;
}

// A spherical cap of cells of a sheet in space (examples/spherical-cap.txt) runs ten steps:
// short edges exchange within the sheet (the log counts them), and the sheet stays sound: one
// consistent mesh whose cells all face outwards, their nodes near the sphere they started on.
TEST(MekonRun, SphericalCapOfSurfaceCellsExchangesNeighbours)
{
    Folder folder;
    const fs::path model = folder / "spherical-cap.txt";
    fs::copy_file(fs::path(KORVO_EXAMPLES) / "spherical-cap.txt", model);
    const Result r = RunTool(folder, Quoted(model) + " --steps 10");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("step 10 of 10"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("refused"), std::string::npos) << r.out;
    const std::string log = ReadAll(folder / "spherical-capLog.txt");
    EXPECT_NE(log.find("\nEnd of Simulation\n"), std::string::npos) << log;
    int exchanges = 0;
    const std::regex counted("Num Neighbour Changes: ([0-9]+)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), counted); it != std::sregex_iterator(); ++it)
        exchanges = std::max(exchanges, std::stoi((*it)[1]));
    EXPECT_GT(exchanges, 0) << log;

    CMekonData last((folder / "spherical-cap.000001.0000.txt").string());
    ASSERT_EQ(last.LoadModel(false), 3) << last.LastError();
    EXPECT_EQ(topologytest::CheckTopology(last), "");
    int cells = 0;
    for (auto& [id, element] : last.m_Elements) {
        auto* cell = dynamic_cast<Cell2DXYZ*>(element.get());
        ASSERT_NE(cell, nullptr) << id;
        ++cells;
        const Vector3 centre = cell->GetCentroidXYZ();
        EXPECT_GT(cell->m_Normal.Dot(centre) / centre.Length(), 0.9) << "cell " << id << " does not face outwards";
        EXPECT_GT(cell->GetLocalArea(), 0.5) << "cell " << id;
    }
    EXPECT_EQ(cells, 61);
    for (const auto& [id, node] : last.m_Nodes) EXPECT_NEAR(node->GetXYZ().Length(), 6.7266, 0.5) << "node " << id;
}

// The spherical cap moved far from the origin runs as it does about the origin: its exchanged
// edges turn within the sheet (across its cells' normals), so after three steps with exchanges
// every node lies where it lies in the cap's own run, moved. (Turned across the sum of the
// cells' centroids, the edges of the moved cap turned out of the sheet.)
TEST(MekonRun, SphericalCapMovedInSpaceExchangesAsAboutTheOrigin)
{
    const Vector3 shift(100.0, -50.0, 30.0);
    std::string moved;
    {
        std::istringstream in(ReadAll(fs::path(KORVO_EXAMPLES) / "spherical-cap.txt"));
        bool nodes = false;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("BEGIN_", 0) == 0) nodes = line.rfind("BEGIN_NODES", 0) == 0;
            std::istringstream words(line);
            int id = 0;
            double v[6];
            if (nodes && (words >> id >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5])) {
                line = std::to_string(id);
                for (int k = 0; k < 6; ++k) line += korvo::Format("\t%.17g", v[k] + shift[k % 3]);
            }
            moved += line + "\n";
        }
    }
    std::map<int, Vector3> placed[2];
    int exchanges[2] = {0, 0};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run ? "moved" : "about the origin");
        Folder folder;
        enginetest::WriteAll(folder / "cap.txt", (run ? moved : ReadAll(fs::path(KORVO_EXAMPLES) / "spherical-cap.txt")) +
                                                     "OutputEvery\t1\n");
        const Result r = RunTool(folder, Quoted(folder / "cap.txt") + " --steps 3");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::string log = ReadAll(folder / "capLog.txt");
        for (std::size_t at = log.find("Num Neighbour Changes"); at != std::string::npos;
             at = log.find("Num Neighbour Changes", at + 1))
            ++exchanges[run];
        CMekonData last((folder / "cap.000000.3000.txt").string());
        ASSERT_EQ(last.LoadModel(false), 3) << last.LastError();
        EXPECT_EQ(topologytest::CheckTopology(last), "");
        for (const auto& [id, node] : last.m_Nodes) placed[run][id] = node->GetXYZ() - (run ? shift : Vector3());
    }
    EXPECT_GT(exchanges[0], 0);
    EXPECT_EQ(exchanges[1], exchanges[0]);
    ASSERT_EQ(placed[1].size(), placed[0].size());
    for (const auto& [id, at] : placed[0]) {
        ASSERT_EQ(placed[1].count(id), 1u) << "node " << id;
        EXPECT_LT((placed[1][id] - at).Length(), 1e-8) << "node " << id;
    }
}

// The cells of a sheet in space count in the total cell area with the area each keeps in its
// own plane: the spherical cap asked for "PatchShape 1 NumCells" reports the cap's area (about
// 144) in every row, not 0, and its average cell radius follows from it.
TEST(MekonRun, SphericalCapReportsTheAreaOfItsSurfaceCells)
{
    Folder folder;
    const fs::path model = folder / "cap.txt";
    enginetest::WriteAll(model, ReadAll(fs::path(KORVO_EXAMPLES) / "spherical-cap.txt") +
                                    "OutputVariables PatchShape 1 NumCells\nOutputEvery\t1\n");
    const Result r = RunTool(folder, Quoted(model) + " --steps 3");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::istringstream table(ReadAll(folder / "cap.xls"));
    std::string line;
    ASSERT_TRUE(std::getline(table, line));
    std::vector<std::string> header;
    {
        std::istringstream words(line);
        for (std::string w; words >> w;) header.push_back(w);
    }
    const auto area = std::find(header.begin(), header.end(), "Area_");
    ASSERT_NE(area, header.end()) << line;
    const auto column = static_cast<std::size_t>(area - header.begin());
    std::vector<double> areas;
    while (std::getline(table, line)) {
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string w; words >> w;) row.push_back(w);
        ASSERT_GT(row.size(), column) << line;
        areas.push_back(std::stod(row[column]));
    }
    ASSERT_EQ(areas.size(), 4u) << "the start and three steps";

    CMekonData last((folder / "cap.000000.3000.txt").string());
    ASSERT_EQ(last.LoadModel(false), 3) << last.LastError();
    double sum = 0.0;
    int cells = 0;
    for (const auto& [id, element] : last.m_Elements) {
        const auto* cell = dynamic_cast<const Cell2DXYZ*>(element.get());
        ASSERT_NE(cell, nullptr) << id;
        EXPECT_GT(cell->m_Area, 1.0) << "cell " << id;
        sum += cell->m_Area;
        ++cells;
    }
    for (double a : areas) EXPECT_NEAR(a, sum, 0.01 * sum);
    EXPECT_NEAR(areas.back(), sum, 1e-3);
    EXPECT_NEAR(last.m_pOutputVariables->GetAverageCellRadius(), std::sqrt(sum / cells / 3.14159265359), 1e-9);
    EXPECT_GT(last.m_pOutputVariables->GetAverageCellRadius(), 0.5);
}

// The "Tumor" special action draws a value for the plane cells (Cell2D) only: a sheet in space
// run with it keeps the Special3 value each of its cells holds, in every saved model.
TEST(MekonRun, TumorActionLeavesTheSpecialValuesOfSurfaceCells)
{
    Folder folder;
    const fs::path model = folder / "cap.txt";
    std::string text = ReadAll(fs::path(KORVO_EXAMPLES) / "spherical-cap.txt");
    const std::size_t at = text.find("\n1\tCell2DXYZ");
    ASSERT_NE(at, std::string::npos);
    text.insert(text.find('\n', at + 1), "\tSpecial3\t7");
    enginetest::WriteAll(model, text + "SpecialAction\t0.5\tTumor\nOutputEvery\t1\n");
    const Result r = RunTool(folder, Quoted(model) + " --steps 1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    CMekonData stepped((folder / "cap.000000.1000.txt").string());
    ASSERT_EQ(stepped.LoadModel(false), 3) << stepped.LastError();
    EXPECT_EQ(stepped.FindElement(1)->m_Special3, 7.0);
}

// A node-based Cell tissue turned into Cell2D cells, and a quad mesh turned into a Cell2D tissue
// with a wound made in its middle cell: both saved and run, the wound's items in every row.
TEST(MekonRun, ConvertedAndWoundedTissuesRun)
{
    Folder folder;
    {
        const fs::path source = folder / "cells.txt";
        enginetest::WriteAll(source, celltest::CellHoneycombText(4, 5, 0.05));
        CMekonData m(source.string());
        ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
        m.ConvertCellsToCell2D();
        ASSERT_EQ(m.SaveModel((folder / "converted.txt").string()), 3) << m.LastError();
    }
    const Result converted = RunTool(folder, Quoted(folder / "converted.txt") + " --steps 10");
    ASSERT_EQ(converted.status, 0) << converted.out << converted.err;
    EXPECT_NE(converted.err.find("step 10 of 10"), std::string::npos) << converted.err;

    const fs::path wounded = folder / "wounded.txt";
    {
        // 4 x 4 unit quads, the bottom corners held.
        CMekonData m;
        m.m_Dimension = 1;
        m.m_DofsPerNode = 2;
        m.m_Version = 2;
        m.AddMaterial(2, "EL1", 1.0, 0.3);
        m.AddElementControl(2, "ECQuad1");
        const int n = 4;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) m.AddNodeXYZ(j * (n + 1) + i + 1, i, j, 0.0);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int id = j * n + i + 1, a = j * (n + 1) + i + 1;
                m.AddElement(2, id);
                auto& quad = static_cast<Quad&>(*m.m_Elements.at(id));
                quad.m_MaterialName = "EL1";
                quad.m_ControlName = "ECQuad1";
                quad.m_Thickness = 1.0;
                quad.m_NodeIDs = {a, a + 1, a + n + 2, a + n + 1};
            }
        m.ConvertQuadsToCell2D();
        for (int node : {1, n + 1}) {
            const std::string name = "Hold" + std::to_string(node);
            m.AddBoundaryCondition(0, name);
            auto& hold = static_cast<BCNode&>(*m.m_BoundaryConditions.at(name));
            hold.SetDefaults();
            hold.m_NodeID = node;
        }
        ASSERT_EQ(m.ApplyWoundToCell2D(6), 1) << m.LastError();
        m.m_Controls.m_StepSize = 0.1;
        m.m_Controls.m_NumberSteps = 10;
        ASSERT_EQ(m.SaveModel(wounded.string()), 3) << m.LastError();
    }
    const Result r = RunTool(folder, Quoted(wounded));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::istringstream table(ReadAll(folder / "wounded.xls"));
    std::string header, line;
    ASSERT_TRUE(std::getline(table, header));
    EXPECT_NE(header.find("Pressure_6"), std::string::npos) << header;
    int rows = 0;
    while (std::getline(table, line)) {
        ++rows;
        EXPECT_EQ(line.find("nan"), std::string::npos) << line;
    }
    EXPECT_GE(rows, 10);
}

// The WARNING lines of a run's output.
std::string UnexpectedWarnings(const std::string& out)
{
    std::string found;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.find("WARNING") != std::string::npos) found += line + "\n";
    return found;
}

// A patch of square cells with straight sides ("EdgeLeft", "EdgeRight", "EdgeTop",
// "EdgeBottom" and corner conditions) pulled by a "Stress" along x: the run ends normally,
// every snapshot (one per step) holds each side's nodes on the side's line, and the step
// table reports the sides' lengths, the pulled sides lengthening.
TEST(MekonRun, PatchWithStraightSidesPulledByAStress)
{
    Folder folder;
    const fs::path model = folder / "sided-patch.txt";
    {
        CMekonData m;
        sidedpatch::Build(m, 6, 4, 10.0, 0.05);
        m.m_Controls.m_StepSize = 1.0;
        m.m_Controls.m_NumberSteps = 6;
        m.m_Controls.m_OutputEvery = 1;
        for (const std::string& side : sidedpatch::SideNames()) {
            m.m_Controls.m_OutputTypes.push_back(22);   // EdgeLength
            m.m_Controls.m_OutputArguments.push_back(side);
        }
        ASSERT_EQ(m.SaveModel(model.string()), 3) << m.LastError();
    }
    const Result r = RunTool(folder, Quoted(model));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(UnexpectedWarnings(r.out), "") << r.out;

    int snapshots = 0;
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("sided-patch.0", 0) != 0) continue;
        ++snapshots;
        CMekonData shot(entry.path().string());
        ASSERT_EQ(shot.LoadModel(false), 3) << name << shot.LastError();
        for (const std::string& side : sidedpatch::SideNames()) {
            const auto& chain = static_cast<const BCEdgeChain&>(*shot.m_BoundaryConditions.at(side));
            const Vector2 f = shot.FindNode(chain.m_FirstNodeID)->GetXY();
            const Vector2 l = shot.FindNode(chain.m_LastNodeID)->GetXY();
            const Vector2 c = l - f;
            ASSERT_EQ(chain.m_InteriorNodeIDs.size(), side == "EdgeLeft" || side == "EdgeRight" ? 3u : 5u) << name;
            for (int id : chain.m_InteriorNodeIDs) {
                const Vector2 p = shot.FindNode(id)->GetXY() - f;
                EXPECT_LT(std::fabs(c.DotPerp(p)) / c.Length(), 1e-9) << name << " " << side << " node " << id;
            }
        }
    }
    EXPECT_EQ(snapshots, 7) << "the initial output and one per step";

    // The table's header names the four lengths; the bottom side lengthens from 60.
    std::istringstream table(ReadAll(folder / "sided-patch.xls"));
    std::string line;
    ASSERT_TRUE(std::getline(table, line));
    std::vector<std::string> header;
    {
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) header.push_back(cell);
    }
    std::size_t bottom = header.size(), left = header.size();
    for (std::size_t k = 0; k < header.size(); ++k) {
        if (header[k] == "EdgeLength_EdgeBottom") bottom = k;
        if (header[k] == "EdgeLength_EdgeLeft") left = k;
    }
    ASSERT_LT(bottom, header.size()) << line;
    ASSERT_LT(left, header.size()) << line;
    std::vector<double> lengths, heights;
    while (std::getline(table, line)) {
        std::vector<std::string> cells;
        std::istringstream in(line);
        for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
        if (cells.size() <= std::max(bottom, left)) continue;
        lengths.push_back(std::stod(cells[bottom]));
        heights.push_back(std::stod(cells[left]));
    }
    ASSERT_EQ(lengths.size(), 7u);
    EXPECT_DOUBLE_EQ(lengths.front(), 60.0);
    EXPECT_DOUBLE_EQ(heights.front(), 40.0);
    for (std::size_t k = 1; k < lengths.size(); ++k) {
        // Pulled along x the patch lengthens and, its cells keeping their areas, narrows.
        EXPECT_GT(lengths[k], lengths[k - 1]) << k;
        EXPECT_LT(heights[k], heights[k - 1]) << k;
        EXPECT_NEAR(lengths[k] * heights[k], 2400.0, 24.0) << k;
    }
}

// The example with lines added at the head of its run controls, as the model props.txt.
fs::path ExampleWithControls(const Folder& folder, const std::string& lines)
{
    std::string text = ReadAll(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt");
    const std::string head = "BEGIN_CONTROLS\n";
    const std::size_t at = text.find(head);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) text.insert(at + head.size(), lines);
    const fs::path model = folder / "props.txt";
    enginetest::WriteAll(model, text);
    return model;
}

// The lines of a table, split at line breaks (the last one ends the text).
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A Cell2D model with "OutputPropertyFiles" writes its three property tables: the edge tonus
// and cell viscosity tables under the time 0 (replaced at every output step), the cell
// pressures under the time of each output step.
TEST(MekonRun, PropertyFilesOfACellModelWriteAllThreeTables)
{
    Folder folder;
    const fs::path model = ExampleWithControls(folder, "OutputPropertyFiles\n");
    const Result r = RunTool(folder, Quoted(model) + " --steps 2");
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    const std::vector<std::string> tonus = Lines(ReadAll(folder / "props.000.000000EdgeTonus.log"));
    ASSERT_GT(tonus.size(), 1u);
    EXPECT_EQ(tonus[0], "EdgeID\tTonus");
    for (const std::string& time : {"000.000000", "001.000000", "002.000000"}) {
        const std::vector<std::string> pressure = Lines(ReadAll(folder / ("props." + time + "CellPressure.log")));
        ASSERT_EQ(pressure.size(), 31u) << time << ": a header and the 30 cells";
        EXPECT_EQ(pressure[0], "CellID\tPressure");
    }
    const std::vector<std::string> viscosity = Lines(ReadAll(folder / "props.000.000000CellViscosity.log"));
    ASSERT_EQ(viscosity.size(), 31u) << "a header and the 30 cells";
    EXPECT_EQ(viscosity[0], "CellID\tViscosity");
    for (std::size_t k = 1; k < viscosity.size(); ++k)
        EXPECT_EQ(viscosity[k].substr(viscosity[k].find('\t')), "\t1") << viscosity[k];   // material VICell: 1
    EXPECT_EQ(r.out.find("cannot be written"), std::string::npos) << r.out;
}

// A word of the run controls that names no rule was refused without the word or where it stood:
// "Solver Umfpack" (a misspelling) as solver "Unknown", "EdgeSelection Nearest" as an unknown
// "EdgeSelection"; and "MitosisSecondEdge NeighbourhoodCentroid", a rule this build does not
// have, divided no cell, said only in the log, and the run ended with status 0. Each is now
// refused before anything is written (status 3), naming the word, the model file and the line;
// the division rule only where a cell can come to divide.
TEST(MekonRun, ControlWordsWithoutARuleAreRefusedNamingTheWordTheFileAndTheLine)
{
    const std::string protrusions = "Protrusions 1 Number Success 1 Weight 1 0 0 0 0 Node Duration 1.5 0 Strength 0.5 "
                                    "0 0.5 0 Length 5 0 5 0 Reduction 0 Width 1 0 EdgeSelection Random Dir Random 10\n";
    const auto with = [](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        const char* name;
        std::string model;    // a model file's text
        std::string line;     // the line of the word, which the refusal names
        int status;
        std::vector<std::string> said;   // in the refusal
    };
    const std::string patch = ReadAll(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt");
    const std::string dividing = ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / "cell2d" / "pulled-patch-mitosis.txt");
    const Case cases[] = {
        {"a misspelt solver", patch + "Solver\tUmfpack\n", "Solver\tUmfpack", 3,
         {"words that name nothing this build knows: solver \"Umfpack\"", "\"UmfPack\" written with other capitals"}},
        {"a solver of no name", patch + "Solver\tGauss\n", "Solver\tGauss", 3, {"solver \"Gauss\""}},
        {"an unknown edge selection", patch + with(protrusions, "EdgeSelection Random", "EdgeSelection Nearest"),
         "Protrusions 1", 3, {"\"EdgeSelection\" (\"Protrusions\"): \"Nearest\""}},
        {"an unknown rate kind", patch + with(protrusions, "1 Number", "1 Perhaps"), "Protrusions 1", 3,
         {"rate of unknown kind (\"Protrusions\"): \"Perhaps\""}},
        {"an unknown direction", patch + with(protrusions, "Dir Random 10", "Dir Sideways 10"), "Protrusions 1", 3,
         {"\"Sideways\""}},
        {"a second division edge not built, cells dividing", dividing + "MitosisSecondEdge\tNeighbourhoodCentroid\n",
         "MitosisSecondEdge\tNeighbourhoodCentroid", 3, {"\"NeighbourhoodCentroid\" (\"MitosisSecondEdge\" at "}},
        {"a second division edge not built, no cell dividing",
         with(dividing, "Mitosis\t100\t", "Mitosis\t0\t") + "MitosisSecondEdge\tNeighbourhoodCentroid\n", "", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        const fs::path model = folder / "odd.txt";
        enginetest::WriteAll(model, c.model);
        const Result r = RunTool(folder, Quoted(model) + " --steps 2");
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        if (c.status == 0) continue;
        EXPECT_NE(r.err.find("the run stopped at step 0: The run is refused"), std::string::npos) << r.err;
        for (const std::string& said : c.said) EXPECT_NE(r.err.find(said), std::string::npos) << said << "\n" << r.err;
        const std::size_t at = c.model.find("\n" + c.line);
        ASSERT_NE(at, std::string::npos);
        const long line = std::count(c.model.begin(), c.model.begin() + static_cast<long>(at) + 1, '\n') + 1;
        EXPECT_NE(r.err.find(model.string() + ": line " + std::to_string(line)), std::string::npos)
            << "line " << line << "\n" << r.err;
        for (const auto& entry : fs::directory_iterator(folder.Path())) {
            const std::string name = entry.path().filename().string();
            if (name != "odd.txt") EXPECT_NE(name.rfind("odd.", 0), 0u) << name << ": nothing is written before the refusal";
        }
    }
}

// A model asking for a rule this build does not have is read (it can be opened and edited),
// and its run is refused before anything is written, naming the rule.
TEST(MekonRun, ARuleThisBuildLacksRefusesTheRunNotTheModel)
{
    Folder folder;
    const fs::path model = ExampleWithControls(folder, "OutputVariables NumCells\nProtrusions 1 Number Success 1 Weight 1 0 0 0 0 Node Duration 1.5 0 "
                                                              "Strength 0.5 0 0.5 0 Length 5 0 5 0 Reduction 0 Width 1 0 "
                                                              "EdgeSelection Random Dir Global 0.3 0.7\n");
    const Result r = RunTool(folder, Quoted(model) + " --steps 2");
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_EQ(r.err.find("could not be read"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("rules this build does not have"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the run stopped at step 0: The run is refused"), std::string::npos) << r.err;
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
        const std::string name = entry.path().filename().string();
        if (name != "props.txt") EXPECT_NE(name.rfind("props.", 0), 0u) << name << ": nothing is written before the refusal";
    }
}

// The side-count distributions reach the step table of a run: the fractions of cells by number
// of sides (3 to 14, then 15 and more), the dividing cells (none divide here) and their
// fractions, one row per output step.
TEST(MekonRun, SideCountDistributionsReachTheStepTable)
{
    Folder folder;
    const fs::path model = ExampleWithControls(folder, "OutputVariables NumCells NumEdgesHistogram\n");
    const Result r = RunTool(folder, Quoted(model) + " --steps 2");
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    std::vector<std::string> labels;
    for (int k = 3; k < 15; ++k) labels.push_back(std::to_string(k) + "CellEdges");
    labels.push_back("15+CellEdges");
    std::vector<std::string> header = {"Number_Cells"};
    header.insert(header.end(), labels.begin(), labels.end());
    header.push_back("NumDividingCells");
    header.insert(header.end(), labels.begin(), labels.end());

    // What the tissue holds, counted here from the model file itself.
    CMekonData source(model.string());
    ASSERT_EQ(source.LoadModel(false), 3) << source.LastError();
    std::vector<double> expected(13, 0.0);
    int cells = 0;
    for (const auto& [id, element] : source.m_Elements)
        if (const auto* cell = dynamic_cast<const Cell2D*>(element.get())) {
            expected[static_cast<std::size_t>(std::min<std::size_t>(cell->m_Edges.size(), 15) - 3)] += 1.0;
            ++cells;
        }
    ASSERT_GT(cells, 0);

    const std::vector<std::string> lines = Lines(ReadAll(folder / "props.xls"));
    ASSERT_EQ(lines.size(), 4u) << "the header and one row per output step";
    auto split = [](const std::string& line) {
        std::vector<std::string> out;
        std::istringstream in(line);
        for (std::string cell; std::getline(in, cell, '\t');) out.push_back(cell);
        return out;
    };
    const std::vector<std::string> columns = split(lines[0]);
    ASSERT_EQ(columns.size(), 2 + header.size()) << lines[0];
    EXPECT_EQ(std::vector<std::string>(columns.begin() + 2, columns.end()), header);
    for (std::size_t row = 1; row < lines.size(); ++row) {
        const std::vector<std::string> values = split(lines[row]);
        ASSERT_EQ(values.size(), columns.size()) << lines[row];
        double sum = 0.0;
        for (std::size_t k = 0; k < 13; ++k) {
            EXPECT_NEAR(std::stod(values[3 + k]), expected[k] / cells, 1e-5) << header[1 + k];
            sum += std::stod(values[3 + k]);
            EXPECT_EQ(values[17 + k], "0") << "dividing " << header[1 + k];
        }
        EXPECT_NEAR(sum, 1.0, 1e-5);
        EXPECT_EQ(values[16], "0");
    }
}

// Every file of a folder with its content.
std::map<std::string, std::string> Contents(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadAll(entry.path());
    return files;
}


// An example model of the examples whose "RandomSeed" is `seed`, with more control lines.
fs::path ExampleWithSeed(const Folder& folder, const std::string& example, int seed, const std::string& lines)
{
    std::string text = ReadAll(fs::path(KORVO_EXAMPLES) / example);
    const std::string key = "RandomSeed\t777\n";
    const std::size_t at = text.find(key);
    EXPECT_NE(at, std::string::npos) << example;
    if (at != std::string::npos) text.replace(at, key.size(), "RandomSeed\t" + std::to_string(seed) + "\n" + lines);
    const fs::path model = folder / example;
    enginetest::WriteAll(model, text);
    return model;
}

// The snapshot of the last output step: the largest name "<base>.<step>.<n>.txt".
std::string LastSnapshot(const Folder& folder, const std::string& base)
{
    std::string last;
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(base + ".0", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".txt")
            last = std::max(last, name);
    }
    if (last.empty()) return "";
    // Without the outputs section: it carries the run's processor time.
    const std::string text = ReadAll(folder / last);
    return text.substr(0, text.find("BEGIN_OUTPUT_VARIABLES"));
}

int CountOf(const std::string& text, const std::string& piece)
{
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// "Mitosis" at one division per step grows the 30 cells of the example patch by 20 in 20
// steps, each division written to the history (two lines) and the clone file (a line after
// the two header lines); the seeded draws give the same tissue again on a second run.
TEST(MekonRun, MitosisGrowsACell2DTissueTheSameWayOnEveryRun)
{
    const std::string controls = "Mitosis\t1\t0\t0\t0\t0\t0\t1\tRateNumber\tNextDivide ExponentSided 1.25\n"
                                 "OutputMitosisFiles\n";
    Folder first, second;
    std::string snapshots[2], histories[2];
    for (int run = 0; run < 2; ++run) {
        const Folder& folder = run == 0 ? first : second;
        const fs::path model = ExampleWithSeed(folder, "pulled-patch.txt", 31, controls);
        const Result r = RunTool(folder, Quoted(model) + " --steps 20");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        snapshots[run] = LastSnapshot(folder, "pulled-patch");
        EXPECT_EQ(CountOf(snapshots[run], "\tCell2D\t"), 50) << "30 cells and 20 divisions";
        histories[run] = ReadAll(folder / "pulled-patchMitosisHistory.txt");
        EXPECT_EQ(Lines(histories[run]).size(), 40u);
        const std::vector<std::string> clone = Lines(ReadAll(folder / "pulled-patchMitosisClone.txt"));
        ASSERT_EQ(clone.size(), 22u);
        EXPECT_NE(clone[0].find("CloneID"), std::string::npos) << clone[0];
    }
    EXPECT_EQ(snapshots[0], snapshots[1]);
    EXPECT_EQ(histories[0], histories[1]);
}

// A curved sheet of Cell2DXYZ cells goes through the division phases of "Mitosis" as a flat
// one does. Its cells never stepped through them: with three steps of shrinking before the
// division (N = 3) the 61 cells of the cap stayed 61 over 10 steps, and with none (N = 0)
// every cell divided once and no daughter again, as a daughter never left its regrowth.
TEST(MekonRun, MitosisDividesCurvedSurfaceCellsThroughItsPhases)
{
    struct Case {
        const char* mitosis;
        int steps;
        int atLeast;   // cells at the end
        int status;
    };
    const Case cases[] = {
        {"Mitosis\t10\t0\t0\t0\t0\t3\t0.05\tGrowth\t5\tRateNumber\n", 10, 62, 0},
        // Every cell divides at once; the daughters regrow and divide again. Ten cells a step
        // dividing on the curved sheet fold cells over themselves from step 5 on (cell 20 has a
        // side 2.8 long where it was 0.7 the step before): 20 cells end crossed. The run says
        // so and ends with 6 (its end check read flat cells only, and it ended with 0).
        {"Mitosis\t100\t0\t0\t0\t0\t0\t0.05\tRateNumber\n", 10, 123, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mitosis);
        Folder folder;
        const fs::path model = ExampleWithSeed(folder, "spherical-cap.txt", 777, c.mitosis);
        const Result r = RunTool(folder, Quoted(model) + " --steps " + std::to_string(c.steps));
        ASSERT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE(r.err.find("run ended at step " + std::to_string(c.steps)), std::string::npos) << r.err;
        if (c.status == 6)
            EXPECT_NE(r.err.find("The damage began at step 5, in cells 20, 36, 37, 74, 96"), std::string::npos) << r.err;
        const std::string last = LastSnapshot(folder, "spherical-cap");
        EXPECT_GE(CountOf(last, "\tCell2DXYZ\t"), c.atLeast);
    }
}

// "MitosisFirstEdge" weighs the ways of choosing a division's first edge. A weight that is no
// finite number is refused naming the file and the line (read as no weight, every division took
// the fewest-sides way without a word). Weights are relative: 1e308 weighs as much as 1 (the
// draw against their total overflowed, and every division took the fewest-sides way).
TEST(MekonRun, FirstEdgeWeightsAreFiniteNumbersOfAnySize)
{
    const std::string mitosis = "Mitosis\t1\t0\t0\t0\t0\t0\t1\tRateNumber\tNextDivide ExponentSided 1.25\n";
    const struct {
        const char* weights;
        const char* found;
    } refused[] = {{"abc 1 0 0 0", "abc"}, {"nan 1 0 0 0", "nan"}, {"0 inf 0 0 0", "inf"}, {"1 -inf 0 0 0", "-inf"},
                   {"1 1e400 0 0 0", "1e400"}, {"1 2 x SideWeights 1", "x"}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.weights);
        Folder folder;
        const fs::path model =
            ExampleWithSeed(folder, "pulled-patch.txt", 31, mitosis + "MitosisFirstEdge " + c.weights + "\n");
        const std::string text = ReadAll(model);
        const auto line = std::count(text.begin(), text.begin() + static_cast<long>(text.find("MitosisFirstEdge")), '\n') + 1;
        const Result r = RunTool(folder, Quoted(model) + " --steps 2");
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_NE(r.err.find("pulled-patch.txt: line " + std::to_string(line) +
                             ": expected a MitosisFirstEdge weight (a number), found '" + c.found + "'"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(LastSnapshot(folder, "pulled-patch"), "");
    }
    // Each pair divides the same tissue; the snapshots differ only in the weights' line.
    const char* const same[][2] = {{"0 1 0 0 0", "0 1e308 0 0 0"}, {"1 1 0 0 0", "1e308 1e308 0 0 0"},
                                   {"0 1 0 0 0 SideWeights 1 2", "0 1 SideWeights 1 2"}};
    for (const auto& pair : same) {
        SCOPED_TRACE(pair[1]);
        std::string tissues[2];
        for (int k = 0; k < 2; ++k) {
            Folder folder;
            const fs::path model =
                ExampleWithSeed(folder, "pulled-patch.txt", 31, mitosis + "MitosisFirstEdge " + pair[k] + "\n");
            const Result r = RunTool(folder, Quoted(model) + " --steps 6");
            ASSERT_EQ(r.status, 0) << r.out << r.err;
            tissues[k] = LastSnapshot(folder, "pulled-patch");
            EXPECT_EQ(CountOf(tissues[k], "\tCell2D\t"), 36) << "30 cells and 6 divisions";
            tissues[k] = tissues[k].substr(tissues[k].find("BEGIN_NODES"));
            tissues[k] = tissues[k].substr(0, tissues[k].find("BEGIN_CONTROLS"));
        }
        EXPECT_EQ(tissues[0], tissues[1]);
    }
}

// A mitosis region whose left side follows a cell that is not there warns at every pass and
// the run goes on to its end.
TEST(MekonRun, RegionFollowingAMissingCellWarnsAtEveryPassAndTheRunGoesOn)
{
    Folder folder;
    const fs::path model = ExampleWithSeed(
        folder, "pulled-patch.txt", 3,
        "Mitosis\t0.3\t0\t0\t0\t0\t0\t1\tRateNumber\tRegion -1000 1000 -1000 1000 RegionLeftAtCell 9999\n");
    const Result r = RunTool(folder, Quoted(model) + " --steps 5");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(CountOf(r.out, "WARNING: RegionLeftAtCell Cell in Mitosis Control No Longer Exists\n\tLeft Region "
                             "Location No Longer updating...\n"),
              5)
        << r.out;
    EXPECT_EQ(CountOf(LastSnapshot(folder, "pulled-patch"), "\tCell2D\t"), 32) << "0.3 a step: divisions in steps 2 and 5";
}

// Node-based cells divide under the same rule: ten divisions in ten steps of 0.1 at the rate
// of 10 per time unit, the same tissue on a second run.
TEST(MekonRun, MitosisGrowsANodeBasedCellTissueTheSameWayOnEveryRun)
{
    const std::string controls = "Mitosis\t10\t0\t0\t0\t0\t0\t1\tRateNumber\tNextDivide Largest\n";
    Folder first, second;
    std::string snapshots[2];
    for (int run = 0; run < 2; ++run) {
        const Folder& folder = run == 0 ? first : second;
        const fs::path model = ExampleWithSeed(folder, "cell-honeycomb.txt", 5, controls);
        const int before = CountOf(ReadAll(model), "\tCell\t");
        const Result r = RunTool(folder, Quoted(model) + " --steps 10");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        snapshots[run] = LastSnapshot(folder, "cell-honeycomb");
        EXPECT_EQ(CountOf(snapshots[run], "\tCell\t"), before + 10);
        EXPECT_EQ(CountOf(r.out, "Dividing cell element"), 10) << r.out;
    }
    EXPECT_EQ(snapshots[0], snapshots[1]);
}
// A snapshot that cannot be written (its name taken by a folder) ends the run after that step
// with status 4 and the file named; what was written stays.
TEST(MekonRun, LostOutputsEndTheRunWithAFailure)
{
    Folder folder;
    const fs::path model = folder / "pulled-patch.txt";
    fs::copy_file(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt", model);
    fs::create_directory(folder / "pulled-patch.000001.0000.txt");
    const Result r = RunTool(folder, Quoted(model) + " --steps 30");
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_NE(r.err.find("1 output file could not be written"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("pulled-patch.000001.0000.txt"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("stopped at step 1"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(folder / "pulled-patch.000000.0000.txt"));
    EXPECT_FALSE(fs::exists(folder / "pulled-patch.000010.0000.txt")) << "the run went on after losing an output";
}

// A run into a folder that cannot be written is refused with status 4 and the reason, and
// the files of an earlier run there stay as they were. Root writes into read-only folders,
// so the run is made as the unprivileged user "nobody" when the test runs as root.
TEST(MekonRun, ReadOnlyFolderIsRefusedAndKeepsEarlierFiles)
{
    Folder folder;
    const fs::path runFolder = folder / "run";
    fs::create_directory(runFolder);
    const fs::path model = runFolder / "pulled-patch.txt";
    fs::copy_file(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt", model);
    ASSERT_EQ(RunTool(folder, Quoted(model) + " --steps 2").status, 0);
    const std::map<std::string, std::string> before = Contents(runFolder);
    std::string prefix;
    if (::geteuid() == 0) {
        if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "root without setpriv";
        prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    }
    ::chmod(folder.Path().c_str(), 0755);
    ::chmod(runFolder.c_str(), 0555);
    const Result r = RunTool(folder, Quoted(model) + " --steps 2", prefix);
    ::chmod(runFolder.c_str(), 0755);
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_NE(r.err.find("cannot be written beside"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
    EXPECT_EQ(Contents(runFolder), before);
}

// While one run holds the outputs of a model, a second run of it is refused before it writes
// anything; once the first is done the model runs.
TEST(MekonRun, SecondRunOnTheSameOutputsIsRefused)
{
    Folder folder;
    const fs::path model = folder / "pulled-patch.txt";
    fs::copy_file(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt", model);
    {
        korvo::FileLock first;
        ASSERT_TRUE(first.TryLock((folder / "pulled-patch.lock").string())) << first.Error();
        const Result r = RunTool(folder, Quoted(model) + " --steps 2");
        EXPECT_EQ(r.status, 5) << r.out << r.err;
        EXPECT_NE(r.err.find("another run is writing the outputs"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(folder / "pulled-patchLog.txt"));
        EXPECT_FALSE(fs::exists(folder / "pulled-patch.xls"));
    }
    EXPECT_EQ(RunTool(folder, Quoted(model) + " --steps 2").status, 0);
}

// The bundled example is a user's first run: over its whole run no cell inverts and nothing
// else is worth a warning.
TEST(MekonRun, ExampleRunsItsWholeRunWithoutWarnings)
{
    Folder folder;
    const fs::path model = folder / "pulled-patch.txt";
    fs::copy_file(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt", model);
    const Result r = RunTool(folder, Quoted(model));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = ReadAll(folder / "pulled-patchLog.txt");
    EXPECT_NE(log.find("\nEnd of Simulation\n"), std::string::npos);
    EXPECT_EQ(UnexpectedWarnings(log), "") << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

}  // namespace

namespace {

// The fields of a tab-separated line (the line's last tab ends its last field).
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
    return fields;
}

// The text of a model file from `from` up to `to` (its blocks' keywords).
std::string Block(const std::string& text, const std::string& from, const std::string& to)
{
    const std::size_t a = text.find(from), b = text.find(to, a);
    return a == std::string::npos ? std::string() : text.substr(a, b - a);
}

// The last snapshot of a run in the folder (the largest time in its name).
std::string LastSnapshot(const fs::path& folder, const std::string& stem)
{
    std::string last;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(stem + ".0", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".txt" && name > last)
            last = name;
    }
    return last.empty() ? std::string() : ReadAll(folder / last);
}

}  // namespace

// The wound-healing example reports its wound, ring and tissue measures at every step: one row
// per step under the header's columns, no value that is not a number, and a wound that shrinks.
// The same run without its output list ends with the same cells, of the same types, at the
// same places: measuring changes nothing.
TEST(MekonRun, WoundHealingRunReportsItsMeasuresEveryStep)
{
    Folder folder;
    const fs::path plain = folder / "plain";   // the same run without its output list
    fs::create_directories(plain);
    const std::string text = ReadAll(fs::path(KORVO_EXAMPLES) / "wound-healing.txt");
    const fs::path model = folder / "wound-healing.txt";
    enginetest::WriteAll(model, text);
    const std::size_t at = text.find("OutputVariables ");
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = text.find("PShapeStats", at);
    ASSERT_NE(end, std::string::npos);
    enginetest::WriteAll(plain / "wound-healing.txt", text.substr(0, at) + text.substr(end + 11));

    const Result r = RunTool(folder, Quoted(model));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(UnexpectedWarnings(r.out), "") << r.out;
    const Result p = RunTool(folder, Quoted(plain / "wound-healing.txt"));
    ASSERT_EQ(p.status, 0) << p.out << p.err;

    const std::vector<std::string> lines = Lines(ReadAll(folder / "wound-healing.xls"));
    ASSERT_EQ(lines.size(), 1u + 15u) << "the header, the start and 14 steps";
    const std::vector<std::string> header = Fields(lines[0]);
    std::map<std::string, std::size_t> column;
    for (std::size_t k = 0; k < header.size(); ++k) column[header[k]] = k;
    for (const char* name : {"CircularityAvg", "IsoAngularityAvg", "WoundArea", "Ring1Area", "R", "WoundKappa_25",
                             "AvgVFMWoundBorderTension_25", "Wound1Area", "Wound1NumCells", "CWCurv26",
                             "MFStressXAvgCuts", "MFStressTConstit"})
        EXPECT_EQ(column.count(name), 1u) << name << " in " << lines[0];
    std::vector<double> woundArea;
    for (std::size_t k = 1; k < lines.size(); ++k) {
        const std::vector<std::string> row = Fields(lines[k]);
        ASSERT_EQ(row.size(), header.size()) << "row " << k << ": " << lines[k];
        for (const std::string& value : row) {
            char* stop = nullptr;
            const double v = std::strtod(value.c_str(), &stop);
            EXPECT_TRUE(stop && *stop == '\0' && std::isfinite(v)) << "row " << k << ": '" << value << "'";
        }
        woundArea.push_back(std::stod(row[column["WoundArea"]]));
        EXPECT_EQ(row[column["Wound1Area"]], row[column["WoundArea"]]) << k;
    }
    EXPECT_NEAR(woundArea.front(), 1.5 * std::sqrt(3.0) * 100.0, 1e-3);
    for (std::size_t k = 1; k < woundArea.size(); ++k) EXPECT_LT(woundArea[k], woundArea[k - 1]) << k;

    const std::string measured = LastSnapshot(folder.Path(), "wound-healing");
    const std::string unmeasured = LastSnapshot(plain, "wound-healing");
    ASSERT_FALSE(measured.empty());
    EXPECT_EQ(Block(measured, "BEGIN_NODES", "BEGIN_MATERIALS"), Block(unmeasured, "BEGIN_NODES", "BEGIN_MATERIALS"));
    EXPECT_NE(Block(measured, "BEGIN_ELEMENTS", "BEGIN_MATERIALS").find("Wound"), std::string::npos);
}

// The ring-1 curvature of a cell whose wound side is a short, noisy arc of seven nodes (of a
// bowed tissue): the circle fit from the nodes' mean ran off to a radius of 2.7e11 and the
// step table said 0. The value is that of an independent least-squares fit of the same nodes
// (radius 673.630), positive for the cell on the arc's concave side, whose wound side bulges
// away from it, negative for the cell on the other side.
TEST(MekonRun, RingOneCurvatureOfAShortNoisyWoundSideIsItsOwnCircle)
{
    const double arc[7][2] = {{888.86075949367103, 827.72151898734205}, {1000, 898.62068965517199},
                              {908.74040873789545, 837.59501525226028}, {927.41315991523982, 846.06178629907538},
                              {944.65045580655442, 860.85836900389563}, {963.82759133162426, 872.95702694192528},
                              {984.25321546361261, 884.63227897128547}};
    // Nodes 1 and 2 the junctions, 3 to 7 the arc between them, 8 and 9 close the two cells.
    const double mx = (arc[0][0] + arc[1][0]) / 2, my = (arc[0][1] + arc[1][1]) / 2;
    const double nx = -(arc[1][1] - arc[0][1]) * 0.4, ny = (arc[1][0] - arc[0][0]) * 0.4;
    struct Case {
        const char* ring1Closing;   // the closing node of the "Ring1" cell
        double kappa;
    };
    const Case cases[] = {{"8", 0.001484494439}, {"9", -0.001484494439}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("Ring1 cell closed by node ") + c.ring1Closing);
        const bool first = std::string(c.ring1Closing) == "8";
        std::ostringstream o;
        o.precision(17);
        o << "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n";
        const auto node = [&](int id, double x, double y) {   // current and initial position
            o << id << "\t" << x << "\t" << y << "\t" << x << "\t" << y << "\n";
        };
        for (int i = 0; i < 7; ++i) node(i + 1, arc[i][0], arc[i][1]);
        node(8, mx + nx, my + ny);
        node(9, mx - nx, my - ny);
        // Edges 1 to 6 the arc from node 1 to node 2; 7, 8 close cell 1 by node 8; 9, 10 cell 2 by node 9.
        o << "\nBEGIN_ALLEDGES\n";
        const int chain[7] = {1, 3, 4, 5, 6, 7, 2};
        for (int k = 0; k < 6; ++k) o << k + 1 << "\tEdge2D\t" << chain[k] << "\t" << chain[k + 1] << "\t1\t2\n";
        o << "7\tEdge2D\t2\t8\t1\t10000001\n8\tEdge2D\t8\t1\t1\t10000001\n"
          << "9\tEdge2D\t1\t9\t2\t10000001\n10\tEdge2D\t9\t2\t2\t10000001\n";
        o << "\nBEGIN_ELEMENTS\n1\tCell2D\tVI1\tECCell1\t(0,255,0)\t" << (first ? "Ring1" : "Wound")
          << "\t1\t0\tInitialArea\t0\tArea\t1\tAge\t0\n\tEdges\t1\t2\t3\t4\t5\t6\t7\t8\n"
          << "2\tCell2D\tVI1\tECCell1\t(0,255,0)\t" << (first ? "Wound" : "Ring1")
          << "\t1\t0\tInitialArea\t0\tArea\t1\tAge\t0\n\tEdges\t6\t5\t4\t3\t2\t1\t9\t10\n";
        o << "\nBEGIN_MATERIALS\nVI1\t1\t0\n\nBEGIN_ELEMENT_CONTROLS\nECCell1\tPlaneStrain\t0\t5\t5.1\tVolumeConstraint\t-1\n"
          << "\tNormal\tRing1\tWound\n\t1\t1\t1\n\t\t1\t1\n\t\t\t1\n"
          << "\nBEGIN_BOUNDARY_CONDITIONS\nHold\tNode\t1\tDX\t0\tDY\t0\nTurn\tNode\t2\tNX\tDY\t0\n"
          << "\nBEGIN_CONTROLS\nNumberSteps\t1\nStepSize\t0.1\n"
          << "OutputVariables CWCurv " << (first ? 1 : 2) << "\n";
        Folder folder;
        const fs::path model = folder / "ring.txt";
        enginetest::WriteAll(model, o.str());
        const Result r = RunTool(folder, Quoted(model));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::vector<std::string> lines = Lines(ReadAll(folder / "ring.xls"));
        ASSERT_GE(lines.size(), 2u);
        const std::vector<std::string> header = Fields(lines[0]), start = Fields(lines[1]);
        const std::string column = std::string("CWCurv") + (first ? "1" : "2");
        const auto at = std::find(header.begin(), header.end(), column);
        ASSERT_NE(at, header.end()) << lines[0];
        ASSERT_LT(static_cast<std::size_t>(at - header.begin()), start.size()) << lines[1];
        // Radii 0.003 apart differ in the sum of squares by 1e-10: the fit is that flat.
        EXPECT_NEAR(std::stod(start[at - header.begin()]), c.kappa, 1e-8) << lines[1];
    }
}

// A wound made during the run (cell 1 set to "Wound" at step 2 of the wound-healing example)
// reports columns the step history's header, written with the first row, does not have: the
// run says once that they are left out of the table, and its snapshot's section has them.
TEST(MekonRun, AWoundMadeDuringTheRunSaysItsColumnsAreLeftOutOfTheStepHistory)
{
    Folder folder;
    std::string text = ReadAll(fs::path(KORVO_EXAMPLES) / "wound-healing.txt");
    const std::size_t at = text.find("OutputEvery\t10\n");
    const std::size_t list = text.find("OutputVariables ");
    ASSERT_NE(at, std::string::npos);
    ASSERT_NE(list, std::string::npos);
    text = text.substr(0, list) + "OutputVariables WoundInfo Energy\n";
    text.replace(at, 15, "OutputEvery\t1\nCellSpecialAction Index 0 TimingSteps 2 SetTypeTo Wound Cells 1\n");
    const std::string steps = "NumberSteps\t14";
    text.replace(text.find(steps), steps.size(), "NumberSteps\t5");
    const fs::path model = folder / "wound-healing.txt";
    enginetest::WriteAll(model, text);

    const Result r = RunTool(folder, Quoted(model));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string warnings = UnexpectedWarnings(r.out);
    EXPECT_EQ(Lines(warnings).size(), 1u) << r.out;
    for (const char* said : {"WoundInfo reports Wound2Area, Wound2Perimeter", "Wound2NumCells",
                             "left out of its rows", "wound-healing.xls"})
        EXPECT_NE(warnings.find(said), std::string::npos) << said << " in " << warnings;

    const std::vector<std::string> lines = Lines(ReadAll(folder / "wound-healing.xls"));
    ASSERT_EQ(lines.size(), 1u + 6u);
    EXPECT_EQ(lines[0].find("Wound2"), std::string::npos) << lines[0];
    for (const std::string& line : lines) EXPECT_EQ(Fields(line).size(), Fields(lines[0]).size()) << line;
    const std::string last = LastSnapshot(folder.Path(), "wound-healing");
    EXPECT_NE(last.find("\nWound2Area\t"), std::string::npos);
}

// A hexagonal Cell2D tissue extruded into a layer of 3D cells, one corner held and the far
// corner pulled: the layer runs ten steps, its cells keeping their volumes, and moves.
TEST(MekonRun, ExtrudedHexagonalTissueRunsHoldingItsVolumes)
{
    Folder folder;
    const fs::path model = folder / "layer.txt";
    int pulled = 0;
    {
        CMekonData m;
        cell2dtest::BuildHoneycomb(m, 4, 3);
        ASSERT_EQ(m.ExtrudeToCell3D(2.0), 1);
        static_cast<Viscous&>(*m.m_Materials.at("VI1")).m_Viscosity = 1.0;
        for (auto& [name, control] : m.m_ElementControls)
            if (auto* c = dynamic_cast<ECCell3D*>(control.get())) c->m_MinLength = 0.0;   // no 3D exchange
        m.AddBoundaryCondition(0, "Hold");
        auto& hold = static_cast<BCNode&>(*m.m_BoundaryConditions.at("Hold"));
        hold.SetDefaults();
        hold.m_NodeID = 1;
        pulled = m.m_Nodes.rbegin()->first;
        for (const auto& [id, node] : m.m_Nodes)
            if (id < 10000) pulled = id;   // the last bottom corner
        m.AddBoundaryCondition(0, "Pull");
        auto& pull = static_cast<BCNode&>(*m.m_BoundaryConditions.at("Pull"));
        pull.m_NodeID = pulled;
        pull.m_Axes[0].m_Kind = BCNode::kLoad;
        pull.m_Axes[0].m_Value = 1.0;
        m.m_Controls.m_StepSize = 0.1;
        m.m_Controls.m_NumberSteps = 10;
        ASSERT_EQ(m.SaveModel(model.string()), 3) << m.LastError();
    }
    const Result r = RunTool(folder, Quoted(model));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("step 10 of 10"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Volume in Error"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;

    CMekonData first(model.string());
    ASSERT_EQ(first.LoadModel(false), 3) << first.LastError();
    CMekonData last((folder / "layer.000001.0000.txt").string());
    ASSERT_EQ(last.LoadModel(false), 3) << last.LastError();
    EXPECT_EQ(last.m_Elements.size(), first.m_Elements.size());
    EXPECT_GT(last.FindNode(pulled)->m_Current[0], first.FindNode(pulled)->m_Current[0]);
}

// A row of three cube cells between a basal and an apical plate, its cells' neighbour exchange
// switched off: the foam runs its ten steps holding its volumes, the plates keep their nodes on
// their levels and mark the faces on them, and the 3D outputs report.
TEST(MekonRun, SmallFoamOfCubeCellsRunsBetweenTwoPlates)
{
    Folder folder;
    const fs::path model = folder / "cube-row.txt";
    fs::copy_file(fs::path(KORVO_TEST_DATA) / "engine/foam/cube-row.txt", model);
    const Result r = RunTool(folder, Quoted(model));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("step 10 of 10"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Volume in Error"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;

    CMekonData last((folder / "cube-row.000001.0000.txt").string());
    ASSERT_EQ(last.LoadModel(false), 3) << last.LastError();
    const auto& basal = static_cast<const BCFace3D&>(*last.m_BoundaryConditions.at("Basal"));
    const auto& apical = static_cast<const BCFace3D&>(*last.m_BoundaryConditions.at("Apical"));
    EXPECT_EQ(basal.m_NodeIDs.size(), 11u);   // 8 corners and 3 face centres
    EXPECT_EQ(apical.m_NodeIDs.size(), 11u);
    // Every basal node on one level, at 0 to the solve's rounding (a snapshot keeps a coordinate
    // of 1e-18 as it is, no longer writing it as 0).
    const double bottom = last.FindNode(basal.m_NodeIDs[0])->m_Current[2];
    EXPECT_LE(std::fabs(bottom), 1e-12);
    for (int id : basal.m_NodeIDs) EXPECT_EQ(last.FindNode(id)->m_Current[2], bottom) << id;
    const double top = last.FindNode(apical.m_NodeIDs[0])->m_Current[2];
    for (int id : apical.m_NodeIDs) EXPECT_EQ(last.FindNode(id)->m_Current[2], top) << id;
    EXPECT_NEAR(top, 10.0, 0.1);
    int marked = 0;
    for (const auto& [id, face] : last.m_Faces) marked += face->m_Cell2 == 10000002 || face->m_Cell2 == 10000003;
    EXPECT_EQ(marked, 6);

    // The step table: plate cells' pressure, the shape values and the height of cell 2.
    const std::string table = ReadAll(folder / "cube-row.xls");
    std::istringstream rows(table);
    std::string header, row, lastRow;
    std::getline(rows, header);
    EXPECT_EQ(header, "Time\tCPU_Time_S\tAvgPressureInterior\tAvgPressureMedium\tAvgPressurePlate\tKappa1_Average\t"
                      "Kappa2_Average\tCellHeight_2\t");
    int count = 0;
    std::string shapes;   // Kappa1_Average and Kappa2_Average of every row
    while (std::getline(rows, row)) {
        lastRow = row;
        ++count;
        std::vector<std::string> fields;
        std::istringstream in(row);
        for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
        if (fields.size() >= 7) shapes += fields[5] + " " + fields[6] + "\n";
    }
    EXPECT_EQ(count, 11);
    // The cubes stay nearly cubes, so their fitted ellipsoids stay near the sphere through their
    // corners: both ratios stay within a few thousandths of 1 as the plates and the surface
    // tension press the cells. Around that sphere lie several valleys of equally good ellipsoids
    // whose floors differ by parts in 10^8 of the energy; the digits after the fourth say which
    // one each cell's fit follows from step to step (the first row's exact cubes reach the sphere
    // itself). The fit reads the positions on a grid far coarser than the solver's last bits and
    // ends at its valley's floor, so every machine prints these same digits.
    // (The digits after the first step moved in their fifth place when the faces' centre nodes
    // began to be put back at their corners' mean within each face's plane before every step.)
    EXPECT_EQ(shapes, "1 1\n1.00021 1.00016\n1.00015 1.00009\n1.00029 1.00022\n1.00051 1.00034\n"
                      "1.00073 1.00045\n1.00094 1.00055\n1.00116 1.00066\n1.00137 1.00076\n1.00157 1.00087\n"
                      "1.00179 1.00097\n");
    std::vector<std::string> cells;
    std::istringstream fields(lastRow);
    for (std::string f; std::getline(fields, f, '\t');) cells.push_back(f);
    ASSERT_GE(cells.size(), 8u) << lastRow;
    EXPECT_GT(std::stod(cells[4]), 0.0) << lastRow;              // surface tension squeezes the cells
    EXPECT_NEAR(std::stod(cells[7]), top, 1e-5) << lastRow;       // apical minus basal (six digits)
}

namespace {

// A model file's text with each node line's fields changed by `node`, the given number of
// steps, every step reported and "CellShape" the only output.
std::string ShapeModel(const std::string& source, int steps,
                       const std::function<void(std::vector<std::string>&)>& node)
{
    std::istringstream in(source);
    std::string text, block;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("BEGIN_", 0) == 0) block = line;
        std::vector<std::string> f = Fields(line);
        if (block == "BEGIN_NODES" && f.size() > 4 && std::isdigit(static_cast<unsigned char>(line[0]))) {
            node(f);
            line.clear();
            for (const std::string& field : f) line += field + "\t";
        }
        if (line.rfind("NumberSteps", 0) == 0) line = "NumberSteps\t" + std::to_string(steps);
        if (line.rfind("OutputEvery", 0) == 0) line = "OutputEvery\t1";
        if (line.rfind("OutputVariables", 0) == 0) line = "OutputVariables CellShape";
        if (line.rfind("\t\t\t", 0) == 0 && block == "BEGIN_CONTROLS") continue;   // the list's CONT lines
        text += line + "\n";
    }
    return text;
}

}  // namespace

// The same row with every x times 3: three equal 30 x 10 x 10 box cells, their shape reported
// every step. Their points fit a flat ellipsoid across the box's diagonal better than a long one
// (sums of distances 13.84 and 21.24 for the exact box, checked apart from this code), and the fit
// found one or the other as the nodes moved by hundredths: Kappa1_Average read 5.84, 50.65,
// 44.10, 50.66, 37.55 ... while no node moved more than 0.07. Now every cell's fit is the same at
// the start, stays within a few parts in 10^3 of the others as the plates press them, and the
// average moves by less than a part in 10^3 from step to step.
TEST(MekonRun, EqualBoxCellsGiveOneShapeAtEveryStep)
{
    Folder folder;
    const std::string text = ShapeModel(ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / "foam" / "cube-row.txt"), 8,
                                        [](std::vector<std::string>& f) {
                                            for (std::size_t k : {1u, 4u}) f[k] = std::to_string(3 * std::stoi(f[k]));
                                        });
    const fs::path model = folder / "box-row.txt";
    enginetest::WriteAll(model, text);
    const Result r = RunTool(folder, Quoted(model));
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    const std::vector<std::string> lines = Lines(ReadAll(folder / "box-row.xls"));
    ASSERT_EQ(lines.size(), 1u + 9u);
    EXPECT_EQ(lines[0], "Time\tCPU_Time_S\tKappa1_Average\tKappa2_Average\t");
    std::vector<double> kappa1;
    for (std::size_t k = 1; k < lines.size(); ++k) kappa1.push_back(std::stod(Fields(lines[k])[2]));
    for (std::size_t k = 1; k < kappa1.size(); ++k)
        EXPECT_NEAR(kappa1[k], kappa1[k - 1], 1e-3 * kappa1[k - 1]) << "step " << k;

    for (int step = 0; step <= 8; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        CMekonData snapshot((folder / korvo::Format("box-row.%06d.%04d.txt", 0, step * 1000)).string());
        ASSERT_EQ(snapshot.LoadModel(false), 3) << snapshot.LastError();
        double ratios[3][2];
        for (int id = 1; id <= 3; ++id)
            static_cast<Cell3D&>(*snapshot.m_Elements.at(id)).FitEllipsoid(ratios[id - 1][0], ratios[id - 1][1]);
        // Equal cells at the start (the fit stops within a few 1e-8 of its valley's floor), pressed
        // nearly alike after (the row is held at one corner); the valleys were 30 % apart.
        const double tolerance = step == 0 ? 1e-6 : 5e-3;
        for (int id = 2; id <= 3; ++id)
            for (int k = 0; k < 2; ++k)
                EXPECT_NEAR(ratios[id - 1][k], ratios[0][k], tolerance * ratios[0][k]) << "cell " << id << " ratio " << k;
        EXPECT_NEAR((ratios[0][0] + ratios[1][0] + ratios[2][0]) / 3.0, kappa1[static_cast<std::size_t>(step)],
                    1e-5 * kappa1[static_cast<std::size_t>(step)]);
    }
}

// The same box row in other units: every coordinate times 1e-6, 1e6 or 1e9. The shape of a cell
// has no unit, but the fit weighed its turn against its lengths in the points' unit, so a row a
// million units long and more ended near its first guess: Kappa1_Average read 50.65 at the
// model's own size, 22.9 at 1e6 and 3.00 at 1e9. Every unit now gives the row's own shape.
TEST(MekonRun, BoxCellsGiveOneShapeInEveryUnit)
{
    const std::string row = ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / "foam" / "cube-row.txt");
    // Kappa1_Average and Kappa2_Average of the start-up row of the table, the row scaled by `scale`.
    const auto shape = [&](double scale) {
        Folder folder;
        const fs::path model = folder / "box-row.txt";
        enginetest::WriteAll(model, ShapeModel(row, 0, [scale](std::vector<std::string>& f) {
                                 for (std::size_t k = 1; k <= 6; ++k)
                                     f[k] = korvo::Format("%.17g", (k == 1 || k == 4 ? 3.0 : 1.0) * scale * std::stod(f[k]));
                             }));
        const Result r = RunTool(folder, Quoted(model));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        const std::vector<std::string> lines = Lines(ReadAll(folder / "box-row.xls"));
        std::pair<double, double> kappa{0.0, 0.0};
        if (lines.size() < 2) {
            ADD_FAILURE() << "no start-up row at scale " << scale;
            return kappa;
        }
        const std::vector<std::string> f = Fields(lines[1]);
        kappa = {std::stod(f[2]), std::stod(f[3])};
        return kappa;
    };
    const std::pair<double, double> own = shape(1.0);
    for (const double scale : {1e-6, 1e6, 1e9}) {
        SCOPED_TRACE(korvo::Format("coordinates times %g", scale));
        const std::pair<double, double> scaled = shape(scale);
        // The search of this box ends at the largest axis it allows, a few parts in 10^4 apart
        // from one size to another (in 10^7 for the points of an ellipsoid).
        EXPECT_NEAR(scaled.first, own.first, 1e-3 * own.first);
        EXPECT_NEAR(scaled.second, own.second, 1e-3 * own.second);
    }
}

// The wound patch's 49 hexagons stretched into cells twice as tall as wide (kappa 2), each
// corner moved by up to 0.4, then the whole patch turned. Upright cells lie at angles near 90 or
// near -90, the same axis: their mean read 1.69 degrees, a lying tissue, where the mean axis of
// the doubled angles (computed apart from this code) is 89.855. Every turned copy now reports
// that axis turned with it, the same as the summed moments within 0.05 degrees.
TEST(MekonRun, MeanCellAngleOfUprightCellsIsUpright)
{
    constexpr double kDegree = 3.14159265358979323846 / 180.0;
    auto axisGap = [](double a, double b) {   // degrees between two axes
        const double d = std::fmod(std::fabs(a - b), 180.0);
        return std::min(d, 180.0 - d);
    };
    double upright = 0.0;
    for (const double turn : {0.0, 30.0, -45.0, 90.0}) {
        SCOPED_TRACE("turned by " + std::to_string(turn));
        Folder folder;
        const std::string text =
            ShapeModel(ReadAll(fs::path(KORVO_EXAMPLES) / "wound-healing.txt"), 0, [turn](std::vector<std::string>& f) {
                const int id = std::stoi(f[0]);
                const double x = 0.7 * std::stod(f[1]) + 0.4 * std::sin(1.7 * id);
                const double y = 1.4 * std::stod(f[2]) + 0.4 * std::cos(2.3 * id);
                const double c = std::cos(turn * kDegree), s = std::sin(turn * kDegree);
                f[1] = f[3] = korvo::Format("%.17g", c * x - s * y);
                f[2] = f[4] = korvo::Format("%.17g", s * x + c * y);
            });
        const fs::path model = folder / "upright.txt";
        enginetest::WriteAll(model, text);
        const Result r = RunTool(folder, Quoted(model));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::vector<std::string> lines = Lines(ReadAll(folder / "upright.xls"));
        ASSERT_GE(lines.size(), 2u);
        ASSERT_EQ(lines[0], "Time\tCPU_Time_S\tKappa_Average\tAlpha_Average\tKappa_Composite\tAlpha_Composite\t");
        const std::vector<std::string> row = Fields(lines[1]);
        ASSERT_GE(row.size(), 6u);
        const double average = std::stod(row[3]), composite = std::stod(row[5]);
        EXPECT_GT(average, -90.0);
        EXPECT_LE(average, 90.0);
        EXPECT_LT(axisGap(average, 89.855 + turn), 0.01) << average;
        EXPECT_LT(axisGap(average, composite), 0.05) << average << " " << composite;
        if (turn == 0.0) upright = average;
    }
    EXPECT_NEAR(upright, 89.855, 0.01);
}

// A foam of 22 truncated octahedra whose corners are jittered by up to 2 (the shortest edge
// about 3 long, half of them above 7.4) and whose cells exchange neighbours across edges shorter than 4
// that keep shrinking, the new edges 4.5 long: the surface tension, twice as strong towards the
// Medium as between cells, rounds the block and shortens edges. Over 20 steps a few edges
// exchange, every snapshot is a consistent foam that reloads, and the cells keep their volumes:
// an exchange moves a little volume between the cells around it (the collapsed edge and the
// new triangle), which their volume conditions give back over the next steps.
TEST(MekonRun, FoamExchangesNeighboursAndStaysConsistentEveryStep)
{
    Folder folder;
    const fs::path model = folder / "foam.txt";
    foamtest::FoamOptions options;
    options.minLength = 4.0;
    options.newLength = 4.5;
    options.steps = 20;
    options.stepSize = 0.1;
    options.outputEvery = 1;
    std::ofstream(model) << foamtest::FoamText(foamtest::Jittered(foamtest::TruncatedOctahedronBlock(3, 3, 2, 5.0), 2.0),
                                               options);
    const Result r = RunTool(folder, Quoted(model));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("step 20 of 20"), std::string::npos) << r.err;
    auto count = [&](const std::string& piece) {
        std::size_t n = 0;
        for (std::size_t at = r.out.find(piece); at != std::string::npos; at = r.out.find(piece, at + 1)) ++n;
        return n;
    };
    const std::size_t tried = count("is short CHANGING NEIGHBOURS"), refused = count("NOT CHANGING NEIGHBOURS");
    EXPECT_GE(tried - refused, 3u) << r.out;
    EXPECT_LE(tried, 20u) << "the foam churns: " << r.out;
    // One snapshot per step, named by the time (foam.000000.1000.txt to foam.000002.0000.txt).
    std::vector<fs::path> snapshots;
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("foam.0", 0) == 0 && name != "foam.000000.0000.txt") snapshots.push_back(entry.path());
    }
    std::sort(snapshots.begin(), snapshots.end());
    EXPECT_EQ(snapshots.size(), 20u);
    // The cells' volumes at the start, and how far each snapshot strays from them.
    auto volumes = [](CMekonData& m) {
        std::map<int, double> v;
        for (auto& [id, element] : m.m_Elements)
            if (auto* cell = dynamic_cast<Cell3D*>(element.get())) v[id] = cell->CalculateVolume();
        return v;
    };
    CMekonData first((folder / "foam.000000.0000.txt").string());
    ASSERT_EQ(first.LoadModel(false), 3) << first.LastError();
    const std::map<int, double> start = volumes(first);
    double startTotal = 0.0;
    for (const auto& [id, v] : start) startTotal += v;
    double worstLast = 0.0;
    for (const fs::path& snapshot : snapshots) {
        CMekonData m(snapshot.string());
        ASSERT_EQ(m.LoadModel(false), 3) << snapshot << ": " << m.LastError();
        EXPECT_EQ(foamtest::CheckFoam(m), "") << snapshot;
        EXPECT_EQ(m.m_Elements.size(), 22u) << snapshot;
        double total = 0.0, worst = 0.0;
        for (const auto& [id, v] : volumes(m)) {
            total += v;
            worst = std::max(worst, std::fabs(v - start.at(id)) / start.at(id));
        }
        EXPECT_LT(worst, 0.05) << snapshot << ": a cell's volume strays by " << 100.0 * worst << " %";
        EXPECT_NEAR(total, startTotal, 0.005 * startTotal) << snapshot;
        worstLast = worst;
    }
    EXPECT_LT(worstLast, 0.02) << "the volumes are not given back after the exchanges";
    EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
}

// "Migration" re-types interior cells far from the middle of the wound-healing tissue as
// "Migrate", and the migrating cells make lamellipodia at every pass.
TEST(MekonRun, MigrationRetypesCellsThatThenMakeLamellipodia)
{
    Folder folder;
    const fs::path model = ExampleWithSeed(folder, "wound-healing.txt", 7, "Migration 0.1\n");
    EXPECT_EQ(CountOf(ReadAll(model), "\tMigrate\t"), 0);
    const Result r = RunTool(folder, Quoted(model) + " --steps 3");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    int migrating = 0;
    for (const std::string& line : Lines(LastSnapshot(folder, "wound-healing")))
        migrating += line.find("\tCell2D\t") != std::string::npos && line.find("\tMigrate\t") != std::string::npos;
    EXPECT_GT(migrating, 0);
    EXPECT_GE(CountOf(r.out, "Creating Lamellipod from Cell"), 1) << r.out;
}

// BLAS threads: without a count of the user's, the run starts again before any library starts
// its threads, with OPENBLAS_NUM_THREADS=1 in the environment the libraries read (seen from
// outside in /proc, the environment the process was started with); a count of the user's
// stands. The run is a long one of the cube row, ended by the test once it has looked.
TEST(MekonRun, OneBlasThreadFromTheStartUnlessTheUserChoseACount)
{
    Folder folder;
    const fs::path model = folder / "cube-row.txt";
    {
        std::string text = ReadAll(fs::path(KORVO_TEST_DATA) / "engine/foam/cube-row.txt");
        text = std::regex_replace(text, std::regex("OutputEvery\t5"), "OutputEvery\t100000000");
        text = std::regex_replace(text, std::regex("OutputVariables [^\n]*\n"), "");
        std::ofstream(model) << text;
    }
    struct Case {
        const char* preset;    // OPENBLAS_NUM_THREADS as the user set it; nullptr: unset
        const char* expected;  // the setting the running program was started with
    };
    for (const Case c : {Case{nullptr, "OPENBLAS_NUM_THREADS=1"}, Case{"3", "OPENBLAS_NUM_THREADS=3"}}) {
        SCOPED_TRACE(c.preset ? c.preset : "unset");
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "OPENBLAS_NUM_THREADS=", 21) != 0) environment.emplace_back(*e);
        if (c.preset) environment.push_back(std::string("OPENBLAS_NUM_THREADS=") + c.preset);
        std::vector<char*> envp;
        for (std::string& s : environment) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string path = MEKON_RUN_PATH, file = model.string(), steps = "--steps", count = "100000000";
        char* argv[] = {path.data(), file.data(), steps.data(), count.data(), nullptr};
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            execve(path.c_str(), argv, envp.data());
            _exit(127);
        }
        std::vector<std::string> settings;
        for (int tries = 0; tries < 500; ++tries) {   // until the program has started for good
            settings.clear();
            const std::string started = ReadAll(fs::path("/proc") / std::to_string(child) / "environ");
            std::istringstream entries(started);
            for (std::string entry; std::getline(entries, entry, '\0');)
                if (entry.rfind("OPENBLAS_NUM_THREADS=", 0) == 0) settings.push_back(entry);
            if (!settings.empty()) break;
            usleep(20000);
        }
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_EQ(settings, std::vector<std::string>{c.expected});
    }
}

// A CellGroup measures the shape of its cells of a sheet in space after every step. A group
// that has none (no cells listed, or only cells of the plane) has no shape to measure: it keeps
// the Kappa and Alpha of its record through the run (they were saved as 0, the measure of an
// empty group being 0 / 0).
TEST(MekonRun, CellGroupWithoutSheetCellsKeepsItsShapeValues)
{
    for (const char* cells : {"", "\t1\t2"}) {
        SCOPED_TRACE(std::string("Cells") + cells);
        Folder folder;
        std::string text = ReadAll(fs::path(KORVO_EXAMPLES) / "wound-healing.txt");
        const std::string elements = "BEGIN_ELEMENTS\n";
        ASSERT_NE(text.find(elements), std::string::npos);
        text.insert(text.find(elements) + elements.size(), std::string("900\tCellGroup Kappa 1.5 Alpha 12.25\tCells") + cells + "\n");
        enginetest::WriteAll(folder / "grouped.txt", text + "OutputEvery\t1\n");
        const Result r = RunTool(folder, Quoted(folder / "grouped.txt") + " --steps 2");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::string last = LastSnapshot(folder, "grouped");
        EXPECT_NE(last.find(std::string("900\tCellGroup Kappa 1.5 Alpha 12.25\tCells") + cells + "\n"), std::string::npos)
            << enginetest::BlockText(last, "BEGIN_ELEMENTS").substr(0, 400);
    }
}

// The names line of an ECCell record is the next word wherever it stands: a blank line (or
// two) between the record and its names no longer fails the load ("Border2" taken for a plane
// value). A control without cell types, which the program writes with an empty names line, still
// reads back without types when the control after it is one no element uses.
TEST(MekonRun, CellControlNamesAfterBlankLinesAndControlsWithoutNames)
{
    const std::string head = "CellControl\tPlaneStress\t0\t0\t0\tVolumeConstraint\t1\n";
    for (const char* gap : {"\n", "\n\n"}) {
        Folder folder;
        std::string text = ReadAll(fs::path(KORVO_EXAMPLES) / "wound-healing.txt");
        ASSERT_NE(text.find(head), std::string::npos);
        text.insert(text.find(head) + head.size(), gap);
        enginetest::WriteAll(folder / "gap.txt", text);
        const Result r = RunTool(folder, Quoted(folder / "gap.txt") + " --steps 1");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        CMekonData model((folder / "gap.txt").string());
        ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
        const auto& control = dynamic_cast<const ECCell&>(*model.m_ElementControls.at("CellControl"));
        EXPECT_EQ(control.m_CellTypeNames,
                  (std::vector<std::string>{"Normal", "Ring1", "Border2", "Border", "Wound", "Medium"}));
        EXPECT_EQ(control.GetEdgeProperty("Ring1", "Wound"), 3.0);
    }

    Folder folder;
    CMekonData model((fs::path(KORVO_EXAMPLES) / "wound-healing.txt").string());
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    // Controls no element uses, one after the other: their names lines are empty.
    ASSERT_TRUE(model.AddElementControl(3, "Spare1"));
    ASSERT_TRUE(model.AddElementControl(3, "Spare2"));
    ASSERT_EQ(model.SaveModel((folder / "spare.txt").string()), 3) << model.LastError();
    CMekonData again((folder / "spare.txt").string());
    ASSERT_EQ(again.LoadModel(false), 3) << again.LastError();
    EXPECT_TRUE(dynamic_cast<const ECCell&>(*again.m_ElementControls.at("Spare1")).m_CellTypeNames.empty());
    EXPECT_TRUE(dynamic_cast<const ECCell&>(*again.m_ElementControls.at("Spare2")).m_CellTypeNames.empty());
    EXPECT_EQ(dynamic_cast<const ECCell&>(*again.m_ElementControls.at("WoundControl")).m_CellTypeNames.size(), 6u);
    const Result r = RunTool(folder, Quoted(folder / "spare.txt") + " --steps 1");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// A control without cell types (its empty names line) stays without them when the control
// written after it has names that read like table entries ("P1 P2", "1 2") and no element uses
// it (a control left by "Delete Selected Elements"): the model runs, and its snapshot, where the
// control without types comes first, loads and runs again with the same tables. Before, the
// spare control's first line was taken for names and the snapshot was refused ("line 281:
// expected an edge property ..., found 'BEGIN_BOUNDARY_CONDITIONS'").
TEST(MekonRun, ControlWithoutCellTypesBeforeASpareControlSavesAndReloads)
{
    const std::string block = "BEGIN_ELEMENT_CONTROLS\n";
    const std::string text = ReadAll(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt");
    const std::size_t from = text.find(block), to = text.find("BEGIN_BOUNDARY_CONDITIONS");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    for (const char* names : {"P1 P2", "1 2", "-x", ".a", "A B"})
        for (const bool used : {false, true}) {
            SCOPED_TRACE(std::string(names) + (used ? ", used" : ", unused"));
            const std::vector<std::string> expected = controlrecord::SplitWords(names);
            const std::size_t n = expected.size();
            std::string table;
            for (std::size_t row = 0; row < n; ++row) {
                table += "\t" + std::string(row, '\t');
                for (std::size_t c = row; c < n; ++c) table += "1\t";
                table += "\n";
            }
            std::string model = text.substr(0, from) + block + "Spare\tPlaneStress\t0\t0\t0\n\t" + names + "\n" + table +
                                "CellControl\tPlaneStress\t0\t0\t0\tVolumeConstraint\t1\n\n" + text.substr(to);
            // Used: the first cell takes the spare control.
            if (used) model.replace(model.find("VICell\tCellControl"), 18, "VICell\tSpare");
            Folder folder;
            enginetest::WriteAll(folder / "m.txt", model);
            const Result run = RunTool(folder, Quoted(folder / "m.txt") + " --steps 1");
            ASSERT_EQ(run.status, 0) << run.out << run.err;
            std::string snapshot;
            for (const auto& entry : fs::directory_iterator(folder.Path()))
                if (entry.path().filename().string().rfind("m.0", 0) == 0 && entry.path().extension() == ".txt")
                    snapshot = std::max(snapshot, entry.path().string());
            ASSERT_FALSE(snapshot.empty());
            const std::string saved = ReadAll(snapshot);
            const std::size_t controls = saved.find(block);
            ASSERT_LT(saved.find("\nCellControl\t", controls), saved.find("\nSpare\t", controls))
                << "the control without types is written first";
            CMekonData again(snapshot);
            ASSERT_EQ(again.LoadModel(false), 3) << again.LastError();
            const auto& cell = dynamic_cast<const ECCell&>(*again.m_ElementControls.at("CellControl"));
            const auto& spare = dynamic_cast<const ECCell&>(*again.m_ElementControls.at("Spare"));
            EXPECT_TRUE(cell.m_CellTypeNames.empty());
            EXPECT_EQ(spare.m_CellTypeNames, expected);
            EXPECT_EQ(spare.m_EdgeProperties, std::vector<double>(n * (n + 1) / 2, 1.0));
            const Result rerun = RunTool(folder, Quoted(snapshot) + " --steps 1");
            EXPECT_EQ(rerun.status, 0) << rerun.out << rerun.err;
        }
}
