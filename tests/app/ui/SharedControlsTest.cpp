/*
 * Tests the range slider, the colour button, the folder dialog and three digitizing forms. The
 * widgets get synthetic mouse and key events and are judged by their state, their signals and the
 * pixels of a grabbed image. The forms are built over a record, and the tests check both what the
 * form shows and when the record changes. Questions to the user go to ScriptedPrompts, whose
 * answers must be queued before the action that asks and whose messages can be read afterwards.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <filesystem>

#include "app/CFolderDialog.h"
#include "app/ui/CColorButton.h"
#include "app/ui/CRangeSlider.h"
#include "app/ui/DigitizingForms.h"
#include "digitizing/CLayerData.h"
#include "platform/Prompts.h"
#include "tests/app/ui/WidgetApplication.h"
#include "tests/digitizing/TempDir.h"

namespace {

// Keeps the codes in the order they arrive. Attached after the set-up calls, it leaves their
// notifications out.
struct Recorder {
    std::vector<int> codes;
    void Attach(CRangeSlider& slider) {
        QObject::connect(&slider, &CRangeSlider::rangeChanged, [this](int code) { codes.push_back(code); });
    }
};

// x and y are in the widget's own coordinates. The held buttons are left during a press or move
// and none on release, as Qt reports them.
void Mouse(QWidget& w, QEvent::Type type, int x, int y) {
    QMouseEvent event(type, QPointF(x, y), w.mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &event);
}

void Key(QWidget& w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(&w, &event);
}

// grab() paints the widget even when it is not shown, and for the slider this also refreshes the
// thumb boxes that mouse presses are tested against. A failed save shows up in the caller as a
// null image.
QString Shot(QWidget& w, const char* name) {
    const QString path = QString::fromStdString((std::filesystem::temp_directory_path() / name).string());
    w.grab().save(path);
    return path;
}

}  // namespace

TEST(RangeSlider, BoundsAndRangesAreNormalisedWithTheirNotifications) {
    EnsureWidgetApplication();
    CRangeSlider slider;
    Recorder r;
    r.Attach(slider);
    slider.SetBounds(5, 2);
    // Reversed bounds are swapped to 2..5, and both ends of the selection land on 2 with one
    // notification each.
    EXPECT_EQ(slider.State().m_min, 2);
    EXPECT_EQ(slider.State().m_max, 5);
    EXPECT_EQ(slider.State().m_left, 2);
    EXPECT_EQ(slider.State().m_right, 2);
    EXPECT_EQ(r.codes, (std::vector<int>{0, 1}));

    CRangeSlider reversed;
    reversed.SetSelectedRange(0.7, 0.3);
    // Unlike the bounds, a reversed selection is stored as given.
    EXPECT_EQ(reversed.State().m_left, 0.7);
    EXPECT_EQ(reversed.State().m_right, 0.3);
}

TEST(RangeSlider, DraggingAndKeys) {
    EnsureWidgetApplication();
    CRangeSlider slider;
    slider.resize(200, 20);   // thumbs 15 wide, travel 170
    // With 170 units over 170 pixels of travel, one pixel is worth exactly one unit, so the
    // numbers below can be read either way.
    slider.SetBounds(0, 170);
    slider.SetSelectedRange(40, 80);
    Recorder r;
    r.Attach(slider);
    const QString shot = Shot(slider, "korvo-range-slider.png");
    const QImage image(shot);
    ASSERT_FALSE(image.isNull());
    // The left thumb covers x 40 to 54 and the right one 95 to 109, so 75 lies in the band and 5
    // on the track before it.
    EXPECT_EQ(image.pixel(75, 10), qRgb(255, 255, 255));   // the band between the thumbs
    EXPECT_EQ(image.pixel(5, 10), qRgb(128, 128, 128));     // the track outside it

    // The band dragged far against the upper bound keeps its width.
    const int bandCentre = (slider.State().m_leftRect.right + slider.State().m_rightRect.left) / 2;
    Mouse(slider, QEvent::MouseButtonPress, bandCentre, 10);
    ASSERT_EQ(slider.State().m_tracking, 1);
    EXPECT_EQ(slider.State().m_trackedPart, CRangeSliderState::kBand);
    Mouse(slider, QEvent::MouseMove, bandCentre + 500, 10);
    Mouse(slider, QEvent::MouseButtonRelease, bandCentre + 500, 10);
    // The right end stops at 170, and the width of 40 puts the left end at 130.
    EXPECT_EQ(slider.State().m_right, 170);
    EXPECT_EQ(slider.State().m_left, 130);
    // Press, move and release together give a single code 2.
    EXPECT_EQ(r.codes, (std::vector<int>{2}));

    // The right thumb dragged below the left end stops there (hit boxes as last painted).
    slider.grab();
    // The band drag has moved the thumbs, so their boxes are read after the repaint.
    const auto& rr = slider.State().m_rightRect;
    const int rx = (rr.left + rr.right) / 2;
    Mouse(slider, QEvent::MouseButtonPress, rx, 10);
    ASSERT_EQ(slider.State().m_tracking, 1);
    EXPECT_EQ(slider.State().m_trackedPart, CRangeSliderState::kRightThumb);
    Mouse(slider, QEvent::MouseMove, 0, 10);
    Mouse(slider, QEvent::MouseButtonRelease, 0, 10);
    // Pixel 0 would ask for a value far below the left end, which still stands at 130.
    EXPECT_EQ(slider.State().m_right, 130);

    // Keys step by one pixel's worth; shift moves the right end only.
    slider.SetSelectedRange(10, 20);
    // One unit per pixel: 10 and 20 become 9 and 19, then shift takes the right end back to 20.
    Key(slider, Qt::Key_Left);
    EXPECT_DOUBLE_EQ(slider.State().m_left, 9);
    EXPECT_DOUBLE_EQ(slider.State().m_right, 19);
    Key(slider, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(slider.State().m_left, 9);
    EXPECT_DOUBLE_EQ(slider.State().m_right, 20);

    // With equal bounds the arrow keys do nothing.
    CRangeSlider flat;
    flat.resize(200, 20);
    flat.SetBounds(3, 3);
    Recorder f;
    f.Attach(flat);
    Key(flat, Qt::Key_Right);
    // The recorder was attached after SetBounds(), so an empty list means the key itself sent
    // nothing.
    EXPECT_TRUE(f.codes.empty());
    EXPECT_EQ(flat.State().m_left, 3);
}

// Each thumb box (pl, 0)-(pl + t, h) and (pr + t, 0)-(pr + 2t, h) has its black outline on its
// own last column; the mid-grey track shows right beside it (a stroked rectangle one pixel too
// wide covered it).
TEST(RangeSlider, ThumbOutlinesStayInsideTheirBoxes) {
    EnsureWidgetApplication();
    struct Case {
        int w, h;
        double lower, upper, left, right;
    };
    // The first case maps pixels to units one to one; the second has fractional values and a
    // height not divisible by four, so rounding matters.
    for (const Case& c : {Case{200, 20, 0, 170, 40, 80}, Case{333, 27, -5, 12.5, -1.25, 9.75}}) {
        SCOPED_TRACE(c.w);
        CRangeSlider slider;
        slider.resize(c.w, c.h);
        slider.SetBounds(c.lower, c.upper);
        slider.SetSelectedRange(c.left, c.right);
        const QImage image = slider.grab().toImage();
        // For 200 by 20 this gives t = 15 and travel = 170; for 333 by 27 integer division gives t
        // = 20 and travel = 293.
        const int t = c.h * 3 / 4, travel = c.w - 2 * t, y = c.h / 2;
        // Adding 0.5 before the cut rounds to the nearest pixel, which works because the values
        // here are not below the lower bound. In the second case -1.25 lies at 62.79 and gives 63,
        // and 9.75 lies at 246.96 and gives 247.
        const auto at = [&](double v) { return static_cast<int>(travel * (v - c.lower) / (c.upper - c.lower) + 0.5); };
        const int pl = at(c.left), pr = at(c.right);
        // In the first case the left thumb is black at 40 and 54, the track shows at 55 and the
        // band begins at 56; the right thumb is black at 95 and 109, with the track at 110.
        EXPECT_EQ(image.pixel(pl, y), qRgb(0, 0, 0));
        EXPECT_EQ(image.pixel(pl + t - 1, y), qRgb(0, 0, 0));
        EXPECT_EQ(image.pixel(pl + t, y), qRgb(128, 128, 128));
        EXPECT_EQ(image.pixel(pl + t + 1, y), qRgb(255, 255, 255));   // the band
        EXPECT_EQ(image.pixel(pr + t, y), qRgb(0, 0, 0));
        EXPECT_EQ(image.pixel(pr + 2 * t - 1, y), qRgb(0, 0, 0));
        EXPECT_EQ(image.pixel(pr + 2 * t, y), qRgb(128, 128, 128));
    }
}

TEST(ColourButton, PaintsItsFaceInTheChosenColour) {
    EnsureWidgetApplication();
    CColorButton button(QStringLiteral("Color"));
    button.resize(80, 30);
    // The swatch value has red in its low byte, whereas qRgb() takes red as its first argument.
    button.SetSwatch(0x0000FF);   // red
    const QImage image(Shot(button, "korvo-colour-button.png"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(6, 6), qRgb(255, 0, 0));
    bool black = false;
    // Where the letters fall depends on the font, so one pure black pixel anywhere in the middle
    // of the face is enough.
    for (int x = 20; x < 60 && !black; ++x)
        for (int y = 8; y < 22 && !black; ++y) black = image.pixel(x, y) == qRgb(0, 0, 0);
    EXPECT_TRUE(black) << "the text";

    button.setEnabled(false);
    const QImage disabled = button.grab().toImage();
    // A disabled button shows a light grey face in place of its colour.
    EXPECT_EQ(disabled.pixel(6, 6), qRgb(0xF0, 0xF0, 0xF0));
}

TEST(FolderDialog, ReturnsOkCancelOrNoFolder) {
    EnsureWidgetApplication();
    TempDir dir;
    korvo::ScriptedPrompts prompts;
    struct Case {
        std::optional<std::filesystem::path> answer;
        int result;
    };
    // The results are 1 for a folder that exists, 2 for a cancelled choice and -1 for a folder
    // that is not there.
    for (const Case& c : {Case{dir.Path(), 1}, Case{std::nullopt, 2}, Case{dir.Path() / "absent", -1}}) {
        prompts.QueuePath(c.answer);
        CFolderDialog dialog("Select ObjectData Directory", "/start", prompts);
        EXPECT_EQ(dialog.DoModal(), c.result);
        // The path is filled for result 1 and stays empty otherwise, even when an absent folder
        // was named.
        EXPECT_EQ(dialog.GetPath(), c.result == 1 ? dir.Path().string() : std::string());
    }
    CFolderDialog dialog("t", "", prompts);
    EXPECT_FALSE(dialog.SetRootFolder((dir.Path() / "absent").string()));
    EXPECT_TRUE(dialog.SetRootFolder(dir.Path().string()));
    EXPECT_TRUE(dialog.SetRootFolder(""));
}

TEST(DigitizingForms, DisplaySettingsRefuseALineWidthOf21AndAcceptZero) {
    EnsureWidgetApplication();
    korvo::ScriptedPrompts prompts;
    CDisplaySettingsDlg record;
    DisplaySettingsForm form(record, prompts);
    auto* width = qobject_cast<QLineEdit*>(form.Field(QStringLiteral("Line Width")));
    ASSERT_NE(width, nullptr);
    width->setText("21");
    form.accept();
    EXPECT_NE(form.Complaint(), "");
    // The refused accept() wrote nothing, so the record still holds its width of 1.
    EXPECT_EQ(record.m_lineWidth, 1u);
    width->setText("0");
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(record.m_lineWidth, 0u);
}

TEST(DigitizingForms, FolderSettingsEnableByUseImagePathAndBrowseCancelKeepsTheFolder) {
    EnsureWidgetApplication();
    korvo::ScriptedPrompts prompts;
    LayerDataSettingsDlg record;
    record.m_directory = "/old";
    LayerDataSettingsForm form(record, prompts);
    // The form opens with the image path in use, which locks Browse and frees the short name;
    // clearing the check swaps the two.
    EXPECT_FALSE(form.BrowseButton()->isEnabled());
    EXPECT_TRUE(form.Field(QStringLiteral("Layer Data Directory Short Name"))->isEnabled());
    qobject_cast<QCheckBox*>(form.Field(QStringLiteral("Use Image Path")))->setChecked(false);
    EXPECT_TRUE(form.BrowseButton()->isEnabled());
    EXPECT_FALSE(form.Field(QStringLiteral("Layer Data Directory Short Name"))->isEnabled());
    // An empty optional plays a cancelled folder choice.
    prompts.QueuePath(std::nullopt);
    form.BrowseButton()->click();
    EXPECT_EQ(qobject_cast<QLineEdit*>(form.Field(QStringLiteral("Layer Data Directory")))->text(), "/old");
    TempDir dir;
    prompts.QueuePath(dir.Path());
    form.BrowseButton()->click();
    form.accept();
    // The browsed folder reaches the record through accept().
    EXPECT_EQ(record.m_directory, dir.Path().string());
    EXPECT_EQ(record.m_useImagePath, 0);
}

namespace {

// A closed outline of 16 points on an ellipse of half-axes 30 and 20 about (50, 50).
CLayerData EllipseOutline() {
    CLayerData layer;
    // Steps of 22.5 degrees put point 0 at x = 80 and point 8 at x = 20, the exact ends of the
    // outline. The first point is not repeated at the end; m_closed marks the outline as closed.
    for (int i = 0; i < 16; ++i) {
        const double a = 2 * 3.14159265358979 * i / 16;
        layer.m_points.emplace_back(50 + 30 * std::cos(a), 50 + 20 * std::sin(a));
        // One id per point keeps the two vectors equally long.
        layer.m_pointIds.push_back(-1);
    }
    layer.m_closed = true;
    return layer;
}

}  // namespace

TEST(DigitizingForms, ShapeEstimationShowsItsValuesAndMovesItsLines) {
    EnsureWidgetApplication();
    korvo::ScriptedPrompts prompts;
    CLayerData layer = EllipseOutline();
    CShapeEstimationDlg record(&layer);
    // The record works on the layer it points to, so the layer is declared first and outlives it.
    ASSERT_TRUE(record.OnInitDialog());
    int redraws = 0;
    ShapeEstimationForm form(record, prompts, [&] { ++redraws; });
    // The ellipse is symmetric about its middle, so both sides must show the same radius.
    EXPECT_EQ(form.Value(QStringLiteral("R1 (um)"), 1)->text(), form.Value(QStringLiteral("R1 (um)"), 2)->text());
    const double leftX = record.m_leftX;
    form.Button(QStringLiteral("Adjust Left Line Location"), QStringLiteral("<--++"))->click();
    EXPECT_DOUBLE_EQ(record.m_leftX, leftX - 5);
    EXPECT_EQ(redraws, 1);
    form.PixelsPerMm()->setText("0");
    form.Update();
    // A scale of 0 is refused with a message, and the record keeps 1000; lengths are 1000 / scale
    // times pixels, so 0 could not be used.
    EXPECT_EQ(record.m_pixelsPerMm, 1000.0f);
    EXPECT_FALSE(prompts.Messages().empty());
}

// A scale typed in "Pixels/mm" is used by the line moves too, not only by "Update": at 500
// pixels/mm every length is twice what it is at 1000, and the field keeps the 500.
TEST(DigitizingForms, ShapeEstimationLineMovesUseTheTypedPixelsPerMm) {
    EnsureWidgetApplication();
    korvo::ScriptedPrompts prompts;
    CLayerData layer = EllipseOutline();
    CShapeEstimationDlg record(&layer);
    ASSERT_TRUE(record.OnInitDialog());
    ShapeEstimationForm form(record, prompts, [] {});
    // The outline spans x 20..80: R1 on the left is 30 pixels from the middle, 30 um at 1000.
    const double r1At1000 = form.Value(QStringLiteral("R1 (um)"), 1)->text().toDouble();
    EXPECT_NEAR(r1At1000, 1000.0 / 1000.0 * (record.m_xMid - record.m_xMin), 0.01);
    for (const QString move : {QStringLiteral("<--"), QStringLiteral("++-->")}) {
        form.PixelsPerMm()->setText("500");
        form.Button(QStringLiteral("Adjust Left Line Location"), move)->click();
        EXPECT_EQ(form.PixelsPerMm()->text(), "500");
        EXPECT_EQ(record.m_pixelsPerMm, 500.0f);
        // Both numbers come from rounded texts, and doubling the first doubles its rounding error,
        // hence the wider tolerance.
        EXPECT_NEAR(form.Value(QStringLiteral("R1 (um)"), 1)->text().toDouble(), 2 * r1At1000, 0.02);
        // R3 is measured from the middle to the line just moved, so m_leftX is read after the
        // click.
        EXPECT_NEAR(record.m_r3Left, 1000.0 / 500.0 * (record.m_xMid - record.m_leftX), 1e-3);
    }
    // A scale that is no number stops the move, with a word, and leaves the line where it was.
    const double leftX = record.m_leftX;
    form.PixelsPerMm()->setText("x");
    form.Button(QStringLiteral("Adjust Left Line Location"), QStringLiteral("-->"))->click();
    EXPECT_EQ(record.m_leftX, leftX);
    EXPECT_EQ(record.m_pixelsPerMm, 500.0f);
    EXPECT_FALSE(prompts.Messages().empty());
}
