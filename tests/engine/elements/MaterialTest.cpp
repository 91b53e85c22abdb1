#include <gtest/gtest.h>

#include <locale>
#include <memory>
#include <sstream>
#include <string>

#include "engine/elements/Elastic.h"
#include "engine/elements/NLElastic.h"
#include "engine/elements/Patch.h"
#include "engine/elements/SMaterial.h"
#include "engine/elements/Tissue.h"
#include "engine/elements/TrussMaterial.h"
#include "engine/elements/ViscoElastic.h"
#include "engine/elements/Viscous.h"
#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"
#include "tests/engine/ModelTestSupport.h"

namespace {

// Reads one material record (name first) of the given type into a model of the given
// dimension; `next` receives the word after the record.
SMaterial* ReadRecord(CMekonData& m, int type, const std::string& text, std::string& next)
{
    ModelFileInput in;
    in.OpenText(text, "materials.txt");
    std::string name;
    in.NextWord(name);
    if (!m.AddMaterial(type, name, 0, 0)) return nullptr;
    SMaterial* material = m.m_Materials[name].get();
    EXPECT_TRUE(material->Read(in, name, next)) << in.Error();
    return material;
}

std::string Written(SMaterial& material)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(15);
    material.Write(out);
    return out.str();
}

}  // namespace

// Every record reads, writes back byte for byte, and hands back the word after it.
TEST(Material, RecordsWriteBackWhatTheyRead)
{
    struct Case {
        int type;
        int dimension;
        const char* record;   // as the writer writes it
    };
    const Case cases[] = {
        {2, 1, "EL1\t3.5\t0.3\n"},
        {3, 1, "VI1\t0.5\t0.25\n"},
        {1, 1, "VE1\t1\t2\t3\t4\t0.3\n"},
        {6, 1, "TI1\t999888777\t12\t0.7\t2.5\n"},
        {0, 1, "TRa\t0.5P0.1\t2\t100\t10\t0\t0\t0.3\t0\t0\t0\t0\t0\t0\tMinLengthStiff\t0.2\t50"
               "\tMinLengthFraction\t0.2\tTimeTonus [(0,1),(10,2)]\n"},
        {0, 1, "TR1\t-1.5\t0\t1\t0\t0\t0\t0\t1\t1\t2\t3\t4\t5\tMinLengthShrink\t0.3\t0.6\t12\tMinLengthFraction\t0.3\n"},
        {0, 1, "TR2\t1\t0\t1\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\tMaxLengthStiff\t1.5\t20\tAgeTonus [(-1,0.5)]\n"},
        {4, 1, "NL1\t0.3\tStressStrain\t0\t0.1\t0\t1\t2\n\tStressStrain\t0.1\t1\t0.5\t3\t0\n\t"},
        {4, 1, "NL2\t0.3\tType2Power\t3\t2\t1\n"},
        {4, 1, "NL3\t0.3\t"},
        {5, 1, "CP1\t1.3\t1.2\t30\t5\n\tSelfRoundInc\t1\t0.5\t1.1\n\tSelfRoundDec\t1\t0.25\t1.25\n"
               "\tMitosis\t1\t0.2\t0.3\t0.01\n\tLamellipodia\t1\t5\t(0.6,0.8)\n\tAreaDependent\t0.4\n"},
        {5, 5, "CP2\t1\t1\t0\t0\n\tSelfRoundInc\t1\t0\t1\n\tSelfRoundDec\t1\t0\t1.25\n"
               "\tMitosis\t1\t0\t0\t0\n\tLamellipodia\t0\t50\t(0,0,1)\n\tAreaDependent\t0\n"},
        // Mended writer: groups with a zero or negative stiffness or step count are kept.
        {0, 1, "TR3\t0\t0\t1\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\tMinLengthShrink\t0.3\t0.6\t0\tMinLengthFraction\t0.3\n"},
        {0, 1, "TR4\t0\t0\t1\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\tMaxLengthStiff\t1.5\t0\n"},
        {0, 1, "TR5\t0\t0\t1\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\tMinLengthStiff\t-0.2\t-5\tMinLengthFraction\t-0.2\n"},
        // Mended writer: a power law keeps the segments read with it.
        {4, 1, "NL4\t0.3\tStressStrain\t0\t1\t0\t1\t0\n\tType2Power\t3\t2\t1\n"},
    };
    for (const Case& c : cases) {
        CMekonData m;
        m.m_Dimension = c.dimension;
        std::string next;
        SMaterial* material = ReadRecord(m, c.type, std::string(c.record) + "NEXT 1 2\n", next);
        ASSERT_NE(material, nullptr) << c.record;
        EXPECT_EQ(material->m_Type, c.type);
        EXPECT_EQ(next, "NEXT") << c.record;
        EXPECT_EQ(Written(*material), c.record);
    }
}

