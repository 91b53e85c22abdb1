// Sweeps of the built mekon-run program by kind: every element type in every order of its
// nodes moves alike; a run going on from any step's snapshot ends where the whole run ends; a
// run that goes wrong ends non-zero naming why.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/elements/Truss.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"

namespace {

namespace fs = std::filesystem;
using enginetest::ReadAll;
using enginetest::WriteAll;
using Folder = enginetest::TempDir;
using tooltest::Quoted;
using tooltest::Result;
using tooltest::RunMekon;

// mekon-run on `model` with `more` arguments, started in the model's folder.
Result RunModel(const Folder& log, const fs::path& model, const std::string& more = "")
{
    return RunMekon(log, Quoted(model.filename().string()) + more, "cd " + Quoted(model.parent_path()) + " &&");
}

// The snapshot a run of `model` wrote at `time` (StepSize x steps).
fs::path SnapshotAt(const fs::path& model, double time)
{
    char name[64];
    std::snprintf(name, sizeof name, ".%011.4f.txt", time);
    return model.parent_path() / (model.stem().string() + name);
}

struct Positions {
    std::vector<int> ids;
    std::vector<std::array<double, 3>> at;
};

Positions Load(const fs::path& file)
{
    Positions p;
    CMekonData model(file.string());
    EXPECT_EQ(model.LoadModel(false), 3) << file << ": " << model.LastError();
    for (const auto& [id, node] : model.m_Nodes) {
        p.ids.push_back(id);
        p.at.push_back({node->m_Current[0], node->m_Current[1], node->m_Current[2]});
    }
    return p;
}

// A lone tetrahedron with its three base corners held and its fourth node free along z only,
// under its volume condition, nodes listed in `order` (the corners (0,0,0), (1,0,0), (0,1,0) and
// the apex (0,0,1.5) are nodes 1 to 4).
std::string TetraModel(const std::array<int, 4>& order, int steps)
{
    std::string elements = "1\tTetra\tVI1\tET";
    for (int id : order) elements += "\t" + std::to_string(id);
    elements += "\t0\n";
    return "A tetrahedron under its volume condition.\nBEGIN_FILE\n\tVersion\t2\n\tDimension\tXYZ\n\nBEGIN_BLOCK\n\n"
           "BEGIN_NODES\n1\t0\t0\t0\t0\t0\t0\n2\t1\t0\t0\t1\t0\t0\n3\t0\t1\t0\t0\t1\t0\n4\t0\t0\t1.5\t0\t0\t1.5\n\n"
           "BEGIN_ELEMENTS\n" +
           elements +
           "\nBEGIN_MATERIALS\nVI1\t1\t0\n\nBEGIN_ELEMENT_CONTROLS\nET\tVolumeConstraint\t1\n\n"
           "BEGIN_BOUNDARY_CONDITIONS\nHold1\tNode\t1\tDX\t0\tDY\t0\tDZ\t0\nHold2\tNode\t2\tDX\t0\tDY\t0\tDZ\t0\n"
           "Hold3\tNode\t3\tDX\t0\tDY\t0\tDZ\t0\nSide4\tNode\t4\tDX\t0\tDY\t0\tFZ\t0.01\n\n"
           "BEGIN_CONTROLS\nStepSize\t1\nNumberSteps\t" +
           std::to_string(steps) + "\nOutputEvery\t1\nOutputOFF\n";
}

// Two elastic triangles on a unit square held along its bottom, under gravity; the first
// triangle's nodes listed in `order` (of 1, 2, 3), the second's (1, 3, 4) as they stand.
std::string TriModel(const std::array<int, 3>& order, int steps)
{
    std::string first = "1\tTri\tEL1\tET\t(0,255,0)";
    for (int id : order) first += "\t" + std::to_string(id);
    first += "\t1\t0\n";
    return "Two elastic triangles under gravity.\nBEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\n"
           "BEGIN_NODES\n1\t0\t0\t0\t0\n2\t2\t0\t2\t0\n3\t2\t2\t2\t2\n4\t0\t2\t0\t2\n\nBEGIN_ELEMENTS\n" +
           first +
           "2\tTri\tEL1\tET\t(0,255,0)\t1\t3\t4\t1\t0\n\nBEGIN_MATERIALS\nEL1\t100\t0.3\n\n"
           "BEGIN_ELEMENT_CONTROLS\nET\tPlaneStress\t0\n\nBEGIN_BOUNDARY_CONDITIONS\n"
           "Hold1\tNode\t1\tDX\t0\tDY\t0\nHold2\tNode\t2\tDX\t0\tDY\t0\nGrav\tBodyForce\t0\t-9.81\tAll\n\n"
           "BEGIN_CONTROLS\nStepSize\t0.1\nNumberSteps\t" +
           std::to_string(steps) + "\nOutputEvery\t1\n";
}

}  // namespace

