#include <gtest/gtest.h>

#include <locale>
#include <sstream>
#include <string>

#include "engine/elements/ECBrick.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/ECCell3D.h"
#include "engine/elements/ECInterface.h"
#include "engine/elements/ECPenta.h"
#include "engine/elements/ECQuad.h"
#include "engine/elements/ECTetra.h"
#include "engine/elements/ECTri.h"
#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"
#include "foundation/EngineUtil.h"
#include "platform/CrtRandom.h"
#include "tests/engine/ModelTestSupport.h"

using namespace enginetest;

namespace {

constexpr int kXY = 1;
constexpr int kXYZ = 5;

// Creates a control of the type in `model` and reads `text`, which starts with the control's
// name; `token` gets the word after the record.
template <class T>
T* ReadControl(CMekonData& model, int typeCode, const std::string& text, std::string& token, bool* ok = nullptr,
               std::string* error = nullptr)
{
    ModelFileInput in;
    in.OpenText(text, "controls.txt");
    std::string name;
    in.NextWord(name);
    if (model.AddElementControl(typeCode, name) != 1) {
        ADD_FAILURE() << "no control of type " << typeCode;
        return nullptr;
    }
    T* control = dynamic_cast<T*>(model.m_ElementControls.at(name).get());
    EXPECT_NE(control, nullptr) << typeCode;
    const bool good = control->Read(in, name, token);
    if (ok) *ok = good;
    if (error) *error = in.Error();
    if (!ok) {
        EXPECT_TRUE(good) << in.Error();
    }
    return control;
}

// A model of its own with the given dimension, in which `text` is read as one control of the
// type; the control lives as long as the model.
template <class T>
struct FreshRead {
    FreshRead(int typeCode, int dimension, const std::string& text)
    {
        model.m_Dimension = dimension;
        control = ReadControl<T>(model, typeCode, text, token);
    }
    CMekonData model;
    std::string token;
    T* control = nullptr;
};

// Reading `text` as a control of the type in a fresh model fails with `message` in its error.
void ExpectReadError(int typeCode, int dimension, const std::string& text, const std::string& message)
{
    CMekonData m;
    m.m_Dimension = dimension;
    std::string token, error;
    bool ok = true;
    ReadControl<ElementControl>(m, typeCode, text, token, &ok, &error);
    EXPECT_FALSE(ok) << text;
    EXPECT_NE(error.find(message), std::string::npos) << error;
}

// The record as the model file writer writes it: C locale, 15 significant digits.
std::string Written(ElementControl& control)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(15);
    control.Write(out);
    return out.str();
}

// Writes the control, reads the text back into a new control of a fresh model of the same
// dimension and writes that: both texts must be the same, and the reader must stop at the
// word that follows the record.
void ExpectRoundTrip(ElementControl& control, int typeCode, int dimension)
{
    const std::string first = Written(control);
    FreshRead<ElementControl> copy(typeCode, dimension, first + "NextRecord 1\n");
    ASSERT_NE(copy.control, nullptr);
    EXPECT_EQ(copy.token, "NextRecord") << first;
    EXPECT_EQ(Written(*copy.control), first);
}

}  // namespace

TEST(ElementControl, PlaneStateNamesAndPackedIndex)
{
    EXPECT_EQ(ElementControl::PlaneStateFromName("PlaneStress"), 0);
    EXPECT_EQ(ElementControl::PlaneStateFromName("PlaneStrain"), 1);
    EXPECT_EQ(ElementControl::PlaneStateFromName("planestress"), -1);
    EXPECT_STREQ(ElementControl::PlaneStateName(1), "PlaneStrain");
    EXPECT_STREQ(ElementControl::PlaneStateName(7), "UnknownState");
    // Three names: (0,0) (0,1) (0,2) (1,1) (1,2) (2,2).
    struct Case {
        int i, j, k;
    };
    const Case cases[] = {{0, 0, 0}, {0, 2, 2}, {2, 0, 2}, {1, 1, 3}, {2, 1, 4}, {2, 2, 5}, {3, 0, -1}, {-1, 0, -1}};
    for (const Case& c : cases) EXPECT_EQ(controlrecord::PackedIndex(c.i, c.j, 3), c.k) << c.i << "," << c.j;
}

TEST(ElementControl, FactoryMakesEachClassOnce)
{
    CMekonData m;
    struct Case {
        int code;
        bool made;
    };
    const Case cases[] = {{1, true}, {2, true}, {3, true}, {4, true}, {5, true}, {9, true},
                          {10, true}, {11, true}, {13, true}, {0, false}, {6, false}};
    for (const Case& c : cases) {
        const std::string name = "C" + std::to_string(c.code);
        EXPECT_EQ(m.AddElementControl(c.code, name), c.made ? 1 : 0) << c.code;
        if (!c.made) continue;
        const ElementControl& control = *m.m_ElementControls.at(name);
        EXPECT_EQ(control.m_Type, c.code);
        EXPECT_EQ(control.m_Name, name);
        EXPECT_EQ(control.m_pOwner, &m);
    }
    ElementControl* first = m.m_ElementControls.at("C3").get();
    EXPECT_EQ(m.AddElementControl(13, "C3"), 0) << "a taken name keeps its control";
    EXPECT_EQ(m.m_ElementControls.at("C3").get(), first);
}

