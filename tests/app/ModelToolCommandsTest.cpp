// "Convert Cell2D to Cell3D (Extrude)" run through the command table on a model document.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <vector>
#include <string>

#include "digitizing/CImageEntry.h"
#include "app/CommandRegistry.h"
#include "app/Convert2DTo3DDlg.h"
#include "app/DialogHost.h"
#include "app/ModelDisplayDialogs.h"
#include "app/ModelToolCommands.h"
#include "app/CTransformOverlayDlg.h"
#include "digitizing/CDrawMekon2DOptions.h"
#include "app/XYFaceToCell2D.h"
#include "app/KorvoCommandTable.h"
#include "engine/boundary/BCEdgeF.h"
#include "engine/boundary/BCNode.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/model/CMekonData.h"
#include "tests/app/AppFixtures.h"
#include "tests/engine/Cell2DFixtures.h"

namespace {

constexpr int kExtrude = 32922;
constexpr int kLoadBatchFile = 32895;
constexpr int kConvertXYFace = 32990;
constexpr int kCellStats = 32885;
constexpr int kVectors = 32889;
constexpr int kMekonDisplay = 32880;
constexpr int kSelectedCellStats = 32921;

class ScriptedDialogs : public DialogHost {
public:
    std::function<bool(CConvertXYFace2CellDlg&)> convertXYFace;
    std::function<bool(CMekonDispVectorsDlg&)> vectors;
    bool RunMekonVectors(CMekonDispVectorsDlg& d) override { return vectors && vectors(d); }
    std::function<bool(CMekonDisplayDlg&)> display;
    bool RunMekonDisplay(CMekonDisplayDlg& d) override { return display && display(d); }
    bool RunConvertXYFace(CConvertXYFace2CellDlg& d) override { return convertXYFace && convertXYFace(d); }
};

class ModelToolCommandsTest : public AppTest {
protected:
    ModelToolCommandsTest() {
        RegisterKorvoCommands(commands);
        app.SetDialogs(&dialogs);
    }

    // A model document on a file of two square Cell2D cells.
    CKorvoDoc* OpenTwoSquares(const std::string& relative) {
        doc = OpenTwoSquaresAt(dir.Path() / relative);
        return doc;
    }
    // A model document on a file of two rows of three hexagons (centres (0, 0), (4, 0),
    // (8, 0) and (2, 3), (6, 3), (10, 3)).
    CKorvoDoc* OpenHoneycomb(const std::string& relative) {
        const std::filesystem::path path = dir.Path() / relative;
        std::filesystem::create_directories(path.parent_path());
        CMekonData model;
        cell2dtest::BuildHoneycomb(model, 3, 2);
        model.m_HistoryRow = false;
        EXPECT_EQ(model.SaveModel(path.string()), 3);
        doc = app.OpenDocumentFile(path.string());
        return doc;
    }
    std::filesystem::path WriteText(const std::string& relative, const std::string& text) {
        const std::filesystem::path path = dir.Path() / relative;
        std::ofstream(path) << text;
        return path;
    }
    bool Run(int id) {
        CommandContext context{&app, doc};
        return commands.Execute(id, context);
    }

    CommandRegistry commands;
    ScriptedDialogs dialogs;
    CKorvoDoc* doc = nullptr;
};

}  // namespace

TEST_F(ModelToolCommandsTest, ExtrudeMakesTheCell3DModelAndSavesItBesideTheModel) {
    ASSERT_NE(OpenTwoSquares("in.v2/tissue.0010.txt"), nullptr);
    CommandContext context{&app, doc};
    EXPECT_TRUE(commands.IsEnabled(kExtrude, context));
    // A thickness single precision cannot hold: it was taken as 0.100000001490116.
    prompts.QueueNumber(0.1);
    EXPECT_TRUE(Run(kExtrude));
    ASSERT_GE(prompts.History().size(), 2u);
    const auto& asked = prompts.History()[prompts.History().size() - 2];
    EXPECT_EQ(asked.text, Convert2DTo3DDlg::kPrompt);
    EXPECT_EQ(asked.title, Convert2DTo3DDlg::kTitle);
    // The file written is named: the document shows the extruded model, not where it went;
    // so are the cells' types that the new control does not list.
    EXPECT_EQ(prompts.Messages(),
              std::vector<std::string>{"Convert Cell2D to Cell3D (Extrude): the extruded model was written to " +
                                       (dir.Path() / "in.v2/tissue_3D.txt").string() +
                                       ". Its control \"EC_Cell3D1\" lists the cell types \"Green\", \"Red\", "
                                       "\"Medium\", not the cells' \"Normal\": their faces take no tension from its "
                                       "table and the tables by cell type count them under no column until the "
                                       "control lists them."});
    const CMekonData& model = *doc->GetCurrentEntry()->m_pModel;
    EXPECT_EQ(model.m_Dimension, 5);
    EXPECT_NE(dynamic_cast<const Cell3D*>(model.m_Elements.at(2).get()), nullptr);

    // The name is cut at the first '.' of the file name, not at the folder's.
    const std::filesystem::path saved = dir.Path() / "in.v2/tissue_3D.txt";
    ASSERT_TRUE(std::filesystem::exists(saved));
    CMekonData again(saved.string());
    ASSERT_EQ(again.LoadModel(false), 3) << again.LastError();
    EXPECT_EQ(again.m_Elements.size(), 2u);
    EXPECT_EQ(again.m_Faces.size(), 2u + 2u + 7u);   // bottoms, tops, one side per edge
    EXPECT_EQ(again.FindNode(10003)->m_Current[2], 0.1);
}

