#pragma once

#include <string>
#include <vector>

class CKorvoDoc;

// A rectangle of the view in device (drawing) pixels, left <= right, top <= bottom.
struct ViewRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// What the window does after an input has been handled.
struct ViewInputResult {
    // Redraw this document's views; with `allDocuments` every open document (feature points
    // are shared by all documents).
    bool redraw = false;
    bool allDocuments = false;
    // Repaint the whole view, or only these areas, without erasing.
    bool repaintAll = false;
    std::vector<ViewRect> repaint;
    // Zoom to this band (ZoomToRect).
    bool zoomToBand = false;
    ViewRect band;
    // Save the drawing without the image over the entry's fifth channel (multi-channel mode).
    bool exportOverlay = false;
    std::string overlayPath;
    bool overlayMono = false;
    // The step kind to take after the save (CKorvoApp::StepLinkedViews), -1 none.
    int step = -1;
};

// The view's mouse and key input without a window: turns clicks, drags, rubber bands, mouse
// moves and keys on a document's view into edits of its current entry (the digitised mesh,
// the engine model, the active layer, the document's rectangles, the zoom) by the document's
// selection kind and edit operation, and says what the window must repaint. Positions are
// logical positions of the drawing (image position x zoom).
class ViewInput {
public:
    // Keys the view passes on (characters stand for themselves: '1'..'9', 'I', 'M', 'J', 'K',
    // ',', '.').
    enum Key { kEscape = 0x1B, kEnd = 0x100, kHome, kLeft, kUp, kRight, kDown, kDelete };

    explicit ViewInput(CKorvoDoc& doc) : m_doc(doc) {}

    // Whether a left press in the current operation tracks a rubber band: the operation then
    // happens at the release, on the band (BandReleased) or, without a drag, on the click
    // (ClickReleased).
    bool PressTracksBand() const;
    // A left press in an operation that acts at once.
    ViewInputResult LeftPress(int x, int y);
    // The end of a rubber band of the current operation: `band` runs from the press (left,
    // top) to the release (right, bottom), in any direction. The press is handled as every
    // press is (kept as the last click, its feature point added to the line or button set
    // being built), after the band's work.
    ViewInputResult BandReleased(ViewRect band);
    ViewInputResult ClickReleased(int x, int y);
    ViewInputResult LeftRelease(int x, int y);
    ViewInputResult MouseMove(int x, int y);
    ViewInputResult DoubleClick();
    // A right press: the click is kept for the document's "Add Point"; true when the
    // digitising menu is to open (image documents only).
    bool RightPress(int x, int y);
    ViewInputResult KeyUp(int key);

    // Keeps the moving corner (image coordinates) of a crop rectangle inside the image and at
    // the document's crop aspect; the rectangle's left and bottom are the anchor. Sets the
    // rectangle's right and top.
    void ConstrainCropCorner(int x, int y);

    // The description of the item under the mouse after the last move ("" for none).
    const std::string& ItemText() const { return m_itemText; }
    bool HasCapture() const { return m_capture; }
    bool CropDragging() const { return m_cropDragging; }

    // The click in image coordinates (logical / zoom, truncated).
    int ToImageX(int x) const;
    int ToImageY(int y) const;

private:
    void StoreClick(int x, int y);
    void AfterLeftPress(int x, int y, ViewInputResult& result);
    // Whether the information operation acts on the current entry's model: it has one and
    // nodes, cells or edges are chosen.
    bool PicksModel() const;
    void AddTriplet(int x, int y);
    void Redraw(ViewInputResult& result) const;
    void ModelBand(const ViewRect& band);
    void SaveAndStep(int kind, ViewInputResult& result);
    void RemoveOtherEntries(bool before);
    bool NodeRepaintRect(class CMekonData& model, int nodeId, ViewRect& rect) const;
    // Moves the selection of the current entry's mesh and notes the feature points the step
    // left where they were.
    void MoveSelectedOfMesh(class objectdata& mesh, int dx, int dy);
    // Tells the user, once, of the feature points a drag or key move left where they were.
    void TellFeaturePointsNotMoved();

    CKorvoDoc& m_doc;
    int m_lastX = 0, m_lastY = 0;
    bool m_capture = false;
    bool m_cropDragging = false;
    std::string m_itemText;
    // Feature points that a step of the current move could not take off the triangles, in
    // ascending id; a drag moves in many small steps and is told of them once, at its end.
    std::vector<int> m_featurePointsNotMoved;
};
