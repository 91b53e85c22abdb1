// The step's factorisations against each other and against the results the engine gave before
// its solve changed: the bundled example, a honeycomb patch with an area constraint per cell
// and truss bars, run through the user's path (model file loaded, Model::Run).
//
// The reference coordinates in tests/data/engine/solve/ were written by the LU solve of the
// previous engine (UMFPACK, 32-bit interface); set KORVO_WRITE_SOLVE_REFERENCES=1 to write
// them again (only ever from a build whose solve is trusted).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/boundary/BCNode.h"
#include "engine/driver/Model.h"
#include "engine/elements/ElementControl.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"

namespace {

using enginetest::DataFile;
using enginetest::TempDir;
namespace fs = std::filesystem;

// Node id -> current x, y after a run.
using Coordinates = std::map<int, std::pair<double, double>>;

// A honeycomb patch of columns x rows cells, every cell under an area constraint, the bottom
// row's nodes held and the top row's nodes pulled up, or every node of its boundary held:
// saved as a model file at `path`.
void WriteHoneycombPatch(const std::string& path, int columns, int rows, int steps, bool holdAllSides = false)
{
    CMekonData m;
    cell2dtest::BuildHoneycomb(m, columns, rows);
    m.m_ElementControls.at("CellControl")->m_VolumeConstraint = true;
    m.m_ElementControls.at("CellControl")->m_VolumeConstraintValue = 1.0;
    m.m_Controls.m_StepSize = 0.5;
    m.m_Controls.m_NumberSteps = steps;
    m.m_Controls.m_OutputEvery = 1000;
    double yMin = 1e300, yMax = -1e300;
    for (auto& [id, node] : m.m_Nodes) {
        yMin = std::min(yMin, node->m_Current[1]);
        yMax = std::max(yMax, node->m_Current[1]);
    }
    std::set<int> boundary;   // nodes of the edges with the outside on one side
    for (auto& [id, edge] : m.m_Edges) {
        const auto& e = static_cast<const CSEdge2DA&>(*edge);
        if (e.IsBoundaryEdge()) boundary.insert({static_cast<int>(e.m_Node1), static_cast<int>(e.m_Node2)});
    }
    for (auto& [id, node] : m.m_Nodes) {
        const double y = node->m_Current[1];
        const bool bottom = y < yMin + 1.5, top = y > yMax - 1.5;
        const bool held = bottom || (holdAllSides && boundary.count(id) > 0);
        if (!held && !top) continue;
        const std::string name = (held ? "Hold" : "Pull") + std::to_string(id);
        m.AddBoundaryCondition(BoundaryCondition::kNode, name);
        auto& bc = static_cast<BCNode&>(*m.m_BoundaryConditions.at(name));
        bc.SetDefaults();
        bc.m_NodeID = id;
        if (!held) {
            bc.m_Axes[0].m_Kind = BCNode::kFree;
            bc.m_Axes[1].m_Kind = BCNode::kLoad;
            bc.m_Axes[1].m_Value = 0.05;
        }
    }
    ASSERT_EQ(m.SaveModel(path), 3) << m.LastError();
}

struct RunResult {
    int status = -1;
    std::string stopReason;
    std::string log;   // what the engine log received during the run
    Coordinates nodes;
    std::string solver;   // which factorisation solved the last pass
};

// Loads the model file, runs it with the given factorisation and returns the nodes' places.
RunResult RunModel(const std::string& path, StepSystem::Factorisation factorisation)
{
    RunResult result;
    CMekonData model(path);
    if (model.LoadModel(false) != 3) {
        ADD_FAILURE() << path << ": " << model.LastError();
        return result;
    }
    Model run(&model);
    run.GetStepSystem().SetFactorisation(factorisation);
    {
        enginetest::LogCapture capture;
        result.status = run.Run();
        result.log = capture.Captured();
    }
    result.stopReason = run.StopReason();
    result.solver = run.GetStepSystem().LastSolverName();
    for (auto& [id, node] : model.m_Nodes) result.nodes[id] = {node->m_Current[0], node->m_Current[1]};
    return result;
}

std::string ReferenceFile(const std::string& name) { return DataFile(("solve/" + name + ".coords").c_str()); }

void WriteReference(const std::string& name, const Coordinates& nodes)
{
    std::ofstream out(ReferenceFile(name), std::ios::binary | std::ios::trunc);
    out << "# node id, x, y after the run (UMFPACK LU, 32-bit interface)\n";
    char line[128];
    for (const auto& [id, xy] : nodes) {
        std::snprintf(line, sizeof line, "%d %.17g %.17g\n", id, xy.first, xy.second);
        out << line;
    }
}

Coordinates ReadReference(const std::string& name)
{
    Coordinates nodes;
    std::ifstream in(ReferenceFile(name));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        int id = 0;
        double x = 0, y = 0;
        if (s >> id >> x >> y) nodes[id] = {x, y};
    }
    return nodes;
}

