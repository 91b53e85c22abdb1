#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "engine/boundary/BoundaryCondition.h"
#include "engine/driver/Model.h"
#include "engine/io/StepOutputFiles.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"

using namespace enginetest;

namespace {

// One solve pass as the run loop makes it, from counting to the forces after the solve.
// False when an operation refused; `stage` names it.
bool StepOnce(Model& run, CMekonData& m, std::string& stage)
{
    m.m_CurrentStep = m.GetTimeStep();
    run.UpdateElementGeometry();
    run.CountTriplets();
    run.CountConstraintEquations();
    run.AllocateSystem();
    stage = "assembly";
    if (!run.ZeroStepVectors() || !run.AssembleStiffness()) return false;
    stage = "conditions";
    if (!run.SetUFromNodeMap() || !run.ApplyBoundaryConditions() || !run.AssembleRightHandSide()) return false;
    stage = "solve";
    if (!run.SolveStep()) return false;
    for (std::size_t k = 0; k < m.m_Coordinates.size(); ++k) m.m_Coordinates[k] += m.m_StepDisplacements[k];
    run.UpdateNodeCoordinates();
    stage = "forces";
    if (!run.ComputeForces(m.m_Controls.m_ActiveStep)) return false;
    run.DeleteElementConstraints();
    m.m_FirstStep = false;
    ++m.m_Controls.m_ActiveStep;
    stage.clear();
    return true;
}

// The strip of four plane-strain quadrilaterals (4 x 1, thickness 0.5, E 1000, nu 0.3), held
// at its left end and pulled at its right end by 1e-6 in all, with its file name moved into
// a temporary folder so that nothing is written beside the test data.
std::unique_ptr<CMekonData> LoadStrip(const TempDir& dir, const char* dropCondition = nullptr)
{
    auto m = std::make_unique<CMekonData>(DataFile("quad/strip.txt"));
    if (m->LoadModel(false) != 3) {
        ADD_FAILURE() << m->LastError();
        return nullptr;
    }
    m->m_FileName = (dir / "strip.txt").string();
    m->m_Controls.m_StepSize = 1.0;
    if (dropCondition) m->DeleteBoundaryCondition(dropCondition);
    return m;
}

// A condition that adds a fixed number of matrix entries and equations, whatever it announces.
class MiscountingCondition : public BoundaryCondition {
public:
    MiscountingCondition(int announcedTriplets, int addedEquationPairs, int announcedEquations)
        : m_AnnouncedTriplets(announcedTriplets), m_AddedPairs(addedEquationPairs), m_AnnouncedEquations(announcedEquations)
    {
    }
    bool Read(ModelFileInput&, const std::string&, std::string&) override { return true; }
    void Write(std::ostream&) override {}
    int GetNumTriplets() override { return m_AnnouncedTriplets; }
    int GetNumEquations() override { return m_AnnouncedEquations; }
    void Apply() override
    {
        // Each equation holds the x increment of node 2 (first equation index 2) at zero.
        for (int k = 0; k < m_AddedPairs; ++k) {
            const double c[] = {1.0};
            const int d[] = {2};
            AddConstraintEquation(0.0, c, d);
        }
    }

private:
    int m_AnnouncedTriplets, m_AddedPairs, m_AnnouncedEquations;
};

}  // namespace

