#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/EdgeGroup.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/PathUtil.h"
#include "tests/NoTemporaryFiles.h"
#include "tests/TestPaths.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ForceInferenceFixtures.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"

// Runs the built mekon-infer program on model files written in a fresh folder and checks its
// exit status, its log and the result file it leaves beside the model; mekon-run reports the
// junction angle error of a run.

namespace {

namespace fs = std::filesystem;
using enginetest::ReadAll;
using enginetest::WriteAll;
using Folder = enginetest::TempDir;

using tooltest::Result;

Result RunProgram(const Folder& folder, const char* program, const std::string& args)
{
    return tooltest::RunProgram(folder, program, args);
}

Result Infer(const Folder& folder, const fs::path& model, const std::string& options)
{
    return RunProgram(folder, MEKON_INFER_PATH, "'" + model.string() + "' " + options);
}

template <class Build>
fs::path SaveModel(const Folder& folder, const std::string& name, Build build)
{
    CMekonData m;
    build(m);
    const fs::path path = folder / name;
    EXPECT_EQ(m.SaveModel(path.string()), 3);
    return path;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The "id,value" rows of one section of the result file, from the header line on.
std::vector<std::pair<long, double>> Rows(const std::string& file, const std::string& header)
{
    std::vector<std::pair<long, double>> rows;
    bool in = false;
    for (const std::string& line : Lines(file)) {
        if (line.rfind(header, 0) == 0) {
            in = true;
            continue;
        }
        if (!in) continue;
        if (line.empty()) break;
        rows.emplace_back(std::stol(line), std::stod(line.substr(line.find(',') + 1)));
    }
    return rows;
}

TEST(MekonInfer, StraightHoneycombGivesEveryTensionOne)
{
    Folder folder;
    const fs::path model = SaveModel(folder, "honey.comb.txt", [](CMekonData& m) {
        inferencetest::BuildRegularHoneycomb(m, 6, 5);
    });
    const std::string before = ReadAll(model);
    const Result r = Infer(folder, model, "--no-pressures");
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    const std::string file = ReadAll(folder / "honey.comb_Output.csv");
    const auto tensions = Rows(file, "EdgeID,Tension");
    ASSERT_FALSE(tensions.empty()) << file;
    for (const std::string& line : Lines(file.substr(0, file.find("\n\n"))))
        if (line.rfind("EdgeID", 0) != 0) EXPECT_EQ(line.substr(line.find(',')), ",1.000000") << line;
    EXPECT_EQ(file.find("CellID"), std::string::npos) << "pressures were off";
    // The result file holds its sections alone; every junction used, and its residual force
    // (none in a regular honeycomb), is in a file of its own.
    EXPECT_EQ(file.find("Junction"), std::string::npos) << file;
    const std::string residualFile = ReadAll(folder / "honey.comb_Residuals.csv");
    ASSERT_EQ(residualFile.rfind("JunctionNodeID,X,Y,Residual\n", 0), 0u) << residualFile;
    for (const std::string& line : Lines(residualFile))
        if (line.rfind("Junction", 0) != 0) EXPECT_EQ(line.substr(line.rfind(',')), ",0.000000") << line;

    // E tensions from J interior junctions, each of them two equations; six stage dots of the
    // least-squares solve before the closing ".\n"; the interface census.
    const int E = static_cast<int>(tensions.size());
    const std::size_t at = r.out.find("Solving for " + std::to_string(E) + " edge Tensions with ");
    ASSERT_NE(at, std::string::npos) << r.out;
    int J = 0, equations = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at + 12, "%*d edge Tensions with %d X 2 = %d Equations", &J, &equations), 2);
    EXPECT_EQ(equations, 2 * J);
    EXPECT_GT(J, 0);
    EXPECT_NE(r.out.find("Equations\n.......\n"), std::string::npos) << r.out;
    for (const char* line : {"\nEquilibra2D\n", "Using Circle Fit Tangents\n", "Using Least Squares Solution Method\n",
                             "Including Edges with only 2 nodes\n", "\t2 node edges\n", "\t6+ node edges\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
    EXPECT_EQ(ReadAll(model), before) << "the model file is only read";
}

// A link at the residuals' name to the result table put both tables in one file: the
// residuals replaced the results, and the inference ended with status 0; so did a link at the
// log's name to a result table not made yet, which the log made and the results then replaced
// (the log was lost). Each is refused before anything is written, naming both (status 3, and 4
// where the log is one of them, as for a log that cannot be written): no table replaces the
// earlier one, and the link's target is not made.
TEST(MekonInfer, AnOutputNameThatLeadsToAnotherOutputIsRefused)
{
    const struct {
        const char* link;
        const char* target;
        const char* older;   // the target's text before (nullptr: not there)
        int status;
    } cases[] = {
        {"vor_Residuals.csv", "vor_Output.csv", "the results of an earlier inference\n", 3},
        {"vorLog.txt", "vor_Output.csv", nullptr, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.link) + " -> " + c.target);
        Folder folder;
        const fs::path model =
            SaveModel(folder, "vor.txt", [](CMekonData& m) { inferencetest::BuildRegularHoneycomb(m, 6, 5); });
        if (c.older) WriteAll(folder / c.target, c.older);
        fs::create_symlink(c.target, folder / c.link);
        const Result r = Infer(folder, model, "");
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE(r.err.find(std::string(c.link) + " leads to the file of "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(std::string(c.target) + ", another output of "), std::string::npos) << r.err;
        if (c.older) EXPECT_EQ(ReadAll(folder / c.target), c.older);
        else EXPECT_FALSE(fs::exists(folder / c.target));
        EXPECT_TRUE(fs::is_symlink(folder / c.link));
        for (const char* name : {"vor_Output.csv", "vor_Residuals.csv", "vorLog.txt"})
            if (name != std::string(c.link) && name != std::string(c.target)) EXPECT_FALSE(fs::exists(folder / name)) << name;
    }
}

// The node forces asked for with --force-file come from the run's "_dF.csv" table: a table
// that is not there, and rows that cannot be read from it, are said, not passed over.
TEST(MekonInfer, ForceFileThatCannotBeReadIsSaid)
{
    Folder folder;
    const fs::path model = SaveModel(folder, "honey.comb.txt", [](CMekonData& m) {
        inferencetest::BuildRegularHoneycomb(m, 6, 5);
    });
    Result r = Infer(folder, model, "--force-file --no-pressures");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("warning: the force increment table " + (folder / "honey.comb_dF.csv").string() +
                         " cannot be opened"),
              std::string::npos)
        << r.err;

    WriteAll(folder / "honey.comb_dF.csv", "1,0.000000000,0.000000000\n2,nan,0.000000000\nnode,1,2\n3,0.0,0.0\n");
    r = Infer(folder, model, "--force-file --no-pressures");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("2 lines of the force increment table hold no node id and two forces and are left out, the "
                         "first: " + (folder / "honey.comb_dF.csv").string() + ": line 2"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("cannot be opened"), std::string::npos) << r.err;
}

// A row whose id or force has more than its number ("1x", "0.5abc") is damaged, not node 1
// with force 0.5: it is left out and said, with the table and the line, as other damaged rows.
TEST(MekonInfer, ForceRowsWithTrailingTextAreLeftOutAndSaid)
{
    Folder folder;
    const fs::path model = SaveModel(folder, "honey.txt", [](CMekonData& m) {
        inferencetest::BuildRegularHoneycomb(m, 6, 5);
    });
    const std::string table = (folder / "honey_dF.csv").string();
    for (const char* row : {"1,0.5abc,0", "1x,0.5,0", "1,0.5,0y", "1.5,0.5,0", "1,0.5 2,0"}) {
        SCOPED_TRACE(row);
        WriteAll(table, std::string("2,0.000000000,0.000000000\n") + row + "\n3, 0.25 ,0.0\n");
        const Result r = Infer(folder, model, "--force-file --no-pressures");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.err.find("warning: a line of the force increment table holds no node id and two forces and is "
                             "left out: " + table + ": line 2\n"),
                  std::string::npos)
            << r.err;
    }
}

