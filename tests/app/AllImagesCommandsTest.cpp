// The document's all-images commands: "Export to CSV (All Images)" over a navigated set,
// "Export Selected Points to Excel", and the renumbering of a cell in every image's model.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/AllImagesCommands.h"
#include "digitizing/CImageEntry.h"
#include "app/CommandRegistry.h"
#include "app/ProgressState.h"
#include "engine/elements/Element.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/model/CMekonData.h"
#include "platform/Format.h"
#include "platform/PathUtil.h"
#include "tests/app/AppFixtures.h"
#include "tests/app/ExampleModel.h"

namespace {

ZPoint At(int id, float x, float y, int home = 1, bool selected = false) {
    ZPoint p;
    p.iden = id;
    p.x = x;
    p.y = y;
    p.home = home;
    p.selected = selected;
    return p;
}

class AllImages : public CommandTest {
protected:
    // Three images emb.0001 .. emb.0003 opened as one navigated document; image k's mesh
    // holds point k (apical for the first) and polygon 1 except in the second image.
    CKorvoDoc* OpenSet() {
        for (int k = 1; k <= 3; ++k) files.push_back(WriteImage("set/emb.000" + std::to_string(k) + ".tif"));
        CKorvoDoc* doc = app.OpenDocumentFile(files[0]);
        EXPECT_TRUE(doc && doc->m_navigationOn);
        for (int k = 1; k <= 3; ++k) {
            objectdata mesh;
            mesh.m_points[k] = At(k, 10.0f * k, 20.0f * k, k == 1 ? 5 : 1);
            objectPaths.push_back(doc->GetObjectDataFileName(files[k - 1]));
            EXPECT_EQ(mesh.WriteObjectData(objectPaths.back()), 1);
        }
        folder = std::filesystem::path(objectPaths[0]).parent_path();
        return doc;
    }

    std::vector<std::string> files, objectPaths;
    std::filesystem::path folder;
};

}  // namespace

// With a navigator the rows are every file of the set, not only the loaded entry, and the
// tables go to the folder of the first file's ".O".
TEST_F(AllImages, ExportToCsvWritesARowForEveryFileOfTheSet) {
    CKorvoDoc* doc = OpenSet();
    ASSERT_EQ(doc->GetEntryCount(), 1);
    ASSERT_TRUE(Run(KorvoCommandId::kExportCsvAllImages, doc));
    EXPECT_EQ(ReadBytes((folder / "Points.csv").string()),
              "Time,1X,1Y,2X,2Y,3X,3Y\r\n1,10,20, , , , \r\n2, , ,20,40, , \r\n3, , , , ,30,60\r\n");
    EXPECT_EQ(ReadBytes((folder / "ApicalNodes.csv").string()), "ApicalNodes\r\n1\r\n");
    EXPECT_EQ(ReadBytes((folder / "BasalNodes.csv").string()), "BasalNodes\r\n");
    EXPECT_EQ(ReadBytes((folder / "Polygons.csv").string()), "Time\r\n1\r\n2\r\n3\r\n");
    EXPECT_EQ(ReadBytes((folder / "Edges.csv").string()), "Time\r\n1\r\n2\r\n3\r\n");
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(doc->GetEntryCount(), 1);   // the document's own entries are not touched
}

// An unreadable ".O" and a table that cannot be written are named in the output window and
// a warning; the other rows and tables are written, and no beep says all went well.
TEST_F(AllImages, ExportToCsvNamesWhatItCouldNotReadOrWrite) {
    CKorvoDoc* doc = OpenSet();
    // A point count that is no number: nothing of the file can be read.
    std::ofstream(objectPaths[1], std::ios::binary) << "## Structure Points List\r\nfour    # number polygon points\r\n\r\n"
                                                       "0  0  1  1  1   # x, y, value, iden, home\r\n";
    std::filesystem::create_directories(folder / "Edges.csv");   // a folder where the table should go
    prompts.ClearHistory();
    ASSERT_TRUE(Run(KorvoCommandId::kExportCsvAllImages, doc));
    EXPECT_EQ(ReadBytes((folder / "Points.csv").string()), "Time,1X,1Y,3X,3Y\r\n1,10,20, , \r\n3, , ,30,60\r\n");
    EXPECT_NE(output.find(objectPaths[1]), std::string::npos) << output;
    EXPECT_NE(output.find((folder / "Edges.csv").string()), std::string::npos) << output;
    EXPECT_EQ(beeps, 0);
    bool warned = false;
    for (const std::string& m : prompts.Messages()) warned |= m.find("did not complete") != std::string::npos;
    EXPECT_TRUE(warned);
}

namespace {
class NoView : public ProgressView {
public:
    void Pump() override {}
};
}  // namespace

