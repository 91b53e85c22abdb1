// The conversions between an image's digitisation and its model, and the commands that run
// one job over every file of a set.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <algorithm>
#include <map>
#include <set>

#include "app/AllImagesCommands.h"
#include "app/MekonBatchProcessing.h"
#include "conversion/CCheckFixMesh.h"
#include "engine/io/Voronoi2DParameters.h"
#include "engine/model/Node.h"
#include "meshgen/CVoronoi2D.h"
#include "digitizing/CImageEntry.h"
#include "images/CImageLoader.h"
#include "images/Image.h"
#include "app/CommandRegistry.h"
#include "app/ProgressState.h"
#include "app/SeriesCommands.h"
#include "conversion/CMekon2Object.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/Element.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge.h"
#include "engine/model/CSEdge2DA.h"
#include "platform/PathUtil.h"
#include "platform/Format.h"
#include "tests/app/AppFixtures.h"
#include "tests/app/ExampleModel.h"
#include "tests/conversion/SliceModels.h"
#include "tests/engine/ModelTestSupport.h"

namespace {

namespace fs = std::filesystem;

ZPoint At(int id, float x, float y) {
    ZPoint p;
    p.iden = id;
    p.x = x;
    p.y = y;
    return p;
}

// Two 10 x 10 squares sharing a side.
objectdata TwoSquares() {
    objectdata d;
    d.m_points[1] = At(1, 10, 10);
    d.m_points[2] = At(2, 20, 10);
    d.m_points[3] = At(3, 30, 10);
    d.m_points[4] = At(4, 30, 20);
    d.m_points[5] = At(5, 20, 20);
    d.m_points[6] = At(6, 10, 20);
    ZPoly a(1), b(2);
    a.pointIds = {1, 2, 5, 6};
    b.pointIds = {2, 3, 4, 5};
    d.m_polygons = {a, b};
    return d;
}

class NoView : public ProgressView {
public:
    void Pump() override {}
};

class Series : public CommandTest {
protected:
    // Three model files run.0001.txt .. run.0003.txt made from the two squares, at times 1 to 3.
    std::vector<std::string> WriteModels(const std::string& folder) {
        std::vector<std::string> paths;
        fs::create_directories(dir.Path() / folder);
        for (int k = 1; k <= 3; ++k) {
            objectdata d = TwoSquares();
            for (auto& [id, p] : d.m_points) p.x += static_cast<float>(k);
            std::unique_ptr<CMekonData> model;
            CMekon2Object(nullptr).ObjectDataToCell2D(&d, &model, (dir.Path() / "scratch" / "m").string(), k, false);
            paths.push_back((dir.Path() / folder / ("run.000" + std::to_string(k) + ".txt")).string());
            EXPECT_EQ(1, WriteModelFile(*model, paths.back(), false));
        }
        return paths;
    }
};

}  // namespace

TEST(SeriesNames, ModelAndDigitisationNamesChangeTheFileNameOnly) {
    const struct {
        const char* objectData;
        const char* cell2D;
        const char* exported;
    } cases[] = {
        {"C:/d/ObjectData/e1.t05.O", "C:/d/ObjectData/e1_t05", "C:/d/ObjectData/e1"},
        {"/w/run.2/ObjectData/cell.tif.O", "/w/run.2/ObjectData/cell_tif", "/w/run.2/ObjectData/cell"},
        {"/w/run.2/ObjectData/cell.O", "/w/run.2/ObjectData/cell", "/w/run.2/ObjectData/cell"},
        {"a\\b.c\\e.O", "a\\b.c\\e", "a\\b.c\\e"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ModelNameForCell2D(c.objectData), c.cell2D) << c.objectData;
        EXPECT_EQ(ModelNameForExport(c.objectData), c.exported) << c.objectData;
    }
}

TEST(SeriesNames, TheDigitisationOfAModelLiesBesideIt) {
    const struct {
        const char* model;
        bool flag;
        const char* given;
        const char* expected;
    } cases[] = {
        {"/m/run7.txt", false, "", "/m/ObjectData/run7.O"},
        {"run/slice_01.txt", false, "", "run/ObjectData/slice_01.O"},
        {"/m.x/run7.txt", true, "O/run7.O", "/m.x/O/run7.O"},   // relative to the model's folder
        {"/m/run7.txt", true, "/data/t.O", "/data/t.O"},
    };
    for (const auto& c : cases) {
        CMekonData model(c.model);
        model.m_Controls.m_OutputVectorsToObjectData = c.flag;
        model.m_Controls.m_OutputVectorsText = c.given;
        EXPECT_EQ(DigitisationPathOfModel(model), c.expected) << c.model;
    }
}

// A digitisation whose polygons fall into pieces that share no side (two squares side by side,
// a square and a triangle apart from them, each alone) gives its model, and the conversion says
// how many pieces and names the cells of each piece but the largest; the two squares alone say
// nothing of pieces.
TEST_F(Series, ADigitisationInPiecesIsSaidWhenItConverts) {
    const std::string image = WriteImage("pieces/cell.0000.tif");
    CKorvoDoc* doc = app.OpenDocumentFile(image);
    ASSERT_TRUE(doc);
    CImageEntry* entry = doc->GetCurrentEntry();
    entry->m_ObjectData = TwoSquares();
    ASSERT_TRUE(Run(KorvoCommandId::kConvertObjectDataToCell2D, doc));
    EXPECT_EQ(output.find("share no side"), std::string::npos) << output;

    objectdata d = TwoSquares();
    d.m_points[7] = At(7, 50, 10);
    d.m_points[8] = At(8, 60, 10);
    d.m_points[9] = At(9, 60, 20);
    d.m_points[10] = At(10, 50, 20);
    d.m_points[11] = At(11, 80, 10);
    d.m_points[12] = At(12, 90, 10);
    d.m_points[13] = At(13, 85, 20);
    ZPoly square(5), triangle(4);
    square.pointIds = {7, 8, 9, 10};
    triangle.pointIds = {11, 12, 13};
    d.m_polygons.push_back(square);
    d.m_polygons.push_back(triangle);
    entry->m_ObjectData = d;
    output.clear();
    prompts.QueueAnswer(korvo::PromptAnswer::Yes);   // the model of the first conversion is replaced
    ASSERT_TRUE(Run(KorvoCommandId::kConvertObjectDataToCell2D, doc));
    ASSERT_TRUE(entry->m_pModel);
    EXPECT_EQ(4u, entry->m_pModel->m_Elements.size());
    EXPECT_NE(output.find("the tissue is in 3 pieces that share no side"), std::string::npos) << output;
    EXPECT_NE(output.find("the largest has 2 cells; cell 4; cell 5"), std::string::npos) << output;
}

namespace {

// Three slice models of a brick tissue in `folder` ("slice.0001.txt" ...), the junctions of its
// second row wandering 2 to the right from slice to slice; their paths in order.
std::vector<std::string> WriteWanderingStack(const fs::path& folder) {
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (int k = 1; k <= 3; ++k) {
        paths.push_back((folder / ("slice.000" + std::to_string(k) + ".txt")).string());
        auto model = slicemodels::BrickModel(3, 3, 40, 30, Vector2(100, 100), [k](int line, int i, Vector2 p) {
            if (line == 1 && i > 0 && i < 6) p.x += 2.0 * k;
            return p;
        });
        model->m_FileName = paths.back();
        EXPECT_EQ(1, WriteModelFile(*model, paths.back(), false)) << paths.back();
    }
    return paths;
}

// The pieces of a model's tissue: the sizes of the groups of Cell2D that chains of edges between
// two of them join, largest first.
std::vector<std::size_t> PieceSizes(const CMekonData& model) {
    std::map<int, int> parent;
    for (const auto& [id, element] : model.m_Elements)
        if (IsOfType<Cell2D>(element.get())) parent[id] = id;
    std::function<int(int)> root = [&](int c) { return parent[c] == c ? c : parent[c] = root(parent[c]); };
    for (const auto& [id, base] : model.m_Edges) {
        const auto* edge = dynamic_cast<const CSEdge2DA*>(base.get());
        if (!edge) continue;
        const int a = static_cast<int>(edge->m_Cell1), b = static_cast<int>(edge->m_Cell2);
        if (parent.count(a) && parent.count(b)) parent[root(a)] = root(b);
    }
    std::map<int, std::size_t> sizes;
    for (const auto& [id, up] : parent) ++sizes[root(id)];
    std::vector<std::size_t> out;
    for (const auto& [first, n] : sizes) out.push_back(n);
    std::sort(out.rbegin(), out.rend());
    return out;
}

}  // namespace

// The round trip of generated 50-cell tissues on an image: the model becomes the image's
// digitisation (Convert Cell2D to ObjectData) and the digitisation a model again (Convert
// ObjectData to Cell2D), for tissues of several sizes and seeds. The digitisation's points sit
// on whole pixels of the model drawing, so in a tissue 20 units across the two ends of many short
// sides fall on one point: the first conversion says how many cells it cannot give back, and
// the second leaves out just those polygons, naming each. The cells that come back form one
// piece, or the conversion says how many pieces and how large the largest is: the 20-unit
// tissues come back in pieces (seed 11: 29 of 50 cells in 6 pieces, as a user met it), the
// larger ones whole.
TEST_F(Series, AFiftyCellTissueConvertedToADigitisationAndBackSaysWhatItLostAndItsPieces) {
    int split = 0;   // round trips whose cells fell into pieces
    for (const double size : {20.0, 200.0, 1000.0}) {
        for (const int seed : {2020, 1, 7, 11}) {
            SCOPED_TRACE(korvo::Format("size %g, seed %d", size, seed));
            Voronoi2DParameters settings;
            settings.SetNumberOfCells(50);
            settings.SetLength(size);
            settings.SetWidth(size);
            settings.SetSpacing(size / 20.0);
            settings.SetMinSideLength(0);
            settings.SetSeed(seed);
            auto generated = std::make_unique<CMekonData>("Generate");
            CVoronoi2D generator(settings, generated.get(), false);
            ASSERT_EQ(1, generator.Generate()) << generator.LastError();
            const std::vector<std::size_t> made = PieceSizes(*generated);
            ASSERT_EQ(1u, made.size()) << "the generated tissue is one piece";
            ASSERT_GE(made[0], 45u);

            const std::string image = WriteImage(korvo::Format("trip%g_%d/cell.0000.tif", size, seed));
            CKorvoDoc* doc = app.OpenDocumentFile(image);
            ASSERT_TRUE(doc);
            CImageEntry* entry = doc->GetCurrentEntry();
            entry->m_pModel = std::move(generated);
            output.clear();
            ASSERT_TRUE(Run(KorvoCommandId::kConvertCell2DToObjectData, doc)) << output;
            ASSERT_EQ(made[0], entry->m_ObjectData.m_polygons.size()) << output;
            const std::string toDigitisation = output;
            output.clear();
            ASSERT_TRUE(Run(KorvoCommandId::kConvertObjectDataToCell2D, doc)) << output;
            ASSERT_TRUE(entry->m_pModel);
            std::size_t leftOut = 0;
            for (std::size_t at = output.find("\npolygon "); at != std::string::npos; at = output.find("\npolygon ", at + 1))
                leftOut += output.find(" left out: its points ", at) == output.find(' ', at + 9);
            if (leftOut == 0) {
                EXPECT_EQ(toDigitisation.find("cannot be converted back"), std::string::npos) << toDigitisation;
            } else {
                EXPECT_NE(toDigitisation.find(korvo::Format("%zu of the %zu cells have a side shorter than a pixel",
                                                            leftOut, made[0])),
                          std::string::npos)
                    << toDigitisation << output;
            }
            const std::vector<std::size_t> pieces = PieceSizes(*entry->m_pModel);
            std::size_t back = 0;
            for (std::size_t n : pieces) back += n;
            EXPECT_EQ(made[0] - leftOut, back) << output;
            if (pieces.size() == 1) {
                EXPECT_EQ(output.find("share no side"), std::string::npos) << output;
            } else {
                ++split;
                EXPECT_EQ(size, 20.0);
                EXPECT_NE(output.find(korvo::Format("the tissue is in %zu pieces that share no side", pieces.size())),
                          std::string::npos)
                    << output;
                EXPECT_NE(output.find(korvo::Format("the largest has %zu cells", pieces[0])), std::string::npos) << output;
            }
            app.CloseDocument(doc);
        }
    }
    EXPECT_GT(split, 0) << "no round trip fell into pieces";
}