// A force table that is there is read or refused, never taken as no forces without a word: a
// name that is no regular file is refused (a pipe hung the open; a folder and /dev/null read
// as no rows, status 0), a table of no rows is said, rows with a fourth field and nodes
// listed twice are said with their lines, and a force the solve cannot take is refused with
// its table and line (1e308 ended "singular tension system").
TEST(MekonInfer, ForceTablesAreReadOrRefusedWithAWord)
{
    Folder folder;
    const fs::path model = SaveModel(folder, "honey.txt", [](CMekonData& m) {
        inferencetest::BuildRegularHoneycomb(m, 6, 5);
    });
    const fs::path table = folder / "honey_dF.csv";
    const std::string t = table.string();
    enum Kind { kText, kFolder, kDevNull, kPipe };
    const struct Case {
        const char* name;
        Kind kind;
        const char* text;
        bool refused;
        std::string said;
    } cases[] = {
        {"empty", kText, "", false, "warning: the force increment table " + t + " holds no rows"},
        {"folder", kFolder, "", true, "the force increment table " + t + " is a folder, not a table of node forces"},
        {"link to /dev/null", kDevNull, "", true, "the force increment table " + t + " is no regular file"},
        {"pipe", kPipe, "", true, "the force increment table " + t + " is a named pipe"},
        {"fourth field", kText, "2,0.5,0\n3,0.25,0,7\n", false,
         "1 row of the force increment table holds more than a node id and two forces; the first three fields are "
         "taken: " + t + ": line 2"},
        {"node twice", kText, "2,0.5,0\n3,0.25,0\n2,9,9\n", false,
         "1 row of the force increment table lists a node again; its first row is kept: " + t +
             ": line 3 (node 2, first on line 1)"},
        {"force 1e308", kText, "2,0.5,0\n3,1e308,0\n", true,
         t + ": line 2: the force (1e+308, 0) of node 3 is larger than the tension solve can take"},
        {"force -1e200", kText, "2,0.5,-1e200\n", true, t + ": line 1: the force (0.5, -1e+200) of node 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove_all(table, ec);
        switch (c.kind) {
        case kText: WriteAll(table, c.text); break;
        case kFolder: fs::create_directory(table); break;
        case kDevNull: fs::create_symlink("/dev/null", table); break;
        case kPipe: ASSERT_EQ(::mkfifo(t.c_str(), 0600), 0); break;
        }
        const Result r = Infer(folder, model, "--force-file --no-pressures");
        if (c.refused) {
            EXPECT_NE(r.status, 0) << r.out << r.err;
            EXPECT_EQ(r.err.find("singular"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.status, 0) << r.out << r.err;
        }
        EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << r.out << r.err;
    }
    std::error_code ec;
    fs::remove_all(table, ec);
}

TEST(MekonInfer, ThreeCellJunctionBalancesOneOneRootTwo)
{
    Folder folder;
    const fs::path model = SaveModel(folder, "three.txt", inferencetest::BuildThreeCellJunction);
    struct Case {
        const char* options;
        double expected[3];   // interfaces 1, 2, 3: edges along (1, 0), (0, 1), (-1, -1)/sqrt 2
    };
    const double a = 3.0 / (2.0 + std::sqrt(2.0));
    const Case cases[] = {
        {"--no-pressures", {a, a, a * std::sqrt(2.0)}},
        {"--no-pressures --log-ratio", {a, a, a * std::sqrt(2.0)}},
        {"--no-pressures --tangent chord --standard-errors --residuals", {a, a, a * std::sqrt(2.0)}},
        // Every interface touches the tissue boundary: all of them fixed at 1.
        {"--no-pressures --ragged all", {1, 1, 1}},
    };
    for (const Case& c : cases) {
        const Result r = Infer(folder, model, c.options);
        ASSERT_EQ(r.status, 0) << c.options << "\n" << r.out << r.err;
        const std::string file = ReadAll(folder / "three_Output.csv");
        const auto rows = Rows(file, "EdgeID,Tension");
        ASSERT_EQ(rows.size(), 3u) << c.options << "\n" << file;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(rows[k].first, k + 1) << c.options;
            EXPECT_NEAR(rows[k].second, c.expected[k], 1e-6) << c.options << " interface " << k + 1;
        }
    }
}

TEST(MekonInfer, SeparateJunctionNetworksAreEachScaledToTheirOwnSum)
{
    // Two junctions that share no interface: one sum over both would leave their relative
    // scale open (a singular system); each keeps its own 1 : 1 : sqrt 2 with mean 1.
    Folder folder;
    const fs::path model = SaveModel(folder, "apart.txt", inferencetest::BuildTwoSeparateJunctions);
    const double a = 3.0 / (2.0 + std::sqrt(2.0));
    for (const char* options : {"--no-pressures", "--no-pressures --tangent chord --standard-errors"}) {
        const Result r = Infer(folder, model, options);
        ASSERT_EQ(r.status, 0) << options << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find("2 separate junction networks"), std::string::npos) << r.out;
        auto rows = Rows(ReadAll(folder / "apart_Output.csv"), "EdgeID,Tension");
        ASSERT_EQ(rows.size(), 6u) << options;
        std::vector<double> values;
        for (const auto& row : rows) values.push_back(row.second);
        std::sort(values.begin(), values.end());
        const double expected[6] = {a, a, a, a, a * std::sqrt(2.0), a * std::sqrt(2.0)};
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(values[k], expected[k], 1e-6) << options << " value " << k;
    }
}