// The truss material record of the worked example: the values land in their fields.
TEST(Material, TrussMaterialFields)
{
    CMekonData m;
    m.m_Dimension = 1;
    std::string next;
    auto* t = static_cast<TrussMaterial*>(ReadRecord(
        m, 0,
        "TRa 0.5P0.1 2 100 10 0 0 0.3 0 0 0 0 0 0 MinLengthStiff 0.2 50 TimeTonus [(0,1),(10,2),(0,7)] (99,9)\n"
        "NEXT",
        next));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_Tonus, 0.5);
    EXPECT_EQ(t->m_TonusRate, 0.1);
    EXPECT_EQ(t->m_LengthTonus, 2);
    EXPECT_EQ(t->m_ElasticModulus, 100);
    EXPECT_EQ(t->m_Viscosity, 10);
    EXPECT_EQ(t->m_PoissonRatio, 0.3);
    EXPECT_EQ(t->m_MinLengthFraction, 0.2);
    EXPECT_EQ(t->m_MinLengthStiffness, 50);
    ASSERT_EQ(t->m_TonusTable.size(), 2u) << "a key read twice keeps its first value; nothing after ']'";
    EXPECT_EQ(t->m_TonusTable.at(0), 1);
    EXPECT_FALSE(t->m_AgeTonus);
    EXPECT_EQ(next, "NEXT");

    // A record keeps one length group. A second one, handed back, became a material named after
    // its keyword: it is passed over (with a warning), and the record ends after it.
    CMekonData m2;
    m2.m_Dimension = 1;
    const SMaterial* second =
        ReadRecord(m2, 0, "TRb 1 0 1 0 0 0 0 0 0 0 0 0 0 MinLengthStiff 0.2 50 MaxLengthStiff 2 3\nNEXT\n", next);
    EXPECT_EQ(next, "NEXT");
    const auto* kept = dynamic_cast<const TrussMaterial*>(second);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->m_MinLengthFraction, 0.2);
    EXPECT_EQ(kept->m_MinLengthStiffness, 50);
    EXPECT_EQ(kept->m_MaxLengthStiffness, 0);
}

