// The mesh tool's jobs and the fabric table on the user's path: the built korvo program's
// commands, with a stand-in tool named in the profile.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "tests/tools/KorvoProgram.h"

using namespace korvoprogram;

namespace {

// A series image in exp/ with its digitisation folder, and a stand-in tool that notes its
// start, waits `sleep` seconds, keeps its control file in log/, writes the 3-D and OFF
// outputs the control file names and then runs `ending` (its exit, say).
void Prepare(const Folder& folder, int sleep, const std::string& ending = "") {
    fs::create_directories(folder / "exp/ObjectData");
    fs::create_directories(folder / "log");
    fs::copy_file(TestData("app/tissue.tif"), folder / "exp/emb_T001.tif");
    const fs::path tool = folder / "tool/peltra";
    fs::create_directories(tool.parent_path());
    std::ofstream(tool) << "#!/bin/sh\n"
                        << "name=$(basename \"$1\")\n"
                        << "touch '" << (folder / "log").string() << "'/\"started-$name\"\n"
                        << "sleep " << sleep << "\n"
                        << "cp \"$1\" '" << (folder / "log").string() << "'/\"$name\"\n"
                        << "awk -F'\\t' '$1==\"Output3D\"||$1==\"OutputOFF\"{print $2}' \"$1\" | "
                           "while IFS= read -r out; do echo made > \"$out\"; done\n"
                        << ending;
    fs::permissions(tool, fs::perms::owner_all);
    std::ofstream(folder / "Korvo.ini") << "[Peltra]\nTool=" << tool.string() << "\n";
}

// "Remove Close Nodes" returns at once: the window goes on while the tool runs, and the beep
// comes when it has ended.
TEST(KorvoProgramMeshTool, RemoveCloseNodesRunsInTheBackgroundThenBeeps) {
    Folder folder("mesh_tool_remove");
    Prepare(folder, 2);
    const fs::path during = folder / "during.png";
    const fs::path result = folder / "exp/ObjectData/emb.LessNodes.3D";
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "command Remove Close Nodes\n"
              << "wait file " << (folder / "log/started-tryPost.txt").string() << "\n"
              << "screenshot " << during.string() << "\n"
              << "wait beeps 1\n"
              << "expect file " << result.string() << "\n";
    }
    ASSERT_EQ(RunKorvo(folder.Path(), Quoted(folder / "exp/emb_T001.tif") + " --script " + Quoted(folder / "steps.txt")), 0)
        << Said(folder.Path());
    // The window was drawn while the tool still ran.
    EXPECT_LT(fs::last_write_time(during), fs::last_write_time(result));
    const std::string control = ReadAll(folder / "log/tryPost.txt");
    EXPECT_NE(control.find("Input\t" + (folder / "exp/ObjectData/emb.3D").string() + "\nRemoveCloseNodes\t12\n"),
              std::string::npos)
        << control;
    EXPECT_NE(ReadAll(folder / "stdout.txt").find("beep\n"), std::string::npos);
}

// Two jobs started one after the other, the first still running: each runs its own control.
TEST(KorvoProgramMeshTool, TwoJobsAtOnceRunTheirOwnControls) {
    Folder folder("mesh_tool_two");
    Prepare(folder, 1);
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "command Remove Close Nodes\n"
                 "command Triangles From Points\n"
                 "wait beeps 2\n"
              << "expect file " << (folder / "exp/ObjectData/emb.LessNodes.3D").string() << "\n"
              << "expect file " << (folder / "exp/ObjectData/emb.WithTri.3D").string() << "\n"
              << "expect file " << (folder / "exp/ObjectData/emb.WithTri.off").string() << "\n";
    }
    ASSERT_EQ(RunKorvo(folder.Path(), Quoted(folder / "exp/emb_T001.tif") + " --script " + Quoted(folder / "steps.txt")), 0)
        << Said(folder.Path());
}

