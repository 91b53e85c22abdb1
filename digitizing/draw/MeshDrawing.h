#pragma once

#include <string>

class QPainter;
class objectdata;
struct Settings;

// Draws an image's digitised mesh over the view: positions are image coordinates times the
// zoom of the display settings, truncated to device pixels; radii, widths and text sizes are
// device pixels. Every call draws nothing when its display flag is off. A mesh whose edges
// name missing points is drawn without those edges; the first such fault is returned in
// `fault` so the caller can report it once (never a box inside a paint).
namespace MeshDrawing {

struct Context {
    QPainter& painter;
    const objectdata& mesh;
    const Settings& settings;
    int featureRadius = 3;   // lines between points stop this many pixels short of each end
    std::string* fault = nullptr;
};

void DrawPoints(const Context& c);
void DrawLines(const Context& c);
void DrawSelectedEdges(const Context& c);
void DrawHighlightedEdges(const Context& c);
void DrawPointLabels(const Context& c);
void DrawPolygonLabels(const Context& c);
void DrawTriplets(const Context& c);
// Glyphs of the points' misc values ("Miscellaneous"), of the kind m_nMiscType: 0 "Template"
// (a parallelogram from four values), 1 "StrainRate" (a cross and two rates), 2
// "StrainTensor" (two principal axes, red stretching and blue shrinking), 3 "Vectors",
// 4 "Arrow". A point holding fewer values than its kind needs gets none.
void DrawPointStrains(const Context& c);
void DrawRect(const Context& c, int x1, int y1, int x2, int y2, int width);
void DrawStoredRect(const Context& c, int x1, int y1, int x2, int y2);

// The second group, in the order the view draws it: lines, points, labels, triplets.
void DrawMesh(const Context& c);

}  // namespace MeshDrawing
