#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>

#include "app/ui/CMainFrame.h"
#include "app/ui/FabricForm.h"
#include "platform/Prompts.h"
#include "tests/app/ui/WidgetApplication.h"
#include "tests/digitizing/TempDir.h"
#include "tests/digitizing/Unzip.h"

namespace {

namespace fs = std::filesystem;

TEST(FabricForm, OpensOnceStoresValuesAndExportsOneWorkbook) {
    EnsureWidgetApplication();
    TempDir dir;
    korvo::ScriptedPrompts prompts;
    CMainFrame frame(&prompts);
    int made = 0;
    frame.RegisterToolWindow(CMainFrame::ToolWindow::Fabric, [&](CMainFrame& owner) -> QWidget* {
        ++made;
        return new FabricForm(prompts, &owner);
    });
    for (float kappa : {1.5f, 2.5f, 3.5f}) {
        ASSERT_EQ(frame.ShowFabricValues(kappa, 12.0f, 40.0f, 6.0f, 0.0, 0.0), 1);
        auto* form = dynamic_cast<FabricForm*>(frame.ToolWindowOf(CMainFrame::ToolWindow::Fabric));
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->Field("Kappa")->text(), QString::number(kappa));
        form->Button("Store Kappa, Theta")->click();
    }
    EXPECT_EQ(made, 1);
    auto* form = dynamic_cast<FabricForm*>(frame.ToolWindowOf(CMainFrame::ToolWindow::Fabric));
    EXPECT_EQ(form->windowTitle(), "Cell Fabric");
    EXPECT_EQ(form->Record().m_kappaList, "1.500000\r\n2.500000\r\n3.500000\r\n");
    EXPECT_EQ(form->List("Kappa List")->toPlainText(), "1.500000\n2.500000\n3.500000\n");
    form->Button("Store Area")->click();
    EXPECT_EQ(form->List("Area List")->toPlainText(), "40.000000\n");

    // A field that is no number is refused and nothing is stored.
    form->Field("U")->setText("north");
    EXPECT_FALSE(form->OnStoreArea());
    EXPECT_NE(form->Complaint().indexOf("\"U\""), -1);
    EXPECT_EQ(form->Record().m_areaStore.size(), 1u);
    form->Field("U")->setText("0.5");

    // An unwritable workbook is named in a message; nothing else changes.
    const fs::path bad = dir.Path() / "missing" / "Fabric.xlsx";
    prompts.QueuePath(bad);
    EXPECT_FALSE(form->OnExport());
    ASSERT_FALSE(prompts.Messages().empty());
    EXPECT_NE(prompts.Messages().back().find(bad.string()), std::string::npos);
    EXPECT_FALSE(form->Record().m_excelOpen);
    EXPECT_EQ(form->Record().m_kappaStore.size(), 3u);
    EXPECT_TRUE(fs::is_empty(dir.Path()));

    // The picker suggests "Fabric.xlsx"; a second export asks nothing and writes nothing.
    const fs::path book = dir.Path() / "Fabric.xlsx";
    prompts.ClearHistory();
    prompts.QueuePath(book);
    // A fourth row measured in another Part: each row keeps the Part it was stored with (every
    // row was written with the Part chosen at the export).
    form->PartList()->setCurrentIndex(1);
    form->Button("Store Kappa, Theta")->click();
    form->Button("Export Avg. To Excel")->click();
    ASSERT_EQ(prompts.History().size(), 1u);
    EXPECT_EQ(fs::path(prompts.History()[0].title).filename(), "Fabric.xlsx");
    ASSERT_TRUE(fs::exists(book));
    EXPECT_TRUE(form->Record().m_excelOpen);
    form->Button("Export Avg. To Excel")->click();
    EXPECT_EQ(prompts.History().size(), 1u);
    const auto members = korvotest::Unzip(book);
    const std::string strings = members.count("xl/sharedStrings.xml") ? members.at("xl/sharedStrings.xml") : "";
    for (const char* title : {"kappa", "theta", "area", "U", "V", "Part", "viewTheta", "viewPhi", "Neural Ridge"})
        EXPECT_NE(strings.find(std::string(">") + title + "<"), std::string::npos) << title;
    {
        const CMSExcelIO* io = form->Record().Workbook();
        ASSERT_NE(io, nullptr);
        const auto& cells = io->Sheets()[static_cast<std::size_t>(io->CurrentSheet())].cells;
        for (int row = 2; row <= 4; ++row) EXPECT_EQ(cells.at({row, 6}), "Neural Plate") << row;
        EXPECT_EQ(cells.at({5, 6}), "Neural Ridge");
    }

    form->Button("Clear Store")->click();
    for (const char* list : {"Kappa List", "Theta List", "Area List"}) EXPECT_EQ(form->List(list)->toPlainText(), "") << list;
    EXPECT_TRUE(form->Record().m_viewPhiStore.empty());

    form->resize(form->sizeHint());
    EXPECT_TRUE(form->grab().save(QString::fromStdString(testing::TempDir()) + "/cell_fabric.png"));
    // OK closes the window; the workbook is written once more then, and the rows the export
    // wrote stay in it after "Clear Store" (they were emptied without a word).
    const auto written = fs::last_write_time(book);
    form->Button("OK")->click();
    ASSERT_TRUE(PumpUntil([&] { return frame.ToolWindowOf(CMainFrame::ToolWindow::Fabric) == nullptr; }, 5000));
    EXPECT_GE(fs::last_write_time(book), written);
    const std::string sheet = korvotest::Unzip(book).at("xl/worksheets/sheet2.xml");
    for (const char* cell : {"r=\"A2\"><v>1.5</v>", "r=\"A5\"><v>3.5</v>"}) EXPECT_NE(sheet.find(cell), std::string::npos) << sheet;
}

}  // namespace
