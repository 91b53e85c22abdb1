#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/elements/InterfaceTruss.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"

// The built mekon-run program knows the element types of its table: a built type runs, and a
// word the model file may hold but this build has no class for is refused by name, with a
// failing exit, before any step.

namespace {

namespace fs = std::filesystem;
using Folder = enginetest::TempDir;

std::string BarsModel(const std::string& word)
{
    return "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n"
           "1\t0\t0\t0\t0\n2\t10\t0\t10\t0\n3\t20\t0\t20\t0\n\nBEGIN_ELEMENTS\n"
           "1\tTruss\tTRBar\t1\t2\t0.5\t0\tColor (1,2,3)\tAge 0\n"
           "2\t" + word + "\tTRBar\t2\t3\t0.5\t0\tColor (4,5,6)\tAge 0\n\n"
           "BEGIN_MATERIALS\nTRBar\t0\t0\t100\t10\t0\t0\t0.3\t0\t0\t0\t0\t0\t0\n\n"
           "BEGIN_BOUNDARY_CONDITIONS\nHold\tNode\t1\tDX\t0\tDY\t0\nMid\tNode\t2\tNX\tDY\t0\n"
           "Pull\tNode\t3\tFX\t2\tDY\t0\n\n"
           "BEGIN_CONTROLS\nStepSize\t0.1\nNumberSteps\t2\n";
}

// One interface truss from node 1 (held) to node 2, initial length 10 along x (node 2 free in
// x only, starting at x0) or 5 along y; its material, control and run controls as given.
std::string BondModel(const std::string& node2, const std::string& birth, const std::string& materials,
                      const std::string& conditions, const std::string& controls)
{
    return "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n1\t0\t0\t0\t0\n" + node2 +
           "\n\nBEGIN_ELEMENTS\n1\tInterfaceTruss\tTRBond\tBonds\t1\t2\t0.5\t0\tBondInterface\tBirth\t" + birth +
           "\n\nBEGIN_MATERIALS\n" + materials +
           "\n\nBEGIN_ELEMENT_CONTROLS\nBonds\t1e6\t1e6\t1e6\t1e6\t1e6\t1e6\t1e6\t1e6\t1e6\n\n"
           "BEGIN_BOUNDARY_CONDITIONS\nHold\tNode\t1\tDX\t0\tDY\t0\n" + conditions +
           "\n\nBEGIN_CONTROLS\nStepSize\t0.1\nOutputEvery\t1\n" + controls;
}

// The direction (degrees, 0..180) along which the step from the three corners X (at the start)
// to x (now), taken in a plane's coordinates, compresses most: the most compressive principal
// direction of the Green strain of the step's deformation gradient. Fails unless the step
// strains the corners.
::testing::AssertionResult SqueezedDegrees(const double x[3][2], const double X[3][2], double& degrees)
{
    const double a = X[1][0] - X[0][0], b = X[2][0] - X[0][0], c = X[1][1] - X[0][1], d = X[2][1] - X[0][1];
    const double p = x[1][0] - x[0][0], q = x[2][0] - x[0][0], u = x[1][1] - x[0][1], v = x[2][1] - x[0][1];
    const double det = a * d - b * c;
    const double F[2][2] = {{(p * d - q * c) / det, (q * a - p * b) / det},
                            {(u * d - v * c) / det, (v * a - u * b) / det}};
    const double exx = 0.5 * (F[0][0] * F[0][0] + F[1][0] * F[1][0] - 1.0);
    const double eyy = 0.5 * (F[0][1] * F[0][1] + F[1][1] * F[1][1] - 1.0);
    const double exy = 0.5 * (F[0][0] * F[0][1] + F[1][0] * F[1][1]);
    if (!(std::hypot(exx - eyy, 2.0 * exy) > 1e-3)) return ::testing::AssertionFailure() << "the step hardly strains the corners";
    degrees = 0.5 * std::atan2(2.0 * exy, exx - eyy) * 180.0 / 3.14159265358979 + 90.0;
    return ::testing::AssertionSuccess();
}

}  // namespace