// The image's digitisation becomes a model, written as its snapshot at the image's time (the
// third sides of two squares close no outline, so there is no yolk cell, and that is said); the
// model converts back into the two polygons.
TEST_F(Series, AnImagesDigitisationConvertsToAModelAndBack) {
    const std::string image = WriteImage("conv/cell.0000.tif");
    CKorvoDoc* doc = app.OpenDocumentFile(image);
    ASSERT_TRUE(doc);
    CImageEntry* entry = doc->GetCurrentEntry();
    entry->m_ObjectData = TwoSquares();
    ASSERT_TRUE(Run(KorvoCommandId::kConvertObjectDataToCell2D, doc));
    ASSERT_TRUE(entry->m_pModel);
    EXPECT_EQ(2u, entry->m_pModel->m_Elements.size());
    EXPECT_EQ(7u, entry->m_pModel->m_Edges.size());
    EXPECT_NE(output.find("the yolk cell 10000 was not made"), std::string::npos) << output;
    const fs::path objectFolder = fs::path(entry->m_strObjectDataPath).parent_path();
    EXPECT_TRUE(fs::exists(objectFolder / "cell_0000.000000.0000.txt")) << output;

    ASSERT_TRUE(Run(KorvoCommandId::kExportToMekonDataThisImage, doc));
    EXPECT_EQ(2u, entry->m_pModel->m_Elements.size());
    EXPECT_TRUE(fs::exists(objectFolder / "cell.000000.0000.txt")) << output;

    entry->m_ObjectData = objectdata();
    ASSERT_TRUE(Run(KorvoCommandId::kConvertCell2DToObjectData, doc));
    EXPECT_EQ(2u, entry->m_ObjectData.m_polygons.size());
    EXPECT_TRUE(fs::exists(entry->m_strObjectDataPath)) << entry->m_strObjectDataPath;
    EXPECT_EQ(objectFolder / "ObjectData" / "cell.O", fs::path(entry->m_strObjectDataPath));
}

TEST_F(Series, ExportToCsvAllFilesWritesSevenTablesBesideTheFirstModel) {
    const std::vector<std::string> paths = WriteModels("csv");
    CKorvoDoc* doc = app.OpenFileWithNavigation(paths[0]);
    ASSERT_TRUE(doc && doc->m_navigationOn && doc->m_isModelDocument == 1);
    ASSERT_TRUE(Run(KorvoCommandId::kExportCsvAllFiles, doc));
    for (const char* table : {"Points.csv", "Polygons.csv", "ApicalNodes.csv", "BasalNodes.csv", "Edges.csv",
                              "Net_TensionMoment.csv", "CellLengths.csv"})
        EXPECT_TRUE(fs::exists(dir.Path() / "csv" / table)) << table;
    std::ifstream in(dir.Path() / "csv" / "Polygons.csv");
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    EXPECT_EQ(4, lines);   // the header and a row per model
    EXPECT_EQ(1, beeps) << output;
}

// A file of the set that is no model is named and left out; the others are still done, and
// the run does not end in the success beep.
TEST_F(Series, AFileThatIsNoModelIsNamedAndSkipped) {
    std::vector<std::string> paths = WriteModels("bad");
    std::ofstream(paths[1]) << "this is not a model\n";
    CKorvoDoc* doc = app.OpenFileWithNavigation(paths[0]);
    ASSERT_TRUE(doc && doc->m_navigationOn);
    const SeriesRun run = ConvertCell2DToObjectDataAll(*doc);
    EXPECT_EQ(3, run.total);
    EXPECT_EQ(2, run.done);
    ASSERT_EQ(1u, run.failures.size()) << run.done << " of " << run.total;
    EXPECT_NE(run.failures[0].find("run.0002.txt"), std::string::npos) << run.failures[0];
    EXPECT_NE(output.find("run.0002.txt"), std::string::npos);
    EXPECT_EQ(0, beeps);
    // Each model file's digitisation, named from the file name only; one polygon per cell.
    objectdata back;
    ASSERT_EQ(1, back.ReadObjectData((dir.Path() / "bad" / "ObjectData" / "run.0003.O").string()));
    EXPECT_EQ(2u, back.m_polygons.size());
    EXPECT_FALSE(fs::exists(dir.Path() / "bad" / "ObjectData" / "run.0002.O"));
}

TEST_F(Series, ExportToMekonDataAllWritesAModelPerDigitisedImage) {
    std::vector<std::string> images;
    for (int k = 1; k <= 3; ++k) images.push_back(WriteImage("img/emb.000" + std::to_string(k) + ".tif"));
    CKorvoDoc* doc = app.OpenDocumentFile(images[0]);
    ASSERT_TRUE(doc && doc->m_navigationOn);
    for (int k : {0, 2}) {
        objectdata d = TwoSquares();
        ASSERT_EQ(1, d.WriteObjectData(doc->GetObjectDataFileName(images[static_cast<std::size_t>(k)])));
    }
    const SeriesRun run = ExportToMekonDataAll(*doc);
    EXPECT_EQ(2, run.done);
    ASSERT_EQ(1u, run.failures.size()) << run.done << " of " << run.total;   // the second image has no digitisation
    EXPECT_NE(run.failures[0].find("emb.0002"), std::string::npos);
    const fs::path folder = fs::path(doc->GetObjectDataFileName(images[0])).parent_path();
    EXPECT_TRUE(fs::exists(folder / "emb.000001.0000.txt")) << output;
    EXPECT_TRUE(fs::exists(folder / "emb.000003.0000.txt")) << output;
}

TEST_F(Series, CancelStopsBetweenFilesAndSaysHowFarItGot) {
    const std::vector<std::string> paths = WriteModels("cancel");
    CKorvoDoc* doc = app.OpenFileWithNavigation(paths[0]);
    ASSERT_TRUE(doc);
    app.m_makeProgressView = [](const std::string&, ProgressState& state) {
        state.CancelAtPos(1);   // the user's Cancel once the first file is done
        return std::make_unique<NoView>();
    };
    const SeriesRun run = ConvertCell2DToObjectDataAll(*doc);
    EXPECT_TRUE(run.cancelled);
    EXPECT_EQ(1, run.done);
    EXPECT_TRUE(fs::exists(dir.Path() / "cancel" / "ObjectData" / "run.0001.O"));
    EXPECT_FALSE(fs::exists(dir.Path() / "cancel" / "ObjectData" / "run.0003.O"));
    EXPECT_NE(output.find("cancelled after 1 of 3 files (1 done)"), std::string::npos) << output;
    EXPECT_EQ(0, beeps);
}

TEST_F(Series, CheckAndFixAndMeshToTractionWriteTheirFolders) {
    const std::vector<std::string> paths = WriteModels("fix");
    CKorvoDoc* doc = app.OpenFileWithNavigation(paths[0]);
    ASSERT_TRUE(doc);
    prompts.QueueNumber(0.5);   // any answer but 0 means medium edges only
    ASSERT_TRUE(Run(KorvoCommandId::kCheckAndFixMeshes, doc));
    EXPECT_TRUE(fs::exists(dir.Path() / "fix" / "MekonSlices" / "run.0003.txt")) << output;
    ASSERT_TRUE(Run(KorvoCommandId::kMeshToTractionAll, doc));
    EXPECT_TRUE(fs::is_directory(dir.Path() / "fix" / "Tractions")) << output;
    EXPECT_EQ(2, beeps) << output;
    // Each model but the last becomes a run towards the next: two of the three are written,
    // and the count says so.
    int written = 0;
    for (const auto& f : fs::directory_iterator(dir.Path() / "fix" / "Tractions")) written += f.path().extension() == ".txt";
    EXPECT_EQ(2, written);
    EXPECT_NE(output.find("Mesh to Traction (All Files): 2 models written to the folder \"Tractions\""),
              std::string::npos)
        << output;
}

// "Check And Fix Meshes" and "Mesh to Traction (All Files)" run again over the models they
// wrote before (into "MekonSlices" and "Tractions", which the user may have edited since)
// replaced them unasked. Each now asks once: No keeps them as they are, Yes replaces them.
TEST_F(Series, CheckAndFixAndMeshToTractionRunAgainAskBeforeReplacingTheirModels) {
    const struct {
        const char* name;
        int command;
        const char* written;   // a model the command writes
        bool dialog;           // it asks a number first
    } cases[] = {
        {"check-and-fix", KorvoCommandId::kCheckAndFixMeshes, "MekonSlices/run.0002.txt", true},
        {"traction", KorvoCommandId::kMeshToTractionAll, "Tractions/run.0002.txt", false},
    };
    for (const auto& c : cases)
        for (const bool replace : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (replace ? " yes" : " no"));
            const std::string folder = std::string("again_") + c.name + (replace ? "_yes" : "_no");
            const std::vector<std::string> paths = WriteModels(folder);
            CKorvoDoc* doc = app.OpenFileWithNavigation(paths[0]);
            ASSERT_TRUE(doc);
            if (c.dialog) prompts.QueueNumber(0.0);
            ASSERT_TRUE(Run(c.command, doc));
            const fs::path written = dir.Path() / folder / c.written;
            ASSERT_TRUE(fs::exists(written)) << output;
            const std::string edited = enginetest::ReadAll(written) + "\n";
            enginetest::WriteAll(written, edited);
            if (c.dialog) prompts.QueueNumber(0.0);
            prompts.QueueAnswer(replace ? korvo::PromptAnswer::Yes : korvo::PromptAnswer::No);
            output.clear();
            ASSERT_TRUE(Run(c.command, doc));
            if (replace) EXPECT_NE(enginetest::ReadAll(written), edited);
            else EXPECT_EQ(enginetest::ReadAll(written), edited);
        }
}

