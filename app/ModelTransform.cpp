/*
 * Maps positions between the window and a document's model, overlay and digitisation by the
 * scales, offsets and rotation in its model drawing options. UpdateModelTransform sets the scales
 * and offsets that the other functions read, so it must run after a change of zoom or drawing size
 * and before positions are mapped. On the way to the window a position is turned, then scaled,
 * then shifted; the way back undoes these in reverse order. DigitisationPlacedAsDrawn applies the
 * digitisation's mapping to a mesh in place and takes it back when it ends.
 */
#include "app/ModelTransform.h"

#include <algorithm>
#include <cmath>

#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "digitizing/objectdata.h"
#include "engine/model/CMekonData.h"

void UpdateModelTransform(CKorvoDoc& doc) {
    CDrawMekon2DOptions& o = doc.m_modelOptions;
    if (!doc.m_isModelDocument) {
        o.m_XScale = doc.m_settings.m_dZoomX;
        o.m_YScale = doc.m_settings.m_dZoomY;
        o.m_XOffset = o.m_YOffset = 0;
        return;
    }
    const int count = doc.GetEntryCount();
    const int current = doc.m_currentIndex;
    bool any = false;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    auto unite = [&](int index) {
        const CImageEntry* entry = doc.GetEntry(index);
        if (!entry || !entry->m_pModel) return;
        CMekonData& model = *entry->m_pModel;
        // Computed afresh, so that nodes moved since the last call count in the fit.
        model.CalculateBoundingBox();
        // The first box found is taken as it is; uniting it with the zeros above would pull the
        // origin into the fit.
        if (!any) {
            xmin = model.m_BoxMinX; xmax = model.m_BoxMaxX; ymin = model.m_BoxMinY; ymax = model.m_BoxMaxY;
            any = true;
            return;
        }
        xmin = std::min(xmin, model.m_BoxMinX);
        xmax = std::max(xmax, model.m_BoxMaxX);
        ymin = std::min(ymin, model.m_BoxMinY);
        ymax = std::max(ymax, model.m_BoxMaxY);
    };
    unite(current);
    if (current != count - 1) unite(count - 1);
    if (current != 0) unite(0);
    if (current != count - 1) unite(count / 2);
    // With no model to fit, the previous transform stays and m_bFitModel is not cleared.
    if (!any) return;
    const double m = 0.1 * doc.m_drawWidth;
    const double w = std::fabs(xmax - xmin), h = std::fabs(ymax - ymin);
    double s;
    // The smaller ratio lets both extents fit. A 1000 by 800 drawing has m = 100; a box 10 wide
    // and 20 high gives min(800 / 10, 600 / 20) = 30.
    if (w > 0 && h > 0) s = std::min((doc.m_drawWidth - 2 * m) / w, (doc.m_drawHeight - 2 * m) / h);
    else if (w > 0) s = (doc.m_drawWidth - 2 * m) / w;
    else if (h > 0) s = (doc.m_drawHeight - 2 * m) / h;
    else s = 1.0;
    o.m_XScale = s;
    o.m_YScale = -s;
    // Puts xmin at the left margin and ymax at the top one. With s = 30, xmin = 5 and ymax = 20
    // the offsets are -50 and 700, so x = 5 and y = 20 are both drawn at 100.
    o.m_XOffset = m - xmin * s;
    o.m_YOffset = m + ymax * s;
    doc.m_settings.m_bFitModel = false;
}

namespace {

bool FlipModelY(const CKorvoDoc& doc) { return doc.App().m_GlobalSettings.m_bFlipModelY; }

// Infinities and NaN give 0, as converting them to int is undefined.
int Truncate(double v) { return std::isfinite(v) ? static_cast<int>(v) : 0; }

}  // namespace

ModelPoint DeviceToModelPoint(const CKorvoDoc& doc, int x, int y) {
    const CDrawMekon2DOptions& o = doc.m_modelOptions;
    double mx = o.m_XScale != 0 ? (x - o.m_XOffset) / o.m_XScale : 0.0;
    double my = o.m_YScale != 0 ? (y - o.m_YOffset) / o.m_YScale : 0.0;
    o.UnrotateModelPoint(mx, my);
    if (FlipModelY(doc)) my = -my;
    return {mx, my};
}

IntPoint DeviceToModel(const CKorvoDoc& doc, int x, int y) {
    const ModelPoint p = DeviceToModelPoint(doc, x, y);
    return {Truncate(p.x), Truncate(p.y)};
}

IntPoint ModelToDevice(const CKorvoDoc& doc, double x, double y) {
    const CDrawMekon2DOptions& o = doc.m_modelOptions;
    o.RotateModelPoint(x, y);
    double dy = y * o.m_YScale + o.m_YOffset;
    if (FlipModelY(doc)) dy = -dy;
    return {Truncate(x * o.m_XScale + o.m_XOffset), Truncate(dy)};
}

