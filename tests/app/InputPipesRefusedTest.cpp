// Every input the workbench reads, given a named pipe in place of its file: the reader refuses
// it before opening it and the user is told, naming the pipe. (Opening a pipe waits for a
// writer; the window hung in open.) The pipe here is fed by the test, so a reader that took it
// read a file and went on, and the test fails on that instead of hanging.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/AviSummaries.h"
#include "app/CGenerateTriangleDlg.h"
#include "app/CTripleVectorDlg.h"
#include "app/DialogHost.h"
#include "app/MekonBatchProcessing.h"
#include "app/SeriesCommands.h"
#include "app/XYFaceToCell2D.h"
#include "digitizing/CImageEntry.h"
#include "engine/model/CMekonData.h"
#include "images/AviSettings.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"
#include "tests/FedPipe.h"
#include "tests/app/AppFixtures.h"
#include "tests/engine/Cell2DFixtures.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLoadBatchFile = 32895;
constexpr int kTractionToImage = 33022;

class BatchDialogs : public DialogHost {
public:
    void RunMekonBatchProcessing(CMekonBatchProcessing& batch) override { batch.m_onBrowseAndApply(batch); }
};

struct Case {
    const char* place;
    // Where the pipe stands: relative to the test's folder, or given by `where` (which may
    // open what the place belongs to first).
    std::string pipe;
    std::function<std::string(const fs::path& pipe)> read;   // what it said besides, or ""
    std::function<fs::path()> where = {};
    const char* said = " is a named pipe, not a regular file";
    // What a sparse file of 64 GB there gives after its name; nullptr where the reader never
    // takes a file whole (an image's reader reads its header first and stops there).
    const char* large = " is 64 GB (68719476736 bytes), larger than any ";
};

class InputPipes : public CommandTest {
protected:
    // The readers below the window (the feature grid's) tell through the application's prompts.
    InputPipes() {
        app.SetDialogs(&dialogs);
        korvo::SetAppPrompts(&prompts);
    }
    ~InputPipes() override { korvo::SetAppPrompts(nullptr); }

    fs::path Folder(const std::string& relative) {
        const fs::path folder = dir.Path() / relative;
        fs::create_directories(folder);
        return folder;
    }
    // A model document on a file of two square cells.
    CKorvoDoc* OpenModel(const fs::path& path) { return OpenTwoSquaresAt(path); }
    bool Run(int id, CKorvoDoc* on) { return CommandTest::Run(id, on); }
    // Everything the user was told: the messages and the output window.
    std::string Told() const {
        std::string all = output;
        for (const std::string& m : prompts.Messages()) all += "\n" + m;
        return all;
    }

