#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/images/GreyTiff.h"
#include "tests/tools/KorvoProgram.h"

// Files of other tools read by the window's commands, and what a save of the digitisation leaves
// unsaved, played as a user does it.

namespace {

using namespace korvoprogram;

constexpr int kRows = 58, kColumns = 154;

// A traction component file of `lines` lines "n" (one value a line, the column's rows one after
// the other); `first` replaces the first line when given.
void WriteComponent(const fs::path& path, int lines, const std::string& first = "") {
    std::ofstream out(path, std::ios::binary);
    for (int n = 0; n < lines; ++n) out << (n == 0 && !first.empty() ? first : std::to_string(n)) << "\r\n";
}

// The two values of point `id` in a digitisation file written by "Traction To Image": the
// numbers after the point's line "x y value id home".
std::vector<double> PointValues(const std::string& text, int id) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        double x, y, value;
        int iden, home;
        if (!(words >> x >> y >> value >> iden >> home) || iden != id) continue;
        std::vector<double> rest;
        for (std::string word; words >> word && word[0] != '#';) rest.push_back(std::stod(word));
        return rest;
    }
    return {};
}

}  // namespace

// "Traction To Image (All Files)" reads a component file as far as it goes: a short file leaves
// the other cells 0, lines past the grid are not read, a line's words after its last number are
// passed over; each is converted and named with file and line in a warning (they were skipped,
// status 0). A pair with no number at all cannot be read: it is named in an error (status 5).
TEST(KorvoProgramDataFiles, TractionFilesAreReadAsFarAsTheyGoAndNamed) {
    const Folder folder("traction_files");
    const fs::path in = folder / "in";
    fs::create_directories(in);
    const int full = kRows * kColumns;
    struct Pair {
        const char* name;
        int lines;
        const char* first;
        const char* said;   // "" for a pair read whole
    };
    const Pair pairs[] = {
        {"full", full, "", ""},
        {"short", 100, "", "line 101: the file ends after 100 values"},
        {"long", full + 5, "", "line 8933: more than 58 x 154 values"},
        {"multi", full, "7 8 9 um", "line 1: the reading stops at \"um\"; the line's last number before it, 9, is taken"},
    };
    for (const Pair& p : pairs) {
        WriteComponent(in / (std::string(p.name) + "_X.000" + std::to_string(&p - pairs + 1)), p.lines, p.first);
        WriteComponent(in / (std::string(p.name) + "_Y.000" + std::to_string(&p - pairs + 1)), full);
    }
    std::ofstream(in / "empty_X.0005") << "no numbers\r\n";
    WriteComponent(in / "empty_Y.0005", full);
    fs::copy_file(TestData("app/tissue.tif"), folder / "tissue.tif");
    std::ofstream(folder / "steps.txt") << "dialog set File = " << in.string() << "\ndialog ok\n"
                                        << "command Traction To Image (All Files)\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "tissue.tif") + " --script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 5) << run.out << run.err;
    const std::string said = run.out + run.err;
    EXPECT_NE(said.find("Traction To Image: 4 of 5 traction fields written."), std::string::npos) << said;
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.name);
        const std::string x = (in / (std::string(p.name) + "_X.000" + std::to_string(&p - pairs + 1))).string();
        if (*p.said) EXPECT_NE(said.find(x + " " + p.said), std::string::npos) << said;
        else EXPECT_EQ(said.find(x + " line"), std::string::npos) << said;
        const std::string out = ReadAll(in / "ObjectData" / ("PC_C1.0000" + std::to_string(&p - pairs + 1) + ".O"));
        // Point 10000 is row 0, column 0 (line 1); point 10001 is column 1 (line 59); point
        // 10002, column 2 (line 117), lies past the short file; the last, 18931, is line 8932.
        const std::string name = p.name;
        EXPECT_EQ(PointValues(out, 10000), (std::vector<double>{name == "multi" ? 9.0 : 0.0, 0.0})) << out.substr(0, 300);
        EXPECT_EQ(PointValues(out, 10001), (std::vector<double>{58.0, 58.0}));
        EXPECT_EQ(PointValues(out, 10002), (std::vector<double>{name == "short" ? 0.0 : 116.0, 116.0}));
        EXPECT_EQ(PointValues(out, 18931), (std::vector<double>{name == "short" ? 0.0 : full - 1.0, full - 1.0}));
    }
    EXPECT_NE(said.find((in / "empty_X.0005").string() + ": the traction file is empty"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(in / "ObjectData" / "PC_C1.00005.O"));
}

// A command that changes only the digitisation leaves it to the digitisation's save: after
// "Save ObjectData" or "Save ALL ObjectData" nothing counts as unsaved, and closing asks nothing
// (the document's own flag stayed set, and closing asked to lose the saved edges). The triplet
// table's "Update OData" and "Solve Equilibra" are played in KorvoProgramTripletTest.
TEST(KorvoProgramDataFiles, ASaveOfTheDigitisationLeavesNothingUnsaved) {
    // Bright strips from point 1 to 2 and from 1 to 3, which "Generate Edges From Points" follows.
    const int side = 150;
    std::string pixels(side * side, '\0');
    for (int y = 19; y < 22; ++y)
        for (int x = 20; x < 61; ++x) pixels[y * side + x] = static_cast<char>(200);
    for (int y = 20; y < 61; ++y)
        for (int x = 19; x < 22; ++x) pixels[y * side + x] = static_cast<char>(100);
    struct Case {
        const char* steps;   // the command
        const char* save;
    };
    const Case cases[] = {
        {"command Generate Edges From Points\n", "Save ObjectData"},
        {"command Generate Edges From Points\n", "Save ALL ObjectData"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.steps) + ", " + c.save);
        const Folder folder("digitisation_saved");
        ASSERT_TRUE(greytiff::Write(folder / "e.0001.tif", side, side, 8, pixels));
        fs::create_directories(folder / "ObjectData");
        std::ofstream(folder / "ObjectData" / "e.0001.O")
            << "## Structure Points List\r\n3    # number polygon points\r\n\r\n"
            << "20  20  1  1  1\r\n60  20  1  2  1\r\n20  60  1  3  1\r\n"
            << "\r\n## Structure Polygons List\r\n0    # number polygons\r\n\r\n";
        const std::string before = ReadAll(folder / "ObjectData" / "e.0001.O");
        {
            std::ofstream steps(folder / "steps.txt");
            steps << "expect modified no\n" << c.steps;
            steps << "expect modified yes\ncommand " << c.save << "\n";
            steps << "expect modified no\n";
        }
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "e.0001.tif") + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(ReadAll(folder / "ObjectData" / "e.0001.O"), before) << "the command changed the digitisation";
        // The program ends closing the document: it asks about work not saved, and there is none.
        EXPECT_EQ(run.out.find("Close it and lose"), std::string::npos) << run.out;
    }
}
