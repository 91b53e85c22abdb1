#pragma once

#include <gtest/gtest.h>

#include <QAction>

#include "app/CommandRegistry.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/KorvoApplication.h"

// Chooses a document command by its menu text, as the menu does: the action must exist and be
// enabled once the frame has updated its command states.
inline void ChooseDocumentCommand(KorvoApplication& korvo, const char* text) {
    const KorvoCommand* command = korvo.Commands().FindByText(text, CommandOwner::Document);
    ASSERT_NE(command, nullptr) << text;
    QAction* action = korvo.MainFrame()->CommandAction(command->id);
    ASSERT_NE(action, nullptr) << text;
    korvo.MainFrame()->UpdateCommandStates();
    ASSERT_TRUE(action->isEnabled()) << text;
    action->trigger();
}
