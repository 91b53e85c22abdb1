/*
 * Checks saving a document under a chosen name at two levels. PlanSaveAs is tested as a function
 * from the kind of document and the chosen path to what is written, where, and whether as JPEG.
 * RunSaveAs then works on real files: the path, and where needed the answer to a question about
 * replacing, are queued in the prompts beforehand, and afterwards the written file is read back
 * and the messages are compared. Pictures and movies go to hooks supplied by the caller, so these
 * tests can watch them without a window.
 */
#include "app/SaveAs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "digitizing/CImageEntry.h"
#include "tests/app/AppFixtures.h"
#include "tests/app/ExampleModel.h"

namespace {

std::string ReadAll(const std::filesystem::path& path) {
    // Binary mode keeps the line ends as they are, so texts compare byte for byte. A file that
    // cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using Kind = korvo::ScriptedPrompts::Kind;

}  // namespace

TEST(SaveAsPlan, TheExtensionChoosesWhatIsWritten) {
    struct Case {
        bool model;
        std::string chosen;
        SaveAsWrite write;
        std::string path;
        bool jpeg;
    };
    // Extensions are matched without regard to case. An image's path gets the format's own
    // lower-case extension (a.JPG becomes a.jpg), while an SVG or AVI name stays as typed. A
    // numeric ending such as ".0001" counts as part of the name, so the extension is added after
    // it, and a dot in a folder name chooses nothing.
    const Case cases[] = {
        {true, "/d/m.txt", SaveAsWrite::Model, "/d/m.txt", false},
        {true, "/d/m", SaveAsWrite::Model, "/d/m", false},
        {true, "/d/m.jpg", SaveAsWrite::Model, "/d/m.jpg", false},   // a model document writes no image
        {true, "/d/m.SVG", SaveAsWrite::Picture, "/d/m.SVG", false},
        {true, "/d/m.avi", SaveAsWrite::Movie, "/d/m.avi", false},
        {false, "/d/a.tif", SaveAsWrite::Image, "/d/a.tif", false},
        {false, "/d/a.JPG", SaveAsWrite::Image, "/d/a.jpg", true},
        {false, "/d/a.jpeg", SaveAsWrite::Image, "/d/a.tif", false},   // only ".jpg" chooses JPEG
        {false, "/d/shot.bmp", SaveAsWrite::Image, "/d/shot.tif", false},
        {false, "/d/run.0001", SaveAsWrite::Image, "/d/run.0001.tif", false},   // the number stays
        {false, "/d/run.0001.jpg", SaveAsWrite::Image, "/d/run.0001.jpg", true},
        {false, "/d/a", SaveAsWrite::Image, "/d/a.tif", false},
        {false, "/d.jpg/a", SaveAsWrite::Image, "/d.jpg/a.tif", false},
        {false, "/d/a.Wmf", SaveAsWrite::Picture, "/d/a.svg", false},   // no metafiles: an SVG picture
        {false, "/d/a.AVI", SaveAsWrite::Movie, "/d/a.AVI", false},
    };
    for (const Case& c : cases) {
        const SaveAsPlan plan = PlanSaveAs(c.model, c.chosen);
        EXPECT_EQ(plan.m_write, c.write) << c.chosen;
        EXPECT_EQ(plan.m_path, c.path) << c.chosen;
        EXPECT_EQ(plan.m_jpeg, c.jpeg) << c.chosen;
    }
}

TEST(SaveAsPlan, TheFilterOffersTheKindsOfTheDocument) {
    // Two semicolons separate the entries. A model document is offered no image formats, in line
    // with the plan, which writes a model even for "m.jpg".
    EXPECT_EQ(SaveAsFilter(true), "Mekon FE Files (*.txt);;SVG Pictures (*.svg);;AVI Movie Files (*.avi)");
    EXPECT_EQ(SaveAsFilter(false),
              "TIFF Files (*.tif);;JPEG Files (*.jpg);;SVG Pictures (*.svg);;AVI Movie Files (*.avi)");
}

using SaveAsRun = AppTest;

TEST_F(SaveAsRun, AnImageIsWrittenAsTiffAndReadsBackTheSame) {
    // The last argument is added to each pixel's x + y, so pixel (7, 5) has to read 7 + 5 + 100 =
    // 112 in the copy.
    CKorvoDoc* doc = app.OpenDocumentFile(WriteImage("in/source.tif", 8, 6, 100));
    ASSERT_NE(doc, nullptr);
    const std::filesystem::path out = dir.Path() / "copy.tif";
    prompts.QueuePath(out);
    ASSERT_TRUE(RunSaveAs(*doc, app.m_GlobalSettings, prompts, {}));
    // The file picker being the first entry also shows that opening the document asked nothing.
    ASSERT_EQ(prompts.History().front().kind, Kind::SaveFile);
    EXPECT_EQ(prompts.History().front().text, "Save As");
    EXPECT_TRUE(prompts.Messages().empty());
    std::unique_ptr<Image> back;
    CImageLoader loader;
    ASSERT_EQ(loader.LoadImage(back, out.string()), CImageLoader::kLoaded);
    ASSERT_EQ(back->GetWidth(), 8);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(back->Get(x, y), x + y + 100) << x << "," << y;
}

// The chosen name's extension is replaced by the format's; only the file named is written, and
// a name other than the one chosen is told.
TEST_F(SaveAsRun, AnImageIsWrittenUnderTheChosenNameWithItsFormatsExtension) {
    CKorvoDoc* doc = app.OpenDocumentFile(WriteImage("in/source.tif", 8, 6, 100));
    ASSERT_NE(doc, nullptr);
    struct Case {
        const char* chosen;
        const char* written;
        int format;
    };
    const Case cases[] = {
        {"shot.bmp", "shot.tif", kFormatTiff},
        {"photo.jpeg", "photo.tif", kFormatTiff},
        {"photo.JPG", "photo.jpg", kFormatJpeg},
        {"run.0001", "run.0001.tif", kFormatTiff},
        {"plain.tif", "plain.tif", kFormatTiff},
    };
    for (const Case& c : cases) {
        // Each case gets its own folder, so that the listing below sees the output of this case
        // alone.
        const std::filesystem::path folder = dir.Path() / (std::string("out_") + c.chosen);
        std::filesystem::create_directories(folder);
        prompts.QueuePath(folder / c.chosen);
        // Messages pile up over the cases, so only the growth since this point tells what this
        // save said.
        const std::size_t before = prompts.Messages().size();
        ASSERT_TRUE(RunSaveAs(*doc, app.m_GlobalSettings, prompts, {})) << c.chosen;
        if (std::string(c.chosen) == c.written) {
            EXPECT_EQ(prompts.Messages().size(), before) << c.chosen;
        } else {
            ASSERT_EQ(prompts.Messages().size(), before + 1) << c.chosen;
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test. The reason that follows the last colon is left open.
            EXPECT_EQ(prompts.Messages().back().rfind("Save As: written to " + (folder / c.written).string() + ", not to " +
                                                          (folder / c.chosen).string() + ": ",
                                                      0),
                      0u)
                << prompts.Messages().back();
        }
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
        // Equality with a one-element list also rules out a second file, such as one under the
        // chosen name.
        EXPECT_EQ(names, std::vector<std::string>{c.written}) << c.chosen;
        std::unique_ptr<Image> back;
        CImageLoader loader;
        ASSERT_EQ(loader.LoadImage(back, (folder / c.written).string()), CImageLoader::kLoaded) << c.chosen;
        // The format comes from the loaded file, so content and extension have to agree:
        // "photo.jpeg" really ends up as a TIFF.
        EXPECT_EQ(back->GetFileFormat(), c.format) << c.chosen;
    }
}

// The picker asks only about the name typed: a file the save writes under another name that
// already exists is asked about, and No keeps it as it was.
TEST_F(SaveAsRun, AnEarlierFileUnderTheNameWrittenIsReplacedOnlyWhenTheUserSaysYes) {
    CKorvoDoc* doc = app.OpenDocumentFile(WriteImage("in/source.tif", 8, 6, 100));
    ASSERT_NE(doc, nullptr);
    struct Case {
        const char* chosen;
        korvo::PromptAnswer answer;
        bool replaced;
    };
    // All five names lead to "o1.tif", which the picker was never asked about.
    const Case cases[] = {
        {"o1", korvo::PromptAnswer::No, false},     {"o1.tiff", korvo::PromptAnswer::No, false},
        {"o1.png", korvo::PromptAnswer::No, false}, {"o1.F", korvo::PromptAnswer::No, false},
        {"o1.txt", korvo::PromptAnswer::Yes, true},
    };
    for (const Case& c : cases) {
        const std::filesystem::path folder = dir.Path() / (std::string("again_") + c.chosen);
        std::filesystem::create_directories(folder);
        // The unnamed stream is destroyed at the end of its statement, so the text is on disk
        // before the save starts.
        const std::filesystem::path earlier = folder / "o1.tif";
        { std::ofstream(earlier, std::ios::binary) << "an earlier result"; }
        prompts.QueuePath(folder / c.chosen);
        prompts.QueueAnswer(c.answer);
        const std::size_t asked = prompts.History().size();
        EXPECT_EQ(RunSaveAs(*doc, app.m_GlobalSettings, prompts, {}), c.replaced) << c.chosen;
        bool question = false;
        // Looks only at entries added by this save. The question must name the existing file, not
        // the name that was chosen.
        for (std::size_t k = asked; k < prompts.History().size(); ++k)
            question = question || (prompts.History()[k].kind == Kind::Message &&
                                    prompts.History()[k].text.find(earlier.string()) != std::string::npos &&
                                    prompts.History()[k].text.find("already exists") != std::string::npos);
        EXPECT_TRUE(question) << c.chosen;
        // The earlier text is no image, so a file that loads proves the replacement.
        if (c.replaced) {
            std::unique_ptr<Image> back;
            CImageLoader loader;
            EXPECT_EQ(loader.LoadImage(back, earlier.string()), CImageLoader::kLoaded) << c.chosen;
        } else {
            EXPECT_EQ(ReadAll(earlier), "an earlier result") << c.chosen;
        }
    }
}

// A 16-bit image holding values above its significant bits (a 12-bit image at 5000) is saved
// as JPEG with those pixels white: cut to 8 bits they wrapped round to dark grey.
TEST_F(SaveAsRun, ValuesAboveTheSignificantBitsSaveAsWhiteInAJpeg) {
    CKorvoDoc* doc = app.OpenDocumentFile(WriteImage("in/deep.tif", 16, 16, 100));
    ASSERT_NE(doc, nullptr);
    // The pixels are changed in the open document only, so the save has to take them from memory
    // and not from the source file.
    Image& image = *doc->GetCurrentEntry()->m_pImage;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) image.Set(x, y, 5000);
    // Twelve bits reach 4095. Scaling 5000 down by 16 gives 312, which does not fit 8 bits and
    // would wrap to 312 - 256 = 56; limited to the range, it becomes 255.
    image.SetSignificantBits(12);
    prompts.QueuePath(dir.Path() / "deep.jpg");
    ASSERT_TRUE(RunSaveAs(*doc, app.m_GlobalSettings, prompts, {}));
    std::unique_ptr<Image> back;
    CImageLoader loader;
    ASSERT_EQ(loader.LoadImage(back, (dir.Path() / "deep.jpg").string()), CImageLoader::kLoaded);
    // JPEG is lossy, so nearly white is accepted in place of exactly 255.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_GE(back->Get(x, y), 250) << x << "," << y;
}

