#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/boundary/BCFace3D.h"
#include "engine/boundary/Protrusion.h"
#include "engine/driver/Model.h"
#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/RunOnCompare.h"
#include "tests/tools/ToolRun.h"

// The cell rules of a run through the mekon-run program: the CMM input made from scar models
// and read back, lamellipodia, protrusions and corner detachment.

namespace {

namespace fs = std::filesystem;
using enginetest::ReadAll;
using enginetest::WriteAll;
using Folder = enginetest::TempDir;

using tooltest::Quoted;
using tooltest::Result;

Result RunTool(const Folder& folder, const std::string& args) { return tooltest::RunMekon(folder, args); }


std::string PatchText() { return ReadAll(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt"); }

// The text with lines added at the head of its run controls.
std::string WithControls(std::string text, const std::string& lines)
{
    const std::string head = "BEGIN_CONTROLS\n";
    const std::size_t at = text.find(head);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) text.insert(at + head.size(), lines);
    return text;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Number(double v)
{
    std::ostringstream s;
    s << v;
    return s.str();
}

// Files of the folder whose names begin with `stem`.
std::vector<std::string> FilesStartingWith(const fs::path& folder, const std::string& stem)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(stem, 0) == 0) names.push_back(entry.path().filename().string());
    return names;
}

// The pulled patch of "EVL" cells whose control has a permeability table; "ECCell2" (the same
// tables, no area condition) and "VI2" are there for the EVL cells that come off the border,
// which turn "Liquid" in the first step. Such a cell has no area condition, so no pressure row:
// its shared edges add terms for its neighbours' rows only. It used to keep the row number of
// its last condition, and the next step put terms outside the system and stopped.
TEST(MekonRunCellRules, ACellTurnedLiquidAddsNoPermeabilityTermsToARowItNoLongerHas)
{
    const std::string types = "Normal\tMedium\tBorder2\tBorder\tEVL\tLiquid\n"
                              "1\t1\t0\t0\t1\t1\n\t0\t0\t0\t1\t1\n\t\t0\t0\t0\t0\n\t\t\t0\t0\t0\n\t\t\t\t1\t1\n\t\t\t\t\t1\n"
                              "Permeability\n"
                              "0.5\t0.5\t0\t0\t0.5\t0.5\n\t0\t0\t0\t0.5\t0.5\n\t\t0\t0\t0\t0\n\t\t\t0\t0\t0\n\t\t\t\t0.5\t0.5\n\t\t\t\t\t0.5\n";
    std::string text = PatchText();
    const std::string control = "CellControl\tPlaneStress\t0\t0\t0\tVolumeConstraint\t1\n"
                                "Normal\tMedium\tBorder2\tBorder\n1\t1\t1\t1\n\t0\t1\t1\n\t\t1\t1\n\t\t\t1\n";
    ASSERT_NE(text.find(control), std::string::npos);
    text.replace(text.find(control), control.size(),
                 "CellControl\tPlaneStress\t0\t0\t0\tVolumeConstraint\t1\n" + types + "ECCell2\tPlaneStress\t0\t0\t0\n" + types);
    ASSERT_NE(text.find("VICell\t1\t0.3\n"), std::string::npos);
    text.replace(text.find("VICell\t1\t0.3\n"), 14, "VICell\t1\t0.3\nVI2\t1\t0.3\n");
    for (std::size_t at = text.find("\tNormal\t"); at != std::string::npos; at = text.find("\tNormal\t", at))
        text.replace(at, 8, "\tEVL\t");
    Folder folder;
    WriteAll(folder / "p.txt", text);
    const Result r = RunTool(folder, Quoted(folder / "p.txt") + " --steps 3");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("step 3 of 3"), std::string::npos) << r.err;
    // The rule did turn cells liquid.
    const std::string first = ReadAll(folder / "p.000001.0000.txt");
    EXPECT_NE(first.find("\tECCell2\t"), std::string::npos);
    EXPECT_NE(first.find("\tLiquid\t"), std::string::npos);
}

// A run with "CreateCMMInputFromScarFile" maps the patch onto its scar models (here the same
// patch saved at times 0 and 10 with edge values, mapped by id) and writes the two CMM tables
// without taking a step; a later run of the same model with "UseEdgeTonusFromCMMFile" takes
// its edges' tonus from the table. The values are a hundredth of the edge id, a tonus of the
// size of the pull: the id itself pulls the held border through itself in the one step (next
// test).
TEST(MekonRunCellRules, ScarModelsBecomeTheCMMTablesThatALaterRunReads)
{
    Folder folder;
    const fs::path scars = folder / "scars";
    fs::create_directories(scars);
    WriteAll(folder / "patch.txt", PatchText());
    CMekonData patch((folder / "patch.txt").string());
    ASSERT_EQ(patch.LoadModel(false), 3) << patch.LastError();
    for (const double time : {0.0, 10.0}) {
        patch.m_Controls.m_ActiveTime = time;
        for (auto& [id, edge] : patch.m_Edges) edge->m_Special1 = (time + 1.0) * id / 100.0;
        ASSERT_EQ(patch.SaveModel((scars / ("cells_postScar" + Number(time) + ".txt")).string()), 3);
    }
    WriteAll(scars / "notes.txt", "not a scar model");   // no "_postScar": not read
    std::vector<double> areas;
    for (const auto& [id, element] : patch.m_Elements)
        if (auto* cell = dynamic_cast<Cell2D*>(element.get())) areas.push_back(cell->CalculateArea());

    const fs::path model = folder / "run.v1.txt";
    WriteAll(model, WithControls(PatchText(), "CreateCMMInputFromScarFile File scars\n"));
    const Result r = RunTool(folder, Quoted(model));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("End of Simulation"), std::string::npos) << "no step is taken";
    EXPECT_EQ(FilesStartingWith(folder.Path(), "run.0").size(), 0u) << "no snapshot is written";

    const std::vector<std::string> tonus = Lines(ReadAll(folder / "run_CMMTonus.csv"));
    ASSERT_EQ(tonus.size(), 1 + patch.m_Edges.size());
    EXPECT_EQ(tonus[0], "EdgeID,Description,0,10");
    std::size_t row = 1;
    for (const auto& [id, edge] : patch.m_Edges)
        EXPECT_EQ(tonus[row++], std::to_string(id) + ",Radial," + Number(id / 100.0) + "," + Number(11.0 * id / 100.0));
    const std::vector<std::string> area = Lines(ReadAll(folder / "run_CMMArea.csv"));
    ASSERT_EQ(area.size(), 1 + areas.size());
    EXPECT_EQ(area[0], "CellID,Description,0,10");
    for (std::size_t k = 0; k < areas.size(); ++k)   // the scar cells keep their areas
        EXPECT_EQ(area[k + 1].substr(area[k + 1].find(",,") + 1), "," + Number(areas[k]) + "," + Number(areas[k]))
            << area[k + 1];

    // The later run: its first step (at time 0) takes the tonus of the table's time 0, which
    // the snapshot after it shows as each edge's Special1.
    WriteAll(model, WithControls(PatchText(), "UseEdgeTonusFromCMMFile TonusABR (1,1,1) AreaChange (1)\n"));
    const Result later = RunTool(folder, Quoted(model) + " --steps 1");
    ASSERT_EQ(later.status, 0) << later.out << later.err;
    EXPECT_EQ(later.out.find("cannot be opened"), std::string::npos) << later.out;
    std::vector<std::string> snapshots = FilesStartingWith(folder.Path(), "run.0");
    ASSERT_EQ(snapshots.size(), 2u);
    std::sort(snapshots.begin(), snapshots.end());
    CMekonData after((folder / snapshots.back()).string());
    ASSERT_EQ(after.LoadModel(false), 3) << after.LastError();
    for (const auto& [id, edge] : after.m_Edges) EXPECT_DOUBLE_EQ(edge->m_Special1, id / 100.0) << id;
}