TEST_F(AllImages, ACancelledExportWritesNoTable) {
    CKorvoDoc* doc = OpenSet();
    app.m_makeProgressView = [](const std::string&, ProgressState& state) {
        state.Cancel();   // the user's Cancel before the first file
        return std::make_unique<NoView>();
    };
    ASSERT_TRUE(Run(KorvoCommandId::kExportCsvAllImages, doc));
    EXPECT_FALSE(std::filesystem::exists(folder / "Points.csv"));
    EXPECT_NE(output.find("cancelled"), std::string::npos) << output;
    EXPECT_EQ(beeps, 0);
}

// An image named by its number alone ("0042.tif") gives that number as the rows' time.
TEST_F(AllImages, ExportToCsvTimeOfAFileNamedByItsNumberAlone) {
    struct Case {
        const char* name;
        const char* time;
    };
    const Case cases[] = {{"0042.tif", "42"}, {"17.tif", "17"}, {"plain.tif", "0"}};
    for (const Case& c : cases) {
        const std::string file = WriteImage(std::string("bare_") + c.name + "/" + c.name);
        CKorvoDoc* doc = app.OpenDocumentFile(file);
        ASSERT_NE(doc, nullptr) << c.name;
        objectdata mesh;
        mesh.m_points[1] = At(1, 10.0f, 20.0f);
        const std::string objectPath = doc->GetObjectDataFileName(file);
        ASSERT_EQ(mesh.WriteObjectData(objectPath), 1);
        ASSERT_TRUE(Run(KorvoCommandId::kExportCsvAllImages, doc)) << c.name;
        EXPECT_EQ(ReadBytes((std::filesystem::path(objectPath).parent_path() / "Points.csv").string()),
                  std::string("Time,1X,1Y\r\n") + c.time + ",10,20\r\n")
            << c.name;
        std::filesystem::remove(objectPath);
        app.CloseDocument(doc);
    }
}

TEST_F(AllImages, ExportSelectedPointsTracksThemOverEveryEntry) {
    const std::string a = WriteImage("list/a.0001.tif"), b = WriteImage("list/a.0002.tif");
    auto doc = std::make_unique<CKorvoDoc>(app);
    doc->LoadImageFile(a);
    doc->LoadImageFile(b);
    doc->m_navigationOn = false;
    doc->GetEntry(0)->m_ObjectData.m_points[4] = At(4, 1, 2, 1, true);
    doc->GetEntry(0)->m_ObjectData.m_points[6] = At(6, 3, 4, 1, true);
    doc->GetEntry(0)->m_ObjectData.m_points[9] = At(9, 5, 6, 1, true);
    doc->GetEntry(1)->m_ObjectData.m_points[4] = At(4, 7, 8);
    const std::string table = (dir.Path() / "track").string();
    prompts.QueuePath(std::filesystem::path(table));
    ASSERT_TRUE(Run(KorvoCommandId::kExportSelectedPointsToExcel, doc.get()));
    EXPECT_EQ(ReadBytes(table + ".xls"),
              "FileName\tTime\tX4\tY4\tX6\tY6\tX9\tY9\t\r\n"
              "a.0001.tif\t1\t1\t2\t3\t4\t5\t6\t\r\n"
              "a.0002.tif\t2\t7\t8\t0\t0\t0\t0\t\r\n");
    EXPECT_EQ(doc->GetEntry(1)->m_ObjectData.m_points.size(), 1u);   // the entry itself is not changed
}

// In list mode the document's own models are renumbered (and stay the document's); the new
// cells take the colour of the cell that has the id already in one of the models.
TEST_F(AllImages, ReplacingACellIdGivesTheExistingCellsColourInEveryModel) {
    ExampleModel source("all_images_replace");
    std::vector<std::string> paths;
    for (int k = 1; k <= 3; ++k) {
        paths.push_back((dir.Path() / ("model.000" + std::to_string(k) + ".txt")).string());
        std::filesystem::copy_file(source.Path(), paths.back());
    }
    auto doc = std::make_unique<CKorvoDoc>(app);
    for (const std::string& p : paths) ASSERT_EQ(doc->LoadImageFile(p), 1);
    doc->m_navigationOn = false;
    std::vector<CMekonData*> models;
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(doc->GetEntry(k)->m_pModel);
        models.push_back(doc->GetEntry(k)->m_pModel.get());
    }
    // The second model has cell 77 already (cell 5 renumbered, in its own colour).
    ASSERT_EQ(models[1]->ReplaceCellID(5, 77, 11, 22, 33), 1);
    EXPECT_EQ(doc->ReplaceCellIdAllImages(5, 77), 2);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(doc->GetEntry(k)->m_pModel.get(), models[k]);
        EXPECT_EQ(models[k]->FindElement(5), nullptr) << k;
        const Element* cell = models[k]->FindElement(77);
        ASSERT_NE(cell, nullptr) << k;
        EXPECT_EQ(cell->m_Color[0], 11);
        EXPECT_EQ(cell->m_Color[1], 22);
        EXPECT_EQ(cell->m_Color[2], 33);
    }
    // An id no model has: one colour drawn for all of them.
    EXPECT_EQ(doc->ReplaceCellIdAllImages(6, 88), 3);
    const Element* first = models[0]->FindElement(88);
    ASSERT_NE(first, nullptr);
    for (int k = 1; k < 3; ++k)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(models[k]->FindElement(88)->m_Color[c], first->m_Color[c]);
}

