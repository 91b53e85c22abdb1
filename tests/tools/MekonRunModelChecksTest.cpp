#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"

// mekon-run on models that must not run as they stand (refused at load, naming the record)
// and on models whose step table must stay under its header.

namespace {

namespace fs = std::filesystem;

using enginetest::ReadAll;
using enginetest::WriteAll;
using Folder = enginetest::TempDir;
using tooltest::Quoted;
using tooltest::RunMekon;

fs::path CorpusModel(const std::string& name) { return fs::path(KORVO_TEST_DATA) / "fuzz" / "model" / name; }

// Copies a corpus model into the folder (mekon-run writes its log and outputs beside it).
fs::path CopyIn(const Folder& folder, const std::string& name)
{
    const fs::path model = folder / name;
    fs::copy_file(CorpusModel(name), model);
    return model;
}

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

int Count(const std::string& text, const std::string& piece)
{
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

}  // namespace

// Each of these loaded and ran before, to a wrong result or a singular step naming nothing.
TEST(MekonRunModelChecks, ModelsThatCannotRunAreRefusedNamingTheRecord)
{
    struct Case {
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"cell-edges-do-not-close.txt", "line 235: Cell2D 15 is not closed: its edges leave a gap of 10 between node 33 "
                                        "and node 47"},
        {"edge-names-a-missing-cell.txt", "line 95: edge 2 names cell 31, which the model does not have"},
        {"edge-from-a-node-to-itself.txt", "line 96: edge 3 runs from node 3 to itself"},
        {"edge-of-length-zero.txt", "line 96: edge 3 has length 0: its nodes 3 and 4 lie at one point"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Folder folder;
        const fs::path model = CopyIn(folder, c.file);
        const tooltest::Result r = RunMekon(folder, Quoted(model));
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Refused before anything ran: no snapshot, no step table.
        const std::string stem = model.stem().string();
        EXPECT_FALSE(fs::exists(folder / (stem + ".xls")));
        EXPECT_FALSE(fs::exists(folder / (stem + ".000000.0000.txt")));
    }
}

// An edge condition listing nodes 1 to 47 of a 3-node model: one warning names the
// condition and how many nodes it lacks, not one line per node.
TEST(MekonRunModelChecks, ConditionNamingMissingNodesWarnsOnceWithTheirCount)
{
    Folder folder;
    const fs::path model = CopyIn(folder, "condition-names-missing-nodes.txt");
    const tooltest::Result r = RunMekon(folder, Quoted(model));
    EXPECT_EQ(Count(r.out, "WARNING: boundary condition Chain: 43 nodes of its chain are not in the model (4, 5, 6, "),
              1)
        << r.out;
    EXPECT_EQ(r.out.find("node 5 of its chain"), std::string::npos) << r.out;
}

// A stored model with nodes marked Desc 888555 loads and runs as it did (no message); the
// snapshots keep the marked node that edges name.
TEST(MekonRunModelChecks, StoredModelWithNodesMarkedNotWrittenRuns)
{
    Folder folder;
    const fs::path model = folder / "marked.txt";
    std::string text = ReadAll(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt");
    const std::string node1 = "\n1\t8.66025403784439\t5\t8.66025403784439\t5\n";
    ASSERT_NE(text.find(node1), std::string::npos);
    text.replace(text.find(node1), node1.size(), "\n1\t8.66025403784439\t5\t8.66025403784439\t5\tDesc\t888555\n");
    WriteAll(model, text);
    const tooltest::Result r = RunMekon(folder, Quoted(model) + " --steps 2");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ((r.out + r.err).find("888555"), std::string::npos) << r.out << r.err;
    const std::string snapshot = ReadAll(folder / "marked.000002.0000.txt");
    EXPECT_NE(snapshot.find("\n1\t"), std::string::npos) << "node 1 ends edges, so it is written";
}

// Items without a value at a step (a force before the first solve, ForceZ of a 2D model, a
// condition that does not exist, the pressure classes of 3D cells) keep their columns with
// "undefined"; a misspelled item is named in one warning with its line.
TEST(MekonRunModelChecks, EveryStepTableRowHasOneFieldPerHeaderLabel)
{
    Folder folder;
    const fs::path model = folder / "items.txt";
    std::string text = ReadAll(CorpusModel("one-cell.txt"));
    text.replace(text.find("NumberSteps\t2"), 13,
                 "NumberSteps\t3\nOutputVariables\tNumCell ForceX Fix1 ForceX Nowhere ForceZ Fix1 AvgPressureByType "
                 "CONT\n\tPressure_All NumCells Pressure 1 Pressure 7 NodePos 3 NodePos 9 NumEdgesHistogram AvgPressure");
    WriteAll(model, text);
    const tooltest::Result r = RunMekon(folder, Quoted(model));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Count(r.out, "\"NumCell\" is not an output variable"), 1) << r.out;
    EXPECT_NE(r.out.find("items.txt: line 38: \"NumCell\" is not an output variable; it is left out of the step table"),
              std::string::npos)
        << r.out;

    const std::string table = ReadAll(folder / "items.xls");
    const std::vector<std::string> lines = Lines(table);
    ASSERT_GE(lines.size(), 4u) << table;
    const std::vector<std::string> header = Fields(lines[0]);
    for (const char* label : {"ConstraintForceX_Fix1", "ConstraintForceX_Nowhere", "ConstraintForceZ_Fix1",
                              "AvgPressureMedium", "Pressure_1", "Number_Cells", "NodeX_9", "15+CellEdges"})
        EXPECT_NE(std::find(header.begin(), header.end(), label), header.end()) << label << "\n" << lines[0];
    EXPECT_EQ(table.find("nan"), std::string::npos) << table;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> row = Fields(lines[i]);
        ASSERT_EQ(row.size(), header.size()) << lines[i];
        auto at = [&](const std::string& label) {
            return row[static_cast<std::size_t>(std::find(header.begin(), header.end(), label) - header.begin())];
        };
        EXPECT_EQ(at("ConstraintForceX_Nowhere"), "undefined") << lines[i];
        EXPECT_EQ(at("ConstraintForceZ_Fix1"), "undefined") << lines[i];
        EXPECT_EQ(at("AvgPressureInterior"), "undefined") << lines[i];
        EXPECT_EQ(at("Number_Cells"), "1") << lines[i];
        EXPECT_EQ(at("NodeX_9"), "undefined") << lines[i];
        // Before the first solve there is no constraint force; after it there is one.
        if (i == 1) EXPECT_EQ(at("ConstraintForceX_Fix1"), "undefined") << lines[i];
        else EXPECT_NE(at("ConstraintForceX_Fix1"), "undefined") << lines[i];
    }
}