// A bond's min-length guard (fraction 0.9, stiffness 300) stiffens only the matrix of its steps:
// a bond pushed shorter than 9 of its 10 is slowed, not pushed back. Without an elastic modulus
// (viscosity 5, cross-section 0.5, push 2) each step shortens it by 2 / ((5 / 0.1) x 0.5 / 10)
// = 0.8 until it is short, then by 2 / ((5 / 0.1 + 300) x 0.5 / 10) = 0.8 / 7: from 10 to 8.4
// in two steps and on by 8 x 0.8 / 7 in the next eight. With modulus 100 and a push of 8 it
// settles where the elastic force alone balances the push: strain -8 / (100 x 0.5), length 8.4.
TEST(MekonRunElementTypes, AShortInterfaceTrussIsSlowedByItsGuardNotPushedBack)
{
    struct Case {
        const char* modulus;
        const char* push;
        int steps;
        double length;
        double tolerance;
    };
    const Case cases[] = {{"0", "-2", 10, 8.4 - 8 * 0.8 / 7, 1e-9}, {"100", "-8", 60, 8.4, 1e-4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modulus);
        Folder folder;
        const fs::path model = folder / "bond.txt";
        enginetest::WriteAll(model, BondModel("2\t10\t0\t10\t0", "0",
                                              std::string("TRBond\t0\t0\t") + c.modulus +
                                                  "\t5\t0\t0\t0.3\t0\t0\t0\t0\t0\t0\tMinLengthStiff\t0.9\t300",
                                              std::string("Push\tNode\t2\tFX\t") + c.push + "\tDY\t0",
                                              "NumberSteps\t" + std::to_string(c.steps) + "\n"));
        const tooltest::Result r = tooltest::RunMekon(folder, tooltest::Quoted(model));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("InterfaceTruss 1 below min length Making Stiff"), std::string::npos) << r.out;
        char name[64];
        std::snprintf(name, sizeof name, "bond.%011.4f.txt", c.steps * 0.1);
        CMekonData last((folder / name).string());
        ASSERT_EQ(last.LoadModel(false), 3) << last.LastError();
        EXPECT_NEAR(last.FindNode(2)->m_Current[0], c.length, c.tolerance);
    }
}

// The bond check runs in the steps whose number divided by CheckBondsEvery is whole, a negative
// period's too; a period of 0 checks nothing. Pulled up at its upper node, a bond whose changes
// are all certain (every rate 1e6, born before the run) breaks free at its first check. A run
// going on from the saved model keeps the period: the bond of period 0 is still not checked.
TEST(MekonRunElementTypes, ABondIsCheckedAtTheMultiplesOfItsPeriodOfEitherSign)
{
    const std::pair<const char*, bool> cases[] = {{"1", true}, {"-1", true}, {"0", false}};
    for (const auto& [period, frees] : cases) {
        SCOPED_TRACE(period);
        Folder folder;
        const fs::path model = folder / "bond.txt";
        enginetest::WriteAll(model, BondModel("2\t0\t5\t0\t5", "-0.5",
                                              "TRBond\t0\t0\t100\t1\t0\t0\t0.3\t0\t0\t0\t0\t0\t0\n"
                                              "TRTether\t0\t0\t5\t1\t0\t0\t0.3\t0\t0\t0\t0\t0\t0\n"
                                              "TRFree\t0\t0\t0\t1\t0\t0\t0.3\t0\t0\t0\t0\t0\t0",
                                              "Pull\tNode\t2\tDX\t0\tFY\t1",
                                              std::string("NumberSteps\t1\nCheckBondsEvery\t") + period + "\n"));
        const tooltest::Result r = tooltest::RunMekon(folder, tooltest::Quoted(model));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        // The bond's state and material in a saved model.
        auto expectState = [frees = frees](const fs::path& file) {
            SCOPED_TRACE(file.filename().string());
            CMekonData saved(file.string());
            ASSERT_EQ(saved.LoadModel(false), 3) << saved.LastError();
            const auto& bond = dynamic_cast<const InterfaceTruss&>(*saved.FindElement(1));
            EXPECT_EQ(bond.m_State, frees ? InterfaceTruss::kFree : InterfaceTruss::kBond);
            EXPECT_EQ(bond.m_MaterialName, frees ? "TRFree" : "TRBond");
        };
        expectState(folder / "bond.000000.1000.txt");
        fs::copy_file(folder / "bond.000000.1000.txt", folder / "on.txt");
        const tooltest::Result on = tooltest::RunMekon(folder, tooltest::Quoted(folder / "on.txt") + " --steps 1");
        ASSERT_EQ(on.status, 0) << on.out << on.err;
        expectState(folder / "on.000000.2000.txt");
    }
}

