// What each menu generator makes with its default settings runs its whole run, as written, and
// says no warning on the way (the Voronoi tissues are run through their program, in the tools'
// tests). The circular epithelium's default constants cannot: its dialog and
// docs/generators-and-converters.md say so, and the remedy they name runs.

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
#include "tests/tools/RunOnCompare.h"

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
// pass moves their ends past each other (step 296): cells 354 and 367 then cross themselves.
// Those edges are not exchanged, as their nodes are corners of the cytoplasm's quadrilaterals
// (an exchange turned the quads with them, and the unresisted tonus folded the new edge again:
// 192 exchanges, and the run ended damaged at step 500). The edges vanish and the step turns
// singular at step 354; the run stops naming the trusses that shortened to nothing, and the
// cells those trusses folded, since when and by which edge.
TEST(GeneratorDefaults, TheEpitheliumsDefaultConstantsStopWhereTheDialogSays)
{
    enginetest::TempDir folder;
    CMekonData model("Generate");
    CCircEpithelium(CircEpitheliumSettings(), model).Generate();
    const std::filesystem::path file = folder / "epithelium.txt";
    ASSERT_EQ(model.SaveModel(file.string()), 3) << model.LastError();
    const tooltest::Result r = tooltest::RunMekon(folder, tooltest::Quoted(file));
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("the run stopped at step 354"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Trusses shortened to nothing: 450 (\"TRMesoApical42\", nodes 66 and 67"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("cell 354 crossed over itself after 15 steps from step 296 to step 353 (edge 660067 folded, "
                         "pulled shorter by the tonus of truss 450 (TRMesoApical42, tonus 5))"),
              std::string::npos)
        << r.err;
    std::ifstream logFile(folder / "epitheliumLog.txt");
    const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("Neighbour exchange of edge 660067 refused: it would turn nodes 66 and 67, corners of Quad 65, "
                       "Quad 66 and Quad 67"),
              std::string::npos);
    EXPECT_EQ(log.find("is folded (the edges next to it cross)"), std::string::npos);
    // No edge is exchanged in the whole run (the log counts the exchanges made so far at each
    // snapshot once there is one).
    EXPECT_EQ(log.find("Num Neighbour Changes"), std::string::npos);
}

