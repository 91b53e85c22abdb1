#include <gtest/gtest.h>

#include <string>

#include "engine/elements/ECCell.h"
#include "engine/elements/ECInterface.h"
#include "engine/elements/InterfaceTruss.h"
#include "engine/elements/Truss.h"
#include "engine/io/ModelFileReader.h"
#include "engine/model/CMekonData.h"
#include "tests/engine/ModelTestSupport.h"

using namespace enginetest;

// A model of trusses and interface trusses with their materials, controls and conditions
// loads, saves, loads and saves to the same bytes.
TEST(TrussModel, LoadSaveLoadSaveIsByteIdentical)
{
    TempDir dir;
    const std::string a = LoadAndSave(DataFile("truss_model.txt"), dir / "a.txt");
    const std::string b = LoadAndSave((dir / "a.txt").string(), dir / "b.txt");
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    // Saved forms of the records whose fields are easiest to lose.
    const char* lines[] = {
        "1\tTruss\tTRWall\t1\t2\t0.5\t0\tColor (10,20,30)\tDescription bottom wall, left part\tAge 1.5\n",
        "2\tTruss\tTRWall\t2\t3\t0.5\t0\tColor (0,0,0)\tShrinkStep 2\tIsRod\tInternalForce 0.25 PropOnNC\tAge 0\n",
        "5\tInterfaceTruss\tTRBond\tBonds\t3\t5\t0.2\t0\tTetherInterface\tBirth\t-1\tShrinkStep 1\n",
        "Bonds\t0.1\t1\t0\t0.2\t2\t0\t0.3\t3\t1\n",
        "CellRules\tPlaneStress\t0\t5\t7\tRandom\t5\t10\t0.1\n\tA\tB\n\t1\t2P0.5\t\n\t\t3\t\n",
        "EmptyCell\tPlaneStrain\t0\t1\t2\n\n",
    };
    for (const char* line : lines) EXPECT_NE(a.find(line), std::string::npos) << line << "\nin\n" << a;
}

TEST(TrussModel, ReadsEveryRecord)
{
    CMekonData m(DataFile("truss_model.txt"));
    LogCapture log;
    ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
    ASSERT_EQ(m.m_Elements.size(), 5u);
    const auto& wall = dynamic_cast<const Truss&>(*m.m_Elements.at(1));
    EXPECT_EQ(wall.m_Description, "bottom wall, left part");
    EXPECT_EQ(wall.m_Age, 1.5);
    const auto& rod = dynamic_cast<const Truss&>(*m.m_Elements.at(2));
    EXPECT_TRUE(rod.m_IsRod && rod.m_PropOnNC);
    EXPECT_EQ(rod.m_InternalForce, 0.25);
    const auto& tether = dynamic_cast<const InterfaceTruss&>(*m.m_Elements.at(5));
    EXPECT_EQ(tether.m_State, InterfaceTruss::kTether);
    EXPECT_EQ(tether.m_Birth, -1);
    EXPECT_EQ(tether.m_ShrinkStep, 1);
    EXPECT_NE(dynamic_cast<const ECInterface*>(m.m_ElementControls.at("Bonds").get()), nullptr)
        << "the interface trusses announce the control's type";
    const auto& empty = dynamic_cast<const ECCell&>(*m.m_ElementControls.at("EmptyCell"));
    EXPECT_TRUE(empty.m_CellTypeNames.empty());
    EXPECT_EQ(m.m_Materials.size(), 5u);
    EXPECT_EQ(m.m_BoundaryConditions.size(), 4u);
    EXPECT_EQ(log.Count("Material Name in Data File has not been Referenced by an Element\n"), 2) << "TRTether, TRFree";
}

// A material whose name gives no type refuses the load with the file, the line and the name;
// the process goes on and the file stays as it was.
TEST(TrussModel, UnknownMaterialPrefixFailsTheLoad)
{
    TempDir dir;
    const std::string text =
        "BEGIN_FILE\n\tDimension\tXY\nBEGIN_BLOCK\nBEGIN_NODES\n1 0 0 0 0\n2 1 0 1 0\nBEGIN_ELEMENTS\n"
        "1\tTruss\tXXWall\t1\t2\t1\t0\tAge 0\n";
    WriteAll(dir / "bad.txt", text);
    CMekonData m((dir / "bad.txt").string());
    LogCapture log;
    EXPECT_EQ(m.LoadModel(false), 0);
    EXPECT_NE(m.LastError().find("bad.txt: line 8: "), std::string::npos) << m.LastError();
    EXPECT_NE(m.LastError().find("XXWall"), std::string::npos) << m.LastError();
    EXPECT_EQ(ReadAll(dir / "bad.txt"), text);
}

// Every truncation of the model ends the reading with a result (and a message when it fails):
// the truss and control readers never run past a cut record.
TEST(TrussModel, TruncatedFilesAlwaysEnd)
{
    const std::string text = ReadAll(DataFile("truss_model.txt"));
    ASSERT_FALSE(text.empty());
    LogCapture log;
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        CMekonData m;
        ModelFileReader reader;
        std::string word;
        const int result = reader.ReadModelText(m, text.substr(0, cut), "cut.txt", word);
        EXPECT_TRUE(result == 0 || result == 1) << cut;
        if (result == 0) {
            EXPECT_FALSE(reader.Error().empty()) << cut;
        }
    }
}
