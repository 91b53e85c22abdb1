// Models derived from a slice's model, made through the workbench's menu the way a user does.

#include <gtest/gtest.h>

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/elements/CellPE2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdgePartial2DA.h"
#include "engine/model/CSFace.h"
#include "engine/model/Node.h"
#include "platform/Vector2.h"
#include "tests/tools/KorvoProgram.h"
#include "tests/tools/ToolRun.h"

namespace {

using namespace korvoprogram;

// "Create CellPE2D Model" on a model document at time 12.5 writes "cells_PE.000012.5000.txt"
// beside the model: its upright edges (y 10 to 110) cross the scan lines y = 50 and 100 and
// become partial edges with middle nodes, the horizontal ones are dropped. The document keeps
// its own model and title.
TEST(KorvoProgram, CreateCellPE2DModelWritesTheMiddleNodeSnapshot) {
    const Folder folder("cellpe2d");
    fs::copy_file(TestData("app/slices/tall-cells.txt"), folder / "cells.txt");
    const fs::path written = folder / "cells_PE.000012.5000.txt";
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "command Create CellPE2D Model\nexpect file " << written.string()
              << "\nexpect title cells.txt\nexpect cells 2\nexpect cell 1\n";
    }
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "cells.txt") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << Said(folder.Path());

    CMekonData back(written.string());
    ASSERT_EQ(back.LoadModel(false), 3) << back.LastError();
    ASSERT_EQ(back.m_Elements.size(), 2u);
    for (int edge : {2, 4, 6}) {
        auto* partial = dynamic_cast<CSEdgePartial2DA*>(back.FindEdge(edge));
        ASSERT_NE(partial, nullptr) << "edge " << edge;
        EXPECT_EQ(partial->m_Points.size(), 2u);
        ASSERT_NE(back.FindNode(edge), nullptr);
        EXPECT_DOUBLE_EQ(back.FindNode(edge)->m_Current[1], 75.0);
    }
    for (int edge : {1, 3, 5, 7}) EXPECT_EQ(back.FindEdge(edge), nullptr) << "edge " << edge;
    EXPECT_EQ(static_cast<CellPE2D&>(*back.FindElement(1)).m_Edges, (std::vector<int>{2, 4}));
    EXPECT_EQ(static_cast<CellPE2D&>(*back.FindElement(2)).m_Edges, (std::vector<int>{6, 2}));
}