TEST_F(SaveAsRun, AModelIsWrittenAsAModelFileThatReadsBack) {
    ExampleModel source("save_as_model");
    CKorvoDoc* doc = app.OpenDocumentFile(source.Path());
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->m_isModelDocument, 0);
    const std::filesystem::path first = dir.Path() / "first.txt";
    prompts.QueuePath(first);
    ASSERT_TRUE(RunSaveAs(*doc, app.m_GlobalSettings, prompts, {}));
    CKorvoDoc* again = app.OpenDocumentFile(first.string());
    ASSERT_NE(again, nullptr);
    // The second file is a save of the first one read back, so equal text up to the cut means that
    // a round trip neither loses nor rewords anything there.
    const std::filesystem::path second = dir.Path() / "second.txt";
    prompts.QueuePath(second);
    ASSERT_TRUE(RunSaveAs(*again, app.m_GlobalSettings, prompts, {}));
    EXPECT_TRUE(prompts.Messages().empty());
    // The nodes and edges come back exactly; later sections hold fitted geometry and timings.
    const std::string a = ReadAll(first), b = ReadAll(second);
    // Without this marker the cut would be npos and substr would compare the whole files,
    // including the sections that may differ.
    const auto cut = a.find("BEGIN_EDGEGROUPS");
    ASSERT_NE(cut, std::string::npos);
    // The source's free text above "BEGIN_FILE" is kept.
    const std::string text = ReadAll(source.Path());
    const std::string lead = text.substr(0, text.find("BEGIN_FILE"));
    EXPECT_EQ(a.rfind(lead + "BEGIN_FILE", 0), 0u);
    // The position found in the first file is used for both, so a section that changed length in
    // the second shows up as a difference.
    EXPECT_EQ(a.substr(0, cut), b.substr(0, cut));
    // The first element follows its section header directly, with a tab between number and type.
    EXPECT_NE(a.find("BEGIN_ELEMENTS\n1\tCell2D"), std::string::npos);
}