// The inference reported a pressure for a cell that an edge names and the model lacks: the
// model is refused at load, and no result is written.
TEST(MekonRunModelChecks, InferenceRefusesAnEdgeNamingAMissingCell)
{
    Folder folder;
    const fs::path model = CopyIn(folder, "edge-names-a-missing-cell.txt");
    const tooltest::Result r = tooltest::RunProgram(folder, MEKON_INFER_PATH, Quoted(model));
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("line 95: edge 2 names cell 31, which the model does not have"), std::string::npos) << r.err;
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == model.filename().string() || name == "edge-names-a-missing-cellLog.txt" ||
                    name == "stdout.txt" || name == "stderr.txt")
            << name << " was written";
    }
}

// Every output item asked of the wound example, some naming conditions and cells it lacks:
// the header and every row have one field per label, and no field is "nan".
TEST(MekonRunModelChecks, EveryOutputItemAskedKeepsEveryRowUnderItsHeader)
{
    Folder folder;
    const fs::path model = folder / "w.txt";
    std::string text = ReadAll(fs::path(KORVO_EXAMPLES) / "wound-healing.txt");
    const std::string controls = "\nBEGIN_CONTROLS\n";
    ASSERT_NE(text.find(controls), std::string::npos);
    text.insert(text.find(controls) + controls.size(),
                "OutputVariables ForceX Fix ForceY Fix ForceZ Fix Pressure 3 Pressure_All Proportional P EdgeForce E "
                "EdgeForceX E EdgeForceY E AvgPressure AvgPressureByType NumNeighbourChange NumPseudopods CONT\n"
                " CellShape CellInfo 3 MultiCellInfo 25 PatchShape 3 AvgPatchShape EdgeLength E EdgeAngle E Stretch E "
                "StressX S StressY S PatchY PatchX AvgStiffness ElemSpecial1 ElemSpecial2 NumCells R MFLength "
                "MitosisLength MFStress DetailedMFStress PeriodicBoxSize InterfaceStats InterfaceStats2D AngleStats2D "
                "ShapeStats PShapeStats EShapeStats NumEdgesHistogram VolumeStats AccEulerStats AvgEulerStats "
                "RedDCLStats CellHeight 3 AvgCellHeight NodePos 3 CellPos 3 MeshCentroid TensionTable Area 3 "
                "NodeNodeDistance 1 VFMSummary 25 GeometricParameters CWCurv 26 WoundInfo Energy "
                "ProtrusionShapeMeasures\n");
    WriteAll(model, text);
    const tooltest::Result r = RunMekon(folder, Quoted(model) + " --steps 3");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::string> lines = Lines(ReadAll(folder / "w.xls"));
    ASSERT_GE(lines.size(), 4u);
    const std::size_t labels = Fields(lines[0]).size();
    EXPECT_GT(labels, 300u);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> row = Fields(lines[i]);
        EXPECT_EQ(row.size(), labels) << "row " << i;
        EXPECT_EQ(std::count_if(row.begin(), row.end(), [](const std::string& f) { return f.find("nan") != std::string::npos; }),
                  0)
            << lines[i];
    }
}

