#pragma once

#include <functional>

class CDrawMekon2DOptions;

// "Transform Overlay": moves, scales and turns the engine model drawn over the image by changing
// the document's model drawing transform directly while the window is open. Every change is
// immediate (Cancel undoes nothing) and ends with m_redraw.
class CTransformOverlayDlg {
public:
    static constexpr const char* kTitle = "Transform Overlay";
    static constexpr double kScaleStep = 1.01;
    static constexpr double kRotateStep = 2.0;   // degrees per press of a rotate button

    explicit CTransformOverlayDlg(CDrawMekon2DOptions* options) : m_options(options) {}
    // The transform the buttons change next (a window follows the active document).
    void SetOptions(CDrawMekon2DOptions* options) { m_options = options; }

    // The fields.
    double m_Degrees = 0.0;           // "Degrees CCW" (group "Rotate")
    double m_XShift = 0.0;            // "X" (group "Shift")
    double m_YShift = 0.0;            // "Y"
    double m_XFactor = 1.0;           // "X Factor" (group "Scale")
    double m_YFactor = 1.0;           // "Y Factor"
    bool m_FixedAspectRatio = true;   // "Fixed Aspect Ratio"

    std::function<void()> m_redraw;

    // "Update": scales multiplied by the factors, the shifts and Degrees CCW added; then the
    // fields go back to factors 1, shifts 0 and 0 degrees. The window stays open.
    void OnUpdate();
    // Rotate "-" / "+": the rotation turned by 2 degrees clockwise / counter-clockwise.
    void OnRotate(int sign);
    // Shift "-" / "+": the offset moved by 1 / scale.
    void OnShiftX(int sign);
    void OnShiftY(int sign);
    // Scale "-" / "+": the scale divided / multiplied by 1.01 and its shift the reverse; with
    // Fixed Aspect Ratio the other axis follows.
    void OnScaleX(int sign);
    void OnScaleY(int sign);
    // Leaving "X Factor" (or "Y Factor") with Fixed Aspect Ratio on copies it to the other.
    void OnXFactorLeft();
    void OnYFactorLeft();

private:
    void ScaleAxis(double& scale, double& shift, int sign);
    void Redraw();

    CDrawMekon2DOptions* m_options;
};