// A first line with plane state, plane value and the two lengths, then two names and their
// three table entries; the next record's name is handed back.
TEST(ECCell, ReadsFirstLineNamesAndTable)
{
    FreshRead<ECCell> r(3, kXY,
                        "ECCell1 PlaneStress 1 5 7\n"
                        "\tA\tB\n"
                        "\t2P0.5\t3\t\n"
                        "\t\t4\t\n"
                        "ECCell2 PlaneStrain 0 1 2\n");
    const ECCell* c = r.control;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(r.token, "ECCell2");
    EXPECT_EQ(c->m_PlaneState, 0);
    EXPECT_EQ(c->m_PlaneValue, 1);
    EXPECT_EQ(c->m_MinLength, 5);
    EXPECT_EQ(c->m_NewLength, 7);
    EXPECT_EQ(c->m_CellTypeNames, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(c->m_EdgeProperties, (std::vector<double>{2, 3, 4}));
    EXPECT_EQ(c->m_EdgePropertyRates, (std::vector<double>{0.5, 0, 0}));
    EXPECT_TRUE(c->m_Permeability.empty());
}

// A rate after the letter P makes the property grow with StepSize x ActiveStep; the table
// is symmetric and its lookups do not depend on the order of the names.
TEST(ECCell, EdgePropertyGrowsWithSteps)
{
    FreshRead<ECCell> r(3, kXY,
                        "Cells PlaneStress 0 1 1\n"
                        "\tA\tB\n\t1\t2P0.5\t\n\t\t3\t\n"
                        "Permeability\n\t0.1\t0.2\t\n\t\t0.3\t\n");
    const ECCell* c = r.control;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(r.token, "");
    struct Case {
        double stepSize;
        int step;
        const char* a;
        const char* b;
        double property;
    };
    const Case cases[] = {{2.0, 0, "A", "B", 2.0},   {2.0, 0, "B", "A", 2.0}, {2.0, 10, "A", "B", 12.0},
                          {2.0, 10, "B", "A", 12.0}, {2.0, 10, "B", "B", 3.0}, {2.0, 10, "A", "Z", 0.0}};
    for (const Case& k : cases) {
        r.model.m_Controls.m_StepSize = k.stepSize;
        r.model.m_Controls.m_ActiveStep = k.step;
        EXPECT_DOUBLE_EQ(c->GetEdgeProperty(k.a, k.b), k.property) << k.a << k.b << " step " << k.step;
    }
    EXPECT_DOUBLE_EQ(c->GetPermeability("B", "A"), 0.2);
    EXPECT_DOUBLE_EQ(c->GetPermeability("B", "B"), 0.3);
}

// A cell type the table does not list gives the tonus 0 and is named once per type, however
// often its edges ask.
TEST(ECCell, UnlistedCellTypeIsNamedOnce)
{
    FreshRead<ECCell> r(3, kXY, "Cells PlaneStress 0 1 1\n\tA\tB\n\t1\t2\t\n\t\t3\t\n");
    const ECCell* c = r.control;
    ASSERT_NE(c, nullptr);
    enginetest::LogCapture log;
    EXPECT_EQ(c->GetEdgeProperty("A", "B"), 2.0);
    EXPECT_EQ(log.Captured(), "") << "listed types say nothing";
    for (int step = 0; step < 3; ++step) {
        EXPECT_EQ(c->GetEdgeProperty("A", "Wound"), 0.0);
        EXPECT_EQ(c->GetEdgeProperty("Wound", "B"), 0.0);
    }
    EXPECT_EQ(c->GetEdgeProperty("Medium", "Wound"), 0.0);
    EXPECT_EQ(log.Count("lists no cell type \"Wound\""), 1) << log.Captured();
    EXPECT_EQ(log.Count("lists no cell type \"Medium\""), 1) << log.Captured();
    EXPECT_EQ(log.Count("element control Cells"), 2) << log.Captured();

    // A control without a table has no tonus by design, and says nothing.
    FreshRead<ECCell> plain(3, kXY, "Bare PlaneStress 0 1 1\n\n");
    ASSERT_NE(plain.control, nullptr);
    ASSERT_TRUE(plain.control->m_CellTypeNames.empty());
    EXPECT_EQ(plain.control->GetEdgeProperty("Normal", "Medium"), 0.0);
    EXPECT_EQ(log.Count("element control Bare"), 0) << log.Captured();
}

TEST(ECCell, GlobalAvgReplacesTheLengths)
{
    FreshRead<ECCell> r(3, kXY, "G PlaneStrain 0 GlobalAvg 0.3 0.4\n\tA\n\t1\t\n");
    ECCell* c = r.control;
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->m_GlobalAvg);
    EXPECT_EQ(c->m_GlobalAvgValues[0], 0.3);
    EXPECT_EQ(c->m_GlobalAvgValues[1], 0.4);
    EXPECT_EQ(c->m_MinLength, 0);
    EXPECT_EQ(c->m_NewLength, 0);
    EXPECT_EQ(Written(*c), "G\tPlaneStrain\t0\tGlobalAvg\t0.3\t0.4\n\tA\n\t1\t\n");
}