// The job's own window shows while the tool runs; its Cancel ends the tool, which then writes
// nothing, and no beep comes.
TEST(KorvoProgramMeshTool, CancelInTheJobWindowEndsTheTool) {
    Folder folder("mesh_tool_cancel");
    Prepare(folder, 3);
    const fs::path window = folder / "job_window.png";
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "command Remove Close Nodes\n"
              << "wait file " << (folder / "log/started-tryPost.txt").string() << "\n"
              << "expect window Remove Close Nodes\n"
              << "screenshot tool " << window.string() << "\n"
              << "button Cancel\n";
    }
    ASSERT_EQ(RunKorvo(folder.Path(), Quoted(folder / "exp/emb_T001.tif") + " --script " + Quoted(folder / "steps.txt")), 0)
        << Said(folder.Path());
    std::this_thread::sleep_for(std::chrono::seconds(4));
    EXPECT_FALSE(fs::exists(folder / "exp/ObjectData/emb.LessNodes.3D"));
    EXPECT_FALSE(fs::exists(folder / "log/tryPost.txt"));
    EXPECT_EQ(Said(folder.Path()).find("beep"), std::string::npos);
    EXPECT_GT(fs::file_size(window), 500u);
    if (const char* keep = std::getenv("KORVO_SCREENSHOT_DIR"))
        fs::copy_file(window, fs::path(keep) / "mesh_tool_job.png", fs::copy_options::overwrite_existing);
}

// The private folders of the mesh tool's jobs in a temporary folder.
std::vector<std::string> PrivateFolders(const fs::path& temporary) {
    std::vector<std::string> found;
    for (const auto& f : fs::directory_iterator(temporary))
        if (f.path().filename().string().rfind("korvo-peltra-", 0) == 0) found.push_back(f.path().filename().string());
    return found;
}

// A job of a tool that runs 3 s, started by steps that then wait for the file; the jobs'
// temporary folder is "tmp" in the folder.
void PrepareJobThenWait(const Folder& folder, const fs::path& waitFor) {
    Prepare(folder, 3);
    fs::create_directories(folder / "tmp");
    std::ofstream(folder / "steps.txt") << "command Remove Close Nodes\nwait file " << waitFor.string() << "\n";
}

// The series image with its steps.txt, the jobs' temporary folder being "tmp" in the folder.
KorvoRun RunStepsWithTemporaryFolder(const Folder& folder) {
    return RunKorvoIn(folder.Path(), Quoted(folder / "exp/emb_T001.tif") + " --script " + Quoted(folder / "steps.txt"),
                      "TMPDIR=" + Quoted(folder / "tmp"));
}

// The program ends while a job runs: the tool ends with it (it writes nothing more) and the
// job's private folder is gone.
TEST(KorvoProgramMeshTool, AJobRunningWhenTheProgramEndsEndsWithIt) {
    Folder folder("mesh_tool_end");
    PrepareJobThenWait(folder, folder / "log/started-tryPost.txt");
    const KorvoRun run = RunStepsWithTemporaryFolder(folder);
    ASSERT_EQ(run.status, 0) << Said(folder.Path());
    EXPECT_TRUE(PrivateFolders(folder / "tmp").empty());
    std::this_thread::sleep_for(std::chrono::seconds(4));
    EXPECT_FALSE(fs::exists(folder / "log/tryPost.txt"));
    EXPECT_FALSE(fs::exists(folder / "exp/ObjectData/emb.LessNodes.3D"));
}

