#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/boundary/BCFunction.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/driver/FoamConsistency.h"
#include "tests/tools/ToolRun.h"

// Runs of three-dimensional foams through mekon-run whose neighbour exchanges used to leave a
// cell listing one face twice (the volume of its condition then counted the face twice and the
// run ended in a crash), condition triangles on nodes the model no longer had, conditions of
// an extruded layer on corners the exchanges had taken away, and new nodes placed some twenty
// new-edge lengths away from the edge they replaced.

namespace {

namespace fs = std::filesystem;
using tooltest::CountOf;
using tooltest::Quoted;
using tooltest::Result;

// The snapshots of a run (every file `stem`.<time>.txt beside the model but the start), in order.
std::vector<fs::path> Snapshots(const fs::path& folder, const std::string& stem)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(stem + ".0", 0) == 0 && name != stem + ".000000.0000.txt") found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// What the log says when a cell's volume condition holds a triangle on a missing node.
bool NamesMissingTriangleNode(const std::string& log)
{
    return log.find("name nodes that are not in the model") != std::string::npos ||
           log.find("of a triangle is not in the model") != std::string::npos;
}

// The exchanges of a run per place, from the lines that name each triangle made or taken away:
// "cell 49 and the Medium | cell 50, the Medium and the Medium" (the triangle's two cells, then
// the three cells of the edge it stands for).
std::map<std::string, int> ExchangesPerPlace(const std::string& out)
{
    std::map<std::string, int> counts;
    const std::regex made("Triangle [0-9]+ made between (.+?), where (.+?) shared an edge \\(new edges [0-9 ]+\\)\n");
    const std::regex taken("Triangle [0-9]+ between (.+?) taken away: (.+?) share the new edge [0-9 ]+\n");
    for (const std::regex* re : {&made, &taken})
        for (auto it = std::sregex_iterator(out.begin(), out.end(), *re); it != std::sregex_iterator(); ++it)
            ++counts[(*it)[1].str() + " | " + (*it)[2].str()];
    return counts;
}

void ReplaceOnce(std::string& text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// Where the faces of a cell are not all turned outward by their orientation flags: a closed
// cell whose faces all point outward runs every edge two of its faces share in opposite
// directions. Also, a face made after `lastFaceBefore` whose outward normal points towards its
// cell's centroid. One line per fault; empty when there is none.
std::string InvertedFaces(const CMekonData& m, int lastFaceBefore)
{
    std::string found;
    for (const auto& [cellId, element] : m.m_Elements) {
        const auto* cell = dynamic_cast<const Cell3D*>(element.get());
        if (!cell) continue;
        std::map<int, std::vector<std::pair<int, bool>>> runs;   // edge -> (face, runs it forward outward)
        for (int faceId : cell->m_Faces) {
            const auto* face = dynamic_cast<const CSFace3DA*>(m.FindFace(faceId));
            if (!face) continue;
            const bool outward = cell->IsFaceNormalOutward(*face);
            for (int e : face->m_Edges) {
                const CSEdge* edge = m.FindEdge(e);
                const CSEdge* previous = m.FindEdge(face->GetPreviousEdge(e));
                if (!edge || !previous) continue;
                const bool forward = previous->HasNode(static_cast<int>(edge->m_Node1));
                runs[e].emplace_back(faceId, forward == outward);
            }
            const Node* centroid = m.FindNode(cell->m_CentroidNode);
            if (faceId > lastFaceBefore && centroid) {
                const Vector3 normal = outward ? face->GetNormal() : face->GetNormal() * -1.0;
                if (normal.Dot(centroid->GetXYZ() - face->GetCentreNodePosition()) > 0.0)
                    found += "cell " + std::to_string(cellId) + ": new face " + std::to_string(faceId) +
                             " points into the cell\n";
            }
        }
        for (const auto& [edge, faces] : runs)
            if (faces.size() == 2 && faces[0].second == faces[1].second)
                found += "cell " + std::to_string(cellId) + ": faces " + std::to_string(faces[0].first) + " and " +
                         std::to_string(faces[1].first) + " run edge " + std::to_string(edge) + " the same way\n";
    }
    return found;
}

}  // namespace