TEST(MekonInfer, SeparateTissuesGetTheirOwnTensionScaleAndPressureSum)
{
    // A 9 x 5 honeycomb without its middle column: two tissues side by side. Each keeps mean
    // tension 1 and pressures summing to 0 (all straight: every tension 1, every pressure 0);
    // one constraint over both would leave the system singular.
    Folder folder;
    const fs::path model = SaveModel(folder, "split.txt", [](CMekonData& m) {
        inferencetest::BuildRegularHoneycomb(m, 9, 5);
        std::vector<int> middle;
        for (int row = 0; row < 5; ++row) middle.push_back(row * 9 + 5);
        for (int id : middle)
            for (int edgeId : static_cast<Cell2D&>(*m.m_Elements.at(id)).m_Edges)
                static_cast<CSEdge2DA&>(*m.m_Edges.at(edgeId)).ReplaceCell(id, CSEdge::kNoCell);
        for (int id : middle) m.DeleteElement(id);
        std::vector<int> orphans;
        for (const auto& [id, edge] : m.m_Edges) {
            const auto& e = static_cast<const CSEdge2DA&>(*edge);
            if (e.m_Cell1 >= CSEdge::kNoCell && e.m_Cell2 >= CSEdge::kNoCell) orphans.push_back(id);
        }
        for (int id : orphans) m.DeleteEdge(id);
        m.DeleteUnusedNodesAndEdges();
        m.RebuildNodeEdgeLookup();
    });
    const Result r = Infer(folder, model, "--prune-boundary-cells");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("2 separate junction networks"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2 separate groups of cells"), std::string::npos) << r.out;
    const std::string file = ReadAll(folder / "split_Output.csv");
    const auto tensions = Rows(file, "EdgeID,Tension");
    const auto pressures = Rows(file, "CellID,Pressures");
    ASSERT_FALSE(tensions.empty());
    ASSERT_FALSE(pressures.empty());
    for (const auto& [id, t] : tensions) EXPECT_NEAR(t, 1.0, 1e-6) << "interface " << id;
    for (const auto& [id, p] : pressures) EXPECT_NEAR(p, 0.0, 1e-6) << "cell " << id;
}

TEST(MekonInfer, SingularPressureSystemFailsAndLeavesTheFilesAlone)
{
    // With pressures on, every interface of the three cells touches the boundary and is left
    // out: no equation, only the sum constraint.
    Folder folder;
    const fs::path model = SaveModel(folder, "three.txt", inferencetest::BuildThreeCellJunction);
    const std::string before = ReadAll(model);
    const std::string older = "EdgeID,Tension\n7,0.500000\n";
    WriteAll(folder / "three_Output.csv", older);

    const Result r = Infer(folder, model, "");
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_NE(r.out.find("ERROR: force inference of " + model.string() + " failed: singular pressure system"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("failed"), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(model), before);
    EXPECT_EQ(ReadAll(folder / "three_Output.csv"), older);
    ExpectNoTemporaryFileIn(folder.Path());

    // Saving the model after a failed run keeps the fields the run would have written unset.
    const Result saved = Infer(folder, model, "--save '" + (folder / "after.txt").string() + "'");
    EXPECT_EQ(saved.status, 3);
    EXPECT_FALSE(fs::exists(folder / "after.txt"));
}

// The model file of two Cell2D cells against the outside, meeting at junctions 0 and 1: cell
// 1's outer side runs from 0 to 1 through `outer1`, the shared interface from 0 to 1 through
// `shared` (its edges name `sharedFirstCell` first), cell 2's outer side from 1 to 0 through
// `outer2`.
static std::string TwoCellModel(const std::vector<std::pair<double, double>>& nodes, const std::vector<int>& outer1,
                                const std::vector<int>& shared, const std::vector<int>& outer2, int sharedFirstCell)
{
    const int other = sharedFirstCell == 1 ? 2 : 1;
    std::ostringstream edges;
    int edgeId = 0;
    auto chain = [&](std::vector<int> ids, int from, int to, int cellA, int cellB, int group) {
        ids.insert(ids.begin(), from);
        ids.push_back(to);
        std::vector<int> made;
        for (std::size_t k = 0; k + 1 < ids.size(); ++k) {
            edges << ++edgeId << "\tEdge2D\t" << ids[k] << "\t" << ids[k + 1] << "\t" << cellA << "\t" << cellB
                  << "\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID " << group << "\n";
            made.push_back(edgeId);
        }
        return made;
    };
    const std::vector<int> e1 = chain(outer1, 0, 1, 1, 10000001, 1);
    const std::vector<int> e3 = chain(shared, 0, 1, sharedFirstCell, other, 3);
    const std::vector<int> e2 = chain(outer2, 1, 0, 2, 10000001, 2);
    std::ostringstream o;
    o.precision(17);
    o << "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\tInitialConfiguration\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n";
    for (std::size_t i = 0; i < nodes.size(); ++i)
        o << i << "\t" << nodes[i].first << "\t" << nodes[i].second << "\tEdge\t-1\t-1\t-1\t-1\n";
    o << "\nBEGIN_ALLEDGES\n" << edges.str() << "\nBEGIN_EDGEGROUPS\n\nBEGIN_ALLFACES\n\nBEGIN_ELEMENTS\n";
    o << "1\tCell2D\tVI1\tECCell1\t(0,255,0)\tNormal\t1\t0\tInitialArea\t0\tArea\t1\tAge\t0\n\tEdges";
    for (int e : e1) o << "\t" << e;
    for (auto it = e3.rbegin(); it != e3.rend(); ++it) o << "\t" << *it;
    o << "\n2\tCell2D\tVI1\tECCell1\t(0,255,0)\tNormal\t1\t0\tInitialArea\t0\tArea\t1\tAge\t0\n\tEdges";
    for (int e : e3) o << "\t" << e;
    for (int e : e2) o << "\t" << e;
    o << "\n\nBEGIN_MATERIALS\nVI1\t1\t0\n\nBEGIN_ELEMENT_CONTROLS\nECCell1\tPlaneStrain\t0\t5\t5.1\tVolumeConstraint\t-1\n"
      << "\tNormal\tWound\tMedium\tBorder2\tBorder\n\t1\t1\t1\t1\t1\t\n\t\t0\t1\t1\t1\t\n\t\t\t0\t1\t1\t\n\t\t\t\t1\t1\t\n"
      << "\t\t\t\t\t1\t\n\nBEGIN_BOUNDARY_CONDITIONS\n\nBEGIN_CONTROLS\nNumberSteps\t1\nStepSize\t0.1\n";
    return o.str();
}

// A double bubble: two cells of radii r1 < r2 against the outside, their shared interface
// bulging into the larger one, every tension 1 and the junction angles 120 degrees. The
// Laplace law gives the pressures 1/r1 and 1/r2 against the outside's 0, and the shared
// interface, of radius r1 r2 / (r2 - r1), their difference.
static std::string DoubleBubbleModel(double r1, double r2, int segments)
{
    const double d = std::sqrt(r1 * r1 + r2 * r2 - r1 * r2);   // between the centres, 120 degree junctions
    const double x0 = (r1 * r1 - r2 * r2 + d * d) / (2 * d), h = std::sqrt(r1 * r1 - x0 * x0);
    const double r3 = r1 * r2 / (r2 - r1), x3 = x0 - std::sqrt(r3 * r3 - h * h);
    std::vector<std::pair<double, double>> nodes = {{x0, h}, {x0, -h}};   // the two junctions
    auto arc = [&](double cx, double r, double a0, double a1) {
        std::vector<int> ids;
        for (int k = 1; k < segments; ++k) {
            const double a = a0 + (a1 - a0) * k / segments;
            nodes.emplace_back(cx + r * std::cos(a), r * std::sin(a));
            ids.push_back(static_cast<int>(nodes.size()) - 1);
        }
        return ids;
    };
    const double pi = std::acos(-1.0);
    const std::vector<int> outer1 = arc(0, r1, std::atan2(h, x0), 2 * pi - std::atan2(h, x0));
    const std::vector<int> outer2 = arc(d, r2, -std::atan2(h, x0 - d), std::atan2(h, x0 - d));
    const std::vector<int> shared = arc(x3, r3, std::atan2(h, x0 - x3), -std::atan2(h, x0 - x3));
    return TwoCellModel(nodes, outer1, shared, outer2, 1);
}

// With the outside included but no interface with the outside usable (every segment of the
// outline its own interface, none with two junction ends), the pressures are held only up to a
// common offset: they sum to 0 and the user is told, rather than taking an offset from rounding
// (a node moved by 1e-13 moved it by 40).
TEST(MekonInfer, PressuresThatNoOutsideInterfaceHoldsSumToZeroAndAreSaid)
{
    Folder folder;
    const fs::path model = folder / "bowed.txt";
    fs::copy_file(fs::path(korvo_test::DataDir()) / "engine" / "cell2d" / "bowed-cells-without-outside-junctions.txt",
                  model);
    const Result r = Infer(folder, model, "--include-outside");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("1 group of cells (14 cells) shares no interface with the outside"), std::string::npos)
        << r.err;
    const auto pressures = Rows(ReadAll(folder / "bowed_Output.csv"), "CellID,Pressures");
    ASSERT_EQ(pressures.size(), 14u);
    double sum = 0.0, spread = 0.0;
    for (const auto& [id, p] : pressures) {
        sum += p;
        spread = std::max(spread, std::fabs(p));
    }
    EXPECT_NEAR(sum, 0.0, 1e-5);
    EXPECT_GT(spread, 0.01) << "the bowed interfaces give the cells pressures of their own";
}

TEST(MekonInfer, DoubleBubblePressuresFollowTheLaplaceLaw)
{
    const struct {
        double r1, r2;
    } cases[] = {{1.0, 3.0}, {2.0, 5.0}, {0.5, 0.8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "radii " << c.r1 << " and " << c.r2);
        Folder folder;
        const fs::path model = folder / "bubble.txt";
        WriteAll(model, DoubleBubbleModel(c.r1, c.r2, 8));
        const Result r = Infer(folder, model, "--include-outside");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::string file = ReadAll(folder / "bubble_Output.csv");
        const auto tensions = Rows(file, "EdgeID,Tension");
        ASSERT_EQ(tensions.size(), 3u) << file;
        for (const auto& [id, t] : tensions) EXPECT_NEAR(t, 1.0, 1e-5) << id;
        const auto pressures = Rows(file, "CellID,Pressures");
        ASSERT_EQ(pressures.size(), 2u) << file;
        EXPECT_NEAR(pressures[0].second, 1.0 / c.r1, 1e-5);
        EXPECT_NEAR(pressures[1].second, 1.0 / c.r2, 1e-5);
    }
}

// Condition numbers of a two-cell tissue: its pressure system (each cell against the outside,
// and the shared interface between them) has two singular values, sqrt 3 and 1, where the
// number needed three and the run failed ("Invalid input parameter"). Both systems are said,
// the pressures solved as without condition numbers.
TEST(MekonInfer, ConditionNumbersOfATwoCellTissue)
{
    Folder folder;
    const fs::path model = folder / "bubble.txt";
    WriteAll(model, DoubleBubbleModel(1.0, 1.5, 8));
    const Result r = Infer(folder, model, "--include-outside --condition-numbers");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Tensions Condition Number = "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Singlular Values: 1.732051, 1.000000\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Pressures Condition Number = 1.732051\n"), std::string::npos) << r.out;
    const auto pressures = Rows(ReadAll(folder / "bubble_Output.csv"), "CellID,Pressures");
    ASSERT_EQ(pressures.size(), 2u);
    EXPECT_NEAR(pressures[0].second, 1.0, 1e-5);
    EXPECT_NEAR(pressures[1].second, 1.0 / 1.5, 1e-5);
}

