/*
 * Exercises two substitutes for dialogs shown to a user. The scripted one takes its replies from
 * what a test queued and records each prompt for later checks; once nothing usable is queued, it
 * acts as if the user had dismissed the prompt. The other writes messages to standard error and
 * gives no input. Code under test reaches prompts through the shared AppPrompts(), which a scope
 * object redirects for as long as it lives.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
    // The queued path is returned, not the one suggested in the call.
    EXPECT_EQ(prompts.SaveFile("Save As", "/data/x.O"), std::optional<std::filesystem::path>("/data/a.O"));
    EXPECT_EQ(prompts.OpenFiles("Open", "/data").size(), 2u);
    // Nothing queued any more: every prompt is dismissed.
    EXPECT_EQ(prompts.Question("Again?"), PromptAnswer::Cancel);
    // What dismissal returns depends on the prompt: Cancel where there is such a button, false for
    // a yes/no question, Ok for a plain message, and an empty optional for text and paths.
    EXPECT_FALSE(prompts.AskYesNo("Sure?"));
    EXPECT_EQ(prompts.Message("Done"), PromptAnswer::Ok);
    EXPECT_EQ(prompts.AskText("Enter ID"), std::nullopt);
    EXPECT_EQ(prompts.OpenFile("Open", "/data"), std::nullopt);
    EXPECT_EQ(prompts.ChooseFolder("Folder", "/data"), std::nullopt);

    // Four answered and six dismissed prompts: the history records both.
    ASSERT_EQ(prompts.History().size(), 10u);
    EXPECT_EQ(prompts.History()[0].buttons, PromptButtons::YesNoCancel);
    EXPECT_EQ(prompts.History()[2].kind, korvo::ScriptedPrompts::Kind::SaveFile);
    // Messages() holds the texts of messages and questions in the order asked, and leaves out text
    // prompts and file pickers.
    EXPECT_EQ(prompts.Messages(), (std::vector<std::string>{"Save changes?", "Again?", "Sure?", "Done"}));
}

// A queued answer the prompt could not have given to a user cancels (or dismisses) that
// prompt, and is used up: the next prompt takes the next answer.
TEST(ScriptedPrompts, AnAnswerThePromptCannotGiveDismissesIt) {
    korvo::ScriptedPrompts prompts;
    prompts.QueueAnswer(PromptAnswer::Yes);   // an OK/Cancel box has no Yes
    prompts.QueueAnswer(PromptAnswer::Ok);    // a Yes/No question has no OK
    prompts.QueueAnswer(PromptAnswer::Yes);
    EXPECT_EQ(prompts.Message("Go on?", PromptButtons::OkCancel), PromptAnswer::Cancel);
    // A Yes/No box has no Cancel, so an unusable answer turns into No.
    EXPECT_EQ(prompts.Message("Replace?", PromptButtons::YesNo), PromptAnswer::No);
    EXPECT_EQ(prompts.Message("Replace?", PromptButtons::YesNo), PromptAnswer::Yes);

    prompts.QueueNumber(std::numeric_limits<double>::infinity());
    prompts.QueueNumber(std::nan(""));
    prompts.QueueNumber(2.5);
    // Infinity and NaN give no value at all, not the 1.0 passed in the call.
    EXPECT_EQ(prompts.AskNumber("Enter Value", 1.0), std::nullopt);
    EXPECT_EQ(prompts.AskNumber("Enter Value", 1.0), std::nullopt);
    EXPECT_EQ(prompts.AskNumber("Enter Value", 1.0), std::optional<double>(2.5));

    struct Case {
        korvo::ValueBoundChoice choice;
        int count;
        bool taken;
    };
    // With a count of 3, index 2 is the last one taken, while 3 and -1 are refused. With a count
    // of 0, index 0 is still taken but 1 is not. An m_which of 0 or 1 is taken and 2 is refused,
    // as is a NaN value.
    const Case cases[] = {
        {{1.0, 1, 2}, 3, true},    {{1.0, 2, 0}, 3, false},  {{1.0, 0, 3}, 3, false},
        {{1.0, 0, -1}, 3, false},  {{1.0, 0, 0}, 0, true},   {{1.0, 0, 1}, 0, false},
        {{std::numeric_limits<double>::quiet_NaN(), 0, 0}, 3, false},
    };
    for (const Case& c : cases) {
        // A refused choice is used up as well, so every case starts with its own choice next in
        // line.
        prompts.QueueValueBound(c.choice);
        EXPECT_EQ(prompts.AskValueBound({}, c.count).has_value(), c.taken)
            << c.choice.m_value << " " << c.choice.m_which << " " << c.choice.m_index << " of " << c.count;
    }

    // This value has a bit set above the low 24 and is refused; the next one fits within them.
    prompts.QueueColour(0x01000000u);
    prompts.QueueColour(0x00FF8000u);
    EXPECT_EQ(prompts.ChooseColour("Colour", 0), std::nullopt);
    EXPECT_EQ(prompts.ChooseColour("Colour", 0), std::optional<std::uint32_t>(0x00FF8000u));
}

TEST(ScriptedPrompts, AppPromptsCanBeReplacedForAScope) {
    korvo::ScriptedPrompts prompts;
    {
        korvo::ScopedAppPrompts scope(prompts);
        korvo::AppPrompts().Warn("careful");
    }
    EXPECT_EQ(prompts.Messages(), std::vector<std::string>{"careful"});
    // Once the scope ends, the shared prompts must no longer refer to this local object, which
    // dies with the test.
    EXPECT_NE(&korvo::AppPrompts(), &prompts);
    // The headless default dismisses questions.
    EXPECT_EQ(korvo::AppPrompts().AskText("x"), std::nullopt);
}

// The prompts of a program nobody answers: messages on standard error, questions dismissed,
// pickers cancelled, and a count of the warnings and errors told.
TEST(StandardErrorPrompts, TellEverythingOnStandardErrorAndCountTheFaults) {
    korvo::StandardErrorPrompts prompts;
    // Capturing has to start before the first message, because the whole output is compared in one
    // piece below.
    testing::internal::CaptureStderr();
    EXPECT_EQ(prompts.Message("fine", korvo::PromptButtons::Ok, korvo::PromptIcon::Information), korvo::PromptAnswer::Ok);
    prompts.Warn("careful");
    EXPECT_EQ(prompts.Message("Close?", korvo::PromptButtons::YesNo, korvo::PromptIcon::Question, "Korvo"),
              korvo::PromptAnswer::No);
    prompts.Error("broken\n");
    // A title is put before its message as "Korvo: ", and a line break is added only where the
    // text lacks one, so "broken\n" does not leave an empty line.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "fine\ncareful\nKorvo: Close?\nbroken\n");
    // The warning and the error count; the information message and the question do not.
    EXPECT_EQ(prompts.Problems(), 2);
    EXPECT_EQ(prompts.OpenFile("Open", "/tmp"), std::nullopt);
    EXPECT_TRUE(prompts.OpenFiles("Open", "/tmp").empty());
    EXPECT_EQ(prompts.SaveFile("Save", "/tmp/a"), std::nullopt);
}