// The strip through the step operations, a few steps: with "UmfPack" the nodes take the
// plane-strain tension solution u = (1 - nu^2) sigma x / E, v = -nu (1 + nu) sigma y / E in the
// first step and keep it (the next right-hand sides balance to zero); the symbolic analysis is
// made once for the run. With "ByPass" nothing moves.
TEST(ModelStep, StripUnderTensionReachesTheExactSolutionAndStays)
{
    const double E = 1000.0, nu = 0.3, sigma = 1e-6 / (1.0 * 0.5);
    const double ex = (1 - nu * nu) * sigma / E, ey = -nu * (1 + nu) * sigma / E;
    struct Case {
        int solver;
        double scale;   // of the exact displacement the nodes must show
    };
    for (const Case& c : {Case{4, 1.0}, Case{5, 0.0}}) {
        SCOPED_TRACE(c.solver);
        TempDir dir;
        auto m = LoadStrip(dir);
        ASSERT_TRUE(m);
        m->m_Controls.m_Solver = c.solver;
        Model run(m.get());
        ASSERT_EQ(run.NumberNodes(), 1);
        for (int step = 0; step < 3; ++step) {
            SCOPED_TRACE(step);
            std::string stage;
            ASSERT_TRUE(StepOnce(run, *m, stage)) << stage << ": " << run.StopReason();
            for (auto& [id, node] : m->m_Nodes) {
                const double x0 = node->m_Initial[0], y0 = node->m_Initial[1];
                EXPECT_NEAR(node->m_Current[0] - x0, c.scale * ex * x0, 1e-6 * ex) << "node " << id;
                EXPECT_NEAR(node->m_Current[1] - y0, c.scale * ey * y0, 1e-6 * ex) << "node " << id;
            }
            if (c.solver == 4) {
                EXPECT_LT(m->m_ResidualLimit, 1e-15);
            }
        }
        if (c.solver == 4) {
            EXPECT_EQ(run.GetStepSystem().SymbolicAnalyses(), 1);
            EXPECT_EQ(run.GetStepSystem().NumericFactorizations(), 3);
            // The multipliers of the two held x directions carry the pull of 1e-6 between them.
            EXPECT_NEAR(m->m_Multipliers[0] + m->m_Multipliers[2], 1e-6, 1e-15);
        } else {
            for (int j = 0; j < m->m_ConstraintEquations; ++j) EXPECT_EQ(m->m_Multipliers[static_cast<std::size_t>(j)], 0.0);
        }
    }
}

// A strip that is not held, or held only against turning, is singular: the solve stops with
// a message saying so and the likely cause, and the nodes stay where they were.
TEST(ModelStep, SingularSystemStopsWithTheCause)
{
    for (const char* held : {"L1", "L6"}) {
        SCOPED_TRACE(held);
        TempDir dir;
        auto m = LoadStrip(dir, held);
        ASSERT_TRUE(m);
        if (std::string(held) == "L6") m->DeleteBoundaryCondition("L1");
        LogCapture log;
        Model run(m.get());
        run.NumberNodes();
        std::string stage;
        EXPECT_FALSE(StepOnce(run, *m, stage));
        EXPECT_EQ(stage, "solve");
        EXPECT_NE(run.StopReason().find("singular"), std::string::npos) << run.StopReason();
        EXPECT_NE(log.Captured().find("no fixed node"), std::string::npos) << log.Captured();
        for (auto& [id, node] : m->m_Nodes) EXPECT_EQ(node->m_Current[0], node->m_Initial[0]) << "node " << id;
    }
}

