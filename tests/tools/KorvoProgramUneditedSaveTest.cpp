// A model opened in korvo, drawn with every display option, measured and saved unedited holds
// the records it was read with: the drawing, the ranges, the statistics and the dialogs read
// the model and store nothing into it.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/model/CMekonData.h"
#include "tests/TextEdits.h"
#include "tests/tools/KorvoProgram.h"
#include "tests/tools/ToolRun.h"

using namespace korvoprogram;
using korvo_test::Replaced;

namespace {

// The model file `source` loaded and written back by the engine alone: the records as read,
// in the writer's form.
std::string SavedAsRead(const fs::path& source, const fs::path& saved)
{
    CMekonData model(source.string());
    model.m_HistoryRow = false;
    EXPECT_EQ(model.LoadModel(false), 3) << source << ": " << model.LastError();
    // As the window opens it: the nodes of a model never run learn their edges, which the
    // statistics of the output block read.
    model.FillMissingNodeEdgeLookup();
    EXPECT_EQ(model.SaveModel(saved.string()), 3) << model.LastError();
    return ReadAll(saved);
}

// The lines of `a` and `b` that differ, with their line numbers, at most `most` of them.
std::string Differences(const std::string& a, const std::string& b, int most = 12)
{
    std::istringstream x(a), y(b);
    std::string p, q, out;
    int line = 0, shown = 0;
    for (;;) {
        const bool more1 = static_cast<bool>(std::getline(x, p));
        const bool more2 = static_cast<bool>(std::getline(y, q));
        if (!more1 && !more2) break;
        ++line;
        if (more1 && more2 && p == q) continue;
        // The time the program has spent, which the model's output block keeps.
        if (more1 && more2 && p.rfind("CPU_Time_S\t", 0) == 0 && q.rfind("CPU_Time_S\t", 0) == 0) continue;
        if (++shown > most) {
            out += "...\n";
            break;
        }
        out += std::to_string(line) + " read:  " + (more1 ? p : "(none)") + "\n" + std::to_string(line) +
               " saved: " + (more2 ? q : "(none)") + "\n";
    }
    return out;
}

// Script lines that switch on, in three rounds, every display option of "Mekon Display"
// (the choices of its lists and radio groups in turn), take its automatic ranges, picture
// the window after each round, then draw every vector of "Display Vectors Settings" and take
// the cell statistics.
std::string EveryDisplayOption(const fs::path& folder)
{
    std::string s;
    const auto shot = [&](int round) { s += "screenshot " + (folder / ("round" + std::to_string(round) + ".png")).string() + "\n"; };
    s += "dialog set Show Elements = 1\ndialog set Show Element IDs = 1\ndialog set Soften Colors = 1\n"
         "dialog set Show Special = 1\ndialog set Element Value = 1\ndialog set Show Special Color Spectrum Legend = 1\n"
         "dialog set Show Tonus = 1\ndialog set Per Cell (Radial) = 1\ndialog set Show Tonus Color Spectrum Legend = 1\n"
         "dialog set Value = Applied Source\ndialog set +stderr = 1\ndialog set Show Tonus As Width = 1\n"
         "dialog set Show Edge IDs = 1\ndialog set Show Group IDs = 1\ndialog set Show Nodes = 1\n"
         "dialog set Show Node IDs = 1\ndialog set Show All = 1\ndialog set Show Triplet Angles = 1\n"
         "dialog set Relative to 120 = 1\ndialog set Adjust Color = 1\ndialog set Heavy Line = 1\n"
         "dialog set Show Protrusions = 1\ndialog click Auto Tonus\ndialog click Auto Special\ndialog click Apply\n"
         "dialog ok\ncommand Mekon Display\n";
    shot(1);
    s += "dialog set No Fill (Edges Only) = 1\ndialog set As Ragged Patch = 1\ndialog set Element Value = 2\n"
         "dialog set Value = %Error\ndialog set +stderr = 0\ndialog set -sterr = 1\ndialog set use Special1 = 1\n"
         "dialog set Per Cell (Radial) = 0\ndialog set Show All = 0\ndialog set Relative to 120 = 0\n"
         "dialog click Do It\ndialog ok\ncommand Mekon Display\n";
    shot(2);
    s += "dialog set No Fill (Edges Only) = 0\ndialog set As Ragged Patch = 0\ndialog set Element Value = 3\n"
         "dialog set Value = Inversion\ndialog set -sterr = 0\ndialog set use Special1 = 0\n"
         "dialog click Auto Tonus\ndialog click Auto Special\ndialog click Apply to All\ndialog ok\ncommand Mekon Display\n";
    shot(3);
    s += "dialog set Show Special1 Vectors = 1\ndialog set Show Special2 Vectors = 1\n"
         "dialog set Show Special3 Vectors = 1\ndialog set Show Vector Components = 1\ndialog ok\n"
         "command Display Vectors Settings\n";
    shot(4);
    s += "command Get Cell Element Stats\ncommand Get Selected Cell Element Stats\n";
    return s;
}

// A model of the tests, or a model with a few records of it changed.
struct ModelKind {
    const char* name;
    fs::path file;
    std::string (*edit)(std::string) = nullptr;
};

void PrintTo(const ModelKind& k, std::ostream* os) { *os << k.name; }

// The pulled patch whose cells draw a random tonus factor for each edge group.
std::string WithTonusVariation(std::string patch)
{
    return Replaced(patch, "VolumeConstraint\t1\n", "VolumeConstraint\t1\tTonusRandomVariation\t0.2\t0.5\n");
}

class UneditedSave : public ::testing::TestWithParam<ModelKind> {};

}  // namespace