// Smaller epithelia of the same constants. With 48 cells (4 mesoderm cells a side) the fold
// rule exchanged two apical edges 105 times, cell 176 crossed at one step and whole at the
// next from step 439 on, and the run ended with status 0 for its last step happened to be
// whole. With 24 cells of two nodes a side the rule collapsed apical edge 230024 into one node
// at step 442, taking a corner from the quads 22 and 23, and the step's matrix held values
// that are not numbers. Now neither edge is exchanged (the log says why, naming the elements),
// no edge is exchanged over the whole run of 500 steps, and a tissue damaged in the middle of
// the run ends it with status 6, naming the cells, the steps and the folded edges with their
// tonus trusses, whatever its last step (the 48-cell tissue may be whole at step 500). The
// cytoplasm's quadrilaterals at those folded apical edges cross over themselves with the
// cells (quads 33 and 40 from step 376), and the 24-cell tissue ends with quad 23 crossed
// since step 435: its run said "though whole at its end", its check reading cells only.
TEST(GeneratorDefaults, SmallerEpitheliaOfTheDefaultConstantsSayTheirDamageWhateverTheLastStep)
{
    struct Case {
        const char* name;
        int cells, halfMesoderm, divisions, steps;
        const char* refused;   // in the log
        const char* said;      // in the last line
        const char* begins;    // how the last line begins
        const char* orBegins;  // or, where the last step's state hangs on rounding, this
    };
    const Case cases[] = {
        {"48 cells", 48, 4, 1, 500,
         "Neighbour exchange of edge 330034 refused: it would turn nodes 33 and 34, corners of Quad 32, Quad 33 and "
         "Quad 34",
         "The damage began at step 376, in cells 177, 184 and Quad elements 33, 40.",
         // From step 376 cells 177 and 184 (and Quads 33 and 40) cross and uncross at every
         // other step, so how many steps each is crossed, which of them is crossed at step 500,
         // or whether none is, hang on the last bits of the solve (the BLAS kernel): any ending
         // is sound, as long as the run ends with status 6 naming the damage and where it began.
         "The tissue was damaged during the run, though whole at its end: ",
         "The tissue the run ended with is damaged: "},
        {"24 cells of two divisions", 24, 7, 2, 500,
         "Neighbour exchange of edge 230024 refused: it would merge node 23 away, which Quad 22, Quad 23, ",
         "cell 156 crossed over itself after 1 step (step 442) (edge 230024 folded, pulled shorter by the tonus of "
         "truss 191 (TRMesoApical11, tonus 5))",
         "The tissue the run ended with is damaged: 1 Quad element whose sides cross each other: 23 (first at step "
         "435). Earlier in the run, whole again at its end: Quad 48 crossed over itself after 13 steps from step 436 "
         "to step 495; cell 156 ",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enginetest::TempDir folder;
        CMekonData model("Generate");
        CircEpitheliumSettings settings;
        settings.NumberCells = c.cells;
        settings.NumberHalfMeso = c.halfMesoderm;
        settings.m_numDivisions = c.divisions;
        CCircEpithelium(settings, model).Generate();
        const std::filesystem::path file = folder / "epithelium.txt";
        ASSERT_EQ(model.SaveModel(file.string()), 3) << model.LastError();
        const tooltest::Result r = tooltest::RunMekon(folder, tooltest::Quoted(file) + " --steps " + std::to_string(c.steps));
        EXPECT_EQ(r.status, 6) << r.err;
        EXPECT_NE(r.err.find("run ended at step " + std::to_string(c.steps)), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        const bool begins = r.err.find(std::string("mekon-run: ") + c.begins) != std::string::npos;
        const bool orBegins = c.orBegins && r.err.find(std::string("mekon-run: ") + c.orBegins) != std::string::npos;
        EXPECT_TRUE(begins || orBegins) << r.err;
        if (c.cells == 48)
            EXPECT_NE(r.err.find("The damage began at step 376, in cells 177, 184 and Quad elements 33, 40."),
                      std::string::npos)
                << r.err;
        std::ifstream logFile(folder / "epitheliumLog.txt");
        const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
        EXPECT_NE(log.find(c.refused), std::string::npos);
        EXPECT_EQ(log.find("is folded (the edges next to it cross)"), std::string::npos);
        EXPECT_EQ(log.find("not a finite number"), std::string::npos);
        EXPECT_EQ(log.find("Num Neighbour Changes"), std::string::npos);
    }
}

// The 48-cell epithelium run on from its snapshot of step 100 ends on the whole run's snapshot
// of step 200, bit for bit. Its rigid circle's strings, slack, kept the elastic force of their
// last taut step (InternalForce) in the whole run but not in the run on, and the trusses' ages
// read back at 15 digits took the run on off the whole run in their last bits.
TEST(GeneratorDefaults, TheSmallerEpitheliumRunOnFromASnapshotEndsOnTheWholeRunsLastSnapshot)
{
    enginetest::TempDir folder;
    CMekonData model("Generate");
    CircEpitheliumSettings settings;
    settings.NumberCells = 48;
    settings.NumberHalfMeso = 4;
    settings.m_numDivisions = 1;
    CCircEpithelium(settings, model).Generate();
    const std::filesystem::path file = folder / "epithelium.txt";
    ASSERT_EQ(model.SaveModel(file.string()), 3) << model.LastError();
    runon::ExpectRunOnEndsOnTheWholeRunsSnapshot(
        {"48 cells", runon::WithRun(enginetest::ReadAll(file), 200, 50), 200, 100, false});
}