TEST_F(ModelToolCommandsTest, CancelAndRefusalLeaveTheModelAlone) {
    ASSERT_NE(OpenTwoSquares("m/tissue.txt"), nullptr);
    prompts.QueueNumber(std::nullopt);   // Cancel
    EXPECT_TRUE(Run(kExtrude));
    prompts.QueueNumber(0.0);            // the dialog's default thickness
    EXPECT_TRUE(Run(kExtrude));
    EXPECT_EQ(doc->GetCurrentEntry()->m_pModel->m_Dimension, 1);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("The model is not extruded: the thickness 0 is not a positive number"),
              std::string::npos)
        << prompts.Messages()[0];
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "m/tissue_3D.txt"));
}

TEST_F(ModelToolCommandsTest, ExtrudedFileNames) {
    EXPECT_EQ(CKorvoDoc::Extruded3DPath("/a/b.c/model.0001.txt"), "/a/b.c/model_3D.txt");
    EXPECT_EQ(CKorvoDoc::Extruded3DPath("model"), "model_3D.txt");
    EXPECT_EQ(CKorvoDoc::Extruded3DPath("C:\\d.x\\m.txt"), "C:\\d.x\\m_3D.txt");
}

TEST_F(ModelToolCommandsTest, BatchFileRemovesTheCellsInItsRectangleAndAddsTheEdgeForce) {
    ASSERT_NE(OpenHoneycomb("m/tissue.txt"), nullptr);
    CommandContext context{&app, doc};
    EXPECT_TRUE(commands.IsEnabled(kLoadBatchFile, context));
    prompts.QueuePath(WriteText("m/edit.txt", "Made by hand\nBEGIN_FILE\n"
                                              "DeleteElements 3 9 -1 1\n"
                                              "CreateEdgeF Top 1 11 4.5 5.5\n"
                                              "CreateEdgeF Few 1 3 4.5 5.5\n"));
    EXPECT_TRUE(Run(kLoadBatchFile));
    const CMekonData& model = *doc->GetCurrentEntry()->m_pModel;
    EXPECT_EQ(model.m_Elements.size(), 4u);
    EXPECT_EQ(model.FindElement(2), nullptr);
    EXPECT_EQ(model.FindElement(3), nullptr);
    const auto* top = dynamic_cast<const BCEdgeF*>(model.m_BoundaryConditions.at("Top").get());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->m_NodeIDs.size() + 1, 3u);   // the top corners (2, 5), (6, 5), (10, 5)
    EXPECT_EQ(model.m_BoundaryConditions.count("Few"), 0u);
    EXPECT_TRUE(doc->IsModified());
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("Edge force \"Few\": fewer than three nodes"), std::string::npos)
        << prompts.Messages()[0];
}

// An edge force under a name the model's conditions already use would not be made (the map
// keeps the condition it has), yet the cells lying wholly on its nodes went, or an earlier edge
// force took the new nodes: a rectangle over the whole tissue emptied it without a word. Now
// nothing changes and the name is told.
TEST_F(ModelToolCommandsTest, BatchFileEdgeForceUnderATakenNameChangesNothingAndSaysSo) {
    const struct {
        const char* what;
        const char* commands;
        const char* name;
    } cases[] = {{"an edge force the file made before", "CreateEdgeF Top 1 11 4.5 5.5\nCreateEdgeF Top -5 15 -5 8\n", "Top"},
                 {"a node condition of the model", "CreateEdgeF Pin -5 15 -5 8\n", "Pin"}};
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = "taken" + std::to_string(++k);
        ASSERT_NE(OpenHoneycomb(folder + "/tissue.txt"), nullptr);
        CMekonData& model = *doc->GetCurrentEntry()->m_pModel;
        model.AddBoundaryCondition(BoundaryCondition::kNode, "Pin");
        static_cast<BCNode&>(*model.m_BoundaryConditions.at("Pin")).m_NodeID = 1;
        prompts.ClearHistory();
        prompts.QueuePath(WriteText(folder + "/edit.txt", std::string("BEGIN_FILE\n") + c.commands));
        EXPECT_TRUE(Run(kLoadBatchFile));
        EXPECT_EQ(model.m_Elements.size(), 6u);
        EXPECT_NE(dynamic_cast<const BCNode*>(model.m_BoundaryConditions.at("Pin").get()), nullptr);
        if (const auto top = model.m_BoundaryConditions.find("Top"); top != model.m_BoundaryConditions.end()) {
            const auto* edge = dynamic_cast<const BCEdgeF*>(top->second.get());
            ASSERT_NE(edge, nullptr);
            EXPECT_EQ(edge->m_NodeIDs.size() + 1, 3u);   // the top corners of the first command
        }
        ASSERT_EQ(prompts.Messages().size(), 1u);
        EXPECT_NE(prompts.Messages()[0].find(std::string("Edge force \"") + c.name +
                                             "\": the model has a condition of that name already; no edge force was made"),
                  std::string::npos)
            << prompts.Messages()[0];
    }
}

