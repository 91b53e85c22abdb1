// Every pointer action of the view acts on what is drawn under the pointer: in an image
// document that carries a model (drawn over the image with the model's y turned) and in a
// model document (drawn by its fitted transform), at zoom 1, 2 and 1/2, with the view
// scrolled or not; clicks and bands alike, and neither where nothing is drawn. Each object's drawn position is computed from how the document draws it,
// the pointer goes there through the window, and the object must be the one picked and acted on.

#include <gtest/gtest.h>

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QScrollBar>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "app/CKorvoDoc.h"
#include "app/draw/CDrawMekon2D.h"
#include "app/ui/CKorvoView.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/KorvoApplication.h"
#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "images/CImageLoader.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"
#include "tests/app/ui/ChooseCommand.h"
#include "tests/app/ui/WidgetApplication.h"
#include "tests/conversion/SliceModels.h"

namespace {

namespace fs = std::filesystem;

// The 3 x 3 grid of 40-unit square cells. In the image document its model lies as a label
// image's converted model does: x along the columns, y minus the row, so the cells cover
// rows 20 to 140 and columns 20 to 140 of the 240 x 160 image.
constexpr double kSide = 40.0;
const Vector2 kOrigin(20.0, -140.0);
// Node (i, j) has id 4 j + i + 1, cell (i, j) id 3 j + i + 1, horizontal edge (i, j) id
// 3 j + i + 1 (slicemodels::GridModel).
constexpr int kNode = 6;        // (1, 1)
constexpr int kBoxedNode = 11;  // (2, 2)
constexpr int kCell = 5;        // the middle cell
constexpr int kEdge = 5;        // from node (1, 1) to node (2, 1)

struct Case {
    bool modelDocument;
    int zoomSteps;   // Zoom In (+) or Zoom Out (-) steps from 1
    bool scrolled;
};

class PointerPicks : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureWidgetApplication();
        m_folder = fs::temp_directory_path() / ("korvo_pointer_picks_" + std::to_string(::getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "models");
        m_previousDir = fs::current_path();
        // The image, and the same model as the image's model and as a model file of its own.
        std::unique_ptr<Image> image;
        ASSERT_EQ(CImageLoader::CreateImage(image, kImageMono8, kFormatTiff, 240, 160, 0), 0);
        CImageLoader loader;
        ASSERT_EQ(loader.SaveImage(image.get(), (m_folder / "cells.tif").string(), 75, false), CImageLoader::kSaved);
        auto model = slicemodels::GridModel(3, 3, kSide, kOrigin);
        model->m_HistoryRow = false;
        ASSERT_EQ(model->SaveModel((m_folder / "models" / "cells.txt").string()), 3) << model->LastError();
        ASSERT_EQ(model->SaveModel((m_folder / "grid.txt").string()), 3) << model->LastError();
    }
    void TearDown() override {
        m_korvo.reset();
        fs::current_path(m_previousDir);
        fs::remove_all(m_folder);
    }

    // A fresh window with the case's document open, zoomed and its window small enough to scroll.
    void Open(const Case& c) {
        m_korvo.reset();
        m_profile = std::make_unique<korvo::Profile>(m_folder / "Korvo.ini");
        m_korvo = std::make_unique<KorvoApplication>(*m_profile, &m_prompts);
        ASSERT_TRUE(m_korvo->InitInstance({}));
        m_korvo->MainFrame()->show();
        GlobalSettings& g = m_korvo->App().m_GlobalSettings;
        g.m_bLoadImageModel = !c.modelDocument;
        g.m_strImageModelFolder = (m_folder / "models").string();
        m_doc = m_korvo->App().OpenFileWithNavigation((m_folder / (c.modelDocument ? "grid.txt" : "cells.tif")).string());
        ASSERT_NE(m_doc, nullptr);
        ASSERT_EQ(m_doc->m_isModelDocument != 0, c.modelDocument);
        ASSERT_NE(m_doc->GetCurrentEntry()->m_pModel, nullptr);
        QMdiArea& mdi = *m_korvo->MainFrame()->MdiArea();
        mdi.setActiveSubWindow(mdi.subWindowList().back());
        m_view = m_korvo->ViewOf(*m_doc);
        ASSERT_NE(m_view, nullptr);
        m_view->resize(140, 120);
        for (int k = 0; k < c.zoomSteps; ++k) Choose("Zoom In");
        for (int k = 0; k > c.zoomSteps; --k) Choose("Zoom Out");
        m_scrolled = c.scrolled;
    }
    void Choose(const char* text) { ChooseDocumentCommand(*m_korvo, text); }
    CMekonData& Model() { return *m_doc->GetCurrentEntry()->m_pModel; }
    objectdata& Mesh() { return m_doc->GetCurrentEntry()->m_ObjectData; }

