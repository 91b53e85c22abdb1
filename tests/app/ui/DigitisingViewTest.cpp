// The user's path of digitising in the workbench window: commands from the menus, clicks
// and keys on the view, the digitising menu of a right click, and printing to PDF files.

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "app/CKorvoDoc.h"
#include "app/ui/CKorvoView.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/CSmartComboBox.h"
#include "app/ui/KorvoApplication.h"
#include "images/CImageLoader.h"
#include "platform/Profile.h"
#include "tests/app/ui/ChooseCommand.h"
#include "tests/app/ui/WidgetApplication.h"

namespace {

// Drives a whole workbench application in-process against real files in a temporary folder, one
// folder per test. A test writes its images and meshes first, then calls Open, which sets m_doc
// and returns the view that the later clicks, keys and commands act on. Events are delivered
// synchronously, so a test can check the document straight after sending one. Prompts and print
// dialogs are answered by the test instead of a user, and results are read from the document, the
// drawn pixels and the written files.
class DigitisingView : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureWidgetApplication();
        // Process id plus test name keeps test processes that run at the same time out of each
        // other's folders; the removal below clears what an aborted run with the same id may have
        // left.
        m_folder = std::filesystem::temp_directory_path() /
                   ("korvo_digitise_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder / "ObjectData");
        // Noted before the application starts, so that TearDown can put the working directory back
        // whatever happens to it in between.
        m_previousDir = std::filesystem::current_path();
        m_profile = std::make_unique<korvo::Profile>(m_folder / "Korvo.ini");
        m_korvo = std::make_unique<KorvoApplication>(*m_profile, &m_prompts);
        // A failure here skips the test body, but TearDown still runs and cleans up.
        ASSERT_TRUE(m_korvo->InitInstance({}));
        m_korvo->MainFrame()->show();
    }
    void TearDown() override {
        // The application goes first, while the profile, the prompts and the folder it was given
        // still exist. From here on m_doc must not be used.
        m_korvo.reset();
        std::filesystem::current_path(m_previousDir);
        std::filesystem::remove_all(m_folder);
    }
    // A black grey image of that size.
    std::string WriteImage(const std::string& name, int width, int height) {
        std::unique_ptr<Image> image;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. CreateImage reports success as 0.
        EXPECT_EQ(CImageLoader::CreateImage(image, kImageMono8, kFormatTiff, width, height, 0), 0);
        CImageLoader loader;
        const std::string path = (m_folder / name).string();
        EXPECT_EQ(loader.SaveImage(image.get(), path, 75, false), CImageLoader::kSaved);
        return path;
    }
    // A digitisation file beside the images: points at the positions (ids 1, 2, ...), and
    // an edge from point 1 to point 2 when asked.
    void WriteMesh(const std::string& name, const std::vector<std::pair<int, int>>& points, bool edge) {
        objectdata mesh;
        for (const auto& [x, y] : points) mesh.AddPoint(x, y);
        // The edge names its ends by point id, not by index, so at least two points must have been
        // given.
        if (edge) mesh.AddEdge(1, 2);
        // Success is 1 here, unlike the 0 of CreateImage. A failure leaves only this helper; the
        // calling test goes on.
        ASSERT_EQ(mesh.WriteObjectData((m_folder / "ObjectData" / name).string()), 1);
    }
    CKorvoView* Open(const std::string& path) {
        m_doc = m_korvo->App().OpenFileWithNavigation(path);
        if (!m_doc) return nullptr;
        QMdiArea& mdi = *m_korvo->MainFrame()->MdiArea();
        // The list is in order of creation, so its last entry is the window just opened; it is
        // made active for the commands that follow.
        mdi.setActiveSubWindow(mdi.subWindowList().back());
        return m_korvo->ViewOf(*m_doc);
    }
    // Chooses a document command by its menu text, as the menu does.
    void Choose(const char* text) { ChooseDocumentCommand(*m_korvo, text); }
    static void Mouse(QWidget* canvas, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::NoButton) {
        // The held buttons follow Qt's convention: a press counts its own button as held, while a
        // release or a plain move reports none.
        QMouseEvent event(type, QPointF(at), canvas->mapToGlobal(QPointF(at)), button,
                          type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::MouseButtons(), Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &event);
    }
    static void Click(QWidget* canvas, QPoint at) {
        Mouse(canvas, QEvent::MouseButtonPress, at, Qt::LeftButton);
        Mouse(canvas, QEvent::MouseButtonRelease, at, Qt::LeftButton);
    }
    // Keys go to the view itself, whereas mouse events go to its canvas. The text is sent along
    // with the key code, as a real keyboard event would carry it.
    static void Key(QWidget* view, int key, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(view, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(view, &release);
    }

    // Members are destroyed in reverse order, so m_korvo has to stay below the profile and prompts
    // it was constructed with. m_doc is a plain pointer that the fixture never deletes.
    std::filesystem::path m_folder, m_previousDir;
    std::unique_ptr<korvo::Profile> m_profile;
    korvo::ScriptedPrompts m_prompts;
    std::unique_ptr<KorvoApplication> m_korvo;
    CKorvoDoc* m_doc = nullptr;
};

TEST_F(DigitisingView, AddAPointSaveAndStepThenDivideTheHighlightedEdgeFromTheMenu) {
    const std::string first = WriteImage("cells-001.tif", 120, 90);
    WriteImage("cells-002.tif", 120, 90);
    WriteMesh("cells-001.O", {{10, 10}, {40, 10}, {10, 40}}, false);
    WriteMesh("cells-002.O", {{20, 20}, {80, 20}}, true);
    CKorvoView* view = Open(first);
    ASSERT_NE(view, nullptr);
    // Three points show that the mesh was read from the ObjectData folder by the image's base name
    // when the image was opened.
    ASSERT_EQ(m_doc->GetCurrentEntry()->m_ObjectData.m_points.size(), 3u);

    Choose("Node");
    Choose("Add");
    EXPECT_EQ(m_doc->m_settings.m_nSelectionKind, 1);
    EXPECT_EQ(m_doc->m_settings.m_nEditOperation, 3);
    Click(view->Canvas(), {50, 60});
    const objectdata& mesh = m_doc->GetCurrentEntry()->m_ObjectData;
    ASSERT_EQ(mesh.m_points.size(), 4u);
    // The file's points hold ids 1 to 3, so the added one gets 4.
    const ZPoint* added = mesh.FindPoint(4);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->x, 50);
    EXPECT_EQ(added->y, 60);
    // Drawn: the black image shows the point's white marker there.
    const QImage drawing = view->RenderDrawing();
    // Counts pure white pixels in the 11 by 11 square around (50, 60), so the check doesn't depend
    // on the marker's exact shape or size.
    int lit = 0;
    for (int y = 55; y <= 65; ++y)
        for (int x = 45; x <= 55; ++x) lit += drawing.pixel(x, y) == qRgb(255, 255, 255);
    EXPECT_GT(lit, 0);