// "Replace" renumbers the cell of the current model alone and writes its snapshot, the outputs
// that name the cell following it (they wrote placeholders under the old id at every step); a
// taken new id or an old id that is no Cell2D is refused with the reason, the file untouched.
TEST_F(Series, ReplaceRenumbersTheCurrentModelOrSaysWhyNot) {
    const std::vector<std::string> paths = WriteModels("replace");
    CKorvoDoc* doc = app.OpenFileWithNavigation(paths[0]);
    ASSERT_TRUE(doc);
    CMekonData& model = *doc->GetCurrentEntry()->m_pModel;
    const std::string snapshot =
        SnapshotFileName(model.m_FileName, model.m_Controls.m_ActiveTime, model.m_InitialConfiguration);
    struct Case {
        int from, to, result;
        const char* says;
    } cases[] = {{1, 2, -1, "taken"},
                 {9, 12, 0, "no Cell2D 9"},
                 // The model file keeps these ids for the outside or refuses them: the snapshot
                 // would not open again.
                 {1, 10000005, -1, "no cell id"},
                 {1, -3, -1, "no cell id"}};
    for (const Case& c : cases) {
        std::string message;
        EXPECT_EQ(c.result, doc->ReplaceCellIDs(c.from, c.to, &message));
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_FALSE(fs::exists(snapshot)) << snapshot;
    }
    // The outputs that name the cell follow it; an output naming edge 1 stays as it is.
    model.m_Controls.m_OutputTypes = {18, 56, 22};   // CellInfo, Area, EdgeLength
    model.m_Controls.m_OutputArguments = {"1", "1", "1"};
    std::string message;
    EXPECT_EQ(1, doc->ReplaceCellIDs(1, 12, &message)) << message;
    EXPECT_EQ(nullptr, model.FindElement(1));
    EXPECT_NE(nullptr, model.FindElement(12));
    EXPECT_TRUE(fs::exists(snapshot)) << snapshot;
    CMekonData written(snapshot);
    ASSERT_EQ(3, written.LoadModel(false)) << written.LastError();
    EXPECT_EQ(written.m_Controls.m_OutputTypes, (std::vector<int>{18, 56, 22}));
    EXPECT_EQ(written.m_Controls.m_OutputArguments, (std::vector<std::string>{"12", "12", "1"}));
}

// The models of the set are reloaded and compared; a second series shorter than the first is
// refused, and nothing compared says so instead of giving a number.
TEST_F(Series, ComparisonsOfModelSeries) {
    const std::vector<std::string> paths = WriteModels("cmp1");
    CKorvoDoc* doc = app.OpenFileWithNavigation(paths[0]);
    ASSERT_TRUE(doc);
    double ratio = -1;
    CompareLeftRightAll(*doc, 90, &ratio);
    // Two squares side by side, all edge values 0: no departure from symmetry.
    EXPECT_EQ(0.0, ratio);
    EXPECT_NE(output.find("RMS Left-Right Difference/RMS Left = 0.000000"), std::string::npos) << output;

    EXPECT_EQ(0, CompareMesh1Mesh2All(*doc, 90, &ratio).done);   // no other document
    fs::create_directories(dir.Path() / "cmp2");
    fs::copy_file(paths[0], dir.Path() / "cmp2" / "run.0001.txt");
    fs::copy_file(paths[1], dir.Path() / "cmp2" / "run.0002.txt");
    CKorvoDoc* shorter = app.OpenFileWithNavigation((dir.Path() / "cmp2" / "run.0001.txt").string());
    ASSERT_TRUE(shorter && shorter != doc);
    output.clear();
    EXPECT_EQ(0, CompareMesh1Mesh2All(*doc, 90, &ratio).done);
    EXPECT_NE(output.find("fewer than the 3 of the first"), std::string::npos) << output;

    // The shorter series against the longer: each model against its own copy.
    output.clear();
    EXPECT_EQ(5, CompareMesh1Mesh2All(*shorter, 90, &ratio).done) << output;
    EXPECT_NE(output.find("RMS Mesh1-Mesh2 Difference/RMS mesh1 = 0.000000"), std::string::npos) << output;
    EXPECT_EQ(output.find("nan"), std::string::npos);

    // Models without edges: nothing to compare.
    const std::string bare = (dir.Path() / "cmp3" / "bare.0001.txt").string();
    fs::create_directories(dir.Path() / "cmp3");
    CMekonData empty(bare);
    empty.m_Dimension = 1;
    empty.AddNodeXYZ(1, 1, 1, 0);
    ASSERT_EQ(1, WriteModelFile(empty, bare, false));
    CKorvoDoc* none = app.OpenFileWithNavigation(bare);
    ASSERT_TRUE(none);
    output.clear();
    CompareLeftRightAll(*none, 90, &ratio);
    EXPECT_NE(output.find("no data to compare"), std::string::npos) << output;
    EXPECT_EQ(output.find("nan"), std::string::npos) << output;
}

// The selection of the current model is deleted from every model of the set, each written into
// "DeletedElements"; the document's own model keeps its cells and its selection.
TEST_F(Series, DeleteSelectedElementsFromEveryModel) {
    const std::vector<std::string> paths = WriteModels("del");
    CKorvoDoc* doc = app.OpenFileWithNavigation(paths[0]);
    ASSERT_TRUE(doc);
    CMekonData& own = *doc->GetCurrentEntry()->m_pModel;
    own.FindElement(1)->m_Selected = true;
    ASSERT_TRUE(Run(KorvoCommandId::kDeleteSelectedElementsAll, doc));
    EXPECT_NE(prompts.Messages().back().find("DeletedElements"), std::string::npos);
    for (int k = 1; k <= 3; ++k) {
        CMekonData saved((dir.Path() / "del" / "DeletedElements" / ("run.000" + std::to_string(k) + ".txt")).string());
        ASSERT_EQ(3, saved.LoadModel(false)) << k << " " << output;
        EXPECT_EQ(nullptr, saved.FindElement(1)) << k;
        EXPECT_NE(nullptr, saved.FindElement(2)) << k;
    }
    EXPECT_TRUE(own.FindElement(1) && own.FindElement(1)->m_Selected);
    EXPECT_EQ(1, beeps);
}

