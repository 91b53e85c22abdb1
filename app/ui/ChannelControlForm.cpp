/*
 * Builds a tool window whose controls act on the m_record member, which holds the state and is
 * asked to do the work. Start values are read from the record and set before the signals are
 * connected, so building the window triggers no action. Value sliders are wired through
 * ConnectSettled, the time and Z sliders through ConnectStepper. In the other direction,
 * OnNavigated lets the record take the step first and then moves the two position sliders to
 * match.
 */
#include "app/ui/ChannelControlForm.h"
#include "app/ui/FormKeys.h"

#include "app/ui/ScreenPlacement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <tuple>

ChannelControlForm::ChannelControlForm(CKorvoApp& app, CKorvoDoc* doc, QWidget* parent)
    : QWidget(parent, Qt::Tool), m_record(app, doc) {
    setWindowTitle(CImageChannelControlDlg::kCaption);
    auto* channels = new QGridLayout;
    for (int k = 0; k < 4; ++k) {
        const QString name = QString("Ch%1").arg(k + 1);
        // The check box names the channel; the frame only groups its controls.
        auto* group = new QGroupBox(this);
        auto* rows = new QGridLayout(group);
        m_shown[k] = new QCheckBox(name, group);
        m_shown[k]->setChecked(m_record.m_bShowChannel[k]);
        m_colour[k] = new QComboBox(group);
        m_colour[k]->setAccessibleName(name + " Colour");
        // Names go in by ascending colour code, so an entry's index is its code, and the index can
        // be handed to OnColour unchanged.
        for (int code = 0; code < CImageChannelControlDlg::kColourCount; ++code)
            m_colour[k]->addItem(CImageChannelControlDlg::ColourName(code));
        // A stored code outside the list shows the nearest entry. The record keeps its own value,
        // because the list is not connected yet.
        m_colour[k]->setCurrentIndex(std::clamp(m_record.m_nColour[k], 0, CImageChannelControlDlg::kColourCount - 1));
        rows->addWidget(m_shown[k], 0, 0);
        rows->addWidget(m_colour[k], 0, 1);
        // m_contrast has three elements, so index 3 must not reach this branch. The fourth channel
        // keeps its blending slider in m_brightness[3] instead.
        if (k < 3) {
            m_brightness[k] = ValueSlider(0, 100, m_record.m_nBrightness[k]);
            m_contrast[k] = ValueSlider(0, 100, m_record.m_nContrast[k]);
            m_brightness[k]->setAccessibleName(name + " Brightness");
            m_contrast[k]->setAccessibleName(name + " Contrast");
            rows->addWidget(new QLabel("Brightness", group), 1, 0);
            rows->addWidget(m_brightness[k], 1, 1);
            rows->addWidget(new QLabel("Contrast", group), 2, 0);
            rows->addWidget(m_contrast[k], 2, 1);
            ConnectSettled(m_brightness[k], [this, k](int v) { m_record.OnBrightness(k, v); });
            ConnectSettled(m_contrast[k], [this, k](int v) { m_record.OnContrast(k, v); });
        } else {
            m_brightness[k] = ValueSlider(0, 200, m_record.m_nBlending);
            m_brightness[k]->setAccessibleName("Blending");
            rows->addWidget(new QLabel("Blending", group), 1, 0);
            rows->addWidget(new QLabel("Threshold", group), 2, 0);
            // The slider spans rows 1 and 2, so it stands beside both the "Blending" and the
            // "Threshold" label.
            rows->addWidget(m_brightness[k], 1, 1, 2, 1);
            ConnectSettled(m_brightness[k], [this](int v) { m_record.OnBlending(v); });
        }
        // k is captured by value because the connections outlive the loop.
        connect(m_shown[k], &QCheckBox::toggled, this, [this, k](bool on) { m_record.OnChannelShown(k, on); });
        connect(m_colour[k], &QComboBox::currentIndexChanged, this, [this, k](int code) { m_record.OnColour(k, code); });
        // Two groups per row: k = 2 gives row 1, column 0, so Ch3 stands under Ch1.
        channels->addWidget(group, k / 2, k % 2);
    }

    auto* ch5 = new QGroupBox("Ch5", this);
    auto* switches = new QVBoxLayout(ch5);
    // This helper lives only as long as the constructor and may capture by reference, but the
    // connected lambda runs later and so holds its own copy of the member pointer.
    auto check = [&](const char* text, bool on, void (CImageChannelControlDlg::*act)(bool)) {
        auto* box = new QCheckBox(text, ch5);
        box->setChecked(on);
        connect(box, &QCheckBox::toggled, this, [this, act](bool value) { (m_record.*act)(value); });
        switches->addWidget(box);
    };
    check("Overlay ObjectData", m_record.m_bOverlayObjectData, &CImageChannelControlDlg::OnOverlayObjectData);
    check("Overlay Layers", m_record.m_bOverlayLayers, &CImageChannelControlDlg::OnOverlayLayers);
    check("Output As Image (on i,j keys)", m_record.m_bOutputAsImage, &CImageChannelControlDlg::OnOutputAsImage);
    check("8 bit Grayscale", m_record.m_bOutputGrey8, &CImageChannelControlDlg::OnOutputGrey8);
    switches->addWidget(new QLabel("(keyboard shortcuts)", ch5));
    switches->addWidget(new QLabel("(i,j,k,m)  (<,>)", ch5));
    switches->addStretch();

    m_time = new QSlider(Qt::Horizontal, this);
    m_time->setAccessibleName("Time");
    m_z = new QSlider(Qt::Vertical, this);
    m_z->setAccessibleName("Z");
    // Slice 0 at the top, as in a stack seen from above.
    m_z->setInvertedAppearance(true);
    // With the appearance inverted, Up and the wheel must be inverted too; otherwise they would
    // move the handle down, away from slice 0.
    m_z->setInvertedControls(true);
    for (auto [slider, high, position] : {std::tuple{m_time, m_record.TimeMax(), m_record.m_nTimePos},
                                          std::tuple{m_z, m_record.ZMax(), m_record.m_nZPos}}) {
        // The range comes before the value, since a slider cuts a value to its current range:
        // under the default 0 to 99, position 150 would become 99.
        slider->setRange(0, high);
        slider->setValue(position);
        slider->setTickInterval(1);
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setSingleStep(1);
        slider->setPageStep(1);
    }
    ConnectStepper(m_time, [this](int position, bool end) { m_record.OnTimeScroll(position, end); });
    ConnectStepper(m_z, [this](int position, bool end) { m_record.OnZScroll(position, end); });

    auto* top = new QHBoxLayout;
    top->addLayout(channels, 1);
    top->addWidget(ch5);
    auto* zColumn = new QVBoxLayout;
    zColumn->addWidget(new QLabel("Z", this), 0, Qt::AlignHCenter);
    zColumn->addWidget(m_z, 1, Qt::AlignHCenter);
    top->addLayout(zColumn);
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(new QLabel("Time", this));
    timeRow->addWidget(m_time, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(timeRow);
    // Its controls act as they change: Enter has nothing to press, Escape closes.
    SetFormKeys(*this, nullptr);
}

// Callers connect the slider after this returns, so a position cut to the range changes only what
// is shown and not the record.
QSlider* ChannelControlForm::ValueSlider(int low, int high, int position) {
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setRange(low, high);
    slider->setValue(std::clamp(position, low, high));
    slider->setTickInterval(5);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setSingleStep(1);
    slider->setPageStep(5);
    slider->setMinimumWidth(120);
    return slider;
}

// While the handle is held, valueChanged is ignored and the release reports the final value: a
// drag from 40 to 60 calls act once, with 60. A page step from 40 has no handle down and calls
// act(45) directly.
void ChannelControlForm::ConnectSettled(QSlider* slider, std::function<void(int)> act) {
    // A drag acts once, when let go; keys and clicks on the groove act at once.
    connect(slider, &QSlider::sliderReleased, this, [slider, act] { act(slider->value()); });
    connect(slider, &QSlider::valueChanged, this, [slider, act](int value) {
        if (!slider->isSliderDown()) act(value);
    });
}

// Relies on actionTriggered, which Qt emits for user actions but not for setValue.
void ChannelControlForm::ConnectStepper(QSlider* slider, std::function<void(int, bool)> scroll) {
    // Every position the user moves the slider to loads; the release that ends a scroll does
    // not. Positions set from navigation elsewhere (OnNavigated) trigger no action.
    connect(slider, &QSlider::actionTriggered, this, [slider, scroll](int action) {
        if (action == QAbstractSlider::SliderNoAction) return;
        // During actionTriggered the slider position is already the new one while value() is still
        // the old one, so value() would lag one step behind.
        const int position = std::clamp(slider->sliderPosition(), slider->minimum(), slider->maximum());
        scroll(position, false);
    });
    // By the release the value has caught up with the position. Key steps have no release and so
    // never report an end.
    connect(slider, &QSlider::sliderReleased, this, [slider, scroll] { scroll(slider->value(), true); });
}

// A false answer from the record leaves both sliders where they are. Otherwise both are set from
// the record, whichever axis moved.
void ChannelControlForm::OnNavigated(int kind) {
    if (!m_record.OnNavigated(kind)) return;
    // The blockers keep setValue from notifying listeners and lift themselves at the end of the
    // scope; the sliders still repaint.
    const QSignalBlocker blockTime(m_time), blockZ(m_z);
    m_time->setValue(m_record.m_nTimePos);
    m_z->setValue(m_record.m_nZPos);
}

void ChannelControlForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show places the window, so a panel that was moved, hidden and shown again
    // stays where the user put it.
    if (m_placed) return;
    m_placed = true;
    // Beside the images: 1000 pixels right of the main window's left edge, at its top.
    PlaceBesideMainWindowOnceFramed(*this, QPoint(1000, 0));
}

void ChannelControlForm::closeEvent(QCloseEvent* event) {
    // The window is deleted later; a document closing with it must not be reached meanwhile.
    m_record.Detach();
    QWidget::closeEvent(event);
}
