#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/elements/ECCell.h"
#include "engine/elements/Element.h"
#include "engine/elements/Viscous.h"
#include "engine/io/OutputTimeLabels.h"
#include "engine/io/OutputVariables.h"
#include "engine/io/StepOutputFiles.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"

using namespace enginetest;

TEST(StepOutputFiles, NamesCutTheFileNameAtItsFirstDot)
{
    struct Case { const char* model; double time; const char* suffix; const char* name; };
    const Case cases[] = {
        {"d.v1/cells.old.dat", 12.25, ".off", "d.v1/cells.012.250000.off"},
        {"d.v1/cells.old.dat", 0.0, "EdgeTonus.log", "d.v1/cells.000.000000EdgeTonus.log"},
        {"plain", 2.5, "XY.log", "plain.002.500000XY.log"},
        {"/a.b/c/run", 1234.5, "BetaTheta.csv", "/a.b/c/run.1234.500000BetaTheta.csv"},
    };
    for (const Case& c : cases) EXPECT_EQ(StepOutputFileName(c.model, c.time, c.suffix), c.name) << c.model;
}

// While a run goes on its outputs are named with the run's decimals, and a time whose name
// another output of the run holds for another time (a contact violation's output a hundred-
// thousandth of a step after the last one) takes further decimals; the same time gives the same
// name again. Outside a run nothing is kept.
TEST(StepOutputFiles, AnOutputOfARunNeverTakesTheNameOfAnotherTime)
{
    CMekonData m("runs/m.txt");
    m.m_OutputTimeDecimals = 4;
    const struct {
        double time;
        const char* snapshot;
        const char* table;
    } steps[] = {
        {1.0, "runs/m.000001.0000.txt", "runs/m.001.000000XY.log"},
        {1.00001, "runs/m.000001.00001.txt", "runs/m.001.000010XY.log"},
        {1.0, "runs/m.000001.0000.txt", "runs/m.001.000000XY.log"},
        {1.000001, "runs/m.000001.00000.txt", "runs/m.001.000001XY.log"},
        {1.0000001, "runs/m.000001.000000.txt", "runs/m.001.0000001XY.log"},
        {1.00001, "runs/m.000001.00001.txt", "runs/m.001.000010XY.log"},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(RunOutputName(m, s.time, SnapshotNameDecimals(m), 6, "runs/m.", ".txt"), s.snapshot) << s.time;
        EXPECT_EQ(TakeStepTableName(m, s.time, "XY.log"), s.table) << s.time;
    }
    CMekonData idle("runs/m.txt");
    idle.m_Controls.m_StepSize = 1.0;
    EXPECT_EQ(RunOutputName(idle, 1.00001, SnapshotNameDecimals(idle), 6, "runs/m.", ".txt"), "runs/m.000001.0000.txt");
    EXPECT_TRUE(idle.m_RunOutputTimes.empty());
}

//  4 ---- 3 ---- 6
//  |  c1  |  c2  |      two unit squares at time 2.5; cell 1's area constraint has the
//  1 ---- 2 ---- 5      multiplier -2.5, so its pressure is 2.5 (cell 2 has none: 0)
TEST(StepOutputFiles, OutputStepWritesTheSwitchedOnTables)
{
    TempDir dir;
    CMekonData m((dir / "sq.old.txt").string());
    cell2dtest::BuildTwoSquares(m);
    int index = 0;
    for (auto& [id, node] : m.m_Nodes) node->SetNodeIndex(index++);
    m.m_pOutputVariables->m_RegisterNames = {"Volume1"};
    m.m_pOutputVariables->m_RegisterIDs = {1};
    m.m_pOutputVariables->m_RegisterKinds = {7};
    m.m_Multipliers = {-2.5};
    m.m_MitosisHistogram = {{1, 2}, {3, 4}};
    m.m_Controls.m_ActiveTime = 2.5;
    m.m_Controls.m_OutputOFF = true;
    m.m_Controls.m_OutputMitosisFiles = true;
    m.m_Controls.m_OutputBetaThetaFiles = true;
    LogCapture log;
    ASSERT_EQ(m.OutputTimeStep(), 3);

    const std::map<std::string, std::string> expected = {
        {"sq.002.500000.off", "OFF\n6\t0\t1\n0\t0\n1\t0\n1\t1\n0\t1\n2\t0\n2\t1\n"},
        {"sq.002.500000DivisionKernel.log", " 1 2\n 3 4\n\n"},
        {"sq.002.500000XY.log", "0 0\n1 0\n1 1\n0 1\n2 0\n2 1\n"},
        {"sq.002.500000Connectivity.log", "0 1\n1 2\n2 3\n3 0\n1 4\n4 5\n5 2\n"},
        // No node of the two squares is an interior triple junction.
        {"sq.002.500000BetaTheta.csv", "Beta,Theta\n"},
    };
    for (const auto& [name, text] : expected) {
        EXPECT_EQ(ReadAll(dir / name), text) << name;
        EXPECT_NE(log.Captured().find("outputting " + (dir / name).string() + "\n"), std::string::npos) << name;
    }
    EXPECT_TRUE(fs::exists(dir / "sq.000002.5000.txt"));

    ASSERT_EQ(WriteCellPressureLog(m, 2.5), 1);
    EXPECT_EQ(ReadAll(dir / "sq.002.500000CellPressure.log"), "CellID\tPressure\n1\t2.5\n2\t0\n");
    // Only edge 2 lies between two cells: the Normal-Normal tonus 3 times its factor 2.
    auto& control = static_cast<ECCell&>(*m.m_ElementControls.at("CellControl"));
    control.m_CellTypeNames = {"Normal", "Medium"};
    control.m_EdgeProperties = {3.0, 5.0, 0.0};
    cell2dtest::EdgeOf(m, 2).m_TonusAdjustFactor = 2.0;
    ASSERT_EQ(WriteEdgeTonusLog(m, 0.0), 1);
    EXPECT_EQ(ReadAll(dir / "sq.000.000000EdgeTonus.log"), "EdgeID\tTonus\n2\t6\n");
}

