/*
 * Checks how stored settings are read, when menu commands may run, and which documents the open
 * commands create. The tests drive one application object from the shared fixture, which also
 * supplies the settings store, the scripted file prompts and a temporary folder. Settings tests
 * write keys first and then load, because a loaded value reflects the store at the time of the
 * call. Command tests fill a registry, then pass it a context pairing the application with an
 * active document or null. Prompt answers have to be queued before the command that asks for them.
 */
#include <clocale>
#include <set>

#include "app/CommandRegistry.h"
#include "tests/app/AppFixtures.h"

namespace {

using SettingsTest = AppTest;

// A missing key gives the default, while a stored text that starts with no number gives 0. Text
// after a valid number is dropped, so "  1.75xyz" reads as 1.75.
TEST_F(SettingsTest, ImageSettingsReadWithDefaultsAndBadNumbersAsZero) {
    ImageProcSettings fresh;
    fresh.Load(profile);
    EXPECT_EQ(fresh.MedianSize, 3u);
    EXPECT_FLOAT_EQ(fresh.SharpStrength, 0.5f);
    EXPECT_FLOAT_EQ(fresh.ResizeY, 1.0f);
    EXPECT_EQ(fresh.WindowHistEqIntensity, 255u);
    EXPECT_FALSE(fresh.AnyStepOn());

    profile.WriteString(ImageProcSettings::kSection, "ContrastFactor", "strong");
    profile.WriteString(ImageProcSettings::kSection, "BrightnessFactor", "  1.75xyz");
    profile.WriteString(ImageProcSettings::kSection, "RotateDegrees", "-12.5");
    profile.WriteInt(ImageProcSettings::kSection, "RegionRight", 40);
    // Two signs start no number for atof either.
    profile.WriteString(ImageProcSettings::kSection, "SharpStrength", "--5");
    profile.WriteString(ImageProcSettings::kSection, "HistInMax", "+-5");
    ImageProcSettings read;
    read.Load(profile);
    EXPECT_EQ(read.ContrastFactor, 0.0f);
    EXPECT_FLOAT_EQ(read.BrightnessFactor, 1.75f);
    EXPECT_FLOAT_EQ(read.RotateDegrees, -12.5f);
    EXPECT_EQ(read.RegionRight, 40u);
    // The default here is 0.5, so 0 shows that the stored "--5" was read and did not fall back to
    // the default.
    EXPECT_EQ(read.SharpStrength, 0.0f);
    EXPECT_EQ(read.HistInMax, 0.0f);

    // The stored text is "%f" and reads back the same under a locale with a decimal comma.
    read.SharpStrength = 0.25f;
    ASSERT_TRUE(read.Save(profile));
    EXPECT_EQ(profile.GetString(ImageProcSettings::kSection, "SharpStrength"), "0.250000");
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The text is copied because a later setlocale call may overwrite the buffer behind the
    // returned pointer.
    const std::string saved = previous ? previous : "C";
    // Under a decimal comma, a parser that follows the locale would stop at the point in
    // "0.250000" and return 0.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    ImageProcSettings again;
    again.Load(profile);
    // The locale belongs to the whole process, so it is put back before the check and before other
    // tests run.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_FLOAT_EQ(again.SharpStrength, 0.25f);
}

TEST_F(SettingsTest, StartupTakesTheStoredObjectDataFolderName) {
    app.LoadStartupSettings();
    EXPECT_EQ(app.m_GlobalSettings.m_strObjectDataShortName, "ObjectData");
    profile.WriteString("Settings", "ObjectDir", "Digitised");
    // A second load replaces the name taken by the first, so the call can be repeated on the same
    // application.
    app.LoadStartupSettings();
    EXPECT_EQ(app.m_GlobalSettings.m_strObjectDataShortName, "Digitised");
}

TEST_F(SettingsTest, CommandsAreGreyedUntilBuiltAndRefusedByName) {
    CommandRegistry registry;
    RegisterKorvoCommands(registry);
    CommandContext noDocument{&app, nullptr};

    // Every id once (a later row must not silently replace an earlier command).
    std::set<int> ids;
    // insert returns false in its second member when the id is already in the set.
    for (const KorvoCommand& command : registry.Commands()) EXPECT_TRUE(ids.insert(command.id).second) << command.id;

    const KorvoCommand* voronoi = registry.Find(KorvoCommandId::kGenerateVoronoi2D);
    ASSERT_NE(voronoi, nullptr);
    EXPECT_EQ(voronoi->menuText, "Generate Voronoi2D");
    EXPECT_FALSE(registry.IsEnabled(KorvoCommandId::kGenerateVoronoi2D, noDocument));
    // Execute refuses by itself as well, so a caller that skips IsEnabled still cannot run a
    // document command without a document.
    EXPECT_FALSE(registry.Execute(KorvoCommandId::kGenerateVoronoi2D, noDocument));

    const KorvoCommand* polygons = registry.FindByText("Polygons", CommandOwner::Document);
    ASSERT_NE(polygons, nullptr);
    EXPECT_EQ(polygons->accelerator, "A");

    // "By Relative Position" is greyed while the views are not linked, and keeps its value.
    EXPECT_TRUE(registry.IsEnabled(KorvoCommandId::kViewsLinked, noDocument));
    EXPECT_FALSE(registry.IsEnabled(KorvoCommandId::kByRelativePosition, noDocument));
    EXPECT_TRUE(registry.Execute(KorvoCommandId::kViewsLinked, noDocument));
    EXPECT_TRUE(registry.IsChecked(KorvoCommandId::kViewsLinked, noDocument));
    EXPECT_TRUE(registry.Execute(KorvoCommandId::kByRelativePosition, noDocument));
    EXPECT_TRUE(app.m_bLinkByRelativePosition);
    // Running the same command again switches linking off, which greys the dependent command but
    // leaves its flag and check mark set.
    EXPECT_TRUE(registry.Execute(KorvoCommandId::kViewsLinked, noDocument));
    EXPECT_FALSE(registry.IsEnabled(KorvoCommandId::kByRelativePosition, noDocument));
    EXPECT_FALSE(registry.Execute(KorvoCommandId::kByRelativePosition, noDocument));
    EXPECT_TRUE(app.m_bLinkByRelativePosition);
    EXPECT_TRUE(registry.IsChecked(KorvoCommandId::kByRelativePosition, noDocument));

    // The window layer binds its own commands.
    int shown = 0;
    EXPECT_TRUE(registry.Bind(KorvoCommandId::kOutputWindow, [&](CommandContext&) { ++shown; }));
    EXPECT_TRUE(registry.Execute(KorvoCommandId::kOutputWindow, noDocument));
    EXPECT_EQ(shown, 1);
    // Binding works only for an id the registry knows; an unknown one is reported with false.
    EXPECT_FALSE(registry.Bind(99999, [](CommandContext&) {}));
}

TEST_F(SettingsTest, OpenNewFilesOpensOneDocumentPerChosenFile) {
    const std::string first = WriteImage("open/one.tif");
    const std::string second = WriteImage("open/two.tif");
    CommandRegistry registry;
    RegisterKorvoCommands(registry);
    CommandContext context{&app, nullptr};
    // Both paths form the answer to a single prompt, and the documents follow their order.
    prompts.QueuePaths({first, second});
    EXPECT_TRUE(registry.Execute(KorvoCommandId::kOpenNewFiles, context));
    ASSERT_EQ(app.Documents().size(), 2u);
    EXPECT_EQ(app.Documents()[0]->GetTitle(), "one.tif");
    EXPECT_EQ(app.Documents()[1]->GetTitle(), "two.tif");
    EXPECT_TRUE(app.Documents()[1]->m_navigationOn);

    // File Open with a document active loads into it.
    CommandContext withDocument{&app, app.Documents()[0]};
    prompts.QueuePath(std::filesystem::path(second));
    EXPECT_TRUE(registry.Execute(KorvoCommandId::kFileOpen, withDocument));
    EXPECT_EQ(app.Documents()[0]->GetEntryCount(), 2);
    EXPECT_EQ(app.Documents()[0]->m_currentIndex, 0);

    // A cancelled picker opens nothing; closing removes the document from the registry.
    EXPECT_TRUE(registry.Execute(KorvoCommandId::kOpenNewFiles, context));
    EXPECT_EQ(app.Documents().size(), 2u);
    EXPECT_TRUE(app.CloseDocument(app.Documents()[0]));
    EXPECT_EQ(app.Documents().size(), 1u);
    // The remaining document moves up to index 0, so positions in the list change after a close.
    EXPECT_EQ(app.Documents()[0]->GetTitle(), "two.tif");
}

// The expected order follows the paths below the chosen folder: a/y.tif, b/deep/z.tif, c.tif.
// Sorting by bare file name would give c, y, z, and the files are created in yet another order, so
// neither can pass by accident.
TEST_F(SettingsTest, OpenAllRecursiveStepsOverTheWholeTree) {
    WriteImage("tree/b/deep/z.tif");
    WriteImage("tree/a/y.tif");
    WriteImage("tree/c.tif");
    prompts.QueuePath(dir.Path() / "tree");
    CKorvoDoc* doc = app.OpenAllRecursive();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTitle(), "y.tif");
    doc->StepNextImage();
    EXPECT_EQ(doc->GetTitle(), "z.tif");
    doc->StepNextImage();
    EXPECT_EQ(doc->GetTitle(), "c.tif");
}

}  // namespace
