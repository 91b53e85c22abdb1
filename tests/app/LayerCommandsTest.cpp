// The layer commands, the feature-grid commands and the digitising settings commands, run
// through the command table on documents opened from files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "digitizing/CImageEntry.h"
#include "app/CommandRegistry.h"
#include "app/DialogHost.h"
#include "digitizing/CFileIO.h"
#include "digitizing/DigitizingSettingsDialogs.h"
#include "digitizing/LayerDialogs.h"
#include "tests/app/AppFixtures.h"

namespace {

class ScriptedDialogs : public DialogHost {
public:
    std::function<bool(LayerDisplaySettingsDlg&)> display;
    std::function<bool(LayerSegmentsDlg&)> segments;
    std::function<bool(LayerDataSettingsDlg&)> layerData;
    std::function<bool(ObjectDataSettingsDlg&)> objectData;
    std::function<bool(FeatureSettingsDlg&)> features;
    std::function<bool(CDisplaySettingsDlg&)> meshDisplay;

    bool RunLayerDisplaySettings(LayerDisplaySettingsDlg& d) override { return display && display(d); }
    bool RunLayerSegments(LayerSegmentsDlg& d) override { return segments && segments(d); }
    bool RunLayerDataSettings(LayerDataSettingsDlg& d) override { return layerData && layerData(d); }
    bool RunObjectDataSettings(ObjectDataSettingsDlg& d) override { return objectData && objectData(d); }
    bool RunFeatureSettings(FeatureSettingsDlg& d) override { return features && features(d); }
    bool RunDisplaySettings(CDisplaySettingsDlg& d) override { return meshDisplay && meshDisplay(d); }
};

std::unique_ptr<CLayerData> Layer(std::vector<Vector2> points) {
    auto layer = std::make_unique<CLayerData>();
    layer->m_points = std::move(points);
    layer->m_pointIds.assign(layer->m_points.size(), -1);
    return layer;
}

class LayerCommands : public AppTest {
protected:
    LayerCommands() {
        RegisterKorvoCommands(commands);
        app.SetDialogs(&dialogs);
    }
    CKorvoDoc* Open(const std::string& relative = "d/cells.t1.tif") {
        doc = app.OpenDocumentFile(WriteImage(relative, 40, 30));
        return doc;
    }
    bool Run(int id) {
        CommandContext context{&app, doc};
        return commands.Execute(id, context);
    }
    LayerMap& Layers() { return *doc->CurrentLayers(); }

    CommandRegistry commands;
    ScriptedDialogs dialogs;
    CKorvoDoc* doc = nullptr;
};

}  // namespace

TEST_F(LayerCommands, SavedLayersLoadAgainAndWithTheImage) {
    ASSERT_TRUE(Open());
    const std::filesystem::path file = dir.Path() / "d" / "ObjectData" / "cells.t1.lay";
    EXPECT_EQ(doc->GetLayerDataFileName(doc->GetCurrentEntry()->m_strPath, doc->GetCurrentEntry()->m_strName),
              file.string());
    Layers()[3] = Layer({{1, 2}, {30, 20}});
    Layers()[3]->m_closed = true;
    ASSERT_TRUE(Run(KorvoCommandId::kSaveLayerData));
    ASSERT_TRUE(std::filesystem::exists(file));

    Layers().clear();
    ASSERT_TRUE(Run(KorvoCommandId::kLoadLayerData));
    ASSERT_EQ(Layers().size(), 1u);
    EXPECT_TRUE(Layers().at(3)->m_closed);

    // Opening the image again loads its layers when automatic loading is on, and not when off.
    app.CloseDocument(doc);
    ASSERT_TRUE(Open());
    EXPECT_EQ(Layers().size(), 1u);
    app.CloseDocument(doc);
    app.m_GlobalSettings.m_bAutoLoadLayerData = 0;
    ASSERT_TRUE(Open());
    EXPECT_TRUE(Layers().empty());
}