// A 64-cell foam made by korvo-voronoi3d whose control exchanges inverted edges only. Around
// step 45 an inverted edge has one cell on two of its sides; exchanging it gave that cell one
// face twice and folded a face onto itself, and the run later died in the volume of that cell.
// The exchange is now refused before anything changes: every snapshot is a consistent foam
// (every face of a cell listed once, every condition's triangle on nodes of the model).
TEST(MekonRunFoamExchanges, InvertedOnlyFoamRefusesAnExchangeWhoseCellsRepeatAndStaysConsistent)
{
    enginetest::TempDir folder;
    std::string text = enginetest::ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / "foam" / "foam64-inverted-only.txt");
    ReplaceOnce(text, "OutputEvery\t10\n", "OutputEvery\t5\n");
    const fs::path model = folder / "foam.txt";
    enginetest::WriteAll(model, text);
    const Result r = tooltest::RunMekon(folder, Quoted(model) + " --steps 50");
    // The control's new edges (11) are as wide as these cells (some 6 from centroid to face):
    // the exchanges fold faces through their neighbours, and the run says so, whether its last
    // steps leave them crossed or not (the solves' last bits decide that).
    ASSERT_EQ(r.status, 6) << r.err;
    EXPECT_TRUE(tooltest::FoamRanWithAtMostCrossedFaces(r)) << r.err;
    EXPECT_NE(r.err.find("step 50 of 50"), std::string::npos) << r.err;
    EXPECT_EQ(CountOf(r.out, "Something Funny"), 0u);
    EXPECT_FALSE(NamesMissingTriangleNode(r.out)) << r.out.substr(0, 4000);
    const std::vector<fs::path> snapshots = Snapshots(folder.Path(), "foam");
    EXPECT_EQ(snapshots.size(), 11u);   // after the first step, then every fifth
    for (const fs::path& snapshot : snapshots) {
        CMekonData m(snapshot.string());
        ASSERT_EQ(m.LoadModel(false), 3) << snapshot << ": " << m.LastError();
        EXPECT_EQ(foamtest::CheckFoam(m), "") << snapshot;
    }
}

namespace {

// The default Voronoi tissue extruded into a layer 100 thick, saved as `model` to write a
// snapshot after every step; with `green` every cell is of the type "Green", which the layer's
// control lists.
void SaveExtrudedLayer(const fs::path& model, bool green)
{
    CMekonData m((fs::path(KORVO_EXAMPLES) / "voronoi-default.txt").string());
    ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
    ASSERT_EQ(m.ExtrudeToCell3D(100.0), 1);
    if (green)
        for (auto& [id, element] : m.m_Elements)
            if (auto* cell = dynamic_cast<Cell3D*>(element.get())) cell->m_CellType = "Green";
    m.m_Controls.m_OutputEvery = 1;
    ASSERT_EQ(m.SaveModel(model.string()), 3) << m.LastError();
}

}  // namespace

// The default Voronoi tissue extruded into a layer 100 thick: the first step exchanges a short
// edge of its bottom, which takes away corners of side faces on the tissue border. The
// conditions that hold those faces' centres at the mean of their corners follow the faces to
// their new corners instead of naming nodes that are gone.
TEST(MekonRunFoamExchanges, ExtrudedLayerKeepsItsFaceCentreConditionsOnTheFacesCorners)
{
    enginetest::TempDir folder;
    const fs::path model = folder / "layer.txt";
    ASSERT_NO_FATAL_FAILURE(SaveExtrudedLayer(model, false));
    const Result r = tooltest::RunMekon(folder, Quoted(model) + " --steps 3");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GE(CountOf(r.out, "is short CHANGING NEIGHBOURS"), 1u) << r.out.substr(0, 2000);
    EXPECT_EQ(CountOf(r.out, "a node of its equation is missing"), 0u) << r.out.substr(0, 4000);
    const std::vector<fs::path> snapshots = Snapshots(folder.Path(), "layer");
    ASSERT_EQ(snapshots.size(), 3u);
    for (const fs::path& snapshot : snapshots) {
        CMekonData m(snapshot.string());
        ASSERT_EQ(m.LoadModel(false), 3) << snapshot << ": " << m.LastError();
        EXPECT_EQ(foamtest::CheckFoam(m), "") << snapshot;
        int faceFunctions = 0;
        for (const auto& [name, condition] : m.m_BoundaryConditions) {
            const auto* fn = dynamic_cast<const BCFunction*>(condition.get());
            if (!fn || name.rfind("FaceFunction", 0) != 0) continue;
            ++faceFunctions;
            for (int node : fn->m_NodeIDs) EXPECT_NE(m.FindNode(node), nullptr) << snapshot << ": " << name << " names node " << node;
        }
        EXPECT_GT(faceFunctions, 0) << snapshot;
    }
}