// Largest difference of two runs' node places, relative to the largest distance any node
// moved from where it starts (`start`).
double RelativeDifference(const Coordinates& a, const Coordinates& b, const Coordinates& start)
{
    double moved = 0.0, differs = 0.0;
    for (const auto& [id, xy] : a) {
        const auto s = start.find(id);
        const auto o = b.find(id);
        if (s == start.end() || o == b.end()) return INFINITY;
        moved = std::max({moved, std::fabs(xy.first - s->second.first), std::fabs(xy.second - s->second.second)});
        differs = std::max({differs, std::fabs(xy.first - o->second.first), std::fabs(xy.second - o->second.second)});
    }
    return a.size() != b.size() || moved == 0.0 ? INFINITY : differs / moved;
}

Coordinates StartingPlaces(const std::string& path)
{
    CMekonData model(path);
    EXPECT_EQ(model.LoadModel(false), 3) << model.LastError();
    Coordinates nodes;
    for (auto& [id, node] : model.m_Nodes) nodes[id] = {node->m_Current[0], node->m_Current[1]};
    return nodes;
}

struct Case {
    const char* name;
    std::string (*prepare)(const TempDir&);   // writes the model file into the folder
};

// The references were written with the example's edge cells untensed.
std::string ExampleModel(const TempDir& dir)
{
    const std::string path = (dir / "pulled-patch.txt").string();
    const std::string text = enginetest::WithUntensedEdgeCells(enginetest::ReadAll(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt"));
    EXPECT_FALSE(text.empty());
    enginetest::WriteAll(path, text);
    return path;
}

std::string HoneycombPatchModel(const TempDir& dir)
{
    const std::string path = (dir / "honeycomb-patch.txt").string();
    WriteHoneycombPatch(path, 8, 6, 12);
    return path;
}

std::string BarsModel(const TempDir& dir)
{
    const std::string path = (dir / "bars.txt").string();
    fs::copy_file(DataFile("solve/bars.txt"), path);
    return path;
}

const Case kCases[] = {
    {"example", ExampleModel},
    {"honeycomb-patch", HoneycombPatchModel},
    {"bars", BarsModel},
};

}  // namespace

// Each model run through the automatic choice (MUMPS's LDL^T on these symmetric systems) and
// through UMFPACK's LU gives the same node places to 1e-10 of how far the nodes moved, and
// both give the places the engine gave before its solve changed.
TEST(StepSolver, BothFactorisationsAndTheFormerSolveAgree)
{
    const bool writeReferences = std::getenv("KORVO_WRITE_SOLVE_REFERENCES") != nullptr;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = c.prepare(dir);
        const Coordinates start = StartingPlaces(path);
        const RunResult lu = RunModel(path, StepSystem::Factorisation::GeneralLU);
        ASSERT_EQ(lu.status, 1) << lu.stopReason;
        EXPECT_EQ(lu.solver, "UMFPACK");
        if (writeReferences) {
            WriteReference(c.name, lu.nodes);
            continue;
        }
        const RunResult automatic = RunModel(path, StepSystem::Factorisation::Automatic);
        ASSERT_EQ(automatic.status, 1) << automatic.stopReason;
        EXPECT_EQ(automatic.solver, "MUMPS");
        EXPECT_LT(RelativeDifference(automatic.nodes, lu.nodes, start), 1e-10);
        const Coordinates former = ReadReference(c.name);
        ASSERT_FALSE(former.empty()) << ReferenceFile(c.name);
        EXPECT_LT(RelativeDifference(lu.nodes, former, start), 1e-10);
        EXPECT_LT(RelativeDifference(automatic.nodes, former, start), 1e-10);
    }
}