// "Create CellPE2D Model" names its model after the model's file up to its first "." and its
// time: run again after an edit, or on another slice of the same stem and time, it would land
// on the earlier result. That is replaced only when the user says so; No keeps it, writes
// nothing and says so. (Both were written over with no question.)
TEST(KorvoProgram, CreateCellPE2DModelAsksBeforeReplacingAnEarlierResult) {
    const struct {
        const char* name;
        const char* first;    // the model converted first
        const char* second;   // the edited model converted next
        const char* answer;
        bool replaced;
    } cases[] = {
        {"the same model after an edit, No", "cells.txt", "cells.txt", "no", false},
        {"the same model after an edit, Yes", "cells.txt", "cells.txt", "yes", true},
        {"another slice of the same stem and time, No", "cells.001.txt", "cells.002.txt", "no", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder("cellpe2d_again");
        const std::string model = ReadAll(TestData("app/slices/tall-cells.txt"));
        std::ofstream(folder / c.first) << model;
        const fs::path written = folder / "cells_PE.000012.5000.txt";
        std::ofstream(folder / "steps1.txt") << "command Create CellPE2D Model\nexpect file " << written.string() << "\n";
        ASSERT_EQ(RunKorvoIn(folder.Path(), Quoted(folder / c.first) + " --script " + Quoted(folder / "steps1.txt")).status, 0)
            << Said(folder.Path());
        const std::string earlier = ReadAll(written);
        // Node 5 moved right: the edge from it down to node 6 crosses the scan lines elsewhere.
        std::string edited = model;
        const std::string node = "5\t80\t110\t80\t110";
        ASSERT_NE(edited.find(node), std::string::npos);
        edited.replace(edited.find(node), node.size(), "5\t90\t110\t90\t110");
        std::ofstream(folder / c.second) << edited;
        std::ofstream(folder / "steps2.txt") << "answer " << c.answer << "\ncommand Create CellPE2D Model\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / c.second) + " --script " + Quoted(folder / "steps2.txt"));
        ASSERT_EQ(run.status, 0) << Said(folder.Path());
        EXPECT_NE(run.out.find("Create CellPE2D Model: 2 files exist already, the first " + written.string()),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(ReadAll(written) != earlier, c.replaced);
        EXPECT_EQ(run.out.find("Create CellPE2D Model: nothing was written; " + written.string() + " is kept as it was.") !=
                      std::string::npos,
                  !c.replaced)
            << run.out;
        if (c.replaced) {
            CMekonData back(written.string());
            ASSERT_EQ(back.LoadModel(false), 3) << back.LastError();
            ASSERT_NE(back.FindNode(6), nullptr);
            EXPECT_DOUBLE_EQ(back.FindNode(6)->m_Current[0], 86.5);   // edge 6, (90, 110) to (80, 10), at y 50 and 100
        }
    }
}

// A stack file of tests/data/app/slices: a first line "spacing N", then slice models separated
// by lines "----". Writes them as stack.0001.txt ... into the folder with the spacing as the
// number prompt's remembered value; with `times`, slice k is set to time k. The slice count.
int WriteStack(const Folder& folder, const std::string& name, bool times) {
    const std::string text = ReadAll(TestData("app/slices/" + name));
    const std::string spacing = text.substr(8, text.find('\n') - 8);
    std::ofstream(folder / "Korvo.ini") << "[Data]\nDoublePrompt=" << spacing << "\n";
    std::string rest = WithoutFirstLine(text);
    int k = 0;
    for (std::size_t at = 0; at <= rest.size();) {
        const std::size_t end = rest.find("----\n", at);
        std::string slice = rest.substr(at, end == std::string::npos ? std::string::npos : end - at);
        ++k;
        if (times) {
            const std::string was = "ActiveTime\t12.5";
            slice.replace(slice.find(was), was.size(), "ActiveTime\t" + std::to_string(k));
        }
        std::ofstream(folder / ("stack.000" + std::to_string(k) + ".txt")) << slice;
        if (end == std::string::npos) break;
        at = end + 5;
    }
    return k;
}

// "Group Cells Across Slices" numbers the outlines it groups with nothing on from the last
// group's id, in grey, ids a model file keeps for cells (not from 999888778, the outside's
// range), and builds the 3-D views from the outlines the edges walk (an edge whose orientation
// disagrees with its cells made an edge from a node to itself); every slice snapshot and both
// views read back before the command says it wrote them, slices of one time or of their own.
TEST(KorvoProgram, EveryModelTheGroupingWritesReadsBack) {
    const struct {
        const char* name;
        const char* stack;
        bool times;
        const char* snapshots;   // the snapshot of slice k: this with k for %d
        bool grouped;            // the two cells of every slice are grouped through the stack
    } cases[] = {
        {"loose outlines, one time", "loose-outline.txt", false, "stack.000%d.000012.5000.txt", false},
        {"loose outlines, times 1 to 3", "loose-outline.txt", true, "stack.00000%d.0000.txt", false},
        {"an edge oriented against its cells", "edge-orientation-against-its-cells.txt", false,
         "stack.000%d.000012.5000.txt", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder("group_readback_" + std::to_string(++n));
        const int slices = WriteStack(folder, c.stack, c.times);
        ASSERT_EQ(slices, 3);
        std::ofstream(folder / "steps.txt") << "dialog ok\ncommand Group Cells Across Slices\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "stack.0001.txt") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << Said(folder.Path());
        EXPECT_NE(run.out.find("3 slices grouped and written"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("beep"), std::string::npos) << run.out;
        std::set<int> ids;
        for (int k = 1; k <= slices; ++k) {
            char name[64];
            std::snprintf(name, sizeof name, c.snapshots, k);
            CMekonData slice((folder / name).string());
            ASSERT_EQ(slice.LoadModel(false), 3) << name << ": " << slice.LastError();
            std::set<int> own;
            for (const auto& [id, element] : slice.m_Elements) {
                ASSERT_NE(dynamic_cast<const Cell2D*>(element.get()), nullptr);
                own.insert(id);
                ids.insert(id);
                if (!c.grouped) {
                    EXPECT_EQ(element->m_Color[0], 64) << name << " cell " << id;
                }
            }
            if (c.grouped) {
                EXPECT_EQ(own, (std::set<int>{1, 2})) << name;
            }
        }
        // Ungrouped, the six outlines are numbered 1 to 6, each in one slice.
        if (!c.grouped) {
            EXPECT_EQ(ids, (std::set<int>{1, 2, 3, 4, 5, 6}));
        }
        for (const char* view : {"SlicesView3D.txt", "SlicesExplodeView3D.txt"}) {
            CMekonData model((folder / view).string());
            ASSERT_EQ(model.LoadModel(false), 3) << view << ": " << model.LastError();
            EXPECT_EQ(model.m_Faces.size(), 6u) << view;
        }
    }
}

// What a grouping wrote (the grouped slices' snapshots, perhaps edited since, the forming
// points and the 3-D views) is replaced by a second grouping, or by "Convert to CellPE3D
// Model" which writes the forming points and the view there too, only when the user says so;
// No writes nothing. (The conversion asked only for its 3-D model, the grouping for nothing.)
TEST(KorvoProgram, ASecondStackCommandAsksBeforeReplacingWhatTheGroupingWrote) {
    const struct {
        const char* name;
        const char* answers;   // the script answers the first question; the others are dismissed (No)
        const char* command;
        bool replaced;
    } cases[] = {
        // The grouping asks first whether its snapshots are slices of the stack (No), then
        // about the files it would replace (dismissed).
        {"grouped again, No", "answer no\n", "Group Cells Across Slices", false},
        {"converted after the grouping, No", "answer no\n", "Convert to CellPE3D Model", false},
        // Yes to the replacement; the snapshots are left out of the stack (dismissed).
        {"converted after the grouping, Yes", "answer yes\n", "Convert to CellPE3D Model", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder("group_again_" + std::to_string(++n));
        ASSERT_EQ(WriteStack(folder, "edge-orientation-against-its-cells.txt", false), 3);
        std::ofstream(folder / "steps1.txt") << "dialog ok\ncommand Group Cells Across Slices\n";
        ASSERT_EQ(RunKorvoIn(folder.Path(), Quoted(folder / "stack.0001.txt") + " --script " + Quoted(folder / "steps1.txt")).status, 0)
            << Said(folder.Path());
        const fs::path snapshot = folder / "stack.0001.000012.5000.txt", points = folder / "formpts.txt";
        ASSERT_TRUE(fs::exists(snapshot));
        ASSERT_TRUE(fs::exists(points));
        std::ofstream(snapshot, std::ios::app) << "\n";
        std::ofstream(points, std::ios::app) << "\n";
        const std::string editedSnapshot = ReadAll(snapshot), editedPoints = ReadAll(points);
        std::ofstream(folder / "steps2.txt") << c.answers << "dialog ok\ncommand " << c.command << "\n";
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "stack.0001.txt") + " --script " + Quoted(folder / "steps2.txt"));
        ASSERT_EQ(run.status, 0) << Said(folder.Path());
        EXPECT_NE(run.out.find("formpts.txt"), std::string::npos) << run.out;   // named in the question
        EXPECT_EQ(ReadAll(points) != editedPoints, c.replaced);
        if (std::string(c.command) == "Group Cells Across Slices") {
            EXPECT_EQ(ReadAll(snapshot) != editedSnapshot, c.replaced);
            EXPECT_EQ(run.out.find("3 slices grouped and written") != std::string::npos, c.replaced) << run.out;
        } else {
            EXPECT_EQ(fs::exists(folder / "voronoi3D.txt"), c.replaced);
        }
    }
}

// On a full disk (here a file-size limit of 0) the grouping log is not replaced by an empty
// file: the earlier log stays, and the command names it among what it could not write.
TEST(KorvoProgram, GroupingOnAFullDiskKeepsTheEarlierLog) {
    const Folder folder("group_full_disk");
    ASSERT_EQ(WriteStack(folder, "loose-outline.txt", false), 3);
    const std::string earlier = "Time To Run (mS) = 1\nan earlier run's log\n";
    std::ofstream(folder / "CellGroupingLog.txt") << earlier;
    std::ofstream(folder / "steps.txt") << "dialog ok\ncommand Group Cells Across Slices\n";
    // Only korvo has the limit: what it says goes through a pipe to a writer without one.
    const fs::path said = folder / "said.txt";
    const std::string command = "cd " + Quoted(folder.Path()) +
                                " && ( trap '' XFSZ; ulimit -f 0; QT_QPA_PLATFORM=offscreen KORVO_CONFIG_DIR=" +
                                Quoted(folder.Path()) + " timeout 30 '" + KORVO_PATH + "' " + Quoted(folder / "stack.0001.txt") +
                                " --script " + Quoted(folder / "steps.txt") + " </dev/null 2>&1; echo \"status $?\" ) | cat > " +
                                Quoted(said);
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string out = ReadAll(said);
    EXPECT_NE(out.find("status 5"), std::string::npos) << out;
    EXPECT_EQ(ReadAll(folder / "CellGroupingLog.txt"), earlier);
    EXPECT_NE(out.find((folder / "CellGroupingLog.txt").string() + ": the file could not be written"), std::string::npos)
        << out;
    EXPECT_NE(out.find("the earlier log, if any, is kept"), std::string::npos) << out;
    EXPECT_EQ(out.find("grouped and written"), std::string::npos) << out;
    EXPECT_EQ(out.find("beep"), std::string::npos) << out;
    for (const auto& f : fs::directory_iterator(folder.Path()))
        EXPECT_EQ(f.path().filename().string().find(".tmp"), std::string::npos) << f.path();
}

// A spacing between slices that cannot place the stack is refused before anything is
// written, naming the field: 1e308 passed as positive, but the exploded view lies five spacings
// apart, its z values overflowed, and "formpts.txt" held "-nan" heights and infinite volumes;
// a view whose slices lie beyond the coordinates a model file takes is refused on reading.
// The slice files, the log, the views and the forming points stay as they were (none here).
TEST(KorvoProgram, GroupingRefusesASpacingThatCannotPlaceTheStack) {
    const struct {
        const char* spacing;
        const char* why;
    } cases[] = {
        {"1e308", "the Spacing Between Slices 1e+308 puts the farthest slice of the 3-D view at z = inf"},
        {"2e49", "the Spacing Between Slices 2e+49 puts the farthest slice of the 3-D view at z = 2e+50, beyond the "
                 "coordinates a model file takes (within 1e+50)"},
        // Within a model file's coordinates but beyond the 3-D Voronoi generator's: the command
        // ended 0 with forming points the generator then refused.
        {"1e49", "the Spacing Between Slices 1e+49 puts the forming points of the 3-D view up to z = 1.25e+50, "
                 "beyond the coordinates the 3-D Voronoi generator takes (within 1e+09)"},
        {"1e30", "the Spacing Between Slices 1e+30 puts the forming points of the 3-D view up to z = 1.25e+31, "
                 "beyond the coordinates the 3-D Voronoi generator takes (within 1e+09)"},
        {"1e8", "the Spacing Between Slices 1e+08 puts the forming points of the 3-D view up to z = 1.25e+09"},
        {"0", "the Spacing Between Slices must be greater than 0 and finite (given 0)"},
        {"-5", "the Spacing Between Slices must be greater than 0 and finite (given -5)"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spacing);
        const Folder folder("group_spacing_" + std::to_string(++n));
        ASSERT_EQ(WriteStack(folder, "loose-outline.txt", false), 3);
        std::map<std::string, std::string> before;
        for (const auto& f : fs::directory_iterator(folder.Path())) before[f.path().filename().string()] = ReadAll(f.path());
        std::ofstream(folder / "steps.txt") << "dialog set Enter Spacing Between Slices (pixels) = " << c.spacing
                                            << "\ndialog ok\ncommand Group Cells Across Slices\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "stack.0001.txt") + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_NE(run.status, 0) << run.out;
        EXPECT_NE(run.out.find(std::string("Cell grouping refused: ") + c.why), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Nothing was changed or written."), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("grouped and written"), std::string::npos) << run.out;
        for (const auto& f : fs::directory_iterator(folder.Path())) {
            const std::string name = f.path().filename().string();
            if (name == "steps.txt" || name == "Korvo.ini" || name == "stdout.txt" || name == "stderr.txt") continue;
            ASSERT_TRUE(before.count(name)) << name << " was written";
            EXPECT_EQ(ReadAll(f.path()), before[name]) << name;
        }
    }
}

// "Convert to CellPE3D Model" stacks its 3-D view one spacing apart: a spacing that puts its
// farthest slice beyond the coordinates a model file takes is refused the same way, before a
// slice file is rewritten (1e308 passed as positive; the view's heights overflowed).
TEST(KorvoProgram, ConvertToCellPE3DRefusesASpacingThatCannotPlaceTheStack) {
    const struct {
        const char* spacing;
        const char* why;
    } cases[] = {
        {"1e308", "the Spacing Between Slices 1e+308 puts the farthest slice of the 3-D view at z = inf"},
        {"6e49", "the Spacing Between Slices 6e+49 puts the farthest slice of the 3-D view at z = 1.2e+50, beyond the "
                 "coordinates a model file takes (within 1e+50)"},
        // Within a model file's coordinates but beyond the 3-D Voronoi generator's: the views
        // and forming points were written and the slices re-saved before the generator refused.
        {"2e49", "the Spacing Between Slices 2e+49 puts the forming points of the 3-D view up to z = 5e+49, beyond "
                 "the coordinates the 3-D Voronoi generator takes (within 1e+09)"},
        {"1e30", "the Spacing Between Slices 1e+30 puts the forming points of the 3-D view up to z = 2.5e+30, beyond "
                 "the coordinates the 3-D Voronoi generator takes (within 1e+09)"},
        {"0", "the Spacing Between Slices must be greater than 0 and finite (given 0)"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spacing);
        const Folder folder("cellpe3d_spacing_" + std::to_string(++n));
        for (int k = 1; k <= 3; ++k)
            fs::copy_file(Example("voronoi-default.txt"), folder / ("stack.000" + std::to_string(k) + ".txt"));
        const std::string slice = ReadAll(folder / "stack.0001.txt");
        std::ofstream(folder / "steps.txt") << "dialog set Enter Spacing Between Slices (pixels) = " << c.spacing
                                            << "\ndialog ok\ncommand Convert to CellPE3D Model\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "stack.0001.txt") + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_NE(run.status, 0) << run.out;
        EXPECT_NE(run.out.find(std::string("Convert to CellPE3D Model refused: ") + c.why), std::string::npos) << run.out;
        for (int k = 1; k <= 3; ++k)
            EXPECT_EQ(ReadAll(folder / ("stack.000" + std::to_string(k) + ".txt")), slice) << "slice " << k;
        for (const char* name : {"formpts.txt", "SlicesView3D.txt", "voronoi3D.txt"})
            EXPECT_FALSE(fs::exists(folder / name)) << name;
    }
}

// A slice named as a file "Convert to CellPE3D Model" writes beside the slices (its 3-D model,
// forming points or view) would be written over by the result: the conversion refuses it,
// naming it, and the slice stays as it was. (A lone slice "voronoi3D.txt" became the 3-D model,
// the one input lost, and the command said "1 slices converted".)
TEST(KorvoProgram, ConvertToCellPE3DRefusesASliceNamedAsItsResult) {
    for (const char* name : {"voronoi3D.txt", "formpts.txt"}) {
        SCOPED_TRACE(name);
        const Folder folder("cellpe3d_slice_named_as_result");
        fs::copy_file(Example("voronoi-default.txt"), folder / name);
        const std::string slice = ReadAll(folder / name);
        std::ofstream(folder / "steps.txt") << "dialog set Enter Spacing Between Slices (pixels) = 8\ndialog ok\n"
                                               "command Convert to CellPE3D Model\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / name) + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_NE(run.out.find("Convert to CellPE3D Model: the slice " + (folder / name).string() +
                               " has the name of a file the conversion writes beside the slices"),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(run.out.find("slices converted"), std::string::npos) << run.out;
        EXPECT_EQ(ReadAll(folder / name), slice);
    }
}

// Even-odd point-in-polygon, the test's own.
bool Inside(const std::vector<Vector2>& polygon, double x, double y) {
    bool in = false;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Vector2 &a = polygon[i], &b = polygon[j];
        if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)) in = !in;
    }
    return in;
}