// The same layer with "VolumeStats": the step of an exchange sums the volumes of the cells the
// exchange left, as a model read from that step's snapshot measures them. Summed over the cells'
// tetrahedra of before the exchange, which name a corner it removed (taken as the origin), the
// row read 4 % too much and the log named every such tetrahedron.
TEST(MekonRunFoamExchanges, VolumeStatsOfAnExchangeStepMeasureTheCellsTheExchangeLeft)
{
    enginetest::TempDir folder;
    const fs::path model = folder / "layer.txt";
    ASSERT_NO_FATAL_FAILURE(SaveExtrudedLayer(model, true));
    std::string text = enginetest::ReadAll(model);
    ReplaceOnce(text, "OutputVariables NumCells\n", "OutputVariables NumCells VolumeStats\n");
    enginetest::WriteAll(model, text);
    fs::remove(folder / "layer.xls");   // the save's own table; the run's alone is read below
    const Result r = tooltest::RunMekon(folder, Quoted(model) + " --steps 3");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GE(CountOf(r.out, "is short CHANGING NEIGHBOURS"), 1u) << r.out.substr(0, 2000);
    EXPECT_EQ(CountOf(r.out, "which is not in the model"), 0u) << r.out.substr(0, 2000);
    // The step table: a header, then the start and one row per step.
    std::vector<std::vector<std::string>> rows;
    std::istringstream table(enginetest::ReadAll(folder / "layer.xls"));
    for (std::string line; std::getline(table, line);) {
        if (line.empty()) continue;
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
        rows.push_back(fields);
    }
    ASSERT_EQ(rows.size(), 5u);
    const auto column = std::find(rows[0].begin(), rows[0].end(), "Green_Vol");
    ASSERT_NE(column, rows[0].end());
    const std::vector<fs::path> snapshots = Snapshots(folder.Path(), "layer");
    ASSERT_EQ(snapshots.size(), 3u);
    for (std::size_t k = 0; k < snapshots.size(); ++k) {
        CMekonData m(snapshots[k].string());
        ASSERT_EQ(m.LoadModel(false), 3) << snapshots[k] << ": " << m.LastError();
        double volume = 0.0;
        for (auto& [id, element] : m.m_Elements)
            if (auto* cell = dynamic_cast<Cell3D*>(element.get())) volume += cell->CalculateVolume();
        const double row = std::stod(rows[k + 2][static_cast<std::size_t>(column - rows[0].begin())]);
        EXPECT_NEAR(row, volume, 1e-5 * volume) << snapshots[k];   // the table's six digits
    }
}

// The foam korvo-voronoi3d makes of a 4 x 4 x 4 grid of forming points 100 apart (jittered by
// up to 15), saved after 298 of its steps. Cell 59 then has a thin fin on the tissue surface:
// two of its faces leave the edge 4560 a few degrees apart, and a boundary face's narrow corner
// asks for that edge's exchange in the next step. Keeping the closest new nodes the new-edge
// length apart put them some 200 away, through cells 55, 56 and 59, whose volumes went to 40
// to 80 times their own; the run stopped with "Blowup Detected" some 230 steps later. The new
// nodes now stay within the new-edge length of the edge, and every cell keeps its volume.
TEST(MekonRunFoamExchanges, NewNodesBesideAThinFinStayNearTheEdgeAndEveryCellKeepsItsVolume)
{
    enginetest::TempDir folder;
    const fs::path model = folder / "grid.txt";
    enginetest::WriteAll(model,
                         enginetest::ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / "foam" / "grid64-step298.txt"));
    const Result r = tooltest::RunMekon(folder, Quoted(model) + " --steps 4");
    ASSERT_TRUE(tooltest::FoamRanWithAtMostCrossedFaces(r)) << r.status << ": " << r.err;
    EXPECT_NE(r.out.find("Edge 4560 is short CHANGING NEIGHBOURS"), std::string::npos) << r.out.substr(0, 4000);
    // Cells some 100 across suit the new-edge length 11: nothing is said of its scale.
    EXPECT_EQ(CountOf(r.out, "WARNING the cell control"), 0u) << r.out.substr(0, 4000);
    const std::vector<fs::path> snapshots = Snapshots(folder.Path(), "grid");
    ASSERT_FALSE(snapshots.empty());
    for (const fs::path& snapshot : snapshots) {
        CMekonData m(snapshot.string());
        ASSERT_EQ(m.LoadModel(false), 3) << snapshot << ": " << m.LastError();
        EXPECT_EQ(foamtest::CheckFoam(m), "") << snapshot;
        std::vector<Cell3D*> cells;
        for (const auto& [id, element] : m.m_Elements)
            if (auto* cell = dynamic_cast<Cell3D*>(element.get())) cells.push_back(cell);
        ASSERT_EQ(cells.size(), 64u) << snapshot;
        for (Cell3D* cell : cells) {
            ASSERT_GT(cell->m_InitialVolume, 0.0) << snapshot << ": cell " << cell->m_ID;
            const double error = std::fabs(cell->CalculateVolume() - cell->m_InitialVolume) / cell->m_InitialVolume;
            EXPECT_LT(error, 0.1) << snapshot << ": cell " << cell->m_ID;
        }
    }
}

