#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "digitizing/CImageEntry.h"
#include "conversion/CCellGroupingAlg.h"
#include "conversion/CSliceTo3DModel.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/io/Palette.h"
#include "engine/io/Voronoi2DParameters.h"
#include "engine/model/CMekonData.h"
#include "meshgen/CVoronoi2D.h"
#include "tests/conversion/SliceModels.h"

namespace fs = std::filesystem;

namespace {

struct Stack {
    fs::path folder;
    std::vector<std::unique_ptr<CImageEntry>> owned;
    std::vector<CImageEntry*> entries;
    std::vector<CMekonData*> models;

    explicit Stack(const std::string& name) : folder(fs::temp_directory_path() / ("korvo_pe3d_" + name + "_" + std::to_string(::getpid())) / "run.1")
    {
        fs::remove_all(folder.parent_path());
        fs::create_directories(folder);
    }
    ~Stack() { fs::remove_all(folder.parent_path()); }
    void Add(std::unique_ptr<CMekonData> model)
    {
        auto entry = std::make_unique<CImageEntry>();
        const std::string name = "slice." + std::to_string(owned.size()) + ".txt";
        entry->m_strPath = (folder / name).string();
        model->m_FileName = entry->m_strPath;
        entry->m_pModel = std::move(model);
        models.push_back(entry->m_pModel.get());
        entries.push_back(entry.get());
        owned.push_back(std::move(entry));
    }
};

// Five sections of a columnar tissue (one column drifting sideways) grouped across the slices,
// then converted: each column is one forming point and one polyhedral cell of "voronoi3D.txt",
// which loads back with the group ids; the slice models are saved coloured by id.
TEST(ConvertToCellPE3DModel, GroupedColumnarStackBecomesOneVoronoiCellPerColumn) {
    Stack stack("columns");
    for (int s = 0; s < 5; ++s)
        stack.Add(slicemodels::GridModel(3, 3, 40, Vector2(100, 100), [s](int i, int j, Vector2 p) {
            if ((i == 1 || i == 2) && (j == 1 || j == 2)) p.x += 4.0 * s;
            return p;
        }));
    CCellGroupingAlg grouping;
    ASSERT_EQ(grouping.GroupCellsAcrossSlices(stack.models, 8.0, stack.folder.string()), 1);
    ASSERT_EQ(grouping.Groups().size(), 9u);

    CSliceTo3DModel converter;
    ASSERT_EQ(converter.ConvertToCellPE3DModel(stack.entries, 5, 8.0), 1) << converter.LastMessage();
    for (const char* name : {"formpts.txt", "voronoi3D.txt", "SlicesView3D.txt", "SlicesExplodeView3D.txt"})
        EXPECT_TRUE(fs::exists(stack.folder / name)) << name;
    CMekonData voronoi((stack.folder / "voronoi3D.txt").string());
    ASSERT_EQ(voronoi.LoadModel(false), 3) << voronoi.LastError();
    int cells = 0;
    for (const auto& [id, e] : voronoi.m_Elements)
        if (dynamic_cast<Cell3D*>(e.get())) {
            ++cells;
            EXPECT_GE(e->m_ID, 1);
            EXPECT_LE(e->m_ID, 9);
        }
    EXPECT_EQ(cells, 9);

    CMekonData saved(stack.entries[2]->m_strPath);
    ASSERT_EQ(saved.LoadModel(false), 3) << saved.LastError();
    for (const auto& [id, e] : saved.m_Elements) {
        const ColorRGB c = GetPaletteColor(e->m_ID);
        EXPECT_EQ(e->m_Color[0], c.red) << id;
        EXPECT_EQ(e->m_Color[1], c.green) << id;
        EXPECT_EQ(e->m_Color[2], c.blue) << id;
    }
}

// Slices without cells give no forming point, and the conversion says so instead of
// reporting a model; an entry without a model is refused before anything is saved.
TEST(ConvertToCellPE3DModel, SaysWhenNothingWasMadeAndRefusesMissingModels) {
    Stack stack("empty");
    for (int s = 0; s < 2; ++s) {
        auto m = std::make_unique<CMekonData>();
        m->m_Dimension = 1;
        stack.Add(std::move(m));
    }
    CSliceTo3DModel converter;
    EXPECT_EQ(converter.ConvertToCellPE3DModel(stack.entries, 2, 8.0), 0);
    EXPECT_NE(converter.LastMessage().find("no forming points"), std::string::npos) << converter.LastMessage();
    EXPECT_FALSE(fs::exists(stack.folder / "voronoi3D.txt"));

    // One cell gives one forming point, from which the generator makes nothing: said too.
    Stack single("single");
    single.Add(slicemodels::GridModel(1, 1, 40, Vector2(100, 100)));
    EXPECT_EQ(converter.ConvertToCellPE3DModel(single.entries, 1, 8.0), 0);
    EXPECT_NE(converter.LastMessage().find("generator made no model"), std::string::npos) << converter.LastMessage();
    EXPECT_FALSE(fs::exists(single.folder / "voronoi3D.txt"));

    Stack missing("missing");
    missing.Add(slicemodels::GridModel(1, 1, 40, Vector2(100, 100)));
    missing.entries.push_back(nullptr);
    EXPECT_EQ(converter.ConvertToCellPE3DModel(missing.entries, 2, 8.0), 0);
    EXPECT_NE(converter.LastMessage().find("slice 1 has no model"), std::string::npos) << converter.LastMessage();
    EXPECT_FALSE(fs::exists(missing.entries[0]->m_strPath)) << "nothing saved";
}

// The forming points are written, then read back for the generator. Whatever stands at their
// name is cleared first, so a named pipe there is gone; a folder that holds files cannot be, and
// was read as an empty file ("no forming points"): it is named for what it is, not opened, and
// no 3-D model is made.
TEST(ConvertToCellPE3DModel, AFolderWhereTheFormingPointsBelongIsNamedForWhatItIs) {
    Stack stack("folder");
    for (int s = 0; s < 3; ++s) stack.Add(slicemodels::GridModel(3, 3, 40, Vector2(100, 100)));
    const fs::path points = stack.folder / "formpts.txt";
    fs::create_directories(points);
    std::ofstream(points / "kept.txt") << "kept\n";
    CSliceTo3DModel converter;
    EXPECT_EQ(converter.ConvertToCellPE3DModel(stack.entries, 3, 8.0), 0);
    EXPECT_NE(converter.LastMessage().find(points.string() + " is a folder, not a regular file"), std::string::npos)
        << converter.LastMessage();
    EXPECT_TRUE(fs::exists(points / "kept.txt"));
    EXPECT_FALSE(fs::exists(stack.folder / "voronoi3D.txt"));
}

// A slice model the model reader would refuse (two of its nodes at one point make an edge of
// no length) is not saved over its file: the conversion stops naming the file and the
// reader's reason, the file keeps what it held, and no 3-D model is made.
TEST(ConvertToCellPE3DModel, ASliceModelThatWouldNotLoadIsNotSavedAndStopsTheConversion) {
    Stack stack("unloadable");
    stack.Add(slicemodels::GridModel(2, 2, 40, Vector2(100, 100)));
    stack.Add(slicemodels::GridModel(2, 2, 40, Vector2(100, 100), [](int i, int j, Vector2 p) {
        return i == 1 && j == 0 ? Vector2(100, 100) : p;   // onto node (0, 0)
    }));
    const std::string file = stack.entries[1]->m_strPath;
    std::ofstream(file) << "the slice as it was\n";
    CSliceTo3DModel converter;
    EXPECT_EQ(converter.ConvertToCellPE3DModel(stack.entries, 2, 8.0), 0);
    const std::string& said = converter.LastMessage();
    EXPECT_NE(said.find("the slice model " + file + " could not be saved"), std::string::npos) << said;
    EXPECT_NE(said.find("has length 0"), std::string::npos) << said;
    std::ifstream in(file);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "the slice as it was");
    EXPECT_FALSE(fs::exists(stack.folder / "voronoi3D.txt"));
}