// A command that writes its models into a fixed folder asks before it writes over the models
// an earlier run of it left there: No writes nothing and keeps them, Yes replaces them. Before,
// a second "Delete Selected Elements (All)" replaced the first one's models unasked.
TEST_F(Series, ModelsOfAnEarlierRunAreReplacedOnlyWhenTheUserSaysSo) {
    struct Case {
        const char* folder;
        const char* results;   // the command's output folder
        bool notes;            // the command first tells where it writes
        std::function<void(CKorvoDoc&)> run;
    };
    const Case cases[] = {
        {"del2", "DeletedElements", true, [this](CKorvoDoc& doc) { Run(KorvoCommandId::kDeleteSelectedElementsAll, &doc); }},
        {"kalman2", "KalmanResult", false, [](CKorvoDoc& doc) { ImportKalmanResult(doc); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.results);
        const std::vector<std::string> paths = WriteModels(c.folder);
        std::ofstream(dir.Path() / c.folder / "Kalman.txt") << "1 2 3 4 5 6 7 8 9\n1 2 3 4 5 6 7 8 9\n1 2 3 4 5 6 7 8 9\n";
        const fs::path earlier = dir.Path() / c.folder / c.results / "run.0002.txt";
        fs::create_directories(earlier.parent_path());
        std::ofstream(earlier) << "an earlier result";
        CKorvoDoc* doc = app.OpenFileWithNavigation(paths[0]);
        ASSERT_TRUE(doc);
        doc->GetCurrentEntry()->m_pModel->FindElement(1)->m_Selected = true;
        for (korvo::PromptAnswer answer : {korvo::PromptAnswer::No, korvo::PromptAnswer::Yes}) {
            prompts.ClearHistory();
            if (c.notes) prompts.QueueAnswer(korvo::PromptAnswer::Ok);
            prompts.QueueAnswer(answer);
            c.run(*doc);
            std::string asked;
            for (const auto& a : prompts.History())
                if (a.buttons == korvo::PromptButtons::YesNo) asked = a.text;
            EXPECT_NE(asked.find("already holds 1 of the 3 files this writes (run.0002.txt)"), std::string::npos) << asked;
            std::ifstream in(earlier);
            const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (answer == korvo::PromptAnswer::No) {
                EXPECT_EQ(now, "an earlier result");
                EXPECT_FALSE(fs::exists(earlier.parent_path() / "run.0001.txt")) << "nothing is written";
            } else {
                EXPECT_NE(now, "an earlier result");
                EXPECT_TRUE(fs::exists(earlier.parent_path() / "run.0001.txt"));
            }
            if (answer == korvo::PromptAnswer::Yes) break;
        }
    }
}

// Line i of the result gives model i its edge and then cell values; a line of the wrong length
// and a file beyond the last line are named, and their values stay as they were.
TEST_F(Series, KalmanResultLinesGoToTheirModels) {
    const std::vector<std::string> paths = WriteModels("kalman");
    {
        std::ofstream result(dir.Path() / "kalman" / "Kalman.txt");
        result << "1 2 3 4 5 6 7 8 9\n1 2 3\n";   // seven edges and two cells, then too short
    }
    CKorvoDoc* doc = app.OpenFileWithNavigation(paths[0]);
    ASSERT_TRUE(doc);
    const SeriesRun run = ImportKalmanResult(*doc);
    EXPECT_EQ(1, run.done);
    ASSERT_EQ(2u, run.failures.size());
    EXPECT_NE(run.failures[0].find("run.0002.txt"), std::string::npos) << run.failures[0];
    EXPECT_NE(run.failures[1].find("run.0003.txt"), std::string::npos) << run.failures[1];
    EXPECT_NE(run.failures[1].find("has no line 3"), std::string::npos) << run.failures[1];
    EXPECT_EQ(0, beeps);
    CMekonData first((dir.Path() / "kalman" / "KalmanResult" / "run.0001.txt").string());
    ASSERT_EQ(3, first.LoadModel(false));
    EXPECT_DOUBLE_EQ(7.0, first.FindEdge(7)->m_Special1);
    EXPECT_DOUBLE_EQ(9.0, first.FindElement(2)->m_Special1);
    CMekonData second((dir.Path() / "kalman" / "KalmanResult" / "run.0002.txt").string());
    ASSERT_EQ(3, second.LoadModel(false));   // saved, its values unchanged
    EXPECT_DOUBLE_EQ(0.0, second.FindEdge(1)->m_Special1);
    EXPECT_FALSE(fs::exists(dir.Path() / "kalman" / "KalmanResult" / "run.0003.txt"));
}

// A value that is not a finite number is refused with its line before any model is written:
// the models would not open again.
TEST_F(Series, KalmanResultWithAValueThatIsNotANumberWritesNoModel) {
    struct Case {
        const char* name;
        const char* value;
        const char* shown;
    };
    for (const Case& c : {Case{"nan", "nan", "(nan)"}, Case{"inf", "-inf", "(-inf)"}, Case{"huge", "1e999", "(inf)"}}) {
        const std::vector<std::string> paths = WriteModels(std::string("kalman_") + c.name);
        const fs::path folder = dir.Path() / (std::string("kalman_") + c.name);
        std::ofstream(folder / "Kalman.txt") << "1 2 3 4 5 6 7 8 9\n1 2 " << c.value << " 4 5 6 7 8 9\n1 2 3 4 5 6 7 8 9\n";
        CKorvoDoc* doc = app.OpenFileWithNavigation(paths[0]);
        ASSERT_TRUE(doc);
        prompts.ClearHistory();
        beeps = 0;
        const SeriesRun run = ImportKalmanResult(*doc);
        EXPECT_EQ(0, run.done) << c.name;
        EXPECT_EQ(0, beeps) << c.name;
        ASSERT_FALSE(prompts.Messages().empty()) << c.name;
        EXPECT_NE(prompts.Messages().back().find("Kalman.txt line 2: value 3 is not a finite number " + std::string(c.shown)),
                  std::string::npos)
            << prompts.Messages().back();
        EXPECT_FALSE(fs::exists(folder / "KalmanResult" / "run.0001.txt")) << c.name;
    }
}

// Every other image's digitisation is synchronised to the current one and written; the
// current image's own file is left alone.
TEST_F(Series, SyncLeavesTheCurrentImagesFileAlone) {
    std::vector<std::string> images;
    for (int k = 1; k <= 3; ++k) images.push_back(WriteImage("sync/emb.000" + std::to_string(k) + ".tif"));
    CKorvoDoc* doc = app.OpenDocumentFile(images[0]);
    ASSERT_TRUE(doc);
    std::vector<std::string> objectPaths;
    for (const std::string& image : images) {
        objectdata d;
        d.m_points[1] = At(1, 5, 5);
        objectPaths.push_back(doc->GetObjectDataFileName(image));
        ASSERT_EQ(1, d.WriteObjectData(objectPaths.back()));
    }
    const auto before = fs::last_write_time(objectPaths[0]);
    doc->GetCurrentEntry()->m_strObjectDataPath = objectPaths[0];
    doc->GetCurrentEntry()->m_ObjectData.m_points[1] = At(1, 5, 5);
    doc->GetCurrentEntry()->m_ObjectData.m_points[2] = At(2, 9, 9);
    const SeriesRun run = SyncToThisObjectDataAll(*doc);
    EXPECT_TRUE(run.failures.empty()) << run.failures[0];
    EXPECT_EQ(before, fs::last_write_time(objectPaths[0]));
    objectdata third;
    ASSERT_EQ(1, third.ReadObjectData(objectPaths[2]));
    EXPECT_EQ(2u, third.m_points.size());
    EXPECT_EQ(1, beeps);
    // The output counts the files written, not the template: it said 3 synchronised.
    EXPECT_NE(output.find("2 digitisations synchronised; 1 left as they were"), std::string::npos) << output;
    // None of them holds a multi-edge: equi-spacing writes none, and says so.
    EquiSpaceMultiEdgesAll(*doc);
    EXPECT_NE(output.find("0 digitisations written; 3 had nothing to change."), std::string::npos) << output;
}

// Every label image of the set becomes a repaired Cell2D model in "MekonSlices" beside it.
TEST_F(Series, WatershedLabelImagesBecomeRepairedModels) {
    fs::create_directories(dir.Path() / "ws");
    for (int k = 1; k <= 2; ++k)
        fs::copy_file(fs::path(KORVO_TEST_DATA) / "app" / "series" / "labels.tif",
                      dir.Path() / "ws" / ("cells.00" + std::to_string(k) + ".tif"));
    CKorvoDoc* doc = app.OpenDocumentFile((dir.Path() / "ws" / "cells.001.tif").string());
    ASSERT_TRUE(doc);
    const SeriesRun run = ConvertWatershedToCell2DAll(*doc, 10);
    EXPECT_TRUE(run.failures.empty()) << run.failures[0];
    EXPECT_EQ(2, run.done);
    for (int k = 1; k <= 2; ++k) {
        CMekonData model((dir.Path() / "ws" / "MekonSlices" / ("cells.00" + std::to_string(k) + ".txt")).string());
        ASSERT_EQ(3, model.LoadModel(false)) << k << output;
        EXPECT_EQ(4u, model.m_Elements.size()) << k;
    }
    EXPECT_EQ(1, beeps);
}

// In a multi-channel set the label image is channel 4: it is converted, not the first
// channel the series lists. A slice whose channel 4 is missing is named, the others converted.
TEST_F(Series, WatershedOfAMultiChannelSetConvertsChannelFour) {
    // The multi-channel layout: one folder per time point, channels by "_C" digit.
    const fs::path set = dir.Path() / "mc" / "000001";
    fs::create_directories(set);
    for (int z = 1; z <= 3; ++z)
        for (int c = 1; c <= 4; ++c) {
            if (z == 3 && c == 4) continue;
            const fs::path from = c == 4 ? fs::path(KORVO_TEST_DATA) / "app" / "series" / "labels.tif"
                                         : fs::path(KORVO_TEST_DATA) / "app" / "track" / "blob.0001.tif";
            fs::copy_file(from, set / ("Stack_Z00" + std::to_string(z) + "_C" + std::to_string(c) + ".000001.tif"));
        }
    app.m_GlobalSettings.m_bMultiChannel = true;
    CKorvoDoc* doc = app.OpenDocumentFile((set / "Stack_Z001_C1.000001.tif").string());
    ASSERT_TRUE(doc);
    const SeriesRun run = ConvertWatershedToCell2DAll(*doc, 10);
    ASSERT_EQ(1u, run.failures.size()) << run.done << " of " << run.total;
    EXPECT_NE(run.failures[0].find("Stack_Z003_C4.000001.tif"), std::string::npos) << run.failures[0];
    EXPECT_EQ(2, run.done);
    std::set<std::string> written;
    for (const auto& f : fs::directory_iterator(set / "MekonSlices")) written.insert(f.path().filename().string());
    ASSERT_EQ(2u, written.size()) << output;
    for (const std::string& name : written) {
        CMekonData model((set / "MekonSlices" / name).string());
        ASSERT_EQ(3, model.LoadModel(false)) << name << output;
        EXPECT_EQ(4u, model.m_Elements.size()) << name;
    }
    EXPECT_EQ(0, beeps);
}

TEST_F(Series, ConvertSlicesTo3DModelIsGreyedAndSaysWhatBuildsTheModel) {
    const KorvoCommand* command = commands.Find(KorvoCommandId::kConvertSlicesTo3DModel);
    ASSERT_NE(command, nullptr);
    EXPECT_FALSE(command->IsBuilt());
    EXPECT_NE(command->tip.find("Convert to CellPE3D Model"), std::string::npos) << command->tip;
    for (int id : {KorvoCommandId::kGroupCellsAcrossSlicesArray, KorvoCommandId::kConvertToCellPE3DModel,
                   KorvoCommandId::kCreateTriplets, KorvoCommandId::kOutputSpecialHack})
        EXPECT_TRUE(commands.Find(id) && commands.Find(id)->IsBuilt()) << id;
}

// A model that names its digitisation ("OutputVectorsToObjectData") has it read from its own
// folder, filled from the model and written back there; the target is logged.
TEST_F(Series, AModelsOwnDigitisationIsTakenFromItsFolder) {
    std::vector<std::string> paths = WriteModels("own");
    for (const std::string& path : paths) {
        CMekonData model(path);
        ASSERT_EQ(3, model.LoadModel(false));
        model.m_Controls.m_OutputVectorsToObjectData = true;
        model.m_Controls.m_OutputVectorsText = "digitised/" + korvo::PathStemLastDot(path) + ".O";
        ASSERT_EQ(1, WriteModelFile(model, path, false));
    }
    CKorvoDoc* doc = app.OpenFileWithNavigation(paths[0]);
    ASSERT_TRUE(doc);
    const SeriesRun run = ConvertCell2DToObjectDataAll(*doc);
    EXPECT_TRUE(run.failures.empty()) << run.failures[0];
    const fs::path target = dir.Path() / "own" / "digitised" / "run.0002.O";
    EXPECT_TRUE(fs::exists(target)) << output;
    EXPECT_NE(output.find(target.string()), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(dir.Path() / "own" / "ObjectData"));
}

// A model file shown without a digitisation file has no name for a model made from it: refused,
// nothing written.
TEST_F(Series, NoDigitisationFileNoModelName) {
    const std::vector<std::string> paths = WriteModels("noname");
    CKorvoDoc* doc = app.OpenFileWithNavigation(paths[0]);
    ASSERT_TRUE(doc);
    doc->GetCurrentEntry()->m_ObjectData = TwoSquares();
    for (int id : {KorvoCommandId::kConvertObjectDataToCell2D, KorvoCommandId::kExportToMekonDataThisImage}) {
        prompts.Messages();
        ASSERT_TRUE(Run(id, doc));
        EXPECT_NE(prompts.Messages().back().find("no digitisation file"), std::string::npos) << id;
    }
    int files = 0;
    for (const auto& f : fs::directory_iterator(dir.Path() / "noname")) files += f.is_regular_file() ? 1 : 0;
    EXPECT_EQ(3, files);
    EXPECT_EQ(3u, doc->GetCurrentEntry()->m_pModel->m_Elements.size() + 1);   // the model shown is kept
}

// Without navigation the set is the loaded images, each reloaded from disk: an unsaved edit of
// a loaded image is not seen, and a file of the folder that is not loaded is not touched.
TEST_F(Series, WithoutNavigationExactlyTheLoadedImagesAreReloaded) {
    std::vector<std::string> images;
    for (int k = 1; k <= 4; ++k) images.push_back(WriteImage("list/emb.000" + std::to_string(k) + ".tif"));
    auto doc = std::make_unique<CKorvoDoc>(app);
    for (int k = 0; k < 3; ++k) ASSERT_EQ(doc->LoadImageFile(images[static_cast<std::size_t>(k)]), 1);
    doc->m_navigationOn = false;
    for (const std::string& image : images) {
        objectdata d = TwoSquares();
        ASSERT_EQ(1, d.WriteObjectData(doc->GetObjectDataFileName(image)));
    }
    doc->GetEntry(0)->m_ObjectData = objectdata();   // an unsaved edit: the points gone
    const SeriesRun run = ExportToMekonDataAll(*doc);
    EXPECT_EQ(3, run.total);
    EXPECT_EQ(3, run.done);
    const fs::path folder = fs::path(doc->GetObjectDataFileName(images[0])).parent_path();
    for (int k = 1; k <= 3; ++k) EXPECT_TRUE(fs::exists(folder / ("emb.00000" + std::to_string(k) + ".0000.txt"))) << k;
    EXPECT_FALSE(fs::exists(folder / "emb.000004.0000.txt"));
    EXPECT_TRUE(doc->GetEntry(0)->m_ObjectData.m_points.empty());   // the document's entries are not changed
    EXPECT_FALSE(doc->GetEntry(0)->m_pModel);
}

// A table that cannot be created is named; the others are written, and there is no beep.
TEST_F(Series, ACsvTableThatCannotBeCreatedIsNamed) {
    const std::vector<std::string> paths = WriteModels("csvbad");
    fs::create_directories(dir.Path() / "csvbad" / "Edges.csv" / "x");   // a folder where the table goes
    CKorvoDoc* doc = app.OpenFileWithNavigation(paths[0]);
    ASSERT_TRUE(doc);
    const SeriesRun run = ExportCsvAllFiles(*doc);
    ASSERT_EQ(1u, run.failures.size()) << run.done << " of " << run.total;
    EXPECT_NE(run.failures[0].find("Edges.csv"), std::string::npos) << run.failures[0];
    EXPECT_TRUE(fs::exists(dir.Path() / "csvbad" / "CellLengths.csv"));
    EXPECT_EQ(0, beeps);
    EXPECT_NE(prompts.Messages().back().find("Edges.csv"), std::string::npos);
}

// "Get Edge Pixel Intensities" asks for the span and the reduction, measures every image of the
// set and writes the tables beside the first image.
TEST_F(Series, EdgePixelIntensitiesOfEveryImage) {
    std::vector<std::string> images;
    for (int k = 1; k <= 2; ++k) images.push_back(WriteImage("pix/emb.000" + std::to_string(k) + ".tif", 40, 30, k));
    CKorvoDoc* doc = app.OpenDocumentFile(images[0]);
    ASSERT_TRUE(doc && doc->m_navigationOn);
    for (const std::string& image : images) {
        objectdata d = TwoSquares();
        ASSERT_EQ(1, d.WriteObjectData(doc->GetObjectDataFileName(image)));
    }
    prompts.QueueNumber(5.0);
    prompts.QueueNumber(1.0);
    ASSERT_TRUE(Run(KorvoCommandId::kGetEdgePixelIntensities, doc));
    const std::string table = ReadBytes((dir.Path() / "pix" / "emb.0001_PixIntensityAll.csv").string());
    EXPECT_EQ(0u, table.find("Mean Pixel Value in a box of Length = Edge Length -- Half Width = 5\n")) << table;
    EXPECT_NE(table.find("\n1,"), std::string::npos);
    EXPECT_NE(table.find("\n2,"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir.Path() / "pix" / "emb.0001_PixVFMBasalRight.csv"));
    EXPECT_EQ(1, beeps) << output;
}

// The first model's division factors go to every model of the set; models whose snapshots
// would share one name each keep their own.
TEST_F(Series, RadialDivisionFactorsOfTheFirstModelGoToEveryModel) {
    ExampleModel source("series_radial");
    std::vector<std::string> paths;
    fs::create_directories(dir.Path() / "radial");
    for (int k = 1; k <= 3; ++k) {
        paths.push_back((dir.Path() / "radial" / ("run.000" + std::to_string(k) + ".txt")).string());
        fs::copy_file(source.Path(), paths.back());
    }
    {
        // The first model carries a factor of its own on edge 5 (its cells have no apical or
        // basal edges, so no radial value changes it).
        CMekonData first(paths[0]);
        ASSERT_EQ(3, first.LoadModel(false));
        static_cast<CSEdge2DA&>(*first.FindEdge(5)).m_Special1Divisor = 3.0;
        ASSERT_EQ(1, WriteModelFile(first, paths[0], false));
    }
    CKorvoDoc* doc = app.OpenFileWithNavigation(paths[0]);
    ASSERT_TRUE(doc);
    const SeriesRun run = ApplyRadialDivisionFactorAll(*doc);
    EXPECT_TRUE(run.failures.empty()) << run.failures[0];
    EXPECT_EQ(3, run.done);
    std::set<std::string> snapshots;
    for (const auto& f : fs::directory_iterator(dir.Path() / "radial"))
        if (f.path().filename().string().find(".0000.txt") != std::string::npos) snapshots.insert(f.path().string());
    ASSERT_EQ(3u, snapshots.size()) << output;
    EXPECT_NE(output.find("shares the snapshot name"), std::string::npos) << output;
    for (const std::string& snapshot : snapshots) {
        CMekonData model(snapshot);
        ASSERT_EQ(3, model.LoadModel(false)) << snapshot;
        EXPECT_DOUBLE_EQ(3.0, static_cast<const CSEdge2DA&>(*model.FindEdge(5)).m_Special1Divisor) << snapshot;
    }
}

// A stack of three slice models: grouped across the slices (each slice written back as its
// snapshot, with the grouping log), then followed junction by junction into triplets and the
// three-dimensional inference. Create Triplets reads the grouped snapshots in place of the
// slices, says which, and writes their digitisations; once a slice is newer than its grouped
// snapshot, the slices are read as they are and that is said.
TEST_F(Series, ASliceStackIsGroupedAndGivesTriplets) {
    const std::vector<std::string> paths = WriteWanderingStack(dir.Path() / "stack");
    CKorvoDoc* doc = app.OpenFileWithNavigation(paths[0]);
    ASSERT_TRUE(doc && doc->m_navigationOn);
    SeriesRun run = GroupCellsAcrossSlicesModels(*doc, 7.0);
    EXPECT_TRUE(run.failures.empty()) << run.failures[0];
    EXPECT_EQ(3, run.done);
    EXPECT_TRUE(fs::exists(dir.Path() / "stack" / "CellGroupingLog.txt")) << output;

    output.clear();
    run = CreateTripletsAll(*doc, 7.0);
    EXPECT_TRUE(run.failures.empty()) << run.failures[0];
    EXPECT_TRUE(fs::exists(dir.Path() / "stack" / "Equilibra_OutputNew.csv")) << output;
    // The slices share a time, so each grouped snapshot is named after its slice.
    for (int k = 1; k <= 3; ++k) {
        const std::string name = "slice.000" + std::to_string(k) + ".000000.0000";
        EXPECT_NE(output.find((dir.Path() / "stack" / (name + ".txt")).string() + " (of slice.000" +
                              std::to_string(k) + ".txt)"),
                  std::string::npos)
            << output;
        EXPECT_TRUE(fs::exists(dir.Path() / "stack" / "ObjectData" / (name + ".O"))) << output;
    }
    EXPECT_FALSE(fs::exists(dir.Path() / "stack" / "ObjectData" / "slice.0002.O")) << output;
    EXPECT_EQ(output.find("not grouped"), std::string::npos) << output;
    EXPECT_EQ(2, beeps);

    // A slice written after the grouping is not the one its snapshot was made from.
    fs::last_write_time(paths[1], fs::last_write_time(paths[1]) + std::chrono::seconds(5));
    output.clear();
    prompts.QueueAnswer(korvo::PromptAnswer::Yes);   // the first run's triplets are replaced
    run = CreateTripletsAll(*doc, 7.0);
    EXPECT_NE(output.find("slice.0002.000000.0000.txt is older than " + paths[1]), std::string::npos) << output;
    EXPECT_NE(output.find("only 2 of the 3 slices have a grouped snapshot"), std::string::npos) << output;
    EXPECT_TRUE(fs::exists(dir.Path() / "stack" / "ObjectData" / "slice.0002.O")) << output;

    // A slice that is no model stops the stack commands before anything is done.
    std::ofstream(paths[1]) << "no model\n";
    fs::remove(dir.Path() / "stack" / "CellGroupingLog.txt");
    run = GroupCellsAcrossSlicesModels(*doc, 7.0);
    EXPECT_EQ(0, run.done);
    EXPECT_FALSE(fs::exists(dir.Path() / "stack" / "CellGroupingLog.txt"));
    EXPECT_NE(output.find("handled together"), std::string::npos) << output;
}

// "Group Cells Across Slices" run again over a stack it grouped before: the grouped slices'
// snapshots (which the user may have edited since) and the forming points are replaced only
// when the user says so, in one question after the slices are read and before anything is
// grouped; No keeps them and writes nothing. (They were written over unasked.)
TEST_F(Series, ASecondGroupingAsksBeforeReplacingWhatTheFirstWrote) {
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "yes" : "no");
        const fs::path folder = dir.Path() / (replace ? "regroup_yes" : "regroup_no");
        const std::vector<std::string> paths = WriteWanderingStack(folder);
        CKorvoDoc* doc = app.OpenFileWithNavigation(paths[0]);
        ASSERT_TRUE(doc);
        ASSERT_EQ(3, GroupCellsAcrossSlicesModels(*doc, 7.0).done) << output;
        const fs::path snapshot = folder / "slice.0001.000000.0000.txt", points = folder / "formpts.txt";
        ASSERT_TRUE(fs::exists(snapshot)) << output;
        ASSERT_TRUE(fs::exists(points)) << output;
        const std::string edited = enginetest::ReadAll(snapshot.string()) + "\n";
        enginetest::WriteAll(snapshot.string(), edited);
        const std::string pointsBefore = enginetest::ReadAll(points.string()) + "\n";
        enginetest::WriteAll(points.string(), pointsBefore);
        prompts.QueueAnswer(replace ? korvo::PromptAnswer::Yes : korvo::PromptAnswer::No);
        output.clear();
        const SeriesRun run = GroupCellsAcrossSlicesModels(*doc, 7.0);
        EXPECT_EQ(run.done, replace ? 3 : 0) << output;
        EXPECT_EQ(enginetest::ReadAll(snapshot.string()) != edited, replace);
        EXPECT_EQ(enginetest::ReadAll(points.string()) != pointsBefore, replace);
        EXPECT_EQ(output.find("nothing was grouped or written") != std::string::npos, !replace) << output;
    }
}

