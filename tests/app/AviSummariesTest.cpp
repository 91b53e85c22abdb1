// Movie settings, the movie-summary list and the movies of a multi-view recording, through
// the "AVI Settings" and "Create AVI Summaries" commands.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/AviSummaries.h"
#include "app/CommandRegistry.h"
#include "app/DialogHost.h"
#include "app/TrackingDialogs.h"
#include "app/ProgressState.h"
#include "digitizing/objectdata.h"
#include "images/CAviCreator.h"
#include "tests/app/AppFixtures.h"
#include "tests/digitizing/TrackingFixtures.h"
#include "tests/platform/Ffprobe.h"

namespace {

class AviDialogs : public DialogHost {
public:
    std::function<bool(CAviSettingsDlg&)> settings;
    std::function<bool(CAviSummariesDlg&)> summaries;
    bool RunAviSettings(CAviSettingsDlg& d) override { return settings && settings(d); }
    bool RunAviSummaries(CAviSummariesDlg& d) override { return summaries && summaries(d); }
};

// Records what would be painted over each frame.
class RecordingOverlay : public CAviFrameOverlay {
public:
    explicit RecordingOverlay(std::vector<AviFramePaint>* paints) : m_paints(paints) {}
    void Paint(std::uint8_t*, int, int, std::size_t, const AviFramePaint& paint) override { m_paints->push_back(paint); }

private:
    std::vector<AviFramePaint>* m_paints;
};

class AviSummaries : public AppTest {
protected:
    AviSummaries() {
        RegisterKorvoCommands(commands);
        app.SetDialogs(&dialogs);
        app.m_writeOutput = [this](const std::string& text) { output += text; };
        app.m_makeAviOverlay = [this] { return std::unique_ptr<CAviFrameOverlay>(new RecordingOverlay(&paints)); };
    }
    bool Run(int id) {
        CommandContext context{&app, nullptr};
        return commands.Execute(id, context);
    }
    // When the summaries dialog opens, it adds one row (`filter` from `start` to `end` under `root`)
    // and generates it, with the typical settings first when `typical`.
    void GenerateOneRow(const std::string& root, const std::string& filter, int start, int end, bool typical = true) {
        dialogs.summaries = [=](CAviSummariesDlg& d) {
            if (typical) d.TypicalSettings();
            d.m_strRootDir = root;
            d.m_strNameFilter = filter;
            d.m_nStart = start;
            d.m_nEnd = end;
            d.Add();
            d.Generate();
            return false;
        };
    }
    std::vector<std::string> Titles() const {
        std::vector<std::string> titles;
        for (const AviFramePaint& p : paints) titles.push_back(p.m_strTitle);
        return titles;
    }
    CommandRegistry commands;
    AviDialogs dialogs;
    std::string output;
    std::vector<AviFramePaint> paints;
};

}  // namespace

TEST(AviSettingsRecord, TheFormRecordCarriesEveryValueBackAndRefusesOutOfRange) {
    AviSettings s;
    s.m_bPadLeft = 1;
    s.m_bPadTop = 0;
    s.m_strTitle = "wing disc";
    s.m_crFont = 0x00FF00;
    CAviSettingsDlg d(s);
    EXPECT_EQ(d.m_nPadSide, 0);   // "Pad Left"
    EXPECT_EQ(d.m_nPadEdge, 1);   // "Pad Bottom"
    d.m_nPadSide = 1;
    d.m_nPadEdge = 0;
    d.m_bShowTitles = 7;          // any non-zero check is stored as 1
    AviSettings back;
    d.Store(back);
    EXPECT_EQ(back.m_bPadLeft, 0);
    EXPECT_EQ(back.m_bPadTop, 1);
    EXPECT_EQ(back.m_bShowTitles, 1);
    EXPECT_EQ(back.m_strTitle, "wing disc");
    EXPECT_EQ(back.m_crFont, 0x00FF00u);
    EXPECT_EQ(back.m_nQuality, 8000);

    struct Case { int quality, warmth, binning; bool ok; };
    const Case cases[] = {{10000, 255, 0, true}, {10001, 30, 2, false}, {-1, 30, 2, false},
                          {8000, 256, 2, false}, {8000, 30, -2, false}};
    for (const Case& c : cases) {
        d.m_nQuality = c.quality;
        d.m_nWarmth = c.warmth;
        d.m_nBinning = c.binning;
        EXPECT_EQ(d.Validate().empty(), c.ok) << c.quality << " " << c.warmth << " " << c.binning;
    }
}