TEST_F(ModelToolCommandsTest, BatchFileReadInPartIsAppliedAndReported) {
    ASSERT_NE(OpenHoneycomb("m/tissue.txt"), nullptr);
    const std::filesystem::path file =
        WriteText("m/edit.txt", "BEGIN_FILE\nDeleteElements 3 5 -1 1\nDeleteElements 7 nine -1 1\n");
    prompts.QueuePath(file);
    EXPECT_TRUE(Run(kLoadBatchFile));
    EXPECT_EQ(doc->GetCurrentEntry()->m_pModel->m_Elements.size(), 5u);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find(file.string() + ", line 3: \"nine\" is not a number"), std::string::npos)
        << prompts.Messages()[0];

    // A file that cannot be opened changes nothing and says so; Cancel does nothing.
    prompts.QueuePath(dir.Path() / "m/none.txt");
    EXPECT_TRUE(Run(kLoadBatchFile));
    prompts.QueuePath(std::nullopt);
    EXPECT_TRUE(Run(kLoadBatchFile));
    EXPECT_EQ(doc->GetCurrentEntry()->m_pModel->m_Elements.size(), 5u);
    ASSERT_EQ(prompts.Messages().size(), 2u);
    EXPECT_NE(prompts.Messages()[1].find("cannot be opened"), std::string::npos);
}

// A rectangle at a corner that is not a finite number, or one turned inside out, would select
// nothing: the command is named with its line, the commands before it are applied. A corner
// that is no finite number stops the reading there; a rectangle turned inside out is read, so
// the commands after it are applied too.
TEST_F(ModelToolCommandsTest, BatchFileNamesARectangleThatEnclosesNothing) {
    const struct {
        const char* command;
        const char* said;
        std::size_t cellsLeft;   // the last command, which deletes one cell, is read or not
    } cases[] = {{"DeleteElements nan 9 -1 1", "line 3: \"nan\" is not a finite number for \"DeleteElements\"", 5},
                 {"CreateEdgeF Top 1 inf 4.5 5.5", "line 3: \"inf\" is not a finite number for \"CreateEdgeF\"", 5},
                 {"DeleteElements 9 3 -1 1", "line 3: the rectangle of \"DeleteElements\" encloses nothing", 4},
                 {"CreateEdgeF Top 1 11 5.5\n 4.5", "line 3: the rectangle of \"CreateEdgeF\" encloses nothing", 4}};
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string folder = "m" + std::to_string(++k);
        ASSERT_NE(OpenHoneycomb(folder + "/tissue.txt"), nullptr);
        prompts.ClearHistory();
        const std::filesystem::path file =
            WriteText(folder + "/edit.txt",
                      std::string("BEGIN_FILE\nDeleteElements 3 5 -1 1\n") + c.command + "\nDeleteElements 7 9 -1 1\n");
        prompts.QueuePath(file);
        EXPECT_TRUE(Run(kLoadBatchFile));
        const CMekonData& model = *doc->GetCurrentEntry()->m_pModel;
        EXPECT_EQ(model.m_Elements.size(), c.cellsLeft);
        EXPECT_EQ(model.m_BoundaryConditions.count("Top"), 0u);
        ASSERT_EQ(prompts.Messages().size(), 1u);
        EXPECT_NE(prompts.Messages()[0].find(file.string() + ", " + c.said), std::string::npos) << prompts.Messages()[0];
    }
}