    // Where the model point is drawn: an image document draws the model over the image at its
    // zoom with y turned (image rows run down); a model document by its drawing options.
    QPointF Drawn(double x, double y) const {
        if (!m_doc->m_isModelDocument) return {x * m_doc->m_settings.m_dZoomX, -y * m_doc->m_settings.m_dZoomY};
        return CDrawMekon2D(&m_doc->m_modelOptions).ModelToDevice(x, y);
    }
    QPointF DrawnNode(int id) {
        const Node* n = Model().FindNode(id);
        return Drawn(n->m_Current[0], n->m_Current[1]);
    }
    // A digitisation point lies at image position (x, y); a model document draws it over its
    // model, at the model's (x, -y).
    QPointF DrawnPoint(const ZPoint& p) const {
        if (!m_doc->m_isModelDocument) return {p.x * m_doc->m_settings.m_dZoomX, p.y * m_doc->m_settings.m_dZoomY};
        return Drawn(p.x, -p.y);
    }

    // The pointer over a drawn position: with the view scrolled, the drawing moves under the
    // window, and the position is where the drawn point shows in the window now.
    QPoint OnCanvas(QPointF drawn) {
        const QPoint at(static_cast<int>(std::lround(drawn.x())), static_cast<int>(std::lround(drawn.y())));
        if (!m_scrolled) {
            m_view->horizontalScrollBar()->setValue(0);
            m_view->verticalScrollBar()->setValue(0);
            return at;
        }
        m_view->ensureVisible(at.x(), at.y(), 30, 30);
        const QPoint inWindow = at - QPoint(m_view->horizontalScrollBar()->value(), m_view->verticalScrollBar()->value());
        if (m_view->horizontalScrollBar()->value() != 0 || m_view->verticalScrollBar()->value() != 0) m_sawScroll = true;
        return m_view->Canvas()->mapFrom(m_view->viewport(), inWindow);
    }
    void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QWidget* canvas = m_view->Canvas();
        QMouseEvent event(type, QPointF(at), canvas->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &event);
    }
    void Hover(QPointF drawn) { Send(QEvent::MouseMove, OnCanvas(drawn), Qt::NoButton, Qt::NoButton); }
    void Click(QPointF drawn) {
        const QPoint at = OnCanvas(drawn);
        Send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    void Drag(QPointF from, QPointF to) {
        const QPoint a = OnCanvas(from);
        const QPoint b = a + (to - from).toPoint();
        Send(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
        Send(QEvent::MouseMove, (a + b) / 2, Qt::NoButton, Qt::LeftButton);
        Send(QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
    }
    // A place where nothing is drawn: beside the grid, right of it on the image (two cells
    // away), below it in a model document (in its margin).
    QPointF Nowhere() const {
        if (m_doc->m_isModelDocument) return Drawn(kOrigin.x + 1.5 * kSide, kOrigin.y - 0.25 * kSide);
        return Drawn(kOrigin.x + 4.5 * kSide, kOrigin.y + 1.5 * kSide);
    }
    CSEdge2DA& Edge(int id) { return dynamic_cast<CSEdge2DA&>(*Model().FindEdge(id)); }
    int SelectedNodes() {
        int n = 0;
        for (const auto& [id, node] : Model().m_Nodes) n += node->m_Selected ? 1 : 0;
        return n;
    }

    fs::path m_folder, m_previousDir;
    std::unique_ptr<korvo::Profile> m_profile;
    korvo::ScriptedPrompts m_prompts;
    std::unique_ptr<KorvoApplication> m_korvo;
    CKorvoDoc* m_doc = nullptr;
    CKorvoView* m_view = nullptr;
    bool m_scrolled = false;
    bool m_sawScroll = false;
};

TEST_F(PointerPicks, EveryPointerActionActsOnTheObjectDrawnUnderThePointer) {
    std::vector<Case> cases;
    for (const bool modelDocument : {false, true})
        for (const int zoom : {0, 1, -1})
            for (const bool scrolled : {false, true}) cases.push_back({modelDocument, zoom, scrolled});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.modelDocument ? "model document" : "image document") << ", zoom steps "
                                        << c.zoomSteps << (c.scrolled ? ", scrolled" : ""));
        Open(c);
        if (HasFatalFailure()) return;
        const double zoom = std::pow(2.0, c.zoomSteps);
        EXPECT_DOUBLE_EQ(m_doc->m_settings.m_dZoomX, zoom);

        // Hover: the node under the pointer is the one marked and described.
        Choose("Node");
        Choose("Information");
        Hover(DrawnNode(kNode));
        EXPECT_EQ(Model().m_HoverNode, kNode);

        // Click: the node under the pointer, and only it, is selected.
        Click(DrawnNode(kNode));
        EXPECT_EQ(Model().FindNode(kNode)->m_Selected, 1);
        EXPECT_EQ(SelectedNodes(), 1);

        // Box: a band around one drawn node toggles that node alone.
        const QPointF boxed = DrawnNode(kBoxedNode);
        Drag(boxed - QPointF(8, 8), boxed + QPointF(8, 8));
        EXPECT_EQ(Model().FindNode(kBoxedNode)->m_Selected, 1);
        EXPECT_EQ(SelectedNodes(), 2);
        // Where no node is drawn (beside the grid, and in a cell's middle), a click and a band
        // toggle nothing.
        Click(Nowhere());
        Drag(Nowhere() - QPointF(8, 8), Nowhere() + QPointF(8, 8));
        Click(Drawn(kOrigin.x + 2.5 * kSide, kOrigin.y + 1.5 * kSide));
        EXPECT_EQ(SelectedNodes(), 2);

        // Drag: the selected nodes follow the pointer, where they are drawn.
        Choose("Move");
        const QPointF before = DrawnNode(kNode), boxedBefore = DrawnNode(kBoxedNode);
        Drag(before, before + QPointF(10, 6));
        const QPointF after = DrawnNode(kNode), boxedAfter = DrawnNode(kBoxedNode);
        EXPECT_NEAR(after.x() - before.x(), 10, 1.01);
        EXPECT_NEAR(after.y() - before.y(), 6, 1.01);
        EXPECT_NEAR(boxedAfter.x() - boxedBefore.x(), 10, 1.01);
        EXPECT_NEAR(boxedAfter.y() - boxedBefore.y(), 6, 1.01);

        // Click on an edge's middle and on a cell's centre: those are selected.
        Choose("Edge");
        Choose("Information");
        const Node* a = Model().FindNode(9);    // (0, 2): the top-left corner of the upper row
        const Node* b = Model().FindNode(10);   // (1, 2)
        Click(Drawn(0.5 * (a->m_Current[0] + b->m_Current[0]), 0.5 * (a->m_Current[1] + b->m_Current[1])));
        EXPECT_TRUE(Edge(7).m_Selected);   // horizontal edge (0, 2)
        EXPECT_FALSE(Edge(kEdge).m_Selected);
        // A band round the middle of an edge drawn, and round nothing drawn.
        const Node* e1 = Model().FindNode(3);   // (2, 0) and (3, 0): the right end of the lowest row
        const Node* e2 = Model().FindNode(4);
        const QPointF edgeMiddle = Drawn(0.5 * (e1->m_Current[0] + e2->m_Current[0]), 0.5 * (e1->m_Current[1] + e2->m_Current[1]));
        Drag(edgeMiddle - QPointF(6, 6), edgeMiddle + QPointF(6, 6));
        Click(Nowhere());
        Drag(Nowhere() - QPointF(8, 8), Nowhere() + QPointF(8, 8));
        EXPECT_TRUE(Edge(3).m_Selected);   // horizontal edge (2, 0)
        int edges = 0;
        for (const auto& [id, e] : Model().m_Edges) edges += dynamic_cast<CSEdge2DA&>(*e).m_Selected ? 1 : 0;
        EXPECT_EQ(edges, 2);
        Choose("Polygon");
        Choose("Information");
        Click(Drawn(kOrigin.x + 1.5 * kSide, kOrigin.y + 0.5 * kSide));   // the middle cell of the lowest row
        EXPECT_TRUE(Model().FindElement(2)->m_Selected);
        EXPECT_FALSE(Model().FindElement(kCell)->m_Selected);
        // A band round the centre of the cell drawn at the top right, and round nothing.
        const QPointF topRight = Drawn(kOrigin.x + 2.5 * kSide, kOrigin.y + 2.5 * kSide);
        Drag(topRight - QPointF(8, 8), topRight + QPointF(8, 8));
        Click(Nowhere());
        Drag(Nowhere() - QPointF(8, 8), Nowhere() + QPointF(8, 8));
        int cells = 0;
        for (const auto& [id, e] : Model().m_Elements) cells += e->m_Selected ? 1 : 0;
        EXPECT_TRUE(Model().FindElement(9)->m_Selected);
        EXPECT_EQ(cells, 2);
        // What the click selected is what the commands on the selection act on.
        Choose("Delete Selected Elements");
        EXPECT_EQ(Model().FindElement(2), nullptr);
        EXPECT_NE(Model().FindElement(kCell), nullptr);

        // The digitising tools: a point added lies where it was clicked; a click selects it,
        // another deletes it.
        Choose("Node");
        Choose("Add");
        const QPointF spot = Drawn(kOrigin.x + 2.5 * kSide, kOrigin.y + 2.5 * kSide);
        const std::size_t held = Mesh().m_points.size();
        Click(spot);
        ASSERT_EQ(Mesh().m_points.size(), held + 1);
        const ZPoint& added = Mesh().m_points.rbegin()->second;
        const int addedId = Mesh().m_points.rbegin()->first;
        EXPECT_NEAR(DrawnPoint(added).x(), spot.x(), 1.01);
        EXPECT_NEAR(DrawnPoint(added).y(), spot.y(), 1.01);
        Choose("Select");
        Click(DrawnPoint(added));
        EXPECT_TRUE(Mesh().FindPoint(addedId) && Mesh().FindPoint(addedId)->selected);
        // A band round it takes the selection off, one round nothing leaves it.
        Drag(DrawnPoint(added) - QPointF(8, 8), DrawnPoint(added) + QPointF(8, 8));
        EXPECT_FALSE(Mesh().FindPoint(addedId)->selected);
        Drag(Nowhere() - QPointF(8, 8), Nowhere() + QPointF(8, 8));
        Click(Nowhere());
        EXPECT_FALSE(Mesh().FindPoint(addedId)->selected);
        Click(DrawnPoint(added));
        Choose("Delete");
        Click(DrawnPoint(*Mesh().FindPoint(addedId)));
        EXPECT_EQ(Mesh().FindPoint(addedId), nullptr);
    }
    EXPECT_TRUE(m_sawScroll) << "no case scrolled the view";
}

// The user's complaint as it came: three nodes clicked in an image document make an edge force,
// and the cell clicked there is the one "Delete Selected Elements" deletes.
TEST_F(PointerPicks, ClicksInAnImageDocumentFeedTheSelectionCommands) {
    Open({false, 0, false});
    if (HasFatalFailure()) return;
    Choose("Node");
    Choose("Information");
    for (const int id : {1, 2, 6}) Click(DrawnNode(id));
    EXPECT_EQ(SelectedNodes(), 3);
    Choose("Create Edge From Selected Nodes");
    std::string said;
    for (const std::string& m : m_prompts.Messages()) said += m + "\n";
    // The edge force runs from the first selected node over the others.
    EXPECT_EQ(Model().m_BoundaryConditions.count("EdgeF1_6"), 1u) << said;
}

}  // namespace