// A generated tissue's outline runs along x = 0 and y = 0, whose nodes the 3-D view leaves out:
// the outlines there pass over those nodes (a corner cell left with two nodes off the axes
// places its forming point by them), so every cell of the slices keeps its forming point and
// becomes a cell of "voronoi3D.txt"; each slice says once how many outlines passed over.
TEST(ConvertToCellPE3DModel, CellsAlongTheAxesKeepTheirFormingPointAndTheir3DCell) {
    Voronoi2DParameters settings;
    settings.SetSeed(2020);
    settings.SetNumberOfCells(30);
    settings.SetSpacing(20.0);
    settings.SetLength(300.0);
    settings.SetWidth(300.0);
    CMekonData tissue("Generate");
    ASSERT_EQ(CVoronoi2D(settings, &tissue, false).Generate(), 1);
    Stack stack("axes");
    const fs::path generated = stack.folder / "generated.txt";
    std::string error;
    ASSERT_EQ(WriteLoadableModelFile(tissue, generated.string(), false, &error), 1) << error;
    int cells = 0;
    for (int s = 0; s < 3; ++s) {
        auto slice = std::make_unique<CMekonData>(generated.string());
        ASSERT_EQ(slice->LoadModel(false), 3) << slice->LastError();
        cells = static_cast<int>(slice->m_Elements.size());
        stack.Add(std::move(slice));
    }
    ASSERT_GT(cells, 20);

    CSliceTo3DModel converter;
    ASSERT_EQ(converter.ConvertToCellPE3DModel(stack.entries, 3, 8.0), 1) << converter.LastMessage();
    EXPECT_EQ(slicemodels::Lines(stack.folder / "formpts.txt").size(), static_cast<std::size_t>(cells));
    CMekonData voronoi((stack.folder / "voronoi3D.txt").string());
    ASSERT_EQ(voronoi.LoadModel(false), 3) << voronoi.LastError();
    int made = 0;
    for (const auto& [id, e] : voronoi.m_Elements) made += dynamic_cast<Cell3D*>(e.get()) != nullptr;
    EXPECT_EQ(made, cells);
    CCellGroupingAlg views;
    ASSERT_EQ(views.WriteSlicesView3D(stack.models, 8.0, stack.folder.string(), 0), 1);
    int passing = 0;
    for (const std::string& w : views.Warnings())
        passing += w.find("outlines pass over their nodes on an axis") != std::string::npos;
    EXPECT_EQ(passing, 3);
}

}  // namespace