TEST(MekonRunElementTypes, BuiltTypesRunAndWordsWithoutAClassAreRefusedByName)
{
    struct Case {
        const char* word;
        bool runs;
    };
    const Case cases[] = {{"Truss", true}, {"Beam", false}, {"AnisoQuad", false}, {"ContactLine", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        Folder folder;
        const fs::path model = folder / "bars.txt";
        enginetest::WriteAll(model, BarsModel(c.word));
        const tooltest::Result r = tooltest::RunMekon(folder, tooltest::Quoted(model) + " --steps 2");
        if (c.runs) {
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            continue;
        }
        EXPECT_NE(r.status, 0) << r.out << r.err;
        const std::string said = r.out + r.err;
        EXPECT_NE(said.find("element type '" + std::string(c.word) + "' is not supported"), std::string::npos) << said;
        EXPECT_NE(said.find("bars.txt"), std::string::npos) << said;
        EXPECT_EQ(enginetest::ReadAll(model), BarsModel(c.word)) << "the model file is left as it was";
    }
}

// A Cell whose short edge at the medium merges its nodes holds the node that leaves it in place.
// When a condition of the model holds that node already, the hold adds no second equation in
// the directions that condition holds (the step's system would be singular), and the run goes
// on with the node held where it was let go.
TEST(MekonRunElementTypes, ANodeACellLetsGoKeepsTheConditionThatHeldIt)
{
    const char* const holds[] = {"DX\t0\tDY\t0", "DX\t0\tNY"};
    for (const char* hold : holds) {
        SCOPED_TRACE(hold);
        Folder folder;
        const fs::path model = folder / "pentagon.txt";
        enginetest::WriteAll(model,
                             std::string("BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n"
                                         "1\t0\t0\t0\t0\n2\t2\t0\t2\t0\n3\t2\t0.1\t2\t0.1\n4\t1\t2\t1\t2\n5\t0\t1\t0\t1\n\n"
                                         "BEGIN_ELEMENTS\n1\tCell\tVICell\tCellControl\t(0,0,0)\tNormal\t1\t0\tInitialArea\t0\n"
                                         "\tNodes\t1\t2\t3\t4\t5\n\tNeighbours\t100001\t100001\t100001\t100001\t100001\n\n"
                                         "BEGIN_MATERIALS\nVICell\t1\t0.3\n\n"
                                         "BEGIN_ELEMENT_CONTROLS\nCellControl\tPlaneStress\t0\t0.2\t0.3\nVICell\tMedium\n0\t1\n\t0\n\n"
                                         "BEGIN_BOUNDARY_CONDITIONS\nHold1\tNode\t1\tDX\t0\tDY\t0\nHold3\tNode\t3\t") +
                                 hold + "\n\nBEGIN_CONTROLS\nStepSize\t0.1\nNumberSteps\t3\nOutputEvery\t1\n");
        const tooltest::Result r = tooltest::RunMekon(folder, tooltest::Quoted(model));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(enginetest::ReadAll(folder / "pentagonLog.txt").find("mergeing node 2 and 3"), std::string::npos);
        // Node 3 stays where the merge of the first step left it.
        auto nodeThree = [&](const char* snapshot) {
            const std::string text = enginetest::ReadAll(folder / snapshot);
            const std::size_t at = text.find("\n3\t");
            return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at + 1) - at);
        };
        EXPECT_FALSE(nodeThree("pentagon.000000.1000.txt").empty());
        EXPECT_EQ(nodeThree("pentagon.000000.3000.txt"), nodeThree("pentagon.000000.1000.txt"));
    }
}

