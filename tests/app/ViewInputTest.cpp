// The view's input without a window: clicks, bands, moves and keys on a document.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "digitizing/CImageEntry.h"
#include "app/ModelTransform.h"
#include "app/ViewInput.h"
#include "digitizing/TripletServices.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/model/Node.h"
#include "tests/app/AppFixtures.h"
#include "tests/conversion/SliceModels.h"

namespace {

class ViewInputTest : public AppTest {
protected:
    // A document of one in-memory image of that size, its mesh wired to the document.
    void WithImage(CKorvoDoc& doc, int width, int height) {
        auto entry = std::make_unique<CImageEntry>();
        ASSERT_EQ(CImageLoader::CreateImage(entry->m_pImage, kImageMono8, kFormatTiff, width, height, 0), 0);
        entry->m_ObjectData.m_displaySettings = &doc.m_settings;
        entry->m_ObjectData.m_prompts = &prompts;
        services.profile = &profile;
        entry->m_ObjectData.m_tripletServices = &services;
        doc.m_entries.push_back(std::move(entry));
        doc.m_layerMaps.resize(1);
        doc.m_activeLayerIds.assign(1, -1);
        doc.m_currentIndex = 0;
    }
    // A list-mode document of files of a T-by-P set.
    std::unique_ptr<CKorvoDoc> ListDocument(const std::vector<std::string>& names) {
        auto doc = std::make_unique<CKorvoDoc>(app);
        for (const std::string& name : names) doc->LoadImageFile(WriteImage("set/" + name));
        doc->BuildFileSetGrid();
        doc->m_navigationOn = false;
        return doc;
    }
    static TripleJunction Junction(double x, double y, int a, int b, int c) {
        TripleJunction j;
        j.x = x;
        j.y = y;
        j.e[0] = a, j.e[1] = b, j.e[2] = c;
        j.t[0] = Vector2(0, -1);
        j.t[1] = Vector2(0.8660254, 0.5);
        j.t[2] = Vector2(-0.8660254, 0.5);
        j.d[0] = j.t[0], j.d[1] = j.t[1], j.d[2] = j.t[2];
        j.f[0] = j.t[0], j.f[1] = j.t[1], j.f[2] = j.t[2];
        return j;
    }