TEST_F(LayerCommands, AnUnreadableLayerFileKeepsTheLayersAndSaysWhy) {
    ASSERT_TRUE(Open());
    Layers()[1] = Layer({{1, 2}, {30, 20}});
    doc->SetActiveLayer(1);
    // No file yet.
    EXPECT_TRUE(Run(KorvoCommandId::kLoadLayerData));
    EXPECT_EQ(Layers().size(), 1u);
    EXPECT_NE(prompts.Messages().back().find("Cannot open input file"), std::string::npos);

    const std::filesystem::path damaged = dir.Path() / "damaged.lay";
    std::ofstream(damaged) << "BEGIN_FILE\tx\nBEGIN_LAYER\t5\t(1,2,3)\t2\t6\t0\n1\tnot-a-number\t2\n";
    prompts.QueuePath(damaged);
    EXPECT_TRUE(Run(KorvoCommandId::kImportLayerData));
    ASSERT_EQ(Layers().size(), 1u);
    EXPECT_TRUE(Layers().count(1));
    EXPECT_NE(prompts.Messages().back().find("damaged.lay, line 3"), std::string::npos);

    // A good file replaces them; the active id stays as it was.
    const std::filesystem::path good = dir.Path() / "good.lay";
    std::ofstream(good) << "BEGIN_FILE\tx\nBEGIN_LAYER\t5\t(1,2,3)\t2\t6\t0\n1\t4\t2\n";
    prompts.QueuePath(good);
    EXPECT_TRUE(Run(KorvoCommandId::kImportLayerData));
    ASSERT_EQ(Layers().size(), 1u);
    EXPECT_TRUE(Layers().count(5));
    EXPECT_EQ(*doc->CurrentActiveLayerId(), 1);
}

TEST_F(LayerCommands, LayerIdsNearestLayerAndItsName) {
    ASSERT_TRUE(Open());
    EXPECT_EQ(doc->GetNextLayerID(), 1);
    EXPECT_EQ(doc->FindNearestLayer(1, 1), 999888777);
    EXPECT_EQ(doc->GetLayerNameAt(1, 1), "");
    Layers()[7] = Layer({{10, 0}});
    Layers()[2] = Layer({{0, 10}});
    Layers()[1] = Layer({{30, 30}});
    EXPECT_EQ(doc->GetNextLayerID(), 8);
    EXPECT_EQ(doc->GetLayerIds(), (std::vector<int>{1, 2, 7}));
    // (0, 0) is 10 from the points of layers 2 and 7: the lower id wins.
    EXPECT_EQ(doc->FindNearestLayer(0, 0), 2);
    doc->m_settings.m_dZoomX = doc->m_settings.m_dZoomY = 2.0;
    EXPECT_EQ(doc->GetLayerNameAt(58, 58), "Layer 1");
}

TEST_F(LayerCommands, DeleteAsksWhichLayerOnlyWhenThereAreSeveral) {
    ASSERT_TRUE(Open());
    Layers()[4] = Layer({{1, 1}, {5, 5}});
    ASSERT_TRUE(Run(KorvoCommandId::kDeleteLayer));
    EXPECT_TRUE(Layers().empty());
    EXPECT_TRUE(prompts.History().empty());
    EXPECT_EQ(*doc->CurrentActiveLayerId(), -1);

    Layers()[1] = Layer({{1, 1}, {5, 5}});
    Layers()[2] = Layer({{1, 1}, {5, 5}});
    prompts.QueueNumber(std::nullopt);   // Cancel
    Run(KorvoCommandId::kDeleteLayer);
    EXPECT_EQ(Layers().size(), 2u);
    prompts.QueueNumber(2);
    Run(KorvoCommandId::kDeleteLayer);
    ASSERT_EQ(Layers().size(), 1u);
    EXPECT_TRUE(Layers().count(1));
    // While creating a layer the active id names none: nothing is deleted.
    doc->m_settings.m_nEditOperation = 9;
    Run(KorvoCommandId::kDeleteLayer);
    EXPECT_EQ(Layers().size(), 1u);
}