// A Cell whose outline has no area has no ellipse, and its matrix is not finite: the step is
// refused, naming the cell, instead of a solve that fails on an entry no one can place.
TEST(MekonRunElementTypes, ACellWithoutAnAreaStopsTheRunNamingTheCell)
{
    Folder folder;
    const fs::path model = folder / "flat.txt";
    enginetest::WriteAll(model,
                         "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n"
                         "1\t0\t0\t0\t0\n2\t1\t0\t1\t0\n3\t2\t0\t2\t0\n4\t3\t0\t3\t0\n\n"
                         "BEGIN_ELEMENTS\n1\tCell\tVICell\tCellControl\t(0,0,0)\tNormal\t1\t0\tInitialArea\t0\n"
                         "\tNodes\t1\t2\t3\t4\n\tNeighbours\t100001\t100001\t100001\t100001\n\n"
                         "BEGIN_MATERIALS\nVICell\t1\t0.3\n\n"
                         "BEGIN_ELEMENT_CONTROLS\nCellControl\tPlaneStress\t0\t0.2\t0.3\nVICell\tMedium\n0\t1\n\t0\n\n"
                         "BEGIN_BOUNDARY_CONDITIONS\nHold1\tNode\t1\tDX\t0\tDY\t0\n\n"
                         "BEGIN_CONTROLS\nStepSize\t0.1\nNumberSteps\t3\n");
    const tooltest::Result r = tooltest::RunMekon(folder, tooltest::Quoted(model));
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_NE(r.out.find("ERROR Cell 1 has invalid stiffness Matrix"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Step 0 is refused: an element matrix holds a value that is not a finite number"),
              std::string::npos)
        << r.err;
}

// Surface cells drift apart under their edge tension, held only by the background drag. The
// square at z = -5 listed clockwise (its normal points straight down) is the square at z = 5
// listed counter-clockwise turned over: it must grow the same way and stay flat in its plane,
// as it does when a node is lowered by 1e-9 so that the normal is no longer exactly (0, 0, -1).
TEST(MekonRunElementTypes, AFlatSurfaceCellFacingStraightDownStaysInItsPlane)
{
    for (const char* lowered : {"-5", "-5.000000001"}) {
        SCOPED_TRACE(lowered);
        Folder folder;
        std::string text = enginetest::ReadAll(enginetest::DataFile("surface/single_cells.txt"));
        auto replace = [&](const std::string& from, const std::string& to) {
            const std::size_t at = text.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, from.size(), to);
        };
        replace("VolumeConstraint\t1", "VolumeConstraint\t1\tBackgroundStiffness\t0.2");
        replace("\n11\t0\t2\t-5\t0\t2\t-5\n",
                std::string("\n11\t0\t2\t") + lowered + "\t0\t2\t" + lowered + "\n");
        replace("StepSize\t0.1", "StepSize\t0.1\nNumberSteps\t3");
        const fs::path model = folder / "cells.txt";
        enginetest::WriteAll(model, text);
        const tooltest::Result r = tooltest::RunMekon(folder, tooltest::Quoted(model));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::string saved = enginetest::ReadAll(folder / "cells.000000.3000.txt");
        auto node = [&](int id) {
            const std::size_t at = saved.find("\n" + std::to_string(id) + "\t", saved.find("BEGIN_NODES"));
            double x = 0, y = 0, z = 0;
            EXPECT_NE(at, std::string::npos) << id;
            if (at != std::string::npos) std::sscanf(saved.c_str() + at + 1, "%*d %lf %lf %lf", &x, &y, &z);
            return Vector3(x, y, z);
        };
        // Nodes 14, 13, 12, 11 of the lower square sit under nodes 1, 2, 3, 4 of the upper one.
        const int pairs[4][2] = {{14, 1}, {13, 2}, {12, 3}, {11, 4}};
        const double moved = (node(3) - Vector3(2, 2, 5)).Length();
        EXPECT_GT(moved, 1e-3);
        for (const auto& p : pairs) {
            const Vector3 lower = node(p[0]), upper = node(p[1]);
            EXPECT_NEAR(lower.x, upper.x, 1e-6 * moved) << p[0];
            EXPECT_NEAR(lower.y, upper.y, 1e-6 * moved) << p[0];
            EXPECT_NEAR(lower.z, upper.z - 10.0, 1e-6 * moved) << p[0];
        }
    }
}

// A truss below its min-length fraction (1.2) shortens to its target (0.8 of its 5 units,
// scaled) over its two shrink steps by a length condition: half the way in the first step, the
// rest in the second, each asked of the length to first order. Viscous only, its far node free
// along x alone, it ends at 0.825292 of its length after the two steps at every size of model and
// on either side of the axis. The condition's coefficients are the derivative of the length: a
// difference over a whole unit step pointed the wrong way on a truss shorter than about one unit
// (from 0.05 towards 0.04 it grew to 0.064) and gave 0.835 at size 1.
TEST(MekonRunElementTypes, AShrinkingTrussShortensAlikeAtEverySizeOfModel)
{
    for (double scale : {0.01, 1.0, 100.0})
        for (double side : {1.0, -1.0}) {
            const double x = 3 * scale * side, y = 4 * scale;
            SCOPED_TRACE(::testing::Message() << "far node at (" << x << ", " << y << ")");
            Folder folder;
            const fs::path model = folder / "short.txt";
            char nodes[160];
            std::snprintf(nodes, sizeof nodes, "1\t0\t0\t0\t0\n2\t%.17g\t%.17g\t%.17g\t%.17g\n", x, y, x, y);
            enginetest::WriteAll(
                model, std::string("BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n") + nodes +
                           "\nBEGIN_ELEMENTS\n1\tTruss\tTRShort\t1\t2\t0.5\t0\tColor (0,0,0)\tAge 0\n\n"
                           "BEGIN_MATERIALS\nTRShort\t0\t0\t0\t1\t0\t0\t0.3\t0\t0\t0\t0\t0\t0\tMinLengthShrink\t1.2\t0.8\t2\n\n"
                           "BEGIN_BOUNDARY_CONDITIONS\nHold\tNode\t1\tDX\t0\tDY\t0\nSlide\tNode\t2\tNX\tDY\t0\n\n"
                           "BEGIN_CONTROLS\nStepSize\t1\nNumberSteps\t2\nOutputEvery\t1\n");
            const tooltest::Result r = tooltest::RunMekon(folder, tooltest::Quoted(model));
            ASSERT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_NE(r.out.find("Truss  1 below min length Making Short"), std::string::npos) << r.out;
            CMekonData last((folder / "short.000002.0000.txt").string());
            ASSERT_EQ(last.LoadModel(false), 3) << last.LastError();
            const Node* far = last.FindNode(2);
            ASSERT_NE(far, nullptr);
            EXPECT_NEAR(std::hypot(far->m_Current[0], far->m_Current[1]) / (5 * scale), 0.825292419793633, 1e-9);
        }
}