// A foam whose cell control gives new edges about as long as its cells are wide (the default
// length 11 of korvo-voronoi3d's control on cells some 12 across) loses its cells' volumes at
// every exchange: the run says so, naming the control and a length that suits its cells, where
// its first exchange happens; the same foam with a length that suits it says nothing.
TEST(MekonRunFoamExchanges, NewEdgesAsLongAsTheCellsAreWideAreNamedAtTheFirstExchange)
{
    struct Case {
        const char* fixture;
        const char* from;   // replaced in the file by `to` (nothing when empty)
        const char* to;
        bool said;
    };
    const Case cases[] = {
        {"foam64-inverted-only.txt", "", "", true},
        {"foam64-inverted-only.txt", "ECCell3D1\t0\t11\t", "ECCell3D1\t0\t1.1\t", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + (*c.from ? " with its control's lengths scaled" : ""));
        enginetest::TempDir folder;
        std::string text = enginetest::ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / "foam" / c.fixture);
        if (*c.from) ReplaceOnce(text, c.from, c.to);
        const fs::path model = folder / "foam.txt";
        enginetest::WriteAll(model, text);
        const Result r = tooltest::RunMekon(folder, Quoted(model) + " --steps 2");
        ASSERT_TRUE(tooltest::FoamRanWithAtMostCrossedFaces(r)) << r.status << ": " << r.err;
        ASSERT_GE(CountOf(r.out, "is short CHANGING NEIGHBOURS"), 1u) << r.out.substr(0, 2000);
        const std::size_t said = CountOf(r.out, "WARNING the cell control \"ECCell3D1\" gives the new edges of its "
                                                "neighbour exchanges a length of 11, while its cells reach only about ");
        EXPECT_EQ(said, c.said ? 1u : 0u) << r.out.substr(0, 3000);
        EXPECT_EQ(CountOf(r.out, "A new-edge length below 5.5"), c.said ? 1u : 0u) << r.out.substr(0, 3000);
        EXPECT_EQ(CountOf(r.out, "WARNING the cell control"), c.said ? 1u : 0u) << r.out.substr(0, 3000);
    }
}