// Standard errors of tensions that the junctions do not over-determine (one junction, two
// equations for three tensions: no spare equation to estimate the variance from) read "NaN" in
// the result table and are named in the log; they were 0.000000, which reads as tensions known
// exactly. A saved model keeps no such error in its edges and reads back. A tissue with spare
// equations (two junctions, four equations for three tensions) keeps its numbers.
TEST(MekonInfer, StandardErrorsWithoutSpareEquationsAreNotNumbers)
{
    Folder folder;
    struct Case {
        const char* name;
        fs::path model;
        const char* options;
        std::size_t rows;
        bool numbers;
    };
    const fs::path bubble = folder / "bubble.txt";
    WriteAll(bubble, DoubleBubbleModel(1.0, 1.5, 8));
    const Case cases[] = {
        {"one junction", SaveModel(folder, "three.txt", inferencetest::BuildThreeCellJunction), "", 3, false},
        // Both junctions lie on the tissue boundary: solved with the outside.
        {"two junctions", bubble, "--include-outside ", 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path saved = folder / "saved.txt";
        const Result r =
            Infer(folder, c.model, std::string(c.options) + "--no-pressures --standard-errors --save '" + saved.string() + "'");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::string stem = c.model.stem().string();
        std::vector<std::string> errors;
        bool in = false;
        for (const std::string& line : Lines(ReadAll(folder / (stem + "_Output.csv")))) {
            if (line == "EdgeID,Tension,stdError") {
                in = true;
                continue;
            }
            if (!in || line.empty()) continue;
            std::vector<std::string> fields;
            std::istringstream row(line);
            for (std::string f; std::getline(row, f, ',');) fields.push_back(f);
            ASSERT_EQ(fields.size(), 4u) << line;
            errors.push_back(fields[2]);
        }
        ASSERT_EQ(errors.size(), c.rows);
        for (const std::string& e : errors) {
            if (c.numbers) {
                EXPECT_NE(e, "NaN");
                EXPECT_TRUE(std::isfinite(std::stod(e))) << e;
            } else {
                EXPECT_EQ(e, "NaN");
            }
        }
        EXPECT_EQ(r.out.find("Tensions standard errors: NaN") != std::string::npos, !c.numbers) << r.out;
        CMekonData back(saved.string());
        EXPECT_EQ(back.LoadModel(false), 3) << ReadAll(saved);
        for (const auto& [id, edge] : back.m_Edges)
            if (auto* e = dynamic_cast<CSEdge2DA*>(edge.get())) EXPECT_TRUE(std::isfinite(e->m_Special2)) << id;
        fs::remove(saved);
    }
}

// The pressure system of cells that no outside interface holds is singular (its pressures are
// held up to a common offset): its condition number is infinite, as the smallest singular value
// logged (0.000000) says, where a ratio to rounding noise (8.7e15, changing with the rounding)
// was printed.
TEST(MekonInfer, TheConditionNumberOfASingularPressureSystemIsInfinite)
{
    Folder folder;
    const fs::path model = folder / "bowed.txt";
    fs::copy_file(fs::path(korvo_test::DataDir()) / "engine" / "cell2d" / "bowed-cells-without-outside-junctions.txt",
                  model);
    const Result r = Infer(folder, model, "--include-outside --condition-numbers");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Pressures Condition Number = inf\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(", 0.000000\n"), std::string::npos) << r.out;
}

// Two cells against the outside, junctions at (0, 1) and (0, -1), every interface an arc of a
// circle centred on the x axis. The shared interface (centre (e, 0)) and cell 2's outer side
// (centre (b, 0)) run round the right, cell 1's outer side (centre (a, 0)) round the left; e = 0
// makes the shared interface half a circle, e > 0 more than half. With the shared tension 1 and
// cell 2's outer tension 1, the Laplace law and the balance at the junctions fix the rest:
// p1 - p2 = 1 / Rs, p2 = 1 / R2, p1 a = (p1 - p2) e + p2 b, T1 = p1 R1.
struct ArcPair {
    double e, b;
    int sharedFirstCell;   // the cell named first on the shared interface's edges
    double Rs() const { return std::hypot(e, 1.0); }
    double R2() const { return std::hypot(b, 1.0); }
    double p2() const { return 1.0 / R2(); }
    double p1() const { return p2() + 1.0 / Rs(); }
    double a() const { return ((p1() - p2()) * e + p2() * b) / p1(); }
    double R1() const { return std::hypot(a(), 1.0); }
    double T1() const { return p1() * R1(); }
};

static std::string ArcPairModel(const ArcPair& c, int segments)
{
    std::vector<std::pair<double, double>> nodes = {{0.0, 1.0}, {0.0, -1.0}};
    auto arc = [&](double cx, double a0, double a1) {
        const double r = std::hypot(cx, 1.0);
        std::vector<int> ids;
        for (int k = 1; k < segments; ++k) {
            const double t = a0 + (a1 - a0) * k / segments;
            nodes.emplace_back(cx + r * std::cos(t), r * std::sin(t));
            ids.push_back(static_cast<int>(nodes.size()) - 1);
        }
        return ids;
    };
    const double pi = std::acos(-1.0);
    const double t1 = std::atan2(1.0, -c.a()), ts = std::atan2(1.0, -c.e), t2 = std::atan2(1.0, -c.b);
    const std::vector<int> outer1 = arc(c.a(), t1, 2 * pi - t1);   // (0, 1) round the left to (0, -1)
    const std::vector<int> shared = arc(c.e, ts, -ts);             // (0, 1) round the right to (0, -1)
    const std::vector<int> outer2 = arc(c.b, -t2, t2);             // (0, -1) round the right to (0, 1)
    return TwoCellModel(nodes, outer1, shared, outer2, c.sharedFirstCell);
}

TEST(MekonInfer, PressuresFollowTheLaplaceLawAcrossInterfacesOfHalfACircleOrMore)
{
    // Which side of the shared interface is concave must not depend on its first cell, nor on
    // whether the arc is less than, exactly or more than half its circle.
    const ArcPair cases[] = {
        {0.0, 2.0, 1}, {0.0, 2.0, 2},   // half a circle
        {1.0, 6.0, 1}, {1.0, 6.0, 2},   // three quarters of a circle
        {-0.5, 2.0, 1}, {-0.5, 2.0, 2}, // less than half
    };
    for (const ArcPair& c : cases) {
        SCOPED_TRACE(::testing::Message() << "centre of the shared interface " << c.e << ", first cell "
                                          << c.sharedFirstCell);
        Folder folder;
        const fs::path model = folder / "pair.txt";
        WriteAll(model, ArcPairModel(c, 12));
        const Result r = Infer(folder, model, "--include-outside");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::string file = ReadAll(folder / "pair_Output.csv");
        // Tensions come out with mean 1: every value is the truth times one factor.
        const double k = 3.0 / (c.T1() + 1.0 + 1.0);
        std::map<long, double> tension, pressure;
        for (const auto& [id, t] : Rows(file, "EdgeID,Tension")) tension[id] = t;
        for (const auto& [id, p] : Rows(file, "CellID,Pressures")) pressure[id] = p;
        ASSERT_EQ(tension.size(), 3u) << file;
        ASSERT_EQ(pressure.size(), 2u) << file;
        EXPECT_NEAR(tension[1], k * c.T1(), 1e-5);
        EXPECT_NEAR(tension[2], k, 1e-5);
        EXPECT_NEAR(tension[3], k, 1e-5);
        EXPECT_NEAR(pressure[1], k * c.p1(), 1e-5) << file;
        EXPECT_NEAR(pressure[2], k * c.p2(), 1e-5) << file;
    }
}