TEST_P(UneditedSave, HoldsTheRecordsRead)
{
    const ModelKind& kind = GetParam();
    const Folder folder(std::string("unedited_save_") + kind.name);
    const std::string text = ReadAll(kind.file);
    std::ofstream(folder / "model.txt") << (kind.edit ? kind.edit(text) : text);
    const std::string read = SavedAsRead(folder / "model.txt", folder / "read.txt");
    const fs::path saved = folder / "saved.txt";
    std::ofstream(folder / "steps.txt") << "expect modified no\n"
                                        << EveryDisplayOption(folder.Path()) << "expect modified no\n"
                                        << "dialog set File = " << saved.string() << "\ndialog ok\ncommand Save &As...\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt"),
                                    {}, 60);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string written = ReadAll(saved);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(Differences(read, written), "");
}

INSTANTIATE_TEST_SUITE_P(
    EveryModelKind, UneditedSave,
    ::testing::Values(ModelKind{"pulled_patch", Example("pulled-patch.txt")},
                      ModelKind{"pulled_patch_varied", Example("pulled-patch.txt"), WithTonusVariation},
                      // Edge 9 in the group of edge 2, with a factor of its own.
                      ModelKind{"grouped_factor", Example("pulled-patch.txt"),
                                [](std::string m) {
                                    return Replaced(m, "Orientation 0 GroupID 9\n",
                                                    "Orientation 0 GroupID 2\tTonusAdjustFactor\t1.5\n");
                                }},
                      // Cells 8 and 9 of type "Meso", whose special-action value a step draws.
                      ModelKind{"special_action", Example("pulled-patch.txt"),
                                [](std::string m) {
                                    m = Replaced(m, "Normal\tMedium\tBorder2\tBorder", "Normal\tMedium\tMeso\tBorder");
                                    m = Replaced(m, "\n8\tCell2D\tVICell\tCellControl\t(120,200,120)\tNormal",
                                                 "\n8\tCell2D\tVICell\tCellControl\t(120,200,120)\tMeso");
                                    m = Replaced(m, "\n9\tCell2D\tVICell\tCellControl\t(120,200,120)\tNormal",
                                                 "\n9\tCell2D\tVICell\tCellControl\t(120,200,120)\tMeso");
                                    return Replaced(m, "RandomSeed\t777\n",
                                                    "RandomSeed\t777\nSpecialAction\t0.3 MyosinEquation StdDev 0.1\n");
                                }},
                      // Tonus polarised along each cell's principal direction.
                      ModelKind{"polarized", Example("pulled-patch.txt"),
                                [](std::string m) {
                                    return Replaced(WithTonusVariation(m), "0.5\nNormal\tMedium", "0.5\nPolarization\t0.3\nNormal\tMedium");
                                }},
                      ModelKind{"voronoi", Example("voronoi-default.txt")},
                      ModelKind{"wound", Example("wound-healing.txt")},
                      ModelKind{"honeycomb", Example("cell-honeycomb.txt")},
                      ModelKind{"spherical_cap", Example("spherical-cap.txt")},
                      ModelKind{"sorting", TestData("engine/sorting/sorting-100.txt")},
                      ModelKind{"sorting_neck", TestData("engine/sorting/sorting-100-neck-step700.txt")},
                      ModelKind{"periodic", TestData("engine/periodic/voronoi-30-periodic.txt")},
                      ModelKind{"periodic_strip", TestData("engine/boundary/periodic_strip.txt")},
                      ModelKind{"periodic_flip", TestData("engine/cell2d/periodic-voronoi-flip-back.txt")},
                      ModelKind{"voronoi_wounded", TestData("engine/cell2d/voronoi-wounded.txt")},
                      ModelKind{"mitosis", TestData("engine/cell2d/pulled-patch-mitosis.txt")},
                      ModelKind{"trusses", TestData("engine/truss_model.txt")},
                      ModelKind{"bars", TestData("engine/solve/bars.txt")},
                      ModelKind{"tri", TestData("engine/tri/tri_model.txt")},
                      ModelKind{"tri3d", TestData("engine/tri/tri_model3d.txt")},
                      ModelKind{"quads", TestData("engine/quad/strip.txt")},
                      ModelKind{"model2d", TestData("engine/model2d.txt")},
                      ModelKind{"model3d", TestData("engine/model3d.txt")},
                      ModelKind{"bricks", TestData("engine/solids/brick-column.txt")},
                      ModelKind{"tetras", TestData("engine/solids/tetra-pair.txt")},
                      ModelKind{"wedges", TestData("engine/solids/wedge-column.txt")},
                      ModelKind{"foam", TestData("engine/foam/cube-row.txt")},
                      ModelKind{"foam64", TestData("engine/foam/grid64.txt")},
                      ModelKind{"cellpe2d", TestData("engine/groups/cellpe2d.txt")},
                      ModelKind{"cellpe3d", TestData("engine/groups/cellpe3d.txt")},
                      ModelKind{"groups", TestData("engine/groups/two_squares.txt")},
                      ModelKind{"surface", TestData("engine/surface/group.txt")},
                      ModelKind{"surface_varied", TestData("engine/surface/group.txt"),
                                [](std::string m) {
                                    return Replaced(m, "CellControl\tPlaneStress\t0\t0.45\t0.6\n",
                                                    "CellControl\tPlaneStress\t0\t0.45\t0.6\tTonusRandomVariation\t0.2\t0.5\n");
                                }},
                      ModelKind{"surface_cells", TestData("engine/surface/single_cells.txt")},
                      ModelKind{"partial_edges", TestData("engine/edges/partial_edges.txt")},
                      ModelKind{"node_cells", TestData("engine/cell/short-side-at-medium.txt")},
                      ModelKind{"contacts", TestData("engine/boundary/contacts.txt")},
                      ModelKind{"conditions2d", TestData("engine/boundary/conditions2d.txt")},
                      ModelKind{"conditions3d", TestData("engine/boundary/conditions3d.txt")},
                      ModelKind{"rigid_wall", TestData("engine/boundary/rigid_wall.txt")},
                      ModelKind{"protrusions", TestData("engine/runon/protrusions.txt")},
                      ModelKind{"friction", TestData("engine/runon/friction.txt")}),
    [](const ::testing::TestParamInfo<ModelKind>& info) { return std::string(info.param.name); });