// The foam korvo-voronoi3d made of a 4 x 4 x 4 grid of forming points 100 apart, kept as a file:
// the grid's Voronoi vertices are degenerate, so how qhull merges them (and with it every edge
// id) follows its tolerance, and this case needs the one fin below. At its second step the inverted edge 1016 beside a thin surface fin of cell 19 gives way to the
// triangle 833, whose orientation flag was taken from the side of it the old edge ran to: the
// new nodes lie nearly in line with that edge there, and the flag came out inverted for
// cell 19 (its pressure and the winding of its sub-tetrahedra turned at that face), and
// likewise face 834 of cell 44 at the third step. Every new triangle now points out of its
// cell, and every cell's faces are turned alike.
TEST(MekonRunFoamExchanges, NewTrianglesPointOutOfTheirCellBesideAThinFin)
{
    enginetest::TempDir folder;
    const fs::path model = folder / "grid.txt";
    std::string text = enginetest::ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / "foam" / "grid64.txt");
    ReplaceOnce(text, "OutputEvery\t10\n", "OutputEvery\t1\n");
    enginetest::WriteAll(model, text);
    int lastFace = 0;
    {
        CMekonData start(model.string());
        ASSERT_EQ(start.LoadModel(false), 3) << start.LastError();
        ASSERT_FALSE(start.m_Faces.empty());
        lastFace = start.m_Faces.rbegin()->first;
        EXPECT_EQ(InvertedFaces(start, lastFace), "");
    }
    const Result r = tooltest::RunMekon(folder, Quoted(model) + " --steps 3");
    ASSERT_TRUE(tooltest::FoamRanWithAtMostCrossedFaces(r)) << r.status << ": " << r.err;
    EXPECT_NE(r.out.find("Edge 1016 is short CHANGING NEIGHBOURS"), std::string::npos) << r.out.substr(0, 4000);
    const std::vector<fs::path> snapshots = Snapshots(folder.Path(), "grid");
    ASSERT_EQ(snapshots.size(), 3u);
    for (const fs::path& snapshot : snapshots) {
        CMekonData m(snapshot.string());
        ASSERT_EQ(m.LoadModel(false), 3) << snapshot << ": " << m.LastError();
        EXPECT_EQ(InvertedFaces(m, lastFace), "") << snapshot;
    }
}

// "PShapeStats" writes the means of the cells' shape ratios k1 = a/c and k2 = b/c (the
// ellipsoid of each cell's moments of inertia about its centroid node) in the step table at the
// start and after a step of the 64-cell foam. The expected values were computed with numpy from
// the written snapshots: every cell's fan of tetrahedra (each edge of a face with the face's
// centre node and the cell's centroid node), its inertia tensor and eigenvalues.
TEST(MekonRunFoamExchanges, TheShapeTableWritesTheMeanShapeRatiosOfTheCells)
{
    enginetest::TempDir folder;
    const fs::path model = folder / "grid.txt";
    std::string text = enginetest::ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / "foam" / "grid64.txt");
    ReplaceOnce(text, "OutputVariables\n", "OutputVariables PShapeStats\n");
    enginetest::WriteAll(model, text);
    const Result r = tooltest::RunMekon(folder, Quoted(model) + " --steps 1");
    ASSERT_TRUE(tooltest::FoamRanWithAtMostCrossedFaces(r)) << r.status << ": " << r.err;
    std::istringstream table(enginetest::ReadAll(folder / "grid.xls"));
    std::string header;
    std::getline(table, header);
    EXPECT_EQ(header.rfind("Time\tCPU_Time_S\tAvg_k1\tAvg_k2", 0), 0u) << header;
    const double expected[2][3] = {{0.0, 1.2306653862894572, 1.1065384184174092},
                                   {0.1, 1.2227526739653198, 1.1034036579148694}};
    for (const auto& row : expected) {
        std::string line;
        ASSERT_TRUE(std::getline(table, line)) << "a row for time " << row[0];
        std::istringstream fields(line);
        double time = 0.0, cpu = 0.0, k1 = 0.0, k2 = 0.0;
        ASSERT_TRUE(fields >> time >> cpu >> k1 >> k2) << line;
        EXPECT_NEAR(time, row[0], 1e-12);
        EXPECT_NEAR(k1, row[1], 5e-6) << line;   // the table writes six significant digits
        EXPECT_NEAR(k2, row[2], 5e-6) << line;
    }
}

