// The "Transform Overlay" window on a document: its buttons change at once the placement of the
// overlay model while one shows, else the document's model drawing transform; "Update" applies
// the fields and shows 1 and 0 again, and leaving "X Factor" with Fixed Aspect Ratio on copies it
// to "Y Factor". The overlay model lies on the model's frame.
// With KORVO_SCREENSHOT_DIR set, the window is saved there as TransformOverlay.png.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "app/CKorvoApp.h"
#include "app/ModelEditCommands.h"
#include "app/ModelTransform.h"
#include "digitizing/CImageEntry.h"
#include "engine/model/CMekonData.h"
#include "app/ui/TransformOverlayWindow.h"
#include "tests/app/AppFixtures.h"
#include "tests/app/ui/WidgetApplication.h"

namespace {

template <class T>
T* Named(QWidget& window, const char* name) {
    for (T* w : window.findChildren<T*>())
        if (w->accessibleName() == QString::fromLatin1(name) || w->text() == QString::fromLatin1(name)) return w;
    return nullptr;
}

QDoubleSpinBox* Field(QWidget& window, const char* name) {
    for (QDoubleSpinBox* w : window.findChildren<QDoubleSpinBox*>())
        if (w->accessibleName() == QString::fromLatin1(name)) return w;
    return nullptr;
}

class TransformOverlayWindowTest : public AppTest {
protected:
    TransformOverlayWindowTest() { EnsureWidgetApplication(); }
};

}  // namespace

TEST_F(TransformOverlayWindowTest, ButtonsUpdateAndFixedAspectRatioThroughTheWindow) {
    CKorvoDoc* doc = app.OpenDocumentFile(WriteImage("img/a.tif", 8, 6));
    ASSERT_NE(doc, nullptr);
    // A model drawn over the image, which the transform places.
    auto model = std::make_unique<CMekonData>(
        (std::filesystem::path(KORVO_TEST_DATA) / ".." / ".." / "examples" / "pulled-patch.txt").string());
    model->m_HistoryRow = false;
    ASSERT_EQ(model->LoadModel(false), 3) << model->LastError();
    doc->GetCurrentEntry()->m_pModel = std::move(model);
    CDrawMekon2DOptions& o = doc->m_modelOptions;
    o.m_XScale = o.m_YScale = 1.0;
    o.m_XOffset = o.m_YOffset = 0.0;
    TransformOverlayWindow window([doc] { return doc; });
    window.show();
    if (const char* shots = std::getenv("KORVO_SCREENSHOT_DIR"))
        window.grab().save(QString::fromStdString((std::filesystem::path(shots) / "TransformOverlay.png").string()));

    QAbstractButton* scaleXPlus = Named<QAbstractButton>(window, "Scale X +");
    ASSERT_NE(scaleXPlus, nullptr);
    scaleXPlus->click();
    scaleXPlus->click();
    EXPECT_NEAR(o.m_XScale, 1.0201, 1e-12);
    EXPECT_NEAR(o.m_YScale, 1.0201, 1e-12);

    o.m_XScale = o.m_YScale = 1.0;
    QDoubleSpinBox* xFactor = Field(window, "X Factor");
    QDoubleSpinBox* yFactor = Field(window, "Y Factor");
    ASSERT_NE(xFactor, nullptr);
    ASSERT_NE(yFactor, nullptr);
    xFactor->setValue(3.0);
    emit xFactor->editingFinished();   // the field loses the focus
    EXPECT_EQ(yFactor->value(), 3.0);

    // Fixed Aspect Ratio off: only X Factor 2 and X 10.
    Named<QAbstractButton>(window, "Fixed Aspect Ratio")->click();
    xFactor->setValue(2.0);
    yFactor->setValue(1.0);
    Field(window, "X")->setValue(10.0);
    Named<QAbstractButton>(window, "Update")->click();
    EXPECT_DOUBLE_EQ(o.m_XScale, 2.0);
    EXPECT_DOUBLE_EQ(o.m_YScale, 1.0);
    EXPECT_DOUBLE_EQ(o.m_XOffset, 10.0);
    EXPECT_EQ(xFactor->value(), 1.0);
    EXPECT_EQ(Field(window, "X")->value(), 0.0);

    // Rotate "+" / "-" turn by 2 degrees at once; "Update" adds Degrees CCW and shows 0 again.
    QAbstractButton* rotatePlus = Named<QAbstractButton>(window, "Rotate +");
    QAbstractButton* rotateMinus = Named<QAbstractButton>(window, "Rotate -");
    QDoubleSpinBox* degrees = Field(window, "Degrees CCW");
    ASSERT_NE(rotatePlus, nullptr);
    ASSERT_NE(rotateMinus, nullptr);
    ASSERT_NE(degrees, nullptr);
    EXPECT_TRUE(degrees->isEnabled());
    EXPECT_TRUE(rotatePlus->isEnabled());
    rotatePlus->click();
    rotatePlus->click();
    EXPECT_DOUBLE_EQ(o.m_Rotation, 4.0);
    rotateMinus->click();
    EXPECT_DOUBLE_EQ(o.m_Rotation, 2.0);
    degrees->setValue(88.0);
    Named<QAbstractButton>(window, "Update")->click();
    EXPECT_DOUBLE_EQ(o.m_Rotation, 90.0);
    EXPECT_EQ(degrees->value(), 0.0);
    EXPECT_DOUBLE_EQ(o.m_XScale, 2.0);   // the turn leaves scale and shift alone
    EXPECT_DOUBLE_EQ(o.m_XOffset, 10.0);

    // The model point (100, 0) turned a quarter counter-clockwise is (0, 100), then scaled
    // (2, 1) and shifted (10, 0); the view maps it back to the same model point.
    const bool flipped = doc->App().m_GlobalSettings.m_bFlipModelY;
    const IntPoint device = ModelToDevice(*doc, 100, 0);
    EXPECT_EQ(device.x, 10);
    EXPECT_EQ(device.y, flipped ? -100 : 100);
    const IntPoint back = DeviceToModel(*doc, 10, 100);
    EXPECT_EQ(back.y, 0);
    EXPECT_EQ(back.x, 100);
}

