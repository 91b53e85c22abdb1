// The menu generators through the command table: each dialog's model takes the place of the
// current image's, settings that make no model are refused with the old model kept, and the
// epithelium's settings are kept in the profile for the next time.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "digitizing/CDrawMekon2DOptions.h"
#include "digitizing/CImageEntry.h"
#include "app/CommandRegistry.h"
#include "app/DialogHost.h"
#include "app/GeneratorCommands.h"
#include "app/GeneratorDialogs.h"
#include "app/ProgressState.h"
#include "app/SaveAs.h"
#include "engine/model/CMekonData.h"
#include "tests/app/AppFixtures.h"

namespace {

using namespace KorvoCommandId;

// Answers each dialog from a hook that the test sets. The hook gets the dialog object itself, so a
// field it changes is what the command reads after true, which stands for OK. False stands for
// Cancel, and an unset hook gives false too, because the hook is tested before it is called.
class GeneratorDialogs : public DialogHost {
public:
    std::function<bool(CCircEpitheliumDlg&)> epithelium;
    std::function<bool(CQuadElementsDlg&)> quads;
    std::function<bool(CGen1DTrussDlg&)> trusses;
    std::function<bool(CEpitheliumDisplayDlg&)> display;

    bool RunCircEpithelium(CCircEpitheliumDlg& d) override { return epithelium && epithelium(d); }
    bool RunQuadElements(CQuadElementsDlg& d) override { return quads && quads(d); }
    bool RunGen1DTruss(CGen1DTrussDlg& d) override { return trusses && trusses(d); }
    bool RunEpitheliumDisplay(CEpitheliumDisplayDlg& d) override { return display && display(d); }
};

class GeneratorCommandsTest : public AppTest {
protected:
    GeneratorCommandsTest() {
        RegisterKorvoCommands(commands);
        app.SetDialogs(&dialogs);
        doc = app.OpenDocumentFile(WriteImage("embryo.tif"));
    }
    // Executes one command on the test's document. The result does not tell whether the model
    // changed: the tests below expect true after a refusal and after a Cancel as well.
    bool Run(int id) {
        CommandContext context{&app, doc};
        return commands.Execute(id, context);
    }
    // Looks the model up anew at each call, since a generator puts another object in its place.
    // The pointer does not own the model; the tests keep one only to compare addresses.
    CMekonData* Model() { return doc->GetCurrentEntry()->m_pModel.get(); }