    // "." writes the mesh and shows the next file.
    const std::string written = m_doc->GetCurrentEntry()->m_strObjectDataPath;
    Key(view, Qt::Key_Period, ".");
    EXPECT_EQ(m_doc->GetTitle(), "cells-002.tif");
    objectdata reread;
    ASSERT_EQ(reread.ReadObjectData(written), 1);
    EXPECT_EQ(reread.m_points.size(), 4u);

    // On the next file the edge under the mouse is highlighted; the right click's menu
    // divides it.
    Choose("Information");
    // The edge runs from (20, 20) to (80, 20), so the mouse is two pixels below it: being near is
    // enough to highlight.
    Mouse(view->Canvas(), QEvent::MouseMove, {50, 22});
    objectdata& next = m_doc->GetCurrentEntry()->m_ObjectData;
    // -1 stands for no highlighted edge.
    ASSERT_NE(next.m_highlightedEdge, -1);
    Mouse(view->Canvas(), QEvent::MouseButtonPress, {50, 22}, Qt::RightButton);
    QMenu* menu = view->ContextMenu();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    // Separators are written as "-" so that the grouping of the menu is compared along with its
    // texts.
    for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QString("-") : a->text());
    EXPECT_EQ(texts, (QStringList{"Add Point", "Delete Point", "-", "Divide Edge", "Divide Edge X2", "Divide Edge X3",
                                  "Divide Edge X4", "Delete Edge"}));
    // The right click stores its position in the profile; the default of -1 would show up if the
    // key had not been written.
    EXPECT_EQ(m_profile->GetInt("Data", "PointX", -1), 50);
    // Does nothing unless the environment variable is set; its value is the path the picture is
    // saved to. The menu is a window of its own and is missing from the frame's grab, so it is
    // painted in at its mapped position.
    if (const char* keep = std::getenv("KORVO_KEEP_SCREENSHOT")) {
        // The window with the menu where it opened.
        QImage shot = m_korvo->MainFrame()->grab().toImage();
        QPainter painter(&shot);
        painter.drawImage(m_korvo->MainFrame()->mapFromGlobal(menu->pos()), menu->grab().toImage());
        painter.end();
        shot.save(keep);
    }
    QAction* divide = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == "Divide Edge") divide = a;
    ASSERT_NE(divide, nullptr);
    divide->trigger();
    ASSERT_EQ(next.m_points.size(), 3u);
    const ZPoint* middle = next.FindPoint(3);
    ASSERT_NE(middle, nullptr);
    // Halfway between x 20 and x 80 is 50. The y is the edge's 20, not the mouse's 22, so the new
    // point lies on the edge, which is replaced by two.
    EXPECT_EQ(middle->x, 50);
    EXPECT_EQ(middle->y, 20);
    EXPECT_EQ(next.m_edges.size(), 2u);
}

