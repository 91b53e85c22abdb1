/*
 * Drives the prompt dialogs without a window. A test queues an answer in the scripted prompts,
 * calls DoModal, and then looks at the dialog's members, the prompt history and the profile. The
 * answer has to be queued before the call, because DoModal with an empty queue counts as
 * cancelled, and the tests use just that to cancel.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "app/DoublePromptDialog.h"
#include "app/DoublePromptFancyDlg.h"
#include "app/IDPromptDlg.h"
#include "app/IDSelectDlg.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"

namespace {

class PromptDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders.
        m_folder = std::filesystem::temp_directory_path() /
                   ("korvo_prompts_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier run could hold a stored number, and the check for the
        // initial 0.5 would then fail.
        std::filesystem::remove_all(m_folder);
        m_profile = std::make_unique<korvo::Profile>(m_folder / "Korvo.ini");
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::filesystem::path m_folder;
    std::unique_ptr<korvo::Profile> m_profile;
    korvo::ScriptedPrompts m_prompts;
};

TEST_F(PromptDialogs, NumberPromptOffersTheLastNumberEnteredAtAnyPrompt) {
    DoublePromptDialog first(*m_profile);
    EXPECT_DOUBLE_EQ(first.m_value, 0.5);   // nothing stored yet
    first.m_prompt = "Enter Median Kernel size: ";
    m_prompts.QueueNumber(7.25);
    ASSERT_TRUE(first.DoModal(m_prompts));
    EXPECT_DOUBLE_EQ(first.m_value, 7.25);
    EXPECT_EQ(m_profile->GetString("Data", "DoublePrompt"), "7.250000");

    DoublePromptDialog second(*m_profile);   // another quantity, same remembered number
    second.m_prompt = "Enter Spacing Between Slices (pixels)";
    // The constructor has already read the profile, so this dialog must be created after the first
    // one has stored its number.
    EXPECT_DOUBLE_EQ(second.m_value, 7.25);
    ASSERT_FALSE(second.DoModal(m_prompts));   // cancelled: value and profile stay
    EXPECT_DOUBLE_EQ(second.m_value, 7.25);
    EXPECT_EQ(m_profile->GetString("Data", "DoublePrompt"), "7.250000");

    // The cancelled prompt is recorded too, hence two entries.
    ASSERT_EQ(m_prompts.History().size(), 2u);
    EXPECT_EQ(m_prompts.History()[0].text, "Enter Median Kernel size: ");
    EXPECT_EQ(m_prompts.History()[1].title, "7.25");   // the number the prompt opened with
}

TEST_F(PromptDialogs, NumberPromptOpensWithZeroWhenTheStoredTextIsNoNumber) {
    // A stored text that is no number gives 0, unlike a missing entry, which gives 0.5.
    m_profile->WriteString("Data", "DoublePrompt", "wide");
    EXPECT_DOUBLE_EQ(DoublePromptDialog(*m_profile).m_value, 0.0);
}

TEST_F(PromptDialogs, FancyPromptShowsIndexZeroForAnIndexOutsideTheList) {
    struct Case { int count, index, shown; };
    // With three entries, 3 is the first index past the end. An empty list still shows 0, although
    // it has no entry there.
    const Case cases[] = {{3, 1, 1}, {3, -1, 0}, {3, 3, 0}, {3, 9, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        DoublePromptFancyDlg dlg(c.count, c.index);
        EXPECT_EQ(dlg.InitialIndex(), c.shown) << c.count << " " << c.index;
        EXPECT_EQ(dlg.IndexTexts().size(), static_cast<std::size_t>(c.count));
    }
    EXPECT_EQ(DoublePromptFancyDlg(3, 0).IndexTexts(), (std::vector<std::string>{"0", "1", "2"}));

    // Index 7 lies outside the four entries; the accepted answer then replaces value, choice and
    // index together.
    DoublePromptFancyDlg dlg(4, 7);
    dlg.m_value = 2.0;
    korvo::ValueBoundChoice answer;
    answer.m_value = 0.75;
    answer.m_which = 1;
    answer.m_index = 3;
    m_prompts.QueueValueBound(answer);
    ASSERT_TRUE(dlg.DoModal(m_prompts));
    EXPECT_DOUBLE_EQ(dlg.m_value, 0.75);
    EXPECT_EQ(dlg.m_which, 1);
    EXPECT_EQ(dlg.m_index, 3);
    EXPECT_FALSE(dlg.DoModal(m_prompts));   // cancelled: the last answer stays
    EXPECT_EQ(dlg.m_index, 3);
}

TEST_F(PromptDialogs, IdPromptsTakeOnlyWholeNumbersAndOfferedIds) {
    IDPromptDlg prompt;
    prompt.m_title = "Select Cell ID";
    m_prompts.QueueNumber(42);
    ASSERT_TRUE(prompt.DoModal(m_prompts));
    EXPECT_EQ(prompt.m_id, 42u);
    m_prompts.QueueNumber(-1);   // no id: counts as cancelled, the id stays
    EXPECT_FALSE(prompt.DoModal(m_prompts));
    EXPECT_EQ(prompt.m_id, 42u);
    EXPECT_EQ(m_prompts.History().back().text, "Select Cell ID");

    IDSelectDlg select;
    EXPECT_FALSE(select.DoModal(m_prompts));   // nothing to offer: nobody is asked
    select.m_ids = {4, 7, 9};
    // The queued number is the id itself, not its position in the list: 9 is the third entry.
    m_prompts.QueueNumber(9);
    ASSERT_TRUE(select.DoModal(m_prompts));
    EXPECT_EQ(select.m_selected, 9);
    EXPECT_EQ(m_prompts.History().back().text, "Select Layer");
}

}  // namespace