// A window that is killed takes its tool with it; the private folder it could not remove is
// removed by the next job of a later program.
TEST(KorvoProgramMeshTool, AKilledWindowEndsItsToolAndTheNextJobClearsItsFolder) {
    Folder folder("mesh_tool_killed");
    PrepareJobThenWait(folder, folder / "never");
    // The program itself in the background (not a shell around it), its id noted.
    const std::string start = "cd " + Quoted(folder.Path()) + " && { TMPDIR=" + Quoted(folder / "tmp") +
                              " QT_QPA_PLATFORM=offscreen KORVO_CONFIG_DIR=" + Quoted(folder.Path()) + " '" + KORVO_PATH +
                              "' " + Quoted(folder / "exp/emb_T001.tif") + " --script " + Quoted(folder / "steps.txt") +
                              " >/dev/null 2>&1 </dev/null & echo $! > " + Quoted(folder / "korvo.pid") + "; }";
    ASSERT_EQ(std::system(start.c_str()), 0);
    for (int k = 0; k < 300 && !fs::exists(folder / "log/started-tryPost.txt"); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const pid_t korvo = std::atoi(ReadAll(folder / "korvo.pid").c_str());
    ASSERT_GT(korvo, 0);
    ASSERT_TRUE(fs::exists(folder / "log/started-tryPost.txt"));
    const std::vector<std::string> left = PrivateFolders(folder / "tmp");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind("korvo-peltra-" + std::to_string(korvo) + "-", 0), 0u) << left[0];
    ::kill(korvo, SIGKILL);
    std::this_thread::sleep_for(std::chrono::seconds(4));
    EXPECT_FALSE(fs::exists(folder / "log/tryPost.txt")) << "the tool ran on after its window was killed";

    fs::remove(folder / "log/started-tryPost.txt");
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "command Remove Close Nodes\nwait beeps 1\n";
    }
    const KorvoRun again = RunStepsWithTemporaryFolder(folder);
    ASSERT_EQ(again.status, 0) << Said(folder.Path());
    EXPECT_TRUE(PrivateFolders(folder / "tmp").empty());
    EXPECT_TRUE(fs::exists(folder / "log/tryPost.txt"));
}

TEST(KorvoProgramMeshTool, NoToolAnywhereSaysSoWithoutBeep) {
    Folder folder("mesh_tool_none");
    fs::copy_file(TestData("app/tissue.tif"), folder / "tissue.tif");
    std::ofstream(folder / "Korvo.ini") << "[Peltra]\nTool=" << (folder / "nothing/peltra").string() << "\n";
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "command Triangles From Points\n"
                 "wait message Problems Loading Peltra\n";
    }
    ASSERT_EQ(RunKorvo(folder.Path(), Quoted(folder / "tissue.tif") + " --script " + Quoted(folder / "steps.txt")), 0)
        << Said(folder.Path());
    const std::string said = Said(folder.Path());
    EXPECT_EQ(said.find("beep"), std::string::npos) << said;
}

// A tool that fails (an exit status other than 0, or a signal) or a viewer that cannot be
// started reaches the user as a message naming the program and what went wrong, without the
// beep of a job done; the viewer is not started on what a failed tool may not have written.
// (They beeped as if done, without a word.) A job that succeeded beeps and starts its viewer.
TEST(KorvoProgramMeshTool, AFailedToolOrViewerIsToldWithoutBeep) {
    const struct {
        const char* name;
        const char* command;
        const char* ending;   // how the stand-in tool ends
        bool viewer;          // a stand-in viewer is named in the profile
        const char* said;     // TOOL stands for the tool's path; "" when the job succeeds (one beep)
    } cases[] = {
        {"exit_status", "Remove Close Nodes", "exit 3\n", false,
         "Remove Close Nodes: the mesh tool TOOL failed with exit status 3. Its outputs may be missing or incomplete."},
        {"killed", "Triangles From Points", "kill -9 $$\n", false,
         "Triangles From Points: the mesh tool TOOL was ended by signal 9 (Killed)."},
        {"failed_before_its_viewer", "Export FeatureGrids to VRML", "exit 1\n", true,
         "Export FeatureGrids to VRML: the mesh tool TOOL failed with exit status 1. Its outputs may be missing or "
         "incomplete; the viewer was not started."},
        {"no_viewer", "Export FeatureGrids to VRML", "", false,
         "Export FeatureGrids to VRML: the viewer meshpeek could not be started"},
        {"success_with_its_viewer", "Export FeatureGrids to VRML", "", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder(std::string("mesh_tool_failed_") + c.name);
        Prepare(folder, 0, c.ending);
        const fs::path tool = folder / "tool/peltra", viewer = folder / "tool/meshpeek";
        std::ofstream(viewer) << "#!/bin/sh\ntouch '" << (folder / "log/viewer-started").string() << "'\n";
        fs::permissions(viewer, fs::perms::owner_all);
        std::ofstream(folder / "Korvo.ini") << "[Peltra]\nTool=" << tool.string() << "\nViewer="
                                            << (c.viewer ? viewer : folder / "nothing/meshpeek").string() << "\n";
        std::string said = c.said;
        if (const std::size_t at = said.find("TOOL"); at != std::string::npos) said.replace(at, 4, tool.string());
        std::ofstream(folder / "steps.txt") << "command " << c.command << "\n"
                                            << (said.empty() ? "wait beeps 1" : "wait message " + said) << "\n";
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "exp/emb_T001.tif") + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_TRUE(fs::exists(folder / "log/started-tryPost.txt")) << "the tool did not run";
        EXPECT_EQ(run.out.find("beep") == std::string::npos, !said.empty()) << run.out;
        if (!said.empty()) EXPECT_NE(run.out.find("message: " + said), std::string::npos) << run.out;
        // The viewer runs on its own: its note may take a moment.
        const bool viewerStarts = said.empty();
        for (int k = 0; k < 100 && viewerStarts && !fs::exists(folder / "log/viewer-started"); ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!viewerStarts) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(fs::exists(folder / "log/viewer-started"), viewerStarts);
    }
}