// A cell whose type its control does not list stops the sums of "InterfaceStats2D" at its
// first edge (the row holds only what came before): the run says so once, naming the edge and
// the pair, and the row keeps its place under the header. Without it nothing is said.
TEST(MekonRunModelChecks, InterfaceSumsStoppedByAnUnlistedCellTypeAreSaidOnce)
{
    for (const bool unlisted : {false, true}) {
        SCOPED_TRACE(unlisted ? "cell 5 of an unlisted type" : "every type listed");
        Folder folder;
        const fs::path model = folder / "p.txt";
        std::string text = ReadAll(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt");
        const std::string cell = "\n5\tCell2D\tVICell\tCellControl\t(120,200,120)\tNormal\t";
        ASSERT_NE(text.find(cell), std::string::npos);
        if (unlisted) text.replace(text.find(cell), cell.size(), "\n5\tCell2D\tVICell\tCellControl\t(120,200,120)\tOdd\t");
        const std::string controls = "\nBEGIN_CONTROLS\n";
        ASSERT_NE(text.find(controls), std::string::npos);
        text.insert(text.find(controls) + controls.size(), "OutputVariables InterfaceStats2D\n");
        WriteAll(model, text);
        const tooltest::Result r = RunMekon(folder, Quoted(model) + " --steps 3");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(Count(r.out, "WARNING InterfaceStats2D: edge "), unlisted ? 1 : 0) << r.out;
        if (unlisted) EXPECT_NE(r.out.find("Normal-Odd, a pair no ECCell control of its cells lists"), std::string::npos) << r.out;
        const std::vector<std::string> lines = Lines(ReadAll(folder / "p.xls"));
        ASSERT_GE(lines.size(), 4u);
        for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(Fields(lines[i]).size(), Fields(lines[0]).size());
    }
}

// The row of three cube cells with one piece of its text replaced.
fs::path CubeRowWith(const Folder& folder, const std::string& from, const std::string& to)
{
    std::string text = ReadAll(fs::path(KORVO_TEST_DATA) / "engine/foam/cube-row.txt");
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    const fs::path model = folder / "cube-row.txt";
    WriteAll(model, text);
    return model;
}

// A Cell3D naming a face or a centroid node that the model lacks ran before on a wrong volume,
// or stopped at a singular step naming only the node: it is refused at load, naming the cell.
TEST(MekonRunModelChecks, Cell3DNamingMissingFaceOrCentroidIsRefused)
{
    struct Case {
        const char *from, *to, *message;
    };
    const Case cases[] = {
        {"\tFaces\t1\t2\t3\t4\t5\t6\n", "\tFaces\t1\t2\t3\t4\t5\t6\t99\n",
         "line 110: Cell3D 1 names face 99, which the model does not have"},
        {"CentroidnodeID\t29", "CentroidnodeID\t99",
         "line 112: Cell3D 2 names node 99 as its centroid node (CentroidnodeID), which the model does not have"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        Folder folder;
        const fs::path model = CubeRowWith(folder, c.from, c.to);
        const tooltest::Result r = RunMekon(folder, Quoted(model));
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(folder / "cube-row.xls"));
    }
}

// A Tetra naming a node the model lacks ran with that corner at the origin, said only in the
// step's log: it is refused at load, naming the element and its line, as a Penta or Brick is.
TEST(MekonRunModelChecks, TetraNamingAMissingNodeIsRefused)
{
    Folder folder;
    std::string text = ReadAll(fs::path(KORVO_TEST_DATA) / "engine/solids/tetra-pair.txt");
    const std::string from = "1\tTetra\tVI1\tET\t1\t2\t3\t4\t0\n";
    ASSERT_NE(text.find(from), std::string::npos);
    text.replace(text.find(from), from.size(), "1\tTetra\tVI1\tET\t1\t2\t3\t9\t0\n");
    const fs::path model = folder / "tetra-pair.txt";
    WriteAll(model, text);
    const tooltest::Result r = RunMekon(folder, Quoted(model));
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("line 18: Tetra 1 names node 9, which the model does not have"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(folder / "tetra-pair.xls"));
}

// A wedge or brick whose reference volume is below 0 was pulled by its volume condition towards
// a volume no element has (the wedge column's first wedge rose to twice its height) without a
// word: the run goes on as stored, but the load names the element once, by its line.
TEST(MekonRunModelChecks, SolidWithAReferenceVolumeBelowZeroIsWarnedAboutAtLoad)
{
    struct Case {
        const char *file, *control, *warning;
    };
    const Case cases[] = {
        {"wedge-column.txt", "EP\t3\n", ": line 23: Penta 1: its InitialVolume -1 is below 0"},
        {"brick-column.txt", "EB\t2\t0\n", ": line 24: Brick 1: its InitialVolume -1 is below 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Folder folder;
        std::string text = ReadAll(fs::path(KORVO_TEST_DATA) / "engine/solids" / c.file);
        const std::string volume = "\t\tInitialVolume\t0\n";
        ASSERT_NE(text.find(volume), std::string::npos);
        text.replace(text.find(volume), volume.size(), "\t\tInitialVolume\t-1\n");
        ASSERT_NE(text.find(c.control), std::string::npos);
        std::string held = c.control;
        held.insert(held.size() - 1, "\tVolumeConstraint\t1");
        text.replace(text.find(c.control), std::string(c.control).size(), held);
        const fs::path model = folder / c.file;
        WriteAll(model, text);
        const tooltest::Result r = RunMekon(folder, Quoted(model) + " --steps 1");
        EXPECT_NE(r.status, 2) << r.out << r.err;   // loaded as stored
        EXPECT_EQ(Count(r.out, "WARNING: " + model.string() + c.warning +
                                   ": its volume condition pulls it towards a volume no element has\n"),
                  1)
            << r.out;
    }
}

// A Tetra whose InitialVolume is below 0 was said to be pulled towards a volume no element has,
// while its condition, which takes the volume without its sign, held it at the size of the
// number: the tetrahedron of the brick column grows from 1/6 towards 0.3. The warning now says
// what the run does.
TEST(MekonRunModelChecks, TetraWithAReferenceVolumeBelowZeroIsSaidToBeHeldAtItsSize)
{
    Folder folder;
    std::string text = ReadAll(fs::path(KORVO_TEST_DATA) / "engine/solids/brick-column.txt");
    const std::string tetra = "3\tTetra\tVI1\tET\t2\t1\t4\t5\t0\tInitialVolume\t-0.3\n";
    const std::size_t at = text.find("\nBEGIN_MATERIALS\n");
    ASSERT_NE(at, std::string::npos);
    text.insert(at, tetra);
    const int line = static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n')) + 1;
    const std::size_t conditions = text.find("\nBEGIN_BOUNDARY_CONDITIONS\n");
    ASSERT_NE(conditions, std::string::npos);
    text.insert(conditions, "ET\tVolumeConstraint\t5\n");
    const fs::path model = folder / "column.txt";
    WriteAll(model, text);
    const tooltest::Result r = RunMekon(folder, Quoted(model) + " --steps 4");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Count(r.out, "WARNING: " + model.string() + ": line " + std::to_string(line) +
                               ": Tetra 3: its InitialVolume -0.3 is below 0: its volume condition, which takes a "
                               "Tetra's volume without its sign, holds it at the volume 0.3\n"),
              1)
        << r.out;
    EXPECT_EQ(Count(r.out, "towards a volume no element has"), 0) << r.out;

    // The tetrahedron's volume at the run's end, from its four corners in the last snapshot:
    // grown from 1/6 towards 0.3.
    std::string last;
    for (const auto& entry : fs::directory_iterator(folder.Path()))
        if (const std::string name = entry.path().filename().string(); name.rfind("column.0", 0) == 0)
            last = std::max(last, name);
    ASSERT_FALSE(last.empty());
    const std::string snapshot = ReadAll(folder / last);
    const auto corner = [&](int id) {
        const std::size_t from = snapshot.find("\n" + std::to_string(id) + "\t", snapshot.find("BEGIN_NODES"));
        std::istringstream in(snapshot.substr(from + 1));
        int n = 0;
        double x = 0, y = 0, z = 0;
        in >> n >> x >> y >> z;
        return std::vector<double>{x, y, z};
    };
    const std::vector<double> a = corner(2), b = corner(1), c = corner(4), d = corner(5);
    double u[3], v[3], w[3];
    for (int k = 0; k < 3; ++k) u[k] = b[k] - a[k], v[k] = c[k] - a[k], w[k] = d[k] - a[k];
    const double volume =
        std::fabs(u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0])) /
        6.0;
    EXPECT_GT(volume, 0.2) << last;
    EXPECT_LT(volume, 0.3) << last;
}