TEST(StepOutputFiles, OffFileFacesOfTrianglesAndFaceCycles)
{
    //  a Tri on nodes 1, 2, 3 and a face whose five edges run round nodes 1..5 with centre 6
    TempDir dir;
    CMekonData m((dir / "mesh.txt").string());
    m.m_Dimension = 5;
    for (int id = 1; id <= 6; ++id) m.AddNodeXYZ(id, id, 2.0 * id, 0.5);
    ASSERT_EQ(m.AddElement(1, 7), 1);
    m.m_Elements.at(7)->m_NodeIDs = {1, 2, 3};
    for (int e = 1; e <= 5; ++e) m.AddEdge(2, e, e, e % 5 + 1);
    ASSERT_EQ(m.AddFace(0, 9), 1);
    auto& face = static_cast<CSFace3DA&>(*m.m_Faces.at(9));
    face.m_Edges = {1, 2, 3, 4, 5};
    face.m_CentrenodeID = 6;
    EXPECT_EQ(CountSurfaceFaces(m), 6);
    ASSERT_EQ(WriteOffFile(m, 1.0), 1);
    EXPECT_EQ(ReadAll(dir / "mesh.001.000000.off"),
              "OFF\n6\t6\t1\n1\t2\t0.5\n2\t4\t0.5\n3\t6\t0.5\n4\t8\t0.5\n5\t10\t0.5\n6\t12\t0.5\n"
              "3\t0\t2\t1\n3\t0\t1\t5\n3\t1\t2\t5\n3\t2\t3\t5\n3\t3\t4\t5\n3\t4\t0\t5\n");
}

TEST(StepOutputFiles, EmptyDivisionKernelGivesOneEmptyLine)
{
    TempDir dir;
    CMekonData m((dir / "k.txt").string());
    m.m_MitosisHistogram.clear();
    ASSERT_EQ(WriteDivisionKernelLog(m, 0.0), 1);
    EXPECT_EQ(ReadAll(dir / "k.000.000000DivisionKernel.log"), "\n");
}

TEST(StepOutputFiles, FailedWriteKeepsTheEarlierFileAndIsReported)
{
    TempDir dir;
    CMekonData m((dir / "keep.txt").string());
    cell2dtest::BuildTwoSquares(m);
    // The earlier output cannot be replaced (a folder of that name holds a file): the writer
    // reports it, leaves the earlier content and no temporary file behind.
    const fs::path earlier = dir / "keep.000.000000XY.log";
    fs::create_directories(earlier);
    WriteAll(earlier / "inside", "earlier");
    LogCapture log;
    EXPECT_EQ(WriteXYLog(m, 0.0), 0);
    EXPECT_EQ(ReadAll(earlier / "inside"), "earlier");
    EXPECT_NE(log.Captured().find("ERROR " + earlier.string() + ": "), std::string::npos) << log.Captured();
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.Path())) ++entries;
    EXPECT_EQ(entries, 1);

    // A folder that does not exist: reported, nothing written.
    CMekonData lost((dir / "missing" / "m.txt").string());
    EXPECT_EQ(WriteXYLog(lost, 0.0), 0);
    EXPECT_NE(log.Captured().find("the file cannot be created"), std::string::npos);
}