    // Every place the window reads an input file, each with what it says of a named pipe and
    // of a file far larger than any of its kind.
    std::vector<Case> Places() {
        const std::vector<Case> cases = {
            {"Open, a model file", "open/m.txt",
             [&](const fs::path& pipe) {
                 EXPECT_EQ(app.OpenDocumentFile(pipe.string()), nullptr);
                 return std::string();
             },
             {},
             " is a named pipe, not a regular file",
             ": line 1: a word or line longer than 64 MB"},
            {"Open, a TIFF image", "open/i.tif",
             [&](const fs::path& pipe) {
                 EXPECT_EQ(app.OpenDocumentFile(pipe.string()), nullptr);
                 return std::string();
             },
             {},
             " is a named pipe, not a regular file",
             nullptr},
            {"Open, a JPEG image", "open/i.jpg",
             [&](const fs::path& pipe) {
                 EXPECT_EQ(app.OpenDocumentFile(pipe.string()), nullptr);
                 return std::string();
             },
             {},
             " is a named pipe, not a regular file",
             nullptr},
            {"Open an image, its model from the image model folder", "models/cells.txt",
             [&](const fs::path& pipe) {
                 app.m_GlobalSettings.m_bLoadImageModel = true;
                 app.m_GlobalSettings.m_strImageModelFolder = pipe.parent_path().string();
                 EXPECT_NE(app.OpenDocumentFile(WriteImage("img/cells.tif")), nullptr);
                 app.m_GlobalSettings.m_bLoadImageModel = false;
                 return std::string();
             },
             {},
             " is a named pipe, not a regular file",
             ": line 1: a word or line longer than 64 MB"},
            {"Open an image, its digitisation", "",
             [&](const fs::path&) {
                 EXPECT_NE(app.OpenDocumentFile((dir.Path() / "od/cells.tif").string()), nullptr);
                 return std::string();
             },
             [&] {
                 const std::string image = WriteImage("od/cells.tif");
                 const fs::path pipe = CKorvoDoc(app).GetObjectDataPath(image, "cells.tif");
                 fs::create_directories(pipe.parent_path());
                 return pipe;
             },
             " cannot be read: it is not a regular file"},
            {"Open an image, its layers", "",
             [&](const fs::path&) {
                 EXPECT_NE(app.OpenDocumentFile((dir.Path() / "layers/cells.tif").string()), nullptr);
                 return std::string();
             },
             [&] {
                 const std::string image = WriteImage("layers/cells.tif");
                 const fs::path pipe = CKorvoDoc(app).GetLayerDataFileName(image, "cells.tif");
                 fs::create_directories(pipe.parent_path());
                 return pipe;
             }},
            {"(All Images) commands, an image's digitisation", "",
             [&](const fs::path&) {
                 EXPECT_TRUE(Run(KorvoCommandId::kExportToMekonDataAll, opened));
                 return std::string();
             },
             [&] {
                 const std::string image = WriteImage("series/cells.tif");
                 opened = app.OpenDocumentFile(image);
                 return fs::path(opened->GetObjectDataPath(image, "cells.tif"));
             },
             " cannot be read: it is not a regular file"},
            {"Import LayerData", "pick/layers.lay",
             [&](const fs::path& pipe) {
                 CKorvoDoc* doc = app.OpenDocumentFile(WriteImage("lay/cells.tif"));
                 prompts.QueuePath(pipe);
                 EXPECT_TRUE(Run(KorvoCommandId::kImportLayerData, doc));
                 return std::string();
             }},
            {"Load Feature Grid", "",
             [&](const fs::path&) {
                 Run(KorvoCommandId::kLoadFeatureGrid, opened);
                 return std::string();
             },
             [&] {
                 opened = app.OpenDocumentFile(WriteImage("grid/cells.tif"));
                 const fs::path pipe = app.GetFeatureGridFileName();
                 fs::create_directories(pipe.parent_path());
                 return pipe;
             }},
            {"Load Batch Processing File", "pick/batch.txt",
             [&](const fs::path& pipe) {
                 CKorvoDoc* doc = OpenModel(dir.Path() / "batch/tissue.txt");
                 prompts.QueuePath(pipe);
                 EXPECT_TRUE(Run(kLoadBatchFile, doc));
                 return std::string();
             }},
            {"Batch Processing, Browse and Apply", "pick/run.txt",
             [&](const fs::path& pipe) {
                 CKorvoDoc* doc = OpenModel(dir.Path() / "apply/tissue.txt");
                 prompts.QueuePaths({pipe});
                 EXPECT_TRUE(Run(KorvoCommandId::kBatchProcessing, doc));
                 return std::string();
             },
             {},
             " is a named pipe, not a regular file",
             ": line 1: a word or line longer than 64 MB"},
            {"Import Kalman Matlab Result", "kalman/Kalman.txt",
             [&](const fs::path& pipe) {
                 CKorvoDoc* doc = OpenModel(pipe.parent_path() / "tissue.txt");
                 EXPECT_TRUE(Run(KorvoCommandId::kImportKalmanResult, doc));
                 return std::string();
             }},
            {"Traction To Image (All Files)", "traction/Tr_X.0012",
             [&](const fs::path& pipe) {
                 std::ofstream(pipe.parent_path() / "Tr_Y.0012") << "1\n";
                 CKorvoDoc* doc = OpenModel(dir.Path() / "tractionmodel/tissue.txt");
                 prompts.QueuePath(pipe.parent_path());
                 EXPECT_TRUE(Run(kTractionToImage, doc));
                 return std::string();
             }},
            {"Convert Coord and Face Files, the coordinates", "xy/a.xyz",
             [&](const fs::path& pipe) {
                 std::ofstream(pipe.parent_path() / "a.fac") << "1 2 3\n";
                 CConvertXYFace2CellDlg settings;
                 settings.m_InputFolder = pipe.parent_path().string();
                 return XYFaceReport(settings, ConvertXYFaceFiles(settings));
             }},
            {"Convert Coord and Face Files, the faces", "face/a.fac",
             [&](const fs::path& pipe) {
                 std::ofstream(pipe.parent_path() / "a.xyz") << "0 0\n1 0\n0 1\n";
                 CConvertXYFace2CellDlg settings;
                 settings.m_InputFolder = pipe.parent_path().string();
                 return XYFaceReport(settings, ConvertXYFaceFiles(settings));
             }},
            {"Generate Triangle Elements, the boundary points", "tri/boundary.txt",
             [&](const fs::path& pipe) {
                 CGenerateTriangleDlg dialog;
                 dialog.m_BoundaryFile = pipe.string();
                 std::string error;
                 EXPECT_FALSE(dialog.ReadInputs(error));
                 return error;
             }},
            {"Generate Triangle Elements, the hole points", "tri/holes.txt",
             [&](const fs::path& pipe) {
                 std::ofstream(pipe.parent_path() / "outline.txt") << "0 0\n10 0\n10 10\n0 10\n";
                 CGenerateTriangleDlg dialog;
                 dialog.m_BoundaryFile = (pipe.parent_path() / "outline.txt").string();
                 dialog.m_HoleFile = pipe.string();
                 std::string error;
                 EXPECT_FALSE(dialog.ReadInputs(error));
                 return error;
             }},
            {"Movie summaries, the tissue file", "avi/tissue.txt",
             [&](const fs::path& pipe) {
                 AviSettings settings;
                 CAviSummariesDlg dialog(settings);
                 std::string error;
                 EXPECT_FALSE(dialog.LoadFromFile(pipe.string(), error));
                 return error;
             }},
            {"Triplet table, Solve from the summary file", "triplets/summary.csv",
             [&](const fs::path& pipe) {
                 CTripleVectorDlg dialog(profile, prompts, [] { return nullptr; });
                 dialog.m_tablePath = pipe.string();
                 EXPECT_FALSE(dialog.OnSolve());
                 return std::string();
             }},
            {"The profile", "profile2/Korvo.ini",
             [&](const fs::path& pipe) {
                 korvo::Profile other(pipe);
                 EXPECT_EQ(other.GetString("Section", "Key", "none"), "none");
                 EXPECT_FALSE(other.WriteString("Section", "Key", "value"));
                 return other.LastError();
             }},
        };
        return cases;
    }