// The cells of partial faces take the ids of the faces' Edges lists as their nodes; one that
// names no node left their stiffness reaching nothing there without a word. The run goes on as
// stored, and the load says so once.
TEST(MekonRunModelChecks, PartialFaceListingNoNodeIsWarnedAboutAtLoad)
{
    Folder folder;
    std::string text = ReadAll(fs::path(KORVO_TEST_DATA) / "engine/groups/cellpe3d.txt");
    const std::string edges = "\tEdges\t3\t4\n";
    ASSERT_NE(text.find(edges), std::string::npos);
    text.replace(text.find(edges), edges.size(), "\tEdges\t3\t4\t99\n");
    const fs::path model = folder / "cellpe3d.txt";
    WriteAll(model, text);
    const tooltest::Result r = RunMekon(folder, Quoted(model) + " --steps 1");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Count(r.out, "WARNING: " + model.string() +
                               ": the CellPE3D cells take the ids of the faces' Edges lists as their nodes: face 2 "
                               "lists 99, which is no node of the model (entries naming no node: 1)"),
              1)
        << r.out;
}

// A face with no edges, or a reference volume below 0, is read as stored and the run goes on (an
// element's message never stops it), but the load names the cell once, by its line.
TEST(MekonRunModelChecks, Cell3DThatRunsOpenOrTowardsANegativeVolumeIsWarnedAboutAtLoad)
{
    struct Case {
        const char *from, *to, *warning;
    };
    const Case cases[] = {
        {"CentrenodeID\t17\n\tEdges\t1\t2\t3\t4\n", "CentrenodeID\t17\n\tEdges\n",
         ": line 110: Cell3D 1: its face 1 has no edges, so the cell is open there and its volume and forces leave "
         "that face out\n"},
        {"CentroidnodeID\t29\tInitialVolume\t0", "CentroidnodeID\t29\tInitialVolume\t-5",
         ": line 112: Cell3D 2: its InitialVolume -5 is below 0: its volume condition pulls it towards a volume no "
         "cell has, and its volume error is never reported\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        Folder folder;
        const fs::path model = CubeRowWith(folder, c.from, c.to);
        const tooltest::Result r = RunMekon(folder, Quoted(model) + " --steps 2");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(Count(r.out, "WARNING: " + model.string() + c.warning), 1) << r.out;
    }
}

// A number word read in part ran on with the rest taken as the next word: "NumberSteps 1e308"
// ran one step and "2.7" two. A word that is no whole number where an integer stands, or that
// carries more after its number, is refused naming the file, the line, the key and the word;
// punctuation after a number (the colour "(120,200,120)") still reads.
TEST(MekonRunModelChecks, NumberWordsReadOnlyInPartAreRefusedNamingKeyAndWord)
{
    struct Case {
        const char* lines;   // in place of "NumberSteps\t2"
        const char* message;   // "" for a model that runs
    };
    const Case cases[] = {
        {"NumberSteps\t1e308", "line 37: expected the NumberSteps value (an integer), found '1e308'"},
        {"NumberSteps\t1e3", "line 37: expected the NumberSteps value (an integer), found '1e3'"},
        {"NumberSteps\t2abc", "line 37: expected the NumberSteps value (an integer), found '2abc'"},
        {"NumberSteps\t2.7", "line 37: expected the NumberSteps value (an integer), found '2.7'"},
        {"NumberSteps\t2\nOutputEvery\t1.5", "line 38: expected the OutputEvery value (an integer), found '1.5'"},
        {"NumberSteps\t2\nRandomSeed\t7x", "line 38: expected the RandomSeed value (an integer), found '7x'"},
        {"NumberSteps\t2\nStepSize\t0.5.1", "line 38: expected the StepSize value (a number), found '0.5.1'"},
        // A value of a line read as a whole: the integer slot of a mitosis rule.
        {"NumberSteps\t2\nMitosis\t0\t0\t2.5\t0\t0\t0\t0",
         "line 38: expected a mitosis value (an integer), found '2.5'"},
        {"NumberSteps\t3", ""},
        {"NumberSteps\t+3", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        Folder folder;
        const fs::path model = folder / "words.txt";
        std::string text = ReadAll(CorpusModel("one-cell.txt"));
        ASSERT_NE(text.find("NumberSteps\t2"), std::string::npos);
        text.replace(text.find("NumberSteps\t2"), 13, c.lines);
        WriteAll(model, text);
        const tooltest::Result r = RunMekon(folder, Quoted(model));
        if (*c.message) {
            EXPECT_EQ(r.status, 2) << r.out << r.err;
            EXPECT_NE(r.err.find("words.txt: " + std::string(c.message)), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(folder / "words.000000.0000.txt"));
        } else {
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_TRUE(fs::exists(folder / "words.000003.0000.txt"));
            EXPECT_FALSE(fs::exists(folder / "words.000004.0000.txt"));
        }
    }
}

namespace {

// The text from the line "keyword" up to the next line that starts a block.
std::string CutBlock(std::string& text, const std::string& keyword)
{
    const std::size_t at = text.find("\n" + keyword + "\n");
    EXPECT_NE(at, std::string::npos) << keyword;
    if (at == std::string::npos) return {};
    std::size_t end = text.find("\nBEGIN_", at + 1);
    if (end == std::string::npos) end = text.size();
    const std::string block = text.substr(at + 1, end - at);
    text.erase(at + 1, end - at);
    return block;
}

// The nodes of the run's last snapshot in `folder` (the snapshots of a run are named by time).
std::string LastSnapshotNodes(const Folder& folder, const std::string& stem)
{
    std::vector<fs::path> snapshots;
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(stem + ".", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".txt" &&
            name != stem + ".txt")
            snapshots.push_back(entry.path());
    }
    if (snapshots.empty()) return {};
    std::sort(snapshots.begin(), snapshots.end());
    std::string text = ReadAll(snapshots.back());
    return CutBlock(text, "BEGIN_NODES");
}

}  // namespace

// A file may hold its blocks in any order. Materials and element controls take their kind from
// the elements that use them: put before the elements, a Cell3D's control "Foam" was made a 2D
// cell's control and read without a word (the foam ran to other places), a viscous material
// "VIGEL1" was made an elastic one, and a wedge's control was refused at load. They now run as
// in the order the program writes.
TEST(MekonRunModelChecks, MaterialsAndControlsBeforeTheElementsRunAsInTheWritersOrder)
{
    struct Case {
        const char *file, *material;
    };
    for (const Case& c : {Case{"foam/cube-row.txt", "VI1"}, Case{"foam/cube-row.txt", "VIGEL1"},
                          Case{"solids/wedge-column.txt", "VI1"}}) {
        SCOPED_TRACE(std::string(c.file) + " " + c.material);
        std::string text = ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / c.file);
        for (const char* where : {"\tVI1\t", "\nVI1\t"})
            for (std::size_t at = text.find(where); at != std::string::npos; at = text.find(where, at + 1))
                text.replace(at + 1, 3, c.material);
        ASSERT_NE(text.find(std::string("\n") + c.material + "\t"), std::string::npos);
        std::string moved = text;
        const std::string blocks = CutBlock(moved, "BEGIN_MATERIALS") + CutBlock(moved, "BEGIN_ELEMENT_CONTROLS");
        const std::size_t start = moved.find("BEGIN_BLOCK\n");
        ASSERT_NE(start, std::string::npos);
        moved.insert(start + 12, blocks);
        ASSERT_LT(moved.find("BEGIN_ELEMENT_CONTROLS"), moved.find("BEGIN_ELEMENTS"));

        Folder inOrder, firstFolder;
        const fs::path a = inOrder / "m.txt", b = firstFolder / "m.txt";
        WriteAll(a, text);
        WriteAll(b, moved);
        const tooltest::Result ra = RunMekon(inOrder, Quoted(a) + " --steps 3");
        const tooltest::Result rb = RunMekon(firstFolder, Quoted(b) + " --steps 3");
        ASSERT_EQ(ra.status, 0) << ra.out << ra.err;
        ASSERT_EQ(rb.status, 0) << rb.out << rb.err;
        EXPECT_EQ(Count(rb.out + rb.err, "has not been Referenced"), 0) << rb.out;
        const std::string nodes = LastSnapshotNodes(inOrder, "m");
        ASSERT_FALSE(nodes.empty());
        EXPECT_EQ(LastSnapshotNodes(firstFolder, "m"), nodes);
    }
}