namespace {

// Records, when the progress window closes, what it showed last.
class LastShown : public ProgressView {
public:
    LastShown(ProgressState& state, std::string& text, int& percent) : m_state(state), m_text(text), m_percent(percent) {}
    ~LastShown() override {
        m_text = m_state.Text();
        m_percent = m_state.Percent();
    }
    void Pump() override {}

private:
    ProgressState& m_state;
    std::string& m_text;
    int& m_percent;
};

}  // namespace

// The progress window of Create Triplets covers the inference: the bar ends full on "Solving
// the tensions", not at the load of the slices.
TEST_F(Series, CreateTripletsShowsTheSolveInItsProgress) {
    const std::vector<std::string> paths = WriteWanderingStack(dir.Path() / "solve");
    CKorvoDoc* doc = app.OpenFileWithNavigation(paths[0]);
    ASSERT_TRUE(doc);
    std::string text;
    int percent = -1;
    app.m_makeProgressView = [&](const std::string&, ProgressState& state) {
        return std::make_unique<LastShown>(state, text, percent);
    };
    const SeriesRun run = CreateTripletsAll(*doc, 7.0);
    EXPECT_TRUE(run.failures.empty()) << run.failures[0];
    EXPECT_EQ(text, "Solving the tensions...");
    EXPECT_EQ(percent, 100);
}