TEST_F(LayerCommands, DisplaySettingsAndDivisionOfTheActiveLayer) {
    ASSERT_TRUE(Open());
    Layers()[1] = Layer({{0, 0}, {10, 5}, {20, 0}});
    dialogs.display = [](LayerDisplaySettingsDlg& d) {
        EXPECT_EQ(d.m_lineWidth, 2);
        d.m_colour = 0x00FF00;
        d.m_lineWidth = -1;   // refused
        return true;
    };
    Run(KorvoCommandId::kLayerDisplaySettings);
    EXPECT_EQ(Layers()[1]->m_lineWidth, 2);
    EXPECT_EQ(Layers()[1]->m_colour, 255u);
    // A line width above 20 and a node radius above 100 are taken (they were refused).
    dialogs.display = [](LayerDisplaySettingsDlg& d) {
        d.m_lineWidth = 21;
        d.m_vertexSize = 101;
        return true;
    };
    Run(KorvoCommandId::kLayerDisplaySettings);
    EXPECT_EQ(Layers()[1]->m_lineWidth, 21);
    EXPECT_EQ(Layers()[1]->m_vertexSize, 101);
    dialogs.display = [](LayerDisplaySettingsDlg& d) {
        d.m_colour = 0x00FF00;
        d.m_lineWidth = 0;
        d.m_vertexSize = 9;
        return true;
    };
    Run(KorvoCommandId::kLayerDisplaySettings);
    EXPECT_EQ(Layers()[1]->m_lineWidth, 0);
    EXPECT_EQ(Layers()[1]->m_vertexSize, 9);
    EXPECT_EQ(Layers()[1]->m_colour, 0x00FF00u);
    EXPECT_TRUE(Layers()[1]->m_active);

    dialogs.segments = [](LayerSegmentsDlg& d) {
        d.m_segments = 5;
        return d.Divide();
    };
    Run(KorvoCommandId::kDivideSegments);
    EXPECT_EQ(Layers()[1]->m_points.size(), 6u);
}

TEST_F(LayerCommands, FeatureGridFileNamesComeFromTheDigitisationFileName) {
    struct Case {
        const char* objectData;
        const char* grid;
    };
    for (const Case c : {Case{"/a/ObjectData/emb_T000_P013.0005.O", "/a/ObjectData/emb.0005.fgd"},
                         Case{"C:\\a\\img.0001.O", "C:\\a\\img.0001.O.0001.fgd"},
                         Case{"/x_T1.d/ObjectData/emb_T000_P013.0005.O", "/x_T1.d/ObjectData/emb.0005.fgd"},
                         Case{"/a/plain", "/a/plain.fgd"}, Case{"", ""}})
        EXPECT_EQ(CKorvoApp::FeatureGridFileName(c.objectData), c.grid) << c.objectData;
    EXPECT_EQ(app.GetFeatureGridFileName(), "");
}