TEST_F(ModelToolCommandsTest, CoordinateAndFaceFilesConvertIntoModelsThatLoadBack) {
    ASSERT_NE(OpenHoneycomb("m/tissue.txt"), nullptr);
    const std::size_t cellsBefore = doc->GetCurrentEntry()->m_pModel->m_Elements.size();
    std::filesystem::create_directories(dir.Path() / "in");
    WriteText("in/sheet.xyz", "0 0\n1 0\n1 1\n0 1\n2 0\n2 1\n");
    WriteText("in/sheet.fac", "1 2 3 4\n2 5 6 3\n");
    WriteText("in/bad.xyz", "0 0 1 0 0 1\n");
    WriteText("in/bad.fac", "1 2 3\n1 two 3\n");
    dialogs.convertXYFace = [&](CConvertXYFace2CellDlg& d) {
        d.m_InputFolder = (dir.Path() / "in").string();
        d.m_Tonus = 800;
        return true;
    };
    std::vector<std::pair<int, int>> steps;
    app.m_workProgress = [&](const std::string& what, int done, int total) {
        EXPECT_EQ(what, "Convert XY + Face Files to Cell2D");
        steps.emplace_back(done, total);
        return true;
    };
    EXPECT_TRUE(Run(kConvertXYFace));
    EXPECT_EQ(steps.back(), std::make_pair(2, 2));

    CMekonData model((dir.Path() / "in/sheet_Mekon.txt").string());
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    EXPECT_EQ(model.m_Elements.size(), 2u);
    EXPECT_EQ(model.m_Edges.size(), 7u);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "in/bad_Mekon.txt"));
    ASSERT_EQ(prompts.Messages().size(), 1u);
    const std::string report = prompts.Messages()[0];
    EXPECT_NE(report.find("1 of 2 pairs"), std::string::npos) << report;
    EXPECT_NE(report.find("bad.fac: line 2: polygon 2: a cell needs at least three nodes, the polygon names 1 (the "
                          "line is read up to 'two', which is not a node id)"),
              std::string::npos)
        << report;
    // The open document is not touched.
    EXPECT_EQ(doc->GetCurrentEntry()->m_pModel->m_Elements.size(), cellsBefore);

    // Cancel in the dialog converts nothing and says nothing.
    dialogs.convertXYFace = [](CConvertXYFace2CellDlg&) { return false; };
    EXPECT_TRUE(Run(kConvertXYFace));
    EXPECT_EQ(prompts.Messages().size(), 1u);
}

// The same polygon twice (the same nodes in any rotation or direction) would put two cells on
// one area, and the run stops at its first step: the pair is refused, naming both lines.
TEST_F(ModelToolCommandsTest, AFaceFileWithOnePolygonTwiceIsRefusedNamingBothLines) {
    ASSERT_NE(OpenHoneycomb("m/tissue.txt"), nullptr);
    const struct {
        const char* name;
        const char* faces;
    } cases[] = {
        {"same", "1 2 3 4\n1 2 3 4\n"},
        {"turned", "1 2 3 4\n\n3 4 1 2\n"},
        {"reversed", "1 2 3 4\n\n4 3 2 1\n"},
    };
    std::filesystem::create_directories(dir.Path() / "twice");
    for (const auto& c : cases) {
        WriteText(std::string("twice/") + c.name + ".xyz", "0 0 1 0 1 1 0 1\n");
        WriteText(std::string("twice/") + c.name + ".fac", c.faces);
    }
    dialogs.convertXYFace = [&](CConvertXYFace2CellDlg& d) {
        d.m_InputFolder = (dir.Path() / "twice").string();
        return true;
    };
    EXPECT_TRUE(Run(kConvertXYFace));
    ASSERT_EQ(prompts.Messages().size(), 1u);
    const std::string report = prompts.Messages()[0];
    EXPECT_NE(report.find("0 of 3 pairs"), std::string::npos) << report;
    for (const auto& c : cases) {
        const std::string line = std::string(c.name) == "same" ? "2" : "3";
        EXPECT_NE(report.find(std::string(c.name) + ".fac: line " + line +
                              ": polygon 2 is the same polygon as polygon 1 on line 1"),
                  std::string::npos)
            << c.name << "\n" << report;
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "twice" / (std::string(c.name) + "_Mekon.txt"))) << c.name;
    }
}

