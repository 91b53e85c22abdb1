// The menu generators as a user runs them in korvo: each command's dialog answered with OK
// gives the image a drawn model, and settings that make no model are refused in the dialog.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/KorvoPicture.h"
#include "tests/tools/KorvoProgram.h"
#include "tests/tools/ToolRun.h"

using namespace korvoprogram;

namespace {

// korvo on a copy of an image with the script `steps`; its exit status.
int RunSteps(const Folder& folder, const std::string& steps)
{
    fs::copy_file(TestData("app/view/cells.tif"), folder / "embryo.tif", fs::copy_options::overwrite_existing);
    std::ofstream(folder / "steps.txt") << steps;
    return RunKorvo(folder.Path(), Quoted(folder / "embryo.tif") + " --script " + Quoted(folder / "steps.txt"));
}

}  // namespace

TEST(KorvoProgramGenerators, EachGeneratorGivesADrawnModel)
{
    struct Case {
        const char* command;
        const char* settings;
        const char* elements;
        const char* picture;
    };
    const Case cases[] = {
        {"Generate Circular Epithelium", "", "961", "epithelium"},
        {"Generate Circular Epithelium", "dialog set Number Cells = 24\ndialog set Number Circum Divs = 2\n",
         "385", "epithelium-24"},
        {"Generate Quad Elements", "dialog set XBays = 5\n", "100", "block"},
        {"Generate Truss 1D Elements", "", "56", "truss-rows"},
        // Row 1 of no segment: node 1 alone, joined to row 2 by one cross truss (1 to 2).
        {"Generate Truss 1D Elements", "dialog set Num Segments 1 = 0\ndialog set Offset 2 = 0\n", "21",
         "truss-one-node-row"},
    };
    for (const Case& c : cases) {
        Folder folder(std::string("generators_") + c.picture);
        const fs::path before = folder / "before.png", after = folder / (std::string(c.picture) + ".png");
        const fs::path dialog = folder / (std::string(c.picture) + "-dialog.png");
        const std::string steps = "screenshot " + before.string() + "\n" + c.settings + "dialog screenshot " +
                                  dialog.string() + "\ndialog ok\ncommand " + c.command + "\nexpect cells " + c.elements +
                                  "\nscreenshot " + after.string() + "\n";
        ASSERT_EQ(RunSteps(folder, steps), 0) << c.picture << "\n" << Said(folder.Path());
        EXPECT_TRUE(fs::exists(dialog)) << c.picture;
        // The model is drawn over the image: the window's picture changed.
        ASSERT_TRUE(fs::exists(after)) << c.picture;
        EXPECT_NE(ReadAll(before), ReadAll(after)) << c.picture;
        if (const char* keep = std::getenv("KORVO_KEEP_PICTURES")) {
            fs::copy_file(after, fs::path(keep) / after.filename(), fs::copy_options::overwrite_existing);
            fs::copy_file(dialog, fs::path(keep) / dialog.filename(), fs::copy_options::overwrite_existing);
        }
    }
}

// An epithelium without its contact circle is made, and the generation says at once that the
// run would stop at step 0 on a singular matrix (nothing holds the ring along y without the
// circle's strings), naming the nodes held along x alone; it said nothing.
TEST(KorvoProgramGenerators, AnEpitheliumWithoutItsContactCircleIsSaidToBeSingular)
{
    struct Case {
        const char* name;
        const char* settings;
        const char* nodes;
    };
    const Case cases[] = {
        {"defaults", "", "nodes 25 and 73"},
        {"24 cells", "dialog set Number Cells = 24\ndialog set Number Circum Divs = 2\n", "nodes 13 and 37"},
    };
    for (const Case& c : cases) {
        Folder folder("generators_no_circle");
        const std::string steps = std::string(c.settings) +
                                  "dialog set Vitelline membrane Contact Circle = 0\ndialog ok\n"
                                  "command Generate Circular Epithelium\n"
                                  "expect message Generate Circular Epithelium: Without the Vitelline membrane Contact "
                                  "Circle nothing holds the epithelium along y: " +
                                  c.nodes +
                                  " are held along x only\nexpect message The run stops at step 0 on a singular matrix "
                                  "unless a node of the tissue is held along y.\n";
        EXPECT_EQ(RunSteps(folder, steps), 0) << c.name << "\n" << Said(folder.Path());
    }
}