// The option words of the first line, in any order, with words that are no option skipped.
TEST(ECCell, FirstLineOptions)
{
    FreshRead<ECCell> r(
        3, kXY,
        "O UnknownState 2 3 4 junk MaxLength 9 Random 3 8 0.25 VolumeConstraint 5 FlipConstraint 4 6 "
        "FlipOnShrinking 7 StiffnessAgeFactor 1 2 3 BackgroundStiffness 0.5 UseTriStiffness UseAnisoStiffness "
        "TonusRandomVariationLamelOnly 0.1 0.2 ApicalTension -1 ModifyThickness AlwaysUseCentroidNode\n"
        "\tA\n\t1\t\n");
    const ECCell* c = r.control;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_PlaneState, -1);
    EXPECT_EQ(c->m_MaxLength, 9);
    EXPECT_TRUE(c->m_Random);
    EXPECT_EQ(c->m_RandomMinSteps, 3);
    EXPECT_EQ(c->m_RandomMaxSteps, 8);
    EXPECT_EQ(c->m_RandomAmplitude, 0.25);
    EXPECT_TRUE(c->m_VolumeConstraint);
    EXPECT_EQ(c->m_VolumeConstraintValue, 5);
    EXPECT_EQ(c->m_FlipSteps, 4);
    EXPECT_EQ(c->m_FlipHoldSteps, 6);
    EXPECT_EQ(c->m_FlipOnShrinkingSteps, 7);
    EXPECT_EQ(c->m_StiffnessAgeFactorValues[2], 3);
    EXPECT_EQ(c->m_BackgroundStiffnessValue, 0.5);
    EXPECT_TRUE(c->m_UseTriStiffness && c->m_UseAnisoStiffness && !c->m_UseQuadStiffness);
    EXPECT_TRUE(c->m_TonusRandomVariationLamelOnly);
    EXPECT_FALSE(c->m_TonusRandomVariation);
    EXPECT_EQ(c->m_TonusRandomVariationValues[1], 0.2);
    EXPECT_EQ(c->m_ApicalTension, -1);
    EXPECT_TRUE(c->m_ModifyThickness && c->m_AlwaysUseCentroidNode);
    EXPECT_EQ(c->m_CellTypeNames.size(), 1u);
}

// What the writer leaves out: lengths of 0 or less, and all but the first stiffness choice.
TEST(ECCell, WriterOmissions)
{
    CMekonData m;
    m.m_Dimension = kXY;
    m.AddElementControl(3, "W");
    ECCell& c = dynamic_cast<ECCell&>(*m.m_ElementControls.at("W"));
    c.m_CellTypeNames = {"A"};
    c.m_EdgeProperties = {1};
    c.m_MaxLength = -2;
    c.m_MinFlipAge = 0;
    c.m_UseTriStiffness = c.m_UseAnisoStiffness = true;
    EXPECT_EQ(Written(c), "W\tUnknownState\t0\t0\t0\tUseTriStiffness\n\tA\n\t1\t\n");
    c.m_MaxLength = 3;
    c.m_MinFlipAge = 2;
    c.m_UseQuadStiffness = true;
    EXPECT_EQ(Written(c), "W\tUnknownState\t0\t0\t0 MaxLength 3\tMinFlipAge\t2\tUseQuadStiffness\n\tA\n\t1\t\n");
}