    CommandRegistry commands;
    GeneratorDialogs dialogs;
    CKorvoDoc* doc = nullptr;
};

TEST_F(GeneratorCommandsTest, EachGeneratorReplacesTheImagesModel) {
    ASSERT_NE(doc, nullptr);
    dialogs.epithelium = [](CCircEpitheliumDlg&) { return true; };
    dialogs.quads = [](CQuadElementsDlg&) { return true; };
    dialogs.trusses = [](CGen1DTrussDlg&) { return true; };
    struct Case {
        int command;
        std::size_t elements, nodes;
    };
    // 400 elements with 441 nodes fit a grid of 20 by 20 bays, since 20 * 20 = 400 and 21 * 21 =
    // 441. The epithelium has ten elements per cell and one more, so 96 cells give 10 * 96 + 1 =
    // 961.
    for (const Case c : {Case{kGenerateCircEpithelium, 961, 386}, Case{kGenerateQuadElements, 400, 441},
                         Case{kGenerateTruss1D, 56, 42}}) {
        ASSERT_TRUE(Run(c.command)) << c.command;
        ASSERT_NE(Model(), nullptr) << c.command;
        EXPECT_EQ(Model()->m_Elements.size(), c.elements) << c.command;
        EXPECT_EQ(Model()->m_Nodes.size(), c.nodes) << c.command;
        EXPECT_EQ(Model()->m_FileName, "Generate");
        EXPECT_EQ(doc->m_isModelDocument, 1);
    }
    EXPECT_TRUE(prompts.Messages().empty());
}

TEST_F(GeneratorCommandsTest, RefusedSettingsKeepTheOldModel) {
    dialogs.quads = [](CQuadElementsDlg&) { return true; };
    ASSERT_TRUE(Run(kGenerateQuadElements));
    const CMekonData* block = Model();
    struct Case {
        int command;
        const char* said;
    };
    // Each hook changes one value and still answers OK, so the refusal has to come from the
    // command and not from the dialog.
    dialogs.epithelium = [](CCircEpitheliumDlg& d) { d.NumberLayers = 0; return true; };
    dialogs.trusses = [](CGen1DTrussDlg& d) { d.m_NumSegments2 = 2; return true; };
    dialogs.quads = [](CQuadElementsDlg& d) { d.m_YBays = -1; return true; };
    // The message need not name the changed field: 2 for m_NumSegments2 is reported as the offset
    // of row 2.
    for (const Case c : {Case{kGenerateCircEpithelium, "Number Layers"}, Case{kGenerateTruss1D, "Offset of row 2"},
                         Case{kGenerateQuadElements, "YBays"}}) {
        prompts.ClearHistory();
        EXPECT_TRUE(Run(c.command));
        EXPECT_EQ(Model(), block) << c.said;
        // The same address does not prove the same content, so the element count checks that the
        // model was not altered in place.
        EXPECT_EQ(Model()->m_Elements.size(), 400u) << c.said;
        ASSERT_EQ(prompts.Messages().size(), 1u) << c.said;
        EXPECT_NE(prompts.Messages()[0].find(c.said), std::string::npos) << prompts.Messages()[0];
        EXPECT_NE(prompts.Messages()[0].find("The model was not changed."), std::string::npos);
    }
    // Nothing of the refused epithelium reached the profile.
    EXPECT_FALSE(profile.HasKey(CCircEpitheliumDlg::kSection, "NumberLayers"));
}

// Covers both ways to get a Cancel: a hook that edits a value and returns false, and no hook at
// all. The edit must reach neither the model nor the profile.
TEST_F(GeneratorCommandsTest, CancelChangesNothing) {
    dialogs.quads = [](CQuadElementsDlg&) { return true; };
    ASSERT_TRUE(Run(kGenerateQuadElements));
    const CMekonData* block = Model();
    dialogs.epithelium = [](CCircEpitheliumDlg& d) { d.NumberCells = 10; return false; };
    dialogs.trusses = nullptr;
    EXPECT_TRUE(Run(kGenerateCircEpithelium));
    EXPECT_TRUE(Run(kGenerateTruss1D));
    EXPECT_EQ(Model(), block);
    EXPECT_FALSE(profile.HasKey(CCircEpitheliumDlg::kSection, "NumberCells"));
}

// Runs the command twice: the first run accepts changed values and stores them, the second only
// looks at what the dialog opens with. Settings come back through the profile, while the radii and
// the shift start from their defaults again.
TEST_F(GeneratorCommandsTest, EpitheliumSettingsAreKeptButNotTheRadii) {
    dialogs.epithelium = [](CCircEpitheliumDlg& d) {
        d.m_OuterRadius = 800.0;
        d.m_InnerRadius = 600.0;
        d.m_ShiftX = 4.0;
        d.NumberCells = 48;
        d.NumberSteps = 77;
        d.m_EAKM = 12.5;
        d.m_MATTD = 0.0000004;   // kept with six decimals: zero
        d.m_ApplyYolkVolume = 0;
        return true;
    };
    ASSERT_TRUE(Run(kGenerateCircEpithelium));
    // With 48 cells the sum is 144 + 48 + 48 + 48 + 144 + 1 + 48 = 481, again ten elements per
    // cell and one more.
    EXPECT_EQ(Model()->m_Elements.size(), std::size_t(48 * 3 + 48 + 48 + 48 + 3 * 48 + 1 + 48));
    for (const auto& c : CCircEpitheliumDlg::Constants())
        EXPECT_TRUE(profile.HasKey(CCircEpitheliumDlg::kSection, c.key)) << c.key;
    // Real values are stored as text with six decimals, so 12.5 becomes 12.500000 and 0.0000004 is
    // rounded to 0.000000.
    EXPECT_EQ(profile.GetString(CCircEpitheliumDlg::kSection, "m_EAKM"), "12.500000");
    EXPECT_EQ(profile.GetString(CCircEpitheliumDlg::kSection, "m_MATTD"), "0.000000");
    EXPECT_EQ(profile.GetInt(CCircEpitheliumDlg::kSection, "NumberCells", 0), 48);
    EXPECT_FALSE(profile.HasKey(CCircEpitheliumDlg::kSection, "m_OuterRadius"));

    CCircEpitheliumDlg shown;
    dialogs.epithelium = [&shown](CCircEpitheliumDlg& d) { shown = d; return false; };
    ASSERT_TRUE(Run(kGenerateCircEpithelium));
    EXPECT_EQ(shown.m_OuterRadius, 500.0);
    EXPECT_EQ(shown.m_InnerRadius, 333.0);
    EXPECT_EQ(shown.m_ShiftX, 0.0);
    EXPECT_EQ(shown.NumberCells, 48);
    EXPECT_EQ(shown.NumberSteps, 77);
    EXPECT_EQ(shown.m_EAKM, 12.5);
    EXPECT_EQ(shown.m_MATTD, 0.0);
    EXPECT_EQ(shown.m_ApplyYolkVolume, 0);
    EXPECT_EQ(shown.m_MAT, 5.0);
}

// A block too large to make in a moment is made under a progress window; its Cancel keeps the
// old model.
TEST_F(GeneratorCommandsTest, LargeBlockUnderProgressAndCancelKeepsTheOldModel) {
    std::vector<std::string> titles;
    // The factory is called when a progress window is wanted, so the list of titles tells which
    // commands asked for one. The view it returns does nothing when pumped.
    app.m_makeProgressView = [&](const std::string& title, ProgressState&) {
        titles.push_back(title);
        struct Quiet : ProgressView {
            void Pump() override {}
        };
        return std::make_unique<Quiet>();
    };
    dialogs.trusses = [](CGen1DTrussDlg&) { return true; };
    ASSERT_TRUE(Run(kGenerateTruss1D));
    EXPECT_TRUE(titles.empty()) << "a small model is made at once";
    const CMekonData* rows = Model();

    dialogs.quads = [](CQuadElementsDlg& d) { d.m_XBays = 300; d.m_YBays = 200; return true; };
    // Arranges a Cancel at position 50 on the progress state, so the interruption comes at the
    // same point in each run.
    app.m_prepareProgress = [](ProgressState& state) { state.CancelAtPos(50); };
    ASSERT_TRUE(Run(kGenerateQuadElements));
    EXPECT_EQ(titles, std::vector<std::string>{"Generate Quad Elements"});
    EXPECT_EQ(Model(), rows);
    EXPECT_TRUE(prompts.Messages().empty());

    // With the hook cleared the same settings run to the end and give 300 * 200 = 60000 elements,
    // so it was the Cancel and not the size that kept the old model.
    app.m_prepareProgress = nullptr;
    ASSERT_TRUE(Run(kGenerateQuadElements));
    EXPECT_EQ(Model()->m_Elements.size(), 60000u);
}

// Sets the fields to other values first, so that a reset can be told from a field left alone.
// OnSetDefaults brings back 96, 500, 5 and 0 but leaves m_EBTTD and m_MATTD as they were set.
TEST(CCircEpitheliumDlg, SetDefaultsLeavesTheTimeCoefficients) {
    CCircEpitheliumDlg d;
    d.NumberCells = 12;
    d.m_OuterRadius = 900.0;
    d.m_MAT = 1.0;
    d.m_ERCM = 3.0;
    d.m_EBTTD = 0.25;
    d.m_MATTD = 2.0;
    d.OnSetDefaults();
    EXPECT_EQ(d.NumberCells, 96);
    EXPECT_EQ(d.m_OuterRadius, 500.0);
    EXPECT_EQ(d.m_MAT, 5.0);
    EXPECT_EQ(d.m_ERCM, 0.0);
    EXPECT_EQ(d.m_EBTTD, 0.25);
    EXPECT_EQ(d.m_MATTD, 2.0);
}

TEST_F(GeneratorCommandsTest, DisplaySwitchesShowTheCytoplasmWholeOrByLayers) {
    CDrawMekon2DOptions& o = doc->m_modelOptions;
    CEpitheliumDisplayDlg opened;
    // New options: both cytoplasm flags on, shown as "Cytoplasm" ticked and "Layers" clear;
    // OK without a change leaves the whole flag on only.
    dialogs.display = [&opened](CEpitheliumDisplayDlg& d) { opened = d; return true; };
    ASSERT_TRUE(Run(kCircEpitheliumDisplay));
    EXPECT_EQ(opened.m_ShowCytoplasm, 1);
    EXPECT_EQ(opened.m_ShowLayers, 0);
    EXPECT_TRUE(o.m_ShowCytoVolume);
    EXPECT_FALSE(o.m_ShowQuads);
    EXPECT_TRUE(o.m_ShowYolk && o.m_ShowTrusses && o.m_ShowRigidBoundary);

    struct Case {
        int cytoplasm, layers;
        bool whole, quads;
    };
    // m_ShowLayers counts only while m_ShowCytoplasm is on: 1,1 gives the quads, 1,0 the whole,
    // and with 0 both flags go off. The 1,0 case has to stay last, because it leaves
    // m_ShowCytoVolume on and the Cancel below could not be seen to fail otherwise.
    for (const Case c : {Case{1, 1, false, true}, Case{0, 1, false, false}, Case{0, 0, false, false}, Case{1, 0, true, false}}) {
        dialogs.display = [c](CEpitheliumDisplayDlg& d) {
            d.m_ShowCytoplasm = c.cytoplasm;
            d.m_ShowLayers = c.layers;
            d.m_ShowYolk = 0;
            d.m_ShowVitelline = 0;
            d.m_ShowCellMembranes = 0;
            return true;
        };
        ASSERT_TRUE(Run(kCircEpitheliumDisplay));
        EXPECT_EQ(o.m_ShowCytoVolume, c.whole) << c.cytoplasm << c.layers;
        EXPECT_EQ(o.m_ShowQuads, c.quads) << c.cytoplasm << c.layers;
        EXPECT_FALSE(o.m_ShowYolk || o.m_ShowTrusses || o.m_ShowRigidBoundary);
        // The next opening shows what was chosen; hidden cytoplasm shows both boxes clear.
        const CEpitheliumDisplayDlg again(o);
        EXPECT_EQ(again.m_ShowCytoplasm, c.cytoplasm);
        // Cases 0,1 and 0,0 leave the same two false flags, so the dialog cannot recover a ticked
        // layers box and shows it clear.
        EXPECT_EQ(again.m_ShowLayers, c.cytoplasm ? c.layers : 0);
    }
    // Cancel changes nothing.
    const bool before = o.m_ShowCytoVolume;
    dialogs.display = [](CEpitheliumDisplayDlg& d) { d.m_ShowCytoplasm = 0; return false; };
    ASSERT_TRUE(Run(kCircEpitheliumDisplay));
    EXPECT_EQ(o.m_ShowCytoVolume, before);
}

}  // namespace