// A condition that adds other than it announces (fewer or more matrix entries, or another
// number of equations) is named in the log and the pass is refused before the solve.
TEST(ModelStep, AnnouncedAndAddedMismatchStopsThePass)
{
    struct Case {
        const char* name;
        int announcedTriplets, addedPairs, announcedEquations;
        const char* logged;
    };
    const Case cases[] = {
        {"fewer entries than announced", 4, 1, 1, "announced 4 matrix entries but added 2"},
        {"more entries than announced", 2, 2, 2, "announced 2 matrix entries but added 4"},
        {"fewer equations than announced", 2, 1, 2, "announced 2 constraint equations but added 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto m = LoadStrip(dir);
        ASSERT_TRUE(m);
        auto bc = std::make_unique<MiscountingCondition>(c.announcedTriplets, c.addedPairs, c.announcedEquations);
        bc->m_pOwner = m.get();
        bc->m_Name = "Liar";
        bc->m_Type = BoundaryCondition::kFunction;
        m->m_BoundaryConditions.emplace("Liar", std::move(bc));
        LogCapture log;
        Model run(m.get());
        run.NumberNodes();
        std::string stage;
        EXPECT_FALSE(StepOnce(run, *m, stage));
        EXPECT_EQ(stage, "conditions");
        EXPECT_NE(log.Captured().find(std::string("ERROR: Function Liar ") + c.logged), std::string::npos)
            << log.Captured();
        EXPECT_NE(run.StopReason().find("do not match their counts"), std::string::npos) << run.StopReason();
        EXPECT_EQ(run.GetStepSystem().NumericFactorizations(), 0);
    }
}

// The arrays grow by a fifth (the multipliers by a half) only when the need passes the
// capacity, and each growth is logged once.
TEST(ModelStep, ArraysGrowOnlyPastTheirCapacity)
{
    CMekonData m;
    m.m_TotalDofs = 10;
    Model run(&m);
    struct Case {
        int triplets, constraints;
        int tripletCapacity, equationCapacity, multiplierCapacity;
        int allocations;
    };
    // Ten node equations throughout; the equation need is 10 + the constraints.
    const Case cases[] = {
        {1000, 2, 1200, 14, 3, 4},   // every array from nothing (the equation growth logs two lines)
        {1100, 3, 1200, 14, 3, 0},   // 1100 <= 1200, 13 <= 14, 3 <= 3: nothing grows
        {1200, 3, 1200, 14, 3, 0},
        {1201, 20, 1441, 36, 30, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.triplets);
        LogCapture log;
        m.m_StiffnessEntries = c.triplets;
        m.m_ConstraintEquations = c.constraints;
        run.AllocateSystem();
        EXPECT_EQ(m.m_TripletCapacity, c.tripletCapacity);
        EXPECT_EQ(m.m_EquationCapacity, c.equationCapacity);
        EXPECT_EQ(m.m_MultiplierCapacity, c.multiplierCapacity);
        EXPECT_EQ(log.Count("Allocating Memory"), c.allocations) << log.Captured();
        EXPECT_EQ(m.m_Multipliers.size(), static_cast<std::size_t>(m.m_MultiplierCapacity));
        EXPECT_EQ(m.m_TripletRows.size(), static_cast<std::size_t>(m.m_TripletCapacity));
    }
}

// The increment and force files: one "id,x,y" line per node of an XY model after a pass
// that asks for them; the force file only in the first step.
TEST(ModelStep, IncrementAndForceFilesOfAPass)
{
    TempDir dir;
    auto m = LoadStrip(dir);
    ASSERT_TRUE(m);
    m->m_Controls.m_ScreenOutput[1] = true;   // dF
    m->m_Controls.m_ScreenOutput[2] = true;   // du
    Model run(m.get());
    run.NumberNodes();
    std::string stage;
    ASSERT_TRUE(StepOnce(run, *m, stage)) << stage;
    const std::string du = ReadAll(dir / "strip_du.csv");
    const std::string dF = ReadAll(dir / "strip_dF.csv");
    // Node 1 is held: its increments are zero to rounding (the sign of a zero is the solver's).
    double ux = 1.0, uy = 1.0;
    ASSERT_EQ(std::sscanf(du.c_str(), "1,%lf,%lf\n", &ux, &uy), 2) << du;
    EXPECT_LT(std::fabs(ux), 1e-12);
    EXPECT_LT(std::fabs(uy), 1e-12);
    EXPECT_NE(du.find("\n2,"), std::string::npos) << du;
    EXPECT_NE(dF.find("5,0.000000500,0.000000000\n"), std::string::npos) << dF;
    EXPECT_EQ(std::count(du.begin(), du.end(), '\n'), 10);
    // Later steps rewrite the increments and leave the force file alone.
    fs::remove(dir / "strip_dF.csv");
    ASSERT_TRUE(StepOnce(run, *m, stage)) << stage;
    EXPECT_TRUE(fs::exists(dir / "strip_du.csv"));
    EXPECT_FALSE(fs::exists(dir / "strip_dF.csv"));
}

// A node table cut short (a full disk; here a file size limit below the table's size) kept
// nothing: the old table was removed before the new one was written. The old table stays and
// the loss is counted as a lost output, as the step table's is.
TEST(ModelStep, ANodeTableCutShortKeepsTheOldTableAndIsALostOutput)
{
    TempDir dir;
    auto m = LoadStrip(dir);
    ASSERT_TRUE(m);
    m->m_Controls.m_ScreenOutput[1] = true;   // dF
    m->m_Controls.m_ScreenOutput[2] = true;   // du
    WriteAll(dir / "strip_dF.csv", "old forces\n");
    WriteAll(dir / "strip_du.csv", "old increments\n");
    Model run(m.get());
    run.NumberNodes();
    const long failures = OutputFailureCount();
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 64;   // the tables have ten lines of about 30 bytes
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string stage;
    const bool stepped = StepOnce(run, *m, stage);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, handler);
    ASSERT_TRUE(stepped) << stage;
    EXPECT_EQ(ReadAll(dir / "strip_dF.csv"), "old forces\n");
    EXPECT_EQ(ReadAll(dir / "strip_du.csv"), "old increments\n");
    EXPECT_EQ(OutputFailureCount() - failures, 2);
    EXPECT_NE(LatestOutputFailure().find("strip_du.csv: the table could not be written: File too large"),
              std::string::npos)
        << LatestOutputFailure();
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// An increment file of a model with three degrees of freedom per node is not written, and an
// old one is deleted.
TEST(ModelStep, NoIncrementFileWithThreeDegreesOfFreedom)
{
    TempDir dir;
    CMekonData m((dir / "cube.txt").string());
    m.m_DofsPerNode = 3;
    m.m_Controls.m_Solver = 5;
    m.m_Controls.m_ScreenOutput[2] = true;   // du
    WriteAll(dir / "cube_du.csv", "old\n");
    Model run(&m);
    ASSERT_EQ(run.SolveStep(), 1);
    EXPECT_FALSE(fs::exists(dir / "cube_du.csv"));
}

// Only a post-step result of 27 from a condition asks for the equations to be numbered again.
TEST(ModelStep, ConditionCheckOf27SetsTheRenumberFlag)
{
    class Checked : public BoundaryCondition {
    public:
        explicit Checked(int result) : m_Result(result) {}
        bool Read(ModelFileInput&, const std::string&, std::string&) override { return true; }
        void Write(std::ostream&) override {}
        int CheckAfterStep() override { return m_Result; }
        int m_Result;
    };
    for (int result : {0, 26, 27, 28}) {
        CMekonData m;
        for (int k = 0; k < 2; ++k) {
            auto bc = std::make_unique<Checked>(k == 0 ? 0 : result);
            bc->m_pOwner = &m;
            bc->m_Name = "C" + std::to_string(k);
            m.m_BoundaryConditions.emplace(bc->m_Name, std::move(bc));
        }
        Model run(&m);
        ASSERT_EQ(run.CheckBoundaryConditions(), 1);
        EXPECT_EQ(run.m_Renumber, result == 27) << result;
    }
}

// With "full" screen output the five force vectors are printed in their fixed order.
TEST(ModelStep, FullScreenOutputPrintsTheForcesInOrder)
{
    TempDir dir;
    auto m = LoadStrip(dir);
    ASSERT_TRUE(m);
    Model run(m.get());
    run.NumberNodes();
    std::string stage;
    ASSERT_TRUE(StepOnce(run, *m, stage)) << stage;
    m->m_Controls.m_ScreenOutput[0] = true;
    LogCapture log;
    ASSERT_EQ(run.ComputeForces(1), 1);
    const std::string& text = log.Captured();
    std::size_t at = 0;
    for (const char* name : {"Felastic\n", "Ftonus\n", "FMaxwell\n", "Fvisc\n", "Lambdas\n"}) {
        const std::size_t found = text.find(name, at);
        ASSERT_NE(found, std::string::npos) << name << " after " << at << " in\n" << text;
        at = found + 1;
    }
}
