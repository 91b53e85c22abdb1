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
        model.CalculateBoundingBox();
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
    if (!any) return;
    const double m = 0.1 * doc.m_drawWidth;
    const double w = std::fabs(xmax - xmin), h = std::fabs(ymax - ymin);
    double s;
    if (w > 0 && h > 0) s = std::min((doc.m_drawWidth - 2 * m) / w, (doc.m_drawHeight - 2 * m) / h);
    else if (w > 0) s = (doc.m_drawWidth - 2 * m) / w;
    else if (h > 0) s = (doc.m_drawHeight - 2 * m) / h;
    else s = 1.0;
    o.m_XScale = s;
    o.m_YScale = -s;
    o.m_XOffset = m - xmin * s;
    o.m_YOffset = m + ymax * s;
    doc.m_settings.m_bFitModel = false;
}

namespace {

bool FlipModelY(const CKorvoDoc& doc) { return doc.App().m_GlobalSettings.m_bFlipModelY; }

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

void DeviceRectToModel(const CKorvoDoc& doc, int& left, int& top, int& right, int& bottom) {
    const IntPoint a = DeviceToModel(doc, left, top);
    const IntPoint b = DeviceToModel(doc, right, bottom);
    left = a.x;
    top = a.y;
    right = b.x;
    bottom = b.y;
}

objectdata DigitisationAsDrawn(const CKorvoDoc& doc, const objectdata& mesh) {
    objectdata drawn = mesh;
    const CDrawMekon2DOptions& o = doc.m_modelOptions;
    const double zx = doc.m_settings.m_dZoomX != 0 ? doc.m_settings.m_dZoomX : 1.0;
    const double zy = doc.m_settings.m_dZoomY != 0 ? doc.m_settings.m_dZoomY : 1.0;
    for (auto& [id, p] : drawn.m_points) {
        double x = p.x, y = -static_cast<double>(p.y);
        o.RotateModelPoint(x, y);
        double dy = y * o.m_YScale + o.m_YOffset;
        if (FlipModelY(doc)) dy = -dy;
        p.x = static_cast<float>((x * o.m_XScale + o.m_XOffset) / zx);
        p.y = static_cast<float>(dy / zy);
    }
    return drawn;
}

ModelPoint DeviceToDigitisation(const CKorvoDoc& doc, int x, int y) {
    const ModelPoint p = DeviceToModelPoint(doc, x, y);
    return {p.x, -p.y};
}
