/*
 * Checks that layers held by an open document are painted over its image, and that a global
 * setting hides them. The fixture starts an application on a private profile and scripted prompts,
 * and the test then adds a layer straight to the document and reads pixels back from the view's
 * rendering.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "app/CKorvoDoc.h"
#include "app/ui/CKorvoView.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/KorvoApplication.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"
#include "tests/app/ui/WidgetApplication.h"

namespace {

const std::string kFixture = std::string(KORVO_TEST_DATA) + "/app/tissue.tif";

class LayerView : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureWidgetApplication();
        // Process id and test name keep test processes running at the same time out of each
        // other's folders.
        m_folder = std::filesystem::temp_directory_path() /
                   ("korvo_layerview_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        m_previousDir = std::filesystem::current_path();
        m_profile = std::make_unique<korvo::Profile>(m_folder / "Korvo.ini");
        m_korvo = std::make_unique<KorvoApplication>(*m_profile, &m_prompts);
    }
    void TearDown() override {
        // The application goes first, while the profile and prompts it was given still exist.
        m_korvo.reset();
        std::filesystem::current_path(m_previousDir);
        std::filesystem::remove_all(m_folder);
    }

    // Null when no window is open or the first one holds another kind of widget.
    CKorvoView* View() {
        const auto windows = m_korvo->MainFrame()->MdiArea()->subWindowList();
        return windows.isEmpty() ? nullptr : qobject_cast<CKorvoView*>(windows.front()->widget());
    }

    std::filesystem::path m_folder, m_previousDir;
    std::unique_ptr<korvo::Profile> m_profile;
    korvo::ScriptedPrompts m_prompts;
    std::unique_ptr<KorvoApplication> m_korvo;
};

bool IsColour(QRgb pixel, int r, int g, int b) { return qRed(pixel) == r && qGreen(pixel) == g && qBlue(pixel) == b; }

}  // namespace

TEST_F(LayerView, TheViewDrawsTheCurrentImagesLayersOverTheImage) {
    ASSERT_TRUE(m_korvo->InitInstance({kFixture}));
    CKorvoDoc* doc = m_korvo->App().Documents().front();
    ASSERT_EQ(doc->m_layerMaps.size(), 1u);
    auto layer = std::make_unique<CLayerData>();
    layer->m_points = {{10, 30}, {80, 30}};
    layer->m_pointIds = {-1, -1};
    // Red is the low byte and blue the high one, so 0xFF0000 must come out as (0, 0, 255).
    layer->m_colour = 0xFF0000;   // blue
    layer->m_lineWidth = 3;
    doc->m_layerMaps[0][1] = std::move(layer);
    CKorvoView* view = View();
    ASSERT_NE(view, nullptr);

    QImage drawing = view->RenderDrawing();
    // The samples lie inside the ends at x = 10 and 80; (40, 40) is ten pixels off the line.
    for (int x : {12, 40, 77}) EXPECT_TRUE(IsColour(drawing.pixel(x, 30), 0, 0, 255)) << x;
    EXPECT_FALSE(IsColour(drawing.pixel(40, 40), 0, 0, 255));

    // Hidden while the layers overlay is off.
    m_korvo->App().m_GlobalSettings.m_bOverlayLayers = false;
    drawing = view->RenderDrawing();
    EXPECT_FALSE(IsColour(drawing.pixel(40, 30), 0, 0, 255));
}