// A model document has no image digitisation to name the 3-D model after: the jobs are
// refused, saying so, and no tool starts (it was handed the model ".3D" and wrote
// ".LessNodes.3D" and ".LessNodes.off" wherever it ran). The feature grid file is named after
// the current image of the first open document: when that is a model document, the jobs that
// hand the tool a feature grid are refused too (it was handed an empty name).
TEST(KorvoProgramMeshTool, NoImageToNameTheFilesAfterStartsNoToolAndSaysWhy) {
    Folder folder("mesh_tool_no_image");
    Prepare(folder, 0);
    fs::copy_file(Example("voronoi-default.txt"), folder / "exp/tissue.txt");
    const std::string model = (folder / "exp/tissue.txt").string(), image = (folder / "exp/emb_T001.tif").string();
    const struct {
        std::string files;   // opened in this order, the last one current
        const char* command;
        std::string said;
    } cases[] = {
        {Quoted(model), "Remove Close Nodes", "Remove Close Nodes: " + model + " is not an image"},
        {Quoted(model), "Export FeatureGrids to VRML", "Export FeatureGrids to VRML: " + model + " is not an image"},
        {Quoted(model) + " " + Quoted(image), "Interpolate Feature Grids",
         "Interpolate Feature Grids: the feature grid file is named after the current image of the first open "
         "document, and that document shows no image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        std::ofstream(folder / "steps.txt") << "command " << c.command << "\nwait message " << c.said << "\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), c.files + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << Said(folder.Path());
        EXPECT_NE(run.out.find("message: " + c.said), std::string::npos) << run.out;
        EXPECT_TRUE(fs::is_empty(folder / "log")) << "the tool was started";
        EXPECT_EQ(run.out.find("beep"), std::string::npos);
    }
}

// "Fabric Special" with its dialog answered: the table is written in ObjectDataFabric.
TEST(KorvoProgramMeshTool, FabricSpecialWritesItsTable) {
    Folder folder("fabric_special");
    fs::copy_file(TestData("app/tissue.tif"), folder / "tissue.tif");
    const fs::path picture = folder / "fabric_statistics.png";
    const fs::path table = folder / "ObjectDataFabric/tissue_48_32_Len24.xls";
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "dialog set X = 48\n"
                 "dialog set Y = 32\n"
                 "dialog set Box Length (pixels) for 12 Cells = 24\n"
                 "dialog set On Embryo Midline = 1\n"
              << "dialog screenshot " << picture.string() << "\n"
              << "dialog ok\n"
                 "command Fabric Special\n"
              << "expect file " << table.string() << "\n";
    }
    ASSERT_EQ(RunKorvo(folder.Path(), Quoted(folder / "tissue.tif") + " --script " + Quoted(folder / "steps.txt")), 0)
        << Said(folder.Path());
    const std::string text = ReadAll(table);
    EXPECT_EQ(text.rfind("Region\tKappa\tAlpha\tArea\tInputArea\nO12\t", 0), 0u) << text;
    for (const char* label : {"\nTL12\t", "\nTR12\t", "\nBL12\t", "\nBR12\t", "\nMid4\t", "\nOrigin\t", "\nAll\t"})
        EXPECT_NE(text.find(label), std::string::npos) << label;
    EXPECT_GT(fs::file_size(picture), 1000u);
    if (const char* keep = std::getenv("KORVO_SCREENSHOT_DIR"))
        fs::copy_file(picture, fs::path(keep) / "fabric_statistics.png", fs::copy_options::overwrite_existing);
}