TEST(StepOutputFiles, AppendedLinesAndVariablesFiles)
{
    TempDir dir;
    const std::string table = (dir / "run_du.csv").string();
    EXPECT_EQ(AppendLineToFile(table, "1,0.5,0.25", true), 1);
    EXPECT_EQ(AppendLineToFile(table, "2,", false), 1);
    EXPECT_EQ(AppendLineToFile(table, "x", true), 1);
    EXPECT_EQ(ReadAll(table), "1,0.5,0.25\n2,x\n");
    EXPECT_EQ(AppendLineToFile((dir / "missing" / "t.csv").string(), "1", true), 0);

    LogCapture log;
    std::ofstream stream;
    ASSERT_EQ(OpenVariablesFile(stream, table, true), 1);
    stream << "more\n";
    stream.close();
    EXPECT_EQ(ReadAll(table), "1,0.5,0.25\n2,x\nmore\n");
    ASSERT_EQ(OpenVariablesFile(stream, table, false), 1);
    stream.close();
    EXPECT_EQ(ReadAll(table), "");
    EXPECT_EQ(log.Count("New Excel Variables File \n"), 2);
    EXPECT_EQ(OpenVariablesFile(stream, (dir / "missing" / "v.xls").string(), false), 0);
    EXPECT_NE(log.Captured().find("Cannot Create or Open file " + (dir / "missing" / "v.xls").string() + "\n"),
              std::string::npos);
}

TEST(StepOutputFiles, ForceIncrementTableCutsTheLastDot)
{
    TempDir dir;
    WriteAll(dir / "run.old_dF.csv", "3,0.125000000,-1.500000000\n7,2,4\n3,9,9\nbad line\n");
    std::map<int, Vector2> forces;
    ASSERT_EQ(ReadForceIncrementFile((dir / "run.old.txt").string(), forces), 1);
    ASSERT_EQ(forces.size(), 2u);
    EXPECT_EQ(forces.at(3).x, 0.125);   // the first entry of id 3 stays
    EXPECT_EQ(forces.at(3).y, -1.5);
    EXPECT_EQ(forces.at(7).y, 4.0);
    EXPECT_EQ(ReadForceIncrementFile((dir / "run.txt").string(), forces), -1);
    // What was passed over is named: the repeated node and the damaged line.
    ForceTableReading reading;
    forces.clear();
    ASSERT_EQ(ReadForceIncrementFile((dir / "run.old.txt").string(), forces, &reading), 1);
    EXPECT_EQ(reading.rows, 2u);
    EXPECT_EQ(reading.repeated,
              std::vector<std::string>{(dir / "run.old_dF.csv").string() + ": line 3 (node 3, first on line 1)"});
    EXPECT_EQ(reading.unread, std::vector<std::string>{(dir / "run.old_dF.csv").string() + ": line 4"});
}

// The property tables of an output step: the cell viscosity table (one file, time 0) gives
// each Cell2D's effective viscosity, its material's times its adjust factor, raised with age
// by its control's ramp and held at the ramp's limit.
TEST(StepOutputFiles, PropertyTablesGiveTheCellsEffectiveViscosity)
{
    TempDir dir;
    CMekonData m((dir / "sq.old.txt").string());
    cell2dtest::BuildTwoSquares(m);
    static_cast<Viscous&>(*m.m_Materials.at("VICell")).m_Viscosity = 10.0;
    m.m_Controls.m_ActiveTime = 2.5;
    m.m_Controls.m_OutputPropertyFiles = true;
    LogCapture log;
    ASSERT_EQ(m.OutputTimeStep(), 3);
    EXPECT_EQ(ReadAll(dir / "sq.000.000000CellViscosity.log"), "CellID\tViscosity\n1\t10\n2\t10\n");
    EXPECT_TRUE(fs::exists(dir / "sq.000.000000EdgeTonus.log"));
    EXPECT_TRUE(fs::exists(dir / "sq.002.500000CellPressure.log"));
    EXPECT_EQ(log.Captured().find("ERROR"), std::string::npos) << log.Captured();

    auto& control = static_cast<ECCell&>(*m.m_ElementControls.at("CellControl"));
    control.m_StiffnessAgeFactor = true;
    const double ramp[3] = {0.0, 10.0, 3.0};   // from 1 at age 0 to 3 at age 10
    std::copy(ramp, ramp + 3, control.m_StiffnessAgeFactorValues);
    cell2dtest::CellOf(m, 1).m_Age = 5.0;       // x 2
    cell2dtest::CellOf(m, 2).m_Age = 20.0;      // x 3, the limit
    cell2dtest::CellOf(m, 2).m_ViscosityAdjustFactor = 0.5;
    EXPECT_EQ(cell2dtest::CellOf(m, 1).GetEffectiveViscosity(), 20.0);
    ASSERT_EQ(WriteCellViscosityLog(m, 0.0), 1);
    EXPECT_EQ(ReadAll(dir / "sq.000.000000CellViscosity.log"), "CellID\tViscosity\n1\t20\n2\t15\n");
}