    TripletServices services;
};

TEST_F(ViewInputTest, ATripletClickTakesTheNearestFreeJunctionOnlyWithinTenPixels) {
    const struct {
        int x;
        bool added;
    } cases[] = {{112, false}, {109, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        CKorvoDoc doc(app);
        WithImage(doc, 200, 200);
        doc.m_settings.m_nSelectionKind = 7;
        doc.m_settings.m_nEditOperation = 3;
        doc.m_tripletCandidates = {Junction(100, 100, 1002, 2003, 1003)};
        ViewInput input(doc);
        ASSERT_FALSE(input.PressTracksBand());
        const ViewInputResult result = input.LeftPress(c.x, 100);
        EXPECT_TRUE(result.redraw);
        const objectdata& mesh = doc.GetCurrentEntry()->m_ObjectData;
        EXPECT_EQ(mesh.m_triplets.size(), c.added ? 1u : 0u);
        EXPECT_EQ(doc.m_tripletCandidates.size(), c.added ? 0u : 1u);
        EXPECT_EQ(doc.m_settings.m_nEditOperation, c.added ? 4 : 3);
        if (c.added) {
            const ZPoint* centre = mesh.FindPoint(mesh.m_triplets[0].centre);
            ASSERT_NE(centre, nullptr);
            EXPECT_EQ(centre->x, 100);
            EXPECT_EQ(centre->y, 100);
        }
        // The click is kept for the document's "Add Point".
        EXPECT_EQ(profile.GetInt("Data", "PointX", -1), c.x);
    }
}

TEST_F(ViewInputTest, ATripletClickSkipsJunctionsThatHaveOneAlready) {
    CKorvoDoc doc(app);
    WithImage(doc, 200, 200);
    doc.m_settings.m_nSelectionKind = 7;
    doc.m_settings.m_nEditOperation = 3;
    doc.m_tripletCandidates = {Junction(100, 100, 1002, 2003, 1003)};
    doc.GetCurrentEntry()->m_ObjectData.InsertTriplet(doc.m_tripletCandidates[0], nullptr);
    ViewInput input(doc);
    input.LeftPress(101, 100);
    EXPECT_EQ(doc.GetCurrentEntry()->m_ObjectData.m_triplets.size(), 1u);
    EXPECT_EQ(doc.m_settings.m_nEditOperation, 3);
}

// A model whose node lines carry no edge slots (one never run) offers its junctions to the
// triplet clicks once loaded; a click with no junction to take says so.
TEST_F(ViewInputTest, AModelNeverRunOffersItsJunctionsToTripletClicks) {
    const std::string path = (dir.Path() / "unrun.txt").string();
    {
        auto model = slicemodels::BrickModel(3, 3, 40, 30, Vector2(100, 100));
        for (auto& [id, node] : model->m_Nodes) std::fill(std::begin(node->m_EdgeSlots), std::end(node->m_EdgeSlots), -1);
        ASSERT_EQ(1, WriteModelFile(*model, path, false));
    }
    CKorvoDoc doc(app);
    ASSERT_EQ(doc.LoadImageFile(path), 1);
    EXPECT_FALSE(doc.m_tripletCandidates.empty());

    std::string said;
    app.m_writeOutput = [&](const std::string& text) { said += text; };
    doc.m_tripletCandidates.clear();
    doc.m_settings.m_nSelectionKind = 7;
    doc.m_settings.m_nEditOperation = 3;
    ViewInput input(doc);
    input.LeftPress(100, 100);
    EXPECT_NE(said.find("no free model junction"), std::string::npos) << said;
}

TEST_F(ViewInputTest, ACropRectangleKeepsItsAspectTurnedToThePortraitImage) {
    const struct {
        int width, height;
        bool autoOrient;
        int x, y;             // where the mouse goes (image pixels)
        int right, top;       // the constrained corner
    } cases[] = {
        {60, 100, true, 50, 90, 50, 75},    // portrait: 6:4 becomes 4:6 (50 x 75), height shortened
        {100, 60, true, 90, 50, 75, 50},    // landscape keeps 6:4: width shortened
        {60, 100, false, 59, 30, 45, 30},   // no turning: 6:4 on the portrait image
        {60, 100, true, 80, 150, 60, 90},   // clamped to the image first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " to " << c.x << "," << c.y);
        CKorvoDoc doc(app);
        WithImage(doc, c.width, c.height);
        doc.m_settings.m_nEditOperation = 17;
        doc.m_settings.m_bAutoCorrectOrientation = c.autoOrient;
        ViewInput input(doc);
        input.LeftPress(0, 0);
        EXPECT_TRUE(input.CropDragging());
        const ViewInputResult moved = input.MouseMove(c.x, c.y);
        EXPECT_TRUE(moved.repaintAll);
        EXPECT_EQ(doc.m_selectRect.right, c.right);
        EXPECT_EQ(doc.m_selectRect.top, c.top);
        input.LeftRelease(c.x, c.y);
        EXPECT_FALSE(input.CropDragging());
    }
}

TEST_F(ViewInputTest, ZoomBandAndClickReturnToTheOperationBefore) {
    CKorvoDoc doc(app);
    WithImage(doc, 100, 100);
    doc.m_settings.m_nPreviousEditMode = 2;
    doc.m_settings.m_nEditOperation = 8;
    ViewInput input(doc);
    ASSERT_TRUE(input.PressTracksBand());
    const ViewInputResult band = input.BandReleased({40, 30, 10, 10});
    EXPECT_TRUE(band.zoomToBand);
    EXPECT_EQ(band.band.left, 10);
    EXPECT_EQ(band.band.right, 40);
    EXPECT_EQ(doc.m_settings.m_nEditOperation, 2);
    doc.m_settings.m_nEditOperation = 8;
    EXPECT_FALSE(input.ClickReleased(5, 5).zoomToBand);
    EXPECT_EQ(doc.m_settings.m_nEditOperation, 2);
}

TEST_F(ViewInputTest, NodeAddAtAClickAndHighlightRepaintsOnlyAroundThePoint) {
    CKorvoDoc doc(app);
    WithImage(doc, 100, 100);
    doc.m_settings.m_dZoomX = doc.m_settings.m_dZoomY = 2.0;
    doc.m_settings.m_nSelectionKind = 1;
    doc.m_settings.m_nEditOperation = 3;
    ViewInput input(doc);
    input.LeftPress(100, 120);
    const objectdata& mesh = doc.GetCurrentEntry()->m_ObjectData;
    ASSERT_EQ(mesh.m_points.size(), 1u);
    EXPECT_EQ(mesh.m_points.begin()->second.x, 50);
    EXPECT_EQ(mesh.m_points.begin()->second.y, 60);
    // Moving over it highlights it: a small area is repainted, not the view.
    const ViewInputResult over = input.MouseMove(101, 121);
    EXPECT_FALSE(over.redraw);
    EXPECT_FALSE(over.repaintAll);
    ASSERT_FALSE(over.repaint.empty());
    EXPECT_LT(over.repaint[0].right - over.repaint[0].left, 20);
    // Staying over it repaints nothing.
    EXPECT_TRUE(input.MouseMove(100, 120).repaint.empty());
}

TEST_F(ViewInputTest, DigitThenPeriodSavesTheMeshAndStepsFiveAhead) {
    for (int i = 1; i <= 7; ++i) WriteImage("nav/cells-00" + std::to_string(i) + ".tif", 8, 6, i);
    CKorvoDoc* doc = app.OpenDocumentFile((dir.Path() / "nav/cells-001.tif").string());
    ASSERT_NE(doc, nullptr);
    CImageEntry* entry = doc->GetCurrentEntry();
    entry->m_ObjectData.AddPoint(3, 4);
    const std::string written = entry->m_strObjectDataPath;
    ViewInput input(*doc);
    input.KeyUp('5');
    EXPECT_EQ(doc->m_navigationStep, 5);
    const ViewInputResult result = input.KeyUp('.');
    EXPECT_EQ(result.step, CKorvoApp::kNextImage);
    ASSERT_TRUE(std::filesystem::exists(written));
    app.StepLinkedViews(result.step, doc);
    EXPECT_EQ(doc->GetTitle(), "cells-006.tif");
}

TEST_F(ViewInputTest, EndAndHomeInListModeKeepTheCurrentImageAndRebuildTheFileSetGrid) {
    const std::vector<std::string> names = {"y_T000_P000.1.tif", "y_T090_P000.1.tif", "y_T180_P000.1.tif",
                                            "y_T270_P000.1.tif"};
    {
        auto doc = ListDocument(names);
        doc->SetCurrentImage(2);
        ViewInput input(*doc);
        input.KeyUp(ViewInput::kEnd);
        ASSERT_EQ(doc->GetEntryCount(), 3);
        EXPECT_EQ(doc->m_currentIndex, 2);
        EXPECT_EQ(doc->GetCurrentEntry()->m_strName, "y_T180_P000.1.tif");
        EXPECT_EQ(doc->m_tValues, (std::vector<int>{0, 90, 180}));
        ASSERT_EQ(doc->m_fileSetGrid.ColNo(), 3u);
    }
    {
        auto doc = ListDocument(names);
        doc->SetCurrentImage(2);
        ViewInput input(*doc);
        input.KeyUp(ViewInput::kHome);
        ASSERT_EQ(doc->GetEntryCount(), 2);
        EXPECT_EQ(doc->m_currentIndex, 0);
        EXPECT_EQ(doc->GetCurrentEntry()->m_strName, "y_T180_P000.1.tif");
        EXPECT_EQ(doc->m_tValues, (std::vector<int>{180, 270}));
        ASSERT_EQ(doc->m_fileSetGrid.ColNo(), 2u);
        EXPECT_EQ(doc->m_fileSetGrid(0, 0), 0);
        EXPECT_EQ(doc->m_fileSetGrid(0, 1), 1);
        // Stepping goes on through what is left.
        doc->StepNextColumn();
        EXPECT_EQ(doc->GetCurrentEntry()->m_strName, "y_T270_P000.1.tif");
    }
}

TEST_F(ViewInputTest, ArrowsMoveTheSelectedPointsAndDeleteRemovesThem) {
    CKorvoDoc doc(app);
    WithImage(doc, 100, 100);
    objectdata& mesh = doc.GetCurrentEntry()->m_ObjectData;
    mesh.AddPoint(10, 10);
    mesh.AddPoint(20, 20);
    mesh.m_points.begin()->second.selected = true;
    ViewInput input(doc);
    EXPECT_TRUE(input.KeyUp(ViewInput::kRight).redraw);
    input.KeyUp(ViewInput::kDown);
    EXPECT_EQ(mesh.m_points.begin()->second.x, 11);
    EXPECT_EQ(mesh.m_points.begin()->second.y, 11);
    EXPECT_EQ(mesh.m_points.rbegin()->second.x, 20);
    input.KeyUp(ViewInput::kDelete);
    EXPECT_EQ(mesh.m_points.size(), 1u);
}

}  // namespace

namespace {

TEST_F(ViewInputTest, ARightClickKeepsThePointAndOpensTheMenuOnlyInAnImageDocument) {
    CKorvoDoc doc(app);
    WithImage(doc, 100, 100);
    doc.m_settings.m_dZoomX = doc.m_settings.m_dZoomY = 2.0;
    ViewInput input(doc);
    EXPECT_TRUE(input.RightPress(61, 41));
    EXPECT_EQ(profile.GetInt("Data", "PointX", -1), 30);
    EXPECT_EQ(profile.GetInt("Data", "PointY", -1), 20);
    doc.m_isModelDocument = 1;
    EXPECT_FALSE(input.RightPress(20, 10));
    EXPECT_EQ(profile.GetInt("Data", "PointX", -1), 10);
}

TEST_F(ViewInputTest, ViewPositionsInModelCoordinates) {
    CKorvoDoc doc(app);
    CDrawMekon2DOptions& o = doc.m_modelOptions;
    o.m_XScale = 2.0, o.m_YScale = -4.0, o.m_XOffset = 10.0, o.m_YOffset = 100.0;
    const struct {
        bool flip;
        int x, y;
        int mx, my;
    } cases[] = {
        {false, 30, 60, 10, 10},
        {false, 13, 101, 1, 0},    // 1.5 and -0.25 truncated toward zero
        {true, 30, 60, 10, -10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << (c.flip ? " flipped" : ""));
        app.m_GlobalSettings.m_bFlipModelY = c.flip;
        const IntPoint m = DeviceToModel(doc, c.x, c.y);
        EXPECT_EQ(m.x, c.mx);
        EXPECT_EQ(m.y, c.my);
        if (c.x == 30) {
            const IntPoint back = ModelToDevice(doc, m.x, c.flip ? -m.y : m.y);
            EXPECT_EQ(back.x, c.x);
            EXPECT_EQ(back.y, c.flip ? -c.y : c.y);
        }
    }
    app.m_GlobalSettings.m_bFlipModelY = true;
    int left = 30, top = 60, right = 50, bottom = 100;
    DeviceRectToModel(doc, left, top, right, bottom);
    EXPECT_EQ(left, 10);
    EXPECT_EQ(top, -10);
    EXPECT_EQ(right, 20);
    EXPECT_EQ(bottom, 0);
}

}  // namespace

#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"

namespace {

TEST_F(ViewInputTest, InAModelDocumentTheInformationOperationPicksNodesByClickAndBand) {
    CKorvoDoc doc(app);
    WithImage(doc, 100, 100);
    doc.m_isModelDocument = 1;
    CImageEntry& entry = *doc.GetCurrentEntry();
    entry.m_pModel = std::make_unique<CMekonData>();
    CMekonData& model = *entry.m_pModel;
    model.m_Dimension = 1;   // a plane (XY) model
    const int a = model.AddNodeXY(10, 10), b = model.AddNodeXY(50, 50);
    CDrawMekon2DOptions& o = doc.m_modelOptions;
    o.m_XScale = 1, o.m_YScale = 1, o.m_XOffset = 0, o.m_YOffset = 0;
    o.m_ShowNodes = true;
    doc.m_settings.m_nSelectionKind = 1;
    doc.m_settings.m_nEditOperation = 4;
    ViewInput input(doc);
    ASSERT_TRUE(input.PressTracksBand());
    EXPECT_TRUE(input.ClickReleased(11, 10).redraw);
    EXPECT_EQ(model.FindNode(a)->m_Selected, 1);
    EXPECT_EQ(model.FindNode(b)->m_Selected, 0);
    input.LeftRelease(11, 10);
    // A band around both toggles both.
    input.BandReleased({0, 0, 60, 60});
    EXPECT_EQ(model.FindNode(a)->m_Selected, 0);
    EXPECT_EQ(model.FindNode(b)->m_Selected, 1);
    EXPECT_EQ(doc.m_selectRect.right, 60);
    // Moving onto a node describes it and repaints only around it.
    const ViewInputResult over = input.MouseMove(50, 51);
    EXPECT_FALSE(input.ItemText().empty());
    ASSERT_EQ(over.repaint.size(), 1u);
    const int r = o.m_NodeSize;
    EXPECT_EQ(over.repaint[0].left, 50 - 2 * r - 1);
    EXPECT_EQ(over.repaint[0].bottom, 50 + 2 * r);
    // Moving off it repaints where it was.
    EXPECT_EQ(input.MouseMove(90, 10).repaint.size(), 1u);
}

TEST_F(ViewInputTest, LayerOperationsAddInsertMoveDeleteAndPickTheActiveLayersPoints) {
    CKorvoDoc doc(app);
    WithImage(doc, 200, 200);
    doc.OnCreateLayer();
    ASSERT_EQ(doc.m_settings.m_nEditOperation, 9);
    ViewInput input(doc);
    for (const auto& [x, y] : {std::pair{10, 10}, {100, 10}, {100, 100}}) input.LeftPress(x, y);
    CLayerData* layer = doc.ActiveLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->m_points.size(), 3u);