// "Fabric Special" names its table by the centre and the box length only: a table there
// already (another measure of the same box, the midline switch turned, or the user's notes in
// it) is replaced only when the user says so; No measures nothing and keeps it. (It was
// written over with no question.)
TEST(KorvoProgramMeshTool, FabricSpecialAsksBeforeReplacingAnEarlierTable) {
    for (const char* answer : {"no", "yes"}) {
        SCOPED_TRACE(answer);
        Folder folder("fabric_again");
        fs::copy_file(TestData("app/tissue.tif"), folder / "tissue.tif");
        fs::create_directories(folder / "ObjectDataFabric");
        const fs::path table = folder / "ObjectDataFabric/tissue_48_32_Len24.xls";
        const std::string earlier = "an earlier table, with the user's notes\n";
        std::ofstream(table) << earlier;
        std::ofstream(folder / "steps.txt") << "dialog set X = 48\ndialog set Y = 32\n"
                                               "dialog set Box Length (pixels) for 12 Cells = 24\ndialog ok\nanswer "
                                            << answer << "\ncommand Fabric Special\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "tissue.tif") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("Fabric Special: " + table.string() + " exists already and would be replaced."),
                  std::string::npos)
            << run.out;
        const std::string text = ReadAll(table);
        if (std::string(answer) == "no") {
            EXPECT_EQ(text, earlier);
            EXPECT_NE(run.out.find("Fabric Special: nothing was measured; " + table.string() + " is kept as it was."),
                      std::string::npos)
                << run.out;
        } else {
            EXPECT_EQ(text.rfind("Region\tKappa\tAlpha\tArea\tInputArea\nO12\t", 0), 0u) << text;
        }
    }
}

// A box length of 1 pixel at the image's corner halves to boxes of no pixels (and a 2-pixel
// box past the corner): nothing is measured, and no box of no pixels stands for the whole image.
TEST(KorvoProgramMeshTool, FabricSpecialMeasuresNoBoxOfNoPixels) {
    Folder folder("fabric_no_pixels");
    fs::copy_file(TestData("app/tissue.tif"), folder / "tissue.tif");
    const fs::path table = folder / "ObjectDataFabric/tissue_0_0_Len1.xls";
    std::ofstream(folder / "steps.txt") << "dialog set X = 0\n"
                                           "dialog set Y = 0\n"
                                           "dialog set Box Length (pixels) for 12 Cells = 1\n"
                                           "dialog ok\n"
                                           "command Fabric Special\n"
                                           "expect message Nothing could be measured\n";
    ASSERT_EQ(RunKorvo(folder.Path(), Quoted(folder / "tissue.tif") + " --script " + Quoted(folder / "steps.txt")), 0)
        << Said(folder.Path());
    EXPECT_FALSE(fs::exists(table)) << ReadAll(table);
}