// A right-handed tetrahedron (nodes 1 2 3 4 have a negative signed volume) under its volume
// condition turned inside out at every step (apex z 1.5, -1.5, 1.5 ...), and its snapshots kept
// no reference volume; every one of the 24 orders now keeps its apex where the volume holds it
// against the small push, each snapshot keeps "InitialVolume 0.25", and the OFF surface file
// holds its four faces.
TEST(MekonRunSweeps, ATetraInEveryNodeOrderKeepsItsVolume)
{
    std::array<int, 4> order = {1, 2, 3, 4};
    int orders = 0;
    do {
        ++orders;
        const std::string name = std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]) +
                                 std::to_string(order[3]);
        SCOPED_TRACE("node order " + name);
        const Folder folder;
        const fs::path model = folder / "tet.txt";
        WriteAll(model, TetraModel(order, 4));
        const Result run = RunModel(folder, model);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        for (int step = 1; step <= 4; ++step) {
            const fs::path snapshot = SnapshotAt(model, step);
            ASSERT_TRUE(fs::exists(snapshot)) << snapshot;
            const Positions p = Load(snapshot);
            ASSERT_EQ(p.ids.size(), 4u);
            EXPECT_NEAR(p.at[3][2], 1.5, 1e-6) << "step " << step;
            EXPECT_NE(ReadAll(snapshot).find("InitialVolume\t0.25"), std::string::npos) << ReadAll(snapshot);
        }
        const std::string off = ReadAll(folder / "tet.004.000000.off");
        EXPECT_EQ(off.rfind("OFF\n4\t4\t1\n", 0), 0u) << off;
        EXPECT_EQ(tooltest::CountOf(off, "\n3\t"), 4u) << off;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(orders, 24);
}

// A Tri listed in any of its six orders (three turning each way) moves as the others.
TEST(MekonRunSweeps, ATriInEveryNodeOrderMovesAlike)
{
    std::array<int, 3> order = {1, 2, 3};
    Positions first;
    bool have = false;
    do {
        SCOPED_TRACE("node order " + std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]));
        const Folder folder;
        const fs::path model = folder / "tri.txt";
        WriteAll(model, TriModel(order, 3));
        const Result run = RunModel(folder, model);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const Positions p = Load(SnapshotAt(model, 0.3));
        if (!have) {
            first = p;
            have = true;
            EXPECT_LT(p.at[2][1], 2.0 - 1e-3);   // it sags
            continue;
        }
        ASSERT_EQ(p.ids, first.ids);
        for (std::size_t k = 0; k < p.ids.size(); ++k)
            for (int c = 0; c < 2; ++c) EXPECT_NEAR(p.at[k][c], first.at[k][c], 1e-9) << "node " << p.ids[k];
    } while (std::next_permutation(order.begin(), order.end()));
}

