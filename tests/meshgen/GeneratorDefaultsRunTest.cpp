// What each menu generator makes with its default settings runs its whole run, as written, and
// says no warning on the way (the Voronoi tissues are run through their program, in the tools'
// tests). The circular epithelium's default constants cannot: its dialog and the README say
// so, and the remedy they name runs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "engine/model/CMekonData.h"
#include "meshgen/CCircEpithelium.h"
#include "meshgen/CQuadBlock.h"
#include "meshgen/CTruss1D.h"
#include "tests/meshgen/GeneratedModelChecks.h"

TEST(GeneratorDefaults, EachRunsItsWholeRunWithoutAWarning)
{
    struct Case {
        const char* name;
        std::function<void(CMekonData&)> generate;
    };
    const Case cases[] = {
        {"epithelium", [](CMekonData& m) {
             CircEpitheliumSettings s;
             s.m_MAKK = 50.0;   // the dialog's remedy for the vanishing apical edges
             CCircEpithelium(s, m).Generate();
         }},
        {"block", [](CMekonData& m) { CQuadBlock(QuadBlockSettings(), m).Generate(); }},
        {"rods", [](CMekonData& m) { CTruss1D(Truss1DSettings(), m).Generate(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enginetest::TempDir folder;
        CMekonData model("Generate");
        c.generate(model);
        const std::filesystem::path file = folder / (std::string(c.name) + ".txt");
        ASSERT_EQ(model.SaveModel(file.string()), 3) << model.LastError();
        generatedmodel::ExpectWholeRunWithoutAWarning(folder, file);
    }
}

// The epithelium's own defaults: a Mesoderm Apical Tonus and no elastic constant shorten the
// outermost apical edges of the mesoderm to nothing, and the run stops on a singular matrix at
// step 354 (as the dialog says), without a warning before. The stop names those trusses and
// their unresisted tonus as the cause, not the conditions (none of them is redundant: the
// same step runs on with the tonus taken off).
TEST(GeneratorDefaults, TheEpitheliumsDefaultConstantsStopWhereTheDialogSays)
{
    enginetest::TempDir folder;
    CMekonData model("Generate");
    CCircEpithelium(CircEpitheliumSettings(), model).Generate();
    const std::filesystem::path file = folder / "epithelium.txt";
    ASSERT_EQ(model.SaveModel(file.string()), 3) << model.LastError();
    const tooltest::Result r = tooltest::RunMekon(folder, tooltest::Quoted(file));
    EXPECT_NE(r.status, 0);
    // Near step 354: where exactly the edges vanish may move a step with the last bits of
    // the machine's arithmetic.
    const std::string key = "the run stopped at step ";
    const std::size_t at = r.err.find(key);
    ASSERT_NE(at, std::string::npos) << r.err;
    const int step = std::atoi(r.err.c_str() + at + key.size());
    EXPECT_GE(step, 340) << r.err;
    EXPECT_LE(step, 370) << r.err;
    EXPECT_NE(r.err.find("singular"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Trusses shortened to nothing: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(\"TRMesoApical42\", nodes "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("a tonus of 5 and no elastic or Maxwell modulus"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the model's own numbers, not its conditions, make the step singular"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
}
