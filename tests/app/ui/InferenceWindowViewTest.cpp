// The image-based inference window and what the document's view then shows: the raw image in
// place of the segmented one ("Show Raw Image"), on the workbench as the user has it.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include <unistd.h>

#include "app/CKorvoDoc.h"
#include "app/ui/CKorvoView.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/KorvoApplication.h"
#include "digitizing/CImageEntry.h"
#include "images/CImageLoader.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"
#include "tests/app/ui/WidgetApplication.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 40, kHeight = 30;

// A grey image of kWidth x kHeight whose pixel (x, y) is value(x, y), written as a TIFF.
void WriteGrey(const fs::path& path, int type, const std::function<int(int, int)>& value) {
    fs::create_directories(path.parent_path());
    std::unique_ptr<Image> image;
    ASSERT_EQ(CImageLoader::CreateImage(image, type, kFormatTiff, kWidth, kHeight, 0), 0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) image->Set(x, y, static_cast<std::uint16_t>(value(x, y)));
    ASSERT_EQ(CImageLoader().SaveImage(image.get(), path.string(), 75, false), CImageLoader::kSaved);
}

// Four flat labels in quarters, as a watershed label image has them.
int Segmented(int x, int y) { return 40 + 50 * (x * 2 / kWidth) + 100 * (y * 2 / kHeight); }
// A raw image unlike it: a ramp across the whole image.
int Raw(int x, int y) { return 3 * x + 2 * y + 7; }
// A 12-bit raw image in a 16-bit file: a ramp up to 4095.
int Raw12(int x, int y) { return std::min(4095, 64 * x + 40 * y + 16); }

class InferenceWindowViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureWidgetApplication();
        m_folder = fs::temp_directory_path() / ("korvo_ibfi_view_" + std::to_string(::getpid()) + "_" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_previousDir = fs::current_path();
        m_profile = std::make_unique<korvo::Profile>(m_folder / "Korvo.ini");
        m_korvo = std::make_unique<KorvoApplication>(*m_profile, &m_prompts);
    }
    void TearDown() override {
        m_korvo.reset();
        fs::current_path(m_previousDir);
        fs::remove_all(m_folder);
    }

    // Opens the file in the workbench and the inference window beside it.
    bool Open(const fs::path& file) {
        if (!m_korvo->InitInstance({file.string()})) return false;
        QMdiArea& mdi = *m_korvo->MainFrame()->MdiArea();
        if (mdi.subWindowList().isEmpty()) return false;
        mdi.setActiveSubWindow(mdi.subWindowList().front());
        return m_korvo->MainFrame()->OpenIBFIWindow() && Window(CMainFrame::ToolWindow::IBFI);
    }
    QWidget* Window(CMainFrame::ToolWindow which) { return m_korvo->MainFrame()->ToolWindowOf(which); }
    // Clicks the button of that text in the tool window.
    bool Click(CMainFrame::ToolWindow which, const QString& text) {
        QWidget* window = Window(which);
        if (!window) return false;
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
            if (button->text() == text) {
                button->click();
                return true;
            }
        return false;
    }
    QString Status() {
        QWidget* window = Window(CMainFrame::ToolWindow::IBFI);
        auto* status = window ? window->findChild<QPlainTextEdit*>("StatusWindow") : nullptr;
        return status ? status->toPlainText() : QString();
    }
    CKorvoView* View() {
        CKorvoDoc* doc = m_korvo->ActiveDocument();
        return doc ? m_korvo->ViewOf(*doc) : nullptr;
    }
    // The number of the view's pixels that do not show grey(value(x, y)); the first such one
    // described in `first`.
    int Mismatches(const QImage& drawing, const std::function<int(int, int)>& grey, std::string& first) {
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const QRgb seen = drawing.pixel(x, y) & 0xFFFFFF, expected = qRgb(grey(x, y), grey(x, y), grey(x, y)) & 0xFFFFFF;
                if (seen == expected) continue;
                if (wrong++ == 0)
                    first = "(" + std::to_string(x) + "," + std::to_string(y) + ") shows " + std::to_string(qRed(seen)) +
                            "," + std::to_string(qGreen(seen)) + "," + std::to_string(qBlue(seen)) + ", not grey " +
                            std::to_string(grey(x, y));
            }
        return wrong;
    }
    void KeepPicture(const std::string& name) {
        const std::string shot = (m_folder / name).string();
        ASSERT_TRUE(m_korvo->SaveScreenshot(shot));
        if (const char* keep = std::getenv("KORVO_KEEP_PICTURES"))
            fs::copy_file(shot, fs::path(keep) / name, fs::copy_options::overwrite_existing);
    }

    fs::path m_folder, m_previousDir;
    std::unique_ptr<korvo::Profile> m_profile;
    korvo::ScriptedPrompts m_prompts;
    std::unique_ptr<KorvoApplication> m_korvo;
};

}  // namespace

