/*
 * Holds the values and rules of four layer dialogs without any window code: fields are filled from
 * the settings or a layer, checked by Validate, which returns "" when they pass, and written back.
 * Shape estimation samples the layer's curve in its constructor, and OnInitDialog must then
 * succeed before Recompute or ComputeValues do any work. Recompute replaces the layer's lines and
 * circles, so the layer itself carries the geometry from one opening to the next. The layer is
 * borrowed and has to outlive the dialog.
 */
#include "digitizing/LayerDialogs.h"

#include <cmath>

#include "digitizing/GlobalSettings.h"
#include "digitizing/CLayerData.h"
#include "platform/geometry/CircleFit2.h"

LayerDataSettingsDlg::LayerDataSettingsDlg(const GlobalSettings& s)
    : m_autoLoad(s.m_bAutoLoadLayerData), m_useImagePath(s.m_bLayerDataUseImagePath),
      m_shortName(s.m_strLayerDataShortName), m_directory(s.m_strLayerDataDir) {}

void LayerDataSettingsDlg::Apply(GlobalSettings& s) const {
    s.m_bAutoLoadLayerData = m_autoLoad;
    s.m_bLayerDataUseImagePath = m_useImagePath;
    s.m_strLayerDataShortName = m_shortName;
    s.m_strLayerDataDir = m_directory;
}

std::string LayerDisplaySettingsDlg::Validate() const {
    // The layer's own settings have no upper bound (0 to 20 is the mesh dialog's range): a
    // wide line or a large marker is the user's to choose. A negative one draws nothing.
    if (m_lineWidth < 0) return "Line Width must be 0 or more.";
    if (m_vertexSize < 0) return "Node Radius must be 0 or more.";
    return {};
}

std::string LayerSegmentsDlg::Validate() const {
    if (m_segments < 0) return "The number of segments must be 0 or more.";
    // Each segment end becomes a point of the layer, resampled on the window's thread: a
    // hundred million of them held the window for minutes and gigabytes.
    if (m_segments > kMaxSegments)
        return "The number of segments must be at most " + std::to_string(kMaxSegments) + ".";
    if (m_addCount < 0) return "The number of points to add must be 0 or more.";
    return {};
}

// Validation comes before the layer call, so a count out of range never reaches the layer. False
// does not say which test failed; Validate gives the text.
bool LayerSegmentsDlg::Divide() { return m_layer && Validate().empty() && m_layer->DivideIntoSegments(m_segments); }

bool LayerSegmentsDlg::Add() { return m_layer && m_layer->AddPointsBetween(m_addCount); }

CShapeEstimationDlg::CShapeEstimationDlg(CLayerData* layer) : m_layer(layer) {
    int count = 0;
    if (m_layer) m_layer->SampleCurve(count, m_samples);
}

bool CShapeEstimationDlg::OnInitDialog() {
    // Cleared first, so that after a refusal Recompute returns at once and leaves the layer's
    // lines and circles alone.
    m_ready = false;
    if (!m_layer || m_layer->m_points.size() < 2 || m_samples.empty()) {
        m_refusal = "Shape Estimation needs a layer of at least two points.";
        return false;
    }
    if (m_layer->m_lines.size() == 4 && m_layer->m_circles.size() == 2) {
        // Left by an earlier opening: its line positions are reused.
        const auto& l = m_layer->m_lines;
        // Reads back the order in which Recompute pushes: centre line, horizontal line, left line,
        // right line. Far ends are start plus extent, so x 10 with dx 80 gives m_xMax 90. Change
        // both places together.
        m_xMid = l[0].x;
        m_y1 = l[0].y;
        m_y2 = l[0].y + l[0].dy;
        m_xMin = l[1].x;
        m_yMid = l[1].y;
        m_xMax = l[1].x + l[1].dx;
        m_leftX = l[2].x;
        m_rightX = l[3].x;
    } else {
        m_xMin = m_xMax = m_samples.front().X();
        for (const Vector2& p : m_samples) {
            m_xMin = std::min(m_xMin, p.X());
            m_xMax = std::max(m_xMax, p.X());
        }
        m_xMid = (m_xMin + m_xMax) / 2;
        int crossings = 0;
        for (std::size_t i = 1; i < m_samples.size() && crossings < 2; ++i) {
            const double a = m_samples[i - 1].X(), b = m_samples[i].X();
            // The tests are strict, so samples at X 4, 5, 6 with the centre at 5 count once,
            // through the other branch. A step from 4 to 6 takes the mean of the two Y values.
            if ((a < m_xMid && m_xMid < b) || (a > m_xMid && m_xMid > b)) {
                (crossings == 0 ? m_y1 : m_y2) = (m_samples[i - 1].Y() + m_samples[i].Y()) / 2;
                ++crossings;
            } else if (b == m_xMid && a != m_xMid) {
                // A sample right on the line (a symmetric outline has two) is where it crosses.
                (crossings == 0 ? m_y1 : m_y2) = m_samples[i].Y();
                ++crossings;
            }
        }
        if (crossings < 2) {
            m_refusal = "Shape Estimation needs an outline that crosses its centre line twice.";
            return false;
        }
        m_yMid = (m_y1 + m_y2) / 2;
        // The side lines start 15% in from either end: an outline from 100 to 300 gets them at 130
        // and 270.
        m_leftX = m_xMin + 0.15 * (m_xMax - m_xMin);
        m_rightX = m_xMin + 0.85 * (m_xMax - m_xMin);
    }
    m_refusal.clear();
    m_ready = true;
    Recompute();
    return true;
}