    BatchDialogs dialogs;
    CKorvoDoc* opened = nullptr;   // a document `where` opened for `read`
};

}  // namespace

TEST_F(InputPipes, EveryReaderRefusesANamedPipeNamingIt) {
    const std::vector<Case> cases = Places();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        // Each place on its own: the feature grid is named after the first document's image.
        while (!app.Documents().empty() && app.CloseDocument(app.Documents().front())) {
        }
        const fs::path pipe = c.where ? c.where() : dir.Path() / c.pipe;
        fs::create_directories(pipe.parent_path());
        prompts.ClearHistory();
        output.clear();
        FedPipe fed(pipe, "");
        ASSERT_TRUE(fed.Made());
        std::string said = c.read(pipe);   // before what it told is gathered
        said += "\n" + Told();
        EXPECT_NE(said.find(pipe.string() + c.said), std::string::npos) << said;
        EXPECT_EQ(fed.Opened(), 0);
    }
}

// The same places given a sparse file of 64 GB (zeros, as a damaged disk or a copy gone wrong
// leaves): opening an image whose digitisation was such a file aborted the whole window on an
// uncaught std::bad_alloc, every document's unsaved work with it, and a model of 20 GB did the
// same as its reader widened its window for one word without end. Each reader now refuses the
// file naming it and its size (a model: naming the line no model holds) before it takes any of
// it in, and the window goes on.
TEST_F(InputPipes, EveryReaderRefusesAFileLargerThanItsKindNamingIt) {
    const std::vector<Case> cases = Places();
    for (const Case& c : cases) {
        if (!c.large) continue;
        SCOPED_TRACE(c.place);
        while (!app.Documents().empty() && app.CloseDocument(app.Documents().front())) {
        }
        const fs::path sparse = c.where ? c.where() : dir.Path() / c.pipe;
        fs::create_directories(sparse.parent_path());
        prompts.ClearHistory();
        output.clear();
        std::ofstream(sparse).close();
        fs::resize_file(sparse, std::uintmax_t(64) << 30);
        std::string said = c.read(sparse);
        said += "\n" + Told();
        EXPECT_NE(said.find(sparse.string() + c.large), std::string::npos) << said;
        fs::remove(sparse);
    }
}