// Short, noisy arcs of seven nodes (interfaces of a bowed Voronoi tissue) fit a circle far
// better than a line; the fit from the nodes' mean ran off to the convex side and stopped at
// a radius of 1e11 and more, a straight line in effect, whose tangents at the junctions were
// 6.6 degrees off. The radii are those of an independent least-squares fit of the same nodes.
TEST(MekonInfer, ShortNoisyArcsKeepTheirOwnCircle)
{
    const struct {
        std::vector<std::pair<double, double>> arc;   // junction, five nodes, junction
        double radius;
    } cases[] = {
        {{{888.86075949367103, 827.72151898734205},
          {1000, 898.62068965517199},
          {908.74040873789545, 837.59501525226028},
          {927.41315991523982, 846.06178629907538},
          {944.65045580655442, 860.85836900389563},
          {963.82759133162426, 872.95702694192528},
          {984.25321546361261, 884.63227897128547}},
         673.62993},
        {{{343.45020782084998, 593.022096869964},
          {419.60339925443901, 685.44101851266805},
          {357.63905522666272, 607.01124354547778},
          {373.2450641176431, 622.12656841252931},
          {381.85179412826278, 637.58383711982469},
          {398.78847533955962, 653.59501420746312},
          {409.42566270032762, 668.9365736974521}},
         538.17219},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "radius " << c.radius);
        // Cell 1 on one side of the arc, cell 2 on the other, each closed by one more node.
        std::vector<std::pair<double, double>> nodes = c.arc;
        const double mx = (nodes[0].first + nodes[1].first) / 2, my = (nodes[0].second + nodes[1].second) / 2;
        const double nx = -(nodes[1].second - nodes[0].second) * 0.4, ny = (nodes[1].first - nodes[0].first) * 0.4;
        nodes.emplace_back(mx + nx, my + ny);
        nodes.emplace_back(mx - nx, my - ny);
        Folder folder;
        const fs::path model = folder / "arc.txt", saved = folder / "arc_fits.txt";
        WriteAll(model, TwoCellModel(nodes, {7}, {2, 3, 4, 5, 6}, {8}, 1));
        const Result r = Infer(folder, model, "--include-outside --no-tensions --no-pressures --save '" + saved.string() + "'");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        CMekonData m(saved.string());
        m.m_HistoryRow = false;
        ASSERT_NE(m.LoadModel(false), 0) << m.LastError();
        const auto group = m.m_EdgeGroups.find(3);   // the shared interface
        ASSERT_NE(group, m.m_EdgeGroups.end());
        EXPECT_TRUE(group->second->m_Circle);
        // The sum of squares is flat along the arc's normal: radii 0.003 apart differ in it by 1e-10.
        EXPECT_NEAR(group->second->m_CircleRadius, c.radius, 0.01);
    }
}

TEST(MekonInfer, StraightInterfacesGiveEqualPressuresAndTheModelKeepsTheResults)
{
    // Every edge its own interface: all straight, so every pressure equation asks for equal
    // pressures; with the boundary included the outside holds them at 0.
    Folder folder;
    const fs::path model = SaveModel(folder, "flat.txt", [](CMekonData& m) {
        inferencetest::BuildRegularHoneycomb(m, 5, 5, 1.0, true);
    });
    const fs::path saved = folder / "flat_results.txt";
    const Result r = Infer(folder, model, "--include-outside --standard-errors --residuals --condition-numbers --save '" +
                                              saved.string() + "'");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string file = ReadAll(folder / "flat_Output.csv");
    EXPECT_NE(file.find("EdgeID,Tension,stdError\n"), std::string::npos);
    EXPECT_NE(file.find("\n\nCellID,Pressures,stdError\n"), std::string::npos) << file;
    const auto pressures = Rows(file, "CellID,Pressures");
    ASSERT_FALSE(pressures.empty());
    for (const auto& [id, p] : pressures) EXPECT_NEAR(p, 0.0, 1e-9) << "cell " << id;
    for (const char* line : {"Tensions Condition Number = ", "Tensions RMS Residuals = ", "Pressures Condition Number = ",
                             "Pressures RMS Residuals = ", "Singlular Values: "})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
    // "Normal-Normal" interfaces in the standard-error rows.
    EXPECT_NE(file.find(",Normal-Normal\n"), std::string::npos);

    CMekonData m(saved.string());
    ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
    int solved = 0;
    for (const auto& [id, edge] : m.m_Edges) {
        const auto& e = static_cast<const CSEdge2DA&>(*edge);
        if (e.m_Special1 != 0.0) {
            ++solved;
            EXPECT_NEAR(e.m_Special1, 1.0, 1e-9) << "edge " << id;
            // One edge between two junctions: its chord is the edge.
            EXPECT_NEAR(e.m_GCLength, e.GetLength(), 1e-9) << "edge " << id;
        }
    }
    EXPECT_EQ(solved, static_cast<int>(Rows(file, "EdgeID,Tension").size()));
    EXPECT_FALSE(m.m_EdgeGroups.empty());
}

TEST(MekonInfer, BorderLockedCellsAreLeftOutOfThePressuresAndNamed)
{
    // A 10 x 10 honeycomb, interfaces by cell pair, the boundary left out: the corner cells 1
    // and 100 touch only two neighbours, and every interface of theirs has a junction end on
    // the border, so they have no pressure equation. The rest is solved; they are named.
    Folder folder;
    const fs::path model = SaveModel(folder, "hundred.txt", [](CMekonData& m) {
        inferencetest::BuildRegularHoneycomb(m, 10, 10);
    });
    const Result r = Infer(folder, model, "");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string file = ReadAll(folder / "hundred_Output.csv");

    const auto tensions = Rows(file, "EdgeID,Tension");
    EXPECT_NE(r.out.find("Solving for " + std::to_string(tensions.size()) + " edge Tensions"), std::string::npos)
        << r.out;
    EXPECT_GT(tensions.size(), 200u);
    for (const auto& [id, t] : tensions) EXPECT_NEAR(t, 1.0, 1e-6) << "interface " << id;

    const auto pressures = Rows(file, "CellID,Pressures");
    ASSERT_EQ(pressures.size(), 98u) << file;
    for (const auto& [id, p] : pressures) {
        EXPECT_NE(id, 1);
        EXPECT_NE(id, 100);
        EXPECT_NEAR(p, 0.0, 1e-9) << "cell " << id;
    }
    EXPECT_NE(r.out.find("Solving for 98 cell Pressures"), std::string::npos) << r.out;
    const std::string named = "2 of the 100 cells have no pressure equation";
    EXPECT_NE(r.out.find("WARNING: " + named), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("warning: " + named), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("left out: cells 1, 100\n"), std::string::npos) << r.err;
    // A balanced tissue: no junction is named.
    EXPECT_EQ(r.err.find("out of balance"), std::string::npos) << r.err;

    // Known-answer mode: the pressures solved sum to the true pressures of the cells solved,
    // not of the cells left out. Every interface straight, so each comes out at its truth.
    const fs::path known = SaveModel(folder, "known.txt", [](CMekonData& m) {
        inferencetest::BuildRegularHoneycomb(m, 10, 10);
        inferencetest::SetUniformTonus(m, 1.0);
        for (auto& [id, cell] : m.m_Elements) cell->m_Special1 = 0.5;
    });
    const Result k = Infer(folder, known, "--synthetic");
    ASSERT_EQ(k.status, 0) << k.out << k.err;
    const auto knownPressures = Rows(ReadAll(folder / "known_Output.csv"), "CellID,Pressures");
    ASSERT_EQ(knownPressures.size(), 98u);
    for (const auto& [id, p] : knownPressures) EXPECT_NEAR(p, 0.5, 1e-9) << "cell " << id;

    // Pruned first, every remaining cell has an equation and nothing is named.
    const Result pruned = Infer(folder, model, "--prune-boundary-cells");
    EXPECT_EQ(pruned.status, 0) << pruned.out;
    EXPECT_EQ(pruned.err.find("warning"), std::string::npos) << pruned.err;
}