TEST_F(ModelToolCommandsTest, CellElementStatsPrintTheVariantsLines) {
    // Three rows of five hexagons (area 12 each); cells 12, 13 and 14 of the top row are a wound.
    const std::filesystem::path path = dir.Path() / "m/wound.txt";
    std::filesystem::create_directories(path.parent_path());
    {
        CMekonData model;
        cell2dtest::BuildHoneycomb(model, 5, 3);
        for (int id : {12, 13, 14}) cell2dtest::CellOf(model, id).m_CellType = "Wound";
        model.m_HistoryRow = false;
        ASSERT_EQ(model.SaveModel(path.string()), 3);
    }
    doc = app.OpenDocumentFile(path.string());
    ASSERT_NE(doc, nullptr);
    std::vector<std::string> texts;
    app.m_writeOutput = [&](const std::string& text) { texts.push_back(text); };
    auto joined = [&] {
        std::string all;
        for (const std::string& t : texts) all += t;
        return all;
    };

    EXPECT_TRUE(Run(kCellStats));
    std::string all = joined();
    EXPECT_EQ(all.rfind("total Edge Length = ", 0), 0u) << all;
    EXPECT_NE(all.find("Number of Cells = 15\n"), std::string::npos) << all;
    EXPECT_NE(all.find("total Nodes = " + std::to_string(doc->GetCurrentEntry()->m_pModel->m_Nodes.size())),
              std::string::npos);
    EXPECT_NE(all.find("Patch Area = 180.000000\n"), std::string::npos) << all;
    EXPECT_NE(all.find("Constit MF Stress T = "), std::string::npos) << all;
    // The wound cluster: "\nWound", then one text per cell id, then its measures.
    const auto wound = std::find(texts.begin(), texts.end(), "\nWound");
    ASSERT_NE(wound, texts.end()) << all;
    ASSERT_GE(texts.end() - wound, 5);
    EXPECT_EQ(wound[1], "_12");
    EXPECT_EQ(wound[2], "_13");
    EXPECT_EQ(wound[3], "_14");
    EXPECT_EQ(wound[4].rfind("\n\tPerimeter = ", 0), 0u) << wound[4];
    EXPECT_NE(wound[4].find("\tArea = 36.000000\n"), std::string::npos) << wound[4];

    // The selected variant: nothing selected gives no cells and none of the whole-patch lines,
    // and says so in place of composites over no cell.
    texts.clear();
    EXPECT_TRUE(Run(kSelectedCellStats));
    all = joined();
    EXPECT_EQ(all.rfind("Kappa Composite and Alpha Composite: no cell is selected\n", 0), 0u) << all;
    EXPECT_EQ(all.find("nan"), std::string::npos) << all;
    EXPECT_NE(all.find("Number of Cells = 0\n"), std::string::npos) << all;
    for (const char* absent : {"Edge Length", "Patch Width", "Tau", "Normalization", "Perimeter", "Stress", "Area of Cell",
                               "\nWound\n"})
        EXPECT_EQ(all.find(absent), std::string::npos) << absent << " in\n" << all;

    // One selected cell: its own block.
    doc->GetCurrentEntry()->m_pModel->FindElement(3)->m_Selected = true;
    texts.clear();
    EXPECT_TRUE(Run(kSelectedCellStats));
    all = joined();
    EXPECT_NE(all.find("Number of Cells = 1\n"), std::string::npos) << all;
    EXPECT_NE(all.find("\nWound Kappa Composite = "), std::string::npos) << all;
    EXPECT_NE(all.find("Area of Cell 3 = 12.000000\n"), std::string::npos) << all;
    EXPECT_EQ(all.find("Patch Width"), std::string::npos) << all;
}

TEST_F(ModelToolCommandsTest, VectorSettingsUpdateTheDocumentsOptionsAndCancelKeepsTheUpdate) {
    ASSERT_NE(OpenHoneycomb("m/tissue.txt"), nullptr);
    CDrawMekon2DOptions& options = doc->m_modelOptions;
    options.m_VectorScale = 7.0;
    dialogs.vectors = [](CMekonDispVectorsDlg& d) {
        EXPECT_EQ(d.m_ScaleFactor, 7.0f);
        EXPECT_EQ(d.m_HeadColour, 0x00FFFFu);
        d.m_ScaleFactor = 2.5f;
        d.m_ShowSpecial2 = 1;
        d.Update();
        d.m_ScaleFactor = 99.0f;   // typed after the update, then Cancel
        return false;
    };
    EXPECT_TRUE(Run(kVectors));
    EXPECT_EQ(options.m_VectorScale, 2.5);
    EXPECT_TRUE(options.m_drawSpecial2Vectors);

    dialogs.vectors = [](CMekonDispVectorsDlg& d) {
        d.m_ScaleFactor = 1.23456789012f;
        d.m_ShiftX = -3.5f;
        d.m_LineWidth = 2;
        return true;   // OK applies
    };
    EXPECT_TRUE(Run(kVectors));
    EXPECT_EQ(options.m_VectorScale, static_cast<double>(1.23456789012f));
    EXPECT_NE(options.m_VectorScale, 1.23456789012);
    EXPECT_EQ(options.m_VectorOffsetX, -3.5);
    EXPECT_EQ(options.m_vectorLineThickness, 2);
}

