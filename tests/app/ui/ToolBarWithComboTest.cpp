/*
 * Replaces one button of a toolbar with an editable combo box and follows a choice from the box to
 * the toolbar's signal. The buttons must be added before CreateComboBox(), which finds its place
 * by button index and returns null when that fails. The box keeps a short list of recent texts,
 * newest first.
 */
#include "app/ui/CToolBarWithCombo.h"

#include <gtest/gtest.h>

#include "app/ui/CSmartComboBox.h"
#include "tests/app/ui/WidgetApplication.h"

namespace {

using Texts = std::vector<std::string>;

TEST(ToolBarWithCombo, ComboTakesTheButtonsPlaceAndReportsItsChoices) {
    EnsureWidgetApplication();
    CToolBarWithCombo bar("Zoom");
    for (const char* text : {"Zoom Out", "Original Size", "Zoom In", "Zoom Rubberband", "Zoom Previous"})
        bar.addAction(text);
    EXPECT_EQ(bar.CreateComboBox(7, 130, 70, 100), nullptr);   // no such button
    // Index 4 is "Zoom Previous", 130 is the id reported later and 70 is the width.
    CSmartComboBox* combo = bar.CreateComboBox(4, 130, 70, 100);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(bar.CreateComboBox(4, 130, 70, 100), nullptr);   // one combo box per toolbar
    EXPECT_EQ(combo->width(), 70);
    EXPECT_TRUE(combo->isEditable());
    // "Zoom Previous" left; the combo box stands last, after the four other buttons.
    const QList<QAction*> actions = bar.actions();
    ASSERT_EQ(actions.size(), 5);
    for (QAction* a : actions) EXPECT_NE(a->text(), "Zoom Previous");
    EXPECT_EQ(bar.widgetForAction(actions[4]), combo);

    for (const char* text : {"400%", "200%", "100%", "50%"}) combo->AddString(text);
    EXPECT_EQ(combo->Strings(), (Texts{"50%", "100%", "200%", "400%"}));
    // A text already in the list moves to the top instead of being added twice.
    EXPECT_EQ(combo->AddString("200%"), 0);
    EXPECT_EQ(combo->Strings(), (Texts{"200%", "50%", "100%", "400%"}));
    EXPECT_EQ(combo->AddString(""), -1);
    for (int k = 0; k < 10; ++k) combo->AddString(std::to_string(10 + k) + "%");
    // Four old texts and ten new ones would make fourteen; the list stops at ten.
    EXPECT_EQ(combo->count(), 10);
    EXPECT_EQ(combo->itemText(0), "19%");

    int reportedId = 0;
    QString reported;
    QObject::connect(&bar, &CToolBarWithCombo::comboActivated, [&](int id, const QString& text) {
        reportedId = id;
        reported = text;
    });
    // "75%" is not in the list, as when a user types it.
    emit combo->textActivated("75%");
    EXPECT_EQ(reportedId, 130);
    EXPECT_EQ(reported, "75%");
}

}  // namespace
