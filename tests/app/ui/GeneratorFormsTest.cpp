// The circular epithelium form: "Set Defaults" fills the fields (the time coefficients stay
// as typed), and OK with settings that make no model stays open, naming the field.
// With KORVO_SCREENSHOT_DIR set, the form leaves a picture of itself there.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>

#include "app/ui/GeneratorForms.h"
#include "platform/Prompts.h"
#include "tests/app/ui/WidgetApplication.h"

namespace {

QLineEdit* Edit(RecordFormBase& form, const char* label) { return qobject_cast<QLineEdit*>(form.Field(label)); }

}  // namespace

TEST(CircEpitheliumForm, SetDefaultsKeepsTheTimeCoefficients) {
    EnsureWidgetApplication();
    korvo::ScriptedPrompts prompts;
    CCircEpitheliumDlg record;
    CircEpitheliumForm form(record, &prompts, nullptr);
    if (const char* dir = std::getenv("KORVO_SCREENSHOT_DIR")) {
        form.show();
        QCoreApplication::processEvents();
        form.grab().save(QString(dir) + "/circ_epithelium.png");
    }
    Edit(form, "Number Cells")->setText("40");
    Edit(form, "Outer Radius")->setText("800");
    Edit(form, "Mesoderm Apical Tonus")->setText("9");
    Edit(form, "Ectoderm Basal Time Dep. Coefficient")->setText("0.5");
    QPushButton* defaults = nullptr;
    for (QPushButton* b : form.findChildren<QPushButton*>())
        if (b->text() == "Set Defaults") defaults = b;
    ASSERT_NE(defaults, nullptr);
    defaults->click();
    EXPECT_EQ(Edit(form, "Number Cells")->text(), "96");
    EXPECT_EQ(Edit(form, "Outer Radius")->text(), "500");
    EXPECT_EQ(Edit(form, "Mesoderm Apical Tonus")->text(), "5");
    EXPECT_EQ(Edit(form, "Ectoderm Basal Time Dep. Coefficient")->text(), "0.5");
    EXPECT_EQ(record.m_EBTTD, 0.0);   // nothing reaches the record before OK

    Edit(form, "Number Layers")->setText("0");
    form.accept();
    EXPECT_NE(form.Complaint().indexOf("Number Layers"), -1) << form.Complaint().toStdString();
    EXPECT_EQ(record.NumberLayers, 3);
    Edit(form, "Number Layers")->setText("2");
    form.accept();
    EXPECT_EQ(record.NumberLayers, 2);
    EXPECT_EQ(record.m_EBTTD, 0.5);
}