TEST_F(ModelToolCommandsTest, MekonDisplayAutoRangeProfileSeedSpectrumAndGreys) {
    // 13 x 13 hexagons: 169 cells, more than the 156 grey levels from 100 to 255.
    const std::filesystem::path path = dir.Path() / "m/big.txt";
    std::filesystem::create_directories(path.parent_path());
    {
        CMekonData model;
        cell2dtest::BuildHoneycomb(model, 13, 13);
        // Edge values from 12.2 to 40.7.
        const double step = (40.7 - 12.2) / static_cast<double>(model.m_Edges.size() - 1);
        int k = 0;
        for (auto& [id, edge] : model.m_Edges) edge->m_Special1 = 12.2 + step * k++;
        model.m_Edges.rbegin()->second->m_Special1 = 40.7;
        model.m_HistoryRow = false;
        ASSERT_EQ(model.SaveModel(path.string()), 3);
    }
    doc = app.OpenDocumentFile(path.string());
    ASSERT_NE(doc, nullptr);
    CDrawMekon2DOptions& options = doc->m_modelOptions;
    const double edgeMinBefore = options.m_edgeSpecial1Min;
    ASSERT_FALSE(options.m_drawEdgeSpecial1);

    std::vector<unsigned> seeds;
    dialogs.display = [&](CMekonDisplayDlg& d) {
        seeds.push_back(d.m_Seed);
        d.m_EdgeSource = 0;   // "Inversion"
        d.m_PerLength = 0;
        EXPECT_EQ(d.AutoEdges(), "");
        EXPECT_EQ(d.m_EdgeMin, 12.0);
        EXPECT_EQ(d.m_EdgeMax, 41.0);
        EXPECT_EQ(d.m_EdgeDeadMin, 12.0);
        EXPECT_EQ(d.m_EdgeDeadMax, 12.0);
        // With the edge "Show" off, the edits reach the profile only.
        EXPECT_EQ(d.Apply(), "");
        EXPECT_EQ(options.m_edgeSpecial1Min, edgeMinBefore);
        EXPECT_EQ(profile.GetString("MekonSettings", "m_edgeSpecial1Min", ""), "12.000000");
        EXPECT_EQ(profile.GetString("MekonSettings", "m_specialDeadMax", ""), "12.000000");
        EXPECT_EQ(d.Export(), "");
        EXPECT_EQ(d.GrayCellsButton(), "");
        d.m_Seed = 42;
        EXPECT_EQ(d.RandomSeedButton(), "");
        EXPECT_NE(d.m_Seed, 42u);
        EXPECT_LE(d.m_Seed, 10000u);
        return false;   // Cancel: the colours stay, the options as applied
    };
    EXPECT_TRUE(Run(kMekonDisplay));
    const std::filesystem::path spectrum = dir.Path() / "m/Spectrum.csv";
    ASSERT_TRUE(std::filesystem::exists(spectrum));
    std::ifstream in(spectrum);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first.rfind("Spectrum RGB colors", 0), 0u) << first;
    EXPECT_EQ(options.m_edgeSpecial1Min, 12.0);   // the export put the edge block in use

    // The grey levels stop at 255; then OK with the edge "Show" on applies the edge block.
    CMekonData& model = *doc->GetCurrentEntry()->m_pModel;
    dialogs.display = [&](CMekonDisplayDlg& d) {
        seeds.push_back(d.m_Seed);
        EXPECT_EQ(d.GrayCellsButton(), "");
        d.m_ShowEdgeSpecial = 1;
        d.m_EdgeMax = 77.0;
        d.m_EdgeSource = 2;
        return true;
    };
    EXPECT_TRUE(Run(kMekonDisplay));
    EXPECT_EQ(model.FindElement(1)->m_Color[0], 100);
    EXPECT_EQ(model.FindElement(156)->m_Color[1], 255);
    EXPECT_EQ(model.FindElement(169)->m_Color[2], 255);
    EXPECT_TRUE(options.m_drawEdgeSpecial1);
    EXPECT_EQ(options.m_edgeSpecial1Max, 77.0);
    EXPECT_TRUE(options.m_useAppliedError);
    EXPECT_FALSE(options.m_useAppliedSource);
    EXPECT_EQ(profile.GetInt("MekonSettings", "m_useAppliedError", 0), 1);
    EXPECT_EQ(seeds, (std::vector<unsigned>{679, 679}));
}

// "Auto Special" covers the values shown with a range that still tells them apart: whole
// numbers for values spread over a unit or more, finer steps for inferred values of a few
// hundredths (not 0..1, in which every cell took one colour).
TEST_F(ModelToolCommandsTest, MekonDisplayAutoSpecialRangeCoversTheValuesAtTheirOwnScale) {
    struct Case {
        double low, high;
        int index;   // 0 Special1, 1 Special2
        double min, max;
    };
    const Case cases[] = {
        {12.2, 40.7, 0, 12.0, 41.0},
        {0.0153, 0.0348, 0, 0.015, 0.035},
        {-0.0132, 0.0211, 1, -0.014, 0.022},
        {5.0, 5.0, 0, 5.0, 6.0},   // one value: a range of one step, never of no width
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::filesystem::path path = dir.Path() / ("auto" + std::to_string(n++)) / "tissue.txt";
        std::filesystem::create_directories(path.parent_path());
        {
            CMekonData model;
            cell2dtest::BuildHoneycomb(model, 4, 4);
            const double step = (c.high - c.low) / static_cast<double>(model.m_Elements.size() - 1);
            int k = 0;
            for (auto& [id, element] : model.m_Elements) (c.index == 1 ? element->m_Special2 : element->m_Special1) = c.low + step * k++;
            model.m_Elements.rbegin()->second->m_Special1 = c.index == 1 ? 0.0 : c.high;
            if (c.index == 1) model.m_Elements.rbegin()->second->m_Special2 = c.high;
            model.m_HistoryRow = false;
            ASSERT_EQ(model.SaveModel(path.string()), 3);
        }
        doc = app.OpenDocumentFile(path.string());
        ASSERT_NE(doc, nullptr);
        dialogs.display = [&](CMekonDisplayDlg& d) {
            d.m_ElementSpecialIndex = c.index;
            EXPECT_EQ(d.AutoElements(), "");
            EXPECT_NEAR(d.m_ElemMin, c.min, 1e-12) << c.low;
            EXPECT_NEAR(d.m_ElemMax, c.max, 1e-12) << c.high;
            EXPECT_LE(d.m_ElemMin, c.low);
            EXPECT_GE(d.m_ElemMax, c.high);
            EXPECT_EQ(d.m_ElDeadMin, d.m_ElemMin);
            return false;
        };
        EXPECT_TRUE(Run(kMekonDisplay));
    }
}