// A tissue whose whole boundary is held, with an area constraint on every cell, has redundant
// constraints (the areas sum to the area the boundary encloses): the run stops before the
// first step moves anything, naming redundant constraints among the causes, the kinds of
// condition the model holds and where the factorisation met its zero pivot.
TEST(StepSolver, RedundantConstraintsAreNamedWithTheModelsConditionKinds)
{
    TempDir dir;
    const std::string path = (dir / "boxed-patch.txt").string();
    WriteHoneycombPatch(path, 5, 4, 3, /*holdAllSides=*/true);
    const Coordinates start = StartingPlaces(path);
    const RunResult r = RunModel(path, StepSystem::Factorisation::Automatic);
    EXPECT_EQ(r.status, 0);
    for (const char* piece : {"MUMPS's factorisation", "singular", "redundant constraints", "no fixed node",
                              "Node ", "Function 20 (20 constraint equations, 20 of them the elements' own area",
                              "constraint row", "redundant constraints."})
        EXPECT_NE(r.log.find(piece), std::string::npos) << piece << "\n" << r.log;
    // The stop reason carries the cause itself.
    for (const char* piece : {"The solve of step 0 failed: MUMPS's factorisation", "redundant constraints",
                              "Function 20", "constraint row", "The run stops."})
        EXPECT_NE(r.stopReason.find(piece), std::string::npos) << piece << "\n" << r.stopReason;
    EXPECT_EQ(RelativeDifference(r.nodes, start, start), INFINITY);   // nothing moved
    for (const auto& [id, xy] : r.nodes) {
        EXPECT_EQ(xy.first, start.at(id).first);
        EXPECT_EQ(xy.second, start.at(id).second);
    }

    // UMFPACK finds the same system singular and says the same of its causes.
    const RunResult lu = RunModel(path, StepSystem::Factorisation::GeneralLU);
    EXPECT_EQ(lu.status, 0);
    for (const char* piece : {"UMFPACK's factorisation", "redundant constraints", "Function 20"})
        EXPECT_NE(lu.log.find(piece), std::string::npos) << piece << "\n" << lu.log;

    // Freed of one area constraint (one cell on another control), the tissue runs.
    {
        CMekonData m(path);
        ASSERT_EQ(m.LoadModel(false), 3);
        m.AddElementControl(3, "FreeCell");
        m.m_Elements.begin()->second->m_ControlName = "FreeCell";
        ASSERT_EQ(m.SaveModel(path), 3) << m.LastError();
    }
    const RunResult freed = RunModel(path, StepSystem::Factorisation::Automatic);
    EXPECT_EQ(freed.status, 1) << freed.stopReason;
}

// A system whose factorisation does not fit in the memory left is refused before it, with
// the estimated need; the same system runs when the memory is there.
TEST(StepSolver, ASystemLargerThanTheMemoryLeftIsRefusedWithItsNeed)
{
    struct Restore {
        ~Restore() { StepSystem::SetAvailableMemoryFunction(nullptr); }
    } restore;
    for (const auto f : {StepSystem::Factorisation::Automatic}) {
        TempDir dir;
        const std::string path = (dir / "honeycomb-patch.txt").string();
        WriteHoneycombPatch(path, 4, 3, 2);
        const Coordinates start = StartingPlaces(path);
        StepSystem::SetAvailableMemoryFunction([] { return 1000.0; });
        const RunResult r = RunModel(path, f);
        EXPECT_EQ(r.status, 0);
        for (const char* piece : {"needs an estimated", "GB of memory", "more than the 0.00 GB", "too large"})
            EXPECT_NE(r.log.find(piece), std::string::npos) << piece << "\n" << r.log;
        EXPECT_NE(r.log.find("for MUMPS"), std::string::npos);
        for (const auto& [id, xy] : r.nodes) EXPECT_EQ(xy, start.at(id));
        StepSystem::SetAvailableMemoryFunction(nullptr);
        EXPECT_EQ(RunModel(path, f).status, 1);
    }
}

// The choice is made on the assembled entries of every pass: a symmetric system goes to
// MUMPS, one with a single unsymmetric entry to UMFPACK, and a symmetric factorisation asked
// for an unsymmetric system refuses it rather than solving another system.
TEST(StepSolver, TheAssembledEntriesChooseTheFactorisation)
{
    // 2 x 2 spring pairs with a held first unknown (constraint row 2).
    std::vector<int> rows = {0, 0, 1, 1, 1, 2, 0};
    std::vector<int> columns = {0, 1, 0, 1, 1, 0, 2};
    std::vector<double> values = {4, -1, -1, 3, 1, 1, 1};
    const std::vector<double> rhs = {0, 1, 0};
    std::vector<double> x(3);
    double residual = 0.0;
    StepSystem s;
    ASSERT_TRUE(s.SolveTriplets(3, 7, rows.data(), columns.data(), values.data(), rhs.data(), x.data(), residual))
        << s.Error();
    EXPECT_TRUE(s.IsSymmetric());
    EXPECT_STREQ(s.LastSolverName(), "MUMPS");
    EXPECT_NEAR(x[1], 0.25, 1e-15);
    // The same pattern, one entry off its mirror by one part in a million: LU.
    values[1] = -1.000001;
    ASSERT_TRUE(s.SolveTriplets(3, 7, rows.data(), columns.data(), values.data(), rhs.data(), x.data(), residual))
        << s.Error();
    EXPECT_FALSE(s.IsSymmetric());
    EXPECT_NEAR(s.Asymmetry(), 0.25e-6, 1e-9);   // against the largest entry of the columns, 4
    EXPECT_STREQ(s.LastSolverName(), "UMFPACK");
    EXPECT_NEAR(x[1], 0.25, 1e-15);
    EXPECT_LT(residual, 1e-15);
    // An entry whose mirror is missing altogether.
    rows.push_back(1);
    columns.push_back(2);
    values.push_back(0.5);
    values[1] = -1.0;
    ASSERT_TRUE(s.SolveTriplets(3, 8, rows.data(), columns.data(), values.data(), rhs.data(), x.data(), residual))
        << s.Error();
    EXPECT_FALSE(s.IsSymmetric());
    EXPECT_STREQ(s.LastSolverName(), "UMFPACK");
    s.SetFactorisation(StepSystem::Factorisation::SymmetricLDLT);
    EXPECT_FALSE(s.SolveTriplets(3, 8, rows.data(), columns.data(), values.data(), rhs.data(), x.data(), residual));
    EXPECT_NE(s.Error().find("not"), std::string::npos) << s.Error();
    EXPECT_NE(s.Error().find("symmetric"), std::string::npos) << s.Error();
}