TEST_F(AviSummaries, AviSettingsOkStoresAndCancelKeeps) {
    dialogs.settings = [](CAviSettingsDlg& d) {
        d.m_nFrameRate = 24;
        return false;
    };
    ASSERT_TRUE(Run(32874));
    EXPECT_EQ(app.m_AviSettings.m_nFrameRate, 10);
    dialogs.settings = [](CAviSettingsDlg& d) {
        d.m_nFrameRate = 24;
        d.m_nPadSide = 0;
        return true;
    };
    ASSERT_TRUE(Run(32874));
    EXPECT_EQ(app.m_AviSettings.m_nFrameRate, 24);
    EXPECT_EQ(app.m_AviSettings.m_bPadLeft, 1);
}

TEST_F(AviSummaries, TypicalSettingsThenCancelKeepsTheTypicalValues) {
    app.m_AviSettings.m_nKeyFrameEvery = 9;   // not one of the typical fields: left alone
    dialogs.summaries = [](CAviSummariesDlg& d) {
        d.TypicalSettings();
        return false;
    };
    ASSERT_TRUE(Run(32873));
    const AviSettings& s = app.m_AviSettings;
    EXPECT_EQ(s.m_nCodec, 2);
    EXPECT_EQ(s.m_nFrameRate, 5);
    EXPECT_EQ(s.m_bShowTitles, 1);
    EXPECT_EQ(s.m_nTitleX, 25);
    EXPECT_EQ(s.m_nTitleY, 25);
    EXPECT_EQ(s.m_bTitleFromTop, 0);
    EXPECT_EQ(s.m_bShowDigitisation, 1);
    EXPECT_EQ(s.m_nLineWidth, 4);
    EXPECT_EQ(s.m_nVertexRadius, 4);
    EXPECT_EQ(s.m_nKeyFrameEvery, 9);
    EXPECT_EQ(output, "");   // cancelled: no movie
}

TEST_F(AviSummaries, RowsAreAddedAtTheTopAndATissueFileGoesBeforeThem) {
    CAviSummariesDlg d(app.m_AviSettings);
    for (const char* name : {"a", "b", "c"}) {
        d.m_strNameFilter = name;
        d.Add();
    }
    ASSERT_EQ(d.m_rows.size(), 3u);
    EXPECT_EQ(d.m_rows[0].m_nameFilter, "c");
    EXPECT_EQ(d.m_rows[2].m_nameFilter, "a");
    d.Select(2);
    EXPECT_EQ(d.m_strNameFilter, "a");
    d.Delete(1);
    d.Delete(5);   // no such row
    ASSERT_EQ(d.m_rows.size(), 2u);

    const std::string tissue = (dir.Path() / "tissue.txt").string();
    std::ofstream(tissue) << "Tissue list\nBEGIN_FILE\nA 1 5\nB 2 6\n";
    std::string error;
    ASSERT_TRUE(d.LoadFromFile(tissue, error));
    ASSERT_EQ(d.m_rows.size(), 4u);
    EXPECT_EQ(d.m_rows[0].m_nameFilter, "A");
    EXPECT_EQ(d.m_rows[1].m_nameFilter, "B");
    EXPECT_EQ(d.m_rows[1].m_start, 2);
    EXPECT_EQ(d.m_rows[1].m_end, 6);
    EXPECT_EQ(d.m_rows[2].m_nameFilter, "c");
    EXPECT_FALSE(d.LoadFromFile((dir.Path() / "none.txt").string(), error));
    EXPECT_NE(error.find("none.txt"), std::string::npos);
    EXPECT_EQ(d.m_rows.size(), 4u);
}