namespace {

// A 3 x 3 grid of 20-pixel squares whose polygon ids are given in another order in every
// slice (as a segmentation numbers each slice on its own).
objectdata SquareGrid(int slice) {
    objectdata d;
    for (int j = 0; j <= 3; ++j)
        for (int i = 0; i <= 3; ++i) d.m_points[1 + j * 4 + i] = At(1 + j * 4 + i, 10.0f + 20 * i, 10.0f + 20 * j);
    for (int c = 0; c < 9; ++c) {
        const int i = c % 3, j = c / 3, corner = 1 + j * 4 + i;
        ZPoly square(1 + (c + 4 * slice) % 9);
        square.pointIds = {corner, corner + 1, corner + 5, corner + 4};
        d.m_polygons.push_back(square);
    }
    return d;
}

}  // namespace

// A slice whose digitisation holds no polygon keeps its place: the other slices are grouped
// (the squares at one place take one id in every slice), the empty one (the first) is named in
// the output and its file is left as it was.
TEST_F(Series, GroupingTheDigitisationsKeepsAnEmptySliceInItsPlace) {
    std::vector<std::string> images;
    for (int k = 1; k <= 5; ++k) images.push_back(WriteImage("grp/emb.000" + std::to_string(k) + ".tif", 80, 80));
    CKorvoDoc* doc = app.OpenDocumentFile(images[0]);
    ASSERT_TRUE(doc && doc->m_navigationOn);
    std::vector<std::string> digitisations;
    for (int k = 0; k < 5; ++k) {
        digitisations.push_back(doc->GetObjectDataFileName(images[static_cast<std::size_t>(k)]));
        objectdata d = SquareGrid(k);
        if (k == 0) d.m_polygons.clear();   // points, no polygon
        ASSERT_EQ(1, d.WriteObjectData(digitisations.back()));
    }
    const std::string empty = ReadBytes(digitisations[0]);
    prompts.QueueNumber(10.0);
    ASSERT_TRUE(Run(KorvoCommandId::kGroupCellsAcrossSlices, doc));
    EXPECT_NE(output.find("1 slice without a polygon grouped as empty slice in its place"), std::string::npos)
        << output;
    EXPECT_NE(output.find(images[0] + " (" + digitisations[0] + ")"), std::string::npos) << output;
    EXPECT_NE(output.find("4 digitisations grouped and written."), std::string::npos) << output;
    EXPECT_EQ(ReadBytes(digitisations[0]), empty);
    const std::string log = ReadBytes((fs::path(digitisations[0]).parent_path() / "CellGroupingLog.txt").string());
    EXPECT_NE(log.find("Total Slices = 4\n"), std::string::npos) << log;
    // The squares at one place share an id in every slice that holds them.
    std::map<int, std::set<int>> idsAt;   // by the square's first corner
    for (int k = 1; k < 5; ++k) {
        objectdata back;
        ASSERT_EQ(1, back.ReadObjectData(digitisations[static_cast<std::size_t>(k)]));
        ASSERT_EQ(9u, back.m_polygons.size());
        for (const ZPoly& p : back.m_polygons) idsAt[p.pointIds.front()].insert(p.id);
    }
    ASSERT_EQ(9u, idsAt.size());
    for (const auto& [corner, ids] : idsAt) EXPECT_EQ(1u, ids.size()) << corner;
}

// An empty slice inside the stack: the slices on either side of it are grouped with each other
// (each square keeps one id through the whole stack), the output says so, and the export that
// follows passes over the empty slice in one line instead of refusing it.
TEST_F(Series, GroupingBridgesAnEmptySliceInsideTheStackAndTheExportPassesOverIt) {
    const struct {
        int slices, emptySlice;   // counted from 1
    } cases[] = {{5, 3}, {7, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.slices << " slices, slice " << c.emptySlice << " empty");
        const std::string folder = "gap" + std::to_string(c.slices) + "/";
        std::vector<std::string> images;
        for (int k = 1; k <= c.slices; ++k)
            images.push_back(WriteImage(folder + "emb.000" + std::to_string(k) + ".tif", 80, 80));
        CKorvoDoc* doc = app.OpenDocumentFile(images[0]);
        ASSERT_TRUE(doc && doc->m_navigationOn);
        std::vector<std::string> digitisations;
        for (int k = 0; k < c.slices; ++k) {
            digitisations.push_back(doc->GetObjectDataFileName(images[static_cast<std::size_t>(k)]));
            objectdata d = SquareGrid(k);
            if (k + 1 == c.emptySlice) d.m_polygons.clear();
            ASSERT_EQ(1, d.WriteObjectData(digitisations.back()));
        }
        output.clear();
        prompts.ClearHistory();
        prompts.QueueNumber(10.0);
        ASSERT_TRUE(Run(KorvoCommandId::kGroupCellsAcrossSlices, doc));
        const std::string& emptyImage = images[static_cast<std::size_t>(c.emptySlice - 1)];
        EXPECT_NE(output.find(emptyImage + " (" + digitisations[static_cast<std::size_t>(c.emptySlice - 1)] +
                              "): the slices on either side of it are grouped with each other"),
                  std::string::npos)
            << output;
        std::map<int, std::set<int>> idsAt;   // by the square's first corner
        for (int k = 0; k < c.slices; ++k) {
            if (k + 1 == c.emptySlice) continue;
            objectdata back;
            ASSERT_EQ(1, back.ReadObjectData(digitisations[static_cast<std::size_t>(k)]));
            for (const ZPoly& p : back.m_polygons) idsAt[p.pointIds.front()].insert(p.id);
        }
        ASSERT_EQ(9u, idsAt.size());
        std::set<int> groups;
        for (const auto& [corner, ids] : idsAt) {
            EXPECT_EQ(1u, ids.size()) << corner;
            groups.insert(*ids.begin());
        }
        EXPECT_EQ(9u, groups.size());
        EXPECT_LT(*groups.rbegin(), 999888778);
        // The export: no message box, one line for the empty slice, a model for every other.
        EXPECT_TRUE(prompts.Messages().empty()) << prompts.Messages().front();
        EXPECT_NE(output.find("Export to MekonData (All Images): 1 slice without a polygon passed over (no model "
                              "written): " + emptyImage + "\n"),
                  std::string::npos)
            << output;
        EXPECT_NE(output.find(korvo::Format("Export to MekonData (All Images): %d models written.", c.slices - 1)),
                  std::string::npos)
            << output;
        app.CloseDocument(doc);
    }
}

namespace {

// A model of the two squares moved `shift` along x (its node 1 at x 10 + shift), at time `time`.
void WriteShiftedModel(const fs::path& path, int shift, int time, bool offMesh = false) {
    objectdata d = TwoSquares();
    for (auto& [id, p] : d.m_points) p.x += static_cast<float>(shift);
    std::unique_ptr<CMekonData> model;
    ASSERT_EQ(1, CMekon2Object(nullptr).ObjectDataToCell2D(&d, &model, (path.parent_path() / "scratch" / "m").string(),
                                                           time, false));
    model->m_Controls.m_OutputOFF = offMesh;
    fs::create_directories(path.parent_path());
    ASSERT_EQ(1, WriteModelFile(*model, path.string(), false));
}

// The x of node 1 of the model in `file`, or nan when it does not load.
double NodeOneX(const fs::path& file) {
    CMekonData model(file.string());
    if (model.LoadModel(false) != 3 || !model.FindNode(1)) return std::nan("");
    return model.FindNode(1)->m_Current[0];
}

// The smallest node x of the model in `file`, or nan when it does not load.
double LeftmostNodeX(const fs::path& file) {
    CMekonData model(file.string());
    if (model.LoadModel(false) != 3 || model.m_Nodes.empty()) return std::nan("");
    double x = model.m_Nodes.begin()->second->m_Current[0];
    for (const auto& [id, node] : model.m_Nodes) x = std::min(x, node->m_Current[0]);
    return x;
}

}  // namespace

