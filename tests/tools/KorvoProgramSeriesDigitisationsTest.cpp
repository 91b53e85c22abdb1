// The "(All Images)" commands between the models of a series and their digitisations, driven
// through the window's script the way a user runs them.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/tools/KorvoProgram.h"

namespace {

using namespace korvoprogram;

// A digitisation made by hand: 9 points, 4 quads, nothing like the pulled patch.
const char* const kHandMade =
    "## Structure Points List\n9    # number polygon points\n\n"
    "40  40  1  1  -1   # x, y, value, iden, home\n60  40  1  2  -1   # x, y, value, iden, home\n"
    "80  40  1  3  -1   # x, y, value, iden, home\n40  60  1  4  -1   # x, y, value, iden, home\n"
    "60  60  1  5  -1   # x, y, value, iden, home\n80  60  1  6  -1   # x, y, value, iden, home\n"
    "40  80  1  7  -1   # x, y, value, iden, home\n60  80  1  8  -1   # x, y, value, iden, home\n"
    "80  80  1  9  -1   # x, y, value, iden, home\n\n"
    "## Structure Polygons List\n4    # number polygons\n\n"
    "1  1 Poly ID\n0  # Polygon selected for texture mapping\n120 200 120  # Poly color\n4  # number lines\n1 2 5 4 1\n\n"
    "2  1 Poly ID\n0  # Polygon selected for texture mapping\n120 200 120  # Poly color\n4  # number lines\n2 3 6 5 2\n\n"
    "3  1 Poly ID\n0  # Polygon selected for texture mapping\n120 200 120  # Poly color\n4  # number lines\n4 5 8 7 4\n\n"
    "4  1 Poly ID\n0  # Polygon selected for texture mapping\n120 200 120  # Poly color\n4  # number lines\n5 6 9 8 5\n\n"
    "## StructureEdgesList\n12    # number edges\n1 1 2\n2 2 5\n3 5 4\n4 4 1\n5 2 3\n6 3 6\n7 6 5\n8 5 8\n9 8 7\n"
    "10 7 4\n11 6 9\n12 9 8\n";

// Two models of one series, a.0001.txt and a.0002.txt.
void WriteSeries(const Folder& folder) {
    fs::copy_file(Example("pulled-patch.txt"), folder / "a.0001.txt");
    fs::copy_file(Example("pulled-patch.txt"), folder / "a.0002.txt");
}

// "Convert Cell2D to ObjectData (All Images)" over a series whose first model has a digitisation
// made by hand beside it asks once before replacing it, as the one-image command asks: No keeps
// it and still writes the digitisation of the other model; Yes replaces it. It wrote over it
// unasked ("2 digitisations written").
TEST(KorvoProgram, ConvertCell2DToObjectDataAllImagesAsksBeforeReplacingADigitisation) {
    const struct {
        const char* answer;
        bool replaced;
        const char* said;
    } cases[] = {
        {"no", false, "1 digitisation kept as it was, none written in its place"},
        {"yes", true, "2 digitisations written."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const Folder folder("c2o_all");
        WriteSeries(folder);
        fs::create_directories(folder / "ObjectData");
        std::ofstream(folder / "ObjectData" / "a.0001.O") << kHandMade;
        std::ofstream(folder / "steps.txt") << "answer " << c.answer
                                            << "\ncommand Convert Cell2D to ObjectData (All Images)\n";
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "a.0001.txt") + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find((folder / "ObjectData" / "a.0001.O").string() + " exists already and would be replaced"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
        EXPECT_EQ(ReadAll(folder / "ObjectData" / "a.0001.O") == kHandMade, !c.replaced);
        // The other model's digitisation is written either way: 82 points of the patch.
        EXPECT_NE(ReadAll(folder / "ObjectData" / "a.0002.O").find("82    # number polygon points"), std::string::npos);
    }
}

// "Export to MekonData (All Images)" in a model document: a model file opens without its
// digitisation, so nothing is exported, and the message says so instead of saying that the
// digitisation file, which holds the patch's 82 points, has none.
TEST(KorvoProgram, ExportToMekonDataAllImagesInAModelDocumentSaysItReadsNoDigitisation) {
    const Folder folder("export_models");
    WriteSeries(folder);
    std::ofstream(folder / "steps.txt") << "command Convert Cell2D to ObjectData (All Images)\n"
                                           "command Export to MekonData (All Images)\n";
    const KorvoRun run =
        RunKorvoIn(folder.Path(), Quoted(folder / "a.0001.txt") + " --script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 5) << run.out << run.err;
    const std::string said = run.out + run.err;
    EXPECT_EQ(said.find("has no point"), std::string::npos) << said;
    for (const char* model : {"a.0001.txt", "a.0002.txt"})
        EXPECT_NE(said.find((folder / model).string() + ": a model file, whose digitisation (" +
                            (folder / "ObjectData" / (std::string(model, 6) + ".O")).string() +
                            ") this command does not read; it exports the digitisations of the images of an image "
                            "document"),
                  std::string::npos)
            << model << "\n"
            << said;
}

}  // namespace