// A row of the tissue file whose times cannot be image numbers is named with its file and
// line; the rows before and after it are loaded (the rows after it were lost). A row ending
// before its start is loaded as "Add" takes it typed (it was dropped), and named.
TEST_F(AviSummaries, LoadFromFileNamesARowWithImpossibleTimes) {
    const struct {
        const char* row;
        const char* said;
        std::vector<std::string> names;
    } cases[] = {{"B 6 2", "the end time lies before the start time (B 6 2); the row is kept", {"A", "B", "C"}},
                 {"B 1 4294967297", "a time lies beyond the image numbers", {"A", "C"}},
                 {"B -4294967297 4", "a time lies beyond the image numbers", {"A", "C"}},
                 {"", "no \"BEGIN_FILE\"", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        CAviSummariesDlg d(app.m_AviSettings);
        const std::string tissue = (dir.Path() / "tissue.txt").string();
        if (*c.row) std::ofstream(tissue) << "BEGIN_FILE\nA 1 5\n" << c.row << "\nC 2 3\n";
        else std::ofstream(tissue) << "A 1 5\nC 2 3\n";
        std::string error;
        ASSERT_TRUE(d.LoadFromFile(tissue, error));
        EXPECT_NE(error.find(tissue + (*c.row ? ", line 3: " : ": the file holds ") + c.said), std::string::npos)
            << error;
        ASSERT_EQ(d.m_rows.size(), c.names.size());
        for (std::size_t k = 0; k < c.names.size(); ++k) EXPECT_EQ(d.m_rows[k].m_nameFilter, c.names[k]);
    }
}

// A row of a negative start is taken from the file, as "Add" takes it typed (it was refused).
TEST_F(AviSummaries, LoadFromFileTakesARowOfNegativeStartAsAddDoes) {
    CAviSummariesDlg d(app.m_AviSettings);
    d.m_strNameFilter = "R/emb_T001_P090";
    d.m_nStart = -1;
    d.m_nEnd = 2;
    d.Add();
    const std::string tissue = (dir.Path() / "tissue.txt").string();
    std::ofstream(tissue) << "BEGIN_FILE\nR/emb_T001_P090 -1 2\n";
    std::string error;
    ASSERT_TRUE(d.LoadFromFile(tissue, error));
    EXPECT_EQ(error, "");
    ASSERT_EQ(d.m_rows.size(), 2u);
    for (const AviSummaryRow& row : d.m_rows) {
        EXPECT_EQ(row.m_nameFilter, "R/emb_T001_P090");
        EXPECT_EQ(row.m_start, -1);
        EXPECT_EQ(row.m_end, 2);
    }
}

TEST_F(AviSummaries, GenerateWritesOneMovieOfARowWithTheDigitisationsAndSaysSoAfterwards) {
    const std::string root = dir.Path().string();
    const std::string third = WriteImage("view1/emb_T001_P090.0003.tif", 16, 12);
    WriteImage("view1/emb_T001_P090.0004.tif", 16, 12, 40);
    WriteImage("view1/emb_T001_P090.0009.tif", 16, 12);   // outside the row's range
    EXPECT_EQ(ObjectDataPathOf(app, third), root + "/view1/ObjectData/emb_T001_P090.0003.O");
    std::filesystem::create_directories(dir.Path() / "view1/ObjectData");
    objectdata digitised;
    digitised.AddPoint(4, 4);
    digitised.AddPoint(10, 6);
    ASSERT_TRUE(digitised.WriteObjectData(ObjectDataPathOf(app, third)));

    GenerateOneRow(root, "view1/emb_T001_P090", 3, 4);
    ASSERT_TRUE(Run(32873));
    const std::string movie = root + "/emb_T001_P090.avi";
    // The line comes last, once the movie is there (the codec note before it).
    const std::string created = "Created AVI = " + movie + "\n";
    ASSERT_GE(output.size(), created.size());
    EXPECT_EQ(output.substr(output.size() - created.size()), created);
    EXPECT_EQ(output.find("Created AVI = "), output.size() - created.size());
    korvo::testing::ExpectVideo(movie, "mjpeg", 8, 6, 5, 2);
    ASSERT_EQ(paints.size(), 2u);
    std::vector<std::string> titles = Titles();
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"emb_T001_P090.0003.tif", "emb_T001_P090.0004.tif"}));
    const AviFramePaint& withPoints = paints[0].m_strTitle == "emb_T001_P090.0003.tif" ? paints[0] : paints[1];
    const AviFramePaint& without = &withPoints == &paints[0] ? paints[1] : paints[0];
    EXPECT_EQ(withPoints.m_circles.size(), 2u);
    EXPECT_TRUE(without.m_circles.empty());
}