// A material no element uses is kept by the writer, so the reader must take it back: a
// non-linear elastic "NL9" left after its last truss was deleted was read as a viscous material
// and the whole model refused at load.
TEST(MekonRunModelChecks, AMaterialNoElementUsesIsReadAsTheKindItsNameSays)
{
    std::string text = ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / "foam" / "cube-row.txt");
    const std::string after = "BEGIN_MATERIALS\n";
    const std::size_t at = text.find(after);
    ASSERT_NE(at, std::string::npos);
    text.insert(at + after.size(),
                "NL9\t0.3\tStressStrain\t0\t0.1\t0\t1\t2\n\tStressStrain\t0.1\t1\t0.5\t3\t0\n"
                "NL8\t0.3\tType2Power\t3\t2\t1\n");
    Folder folder;
    const fs::path model = folder / "m.txt";
    WriteAll(model, text);
    const tooltest::Result run = RunMekon(folder, Quoted(model) + " --steps 2");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(Count(run.out + run.err, "has not been Referenced"), 2) << run.out;

    // The run's snapshot keeps both records, and reads back in its turn.
    std::vector<fs::path> snapshots;
    for (const auto& entry : fs::directory_iterator(folder.Path()))
        if (entry.path().filename() != "m.txt" && entry.path().filename().string().rfind("m.", 0) == 0 &&
            entry.path().extension() == ".txt")
            snapshots.push_back(entry.path());
    ASSERT_FALSE(snapshots.empty());
    std::sort(snapshots.begin(), snapshots.end());
    const std::string saved = ReadAll(snapshots.back());
    EXPECT_NE(saved.find("\nNL9\t"), std::string::npos);
    EXPECT_NE(saved.find("\nNL8\t"), std::string::npos);
    Folder again;
    const fs::path reread = again / "r.txt";
    WriteAll(reread, saved);
    const tooltest::Result rerun = RunMekon(again, Quoted(reread) + " --steps 1");
    EXPECT_EQ(rerun.status, 0) << rerun.out << rerun.err;
}