// An image with no model drawn over it gives the buttons nothing to place: each says so and
// the transform stays. Before, they changed a transform nothing was drawn with, without a word.
TEST_F(TransformOverlayWindowTest, WithoutAModelTheButtonsSaySoAndChangeNothing) {
    CKorvoDoc* doc = app.OpenDocumentFile(WriteImage("img/b.tif", 8, 6));
    ASSERT_NE(doc, nullptr);
    CDrawMekon2DOptions& o = doc->m_modelOptions;
    const double before[5] = {o.m_XOffset, o.m_YOffset, o.m_XScale, o.m_YScale, o.m_Rotation};
    TransformOverlayWindow window([doc] { return doc; });
    window.show();
    for (const char* name : {"Rotate +", "Shift X -", "Scale Y +", "Update"}) {
        SCOPED_TRACE(name);
        prompts.ClearHistory();
        QAbstractButton* button = Named<QAbstractButton>(window, name);
        ASSERT_NE(button, nullptr);
        button->click();
        ASSERT_EQ(prompts.History().size(), 1u);
        EXPECT_EQ(prompts.History()[0].text, "Transform Overlay: b.tif has no model drawn over it; nothing was changed.");
        const double after[5] = {o.m_XOffset, o.m_YOffset, o.m_XScale, o.m_YScale, o.m_Rotation};
        for (int k = 0; k < 5; ++k) EXPECT_EQ(after[k], before[k]) << k;
    }
}

namespace {

class OverlayModelTest : public CommandTest {
protected:
    OverlayModelTest() { EnsureWidgetApplication(); }
    static std::filesystem::path Example(const char* name) {
        return std::filesystem::path(KORVO_TEST_DATA) / ".." / ".." / "examples" / name;
    }
};

}  // namespace