// A file name with one extension keeps its stem as the movie name, never a bare ".avi".
TEST_F(AviSummaries, AGroupOfFilesWithOneExtensionIsNamedAfterTheirStem) {
    const std::string root = dir.Path().string();
    WriteImage("frame.tif", 16, 12);
    CAviSummariesDlg d(app.m_AviSettings);
    d.m_strRootDir = root;
    d.m_strNameFilter = "frame";
    d.Add();
    EXPECT_EQ(GenerateAviSummaries(app, d), 1);
    EXPECT_TRUE(std::filesystem::exists(root + "/frame.avi"));
    EXPECT_FALSE(std::filesystem::exists(root + "/.avi"));
}

// An image or digitisation that cannot be read is named; the others make the movie.
TEST_F(AviSummaries, GenerateNamesWhatItCannotReadAndWritesTheRest) {
    const std::string root = dir.Path().string();
    WriteImage("g/cell.0001.tif", 16, 12);
    WriteImage("g/cell.0002.tif", 16, 12);
    std::ofstream(dir.Path() / "g" / "cell.0003.tif") << "not an image";
    std::filesystem::create_directories(dir.Path() / "g" / "ObjectData");
    std::ofstream(dir.Path() / "g" / "ObjectData" / "cell.0002.O") << "BEGIN_FILE\nPOINTS\nnonsense here\n";
    CAviSummariesDlg d(app.m_AviSettings);
    d.m_strRootDir = root;
    d.m_strNameFilter = "g/cell";
    d.m_nStart = 1;
    d.m_nEnd = 3;
    d.Add();
    EXPECT_EQ(GenerateAviSummaries(app, d), 1);
    korvo::testing::ExpectVideo(root + "/cell.avi", "mjpeg", 8, 6, 10, 2);
    EXPECT_NE(output.find("cell.0003.tif cannot be read"), std::string::npos) << output;
    EXPECT_NE(output.find("cell.0002.O"), std::string::npos) << output;
    EXPECT_TRUE(prompts.Messages().empty());
}

TEST_F(AviSummaries, ARecordingGivesOneCaptionedMoviePerViewAndNamesTheFolderWithoutIt) {
    CAviCreator::ForgetToldCodecs();
    const std::filesystem::path root = dir.Path() / "Embryo";
    for (const char* time : {"T01", "T02", "T03"})
        WriteImage("Embryo/" + std::string(time) + "/Embryo_T000_P090." + time + ".tif", 16, 12);
    WriteImage("Embryo/T04/Embryo_T120_P064.T04.tif", 16, 12);   // the other view only
    app.m_AviSettings.m_bShowTitles = 1;
    dialogs.summaries = [&](CAviSummariesDlg& d) {
        d.m_strRootDir = root.string();
        return true;
    };
    ASSERT_TRUE(Run(32873));

    korvo::testing::ExpectVideo(root / "Embryo_T000_P090.avi", "mjpeg", 8, 6, 10, 3);
    korvo::testing::ExpectVideo(root / "Embryo_T120_P064.avi", "mjpeg", 8, 6, 10, 1);
    std::vector<std::string> titles = Titles();
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Embryo_T000_P090.T01.tif", "Embryo_T000_P090.T02.tif",
                                                "Embryo_T000_P090.T03.tif", "Embryo_T120_P064.T04.tif"}));
    EXPECT_NE(output.find("Created AVI = " + (root / "Embryo_T000_P090.avi").string() + "\n"), std::string::npos);
    EXPECT_NE(output.find("The time folder " + (root / "T04").string() + " holds no Embryo_T000_P090 image"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("No time folder holds a Embryo_T000_P-60 image"), std::string::npos) << output;
    // The default codec's stand-in is told once for the two movies.
    const std::size_t told = output.find("has no encoder here");
    EXPECT_NE(told, std::string::npos) << output;
    EXPECT_EQ(output.find("has no encoder here", told + 1), std::string::npos) << output;
    // Only the two views the recording has become movies.
    int movies = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root)) movies += entry.path().extension() == ".avi";
    EXPECT_EQ(movies, 2);
    EXPECT_TRUE(prompts.Messages().empty());
}