// A patch triangle holds a count of cells, whichever way round its nodes are listed: listed
// clockwise it counts as many cells, and moves its nodes the same way, as listed
// counter-clockwise; a count an earlier run stored with the sign of the area reads as a count.
TEST(MekonRunElementTypes, APatchTriangleListedClockwiseCountsTheSameCells)
{
    struct Case {
        const char* name;
        const char* nodes;
        const char* record;
        int group;   // cases of one group move the nodes alike
    };
    const Case cases[] = {
        {"counter-clockwise", "1\t2\t3", "", 0},
        {"clockwise", "1\t3\t2", "", 0},
        {"clockwise stored", "1\t3\t2", "\n\tKappa 1.5\tAlpha -30\tnumCells 17.9", 1},
        {"clockwise stored negative", "1\t3\t2", "\n\tKappa 1.5\tAlpha -30\tnumCells -17.9", 1},
    };
    std::vector<double> reference[2];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        const std::string text =
            "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n"
            "1\t0.1\t0.2\t0.1\t0.2\n2\t2.3\t0.4\t2.3\t0.4\n3\t0.9\t1.9\t0.9\t1.9\n\nBEGIN_ELEMENTS\n"
            "1\tTri\tCPa\tECTri1\t(0,255,0)\t" + std::string(c.nodes) + "\t1\t0" + c.record + "\n"
            "2\tTri\tEL1\tECTri1\t(0,255,0)\t1\t2\t3\t1\t0\n\n"
            "BEGIN_MATERIALS\nEL1\t100\t0.3\nCPa\t1\t1.5\t20\t1\n\tSelfRoundInc\t1\t0\t1\n"
            "\tSelfRoundDec\t1\t0\t1.25\n\tMitosis\t1\t0\t0\t10\n\tLamellipodia\t0\t50\t(1,0)\n"
            "\tAreaDependent\t0\n\nBEGIN_ELEMENT_CONTROLS\nECTri1\tPlaneStress\t0\n\n"
            "BEGIN_BOUNDARY_CONDITIONS\nF1\tNode\t1\tDX\t0\tDY\t0\nF2\tNode\t2\tDY\t0\n\n"
            "BEGIN_CONTROLS\nStepSize\t0.1\nNumberSteps\t2\n";
        const fs::path model = folder / "patch.txt";
        enginetest::WriteAll(model, text);
        const tooltest::Result r = tooltest::RunMekon(folder, tooltest::Quoted(model));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::string saved = enginetest::ReadAll(folder / "patch.000000.2000.txt");
        // The area is 1.79 at 10 cells per unit area.
        const std::size_t at = saved.find("numCells ");
        ASSERT_NE(at, std::string::npos) << saved;
        EXPECT_NEAR(std::stod(saved.substr(at + 9)), 17.9, 1e-9);
        // The node records' numbers, alike to rounding: the snapshot keeps every digit, and
        // the orders differ in the last one.
        const std::size_t from = saved.find("BEGIN_NODES");
        std::istringstream block(saved.substr(from + 11, saved.find("BEGIN_ALLEDGES") - from - 11));
        std::vector<double> nodes;
        for (std::string word; block >> word;)
            if (word != "Edge") nodes.push_back(std::stod(word));
        std::vector<double>& same = reference[c.group];
        if (same.empty()) same = nodes;
        ASSERT_EQ(nodes.size(), same.size());
        for (std::size_t k = 0; k < nodes.size(); ++k) EXPECT_NEAR(nodes[k], same[k], 1e-12) << k;
    }
    double apart = 0.0;
    for (std::size_t k = 0; k < reference[0].size() && k < reference[1].size(); ++k)
        apart = std::max(apart, std::fabs(reference[0][k] - reference[1][k]));
    EXPECT_GT(apart, 1e-6);
}