// "Convert Cell2D To CompuCell Potts" writes the project beside the model, named after the
// model file up to its last '.'; Cancel writes nothing and a refused export says why.
TEST_F(ModelToolCommandsTest, PottsExportWritesTheProjectBesideTheModel) {
    ASSERT_NE(OpenTwoSquares("m/tissue.final.txt"), nullptr);
    CommandContext context{&app, doc};
    EXPECT_TRUE(commands.IsEnabled(33049, context));
    prompts.QueueNumber(std::nullopt);   // Cancel
    EXPECT_TRUE(Run(33049));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "m/Potts10"));
    ASSERT_FALSE(prompts.History().empty());
    EXPECT_EQ(prompts.History().back().text, "Enter Potts pixels per cell Diameter");

    prompts.QueueNumber(0.0);            // no pixels per diameter: refused
    EXPECT_TRUE(Run(33049));
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("Nothing was written."), std::string::npos) << prompts.Messages()[0];
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "m/Potts0"));

    prompts.QueueNumber(10.0);
    EXPECT_TRUE(Run(33049));
    const std::filesystem::path project = dir.Path() / "m/Potts10";
    for (const char* file : {"tissue.final.piff", "tissue.final.cc3d", "Simulation/tissue.final.xml"})
        EXPECT_TRUE(std::filesystem::exists(project / file)) << file;
    ASSERT_EQ(prompts.Messages().size(), 2u);
    EXPECT_NE(prompts.Messages()[1].find("written in"), std::string::npos) << prompts.Messages()[1];
}

// Pixels per cell diameter at either end of what a user can type: a value so large that the
// pixels could not be counted is refused at once (the count once ran for ever), and one so small
// that the lattice would be no pixel across is refused too; neither writes a project.
TEST_F(ModelToolCommandsTest, PottsExportRefusesPixelCountsAtTheEndsOfTheRange) {
    ASSERT_NE(OpenTwoSquares("m/tissue.txt"), nullptr);
    struct Case {
        double pixels;
        const char* said;
        const char* folder;
    };
    const Case cases[] = {
        {1e308, "Potts pixels in a row or column are too many", "m/Potts1e+308"},
        {1e-300, "The Potts lattice would be 0 x 0 pixels", "m/Potts1e-300"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixels);
        prompts.QueueNumber(c.pixels);
        const std::size_t before = prompts.Messages().size();
        EXPECT_TRUE(Run(33049));
        ASSERT_EQ(prompts.Messages().size(), before + 1);
        const std::string said = prompts.Messages().back();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_NE(said.find("Nothing was written."), std::string::npos) << said;
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / c.folder));
    }
}
// "Import Outlines" adds the slices of Outlines and Segments to the image's folder as the
// channel-2 and channel-6 files of the set, named by the prefix of its first "_" image.
TEST_F(ModelToolCommandsTest, ImportOutlinesAddsChannelTwoAndSixSlicesFromTheGivenZ) {
    doc = app.OpenDocumentFile(WriteImage("frame/emb_Z000_C1.frame.tif", 6, 4));
    ASSERT_NE(doc, nullptr);
    WriteImage("frame/Outlines/out_1.tif", 6, 4, 1);
    WriteImage("frame/Outlines/out_2.tif", 6, 4, 1);
    WriteImage("frame/Segments/seg_1.tif", 6, 4, 7);
    CommandContext context{&app, doc};
    EXPECT_TRUE(commands.IsEnabled(33050, context));
    prompts.QueueNumber(std::nullopt);   // Cancel
    EXPECT_TRUE(Run(33050));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "frame/emb_Z003_C2.frame.tif"));

    prompts.QueueNumber(3);
    EXPECT_TRUE(Run(33050));
    for (const char* file : {"emb_Z003_C2.frame.tif", "emb_Z004_C2.frame.tif", "emb_Z003_C6.frame.tif"})
        EXPECT_TRUE(std::filesystem::exists(dir.Path() / "frame" / file)) << file;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "frame/emb_Z004_C6.frame.tif"));
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("Outlines: 2 written (channel 2)."), std::string::npos) << prompts.Messages()[0];
}