TEST_F(AviSummaries, CancellingTheViewsStopsBeforeTheNextView) {
    const std::filesystem::path root = dir.Path() / "Embryo";
    WriteImage("Embryo/T01/Embryo_T000_P090.1.tif", 16, 12);
    WriteImage("Embryo/T01/Embryo_T120_P064.1.tif", 16, 12);
    app.m_prepareProgress = [](ProgressState& state) { state.CancelAtPos(1); };   // after the first view
    bool cancelled = false;
    EXPECT_EQ(CreateAviSummariesOfViews(app, root.string(), &cancelled), 1);
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(std::filesystem::exists(root / "Embryo_T000_P090.avi"));
    EXPECT_FALSE(std::filesystem::exists(root / "Embryo_T120_P064.avi"));
    EXPECT_NE(output.find("cancelled before the view _T120_P064"), std::string::npos) << output;
}

TEST_F(AviSummaries, AMovieThatCannotBeWrittenIsToldAndNotReportedCreated) {
    const std::filesystem::path root = dir.Path() / "Embryo";
    WriteImage("Embryo/T01/Embryo_T000_P090.1.tif", 16, 12);
    WriteImage("Embryo/T02/Embryo_T000_P090.2.tif", 16, 12);
    // A folder stands where the movie would go.
    std::filesystem::create_directories(root / "Embryo_T000_P090.avi" / "keep");
    dialogs.summaries = [&](CAviSummariesDlg& d) {
        d.m_strRootDir = root.string();
        return true;
    };
    ASSERT_TRUE(Run(32873));
    EXPECT_EQ(output.find("Created AVI = "), std::string::npos) << output;
    const auto messages = prompts.Messages();
    ASSERT_EQ(messages.size(), 1u);
    // The message names the movie with its cause (it sent the user to the output window).
    const std::string named = (root / "Embryo_T000_P090.avi").string() + ": ";
    const std::size_t at = messages[0].find(named);
    ASSERT_NE(at, std::string::npos) << messages[0];
    EXPECT_GT(messages[0].size(), at + named.size()) << messages[0];
    EXPECT_EQ(messages[0].find("output window"), std::string::npos) << messages[0];
    EXPECT_TRUE(std::filesystem::exists(root / "Embryo_T000_P090.avi" / "keep"));
}

namespace {

class StrainDialogs : public AviDialogs {
public:
    std::function<bool(CCalcStrainRatesDlg&)> strain;
    bool RunCalcStrainRates(CCalcStrainRatesDlg& d) override { return strain && strain(d); }
};

// One image of the view in each time folder, numbered in turn, with the blob at (blob, blob)
// (far outside the image, every image is one flat grey) and XSCALE, YSCALE 40.
void WriteViewImages(const std::filesystem::path& root, const std::string& view, const std::vector<std::string>& times,
                     const std::vector<std::string>& numbers, double blob) {
    for (std::size_t k = 0; k < times.size(); ++k) {
        const std::filesystem::path path = root / times[k] / (view + "." + numbers[k] + ".tif");
        std::filesystem::create_directories(path.parent_path());
        const auto image = MakeBlobImage(blob, blob);
        image->GetAcquisition().m_fXScale = 40;
        image->GetAcquisition().m_fYScale = 40;
        CImageLoader loader;
        ASSERT_EQ(loader.SaveImage(image.get(), path.string(), 75, false), CImageLoader::kSaved);
    }
}

}  // namespace

