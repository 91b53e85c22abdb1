// What each menu generator makes with its default settings runs its whole run, as written, and
// says no warning on the way (the Voronoi tissues are run through their program, in the tools'
// tests). The circular epithelium's default constants cannot: its dialog and the README say
// so, and the remedy they name runs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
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

// The epithelium's own defaults: a Mesoderm Apical Tonus and no elastic constant pull the
// outermost apical edges of the mesoderm (nodes 66-67 and 79-80) shorter every step until a
// pass moves their ends past each other (near step 296): cells 354 and 367 then cross
// themselves. Such a folded edge is taken back and exchanged; the unresisted tonus folds it
// again, the run goes on to its end and ends damaged, naming the cell whose edges cross, with
// a non-zero status (6). Without the fold rule the same cells stayed crossed unseen until the
// edges vanished and the step turned singular at step 354; the run was damaged either way,
// now it says so. No warning comes before the one that says so.
TEST(GeneratorDefaults, TheEpitheliumsDefaultConstantsStopWhereTheDialogSays)
{
    enginetest::TempDir folder;
    CMekonData model("Generate");
    CCircEpithelium(CircEpitheliumSettings(), model).Generate();
    const std::filesystem::path file = folder / "epithelium.txt";
    ASSERT_EQ(model.SaveModel(file.string()), 3) << model.LastError();
    const tooltest::Result r = tooltest::RunMekon(folder, tooltest::Quoted(file));
    EXPECT_EQ(r.status, 6) << r.err;
    EXPECT_NE(r.err.find("run ended at step 500"), std::string::npos) << r.err;
    const std::string damaged = "The tissue the run ended with is damaged: ";
    EXPECT_NE(r.err.find(damaged), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" whose edges cross each other: "), std::string::npos) << r.err;
    // The log names the mesoderm's outermost apical edge as the one folded.
    std::ifstream logFile(folder / "epitheliumLog.txt");
    const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("Edge 660067 between cells 354 and 10000001 is folded"), std::string::npos);
    EXPECT_EQ(r.out.find("WARNING"), r.out.find("WARNING " + damaged)) << r.out;
}
