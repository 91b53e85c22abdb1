// The "Voronoi Interface" form on the offscreen platform.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <cstdlib>

#include "app/VoronoiDialogs.h"
#include "app/ui/VoronoiForms.h"
#include "engine/io/Voronoi2DParameters.h"
#include "tests/app/ui/WidgetApplication.h"

namespace {

using D = C2DVoronoiPropertyDlg;

// The form works on the dialog object, and the dialog on the record r. The test edits widgets and
// then looks at r, or at other widgets that must follow the edit.
TEST(VoronoiPropertyForm, EditsReachTheRecordAndHexMeshShowsFree) {
    EnsureWidgetApplication();
    Voronoi2DParameters r;
    int generated = 0;
    // The comma expression counts the call and then returns 1, so `generated` tells how often
    // generation ran.
    D dialog(r, [&] { return ++generated, 1; });
    VoronoiPropertyForm form(dialog, nullptr);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Voronoi Interface");
    auto* length = qobject_cast<QLineEdit*>(form.Control(D::kLength));
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length->text(), "1000.");
    EXPECT_TRUE(qobject_cast<QPushButton*>(form.Control(D::kPatch))->isChecked());

    qobject_cast<QPushButton*>(form.Control(D::kFormingPoints))->click();
    EXPECT_EQ(dialog.CurrentPage(), D::kFormingPoints);
    auto* cells = qobject_cast<QLineEdit*>(form.Field("Number of Cells To Generate"));
    ASSERT_NE(cells, nullptr);
    cells->setText("12.7");
    // setText does not emit editingFinished, so the test emits it as leaving the field would. The
    // count is cut, not rounded: 12.7 becomes 12 in the record, and the field is rewritten to
    // match.
    emit cells->editingFinished();
    EXPECT_EQ(r.NumberOfCells, 12);
    EXPECT_EQ(cells->text(), "12");
    auto* spacing = qobject_cast<QLineEdit*>(form.Control(D::kSpacing));
    spacing->setText("100");
    emit spacing->editingFinished();
    // Nobody typed in this field: its value follows from leaving the spacing field.
    EXPECT_EQ(qobject_cast<QLineEdit*>(form.Control(D::kMaxPoints))->text(), "66");

    qobject_cast<QPushButton*>(form.Control(D::kBoundaries))->click();
    qobject_cast<QCheckBox*>(form.Control(D::kHex))->click();
    EXPECT_TRUE(r.HexMesh);
    EXPECT_TRUE(qobject_cast<QRadioButton*>(form.Control(D::kAllFree))->isChecked());
    EXPECT_FALSE(qobject_cast<QRadioButton*>(form.Control(D::kAllStraight))->isChecked());
    EXPECT_TRUE(qobject_cast<QRadioButton*>(form.Control(D::kTopFree))->isChecked());

    // "Generate" keeps the form; an edit not yet left counts; Enter generates and closes.
    qobject_cast<QPushButton*>(form.Control(D::kGenerate))->click();
    EXPECT_EQ(generated, 1);
    EXPECT_TRUE(form.isVisible());
    auto* seed = qobject_cast<QLineEdit*>(form.Field("Seed Number"));
    // No editingFinished follows this time, so accept() itself has to collect the text before it
    // generates. The count then reaches 2: one from the button, one from here.
    seed->setText("31");
    form.accept();
    EXPECT_EQ(r.Seed, 31);
    EXPECT_EQ(generated, 2);
    EXPECT_EQ(form.result(), QDialog::Accepted);

    // Pictures of every page on request.
    if (const char* dir = std::getenv("KORVO_SCREENSHOT_DIR")) {
        // Accepting hid the form, so it is shown again before the pictures are taken.
        form.show();
        for (const D::PageInfo& page : D::Pages()) {
            qobject_cast<QPushButton*>(form.Control(page.button))->click();
            form.adjustSize();
            form.grab().save(QString("%1/voronoi_%2.png").arg(dir).arg(page.resource));
        }
    }
}

}  // namespace
