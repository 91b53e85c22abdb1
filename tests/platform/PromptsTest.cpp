#include <gtest/gtest.h>

#include "platform/Prompts.h"

using korvo::PromptAnswer;
using korvo::PromptButtons;

TEST(ScriptedPrompts, AnswersFromTheQueueThenDismisses) {
    korvo::ScriptedPrompts prompts;
    prompts.QueueAnswer(PromptAnswer::Yes);
    prompts.QueueText(std::string("12"));
    prompts.QueuePath(std::filesystem::path("/data/a.O"));
    prompts.QueuePaths({"/data/a.tif", "/data/b.tif"});

    EXPECT_EQ(prompts.Question("Save changes?"), PromptAnswer::Yes);
    EXPECT_EQ(prompts.AskText("Enter ID"), std::optional<std::string>("12"));
    EXPECT_EQ(prompts.SaveFile("Save As", "/data/x.O"), std::optional<std::filesystem::path>("/data/a.O"));
    EXPECT_EQ(prompts.OpenFiles("Open", "/data").size(), 2u);
    // Nothing queued any more: every prompt is dismissed.
    EXPECT_EQ(prompts.Question("Again?"), PromptAnswer::Cancel);
    EXPECT_FALSE(prompts.AskYesNo("Sure?"));
    EXPECT_EQ(prompts.Message("Done"), PromptAnswer::Ok);
    EXPECT_EQ(prompts.AskText("Enter ID"), std::nullopt);
    EXPECT_EQ(prompts.OpenFile("Open", "/data"), std::nullopt);
    EXPECT_EQ(prompts.ChooseFolder("Folder", "/data"), std::nullopt);

    ASSERT_EQ(prompts.History().size(), 10u);
    EXPECT_EQ(prompts.History()[0].buttons, PromptButtons::YesNoCancel);
    EXPECT_EQ(prompts.History()[2].kind, korvo::ScriptedPrompts::Kind::SaveFile);
    EXPECT_EQ(prompts.Messages(), (std::vector<std::string>{"Save changes?", "Again?", "Sure?", "Done"}));
}

TEST(ScriptedPrompts, AppPromptsCanBeReplacedForAScope) {
    korvo::ScriptedPrompts prompts;
    {
        korvo::ScopedAppPrompts scope(prompts);
        korvo::AppPrompts().Warn("careful");
    }
    EXPECT_EQ(prompts.Messages(), std::vector<std::string>{"careful"});
    EXPECT_NE(&korvo::AppPrompts(), &prompts);
    // The headless default dismisses questions.
    EXPECT_EQ(korvo::AppPrompts().AskText("x"), std::nullopt);
}

// The prompts of a program nobody answers: messages on standard error, questions dismissed,
// pickers cancelled, and a count of the warnings and errors told.
TEST(StandardErrorPrompts, TellEverythingOnStandardErrorAndCountTheFaults) {
    korvo::StandardErrorPrompts prompts;
    testing::internal::CaptureStderr();
    EXPECT_EQ(prompts.Message("fine", korvo::PromptButtons::Ok, korvo::PromptIcon::Information), korvo::PromptAnswer::Ok);
    prompts.Warn("careful");
    EXPECT_EQ(prompts.Message("Close?", korvo::PromptButtons::YesNo, korvo::PromptIcon::Question, "Korvo"),
              korvo::PromptAnswer::No);
    prompts.Error("broken\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "fine\ncareful\nKorvo: Close?\nbroken\n");
    EXPECT_EQ(prompts.Problems(), 2);
    EXPECT_EQ(prompts.OpenFile("Open", "/tmp"), std::nullopt);
    EXPECT_TRUE(prompts.OpenFiles("Open", "/tmp").empty());
    EXPECT_EQ(prompts.SaveFile("Save", "/tmp/a"), std::nullopt);
}