// "Load" brings the raw image of the same name from <working directory>/RawImages; "Show Raw
// Image" draws it in the segmented image's place, and "Show Segmented Image" brings the
// segmented image back. An image without a raw image keeps showing the segmented image (not a
// black area), and the status window says which raw image it looked for.
TEST_F(InferenceWindowViewTest, ShowRawImageDrawsTheRawImageInPlaceOfTheSegmentedOne) {
    const fs::path segmented = m_folder / "seg" / "img01.tif", other = m_folder / "seg" / "img02.tif";
    WriteGrey(segmented, kImageMono8, Segmented);
    WriteGrey(other, kImageMono8, Segmented);
    WriteGrey(m_folder / "RawImages" / "img01.tif", kImageMono8, Raw);
    ASSERT_TRUE(Open(other));
    m_prompts.QueuePath(segmented);
    ASSERT_TRUE(Click(CMainFrame::ToolWindow::IBFI, "Load"));
    ASSERT_EQ(m_korvo->ActiveDocument()->GetTitle(), "img01.tif");
    CKorvoView* view = View();
    ASSERT_NE(view, nullptr);
    std::string first;
    EXPECT_EQ(Mismatches(view->RenderDrawing(), Segmented, first), 0) << first;

    ASSERT_TRUE(Click(CMainFrame::ToolWindow::IBFI, "Show Raw Image"));
    PumpUntil([] { return false; }, 100);   // drawn
    KeepPicture("raw-image.png");
    EXPECT_EQ(Mismatches(view->RenderDrawing(), Raw, first), 0) << "the raw image is not shown: " << first;
    EXPECT_FALSE(Status().contains("Show Raw Image")) << Status().toStdString();

    ASSERT_TRUE(Click(CMainFrame::ToolWindow::IBFI, "Show Segmented Image"));
    EXPECT_EQ(Mismatches(view->RenderDrawing(), Segmented, first), 0) << first;

    // The other image has no raw image: with the switch on its segmented image stays in view.
    m_prompts.QueuePath(other);
    ASSERT_TRUE(Click(CMainFrame::ToolWindow::IBFI, "Load"));
    ASSERT_EQ(m_korvo->ActiveDocument()->GetTitle(), "img02.tif");
    ASSERT_TRUE(Click(CMainFrame::ToolWindow::IBFI, "Show Raw Image"));
    EXPECT_EQ(Mismatches(View()->RenderDrawing(), Segmented, first), 0) << first;
    EXPECT_TRUE(Status().contains(QString::fromStdString((m_folder / "RawImages" / "img02.tif").string())))
        << Status().toStdString();
}

// The advanced settings' raw image folder in multi-channel mode: the raw image it brings is
// drawn by the bits its largest value needs, so a 12-bit image in a 16-bit file shows its
// full range (4095 white), not a sixteenth of it.
TEST_F(InferenceWindowViewTest, ARawImageOfTheAdvancedSettingsShowsItsFullRange) {
    const std::string name = "Stack_Z001_C1.000001.tif";
    for (int c = 1; c <= 4; ++c)
        WriteGrey(m_folder / "set" / ("Stack_Z001_C" + std::to_string(c) + ".000001.tif"), kImageMono8,
                  [c](int x, int y) { return 10 * c + x + y; });
    WriteGrey(m_folder / "raw" / name, kImageMono16, Raw12);
    ASSERT_TRUE(Open(m_folder / "set" / name));
    ASSERT_TRUE(m_korvo->App().m_GlobalSettings.m_bMultiChannel);
    ASSERT_TRUE(Click(CMainFrame::ToolWindow::IBFI, "Advanced"));
    QWidget* advanced = Window(CMainFrame::ToolWindow::AdvancedIBFI);
    ASSERT_NE(advanced, nullptr);
    QLineEdit* folder = nullptr;
    for (QLineEdit* field : advanced->findChildren<QLineEdit*>())
        if (field->accessibleName() == "Raw Images Folder") folder = field;
    ASSERT_NE(folder, nullptr);
    folder->setText(QString::fromStdString((m_folder / "raw").string()));
    ASSERT_TRUE(Click(CMainFrame::ToolWindow::AdvancedIBFI, "Apply"));
    ASSERT_TRUE(Click(CMainFrame::ToolWindow::IBFI, "Show Raw Image"));
    std::string first;
    EXPECT_EQ(Mismatches(View()->RenderDrawing(), [](int x, int y) { return Raw12(x, y) >> 4; }, first), 0) << first;
}