// The command keeps the digitisation folder "ObjectDataStrain2" and automatic loading off after
// it ends, also when cancelled (both were put back on every exit).
TEST_F(AviSummaries, CancelledStrainRatesKeepTheStrainFolderAndAutoLoadingOff) {
    StrainDialogs strainDialogs;
    app.SetDialogs(&strainDialogs);
    app.m_GlobalSettings.m_strObjectDataShortName = "Mine";
    ASSERT_TRUE(Run(32875));
    EXPECT_EQ(app.m_GlobalSettings.m_strObjectDataShortName, "ObjectDataStrain2");
    EXPECT_EQ(app.m_GlobalSettings.m_bAutoLoadObjectData, 0);
    EXPECT_EQ(output, "");
}

TEST_F(AviSummaries, StrainRatesOfAViewThatCouldNotBeTrackedAreNotStoredAndTheCommandSaysWhy) {
    // Every image one flat grey (the blob lies far outside): no grid point can be tracked,
    // each keeps its predicted place with score -1, and a strain of 0 would be made up.
    const std::filesystem::path root = dir.Path() / "Flat";
    const char* times[] = {"T01", "T02"};
    const char* numbers[] = {"0000", "0010"};
    WriteViewImages(root, "Flat_T000_P013", {"T01", "T02"}, {"0000", "0010"}, 1000);
    if (HasFatalFailure()) return;
    StrainDialogs strainDialogs;
    strainDialogs.strain = [&](CCalcStrainRatesDlg& d) {
        d.m_startDir = (root / "T01").string();
        d.m_endDir = (root / "T02").string();
        return true;
    };
    app.SetDialogs(&strainDialogs);
    ASSERT_TRUE(Run(32875));
    EXPECT_EQ(output.find("stored in"), std::string::npos) << output;
    EXPECT_NE(output.find("Strain rates of Flat_T000_P013 were not stored: grid point 1 could not be tracked into "
                          "Flat_T000_P013.0010.tif"),
              std::string::npos)
        << output;
    // The message names the view with its cause.
    ASSERT_FALSE(prompts.Messages().empty());
    EXPECT_NE(prompts.Messages().back().find("\n_T000_P013: grid point 1 could not be tracked into Flat_T000_P013.0010.tif"),
              std::string::npos)
        << prompts.Messages().back();
    for (int k = 0; k < 2; ++k) {
        const auto od = root / times[k] / "ObjectDataStrain2" / (std::string("Flat_T000_P013.") + numbers[k] + ".O");
        objectdata stored;
        if (!stored.ReadObjectData(od.string())) continue;
        for (const auto& [id, p] : stored.m_points) EXPECT_TRUE(p.misc.empty()) << od << " point " << id;
    }
}