// The stored pattern is compared with the new triplets while they are scattered: a pass whose
// triplets are as many as before but stand elsewhere (a spring moved to other unknowns) is
// analysed anew and solved as itself, whichever triplet moved, the first or the last.
TEST(StepSolver, TripletsMovedToOtherPositionsAreAnalysedAnew)
{
    // Springs 0-1 and 1-2, the first unknown held by constraint row 3.
    const std::vector<int> rows = {0, 0, 1, 1, 1, 1, 2, 2, 3, 0};
    const std::vector<int> columns = {0, 1, 0, 1, 1, 2, 1, 2, 0, 3};
    const std::vector<double> values = {2, -2, -2, 2, 3, -3, -3, 3, 1, 1};
    const std::vector<double> rhs = {0, 0, 1, 0};
    struct Moved {
        std::size_t at;
        int row, column;
    };
    // One triplet moved each time: the last of a column, one in the middle, the very first.
    for (const Moved m : {Moved{7, 0, 0}, Moved{3, 2, 2}, Moved{0, 1, 1}}) {
        StepSystem s;
        std::vector<double> x(4), expected(4);
        double residual = 0.0;
        ASSERT_TRUE(s.SolveTriplets(4, 10, rows.data(), columns.data(), values.data(), rhs.data(), x.data(), residual))
            << s.Error();
        EXPECT_EQ(s.SymbolicAnalyses(), 1);
        std::vector<int> movedRows = rows, movedColumns = columns;
        movedRows[m.at] = m.row;
        movedColumns[m.at] = m.column;
        ASSERT_TRUE(s.SolveTriplets(4, 10, movedRows.data(), movedColumns.data(), values.data(), rhs.data(), x.data(),
                                    residual))
            << s.Error();
        EXPECT_EQ(s.SymbolicAnalyses(), 2) << "triplet " << m.at;
        StepSystem fresh;
        ASSERT_TRUE(fresh.SolveTriplets(4, 10, movedRows.data(), movedColumns.data(), values.data(), rhs.data(),
                                        expected.data(), residual))
            << fresh.Error();
        EXPECT_EQ(x, expected) << "triplet " << m.at;
        EXPECT_LT(residual, 1e-12);
        // Back to the first pattern: analysed again, the first solution again.
        std::vector<double> again(4), first(4);
        ASSERT_TRUE(s.SolveTriplets(4, 10, rows.data(), columns.data(), values.data(), rhs.data(), again.data(),
                                    residual));
        StepSystem other;
        ASSERT_TRUE(other.SolveTriplets(4, 10, rows.data(), columns.data(), values.data(), rhs.data(), first.data(),
                                        residual));
        EXPECT_EQ(again, first);
        EXPECT_EQ(s.SymbolicAnalyses(), 3);
    }
}

// Block runs stand for the entries they would have written: every solve with runs gives the
// solution bit for bit that a fresh system gives for the triplets written out, whatever the
// arrays hold over the runs' spans, and a change of a run's place or equations, or of a triplet
// between runs, is seen as a new pattern.
namespace {

struct RunSystem {
    // Four nodes (equations 2k, 2k + 1); cell A over nodes 0, 1, 2, cell B over 1, 2, 3; each
    // equation held by a unit spring (the drags alone move freely).
    std::vector<int> rows, columns;
    std::vector<double> values;
    std::vector<TripletBlockRun> runs;
    std::vector<int> equations = {0, 2, 4, 2, 4, 6};

