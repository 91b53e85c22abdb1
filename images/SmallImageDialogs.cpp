/*
 * Checks the values typed into the image dialogs, turns acquisition settings into display texts
 * and measures an image for the statistics dialog. The Validate methods change nothing and report
 * the first problem they meet as a message, with an empty string meaning that the values can be
 * used. CImageStatDlg works differently: its constructor only stores the borrowed image and
 * rectangle, and Apply does the measuring through ImageFunc, so the image must still exist when
 * Apply is called.
 */
#include "images/SmallImageDialogs.h"

#include <algorithm>
#include <cmath>

#include "images/Image.h"
#include "images/ImageFunc.h"
#include "platform/Format.h"

namespace {

// %g keeps six significant digits and drops trailing zeros, so 1234567 reads 1.23457e+06.
std::string Number(double value) { return korvo::Format("%g", value); }

// Rejects NaN and the infinities; range limits are left to the callers.
std::string FiniteCheck(double value, const char* name) {
    return std::isfinite(value) ? std::string() : std::string("Please enter a number for ") + name + ".";
}

}  // namespace

CCameraSettingsDlg::CCameraSettingsDlg(const AcquisitionInfo& info) {
    m_strCamera = info.m_nCamera == 0 ? "Dage MTI C72" : info.m_nCamera == 1 ? "Retiga 1300C" : "?";
    // Integer division drops the remainder: 1999 shows as 1.
    m_strExposure = std::to_string(info.m_nExpose / 1000);
    m_strGain = std::to_string(info.m_nGain);
    m_strOffset = std::to_string(info.m_nOffset);
    m_strBinning = std::to_string(info.m_nBin);
    m_strCooled = info.m_nCool == 1 ? "yes" : info.m_nCool == 0 ? "no" : "";
    m_strXScale = Number(info.m_fXScale);
    m_strYScale = Number(info.m_fYScale);
    m_strLighting = info.m_nLight == 0 ? "Fostec 8375" : info.m_nLight == 1 ? "Volpi" : "?";
    m_strLight1 = std::to_string(info.m_nLight1);
    m_strLight2 = std::to_string(info.m_nLight2);
    m_strTemperature = Number(info.m_fTemp);
}

std::string CCroppingSettingsDlg::Validate() const {
    if (auto m = FiniteCheck(m_dHeight, "the height"); !m.empty()) return m;
    return FiniteCheck(m_dWidth, "the width");
}

std::string CImagePropertiesDlg::Validate() const {
    if (m_nConvertToType < kNoConversion || m_nConvertToType > 2) return "Please choose the type to convert to.";
    if (m_strFileType != "tif" && m_strFileType != "jpg" && m_strFileType != "*")
        return "Please choose the type of the files: tif, jpg or *.";
    return {};
}

CImageStatDlg::CImageStatDlg(const Image* image, int left, int top, int right, int bottom)
    : m_pImage(image), m_rect{left, top, right, bottom} {}

bool CImageStatDlg::Apply() {
    // Without an allocated buffer or with a zero side there is nothing to read, so this check
    // comes before anything touches the pixels.
    if (!m_pImage || !m_pImage->GetBuffer() || m_pImage->GetWidth() <= 0 || m_pImage->GetHeight() <= 0) return false;
    int x0 = 0, y0 = 0, w = m_pImage->GetWidth(), h = m_pImage->GetHeight();
    if (m_nApplyTo == kSelectedRectangle) {
        // The rectangle cut to the image; nothing left measures the whole image.
        const int left = std::max(std::min(m_rect[0], m_rect[2]), 0);
        const int top = std::max(std::min(m_rect[1], m_rect[3]), 0);
        const int right = std::min(std::max(m_rect[0], m_rect[2]), m_pImage->GetWidth());
        const int bottom = std::min(std::max(m_rect[1], m_rect[3]), m_pImage->GetHeight());
        // The corners may come in either order. In an image 100 pixels wide, x values 120 and -10
        // give left 0 and right 100. A rectangle wholly to the right, 120 to 150, gives left 120
        // and right 100, fails this test and keeps the whole-image defaults.
        if (left < right && top < bottom) {
            x0 = left;
            y0 = top;
            w = right - left;
            h = bottom - top;
        }
    }
    ImageFunc f;
    float mean, variance, min, max, median;
    // The locals have no values until this succeeds, so the members are assigned only after the
    // check. The final false asks for sample units instead of fractions of full scale.
    if (f.RegionStatistics(m_pImage, mean, variance, min, max, median, w, h, x0, y0, false) != 1) return false;
    m_dMean = mean;
    m_dVariance = variance;
    m_dMin = std::trunc(min);
    m_dMax = std::trunc(max);
    m_dMedian = median;
    m_dEntropy = f.Entropy(m_pImage, w, h, x0, y0);
    double burn = 0.0, black = 0.0;
    // Only the fractions are used. The limits 0.18 and 0.3 affect just the returned bool, which is
    // dropped here. On an 8-bit grey image level 0.95 counts values above 242 (255 * 0.95 =
    // 242.25, truncated).
    f.FractionAbove(m_pImage, burn, w, h, x0, y0, 0.18, 0.95);
    f.FractionBelow(m_pImage, black, w, h, x0, y0, 0.3, 0.15);
    m_dBurnOut = burn * 100.0;
    m_dBlackOut = black * 100.0;
    return true;
}