TEST(MekonInfer, JunctionsFarOutOfBalanceAreNamedWithTheOverallResidual)
{
    // One interior junction of a straight honeycomb moved aside: its interfaces no longer meet
    // at 120 degrees. Every junction's residual force is in the result; the moved one stands
    // out and is named with the overall residual.
    Folder folder;
    int moved = 0;
    const fs::path model = SaveModel(folder, "bent.txt", [&](CMekonData& m) {
        inferencetest::BuildRegularHoneycomb(m, 8, 8);
        Vector2 centre;
        for (const auto& [id, node] : m.m_Nodes) centre = centre + node->GetXY();
        centre = centre * (1.0 / static_cast<double>(m.m_Nodes.size()));
        double best = 1e300;
        for (const auto& [id, node] : m.m_Nodes)
            if (node->HasThreeEdges() && (node->GetXY() - centre).Length() < best) {
                best = (node->GetXY() - centre).Length();
                moved = id;
            }
        Node& node = *m.m_Nodes.at(moved);
        node.SetXY(node.GetXY().x + 0.35, node.GetXY().y + 0.1);
    });
    const Result r = Infer(folder, model, "--no-pressures");
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    int J = 0;
    const std::size_t at = r.out.find(" edge Tensions with ");
    ASSERT_NE(at, std::string::npos) << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at, " edge Tensions with %d X 2", &J), 1);
    const std::string file = ReadAll(folder / "bent_Residuals.csv");
    const auto residuals = Rows(file, "JunctionNodeID,X,Y,Residual");
    ASSERT_EQ(static_cast<int>(residuals.size()), J) << file;
    long largest = 0;
    double most = -1.0;
    for (const std::string& line : Lines(file))
        if (line.rfind("Junction", 0) != 0) {
            const double value = std::stod(line.substr(line.rfind(',') + 1));
            ASSERT_TRUE(std::isfinite(value) && value >= 0.0) << line;
            if (value > most) {
                most = value;
                largest = std::stol(line);
            }
        }
    EXPECT_EQ(largest, moved) << file;

    for (const std::string& text : {r.out, r.err}) {
        EXPECT_NE(text.find("junctions are far out of balance"), std::string::npos) << text;
        EXPECT_NE(text.find("overall RMS residual "), std::string::npos) << text;
        EXPECT_NE(text.find("Junction nodes: " + std::to_string(moved) + " ("), std::string::npos) << text;
    }
}

TEST(MekonInfer, ModelsWithoutForcesToInferAreRefusedWithoutAResult)
{
    // The hostile models of the fuzz corpus that promise an inference refusal, and models
    // built here. Each is refused with its reason and no result file; an older one stays.
    struct Case {
        fs::path model;
        std::string options;
        int status;            // when the model loads
        std::string message;   // in standard error, when the model loads
    };
    Folder folder;
    std::vector<Case> cases;
    for (const auto& entry : fs::directory_iterator(fs::path(korvo_test::DataDir()) / "fuzz" / "model")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("inference-", 0) != 0) continue;
        const std::string text = ReadAll(entry.path());
        const std::string tag = "Expect inference refusal: ";
        ASSERT_EQ(text.rfind(tag, 0), 0u) << name;
        const fs::path copy = folder / name;
        WriteAll(copy, text);
        cases.push_back({copy, "", 2, text.substr(tag.size(), text.find('\n') - tag.size())});
    }
    ASSERT_GE(cases.size(), 5u);
    const fs::path cells = folder / "cells.txt";
    fs::copy_file(fs::path(korvo_test::ExamplesDir()) / "cell-honeycomb.txt", cells);
    cases.push_back({cells, "", 2, "only 36 Cell elements"});
    // Two cells: their junctions are on the border; nothing to solve.
    cases.push_back({SaveModel(folder, "two.txt", cell2dtest::BuildTwoSquares), "", 3, "no triple junction to solve"});
    const fs::path three = SaveModel(folder, "three.txt", inferencetest::BuildThreeCellJunction);
    cases.push_back({three, "--no-pressures --ragged allbut=999999", 2, "the model has no interface (edge GroupID) 999999"});

    for (const Case& c : cases) {
        const fs::path result = fs::path(korvo::PathBeforeLastDot(c.model.string()) + "_Output.csv");
        std::error_code ec;
        fs::remove(result, ec);
        const Result r = Infer(folder, c.model, c.options);
        const std::string what = c.model.filename().string() + " " + c.options + ": " + r.err;
        CMekonData loaded(c.model.string());
        if (loaded.LoadModel(false) != 3) {
            // Refused already by the load, which names its reason.
            EXPECT_EQ(r.status, 2) << what;
            EXPECT_NE(r.err.find(loaded.LastError()), std::string::npos) << what;
        } else {
            EXPECT_EQ(r.status, c.status) << what << r.out;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << what;
        }
        EXPECT_FALSE(fs::exists(result)) << what;
        EXPECT_EQ(r.out.find("Solving for 0 edge Tensions"), std::string::npos) << what;
        // A model refused before the inference starts leaves no log; a failed inference keeps its.
        const fs::path log = MessageLog::LogFileNameFor(c.model.string());
        EXPECT_EQ(fs::exists(log), r.status == 3) << what;
        fs::remove(log, ec);
    }
}

// Interface 4 of the three-cell junction lies between cell 1 and the outside and no junction
// uses it: leaving it free changes nothing, so every boundary interface is constrained, as with
// "--ragged all", and the user is told.
TEST(MekonInfer, LeavingFreeAnInterfaceThatIsNotSolvedOnTheBoundaryIsSaidAndChangesNothing)
{
    Folder folder;
    const fs::path three = SaveModel(folder, "three.txt", inferencetest::BuildThreeCellJunction);
    const fs::path result = fs::path(korvo::PathBeforeLastDot(three.string()) + "_Output.csv");
    const Result all = Infer(folder, three, "--no-pressures --ragged all");
    ASSERT_EQ(all.status, 0) << all.err;
    const std::string expected = ReadAll(result);
    fs::remove(result);
    const Result but = Infer(folder, three, "--no-pressures --ragged allbut=4");
    ASSERT_EQ(but.status, 0) << but.err;
    EXPECT_NE(but.out.find("WARNING: ragged-edge constraints: interface 4, to be left free, is not a solved interface on "
                           "the tissue boundary"),
              std::string::npos)
        << but.out;
    EXPECT_EQ(ReadAll(result), expected);
}