    RunSystem()
    {
        for (int e = 0; e < 8; ++e) Add(e, e, 1.0);
        runs.push_back(Run(8, 0, {3.0, 0.5, 0.5, 2.0, -1.0, -0.25, -0.25, -0.75}));
        Blank(36);
        Add(0, 0, 0.5);
        runs.push_back(Run(45, 3, {2.5, -0.125, -0.125, 4.0, -0.5, 0.0625, 0.0625, -1.25}));
        Blank(36);
        for (int e = 0; e < 8; ++e) Add(e, e, 1.0);
    }
    static TripletBlockRun Run(int first, int equations, std::vector<double> v)
    {
        TripletBlockRun r;
        r.first = first;
        r.nodes = 3;
        r.equations = equations;
        std::copy(v.begin(), v.end(), r.values);
        return r;
    }
    void Add(int r, int c, double v)
    {
        rows.push_back(r);
        columns.push_back(c);
        values.push_back(v);
    }
    // What a run's span holds in the arrays: nothing the solve may read.
    void Blank(int n)
    {
        for (int k = 0; k < n; ++k) Add(-7, 99, std::nan(""));
    }
    int Count() const { return static_cast<int>(rows.size()); }
    void BlankRuns()
    {
        for (const TripletBlockRun& r : runs)
            for (int t = r.first; t < r.first + 4 * r.nodes * r.nodes; ++t) {
                rows[static_cast<std::size_t>(t)] = -7;
                columns[static_cast<std::size_t>(t)] = 99;
                values[static_cast<std::size_t>(t)] = std::nan("");
            }
    }
    TripletBlockRuns View() const { return {runs.data(), runs.size(), equations.data(), equations.size()}; }
    // The triplets as the cells would have written them.
    void Expanded(std::vector<int>& r, std::vector<int>& c, std::vector<double>& v) const
    {
        r = rows;
        c = columns;
        v = values;
        View().Expand(r.data(), c.data(), v.data());
    }
};

std::vector<double> SolveFresh(const RunSystem& s, const std::vector<double>& rhs)
{
    std::vector<int> r, c;
    std::vector<double> v, x(rhs.size());
    s.Expanded(r, c, v);
    StepSystem fresh;
    double residual = 0.0;
    EXPECT_TRUE(fresh.SolveTriplets(static_cast<int>(rhs.size()), s.Count(), r.data(), c.data(), v.data(), rhs.data(),
                                    x.data(), residual))
        << fresh.Error();
    return x;
}

}  // namespace

TEST(StepSolver, BlockRunsSolveAsTheEntriesTheyStandFor)
{
    const std::vector<double> rhs = {1, -2, 0.5, 3, -1, 0.25, 2, -0.5};
    struct Change {
        const char* name;
        void (*apply)(RunSystem&);
        bool newPattern;
    };
    const Change changes[] = {
        {"same pattern, new values",
         [](RunSystem& s) {
             s.runs[0].values[0] = 3.5;
             s.runs[1].values[5] = s.runs[1].values[6] = 0.125;   // the block stays symmetric
             s.values[44] = 0.75;
         },
         false},
        {"a run's node renumbered", [](RunSystem& s) { s.equations[5] = 0; }, true},
        {"a run's nodes in another order", [](RunSystem& s) { std::swap(s.equations[0], s.equations[1]); }, true},
        {"a triplet between the runs moved",
         [](RunSystem& s) {
             s.rows[44] = 1;
             s.columns[44] = 1;
         },
         true},
        {"a run begun one triplet later",
         [](RunSystem& s) {
             // The lone triplet between the runs moves behind the second run.
             s.runs[1].first = 44;
             std::rotate(s.rows.begin() + 44, s.rows.begin() + 45, s.rows.begin() + 81);
             std::rotate(s.columns.begin() + 44, s.columns.begin() + 45, s.columns.begin() + 81);
             std::rotate(s.values.begin() + 44, s.values.begin() + 45, s.values.begin() + 81);
         },
         true},
    };
    for (const Change& change : changes) {
        RunSystem system;
        StepSystem s;
        std::vector<double> x(8);
        double residual = 0.0;
        ASSERT_TRUE(s.SolveTriplets(8, system.Count(), system.rows.data(), system.columns.data(),
                                    system.values.data(), rhs.data(), x.data(), residual, system.View()))
            << s.Error();
        EXPECT_EQ(x, SolveFresh(system, rhs)) << change.name;
        EXPECT_LT(residual, 1e-12);
        change.apply(system);
        system.BlankRuns();   // what the first solve wrote there is stale now
        ASSERT_TRUE(s.SolveTriplets(8, system.Count(), system.rows.data(), system.columns.data(),
                                    system.values.data(), rhs.data(), x.data(), residual, system.View()))
            << change.name << ": " << s.Error();
        EXPECT_EQ(x, SolveFresh(system, rhs)) << change.name;
        EXPECT_EQ(s.SymbolicAnalyses(), change.newPattern ? 2 : 1) << change.name;
        // The same triplets written out in full, without runs: the pattern stands.
        std::vector<int> r, c;
        std::vector<double> v;
        system.Expanded(r, c, v);
        ASSERT_TRUE(s.SolveTriplets(8, system.Count(), r.data(), c.data(), v.data(), rhs.data(), x.data(), residual))
            << change.name << ": " << s.Error();
        EXPECT_EQ(x, SolveFresh(system, rhs)) << change.name;
        EXPECT_EQ(s.SymbolicAnalyses(), change.newPattern ? 2 : 1) << change.name;
    }
}

