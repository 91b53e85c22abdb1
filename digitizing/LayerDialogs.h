#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Vector2.h"

class CLayerData;
struct GlobalSettings;

// "Layer Data Settings": where layer files live and whether they load with their image.
struct LayerDataSettingsDlg {
    int m_autoLoad = 1;
    int m_useImagePath = 1;
    std::string m_shortName = "ObjectData";
    std::string m_directory;

    LayerDataSettingsDlg() = default;
    explicit LayerDataSettingsDlg(const GlobalSettings& settings);
    // "Use Image Path" ticked: the short name is edited; otherwise the directory and "Browse".
    bool ShortNameEnabled() const { return m_useImagePath != 0; }
    bool DirectoryEnabled() const { return m_useImagePath == 0; }
    std::string Validate() const { return {}; }
    void Apply(GlobalSettings& settings) const;
};

// "Display Settings" of a layer: colour, line width and marker size.
struct LayerDisplaySettingsDlg {
    std::uint32_t m_colour = 255;
    int m_lineWidth = 2;
    int m_vertexSize = 6;

    LayerDisplaySettingsDlg() = default;
    LayerDisplaySettingsDlg(std::uint32_t colour, int lineWidth, int vertexSize)
        : m_colour(colour), m_lineWidth(lineWidth), m_vertexSize(vertexSize) {}
    // Widths and marker sizes of 0 pixels or more, without an upper bound; "" when fine.
    std::string Validate() const;
};

// "Layer Segments": resampling of a layer.
struct LayerSegmentsDlg {
    CLayerData* m_layer = nullptr;   // not owned
    int m_segments = 0;
    int m_addCount = 0;
    static constexpr int kMaxSegments = 1000000;

    explicit LayerSegmentsDlg(CLayerData* layer) : m_layer(layer) {}
    std::string Validate() const;
    // "Divide": the layer resampled into m_segments even pieces; false when it cannot be.
    bool Divide();
    // "Add" (disabled in the form): fits the curve, changes nothing.
    bool Add();
};

// "Shape Estimation": radii of a cell outline drawn as a layer and its surface tension relative
// to a force. Its side lines and fitted circles live on in the layer's lines and circles.
class CShapeEstimationDlg {
public:
    explicit CShapeEstimationDlg(CLayerData* layer);

    float m_r1Average = 0, m_r1Left = 0, m_r1Right = 0;
    float m_r2Average = 0, m_r2Left = 0, m_r2Right = 0;
    float m_r3Average = 0, m_r3Left = 0, m_r3Right = 0;
    float m_pixelsPerMm = 1000;
    float m_tensionAverage = 0, m_tensionLeft = 0, m_tensionRight = 0;

    // "" when the outline can be measured; else why not (fewer than two points, fewer than two
    // crossings of its centre line). Nothing is computed then.
    const std::string& Refusal() const { return m_refusal; }
    // Takes the geometry from the layer's lines of an earlier opening, or from its outline, and
    // recomputes. False (with Refusal()) when the outline cannot be measured.
    bool OnInitDialog();
    // Rebuilds the layer's 4 lines and 2 circles from the geometry, then ComputeValues.
    void Recompute();
    // The values from the geometry and m_pixelsPerMm; "Pixels/mm" of 0 is refused.
    std::string ComputeValues();
    // The side-line buttons: moves by pixels, then Recompute.
    void MoveLeftLine(double pixels);
    void MoveRightLine(double pixels);
    std::string Validate() const;

    double m_leftX = 0, m_rightX = 0, m_xMin = 0, m_xMax = 0, m_y1 = 0, m_y2 = 0, m_xMid = 0, m_yMid = 0;
    double m_fitRadiusLeft = 0, m_fitRadiusRight = 0;

private:
    CLayerData* m_layer;
    std::vector<Vector2> m_samples;
    std::string m_refusal;
    bool m_ready = false;
};