// A patch triangle with only its Lamellipodia stress (tonus 0) over an elastic triangle on the
// same three nodes: the stress pulls the pair together along the lamellipodium's direction, so
// the strain of the step is most compressive along that direction, whichever way the patch
// triangle lists its nodes (first side along x or tilted, clockwise or not) and whatever the
// direction's sign. A direction of 30 degrees put its stress at 60, and -30 at 120.
TEST(MekonRunElementTypes, ALamellipodiumPullsAlongItsOwnAngle)
{
    const char* listings[] = {"1\t2\t3", "1\t3\t2", "2\t3\t1", "3\t2\t1"};
    for (const double degrees : {30.0, -30.0, 75.0, 120.0, 0.0}) {
        for (const char* nodes : listings) {
            SCOPED_TRACE(std::to_string(degrees) + " degrees, patch nodes " + nodes);
            const double r = degrees * 3.14159265358979 / 180.0;
            Folder folder;
            std::ostringstream text;
            text.precision(17);
            text << "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n"
                 << "1\t0\t0\t0\t0\n2\t2\t0\t2\t0\n3\t0.5\t1.8\t0.5\t1.8\n\nBEGIN_ELEMENTS\n"
                 << "1\tTri\tCPa\tECTri1\t(0,255,0)\t" << nodes << "\t1\t0\n"
                 << "2\tTri\tEL1\tECTri1\t(0,255,0)\t1\t2\t3\t1\t0\n\n"
                 << "BEGIN_MATERIALS\nEL1\t100\t0.3\nCPa\t0\t1\t0\t0\n\tSelfRoundInc\t1\t0\t1\n"
                 << "\tSelfRoundDec\t1\t0\t1.25\n\tMitosis\t1\t0\t0\t10\n\tLamellipodia\t1\t1\t("
                 << std::cos(r) << "," << std::sin(r) << ")\n\tAreaDependent\t0\n\n"
                 << "BEGIN_ELEMENT_CONTROLS\nECTri1\tPlaneStress\t0\n\n"
                 << "BEGIN_BOUNDARY_CONDITIONS\nF1\tNode\t1\tDX\t0\tDY\t0\nF2\tNode\t2\tDY\t0\n\n"
                 << "BEGIN_CONTROLS\nStepSize\t0.1\nNumberSteps\t1\n";
            const fs::path model = folder / "lamellipodium.txt";
            enginetest::WriteAll(model, text.str());
            const tooltest::Result run = tooltest::RunMekon(folder, tooltest::Quoted(model));
            ASSERT_EQ(run.status, 0) << run.out << run.err;
            const std::string saved = enginetest::ReadAll(folder / "lamellipodium.000000.1000.txt");
            const std::size_t from = saved.find("BEGIN_NODES");
            ASSERT_NE(from, std::string::npos) << saved;
            std::istringstream block(saved.substr(from + 11, saved.find("BEGIN_ALLEDGES") - from - 11));
            double x[3][2] = {}, X[3][2] = {};   // now and at the start
            for (std::string line; std::getline(block, line);) {
                std::istringstream fields(line);
                int id = 0;
                if (!(fields >> id) || id < 1 || id > 3) continue;
                fields >> x[id - 1][0] >> x[id - 1][1] >> X[id - 1][0] >> X[id - 1][1];
            }
            // The most compressive direction, against the lamellipodium's, both taken modulo 180
            // (within a few tenths of a degree: the step's strain is not quite linear).
            double squeezed = 0.0;
            ASSERT_TRUE(SqueezedDegrees(x, X, squeezed));
            const double apart = std::remainder(squeezed - degrees, 180.0);
            EXPECT_NEAR(apart, 0.0, 0.5) << "squeezed along " << squeezed;
        }
    }
}