// The driver's assembly hands every cell's polygon drag over as one run, and the runs written
// out are the entries each cell writes when it assembles alone.
TEST(StepSolver, TheDriversAssemblyTakesTheCellsDragsAsRuns)
{
    CMekonData model;
    cell2dtest::BuildHoneycomb(model, 4, 3);
    model.m_Controls.m_StepSize = 1.0;
    int k = 0;
    for (auto& [id, node] : model.m_Nodes) node->SetNodeIndex(k++);
    model.m_NumNodes = k;
    model.m_TotalDofs = 2 * k;
    Model run(&model);
    run.UpdateElementGeometry();
    run.CountTriplets();
    run.CountConstraintEquations();
    run.AllocateSystem();
    ASSERT_TRUE(run.ZeroStepVectors() && run.AssembleStiffness()) << run.StopReason();
    ASSERT_FALSE(model.HasRefusedMatrices());
    EXPECT_EQ(model.BlockRuns().count, model.m_Elements.size());
    EXPECT_FALSE(model.m_CollectBlockRuns);
    const auto n = static_cast<std::size_t>(model.TripletCount());
    model.ExpandBlockRuns();
    const std::vector<int> rows(model.m_TripletRows.begin(), model.m_TripletRows.begin() + n);
    const std::vector<int> columns(model.m_TripletCols.begin(), model.m_TripletCols.begin() + n);
    const std::vector<double> values(model.m_TripletValues.begin(), model.m_TripletValues.begin() + n);

    model.BeginTriplets(model.m_TripletCapacity);
    for (auto& [id, element] : model.m_Elements) EXPECT_EQ(element->SetStiffnessChecked(), 0);
    EXPECT_EQ(model.BlockRuns().count, 0u);
    ASSERT_EQ(static_cast<std::size_t>(model.TripletCount()), n);
    EXPECT_EQ(std::vector<int>(model.m_TripletRows.begin(), model.m_TripletRows.begin() + n), rows);
    EXPECT_EQ(std::vector<int>(model.m_TripletCols.begin(), model.m_TripletCols.begin() + n), columns);
    EXPECT_EQ(std::vector<double>(model.m_TripletValues.begin(), model.m_TripletValues.begin() + n), values);
}

