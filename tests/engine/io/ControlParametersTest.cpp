/*
 * Checks the controls block of a model file by turning text into a ControlParameters and back.
 * ReadBlock drives the reader key by key over a string and Written returns what the writer makes
 * of the result, so most tests need no file on disk. The large table fixes the written form of
 * each key it lists and requires that form to read back to itself. The other tests look at parsed
 * values, generated defaults, name tables, logging of unknown words and refusal of bad traction
 * grids.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/io/ControlParameters.h"
#include "engine/io/ModelFileInput.h"
#include "engine/io/OutputVariables.h"
#include "tests/engine/ModelTestSupport.h"

using namespace enginetest;

namespace {

// Reads a controls block the way the model file reader does: one key after another until a
// word that begins with "BEGIN" or the end.
bool ReadBlock(ControlParameters& c, const std::string& block, std::string* error = nullptr)
{
    ModelFileInput in;
    // The name given here stands in for a file name in error messages; the traction grid test
    // looks for it.
    in.OpenText(block, "controls.txt");
    std::string word;
    in.NextWord(word);
    // An empty word means the end of the text, so an empty block never enters the loop and leaves
    // the defaults in place. The failure check stops the loop at the first bad value.
    while (!word.empty() && word.rfind("BEGIN", 0) != 0 && !in.Failed()) {
        // The key is copied because ReadControls puts the next unread word into `word`, and that
        // is the only thing that moves the loop forward. Without the copy the key could change
        // while its values are still being read.
        const std::string key = word;
        c.ReadControls(in, key, word);
    }
    if (error) *error = in.Error();
    return !in.Failed();
}

std::string Written(const ControlParameters& c)
{
    std::ostringstream out;
    // Fifteen digits expose a value that passed through single precision: 0.1 would come out as
    // 0.100000001490116. At the stream's default of 6 digits both would print as 0.1.
    out.precision(15);
    c.WriteControls(out);
    return out.str();
}

bool Has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

}  // namespace

// Each line read and written back; `written` must appear in the output, `absent` must not.
TEST(ControlParameters, KeysAreWrittenBackInTheirForm)
{
    struct Case {
        const char* block;
        const char* written;
        const char* absent;
    };
    // The output is a normal form, not a copy of the input. Bounds are put in ascending order, so
    // 5 1 8 2 becomes 1 5 2 8. Pseudopods comes back as Lamellipodia, an unknown solver as Unknown
    // and an unknown protrusion rate type as a question mark. Keys that would have no effect or
    // repeat a default are left out, such as CheckBondsEvery 1 or Protrusions with rate 0, and
    // SpecialAction drops the number after Fixed but keeps it after StdDev. A new key needs a row
    // here for its written form.
    const Case cases[] = {
        {"", "StartingTime\t0\nNumberSteps\t1\nStepSize\t0\nActiveStep\t0\nActiveTime\t0\nOutputEvery\t1\n"
             "ConstraintReduction\t1\t1\t2\t1\t0.8\nSolver\tUmfPack\nStiffnessReduction\t0\n"
             "KtoA\tTraditional\nRandomSeed\t777\nOutputVariables\nScreenOutput\n",
         "NonLinearStep"},
        {"OutputTractionForces 5 1 8 2 0.5 3\n", "OutputTractionForces\t1 5 2 8\t0.5 3\n", nullptr},
        {"MaintainWoundTrusses 2.5\n", "MaintainWoundTrusses 2.5\n", nullptr},
        {"MaintainWoundTrusses [(0,1),(10,3)]\n", "MaintainWoundTrusses  [(0,1),(10,3)]\n", nullptr},
        {"MaintainWoundTrusses []\n", "MaintainWoundTrusses  []\n", nullptr},
        {"UseEdgeTonusFromCMMFile TonusABR (1,0,1) AreaChange (0)\n",
         "UseEdgeTonusFromCMMFile TonusABR (1,0,1) AreaChange (0)\n", nullptr},
        {"SpecialAction 0.5 Tumor Fixed 2\n", "SpecialAction\t0.5 Tumor Fixed\n", nullptr},
        {"SpecialAction 0.5 Tumor StdDev 2\n", "SpecialAction\t0.5 Tumor StdDev 2\n", nullptr},
        {"ScreenOutput Ftonus full\n", "ScreenOutput\tFtonus\tfull\n", nullptr},
        {"Solver Iterative\n", "Solver\tIterative\n", "ConstraintReduction"},
        {"Solver Iterative\n", "Solver\tIterative\n", "KtoA"},
        {"Solver Magic\n", "Solver\tUnknown\n", nullptr},
        {"NonLinearStep 0 5\n", "StepSize", "NonLinearStep"},
        {"NonLinearStep 0.1 5\n", "NonLinearStep\t0.1\t5\n", nullptr},
        {"RestartEvery 0\nOutputEveryData 0\nCheckBondsEvery 1\n", "RestartEvery\t0 \n", "OutputEveryData"},
        {"RestartEvery 0\nOutputEveryData 0\nCheckBondsEvery 1\n", "OutputEvery\t1\n", "CheckBondsEvery"},
        {"RestartEvery -2 rst\n", "RestartEvery\t-2 rst\n", nullptr},
        {"RestartEvery 0\nOutputEveryData 0\nCheckBondsEvery 1\n", "OutputEvery\t1\n", "OutputEveryData"},
        {"CheckBondsEvery 1\n", "OutputEvery\t1\n", "CheckBondsEvery"},
        {"CheckBondsEvery 0\n", "CheckBondsEvery\t0\n", nullptr},   // no bond check: kept, not read back as 1
        {"CheckBondsEvery -3\n", "CheckBondsEvery\t-3\n", nullptr},
        // The time as the run had it, not in single precision (0.100000001490116).
        {"ActiveTime 0.1\n", "ActiveTime\t0.1\n", nullptr},
        {"NonLinearStep 0.3 0.2\nStepReferenceTime 2.5\n", "NonLinearStep\t0.3\t0.2\nStepReferenceTime\t2.5\n", nullptr},
        {"CloneTable 2 1 6 3 4 5 1\n", "CloneTable\t2\t1 6 3\t4 5 1\n", nullptr},
        {"Mitosis 0.01 0 0 0 0 0 1 NextDivide ExponentSided 1.5 RatePercent\n",
         "Mitosis\t0.01\t0\t0\t0\t0\t0\t1\tRatePercent\tNextDivide ExponentSided 1.5\n"
         "MitosisHistogramSize\t12\nMitosisFirstEdge\nMitosisSecondEdge CellCentroid\n",
         nullptr},
        // A rule of rate 0 divides nothing, but its numbers drive the mitosis phases: kept.
        {"Mitosis 0 0 0 0 0 0 1\n", "Mitosis\t0\t0\t0\t0\t0\t0\t1", nullptr},
        {"Mitosis2 0.5 0 0 0 0 0 1 NextDivide ExponentSided 3 RatePercent DirectedVariation 4\n",
         "Mitosis2\t0.5\t0\t0\t0\t0\t0\t1\tNextDivide ExponentSided 3\n", "MitosisHistogramSize"},
        {"MitosisSecondEdge KernelMatrix\n1 2 3\n4 5 6\n7 8 9\nMitosis 1 0 0 0 0 0 1\n",
         "MitosisSecondEdge KernelMatrix\n\t1\t2\t3\n\t4\t5\t6\n\t7\t8\t9\n", nullptr},
        {"Pseudopods 1 2 3 4 5\n", "Lamellipodia\t1\t2\t3\t4\t5\tConstantLiving -1\n", nullptr},
        {"Lamellipodia 1 2 3 4 5 ExtendMaxEdgeGroups 7\n", "Lamellipodia\t1\t2\t3\t4\t5\tConstantLiving -1\n",
         "ExtendMaxEdgeGroups"},
        {"PriorityLamellipod 3\n", "PriorityLamellipod\n3\n", nullptr},
        {"Contraction 0.5 1 2 3 4\n", "Contraction\t0.5\t1 2\t3 4\n", nullptr},
        {"Contraction 0.5 1 2 3 4 SpecifyOnlyForCellType Epi Mes\n",
         "Contraction\t0.5\t1 2\t3 4\tSpecifyOnlyForCellType\tEpi\tMes\t\n", nullptr},
        {"VarnDetach 2 Squish\n", "VarnDetach\t2\tSquish\n", nullptr},
        {"VarnDetach 1 Smooth 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n",
         "VarnDetach\t1\tSmooth\n1\t2\t3\t4\n5\t6\t7\t8\n9\t10\t11\t12\n13\t14\t15\t16\n", nullptr},
        {"Protrusions 0.5 Weekly Success 1 Weight 1 1 1 0 0 Node Duration 1 0 Strength 1 0 1 0 Length 1 0 1 0 "
         "EdgeSelection Random Dir Global 0.3 0.7\n",
         "Protrusions\t0.5 ? Success 1 Weight 1 1 1 0 0 Node Duration 1 0 Strength 1 0 1 0 Length 1 0 1 0 "
         "Reduction 0 Width 1 0 EdgeSelection Random Dir Global 0.3 0.7\n",
         nullptr},
        {"Protrusions 0 Percent\n", "StepSize", "Protrusions"},
        {"CellSpecialAction Index 3 TimingSteps 50 SetTypeTo Wound Cells 7 8 9\n",
         "CellSpecialAction Index 3 TimingSteps 50 SetTypeTo Wound Cells 7 8 9\n", nullptr},
        {"NCSpecialNot1 Red *All*\n", "NCSpecialNot1\tRed\t*All*\n", nullptr},
        {"DefaultSettings\nOutputOnViolation\nCreateCMMInputFromScarFile File scar.txt\n", "StepSize",
         "OutputOnViolation"},
        // An empty restart file name does not take the next key's line as the name.
        {"RestartEvery 5\nNumberSteps 9\n", "NumberSteps\t9\n", nullptr},
    };
    for (const Case& c : cases) {
        ControlParameters params;
        std::string error;
        ASSERT_TRUE(ReadBlock(params, c.block, &error)) << c.block << error;
        const std::string out = Written(params);
        EXPECT_TRUE(Has(out, c.written)) << c.block << "\n---\n" << out;
        // A null `absent` means the row has nothing to exclude.
        if (c.absent) {
            EXPECT_FALSE(Has(out, c.absent)) << c.block << "\n---\n" << out;
        }
        // What is written reads back to the same text.
        ControlParameters back;
        // The first pass may reorder or drop words, but a second must change nothing. Only texts
        // are compared, so a field the writer leaves out is not covered by this check; ReadValues
        // looks at fields directly.
        ASSERT_TRUE(ReadBlock(back, out, &error)) << out << error;
        EXPECT_EQ(Written(back), out) << c.block;
    }
}

TEST(ControlParameters, ReadValues)
{
    ControlParameters c;
    ASSERT_TRUE(ReadBlock(c, "MaintainWoundTrusses [(0,1),(10,3)]\n"
                             "MitosisFirstEdge 0.1 0.2 0.3 0.2 0.2\n"
                             "CellSpecialAction Index 3 TimingSteps 50 SetTypeTo Wound Cells 7 8 9\n"
                             "CellSpecialAction Index 3 TimingSteps 50 SetTypeTo Wound Cells 7 8 9\n"
                             "Mitosis2 1 0 0 0 0 0 1 NextDivide ExponentSided 3\n"
                             "Protrusions 1 Percent Success 1 Weight 1 1 1 0 0 Node Duration 1 0 Strength 1 0 1 0 "
                             "Length 1 0 1 0 EdgeSelection Random Dir Wound [(0,1),(100,0)]\n"
                             "UseEdgeTonusFromCMMFile TonusABR (1,0,1) AreaChange (0)\n"));
    // The curve runs straight between its points: halfway from (0,1) to (10,3) the value is 1 + 2
    // * 5/10 = 2. Outside the points the nearest end value holds, hence 1 at -1 and 3 at 20.
    EXPECT_EQ(c.WoundTrussValueAt(5), 2.0);
    EXPECT_EQ(c.WoundTrussValueAt(-1), 1.0);
    EXPECT_EQ(c.WoundTrussValueAt(20), 3.0);
    ASSERT_EQ(c.m_FirstEdgeSums.size(), 5u);
    // The weights 0.1 0.2 0.3 0.2 0.2 are stored as running sums, 0.1 0.3 0.6 0.8 1.0. The
    // comparison has a tolerance because these decimals do not add up exactly in binary.
    EXPECT_NEAR(c.m_FirstEdgeSums[2], 0.6, 1e-12);
    EXPECT_NEAR(c.m_FirstEdgeSums[4], 1.0, 1e-12);
    // The same line is read twice, and its three ids are appended again without removing
    // duplicates: 3 + 3 = 6.
    EXPECT_EQ(c.m_CellSpecialIDs.size(), 6u) << "cell ids are appended";
    // Mitosis2 fills index 1. Only that rule is in the block, so the first rule's exponent must
    // still be 1.25.
    EXPECT_EQ(c.m_Mitosis[1].m_DivisionExponent, 3.0);
    EXPECT_EQ(c.m_MitosisDivisionExponent, 1.25) << "the first rule's exponent is its own";
    // This curve falls from 1 at 0 to 0 at 100, so it gives 0.5 at 50 and holds its end values
    // beyond, like the truss curve.
    EXPECT_EQ(c.m_Protrusions.WoundCurveValueAt(50), 0.5);
    EXPECT_EQ(c.m_Protrusions.WoundCurveValueAt(-3), 1.0);
    EXPECT_EQ(c.m_Protrusions.WoundCurveValueAt(300), 0.0);
    EXPECT_TRUE(c.m_TonusABR[0] && !c.m_TonusABR[1] && c.m_TonusABR[2] && !c.m_AreaChange);
}

TEST(ControlParameters, UnknownKeyIsLoggedOncePerWord)
{
    // The capture has to exist before the block is read, or the messages would be missed.
    LogCapture log;
    ControlParameters c;
    ASSERT_TRUE(ReadBlock(c, "Mystery 1 2\nNumberSteps 4\n"));
    // How many values an unknown key has cannot be known, so each is tried as a key in turn:
    // Mystery, 1 and 2 give three messages. The read does not fail, and NumberSteps after them is
    // still taken.
    EXPECT_EQ(log.Count("Unknown Control Parameter Name in Data File\n"), 3);
    EXPECT_EQ(c.m_NumberSteps, 4);
}

TEST(ControlParameters, OutputVariableListWrapsEveryTenItems)
{
    std::string line = "OutputVariables";
    // Even items are NodePos with their index as argument, odd ones NumCells without one, so the
    // list shows whether an item and its argument count as one.
    for (int i = 0; i < 25; ++i) line += i % 2 ? " NumCells" : " NodePos " + std::to_string(i);
    ControlParameters c;
    ASSERT_TRUE(ReadBlock(c, line + "\n"));
    ASSERT_EQ(c.m_OutputTypes.size(), 25u);
    const std::string out = Written(c);
    const std::size_t first = out.find(" CONT\n\t\t\t");
    // This must stop the test: with npos, `first + 1` would wrap to 0 and the next search would
    // start over. The 25 items fill rows of 10, 10 and 5, hence two continuation marks.
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(out.find(" CONT\n\t\t\t", first + 1), std::string::npos);
    ControlParameters back;
    ASSERT_TRUE(ReadBlock(back, out));
    EXPECT_EQ(back.m_OutputTypes, c.m_OutputTypes);
    EXPECT_EQ(back.m_OutputArguments, c.m_OutputArguments);
    // Arguments stay aligned with the types: item 24 has its text at index 24, although the odd
    // items before it have no argument.
    EXPECT_EQ(back.m_OutputArguments[24], "24");
}

TEST(ControlParameters, GeneratedModelDefaults)
{
    ControlParameters c;
    c.SetGeneratedModelDefaults();
    EXPECT_EQ(c.m_NumberSteps, 1000);
    // The default is the float 0.1 widened to double, which differs from the double 0.1, so an
    // exact comparison needs the same cast.
    EXPECT_EQ(c.m_StepSize, static_cast<double>(0.1f));
    EXPECT_TRUE(c.m_BlowUp);
    EXPECT_EQ(c.m_BlowUpLimit, 1000.0);
    EXPECT_EQ(c.m_OutputEveryData, 10);
}

TEST(ProtrusionSettings, Names)
{
    EXPECT_EQ(ProtrusionRateTypeFromName("Number"), 2);
    // An unknown name gives -1, and -1 gives the question mark that the Weekly row of the table
    // above expects in the output.
    EXPECT_EQ(ProtrusionRateTypeFromName("Weekly"), -1);
    EXPECT_STREQ(ProtrusionRateTypeName(-1), "?");
    EXPECT_EQ(ProtrusionDirectionFromName("Stress"), 3);
    EXPECT_STREQ(ProtrusionDirectionName(4), "Wound");
    EXPECT_EQ(EdgeSelectionFromName("WoundDistance"), 1);
    EXPECT_STREQ(EdgeSelectionName(2), "?");
}

// Traction grids with spacings of 0 or less (or a grid too large to hold) are refused when the
// controls are read, naming the key; a sound grid reads.
TEST(ControlParameters, TractionGridSpacingsMustBePositive)
{
    struct Case {
        const char* line;
        bool accepted;
    };
    // The line holds two pairs of bounds and then two spacings. The sound row spans 100 and 50 at
    // a spacing of 10, about 10 by 5 steps; the last row would need some 1e18 points. The nan row
    // matters because nan compares false with everything, so a test for "0 or less" alone would
    // let it pass.
    const Case cases[] = {
        {"OutputTractionForces 0 100 0 50 10 10\n", true},
        {"OutputTractionForces 0 100 0 50 0 10\n", false},
        {"OutputTractionForces 0 100 0 50 10 -1\n", false},
        {"OutputTractionForces 0 100 0 50 nan 10\n", false},
        {"OutputTractionForces 0 1e9 0 1e9 1 1\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ControlParameters params;
        std::string error;
        EXPECT_EQ(ReadBlock(params, c.line, &error), c.accepted) << error;
        if (!c.accepted) {
            // The message has to name both the key and the text it came from, so that a user can
            // find the line.
            EXPECT_TRUE(Has(error, "OutputTractionForces")) << error;
            EXPECT_TRUE(Has(error, "controls.txt")) << error;
        }
    }
}