// In navigation mode every file of the set is loaded for the call and dropped after it; the
// document keeps its one entry.
TEST_F(AllImages, ReplacingACellIdInANavigatedSetLoadsEveryFile) {
    ExampleModel source("all_images_replace_nav");
    std::vector<std::string> paths;
    for (int k = 1; k <= 3; ++k) {
        paths.push_back((dir.Path() / "nav" / ("model.000" + std::to_string(k) + ".txt")).string());
        std::filesystem::create_directories(dir.Path() / "nav");
        std::filesystem::copy_file(source.Path(), paths.back());
    }
    CKorvoDoc* doc = app.OpenFileWithNavigation(paths[0]);
    ASSERT_TRUE(doc && doc->m_navigationOn);
    ASSERT_EQ(AllImageFiles(*doc).size(), 3u);
    const CMekonData* own = doc->GetCurrentEntry()->m_pModel.get();
    EXPECT_EQ(doc->ReplaceCellIdAllImages(5, 77), 3);
    EXPECT_EQ(doc->GetEntryCount(), 1);
    EXPECT_EQ(doc->GetCurrentEntry()->m_pModel.get(), own);
}

// Models whose names agree up to the first "." would write one snapshot name over each
// other: each writes its own, so the change of every model is on disk after a navigated set
// drops its loaded models.
TEST_F(AllImages, ReplacingACellIdKeepsEveryModelsSnapshot) {
    ExampleModel source("all_images_replace_snapshots");
    std::vector<std::string> paths;
    std::filesystem::create_directories(dir.Path() / "snap");
    for (int k = 1; k <= 3; ++k) {
        paths.push_back((dir.Path() / "snap" / ("run.000" + std::to_string(k) + ".txt")).string());
        std::filesystem::copy_file(source.Path(), paths.back());
    }
    CKorvoDoc* doc = app.OpenFileWithNavigation(paths[0]);
    ASSERT_TRUE(doc && doc->m_navigationOn);
    const double time = doc->GetCurrentEntry()->m_pModel->m_Controls.m_ActiveTime;
    const bool initial = doc->GetCurrentEntry()->m_pModel->m_InitialConfiguration;
    const std::string shared = SnapshotFileName(paths[0], time, initial);
    ASSERT_EQ(shared, SnapshotFileName(paths[1], time, initial));
    EXPECT_EQ(doc->ReplaceCellIdAllImages(5, 77), 3);
    EXPECT_FALSE(std::filesystem::exists(shared)) << shared;
    for (const std::string& p : paths) {
        const std::string own = korvo::PathBeforeLastDot(p) + korvo::Format(".%011.4f.txt", time);
        ASSERT_TRUE(std::filesystem::exists(own)) << own;
        CKorvoDoc check(app);
        ASSERT_EQ(check.LoadImageFile(own), 1) << own;
        const CMekonData& model = *check.GetEntry(0)->m_pModel;
        EXPECT_EQ(model.FindElement(5), nullptr) << own;
        EXPECT_NE(model.FindElement(77), nullptr) << own;
        EXPECT_NE(output.find(p + " shares the snapshot name"), std::string::npos) << output;
    }
}

// An id the model file keeps for the outside would leave every snapshot of the set one that
// does not open: refused before any model changes, and said as an error.
TEST_F(AllImages, ReplacingACellIdByAnIdOfTheOutsideChangesNoModel) {
    ExampleModel source("all_images_replace_outside");
    std::vector<std::string> paths;
    std::filesystem::create_directories(dir.Path() / "outside");
    for (int k = 1; k <= 2; ++k) {
        paths.push_back((dir.Path() / "outside" / ("cells.000" + std::to_string(k) + ".txt")).string());
        std::filesystem::copy_file(source.Path(), paths.back());
    }
    CKorvoDoc* doc = app.OpenFileWithNavigation(paths[0]);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->ReplaceCellIdAllImages(5, 10000005), 0);
    EXPECT_NE(doc->GetCurrentEntry()->m_pModel->FindElement(5), nullptr);
    EXPECT_NE(output.find("the id 10000005 is no cell id"), std::string::npos) << output;
    for (const auto& f : std::filesystem::directory_iterator(dir.Path() / "outside"))
        EXPECT_TRUE(std::find(paths.begin(), paths.end(), f.path().string()) != paths.end()) << f.path();
}

// The all-images commands that once waited for other work are built and carry no tip.
TEST_F(AllImages, GroupingAndTriangleMeshCommandsAreBuilt) {
    for (int id : {KorvoCommandId::kGroupCellsAcrossSlices, KorvoCommandId::kGenerateTriangleMesh}) {
        const KorvoCommand* command = commands.Find(id);
        ASSERT_NE(command, nullptr);
        EXPECT_TRUE(command->IsBuilt()) << command->menuText;
        EXPECT_EQ(command->tip, "") << command->menuText;
    }
}