// A generated model saved with Save As into the folder the program started in writes its step
// row beside the saved file, under its name, not into "Generate.xls" (the generated model's
// name is no file and has no table of its own); saved elsewhere, the same.
TEST_F(GeneratorCommandsTest, ASavedGeneratedModelKeepsItsStepRowBesideTheFile) {
    ASSERT_NE(doc, nullptr);
    dialogs.quads = [](CQuadElementsDlg&) { return true; };
    dialogs.trusses = [](CGen1DTrussDlg&) { return true; };
    const std::filesystem::path start = dir.Path() / "start", other = dir.Path() / "other";
    std::filesystem::create_directories(start);
    std::filesystem::create_directories(other);
    // A relative name such as Generate.xls would be written into this folder, so this is where a
    // stray table has to be looked for.
    std::filesystem::current_path(start);
    struct Case {
        int command;
        std::filesystem::path saved;
    };
    for (const Case& c : {Case{kGenerateQuadElements, start / "block.txt"}, Case{kGenerateTruss1D, start / "rods.txt"},
                          Case{kGenerateQuadElements, other / "block.txt"}}) {
        ASSERT_TRUE(Run(c.command)) << c.saved;
        prompts.QueuePath(c.saved);
        ASSERT_TRUE(RunSaveAs(*doc, app.m_GlobalSettings, prompts, {})) << c.saved;
        EXPECT_TRUE(std::filesystem::exists(c.saved)) << c.saved;
        // replace_extension changes the path it is called on, so a copy is taken: c.saved stays
        // block.txt while table becomes block.xls.
        auto table = c.saved;
        EXPECT_TRUE(std::filesystem::exists(table.replace_extension(".xls"))) << c.saved;
        EXPECT_FALSE(std::filesystem::exists(start / "Generate.xls")) << c.saved;
    }
    EXPECT_TRUE(prompts.Messages().empty());
}