// Polarization by a single amplitude or by time-value pairs, and the stress-fibre pairs.
TEST(ECCell, PolarizationAndStressFibrePairs)
{
    CMekonData m;
    m.m_Dimension = kXY;
    std::string token;
    ECCell* single = ReadControl<ECCell>(m, 3, "S PlaneStress 0 1 1\n\tPolarization 0.7 Global (0.6,0.8)\n\tA\n\t1\t\n", token);
    ASSERT_NE(single, nullptr);
    EXPECT_TRUE(single->m_Polarization && single->m_Global);
    EXPECT_EQ(single->m_GlobalDirection[0], 0.6);
    EXPECT_EQ(single->m_GlobalDirection[1], 0.8);
    for (double t : {-5.0, 0.0, 100.0}) EXPECT_EQ(single->GetTimeValue(t), 0.7);
    EXPECT_NE(Written(*single).find("\n\tPolarization\t0.7\tGlobal (0.6,0.8)\n"), std::string::npos);

    ECCell* pairs = ReadControl<ECCell>(m, 3,
                                        "P PlaneStress 0 1 1\n"
                                        "\tPolarization TimeValuePairs [(0,1),(10,3),(10,8)] Special\n"
                                        "\tKappaStressFiberPairs [(1,5),(3,9)] ignored (7,7)\n"
                                        "\tA\n\t1\t\n",
                                        token);
    ASSERT_NE(pairs, nullptr);
    EXPECT_TRUE(pairs->m_Special);
    struct Case {
        double t, value;
    };
    const Case times[] = {{5, 2}, {-1, 1}, {20, 3}, {10, 3}, {0, 1}};
    for (const Case& k : times) EXPECT_DOUBLE_EQ(pairs->GetTimeValue(k.t), k.value) << k.t;
    EXPECT_EQ(pairs->m_KappaStressFiberPairs.size(), 2u) << "the text after ']' is ignored";
    EXPECT_DOUBLE_EQ(pairs->GetKappaStressFiber(2), 7);
    EXPECT_EQ(Written(*pairs), "P\tPlaneStress\t0\t1\t1\n\tPolarization TimeValuePairs [(0,1),(10,3)]\tSpecial\n"
                               "\tKappaStressFiberPairs [(1,5),(3,9)]\n\tA\n\t1\t\n");
}

// With EdgeProperties and another control's name the record has no names and no table; the
// lookups are answered by the other control, or give 0 when it is missing or the references
// run in a circle.
TEST(ECCell, TablesOfAnotherControl)
{
    CMekonData m;
    m.m_Dimension = kXY;
    std::string token;
    ECCell* user = ReadControl<ECCell>(m, 3, "User PlaneStress 0 1 1 EdgeProperties Owner\nOwner PlaneStress", token);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(token, "Owner");
    EXPECT_TRUE(user->m_CellTypeNames.empty());
    EXPECT_EQ(Written(*user), "User\tPlaneStress\t0\t1\t1\tEdgeProperties\tOwner\n");
    EXPECT_EQ(user->GetEdgeProperty("A", "B"), 0) << "no control named Owner yet";

    ReadControl<ECCell>(m, 3, "Owner PlaneStress 0 1 1\n\tA\tB\n\t1\t2\t\n\t\t3\t\nPermeability 4 5 6\n", token);
    EXPECT_EQ(user->GetEdgeProperty("B", "A"), 2);
    EXPECT_EQ(user->GetPermeability("B", "B"), 6);

    ECCell& owner = dynamic_cast<ECCell&>(*m.m_ElementControls.at("Owner"));
    owner.m_EdgePropertiesReference = true;
    owner.m_EdgePropertiesControl = "User";
    EXPECT_EQ(user->GetEdgeProperty("A", "B"), 0) << "a circle of references";
}

// Records that the writer writes read back to the same record, including a control without
// cell-type names (written with an empty names line), a single polarization pair at a time
// other than 0 and a global direction in the XYZ mode.
TEST(ECCell, RoundTrips)
{
    struct Case {
        int dimension;
        const char* text;
    };
    const Case cases[] = {
        {kXY, "NoNames PlaneStress 0 1 2 Random 5 10 0.1\n\n"},
        {kXY, "NoNamesPolar PlaneStress 0 1 2\n\tPolarization TimeValuePairs [(5,2)]\n\n"},
        {kXYZ, "Polar3D PlaneStrain 0.5 1 2\n\tPolarization 3 Global (1,2,3)\n\tKappaStressFiberPairs []\n\tA\n\t1\t\n"},
        {0, "GlobalInX PlaneStress 0 1 2\n\tPolarization 3 Global\n\tA\n\t1\t\n"},
        {kXY,
         "Full PlaneStress 1.5 2.25 3.125 MaxLength 10 VolumeConstraint 0.5 VolumePressure 2 MinFlipAge 3 "
         "Random 4 9 0.3 ModifyThickness EdgeTonusLengthDepend FlipConstraint 3 4 FlipOnShrinking 6 "
         "AlwaysUseCentroidNode AlternateStiffness 7 StiffnessAgeFactor 1 2 3 BackgroundStiffness 4 "
         "UseAnisoStiffness ApicalPermeability 0.1 ApicalTension 0.2 TonusRandomVariation 0.3 0.4 "
         "TonusRandomVariationLamelOnly 0.3 0.4\n"
         "\tA\tB\tMedium\n\t1\t2P0.25\t3\t\n\t\t4\t5P-1\t\n\t\t\t0.123456789012345\t\n"
         "\tPermeability\n\t0.1\t0.2\t0.3\t\n\t\t0.4\t0.5\t\n\t\t\t0.6\t\n"},
    };
    for (const Case& k : cases) {
        FreshRead<ECCell> r(3, k.dimension, std::string(k.text) + "NextRecord");
        ASSERT_NE(r.control, nullptr) << k.text;
        EXPECT_EQ(r.token, "NextRecord") << k.text;
        ExpectRoundTrip(*r.control, 3, k.dimension);
    }
    FreshRead<ECCell> r(3, kXY, "P PlaneStress 0 1 2\n\tPolarization TimeValuePairs [(5,2)]\n\nNext");
    ECCell* polar = r.control;
    ASSERT_NE(polar, nullptr);
    EXPECT_EQ(r.token, "Next") << "a blank line where the names stand: no cell types";
    EXPECT_TRUE(polar->m_CellTypeNames.empty());
    EXPECT_EQ(polar->m_PolarizationPairs.begin()->first, 5);
    EXPECT_EQ(Written(*polar), "P\tPlaneStress\t0\t1\t2\n\tPolarization TimeValuePairs [(5,2)]\n\n");
}