bool DrawsModelYTurned(const CKorvoDoc& doc) { return !doc.m_isModelDocument; }

ModelPoint ViewToModelAsDrawn(const CKorvoDoc& doc, double x, double y) {
    const CDrawMekon2DOptions& o = doc.m_modelOptions;
    // An image document's y scale is its zoom, so it is negated here: at zoom 2, device y 60 is
    // model y -30. ModelToViewAsDrawn must choose the sign alike, or picks and drawing part.
    const double yScale = DrawsModelYTurned(doc) ? -o.m_YScale : o.m_YScale;
    double mx = o.m_XScale != 0 ? (x - o.m_XOffset) / o.m_XScale : 0.0;
    double my = yScale != 0 ? (y - o.m_YOffset) / yScale : 0.0;
    o.UnrotateModelPoint(mx, my);
    return {mx, my};
}

ModelPoint ModelToViewAsDrawn(const CKorvoDoc& doc, double x, double y) {
    const CDrawMekon2DOptions& o = doc.m_modelOptions;
    const double yScale = DrawsModelYTurned(doc) ? -o.m_YScale : o.m_YScale;
    o.RotateModelPoint(x, y);
    return {x * o.m_XScale + o.m_XOffset, y * yScale + o.m_YOffset};
}

CDrawMekon2DOptions OverlayOptionsAsDrawn(const CKorvoDoc& doc) {
    const CDrawMekon2DOptions& model = doc.m_modelOptions;
    const double yScale = DrawsModelYTurned(doc) ? -model.m_YScale : model.m_YScale;
    // The copy keeps the overlay's own drawing settings; only the five transform fields are
    // replaced.
    CDrawMekon2DOptions drawn = doc.m_overlayOptions;
    const CDrawMekon2DOptions& place = doc.m_overlayOptions;
    // Turned by both (about the model origin), then the placement's scale and shift taken
    // through the model's: x' = sx (ax x + bx) + ox.
    drawn.m_Rotation = model.m_Rotation + place.m_Rotation;
    // With model scale 2 and offset 10, and placement scale 3 and shift 4, x goes to 2 * (3x + 4)
    // + 10 = 6x + 18: scale 6, offset 18.
    drawn.m_XScale = model.m_XScale * place.m_XScale;
    drawn.m_YScale = yScale * place.m_YScale;
    drawn.m_XOffset = model.m_XScale * place.m_XOffset + model.m_XOffset;
    drawn.m_YOffset = yScale * place.m_YOffset + model.m_YOffset;
    return drawn;
}

ModelPoint OverlayToViewAsDrawn(const CKorvoDoc& doc, double x, double y) {
    const CDrawMekon2DOptions o = OverlayOptionsAsDrawn(doc);
    o.RotateModelPoint(x, y);
    return {x * o.m_XScale + o.m_XOffset, y * o.m_YScale + o.m_YOffset};
}

// The corners are not reordered: under a fitted transform without turn or flip, top comes back as
// the larger y.
void DeviceRectToModel(const CKorvoDoc& doc, int& left, int& top, int& right, int& bottom) {
    const IntPoint a = DeviceToModel(doc, left, top);
    const IntPoint b = DeviceToModel(doc, right, bottom);
    left = a.x;
    top = a.y;
    right = b.x;
    bottom = b.y;
}

namespace {

// A zoom of 0 or no number counts as 1, in both directions of the mapping alike.
double ZoomOf(double z) { return z != 0 && std::isfinite(z) ? z : 1.0; }

// Truncated toward zero; 0 for what no int holds (a point drawn far outside any window).
int WholeOrZero(double v) { return std::fabs(v) < 2147483647.0 ? static_cast<int>(std::trunc(v)) : 0; }

// The polygons' centres (the truncated mean of the points they have, as the mesh computes
// them) where their points now lie; a missing point is passed over without a word, as this
// runs on every move of the pointer and the mesh's own operations report it.
void CentrePolygonsQuietly(objectdata& mesh) {
    for (ZPoly& poly : mesh.m_polygons) {
        double sx = 0.0, sy = 0.0;
        int n = 0;
        for (const int id : poly.pointIds)
            if (const ZPoint* p = mesh.FindPoint(id)) sx += p->x, sy += p->y, ++n;
        // Divides by the points found, not by the ids listed: x of 10 and 21 with a third point
        // missing gives 15.5, kept as 15.
        poly.centreX = n ? WholeOrZero(sx / n) : 0;
        poly.centreY = n ? WholeOrZero(sy / n) : 0;
    }
}

// Moves the mesh's points (and polygon centres) to where the model document draws them.
void PlaceAsDrawn(const CKorvoDoc& doc, objectdata& mesh) {
    for (auto& [id, p] : mesh.m_points) {
        const ModelPoint d = DigitisationToDrawn(doc, p.x, p.y);
        p.x = static_cast<float>(d.x);
        p.y = static_cast<float>(d.y);
    }
    // Must follow the loop, as the centres are taken from the moved points.
    CentrePolygonsQuietly(mesh);
}

}  // namespace