// A run going on from the snapshot of any step ends where the whole run ends: to 1e-9 for the
// elastic triangles (their first forces took the snapshot's area where the saving run had the
// area at the start of its step: node 3 y 1.79028 against 1.76853) and the tetrahedron, bit for
// bit for a periodic tissue whose edges exchange (the snapshot kept 15 digits, and the run on
// decided a length threshold the other way). A three-dimensional Voronoi tissue ends to 1e-9
// too: its snapshots kept no edge vectors, from which an edge is judged inverted or shrinking,
// so the run on started their history afresh, missed the exchange of an edge inverted in its
// first step and ended with other nodes, hundreds of units apart.
TEST(MekonRunSweeps, ARunGoingOnFromAnySnapshotEndsAsTheWholeRun)
{
    enum class Made { Text, Periodic, Foam };
    struct Case {
        const char* name;
        std::string text;      // the model written as it stands (Made::Text)
        int steps;
        double stepSize;
        std::vector<int> from;  // the steps whose snapshots are run on
        double tolerance;       // 0: equal bit for bit
        Made made = Made::Text;
    };
    const Case cases[] = {
        {"two elastic triangles under gravity", TriModel({1, 2, 3}, 4), 4, 0.1, {1, 2, 3}, 1e-9},
        {"a tetrahedron under its volume condition", TetraModel({1, 2, 3, 4}, 4), 4, 1.0, {1, 3}, 1e-9},
        {"a periodic tissue that exchanges edges", "", 16, 0.1, {3, 9}, 0.0, Made::Periodic},
        {"a 20-cell 3-D Voronoi tissue whose edges invert and exchange", "", 6, 0.1, {1, 2, 4}, 1e-9, Made::Foam},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder;
        const fs::path whole = folder / "whole" / "m.txt";
        fs::create_directories(whole.parent_path());
        if (c.made != Made::Text) {
            tooltest::Result made;
            if (c.made == Made::Periodic) {
                made = tooltest::RunProgram(folder, KORVO_VORONOI_PATH,
                                            Quoted(whole) + " --periodic --cells 60 --size 550 550 --seed 6",
                                            "timeout 60");
            } else {
                // 20 forming points, a 2 x 2 x 5 grid pushed off its lattice.
                std::string points;
                int k = 0;
                for (int i = 0; i < 2; ++i)
                    for (int j = 0; j < 2; ++j)
                        for (int l = 0; l < 5; ++l, ++k)
                            points += std::to_string(i * 100 + (k * 7 % 11)) + ' ' + std::to_string(j * 100 - (k * 5 % 9)) +
                                      ' ' + std::to_string(l * 100 + (k * 3 % 13)) + " ID " + std::to_string(k + 1) + '\n';
                WriteAll(folder / "points.txt", points);
                made = tooltest::RunProgram(folder, KORVO_VORONOI3D_PATH, Quoted(folder / "points.txt") + " " + Quoted(whole),
                                            "timeout 60");
            }
            ASSERT_EQ(made.status, 0) << made.err;
            std::string text = ReadAll(whole);
            for (const char* key : {"OutputEvery\t", "NumberSteps\t"}) {
                const std::size_t at = text.find(key);
                ASSERT_NE(at, std::string::npos) << key;
                const std::size_t end = text.find('\n', at);
                text.replace(at, end - at, std::string(key) + (key[0] == 'O' ? "1" : std::to_string(c.steps)));
            }
            WriteAll(whole, text);
        } else {
            WriteAll(whole, c.text);
        }
        const Result run = RunModel(folder, whole);
        ASSERT_TRUE(run.status == 0 || run.status == 6) << run.out << run.err;
        const Positions end = Load(SnapshotAt(whole, c.steps * c.stepSize));
        for (int k : c.from) {
            SCOPED_TRACE("from step " + std::to_string(k));
            const fs::path again = folder / ("from" + std::to_string(k)) / "m.txt";
            fs::create_directories(again.parent_path());
            fs::copy_file(SnapshotAt(whole, k * c.stepSize), again);
            const Result more = RunModel(folder, again, " --steps " + std::to_string(c.steps - k));
            ASSERT_EQ(more.status, run.status) << more.out << more.err;
            const Positions p = Load(SnapshotAt(again, c.steps * c.stepSize));
            ASSERT_EQ(p.ids, end.ids);
            int differ = 0;
            for (std::size_t n = 0; n < p.ids.size(); ++n)
                for (int a = 0; a < 3; ++a) {
                    const bool same = c.tolerance == 0.0 ? p.at[n][a] == end.at[n][a]
                                                         : std::fabs(p.at[n][a] - end.at[n][a]) <= c.tolerance;
                    if (!same && differ++ < 5)
                        ADD_FAILURE() << "node " << p.ids[n] << " axis " << a << ": " << p.at[n][a] << " against "
                                      << end.at[n][a];
                }
            EXPECT_EQ(differ, 0);
        }
    }
}