// A tonus word that reads as no finite number ("nan", "inf", or one beyond the double's
// range, before or after the "P" of its rate) is refused naming the file, the line and the
// word, as every other number of the record is; it was read as 0 without a word. A word that
// starts with no number at all keeps the old reading, 0.
TEST(Material, TrussTonusThatIsNoFiniteNumberIsRefused)
{
    struct Case {
        const char* word;
        bool refused;
    };
    const Case cases[] = {{"nan", true}, {"-inf", true}, {"inf", true}, {"1e999", true}, {"0.5Pnan", true},
                          {"nanP0.1", true}, {"0.5P0.1", false}, {"x", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        CMekonData m;
        m.m_Dimension = 1;
        ASSERT_TRUE(m.AddMaterial(0, "TRa", 0, 0));
        ModelFileInput in;
        in.OpenText(std::string("\n") + c.word + " 2 100 10 0 0 0.3 0 0 0 0 0 0\nNEXT", "materials.txt");
        std::string next;
        const bool read = m.m_Materials["TRa"]->Read(in, "TRa", next) && !in.Failed();
        EXPECT_EQ(read, !c.refused);
        if (c.refused)
            EXPECT_NE(in.Error().find(std::string("materials.txt: line 2: expected the tonus (a number), found '") + c.word),
                      std::string::npos)
                << in.Error();
    }
}

TEST(Material, TonusTableIsClampedAndLinear)
{
    CMekonData m;
    TrussMaterial t;
    t.m_pOwner = &m;
    t.m_AgeTonus = true;
    t.m_TonusTable = {{0, 1}, {10, 2}};
    const double at[][2] = {{-5, 1}, {0, 1}, {5, 1.5}, {10, 2}, {20, 2}};
    for (const auto& a : at) EXPECT_DOUBLE_EQ(t.GetTableTonus(a[0]), a[1]) << a[0];
    t.m_TonusTable = {{3, 7}};
    for (double x : {-1.0, 3.0, 9.0}) EXPECT_EQ(t.GetTableTonus(x), 7);
    // A time table ignores the age given and reads the model's clock.
    t.m_TonusTable = {{0, 1}, {10, 2}};
    t.m_AgeTonus = false;
    m.m_Controls.m_ActiveTime = 5;
    EXPECT_DOUBLE_EQ(t.GetTableTonus(100), 1.5);
    t.m_TonusTable.clear();
    EXPECT_EQ(t.GetTableTonus(5), 0);
}

TEST(Material, NonlinearCurves)
{
    enginetest::LogCapture log;
    NLElastic power;
    power.m_CurveKind = 1;
    power.m_PowerFactor = 3;
    power.m_PowerExponent = 2;
    power.m_PowerMinModulus = 1;
    EXPECT_DOUBLE_EQ(power.GetStress(0.5), 0.75);
    EXPECT_DOUBLE_EQ(power.GetModulus(0.5), 3);
    EXPECT_DOUBLE_EQ(power.GetModulus(0.1), 1) << "0.6 is below the floor";

    NLElastic table;
    table.m_SegmentFrom = {0, 0.5};
    table.m_SegmentTo = {0.5, 1};
    table.m_SegmentA = {0, 10};
    table.m_SegmentB = {2, 0};
    table.m_SegmentC = {4, 0};
    EXPECT_DOUBLE_EQ(table.GetStress(0.5), 0 + 2 * 0.5 + 4 * 0.25) << "the first segment wins a shared end";
    EXPECT_DOUBLE_EQ(table.GetModulus(0.5), 2 + 2 * 4 * 0.5);
    EXPECT_DOUBLE_EQ(table.GetStress(0.75), 10);
    EXPECT_EQ(log.Captured(), "");
    EXPECT_EQ(table.GetStress(2), 0);
    EXPECT_EQ(table.GetModulus(-1), 0);
    EXPECT_EQ(log.Count("NLElastic stress-strain curve not defined for current strain: error"), 2);
}

// A materials block: names no element references take their type from their name; the
// factory gives Elastic and Viscous their two values.
TEST(Material, UnreferencedNamesTakeTheirTypeFromTheirName)
{
    struct Case {
        const char* name;
        const char* values;
        int type;
    };
    const char* truss = " 1 0 1 0 0 0 0 0 0 0 0 0 0\n";
    const Case cases[] = {{"XTR1", truss, 0}, {"EL1", " 1 0.3\n", 2}, {"TREL", truss, 0}, {"Soft", " 1 0.3\n", 3}};
    for (const Case& c : cases) {
        enginetest::LogCapture log;
        CMekonData m;
        std::string word;
        const std::string text = std::string("BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n"
                                             "BEGIN_MATERIALS\n") +
                                 c.name + c.values;
        ASSERT_TRUE(m.m_Reader.ReadModelText(m, text, "m.txt", word)) << m.m_Reader.Error();
        ASSERT_EQ(m.m_Materials.count(c.name), 1u) << c.name;
        EXPECT_EQ(m.m_Materials[c.name]->m_Type, c.type) << c.name;
        EXPECT_EQ(log.Count("Material Name in Data File has not been Referenced by an Element\n"), 1);
    }
    CMekonData m;
    ASSERT_EQ(m.AddMaterial(2, "EL9", 4.5, 0.25), 1);
    EXPECT_EQ(static_cast<Elastic&>(*m.m_Materials["EL9"]).m_ElasticModulus, 4.5);
    ASSERT_EQ(m.AddMaterial(3, "VI9", 7, 0.1), 1);
    EXPECT_EQ(static_cast<Viscous&>(*m.m_Materials["VI9"]).m_PoissonRatio, 0.1);
    EXPECT_EQ(m.AddMaterial(2, "VI9", 1, 1), 0) << "a taken name keeps its material";
    EXPECT_EQ(static_cast<Viscous&>(*m.m_Materials["VI9"]).m_Viscosity, 7);
}

// A material name whose first two letters name no material type stops the load with a message
// naming the material, the file and the line; the process goes on and the file is untouched.
TEST(Material, UnknownMaterialPrefixFailsTheLoad)
{
    enginetest::TempDir dir;
    const auto file = dir / "m.txt";
    const std::string text = "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\nBEGIN_NODES\n1 0 0 0 0\n2 1 0 1 0\n"
                             "BEGIN_ELEMENTS\n1\tTruss\tTR1\t1\t2\t1\t0\n2\tTruss\tTx1\t1\t2\t1\t0\n"
                             "BEGIN_MATERIALS\nTR1\t0\t0\t1\t0\t0\t0\t0.3\t0\t0\t0\t0\t0\t0\n";
    enginetest::WriteAll(file, text);
    enginetest::LogCapture log;
    CMekonData m(file.string());
    EXPECT_EQ(m.LoadModel(false), 0);
    EXPECT_NE(m.LastError().find(file.string() + ": line 11: error! Material Tx1 is not named properly."),
              std::string::npos)
        << m.LastError();
    EXPECT_NE(log.Captured().find("error! Material Tx1 is not named properly.  Cannot determine type."),
              std::string::npos);
    EXPECT_EQ(enginetest::ReadAll(file), text);
}
