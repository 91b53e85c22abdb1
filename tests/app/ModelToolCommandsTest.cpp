// "Convert Cell2D to Cell3D (Extrude)" run through the command table on a model document.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/CImageEntry.h"
#include "app/CommandRegistry.h"
#include "app/Convert2DTo3DDlg.h"
#include "app/KorvoCommandTable.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/model/CMekonData.h"
#include "tests/app/AppFixtures.h"
#include "tests/engine/Cell2DFixtures.h"

namespace {

constexpr int kExtrude = 32922;

class ModelToolCommandsTest : public AppTest {
protected:
    ModelToolCommandsTest() { RegisterKorvoCommands(commands); }

    // A model document on a file of two square Cell2D cells.
    CKorvoDoc* OpenTwoSquares(const std::string& relative) {
        const std::filesystem::path path = dir.Path() / relative;
        std::filesystem::create_directories(path.parent_path());
        CMekonData model;
        cell2dtest::BuildTwoSquares(model);
        model.m_HistoryRow = false;
        EXPECT_EQ(model.SaveModel(path.string()), 3);
        doc = app.OpenDocumentFile(path.string());
        return doc;
    }
    bool Run(int id) {
        CommandContext context{&app, doc};
        return commands.Execute(id, context);
    }

    CommandRegistry commands;
    CKorvoDoc* doc = nullptr;
};

}  // namespace

TEST_F(ModelToolCommandsTest, ExtrudeMakesTheCell3DModelAndSavesItBesideTheModel) {
    ASSERT_NE(OpenTwoSquares("in.v2/tissue.0010.txt"), nullptr);
    CommandContext context{&app, doc};
    EXPECT_TRUE(commands.IsEnabled(kExtrude, context));
    prompts.QueueNumber(1.5);
    EXPECT_TRUE(Run(kExtrude));
    ASSERT_FALSE(prompts.History().empty());
    EXPECT_EQ(prompts.History().back().text, Convert2DTo3DDlg::kPrompt);
    EXPECT_EQ(prompts.History().back().title, Convert2DTo3DDlg::kTitle);
    EXPECT_TRUE(prompts.Messages().empty());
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
    EXPECT_EQ(again.FindNode(10003)->m_Current[2], 1.5);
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