// The 64-cell foam of korvo-voronoi3d as it was written with the control's fixed lengths: its new
// edges are 11 long against an exchange length of 10, and where two surface faces of one cell
// meet a neighbour at the surface, the tension of the surface faces pulls both the new triangle
// and the edge that takes its place short again within the four steps the shrinking test needs.
// Such a place is exchanged back and forth every fourth step for the rest of the run (cell 49
// with the Medium where cell 50 meets it: 91 times in 300 steps). The generator now writes
// lengths that suit the foam (the test after this one); a model that keeps these lengths still
// flips there, and the run says so. The run names the place of every exchange it makes, says once per place when an
// exchange hands back what the last one made there a few steps before, and warns of every place
// exchanged five times; counted here over the run, place by place.
TEST(MekonRunFoamExchanges, GridFoamSaysEachPlaceWhoseTriangleIsMadeAndTakenBack)
{
    enginetest::TempDir folder;
    const fs::path model = folder / "grid.txt";
    enginetest::WriteAll(model, enginetest::ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / "foam" / "grid64.txt"));
    const Result r = tooltest::RunMekon(folder, Quoted(model) + " --steps 60");
    ASSERT_TRUE(tooltest::FoamRanWithAtMostCrossedFaces(r)) << r.status << ": " << r.err;
    const std::map<std::string, int> exchanges = ExchangesPerPlace(r.out);
    std::map<std::string, int> handedBack, warned;
    const std::regex back("The exchange at step [0-9]+ between (.+?), where (.+?) meet, hands back the (triangle|edge) "
                          "that the exchange of step [0-9]+ made there: it was short again within [0-9]+ steps \\(said "
                          "once for this place\\)\n");
    const std::regex warning("WARNING the triangle between (.+?), where (.+?) meet, has been made or taken away 5 times "
                             "in this run \\(the last at step [0-9]+\\): its junction keeps changing neighbours\n");
    auto count = [&r](const std::regex& re, std::map<std::string, int>& into) {
        for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), re); it != std::sregex_iterator(); ++it)
            ++into[(*it)[1].str() + " | " + (*it)[2].str()];
    };
    count(back, handedBack);
    count(warning, warned);
    auto of = [](const std::map<std::string, int>& counts, const std::string& place) {
        const auto it = counts.find(place);
        return it == counts.end() ? 0 : it->second;
    };
    const std::string flipping = "cell 49 and the Medium | cell 50, the Medium and the Medium";
    // The new nodes of a triangle stay short of the face centres they go towards, so the place
    // flips less often than it did (5 times in these 60 steps, against 10 or more): still often
    // enough to be warned of.
    EXPECT_GE(of(exchanges, flipping), 5) << r.out.substr(0, 4000);
    EXPECT_EQ(of(handedBack, flipping), 1);
    for (const auto& [place, n] : handedBack) {
        EXPECT_EQ(n, 1) << place;
        EXPECT_GE(of(exchanges, place), 2) << place;
    }
    for (const auto& [place, n] : exchanges) EXPECT_EQ(of(warned, place), n >= 5 ? 1 : 0) << place << ": " << n;
    for (const auto& [place, n] : warned) EXPECT_GE(of(exchanges, place), 5) << place;
}

// Foams as korvo-voronoi3d writes them, run for 300 steps: no place of either is exchanged back
// and forth. With the control's fixed lengths (exchange at 10, new edges 11, on cells some 100
// across) the surface creases of the 4 x 4 x 4 grid flipped every fourth step: 904 exchanges, one
// place 91 times; on the 5 x 5 x 4 grid 1000 exchanges, one place 96 times. The generator now
// gives its control lengths of 0.03 and 0.15 mean edges (1.0556 and 5.2779 on the 4 x 4 x 4 grid,
// whose mean edge is 35.186, computed outside our code), and each place is exchanged a few times.
// New edges that short are often the shortest edge of a slender surface face beside them: while
// such a face gave up its shortest edge whatever made it, one place of the 4 x 4 x 4 grid was
// exchanged 130-159 times.
// Each foam is its own test, so that the two long runs go side by side.
struct GeneratedFoam {
    const char* name;
    int across[3];   // forming points along x, y and z; 0: the kept 4 x 4 x 4 grid
};

class GeneratedFoams : public ::testing::TestWithParam<GeneratedFoam> {};