TEST_F(SaveAsRun, PicturesAndMoviesGoThroughTheWindowsHooks) {
    CKorvoDoc* doc = app.OpenDocumentFile(WriteImage("in/a.tif", 6, 4));
    ASSERT_NE(doc, nullptr);
    std::string picture, movie;
    std::size_t frames = 0;
    SaveAsHooks hooks;
    // A hook reports through its return value: an empty string means success, and other text is
    // the failure to tell the user.
    hooks.m_picture = [&](const std::string& path) { picture = path; return std::string(); };
    hooks.m_movie = [&](const std::string& path, const SaveAsMovieFrames& f) {
        movie = path;
        frames = f.m_images.size();
        // Titles and digitisations run parallel to the images, one for each frame. An image
        // document passes no models.
        EXPECT_EQ(f.m_titles.size(), f.m_images.size());
        EXPECT_EQ(f.m_digitisations.size(), f.m_images.size());
        EXPECT_TRUE(f.m_models.empty());
        return std::string("the codec failed");
    };
    // The hook receives the planned path, already changed from ".wmf" to ".svg", and not the name
    // that was picked.
    prompts.QueuePath(dir.Path() / "view.wmf");
    EXPECT_TRUE(RunSaveAs(*doc, app.m_GlobalSettings, prompts, hooks));
    EXPECT_EQ(picture, (dir.Path() / "view.svg").string());
    prompts.QueuePath(dir.Path() / "film.avi");
    // The picture hook's empty result made the save succeed; this hook returns text, so the save
    // reports false even though the hook was called.
    EXPECT_FALSE(RunSaveAs(*doc, app.m_GlobalSettings, prompts, hooks));
    EXPECT_EQ(movie, (dir.Path() / "film.avi").string());
    EXPECT_EQ(frames, 1u);
    // The picture's other name is told, and the hook's failure reaches the user.
    ASSERT_EQ(prompts.Messages().size(), 2u);
    EXPECT_EQ(prompts.Messages()[0].rfind("Save As: written to " + (dir.Path() / "view.svg").string() + ", not to " +
                                              (dir.Path() / "view.wmf").string(),
                                          0),
              0u)
        << prompts.Messages()[0];
    EXPECT_EQ(prompts.Messages()[1], "the codec failed");
}