// On a sheet in space (Dimension XYZ) a patch triangle's Lamellipodia direction is the normal
// of a plane: the stress lies along the line where that plane meets the sheet, across the
// direction within the sheet's plane. The pair of triangles of the plane test lies flat in the
// x-y plane or stands in the x-z plane, held out of it; whichever way the patch triangle lists
// its nodes, the step squeezes the pair most across the direction (at 90 degrees to it in the
// sheet). The unsigned angle put the stress at the line's mirror image about the triangle's
// first side: 120 degrees squeezed along 150 (not 30), 0 along 169.7 for the listing 2 3 1.
TEST(MekonRunElementTypes, ALamellipodiumOnASheetInSpacePullsAcrossItsDirection)
{
    struct Sheet {
        const char* name;
        int u, v, off;   // the axes of the sheet's plane and the axis held
    };
    const Sheet sheets[] = {{"x-y", 0, 1, 2}, {"x-z", 0, 2, 1}};
    const char* axes[] = {"X", "Y", "Z"};
    const char* listings[] = {"1\t2\t3", "1\t3\t2", "2\t3\t1", "3\t2\t1"};
    const double corners[3][2] = {{0, 0}, {2, 0}, {0.5, 1.8}};
    for (const Sheet& sheet : sheets) {
        for (const double degrees : {30.0, -30.0, 75.0, 120.0, 0.0}) {
            for (const char* nodes : listings) {
                SCOPED_TRACE(std::string(sheet.name) + " sheet, " + std::to_string(degrees) + " degrees, patch nodes " + nodes);
                const double r = degrees * 3.14159265358979 / 180.0;
                double direction[3] = {0, 0, 0};
                direction[sheet.u] = std::cos(r);
                direction[sheet.v] = std::sin(r);
                Folder folder;
                std::ostringstream text;
                text.precision(17);
                text << "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXYZ\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n";
                for (int k = 0; k < 3; ++k) {
                    double p[3] = {0, 0, 0};
                    p[sheet.u] = corners[k][0];
                    p[sheet.v] = corners[k][1];
                    text << k + 1 << "\t" << p[0] << "\t" << p[1] << "\t" << p[2] << "\t" << p[0] << "\t" << p[1]
                         << "\t" << p[2] << "\n";
                }
                const std::string U = std::string("D") + axes[sheet.u], V = std::string("D") + axes[sheet.v],
                                  W = std::string("D") + axes[sheet.off];
                text << "\nBEGIN_ELEMENTS\n"
                     << "1\tTri\tCPa\tECTri1\t(0,255,0)\t" << nodes << "\t1\t0\n"
                     << "2\tTri\tEL1\tECTri1\t(0,255,0)\t1\t2\t3\t1\t0\n\n"
                     << "BEGIN_MATERIALS\nEL1\t100\t0.3\nCPa\t0\t1\t0\t0\n\tSelfRoundInc\t1\t0\t1\n"
                     << "\tSelfRoundDec\t1\t0\t1.25\n\tMitosis\t1\t0\t0\t10\n\tLamellipodia\t1\t1\t(" << direction[0]
                     << "," << direction[1] << "," << direction[2] << ")\n\tAreaDependent\t0\n\n"
                     << "BEGIN_ELEMENT_CONTROLS\nECTri1\tPlaneStress\t0\n\n"
                     << "BEGIN_BOUNDARY_CONDITIONS\nF1\tNode\t1\t" << U << "\t0\t" << V << "\t0\t" << W << "\t0\n"
                     << "F2\tNode\t2\t" << V << "\t0\t" << W << "\t0\nF3\tNode\t3\t" << W << "\t0\n\n"
                     << "BEGIN_CONTROLS\nStepSize\t0.1\nNumberSteps\t1\n";
                const fs::path model = folder / "lamellipodium.txt";
                enginetest::WriteAll(model, text.str());
                const tooltest::Result run = tooltest::RunMekon(folder, tooltest::Quoted(model));
                ASSERT_EQ(run.status, 0) << run.out << run.err;
                CMekonData after((folder / "lamellipodium.000000.1000.txt").string());
                after.m_HistoryRow = false;
                ASSERT_EQ(after.LoadModel(false), 3) << after.LastError();
                double x[3][2] = {}, X[3][2] = {};   // now and at the start, in the sheet's axes
                for (int k = 0; k < 3; ++k) {
                    const Node* node = after.FindNode(k + 1);
                    ASSERT_NE(node, nullptr);
                    EXPECT_NEAR(node->m_Current[sheet.off], 0.0, 1e-12) << "node " << k + 1 << " stays in the sheet";
                    x[k][0] = node->m_Current[sheet.u];
                    x[k][1] = node->m_Current[sheet.v];
                    X[k][0] = corners[k][0];
                    X[k][1] = corners[k][1];
                }
                double squeezed = 0.0;
                ASSERT_TRUE(SqueezedDegrees(x, X, squeezed));
                const double apart = std::remainder(squeezed - (degrees + 90.0), 180.0);
                EXPECT_NEAR(apart, 0.0, 0.5) << "squeezed along " << squeezed;
            }
        }
    }
}