// The pulled patch whose cells vary their tonus at random, opened, drawn with the tonus as line
// widths and saved unedited: the file holds no random factor, the document was never changed,
// and one step of the saved file goes as one step of the file opened (same seed). The first
// picture drew every group's factor and the save wrote it into all 111 edges; a step of the
// saved file left node 1 at (9.752, 4.330), of the file opened at (9.872, 4.327).
TEST(KorvoProgramUneditedSave, RandomTonusFactorsAreNotDrawnIntoTheSavedFile)
{
    const Folder folder("unedited_save_varied_run");
    const std::string model = WithTonusVariation(ReadAll(Example("pulled-patch.txt")));
    std::ofstream(folder / "model.txt") << model;
    std::ofstream(folder / "Korvo.ini") << "[MekonSettings]\nm_ShowTonusAsWidth=1\nm_drawEdgeSpecial1=1\nm_useAppliedSource=1\n";
    const fs::path saved = folder / "saved.txt";
    std::ofstream(folder / "steps.txt") << "screenshot " << (folder / "drawn.png").string() << "\nexpect modified no\n"
                                        << "dialog set File = " << saved.string() << "\ndialog ok\ncommand Save &As...\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string written = ReadAll(saved);
    ASSERT_NE(written.find("BEGIN_ALLEDGES"), std::string::npos);
    EXPECT_EQ(written.find("TonusAdjustFactor"), std::string::npos);

    std::string nodes[2];
    const std::string files[2] = {model, written};
    for (int k = 0; k < 2; ++k) {
        const fs::path where = folder / (k ? "saved" : "opened");
        fs::create_directories(where);
        std::ofstream(where / "patch.txt") << files[k];
        const tooltest::Result step = tooltest::RunProgram(where, MEKON_RUN_PATH, Quoted(where / "patch.txt") + " --steps 1");
        ASSERT_EQ(step.status, 0) << step.out << step.err;
        const std::string after = ReadAll(where / "patch.000001.0000.txt");
        const std::size_t from = after.find("BEGIN_NODES"), to = after.find("BEGIN_ALLEDGES");
        ASSERT_LT(from, to);
        nodes[k] = after.substr(from, to - from);
    }
    EXPECT_EQ(nodes[0], nodes[1]);
}