// A choice of radio buttons is set by the text of the choice ("dialog set Yolk = ..." failed as
// "no field"): "Preserve Yolk Volume (Exactly)" makes no yolk pressure condition "5". A
// "Half Number Mesoderm Cells" of -1 (refused as negative) gives a ring of ectoderm alone: no
// truss of a mesoderm material and no contact line of the mesoderm's "GroupB".
TEST(KorvoProgramGenerators, EpitheliumTakesItsYolkChoiceAndARingWithoutMesoderm)
{
    struct Case {
        const char* name;
        const char* settings;
        bool pressure;
        bool mesoderm;
    };
    const Case cases[] = {
        {"defaults", "", true, true},
        {"yolk kept exactly", "dialog set Yolk = Preserve Yolk Volume (Exactly)\n", false, true},
        {"ectoderm alone", "dialog set Half Number Mesoderm Cells = -1\n", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder("generators_epithelium_choices");
        const fs::path saved = folder / "epithelium.txt";
        const std::string steps = std::string(c.settings) + "dialog ok\ncommand Generate Circular Epithelium\n" +
                                  "dialog set File = " + saved.string() + "\ndialog ok\ncommand Save &As...\n";
        ASSERT_EQ(RunSteps(folder, steps), 0) << Said(folder.Path());
        std::istringstream in(ReadAll(saved));
        std::string section;
        bool pressure = false;
        int mesodermTrusses = 0, mesodermContacts = 0;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("BEGIN_", 0) == 0) section = line;
            if (section == "BEGIN_ELEMENTS" && line.find("\tTruss\tTRMeso") != std::string::npos) ++mesodermTrusses;
            if (section == "BEGIN_CONTACTS" && line.find("\tGroupB\t") != std::string::npos) ++mesodermContacts;
            if (section == "BEGIN_BOUNDARY_CONDITIONS" && line.rfind("5\t", 0) == 0) pressure = true;
        }
        EXPECT_EQ(pressure, c.pressure);
        EXPECT_EQ(mesodermTrusses > 0, c.mesoderm) << mesodermTrusses;
        EXPECT_EQ(mesodermContacts > 0, c.mesoderm) << mesodermContacts;
    }
}

// The epithelium display switches hide parts of the drawn epithelium.
TEST(KorvoProgramGenerators, DisplaySwitchesRedrawTheEpithelium)
{
    Folder folder("generators_display");
    const fs::path whole = folder / "whole.png", hidden = folder / "hidden.png", dialog = folder / "display-dialog.png";
    const std::string steps = "dialog ok\ncommand Generate Circular Epithelium\nscreenshot " + whole.string() +
                              "\ndialog set Cytoplasm = 0\ndialog set Yolk = 0\ndialog screenshot " + dialog.string() +
                              "\ndialog ok\ncommand Circular Epithelium Display\nscreenshot " + hidden.string() + "\n";
    ASSERT_EQ(RunSteps(folder, steps), 0) << Said(folder.Path());
    EXPECT_TRUE(fs::exists(dialog));
    EXPECT_NE(ReadAll(whole), ReadAll(hidden));
    if (const char* keep = std::getenv("KORVO_KEEP_PICTURES"))
        for (const fs::path& p : {whole, hidden, dialog})
            fs::copy_file(p, fs::path(keep) / p.filename(), fs::copy_options::overwrite_existing);
}

