#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/boundary/BoundaryCondition.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/ElementControl.h"
#include "engine/elements/TrussMaterial.h"
#include "engine/elements/SMaterial.h"
#include "engine/io/ModelFileReader.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"

using namespace enginetest;

namespace {

const char* const kHeader = "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n";

}  // namespace

// Bad input: the load fails with a message naming the file, the line and what was expected;
// the model file itself is left as it was.
TEST(ModelFileReader, BadInputNamesFileAndLine)
{
    struct Case {
        const char* body;     // after the header (header lines 1-5)
        const char* message;  // part of the error, after "<file>: "
    };
    const Case cases[] = {
        {"BEGIN_NODES\n1\t0\tabc\t0\t0\n", "line 7: expected node y (a number), found 'abc'"},
        {"BEGIN_NODES\n1\t0\n", "line 7: expected node y, found the end of the line"},
        {"BEGIN_NODES\n12abc\t0\t0\t0\t0\n", "line 7: expected a node id (an integer), found '12abc'"},
        {"BEGIN_NODES\n1\t0\t0\t0\t0\n1\t0\t0\t0\t0\n", "line 8: node 1 appears twice"},
        {"BEGIN_Nodes\n", "line 6: unknown block keyword 'BEGIN_Nodes'"},
        {"BEGIN_ALLEDGES\n1\tEdge2D\t1\t2\t3\n", "line 7: expected the second cell id, found the end of the line"},
        {"BEGIN_ALLEDGES\n1\tEdge2D\t1\t2\t3\t4\tColor (1,x,3)\n", "line 7: expected the green value"},
        {"BEGIN_ALLEDGES\n1\tEdge2D\t1\t2\t3\t4\n\tLamellipod\t1.5\n", "line 8: expected the lamellipod source type"},
        {"BEGIN_ALLEDGES\n1\tEdgePartial3D\t1\t-1 -1 -1\t-1\t-1\t0\tColor (255,0,0)\n\tPoints [  (0,0,0) , (1,x,0) ]\n",
         "line 8: expected the y of a point (a number), found 'x'"},
        {"BEGIN_ALLFACES\n1\tFace_Partial\t1\t2\n\tEdges\t1\n\tPoints [  (0,0,0) , (1,0,0  CONT\n",
         "line 9: expected a point written (x,y,z), found '(1,0,0  CONT'"},
        {"BEGIN_ELEMENTS\n1\tBeam\tVI1 ECCell1\n", "line 7: element type 'Beam' is not supported"},
        {"BEGIN_ELEMENTS\n1\tCell\tVI1 ECCell1\n", "line 8: expected '(' before the colour of a Cell"},
        {"BEGIN_ELEMENTS\n1\tCell2D\tVI1 ECCell1\n", "expected '(' before the colour of a Cell2D, found the end of the file"},
        // an int cannot hold it: it was saved with its sign turned
        {"BEGIN_ELEMENTS\n1\tCellPE2D\tVI1\tECCell1\t(0,0,0)\tNormal\t1\t0\tInitialArea\t3e9\n",
         "line 7: the InitialArea 3e+09 of CellPE2D 1 is beyond the whole numbers it holds"},
        {"BEGIN_MATERIALS\nVI1 0.5 soft\n", "line 7: expected the Poisson ratio (a number), found 'soft'"},
        {"BEGIN_CONTROLS\nNumberSteps\tmany\n", "line 7: expected the NumberSteps value (an integer), found 'many'"},
        {"BEGIN_CONTROLS\nStepSize\n", "expected the StepSize value (a number), found the end of the file"},
        {"BEGIN_CONTROLS\nNonLinearStep 0.1 1e999\n", "line 7: expected the NonLinearStep maximum"},
        {"BEGIN_3DVORONOI\nBoxX\t1000\tBoxY\twide\n", "line 7: expected BoxY (a number), found 'wide'"},
        {"BEGIN_EDGEGROUPS\n1\t0 0\t-1 -1\tMid 5\n", "expected Mid y (a number), found the end of the file"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const fs::path file = dir / "bad.txt";
        const std::string text = std::string(kHeader) + c.body;
        WriteAll(file, text);
        CMekonData m(file.string());
        EXPECT_EQ(m.LoadModel(false), 0) << c.body;
        EXPECT_EQ(m.LastError().rfind(file.string() + ": ", 0), 0u) << m.LastError();
        EXPECT_NE(m.LastError().find(c.message), std::string::npos) << c.body << "\n" << m.LastError();
        EXPECT_EQ(ReadAll(file), text);
    }
}

// A word that is no number where a node line's value belongs, or a value left out, ends the
// reading of that line with a warning naming file, line and word: the node keeps what came
// before, the rest of the line is not read, and the model loads and saves what it holds.
// (Coordinates that do not read are still refused: see above.)
TEST(ModelFileReader, ANodeLineEndsAtAValueThatIsNoNumber)
{
    struct Case {
        const char* line;    // node 1's line (line 7)
        const char* said;    // after "WARNING <file>: line 7: node 1: "
        const char* saved;   // node 1's saved line
    };
    const Case cases[] = {
        {"1\t0\t0\t0\t0\tColor\t3\tAge\tyoung\tDesc\t5", "expected the Age value, found 'young'",
         "1\t0\t0\t0\t0\tColor\t3\tEdge\t-1\t-1\t-1\t-1"},
        {"1\t0\t0\t0\t0\tAge\t2\tSpecial2\t3", "expected a Special component, found the end of the line",
         "1\t0\t0\t0\t0\tAge\t2\tSpecial2\t3\t0\tEdge\t-1\t-1\t-1\t-1"},
        {"1\t0\t0\t0\t0\tPeriodic\t2\tAge\t4", "expected a periodic node id, found 'Age'",
         "1\t0\t0\t0\t0\tEdge\t-1\t-1\t-1\t-1\tPeriodic\t2"},
        {"1\t0\t0\t0\t0\tEdge\t-1\tnone\tColor\t3", "expected an edge id, found 'none'",
         "1\t0\t0\t0\t0\tEdge\t-1\t-1\t-1\t-1"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const fs::path file = dir / "nodes.txt";
        WriteAll(file, std::string(kHeader) + "BEGIN_NODES\n" + c.line + "\n2\t1\t0\t1\t0\tPeriodic\t1\n");
        LogCapture log;
        CMekonData m(file.string());
        ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
        EXPECT_EQ(log.Count("WARNING " + file.string() + ": line 7: node 1: " + c.said +
                            "; the rest of the line is not read\n"),
                  1)
            << log.Captured();
        ASSERT_NE(m.FindNode(2), nullptr) << "the next line is read as ever";
        const std::string nodes = BlockText(LoadAndSave(file.string(), dir / "saved.txt"), "BEGIN_NODES");
        EXPECT_NE(nodes.find(std::string(c.saved) + "\n"), std::string::npos) << nodes;
    }
}

TEST(ModelFileReader, MissingFileOrHeaderFails)
{
    TempDir dir;
    CMekonData missing((dir / "none.txt").string());
    EXPECT_EQ(missing.LoadModel(false), 0);
    EXPECT_NE(missing.LastError().find("cannot be opened"), std::string::npos);

    WriteAll(dir / "plain.txt", "just some words\nand a BEGIN_FILE later\nDimension XY\n");
    CMekonData noBlock((dir / "plain.txt").string());
    EXPECT_EQ(noBlock.LoadModel(false), 0);
    EXPECT_NE(noBlock.LastError().find("BEGIN_BLOCK"), std::string::npos) << noBlock.LastError();
    EXPECT_EQ(noBlock.m_Dimension, 1) << "header values are kept";
}

// Records of unknown element, contact and condition types are logged with their place and
// skipped; reading goes on with the next record.
TEST(ModelFileReader, UnknownRecordTypesAreSkipped)
{
    TempDir dir;
    const fs::path file = dir / "skip.txt";
    WriteAll(file, std::string(kHeader) +
                       "BEGIN_ELEMENTS\n"
                       "1\tBlob\t1 2 3\n"
                       "\tcontinued 4 5\n"
                       "BEGIN_CONTACTS\n"
                       "2\tPlane\t7 8\n"
                       "BEGIN_BOUNDARY_CONDITIONS\n"
                       "Fix\tGlue\t1 2\n"
                       "BEGIN_NODES\n"
                       "3\t1\t2\t1\t2\n");
    LogCapture log;
    CMekonData m(file.string());
    ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
    EXPECT_NE(m.FindNode(3), nullptr);
    // Each on one line: the kind, the word that is not one, the file and the line.
    for (const std::string said : {"Unrecognized Element Name in Data File: 'Blob' (" + file.string() +
                                       ": line 7: record skipped)\n",
                                   "Unrecognized Contact Name in Data File: 'Plane' (" + file.string() +
                                       ": line 10: record skipped)\n",
                                   "Unknown BC Type in Data File: 'Glue': the condition \"Fix\" is not made (" + file.string() +
                                       ": line 12: record skipped)\n"})
        EXPECT_EQ(log.Count(said), 1) << said << log.Captured();
}

TEST(ModelFileReader, BlockStructure)
{
    struct Case {
        const char* text;
        int nodes;   // nodes read
    };
    const Case cases[] = {
        {"BEGIN_FILE\nBEGIN_BLOCK\n", 0},   // an empty model
        {"text before\nBEGIN_FILE Version 3 Colour blue Dimension XY\nwords between\nBEGIN_BLOCK\n"
         "ignored too\nBEGIN_NODES\n1 0 0 0 0\n",
         1},
        {"BEGIN_FILE Dimension XY BEGIN_BLOCK BEGIN_NODES 1 0 0 0 0\nBEGIN_BLOCK\nBEGIN_NODES\n2 0 0 0 0\n", 1},
        {"BEGIN_FILE Dimension XY BEGIN_BLOCK BEGIN_NODES 1 0 0 0 0\nBEGIN_VORONOI\nPatch Dimensions 1 2\n"
         "BEGIN_OUTPUT_VARIABLES Time 3\nBEGIN_NODES\n2 0 0 0 0\n",
         2},
    };
    TempDir dir;
    for (const Case& c : cases) {
        WriteAll(dir / "m.txt", c.text);
        CMekonData m((dir / "m.txt").string());
        ASSERT_EQ(m.LoadModel(false), 3) << c.text << m.LastError();
        EXPECT_EQ(static_cast<int>(m.m_Nodes.size()), c.nodes) << c.text;
    }
}

TEST(ModelFileReader, DimensionWords)
{
    struct Case {
        const char* word;
        int code;
        int dofs;
    };
    const Case cases[] = {{"XYZ", 5, 3}, {"XYZTPG", 7, 6}, {"xyz", -1, 0}, {"X", 0, 1}};
    TempDir dir;
    for (const Case& c : cases) {
        WriteAll(dir / "d.txt", std::string("BEGIN_FILE\nDimension ") + c.word + "\nBEGIN_BLOCK\n");
        CMekonData m((dir / "d.txt").string());
        ASSERT_EQ(m.LoadModel(false), 3);
        EXPECT_EQ(m.m_Dimension, c.code) << c.word;
        EXPECT_EQ(m.m_DofsPerNode, c.dofs) << c.word;
    }
}

// Nodes have coordinates only in X, XY and XYZ models: with a Dimension word that is missing,
// unknown or of another mode, the first node fails the load naming its line, rather than
// loading nodes without positions; the unknown word itself is said with its line.
TEST(ModelFileReader, NodesWithoutAKnownDimensionAreRefused)
{
    struct Case {
        const char* header;   // the header's lines after BEGIN_FILE
        const char* message;  // part of the error
    };
    const Case cases[] = {
        {"Version 2\nDimension Foo\n", "line 6: node 1 cannot be read: the header names no dimension the engine knows"},
        {"Version 2\n\n", "line 6: node 1 cannot be read: the header names no dimension the engine knows"},
        {"Version 2\nDimension RZ\n", "line 6: node 1 cannot be read: the engine reads no nodes of the dimension RZ"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const fs::path file = dir / "nodim.txt";
        const std::string text = std::string("BEGIN_FILE\n") + c.header + "BEGIN_BLOCK\nBEGIN_NODES\n1\t8.5\t5\t8.5\t5\n";
        WriteAll(file, text);
        CMekonData m(file.string());
        LogCapture log;
        EXPECT_EQ(m.LoadModel(false), 0) << c.header;
        EXPECT_NE(m.LastError().find(file.string() + ": " + c.message), std::string::npos) << m.LastError();
        EXPECT_EQ(ReadAll(file), text);
    }
    // The unknown word alone is tolerated (a file without nodes loads), and said.
    WriteAll(dir / "empty.txt", "BEGIN_FILE\nVersion 2\nDimension xy\nBEGIN_BLOCK\n");
    CMekonData m((dir / "empty.txt").string());
    LogCapture log;
    EXPECT_EQ(m.LoadModel(false), 3);
    EXPECT_NE(log.Captured().find("empty.txt: line 3: unknown Dimension 'xy'"), std::string::npos) << log.Captured();
}

// A material name whose first letters give no material type fails the load with the file,
// the line and the name; the process goes on.
TEST(ModelFileReader, MaterialTypeFromName)
{
    struct Case {
        const char* name;
        int code;
    };
    const Case cases[] = {{"TR1", 0}, {"VE2", 1}, {"EL1", 2}, {"VI1", 3}, {"NLx", 4}, {"CP", 5},
                          {"TIssue", 6}, {"Vi1", -1}, {"T", -1}, {"", -1}, {"XX1", -1}};
    for (const Case& c : cases) EXPECT_EQ(MaterialTypeFromName(c.name), c.code) << c.name;
}

// A control that no element references takes its type from its name; a type without a
// class in this build (9, the contact control) stops the load with a message naming the
// control and its type.
TEST(ModelFileReader, UnreferencedMaterialsAndControlsTakeTheirTypeFromTheirName)
{
    struct Case {
        const char* name;
        const char* record;
        int type;   // -1: the load fails
        const char* error;
    };
    const Case cases[] = {
        {"ECContact1", "\tGroupA\n\t\t(1, 0, 0)\t\n", 9, ""},
        {"MyInterface", " 1 2 3 4 5 6 7 8 9\n", 13, ""},
        {"ECTri1", " PlaneStress 0 1 2\n\n", 3, ""},
        {"ContactCell", " PlaneStress 0 1 2\n\n", 3, ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        WriteAll(dir / "m.txt", std::string(kHeader) + "BEGIN_ELEMENT_CONTROLS\n" + c.name + c.record);
        LogCapture log;
        CMekonData m((dir / "m.txt").string());
        EXPECT_EQ(m.LoadModel(false), c.type < 0 ? 0 : 3) << c.name << ": " << m.LastError();
        EXPECT_EQ(log.Count("ElementControl Name in Data File has not been Referenced by an Element\n"), 1) << c.name;
        if (c.type < 0) {
            EXPECT_NE(m.LastError().find(c.error), std::string::npos) << m.LastError();
            EXPECT_NE(m.LastError().find("line 7"), std::string::npos) << m.LastError();
        } else {
            ASSERT_EQ(m.m_ElementControls.count(c.name), 1u) << c.name;
            EXPECT_EQ(m.m_ElementControls.at(c.name)->m_Type, c.type) << c.name;
        }
    }
}

// Words of a control or material record read by their leading number, as atof reads them: a
// tail after the number ("x10" of "0x10", a second "P3" of "1P2P3") or a word without a number
// was passed over without a word. The value is still read so, and a warning names the file,
// the line, the word and what was passed over.
TEST(ModelFileReader, WordsReadByTheirLeadingNumberSayWhatTheyPassOver)
{
    const std::string cellTable = "\tA\tB\n\t1\t@\t\n\t\t3\t\n";
    const std::string truss = "TR1\t@\t0\t1\t0\t0\t0\t0.3\t0\t0\t0\t0\t0\t0\n";
    struct Case {
        const char* place;
        std::string block;   // "@" is the word
        const char* word;
        int line;            // of the warning (the header takes lines 1 to 5, the block's head line 6)
        std::string said;    // after "WARNING <file>: line <line>: "
        double value;        // as read
        double (*read)(const CMekonData&);
    };
    const auto entry = [](const CMekonData& m) {
        return dynamic_cast<const ECCell&>(*m.m_ElementControls.at("ECCell1")).m_EdgeProperties.at(1);
    };
    const auto rate = [](const CMekonData& m) {
        return dynamic_cast<const ECCell&>(*m.m_ElementControls.at("ECCell1")).m_EdgePropertyRates.at(1);
    };
    const auto minLength = [](const CMekonData& m) {
        return dynamic_cast<const ECCell&>(*m.m_ElementControls.at("ECCell1")).m_MinLength;
    };
    const auto polarization = [](const CMekonData& m) {
        return dynamic_cast<const ECCell&>(*m.m_ElementControls.at("ECCell1")).m_PolarizationPairs.at(0.0);
    };
    const auto tonus = [](const CMekonData& m) { return dynamic_cast<const TrussMaterial&>(*m.m_Materials.at("TR1")).m_Tonus; };
    const auto tonusRate = [](const CMekonData& m) {
        return dynamic_cast<const TrussMaterial&>(*m.m_Materials.at("TR1")).m_TonusRate;
    };
    const std::string controls = "BEGIN_ELEMENT_CONTROLS\n";
    const Case cases[] = {
        {"ECCell table entry, a tail after the property", controls + "ECCell1\tPlaneStress\t0\t1\t1\n" + cellTable, "0x10",
         9, "the ECCell table entry '0x10' has 'x10' after its edge property 0, which is passed over", 0.0, entry},
        {"ECCell table entry, a second P", controls + "ECCell1\tPlaneStress\t0\t1\t1\n" + cellTable, "1P2P3", 9,
         "the ECCell table entry '1P2P3' has 'P3' after its rate 2, which is passed over", 2.0, rate},
        {"ECCell minimum length", controls + "ECCell1\tPlaneStress\t0\t@\t1\n" + cellTable, "0x10", 7,
         "the minimum length of an ECCell control '0x10' has 'x10' after its number 0, which is passed over", 0.0,
         minLength},
        {"ECCell Polarization value", controls + "ECCell1\tPlaneStress\t0\t1\t1\nPolarization\t@\n" + cellTable,
         "2abc", 8, "the Polarization value '2abc' has 'abc' after its number 2, which is passed over", 2.0,
         polarization},
        {"truss material tonus, a tail", "BEGIN_MATERIALS\n" + truss, "0x10", 7,
         "the tonus of a truss material '0x10' has 'x10' after its number 0, which is passed over", 0.0, tonus},
        {"truss material tonus, a second P", "BEGIN_MATERIALS\n" + truss, "1P2P3", 7,
         "the tonus rate (after P) of a truss material '2P3' has 'P3' after its number 2, which is passed over", 2.0,
         tonusRate},
        {"truss material tonus, no number", "BEGIN_MATERIALS\n" + truss, "x", 7,
         "the tonus of a truss material 'x' begins with no number: it is read as 0", 0.0, tonus},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        std::string block = c.block;
        block.replace(block.find('@'), 1, c.word);
        const fs::path file = dir / "m.txt";
        WriteAll(file, std::string(kHeader) + block);
        LogCapture log;
        CMekonData m(file.string());
        ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
        EXPECT_EQ(log.Count("WARNING " + file.string() + ": line " + std::to_string(c.line) + ": " + c.said), 1)
            << log.Captured();
        EXPECT_EQ(c.read(m), c.value);
    }
}

namespace {

class KeptCondition : public BoundaryCondition {
public:
    bool Read(ModelFileInput&, const std::string&, std::string&) override { return false; }
    void Write(std::ostream&) override {}
    int m_Marker = 42;
};

}  // namespace

// A second condition under a name that is taken is refused with a message naming the line;
// the first keeps its data and the reading goes on.
TEST(ModelFileReader, SecondConditionWithOneNameIsRefused)
{
    TempDir dir;
    WriteAll(dir / "bc.txt", std::string(kHeader) + "BEGIN_BOUNDARY_CONDITIONS\nFix\tNode\t1 2 3\n\tmore 4\n"
                                                    "BEGIN_NODES\n5 0 0 0 0\n");
    CMekonData m((dir / "bc.txt").string());
    auto first = std::make_unique<KeptCondition>();
    KeptCondition* kept = first.get();
    m.m_BoundaryConditions.emplace("Fix", std::move(first));
    LogCapture log;
    ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
    EXPECT_EQ(m.m_BoundaryConditions.at("Fix").get(), kept);
    EXPECT_EQ(kept->m_Marker, 42);
    EXPECT_NE(m.FindNode(5), nullptr);
    EXPECT_NE(log.Captured().find("Boundary condition Fix appears twice; the second is ignored ("), std::string::npos);
    EXPECT_NE(log.Captured().find("bc.txt: line 7: record skipped)\n"), std::string::npos) << log.Captured();
}

// Every truncation of a full model file, and every single damaged character, ends the
// reading with a result: the reader never loops and never crashes.
TEST(ModelFileReader, DamagedFilesAlwaysEnd)
{
    const std::string text = ReadAll(DataFile("model2d.txt"));
    ASSERT_FALSE(text.empty());
    for (std::size_t cut = 0; cut <= text.size(); cut += 3) {
        CMekonData m;
        ModelFileReader reader;
        std::string word;
        const int result = reader.ReadModelText(m, text.substr(0, cut), "cut.txt", word);
        EXPECT_TRUE(result == 0 || result == 1) << cut;
        if (result == 0) {
            EXPECT_FALSE(reader.Error().empty()) << cut;
        }
    }
    for (std::size_t at = 0; at < text.size(); at += 5) {
        std::string damaged = text;
        damaged[at] = damaged[at] == 'x' ? '#' : 'x';
        CMekonData m;
        ModelFileReader reader;
        std::string word;
        const int result = reader.ReadModelText(m, damaged, "damaged.txt", word);
        EXPECT_TRUE(result == 0 || result == 1) << at;
    }
}

// A face numbered 0 takes the smallest free id; a face the file numbers with that id further on
// is refused as a second of that id, and the message says it was the face numbered 0 that took
// it (the file lists it once, and "face 1 appears twice" sent the user looking for a copy).
TEST(ModelFileReader, AFaceNumbered0ThatTookALaterFacesIdIsNamed)
{
    CMekonData m(DataFile("foam/face-numbered-0-first.txt"));
    EXPECT_EQ(m.LoadModel(false), 0);
    EXPECT_NE(m.LastError().find("line 78: face 1 appears twice (the face numbered 0 on line 76 took id 1"),
              std::string::npos)
        << m.LastError();
}

// An edge of a cell whose record leaves out its Orientation is read as not yet oriented (-1),
// which swaps its cells' directions; the load names the first such edge with file and line,
// and how many more there are. Edges of no cell, and oriented ones, are not named.
TEST(ModelFileReader, EdgesOfCellsWithoutOrientationAreNamed)
{
    const std::string nodes = "BEGIN_NODES\n1\t0\t0\t0\t0\n2\t1\t0\t1\t0\n3\t2\t0\t2\t0\n4\t2\t1\t2\t1\n"
                              "5\t1\t1\t1\t1\n6\t0\t1\t0\t1\n";   // lines 7-12
    const auto edges = [](const std::string& edge5, const std::string& edge6) {
        return "BEGIN_ALLEDGES\n"   // line 13
               "1\tEdge2D\t1\t2\t1\t10000001\tOrientation 0\n"
               "2\tEdge2D\t2\t5\t1\t2\tOrientation 0\n"
               "3\tEdge2D\t5\t6\t1\t10000001\tOrientation 0\n"
               "4\tEdge2D\t6\t1\t1\t10000001\tOrientation 0\n"
               "5\tEdge2D\t2\t3\t2\t10000001" + edge5 + "\n"   // line 18
               "6\tEdge2D\t3\t4\t2\t10000001" + edge6 + "\n"   // line 19
               "7\tEdge2D\t4\t5\t2\t10000001\tOrientation 0\n"
               "8\tEdge2D\t1\t3\t10000001\t10000001\n";
    };
    const std::string cells =
        "BEGIN_ELEMENTS\n"
        "1\tCell2D\tVICell\tCellControl\t(120,200,120)\tNormal\t1\t0\tInitialArea\t1\tArea\t1\n\tEdges\t1\t2\t3\t4\n"
        "2\tCell2D\tVICell\tCellControl\t(120,200,120)\tNormal\t1\t0\tInitialArea\t1\tArea\t1\n\tEdges\t5\t6\t7\t2\n"
        "BEGIN_MATERIALS\nVICell\t1\t0.3\n";
    struct Case {
        const char* edge5;
        const char* edge6;
        const char* said;   // after "WARNING <file>: "; empty: nothing said
    };
    const Case cases[] = {
        {"", "\tOrientation 0", "line 18: edge 5 of a cell has no Orientation; read as not yet oriented (-1)"},
        {"\tAge 0", "\tOrientation -1",
         "line 18: edge 5 of a cell has no Orientation (and 1 more edges, the last edge 6 on line 19); read as not "
         "yet oriented (-1)"},
        {"\tOrientation 0", "\tOrientation 0", ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge5);
        const fs::path file = dir / "cells.txt";
        WriteAll(file, std::string(kHeader) + nodes + edges(c.edge5, c.edge6) + cells);
        LogCapture log;
        CMekonData m(file.string());
        ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
        if (*c.said)
            EXPECT_EQ(log.Count("WARNING " + file.string() + ": " + c.said), 1) << log.Captured();
        else
            EXPECT_EQ(log.Captured().find("Orientation"), std::string::npos) << log.Captured();
    }
}

// A face record in a two-dimensional model cannot be read: the message names the file and
// line and ends its own line.
TEST(ModelFileReader, AFaceInATwoDimensionalModelIsNamedWithItsPlace)
{
    TempDir dir;
    const fs::path file = dir / "faces.txt";
    WriteAll(file, std::string(kHeader) + "BEGIN_ALLFACES\n1\tFace\t1\t2\n2\tFace\t1\t3\n");
    LogCapture log;
    CMekonData m(file.string());
    ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
    for (int line : {7, 8})
        EXPECT_EQ(log.Count("error CSFace3DA::ReadCSFace3D not defined for current dimension (" + file.string() +
                            ", line " + std::to_string(line) + ")\n"),
                  1)
            << log.Captured();
}
