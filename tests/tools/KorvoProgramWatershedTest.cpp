#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "images/CImageLoader.h"
#include "tests/images/GreyTiff.h"
#include "tests/tools/KorvoPicture.h"
#include "tests/tools/KorvoProgram.h"

// The digitizing tool's watershed on the user's path, with the multi-channel mode in play.

namespace {

using namespace korvoprogram;

// A plain image opened first, then a file of a channel set, which turns the multi-channel mode
// on. The watershed of the plain image still writes its label image beside it and opens it as
// a document of its own, a plain image like its source, not refused as outside a channel set.
TEST(KorvoProgramWatershed, LabelImageOfAPlainImageOpensInMultiChannelMode) {
    const Folder folder("watershed_plain");
    const fs::path membranes = TestData("app/membranes.tif");
    fs::copy_file(membranes, folder / "cells.001.tif");
    fs::copy_file(membranes, folder / "emb_C1.001.tif");
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "activate cells.001.tif\n"
                 "command Create Watershed Incr\nexpect window Digitizing Tool\n"
                 "edit Cell Diameter 20\nbutton Create Seeds\nexpect points 25\n"
                 "button Watershed\nexpect file "
              << (folder / "cells.001W.tif").string()
              << "\n"
                 // The tool's image comes back to the front; the label image has a window too.
                 "expect title cells.001.tif\n"
                 "activate cells.001W.tif\nexpect title cells.001W.tif\nexpect entries 1\n";
    }
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "cells.001.tif") + " " +
                                                       Quoted(folder / "emb_C1.001.tif") + " --script " +
                                                       Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(Said(folder.Path()).find("Not a file of a multi-channel set"), std::string::npos) << Said(folder.Path());
}

// A cell of one uniform grey inside a bright membrane, with two seeds 40 pixels apart and a
// third outside: every pixel of the cell goes to the seed nearer to it (in four-neighbour
// steps), however wide the cell, not to whichever the queue happens to take first.
TEST(KorvoProgramWatershed, EveryPixelOfAUniformCellGoesToItsNearerSeed) {
    const Folder folder("watershed_plateau");
    constexpr int W = 101, H = 61;
    constexpr int kLeft = 10, kTop = 10, kRight = 90, kBottom = 50;   // the membrane
    {
        std::unique_ptr<Image> image;
        ASSERT_EQ(CImageLoader::CreateImage(image, kImageMono8, kFormatTiff, W, H, 10), 0);
        for (int y = kTop; y <= kBottom; ++y)
            for (int x = kLeft; x <= kRight; ++x) {
                const bool membrane = x == kLeft || x == kRight || y == kTop || y == kBottom;
                image->Set(x, y, membrane ? 250 : 100);
            }
        CImageLoader loader;
        ASSERT_EQ(loader.SaveImage(image.get(), (folder / "plateau.tif").string(), 100, false), CImageLoader::kSaved);
    }
    fs::create_directories(folder / "ObjectData");
    std::ofstream(folder / "ObjectData/plateau.O") << "## Structure Points List\n3    # number polygon points\n\n"
                                                      "30  30  1  2  1   # x, y, value, iden, home\n"
                                                      "70  30  1  3  1   # x, y, value, iden, home\n"
                                                      "3  3  1  4  1   # x, y, value, iden, home\n\n"
                                                      "## Structure Polygons List\n0    # number polygons\n";
    std::ofstream(folder / "steps.txt") << "command Create Watershed Incr\nexpect window Digitizing Tool\nexpect points 3\n"
                                           "button Watershed\nexpect file "
                                        << (folder / "plateauW.tif").string() << "\n";
    const KorvoRun run =
        RunKorvoIn(folder.Path(), Quoted(folder / "plateau.tif") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::unique_ptr<Image> labels;
    CImageLoader loader;
    ASSERT_EQ(loader.LoadImage(labels, (folder / "plateauW.tif").string()), CImageLoader::kLoaded);
    int farther = 0, inside = 0;
    for (int y = kTop + 1; y < kBottom; ++y)
        for (int x = kLeft + 1; x < kRight; ++x) {
            // The seeds flood from their darkened squares (columns 26..33 and 66..73): a pixel
            // whose distances differ by two steps or more is the nearer seed's.
            const int d2 = std::abs(x - 30) + std::abs(y - 30), d3 = std::abs(x - 70) + std::abs(y - 30);
            if (std::abs(d2 - d3) < 2) continue;
            ++inside;
            farther += labels->Get(x, y) != (d2 < d3 ? 2 : 3);
        }
    EXPECT_GT(inside, 2800);
    EXPECT_EQ(farther, 0) << "of " << inside << " pixels of the cell";
}

// Create Seeds on an image whose digitisation holds polygons and edges: they are made of the
// points the seeds replace, and go with them. The question names them before the file is
// written; a No keeps the file as it was. Before, it named the points alone.
TEST(KorvoProgramWatershed, CreateSeedsNamesThePolygonsAndEdgesItRemoves) {
    struct Case {
        const char* name;
        const char* answer;
        bool replaced;
    };
    for (const Case& c : {Case{"no", "", false}, Case{"yes", "answer yes\n", true}}) {
        SCOPED_TRACE(c.name);
        const Folder folder("watershed_seeds_polygons");
        fs::copy_file(TestData("app/membranes.tif"), folder / "cells.tif");
        fs::create_directories(folder / "ObjectData");
        const fs::path digitisation = folder / "ObjectData" / "cells.O";
        fs::copy_file(TestData("app/series/two_squares.O"), digitisation);
        const std::string before = ReadAll(digitisation);
        std::ofstream(folder / "steps.txt") << "command Create Watershed Incr\nexpect window Digitizing Tool\n"
                                               "edit Cell Diameter 20\n"
                                            << c.answer << "button Create Seeds\nexpect points "
                                            << (c.replaced ? 25 : 6) << "\n";
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "cells.tif") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("Create Seeds replaces the 6 points of cells.tif by 25 seeds and removes its 2 "
                               "polygons and 7 edges"),
                  std::string::npos)
            << run.out;
        const std::string after = ReadAll(digitisation);
        if (c.replaced) {
            EXPECT_NE(after.find("25    # number polygon points"), std::string::npos) << after;
            EXPECT_NE(after.find("0    # number polygons"), std::string::npos) << after;
        } else {
            EXPECT_EQ(after, before);
        }
    }
}