// Settings that make no model are refused in the dialog, naming the field; nothing is made.
TEST(KorvoProgramGenerators, RefusesSettingsThatMakeNoModel)
{
    struct Case {
        const char* command;
        const char* setting;
        const char* said;
    };
    const Case cases[] = {
        {"Generate Circular Epithelium", "Number Cells = 0", "Number Cells must be at least 1"},
        {"Generate Circular Epithelium", "Number Cells = 3000", "must stay below 10000"},
        // A lone cell borders itself; a ring of two nodes joins them by two edges of one id.
        {"Generate Circular Epithelium", "Number Cells = 1", "Number Cells must be at least 2"},
        {"Generate Circular Epithelium", "Number Cells = 2\ndialog set Number Circum Divs = 1",
         "must be at least 3 nodes per ring (it is 2 x 1)"},
        {"Generate Quad Elements", "YBays = 0", "YBays must be at least 1"},
        {"Generate Truss 1D Elements", "Num Segments 2 = 3", "Offset of row 2"},
        // trunc(21 + 20 + 1 - 20.9) = 21: a cross truss from node 21 to itself.
        {"Generate Truss 1D Elements", "Num Segments 2 = 2\ndialog set Offset 2 = 20.9",
         "makes the cross truss from node 21 end on node 21 itself"},
    };
    for (const Case& c : cases) {
        Folder folder("generators_refused");
        const std::string steps = std::string("dialog set ") + c.setting + "\ndialog ok\ncommand " + c.command + "\n";
        EXPECT_NE(RunSteps(folder, steps), 0) << c.setting;
        EXPECT_NE(Said(folder.Path()).find(c.said), std::string::npos) << c.setting << "\n" << Said(folder.Path());
    }
}