TEST_F(AviSummaries, StrainRatesOfAViewAreStoredBesideEachImageAndAFolderWithoutItIsNamed) {
    const std::filesystem::path root = dir.Path() / "Embryo";
    const char* times[] = {"T01", "T02", "T03"};
    const char* numbers[] = {"0000", "0010", "0020"};
    WriteViewImages(root, "Embryo_T000_P013", {"T01", "T02", "T03"}, {"0000", "0010", "0020"}, 32);
    if (HasFatalFailure()) return;
    std::filesystem::create_directories(root / "T04");   // no image of the view
    StrainDialogs strainDialogs;
    strainDialogs.strain = [&](CCalcStrainRatesDlg& d) {
        d.m_startDir = (root / "T01").string();
        d.m_endDir = (root / "T04").string();
        return true;
    };
    app.SetDialogs(&strainDialogs);
    ASSERT_TRUE(Run(32875));
    EXPECT_NE(output.find("The time folder " + (root / "T04").string() + " holds no Embryo_T000_P013 image"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("Strain rates of Embryo_T000_P013 stored in 3 images"), std::string::npos) << output;
    EXPECT_TRUE(prompts.Messages().empty());
    EXPECT_TRUE(app.Documents().empty());
    for (int k = 0; k < 3; ++k) {
        const auto od = root / times[k] / "ObjectDataStrain2" / (std::string("Embryo_T000_P013.") + numbers[k] + ".O");
        objectdata stored;
        ASSERT_TRUE(stored.ReadObjectData(od.string())) << od;
        int withRates = 0;
        for (const auto& [id, p] : stored.m_points) withRates += p.misc.size() == 4;
        EXPECT_EQ(withRates, 1) << od;
    }
    // Once done, the strain folder and automatic loading off stay.
    EXPECT_EQ(app.m_GlobalSettings.m_strObjectDataShortName, "ObjectDataStrain2");
    EXPECT_EQ(app.m_GlobalSettings.m_bAutoLoadObjectData, 0);
}

// "Generate" with no "Data Root Directory" is refused as "OK" is: nothing is read or written
// in whichever folder happens to be current.
TEST_F(AviSummaries, GenerateWithoutARootIsRefusedAsOkIs) {
    WriteImage("current/emb_T001_P090.0001.tif", 16, 12);
    WriteImage("current/emb_T001_P090.0002.tif", 16, 12);
    std::filesystem::current_path(dir.Path() / "current");
    GenerateOneRow("", "emb_T001_P090", 1, 2);
    ASSERT_TRUE(Run(32873));
    const std::vector<std::string> messages = prompts.Messages();
    ASSERT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
    EXPECT_EQ(messages[0], "No Data Root Directory was given: no movie was written");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "current/emb_T001_P090.avi"));
    EXPECT_EQ(output.find("Created AVI"), std::string::npos) << output;
}

