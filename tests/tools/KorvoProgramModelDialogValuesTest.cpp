// The numeric dialogs of the model menus and the generators, tried through korvo as a user
// types into them: each field in turn with its default, 0, a negative value, nan, inf, 1e308
// and text that is no number, then "Save". Every case ends in one of three ways: the dialog
// refuses, naming the field; the Save refuses, naming the cause, and writes nothing; or the
// saved file loads. Also the single cases of the issue that reached a saved model no reader
// takes, each through the window.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/elements/TrussMaterial.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "tests/tools/KorvoProgram.h"

using namespace korvoprogram;

namespace {

struct DialogCase {
    const char* name;                   // for the folder and the trace
    const char* command;                // the menu item
    std::string fixed;                  // "dialog ..." lines given with every case (ticks)
    std::vector<const char*> fields;    // the numeric fields tried
    std::vector<const char*> names = {};   // how the dialog's refusals name fields, besides their labels
    std::string setup = {};             // script lines run once before the cases
};

void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

const char* const kValues[] = {nullptr, "0", "-1", "nan", "inf", "1e308", "abc"};

class ModelDialogValues : public ::testing::TestWithParam<DialogCase> {};

// A truss along every edge of the example, and every edge selected.
const std::string kTrussesOnSelectedEdges =
    "dialog ok\ncommand Add Truss Elements To Edges\ncommand Edge\ncommand Information\ndrag 0 0 1500 1000\n";

// The model the case is saved from: the bundled example (a patch of Cell2D cells).
TEST_P(ModelDialogValues, EachValueIsRefusedAtTheDialogOrAtSaveOrLoads)
{
    const DialogCase& c = GetParam();
    const Folder folder(std::string("dialog_values_") + c.name);
    std::ofstream(folder / "model.txt") << ReadAll(Example("pulled-patch.txt"));
    std::ostringstream steps;
    steps << c.setup;
    std::vector<fs::path> saved;
    for (std::size_t f = 0; f < c.fields.size(); ++f) {
        for (std::size_t v = 0; v < std::size(kValues); ++v) {
            if (f > 0 && !kValues[v]) continue;   // the defaults once
            const fs::path file = folder / ("case_" + std::to_string(f) + "_" + std::to_string(v) + ".txt");
            saved.push_back(file);
            steps << c.fixed;
            if (kValues[v]) steps << "dialog set " << c.fields[f] << " = " << kValues[v] << "\n";
            steps << "dialog try\ncommand " << c.command << "\n"
                  << "dialog set File = " << file.string() << "\ndialog ok\ncommand &Save\n";
        }
    }
    std::ofstream(folder / "steps.txt") << steps.str();
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt"));
    // 5: every step was done, and some Save said it refused (checked below).
    ASSERT_TRUE(run.status == 0 || run.status == 5) << run.status << "\n" << run.out << run.err;

    // Each refusal of the dialog names one of its fields (a generator that checks its record
    // when it runs says in a message what a field "must be"; a tissue it cannot make of valid
    // values is said with its cause). A refused Save names its cause, checked below.
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const bool generator = line.rfind("message: Save: ", 0) != 0 && line.find(" must be ") != std::string::npos;
        if (line.rfind("refused: ", 0) != 0 && !generator) continue;
        bool named = false;
        for (const char* field : c.fields) named = named || line.find(field) != std::string::npos;
        for (const char* name : c.names) named = named || line.find(name) != std::string::npos;
        EXPECT_TRUE(named) << line;
    }
    for (const fs::path& file : saved) {
        SCOPED_TRACE(file.filename().string());
        if (!fs::exists(file)) {
            // Refused at Save, naming the file and why.
            EXPECT_NE(run.out.find("message: Save: "), std::string::npos) << run.out;
            EXPECT_NE(run.out.find(file.string()), std::string::npos) << run.out;
            continue;
        }
        CMekonData model(file.string());
        model.m_HistoryRow = false;
        EXPECT_EQ(model.LoadModel(false), 3) << model.LastError();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, ModelDialogValues,
    ::testing::Values(
        DialogCase{"transform_patch",
                   "Transform Patch",
                   "dialog set Ref. Node ID = 1\ndialog set Random Node Shifting = 1\n",
                   {"X Factor", "Y Factor", "Degrees CCW", "X", "Y", "+- Magnitude"}},
        DialogCase{"transform_edges", "Transform Vertical Edges", "", {"New Edge Length", "Angle Tolerance (Degrees)"}},
        DialogCase{"tonus",
                   "SetTonusAdjustmentFactors",
                   "dialog set Apply To Tonus = 1\ndialog set Apply To Viscosity (mu) = 1\ndialog set Mean = 1\n"
                   "dialog set Apply Orientation = 1\ndialog set Apply Selected = 1\n",
                   {"Seed Number", "Mean", "Standard Deviation", "+- Tolerance (Degrees)", "Adjustment Factor",
                    "Selected Adjustment Factor"}},
        DialogCase{"tonus_lognormal",
                   "SetTonusAdjustmentFactors",
                   "dialog set Apply To Tonus = 1\ndialog set Apply To Viscosity (mu) = 1\ndialog set Mean = 1\n"
                   "dialog click Log-Normal Distribution\n",
                   {"Mean", "Standard Deviation"}},
        DialogCase{"add_truss",
                   "Add Truss Elements To Edges",
                   "",
                   {"Constant Tonus Force", "K Kelvin", "C Kelvin", "K Maxwell", "C Maxwell", "Poisson's Ratio (nu)"}},
        DialogCase{"colour_variation", "Random Cell Colour Variation", "", {"Enter Value"}},
        DialogCase{"thickness", "Set Elements Thickness", "", {"Enter Value"}},
        DialogCase{"quads", "Generate Quad Elements", "", {"Width", "XBays", "Height", "YBays"}},
        DialogCase{"truss_1d",
                   "Generate Truss 1D Elements",
                   "",
                   {"Num Segments 1", "Segment Length 1", "Num Segments 2", "Segment Length 2", "Offset 2"},
                   {"Num Segments of row 1", "Num Segments of row 2", "Offset of row 2"}},
        DialogCase{"circular",
                   "Generate Circular Epithelium",
                   "",
                   {"Outer Radius", "Inner Radius", "Number Layers", "Shift Inner Radius X", "Step Size"}},
        // The materials of the trusses along the selected edges: every edge gets a truss and is
        // selected once, then each field is set, and in the second case incremented.
        DialogCase{"truss_materials",
                   "Set Selected Edges Truss Mat. Props.",
                   "",
                   {"Tonus", "K Kelvin", "C Kelvin", "K Maxwell", "C Maxwell", "Time Dep. Coefficient"},
                   {},
                   kTrussesOnSelectedEdges},
        DialogCase{"truss_materials_increment",
                   "Set Selected Edges Truss Mat. Props.",
                   "dialog click Increment by these Values (+-)\n",
                   {"Tonus", "K Kelvin", "C Kelvin", "K Maxwell", "C Maxwell", "Time Dep. Coefficient"},
                   {},
                   kTrussesOnSelectedEdges},
        // The generator keeps its record between generations, refused ones included: every
        // case starts from the defaults of the fields tried.
        DialogCase{"voronoi_patch",
                   "Generate Voronoi2D",
                   "dialog set Length = 1000\ndialog set Width = 1000\ndialog set X-Gain = 1\ndialog set Y-Gain = 1\n"
                   "dialog set Forming Point-Free Band (%) = 3\ndialog set X-Offset = 0\ndialog set Y-Offset = 0\n"
                   "dialog set Number of rows to reflect when straight patch edge required = 3\n",
                   {"Length", "Width", "X-Gain", "Y-Gain", "Forming Point-Free Band (%)", "X-Offset", "Y-Offset",
                    "Number of rows to reflect when straight patch edge required"},
                   {"Forming Point-Free Band", "Number of rows to reflect"}},
        DialogCase{"voronoi_points",
                   "Generate Voronoi2D",
                   "dialog set Minimum spacing between forming points = 50\ndialog set Number of Cells To Generate = 200\n"
                   "dialog set Minimum space between corner points = 10\ndialog set Search Range = 100\n"
                   "dialog set Max Tries = 10000\ndialog set Seed Number = 2020\n"
                   "dialog set Random Variation on Hex Forming Point Locs = 0\n",
                   {"Minimum spacing between forming points", "Number of Cells To Generate",
                    "Minimum space between corner points", "Search Range", "Max Tries", "Seed Number",
                    "Random Variation on Hex Forming Point Locs"}}));

// The save guard: a model whose numbers the file cannot hold (every edge's tonus factor scaled
// by 1e308 twice overflows to inf) is not written; the message names the cause, and the earlier file of that
// name stays as it was. Before, "Save" wrote it and the window could not open it again.
TEST(KorvoProgramModelDialogValues, SaveRefusesAModelTheReaderWouldRefuseAndKeepsTheEarlierFile)
{
    const Folder folder("save_guard");
    std::ofstream(folder / "model.txt") << ReadAll(Example("pulled-patch.txt"));
    const std::string earlier = "an earlier file of this name\n";
    std::ofstream(folder / "saved.txt") << earlier;
    std::ofstream(folder / "steps.txt")
        << "dialog set Apply Orientation = 1\ndialog set +- Tolerance (Degrees) = 90\n"
           "dialog set Adjustment Factor = 1e308\ndialog ok\ncommand SetTonusAdjustmentFactors\n"
        << "dialog set Apply Orientation = 1\ndialog set +- Tolerance (Degrees) = 90\n"
           "dialog set Adjustment Factor = 1e308\ndialog ok\ncommand SetTonusAdjustmentFactors\n"
        << "answer yes\ndialog set File = " << (folder / "saved.txt").string() << "\ndialog ok\ncommand &Save\n"
        << "expect message Save: \n";
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("the model reader would refuse it"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("TonusAdjustFactor"), std::string::npos) << run.out;
    EXPECT_EQ(ReadAll(folder / "saved.txt"), earlier);
}

// Once the model of a model document is saved, closing the window loses nothing, so it does
// not ask; a Save the reader refuses leaves the changes unsaved, and closing asks. Before,
// every edit ("Remove All Intermediate Nodes" among them) ended with the question after a
// successful Save As.
TEST(KorvoProgramModelDialogValues, ASavedModelDocumentClosesWithoutAskingAndARefusedSaveAsks)
{
    struct Case {
        const char* name;
        const char* edit;
        const char* save;
        bool asks;
    };
    const char* const kOverflow = "dialog set Apply Orientation = 1\ndialog set +- Tolerance (Degrees) = 90\n"
                                  "dialog set Adjustment Factor = 1e308\ndialog ok\ncommand SetTonusAdjustmentFactors\n";
    const std::string overflowTwice = std::string(kOverflow) + kOverflow;
    const Case cases[] = {
        {"intermediate nodes, Save As", "command Remove All Intermediate Nodes\n", "Save &As...", false},
        {"intermediate nodes, Save", "command Remove All Intermediate Nodes\n", "&Save", false},
        {"dark type, Save As", "command Set Selected To Dark Type\n", "Save &As...", false},
        {"refused Save", overflowTwice.c_str(), "&Save", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder("saved_closes");
        std::ofstream(folder / "model.txt") << ReadAll(Example("pulled-patch.txt"));
        std::ofstream(folder / "steps.txt") << c.edit << "dialog set File = " << (folder / "saved.txt").string()
                                            << "\ndialog ok\ncommand " << c.save << "\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_TRUE(run.status == 0 || run.status == 5) << run.out << run.err;
        EXPECT_EQ(fs::exists(folder / "saved.txt"), !c.asks);
        EXPECT_EQ(run.out.find("has changes that are not saved") != std::string::npos, c.asks) << run.out;
    }
}

// "SetTonusAdjustmentFactors" with "Log-Normal Distribution" and the Mean left at its default 0
// saved "-nan" factors that no reader took; a mean of 0 or below is now refused in the dialog,
// naming the field, for both distributions (the factors are multiplied by draws of this mean).
// With a mean of 1 the saved factors load and are all positive.
TEST(KorvoProgramModelDialogValues, TonusFactorsNeedAPositiveMean)
{
    struct Case {
        const char* name;
        const char* lines;
        bool refused;
    };
    const Case cases[] = {
        {"log-normal, default mean", "dialog click Log-Normal Distribution\n", true},
        {"normal, default mean", "", true},
        {"log-normal, mean -2", "dialog click Log-Normal Distribution\ndialog set Mean = -2\n", true},
        {"log-normal, mean 1", "dialog click Log-Normal Distribution\ndialog set Mean = 1\n", false},
        {"normal, mean 1", "dialog set Mean = 1\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder("tonus_mean");
        std::ofstream(folder / "model.txt") << ReadAll(Example("pulled-patch.txt"));
        const fs::path saved = folder / "saved.txt";
        std::ofstream(folder / "steps.txt") << "dialog set Apply To Tonus = 1\n"
                                            << c.lines << "dialog try\ncommand SetTonusAdjustmentFactors\n"
                                            << "dialog set File = " << saved.string() << "\ndialog ok\ncommand &Save\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.out.find("refused: Random Adjustment Factors: Mean must be greater than 0") != std::string::npos,
                  c.refused)
            << run.out;
        CMekonData model(saved.string());
        model.m_HistoryRow = false;
        ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
        int changed = 0;
        for (const auto& [id, edge] : model.m_Edges) {
            const double f = dynamic_cast<const CSEdge2DA&>(*edge).m_TonusAdjustFactor;
            EXPECT_GT(f, 0.0) << "edge " << id;
            changed += f != 1.0;
        }
        EXPECT_EQ(changed > 0, !c.refused);
    }
}

// The cell-sorting window read its numbers unchecked: Num Steps "1000o" became NumberSteps 0
// (the run ended at once and was reported as done), "1e10" became -2147483648, refused at
// write naming a number nobody typed. Each is now refused naming the field, before anything
// is generated or written; so are values out of range, and lengths beyond what a model file
// holds.
TEST(KorvoProgramModelDialogValues, SortingWindowRefusesFieldsThatAreNoNumberOrOutOfRange)
{
    const Folder folder("sorting_fields");
    std::ofstream(folder / "model.txt") << ReadAll(Example("pulled-patch.txt"));
    const fs::path runs = folder / "runs";
    std::ofstream(folder / "steps.txt")
        << "command Generate\nedit Output Directory " << runs.string() << "\n"
        << "edit Num Steps 1000o\nbutton Run\n"
        << "expect message Cell Sorting Setup: Num Steps: \"1000o\" is not a whole number.\n"
        << "edit Num Steps 1e10\nbutton Generate\n"
        << "expect message Cell Sorting Setup: Num Steps: 1e10 is out of range\n"
        << "edit Num Steps -1\nbutton Generate\n"
        << "expect message Num Steps must lie between 0 and 1000000000 (it is -1).\n"
        << "edit Num Steps 5\nedit Step Size abc\nbutton Generate\n"
        << "expect message Cell Sorting Setup: Step Size: \"abc\" is not a number.\n"
        << "edit Step Size -1\nbutton Generate\n"
        << "expect message Step Size must be greater than 0 (it is -1).\n"
        // A length the model file cannot hold made a model the save refused, and the script
        // ended with status 0: it is refused at its field.
        << "edit Step Size 1\nbutton Generate\nedit New 1e308\nbutton Run\n"
        << "expect message Cell Sorting Setup: New: 1e+308 % of the average cell radius\n"
        << "edit New 5.1\nedit Max 1e308\nbutton Run\n"
        << "expect message Cell Sorting Setup: Max: 1e+308 % of the average cell radius\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_FALSE(fs::exists(runs)) << "nothing was written";
}

// "Apply" of the cell-sorting window with shares that type no cell (all 0) made every cell
// TypeC without a word, and a negative share every cell of another type; Generate refused both.
// Apply now refuses them as Generate does, naming the shares, and the cells keep their types.
TEST(KorvoProgramModelDialogValues, SortingApplyRefusesSharesThatTypeNoCell)
{
    struct Case {
        const char* name;
        const char* a;
        const char* b;
        const char* c;
        const char* said;
    };
    const Case cases[] = {
        {"zero", "0", "0", "0", "Type A %, Type B % and Type C % are all 0: at least one type must have cells."},
        {"negative", "-50", "100", "0", "Type A % must not be negative (it is -50)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder(std::string("sorting_apply_") + c.name);
        std::ofstream(folder / "model.txt") << ReadAll(Example("pulled-patch.txt"));
        const fs::path before = folder / "before.txt", after = folder / "after.txt";
        std::ofstream(folder / "steps.txt")
            << "command Generate\nedit Output Directory " << (folder / "runs").string() << "\nbutton Generate\n"
            << "dialog set File = " << before.string() << "\ndialog ok\ncommand Save &As...\n"
            << "edit Type A % " << c.a << "\nedit Type B % " << c.b << "\nedit Type C % " << c.c << "\nbutton Apply\n"
            << "expect message Cell Sorting Setup / Apply: " << c.said << " Nothing was changed.\n"
            << "dialog set File = " << after.string() << "\ndialog ok\ncommand Save &As...\n";
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        // The cells' types and colours as they were: the two saves differ in nothing but
        // their own names and the time they took.
        auto cells = [](const fs::path& file) {
            std::istringstream in(ReadAll(file));
            std::string kept;
            for (std::string line; std::getline(in, line);)
                if (line.find("Cell2D") != std::string::npos) kept += line + "\n";
            return kept;
        };
        ASSERT_NE(cells(before), "");
        EXPECT_EQ(cells(before), cells(after));
    }
}

// The cell-sorting window takes "Num Steps" 0 and "Output Every" 0, which the engine runs as
// they stand (both were refused as "must be at least 1"): the run's model keeps them and the
// run ends.
TEST(KorvoProgramModelDialogValues, SortingWindowTakesTheRunControlsTheEngineRuns)
{
    const Folder folder("sorting_zero_steps");
    std::ofstream(folder / "model.txt") << ReadAll(Example("pulled-patch.txt"));
    const fs::path runs = folder / "runs";
    std::ofstream(folder / "steps.txt") << "command Generate\nedit Output Directory " << runs.string() << "\n"
                                        << "edit Num Steps 0\nedit Output Every 0\nbutton Generate\nbutton Run\n"
                                        << "wait runs 1\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::string model = ReadAll(runs / "MyRun001" / "MyRun001.txt");
    EXPECT_NE(model.find("\nNumberSteps\t0\n"), std::string::npos) << model.substr(0, 2000);
    EXPECT_NE(model.find("\nOutputEvery\t0\n"), std::string::npos) << model.substr(0, 2000);
}

}  // namespace
