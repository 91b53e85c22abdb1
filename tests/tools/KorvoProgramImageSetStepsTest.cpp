// Stepping through an image set from the window: a step the user refuses at the question on
// a changed image, a folder that gains files while it is shown, and a movie of a channel set.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/images/GreyTiff.h"
#include "tests/platform/Ffprobe.h"
#include "tests/tools/KorvoProgram.h"

using namespace korvoprogram;

namespace {

// A small grey image, its grey level telling the files apart.
void Image(const fs::path& path, int grey)
{
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(greytiff::Write8(path, 24, 16, std::vector<std::uint8_t>(24 * 16, static_cast<std::uint8_t>(grey))));
}

// The kinds of set a document steps through, each opened on a file in its middle.
enum class SetKind { MultiView, List, SliceAndChannel };

// Writes the set into the folder; returns the file to open.
fs::path MakeSet(const fs::path& root, SetKind kind)
{
    int grey = 10;
    switch (kind) {
        case SetKind::MultiView:
            // Frames 0001..0003, views T000/T090/T180 at P030, P045 and P060 (a step cancelled
            // twice from the first row would reach the last, where Up stays).
            for (const char* frame : {"0001", "0002", "0003"})
                for (const char* t : {"000", "090", "180"})
                    for (const char* p : {"030", "045", "060"})
                        Image(root / frame / (std::string("E_T") + t + "_P" + p + "." + frame + ".tif"), grey++);
            return root / "0002" / "E_T090_P030.0002.tif";
        case SetKind::List:
            for (const char* name : {"cells.001.tif", "cells.002.tif", "cells.003.tif"}) Image(root / name, grey++);
            return root / "cells.002.tif";
        case SetKind::SliceAndChannel:
            // Frames 000001..000003, slices Z001..Z003, channels 1 and 2.
            for (const char* frame : {"000001", "000002", "000003"})
                for (const char* z : {"001", "002", "003"})
                    for (const char* c : {"1", "2"})
                        Image(root / frame / (std::string("S_Z") + z + "_C" + c + "." + frame + ".tif"), grey++);
            return root / "000002" / "S_Z002_C1.000002.tif";
    }
    return {};
}

}  // namespace