// "Traction To Image (All Files)": the y file of a name with an earlier "_X" (a_X_b_Y.txt) is
// that pair's y component, not an x file of a missing a_Y_b_Y.txt; a name with only a lower-case
// "_x" is listed but named as skipped, not passed over without a word.
TEST(KorvoProgramMeshTool, TractionToImageTakesNoYFileForAnXFile) {
    Folder folder("traction_y_files");
    const fs::path in = folder / "in";
    fs::create_directories(in);
    for (const char* name : {"a_X_b_X.txt", "a_X_b_Y.txt", "c_x.0001", "c_y.0001"}) {
        std::ofstream out(in / name);
        for (int k = 0; k < 58 * 154; ++k) out << k << "\n";
    }
    fs::copy_file(TestData("app/tissue.tif"), folder / "tissue.tif");
    std::ofstream(folder / "steps.txt") << "dialog set File = " << in.string() << "\ndialog ok\n"
                                        << "command Traction To Image (All Files)\n"
                                        << "expect message its name holds no\n";
    const KorvoRun run =
        RunKorvoIn(folder.Path(), Quoted(folder / "tissue.tif") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(fs::exists(in / "ObjectData/PC_C1.0txt.O"));
    EXPECT_EQ(run.out.find("a_Y_b_Y.txt"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find((in / "c_x.0001").string() + ": its name holds no \"_X\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Traction To Image: 1 of 2 traction fields written."), std::string::npos) << run.out;
}

// A job whose tool writes the image's digitisation and whose output is not read back:
// "Refine Selected Edges" by a tool that then fails, and "Reconstruct Selected Points", which
// hands the tool the digitisation folder and reads nothing back. The next save of the
// digitisation in hand (by "Save ObjectData", or the one before "." steps on) asks before
// writing over what the tool left; without a yes the digitisation is saved beside it. The save
// wrote over the tool's file without asking.
TEST(KorvoProgramMeshTool, ADigitisationTheToolChangedIsNotWrittenOverWithoutAsking) {
    const char* refine = "command Edge\ncommand Select\nclick 30 10\ncommand Refine Selected Edges\n"
                         "wait message failed with exit status 3. Its outputs may be missing or incomplete; the "
                         "digitisations were not read again.\n";
    const char* reconstruct = "command Node\ncommand Select\nclick 10 10\ncommand Reconstruct Selected Points\n"
                              "wait beeps 1\n";
    struct Case {
        const char* name;
        const char* job;     // the selection, the job and its end
        int exit;            // the tool's exit status
        const char* save;
        bool replaced;
    };
    const Case cases[] = {
        {"failed refinement, Save ObjectData", refine, 3, "command Save ObjectData\n", false},
        {"failed refinement, the save before the next image", refine, 3, "key .\nexpect title emb_T002.tif\n", false},
        {"failed refinement, replaced when the user says yes", refine, 3, "answer yes\ncommand Save ObjectData\n", true},
        {"reconstruction, Save ObjectData", reconstruct, 0, "command Save ObjectData\n", false},
    };
    auto points = [](const fs::path& file) { return std::atoi(ReadAll(file).c_str() + 24); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder("mesh_tool_changed_digitisation");
        Prepare(folder, 0);
        fs::copy_file(TestData("app/tissue.tif"), folder / "exp/emb_T002.tif");
        const fs::path mesh = folder / "exp/ObjectData/emb_T001.O", beside = folder / "exp/ObjectData/emb_T001.saved.O";
        std::ofstream(mesh) << "## Structure Points List\n2    # number polygon points\n\n"
                               "10  10  1  1  1   # x, y, value, iden, home\n50  10  1  2  1   # x, y, value, iden, home\n\n"
                               "## Structure Polygons List\n0    # number polygons\n\n"
                               "## StructureEdgesList\n1    # number edges\n1 1 2\n";
        // The tool writes a digitisation of three points over the image's, then ends.
        const fs::path tool = folder / "tool/peltra", left = folder / "tool/left.O";
        std::ofstream(left) << "## Structure Points List\n3    # number polygon points\n\n"
                               "10  10  1  1  1   # x, y, value, iden, home\n50  10  1  2  1   # x, y, value, iden, home\n"
                               "30  20  1  3  1   # x, y, value, iden, home\n\n## Structure Polygons List\n0    # number polygons\n";
        std::ofstream(tool) << "#!/bin/sh\ncp '" << left.string() << "' '" << mesh.string() << "'\nexit " << c.exit << "\n";
        fs::permissions(tool, fs::perms::owner_all);
        std::ofstream(folder / "steps.txt") << "expect points 2\n" << c.job << "expect points 2\n" << c.save;
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "exp/emb_T001.tif") + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find(mesh.string() + " was changed by the mesh tool and not read again"), std::string::npos)
            << run.out;
        ASSERT_EQ(points(left), 3);
        if (c.replaced) {
            EXPECT_EQ(points(mesh), 2);
            EXPECT_FALSE(fs::exists(beside));
        } else {
            EXPECT_EQ(points(mesh), 3) << "the tool's file was written over";
            EXPECT_EQ(points(beside), 2);
        }
    }
}

}  // namespace

