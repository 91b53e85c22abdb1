// Long image work in the workbench window: a rotation of a large image runs on a worker
// thread behind a progress bar with Cancel while the windows keep painting; Cancel leaves the
// image exactly as it was. The status bar names the pre-processing that every load goes
// through.
//
// With KORVO_SCREENSHOT_DIR set, the progress window and the main window are saved there as
// PNG pictures while the rotation runs, for a person to look at.

#include <gtest/gtest.h>

#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include <unistd.h>

#include "app/CImageProcSettingsDlg.h"
#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/DialogHost.h"
#include "app/ui/CKorvoView.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/ImageDialogsSetup.h"
#include "app/ui/KorvoApplication.h"
#include "images/CImageLoader.h"
#include "images/SmallImageDialogs.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"
#include "platform/imaging/Parallel.h"
#include "tests/app/ui/WidgetApplication.h"

namespace {

class AnsweringDialogs : public DialogHost {
public:
    float degrees = 10.0f;
    std::function<bool(CImageProcSettingsDlg&)> settings;
    bool RunRotate(CImageRotate& d) override {
        d.m_fDegrees = degrees;
        return true;
    }
    bool RunImageProcSettings(CImageProcSettingsDlg& d) override { return settings && settings(d); }
};

class ImageWorkProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureWidgetApplication();
        folder = std::filesystem::temp_directory_path() / ("korvo_image_work_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        previous = std::filesystem::current_path();
        profile = std::make_unique<korvo::Profile>(folder / "Korvo.ini");
        korvo = std::make_unique<KorvoApplication>(*profile, &prompts);
        ASSERT_TRUE(korvo->InitInstance({std::string(KORVO_TEST_DATA) + "/app/tissue.tif"}));
        doc = korvo->ActiveDocument();
        ASSERT_NE(doc, nullptr);
        korvo->App().SetDialogs(&dialogs);
    }
    void TearDown() override {
        korvo::imaging::SetThreadCount(0);
        korvo.reset();
        profile.reset();
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }

    std::filesystem::path folder, previous;
    std::unique_ptr<korvo::Profile> profile;
    korvo::ScriptedPrompts prompts;
    std::unique_ptr<KorvoApplication> korvo;
    AnsweringDialogs dialogs;
    CKorvoDoc* doc = nullptr;
};

// A large 8-bit picture with structure, so a rotation changes it everywhere.
std::unique_ptr<Image> LargePicture(int side) {
    std::unique_ptr<Image> image;
    EXPECT_EQ(CImageLoader::CreateImage(image, kImageMono8, kFormatTiff, side, side, 0), 0);
    std::uint8_t* p = image->GetBuffer();
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) p[static_cast<std::size_t>(y) * side + x] = static_cast<std::uint8_t>((x * 7 + y * 3) ^ (x / 64 + y / 32));
    return image;
}

TEST_F(ImageWorkProgressTest, RotationShowsProgressAndCancelLeavesTheImageExactly) {
    CMainFrame* frame = korvo->MainFrame();
    const int side = 8000;   // long enough on one core (tenths of a second) for the bar to be seen
    doc->GetCurrentEntry()->m_pImage = LargePicture(side);
    doc->SetModifiedFlag(false);
    const std::vector<std::uint8_t> before(doc->GetCurrentEntry()->m_pImage->GetBuffer(),
                                           doc->GetCurrentEntry()->m_pImage->GetBuffer() + std::size_t(side) * side);
    CKorvoView* view = korvo->ViewOf(*doc);
    ASSERT_NE(view, nullptr);
    // The window's own runner, shown at once (not after half a second) and on one core, so the
    // test sees the bar before the work ends.
    korvo->App().m_runImageWork = [frame](const std::string& title, const std::function<void()>& work,
                                          korvo::imaging::WorkControl& control) {
        return RunImageWorkWithProgress(frame, title, work, control, 0);
    };
    korvo::imaging::SetThreadCount(1);

    bool sawProgress = false, viewRepainted = false, commandsGreyed = false;
    int barValue = -1;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* progress = frame->findChild<QProgressDialog*>("ImageWorkProgress");
        if (!progress || !progress->isVisible() || progress->value() <= 0 || sawProgress) return;
        sawProgress = true;
        barValue = progress->value();
        // The view paints (from its picture of itself) while the worker changes the image.
        viewRepainted = view->ShowsWorkSnapshot() && !view->grab().isNull();
        frame->UpdateCommandStates();
        commandsGreyed = !frame->CommandAction(32898)->isEnabled();
        if (const char* dir = std::getenv("KORVO_SCREENSHOT_DIR")) {
            progress->grab().save(QString(dir) + "/rotate_progress.png");
            frame->grab().save(QString(dir) + "/rotate_progress_frame.png");
        }
        progress->findChild<QPushButton*>()->click();   // Cancel
    });
    watch.start(10);
    EXPECT_TRUE(frame->RunCommand(32898));
    watch.stop();

    EXPECT_TRUE(sawProgress);
    EXPECT_GT(barValue, 0);
    EXPECT_LT(barValue, 1000);
    EXPECT_TRUE(viewRepainted);
    EXPECT_TRUE(commandsGreyed);
    const Image& image = *doc->GetCurrentEntry()->m_pImage;
    ASSERT_EQ(image.GetWidth(), side);
    ASSERT_EQ(image.GetHeight(), side);
    EXPECT_EQ(std::memcmp(image.GetBuffer(), before.data(), before.size()), 0);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_FALSE(view->ShowsWorkSnapshot());
    frame->UpdateCommandStates();
    EXPECT_TRUE(frame->CommandAction(32898)->isEnabled());

    // Not cancelled, on every core: the picture turns and grows to hold its corners.
    korvo::imaging::SetThreadCount(0);
    EXPECT_TRUE(frame->RunCommand(32898));
    EXPECT_GT(doc->GetCurrentEntry()->m_pImage->GetWidth(), side);
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(ImageWorkProgressTest, StatusBarSaysWhilePreProcessingIsOn) {
    CMainFrame* frame = korvo->MainFrame();
    frame->UpdateCommandStates();
    EXPECT_EQ(frame->PreProcessingStatusText(), "");
    // "Filter" with a median switched on: the step stays on for every later load, and the
    // status bar says so until it is switched off.
    dialogs.settings = [](CImageProcSettingsDlg& d) {
        d.m_settings.Median = 1;
        return d.Ok().empty();
    };
    EXPECT_TRUE(frame->RunCommand(KorvoCommandId::kFilter));
    EXPECT_EQ(frame->PreProcessingStatusText(), "Pre-processing on: Median 3");
    dialogs.settings = [](CImageProcSettingsDlg& d) {
        d.m_settings.Median = 0;
        return d.Ok().empty();
    };
    EXPECT_TRUE(frame->RunCommand(KorvoCommandId::kImagePreProcessing));
    EXPECT_EQ(frame->PreProcessingStatusText(), "");
}

}  // namespace