// Settings and element state a snapshot must keep: the protrusion rule paused (rate 0) with
// its force distributed kept no line, so the "Distribution" switch was lost at every snapshot;
// a Truss whose fields are separated by blanks took everything after "Description" as its
// description and read Age 0.
TEST(MekonRunSweeps, SnapshotsKeepPausedProtrusionSwitchesAndBlankSeparatedTrussFields)
{
    const Folder folder;
    const fs::path model = folder / "truss.txt";
    WriteAll(model,
             "A truss with a blank-separated record.\nBEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\n"
             "BEGIN_NODES\n1\t0\t0\t0\t0\n2\t5\t0\t5\t0\n\nBEGIN_ELEMENTS\n"
             "1 Truss TRage 1 2 1 0 Color (0,0,0) Description left Age 10\n"
             "2\tTruss\tTRage\t1\t2\t1\t0\tColor (0,0,0)\tDescription two words\tAge 3\n\n"
             "BEGIN_MATERIALS\nTRage\t0\t0\t10\t1\t0\t0\t0.3\t0\t0\t0\t0\t0\t0\n\nBEGIN_BOUNDARY_CONDITIONS\nHold1\tNode\t1\tDX\t0\tDY\t0\n"
             "Hold2\tNode\t2\tDY\t0\n\nBEGIN_CONTROLS\nStepSize\t0.1\nNumberSteps\t1\nOutputEvery\t1\n"
             "Protrusions\t0 Percent Success 1 Weight 1 1 1 0 0 Node Duration 1 0 Strength 1 0 1 0 Distribution 2 "
             "0.5 Length 1 0 1 0 Reduction 0 Width 1 0 EdgeSelection Random Dir Random 0\n");
    {
        CMekonData loaded(model.string());
        ASSERT_EQ(loaded.LoadModel(false), 3) << loaded.LastError();
        const auto* blanks = dynamic_cast<const Truss*>(loaded.FindElement(1));
        const auto* tabs = dynamic_cast<const Truss*>(loaded.FindElement(2));
        ASSERT_TRUE(blanks && tabs);
        EXPECT_EQ(blanks->m_Description, "left");
        EXPECT_EQ(blanks->m_Age, 10.0);
        EXPECT_EQ(tabs->m_Description, "two words");
        EXPECT_EQ(tabs->m_Age, 3.0);
    }
    const Result run = RunModel(folder, model);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string snapshot = ReadAll(SnapshotAt(model, 0.1));
    EXPECT_NE(snapshot.find("Distribution 2 0.5"), std::string::npos) << snapshot;
    CMekonData again(SnapshotAt(model, 0.1).string());
    ASSERT_EQ(again.LoadModel(false), 3) << again.LastError();
    EXPECT_TRUE(again.m_Controls.m_Protrusions.m_DistributionOn);
    const auto* blanks = dynamic_cast<const Truss*>(again.FindElement(1));
    ASSERT_NE(blanks, nullptr);
    EXPECT_EQ(blanks->m_Description, "left");
    EXPECT_GE(blanks->m_Age, 10.0);
}

// A run that goes wrong ends non-zero naming why, BlowUp set or not: the strip of four Quads
// pulled hard at one corner with nothing to hold it reached a residual of 9.7e229 and node 10
// at (-7.7e242, 6.4e242) with "ERROR Quad N has a collapsed shape" in the log, and ended 0.
TEST(MekonRunSweeps, ARunThatGoesWrongEndsNonZeroNamingWhy)
{
    std::string text = ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / "quad" / "strip.txt");
    const std::string pull = "R10\tNode\t10\tFX\t5e-07\tNY";
    ASSERT_NE(text.find(pull), std::string::npos);
    text.replace(text.find(pull), pull.size(), "R10\tNode\t10\tFX\t5\tFY\t-2");
    for (const bool blowUp : {false, true}) {
        SCOPED_TRACE(blowUp ? "BlowUp 1e30" : "no BlowUp");
        const Folder folder;
        const fs::path model = folder / "strip.txt";
        WriteAll(model, text + "\nBEGIN_CONTROLS\nStepSize\t1\nNumberSteps\t8\nOutputEvery\t1\n" +
                            (blowUp ? "BlowUp\t1e30\n" : ""));
        const Result run = RunModel(folder, model);
        EXPECT_EQ(run.status, 3) << run.out << run.err;
        EXPECT_NE(run.err.find("the run stops"), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("e+242"), std::string::npos) << run.out;
    }
}
