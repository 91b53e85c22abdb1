// A NUL byte inside a word of an input file. The readers took the word's number up to the NUL
// ("12\0x" as 12) and passed over the rest without a word. Now a point file's line ends at the
// NUL, what follows it said as a word after the point is; a reader that takes only whole
// numbers refuses the word, naming the file and line and showing the NUL as "\0".

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/CGenerateTriangleDlg.h"
#include "engine/io/Voronoi3DParameters.h"
#include "engine/model/CMekonData.h"
#include "meshgen/CVoronoi3D.h"
#include "tests/app/AppFixtures.h"
#include "tests/engine/Cell2DFixtures.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLoadBatchFile = 32895;
constexpr int kTractionToImage = 33022;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class NulBytes : public CommandTest {
protected:
    fs::path Write(const std::string& relative, const std::string& text) {
        const fs::path path = dir.Path() / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // A model document on a file of two square cells.
    CKorvoDoc* OpenModel(const std::string& relative) { return OpenTwoSquaresAt(dir.Path() / relative); }
};

}  // namespace

TEST_F(NulBytes, AWordWithANulByteIsNeitherTakenForItsNumberNorPassedOverUnsaid) {
    using namespace std::string_literals;
    struct Case {
        const char* place;
        // Reads a file holding a NUL byte through the user's path; what the user was told.
        std::function<std::string()> read;
        std::string said;   // part of it
    };
    const std::vector<Case> cases = {
        {"3-D forming points, after the last coordinate",
         [&] {
             const fs::path points = Write("v3/points.txt", "0 0 0\n10 0 0\n0 10 0\n0 0 10\n10 10 10\n5 5 5\0junk\n"s);
             Voronoi3DParameters settings;
             settings.CustomSpacingFile = points.string();
             settings.OutputFile = (dir.Path() / "v3/out.txt").string();
             CVoronoi3D generator;
             double mean = 0, sd = 0, lo = 0, hi = 0;
             EXPECT_TRUE(generator.Generate(settings, mean, sd, lo, hi)) << generator.LastError();
             std::string all;
             for (const std::string& w : generator.Warnings()) all += w + "\n";
             return all;
         },
         (dir.Path() / "v3/points.txt").string() + " line 6: a NUL byte follows the point"},
        {"Load Batch Processing File",
         [&] {
             CKorvoDoc* doc = OpenModel("batch/m.txt");
             prompts.QueuePath(Write("batch/edit.txt", "BEGIN_FILE\nDeleteElements 3 9\0x -1 1\n"s));
             EXPECT_TRUE(Run(kLoadBatchFile, doc));
             EXPECT_EQ(doc->GetCurrentEntry()->m_pModel->m_Elements.size(), 2u);
             return std::string();
         },
         (dir.Path() / "batch/edit.txt").string() + ", line 2: \"9\\0x\" is not a number"},
        {"Generate Triangle Elements, the boundary points",
         [&] {
             CGenerateTriangleDlg dialog;
             dialog.m_BoundaryFile = Write("tri/outline.txt", "0 0\n10 0\n10 10\0x\n0 10\n"s).string();
             std::string error;
             dialog.ReadInputs(error);
             std::string all = error + "\n";
             for (const std::string& note : dialog.m_ReadNotes) all += note + "\n";
             return all;
         },
         (dir.Path() / "tri/outline.txt").string() + " line 3: the reading stops at '10\\0x'"},
        {"Traction To Image (All Files)",
         [&] {
             std::string x, y;
             for (int n = 0; n < 58 * 154; ++n) {
                 x += "1\n";
                 y += n == 5 ? "1\0x\n"s : "1\n"s;
             }
             Write("traction/Tr_X.0012", x);
             Write("traction/Tr_Y.0012", y);
             CKorvoDoc* doc = OpenModel("tm/m.txt");
             prompts.QueuePath(dir.Path() / "traction");
             EXPECT_TRUE(Run(kTractionToImage, doc));
             // The number before the NUL is the line's last number: taken, and the word named.
             EXPECT_TRUE(fs::exists(dir.Path() / "traction/ObjectData/PC_C1.00012.O"));
             return std::string();
         },
         (dir.Path() / "traction/Tr_Y.0012").string() + " line 6: the reading stops at \"1\\0x\""},
        {"korvo-triangle, a vertex of the outline",
         [&] {
             const fs::path poly =
                 Write("kt/shape.poly", "4 2 0 0\n1 0 0\n2 10\0x 0\n3 10 10\n4 0 10\n4 0\n1 1 2\n2 2 3\n3 3 4\n4 4 1\n0\n"s);
             const fs::path err = dir.Path() / "kt/err.txt";
             const std::string command = "'" KORVO_TRIANGLE_PATH "' -q20 '" + poly.string() + "' 2>'" + err.string() + "' >/dev/null";
             EXPECT_NE(std::system(command.c_str()), 0);
             EXPECT_FALSE(fs::exists(dir.Path() / "kt/shape.1.node"));
             return ReadText(err);
         },
         "line 3: '10\\0x' is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        prompts.ClearHistory();
        output.clear();
        std::string said = c.read();   // before what it told is gathered
        said += "\n" + output;
        for (const std::string& m : prompts.Messages()) said += "\n" + m;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
}