namespace {

// Commands that write under names of their own into the folders of the set find there what an
// earlier run wrote, and the user may have edited since: the digitisation "Traction To Image"
// makes of a field, the mesh "Create Equilibra Meshes" puts in "Meshes", the tables of "Get
// Edge Pixel Intensities". Each asks once before replacing: No keeps the file and says so, Yes
// replaces it. They were written over without a word.
TEST(KorvoProgramMeshTool, RerunsAskBeforeReplacingWhatAnEarlierRunWrote) {
    struct Case {
        const char* name;
        const char* opened;       // the file the window opens, below the folder
        const char* steps;        // the command's prompts and the command; "@" is the folder
        const char* earlier;      // the earlier result, below the folder
        const char* keptSaid;     // what the run says of a kept file
    };
    const Case cases[] = {
        {"traction", "tissue.tif", "dialog set File = @/in\ndialog ok\ncommand Traction To Image (All Files)\n",
         "in/ObjectData/PC_C1.00012.O", "Kept as they were"},
        {"equilibra", "cells_C2.tif", "dialog ok\ncommand Create Equilibra Meshes\n", "Meshes/cells_C2.txt",
         "Kept as they were"},
        {"pixel tables", "q.0001.tif",
         "dialog set Enter Span Distance (1/2 height) (pixels) = 1\ndialog ok\n"
         "dialog set \"Enter Width Reduction (on each side) (pixels)\" = 0\ndialog ok\n"
         "command Get Edge Pixel Intensities\n",
         "q.0001_PixIntensityAll.csv", "the earlier tables were kept"},
    };
    const std::string edited = "the user's own edit\n";
    for (const Case& c : cases)
        for (const bool replace : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (replace ? ", yes" : ", no"));
            const Folder folder("reruns_ask");
            fs::copy_file(TestData("app/tissue.tif"), folder / "tissue.tif");
            fs::create_directories(folder / "in");
            for (const char* component : {"Tr_X.0012", "Tr_Y.0012"}) {
                std::ofstream out(folder / "in" / component);
                for (int k = 0; k < 58 * 154; ++k) out << k << "\n";
            }
            fs::copy_file(TestData("app/series/labels.tif"), folder / "cells_C6.tif");
            fs::copy_file(TestData("app/membranes.tif"), folder / "cells_C2.tif");
            fs::copy_file(TestData("app/tissue.tif"), folder / "q.0001.tif");
            fs::create_directories(folder / "ObjectData");
            fs::copy_file(TestData("app/series/two_squares.O"), folder / "ObjectData/q.0001.O");
            const fs::path earlier = folder / c.earlier;
            fs::create_directories(earlier.parent_path());
            std::ofstream(earlier) << edited;
            std::string steps = c.steps;
            if (const std::size_t at = steps.find('@'); at != std::string::npos) steps.replace(at, 1, folder.Path().string());
            std::ofstream(folder / "steps.txt") << "answer " << (replace ? "yes" : "no") << "\n" << steps;
            const KorvoRun run =
                RunKorvoIn(folder.Path(), Quoted(folder / c.opened) + " --script " + Quoted(folder / "steps.txt"));
            ASSERT_EQ(run.status, 0) << run.out << run.err;
            EXPECT_NE(run.out.find(c.earlier), std::string::npos) << "the question names the file\n" << run.out;
            if (replace) {
                EXPECT_NE(ReadAll(earlier), edited);
            } else {
                EXPECT_EQ(ReadAll(earlier), edited);
                EXPECT_NE(run.out.find(c.keptSaid), std::string::npos) << run.out;
            }
        }
}

}  // namespace
