#pragma once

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

// A model document's digitisation lies at the model's (x, -y), where an image document draws
// its model over the image; the model document draws its model by the model's transform
// instead. The copy of the digitisation whose points lie where that transform draws them, in
// image units at the document's zoom (the mesh drawing multiplies by the zoom): drawn, it lies
// over the model.
objectdata DigitisationAsDrawn(const CKorvoDoc& doc, const objectdata& mesh);
// A view (device) position of a model document as a position of its digitisation: the model
// point under it, (x, -y).
ModelPoint DeviceToDigitisation(const CKorvoDoc& doc, int x, int y);
