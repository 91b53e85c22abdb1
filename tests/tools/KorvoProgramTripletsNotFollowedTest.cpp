// "Create Triplets" on a stack whose junctions are found in every slice but cannot be followed,
// run in korvo as a user does.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "tests/tools/KorvoProgram.h"
#include "tests/tools/TripletsNotFollowed.h"

using namespace korvoprogram;

// Two tall cells side by side: nodes 2 and 3 of each slice both meet the outside and cells 1
// and 2, so which of them goes on in the next slice is not known and neither is followed. The
// command said "no junction was found in two or more slices", and told nothing of the
// junctions it found and could not follow. Each slice now names them, with their cells, and
// the closing note gives the true reason.
TEST(KorvoProgramTripletsNotFollowed, JunctionsOfTheSameThreeCellsAreNamedSliceBySliceAndTheReasonIsTold)
{
    const Folder folder("triplets_met_twice");
    constexpr int kSlices = 3;
    for (int k = 1; k <= kSlices; ++k)
        fs::copy_file(TestData("app/slices/tall-cells.txt"), folder / ("stack.000" + std::to_string(k) + ".txt"));
    std::ofstream(folder / "Korvo.ini") << "[Data]\nDoublePrompt=10\n";
    std::ofstream(folder / "steps.txt")
        << "dialog ok\ncommand Create Triplets\n"
           "expect message no junction was followed through two or more slices: 6 junctions could not be "
           "followed, told slice by slice\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "stack.0001.txt") + " --script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("no junction was found"), std::string::npos) << run.out;
    const std::map<int, std::set<std::string>> told = NotFollowedBySlice(run.out);
    ASSERT_EQ(told.size(), static_cast<std::size_t>(kSlices)) << run.out;
    for (const auto& [slice, said] : told) {
        ASSERT_EQ(said.size(), 1u) << slice;
        EXPECT_NE(said.begin()->find("2 junctions not followed (the same three cells meet at more than one node"),
                  std::string::npos)
            << *said.begin();
        EXPECT_NE(said.begin()->find("cells 1, 2, 10000001 at nodes 2 and 3"), std::string::npos) << *said.begin();
    }
}