// Every command that names its outputs after its inputs, over inputs whose derived names meet:
// no output lands on a chosen input or on another output of the same command, whatever the
// order; each input's result is under a name of its own (or the input is refused by name), and
// the count says what was written. Each case was a file written over another before.
TEST_F(Series, NoDerivedNameLandsOnAnInputOrAnotherOutput) {
    struct Case {
        const char* name;
        // Makes the inputs in `folder`, runs the command; returns, per input (by the shift its
        // model or digitisation carries), the file its result was written to ("" refused).
        std::function<std::map<int, fs::path>(const fs::path& folder, std::string& said)> run;
        // The shift of the input a result was made from; the x of node 1 less 10 when not given.
        std::function<double(const fs::path&)> shiftOf = {};
    };
    const auto browseAndApply = [&](bool zeroFirst) {
        return [&, zeroFirst](const fs::path& folder, std::string& said) {
            // A run's snapshots at times 100 and 0, both set to time 0 by the batch.
            WriteShiftedModel(folder / "s.000100.0000.txt", 1, 100);
            WriteShiftedModel(folder / "s.000000.0000.txt", 2, 0);
            Voronoi2DParameters settings;
            CMekonBatchProcessing batch(settings);
            batch.m_WoundCentreEdge = 0;   // no save folder: beside the inputs
            std::vector<std::string> files{(folder / "s.000100.0000.txt").string(), (folder / "s.000000.0000.txt").string()};
            if (zeroFirst) std::swap(files[0], files[1]);
            const BatchResult result = ProcessModelFiles(batch, files, 1);
            std::map<int, fs::path> out;
            for (const std::string& w : result.written) out[static_cast<int>(std::lround(NodeOneX(w) - 10))] = w;
            for (const std::string& n : result.notes) said += n + "\n";
            for (const std::string& f : result.failures) said += f + "\n";
            said += korvo::Format("%zu models written", result.written.size());
            return out;
        };
    };
    double unmovedX = 0.0;   // the leftmost node of the watershed case's unmoved model
    const auto checkAndFix = [&](bool command, bool c4First) {
        return [&, command, c4First](const fs::path& folder, std::string& said) {
            WriteShiftedModel(folder / "e_C1.txt", 1, 1);
            WriteShiftedModel(folder / "e_C4.txt", 4, 1);
            if (command) {
                CKorvoDoc* doc = app.OpenFileWithNavigation((folder / "e_C1.txt").string());
                EXPECT_TRUE(doc);
                prompts.QueueNumber(0.0);
                if (doc) Run(KorvoCommandId::kCheckAndFixMeshes, doc);
                said = output;
            } else {
                CMekonData c1((folder / "e_C1.txt").string()), c4((folder / "e_C4.txt").string());
                EXPECT_EQ(3, c1.LoadModel(false));
                EXPECT_EQ(3, c4.LoadModel(false));
                CCheckFixMesh fixer;
                const int done = fixer.CheckAndFixMeshes(c4First ? std::vector<CMekonData*>{&c4, &c1}
                                                                 : std::vector<CMekonData*>{&c1, &c4},
                                                         false, false);
                said = korvo::Format("result %d ", done) + fixer.LastError();
            }
            std::map<int, fs::path> out;
            for (const auto& f : fs::directory_iterator(folder / "MekonSlices"))
                out[static_cast<int>(std::lround(NodeOneX(f.path()) - 10))] = f.path();
            return out;
        };
    };
    // The label image of four cells, moved `shift` columns right (the new columns of the
    // outside's label, the top-left pixel's).
    const auto labels = [](const fs::path& path, int shift) {
        std::unique_ptr<Image> source, moved;
        CImageLoader loader;
        ASSERT_EQ(0, loader.LoadImage(source, (fs::path(KORVO_TEST_DATA) / "app/series/labels.tif").string()));
        const int w = source->GetWidth(), h = source->GetHeight();
        ASSERT_EQ(0, CImageLoader::CreateImage(moved, source->GetType(), kFormatTiff, w + shift, h, source->Get(0, 0)));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) moved->Set(x + shift, y, source->Get(x, y));
        ASSERT_EQ(CImageLoader::kSaved, loader.SaveImage(moved.get(), path.string(), 75, false));
    };
    // Opens the label image as a document of its own and converts it, from the menu (its
    // boundary held) or from the Digitizing Tool: 1 when converted.
    const auto ConvertLabels = [&](const fs::path& image, bool menu, CKorvoDoc** opened = nullptr) {
        CKorvoDoc* doc = app.OpenDocumentFile(image.string());
        if (opened) *opened = doc;
        EXPECT_TRUE(doc) << image;
        if (!doc) return 0;
        EXPECT_EQ(doc->GetCurrentEntry()->m_strPath, image.string());
        const int done = doc->ConvertWatershedToCell2D(10.0, menu);
        EXPECT_EQ(done, 1) << image << "\n" << output;
        return done == 1 ? 1 : 0;
    };
    // The unmoved image alone, in a folder of its own: where its cells lie.
    fs::create_directories(dir.Path() / "unmoved");
    labels(dir.Path() / "unmoved" / "u.tif", 0);
    ConvertLabels(dir.Path() / "unmoved" / "u.tif", false);
    unmovedX = LeftmostNodeX(dir.Path() / "unmoved" / "MekonSlices" / "u.txt");
    ASSERT_FALSE(std::isnan(unmovedX)) << output;
    // The results in "MekonSlices" by their shift: a model's (node 1 at 10 + shift) or a label
    // image's (its leftmost node `shift` right of the unmoved image's).
    const auto resultsByShift = [&](const fs::path& folder, const std::set<int>& modelShifts) {
        std::map<int, fs::path> out;
        for (const auto& f : fs::directory_iterator(folder / "MekonSlices")) {
            const long model = std::lround(NodeOneX(f.path()) - 10);
            out[modelShifts.count(static_cast<int>(model)) ? static_cast<int>(model)
                                                           : static_cast<int>(std::lround(LeftmostNodeX(f.path()) - unmovedX))] =
                f.path();
        }
        return out;
    };
    // Two documents of one folder, each converted on its own: two series whose names differ
    // only by "C1"/"C4" (the first "C1" of a name turns into "C4"), or a label image and a model
    // of one name (the model's repair by "Check And Fix Meshes" and the image's conversion both
    // name "MekonSlices/<name>.txt").
    const auto unrelated = [&](bool menu, bool modelFirst) {
        return [&, menu, modelFirst](const fs::path& folder, std::string& said) {
            int done = 0;
            // Cultures 12 and 42, whose "C1" and "C4" are no channels (no "_C1." in the name).
            labels(folder / "C12.0001.tif", 1);
            labels(folder / "C42.0001.tif", 4);
            CKorvoDoc* one = nullptr;
            CKorvoDoc* other = nullptr;
            done += ConvertLabels(folder / "C12.0001.tif", menu, &one);
            done += ConvertLabels(folder / "C42.0001.tif", menu, &other);
            EXPECT_TRUE(one && other && one != other);
            if (one && other) {
                EXPECT_FALSE(one->IsMultiChannel() || other->IsMultiChannel());
                // Two sets, neither listing the other's image.
                for (const std::string& f : AllImageFiles(*one)) EXPECT_NE(fs::path(f).filename(), "C42.0001.tif");
                for (const std::string& f : AllImageFiles(*other)) EXPECT_NE(fs::path(f).filename(), "C12.0001.tif");
            }
            std::map<int, fs::path> out = resultsByShift(folder, {});
            EXPECT_EQ(out.size(), 2u) << output;
            // The label image cells.tif beside the model cells.txt.
            const fs::path beside = folder / "beside";
            fs::create_directories(beside);
            WriteShiftedModel(beside / "cells.txt", 1, 1);
            labels(beside / "cells.tif", 4);
            const auto repairModel = [&] {
                CKorvoDoc* doc = app.OpenFileWithNavigation((beside / "cells.txt").string());
                EXPECT_TRUE(doc);
                prompts.QueueNumber(0.0);
                if (doc) Run(KorvoCommandId::kCheckAndFixMeshes, doc);
                done += output.find("1 repaired model written") != std::string::npos ||
                        output.find("1 repaired models written") != std::string::npos;
            };
            if (modelFirst) repairModel();
            done += ConvertLabels(beside / "cells.tif", menu);
            if (!modelFirst) repairModel();
            // The image's model is named after its whole file name, and a message says why.
            const std::vector<std::string> messages = prompts.Messages();
            EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [&](const std::string& m) {
                return m.find((beside / "cells.tif").string() + ": its repaired model would be written to " +
                              (beside / "MekonSlices" / "cells.txt").string() + " (the result of " +
                              (beside / "cells.txt").string() + " is written there); it is written to " +
                              (beside / "MekonSlices" / "cells.tif.txt").string() + " instead") != std::string::npos;
            })) << testing::PrintToString(messages);
            const std::map<int, fs::path> besideOut = resultsByShift(beside, {1});
            EXPECT_EQ(besideOut.size(), 2u) << output;
            EXPECT_EQ(NodeOneX(beside / "cells.txt"), 11.0);
            for (const auto& [shift, file] : besideOut) {
                EXPECT_EQ(file.parent_path().filename(), "MekonSlices");
                EXPECT_EQ(shift == 1 ? NodeOneX(file) - 10.0 : LeftmostNodeX(file) - unmovedX, shift) << file;
            }
            said = output + korvo::Format("%d models written", done == 4 ? 2 : done);
            return out;
        };
    };
    const Case cases[] = {
        {"Browse and Apply, s.000100 then s.000000", browseAndApply(false)},
        {"Browse and Apply, s.000000 then s.000100", browseAndApply(true)},
        {"Export to MekonData (All Images), p.a.tif and p.b.tif",
         [&](const fs::path& folder, std::string& said) {
             const std::string a = WriteImage((folder / "p.a.tif").lexically_relative(dir.Path()).string());
             const std::string b = WriteImage((folder / "p.b.tif").lexically_relative(dir.Path()).string());
             CKorvoDoc* doc = app.OpenDocumentFile(a);
             EXPECT_TRUE(doc);
             std::map<int, fs::path> out;
             if (!doc) return out;
             for (const auto& [image, shift] : {std::pair{a, 1}, std::pair{b, 2}}) {
                 objectdata d = TwoSquares();
                 for (auto& [id, p] : d.m_points) p.x += static_cast<float>(shift);
                 EXPECT_EQ(1, d.WriteObjectData(doc->GetObjectDataFileName(image)));
             }
             const SeriesRun run = ExportToMekonDataAll(*doc);
             said = output + korvo::Format("%d models written", run.done);
             for (const auto& f : fs::directory_iterator(fs::path(doc->GetObjectDataFileName(a)).parent_path()))
                 if (f.path().extension() == ".txt")
                     out[static_cast<int>(std::lround(NodeOneX(f.path()) - 10))] = f.path();
             return out;
         }},
        // Exported one at a time, each image opened on its own: p.b.tif's model was written
        // over p.a.tif's (both named p.000000.0000.txt) and said "written".
        {"Export to MekonData (This Image), p.a.tif and then p.b.tif",
         [&](const fs::path& folder, std::string& said) {
             std::map<int, fs::path> out;
             std::vector<std::string> images;
             for (const auto& [name, shift] : {std::pair{"p.a.tif", 1}, std::pair{"p.b.tif", 2}}) {
                 images.push_back(WriteImage((folder / name).lexically_relative(dir.Path()).string()));
                 CKorvoDoc scratch(app);
                 objectdata d = TwoSquares();
                 for (auto& [id, p] : d.m_points) p.x += static_cast<float>(shift);
                 EXPECT_EQ(1, d.WriteObjectData(scratch.GetObjectDataFileName(images.back())));
             }
             int done = 0;
             for (const std::string& image : images) {
                 CKorvoDoc* doc = app.OpenDocumentFile(image);
                 EXPECT_TRUE(doc);
                 if (doc) done += Run(KorvoCommandId::kExportToMekonDataThisImage, doc) ? 1 : 0;
             }
             said = output;
             for (const std::string& m : prompts.Messages()) said += m + "\n";
             said += korvo::Format("%d models written", done);
             CKorvoDoc scratch(app);
             for (const auto& f : fs::directory_iterator(fs::path(scratch.GetObjectDataFileName(images[0])).parent_path()))
                 if (f.path().extension() == ".txt")
                     out[static_cast<int>(std::lround(NodeOneX(f.path()) - 10))] = f.path();
             return out;
         }},
        {"Traction To Image (All Files), A_X.0001 and B_X.0001",
         [&](const fs::path& folder, std::string& said) {
             for (const auto& [name, base] : {std::pair{"A", 1}, std::pair{"B", 2}}) {
                 for (const char* axis : {"_X.0001", "_Y.0001"}) {
                     std::ofstream component(folder / (std::string(name) + axis));
                     for (int n = 0; n < 58 * 154; ++n) component << n << "\t" << base << "\n";
                 }
             }
             CKorvoDoc doc(app);
             prompts.QueuePath(folder);
             doc.OnTractionToImage();
             said = output;
             for (const std::string& m : prompts.Messages()) said += m + "\n";
             std::map<int, fs::path> out;
             for (const auto& f : fs::directory_iterator(folder / "ObjectData")) {
                 objectdata mesh;
                 if (mesh.ReadObjectData(f.path().string()) == 1 && !mesh.m_points.empty())
                     out[static_cast<int>(mesh.m_points.begin()->second.misc.at(0))] = f.path();
             }
             // One field is written; the pair that names the same file is refused by name.
             EXPECT_NE(said.find("1 of 2 traction fields written"), std::string::npos) << said;
             EXPECT_NE(said.find((folder / "B_X.0001").string() + ": its field would be written to"), std::string::npos)
                 << said;
             if (out.size() == 1) out[2] = folder / "B (refused)";
             return out;
         },
         [](const fs::path& file) {
             objectdata mesh;
             if (file.filename() == "B (refused)") return 2.0;
             return mesh.ReadObjectData(file.string()) == 1 ? mesh.m_points.begin()->second.misc.at(0) : -1.0;
         }},
        {"Convert Watershed To Cell2D, run on e.C1.tif and then on e.C4.tif of one set",
         [&](const fs::path& folder, std::string& said) {
             int converted = 0;
             const auto convert = [&](const fs::path& image) { converted += ConvertLabels(image, false); };
             labels(folder / "e.C1.tif", 1);
             labels(folder / "e.C4.tif", 4);
             convert(folder / "e.C1.tif");
             convert(folder / "e.C4.tif");
             said = output + korvo::Format("%d models written", converted);
             std::map<int, fs::path> out;
             for (const auto& f : fs::directory_iterator(folder / "MekonSlices"))
                 out[static_cast<int>(std::lround(LeftmostNodeX(f.path()) - unmovedX))] = f.path();
             return out;
         },
         [&](const fs::path& file) { return LeftmostNodeX(file) - unmovedX; }},
        {"Convert Watershed To Cell2D (menu), documents of one folder, the model repaired first",
         unrelated(true, true), [&](const fs::path& file) { return LeftmostNodeX(file) - unmovedX; }},
        {"Convert Watershed to Cell 2D (Digitizing Tool), documents of one folder, the image converted first",
         unrelated(false, false), [&](const fs::path& file) { return LeftmostNodeX(file) - unmovedX; }},
        {"Check And Fix Meshes, e_C1.txt and e_C4.txt", checkAndFix(true, false)},
        {"CheckAndFixMeshes, e_C1 then e_C4", checkAndFix(false, false)},
        {"CheckAndFixMeshes, e_C4 then e_C1", checkAndFix(false, true)},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir.Path() / ("derived" + std::to_string(++k));
        fs::create_directories(folder);
        output.clear();
        std::string said;
        const std::map<int, fs::path> out = c.run(folder, said);
        // Each input's result under a name of its own, none of them a model input (whose node 1
        // still lies where its own shift put it).
        ASSERT_EQ(out.size(), 2u) << said;
        EXPECT_NE(out.begin()->second, out.rbegin()->second) << said;
        for (const auto& [shift, file] : out) {
            EXPECT_EQ(c.shiftOf ? c.shiftOf(file) : NodeOneX(file) - 10.0, shift) << file << "\n" << said;
            for (const char* input : {"s.000100.0000.txt", "s.000000.0000.txt", "e_C1.txt", "e_C4.txt"})
                EXPECT_NE(file, folder / input) << said;
        }
        for (const auto& [input, shift] : {std::pair{"s.000100.0000.txt", 1}, std::pair{"s.000000.0000.txt", 2},
                                           std::pair{"e_C1.txt", 1}, std::pair{"e_C4.txt", 4}})
            if (fs::exists(folder / input)) {
                EXPECT_EQ(NodeOneX(folder / input), 10.0 + shift) << input << "\n" << said;
            }
        EXPECT_EQ(said.find("2 models written") != std::string::npos || said.find("result 1") != std::string::npos ||
                      said.find("2 repaired models written") != std::string::npos ||
                      said.find("1 of 2 traction fields written") != std::string::npos,
                  true)
            << said;
    }
}