// A record without cell types ends before a blank line, before the next block's keyword or at
// the end of the file; the word after it is handed back.
TEST(ECCell, RecordWithoutCellTypes)
{
    struct Case {
        const char* text;
        const char* token;
    };
    const Case cases[] = {
        {"E PlaneStress 0 1 2\n\nNext 1\n", "Next"},
        {"E PlaneStress 0 1 2\nBEGIN_BOUNDARY_CONDITIONS\n", "BEGIN_BOUNDARY_CONDITIONS"},
        {"E PlaneStress 0 1 2 Random 1 2 0.5", ""},
        {"E PlaneStress 0 1 2\n\tPolarization 0.5\n\n\tNext", "Next"},
    };
    for (const Case& k : cases) {
        FreshRead<ECCell> r(3, kXY, k.text);
        const ECCell* c = r.control;
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(r.token, k.token) << k.text;
        EXPECT_TRUE(c->m_CellTypeNames.empty()) << k.text;
        EXPECT_TRUE(c->m_EdgeProperties.empty()) << k.text;
    }
}

// A table entry or a number that does not parse stops the reading with the file and line.
TEST(ECCell, BadInputNamesTheLine)
{
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"E PlaneStress x 1 1\n", "controls.txt: line 1: expected the plane value of an ECCell control (a number), found 'x'"},
        {"E PlaneStress 0 1 1 Random 3 x\n", "controls.txt: line 1: expected the largest step count of Random"},
        {"E PlaneStress 0 1 1\n\tA\tB\n\t1\t2\nBEGIN_BOUNDARY_CONDITIONS\n",
         "controls.txt: line 4: expected an edge property (a number, optionally followed by P and a rate), found "
         "'BEGIN_BOUNDARY_CONDITIONS'"},
        {"E PlaneStress 0 1 1\n\tA\tB\n\t1\t2\n", "controls.txt: line 3: expected an edge property of the ECCell table, "
                                                  "found the end of the file"},
    };
    for (const Case& k : cases) ExpectReadError(3, kXY, k.text, k.message);
}