// Refused before anything runs: the message goes to standard error and no log file is made,
// neither beside the model nor, for "mekon-infer .", as "Log.txt" in the current folder.
TEST(MekonInfer, ARefusedInputLeavesNoLog)
{
    Folder folder;
    const fs::path garbage = folder / "garbage.txt";
    WriteAll(garbage, "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_NODES\n1\t0\tzero\t0\t0\n");
    struct Case {
        const char* program;
        std::string args;
        const char* message;
    };
    const Case cases[] = {
        {MEKON_INFER_PATH, ".", "."},
        {MEKON_INFER_PATH, "'" + garbage.string() + "'", "line 6"},
        {MEKON_RUN_PATH, "'" + garbage.string() + "'", "line 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.args);
        const Result r = tooltest::RunProgram(folder, c.program, c.args, "cd '" + folder.Path().string() + "' &&");
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        for (const auto& entry : fs::directory_iterator(folder.Path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "garbage.txt" || name == "stdout.txt" || name == "stderr.txt") << name << " was written";
        }
    }
}

TEST(MekonInfer, ConditionNumbersOfALargeTissueAreRefusedBeforeAnySolve)
{
    // 30 x 30 cells: some 2,600 interfaces, beyond the dense decomposition's limit.
    Folder folder;
    const fs::path model = SaveModel(folder, "large.txt", [](CMekonData& m) {
        inferencetest::BuildRegularHoneycomb(m, 30, 30);
    });
    const Result r = Infer(folder, model, "--condition-numbers --prune-boundary-cells");
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_NE(r.err.find("condition numbers need a dense copy of the tension matrix"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("at most 1500 unknowns"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Tensions Condition Number"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder / "large_Output.csv"));

    // Without them the same tissue is solved.
    EXPECT_EQ(Infer(folder, model, "--prune-boundary-cells").status, 0);
}

TEST(MekonInfer, KnownAnswerModelReportsItsErrors)
{
    Folder folder;
    const fs::path model = SaveModel(folder, "known.txt", [](CMekonData& m) {
        inferencetest::BuildRegularHoneycomb(m, 5, 4);
        inferencetest::SetUniformTonus(m, 2.0);
    });
    const Result r = Infer(folder, model, "--synthetic --angle-errors --no-pressures");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Tensions RMS Error = 0.000000\t= 0.00%\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Tensions Solving Each Triplet Locally Average RMS Error = 0.00%\n"), std::string::npos);
    EXPECT_NE(r.out.find("Angle Errors = (avg) 0.00 deg, (rms) 0.00 deg, (median) 0.00 deg\n"), std::string::npos);
    // Pressures were off: nothing to compare, no pressure line (it printed "-nan%").
    EXPECT_EQ(r.out.find("Pressures RMS Error"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out;
    for (const auto& [id, t] : Rows(ReadAll(folder / "known_Output.csv"), "EdgeID,Tension"))
        EXPECT_NEAR(t, 2.0, 1e-6) << id;
}

// The known tensions of a synthetic mesh are read off its edges and drawn into nothing: on the
// pulled patch, whose cells vary their tonus at random and whose control gives every interface
// a tonus of 1, each edge's truth is 1 and the saved model holds no random factor. The
// inference drew a factor for each group it asked, kept it in the edges' TonusAdjustFactor and
// took it into the truth.
TEST(MekonInfer, KnownTensionsAreReadWithoutDrawingATonusFactor)
{
    Folder folder;
    std::string patch = ReadAll(fs::path(korvo_test::ExamplesDir()) / "pulled-patch.txt");
    const std::string line = "VolumeConstraint\t1\n";
    ASSERT_NE(patch.find(line), std::string::npos);
    patch.replace(patch.find(line), line.size(), "VolumeConstraint\t1\tTonusRandomVariation\t0.2\t0.5\n");
    WriteAll(folder / "patch.txt", patch);
    const Result r = Infer(folder, folder / "patch.txt", "--synthetic --save " + tooltest::Quoted(folder / "inferred.txt"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    CMekonData saved((folder / "inferred.txt").string());
    saved.m_HistoryRow = false;
    ASSERT_EQ(saved.LoadModel(false), 3) << saved.LastError();
    int truths = 0;
    for (const auto& [id, base] : saved.m_Edges) {
        const auto& e = static_cast<const CSEdge2DA&>(*base);
        EXPECT_EQ(e.m_TonusAdjustFactor, 1.0) << "edge " << id;
        if (e.m_Special3 == 0.0) continue;   // an edge the inference did not solve
        EXPECT_EQ(e.m_Special3, 1.0) << "edge " << id;
        ++truths;
    }
    EXPECT_GT(truths, 60);
}

// A known-answer run reports the errors of what it solved: with neither tensions nor
// pressures nothing was solved and no error line appears (it said "Tensions RMS Error =
// 0.000000", a perfect solve); pressures alone solve the tensions for them, whose error is said.
TEST(MekonInfer, KnownAnswerRunReportsNoErrorOfWhatItDidNotSolve)
{
    Folder folder;
    const fs::path model = SaveModel(folder, "known.txt", [](CMekonData& m) {
        inferencetest::BuildRegularHoneycomb(m, 5, 4, 1.0, true);
        inferencetest::SetUniformTonus(m, 2.0);
    });
    const struct {
        const char* options;
        bool tensionLines, pressureLine;
    } cases[] = {
        {"--synthetic --no-tensions --no-pressures", false, false},
        {"--synthetic --no-tensions --include-outside", true, true},
        {"--synthetic --no-pressures", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const Result r = Infer(folder, model, c.options);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("Tensions RMS Error = ") != std::string::npos, c.tensionLines) << r.out;
        EXPECT_EQ(r.out.find("Tensions Solving Each Triplet Locally Average RMS Error = ") != std::string::npos,
                  c.tensionLines)
            << r.out;
        EXPECT_EQ(r.out.find("Pressures RMS Error = ") != std::string::npos, c.pressureLine) << r.out;
        EXPECT_NE(r.out.find("\t6+ node edges\n"), std::string::npos) << "the census is always there";
    }
}

TEST(MekonInfer, KnownAnswerPressuresThatAverageZeroGiveNoPercentage)
{
    // Straight interfaces against the outside: every pressure comes out 0. True pressures that
    // cancel out leave no mean to take a percentage of (it printed "inf%" or "nan%").
    const struct {
        const char* name;
        double odd, even;   // true pressures of odd and even cells
        const char* line;
    } cases[] = {
        {"all zero", 0.0, 0.0, "Pressures RMS Error = 0.000000\t= no percentage (the true pressures average 0)\n"},
        {"cancelling", 0.5, -0.5, "Pressures RMS Error = 0.500000\t= no percentage (the true pressures average 0)\n"},
        {"positive", 0.5, 0.5, "Pressures RMS Error = 0.500000\t= 100.00%\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        const fs::path model = SaveModel(folder, "known.txt", [&](CMekonData& m) {
            inferencetest::BuildRegularHoneycomb(m, 5, 4, 1.0, true);
            inferencetest::SetUniformTonus(m, 2.0);
            for (auto& [id, cell] : m.m_Elements) cell->m_Special1 = id % 2 ? c.odd : c.even;
        });
        const Result r = Infer(folder, model, "--synthetic --include-outside");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("inf"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Tensions RMS Error = 0.000000\t= 0.00%\n"), std::string::npos) << r.out;
    }
}

TEST(MekonInfer, SwitchedOffSolvesStillFitAndReportWhatTheyComputed)
{
    Folder folder;
    const fs::path model = SaveModel(folder, "off.txt", [](CMekonData& m) {
        inferencetest::BuildRegularHoneycomb(m, 5, 5, 1.0, true);
    });
    const fs::path result = folder / "off_Output.csv";
    WriteAll(result, "older\n");

    // Neither tensions nor pressures: nothing is solved, the older result files are kept and
    // named (they were removed without a word), the junctions' vectors and the census are
    // still there.
    const fs::path saved = folder / "off_saved.txt";
    const fs::path residuals = folder / "off_Residuals.csv";
    WriteAll(residuals, "older residuals\n");
    Result r = Infer(folder, model, "--no-tensions --no-pressures --save '" + saved.string() + "'");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ReadAll(result), "older\n");
    EXPECT_EQ(ReadAll(residuals), "older residuals\n");
    EXPECT_NE(r.err.find("mekon-infer: warning: nothing solved; the earlier result files are kept: " + result.string() +
                         ", " + residuals.string()),
              std::string::npos)
        << r.err;
    // With no earlier result there is nothing to say.
    fs::remove(result);
    fs::remove(residuals);
    r = Infer(folder, model, "--no-tensions --no-pressures");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("nothing solved"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(result));
    EXPECT_EQ(r.out.find("Solving for"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\t2 node edges\n"), std::string::npos);
    EXPECT_NE(ReadAll(saved).find("Vec1"), std::string::npos) << "the junction vectors are stored";

    // Pressures without tensions: the tension system is solved for them, its condition number
    // and residual lines are not printed.
    r = Infer(folder, model, "--no-tensions --include-outside --condition-numbers --residuals");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("edge Tensions with"), std::string::npos);
    EXPECT_EQ(r.out.find("Tensions Condition Number"), std::string::npos);
    EXPECT_EQ(r.out.find("Tensions RMS Residuals"), std::string::npos);
    EXPECT_NE(r.out.find("Pressures Condition Number"), std::string::npos);
    EXPECT_NE(ReadAll(result).find("CellID,Pressures"), std::string::npos);
}

TEST(MekonInfer, BadArgumentsAndModelsAreRefused)
{
    Folder folder;
    const fs::path model = SaveModel(folder, "m.txt", inferencetest::BuildThreeCellJunction);
    struct Case {
        std::string args;
        const char* message;
    };
    const Case cases[] = {
        {"", "no model file given"},
        {"'" + model.string() + "' --tangent spline", "--tangent needs circle, node or chord"},
        {"'" + model.string() + "' --ragged allbut=x", "whole number"},
        {"'" + model.string() + "' --ragged allbut=2147483648", "whole number"},
        {"'" + model.string() + "' --bogus", "unknown option '--bogus'"},
        {"'" + (folder / "missing.txt").string() + "'", "missing.txt"},
        // The saved model was written over the result table (status 0), or the residuals or
        // the log, the same run's other outputs.
        {"'" + model.string() + "' --save '" + (folder / "m_Output.csv").string() + "'",
         "names the result table the inference writes"},
        {"'" + model.string() + "' --save '" + (folder / "." / "m_Residuals.csv").string() + "'",
         "names the residuals table the inference writes"},
        {"'" + model.string() + "' --save '" + (folder / "mLog.txt").string() + "'", "names the log the inference writes"},
        // Taken as no --save: the results were not kept, status 0.
        {"'" + model.string() + "' --save ''", "--save needs a file name"},
        // The model was written over the force table it reads (status 0).
        {"'" + model.string() + "' --force-file --save '" + (folder / "m_dF.csv").string() + "'",
         "names the force table --force-file reads"},
        // A link to the result table, which is not written yet: the model was replaced by the table.
        {"'" + model.string() + "' --save '" + (folder / "dl.txt").string() + "'",
         "names the result table the inference writes"},
    };
    WriteAll(folder / "m_dF.csv", "1,0.5,0\n");
    fs::create_symlink("m_Output.csv", folder / "dl.txt");
    for (const Case& c : cases) {
        const Result r = RunProgram(folder, MEKON_INFER_PATH, c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    }
    // Nothing was inferred, so nothing of the refused runs was written.
    for (const char* name : {"m_Output.csv", "m_Residuals.csv", "mLog.txt"}) EXPECT_FALSE(fs::exists(folder / name)) << name;
    EXPECT_EQ(ReadAll(folder / "m_dF.csv"), "1,0.5,0\n");
    EXPECT_TRUE(fs::is_symlink(folder / "dl.txt"));
    // The model itself may take its results.
    const Result own =
        RunProgram(folder, MEKON_INFER_PATH, "'" + model.string() + "' --no-pressures --save '" + model.string() + "'");
    EXPECT_EQ(own.status, 0) << own.err;
}

TEST(MekonInfer, PruningRemovesOnlyBoundaryCellsWithoutInnerNeighbours)
{
    // 5 x 5 honeycomb: the ring of boundary cells; those touching the inner 3 x 3 stay, the
    // corner cells whose neighbours are all on the boundary go.
    Folder folder;
    const fs::path model = SaveModel(folder, "ring.txt", [](CMekonData& m) {
        inferencetest::BuildRegularHoneycomb(m, 5, 5);
    });
    const fs::path saved = folder / "pruned.txt";
    const Result r = Infer(folder, model, "--prune-boundary-cells --no-pressures --save '" + saved.string() + "'");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::size_t at = r.out.find(" boundary cells removed\n");
    ASSERT_NE(at, std::string::npos) << r.out;
    CMekonData m(saved.string());
    ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
    const int removed = std::atoi(r.out.c_str() + r.out.rfind('\n', at) + 1);
    EXPECT_GT(removed, 0);
    EXPECT_EQ(static_cast<int>(m.m_Elements.size()), 25 - removed);
    // Cell 1, the corner, touches only boundary cells (2 and 6) and goes; cell 2 on the
    // boundary touches the inner cell 7 and stays.
    EXPECT_EQ(m.FindElement(1), nullptr);
    EXPECT_NE(m.FindElement(2), nullptr);
    EXPECT_NE(m.FindElement(7), nullptr);
}

TEST(MekonRunInterfaceStatistics, AngleAndInterfaceStatisticsReportEveryStep)
{
    Folder folder;
    std::string text = ReadAll(fs::path(korvo_test::ExamplesDir()) / "pulled-patch.txt");
    text += "\nOutputVariables NumCells AngleStats2D InterfaceStats2D\n";
    WriteAll(folder / "angles.txt", text);
    const Result r = RunProgram(folder, MEKON_RUN_PATH, "'" + (folder / "angles.txt").string() + "' --steps 2");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto table = Lines(ReadAll(folder / "angles.xls"));
    ASSERT_GE(table.size(), 2u);
    auto split = [](const std::string& line) {
        std::vector<std::string> cells;
        std::istringstream in(line);
        for (std::string w; std::getline(in, w, '\t');) cells.push_back(w);
        return cells;
    };
    const std::vector<std::string> header = split(table[0]);
    // The patch's cells are "Normal" against "Medium" outside.
    for (const char* name : {"TripletAngleErrors", "Normal-Normal_Length", "Medium-Normal_Count",
                             "Normal-Normal_AvgCurvature", "Medium-Normal_CurvCount", "AllCells_AvgDisplacement",
                             "AllCells_DisplacementCount"}) {
        const auto column = std::find(header.begin(), header.end(), name) - header.begin();
        ASSERT_LT(column, static_cast<long>(header.size())) << name << " in " << table[0];
        for (std::size_t i = 1; i < table.size(); ++i) {
            const std::vector<std::string> cells = split(table[i]);
            ASSERT_EQ(cells.size(), header.size()) << table[i];
            const double value = std::stod(cells[static_cast<std::size_t>(column)]);
            EXPECT_TRUE(std::isfinite(value) && value >= 0.0) << name << ": " << table[i];
        }
    }
    // Interfaces between Normal cells: every interior one is counted.
    const auto count = std::find(header.begin(), header.end(), "Normal-Normal_CurvCount") - header.begin();
    EXPECT_GT(std::stoi(split(table[1])[static_cast<std::size_t>(count)]), 0);
}

}  // namespace

// With "--log-ratio" too, junction networks that share no interface are each scaled to their
// own mean 1: the log-ratio solve leaves their relative scale to the pseudo-inverse (a
// geometric mean 1 each), and one sum over all gave a 1 : 1 : sqrt 2 junction beside a
// 120-degree one the means 1.007 and 0.993.
TEST(MekonInfer, LogRatioScalesEachJunctionNetworkToItsOwnSum)
{
    Folder folder;
    const fs::path model = SaveModel(folder, "apart.txt", [](CMekonData& m) {
        inferencetest::BuildTwoSeparateJunctions(m);
        // The second junction (centre node 11 at (10, 0)) turned into one of 120 degrees: its
        // arm ends at 90, -30 and 210 degrees, in the same order around it.
        const double s = std::sqrt(3.0) / 2.0;
        const double ends[3][2] = {{10.0, 1.0}, {10.0 + s, -0.5}, {10.0 - s, -0.5}};
        for (int k = 0; k < 3; ++k)
            for (double* xyz : {m.m_Nodes[12 + k]->m_Current, m.m_Nodes[12 + k]->m_Initial}) {
                xyz[0] = ends[k][0];
                xyz[1] = ends[k][1];
            }
    });
    const Result r = Infer(folder, model, "--no-pressures --log-ratio");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("2 separate junction networks"), std::string::npos) << r.out;
    auto rows = Rows(ReadAll(folder / "apart_Output.csv"), "EdgeID,Tension");
    ASSERT_EQ(rows.size(), 6u);
    std::vector<double> values;
    for (const auto& row : rows) values.push_back(row.second);
    std::sort(values.begin(), values.end());
    const double a = 3.0 / (2.0 + std::sqrt(2.0));
    const double expected[6] = {a, a, 1.0, 1.0, 1.0, a * std::sqrt(2.0)};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(values[k], expected[k], 1e-6) << "value " << k;
}