// "Check And Fix Meshes" over two models of which the second cannot be repaired (a condition of
// the pulled patch names a node the slice rebuilt on the Voronoi tissue lacks): the first is
// written, and the count says so. It said "0 of 2 files done" beside the model it had written.
TEST_F(Series, CheckAndFixMeshesCountsTheModelsItWroteBeforeARefusal) {
    const fs::path folder = dir.Path() / "count";
    fs::create_directories(folder);
    fs::copy_file(fs::path(KORVO_EXAMPLES) / "voronoi-default.txt", folder / "e_C1.txt");
    fs::copy_file(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt", folder / "e_C4.txt");
    CKorvoDoc* doc = app.OpenFileWithNavigation((folder / "e_C1.txt").string());
    ASSERT_TRUE(doc);
    prompts.QueueNumber(0.0);
    Run(KorvoCommandId::kCheckAndFixMeshes, doc);
    EXPECT_TRUE(fs::exists(folder / "MekonSlices" / "e_C1.txt"));
    EXPECT_FALSE(fs::exists(folder / "MekonSlices" / "e_C4.txt"));
    EXPECT_NE(output.find("Check And Fix Meshes: 1 of 2 files done; not done:"), std::string::npos) << output;
    EXPECT_NE(output.find((folder / "e_C4.txt").string() + " was not repaired"), std::string::npos) << output;
}

// "Check And Fix Meshes" over e_C1.txt and e_C4.txt repairs them into MekonSlices/e_C1.txt and
// MekonSlices/e_C4.txt. With MekonSlices/e_C1.txt a link to e_C4.txt (the other result, not yet
// written) it said "2 repaired models written" and left one file, the second result written over
// the first through the link. The link names that result: nothing is written, and the refusal
// names both models.
TEST_F(Series, CheckAndFixMeshesTakesALinkToAResultNotYetWrittenForThatResult) {
    const fs::path folder = dir.Path() / "linked";
    fs::create_directories(folder / "MekonSlices");
    WriteShiftedModel(folder / "e_C1.txt", 1, 1);
    WriteShiftedModel(folder / "e_C4.txt", 4, 1);
    fs::create_symlink("e_C4.txt", folder / "MekonSlices" / "e_C1.txt");
    CKorvoDoc* doc = app.OpenFileWithNavigation((folder / "e_C1.txt").string());
    ASSERT_TRUE(doc);
    prompts.QueueNumber(0.0);
    Run(KorvoCommandId::kCheckAndFixMeshes, doc);
    EXPECT_NE(output.find("No repaired model was written: two models would have one file."), std::string::npos)
        << output;
    EXPECT_NE(output.find((folder / "e_C4.txt").string() + ": its repaired model would be written to " +
                          (folder / "MekonSlices" / "e_C4.txt").string() + ", where the result of " +
                          (folder / "e_C1.txt").string() + " is written there."),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("repaired models written"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(folder / "MekonSlices" / "e_C4.txt"));
    EXPECT_TRUE(fs::is_symlink(folder / "MekonSlices" / "e_C1.txt"));
}

// A label image whose repaired model's file and whole-name file are both written by other
// documents of its folder (the models cells.txt and cells.tif.txt, which "Check And Fix Meshes"
// repairs into those files) is refused before anything changes: the image keeps its
// digitisation and has no model, and nothing is written.
TEST_F(Series, AWatershedModelWithEveryNameTakenIsRefusedBeforeAnythingChanges) {
    const fs::path folder = dir.Path() / "taken";
    fs::create_directories(folder);
    fs::copy_file(fs::path(KORVO_TEST_DATA) / "app" / "series" / "labels.tif", folder / "cells.tif");
    WriteShiftedModel(folder / "cells.txt", 1, 1);
    WriteShiftedModel(folder / "cells.tif.txt", 2, 1);
    CKorvoDoc* doc = app.OpenDocumentFile((folder / "cells.tif").string());
    ASSERT_TRUE(doc);
    CImageEntry& entry = *doc->GetCurrentEntry();
    ASSERT_EQ(entry.m_pModel, nullptr);
    entry.m_ObjectData.m_points[1] = At(1, 3, 3);
    for (const bool menu : {true, false}) {
        prompts.ClearHistory();
        EXPECT_EQ(doc->ConvertWatershedToCell2D(10.0, menu), -1);
        ASSERT_EQ(prompts.Messages().size(), 1u);
        EXPECT_NE(prompts.Messages()[0].find((folder / "cells.tif").string() + ": its repaired model would be written to " +
                                             (folder / "MekonSlices" / "cells.txt").string() + " (the result of " +
                                             (folder / "cells.txt").string() + " is written there) or to " +
                                             (folder / "MekonSlices" / "cells.tif.txt").string()),
                  std::string::npos)
            << prompts.Messages()[0];
        EXPECT_EQ(entry.m_pModel, nullptr);
        EXPECT_EQ(entry.m_ObjectData.m_points.size(), 1u);
        EXPECT_FALSE(fs::exists(folder / "MekonSlices"));
    }
}

// "Convert Cell2D to ObjectData (All Images)" over two snapshots of one run that both name one
// digitisation file: the first writes it, the second is named as not done (it was written over
// the first, and both were counted).
TEST_F(Series, TwoModelsNamingOneDigitisationWriteItOnce) {
    const fs::path folder = dir.Path() / "onedigitisation";
    for (int k = 1; k <= 2; ++k) {
        const fs::path path = folder / ("run.000" + std::to_string(k) + ".txt");
        WriteShiftedModel(path, k, k);
        CMekonData model(path.string());
        ASSERT_EQ(3, model.LoadModel(false));
        model.m_Controls.m_OutputVectorsToObjectData = true;
        model.m_Controls.m_OutputVectorsText = "shared.O";
        ASSERT_EQ(1, WriteModelFile(model, path.string(), false));
    }
    CKorvoDoc* doc = app.OpenFileWithNavigation((folder / "run.0001.txt").string());
    ASSERT_TRUE(doc);
    const SeriesRun run = ConvertCell2DToObjectDataAll(*doc);
    EXPECT_EQ(run.done, 1);
    ASSERT_EQ(run.failures.size(), 1u) << output;
    EXPECT_NE(run.failures[0].find("run.0002.txt: its digitisation would be written to " +
                                   (folder / "shared.O").string() + ", where the result of"),
              std::string::npos)
        << run.failures[0];
    objectdata written;
    ASSERT_EQ(1, written.ReadObjectData((folder / "shared.O").string()));
    ASSERT_FALSE(written.m_points.empty());
    EXPECT_EQ(std::lround(std::min_element(written.m_points.begin(), written.m_points.end(), [](auto& a, auto& b) {
                              return a.second.x < b.second.x;
                          })->second.x),
              418 + 11);   // the first model's node 1 (x 11), at the digitisation's offset of 418
}