TEST_F(DigitisingView, PrintFileSetWritesOneFittedPagePerImageAndLeavesImageAndZoomAlone) {
    const std::string a = WriteImage("set-001.tif", 200, 100);
    const std::string b = WriteImage("set-002.tif", 100, 200);
    const std::string c = WriteImage("set-003.tif", 150, 150);
    CKorvoView* view = Open(a);
    ASSERT_NE(view, nullptr);
    m_doc->LoadImageFile(b);
    m_doc->LoadImageFile(c);
    m_doc->m_navigationOn = false;
    // The index counts from 0, so this is set-002.tif. Being the middle image, it can't be
    // mistaken for one that printing merely started or stopped at.
    m_doc->SetCurrentImage(1);
    m_doc->SetZoom(2.0, 2.0);
    const int width = m_doc->m_drawWidth, height = m_doc->m_drawHeight;
    std::vector<std::string> files;
    // asked counts the dialogs shown. It is compared before it is incremented, so cancelAt is a
    // 0-based dialog number, and -1 never matches.
    int asked = 0, cancelAt = -1;
    m_korvo->SetPrintDialogs(
        [&](QPrinter& printer) {
            if (asked++ == cancelAt) return false;
            printer.setOutputFormat(QPrinter::PdfFormat);
            files.push_back((m_folder / ("page-" + std::to_string(asked) + ".pdf")).string());
            printer.setOutputFileName(QString::fromStdString(files.back()));
            return true;
        },
        {});
    Choose("Print File Set");
    // The dialog is asked once for each image, which gives each its own file.
    ASSERT_EQ(files.size(), 3u);
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        ASSERT_TRUE(in) << file;
        std::stringstream text;
        text << in.rdbuf();
        const std::string pdf = text.str();
        // Searching backwards from position 0 can match only there, so this tests that the file
        // begins with the PDF signature.
        EXPECT_EQ(pdf.rfind("%PDF", 0), 0u) << file;
        // One page object.
        int pages = 0;
        // "/Type /Page" is also the start of "/Type /Pages", the node of the page tree, so matches
        // that continue to those 12 characters are not counted.
        for (std::size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
            if (pdf.compare(at, 12, "/Type /Pages") != 0) ++pages;
        EXPECT_EQ(pages, 1) << file;
    }
    EXPECT_EQ(m_doc->m_currentIndex, 1);
    EXPECT_EQ(m_doc->GetTitle(), "set-002.tif");
    EXPECT_EQ(m_doc->m_settings.m_dZoomX, 2.0);
    EXPECT_EQ(m_doc->m_drawWidth, width);

    // Cancel in the second dialog stops the set; the image and zoom are those of before.
    files.clear();
    asked = 0;
    cancelAt = 1;
    // The first dialog is accepted and the second, number 1, is refused, so the result is the one
    // image printed before the cancel.
    EXPECT_EQ(m_korvo->PrintFileSet(*m_doc), 1);
    EXPECT_EQ(m_doc->m_currentIndex, 1);
    EXPECT_EQ(m_doc->m_settings.m_dZoomY, 2.0);
    EXPECT_EQ(m_doc->m_drawHeight, height);
}

TEST_F(DigitisingView, APrintedPageHoldsTheImageFittedWithItsAspect) {
    const std::string path = WriteImage("wide.tif", 200, 100);
    CKorvoView* view = Open(path);
    ASSERT_NE(view, nullptr);
    m_doc->m_settings.m_bShowImage = false;   // the image area is painted black
    // A zoom unlike the fitted one shows that the page ignores it: at 3 the image would be 300
    // high and would cover the lower pixel checked below.
    m_doc->SetZoom(3.0, 3.0);
    QImage page(400, 400, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    ASSERT_TRUE(view->PrintPage(painter, QRect(0, 0, 400, 400)));
    painter.end();
    // 200 x 100 at 2 per pixel: the upper half of the page.
    EXPECT_EQ(page.pixel(390, 190), qRgb(0, 0, 0));
    EXPECT_EQ(page.pixel(390, 210), qRgb(255, 255, 255));
    EXPECT_EQ(m_doc->m_settings.m_dZoomX, 3.0);
    EXPECT_EQ(m_doc->m_drawWidth, 600);
}

}  // namespace