    // Edit: the point near the mouse is selected, a drag moves it.
    doc.m_settings.m_nEditOperation = 10;
    input.MouseMove(101, 12);
    EXPECT_EQ(layer->m_selected, 1);
    input.LeftPress(101, 12);
    EXPECT_TRUE(input.LeftRelease(111, 22).redraw);
    EXPECT_EQ(layer->m_points[1].x, 110);
    EXPECT_EQ(layer->m_points[1].y, 20);
    // An arrow key moves it by a pixel.
    input.KeyUp(ViewInput::kLeft);
    EXPECT_EQ(layer->m_points[1].x, 109);

    // One inserted point, then back to editing.
    doc.m_settings.m_nEditOperation = 11;
    input.LeftPress(60, 12);
    EXPECT_EQ(layer->m_points.size(), 4u);
    EXPECT_EQ(doc.m_settings.m_nEditOperation, 10);
    // Delete removes the selected point.
    input.MouseMove(10, 10);
    ASSERT_EQ(layer->m_selected, 0);
    input.KeyUp(ViewInput::kDelete);
    EXPECT_EQ(layer->m_points.size(), 3u);

    // Escape lets the layer go; picking by a click in operation 18 takes it again.
    input.KeyUp(ViewInput::kEscape);
    EXPECT_EQ(doc.m_settings.m_nEditOperation, 0);
    EXPECT_EQ(doc.ActiveLayer(), nullptr);
    doc.m_settings.m_nSelectionKind = 6;
    doc.m_settings.m_nEditOperation = 18;
    input.LeftPress(100, 100);
    EXPECT_EQ(doc.ActiveLayer(), layer);
    EXPECT_EQ(doc.m_settings.m_nEditOperation, 10);
}

}  // namespace

