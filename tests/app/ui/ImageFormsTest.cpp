// The forms of the image dialogs: each opens on its record, writes it back on OK and leaves
// it on Cancel; refusals keep the form open.

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/ui/BalanceImageForm.h"
#include "app/ui/BatchConversionForm.h"
#include "app/ui/ImageProcSettingsForm.h"
#include "app/ui/SmallImageForms.h"
#include "images/CImageLoader.h"
#include "images/CProcessImage.h"
#include "images/ImageFunc.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"
#include "tests/app/ui/WidgetApplication.h"
#include "tests/digitizing/TempDir.h"

namespace {

// The cast gives null when the field under that label is not a QLineEdit, and callers use the
// result unchecked. A label passed here must therefore name a text field; check boxes are fetched
// with Field and a cast of their own.
QLineEdit* EditOf(RecordFormBase& form, const char* label) {
    return qobject_cast<QLineEdit*>(form.Field(QString::fromUtf8(label)));
}

TEST(ImageForms, ZoomFormOkCancelAndProportional) {
    EnsureWidgetApplication();
    CZoomDlg record(1.0f, 1.0f);
    {
        // The first form lives in its own block, so it is gone before the second one opens on the
        // same record.
        ZoomForm form(record);
        EXPECT_EQ(form.XEdit()->text(), "1");
        form.XEdit()->setText("2");
        // QLineEdit::setText does not emit editingFinished, so the test calls the handler for
        // leaving the field itself.
        form.LeftEdit(true);
        EXPECT_EQ(form.YEdit()->text(), "2");   // "Proportional" copies X into Y
        form.reject();
    }
    EXPECT_EQ(record.m_fZoomY, 1.0f);   // Cancel leaves the record
    ZoomForm form(record);
    // 60 is refused, while 0.01 and 50 are taken below. The same form is corrected and accepted
    // after the refusal, so accept() must leave it usable.
    form.XEdit()->setText("60");
    form.accept();
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_NE(form.Complaint(), "");
    form.XEdit()->setText("0.01");
    // Y is typed after X and LeftEdit is not called again, so the two may differ. The record ends
    // with 0.01 and 50, which shows that accept() does not itself copy X into Y.
    form.YEdit()->setText("50");
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(record.m_fZoomX, 0.01f);
    EXPECT_EQ(record.m_fZoomY, 50.0f);
}

TEST(ImageForms, SmallFormsWriteBackOnOk) {
    EnsureWidgetApplication();
    CImageRotate rotate;
    ImageRotateForm rotateForm(rotate);
    // 12.5 has an exact float value, so comparing with EXPECT_EQ is sound here.
    EditOf(rotateForm, "Degrees")->setText("12.5");
    qobject_cast<QCheckBox*>(rotateForm.Field("Keep Dimensions"))->setChecked(true);
    rotateForm.accept();
    EXPECT_EQ(rotate.m_fDegrees, 12.5f);
    EXPECT_EQ(rotate.m_bKeepDimensions, 1);

    CSlideShowSettingsDlg slides;
    SlideShowSettingsForm slideForm(slides);
    EXPECT_EQ(EditOf(slideForm, "Advance Every (Seconds)")->text(), "0.5");
    // Text that is no number is refused, and the same form then takes 2. The loop choice is not
    // touched, so it must come back as the record's default.
    EditOf(slideForm, "Advance Every (Seconds)")->setText("abc");
    slideForm.accept();
    EXPECT_NE(slideForm.result(), QDialog::Accepted);
    EditOf(slideForm, "Advance Every (Seconds)")->setText("2");
    slideForm.accept();
    EXPECT_EQ(slides.m_fSeconds, 2.0f);
    EXPECT_EQ(slides.m_nLoop, CSlideShowSettingsDlg::kContinuous);

    CAddTrussDlg truss;
    AddTrussForm trussForm(truss);
    EditOf(trussForm, "K Kelvin")->setText("3.5");
    // Cancel comes first because the record still holds 0.0; after an accepted 3.5 a leak through
    // reject() would not show. A fresh form then repeats the entry with OK.
    trussForm.reject();
    EXPECT_EQ(truss.m_dKKelvin, 0.0);
    AddTrussForm again(truss);
    EditOf(again, "K Kelvin")->setText("3.5");
    again.accept();
    EXPECT_EQ(truss.m_dKKelvin, 3.5);

    CCroppingSettingsDlg crop;
    CroppingSettingsForm cropForm(crop);
    EditOf(cropForm, "Width")->setText("40");
    cropForm.accept();
    EXPECT_EQ(crop.m_dWidth, 40.0);

    CImagePropertiesDlg properties;
    ImagePropertiesForm propertiesForm(properties);
    // The quality ends in an unsigned member. If the sign were let through, -3 would wrap to a
    // huge quality (4294967293 in 32 bits) instead of being refused.
    EditOf(propertiesForm, "Image Quality (JPEG)")->setText("-3");   // not unsigned
    propertiesForm.accept();
    EXPECT_NE(propertiesForm.result(), QDialog::Accepted);
    EditOf(propertiesForm, "Image Quality (JPEG)")->setText("90");
    propertiesForm.accept();
    EXPECT_EQ(properties.m_nJpegQuality, 90u);
    EXPECT_EQ(properties.m_nConvertToType, CImagePropertiesDlg::kNoConversion);
    EXPECT_EQ(properties.m_strFileType, "tif");
}

TEST(ImageForms, CameraAndStatisticsShowTheirValues) {
    EnsureWidgetApplication();
    // The braces matter: with parentheses in their place this would declare a function, not a
    // form. Acquisition info without values is shown as "?".
    CameraSettingsForm camera(CCameraSettingsDlg{AcquisitionInfo{}});
    EXPECT_EQ(camera.Shown("Camera"), "?");
    EXPECT_EQ(camera.Shown("Lighting"), "?");

    std::unique_ptr<Image> image;
    // Each of the 4 x 4 pixels is 7, so mean and max are 7 whichever part of the image is
    // measured.
    ASSERT_EQ(CImageLoader::CreateImage(image, kImageMono8, kFormatTiff, 4, 4, 7), 0);
    CImageStatDlg stats(image.get(), 0, 0, 2, 2);
    ImageStatForm form(stats);
    // The statistics are not worked out on opening: the mean reads 0 until Apply() runs.
    EXPECT_EQ(form.Shown("Mean"), "0");
    form.Apply();
    EXPECT_EQ(form.Shown("Mean"), "7");
    EXPECT_EQ(form.Shown("Max"), "7");
}

TEST(ImageForms, FileSetOpenChoicesAreChecked) {
    EnsureWidgetApplication();
    korvo::ScriptedPrompts prompts;
    CMyFileDialog record;
    FileSetOpenForm form(record, prompts, QString(), QString());
    // ReadChoices fills the record it is given and returns the complaint, empty when the choices
    // are good. A second record keeps the result apart from the one the form opened on.
    CMyFileDialog read;
    form.OpenEveryEdit()->setText("0");
    EXPECT_NE(form.ReadChoices(read), "");
    // 0 and 101 lie just outside the accepted range and 100 is its upper end. The 5000 typed below
    // passes, so that limit does not hold for the "include first" field.
    form.OpenEveryEdit()->setText("101");
    EXPECT_NE(form.ReadChoices(read), "");
    form.OpenEveryEdit()->setText("100");
    form.IncludeFirstEdit()->setText("5000");
    EXPECT_EQ(form.ReadChoices(read), "");
    EXPECT_EQ(read.m_nIncludeEveryFirst, 5000u);
}

// Members are built in the order declared, and the order counts: the profile needs the folder's
// path, and the application is given the profile and the address of the prompts. Destruction runs
// the other way, so the application goes first. The widget application is ensured in the
// constructor body, before a test makes its first form.
class SettingsFormsTest : public ::testing::Test {
protected:
    SettingsFormsTest() : profile(dir.Path() / "Korvo.ini"), app(profile, &prompts) { EnsureWidgetApplication(); }
    TempDir dir;
    korvo::Profile profile;
    korvo::ScriptedPrompts prompts;
    CKorvoApp app;
};

TEST_F(SettingsFormsTest, ImageProcSettingsFormSetAsDefaultThenCancel) {
    CImageProcSettingsDlg record(app);
    {
        ImageProcSettingsForm form(record, &prompts);
        // Sharpen is valid by itself and "Out High" is not. Finding Sharpen still 0 in the profile
        // shows that one bad field holds back the whole set, not just its own value.
        qobject_cast<QCheckBox*>(form.Field("Sharpen"))->setChecked(true);
        EditOf(form, "Out High")->setText("1.5");
        form.SetAsDefault();
        EXPECT_NE(form.Complaint(), "");   // refused: nothing written
        ImageProcSettings stored;
        stored.Load(profile);
        EXPECT_EQ(stored.Sharpen, 0);
        EditOf(form, "Out High")->setText("0.75");
        form.SetAsDefault();
        stored.Load(profile);
        EXPECT_EQ(stored.Sharpen, 1);
        EXPECT_EQ(stored.HistOutMax, 0.75f);
        form.reject();
    }
    // SetAsDefault() writes to the profile only. The settings the application works with change on
    // OK, as the median size does below.
    EXPECT_EQ(app.m_GlobalSettings.m_imageProc.Sharpen, 0);   // not in use

    ImageProcSettingsForm form(record, &prompts);
    EditOf(form, "Median (Kernel size)")->setText("0");
    form.accept();
    EXPECT_NE(form.result(), QDialog::Accepted);
    EditOf(form, "Median (Kernel size)")->setText("5");
    form.GetSelectionRect();   // no document: the region stays
    EXPECT_EQ(EditOf(form, "Left")->text(), "0");
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(app.m_GlobalSettings.m_imageProc.MedianSize, 5u);
}

TEST_F(SettingsFormsTest, BatchConversionFormDestinationFollowsSameAsSource) {
    CBatchFileConversionDlg record;
    BatchConversionForm form(record, prompts);
    // "Same as source" is on when the form opens, so the destination is locked until the box is
    // cleared.
    EXPECT_FALSE(form.DestinationEdit()->isEnabled());
    form.SameAsSourceBox()->setChecked(false);
    EXPECT_TRUE(form.DestinationEdit()->isEnabled());
    // The scripted answer has to be queued before the browse call that uses it.
    prompts.QueuePath(dir.Path());
    form.BrowseSource();
    EXPECT_EQ(form.SourceEdit()->text().toStdString(), dir.Path().string());
    form.accept();   // no destination yet
    EXPECT_NE(form.result(), QDialog::Accepted);
    // The source folder was already chosen, yet the record stays empty: a refused OK writes none
    // of the fields.
    EXPECT_EQ(record.m_strSourceFolder, "");
    prompts.QueuePath(dir.Path() / "out");
    form.BrowseDestination();
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(record.m_strSourceFolder, dir.Path().string());
    EXPECT_EQ(record.m_bSameAsSource, 0);
    EXPECT_EQ(record.m_nOutputType, CBatchFileConversionDlg::kJpeg);
}

TEST_F(SettingsFormsTest, BalanceFormAppliesAtOnceAndCancelRestores) {
    std::unique_ptr<Image> image;
    ASSERT_EQ(CImageLoader::CreateImage(image, kImageMono8, kFormatTiff, 8, 8, 100), 0);
    CKorvoDoc doc(app);
    {
        CBalanceImageDlg record(image.get(), &doc);
        BalanceImageForm form(record, &prompts);
        // Index 0 is brightness, 1 contrast and 2 gamma, for sliders and edits alike; 50 is the
        // starting value.
        EXPECT_EQ(form.Slider(0)->value(), 50);
        form.Slider(1)->setValue(0);
        // QSlider emits sliderReleased when the user lets go, not on setValue, so the handler is
        // called directly. Contrast 0 turns the flat 100 into 127, and the image changes without
        // OK.
        form.SliderReleased(1);
        EXPECT_EQ(image->Get(0, 0), 127);
        EXPECT_EQ(form.Edit(1)->text(), "0");
        // 201 is one above the largest contrast that may be typed.
        form.Edit(1)->setText("201");
        form.EditLeft(1);
        EXPECT_NE(form.Complaint(), "");
        EXPECT_EQ(record.m_nContrast, 0u);
        // The refused text goes: the field shows the value the image keeps, and says so.
        EXPECT_EQ(form.Edit(1)->text(), "0");
        EXPECT_NE(form.Complaint().indexOf("The value stays 0."), -1) << form.Complaint().toStdString();
        for (const char* typed : {"abc", "-3"}) {
            form.Edit(0)->setText(typed);
            form.EditLeft(0);
            EXPECT_EQ(form.Edit(0)->text(), "50") << typed;
        }
        // A typed contrast may reach 200 but the slider ends at 100, so 150 is accepted and the
        // slider stops at 100.
        form.Edit(1)->setText("150");   // above the slider's end
        form.EditLeft(1);
        EXPECT_EQ(form.Slider(1)->value(), 100);
        EXPECT_FALSE(form.ApplyTo()->button(CBalanceImageDlg::kLayerRegion)->isEnabled());
        form.reject();
    }
    // Contrast has been 0 and then 150 by now, so a pixel of 100 means Cancel restored the opening
    // image, not the last step.
    EXPECT_EQ(image->Get(0, 0), 100);
}

// "Auto Balance" pressed on a dim image: the fields show the balance found (contrast 1270),
// the contrast slider stops at its end, the image takes that balance, and leaving or typing
// in another field does not refuse the value found. A typed contrast keeps its range.
TEST_F(SettingsFormsTest, BalanceFormAutoBalanceShowsAndAppliesTheValuesFound) {
    std::unique_ptr<Image> image;
    ASSERT_EQ(CImageLoader::CreateImage(image, kImageMono8, kFormatTiff, 6, 6, 0), 0);
    // The values run from 0 to 10 out of 255, dim enough for the balance found to leave the range
    // that can be typed.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) image->Set(x, y, static_cast<std::uint16_t>(x + y));
    // One copy keeps the opening pixels for the gamma check; the other is balanced directly
    // through ImageFunc, to compare with what the form does.
    std::unique_ptr<Image> original, expected;
    ASSERT_EQ(CImageLoader::CopyImage(original, image.get()), 0);
    ASSERT_EQ(CImageLoader::CopyImage(expected, image.get()), 0);
    unsigned b = 50, c = 50, g = 50;
    ImageFunc f;
    ASSERT_EQ(f.AutoBalance(expected.get(), b, c, g), 1);
    // The rest of the test depends on a contrast beyond both the slider's 100 and the typed limit
    // of 200, so it stops here if the balance comes out otherwise.
    ASSERT_EQ(c, 1270u);
    f.AdjustBrightnessContrast(expected.get(), b, c, g);
    auto pixels = [](const Image& i) {
        std::vector<int> v;
        for (int y = 0; y < i.GetHeight(); ++y)
            for (int x = 0; x < i.GetWidth(); ++x) v.push_back(i.Get(x, y));
        return v;
    };

    CKorvoDoc doc(app);
    CBalanceImageDlg record(image.get(), &doc);
    BalanceImageForm form(record, &prompts);
    QPushButton* autoBalance = nullptr;
    for (QPushButton* button : form.findChildren<QPushButton*>())
        if (button->text() == "Auto Balance") autoBalance = button;
    ASSERT_NE(autoBalance, nullptr);
    autoBalance->click();
    EXPECT_EQ(form.Edit(0)->text(), QString::number(b));
    EXPECT_EQ(form.Edit(1)->text(), "1270");
    EXPECT_EQ(form.Edit(2)->text(), "50");
    EXPECT_EQ(form.Slider(1)->value(), 100);
    EXPECT_EQ(pixels(*image), pixels(*expected));
    if (const char* dir = std::getenv("KORVO_SCREENSHOT_DIR")) {
        form.show();
        form.grab().save(QString(dir) + "/balance_auto.png");
    }

    form.EditLeft(1);   // left as shown: nothing typed, nothing refused
    EXPECT_EQ(form.Complaint(), "");
    EXPECT_EQ(record.m_nContrast, 1270u);
    form.Edit(2)->setText("60");
    form.EditLeft(2);
    EXPECT_EQ(form.Complaint(), "");
    EXPECT_EQ(record.m_nGamma, 60u);
    // Gamma 60 with the contrast found, from the pixels the dialog opened on.
    ASSERT_EQ(CImageLoader::CopyImage(expected, original.get()), 0);
    // Brightness, contrast and gamma are applied in one pass. Adding gamma on top of pixels
    // already balanced could differ, through rounding and clipping at 0 and 255.
    CProcessImage(expected.get()).AdjustBalance(original.get(), static_cast<int>(b), 1270, 60);
    EXPECT_EQ(pixels(*image), pixels(*expected));
    // Changing the text by one makes it a typed value, held to 0 to 200. The field returns to
    // 1270, the value in use, and is not cut to 200.
    form.Edit(1)->setText("1271");
    form.EditLeft(1);
    EXPECT_EQ(form.Complaint(), "Please enter a contrast between 0 and 200. The value stays 1270.");
    EXPECT_EQ(record.m_nContrast, 1270u);
    EXPECT_EQ(form.Edit(1)->text(), "1270");
    form.reject();
}

}  // namespace