// Without a Segments folder the outlines still come in and the missing folder is named.
TEST_F(ModelToolCommandsTest, ImportOutlinesNamesAMissingFolder) {
    doc = app.OpenDocumentFile(WriteImage("frame/emb_Z000_C1.frame.tif", 6, 4));
    WriteImage("frame/Outlines/out_1.tif", 6, 4, 1);
    prompts.QueueNumber(0);
    EXPECT_TRUE(Run(33050));
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "frame/emb_Z000_C2.frame.tif"));
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("Segments: no such folder"), std::string::npos) << prompts.Messages()[0];
}

// The Help menu's "Test" writes its B-spline samples to the user's data folder: the 22 control
// points, an empty line, then 200 samples from the first control point to the last at equal
// steps of arc length.
TEST_F(ModelToolCommandsTest, BSplineTestWritesEqualArcSamplesToTheUsersDataFolder) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string before = saved ? saved : "";
    setenv("XDG_DATA_HOME", (dir.Path() / "data").string().c_str(), 1);
    ASSERT_NE(OpenTwoSquares("m/tissue.txt"), nullptr);
    EXPECT_TRUE(Run(33025));
    const std::filesystem::path file = dir.Path() / "data" / "Tarrowmere" / "bspline2.xls";
    EXPECT_EQ(BSplineTestPath(), file);
    if (saved) setenv("XDG_DATA_HOME", before.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");

    std::ifstream in(file);
    ASSERT_TRUE(in) << file;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 22u + 1u + 200u);
    EXPECT_EQ(lines[0], "290\t-333");
    EXPECT_EQ(lines[21], "306\t-331");
    EXPECT_EQ(lines[22], "");
    EXPECT_EQ(lines[23], "290\t-333");
    EXPECT_EQ(lines.back(), "306\t-331");
    std::vector<std::pair<double, double>> samples;
    for (std::size_t i = 23; i < lines.size(); ++i) {
        std::istringstream row(lines[i]);
        double x = 0, y = 0;
        row >> x >> y;
        samples.emplace_back(x, y);
    }
    double shortest = 1e9, longest = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const double d = std::hypot(samples[i].first - samples[i - 1].first, samples[i].second - samples[i - 1].second);
        shortest = std::min(shortest, d);
        longest = std::max(longest, d);
    }
    EXPECT_GT(shortest, 0.3);
    EXPECT_LT(longest - shortest, 0.01);   // chords of equal arcs on a gently bending curve
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find(file.string()), std::string::npos) << prompts.Messages()[0];
}

// "Transform Overlay" changes the document's drawing transform at once, each change redrawn.
TEST(TransformOverlay, ScaleButtonsUpdateAndFixedAspectRatio) {
    CDrawMekon2DOptions options;
    options.m_XOffset = 10.0;
    options.m_YOffset = -4.0;
    CTransformOverlayDlg dialog(&options);
    int redraws = 0;
    dialog.m_redraw = [&] { ++redraws; };

    dialog.OnScaleX(+1);
    dialog.OnScaleX(+1);
    EXPECT_NEAR(options.m_XScale, 1.0201, 1e-12);
    EXPECT_NEAR(options.m_YScale, 1.0201, 1e-12);
    EXPECT_NEAR(options.m_XOffset, 10.0 / 1.0201, 1e-12);
    EXPECT_NEAR(options.m_YOffset, -4.0 / 1.0201, 1e-12);
    EXPECT_EQ(redraws, 2);

    dialog.m_FixedAspectRatio = false;
    dialog.OnScaleY(-1);   // only y now
    EXPECT_NEAR(options.m_XScale, 1.0201, 1e-12);
    EXPECT_NEAR(options.m_YScale, 1.01, 1e-12);

    options = CDrawMekon2DOptions();
    options.m_XScale = 1.5;
    dialog.m_XFactor = 2.0;
    dialog.m_XShift = 10.0;
    dialog.OnUpdate();
    EXPECT_DOUBLE_EQ(options.m_XScale, 3.0);
    EXPECT_DOUBLE_EQ(options.m_XOffset, 10.0);
    EXPECT_DOUBLE_EQ(options.m_YScale, 1.0);
    EXPECT_EQ(dialog.m_XFactor, 1.0);
    EXPECT_EQ(dialog.m_XShift, 0.0);

    dialog.OnShiftX(+1);   // one device pixel: 1 / x scale
    EXPECT_DOUBLE_EQ(options.m_XOffset, 10.0 + 1.0 / 3.0);

    dialog.m_FixedAspectRatio = true;
    dialog.m_XFactor = 3.0;
    dialog.OnXFactorLeft();
    EXPECT_EQ(dialog.m_YFactor, 3.0);
    dialog.m_FixedAspectRatio = false;
    dialog.m_YFactor = 5.0;
    dialog.OnYFactorLeft();
    EXPECT_EQ(dialog.m_XFactor, 3.0);
}