namespace {

// A model made from an image holds y = -row and is drawn with its y turned, so the item under
// the mouse at a row is the one at minus that row: nodes, cells and edges alike, whether or
// not model y is flipped in the application.
TEST_F(ViewInputTest, InAnImageDocumentTheHoverReadoutNamesTheItemDrawnUnderTheMouse) {
    const struct {
        bool flip;
        int kind;
        int x, y;
        const char* text;
    } cases[] = {
        {false, 1, 10, 110, "Node 1 "}, {false, 2, 35, 85, "Cell 1,"}, {false, 5, 35, 110, "Edge 1,"},
        {true, 1, 10, 110, "Node 1 "},  {true, 2, 35, 85, "Cell 1,"},  {true, 5, 35, 110, "Edge 1,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.flip ? " flipped" : ""));
        app.m_GlobalSettings.m_bFlipModelY = c.flip;
        CKorvoDoc doc(app);
        WithImage(doc, 200, 200);
        doc.m_isModelDocument = 0;
        // Cells of 50 with corners from (10, -110) to (110, -10): drawn over rows 10 to 110.
        doc.GetCurrentEntry()->m_pModel = slicemodels::GridModel(2, 2, 50, Vector2(10, -110));
        CDrawMekon2DOptions& o = doc.m_modelOptions;
        o.m_XScale = 1, o.m_YScale = 1, o.m_XOffset = 0, o.m_YOffset = 0;
        doc.m_settings.m_nSelectionKind = c.kind;
        doc.m_settings.m_nEditOperation = 4;
        o.m_ShowNodes = true;
        ViewInput input(doc);
        const ViewInputResult result = input.MouseMove(c.x, c.y);
        EXPECT_EQ(input.ItemText().rfind(c.text, 0), 0u) << input.ItemText();
        // The highlighted node is repainted where it is drawn.
        if (c.kind == 1) {
            ASSERT_EQ(result.repaint.size(), 1u);
            const ViewRect& r = result.repaint[0];
            EXPECT_TRUE(r.left < c.x && c.x < r.right && r.top < c.y && c.y < r.bottom)
                << r.left << "," << r.top << " " << r.right << "," << r.bottom;
        }
    }
    app.m_GlobalSettings.m_bFlipModelY = false;
}

}  // namespace

namespace {

// A selected model node follows the keys and the pointer where it is drawn: Up moves it up on
// the screen in a model document (y drawn upwards) and in an image document (y turned), with
// or without model y flipped; a drag down in an image document moves it down.
TEST_F(ViewInputTest, ArrowKeysAndDragsMoveModelNodesTheWayTheyAreDrawn) {
    const struct {
        int modelDocument;
        bool flip;
    } cases[] = {{1, false}, {1, true}, {0, false}, {0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.modelDocument ? "model" : "image") << (c.flip ? " flipped" : ""));
        app.m_GlobalSettings.m_bFlipModelY = c.flip;
        CKorvoDoc doc(app);
        WithImage(doc, 200, 200);
        doc.m_isModelDocument = c.modelDocument;
        CImageEntry& entry = *doc.GetCurrentEntry();
        entry.m_pModel = std::make_unique<CMekonData>();
        CMekonData& model = *entry.m_pModel;
        model.m_Dimension = 1;
        const int id = model.AddNodeXY(40, c.modelDocument ? 40 : -40);
        Node& node = *model.FindNode(id);
        node.m_Selected = 1;
        // As the view fits them: y upwards for a model document, the zoom for an image.
        CDrawMekon2DOptions& o = doc.m_modelOptions;
        o.m_XScale = 1, o.m_XOffset = 0;
        o.m_YScale = c.modelDocument ? -1 : 1, o.m_YOffset = c.modelDocument ? 100 : 0;
        doc.m_settings.m_nSelectionKind = 1;
        doc.m_settings.m_nEditOperation = 1;
        ViewInput input(doc);
        const double y0 = node.m_Current[1];
        input.KeyUp(ViewInput::kUp);
        input.KeyUp(ViewInput::kUp);
        EXPECT_EQ(node.m_Current[1], y0 + 2);   // up on the screen is up in the model here
        if (!c.modelDocument) {
            input.LeftPress(40, 38);
            input.MouseMove(40, 48);
            input.LeftRelease(40, 48);
            EXPECT_EQ(node.m_Current[1], y0 - 8);
        }
    }
    app.m_GlobalSettings.m_bFlipModelY = false;
}

}  // namespace