TEST_P(GeneratedFoams, ExchangeEachPlaceOnlyAFewTimesOverAWholeRun)
{
    {
        const GeneratedFoam& c = GetParam();
        enginetest::TempDir folder;
        const fs::path points = folder / "points.txt";
        if (c.across[0] == 0) {
            enginetest::WriteAll(points, enginetest::ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / "foam" / "grid64-points.txt"));
        } else {
            // Points 100 apart, jittered as the kept grid's are.
            std::ostringstream out;
            int k = 0;
            for (int i = 0; i < c.across[0]; ++i)
                for (int j = 0; j < c.across[1]; ++j)
                    for (int l = 0; l < c.across[2]; ++l, ++k)
                        out << i * 100 + (k * 7 % 11) << ' ' << j * 100 - (k * 5 % 9) << ' ' << l * 100 + (k * 3 % 13)
                            << " ID " << k + 1 << '\n';
            enginetest::WriteAll(points, out.str());
        }
        const fs::path model = folder / "foam.txt";
        const Result made = tooltest::RunProgram(folder, KORVO_VORONOI3D_PATH, Quoted(points) + " " + Quoted(model));
        ASSERT_EQ(made.status, 0) << made.err;
        if (c.across[0] == 0) {
            std::istringstream text(enginetest::ReadAll(model));
            std::string line;
            double exchangeLength = 0.0, newLength = 0.0;
            while (std::getline(text, line))
                if (line.rfind("ECCell3D1\t", 0) == 0) std::istringstream(line.substr(10)) >> exchangeLength >> newLength;
            EXPECT_NEAR(exchangeLength, 1.0555737723924375, 1e-9);
            EXPECT_NEAR(newLength, 5.277868861962188, 1e-8);
        }
        const Result r = tooltest::RunMekon(folder, Quoted(model) + " --steps 300");
        ASSERT_TRUE(tooltest::FoamRanWithAtMostCrossedFaces(r)) << r.status << ": " << r.err;
        EXPECT_NE((r.out + r.err).find("run ended at step 300"), std::string::npos) << r.err;
        const std::map<std::string, int> exchanges = ExchangesPerPlace(r.out);
        int all = 0;
        for (const auto& [place, n] : exchanges) {
            all += n;
            EXPECT_LE(n, 10) << place;
        }
        EXPECT_GT(all, 0);
        EXPECT_LT(all, 400);
    }
}

INSTANTIATE_TEST_SUITE_P(MekonRunFoamExchanges, GeneratedFoams,
                         ::testing::Values(GeneratedFoam{"grid64", {0, 0, 0}}, GeneratedFoam{"grid100", {5, 5, 4}}),
                         [](const ::testing::TestParamInfo<GeneratedFoam>& info) { return std::string(info.param.name); });

