// The ImageProcessing menu of the workbench window: its commands act on the active
// document's image, and the fabric values reach the fabric window.

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <filesystem>

#include <unistd.h>

#include "app/CKorvoDoc.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/COutputWndowDlg.h"
#include "app/ui/FabricForm.h"
#include "app/ui/KorvoApplication.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"
#include "tests/app/ui/WidgetApplication.h"

namespace {

TEST(ImageMenu, CropAndFabricFromTheWindow) {
    EnsureWidgetApplication();
    // The process id in the name keeps test programs running at the same time out of each other's
    // folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("korvo_image_menu_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The working directory is noted before the application starts and put back before the folder
    // is removed, so the process does not end up in a deleted directory.
    const std::filesystem::path previous = std::filesystem::current_path();
    {
        // This block ends the application before the folder is deleted. It is declared after the
        // profile and prompts it uses, so it is destroyed before them.
        korvo::Profile profile(folder / "Korvo.ini");
        korvo::ScriptedPrompts prompts;
        KorvoApplication korvo(profile, &prompts);
        ASSERT_TRUE(korvo.InitInstance({std::string(KORVO_TEST_DATA) + "/app/tissue.tif"}));
        CMainFrame* frame = korvo.MainFrame();
        QMenu* menu = frame->Menu("&ImageProcessing");
        ASSERT_FALSE(menu->actions().isEmpty());
        EXPECT_EQ(menu->actions().front()->text(), "Entropy");
        CKorvoDoc* doc = korvo.ActiveDocument();
        ASSERT_NE(doc, nullptr);
        frame->UpdateCommandStates();
        EXPECT_TRUE(frame->CommandAction(KorvoCommandId::kCrop)->isEnabled());

        // The corners are left 2, top 3, right 22 and bottom 13, so the crop below must give 22 -
        // 2 = 20 by 13 - 3 = 10 pixels.
        doc->m_selectRect = DocRect{2, 3, 22, 13};
        EXPECT_TRUE(frame->RunCommand(KorvoCommandId::kFabric));
        auto* fabric = dynamic_cast<FabricForm*>(frame->ToolWindowOf(CMainFrame::ToolWindow::Fabric));
        ASSERT_NE(fabric, nullptr);
        EXPECT_NE(fabric->Field("Kappa")->text(), "0");
        EXPECT_NE(fabric->Field("Area (um^2)")->text(), "0");
        if (frame->OutputWindow()) {
            // The values belong in the fabric window and must not be printed as text too. The
            // output window may not exist, hence the guard.
            EXPECT_EQ(frame->OutputWindow()->Text().find("Fabric: kappa"), std::string::npos);
        }

        EXPECT_TRUE(frame->RunCommand(KorvoCommandId::kCrop));
        EXPECT_EQ(doc->GetCurrentEntry()->m_pImage->GetWidth(), 20);
        EXPECT_EQ(doc->GetCurrentEntry()->m_pImage->GetHeight(), 10);
        // Cropping clears the selection, whose coordinates belonged to the larger picture; a
        // command that needs it has to run before the crop.
        EXPECT_EQ(doc->m_selectRect.right, 0);
    }
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
}

}  // namespace