// While the pattern stands, a run's triplets are added pair of entries by pair, its first
// contributions written as they are: every entry must still be the sum of its triplets in
// triplet order, to the last bit. The runs' values make the order show (1e16 + 1 - 1e16), a
// negative zero is a first contribution, and the runs are laid out the way the pairing allows
// and the ways it does not (an entry of a pair reached before the run by a triplet of its own;
// a run whose equations lie one apart, so that it reaches some entries several times).
TEST(StepSolver, RunsAddedPairByPairAreTheirTripletsSums)
{
    struct Layout {
        const char* name;
        std::vector<std::vector<int>> runEquations;   // each run's equations
        std::vector<std::array<int, 2>> before;       // triplets before the first run
        std::vector<std::array<int, 2>> between;      // triplets after each run but the last
    };
    const std::vector<Layout> layouts = {
        {"three runs sharing node pairs", {{0, 2, 4}, {2, 4, 6}, {4, 0, 2}}, {}, {}},
        {"a pair's entry reached before its run", {{0, 2, 4}, {2, 4, 6}, {4, 0, 2}}, {{3, 2}, {6, 6}}, {}},
        {"triplets between the runs on their entries", {{0, 2, 4}, {2, 4, 6}, {6, 0, 2}}, {}, {{2, 4}, {5, 0}}},
        {"a run whose equations lie one apart", {{0, 2, 4}, {1, 3, 4}, {4, 0, 2}}, {}, {{2, 1}}},
    };
    const int n = 8;
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        std::vector<int> rows, columns, equations;
        std::vector<double> values;
        std::vector<TripletBlockRun> runs;
        const auto add = [&](int r, int c, double v) {
            rows.push_back(r);
            columns.push_back(c);
            values.push_back(v);
        };
        for (const auto& [r, c] : layout.before) add(r, c, 1.0);
        for (std::size_t k = 0; k < layout.runEquations.size(); ++k) {
            TripletBlockRun run;
            run.first = static_cast<int>(rows.size());
            run.nodes = static_cast<int>(layout.runEquations[k].size());
            run.equations = static_cast<int>(equations.size());
            equations.insert(equations.end(), layout.runEquations[k].begin(), layout.runEquations[k].end());
            runs.push_back(run);
            for (int t = 0; t < 4 * run.nodes * run.nodes; ++t) add(-1, -1, std::nan(""));
            if (k + 1 < layout.runEquations.size())
                for (const auto& [r, c] : layout.between) add(r, c, 1.0);
        }
        for (int e = 0; e < n; ++e) add(e, e, 0.5);
        // Three passes on the same pattern with other values each time: the first builds the
        // pattern from the runs written out, the others add the runs from their blocks.
        StepSystem s;
        // Within a run the diagonal block's values are far larger than the other block's.
        const double block[8] = {-1e16, 1.25, 1.5, 1e16, 1.0, 0.5, 0.625, 0.75};
        const double scales[3][3] = {{1e16, 1.0, -3.0}, {1.0, -3.0, 1e16}, {-3.0, 1e16, 1.0}};
        for (int pass = 0; pass < 3; ++pass) {
            SCOPED_TRACE(pass);
            for (std::size_t k = 0; k < runs.size(); ++k)
                for (int v = 0; v < 8; ++v) runs[k].values[v] = scales[pass][k] * (v == 5 && k == 0 ? -0.0 : block[v]);
            for (std::size_t t = 0; t < values.size(); ++t)
                if (rows[t] >= 0) values[t] = 1.0 + 0.25 * pass + 0.0625 * static_cast<double>(t % 7);
            const TripletBlockRuns view{runs.data(), runs.size(), equations.data(), equations.size()};
            // What the runs stand for, written out, through a system that never saw runs.
            std::vector<int> r = rows, c = columns;
            std::vector<double> v = values;
            view.Expand(r.data(), c.data(), v.data());
            StepSystem fresh;
            ASSERT_TRUE(fresh.Compress(n, static_cast<int>(r.size()), r.data(), c.data(), v.data())) << fresh.Error();
            // The arrays over the runs' spans hold nothing the solve may read.
            for (const TripletBlockRun& run : runs)
                for (int t = run.first; t < run.first + 4 * run.nodes * run.nodes; ++t) {
                    rows[static_cast<std::size_t>(t)] = -1;
                    columns[static_cast<std::size_t>(t)] = -1;
                    values[static_cast<std::size_t>(t)] = std::nan("");
                }
            ASSERT_TRUE(s.Compress(n, static_cast<int>(rows.size()), rows.data(), columns.data(), values.data(), view))
                << s.Error();
            ASSERT_EQ(s.Values().size(), fresh.Values().size());
            EXPECT_EQ(std::memcmp(s.Values().data(), fresh.Values().data(), s.Values().size() * sizeof(double)), 0);
            EXPECT_EQ(s.Asymmetry(), fresh.Asymmetry());
        }
    }
}

// The driver's steps hand the cells' drags over as runs: after a run of a honeycomb patch with
// an area constraint per cell (its equations' triplets between the runs), the matrix of the
// last step is the sum of that step's triplets written out, to the last bit.
TEST(StepSolver, TheLastStepsMatrixIsItsTripletsSum)
{
    TempDir dir;
    const std::string path = (dir / "honeycomb-patch.txt").string();
    WriteHoneycombPatch(path, 5, 4, 4);
    CMekonData model(path);
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    Model run(&model);
    ASSERT_EQ(run.Run(), 1) << run.StopReason();
    const StepSystem& s = run.GetStepSystem();
    EXPECT_EQ(s.SymbolicAnalyses(), 1);
    ASSERT_GT(model.BlockRuns().count, 0u);
    model.ExpandBlockRuns();
    const int nz = model.m_StiffnessEntries;
    StepSystem fresh;
    ASSERT_TRUE(fresh.Compress(s.Size(), nz, model.m_TripletRows.data(), model.m_TripletCols.data(),
                               model.m_TripletValues.data()))
        << fresh.Error();
    EXPECT_EQ(fresh.RowIndices(), s.RowIndices());
    ASSERT_EQ(s.Values().size(), fresh.Values().size());
    EXPECT_EQ(std::memcmp(s.Values().data(), fresh.Values().data(), s.Values().size() * sizeof(double)), 0);
}

