// The model batch: a numbered Voronoi series and one set of edits over many model files.

#include "app/MekonBatchProcessing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/io/Voronoi2DParameters.h"
#include "engine/model/CMekonData.h"
#include "platform/PathUtil.h"
#include "tests/app/ExampleModel.h"
#include "tests/digitizing/TempDir.h"

namespace {

namespace fs = std::filesystem;

TEST(MekonBatchProcessing, SeriesNamesAndSeeds) {
    TempDir dir;
    Voronoi2DParameters settings;
    settings.SetSeed(40);
    CMekonBatchProcessing batch(settings);
    EXPECT_EQ(40, batch.m_FirstSeed);
    batch.m_NameBase = "run";
    batch.m_SaveFolder = dir.Path().string();
    EXPECT_EQ(korvo::JoinPath(batch.m_SaveFolder, "run_00.txt"), batch.SeriesFileName(0));
    EXPECT_EQ(korvo::JoinPath(batch.m_SaveFolder, "run_09.txt"), batch.SeriesFileName(9));
    EXPECT_EQ(korvo::JoinPath(batch.m_SaveFolder, "run_10.txt"), batch.SeriesFileName(10));

    batch.m_NumberOfModels = 3;
    const BatchResult result = GenerateVoronoiSeries(batch, settings);
    EXPECT_TRUE(result.failures.empty()) << result.failures[0];
    ASSERT_EQ(3u, result.written.size());
    EXPECT_EQ(42, settings.GetSeed());   // the last seed used stays
    CMekonData first((dir.Path() / "run_00.txt").string()), last((dir.Path() / "run_02.txt").string());
    ASSERT_EQ(3, first.LoadModel(false));
    ASSERT_EQ(3, last.LoadModel(false));
    EXPECT_FALSE(first.m_Elements.empty());

    batch.m_NumberOfModels = 0;
    EXPECT_TRUE(GenerateVoronoiSeries(batch, settings).written.empty());
}

// A seed whose tissue cannot be made writes no file (it used to write a model with no nodes
// and count it written) and is named with the generator's reason; a periodic patch that holds
// fewer cells than asked for is written with the cells placed and noted with the count.
TEST(MekonBatchProcessing, ASeedThatGivesNoTissueWritesNoFile) {
    TempDir dir;
    Voronoi2DParameters settings;
    settings.SetSpacing(400.0);
    CMekonBatchProcessing batch(settings);
    batch.m_NameBase = "run";
    batch.m_SaveFolder = dir.Path().string();
    batch.m_NumberOfModels = 2;
    const BatchResult failed = GenerateVoronoiSeries(batch, settings);
    EXPECT_TRUE(failed.written.empty());
    ASSERT_EQ(2u, failed.failures.size());
    for (int k = 0; k < 2; ++k) {
        const std::string& failure = failed.failures[static_cast<std::size_t>(k)];
        EXPECT_EQ(0u, failure.find(batch.SeriesFileName(k) + ": ")) << failure;
        EXPECT_NE(failure.find("Error: Number of forming points too great for mesh with seed " + std::to_string(2020 + k)),
                  std::string::npos)
            << failure;
        EXPECT_FALSE(fs::exists(batch.SeriesFileName(k))) << k;
    }

    Voronoi2DParameters periodic;
    periodic.Periodic = true;
    periodic.SetNumberOfCells(2000);
    CMekonBatchProcessing crowded(periodic);
    crowded.m_NameBase = "short";
    crowded.m_SaveFolder = dir.Path().string();
    crowded.m_NumberOfModels = 1;
    const BatchResult fewer = GenerateVoronoiSeries(crowded, periodic);
    EXPECT_TRUE(fewer.failures.empty());
    ASSERT_EQ(1u, fewer.written.size());
    ASSERT_EQ(1u, fewer.notes.size());
    EXPECT_NE(fewer.notes[0].find(crowded.SeriesFileName(0) + ": cannot find next valid forming point; points found = 278 "
                                                            "of the 2000 cells asked for"),
              std::string::npos)
        << fewer.notes[0];
    CMekonData written(fewer.written[0]);
    ASSERT_EQ(3, written.LoadModel(false));
    EXPECT_EQ(278, written.CountCells(false, false, ""));
}

TEST(MekonBatchProcessing, ASaveFolderIsNeeded) {
    Voronoi2DParameters settings;
    CMekonBatchProcessing batch(settings);
    batch.m_NumberOfModels = 2;
    const BatchResult series = GenerateVoronoiSeries(batch, settings);
    EXPECT_TRUE(series.written.empty());
    ASSERT_EQ(1u, series.failures.size());
    EXPECT_NE(series.failures[0].find("Save Directory"), std::string::npos);
    EXPECT_TRUE(ProcessModelFiles(batch, {"whatever.txt"}, 1).written.empty());
}

// The edits of the batch, written into the save folder; the input stays as it was, also when
// the save folder is its own folder and the result would take its name.
TEST(MekonBatchProcessing, ModelFilesAreEditedIntoTheSaveFolder) {
    TempDir dir;
    ExampleModel source("batch_processing");
    fs::create_directories(dir.Path() / "in");
    fs::create_directories(dir.Path() / "out");
    // A run's own snapshot at time 0: the batch's result would take its very name.
    const std::string input = (dir.Path() / "in" / "patch.000000.0000.txt").string();
    fs::copy_file(source.Path(), input);
    const std::string before = [&] {
        std::ifstream in(input);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    Voronoi2DParameters settings;
    CMekonBatchProcessing batch(settings);
    batch.m_SaveFolder = (dir.Path() / "out").string();
    batch.m_ActiveStep = 2.9f;
    batch.m_WoundCentreEdge = 0;
    const std::string missing = (dir.Path() / "in" / "gone.txt").string();
    BatchResult result = ProcessModelFiles(batch, {input, missing}, 7);
    ASSERT_EQ(1u, result.written.size());
    ASSERT_EQ(1u, result.failures.size());
    EXPECT_NE(result.failures[0].find("gone.txt"), std::string::npos);
    CMekonData edited(result.written[0]);
    ASSERT_EQ(3, edited.LoadModel(false));
    EXPECT_EQ(fs::path(batch.m_SaveFolder), fs::path(result.written[0]).parent_path());

    // Into its own folder the result would be the input itself: it is written under a name
    // made of the whole input name, and a note says so (it used to be refused).
    batch.m_SaveFolder = (dir.Path() / "in").string();
    result = ProcessModelFiles(batch, {input}, 7);
    ASSERT_EQ(1u, result.written.size());
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(fs::path(result.written[0]), dir.Path() / "in" / "patch.000000.0000.000000.0000.txt");
    ASSERT_EQ(1u, result.notes.size());
    EXPECT_NE(result.notes[0].find("an input of this command"), std::string::npos) << result.notes[0];
    std::ifstream in(input);
    EXPECT_EQ(before, std::string(std::istreambuf_iterator<char>(in), {}));
}

}  // namespace

namespace {

// A model that asks for the OFF mesh at every output step.
std::string ModelWithOffMesh() {
    ExampleModel source("batch_processing");
    std::ifstream in(source.Path());
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::size_t at = text.find("BEGIN_CONTROLS\n");
    if (at == std::string::npos) return {};
    const std::size_t after = at + std::string("BEGIN_CONTROLS\n").size();
    return text.substr(0, after) + "OutputOFF\n" + text.substr(after);
}

}  // namespace

// A model whose snapshot was written but whose step table was not (the OFF mesh's name taken
// by a pipe, a folder, a link to /dev/null or a read-only file) is not counted as written: it
// is named with the table, and its snapshot is kept. It was counted ("2 models written.")
// with the success beep.
TEST(MekonBatchProcessing, AModelWhoseTablesWereNotWrittenIsNotWritten) {
    const std::string text = ModelWithOffMesh();
    ASSERT_FALSE(text.empty());
    const struct {
        const char* name;
        std::function<void(const fs::path&)> block;
    } cases[] = {
        {"pipe", [](const fs::path& p) { ASSERT_EQ(0, ::mkfifo(p.c_str(), 0644)); }},
        {"folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }},
        {"link to /dev/null", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
        {"read-only file",
         [](const fs::path& p) {
             std::ofstream(p) << "OFF\n";
             fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         }},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path in = dir.Path() / "in", out = dir.Path() / "out";
        fs::create_directories(in);
        fs::create_directories(out);
        std::ofstream(in / "a.0001.txt") << text;
        std::ofstream(in / "b.0001.txt") << text;
        const fs::path table = out / "a.000.000000.off";
        c.block(table);
        Voronoi2DParameters settings;
        CMekonBatchProcessing batch(settings);
        batch.m_SaveFolder = out.string();
        batch.m_WoundCentreEdge = 0;
        const BatchResult result = ProcessModelFiles(batch, {(in / "a.0001.txt").string(), (in / "b.0001.txt").string()}, 7);
        const bool stillBlocked = fs::is_regular_file(table) && !fs::is_symlink(table)
                                      ? (std::ifstream(table).get(), ::access(table.c_str(), W_OK) != 0)
                                      : true;
        if (!stillBlocked) {
            // A user who may write any file (root) replaces the read-only table: written.
            EXPECT_EQ(result.written.size(), 2u);
            continue;
        }
        ++k;
        ASSERT_EQ(result.written.size(), 1u);
        EXPECT_EQ(fs::path(result.written[0]), out / "b.000000.0000.txt");
        ASSERT_EQ(result.failures.size(), 1u);
        EXPECT_NE(result.failures[0].find((in / "a.0001.txt").string() + ": its snapshot "), std::string::npos)
            << result.failures[0];
        EXPECT_NE(result.failures[0].find(table.string()), std::string::npos) << result.failures[0];
        // The snapshot is kept.
        CMekonData kept((out / "a.000000.0000.txt").string());
        EXPECT_EQ(3, kept.LoadModel(false)) << kept.LastError();
        EXPECT_TRUE(fs::exists(out / "b.000.000000.off"));
    }
    EXPECT_GE(k, 3);
}

// "Random viscosity" multiplies the viscosity factor of flat cells, which their records keep.
// A sheet of Cell2DXYZ cells in space writes no such factor: its cells are left as they are
// and a note says so (their factors were drawn, used by nothing and lost in the written model,
// without a word).
TEST(MekonBatchProcessing, RandomViscosityGoesToFlatCellsAndASheetIsSaid) {
    const struct {
        const char* example;
        bool factorsWritten;
        bool noted;
    } cases[] = {{"pulled-patch.txt", true, false}, {"spherical-cap.txt", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.example);
        TempDir dir;
        fs::create_directories(dir.Path() / "out");
        const fs::path input = dir.Path() / c.example;
        fs::copy_file(fs::path(KORVO_EXAMPLES) / c.example, input);
        Voronoi2DParameters settings;
        CMekonBatchProcessing batch(settings);
        batch.m_SaveFolder = (dir.Path() / "out").string();
        batch.m_WoundCentreEdge = 0;
        batch.m_RandomViscosity = 1;
        batch.m_Mean = 2.0;
        batch.m_StdDev = 0.5;
        const BatchResult result = ProcessModelFiles(batch, {input.string()}, 7);
        ASSERT_EQ(1u, result.written.size());
        std::ifstream in(result.written[0]);
        const std::string written((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(c.factorsWritten, written.find("ViscosityAdjustFactor") != std::string::npos);
        bool noted = false;
        for (const std::string& note : result.notes)
            noted = noted || note.find("no Cell2D took a viscosity factor") != std::string::npos;
        EXPECT_EQ(c.noted, noted);
    }
}