void CShapeEstimationDlg::Recompute() {
    if (!m_ready) return;
    m_layer->m_lines.clear();
    m_layer->m_circles.clear();
    m_layer->m_lines.push_back({m_xMid, m_y1, 0, m_y2 - m_y1});
    m_layer->m_lines.push_back({m_xMin, m_yMid, m_xMax - m_xMin, 0});
    m_layer->m_lines.push_back({m_leftX, m_y1, 0, m_y2 - m_y1});
    m_layer->m_lines.push_back({m_rightX, m_y1, 0, m_y2 - m_y1});
    // Fits a circle to the samples strictly outside one side line. A failed fit still pushes a
    // circle, with a NaN radius, which keeps the count at the 2 that OnInitDialog looks for; the
    // dialog's own radius becomes 0.
    const auto fit = [&](bool left, double& radius) {
        std::vector<Vector2> side;
        for (const Vector2& p : m_samples)
            if (left ? p.X() < m_leftX : p.X() > m_rightX) side.push_back(p);
        Circle2 circle;
        circle.Center = Vector2(0, 0);
        circle.Radius = std::nan("");
        if (!QuadraticCircleFit2(static_cast<int>(side.size()), side.data(), circle)) circle.Radius = std::nan("");
        m_layer->m_circles.push_back({circle.Center.X(), circle.Center.Y(), circle.Radius});
        radius = std::isnan(circle.Radius) ? 0.0 : circle.Radius;
    };
    fit(true, m_fitRadiusLeft);
    fit(false, m_fitRadiusRight);
    ComputeValues();
}

std::string CShapeEstimationDlg::Validate() const {
    // Written as a negation so that NaN is refused too.
    if (!(m_pixelsPerMm > 0)) return "Pixels/mm must be more than 0.";
    return {};
}

std::string CShapeEstimationDlg::ComputeValues() {
    if (!m_ready) return m_refusal;
    if (std::string refusal = Validate(); !refusal.empty()) return refusal;
    // Micrometres per pixel: 500 pixels/mm gives 2.
    const double a = 1000.0 / m_pixelsPerMm;
    m_r1Left = static_cast<float>(a * (m_xMid - m_xMin));
    m_r1Right = static_cast<float>(a * (m_xMax - m_xMid));
    m_r2Left = static_cast<float>(a * m_fitRadiusLeft);
    m_r2Right = static_cast<float>(a * m_fitRadiusRight);
    m_r3Left = static_cast<float>(a * (m_xMid - m_leftX));
    m_r3Right = static_cast<float>(a * (m_rightX - m_xMid));
    // With r1 = r2 = 100 and r3 = 50 this is 50 / pi / 2500 * 1000000, about 6366. An r2 of 0,
    // from a failed fit, makes 1 / r2 infinite and the result 0.
    const auto tension = [](double r1, double r2, double r3) {
        return static_cast<float>(1.0 / (1.0 / r2 + 1.0 / r1) / 3.14159265359 / r3 / r3 * 1000000.0);
    };
    m_tensionLeft = tension(m_r1Left, m_r2Left, m_r3Left);
    m_tensionRight = tension(m_r1Right, m_r2Right, m_r3Right);
    m_r1Average = (m_r1Left + m_r1Right) / 2;
    m_r2Average = (m_r2Left + m_r2Right) / 2;
    m_r3Average = (m_r3Left + m_r3Right) / 2;
    // The mean of the two tensions, not the tension of the averaged radii.
    m_tensionAverage = (m_tensionLeft + m_tensionRight) / 2;
    return {};
}

// Positive pixels move the line right, which shrinks m_r3Left and hands more samples to the left
// fit.
void CShapeEstimationDlg::MoveLeftLine(double pixels) {
    m_leftX += pixels;
    Recompute();
}

void CShapeEstimationDlg::MoveRightLine(double pixels) {
    m_rightX += pixels;
    Recompute();
}