// "Convert to CellPE3D Model" of a stack of identical slices (the 200-cell Voronoi tissue):
// every forming point lies inside its cell's own outline, within the stack, and every cell's
// volume is its area times the stack's height, so identical columns get identical heights.
// The sphere through the corners of a thin cell at the tissue's edge was centred beyond the
// edge, its 3-D cell touched no other cell and the run stopped singular at step 0; the
// volumes per unit area ran from 271 to 9005 with 39 cells given none. Now every cell
// touches another and the model runs.
TEST(KorvoProgram, ConvertToCellPE3DKeepsEachFormingPointInsideItsCell) {
    const struct {
        int slices;
        double spacing;
        bool run;   // the model through a step of mekon-run
    } cases[] = {{5, 50.0, true}, {3, 8.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.slices) + " slices " + std::to_string(c.spacing) + " apart");
        const Folder folder("cellpe3d_inside_" + std::to_string(c.slices));
        for (int k = 1; k <= c.slices; ++k)
            fs::copy_file(Example("voronoi-default.txt"), folder / ("stack.000" + std::to_string(k) + ".txt"));
        std::ofstream(folder / "Korvo.ini") << "[Data]\nDoublePrompt=" << c.spacing << "\n";
        std::ofstream(folder / "steps.txt") << "dialog ok\ncommand Convert to CellPE3D Model\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "stack.0001.txt") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << Said(folder.Path());
        EXPECT_NE(run.out.find(std::to_string(c.slices) + " slices converted"), std::string::npos) << run.out;

        // Each cell's outline and area from the slice as it lies on disk.
        CMekonData slice(Example("voronoi-default.txt").string());
        ASSERT_EQ(slice.LoadModel(false), 3) << slice.LastError();
        std::map<int, std::vector<Vector2>> outlines;
        for (const auto& [id, element] : slice.m_Elements) {
            auto* cell = dynamic_cast<Cell2D*>(element.get());
            ASSERT_NE(cell, nullptr);
            cell->SetNodesFromEdges();
            for (int n : cell->m_NodeIDs)
                outlines[id].emplace_back(slice.FindNode(n)->m_Current[0], slice.FindNode(n)->m_Current[1]);
        }
        const double height = c.slices * c.spacing;   // each slice stands for one spacing
        const double top = 0.5 * c.spacing, bottom = -(c.slices - 0.5) * c.spacing;
        std::set<int> pointed;
        std::ifstream points(folder / "formpts.txt");
        for (std::string line; std::getline(points, line);) {
            std::istringstream fields(line);
            double x, y, z, volume = -1.0;
            std::string idWord, volumeWord;
            int id = 0;
            ASSERT_TRUE(fields >> x >> y >> z >> idWord >> id) << line;
            fields >> volumeWord >> volume;
            ASSERT_EQ(outlines.count(id), 1u) << line;
            pointed.insert(id);
            const std::vector<Vector2>& outline = outlines[id];
            EXPECT_TRUE(Inside(outline, x, y)) << "cell " << id << ": " << line;
            EXPECT_TRUE(z >= bottom && z <= top) << "cell " << id << ": " << line;
            double twiceArea = 0.0;
            for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++)
                twiceArea += outline[j].x * outline[i].y - outline[i].x * outline[j].y;
            EXPECT_NEAR(volume / (0.5 * std::fabs(twiceArea)), height, 1e-3 * height) << "cell " << id << ": " << line;
        }
        EXPECT_EQ(pointed.size(), outlines.size());

        const fs::path tissue = folder / "voronoi3D.txt";
        CMekonData model(tissue.string());
        ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
        EXPECT_EQ(model.m_Elements.size(), outlines.size());
        std::set<int> touching;
        for (const auto& [id, face] : model.m_Faces)
            if (model.FindElement(face->m_Cell1) && model.FindElement(face->m_Cell2))
                touching.insert({face->m_Cell1, face->m_Cell2});
        for (const auto& [id, element] : model.m_Elements) EXPECT_EQ(touching.count(id), 1u) << "cell " << id;
        if (!c.run) continue;
        const enginetest::TempDir runFolder;
        fs::copy_file(tissue, runFolder / "tissue.txt");
        // Its cells take the volumes of their forming points as targets, apart from their own:
        // a run that pulls them there damages nothing.
        const tooltest::Result r = tooltest::RunMekon(runFolder, tooltest::Quoted(runFolder / "tissue.txt") + " --steps 1");
        EXPECT_TRUE(tooltest::FoamRanWithAtMostCrossedFaces(r)) << r.status << ": " << r.out << r.err;
    }
}

}  // namespace

