#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/tools/KorvoProgram.h"

// A model whose file holds records the reader cannot take (an element or condition of an unknown
// type) opens in the window without them; a save would leave them out, so the opening tells the
// user which records they are, with file and line.

namespace {

using namespace korvoprogram;

const char* const kQuadWithStrangers = R"(One viscous square quadrilateral and two records of unknown types.
BEGIN_FILE
	Version	2
	Dimension	XY

BEGIN_BLOCK

BEGIN_NODES
1	0	0	0	0
2	1	0	1	0
3	1	1	1	1
4	0	1	0	1

BEGIN_ELEMENTS
1	Quad	VI1	QS	1	2	3	4	1	0
2	FooElem	VI1	QS	1	2	3

BEGIN_MATERIALS
VI1	1	0.3

BEGIN_ELEMENT_CONTROLS
QS	PlaneStrain	0	2	0

BEGIN_BOUNDARY_CONDITIONS
H1	Node	1	DX	0	DY	0
Odd	FooBC	3	DX	0

BEGIN_CONTROLS
StepSize	0.5
NumberSteps	2
)";

}  // namespace

TEST(KorvoProgramSkippedRecords, OpeningAModelSaysWhichRecordsWereSkipped)
{
    const Folder folder("skipped_records");
    const fs::path model = folder / "m.txt";
    std::ofstream(model) << kQuadWithStrangers;
    std::ofstream(folder / "steps.txt") << "\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(model) + " --script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::size_t at =
        run.out.find("message: m.txt was opened without 2 records it could not read; a save of the model leaves them out:");
    ASSERT_NE(at, std::string::npos) << run.out;
    const std::string said = run.out.substr(at);
    EXPECT_NE(said.find("Unrecognized Element Name in Data File: 'FooElem' (" + model.string() + ": line 16)"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("'FooBC'"), std::string::npos) << said;
    EXPECT_NE(said.find(model.string() + ": line 26)"), std::string::npos) << said;
}