TEST_F(SaveAsRun, FailuresAreToldAndCancellingWritesNothing) {
    CKorvoDoc* doc = app.OpenDocumentFile(WriteImage("in/a.tif", 6, 4));
    ASSERT_NE(doc, nullptr);
    // An empty path stands for a cancelled picker. The save returns false as it does for a
    // failure, but without a message.
    prompts.QueuePath(std::nullopt);
    EXPECT_FALSE(RunSaveAs(*doc, app.m_GlobalSettings, prompts, {}));
    EXPECT_TRUE(prompts.Messages().empty());

    // The save does not create missing folders, so the writer fails and the system's reason has to
    // reach the message.
    const std::filesystem::path missing = dir.Path() / "no-such-folder" / "a.tif";
    prompts.QueuePath(missing);
    EXPECT_FALSE(RunSaveAs(*doc, app.m_GlobalSettings, prompts, {}));
    prompts.QueuePath(dir.Path() / "view.svg");
    EXPECT_FALSE(RunSaveAs(*doc, app.m_GlobalSettings, prompts, {}));   // no window to draw the picture
    const auto messages = prompts.Messages();
    // Two messages from three attempts: the cancelled one adds none, and the failures appear in
    // the order of the saves.
    ASSERT_EQ(messages.size(), 2u);
    // The image writer's cause follows the name.
    EXPECT_EQ(messages[0].rfind("The image could not be written to " + missing.string() + ": ", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find("No such file or directory"), std::string::npos) << messages[0];
    EXPECT_EQ(messages[1], "There is no view whose picture could be written to " + (dir.Path() / "view.svg").string());
    EXPECT_FALSE(std::filesystem::exists(missing));
}