std::string CImageStatDlg::Text(double value, bool whole) const {
    return whole ? korvo::Format("%d", static_cast<int>(value)) : korvo::Format("%g", value);
}

std::string CImageRotate::Validate() const { return FiniteCheck(m_fDegrees, "the angle"); }

std::string CZoomDlg::Validate() const {
    const auto check = [](float v, float open, int side, const char* which) -> std::string {
        // The factor the dialog opened with passes even outside the normal range, so pressing OK
        // without a change is not refused. NaN never equals itself and falls through to the
        // message.
        if (v == open && std::isfinite(v) && v > 0) return {};
        // The size limit can only widen the range, since factors up to 50 pass without it. For a
        // side of 400 pixels, 80 draws 32000 and is accepted, while 82 draws 32800 and is refused.
        const bool reachable = side > 0 && static_cast<double>(side) * v < kLargestSide;
        if (std::isfinite(v) && v >= kMinZoom && (v <= kMaxZoom || reachable)) return {};
        // The same limit as a factor for the message: 32768 / 400 = 81.92. A side of 1000 gives
        // 32.768, which is not above 50, so the plain range is shown.
        const double below = side > 0 ? kLargestSide / side : 0.0;
        if (below > kMaxZoom)
            return korvo::Format("Please enter a %s zoom factor from 0.01 to below %g (the image drawn below 32768 pixels).",
                                 which, below);
        return korvo::Format("Please enter a %s zoom factor between 0.01 and 50.", which);
    };
    if (auto m = check(m_fZoomX, m_fOpenX, m_nImageWidth, "X"); !m.empty()) return m;
    return check(m_fZoomY, m_fOpenY, m_nImageHeight, "Y");
}

std::string CSlideShowSettingsDlg::Validate() const {
    // The isfinite test is needed because NaN compares false with both bounds and would pass them.
    if (!std::isfinite(m_fSeconds) || m_fSeconds < 0.0f || m_fSeconds > 9999.0f)
        return "Please enter a time between 0 and 9999 seconds.";
    if (m_nLoop < kPlayOnce || m_nLoop > kBowtie) return "Please choose how the slide show loops.";
    if (m_nDirection != kForward && m_nDirection != kBackward) return "Please choose the direction of the slide show.";
    return {};
}

std::string CMyFileDialog::Validate() const {
    // The field is unsigned, so a negative number converted into it becomes huge and fails the
    // upper bound.
    if (m_nOpenEvery < 1 || m_nOpenEvery > 100) return "Please enter an integer between 1 and 100.";
    return {};
}

std::string CAddTrussDlg::Validate() const {
    // The order of this table decides which field is named when several are not finite.
    const std::pair<double, const char*> values[] = {
        {m_dTonusForce, "the tonus force"}, {m_dKKelvin, "K Kelvin"},   {m_dCKelvin, "C Kelvin"},
        {m_dKMaxwell, "K Maxwell"},         {m_dCMaxwell, "C Maxwell"}, {m_dPoisson, "Poisson's ratio"}};
    for (const auto& [value, name] : values)
        if (auto m = FiniteCheck(value, name); !m.empty()) return m;
    return {};
}