// A run whose blocks sum beyond the largest number is named by its triplet, as the entry
// written out would be; a run that does not lie within the triplets is refused.
TEST(StepSolver, BlockRunsThatOverflowOrOverrunAreRefused)
{
    const std::vector<double> rhs(8, 1.0);
    std::vector<double> x(8);
    double residual = 0.0;
    {
        RunSystem system;
        system.runs[0].values[4] = 1.5e308;   // cells A and B both add their other block at (2, 4)
        system.runs[1].values[4] = 1.5e308;
        StepSystem s;
        EXPECT_FALSE(s.SolveTriplets(8, system.Count(), system.rows.data(), system.columns.data(),
                                     system.values.data(), rhs.data(), x.data(), residual, system.View()));
        EXPECT_NE(s.Error().find("not a finite number"), std::string::npos) << s.Error();
    }
    {
        RunSystem system;
        system.runs[1].first = 80;   // past the 89 triplets
        StepSystem s;
        EXPECT_FALSE(s.SolveTriplets(8, system.Count(), system.rows.data(), system.columns.data(),
                                     system.values.data(), rhs.data(), x.data(), residual, system.View()));
        EXPECT_NE(s.Error().find("does not lie within"), std::string::npos) << s.Error();
    }
}

// The asymmetry reported is the largest difference of an entry and its mirror over the larger
// scale of their two columns, exactly, whichever order the pairs come in (pairs that differ
// by rounding far below the worst are passed over without their quotient).
TEST(StepSolver, TheAsymmetryIsTheLargestOfAllPairsExactly)
{
    // A dense 5 x 5 symmetric matrix, diagonally dominant, whose pairs above the diagonal are
    // then put off their mirrors by amounts of several sizes.
    const int n = 5;
    std::vector<int> rows, columns;
    std::vector<double> values;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            rows.push_back(i);
            columns.push_back(j);
            values.push_back(i == j ? 10.0 + i : 1.0 / (1 + i + j));
        }
    const auto at = [n](int i, int j) { return static_cast<std::size_t>(j * n + i); };
    const std::vector<double> rhs(n, 1.0);
    std::vector<double> x(n);
    double residual = 0.0;
    struct Case {
        std::vector<std::pair<std::pair<int, int>, double>> offsets;   // (row, column) above the diagonal, relative change
    };
    const std::vector<Case> cases = {
        {{{{0, 1}, 1e-15}, {{0, 2}, 3e-16}, {{1, 3}, 2e-15}, {{2, 4}, 1e-16}}},
        {{{{2, 4}, 2e-15}, {{1, 3}, 2e-15 * (1 + 1e-15)}, {{0, 1}, 1e-16}}},
        {{{{3, 4}, 5e-13}, {{0, 4}, 4.9e-13}, {{0, 1}, 5.1e-13}}},
        // Column 3's two pairs share its scale; the later one is larger by one part in 1e8.
        {{{{0, 3}, 1e-6}, {{1, 3}, 1e-6 * 1.25 * (1 + 1e-8)}}},
    };
    for (const Case& c : cases) {
        std::vector<double> v = values;
        for (const auto& [ij, relative] : c.offsets) v[at(ij.first, ij.second)] *= 1.0 + relative;
        std::vector<double> scale(n, 0.0);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) scale[static_cast<std::size_t>(j)] = std::max(scale[static_cast<std::size_t>(j)], std::fabs(v[at(i, j)]));
        double expected = 0.0;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < j; ++i)
                expected = std::max(expected, std::fabs(v[at(i, j)] - v[at(j, i)]) /
                                                  std::max(scale[static_cast<std::size_t>(i)], scale[static_cast<std::size_t>(j)]));
        StepSystem s;
        ASSERT_TRUE(s.SolveTriplets(n, n * n, rows.data(), columns.data(), v.data(), rhs.data(), x.data(), residual))
            << s.Error();
        EXPECT_EQ(s.Asymmetry(), expected);
        EXPECT_GT(expected, 0.0);
        EXPECT_EQ(s.IsSymmetric(), expected <= 1e-12);
    }
}

extern "C" int openblas_get_num_threads(void);

// The factorisation runs on one BLAS thread unless the user chose a count through
// OPENBLAS_NUM_THREADS, which is then left alone.
TEST(StepSolver, OneBlasThreadUnlessTheUserChoseACount)
{
    const std::vector<int> rows = {0, 1, 1, 0}, columns = {0, 1, 0, 1};
    const std::vector<double> values = {4, 3, -1, -1}, rhs = {1, 2};
    std::vector<double> x(2);
    double residual = 0.0;
    StepSystem s;
    ASSERT_TRUE(s.SolveTriplets(2, 4, rows.data(), columns.data(), values.data(), rhs.data(), x.data(), residual));
    const char* chosen = std::getenv("OPENBLAS_NUM_THREADS");
    if (chosen == nullptr || *chosen == '\0')
        EXPECT_EQ(openblas_get_num_threads(), 1);
    else
        EXPECT_EQ(openblas_get_num_threads(), std::max(1, std::atoi(chosen)));
}
