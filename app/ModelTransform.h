#pragma once

#include <map>
#include <vector>

#include "digitizing/CDrawMekon2DOptions.h"

class CKorvoDoc;
class objectdata;

// Keeps the document's model-to-window transform (its model drawing options) in step with the
// zoom. An image document draws models at the image's zoom; a model document fits the box of
// the current model (with the first, middle and last models of the set) into its drawing
// size with a tenth of the width as margin, y upwards. A model of zero width or height (one
// node, a line of nodes) is scaled by its other extent, or 1 when it has none.
void UpdateModelTransform(CKorvoDoc& doc);

// A position in whole units (device pixels, or model units truncated toward zero).
struct IntPoint {
    int x = 0, y = 0;
};

// A view (device) position in model coordinates by the document's model transform:
// ((x - x offset) / x scale, (y - y offset) / y scale) turned back by the rotation, y negated when models are shown
// flipped (GlobalSettings::m_bFlipModelY), each truncated toward zero. A scale of 0 gives 0.
IntPoint DeviceToModel(const CKorvoDoc& doc, int x, int y);
// The same position before the truncation. Picking takes it: a model document is drawn at many
// pixels to the unit, where a position truncated to whole units lies far from what is under the
// pointer (a click on a node of the pulled patch example missed it).
struct ModelPoint {
    double x = 0.0, y = 0.0;
};
ModelPoint DeviceToModelPoint(const CKorvoDoc& doc, int x, int y);
// The reverse: the point turned by the rotation, then (x * x scale + x offset,
// y * y scale + y offset), y negated when flipped,
// truncated toward zero.
IntPoint ModelToDevice(const CKorvoDoc& doc, double x, double y);
// Both corners like DeviceToModel; with models flipped both y values come out negated.
void DeviceRectToModel(const CKorvoDoc& doc, int& left, int& top, int& right, int& bottom);

// The one mapping between the view and the model as the document draws it, which every
// pointer action on the model takes (picks, bands, drags, the hover readout, the areas to
// repaint). An image document draws its model over the image with the model's y turned
// (image rows run down, the model's y up); a model document draws it by its fitted
// transform, whose y scale is negative already. Neither drawing reads the flip of model y, so
// the mapping does not either: the object under the pointer is the one drawn there, whatever
// the flip, the zoom or the scrolling (positions are of the drawing, not of the window).
bool DrawsModelYTurned(const CKorvoDoc& doc);
// The model position drawn at a view (device) position, not rounded.
ModelPoint ViewToModelAsDrawn(const CKorvoDoc& doc, double x, double y);
// Where a model position is drawn, in view (device) pixels, not rounded.
ModelPoint ModelToViewAsDrawn(const CKorvoDoc& doc, double x, double y);

// The overlay model ("Open New Mekon File To Overlay") lies on the model's frame: it is first
// placed by the overlay record's own transform (turned by its rotation, then scaled and shifted
// in model units: "Transform Overlay" sets it while an overlay shows; none at first) and then
// drawn as the model is drawn (turned, scaled to the zoom or the fitted size, its y turned in an
// image document). Without that placement the same file overlaid lies exactly on the model.
// The record the overlay is drawn with: the overlay record's drawing settings, the two
// transforms made one.
CDrawMekon2DOptions OverlayOptionsAsDrawn(const CKorvoDoc& doc);
// Where an overlay model's position is drawn, in view (device) pixels, not rounded.
ModelPoint OverlayToViewAsDrawn(const CKorvoDoc& doc, double x, double y);

// A model document's digitisation lies at the model's (x, -y), where an image document draws
// its model over the image; the model document draws its model by the model's transform
// instead (turned, scaled and moved as the model's drawing is; the flip of model y, which
// that drawing does not read, is not applied). The one mapping by which a model document both
// draws its digitisation and takes the pointer back to it: a digitisation position and the
// position where it is drawn, in image units at the document's zoom (the mesh drawing and the
// mesh's picks multiply and divide by the zoom).
ModelPoint DigitisationToDrawn(const CKorvoDoc& doc, double x, double y);
ModelPoint DrawnToDigitisation(const CKorvoDoc& doc, double x, double y);
// The copy of the digitisation whose points (and polygon centres) lie where the model
// document draws them: drawn, it lies over the model.
objectdata DigitisationAsDrawn(const CKorvoDoc& doc, const objectdata& mesh);

// While it lives, a model document's digitisation lies where the document draws it, so that
// the mesh's own picks, moves, additions and deletions by view position (which read positions
// in image units at the zoom) act on what is under the pointer. When it ends, the points
// left where it put them take back their exact positions; points moved or added meanwhile
// are taken back through the mapping, as are the centres and areas of the polygons that
// changed (a polygon made meanwhile takes its area as its reference area). Nothing in an
// image document, whose digitisation is drawn where it lies. Not to be nested, nor held
// around work that writes or reads the digitisation's file or adds points at positions of
// the digitisation itself (a triplet on a model junction).
class DigitisationPlacedAsDrawn {
public:
    DigitisationPlacedAsDrawn(const CKorvoDoc& doc, objectdata& mesh);
    ~DigitisationPlacedAsDrawn();
    DigitisationPlacedAsDrawn(const DigitisationPlacedAsDrawn&) = delete;
    DigitisationPlacedAsDrawn& operator=(const DigitisationPlacedAsDrawn&) = delete;

private:
    struct Kept {
        float x, y;               // the exact position
        float drawnX, drawnY;     // where it was placed
    };
    struct KeptPolygon {
        std::vector<int> pointIds;
        int centreX, centreY;
        double area;
    };
    const CKorvoDoc& m_doc;
    objectdata* m_mesh = nullptr;   // null: an image document's, left as it is
    std::map<int, Kept> m_points;
    std::map<int, KeptPolygon> m_polygons;   // by polygon id
};