namespace {
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

TEST_F(LayerCommands, FeatureGridIsSavedBesideTheDigitisationAndLoadedBack) {
    ASSERT_TRUE(Open("rec/emb_T000_P013.0005.tif"));
    const std::string gridFile = app.GetFeatureGridFileName();
    EXPECT_EQ(gridFile, (dir.Path() / "rec" / "ObjectData" / "emb.0005.fgd").string());
    AreaCoord2D p;
    p.iden = 1;
    p.s = 0.25;
    p.t = 0.5;
    app.m_FeatureGrid.m_points = {p};
    // The feature-line button pressed twice leaves one new empty line; a third press adds one.
    EXPECT_TRUE(commands.IsEnabled(KorvoCommandId::kAddFeatureLine, {&app, doc}));
    Run(KorvoCommandId::kAddFeatureLine);
    EXPECT_TRUE(commands.IsChecked(KorvoCommandId::kAddFeatureLine, {&app, doc}));
    Run(KorvoCommandId::kAddFeatureLine);
    ASSERT_EQ(app.m_FeatureGrid.m_lines.size(), 1u);
    EXPECT_TRUE(app.m_FeatureGrid.m_lines[0].ids.empty());
    EXPECT_EQ(app.m_FeatureGrid.m_lines[0].name, "Grid");
    Run(KorvoCommandId::kAddFeatureLine);
    EXPECT_EQ(app.m_FeatureGrid.m_lines.size(), 2u);
    EXPECT_EQ(app.m_nCurrentFeatureLine, 1);
    Run(KorvoCommandId::kAddFeatureButton);
    EXPECT_EQ(app.m_FeatureGrid.m_buttons.size(), 1u);
    EXPECT_EQ(app.m_nCurrentFeatureButton, 0);

    ASSERT_TRUE(Run(KorvoCommandId::kSaveFeatureGrid));
    ASSERT_TRUE(std::filesystem::exists(gridFile));
    app.m_FeatureGrid.m_points.clear();
    app.m_FeatureGrid.m_lines.clear();
    ASSERT_TRUE(Run(KorvoCommandId::kLoadFeatureGrid));
    EXPECT_EQ(app.m_FeatureGrid.m_points.size(), 1u);
    EXPECT_EQ(app.m_FeatureGrid.m_lines.size(), 2u);
    // The file replaces the grid, button sets too: loading again leaves what loading once
    // leaves, and saving writes no copy of them (the sets in memory were kept and the file's
    // added, one more copy at each load and save).
    EXPECT_EQ(app.m_FeatureGrid.m_buttons.size(), 1u);
    const std::string saved = Slurp(gridFile);
    ASSERT_TRUE(Run(KorvoCommandId::kLoadFeatureGrid));
    ASSERT_TRUE(Run(KorvoCommandId::kSaveFeatureGrid));
    ASSERT_TRUE(Run(KorvoCommandId::kLoadFeatureGrid));
    EXPECT_EQ(app.m_FeatureGrid.m_points.size(), 1u);
    EXPECT_EQ(app.m_FeatureGrid.m_lines.size(), 2u);
    EXPECT_EQ(app.m_FeatureGrid.m_buttons.size(), 1u);
    EXPECT_EQ(Slurp(gridFile), saved);

    // A damaged file of which nothing is read keeps the grid and says why.
    std::ofstream(gridFile) << "##Bogus\n9\t0.1\t0.1\t1\t2\t3\n";
    Run(KorvoCommandId::kLoadFeatureGrid);
    ASSERT_EQ(app.m_FeatureGrid.m_points.size(), 1u);
    EXPECT_EQ(app.m_FeatureGrid.m_points[0].iden, 1);
    EXPECT_NE(prompts.Messages().back().find("Unknown ## in feature grid file"), std::string::npos);
    EXPECT_NE(prompts.Messages().back().find("The feature grid is unchanged."), std::string::npos);
    // A damaged "##Points" head is damage, not an empty grid that the next save writes over
    // the file: the grid in memory stays, the message names the line, the file is untouched.
    const std::string damagedHead = "#Points\n9\t0.1\t0.1\t1\t2\t3\n\n##Lines\n\n##Buttons\n";
    std::ofstream(gridFile) << damagedHead;
    Run(KorvoCommandId::kLoadFeatureGrid);
    ASSERT_EQ(app.m_FeatureGrid.m_points.size(), 1u);
    EXPECT_EQ(app.m_FeatureGrid.m_points[0].iden, 1);
    EXPECT_NE(prompts.Messages().back().find("Cannot read the feature grid file " + gridFile + ", line 2"),
              std::string::npos)
        << prompts.Messages().back();
    EXPECT_EQ(Slurp(gridFile), damagedHead);
    // One damaged part way gives what comes before the damage, and says where it stopped.
    std::ofstream(gridFile) << "##Points\n9\t0.1\t0.1\t1\t2\t3\n##Bogus\n";
    Run(KorvoCommandId::kLoadFeatureGrid);
    ASSERT_EQ(app.m_FeatureGrid.m_points.size(), 1u);
    EXPECT_EQ(app.m_FeatureGrid.m_points[0].iden, 9);
    EXPECT_TRUE(app.m_FeatureGrid.m_lines.empty());
    EXPECT_NE(prompts.Messages().back().find("Cannot read all of the feature grid file " + gridFile + ", line 3"),
              std::string::npos)
        << prompts.Messages().back();
}

// A grid file whose line names a point it does not hold, and names another twice in a row,
// loads through "Load Feature Grid" with a warning naming the file and the line. Before: no word.
TEST_F(LayerCommands, LoadFeatureGridTellsOfIdsThatNameNoPoint) {
    ASSERT_TRUE(Open("rec/emb_T000_P013.0005.tif"));
    const std::string gridFile = app.GetFeatureGridFileName();
    std::filesystem::create_directories(std::filesystem::path(gridFile).parent_path());
    std::ofstream(gridFile) << "##Points\n1\t0.25\t0.5\t4\t7\t9\n2\t0.5\t0.25\t4\t7\t9\n##Lines\n"
                               "A\t2\t(1,2,3)\t 1 99 2 2\n##Buttons\n";
    prompts.ClearHistory();
    ASSERT_TRUE(Run(KorvoCommandId::kLoadFeatureGrid));
    ASSERT_EQ(app.m_FeatureGrid.m_lines.size(), 1u);
    EXPECT_EQ(app.m_FeatureGrid.m_lines[0].ids, (std::vector<int>{1, 99, 2, 2}));
    ASSERT_FALSE(prompts.Messages().empty());
    const std::string told = prompts.Messages().back();
    EXPECT_NE(told.find(gridFile + ", line 5: feature line A names feature point 99, which the file does not hold"),
              std::string::npos)
        << told;
    EXPECT_NE(told.find(gridFile + ", line 5: feature line A names a feature point again straight after itself"),
              std::string::npos)
        << told;
}

// An empty grid is not saved: over the file beside the image it would lose the grid the file
// holds (never loaded here), and without a file it would write nothing of use. Either way the
// user is told. Before: the empty grid was written over the file without a word.
TEST_F(LayerCommands, AnEmptyFeatureGridIsNotSavedAndSaysWhy) {
    ASSERT_TRUE(Open("rec/emb_T000_P013.0005.tif"));
    const std::string gridFile = app.GetFeatureGridFileName();
    for (const bool fileThere : {false, true}) {
        SCOPED_TRACE(fileThere ? "a grid file beside the image" : "no grid file");
        const std::string held = "##Points\n1\t0.25\t0.5\t1\t2\t3\n\n##Lines\n\n##Buttons\n";
        if (fileThere) {
            std::filesystem::create_directories(std::filesystem::path(gridFile).parent_path());
            std::ofstream(gridFile) << held;
        }
        const std::size_t told = prompts.Messages().size();
        Run(KorvoCommandId::kSaveFeatureGrid);
        ASSERT_EQ(prompts.Messages().size(), told + 1);
        EXPECT_NE(prompts.Messages().back().find("Save Feature Grid: the feature grid holds no point, line or button "
                                                 "set"),
                  std::string::npos)
            << prompts.Messages().back();
        EXPECT_NE(prompts.Messages().back().find("nothing was written."), std::string::npos);
        EXPECT_EQ(std::filesystem::exists(gridFile), fileThere);
        if (fileThere) EXPECT_EQ(Slurp(gridFile), held);
    }
}

// A grid loaded from its file and then emptied is saved as empty, so the points deleted do not
// come back with the next load; only a file the grid was never read from is kept from an empty
// grid. Before, the emptied grid was refused and the file kept every point.
TEST_F(LayerCommands, AFeatureGridEmptiedAfterLoadingIsSavedAsEmpty) {
    ASSERT_TRUE(Open("rec/emb_T000_P013.0005.tif"));
    const std::string gridFile = app.GetFeatureGridFileName();
    std::filesystem::create_directories(std::filesystem::path(gridFile).parent_path());
    std::ofstream(gridFile) << "##Points\n1\t0.25\t0.5\t1\t2\t3\n\n##Lines\n\n##Buttons\n";
    ASSERT_TRUE(Run(KorvoCommandId::kLoadFeatureGrid));
    ASSERT_EQ(app.m_FeatureGrid.m_points.size(), 1u);
    app.m_FeatureGrid.m_points.clear();   // every point deleted
    Run(KorvoCommandId::kSaveFeatureGrid);
    ASSERT_FALSE(prompts.Messages().empty());
    EXPECT_NE(prompts.Messages().back().find("Save Feature Grid: 0 points, 0 lines and 0 button sets written to " +
                                             gridFile),
              std::string::npos)
        << prompts.Messages().back();
    Run(KorvoCommandId::kLoadFeatureGrid);
    EXPECT_TRUE(app.m_FeatureGrid.m_points.empty()) << "the deleted point came back";
}

TEST_F(LayerCommands, DigitisingSettingsCommands) {
    dialogs.layerData = [](LayerDataSettingsDlg& d) {
        EXPECT_TRUE(d.ShortNameEnabled());
        d.m_useImagePath = 0;
        EXPECT_TRUE(d.DirectoryEnabled());
        d.m_directory = "/layers";
        return true;
    };
    ASSERT_TRUE(Run(KorvoCommandId::kLayerDataSettings));
    EXPECT_EQ(app.m_GlobalSettings.m_bLayerDataUseImagePath, 0);
    EXPECT_EQ(app.m_GlobalSettings.m_strLayerDataDir, "/layers");

    dialogs.objectData = [](ObjectDataSettingsDlg& d) {
        d.m_shortName = "Digitised";
        d.m_setAsDefault = 1;
        return true;
    };
    ASSERT_TRUE(Run(KorvoCommandId::kObjectDataSettings));
    EXPECT_EQ(app.m_GlobalSettings.m_strObjectDataShortName, "Digitised");
    EXPECT_EQ(app.GetObjectDir(), "Digitised");

    app.m_FeatureGrid.m_lines.resize(1);
    dialogs.features = [](FeatureSettingsDlg& d) {
        EXPECT_EQ(d.SpineNames(), (std::vector<std::string>{"Spine0"}));
        d.SelectLine(0);
        d.SetColour(0xFF8000);   // stored at once
        d.m_name = "Back";
        return false;            // Cancel: the colour stays, the name does not
    };
    ASSERT_TRUE(Run(KorvoCommandId::kFeatureGrids));
    EXPECT_EQ(app.m_FeatureGrid.m_lines[0].blue, 255);
    EXPECT_EQ(app.m_FeatureGrid.m_lines[0].name, "Grid");
}

TEST_F(LayerCommands, MeshDisplaySettingsKeepTheProfiledValuesForNewDocuments) {
    ASSERT_TRUE(Open());
    dialogs.meshDisplay = [](CDisplaySettingsDlg& d) {
        d.m_lineColor = 0x123456;
        d.m_homeNodeColor = 0x654321;
        d.m_miscType = 1;
        return true;
    };
    ASSERT_TRUE(Run(KorvoCommandId::kDisplay));
    EXPECT_EQ(doc->m_settings.m_crLineColor, 0x123456u);
    EXPECT_EQ(doc->m_settings.m_crHomeNodeColor, 0x654321u);
    CKorvoDoc* second = app.OpenDocumentFile(WriteImage("e/other.tif"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->m_settings.m_crLineColor, 0x123456u);
    EXPECT_NE(second->m_settings.m_crHomeNodeColor, 0x654321u);
    EXPECT_EQ(second->m_settings.m_nMiscType, 3);

    // Out of range is refused.
    dialogs.meshDisplay = [](CDisplaySettingsDlg& d) {
        d.m_lineWidth = 21;
        return true;
    };
    Run(KorvoCommandId::kDisplay);
    EXPECT_EQ(doc->m_settings.m_nLineWidth, 1);
}