// A foam generated from a cloud of thirty points a few hundred micrometres across written in
// metres (the C runtime's sequence from seed 3), whose cell control keeps the generator's
// tensions, which suit a cell some ten units wide: its first step swells every cell from
// about 1e-13 to thousands of its own volumes while no node moves a million times the model's
// size. The run used to end with status 0; it ends damaged, naming the cells whose volume lies
// far off their condition's target and the step the damage began. The same cloud a unit scale
// up runs on soundly.
TEST(MekonRunFoamExchanges, ARunWhoseCellsSwellFarOffTheirTargetVolumesEndsDamaged)
{
    struct Case {
        double scale;
        int status;
    };
    for (const Case& c : {Case{1.0, 0}, Case{1e-6, 6}}) {
        SCOPED_TRACE(c.scale);
        enginetest::TempDir folder;
        tooltest::WriteRandomPoints(folder / "points.txt", 30, c.scale * 300.0, 3);
        const Result made = tooltest::RunProgram(folder, KORVO_VORONOI3D_PATH,
                                                 Quoted(folder / "points.txt") + " " + Quoted(folder / "foam.txt"));
        ASSERT_EQ(made.status, 0) << made.err;
        const Result r = tooltest::RunMekon(folder, Quoted(folder / "foam.txt") + " --steps 2");
        if (c.status == 0)
            EXPECT_TRUE(tooltest::FoamRanWithAtMostCrossedFaces(r)) << r.status << ": " << r.err.substr(0, 4000);
        else
            EXPECT_EQ(r.status, c.status) << r.err.substr(0, 4000);
        const std::size_t said = r.err.find("Cell3D cells whose volume lies over 2 times off its target: ");
        if (c.status == 0) {
            EXPECT_EQ(said, std::string::npos) << r.err;
            continue;
        }
        ASSERT_NE(said, std::string::npos) << r.err;
        EXPECT_NE(r.err.find("mekon-run: The tissue the run ended with is damaged: 30 Cell3D cells"), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(", first at step 1)"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("The damage began at step 1, in cells "), std::string::npos) << r.err;
        // The engine's log says it too.
        EXPECT_NE(r.out.find("WARNING The tissue the run ended with is damaged: 30 Cell3D cells"), std::string::npos);
    }
}

// A foam of cells about one unit across (korvo-voronoi3d on a 4 x 4 x 4 grid of points one unit
// apart, its control's new-edge length 0.0537): a surface triangle whose boundary face asked for
// its exchange in a pass where no edge was short was taken away with a new edge 11 long, the
// length the run used until an edge test gave one, whatever the scale of the tissue. The edge
// reached some 8 units out of a tissue 4.6 across, and cell 1's volume was 161% off. The
// exchange of a boundary face now takes the new-edge length of that face's cell.
TEST(MekonRunFoamExchanges, ABoundaryFaceExchangeMakesEdgesOfItsCellsNewEdgeLength)
{
    enginetest::TempDir folder;
    const fs::path points = folder / "points.txt", model = folder / "foam.txt";
    enginetest::WriteAll(points,
                         enginetest::ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / "foam" / "grid64-points-small.txt"));
    const Result made = tooltest::RunProgram(folder, KORVO_VORONOI3D_PATH, Quoted(points) + " " + Quoted(model));
    ASSERT_EQ(made.status, 0) << made.err;
    std::string text = enginetest::ReadAll(model);
    ReplaceOnce(text, "\nNumberSteps\t1000\n", "\nNumberSteps\t4\n");
    ReplaceOnce(text, "\nOutputEvery\t10\n", "\nOutputEvery\t1\n");
    const std::size_t step = text.find("\nStepSize\t");
    ASSERT_NE(step, std::string::npos);
    text.replace(step + 1, text.find('\n', step + 1) - step - 1, "StepSize\t0.001");
    enginetest::WriteAll(model, text);
    double newLength = 0.0;
    {
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("ECCell3D1\t", 0) == 0) std::istringstream(line.substr(10)) >> newLength >> newLength;
    }
    ASSERT_GT(newLength, 0.05);
    ASSERT_LT(newLength, 0.055);

    const Result r = tooltest::RunMekon(folder, Quoted(model));
    EXPECT_NE((r.out + r.err).find("run ended at step 4"), std::string::npos) << r.status << ": " << r.err;
    EXPECT_GT(CountOf(r.out, " taken away"), 0u) << "no triangle was taken away: the case is not met";
    // No cell is thrown far off its volume by an exchange.
    const std::regex error("Volume in Error by ([0-9.eE+-]+) Percent");
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), error); it != std::sregex_iterator(); ++it)
        EXPECT_LT(std::stod((*it)[1].str()), 50.0) << (*it)[0].str();
    // The new edge of a triangle taken away is the cells' new-edge length long; every other edge
    // an exchange made in a step (in the step's snapshot, not in the one before: the sides of a
    // new triangle) stays within a few of them.
    std::set<int> named;
    const std::regex taken("taken away: .+? share the new edge ([0-9]+)\n");
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), taken); it != std::sregex_iterator(); ++it)
        named.insert(std::stoi((*it)[1].str()));
    EXPECT_FALSE(named.empty());
    const std::vector<fs::path> snapshots = Snapshots(folder.Path(), "foam");
    ASSERT_GE(snapshots.size(), 4u);
    std::set<int> before;
    {
        CMekonData m((folder / "foam.000000.0000.txt").string());
        ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
        for (const auto& [id, edge] : m.m_Edges) before.insert(id);
    }
    int newEdges = 0;
    for (const fs::path& snapshot : snapshots) {
        SCOPED_TRACE(snapshot.filename().string());
        CMekonData m(snapshot.string());
        ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
        std::set<int> now;
        for (const auto& [id, edge] : m.m_Edges) {
            now.insert(id);
            if (before.count(id)) continue;
            const Node* a = m.FindNode(static_cast<int>(edge->m_Node1));
            const Node* b = m.FindNode(static_cast<int>(edge->m_Node2));
            ASSERT_TRUE(a && b) << "edge " << id;
            const double length = std::sqrt(std::pow(a->m_Current[0] - b->m_Current[0], 2) +
                                            std::pow(a->m_Current[1] - b->m_Current[1], 2) +
                                            std::pow(a->m_Current[2] - b->m_Current[2], 2));
            if (named.count(id)) {
                EXPECT_NEAR(length, newLength, 1e-6 * newLength) << "the new edge " << id;
                ++newEdges;
            } else {
                EXPECT_LE(length, 3.0 * newLength) << "edge " << id;
            }
        }
        before = now;
    }
    EXPECT_GT(newEdges, 0);
}