namespace {

TEST_F(DigitisingView, TheZoomBoxTakesATypedZoomAndRefusesZeroShowingTheOldOne) {
    CKorvoView* view = Open(WriteImage("box.tif", 100, 80));
    ASSERT_NE(view, nullptr);
    CSmartComboBox* box = m_korvo->MainFrame()->ZoomCombo();
    ASSERT_NE(box, nullptr);
    m_korvo->MainFrame()->UpdateCommandStates();
    EXPECT_TRUE(box->isEnabled());
    // Typed without a percent sign; the box adds it once the zoom is taken. 150 becomes the factor
    // 1.5, and the 100 pixel wide image is drawn 150 wide.
    box->setEditText("150");
    ASSERT_TRUE(m_korvo->MainFrame()->RunCommand(KorvoCommandId::kZoomCombo));
    EXPECT_EQ(box->currentText(), "150%");
    EXPECT_EQ(m_doc->m_settings.m_dZoomX, 1.5);
    EXPECT_EQ(m_doc->m_settings.m_dZoomY, 1.5);
    EXPECT_EQ(m_doc->m_drawWidth, 150);
    // Zero and a negative value are both refused: the zoom stays at 1.5 and the box goes back to
    // showing it.
    for (const char* refused : {"0", "-50%"}) {
        box->setEditText(refused);
        m_korvo->MainFrame()->RunCommand(KorvoCommandId::kZoomCombo);
        EXPECT_EQ(box->currentText(), "150%") << refused;
        EXPECT_EQ(m_doc->m_settings.m_dZoomX, 1.5) << refused;
    }
    // The zoom steps show theirs.
    Choose("Zoom In");
    // One step doubles the zoom, from 150 to 300 percent, and the canvas grows to three times the
    // image's 100 pixels.
    EXPECT_EQ(box->currentText(), "300%");
    EXPECT_EQ(view->Canvas()->width(), 300);
}

TEST_F(DigitisingView, AFailedPrintIsToldAndPrintSetupRunsThePageDialog) {
    CKorvoView* view = Open(WriteImage("fail.tif", 100, 80));
    ASSERT_NE(view, nullptr);
    m_doc->SetZoom(2.0, 2.0);
    m_korvo->SetPrintDialogs(
        [this](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            // The folder doesn't exist, so the output file can't be created. The dialog still
            // answers true, which makes this a failed print and not a cancelled one.
            printer.setOutputFileName(QString::fromStdString((m_folder / "no such folder" / "x.pdf").string()));
            return true;
        },
        [](QPrinter& printer) {
            printer.setPageOrientation(QPageLayout::Landscape);
            return true;
        });
    ASSERT_NE(m_korvo->MainFrame()->CommandAction(KorvoCommandId::kPrint), nullptr);
    m_korvo->MainFrame()->UpdateCommandStates();
    EXPECT_TRUE(m_korvo->MainFrame()->CommandAction(KorvoCommandId::kPrint)->isEnabled());
    EXPECT_TRUE(m_korvo->MainFrame()->RunCommand(KorvoCommandId::kPrint));
    ASSERT_EQ(m_prompts.Messages().size(), 1u);
    EXPECT_NE(m_prompts.Messages()[0].find("fail.tif could not be printed to"), std::string::npos);
    // A failed print must put the view back just as a successful one does: zoom 2 and a drawing
    // 200 wide.
    EXPECT_EQ(m_doc->m_settings.m_dZoomX, 2.0);
    EXPECT_EQ(m_doc->m_drawWidth, 200);
    EXPECT_EQ(m_doc->GetTitle(), "fail.tif");

    EXPECT_TRUE(m_korvo->MainFrame()->RunCommand(KorvoCommandId::kPrintSetup));
    // A QPrinter starts in portrait, so landscape can only come from the page dialog, and it must
    // reach the printer the application keeps.
    EXPECT_EQ(m_korvo->Printer().pageLayout().orientation(), QPageLayout::Landscape);
}

}  // namespace