ModelPoint DigitisationToDrawn(const CKorvoDoc& doc, double x, double y) {
    const CDrawMekon2DOptions& o = doc.m_modelOptions;
    // The digitisation lies at the model's (x, -y), so y is turned before the model's transform.
    // With scales 30 and -30, offsets -50 and 700 and zoom 2, (5, -20) becomes model (5, 20),
    // device (100, 100) and drawn (50, 50).
    double mx = x, my = -y;
    o.RotateModelPoint(mx, my);
    return {(mx * o.m_XScale + o.m_XOffset) / ZoomOf(doc.m_settings.m_dZoomX),
            (my * o.m_YScale + o.m_YOffset) / ZoomOf(doc.m_settings.m_dZoomY)};
}

ModelPoint DrawnToDigitisation(const CKorvoDoc& doc, double x, double y) {
    const CDrawMekon2DOptions& o = doc.m_modelOptions;
    const double dx = x * ZoomOf(doc.m_settings.m_dZoomX), dy = y * ZoomOf(doc.m_settings.m_dZoomY);
    // A scale of 0 cannot be undone; the coordinate is then 0 before the turn back.
    double mx = o.m_XScale != 0 ? (dx - o.m_XOffset) / o.m_XScale : 0.0;
    double my = o.m_YScale != 0 ? (dy - o.m_YOffset) / o.m_YScale : 0.0;
    o.UnrotateModelPoint(mx, my);
    return {mx, -my};
}

objectdata DigitisationAsDrawn(const CKorvoDoc& doc, const objectdata& mesh) {
    objectdata drawn = mesh;
    PlaceAsDrawn(doc, drawn);
    return drawn;
}

// Holds a reference to the document and a pointer to the mesh, so both must outlive it.
DigitisationPlacedAsDrawn::DigitisationPlacedAsDrawn(const CKorvoDoc& doc, objectdata& mesh) : m_doc(doc) {
    if (!doc.m_isModelDocument) return;
    m_mesh = &mesh;
    // Taken before PlaceAsDrawn, which overwrites the centres.
    for (const ZPoly& poly : mesh.m_polygons)
        m_polygons.emplace(poly.id, KeptPolygon{poly.pointIds, poly.centreX, poly.centreY, poly.area});
    for (const auto& [id, p] : mesh.m_points) m_points.emplace(id, Kept{p.x, p.y, 0.0f, 0.0f});
    PlaceAsDrawn(doc, mesh);
    // Read back from the mesh after the rounding to float, so that the destructor can tell an
    // untouched point by exact comparison.
    for (const auto& [id, p] : mesh.m_points) {
        Kept& kept = m_points.at(id);
        kept.drawnX = p.x, kept.drawnY = p.y;
    }
}

// Maps back by the document's transform and zoom as they are now; if either changed since the
// constructor, moved and added points would land elsewhere.
DigitisationPlacedAsDrawn::~DigitisationPlacedAsDrawn() {
    if (!m_mesh) return;
    objectdata& mesh = *m_mesh;
    std::vector<int> changed;   // ascending, as the map is walked
    for (auto& [id, p] : mesh.m_points) {
        const auto kept = m_points.find(id);
        // An untouched point gets its kept position and not one mapped back, so rounding cannot
        // make it drift from one use to the next.
        if (kept != m_points.end() && p.x == kept->second.drawnX && p.y == kept->second.drawnY) {
            p.x = kept->second.x, p.y = kept->second.y;
            continue;
        }
        const ModelPoint d = DrawnToDigitisation(m_doc, p.x, p.y);
        p.x = static_cast<float>(d.x);
        p.y = static_cast<float>(d.y);
        changed.push_back(id);
    }
    for (std::size_t i = 0; i < mesh.m_polygons.size(); ++i) {
        ZPoly& poly = mesh.m_polygons[i];
        const auto kept = m_polygons.find(poly.id);
        // A polygon counts as made when its id is new or its list of points differs, in order too.
        const bool made = kept == m_polygons.end() || kept->second.pointIds != poly.pointIds;
        const bool moved = std::any_of(poly.pointIds.begin(), poly.pointIds.end(), [&](int id) {
            return std::binary_search(changed.begin(), changed.end(), id);
        });
        // Both must be false: the kept centre and area hold only for the same points at their old
        // positions.
        if (!made && !moved) {
            poly.centreX = kept->second.centreX, poly.centreY = kept->second.centreY;
            poly.area = kept->second.area;
            continue;
        }
        // Runs once all points are back, so centre and area are measured in the digitisation's own
        // units.
        mesh.CalculatePolyCenter(static_cast<int>(i));
        poly.area = mesh.CalculatePolyArea(static_cast<int>(i));
        // A polygon known before keeps its reference area even when its points moved or its list
        // changed.
        if (kept == m_polygons.end()) poly.area0 = poly.area;
    }
}
