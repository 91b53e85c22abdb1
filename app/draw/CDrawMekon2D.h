#pragma once

#include <cstdint>
#include <string>

#include <QFont>
#include <QPointF>

#include "digitizing/CDrawMekon2DOptions.h"
#include "app/MekonColourScale.h"

class CMekonData;
class Element;
class Node;
class QPainter;

// Draws a two-dimensional engine model over what the painter already shows, with the settings
// of one options record (read only; the legends change the transform for their own drawing
// and restore it). Everything is drawn without antialiasing, in device pixels.
class CDrawMekon2D {
public:
    explicit CDrawMekon2D(CDrawMekon2DOptions* options) : m_pOptions(options) {}
    virtual ~CDrawMekon2D() = default;

    // Draws every layer switched on; nothing without a model.
    void Draw(QPainter& painter, CMekonData* model, const CMekonData* referenceModel = nullptr);
    void DrawBackground(QPainter& painter, int left, int top, int right, int bottom);

    QPointF ModelToDevice(double x, double y) const;

    void DrawTensionLegend(int left, int width, int top, int height) { DrawLegend(true, left, width, top, height); }
    void DrawPressureLegend(int left, int width, int top, int height) { DrawLegend(false, left, width, top, height); }

    static std::uint32_t SpectrumColor(double v, double mn, double mx, int w0, int w1) {
        return MekonColour::SpectrumColor(v, mn, mx, w0, w1);
    }
    int WriteSpectrumFile(const std::string& path) const {
        return MekonColour::WriteSpectrumFile(*m_pOptions, path);
    }

    // Primitives in model coordinates.
    void DrawLine(double x0, double y0, double x1, double y1, int width, std::uint32_t colour);
    // Cuts the line a-b (painter coordinates) to the painter's view, widened by the pen's
    // `width`, when an end lies far beyond it; false when nothing of it is in view (or an end is
    // no number).
    static bool ClipToView(const QPainter& p, double width, QPointF& a, QPointF& b);
    void DrawSquare(double x, double y, int width, std::uint32_t colour, int half);
    void DrawCircle(double x, double y, int width, std::uint32_t colour, double radius);
    void DrawArc(double sx, double sy, double ex, double ey, double cx, double cy, double radius, int width,
                 std::uint32_t colour);
    void DrawText(const std::string& text, int size, std::uint32_t colour, double x, double y);
    // A line from p to q with, when head >= 1, an arrow head of that size at q; nothing when the
    // two points are equal.
    void DrawVector(double px, double py, double qx, double qy, int width, std::uint32_t colour, int head);

private:
    void DrawElementOutlines();
    void DrawFilledElements();
    void FillElement(Element& element, bool outline, int lineWidthOverride = -1);
    void DrawEdgeSpecial();
    void DrawNodes();
    void DrawNode(const Node& node);
    void DrawProtrusions();
    void DrawFitArcs();
    void DrawIds();
    void DrawHighlightedEdges();
    void DrawConditions();
    void DrawEdgeWidths();
    void DrawNodeVectors();
    void DrawVecVectors();
    void DrawEdgeGroupVectors();
    void DrawNodeLine(int node1, int node2, int width, std::uint32_t colour);
    void DrawLegends();
    // `parts`: the card under the legend, its bar and texts, or both.
    enum class LegendParts { Card, Content, Both };
    void DrawLegend(bool edgeScale, int left, int width, int top, int height, LegendParts parts = LegendParts::Both);
    // The right and bottom ends of the bar and texts of a legend drawn so (without the card's
    // margin), and where its title goes; false when its texts are too small to draw.
    bool LegendExtent(bool edgeScale, int left, int width, int top, int height, double& right, double& bottom,
                      double* titleX = nullptr, double* titleY = nullptr);
    // The name of the quantity a legend's colours show.
    std::string LegendTitle(bool edgeScale) const;
    // Makes m_font the text font of `size` points on the painter's device; false when it would
    // be less than a pixel high.
    bool UseFont(int size);
    void DrawJunctionAngles();
    void DrawCell2DEdges(Element& element, bool skipBoundary);

    CDrawMekon2DOptions* m_pOptions;
    CMekonData* m_pModel = nullptr;
    const CMekonData* m_pReference = nullptr;
    QPainter* m_pPainter = nullptr;
    // The text font of the last size drawn.
    QFont m_font;
    int m_fontPixels = -1;
    const class QPaintDevice* m_fontDevice = nullptr;
    double m_fontAscent = 0.0;
};
