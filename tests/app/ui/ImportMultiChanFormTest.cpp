/*
 * Checks that the import form carries its options into the widgets and back, and that it keeps new
 * ones only when they are accepted. Scripted prompts stand in for the user: they supply the folder
 * for Browse and collect the refusal message.
 */
#include "app/ui/ImportMultiChanForm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "platform/Prompts.h"
#include "tests/app/ui/WidgetApplication.h"

namespace {

TEST(ImportMultiChanForm, RecordFormRecordAndRefusalThroughThePrompts) {
    EnsureWidgetApplication();
    korvo::ScriptedPrompts prompts;
    ImportMultiChanOptions options;
    options.m_folder = "/data/seq";
    options.m_nSlices = 12;
    options.m_timeSpacing = 2;
    options.m_nChannels = 3;
    ImportMultiChanForm form(options, prompts);
    EXPECT_EQ(form.windowTitle(), "Import Multi Channel Image Sequence");
    // The accepting button says what it does (Enter presses it: the keys' sweep).
    std::vector<std::string> texts;
    for (QPushButton* b : form.findChildren<QPushButton*>()) texts.push_back(b->text().remove('&').toStdString());
    // Sorting keeps the check independent of the order in which the buttons were created.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"Browse", "Cancel", "Import"}));
    const ImportMultiChanOptions shown = form.FromWidgets();
    EXPECT_EQ(shown.m_folder, "/data/seq");
    EXPECT_EQ(shown.m_nSlices, 12);
    EXPECT_EQ(shown.m_timeSpacing, 2);
    EXPECT_EQ(shown.m_nChannels, 3);

    // The spin box lets 0 through, so the lower limit is enforced in accept(), which reports it
    // through the prompts and leaves the stored 3 alone.
    form.ChannelsBox()->setValue(0);
    form.accept();
    EXPECT_NE(form.result(), QDialog::Accepted);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_EQ(prompts.Messages()[0], "The number of channels must be at least 1.");
    EXPECT_EQ(form.Options().m_nChannels, 3);   // the refused choice is not kept

    // The path must be queued before Browse() asks for it.
    prompts.QueuePath(std::filesystem::path("/data/other"));
    form.Browse();
    EXPECT_EQ(form.FolderEdit()->text(), "/data/other");
    form.ChannelsBox()->setValue(4);
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.Options().m_folder, "/data/other");
    EXPECT_EQ(form.Options().m_nChannels, 4);
}

}  // namespace
