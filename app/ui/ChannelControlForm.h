#pragma once

#include <QWidget>
#include <functional>

#include "app/CImageChannelControlDlg.h"
#include "app/ui/CMainFrame.h"

class QCheckBox;
class QComboBox;
class QSlider;

// The "Image Channels" panel, a thin modeless form over CImageChannelControlDlg: one group per
// channel (shown, colour, brightness and contrast, or the blending threshold for channel 4),
// the overlay and output switches, a "Time" slider across the bottom and a "Z" slider at the
// right. Each control acts at once; the sliders of values act when let go, the time and Z
// sliders at every position they pass.
class ChannelControlForm : public QWidget, public ChannelControlWindow {
    Q_OBJECT
public:
    ChannelControlForm(CKorvoApp& app, CKorvoDoc* doc, QWidget* parent = nullptr);

    CImageChannelControlDlg& Record() { return m_record; }
    // The slider or list of a channel (0 .. 3): brightness and contrast of 0 .. 2, the
    // blending slider as channel 3's brightness (no contrast).
    QSlider* BrightnessSlider(int channel) const { return m_brightness[channel]; }
    QSlider* ContrastSlider(int channel) const { return channel < 3 ? m_contrast[channel] : nullptr; }
    QComboBox* ColourList(int channel) const { return m_colour[channel]; }
    QCheckBox* ShownBox(int channel) const { return m_shown[channel]; }
    QSlider* TimeSlider() const { return m_time; }
    QSlider* ZSlider() const { return m_z; }

    // The slider of the step's axis moves to the navigator's position; nothing is loaded.
    void OnNavigated(int kind) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QSlider* ValueSlider(int low, int high, int position);
    void ConnectSettled(QSlider* slider, std::function<void(int)> act);
    void ConnectStepper(QSlider* slider, std::function<void(int, bool)> scroll);

    CImageChannelControlDlg m_record;
    QCheckBox* m_shown[4] = {};
    QComboBox* m_colour[4] = {};
    QSlider* m_brightness[4] = {};
    QSlider* m_contrast[3] = {};
    QSlider* m_time = nullptr;
    QSlider* m_z = nullptr;
    bool m_placed = false;
};