namespace {

// "Convert to CellPE3D Model" run on a stack of three copies of the default tissue, spaced 8.
KorvoRun ConvertThreeDefaultSlices(const Folder& folder) {
    for (int k = 1; k <= 3; ++k)
        fs::copy_file(Example("voronoi-default.txt"), folder / ("stack.000" + std::to_string(k) + ".txt"));
    std::ofstream(folder / "Korvo.ini") << "[Data]\nDoublePrompt=8\n";
    std::ofstream(folder / "steps.txt") << "dialog ok\ncommand Convert to CellPE3D Model\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "stack.0001.txt") + " --script " + Quoted(folder / "steps.txt"));
    return run;
}

// A stack of equal slices of the 200-cell Voronoi tissue gives forming points in general
// position (each cell's sphere centre moved by a random offset), so every Voronoi corner of the
// 3-D tissue is met by four edges and the conversion says nothing of crowded nodes. qhull used
// to merge nearby corners with a radius hundreds of times its own here: ten corners fewer,
// cell volumes off by up to 8e-5, a face 0.27 in area against 0.70, and a warning in the
// message of nodes where more than four edges meet.
TEST(KorvoProgram, ConvertToCellPE3DOfRandomFormingPointsHasNoCrowdedJunction) {
    const Folder folder("cellpe3d_uncrowded");
    const KorvoRun run = ConvertThreeDefaultSlices(folder);
    ASSERT_EQ(run.status, 0) << Said(folder.Path());
    EXPECT_NE(run.out.find("Convert to CellPE3D Model: 3 slices converted"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("more than four edges meet"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("more than three faces"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("not done"), std::string::npos) << run.out;
    CMekonData model((folder / "voronoi3D.txt").string());
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    int cells = 0;
    for (const auto& [id, element] : model.m_Elements) cells += element->m_ElementType == 13;
    EXPECT_EQ(cells, 200);
}

// The stack's 3-D view leaves out outlines that keep fewer than three nodes off the axes, and
// forming points the fitted sphere put outside their cells are moved in. Those were lines of
// the message log only (22 for three slices of the default tissue); the closing message now
// warns of them, counts and first ids, naming the view, and the conversion still succeeds.
TEST(KorvoProgram, ConvertToCellPE3DTellsWhatItsSliceViewChangedAndSucceeds) {
    const Folder folder("cellpe3d_view_changes");
    const KorvoRun run = ConvertThreeDefaultSlices(folder);
    ASSERT_EQ(run.status, 0) << Said(folder.Path());
    const std::size_t message = run.out.find("message: Convert to CellPE3D Model: 3 slices converted");
    ASSERT_NE(message, std::string::npos) << run.out;
    const std::string view = (folder / "SlicesView3D.txt").string() + ": ";
    const std::size_t told = run.out.find(view, message);
    ASSERT_NE(told, std::string::npos) << run.out;
    const std::string line = run.out.substr(told, run.out.find('\n', told) - told);
    for (const char* part : {"18 slice outlines left out as faces (slice 0 cell 2, slice 0 cell 3, slice 0 cell 6, "
                             "slice 0 cell 8, slice 0 cell 13 and 13 more; the first: its node 4 lies on an axis",
                             "63 outlines pass over nodes on an axis",
                             "7 forming points lay outside their cells and were moved inside (cells 1, 2, 4, 13, 99 "
                             "and 2 more)", "; the message log names each"})
        EXPECT_NE(line.find(part), std::string::npos) << part << "\n" << line;
    EXPECT_EQ(run.out.find("not done"), std::string::npos) << run.out;
    CMekonData model((folder / "voronoi3D.txt").string());
    EXPECT_EQ(model.LoadModel(false), 3) << model.LastError();
}

}  // namespace

namespace {

// The stack commands write their outputs under fixed names beside the slices (the 3-D views,
// the forming points, the 3-D model, the grouping's log), names that hold the stack's: "Slices"
// is in "SlicesView3D.txt", "p" in "formpts.txt". Those outputs were read as more slices:
// Convert to CellPE3D converted five slices of three, a second grouping grouped seven, and a
// point file left by an earlier run made every command refuse it as a model. (The grouping's
// snapshots of the slices are taken away between the runs: they are asked about on their own.)
TEST(KorvoProgram, StackCommandsPassOverTheOutputsOfEarlierStackCommands) {
    int n = 0;
    for (const char* stack_name : {"Slices.000%d.txt", "p.000%d.txt"}) {   // slice k: %d is k
        SCOPED_TRACE(stack_name);
        const Folder folder("stack_outputs_" + std::to_string(++n));
        const fs::path stack = folder / "stack";
        fs::create_directory(stack);
        std::vector<fs::path> slices;
        for (int k = 1; k <= 3; ++k) {
            char name[64];
            std::snprintf(name, sizeof name, stack_name, k);
            slices.push_back(stack / name);
            fs::copy_file(TestData("app/slices/grid-3x3.txt"), slices.back());
        }
        std::ofstream(folder / "Korvo.ini") << "[Data]\nDoublePrompt=10\n";
        // Each step as a run of its own; the later ones replace what the earlier ones wrote.
        const struct {
            const char* steps;
            const char* said;
        } runs[] = {
            {"dialog ok\ncommand Group Cells Across Slices\n", "Group Cells Across Slices: 3 slices grouped and written"},
            {"dialog ok\nanswer yes\ncommand Convert to CellPE3D Model\n",
             "Convert to CellPE3D Model: 3 slices converted"},
            {"dialog ok\nanswer yes\ncommand Group Cells Across Slices\n",
             "Group Cells Across Slices: 3 slices grouped and written"},
        };
        for (const auto& r : runs) {
            SCOPED_TRACE(r.steps);
            for (const fs::path& slice : slices)
                fs::remove(slice.parent_path() / (slice.stem().string() + ".000000.0000.txt"));
            std::ofstream(folder / "steps.txt") << r.steps;
            const KorvoRun run =
                RunKorvoIn(folder.Path(), Quoted(slices.front()) + " --script " + Quoted(folder / "steps.txt"));
            ASSERT_EQ(run.status, 0) << run.out << run.err;
            EXPECT_NE(run.out.find(r.said), std::string::npos) << run.out;
        }
        for (const char* output : {"SlicesView3D.txt", "SlicesExplodeView3D.txt", "formpts.txt", "voronoi3D.txt"})
            EXPECT_TRUE(fs::exists(stack / output)) << output;
        // No view was taken as a slice and snapshotted as one.
        for (const auto& entry : fs::directory_iterator(stack)) {
            const std::string name = entry.path().filename().string();
            EXPECT_FALSE(name.rfind("SlicesView3D.", 0) == 0 && name != "SlicesView3D.txt") << name;
        }
    }
}

}  // namespace
