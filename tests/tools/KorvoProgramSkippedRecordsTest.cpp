#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/tools/KorvoProgram.h"
#include "tests/tools/SmallModels.h"

// A model whose file holds records the reader cannot take (an element or condition of an unknown
// type) opens in the window without them; a save would leave them out, so the opening tells the
// user which records they are, with file and line.

namespace {

using namespace korvoprogram;

// The viscous square with an element and a condition of unknown types (lines 16 and 28).
std::string QuadWithStrangers()
{
    std::string text = tooltest::kViscousSquareQuad;
    const std::string quad = "1\tQuad\tVI1\tQS\t1\t2\t3\t4\t1\t0\n", pulled = "P3\tNode\t3\tFX\t0.01\tFY\t0.02\n";
    text.insert(text.find(quad) + quad.size(), "2\tFooElem\tVI1\tQS\t1\t2\t3\n");
    text.insert(text.find(pulled) + pulled.size(), "Odd\tFooBC\t3\tDX\t0\n");
    return text;
}

}  // namespace

TEST(KorvoProgramSkippedRecords, OpeningAModelSaysWhichRecordsWereSkipped)
{
    const Folder folder("skipped_records");
    const fs::path model = folder / "m.txt";
    std::ofstream(model) << QuadWithStrangers();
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
    EXPECT_NE(said.find(model.string() + ": line 28)"), std::string::npos) << said;
}