// A changed image, a step answered Cancel at "Save it before going to ...?": the image stays,
// and so does the set's position, so the same step answered No goes to the one-step
// neighbour. (In a multi-view set the refused step left the set moved: the next "." skipped a
// frame, "K" a view, and every further Cancel moved it one more.)
TEST(KorvoProgramImageSetSteps, ARefusedStepLeavesTheSetWhereItStood)
{
    struct Case {
        const char* name;
        SetKind kind;
        const char* key;
        const char* neighbour;   // the title after the step answered No
    };
    const Case cases[] = {
        {"multi-view next", SetKind::MultiView, ".", "E_T090_P030.0003.tif"},
        {"multi-view previous", SetKind::MultiView, ",", "E_T090_P030.0001.tif"},
        {"multi-view right", SetKind::MultiView, "K", "E_T180_P030.0002.tif"},
        {"multi-view up", SetKind::MultiView, "I", "E_T090_P045.0002.tif"},
        {"list next", SetKind::List, ".", "cells.003.tif"},
        {"list previous", SetKind::List, ",", "cells.001.tif"},
        {"slices next", SetKind::SliceAndChannel, ".", "S_Z002_C1.000003.tif"},
        {"slices previous", SetKind::SliceAndChannel, ",", "S_Z002_C1.000001.tif"},
        {"slices right", SetKind::SliceAndChannel, "K", "S_Z002_C1.000003.tif"},
        {"slices up", SetKind::SliceAndChannel, "I", "S_Z001_C1.000002.tif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder(std::string("refused_step_") + std::to_string(&c - cases));
        const fs::path opened = MakeSet(folder / "set", c.kind);
        const std::string shown = opened.filename().string();
        // Two Cancels first: each left a multi-view set one step further on.
        std::ofstream(folder / "steps.txt") << "command Blur\n"
                                            << "answer cancel\nkey " << c.key << "\nexpect title " << shown << "\n"
                                            << "answer cancel\nkey " << c.key << "\nexpect title " << shown << "\n"
                                            << "answer no\nkey " << c.key << "\nexpect title " << c.neighbour << "\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(opened) + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
    }
}

// A "." past the end of a list lists the folder again and goes on from the file shown. A file
// written meanwhile that sorts after it is the next image; one that sorts before it (here
// written by "Save As") made "." stay on the file shown, saying nothing, and a later "."
// showed a watershed's label image "<image>W.tif" as a frame of the series: label images are
// not frames of it.
TEST(KorvoProgramImageSetSteps, NextAfterTheFolderGainedFilesGoesOnFromTheFileShown)
{
    struct Case {
        const char* name;
        const char* opened;
        const char* steps;
    };
    const Case cases[] = {
        {"written after", "c.002.tif",
         "dialog set File = @c.003.tif\ndialog ok\ncommand Save &As...\n"
         "key .\nexpect title c.003.tif\nkey .\nexpect title c.001.tif\n"},
        {"written before", "c.002.tif",
         "dialog set File = @c.000.tif\ndialog ok\ncommand Save &As...\n"
         "key .\nexpect title c.000.tif\nkey .\nexpect title c.001.tif\nkey .\nexpect title c.002.tif\n"},
        {"label image written before", "c.002.tif",
         "dialog set File = @c.001W.tif\ndialog ok\ncommand Save &As...\n"
         "key .\nexpect title c.001.tif\nkey .\nexpect title c.002.tif\n"},
        {"label image there at the opening", "c.001.tif",
         "key .\nexpect title c.002.tif\nkey .\nexpect title c.001.tif\nkey ,\nexpect title c.002.tif\n"},
        // Opened itself, a label image steps with the other files of its folder.
        {"label image opened", "c.001W.tif", "key .\nexpect title c.002.tif\n"},
        // The label image written by the Digitizing Tool's watershed, which opens beside.
        {"watershed", "c.001.tif",
         "command Create Watershed Incr\nedit Cell Diameter 8\nbutton Create Seeds\nbutton Watershed\n"
         "close window Digitizing Tool\nactivate c.001.tif\nexpect title c.001.tif\n"
         "key ,\nexpect title c.002.tif\nkey .\nexpect title c.001.tif\nkey .\nexpect title c.002.tif\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder(std::string("refreshed_list_") + std::to_string(&c - cases));
        if (std::string(c.name) == "watershed") {
            for (const char* name : {"c.001.tif", "c.002.tif"}) fs::copy_file(TestData("app/membranes.tif"), folder / name);
        } else {
            Image(folder / "c.001.tif", 40);
            Image(folder / "c.002.tif", 80);
        }
        if (std::string(c.name).find("label image there") == 0 || std::string(c.name) == "label image opened")
            Image(folder / "c.001W.tif", 2);
        std::string steps = c.steps;
        if (const std::size_t at = steps.find('@'); at != std::string::npos) steps.replace(at, 1, folder.Path().string() + "/");
        std::ofstream(folder / "steps.txt") << steps;
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / c.opened) + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
    }
}

// "Save As" a movie of a slice-and-channel set of two channels (as "Import Multi Channel
// Files" writes it) has a frame for every file of the set. The set's files were left out for
// want of a channel-4 label image, which only a watershed writes: one frame of six.
TEST(KorvoProgramImageSetSteps, AMovieOfATwoChannelSetHasEveryFrame)
{
    const Folder folder("two_channel_movie");
    int grey = 10;
    for (const char* frame : {"000000", "000005", "000010"})
        for (const char* z : {"000", "001"})
            for (const char* c : {"1", "2"})
                Image(folder / "Stack" / frame / (std::string("Stack_Z") + z + "_C" + c + "." + frame + ".tif"), grey++);
    const fs::path movie = folder / "m.avi";
    std::ofstream(folder / "steps.txt") << "dialog set Compression type = NONE\ndialog ok\ncommand AVI Settings\n"
                                           "dialog set File = " << movie.string() << "\ndialog ok\ncommand Save &As...\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "Stack" / "000005" / "Stack_Z001_C1.000005.tif") +
                                                       " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("was made without these files"), std::string::npos) << run.out;
    auto info = korvo::testing::ProbeVideo(movie);
    EXPECT_EQ(info["nb_read_frames"], "6") << run.out;
}

// A file set whose names hold "_T" and "_P" words before their keys ("emb_Pos1_T045_P090",
// "my_Tis_Pro_T000_P090"): the keys are the numbers after the markers followed by a digit, so
// the next row ("I") goes from P 0 to P 90. (The "_P" of "_Pos1" gave P 0 to every file.)
TEST(KorvoProgramImageSetSteps, FileSetKeysAreTheMarkersFollowedByDigits)
{
    for (const std::string stem : {"emb_Pos1", "my_Tis_Pro"}) {
        SCOPED_TRACE(stem);
        const Folder folder("keys_after_words_" + stem);
        const std::string names[] = {stem + "_T000_P000.tif", stem + "_T045_P000.tif", stem + "_T000_P090.tif"};
        for (int k = 0; k < 3; ++k) Image(folder / names[k], 40 * (k + 1));
        std::ofstream(folder / "steps.txt") << "dialog set Files = " << names[0] << " ; " << names[1] << " ; " << names[2]
                                            << "\ndialog ok\ncommand Open File Set\nexpect title " << names[0]
                                            << "\nkey I\nexpect title " << names[2] << "\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), "--script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
    }
}

// A set b-001 ... b-004 whose b-002 cannot be read (300 bytes of noise), opened at b-001:
// "." comes to b-002 without an image, says why once, and the next "." goes on to b-003 and
// b-004; "," goes back over it the same way, saying nothing again; the slideshow, played once
// from b-001, passes it and ends on b-004. (Every "." said the message again and stayed on
// b-001; the slideshow brought the message back at every tick and never got past it.)
TEST(KorvoProgramImageSetSteps, AFileThatCannotBeReadIsSaidOnceAndPassed)
{
    const Folder folder("unreadable_frame");
    for (int k : {1, 3, 4}) Image(folder / ("b-00" + std::to_string(k) + ".tif"), 40 * k);
    std::string noise;
    for (int k = 0; k < 300; ++k) noise.push_back(static_cast<char>((k * 7919 + 13) % 251));
    std::ofstream(folder / "b-002.tif", std::ios::binary) << noise;
    std::ofstream(folder / "steps.txt")
        << "expect title b-001.tif\n"
           "key .\nexpect title b-002.tif\nkey .\nexpect title b-003.tif\nkey .\nexpect title b-004.tif\n"
           "key ,\nexpect title b-003.tif\nkey ,\nexpect title b-002.tif\nkey ,\nexpect title b-001.tif\n"
           "dialog set Advance Every (Seconds) = 0.05\ndialog set Loop = Play Once\ndialog ok\n"
           "command SlideShow Settings\n"
           "command Play\nwait ms 1500\ncommand Stop\nexpect title b-004.tif\n"
           "expect message The image could not be read: "
        << (folder / "b-002.tif").string() << "\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "b-001.tif") + " --script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    std::size_t said = 0;
    for (std::size_t at = run.out.find("message: The image could not be read"); at != std::string::npos;
         at = run.out.find("message: The image could not be read", at + 1))
        ++said;
    EXPECT_EQ(said, 1u) << run.out;
}
