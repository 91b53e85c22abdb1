// The model batch: a numbered Voronoi series and one set of edits over many model files.

#include "app/MekonBatchProcessing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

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

    batch.m_SaveFolder = (dir.Path() / "in").string();
    result = ProcessModelFiles(batch, {input}, 7);
    EXPECT_TRUE(result.written.empty());
    ASSERT_EQ(1u, result.failures.size());
    EXPECT_NE(result.failures[0].find("written over it"), std::string::npos);
    std::ifstream in(input);
    EXPECT_EQ(before, std::string(std::istreambuf_iterator<char>(in), {}));
}

}  // namespace