// A table entry is read as atof reads each of its parts: a part without a number is 0 ("x"
// property 0, "0.5P" 0.5 at rate 0, "P" 0 at rate 0). Such an entry is taken with a warning
// naming the file, the line and the entry (it was refused, the whole model with it).
TEST(ECCell, TableEntriesWithoutANumberAreReadAsZeroWithAWarning)
{
    const struct Case {
        const char* entry;
        double property, rate;
        const char* said;   // "" when nothing is said
    } cases[] = {
        {"x", 0.0, 0.0, "the ECCell table entry 'x' begins with no number: its edge property is read as 0"},
        {"bad", 0.0, 0.0, "the ECCell table entry 'bad' begins with no number"},
        {"0.5P", 0.5, 0.0, "the ECCell table entry '0.5P' has no number after P: its rate is read as 0"},
        {"xPy", 0.0, 0.0, "the ECCell table entry 'xPy' begins with no number"},
        {"P0.25", 0.0, 0.25, ""},
        {"0.5P0.1", 0.5, 0.1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        enginetest::LogCapture log;
        FreshRead<ECCell> r(3, kXY, std::string("E PlaneStress 0 1 1\n\tA\tB\n\t1\t") + c.entry + "\t\n\t\t3\t\n");
        ASSERT_NE(r.control, nullptr);
        ASSERT_EQ(r.control->m_EdgeProperties.size(), 3u);
        EXPECT_EQ(r.control->m_EdgeProperties[1], c.property);
        EXPECT_EQ(r.control->m_EdgePropertyRates[1], c.rate);
        EXPECT_EQ(r.control->m_EdgeProperties[2], 3.0);
        if (*c.said)
            EXPECT_EQ(log.Count(std::string("WARNING controls.txt: line 3: ") + c.said), 1) << log.Captured();
        else
            EXPECT_EQ(log.Captured().find("WARNING"), std::string::npos) << log.Captured();
    }
}

// A names line of many names: the size of its table is counted in 64 bits, a table that the
// rest of the file cannot hold (or a model cannot index) is refused with a message naming the
// line and the counts, and nothing is reserved before the entries are read. Before, 46,341 names
// or more made the count negative and every program reading the model ended on
// std::length_error (100,000 names: std::bad_alloc), and 20,000 names reserved 3.2 GB.
TEST(ElementControl, NamesLinesOfManyNamesAreCountedAndRefusedWhenTheirTableCannotFit)
{
    struct Kind {
        int typeCode;
        const char* head;    // the record before its names
        const char* lead;    // before the names on their line
        const char* entry;   // one table entry
        int namesLine;       // the line a refusal names
        const char* noun;
    };
    const Kind kinds[] = {
        {3, "C PlaneStress 0 1 2\n", "\t", "1\t", 2, "cell types"},
        {11, "C 1 2\n", "\t", "1\t", 2, "cell types"},
        {9, "C", "\t", "(1, 0.5, 0.25)\t", 1, "groups"},
    };
    struct Count {
        long long names;
        const char* why;   // "" when the table is read
    };
    const Count counts[] = {{1, ""},
                            {46340, "entries is more than the rest of the file"},
                            {46341, "entries is more than the rest of the file"},
                            {65536, "entries is more than a model can hold"},
                            {100000, "entries is more than a model can hold"}};
    for (const Kind& kind : kinds)
        for (const Count& count : counts) {
            SCOPED_TRACE("type " + std::to_string(kind.typeCode) + ", " + std::to_string(count.names) + " names");
            std::string text = std::string(kind.head) + kind.lead;
            for (long long k = 0; k < count.names; ++k) text += (k ? "\tT" : "T") + std::to_string(k);
            text += "\n\t";
            if (!*count.why) text += kind.entry;
            text += "\nNext";
            CMekonData m;
            m.m_Dimension = kind.typeCode == 11 ? kXYZ : kXY;
            std::string token, error;
            bool ok = false;
            ElementControl* control = ReadControl<ElementControl>(m, kind.typeCode, text, token, &ok, &error);
            ASSERT_NE(control, nullptr);
            if (!*count.why) {
                EXPECT_TRUE(ok) << error;
                EXPECT_EQ(token, "Next");
                continue;
            }
            EXPECT_FALSE(ok);
            const long long entries = count.names * (count.names + 1) / 2;
            const std::string expected = "controls.txt: line " + std::to_string(kind.namesLine) +
                                         ": the element control C lists " + std::to_string(count.names) + " " +
                                         kind.noun + ", whose table of " + std::to_string(entries) + " " + count.why;
            EXPECT_EQ(error.substr(0, expected.size()), expected) << error;
        }
}

TEST(ECCell3D, DefaultsAndLookups)
{
    CMekonData m;
    m.AddElementControl(11, "C3");
    ECCell3D& c = dynamic_cast<ECCell3D&>(*m.m_ElementControls.at("C3"));
    c.SetDefaults();
    EXPECT_EQ(c.m_MinLength, 10);
    EXPECT_EQ(c.m_NewLength, 11);
    EXPECT_TRUE(c.m_VolumeConstraint);
    EXPECT_EQ(c.m_VolumeConstraintValue, 10);
    struct Case {
        const char* a;
        const char* b;
        double value;
    };
    const Case cases[] = {{"Green", "Green", 10}, {"Red", "Green", 0}, {"Medium", "Green", 10}, {"Red", "Medium", 0}};
    for (const Case& k : cases) EXPECT_EQ(c.GetFaceProperty(k.a, k.b), k.value) << k.a << k.b;
    double p = -1, v = -1, q = -1;
    c.GetFacePropertyVariation("Green", "Medium", p, v, q);
    EXPECT_EQ(p, 10);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(q, 0);
}

TEST(ECCell3D, RecordsAndReferences)
{
    CMekonData m;
    m.m_Dimension = kXYZ;
    std::string token;
    // A record ending with FaceProperties and a control name is complete after its line.
    ECCell3D* user = ReadControl<ECCell3D>(m, 11, "User 1 2 junk FaceProperties Tables\nTables 3", token);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(token, "Tables");
    EXPECT_EQ(user->GetFaceProperty("A", "B"), 0) << "no control named Tables";

    ECCell3D* tables = ReadControl<ECCell3D>(m, 11,
                                             "Tables 3 4 VolumeConstraint 2 EdgeTonus 0.5 AppliedPressure 7\n"
                                             "\tA\tB\n\t1\t2\t\n\t\t3\t\n"
                                             "\tVariation\n\t0.1\t0.2\t\n\t\t0.3\t\nNext",
                                             token);
    ASSERT_NE(tables, nullptr);
    EXPECT_EQ(token, "Next");
    EXPECT_EQ(tables->m_EdgeTonus, 0.5);
    EXPECT_EQ(tables->m_AppliedPressure, 7);
    double p = 0, v = 0, q = -1;
    user->GetFacePropertyVariation("B", "A", p, v, q);
    EXPECT_EQ(p, 2);
    EXPECT_EQ(v, 0.2);
    EXPECT_EQ(q, 0) << "no ChangeProbabilityPerStep table";
    ExpectRoundTrip(*tables, 11, kXYZ);
    ExpectRoundTrip(*user, 11, kXYZ);

    ECCell3D* plain = ReadControl<ECCell3D>(m, 11, "Plain 3 4\n\tA\n\t1\t\nNext", token);
    ASSERT_NE(plain, nullptr);
    plain->GetFacePropertyVariation("A", "A", p, v, q);
    EXPECT_EQ(p, 1);
    EXPECT_EQ(v, 0);
    ExpectRoundTrip(*plain, 11, kXYZ);

    m.AddElementControl(11, "Empty");
    ExpectRoundTrip(*m.m_ElementControls.at("Empty"), 11, kXYZ);
}

// Reading ChangeProbabilityPerStep seeds the process-wide random source with its seed.
TEST(ECCell3D, SeedRestartsTheRandomSequence)
{
    const std::string text = "Seeded 1 2\n\tA\n\t1\t\n\tVariation\n\t0.5\t\n\tChangeProbabilityPerStep\t77\n\t0.25\t\n";
    EngineUtil util;
    double draws[2][3];
    for (auto& row : draws) {
        FreshRead<ECCell3D> r(11, kXYZ, text);
        ECCell3D* c = r.control;
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->m_RandomSeed, 77);
        for (double& d : row) d = util.RandomUniform(0, 1);
        double p = 0, v = 0, q = 0;
        c->GetFacePropertyVariation("A", "A", p, v, q);
        EXPECT_EQ(q, 0.25);
        ExpectRoundTrip(*c, 11, kXYZ);
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(draws[0][i], draws[1][i]);
    korvo::CrtSrand(77);
    EXPECT_EQ(util.RandomUniform(0, 1), draws[0][0]);
}

TEST(ECInterface, NineNumbersInRecordOrder)
{
    CMekonData m;
    std::string token;
    ECInterface* c = ReadControl<ECInterface>(m, 13, "Bonds 1 2 3 4 5 6 7 8 9\nNext", token);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(token, "Next");
    const double fields[9] = {c->m_BondToTetherRateEnd, c->m_BondToTetherRateStart, c->m_BondToTetherLoadFactor,
                              c->m_BondToFreeRateEnd,   c->m_BondToFreeRateStart,   c->m_BondToFreeLoadFactor,
                              c->m_TetherToFreeRateEnd, c->m_TetherToFreeRateStart, c->m_TetherToFreeLoadFactor};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(fields[i], i + 1);
    EXPECT_EQ(Written(*c), "Bonds\t1\t2\t3\t4\t5\t6\t7\t8\t9\n");
}

// The word-style records of the solid controls take their options in any order and stop
// at the first other word.
TEST(SolidControls, KeywordOptionsInAnyOrder)
{
    struct Case {
        int code;
        int dimension;
        const char* text;
        int gauss, dlGauss;
        bool volume;
        const char* written;
    };
    const Case cases[] = {
        {5, kXYZ, "P 3 DLGauss 2 VolumeConstraint -1 Next", 3, 2, true, "P\t3\tDLGauss\t2\n\tVolumeConstraint\t-1\n"},
        {5, kXYZ, "P 3 VolumeConstraint -1 DLGauss 2 Next", 3, 2, true, "P\t3\tDLGauss\t2\n\tVolumeConstraint\t-1\n"},
        {5, kXYZ, "P 4 Next", 4, 0, false, "P\t4\n"},
        {5, kXY, "P 4 DLGauss 1 Next", 4, 1, false, "P\t4\tDLGauss\t1\n\n"},
        {5, kXY, "P VolumeConstraint 2 Next", 0, 0, true, "P\t0\tVolumeConstraint\t2\n"},
        {4, kXYZ, "B 2 0.5 DLGauss 3 Next", 2, 3, false, "B\t2\t0.5\tDLGauss\t3\n\n"},
        {4, kXY, "B 2 0.5 VolumeConstraint 1 Next", 2, 0, true, "B\t2\t0.5\tVolumeConstraint\t1\n"},
        {10, kXYZ, "T VolumeConstraint 2 VolumeConstraint 3 Next", 0, 0, true, "T\t\tVolumeConstraint\t3\n"},
        {10, kXYZ, "T Next", 0, 0, false, "T\t\n"},
    };
    for (const Case& k : cases) {
        FreshRead<ElementControl> r(k.code, k.dimension, k.text);
        ElementControl* c = r.control;
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(r.token, "Next") << k.text;
        if (auto* p = dynamic_cast<ECPenta*>(c)) {
            EXPECT_EQ(p->m_GaussPoints, k.gauss) << k.text;
            EXPECT_EQ(p->m_DLGauss, k.dlGauss) << k.text;
        }
        if (auto* b = dynamic_cast<ECBrick*>(c)) {
            EXPECT_EQ(b->m_GaussPoints, k.gauss) << k.text;
            EXPECT_EQ(b->m_AlternativeStiffness, 0.5) << k.text;
            EXPECT_EQ(b->m_DLGauss, k.dlGauss) << k.text;
        }
        EXPECT_EQ(c->m_VolumeConstraint, k.volume) << k.text;
        EXPECT_EQ(Written(*c), k.written) << k.text;
        ExpectRoundTrip(*c, k.code, k.dimension);
    }
    ExpectReadError(5, kXYZ, "P VolumeConstraint 1",
                    "line 1: expected the Gauss point count of an ECPenta control (an integer), found "
                    "'VolumeConstraint'");
}

TEST(PlaneControls, OneLineRecords)
{
    struct Case {
        int code;
        int dimension;
        const char* text;
        const char* written;
    };
    const Case cases[] = {
        {2, kXY, "Q PlaneStrain 0.5 2 1.5 DLGauss 3 VolumeConstraint 4\nNext",
         "Q\tPlaneStrain\t0.5\t2\t1.5\tDLGauss\t3\tVolumeConstraint\t4\n"},
        {2, kXYZ, "Q 3 0 junk VolumeConstraint 1\nNext", "Q\t3\t0\tVolumeConstraint\t1\n"},
        {2, 0, "Q 2 7 DLGauss 1\nNext", "Q\t2\t7\tDLGauss\t1\n"},
        {1, kXY, "T PlaneStress 0 AreaConstraint 2 5 0.1 UseStiffnessReduction\nNext",
         "T\tPlaneStress\t0\tUseStiffnessReduction\tAreaConstraint\t2\t5\t0.1\n"},
        {1, kXY, "T PlaneStrain 1 AreaConstraint 0 5 0.1 VolumeConstraint 2\nNext", "T\tPlaneStrain\t1\tVolumeConstraint\t2\n"},
    };
    for (const Case& k : cases) {
        FreshRead<ElementControl> r(k.code, k.dimension, k.text);
        ElementControl* c = r.control;
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(r.token, "Next") << k.text;
        EXPECT_EQ(Written(*c), k.written) << k.text;
        ExpectRoundTrip(*c, k.code, k.dimension);
    }
    CMekonData m;
    m.m_Dimension = kXY;
    std::string token;
    ECTri* tri = ReadControl<ECTri>(m, 1, "T PlaneStress 0 AreaConstraint 2 5 0.1\nNext", token);
    ASSERT_NE(tri, nullptr);
    EXPECT_EQ(tri->m_AreaConstraint, 2);
    EXPECT_EQ(tri->m_AreaConstraintCount, 5);
    EXPECT_EQ(tri->m_AreaConstraintValue, 0.1);
    ECQuad* quad = ReadControl<ECQuad>(m, 2, "Q PlaneStrain 0.5 2 1.5 DLGauss 3 VolumeConstraint 4\nNext", token);
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(quad->m_PlaneState, 1);
    EXPECT_EQ(quad->m_GaussPoints, 2);
    EXPECT_EQ(quad->m_DLGauss, 3);
    EXPECT_EQ(quad->m_VolumeConstraintValue, 4);
}

// Controls of a cell's sub-elements leave no trace in a written file.
TEST(PlaneControls, DoNotWriteLeavesNoTrace)
{
    CMekonData m;
    m.AddElementControl(1, "SubTri");
    m.AddElementControl(10, "SubTetra");
    dynamic_cast<ECTri&>(*m.m_ElementControls.at("SubTri")).m_DoNotWrite = true;
    dynamic_cast<ECTetra&>(*m.m_ElementControls.at("SubTetra")).m_DoNotWrite = true;
    for (const auto& [name, control] : m.m_ElementControls) EXPECT_EQ(Written(*control), "") << name;
    ECTri& tri = dynamic_cast<ECTri&>(*m.m_ElementControls.at("SubTri"));
    tri.m_DoNotWrite = false;
    tri.SetDefaults();
    EXPECT_EQ(Written(tri), "SubTri\tPlaneStress\t0\n");
}