// "Open New Mekon File To Overlay" lays the model file over the document on the model's frame:
// the same file overlaid lies on the model node for node, at the fitted scale of a model
// document and at the zoom, y turned, of an image document. "Transform Overlay" then moves the
// overlay alone: turned about the model origin, then shifted in model units; the model stays.
// Before, the overlay was drawn at scale 1 from the window's corner (not y turned over an
// image) and the window moved the model instead.
TEST_F(OverlayModelTest, TheOverlayLiesOnTheModelAndTransformOverlayMovesItAlone) {
    struct Case {
        const char* name;
        bool imageDocument;
    };
    for (const Case c : {Case{"model document", false}, Case{"image document at zoom 2", true}}) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path modelPath = Example("wound-healing.txt");
        CKorvoDoc* doc = c.imageDocument ? app.OpenDocumentFile(WriteImage("img/o.tif", 40, 30))
                                         : app.OpenDocumentFile(modelPath.string());
        ASSERT_NE(doc, nullptr);
        if (c.imageDocument) ASSERT_TRUE(Run(KorvoCommandId::kZoomIn, doc));
        UpdateModelTransform(*doc);   // as the view does before it draws
        prompts.QueuePath(modelPath);
        ASSERT_TRUE(Run(modeledit::kOpenMekonFileToOverlay, doc));
        const CImageEntry* entry = doc->GetCurrentEntry();
        ASSERT_NE(entry->m_pOverlayModel, nullptr);
        ASSERT_FALSE(entry->m_pOverlayModel->m_Nodes.empty());
        const CDrawMekon2DOptions& m = doc->m_modelOptions;
        const double modelBefore[5] = {m.m_XOffset, m.m_YOffset, m.m_XScale, m.m_YScale, m.m_Rotation};
        if (c.imageDocument) {
            EXPECT_EQ(m.m_XScale, 2.0);
            EXPECT_EQ(m.m_YScale, 2.0);
        }
        // Where the model (or, over an image, a model) is drawn: (x sx + ox, y sy + oy), y
        // turned over an image.
        const auto modelAt = [&](double x, double y) {
            return std::pair{x * m.m_XScale + m.m_XOffset, (c.imageDocument ? -y : y) * m.m_YScale + m.m_YOffset};
        };
        for (const auto& [id, node] : entry->m_pOverlayModel->m_Nodes) {
            const ModelPoint at = OverlayToViewAsDrawn(*doc, node->m_Current[0], node->m_Current[1]);
            const auto [x, y] = modelAt(node->m_Current[0], node->m_Current[1]);
            ASSERT_NEAR(at.x, x, 1e-9) << "node " << id;
            ASSERT_NEAR(at.y, y, 1e-9) << "node " << id;
            if (!c.imageDocument) {
                const ModelPoint drawn = ModelToViewAsDrawn(*doc, node->m_Current[0], node->m_Current[1]);
                ASSERT_NEAR(at.x, drawn.x, 1e-9);
                ASSERT_NEAR(at.y, drawn.y, 1e-9);
            }
        }

        TransformOverlayWindow window([doc] { return doc; });
        window.show();
        Named<QAbstractButton>(window, "Rotate +")->click();   // 2 degrees counter-clockwise
        Field(window, "X")->setValue(3.0);
        Field(window, "Y")->setValue(-1.5);
        Named<QAbstractButton>(window, "Update")->click();
        EXPECT_TRUE(prompts.Messages().empty()) << prompts.Messages().front();
        const double modelAfter[5] = {m.m_XOffset, m.m_YOffset, m.m_XScale, m.m_YScale, m.m_Rotation};
        for (int k = 0; k < 5; ++k) EXPECT_EQ(modelAfter[k], modelBefore[k]) << k;
        const double a = 2.0 * std::acos(-1.0) / 180.0;
        for (const std::array<double, 2> p : {std::array{10.0, 0.0}, std::array{-8.66, 5.0}}) {
            const ModelPoint at = OverlayToViewAsDrawn(*doc, p[0], p[1]);
            const auto [x, y] = modelAt(std::cos(a) * p[0] - std::sin(a) * p[1] + 3.0,
                                        std::sin(a) * p[0] + std::cos(a) * p[1] - 1.5);
            EXPECT_NEAR(at.x, x, 1e-9);
            EXPECT_NEAR(at.y, y, 1e-9);
        }
        app.CloseDocument(doc);
    }
}