// Run again over earlier results (a hand digitisation saved in the strain folder since, a movie
// of the same view), each command asks once, naming how many files and the first: Yes replaces
// them; No keeps them, the strain rates going beside each digitisation as "<name>.saved.O" and
// no movie being written of a kept view (both replaced the earlier files unasked).
TEST_F(AviSummaries, RunAgainOverEarlierResultsEachCommandAsksOnceAndNoKeepsThem) {
    struct Case {
        const char* name;
        int command;
        bool replace;
    };
    for (const Case c : {Case{"strain-no", 32875, false}, Case{"strain-yes", 32875, true},
                         Case{"movie-no", 32873, false}, Case{"movie-yes", 32873, true}}) {
        SCOPED_TRACE(c.name);
        output.clear();
        prompts.ClearHistory();
        const std::filesystem::path root = dir.Path() / c.name / "Embryo";
        WriteViewImages(root, "Embryo_T000_P013", {"T01", "T02", "T03"}, {"0000", "0010", "0020"}, 32);
        if (HasFatalFailure()) return;
        // A hand digitisation (point 42), or a file of the user's.
        const std::string earlier = c.command == 32875 ? "## Structure Points List\n1    # number polygon points\n\n5  5  0  42  1"
                                                         "   # x, y, value, iden, home\n\n## Structure Polygons List\n0"
                                                         "    # number polygons\n"
                                                       : "earlier work the user keeps\n";
        std::vector<std::filesystem::path> kept;
        if (c.command == 32875) {
            // Hand digitisations in two of the three time folders.
            for (const char* t : {"T01/ObjectDataStrain2/Embryo_T000_P013.0000.O", "T02/ObjectDataStrain2/Embryo_T000_P013.0010.O"})
                kept.push_back(root / t);
        } else {
            for (const char* view : {"Embryo_T000_P090", "Embryo_T120_P064"})
                for (const char* t : {"T01", "T02"}) WriteImage(std::string(c.name) + "/Embryo/" + t + "/" + view + "." + t + ".tif", 16, 12);
            kept.push_back(root / "Embryo_T000_P090.avi");
        }
        for (const auto& path : kept) {
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << earlier;
        }
        StrainDialogs strainDialogs;
        strainDialogs.strain = [&](CCalcStrainRatesDlg& d) {
            d.m_startDir = (root / "T01").string();
            d.m_endDir = (root / "T03").string();
            return true;
        };
        strainDialogs.summaries = [&](CAviSummariesDlg& d) {
            d.m_strRootDir = root.string();
            return true;
        };
        app.SetDialogs(&strainDialogs);
        prompts.QueueAnswer(c.replace ? korvo::PromptAnswer::Yes : korvo::PromptAnswer::No);
        ASSERT_TRUE(Run(c.command));
        const auto messages = prompts.Messages();
        ASSERT_FALSE(messages.empty()) << output;
        EXPECT_NE(messages[0].find(c.command == 32875 ? "2 files exist already, the first " + kept[0].string()
                                                       : kept[0].string() + " exists already"),
                  std::string::npos)
            << messages[0];
        EXPECT_EQ(messages.size(), 1u) << messages.back();
        for (const auto& path : kept) {
            std::ifstream in(path, std::ios::binary);
            const std::string now{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            if (c.replace) EXPECT_NE(now, earlier) << path;
            else EXPECT_EQ(now, earlier) << path;
        }
        if (c.command == 32875) {
            // The new rates are kept too: beside the kept files, in their place otherwise.
            const char* stored[] = {"T01/ObjectDataStrain2/Embryo_T000_P013.0000", "T02/ObjectDataStrain2/Embryo_T000_P013.0010",
                                    "T03/ObjectDataStrain2/Embryo_T000_P013.0020"};
            for (int k = 0; k < 3; ++k) {
                const auto od = root / (std::string(stored[k]) + (c.replace || k == 2 ? ".O" : ".saved.O"));
                objectdata read;
                ASSERT_TRUE(read.ReadObjectData(od.string())) << od;
                int withRates = 0;
                for (const auto& [id, p] : read.m_points) withRates += p.misc.size() == 4;
                EXPECT_EQ(withRates, 1) << od;
            }
            EXPECT_NE(output.find("Strain rates of Embryo_T000_P013 stored in 3 images"), std::string::npos) << output;
        } else {
            // The other view's movie is written either way; the kept one is said.
            korvo::testing::ExpectVideo(root / "Embryo_T120_P064.avi", "mjpeg", 8, 6, 10, 2);
            EXPECT_EQ(output.find("is kept as it was: no movie of that view was written") != std::string::npos,
                      !c.replace)
                << output;
        }
    }
}

// "Generate" of the dialog's rows, run again over a row's movie (the user's file of that name),
// asks once in the same way: No keeps it and writes no movie of that row, Yes replaces it.
TEST_F(AviSummaries, GenerateAgainOverARowsMovieAsksOnceAndNoKeepsIt) {
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "yes" : "no");
        output.clear();
        prompts.ClearHistory();
        const std::string folder = replace ? "rows_yes" : "rows_no";
        const std::string root = (dir.Path() / folder).string();
        WriteImage(folder + "/view1/emb_T001_P090.0003.tif", 16, 12);
        WriteImage(folder + "/view1/emb_T001_P090.0004.tif", 16, 12);
        const std::string movie = root + "/emb_T001_P090.avi", earlier = "the user's own movie\n";
        std::ofstream(movie, std::ios::binary) << earlier;
        GenerateOneRow(root, "view1/emb_T001_P090", 3, 4, false);
        prompts.QueueAnswer(replace ? korvo::PromptAnswer::Yes : korvo::PromptAnswer::No);
        ASSERT_TRUE(Run(32873));
        const auto messages = prompts.Messages();
        ASSERT_EQ(messages.size(), 1u) << output;
        EXPECT_NE(messages[0].find(movie + " exists already"), std::string::npos) << messages[0];
        std::ifstream in(movie, std::ios::binary);
        const std::string now{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (replace) korvo::testing::ExpectVideo(movie, "mjpeg", 8, 6, 10, 2);
        else EXPECT_EQ(now, earlier);
        EXPECT_EQ(output.find("Created AVI = ") != std::string::npos, replace) << output;
    }
}