// In a multi-channel set the window shows the label image (channel 4) over the other channels:
// after the watershed it shows the new labels at once, as the set opened afresh shows them.
// Before, it kept showing the labels the set had when it opened until something else
// rebuilt the picture (10260 pixels differed).
TEST(KorvoProgramWatershed, AChannelSetShowsItsNewLabelsAtOnce) {
    const Folder folder("watershed_channel_labels");
    fs::copy_file(TestData("app/membranes.tif"), folder / "emb_C1.001.tif");
    constexpr int kSide = 206;   // the membrane image's
    const std::vector<std::uint8_t> blank(kSide * kSide, 0);
    for (const char* name : {"emb_C2.001.tif", "emb_C3.001.tif", "emb_C4.001.tif"})
        ASSERT_TRUE(greytiff::Write8(folder / name, kSide, kSide, blank));
    std::ofstream(folder / "flood.txt") << "command Create Watershed Incr\nexpect window Digitizing Tool\n"
                                           "edit Cell Diameter 20\nbutton Create Seeds\nexpect points 25\n"
                                           "button Watershed\nscreenshot "
                                        << (folder / "flooded.png").string() << "\n";
    KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "emb_C1.001.tif") + " --script " + Quoted(folder / "flood.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::ofstream(folder / "open.txt") << "screenshot " << (folder / "opened.png").string() << "\n";
    run = RunKorvoIn(folder.Path(), Quoted(folder / "emb_C1.001.tif") + " --script " + Quoted(folder / "open.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const Picture flooded((folder / "flooded.png").string()), opened((folder / "opened.png").string());
    ASSERT_GT(flooded.Width(), 0);
    ASSERT_EQ(flooded.Width(), opened.Width());
    ASSERT_EQ(flooded.Height(), opened.Height());
    int differ = 0;
    for (int y = 0; y < flooded.Height(); ++y)
        for (int x = 0; x < flooded.Width(); ++x) differ += !(flooded.At(x, y) == opened.At(x, y));
    EXPECT_EQ(differ, 0);
}

// "Watershed" writes its label image "<image>W.tif" beside the image. One there already (an
// earlier watershed's, perhaps edited since) is replaced only when the user says so: No floods
// nothing and keeps it. Run again with the label image open, the label image's own window
// reads the new labels and comes forward; no second document of the file is opened. (The
// file was replaced with no question, and each run opened another document of it, the first
// one showing labels the file no longer held.)
TEST(KorvoProgramWatershed, ARunAgainAsksAndShowsTheNewLabelsInTheOpenWindow) {
    const struct {
        const char* name;
        bool earlierOpen;      // the earlier label image is opened with the image
        const char* answer;
        bool replaced;
        int documents;         // open at the end
    } cases[] = {
        {"earlier label image, No", false, "no", false, 1},
        {"earlier label image, Yes", false, "yes", true, 2},
        {"earlier label image open, Yes", true, "yes", true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder("watershed_again");
        fs::copy_file(TestData("app/membranes.tif"), folder / "cells.tif");
        // The earlier label image: 10 x 10 pixels, where the new one is the image's 206 x 206.
        const fs::path labels = folder / "cellsW.tif";
        ASSERT_TRUE(greytiff::Write(labels, 10, 10, 8, std::string(100, '\x07')));
        const std::string earlier = ReadAll(labels);
        std::ofstream steps(folder / "steps.txt");
        if (c.earlierOpen) steps << "expect documents 2\nactivate cellsW.tif\nexpect size 10 x 10\nactivate cells.tif\n";
        steps << "command Create Watershed Incr\nexpect window Digitizing Tool\nedit Cell Diameter 20\n"
                 "button Create Seeds\nexpect points 25\nanswer "
              << c.answer << "\nbutton Watershed\nexpect documents " << c.documents << "\n";
        if (c.replaced) steps << "activate cellsW.tif\nexpect size 206 x 206\n";
        if (c.replaced) {
            // Once more, the label image open: it is asked about again and read again.
            steps << "activate cells.tif\nanswer yes\nbutton Watershed\nexpect documents 2\n"
                     "activate cellsW.tif\nexpect size 206 x 206\n";
        }
        steps.close();
        const std::string open = Quoted(folder / "cells.tif") + (c.earlierOpen ? " " + Quoted(labels) : std::string());
        const KorvoRun run = RunKorvoIn(folder.Path(), open + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("Watershed: " + labels.string() + " exists already and would be replaced."), std::string::npos)
            << run.out;
        EXPECT_EQ(ReadAll(labels) != earlier, c.replaced);
        EXPECT_EQ(run.out.find("Watershed: nothing was flooded; " + labels.string() + " is kept as it was.") !=
                      std::string::npos,
                  !c.replaced)
            << run.out;
    }
}

}  // namespace