// A tonus table whose header holds a column that is no time ("x", between the times 0 and 1):
// the column is left out of every row, as the warning says, so the second step (at time 1) takes
// the values under "1". Before, the values under "x" were taken for time 1 and every later column
// shifted one time early.
TEST(MekonRunCellRules, ATonusTableColumnThatIsNoTimeIsLeftOutOfEveryRow)
{
    Folder folder;
    const fs::path model = folder / "run.txt";
    WriteAll(model, WithControls(PatchText(), "UseEdgeTonusFromCMMFile TonusABR (1,1,1) AreaChange (0)\n"));
    CMekonData patch(model.string());
    ASSERT_EQ(patch.LoadModel(false), 3) << patch.LastError();
    std::string tonus = "EdgeID,Description,0,x,1\n";
    for (const auto& [id, edge] : patch.m_Edges)
        tonus += std::to_string(id) + ",Radial," + Number(id / 100.0) + ",7," + Number(id / 200.0) + "\n";
    WriteAll(folder / "run_CMMTonus.csv", tonus);
    const Result r = RunTool(folder, Quoted(model) + " --steps 2");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string table = (folder / "run_CMMTonus.csv").string();
    EXPECT_NE(r.out.find(table + ", line 1: column 4 of the header, \"x\", is not a time; the column is left out"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("fields where the header gives"), std::string::npos) << r.out;
    CMekonData after((folder / "run.000002.0000.txt").string());
    ASSERT_EQ(after.LoadModel(false), 3) << after.LastError();
    for (const auto& [id, edge] : after.m_Edges) EXPECT_DOUBLE_EQ(edge->m_Special1, id / 200.0) << id;
}

// A scar model edge whose "Special1Divisor" is 0 (the value cannot be divided by it) went into
// the CMM tonus table undivided without a word. The table still takes it undivided, and the log
// says so once per scar model, naming the model and the edges; the edges of other divisors are
// divided as before.
TEST(MekonRunCellRules, AScarEdgeWithADivisorOf0IsTakenUndividedAndSaid)
{
    Folder folder;
    const fs::path scars = folder / "scars";
    fs::create_directories(scars);
    WriteAll(folder / "patch.txt", PatchText());
    CMekonData patch((folder / "patch.txt").string());
    ASSERT_EQ(patch.LoadModel(false), 3) << patch.LastError();
    const std::map<int, double> divisors = {{3, 0.0}, {7, 0.0}, {11, 4.0}};
    for (auto& [id, edge] : patch.m_Edges) {
        edge->m_Special1 = id / 10.0;
        auto* e = dynamic_cast<CSEdge2DA*>(edge.get());
        ASSERT_NE(e, nullptr);
        if (divisors.count(id)) e->m_Special1Divisor = divisors.at(id);
    }
    const fs::path scar = scars / "cells_postScar0.txt";
    ASSERT_EQ(patch.SaveModel(scar.string()), 3);
    ASSERT_NE(ReadAll(scar).find("\tSpecial1Divisor\t0"), std::string::npos) << "the scar model keeps the divisor";

    WriteAll(folder / "run.txt", WithControls(PatchText(), "CreateCMMInputFromScarFile File scars\n"));
    const Result r = RunTool(folder, Quoted(folder / "run.txt"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("WARNING the scar model "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("cells_postScar0.txt: edges 3, 7 have \"Special1Divisor 0\""), std::string::npos) << r.out;
    EXPECT_EQ(tooltest::CountOf(r.out, "Special1Divisor 0"), 1u) << r.out;
    const std::vector<std::string> tonus = Lines(ReadAll(folder / "run_CMMTonus.csv"));
    std::map<int, std::string> rows;
    for (std::size_t k = 1; k < tonus.size(); ++k) rows[std::stoi(tonus[k])] = tonus[k];
    EXPECT_EQ(rows[3], "3,Radial,0.3");
    EXPECT_EQ(rows[7], "7,Radial,0.7");
    EXPECT_EQ(rows[11], "11,Radial,0.275");
    EXPECT_EQ(rows[12], "12,Radial,1.2");
}

// A tonus table whose values are the edge ids (up to 111, the pull is 0.3) shortens the edges
// of the pulled right border so hard that the one step moves their ends past each other:
// node 53 goes from (95.3, 35) to (110.6, 21.5), node 39 from (95.3, 25) to (107.6, 36.4), and
// cells 18, 24 and 30 are pulled through themselves with their areas still positive. Those
// edges end at held nodes, which no exchange touches, so nothing mends them: the run ends
// with status 6 and names the cells, where it used to end with 0.
TEST(MekonRunCellRules, ATonusTableThatPullsTheHeldBorderThroughItselfEndsTheRunWith6)
{
    Folder folder;
    const fs::path model = folder / "run.v1.txt";
    WriteAll(model, WithControls(PatchText(), "UseEdgeTonusFromCMMFile TonusABR (1,1,1) AreaChange (1)\n"));
    CMekonData patch(model.string());
    ASSERT_EQ(patch.LoadModel(false), 3) << patch.LastError();
    std::string tonus = "EdgeID,Description,0,10\n", area = "CellID,Description,0,10\n";
    for (const auto& [id, edge] : patch.m_Edges)
        tonus += std::to_string(id) + ",Radial," + Number(id) + "," + Number(11.0 * id) + "\n";
    for (const auto& [id, element] : patch.m_Elements)
        if (auto* cell = dynamic_cast<Cell2D*>(element.get()))
            area += std::to_string(id) + ",," + Number(cell->CalculateArea()) + "," + Number(cell->CalculateArea()) + "\n";
    WriteAll(folder / "run_CMMTonus.csv", tonus);
    WriteAll(folder / "run_CMMArea.csv", area);
    const Result r = RunTool(folder, Quoted(model) + " --steps 1");
    EXPECT_EQ(r.status, 6) << r.out << r.err;
    EXPECT_EQ(r.out.find("cannot be opened"), std::string::npos) << r.out;
    // Each cell is named with the step it was first seen so and the edge folded over it, which
    // ends at a held border node: no exchange mends it.
    EXPECT_NE(r.err.find("damaged: 3 cells whose edges cross each other: 18 (first at step 1; edge 71 folded, at node 39 "
                         "of condition \"Right39\", which no neighbour exchange reaches), 24 (first at step 1; edge 91 "
                         "folded, at node 66 of condition \"Right66\", which no neighbour exchange reaches), 30 (first "
                         "at step 1; edge 109 folded, at node 81 of condition \"Right81\", which no neighbour exchange "
                         "reaches)."),
              std::string::npos)
        << r.err;
}

// With "ScarOrient" each edge takes the value of the scar edge at the nearest angle around the
// scar model's centre, measured from the ScarOrient direction (around this model from (0, -1)).
// The scar model here is the patch turned a quarter round, whose edge k carries 1000 + k: with
// the direction (1, 0), (0, -1) turned likewise, each edge takes an edge on its own ray from the
// patch's centre. Only the direction counts: (1e308, 0) maps as (1, 0) does.
TEST(MekonRunCellRules, ScarOrientMapsEachEdgeToTheScarEdgeAtItsAngle)
{
    Folder folder;
    fs::create_directories(folder / "scars");
    WriteAll(folder / "patch.txt", PatchText());
    CMekonData patch((folder / "patch.txt").string());
    ASSERT_EQ(patch.LoadModel(false), 3) << patch.LastError();
    double low[2] = {1e300, 1e300}, high[2] = {-1e300, -1e300};
    for (const auto& [id, node] : patch.m_Nodes)
        for (int a = 0; a < 2; ++a) {
            low[a] = std::min(low[a], node->m_Current[a]);
            high[a] = std::max(high[a], node->m_Current[a]);
        }
    const double centre[2] = {(low[0] + high[0]) / 2.0, (low[1] + high[1]) / 2.0};
    std::map<int, std::array<double, 2>> ray;   // edge id -> unit vector from the centre to its midpoint
    for (const auto& [id, edge] : patch.m_Edges) {
        const Vector2 mid = dynamic_cast<const CSEdge2DA&>(*edge).GetMidPoint(false);
        const double dx = mid.x - centre[0], dy = mid.y - centre[1], length = std::hypot(dx, dy);
        ray[id] = {dx / length, dy / length};
    }

    CMekonData scar((folder / "patch.txt").string());
    ASSERT_EQ(scar.LoadModel(false), 3) << scar.LastError();
    for (auto& [id, node] : scar.m_Nodes)
        for (double* p : {node->m_Current, node->m_Initial}) {
            const double x = p[0];
            p[0] = -p[1];
            p[1] = x;
        }
    for (auto& [id, edge] : scar.m_Edges) edge->m_Special1 = 1000.0 + id;
    ASSERT_EQ(scar.SaveModel((folder / "scars" / "cells_postScar.txt").string()), 3);

    std::map<std::string, std::string> tables;
    for (const std::string direction : {"(1,0)", "(1e308,0)"}) {
        SCOPED_TRACE(direction);
        const fs::path model = folder / "run.txt";
        WriteAll(model, WithControls(PatchText(), "CreateCMMInputFromScarFile ScarOrient " + direction + " File scars\n"));
        const Result r = RunTool(folder, Quoted(model));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        tables[direction] = ReadAll(folder / "run_CMMTonus.csv");
    }
    const std::vector<std::string> rows = Lines(tables["(1,0)"]);
    ASSERT_EQ(rows.size(), 1 + patch.m_Edges.size());
    int elsewhere = 0;
    for (std::size_t k = 1; k < rows.size(); ++k) {
        int id = 0, source = 0;
        ASSERT_EQ(std::sscanf(rows[k].c_str(), "%d,Radial,%d", &id, &source), 2) << rows[k];
        source -= 1000;
        ASSERT_EQ(ray.count(id), 1u) << rows[k];
        ASSERT_EQ(ray.count(source), 1u) << rows[k];
        const auto& a = ray[id];
        const auto& b = ray[source];
        EXPECT_NEAR(a[0] * b[1] - a[1] * b[0], 0.0, 1e-9) << rows[k];
        EXPECT_GT(a[0] * b[0] + a[1] * b[1], 0.0) << rows[k];
        elsewhere += source != id;
    }
    EXPECT_LT(elsewhere, static_cast<int>(patch.m_Edges.size()) / 2);   // mostly its own image
    EXPECT_EQ(tables["(1e308,0)"], tables["(1,0)"]);
}

// Bad scar input stops the run before anything is written, naming what is wrong; a missing
// table for a run that reads one is reported and the run goes on.
TEST(MekonRunCellRules, BadScarInputIsReportedAndWritesNoTables)
{
    Folder folder;
    fs::create_directories(folder / "broken");
    WriteAll(folder / "broken" / "a_postScar.txt", "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_NODES\n1\tx\n");
    fs::create_directories(folder / "empty");
    struct Case {
        std::string folder;
        int status;
        std::string message;
        bool tables;
        std::string orient = "";
    };
    const Case cases[] = {
        {"missing", 3, "missing\" (\"CreateCMMInputFromScarFile\") is not a folder that can be read", false},
        {"broken", 3, "a_postScar.txt cannot be read", false},
        {"empty", 0, "holds no scar model", true},
        // Angles from a direction of no length would map every edge to one scar edge.
        {"empty", 3, "The ScarOrient direction (0, 0) of \"CreateCMMInputFromScarFile\" is no direction", false,
         "ScarOrient (0,0) "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + " " + c.orient);
        const fs::path model = folder / "m.txt";
        WriteAll(model, WithControls(PatchText(), "CreateCMMInputFromScarFile " + c.orient + "File " + c.folder + "\n"));
        fs::remove(folder / "m_CMMTonus.csv");
        fs::remove(folder / "m_CMMArea.csv");
        const Result r = RunTool(folder, Quoted(model));
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
        EXPECT_EQ(fs::exists(folder / "m_CMMTonus.csv"), c.tables);
        EXPECT_EQ(fs::exists(folder / "m_CMMArea.csv"), c.tables);
        if (c.tables) {
            EXPECT_EQ(ReadAll(folder / "m_CMMTonus.csv").substr(0, 19), "EdgeID,Description\n");
        }
    }

    const fs::path reader = folder / "reader.txt";
    WriteAll(reader, WithControls(PatchText(), "UseEdgeTonusFromCMMFile TonusABR (1,1,1) AreaChange (1)\n"));
    const Result r = RunTool(folder, Quoted(reader) + " --steps 1");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const char* table : {"reader_CMMTonus.csv cannot be opened", "reader_CMMArea.csv cannot be opened"})
        EXPECT_NE(r.out.find(table), std::string::npos) << table << "\n" << r.out;
}


// The last snapshot of the run of `stem` in the folder.
std::string LastSnapshot(const fs::path& folder, const std::string& stem)
{
    std::vector<std::string> names = FilesStartingWith(folder, stem + ".0");
    std::sort(names.begin(), names.end());
    return names.empty() ? std::string() : ReadAll(folder / names.back());
}

int Count(const std::string& text, const std::string& piece)
{
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// Lamellipodia during a run: the population rule keeps "ConstantLiving" of them alive, and a
// cell typed "Migrate" pushes one out towards +x whatever the rule's rate.
TEST(MekonRunCellRules, LamellipodiaAreMadeDuringARun)
{
    Folder folder;
    {
        WriteAll(folder / "source.txt", PatchText());
        CMekonData source((folder / "source.txt").string());
        ASSERT_EQ(source.LoadModel(false), 3) << source.LastError();
        static_cast<Cell2D&>(*source.m_Elements.at(15)).m_CellType = "Migrate";
        ASSERT_EQ(source.SaveModel((folder / "migrate.txt").string()), 3);
    }
    WriteAll(folder / "living.txt", WithControls(PatchText(), "Lamellipodia 0.5 777 0 0 2 ConstantLiving 3\n"));
    struct Case {
        std::string stem;
        int lamellipodia;
        std::string created;
    };
    const Case cases[] = {
        {"living", 3, "Creating Lamellipod from Cell "},
        {"migrate", 1, "Creating Lamellipod from Cell 15, in Edge "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        const Result r = RunTool(folder, Quoted(folder / (c.stem + ".txt")) + " --steps 2");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(Count(r.out, c.created), c.lamellipodia) << r.out;
        const std::string last = LastSnapshot(folder.Path(), c.stem);
        EXPECT_EQ(Count(last, "\tLamellipod\t"), c.lamellipodia) << last;
    }
}


// "PriorityLamellipod" names a cell whose edge facing the rule's direction (an edge leaving one
// of its corners) already pulls, for a cell beside that edge: the cell can make no lamellipod there, so its priority is not spent and
// the run's controls still carry it; another cell takes the due lamellipod. Once the edge no
// longer pulls, the priority cell is served first and the priority is spent.
TEST(MekonRunCellRules, APriorityCellWhoseEdgeAlreadyPullsKeepsItsPriority)
{
    Folder folder;
    const std::string rule = "Lamellipodia 0.5 777 0 0 2 Directed 1 0.5 ConstantLiving 2\nPriorityLamellipod 13\n";
    // Free: cell 13 is served first, on its edge facing (1, 0.5), and the priority is spent.
    WriteAll(folder / "free.txt", WithControls(PatchText(), rule));
    const Result free = RunTool(folder, Quoted(folder / "free.txt") + " --steps 1");
    ASSERT_EQ(free.status, 0) << free.out << free.err;
    const std::string first = "Creating Lamellipod from Cell ";
    ASSERT_EQ(free.out.find(first), free.out.find(first + "13, in Edge ")) << free.out;
    const int edgeId = std::atoi(free.out.c_str() + free.out.find(first + "13, in Edge ") + first.size() + 12);
    EXPECT_EQ(LastSnapshot(folder.Path(), "free").find("PriorityLamellipod\n"), std::string::npos);
    // Pulled: the same edge already pulls for one of the two cells it lies between.
    {
        WriteAll(folder / "source.txt", PatchText());
        CMekonData source((folder / "source.txt").string());
        ASSERT_EQ(source.LoadModel(false), 3) << source.LastError();
        ASSERT_TRUE(source.m_Edges.count(edgeId)) << free.out;
        auto& edge = dynamic_cast<CSEdge2DA&>(*source.m_Edges.at(edgeId));
        const int neighbour = static_cast<int>(edge.m_Cell1);
        ASSERT_NE(neighbour, 13);
        ASSERT_TRUE(source.m_Elements.count(neighbour)) << neighbour;
        edge.m_Lamellipod = true;
        edge.m_LamellipodSourceCell = static_cast<unsigned>(neighbour);
        edge.m_LamellipodSourceType = static_cast<Cell2D&>(*source.m_Elements.at(neighbour)).m_CellType;
        ASSERT_EQ(source.SaveModel((folder / "pulled.txt").string()), 3);
    }
    WriteAll(folder / "pulled.txt", WithControls(ReadAll(folder / "pulled.txt"), rule));
    const Result pulled = RunTool(folder, Quoted(folder / "pulled.txt") + " --steps 1");
    ASSERT_EQ(pulled.status, 0) << pulled.out << pulled.err;
    EXPECT_EQ(pulled.out.find(first + "13, in Edge "), std::string::npos) << pulled.out;
    EXPECT_NE(pulled.out.find(first), std::string::npos) << "another cell takes the one due";
    EXPECT_NE(LastSnapshot(folder.Path(), "pulled").find("PriorityLamellipod\n13\n"), std::string::npos);
}

// The protrusion block of a snapshot: id and start time of each protrusion.
std::vector<std::pair<int, double>> ProtrusionStarts(const std::string& snapshot)
{
    std::vector<std::pair<int, double>> starts;
    const std::size_t at = snapshot.find("BEGIN_PROTRUSIONS\n");
    if (at == std::string::npos) return starts;
    std::istringstream in(snapshot.substr(at + 18));
    for (std::string line; std::getline(in, line) && !line.empty();) {
        std::istringstream fields(line);
        int id = 0, cell = 0, edge = 0, node = 0;
        std::string kind;
        double x = 0.0, y = 0.0, start = 0.0;
        fields >> id >> kind >> cell >> edge >> node >> x >> y >> start;
        starts.emplace_back(id, start);
    }
    return starts;
}

const char* kProtrusions = "Protrusions 1 Number Success 1 Weight %s 0 0 Node Duration 1.5 0 Strength 0.5 0 0.5 0 "
                           "Length 5 0 5 0 Reduction 0 Width 1 0 EdgeSelection Random Dir Random 10\n";

std::string ProtrusionLine(const std::string& weights)
{
    std::string line = kProtrusions;
    line.replace(line.find("%s"), 2, weights);
    return line;
}

// One protrusion a pass, each lasting 1.5: after five passes (times 0 to 4) the three made at
// times 2, 3 and 4 (starting at 3, 4 and 5) are alive and the first two are gone.
TEST(MekonRunCellRules, ProtrusionsAreMadeAndExpireDuringARun)
{
    Folder folder;
    WriteAll(folder / "pull.txt", WithControls(PatchText(), ProtrusionLine("1 1 1")));
    const Result r = RunTool(folder, Quoted(folder / "pull.txt") + " --steps 5");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string last = LastSnapshot(folder.Path(), "pull");
    const std::vector<std::pair<int, double>> expected = {{3, 3.0}, {4, 4.0}, {5, 5.0}};
    EXPECT_EQ(ProtrusionStarts(last), expected) << last;
    // The run goes on from its snapshot: the cells know their protrusions again, and the
    // next pass removes the one that started at 3.
    const Result more = RunTool(folder, Quoted(folder / "pull.000005.0000.txt") + " --steps 1");
    ASSERT_EQ(more.status, 0) << more.out << more.err;
    CMekonData after((folder / "pull.000006.0000.txt").string());
    ASSERT_EQ(after.LoadModel(false), 3) << after.LastError();
    std::vector<int> ids;
    for (const auto& [id, protrusion] : after.m_Protrusions) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<int>{4, 5, 6}));
    Model run(&after);
    EXPECT_EQ(run.RebuildCellProtrusionLists(), 3);
    EXPECT_EQ(run.RebuildCellProtrusionLists(), 0) << "entered once";
    for (const auto& [id, protrusion] : after.m_Protrusions) {
        const auto& cell = dynamic_cast<const Cell2D&>(*after.m_Elements.at(protrusion->m_CellID));
        EXPECT_NE(std::find(cell.m_ProtrusionIDs.begin(), cell.m_ProtrusionIDs.end(), id), cell.m_ProtrusionIDs.end());
    }
}

// With "Edge" sites a run going on from a snapshot left the whole run from its first pass
// (40 of the 201 protrusions of the step-5 snapshot differed, nodes by up to 6 at step 8): the
// run entered the copy at each edge's second end, which the rule keeps out of the cell's list,
// into the list again, so a cell reached its limit of sites at half its protrusions and the
// draws went another way. Each site kind now goes on as the whole run, bit for bit, in
// another folder and where it stopped.
TEST(MekonRunCellRules, ProtrusionsOfEverySiteKindRunOnAsTheWholeRun)
{
    for (const char* site : {"Node", "Edge", "WEdge"}) {
        SCOPED_TRACE(site);
        const std::string rule = std::string("Protrusions\t20 Number Success 1 Weight 1 1 1 0 0 ") + site +
                                 " Duration 100 0 Strength 0.05 0 0.05 0 Length 5 0 5 0 Reduction 0 Width 1 0 "
                                 "EdgeSelection Random Dir Random 10\n";
        runon::ExpectRunOnAsWholeRun(
            {site, runon::WithRun(ReadAll(fs::path(KORVO_EXAMPLES) / "wound-healing.txt"), 4, 1, rule), 4, 2});
    }
}

// A topology change that takes away the node or the edge a protrusion pulls at left the
// protrusion in every later snapshot naming what was gone, its pull lost, and the run said
// nothing: a border edge of the wound-healing tissue collapsed into one node (node 14 and edge
// 19 gone), an edge that pinched two cells apart (edge 2 gone). The protrusion now ends there,
// and the log says which and why.
TEST(MekonRunCellRules, AProtrusionWhoseSiteATopologyChangeTakesAwayEndsAndIsSaid)
{
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    // Nodes 14 and 17 of edge 19 drawn together (length 1) under a control that exchanges edges
    // shorter than 1.5: at the tissue's border the edge collapses into node 17.
    std::string border = ReadAll(fs::path(KORVO_EXAMPLES) / "wound-healing.txt");
    border = replaced(border, "\n14\t43.3012701892219\t-5\t43.3012701892219\t-5\n",
                      "\n14\t47.198384506251884\t-7.25\t47.198384506251884\t-7.25\n");
    border = replaced(border, "\n17\t51.9615242270663\t-10\t51.9615242270663\t-10\n",
                      "\n17\t48.06440991003632\t-7.75\t48.06440991003632\t-7.75\n");
    border = replaced(border, "CellControl\tPlaneStress\t0\t0\t0\tVolumeConstraint\t1", "CellControl\tPlaneStress\t0\t1.5\t3");
    border = replaced(border, "StepSize\t1\nNumberSteps\t14\nOutputEvery\t10\n", "StepSize\t0.01\nNumberSteps\t3\nOutputEvery\t1\n");
    border += "\nBEGIN_PROTRUSIONS\n1\t Node 4 19 14 40 -12 0 100 0.5 1\t(255,0,0)\n";
    // Two cells joined by one short edge, the other sides at the medium: the edge turns and
    // leaves them apart. The protrusion stands on that edge.
    const std::string pinched =
        "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n1\t0\t0\t0\t0\n2\t10\t4.5\t10\t4.5\n"
        "3\t10\t5.5\t10\t5.5\n4\t0\t10\t0\t10\n5\t20\t0\t20\t0\n6\t20\t10\t20\t10\n\nBEGIN_ALLEDGES\n"
        "1\tEdge2D\t1\t2\t1\t10000001\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID 1\n"
        "2\tEdge2D\t2\t3\t1\t2\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID 2\n"
        "3\tEdge2D\t3\t4\t1\t10000001\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID 3\n"
        "4\tEdge2D\t4\t1\t1\t10000001\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID 4\n"
        "5\tEdge2D\t2\t5\t2\t10000001\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID 5\n"
        "6\tEdge2D\t5\t6\t2\t10000001\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID 6\n"
        "7\tEdge2D\t6\t3\t2\t10000001\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID 7\n\nBEGIN_ELEMENTS\n"
        "1\tCell2D\tVICell\tCellControl\t(120,200,120)\tNormal\t1\t0\tInitialArea\t55.0\tArea\t55.0\tAge\t0\n"
        "\tEdges\t1\t2\t3\t4\n"
        "2\tCell2D\tVICell\tCellControl\t(120,200,120)\tNormal\t1\t0\tInitialArea\t55.0\tArea\t55.0\tAge\t0\n"
        "\tEdges\t5\t6\t7\t2\n\nBEGIN_MATERIALS\nVICell\t1\t0.3\n\nBEGIN_ELEMENT_CONTROLS\n"
        "CellControl\tPlaneStress\t0\t1.5\t3\nNormal\tMedium\n1\t1\n\t0\n\n"
        "BEGIN_BOUNDARY_CONDITIONS\nHold1\tNode\t1\tDX\t0\tDY\t0\nHold4\tNode\t4\tDX\t0\tDY\t0\n"
        "Hold5\tNode\t5\tDX\t0\tDY\t0\nHold6\tNode\t6\tDX\t0\tDY\t0\n\n"
        "BEGIN_CONTROLS\nStepSize\t0.01\nNumberSteps\t2\nOutputEvery\t1\nRandomSeed\t777\n\n"
        "BEGIN_PROTRUSIONS\n1\t Edge 1 2 2 5 4.5 3 5 5.5 0 100 0.01 1\t(255,0,0)\n";
    struct Case {
        const char* name;
        std::string model;
        const char* said;
    };
    const Case cases[] = {
        {"a border edge collapsed into one node", border,
         "Protrusion 1 of cell 4 ends in step 0: the node 14 it pulls at was taken away by a change of the tissue's "
         "topology\n"},
        {"an edge pinched two cells apart", pinched,
         "Protrusion 1 of cell 1 ends in step 0: the edge 2 it stands on was taken away by a change of the tissue's "
         "topology\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        WriteAll(folder / "m.txt", c.model);
        const Result r = RunTool(folder, Quoted(folder / "m.txt"));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("which the model does not have"), std::string::npos) << r.out;
        // Every later snapshot names only what the model holds: the protrusion is gone.
        std::vector<std::string> snapshots = FilesStartingWith(folder.Path(), "m.0");
        std::sort(snapshots.begin(), snapshots.end());
        ASSERT_GE(snapshots.size(), 2u);
        for (std::size_t k = 1; k < snapshots.size(); ++k) {
            SCOPED_TRACE(snapshots[k]);
            CMekonData m((folder / snapshots[k]).string());
            ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
            EXPECT_TRUE(m.m_Protrusions.empty());
        }
    }
}

// No cell can take a protrusion: the run stops at its first pass with the message and a
// non-zero status; the outputs written before are kept.
TEST(MekonRunCellRules, RunningOutOfProtrusionSitesStopsTheRun)
{
    Folder folder;
    WriteAll(folder / "none.txt", WithControls(PatchText(), ProtrusionLine("0 0 0")));
    const Result r = RunTool(folder, Quoted(folder / "none.txt") + " --steps 5");
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_NE(r.err.find("the run stopped at step 0: Not enough free sites to Generate Protrusions Exiting..."),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("Not enough free sites to Generate Protrusions Exiting...\n"), std::string::npos);
    const std::string start = ReadAll(folder / "none.000000.0000.txt");
    EXPECT_NE(start.find("BEGIN_CONTROLS"), std::string::npos) << "the start-up snapshot is whole";
}

// A short lamellipod reaches on during a run: the "Leader" cell's lamellipod, one edge of
// length 10 facing (1, 0.5), is extended over two further edge groups when "ExtendShorterThan"
// asks for it. The three edges belong to the cell, run on from one another, and are in the
// snapshot, which reloads.
TEST(MekonRunCellRules, AShortLamellipodIsExtendedDuringARun)
{
    Folder folder;
    {
        WriteAll(folder / "source.txt", PatchText());
        CMekonData source((folder / "source.txt").string());
        ASSERT_EQ(source.LoadModel(false), 3) << source.LastError();
        static_cast<Cell2D&>(*source.m_Elements.at(13)).m_CellType = "Leader";   // left side, middle row
        ASSERT_EQ(source.SaveModel((folder / "leader.txt").string()), 3);
    }
    const std::string leader = ReadAll(folder / "leader.txt");
    const std::string rule = "Lamellipodia 0.5 777 0 0 2 Directed 1 0.5 ConstantLiving 1 CellType Leader";
    struct Case {
        std::string stem, extension;
        int edges;
    };
    const Case cases[] = {{"short", "", 1}, {"extended", " ExtendShorterThan 100 ExtendMaxEdgeGroups 2", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        WriteAll(folder / (c.stem + ".txt"), WithControls(leader, rule + c.extension + "\n"));
        const Result r = RunTool(folder, Quoted(folder / (c.stem + ".txt")) + " --steps 2");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(Count(r.out, "Creating Lamellipod from Cell 13, in Edge "), c.edges) << r.out;
        EXPECT_EQ(Count(r.out, "Creating Lamellipod from Cell "), c.edges) << r.out;
        // The lamellipod edges of the last snapshot: a chain of c.edges edges from cell 13.
        const std::string last = LastSnapshot(folder.Path(), c.stem);
        std::set<int> nodes;
        int edges = 0;
        std::string previous;
        for (const std::string& line : Lines(last)) {
            if (line.rfind("\tLamellipod\t", 0) == 0) {
                ++edges;
                std::istringstream record(previous), lamellipod(line);
                int id = 0, n1 = 0, n2 = 0;
                std::string kind, type;
                double age = 0.0;
                unsigned source = 0;
                record >> id >> kind >> n1 >> n2;
                lamellipod >> kind >> age >> type >> source;
                EXPECT_EQ(source, 13u) << line;
                EXPECT_EQ(type, "Leader") << line;
                nodes.insert(n1);
                nodes.insert(n2);
            }
            previous = line;
        }
        EXPECT_EQ(edges, c.edges) << last;
        EXPECT_EQ(nodes.size(), static_cast<std::size_t>(c.edges + 1)) << "one chain of edges";
        CMekonData reloaded((folder / (c.stem + ".000002.0000.txt")).string());
        ASSERT_EQ(reloaded.LoadModel(false), 3) << reloaded.LastError();
        EXPECT_EQ(static_cast<const Cell2D&>(*reloaded.m_Elements.at(13)).m_LamellipodSource, c.edges);
    }
}

// Node positions of a snapshot, by id.
std::map<int, std::array<double, 3>> SnapshotNodes(const std::string& snapshot)
{
    std::map<int, std::array<double, 3>> nodes;
    const std::size_t at = snapshot.find("BEGIN_NODES\n");
    if (at == std::string::npos) return nodes;
    std::istringstream in(snapshot.substr(at + 12));
    for (std::string line; std::getline(in, line) && !line.empty();) {
        std::istringstream fields(line);
        int id = 0;
        std::array<double, 3> p{};
        if (fields >> id >> p[0] >> p[1] >> p[2]) nodes[id] = p;
    }
    return nodes;
}

double Distance(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Lamellipodia between 3D cells during a run of the row of three "Green" cubes, two due a
// pass: cube 1 sends one along edge 13 (nodes 5 and 9) to cube 3, which turns "Blue"; cube 2
// along an edge whose far node names no cell. From then on the two picks of every pass go to
// the two cubes still "Green", one each, and each starts its pulling edge again, so edge 13
// pulls all the run and ends shorter than in the run without the rule. The seeded run gives
// the same snapshot again.
TEST(MekonRunCellRules, LamellipodiaPullBetweenThreeDimensionalCellsDuringARun)
{
    Folder folder;
    std::string cubes = ReadAll(fs::path(KORVO_TEST_DATA) / "engine/foam/cube-row.txt");
    const std::size_t step = cubes.find("StepSize\t0.1");
    ASSERT_NE(step, std::string::npos);
    cubes.replace(step, 12, "StepSize\t2");
    WriteAll(folder / "plain.txt", cubes);
    WriteAll(folder / "pulled.txt", WithControls(cubes, "Lamellipodia 1 7 0 0 0.001\n"));
    const Result plain = RunTool(folder, Quoted(folder / "plain.txt"));
    ASSERT_EQ(plain.status, 0) << plain.out << plain.err;
    const Result r = RunTool(folder, Quoted(folder / "pulled.txt"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("step 10 of 10"), std::string::npos) << r.err;
    EXPECT_EQ(Count(r.out, "Creating Lamellipod from Cell 1, in Edge 13, to Cell 3\n"), 10) << r.out;
    EXPECT_EQ(Count(r.out, "Creating Lamellipod from Cell 2, in Edge "), 10) << r.out;
    EXPECT_EQ(Count(r.out, "to Cell -1\n") + 10, Count(r.out, "Creating Lamellipod from Cell ")) << r.out;

    const std::string last = ReadAll(folder / "pulled.000020.0000.txt");
    EXPECT_NE(last.find("\n1\tCell3D\tVI1\tFoam\t1\tGreen\t"), std::string::npos) << last;
    EXPECT_NE(last.find("\n2\tCell3D\tVI1\tFoam\t1\tGreen\t"), std::string::npos) << last;
    EXPECT_NE(last.find("\n3\tCell3D\tVI1\tFoam\t1\tBlue\t"), std::string::npos) << last;
    CMekonData reloaded((folder / "pulled.000020.0000.txt").string());
    ASSERT_EQ(reloaded.LoadModel(false), 3) << reloaded.LastError();

    const auto pulled = SnapshotNodes(last), free = SnapshotNodes(ReadAll(folder / "plain.000020.0000.txt"));
    ASSERT_TRUE(pulled.count(5) && pulled.count(9) && free.count(5) && free.count(9));
    EXPECT_LT(Distance(pulled.at(5), pulled.at(9)), Distance(free.at(5), free.at(9)) - 0.1);

    // Seeded: the same run again gives the same snapshot
    fs::create_directory(folder / "again");
    WriteAll(folder / "again" / "pulled.txt", ReadAll(folder / "pulled.txt"));
    const Result again = RunTool(folder, Quoted(folder / "again" / "pulled.txt"));
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    // (but for the processor time in the output values)
    const std::string second = ReadAll(folder / "again" / "pulled.000020.0000.txt");
    EXPECT_EQ(second.substr(0, second.find("CPU_Time_S")), last.substr(0, last.find("CPU_Time_S")));
}

// The cube row flattened to a tenth of its height in y, with a new-edge length of 0.6 for edges
// shorter than 0.5: its edges along y are short at once and the foam's boundary faces exchange
// in the first pass. The lamellipodia between its "Green" cells are made after that exchange,
// on the edges as it left them: the exchange comes first in the log, and every edge a
// lamellipod names is in the model the pass leaves.
TEST(MekonRunCellRules, LamellipodiaBetweenThreeDimensionalCellsFollowTheExchangeOfAPass)
{
    Folder folder;
    std::string cubes = ReadAll(fs::path(KORVO_TEST_DATA) / "engine/foam/cube-row.txt");
    {
        const std::size_t from = cubes.find("BEGIN_NODES\n") + 12, to = cubes.find("\n\n", from);
        std::ostringstream nodes;
        for (const std::string& line : Lines(cubes.substr(from, to - from))) {
            std::istringstream f(line);
            std::string id, x, y, z, x0, y0, z0, rest;
            f >> id >> x >> y >> z >> x0 >> y0 >> z0;
            std::getline(f, rest);
            nodes << id << '\t' << x << '\t' << Number(0.1 * std::stod(y)) << '\t' << z << '\t' << x0 << '\t'
                  << Number(0.1 * std::stod(y0)) << '\t' << z0 << rest << '\n';
        }
        cubes.replace(from, to - from + 1, nodes.str());
    }
    const std::size_t foam = cubes.find("Foam\t0\t11\t");
    ASSERT_NE(foam, std::string::npos);
    cubes.replace(foam, 10, "Foam\t0.5\t0.6\t");
    const std::size_t steps = cubes.find("NumberSteps\t10");
    ASSERT_NE(steps, std::string::npos);
    cubes.replace(steps, 14, "NumberSteps\t1\nOutputEvery\t1");
    WriteAll(folder / "flat.txt", WithControls(cubes, "Lamellipodia 1 7 0 0 0.001 ConstantLiving 2\n"));
    const Result r = RunTool(folder, Quoted(folder / "flat.txt"));
    ASSERT_TRUE(tooltest::FoamRanWithAtMostCrossedFaces(r)) << r.status << ": " << r.out << r.err;
    const std::size_t exchange = r.out.find(" is short CHANGING NEIGHBOURS");
    const std::size_t lamellipod = r.out.find("Creating Lamellipod from Cell ");
    ASSERT_NE(exchange, std::string::npos) << r.out;
    ASSERT_NE(lamellipod, std::string::npos) << r.out;
    EXPECT_LT(exchange, lamellipod) << r.out;
    EXPECT_EQ(r.out.find(" is short CHANGING NEIGHBOURS", lamellipod), std::string::npos) << r.out;
    CMekonData last((folder / "flat.000000.1000.txt").string());
    last.m_HistoryRow = false;
    ASSERT_EQ(last.LoadModel(false), 3) << last.LastError();
    for (std::size_t at = lamellipod; at != std::string::npos; at = r.out.find("Creating Lamellipod from Cell ", at + 1)) {
        const std::size_t in = r.out.find(", in Edge ", at);
        ASSERT_NE(in, std::string::npos);
        const int edge = std::atoi(r.out.c_str() + in + 10);
        EXPECT_NE(last.FindEdge(edge), nullptr) << "edge " << edge;
    }
}

// Protrusion directions the controls accept but no rule defines are refused by name through
// mekon-run, before anything is written.
TEST(MekonRunCellRules, ProtrusionDirectionsWithoutARuleAreRefusedByName)
{
    for (const std::string direction : {"Global 0.3 0.7", "Local 10", "Stress 10"}) {
        SCOPED_TRACE(direction);
        Folder folder;
        std::string line = ProtrusionLine("1 0 0");
        line.replace(line.find("Random 10"), 9, direction);
        WriteAll(folder / "dir.txt", WithControls(PatchText(), line));
        const Result r = RunTool(folder, Quoted(folder / "dir.txt") + " --steps 2");
        EXPECT_EQ(r.status, 3) << r.out << r.err;
        const std::string name = direction.substr(0, direction.find(' '));
        EXPECT_NE(r.err.find("the run stopped at step 0: The run is refused"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("protrusion directions \"" + name + "\" (\"Dir\" in \"Protrusions\""), std::string::npos)
            << r.err;
        EXPECT_EQ(FilesStartingWith(folder.Path(), "dir."), std::vector<std::string>{"dir.txt"});
    }
}

// An "EdgeSelection" or a rate kind the protrusion rule does not know is refused by name
// before anything is written, as the directions are.
TEST(MekonRunCellRules, UnknownProtrusionEdgeSelectionsAndRateKindsAreRefused)
{
    struct Case {
        const char *from, *to, *said;
    };
    const Case cases[] = {
        {"EdgeSelection Random", "EdgeSelection Nearest", "protrusions with an unknown \"EdgeSelection\" (\"Protrusions\")"},
        {"Protrusions 1 Number", "Protrusions 1 Perhaps", "protrusions at a rate of unknown kind (\"Protrusions\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        Folder folder;
        std::string line = ProtrusionLine("1 0 0");
        line.replace(line.find(c.from), std::string(c.from).size(), c.to);
        WriteAll(folder / "odd.txt", WithControls(PatchText(), line));
        const Result r = RunTool(folder, Quoted(folder / "odd.txt") + " --steps 2");
        EXPECT_EQ(r.status, 3) << r.out << r.err;
        EXPECT_NE(r.err.find("the run stopped at step 0: The run is refused"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(FilesStartingWith(folder.Path(), "odd."), std::vector<std::string>{"odd.txt"});
    }
}

// A typed rate of 1e308 asks for more than the tissue can give: each rule makes what it can in
// the first pass (every cell contracts, every cell gets a lamellipod, protrusions until the
// sites run out, which stops the run, cells divide away from each other), and the snapshot,
// with the rule's running counts, loads again. (Such a rate made nothing and wrote counts that
// could not be read back; the divisions so far of "Mitosis" wrapped below 0 in the third pass.)
TEST(MekonRunCellRules, AHugeRateMakesWhatTheTissueCanGive)
{
    Folder folder;
    WriteAll(folder / "patch.txt", PatchText());
    CMekonData patch((folder / "patch.txt").string());
    ASSERT_EQ(patch.LoadModel(false), 3) << patch.LastError();
    int cells = 0;
    for (const auto& [id, element] : patch.m_Elements) cells += dynamic_cast<const Cell2D*>(element.get()) != nullptr;
    std::string protrusions = ProtrusionLine("1 1 1");
    protrusions.replace(protrusions.find("Protrusions 1 "), 14, "Protrusions 1e308 ");
    struct Case {
        std::string stem, rule, made;
        int count, status, steps;
    };
    const std::string mitosis = "Mitosis\t1e308\t0\t0\t0\t0\t0\t0\tNextDivide\tLargest\t";
    const Case cases[] = {
        {"contract", "Contraction\t1e308\t2\t0.5\t2\t1\n", " Contracting\n", cells, 0, 1},
        {"pull", "Lamellipodia 1e308 7 0 0 2\n", "Creating Lamellipod from Cell ", cells, 0, 1},
        {"protrude", protrusions, "Not enough free sites to Generate Protrusions Exiting...\n", 1, 3, 1},
        // The population grows by rate x dt, or by rate x population x dt (which overflows).
        {"divide", mitosis + "RateNumber\n", "Dividing Cell2D element ", 0, 0, 3},
        {"percent", mitosis + "RatePercent\n", "Dividing Cell2D element ", 0, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        WriteAll(folder / (c.stem + ".txt"), WithControls(PatchText(), c.rule));
        const Result r = RunTool(folder, Quoted(folder / (c.stem + ".txt")) + " --steps " + std::to_string(c.steps));
        ASSERT_EQ(r.status, c.status) << r.out << r.err;
        if (c.stem == "pull")
            EXPECT_GE(Count(r.out, c.made), c.count / 2) << r.out;   // a cell whose edge pulls already makes none
        else if (c.count == 0)
            // No two neighbours divide in one pass: at least one hexagon in seven of the patch.
            EXPECT_GE(Count(r.out, c.made), cells / 7) << r.out;
        else
            EXPECT_EQ(Count(r.out, c.made), c.count) << r.out;
        if (c.status != 0) continue;
        const std::string last = LastSnapshot(folder.Path(), c.stem);
        EXPECT_EQ(last.find("inf"), std::string::npos);
        EXPECT_EQ(last.find("-2147483648"), std::string::npos);
        if (c.count == 0) {
            // The record's population and divisions so far: numbers, the divisions no fewer
            // than the cells counted at the start.
            const std::size_t at = last.find("\nMitosis\t");
            ASSERT_NE(at, std::string::npos);
            std::istringstream record(last.substr(at + 9));
            double rate = 0.0, population = 0.0, divisions = 0.0;
            record >> rate >> population >> divisions;
            EXPECT_TRUE(std::isfinite(population)) << population;
            EXPECT_GE(divisions, cells) << last.substr(at, 80);
        }
        WriteAll(folder / "again.txt", last);
        CMekonData again((folder / "again.txt").string());
        again.m_HistoryRow = false;
        EXPECT_EQ(again.LoadModel(false), 3) << again.LastError();
    }
}

// A strip of `columns` square cells of side 10 in one row, between a bottom plate (y 0, node 1
// held) and a top plate (y 10) that `pull` pulls up (down when negative) at its middle node.
// The cells' edges carry no line tension; the strip's trusses come from the run's start-up:
// every truss material has an elastic modulus of 10, so a side edge stretched by a tenth pulls
// on its corners with 2 x 1.
std::string StripText(int columns, double pull, const std::string& controls)
{
    const int bottom = 1, top = columns + 2;   // first node ids of the rows
    std::ostringstream out;
    out << "A strip of square cells between two plates.\nBEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\n"
           "BEGIN_NODES\n";
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i <= columns; ++i) out << (row ? top : bottom) + i << '\t' << 10 * i << '\t' << 10 * row << '\t'
                                               << 10 * i << '\t' << 10 * row << '\n';
    // Edges by first appearance along each cell's counter-clockwise walk; an edge's first cell
    // walks it node1 -> node2, its second (or the outside) the other way.
    struct EdgeRow {
        int a, b, c1, c2;
    };
    std::vector<EdgeRow> edges;
    std::vector<std::vector<int>> cells;
    for (int i = 0; i < columns; ++i) {
        const int corners[4] = {bottom + i, bottom + i + 1, top + i + 1, top + i};
        std::vector<int> walk;
        for (int k = 0; k < 4; ++k) {
            const int a = corners[k], b = corners[(k + 1) % 4];
            int id = 0;
            for (std::size_t e = 0; e < edges.size(); ++e)
                if (edges[e].a == b && edges[e].b == a) id = static_cast<int>(e) + 1;
            if (id) {
                edges[static_cast<std::size_t>(id) - 1].c2 = i + 1;
            } else {
                edges.push_back({a, b, i + 1, 10000001});
                id = static_cast<int>(edges.size());
            }
            walk.push_back(id);
        }
        cells.push_back(walk);
    }
    out << "\nBEGIN_ALLEDGES\n";
    for (std::size_t e = 0; e < edges.size(); ++e)
        out << e + 1 << "\tEdge2D\t" << edges[e].a << '\t' << edges[e].b << '\t' << edges[e].c1 << '\t' << edges[e].c2
            << "\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID " << e + 1 << '\n';
    out << "\nBEGIN_ELEMENTS\n";
    for (std::size_t c = 0; c < cells.size(); ++c) {
        out << c + 1 << "\tCell2D\tVICell\tCellControl\t(120,200,120)\tNormal\t1\t0\tInitialArea\t100\tArea\t100\tAge\t0\n"
            << "\tEdges";
        for (int e : cells[c]) out << '\t' << e;
        out << '\n';
    }
    out << "\nBEGIN_MATERIALS\nVICell\t1\t0.3\n";
    for (const char* name : {"TRTop", "TRBot", "TRSide", "TRInt"}) out << name << "\t0\t0\t10\t1\t0\t0\t0.3\t0\t0\t0\t0\t0\t0\n";
    out << "\nBEGIN_ELEMENT_CONTROLS\nCellControl\tPlaneStress\t0\t0\t0\tVolumeConstraint\t1\n"
           "Normal\tMedium\tBorder2\tBorder\n0\t0\t0\t0\n\t0\t0\t0\n\t\t0\t0\n\t\t\t0\n";
    out << "\nBEGIN_BOUNDARY_CONDITIONS\nBottom\tFace3D\tY\tMIN";
    for (int i = 0; i <= columns; ++i) out << '\t' << bottom + i;
    out << "\nTop\tFace3D\tY\tMAX";
    for (int i = 0; i <= columns; ++i) out << '\t' << top + i;
    out << "\nHold\tNode\t" << bottom << "\tDX\t0\tDY\t0\nPull\tNode\t" << top + columns / 2 << "\tNX\tFY\t" << pull << '\n';
    out << "\nBEGIN_CONTROLS\nStepSize\t1\nNumberSteps\t10\nOutputEvery\t100\nRandomSeed\t777\n" << controls;
    return out.str();
}

// The detachment of a strip's corners during a run: the pull stretches the side edges until the
// corners' force exceeds their threshold (1: a force of 2, a side truss pulling with 1); each
// corner then detaches once (its next threshold is far off). A push compresses the side edges:
// their corners pull with a negative force and never detach. What the run saved loads again.
TEST(MekonRunCellRules, TheCornersOfAStripDetachDuringARun)
{
    const std::string varnOutput = "VarnOutput Tension 1 Detach 1 Box 0 0 0 0 0 0 0\n";
    const std::string rivet = "VarnDetach 2 Rivet 1 1 1 1 2 0.5 2 0.5 2 0.5 2 0.5 1000 1000 1000 1000 2 0.5 2 0.5 2 0.5 2 0.5\n";
    const std::string smooth = "VarnDetach 2 Smooth 1 1 1 1 2 2 2 2 1000 1000 1000 1000 2 2 2 2\n";
    struct Case {
        std::string stem;
        double pull;
        std::string rule;
        int detached;
        std::size_t nodes;   // in the last snapshot
    };
    const Case cases[] = {
        {"rivet", 14.0, rivet, 4, 14},    // each corner gets a node of its own on its plate
        {"smooth", 14.0, smooth, 4, 10},  // the corners slide along their plates
        {"push", -14.0, rivet, 0, 10},   // the unsigned comparison detached them at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        Folder folder;
        WriteAll(folder / (c.stem + ".txt"), StripText(4, c.pull, c.rule + varnOutput));
        const Result r = RunTool(folder, Quoted(folder / (c.stem + ".txt")) + " --steps 10");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(Count(r.out, "Detached at\t"), c.detached) << r.out;
        // Four corners, each logged at every pass (whole times); the pull takes some steps to
        // stretch the side edges far enough.
        EXPECT_GE(Count(r.out, "Current Tension at Corner: "), 40) << r.out;
        if (c.detached) {
            const std::string before = r.out.substr(0, r.out.find("Detached at\t"));
            EXPECT_GE(Count(before, "Current Tension at Corner: "), 12) << r.out;
        } else {
            EXPECT_NE(r.out.find("Current Tension at Corner: -"), std::string::npos) << r.out;
        }
        const std::string last = LastSnapshot(folder.Path(), c.stem);
        ASSERT_FALSE(last.empty());
        WriteAll(folder / "reload.txt", last);
        CMekonData saved((folder / "reload.txt").string());
        ASSERT_EQ(saved.LoadModel(false), 3) << saved.LastError();
        EXPECT_EQ(saved.m_Nodes.size(), c.nodes);
        // A Rivet corner leaves its plate to the new node beside it (the corners are the end
        // nodes 6 and 10 of the top row).
        const auto& top = dynamic_cast<const BCFace3D&>(*saved.m_BoundaryConditions.at("Top"));
        for (const int corner : {6, 10}) EXPECT_EQ(top.HasNode(corner), c.nodes == 10) << corner;
        // The strip's trusses: top 4, bottom 4, sides 2 (and one more per Rivet corner),
        // interior 3.
        int trusses = 0;
        for (const auto& [id, element] : saved.m_Elements) trusses += element->m_ElementType == 0;
        EXPECT_EQ(trusses, 13 + static_cast<int>(c.nodes) - 10);
    }
}

// A Smooth corner slides along its top or bottom edge by its value, towards the edge's other
// end, right after the solve of the pass in which it detaches. A run whose thresholds are never
// reached goes the same way up to that pass, so the snapshot of that pass differs from it only
// by the corners' moves: each detached corner lies 2 along its edge from where it would be.
TEST(MekonRunCellRules, ASmoothCornerSlidesAlongItsEdgeByItsValue)
{
    const std::string every = "OutputEvery 1\nVarnOutput Tension 0 Detach 1 Box 0 0 0 0 0 0 0\n";
    const std::string smooth = "VarnDetach 2 Smooth 1 1 1 1 2 2 2 2 1000 1000 1000 1000 2 2 2 2\n";
    const std::string never = "VarnDetach 2 Smooth 1000 1000 1000 1000 2 2 2 2 1000 1000 1000 1000 2 2 2 2\n";
    Folder folder;
    WriteAll(folder / "slide.txt", StripText(4, 14.0, smooth + every));
    WriteAll(folder / "held.txt", StripText(4, 14.0, never + every));
    for (const char* stem : {"slide", "held"}) {
        const Result r = RunTool(folder, Quoted(folder / (std::string(stem) + ".txt")) + " --steps 10");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(Count(r.out, "Detached at\t"), std::string(stem) == "slide" ? 4 : 0) << r.out;
    }
    // The strip steps by 1: the snapshot of step s is named by the time s.
    auto nodes = [&](const std::string& stem, int step) {
        char name[64];
        std::snprintf(name, sizeof name, "%s.%06d.0000.txt", stem.c_str(), step);
        const fs::path file = folder / name;
        CMekonData model(file.string());
        model.m_HistoryRow = false;
        EXPECT_EQ(model.LoadModel(false), 3) << file << model.LastError();
        std::map<int, Vector2> positions;
        for (const auto& [id, node] : model.m_Nodes) positions[id] = node->GetXY();
        return positions;
    };
    // The first pass whose snapshots differ is the pass of the detachment.
    int step = 1;
    std::map<int, Vector2> slid, held;
    for (; step <= 10; ++step) {
        slid = nodes("slide", step);
        held = nodes("held", step);
        ASSERT_EQ(slid.size(), held.size());
        bool same = true;
        for (const auto& [id, p] : slid) same = same && (p - held.at(id)).Length() < 1e-12;
        if (!same) break;
    }
    ASSERT_LE(step, 10) << "no corner moved";
    // Corner -> its neighbour along the bottom (1, 5) or top (6, 10) row.
    const std::map<int, int> along = {{1, 2}, {5, 4}, {6, 7}, {10, 9}};
    int moved = 0;
    for (const auto& [id, p] : slid) {
        const Vector2 shift = p - held.at(id);
        if (shift.Length() < 1e-12) continue;
        ASSERT_TRUE(along.count(id)) << "node " << id << " is no corner";
        ++moved;
        Vector2 towards = held.at(along.at(id)) - held.at(id);
        towards = towards / towards.Length();
        EXPECT_NEAR(shift.x, 2.0 * towards.x, 1e-9) << "corner " << id;
        EXPECT_NEAR(shift.y, 2.0 * towards.y, 1e-9) << "corner " << id;
    }
    EXPECT_GE(moved, 1);
}

}  // namespace

// "Contraction" draws each pulse's duration as mean + a uniform draw within the spread: a spread
// above the mean (2 and 3 here) can draw a duration of 0 or less, a pulse that ends at once, and
// a spread equal to a mean of 0 draws exactly 0, a pulse with no shape that adds no load. Both
// runs go through (they were refused) and end with a sound model.
TEST(MekonRunCellRules, ContractionPulsesOfAnyDrawnDurationRun)
{
    for (const char* contraction : {"Contraction\t0.5\t2\t0.5\t2\t3\n", "Contraction\t0.5\t2\t0.5\t0\t0\n"}) {
        SCOPED_TRACE(contraction);
        Folder folder;
        const fs::path model = folder / "pulses.txt";
        enginetest::WriteAll(model, WithControls(PatchText(), std::string(contraction) + "OutputEvery\t1\n"));
        const Result r = RunTool(folder, Quoted(model) + " --steps 4");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("refused"), std::string::npos) << r.out;
        const std::string log = ReadAll(folder / "pulsesLog.txt");
        EXPECT_NE(log.find("Contracting"), std::string::npos) << log;
        CMekonData last((folder / "pulses.000004.0000.txt").string());
        last.m_HistoryRow = false;
        ASSERT_EQ(last.LoadModel(false), 3) << last.LastError();
        for (const auto& [id, node] : last.m_Nodes)
            EXPECT_TRUE(std::isfinite(node->m_Current[0]) && std::isfinite(node->m_Current[1])) << "node " << id;
    }
}

// A contraction pulse sampled at steps: its load (Special2 of the cell, no other load here) is
// amplitude x sin(s pi / duration) at the pulse's age s. A duration of three steps of 0.3 ends
// in its third step with a load of about 0, though the running model time makes that age read
// a hair below 0.9; the pulse never goes on to push the cell outwards.
TEST(MekonRunCellRules, AContractionPulseEndsAfterItsDurationInWholeSteps)
{
    struct Case {
        double step, duration;
    };
    for (const Case& c : {Case{0.3, 0.9}, Case{1.0, 4.0}, Case{0.5, 1.5}}) {
        SCOPED_TRACE(Number(c.step) + " " + Number(c.duration));
        Folder folder;
        const fs::path model = folder / "pulses.txt";
        std::string text = WithControls(PatchText(), "Contraction\t0.02\t2\t0\t" + Number(c.duration) + "\t0\n");
        text.replace(text.find("StepSize\t1\n"), 11, "StepSize\t" + Number(c.step) + "\n");
        text.replace(text.find("OutputEvery\t10\n"), 15, "OutputEvery\t1\n");
        enginetest::WriteAll(model, text);
        const Result r = RunTool(folder, Quoted(model) + " --steps 14");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        // Per cell, the loads of the steps in which it carried one, in time order.
        std::map<int, std::vector<double>> loads;
        std::vector<std::string> names = FilesStartingWith(folder.Path(), "pulses.0");
        std::sort(names.begin(), names.end());
        ASSERT_EQ(names.size(), 15u);
        for (const std::string& name : names) {
            CMekonData snapshot((folder / name).string());
            snapshot.m_HistoryRow = false;
            ASSERT_EQ(snapshot.LoadModel(false), 3) << snapshot.LastError();
            for (const auto& [id, e] : snapshot.m_Elements)
                if (e->m_Special2 != 0.0) loads[id].push_back(e->m_Special2);
        }
        ASSERT_FALSE(loads.empty()) << "no pulse started";
        const int samples = static_cast<int>(std::lround(c.duration / c.step));
        for (const auto& [id, values] : loads) {
            SCOPED_TRACE("cell " + std::to_string(id));
            // A pulse started near the end of the run is cut short by it.
            ASSERT_LE(values.size(), static_cast<std::size_t>(samples));
            for (std::size_t k = 0; k < values.size(); ++k) {
                const double expected = 2.0 * std::sin(static_cast<double>(k + 1) * c.step * 3.14159265359 / c.duration);
                EXPECT_NEAR(values[k], expected, 1e-9) << "sample " << k;
            }
        }
    }
}

// A rule of rate 0 makes no lamellipod and divides no cell, but its other numbers act: a
// "Lamellipodia" rule's MaxAge and strength on the lamellipods the model holds, a "Mitosis"
// rule's regrowth on the cells' mitosis phases. The run's snapshots keep each rule as read (they
// were written only for a rate above 0, so a run going on from a snapshot let its lamellipods
// outlive MaxAge and regrew its daughters at once).
TEST(MekonRunCellRules, RulesOfRate0AreKeptInTheSnapshots)
{
    const struct {
        const char* rule;
        const char* line;   // the start of the rule's line in the snapshot
        const char* also;   // further words the line holds
    } cases[] = {
        {"Lamellipodia 0 0 0 0 1 MaxAge 3", "Lamellipodia\t0\t0\t0\t0\t1", "MaxAge 3"},
        {"Mitosis 0 0 0 0 0 3 0.01 Growth 5", "Mitosis\t0\t0\t0\t0\t0\t3\t0.01", "Growth\t5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        Folder folder;
        WriteAll(folder / "rule.txt", WithControls(PatchText(), std::string(c.rule) + "\n"));
        const Result r = RunTool(folder, Quoted(folder / "rule.txt") + " --steps 1");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::string last = LastSnapshot(folder.Path(), "rule");
        const std::string key = std::string("\n") + std::string(c.line).substr(0, std::string(c.line).find('\t') + 1);
        const std::size_t at = last.find(key);
        ASSERT_NE(at, std::string::npos) << last;
        const std::string line = last.substr(at + 1, last.find('\n', at + 1) - at - 1);
        EXPECT_EQ(line.rfind(c.line, 0), 0u) << line;
        EXPECT_NE(line.find(c.also), std::string::npos) << line;
    }
}
