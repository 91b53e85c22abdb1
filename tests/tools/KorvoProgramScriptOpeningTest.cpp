// A scripted run answers the messages raised while the files of its command line open, as it
// answers its own: each printed as "message: ..." and closed, kept for "expect message".

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/tools/KorvoProgram.h"

using namespace korvoprogram;

namespace {

TEST(KorvoProgramScriptOpening, MessagesWhileTheFilesOpenAreAnsweredAndTheScriptPlays) {
    struct Case {
        const char* what;
        const char* files;      // the command line's files, in the folder
        const char* expected;   // part of a message the opening raises
        const char* also;       // part of another one, or "": every error must be expected
    };
    const Case cases[] = {
        {"malformed digitisation", "tissue.tif", "expected the head '## Structure Points List'", ""},
        {"a file that is no image, then one with a malformed digitisation", "broken.tif tissue.tif",
         "The image could not be read: ", ""},
    };
    for (const Case& c : cases) {
        Folder folder("script_opening");
        fs::copy_file(TestData("app/tissue.tif"), folder / "tissue.tif");
        fs::create_directories(folder / "ObjectData");
        std::ofstream(folder / "ObjectData/tissue.O") << "this is no digitisation\n12 x y\n";
        std::ofstream(folder / "broken.tif") << "not a tiff";
        std::ofstream(folder / "steps.txt") << "expect message " << c.expected
                                            << "\nexpect message tissue.O\nexpect title tissue.tif\n"
                                            << (*c.also ? std::string("expect message ") + c.also + "\n" : "");
        const KorvoRun run = RunKorvoIn(folder.Path(), std::string(c.files) + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << c.what << "\n" << run.out << run.err;
        EXPECT_LT(run.seconds, 20.0) << c.what;
        EXPECT_NE(run.out.find("message: " + (folder / "ObjectData/tissue.O").string() + ", line 3"), std::string::npos)
            << c.what << "\n" << run.out;
        // One message per file that does not open, the precise one, titled after what happened.
        EXPECT_EQ(run.out.find("Korvo could not open"), std::string::npos) << c.what << "\n" << run.out;
        if (std::string(c.files).find("broken.tif") != std::string::npos) {
            EXPECT_NE(run.out.find("message title: Could not open broken.tif\n"), std::string::npos) << run.out;
        }
    }
}

}  // namespace