// "Generate Circular Epithelium" takes "Number Steps" 0 and "Steps / Output" 0, which the
// engine runs as they stand (the dialog refused both as "must be at least 1"): the saved
// model keeps them and mekon-run runs it to its end. A step count the model file cannot hold
// (negative) is refused, naming the field; the image keeps no model.
TEST(KorvoProgramGenerators, EpitheliumTakesTheRunControlsTheEngineRuns)
{
    struct Case {
        const char* name;
        const char* settings;
        int steps, every;      // in the saved model
        const char* refusal;   // nullptr: made
    };
    const Case cases[] = {
        {"no steps", "dialog set Number Steps = 0\n", 0, 10, nullptr},
        {"an output every step", "dialog set Number Steps = 3\ndialog set Steps / Output = 0\n", 3, 0, nullptr},
        {"negative steps", "dialog set Number Steps = -1\n", 0, 0, "Number Steps must lie between 0 and 1000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder("generators_run_controls");
        const fs::path saved = folder / "epithelium.txt";
        const std::string steps = std::string(c.settings) + "dialog try\ncommand Generate Circular Epithelium\n" +
                                  (c.refusal ? "expect nocell 1\n"
                                             : "expect cells 961\ndialog set File = " + saved.string() +
                                                   "\ndialog ok\ncommand &Save\n");
        ASSERT_EQ(RunSteps(folder, steps), 0) << Said(folder.Path());
        const std::string out = ReadAll(folder / "stdout.txt");
        if (c.refusal) {
            EXPECT_NE(out.find(std::string("refused: Generate Circular Epithelium: ") + c.refusal), std::string::npos)
                << out;
            continue;
        }
        const std::string model = ReadAll(saved);
        EXPECT_NE(model.find("NumberSteps\t" + std::to_string(c.steps) + "\n"), std::string::npos);
        EXPECT_NE(model.find("OutputEvery\t" + std::to_string(c.every) + "\n"), std::string::npos);
        const enginetest::TempDir run;
        fs::copy_file(saved, run / "epithelium.txt");
        const tooltest::Result r = tooltest::RunMekon(run, tooltest::Quoted(run / "epithelium.txt"));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
}

// "Generate Voronoi2D": settings that give no tissue are refused at once with a message naming
// the field (a Length of 0.5 used to freeze the window), or, when the points do not fit, saying
// how many were placed (Max Tries 0 places one); the image keeps no model. A periodic patch that
// cannot hold the cells asked for gives the tissue of the points it placed, saying how many.
TEST(KorvoProgramGenerators, VoronoiSettingsThatGiveNoTissueAreSaidAndKeepTheModel)
{
    struct Case {
        const char* settings;
        const char* said;
        const char* cells;
    };
    const Case cases[] = {
        {"dialog set Length = 0.5\n", "Generate Voronoi2D: Error: Length must be a number from 2 to 1e+08 (it is 0.5)", "0"},
        {"dialog set Minimum spacing between forming points = nan\n",
         "Error: Minimum spacing between forming points must be a number above 0", "0"},
        {"dialog set Max Tries = 0\n", "1 of the 200 cells asked for was placed", "0"},
        // A whole number beyond the field's range is taken at the range's end, not as a
        // negative number nobody typed.
        {"dialog set Number of Cells To Generate = 1e308\n", "Number of forming points too great for mesh", "0"},
        {"dialog set Number of Cells To Generate = 2000\ndialog click Boundaries\ndialog click Periodic Mesh\n",
         "Generate Voronoi2D: cannot find next valid forming point; points found = 278 of the 2000 cells asked for",
         "278"},
    };
    for (const Case& c : cases) {
        Folder folder("generators_voronoi_refused");
        const std::string steps = std::string(c.settings) +
                                  "dialog click Generate\ndialog cancel\ncommand Generate Voronoi2D\nexpect message " + c.said +
                                  "\nexpect cells " + c.cells + "\n";
        EXPECT_EQ(RunSteps(folder, steps), 0) << c.settings << "\n" << Said(folder.Path());
    }
}

// The window's "Periodic Mesh" of the default record (seed 2020), saved, is the model that
// `korvo-voronoi --periodic` writes, line for line (the record of the generator's settings with
// it, whose sides the window makes free), but for the time each took.
TEST(KorvoProgramGenerators, PeriodicMeshSavesTheModelThePeriodicGeneratorWrites)
{
    Folder folder("generators_periodic");
    const fs::path window = folder / "window.txt", generated = folder / "generated.txt";
    const std::string steps = "dialog click Boundaries\ndialog click Periodic Mesh\ndialog click Generate\ndialog cancel\n"
                              "command Generate Voronoi2D\nexpect cells 200\ndialog set File = " +
                              window.string() + "\ndialog ok\ncommand &Save\n";
    ASSERT_EQ(RunSteps(folder, steps), 0) << Said(folder.Path());
    const std::string generate = Quoted(KORVO_VORONOI_PATH) + " " + Quoted(generated) + " --periodic >/dev/null 2>&1";
    ASSERT_EQ(std::system(generate.c_str()), 0);
    auto lines = [](const fs::path& file) {
        std::vector<std::string> kept;
        std::istringstream text(ReadAll(file));
        for (std::string line; std::getline(text, line);)
            if (line.rfind("CPU_Time_S", 0) != 0) kept.push_back(line);
        return kept;
    };
    const std::vector<std::string> a = lines(window), b = lines(generated);
    ASSERT_GT(a.size(), 1000u);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "line " << i + 1 << " of the saved model";
}

// "Generate Voronoi2D" of a circular patch gives a tissue without boundary conditions, as a
// patch with a free side does: its run stops at step 0 on a singular matrix. The output window
// says so at generation (nothing did); a straight-sided or periodic patch, held, is not told.
TEST(KorvoProgramGenerators, AVoronoiTissueWithoutConditionsIsToldAtGeneration)
{
    struct Case {
        const char* name;
        const char* settings;
        bool told;
    };
    const Case cases[] = {
        {"circular", "dialog click Boundaries\ndialog click Circular Mesh\n", true},
        {"straight", "", false},
        {"periodic", "dialog click Boundaries\ndialog click Periodic Mesh\n", false},
    };
    for (const Case& c : cases) {
        Folder folder(std::string("generators_voronoi_held_") + c.name);
        const std::string steps =
            std::string(c.settings) + "dialog click Generate\ndialog cancel\ncommand Generate Voronoi2D\n";
        ASSERT_EQ(RunSteps(folder, steps), 0) << c.name << "\n" << Said(folder.Path());
        const std::string out = ReadAll(folder / "stdout.txt");
        EXPECT_EQ(out.find("output: Generate Voronoi2D: the tissue holds no boundary condition") != std::string::npos, c.told)
            << c.name << "\n" << out;
        if (c.told) {
            EXPECT_NE(out.find("a run stops at step 0 on a singular matrix"), std::string::npos) << out;
        }
    }
}

// A script's "dialog set" that cannot set its field as a user would fails the step (status 4,
// naming the field), as an unknown label does: "Circular Mesh = 1" in "Voronoi Interface" set
// the box without the dialog hearing of it, and the script went on to make the default square
// tissue; a greyed or read-only field, a check box given a word of no state, and a click on a
// greyed button were taken without a word. A check box set as asked is clicked, and counts.
// So do dialog answers that no step used (after the last command).
TEST(KorvoProgramGenerators, DialogStepsThatCannotBeDoneAsAUserDoesFail)
{
    struct Case {
        const char* name;
        const char* steps;
        int status;
        const char* said;
    };
    const Case cases[] = {
        {"circular mesh set", "dialog set Circular Mesh = 1\n", 0,
         "output: Generate Voronoi2D: the tissue holds no boundary condition"},
        {"circular mesh given a word", "dialog set Circular Mesh = yes\n", 4,
         "the field \"Circular Mesh\" of the dialog \"Voronoi Interface\" is a check box: \"yes\" is none of 1, on, 0, off"},
        {"greyed seed", "dialog set Random Seed = 1\ndialog set Seed Number = 5\n", 4,
         "the field \"Seed Number\" of the dialog \"Voronoi Interface\" is greyed: \"5\" was not set"},
        {"read-only length", "dialog set Characteristic Length = 3\n", 4,
         "the field \"Characteristic Length\" of the dialog \"Voronoi Interface\" only shows a value: \"3\" was not set"},
        {"greyed button", "dialog click Advanced 1\ndialog click Generate Output File\n", 4,
         "the button \"Generate Output File\" of the dialog \"Voronoi Interface\" is greyed"},
        {"answers left over", "dialog click Generate\ndialog cancel\ncommand Generate Voronoi2D\ndialog set Length = 5\n", 4,
         "the script ends with dialog answers that no command used"},
        // A second picture of one dialog replaced the first name without a word.
        {"two pictures of one dialog", "dialog screenshot one.png\ndialog screenshot two.png\n", 4,
         "this dialog is pictured to one.png already; a dialog takes one \"dialog screenshot\""},
        // A colour chooser that a button opens, with no answer left for it, waited for ever.
        {"chooser left unanswered",
         "dialog click Generate\ndialog cancel\ncommand Generate Voronoi2D\ndialog click Color\ndialog ok\n"
         "command Set Selected To ...\n",
         4, "the dialog \"Set Selected Cells To\" opened the dialog \"Color\", which no \"dialog\" step answers"},
        {"radio given no choice of its group",
         "dialog set Yolk = Exactly\ndialog ok\ncommand Generate Circular Epithelium\n", 4,
         "the field \"Yolk\" of the dialog \"Generate Circular Epithelium\" is a choice of radio buttons: it has no "
         "choice \"Exactly\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder("generators_dialog_steps");
        const std::string steps = c.steps;
        const bool whole = steps.find("command ") != std::string::npos;
        const int status =
            RunSteps(folder, whole ? steps : steps + "dialog click Generate\ndialog cancel\ncommand Generate Voronoi2D\n");
        EXPECT_EQ(status, c.status) << Said(folder.Path());
        EXPECT_NE(Said(folder.Path()).find(c.said), std::string::npos) << Said(folder.Path());
    }
}

// A tissue generated in the window is no file (the generators name it "Generate"): what the
// model tools write of it goes beside the image it was generated on, named after that image,
// and the message names the whole folder. With the image's window in front of another opened
// later, they went into the later image's folder (the current one), every tissue as
// "Generate", the message saying only "./Potts10".
TEST(KorvoProgramGenerators, ExportsOfAGeneratedTissueAreNamedAfterItsImage)
{
    struct Case {
        const char* name;
        const char* generate;   // steps that generate the tissue on the image
        const char* answer;     // the dialog answers of the export
        const char* command;
        std::vector<std::string> files;   // written, below the image's folder
        const char* said;                 // IMG stands for the image's folder
        bool occupied = false;            // a file "tissue.txt" of the user's lies beside the image
    };
    const char* voronoi = "dialog click Generate\ndialog cancel\ncommand Generate Voronoi2D\nexpect cells 200\n";
    const Case cases[] = {
        {"potts of a voronoi tissue", voronoi, "dialog ok\n", "Convert Cell2D To CompuCell Potts",
         {"Potts10/tissue.piff", "Potts10/tissue.cc3d", "Potts10/Simulation/tissue.xml"},
         "Convert Cell2D To CompuCell Potts: tissue written in IMG/Potts10."},
        {"potts of an epithelium", "dialog ok\ncommand Generate Circular Epithelium\n", "dialog ok\n",
         "Convert Cell2D To CompuCell Potts", {"Potts10/tissue.piff", "Potts10/Simulation/tissue.xml"},
         "tissue written in IMG/Potts10."},
        {"extrusion", voronoi, "dialog set \"Thickness  (Note: File will be saved with _3D appended to name) \" = 2\ndialog ok\n",
         "Convert Cell2D to Cell3D (Extrude)", {"tissue_3D.txt"},
         "Convert Cell2D to Cell3D (Extrude): the extruded model was written to IMG/tissue_3D.txt."},
        {"middle-node model", voronoi, "", "Create CellPE2D Model", {"tissue_PE.000000.0000.txt"},
         "Create CellPE2D Model: written to IMG/tissue_PE.000000.0000.txt"},
        {"digitisation", voronoi, "", "Convert Cell2D to ObjectData", {"ObjectData/tissue.O"},
         "Convert Cell2D to ObjectData: IMG/ObjectData/tissue.O"},
        {"cell id replaced", voronoi, "",
         "Replace Cell IDs\nexpect window Dialog\nedit From 5\nedit To 777\nbutton Replace\nexpect cell 777",
         {"tissue.txt"}, "Replace cell id: cell 5 became 777; written to IMG/tissue.txt."},
        // The result table is looked for beside the image (it was looked for in the current folder).
        {"kalman result", voronoi, "", "Import Kalman Matlab Result", {},
         "Import Kalman Matlab Result: IMG/Kalman.txt cannot be opened"},
        // A file of the image's name is there already: it is not replaced by the snapshot.
        {"cell id not replaced over a file of the image's name", voronoi, "",
         "Replace Cell IDs\nexpect window Dialog\nedit From 5\nedit To 777\nbutton Replace\nexpect cell 5",
         {"tissue.txt"},
         "the model shown has no file of its own, and its snapshot would replace IMG/tissue.txt; save the model "
         "first (Save As). Cell 5 keeps its id and nothing was written.",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder("generators_named_after_image");
        fs::create_directories(folder / "img");
        fs::create_directories(folder / "other");
        fs::copy_file(TestData("app/view/cells.tif"), folder / "img/tissue.tif");
        fs::copy_file(TestData("app/membranes.tif"), folder / "other/membranes.tif");
        if (c.occupied) std::ofstream(folder / "img/tissue.txt") << "the user's own notes\n";
        std::string said = c.said;
        for (std::size_t at; (at = said.find("IMG")) != std::string::npos;) said.replace(at, 3, (folder / "img").string());
        std::ofstream(folder / "steps.txt") << "activate tissue.tif\nexpect title tissue.tif\n"
                                            << c.generate << c.answer << "command " << c.command << "\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "img/tissue.tif") + " " +
                                                           Quoted(folder / "other/membranes.tif") + " --script " +
                                                           Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find(said), std::string::npos) << run.out;
        for (const std::string& file : c.files) EXPECT_TRUE(fs::is_regular_file(folder / "img" / file)) << file;
        if (c.occupied) EXPECT_EQ(ReadAll(folder / "img/tissue.txt"), "the user's own notes\n");
        // Nothing was written for the tissue beside the other image, nor under "Generate".
        for (const auto& item : fs::recursive_directory_iterator(folder.Path()))
            EXPECT_EQ(item.path().filename().string().find("Generate"), std::string::npos) << item.path();
        std::vector<std::string> other;
        for (const auto& item : fs::recursive_directory_iterator(folder / "other")) other.push_back(item.path().string());
        EXPECT_EQ(other, std::vector<std::string>{(folder / "other/membranes.tif").string()});
    }
}

// Stepping away from a tissue generated on an image asks, as for any changed model; Yes saves
// the tissue under a name chosen in the picker. It saved the model to the image's own file,
// writing a model over the image.
TEST(KorvoProgramGenerators, SavingAGeneratedTissueWhenSteppingOnKeepsTheImage)
{
    Folder folder("generators_step_save");
    for (const char* name : {"t.0001.tif", "t.0002.tif"})
        fs::copy_file(TestData("app/view/cells.tif"), folder / name);
    const std::string image = ReadAll(folder / "t.0001.tif");
    std::ofstream(folder / "steps.txt") << "dialog click Generate\ndialog cancel\ncommand Generate Voronoi2D\n"
                                           "expect cells 200\nexpect modified yes\nanswer yes\ndialog set File = "
                                        << (folder / "tissue.txt").string() << "\ndialog ok\nkey .\nexpect title t.0002.tif\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "t.0001.tif") + " --script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("The model shown on t.0001.tif has changes that are not saved"), std::string::npos) << run.out;
    EXPECT_EQ(ReadAll(folder / "t.0001.tif"), image) << "the image was written over";
    EXPECT_EQ(ReadAll(folder / "tissue.txt").rfind("BEGIN_FILE", 0), 0u);
}

// A model made in the window is drawn as its saved file draws when opened again: the same cells
// filled, the same edges, the same colours. A new profile draws a tissue of Cell2D cells as a
// ragged patch, so the cells on a made tissue's border are left out at once, as after the reload
// (they were filled until the model was saved and opened again); a model without Cell2D cells
// has nothing to leave out. The reopened window is given the display the maker gave its own: the
// cell-sorting set-up draws lines 1 wide, the triangle mesh none.
TEST(KorvoProgramGenerators, AMadeModelIsDrawnAsItsSavedFileOpens)
{
    struct Case {
        const char* name;
        const char* start;      // the model the window opens on
        const char* make;       // the steps that make the model; "{dir}" is the case's folder
        const char* reopened;   // the steps that give the reopened window the maker's display
        bool ragged;            // the made model has border cells that the ragged patch leaves out
    };
    const std::string voronoi = "dialog set Length = 300\ndialog set Width = 300\n"
                                "dialog set Number of Cells To Generate = 20\n";
    const std::string periodic = voronoi + "dialog click Boundaries\ndialog click Periodic Mesh\n";
    const std::string generate = "dialog click Generate\ndialog cancel\ncommand Generate Voronoi2D\n";
    const std::string straightTissue = voronoi + generate, periodicTissue = periodic + generate;
    const std::string hideCytoplasm = "dialog set Cytoplasm = 0\ndialog ok\ncommand Circular Epithelium Display\n";
    const std::string epithelium = "dialog ok\ncommand Generate Circular Epithelium\n" + hideCytoplasm;
    const Case cases[] = {
        {"sorting", "voronoi-default.txt", "command Generate\nedit Number 40\nbutton Generate\n", "command Generate\n",
         true},
        {"voronoi", "voronoi-default.txt", straightTissue.c_str(), "", true},
        {"periodic", "voronoi-default.txt", periodicTissue.c_str(), "", true},
        // The cytoplasm hidden: the model file keeps no colour of a Quad, so its quadrilaterals,
        // made in their own colour, open in the Quad's green.
        {"epithelium", "voronoi-default.txt", epithelium.c_str(), hideCytoplasm.c_str(), true},
        {"quads", "voronoi-default.txt", "dialog set XBays = 5\ndialog ok\ncommand Generate Quad Elements\n", "", false},
        {"quads-as-cell2d", "voronoi-default.txt",
         "dialog set XBays = 5\ndialog ok\ncommand Generate Quad Elements\ncommand Convert Quad To Cell2D\n", "", true},
        {"cells-as-cell2d", "cell-honeycomb.txt", "command Convert Cell To Cell2D\n", "", true},
        {"truss", "voronoi-default.txt", "dialog ok\ncommand Generate Truss 1D Elements\n", "", false},
        {"triangles", "voronoi-default.txt",
         "dialog set Boundary Points = {dir}/square.txt\ndialog set Maximum Triangle Area = 200\ndialog ok\n"
         "command Generate Triangle Mesh\n",
         "dialog set Line Width = 0\ndialog ok\ncommand Mekon Display\n", false},
    };
    const auto inFolder = [](std::string steps, const fs::path& dir) {
        for (std::size_t at; (at = steps.find("{dir}")) != std::string::npos;) steps.replace(at, 5, dir.string());
        return steps;
    };
    // The pixels that differ between two pictures of one size; -1 for pictures of two sizes.
    const auto differing = [](const fs::path& a, const fs::path& b) {
        const Picture first(a.string()), second(b.string());
        if (first.Width() == 0 || first.Width() != second.Width() || first.Height() != second.Height()) return -1;
        int n = 0;
        for (int y = 0; y < first.Height(); ++y)
            for (int x = 0; x < first.Width(); ++x) n += !(first.At(x, y) == second.At(x, y));
        return n;
    };
    Folder folder("generators_as_reopened");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = folder / c.name;
        fs::create_directories(dir);
        fs::copy_file(Example(c.start), dir / "start.txt");
        std::ofstream(dir / "square.txt") << "0 0 100 0\n100 100 0 100\n";
        const fs::path made = dir / "made.png", reopened = dir / "reopened.png", whole = dir / "whole.png";
        std::ofstream(dir / "make.txt") << inFolder(c.make, dir) << "screenshot " << made.string()
                                        << "\ndialog set File = " << (dir / "saved.txt").string()
                                        << "\ndialog ok\ncommand Save &As...\n";
        KorvoRun run = RunKorvoIn(dir, "start.txt --script make.txt");
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        // Opened again, then drawn with its border cells whole.
        std::ofstream(dir / "reopen.txt") << inFolder(c.reopened, dir) << "screenshot " << reopened.string()
                                          << "\ndialog set As Ragged Patch = 0\ndialog ok\ncommand Mekon Display\n"
                                             "screenshot "
                                          << whole.string() << "\n";
        run = RunKorvoIn(dir, "saved.txt --script reopen.txt");
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(differing(made, reopened), 0);
        const int left = differing(made, whole);
        if (c.ragged)
            EXPECT_GT(left, 0) << "nothing of the made tissue was left out";
        else
            EXPECT_EQ(left, 0);
        if (const char* keep = std::getenv("KORVO_KEEP_PICTURES"))
            for (const fs::path& p : {made, reopened})
                fs::copy_file(p, fs::path(keep) / (std::string(c.name) + "-" + p.filename().string()),
                              fs::copy_options::overwrite_existing);
    }
}