// A SuperCell over one flat hexagon stretched 2:1 along x: its written shape is Kappa 2 and the
// angle of the x axis in the outline's frame, 0 for the cell listed counter-clockwise and 90
// (either sign) for the cell listed clockwise, whose outline faces straight down and whose frame
// is turned over. The outline's normal is not tilted for it (that gave 2.0000000167 at -89.995).
TEST(MekonRunElementTypes, AFlatSuperCellFacingStraightDownKeepsItsShape)
{
    for (const bool clockwise : {false, true}) {
        SCOPED_TRACE(clockwise ? "clockwise" : "counter-clockwise");
        std::string text = "one cell\nBEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n";
        for (int k = 0; k < 6; ++k) {
            const double a = k * 3.14159265358979323846 / 3.0;
            char xy[80];
            std::snprintf(xy, sizeof xy, "%.17g\t%.17g", 20.0 * std::cos(a), 10.0 * std::sin(a));
            text += std::to_string(k + 1) + "\t" + xy + "\t" + xy + "\n";
        }
        text += "BEGIN_ALLEDGES\n";
        for (int k = 0; k < 6; ++k)
            text += std::to_string(k + 1) + "\tEdge2D\t" + std::to_string(k + 1) + "\t" + std::to_string((k + 1) % 6 + 1) +
                    "\t1\t10000001\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID " + std::to_string(k + 1) + "\n";
        text += "BEGIN_ELEMENTS\n1\tCell2D\tVICell\tCellControl\t(120,200,120)\tNormal\t1\t0\tInitialArea\t0\tAge\t0\n";
        text += clockwise ? "\tEdges\t6\t5\t4\t3\t2\t1\n" : "\tEdges\t1\t2\t3\t4\t5\t6\n";
        text += "40\tSuperCell\tSubCells\t1\n"
                "BEGIN_MATERIALS\nVICell\t1\t0.3\n\nBEGIN_ELEMENT_CONTROLS\nCellControl\tPlaneStress\t0\t0\t0\t"
                "VolumeConstraint\t1\nNormal\tMedium\tBorder2\tBorder\n1\t1\t0\t0\n\t0\t0\t0\n\t\t0\t0\n\t\t\t0\n\n"
                "BEGIN_BOUNDARY_CONDITIONS\nFix1\tNode\t1\tDX\t0\tDY\t0\nFix4\tNode\t4\tNX\tDY\t0\n\n"
                "BEGIN_CONTROLS\nStepSize\t1\nNumberSteps\t1\nOutputEvery\t1\n";
        Folder folder;
        const fs::path model = folder / "super.txt";
        enginetest::WriteAll(model, text);
        const tooltest::Result r = tooltest::RunMekon(folder, tooltest::Quoted(model));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::string saved = enginetest::ReadAll(folder / "super.000000.0000.txt");
        const std::size_t at = saved.find("\n40\tSuperCell Kappa ");
        ASSERT_NE(at, std::string::npos) << saved;
        double kappa = 0.0, alpha = 0.0;
        ASSERT_EQ(std::sscanf(saved.c_str() + at, "\n40\tSuperCell Kappa %lf Alpha %lf", &kappa, &alpha), 2);
        EXPECT_NEAR(kappa, 2.0, 1e-12);
        EXPECT_NEAR(std::fabs(alpha), clockwise ? 90.0 : 0.0, 1e-9);
    }
}

// Two trusses written 10.5 long over an initial length of 10 (modulus 100, section 1: a pull of
// 5 each, by hand). The first, held at node 1 and free in x at node 2, springs back to its length
// in the first step (the step's stiffness 100 / 10 takes the 5 back by 0.5); the second, held at
// both ends, pulls on them with 5 from the first step. The elastic forces of a strained start
// entered only the second step's balance, one step late.
TEST(MekonRunElementTypes, APreStrainedTrussPullsFromTheFirstStep)
{
    const Folder folder;
    enginetest::WriteAll(folder / "m.txt", R"(Pre-strained trusses.
BEGIN_FILE
	Version	2
	Dimension	XY

BEGIN_BLOCK

BEGIN_NODES
1	0	0	0	0
2	10.5	0	10	0
3	0	10	0	10
4	10.5	10	10	10

BEGIN_ELEMENTS
1	Truss	ELA	1	2	1	0
2	Truss	ELA	3	4	1	0

BEGIN_MATERIALS
ELA	100	0.3

BEGIN_BOUNDARY_CONDITIONS
Pin1	Node	1	DX	0	DY	0
Free2	Node	2	NX	DY	0
Pin3	Node	3	DX	0	DY	0
Hold4	Node	4	DX	0	DY	0

BEGIN_CONTROLS
StepSize	0.1
NumberSteps	2
OutputEvery	1
OutputVariables ForceX Pin3 ForceX Hold4 NodePos 2
)");
    const tooltest::Result r = tooltest::RunMekon(folder, tooltest::Quoted(folder / "m.txt"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::istringstream table(enginetest::ReadAll(folder / "m.xls"));
    std::string line;
    std::vector<std::vector<double>> rows;   // time, processor time, Pin3, Hold4, x and y of node 2
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::vector<double> row;
        for (std::string field; std::getline(fields, field, '\t');)
            if (!field.empty()) row.push_back(field == "undefined" ? NAN : std::atof(field.c_str()));
        rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 3u) << enginetest::ReadAll(folder / "m.xls");
    for (std::size_t step : {1u, 2u}) {
        SCOPED_TRACE(step);
        ASSERT_EQ(rows[step].size(), 6u);
        EXPECT_NEAR(rows[step][2], -5.0, 1e-9);
        EXPECT_NEAR(rows[step][3], 5.0, 1e-9);
        EXPECT_NEAR(rows[step][4], 10.0, 1e-9);
    }
}
