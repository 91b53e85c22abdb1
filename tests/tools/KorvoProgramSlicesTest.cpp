// Models derived from a slice's model, made through the workbench's menu the way a user does.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/elements/CellPE2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdgePartial2DA.h"
#include "engine/model/Node.h"
#include "tests/tools/KorvoProgram.h"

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

}  // namespace
