#include "app/ViewInput.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/IDPromptDlg.h"
#include "app/ModelTransform.h"
#include "digitizing/CLayerData.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "platform/Prompts.h"
#include "engine/model/TripleJunction.h"
#include "images/Image.h"
#include "platform/Profile.h"

namespace {

// Edit operations of the document's settings. (No name here may repeat one of ViewInput's
// keys: inside its members the class's own name would win, and a case would never match.)
enum Operation {
    kNothing = 0, kMove = 1, kDeleteItems = 2, kAdd = 3, kInformation = 4, kSelect = 5, kSetHomeView = 7,
    kZoomBand = 8, kCreateLayer = 9, kEditLayer = 10, kAddLayerPoint = 11, kAddLayerPoints = 12,
    kDeleteLayerPoint = 13, kDeleteLayerPoints = 14, kLabelLayerPoint = 15, kLabelLayerPoints = 16,
    kCropping = 17, kPickLayer = 18,
};

// Selection kinds.
enum Kind { kPoints = 1, kPolygons = 2, kFeaturePoints = 4, kEdges = 5, kLayers = 6, kTriplets = 7 };

// A triplet is placed on the nearest free junction only within this many image pixels.
constexpr double kTripletReach = 10.0;

ViewRect Normalised(ViewRect r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

void AddRects(std::vector<ViewRect>& out, const std::vector<MeshRect>& rects) {
    for (const MeshRect& r : rects) out.push_back({r.left, r.top, r.right, r.bottom});
}

// Moves the selected (or marked) nodes of the model by (dx, dy) in its units; when some node
// moved, the document counts as changed: the model differs from its file.
// By any distance, not whole units: a node dragged follows the pointer.
void MoveNodes(CKorvoDoc& doc, CMekonData& model, double dx, double dy, bool marked) {
    if (dx == 0 && dy == 0) return;
    bool moved = false;
    for (const auto& [id, node] : model.m_Nodes)
        if (marked ? node->m_Marked : node->m_Selected) {
            node->m_Current[0] += dx;
            node->m_Current[1] += dy;
            moved = true;
        }
    if (moved) doc.SetModifiedFlag();
}

}  // namespace

int ViewInput::ToImageX(int x) const {
    const double z = m_doc.m_settings.m_dZoomX;
    return z != 0 ? static_cast<int>(x / z) : x;
}

int ViewInput::ToImageY(int y) const {
    const double z = m_doc.m_settings.m_dZoomY;
    return z != 0 ? static_cast<int>(y / z) : y;
}

void ViewInput::Redraw(ViewInputResult& result) const {
    result.redraw = true;
    if (m_doc.m_settings.m_nSelectionKind == kFeaturePoints) result.allDocuments = true;
}

void ViewInput::MoveSelectedOfMesh(objectdata& mesh, int dx, int dy) {
    for (const int id : mesh.MoveSelected(dx, dy)) {
        const auto at = std::lower_bound(m_featurePointsNotMoved.begin(), m_featurePointsNotMoved.end(), id);
        if (at == m_featurePointsNotMoved.end() || *at != id) m_featurePointsNotMoved.insert(at, id);
    }
}

void ViewInput::TellFeaturePointsNotMoved() {
    if (m_featurePointsNotMoved.empty()) return;
    const std::string text = objectdata::FeaturePointsNotMovedText(m_featurePointsNotMoved);
    m_featurePointsNotMoved.clear();
    m_doc.Prompts().Message(text, korvo::PromptButtons::Ok, korvo::PromptIcon::Warning);
}

void ViewInput::StoreClick(int x, int y) {
    korvo::Profile& profile = m_doc.App().Profile();
    profile.WriteInt("Data", "PointX", ToImageX(x));
    profile.WriteInt("Data", "PointY", ToImageY(y));
}

bool ViewInput::PressTracksBand() const {
    const Settings& s = m_doc.m_settings;
    switch (s.m_nEditOperation) {
    case kNothing:
    case kDeleteItems:
    case kSelect:
    case kSetHomeView:
    case kZoomBand: return true;
    // A document that shows a model picks its nodes, cells and edges by click and band, an
    // image document too: its model is drawn over the image, and what is drawn under the
    // pointer is what a click takes. An image document without one (or with triplets chosen,
    // which the hover does not take from the model either) keeps the press that drags the
    // highlighted point of its digitisation.
    case kInformation: return m_doc.m_isModelDocument || m_doc.App().m_GlobalSettings.m_bFlipModelY || PicksModel();
    default: return false;
    }
}

// --- Left button ---

ViewInputResult ViewInput::LeftPress(int x, int y) {
    ViewInputResult result;
    StoreClick(x, y);
    Settings& s = m_doc.m_settings;
    CImageEntry* entry = m_doc.GetCurrentEntry();
    switch (s.m_nEditOperation) {
    case kMove:
    case kEditLayer:
        m_capture = true;
        m_lastX = x, m_lastY = y;
        m_featurePointsNotMoved.clear();
        break;
    case kInformation:
        // Image documents: the highlighted point follows a drag (moved at the release).
        m_capture = true;
        m_lastX = x, m_lastY = y;
        break;
    case kAdd:
        m_lastX = x, m_lastY = y;
        if (!entry) break;
        if (s.m_nSelectionKind == kTriplets) {
            AddTriplet(x, y);
        } else {
            const DigitisationPlacedAsDrawn drawn(m_doc, entry->m_ObjectData);
            entry->m_ObjectData.AddItemAt(x, y);
        }
        Redraw(result);
        break;
    case kCreateLayer:
        m_lastX = x, m_lastY = y;
        if (CLayerData* layer = m_doc.ActiveLayer()) layer->AddPoint(x, y, s.m_dZoomX, s.m_dZoomY);
        result.redraw = true;
        break;
    case kAddLayerPoint:
    case kAddLayerPoints:
        m_lastX = x, m_lastY = y;
        if (CLayerData* layer = m_doc.ActiveLayer()) layer->InsertPoint(x, y, s.m_dZoomX, s.m_dZoomY);
        if (s.m_nEditOperation == kAddLayerPoint) s.m_nEditOperation = kEditLayer;
        result.redraw = true;
        break;
    case kDeleteLayerPoint:
    case kDeleteLayerPoints:
        m_lastX = x, m_lastY = y;
        if (CLayerData* layer = m_doc.ActiveLayer()) layer->DeleteSelectedPoint();
        if (s.m_nEditOperation == kDeleteLayerPoint) s.m_nEditOperation = kEditLayer;
        result.redraw = true;
        break;
    case kLabelLayerPoint:
    case kLabelLayerPoints:
        m_lastX = x, m_lastY = y;
        if (CLayerData* layer = m_doc.ActiveLayer(); layer && layer->m_selected >= 0) {
            IDPromptDlg prompt;
            if (prompt.DoModal(m_doc.Prompts())) {
                layer->SetSelectedPointID(static_cast<int>(prompt.m_id));
                result.redraw = true;
            }
        }
        if (s.m_nEditOperation == kLabelLayerPoint) s.m_nEditOperation = kEditLayer;
        break;
    case kCropping:
        m_doc.m_selectRect.left = ToImageX(x);
        m_doc.m_selectRect.bottom = ToImageY(y);
        m_cropDragging = true;
        break;
    case kPickLayer:
        m_lastX = x, m_lastY = y;
        if (s.m_nSelectionKind != kLayers) break;
        m_doc.ClearActiveLayer();
        s.m_nEditOperation = kInformation;
        if (const int id = m_doc.FindNearestLayer(x, y); id != 999888777) {
            m_doc.SetActiveLayer(id);
            result.redraw = true;
            s.m_nEditOperation = kEditLayer;
        }
        break;
    default: break;
    }
    AfterLeftPress(x, y, result);
    return result;
}

void ViewInput::AfterLeftPress(int x, int y, ViewInputResult& result) {
    CKorvoApp& app = m_doc.App();
    GlobalSettings& g = app.m_GlobalSettings;
    if (!g.m_bAddingFeatureLine && !g.m_bAddingFeatureButton) return;
    CImageEntry* entry = m_doc.GetCurrentEntry();
    int id = 0;
    if (!entry) return;
    {
        const DigitisationPlacedAsDrawn drawn(m_doc, entry->m_ObjectData);
        if (!entry->m_ObjectData.GetNearestFeaturePointID(x, y, &id)) return;
    }
    if (g.m_bAddingFeatureLine && app.m_nCurrentFeatureLine >= 0 &&
        app.m_nCurrentFeatureLine < static_cast<int>(app.m_FeatureGrid.m_lines.size()))
        app.m_FeatureGrid.m_lines[static_cast<std::size_t>(app.m_nCurrentFeatureLine)].ids.push_back(id);
    if (g.m_bAddingFeatureButton && app.m_nCurrentFeatureButton >= 0 &&
        app.m_nCurrentFeatureButton < static_cast<int>(app.m_FeatureGrid.m_buttons.size()))
        app.m_FeatureGrid.m_buttons[static_cast<std::size_t>(app.m_nCurrentFeatureButton)].ids.push_back(id);
    result.redraw = true;
    result.allDocuments = true;
}

void ViewInput::AddTriplet(int x, int y) {
    CImageEntry* entry = m_doc.GetCurrentEntry();
    std::vector<TripleJunction>& candidates = m_doc.m_tripletCandidates;
    if (!entry) return;
    if (candidates.empty()) {
        m_doc.App().WriteOutput("Add triplet: the image has no free model junction (a node where three cell edges "
                                "meet) to place a triplet on.\n");
        return;
    }
    // The junctions are kept at the model's (x, -y). The click is taken back through the
    // model's drawing (an image document's zoom, a model document's fitted frame, a placement
    // made with "Transform Overlay"), so the junction found is the one drawn under the
    // pointer; the reach, in image pixels at the zoom, becomes the same distance on the screen
    // in model units.
    double px = x / m_doc.m_settings.m_dZoomX, py = y / m_doc.m_settings.m_dZoomY;
    double reach = kTripletReach;
    if (entry->m_pModel) {
        const ModelPoint p = ViewToModelAsDrawn(m_doc, x, y);
        px = p.x, py = -p.y;
        const double scale = std::fabs(m_doc.m_modelOptions.m_XScale);
        reach = scale > 0 ? kTripletReach * m_doc.m_settings.m_dZoomX / scale : 0.0;
    }
    std::vector<int> excluded;
    for (;;) {
        double distance = 0;
        const int k = FindNearestJunction(px, py, distance, candidates, excluded);
        if (k < 0) return;
        if (entry->m_ObjectData.TripletExists(candidates[static_cast<std::size_t>(k)])) {
            excluded.push_back(k);
            if (excluded.size() >= candidates.size()) return;
            continue;
        }
        if (distance < reach) {
            entry->m_ObjectData.InsertTriplet(candidates[static_cast<std::size_t>(k)], nullptr);
            candidates.erase(candidates.begin() + k);
            m_doc.m_settings.m_nEditOperation = kInformation;
        }
        return;
    }
}

void ViewInput::ModelBand(const ViewRect& band) {
    CImageEntry* entry = m_doc.GetCurrentEntry();
    if (!entry || !entry->m_pModel) return;
    const ModelPoint a = ViewToModelAsDrawn(m_doc, band.left, band.top);
    const ModelPoint b = ViewToModelAsDrawn(m_doc, band.right, band.bottom);
    CMekonData& model = *entry->m_pModel;
    const double xmin = std::min(a.x, b.x), xmax = std::max(a.x, b.x);
    const double ymin = std::min(a.y, b.y), ymax = std::max(a.y, b.y);
    switch (m_doc.m_settings.m_nSelectionKind) {
    case kPoints: model.ToggleNodesInBox(xmin, xmax, ymax, ymin); break;
    case kPolygons: model.ToggleCellsInBox(xmin, xmax, ymax, ymin); break;
    case kEdges: model.ToggleEdgesInBox(xmin, xmax, ymax, ymin); break;
    default: break;
    }
}

ViewInputResult ViewInput::BandReleased(ViewRect band) {
    ViewInputResult result;
    // The press that started the band is a click like any other: it is kept for "Add Point",
    // and after the band's own work it adds its feature point to the line or button set
    // being built.
    const int pressX = band.left, pressY = band.top;
    StoreClick(pressX, pressY);
    band = Normalised(band);
    Settings& s = m_doc.m_settings;
    CImageEntry* entry = m_doc.GetCurrentEntry();
    // A model document's digitisation is picked where it is drawn, through the model's transform.
    std::optional<DigitisationPlacedAsDrawn> drawn;
    if (entry) drawn.emplace(m_doc, entry->m_ObjectData);
    auto setSelectRect = [&] {
        m_doc.m_selectRect = {ToImageX(band.left), ToImageY(band.top), ToImageX(band.right), ToImageY(band.bottom)};
    };
    switch (s.m_nEditOperation) {
    case kNothing:
        setSelectRect();
        result.redraw = true;
        break;
    case kDeleteItems:
        if (entry) entry->m_ObjectData.DeleteInRect(band.left, band.top, band.right, band.bottom);
        Redraw(result);
        break;
    case kInformation:
        setSelectRect();
        if (entry && !entry->m_pModel) entry->m_ObjectData.ToggleSelectionInRect(band.left, band.top, band.right, band.bottom);
        else ModelBand(band);
        result.redraw = true;
        break;
    case kSelect:
        if (entry) entry->m_ObjectData.ToggleSelectionInRect(band.left, band.top, band.right, band.bottom);
        result.redraw = true;
        break;
    case kSetHomeView:
        if (entry) m_doc.SetHomeView(entry->m_ObjectData.GetItemsInRect(band.left, band.top, band.right, band.bottom),
                                     m_doc.m_currentIndex);
        result.redraw = true;
        break;
    case kZoomBand:
        result.zoomToBand = true;
        result.band = band;
        s.m_nEditOperation = s.m_nPreviousEditMode;
        break;
    default: break;
    }
    drawn.reset();   // the feature-point pick places the mesh as drawn itself
    AfterLeftPress(pressX, pressY, result);
    return result;
}

ViewInputResult ViewInput::ClickReleased(int x, int y) {
    ViewInputResult result;
    StoreClick(x, y);
    Settings& s = m_doc.m_settings;
    CImageEntry* entry = m_doc.GetCurrentEntry();
    std::optional<DigitisationPlacedAsDrawn> drawn;
    if (entry) drawn.emplace(m_doc, entry->m_ObjectData);
    switch (s.m_nEditOperation) {
    case kNothing: break;
    case kDeleteItems:
        if (entry) entry->m_ObjectData.DeleteClose(x, y);
        Redraw(result);
        break;
    case kInformation:
        if (entry && entry->m_pModel) {
            const ModelPoint p = ViewToModelAsDrawn(m_doc, x, y);
            CMekonData& model = *entry->m_pModel;
            const double scale = std::fabs(m_doc.m_modelOptions.m_XScale);
            const double tolerance = scale > 0 ? m_doc.m_modelOptions.m_NodeSize / scale : 0.0;
            switch (s.m_nSelectionKind) {
            case kPoints: model.ToggleNodeAtPoint(p.x, p.y, tolerance); break;
            case kPolygons: model.ToggleCellAtPoint(p.x, p.y, tolerance); break;
            case kEdges: model.ToggleEdgeAtPoint(p.x, p.y, tolerance); break;
            default: break;
            }
        } else if (entry) {
            entry->m_ObjectData.SelectClose(x, y);
        }
        m_capture = true;
        m_lastX = x, m_lastY = y;
        result.redraw = true;
        break;
    case kSelect:
        if (entry) entry->m_ObjectData.SelectClose(x, y);
        result.redraw = true;
        break;
    case kSetHomeView:
        if (entry) m_doc.SetHomeView(entry->m_ObjectData.GetItemsAt(x, y), m_doc.m_currentIndex);
        result.redraw = true;
        break;
    case kZoomBand:
        // A click is no band: the zoom stays, the operation before the zoom comes back.
        s.m_nEditOperation = s.m_nPreviousEditMode;
        break;
    default: break;
    }
    drawn.reset();   // the feature-point pick places the mesh as drawn itself
    AfterLeftPress(x, y, result);
    return result;
}

ViewInputResult ViewInput::LeftRelease(int x, int y) {
    ViewInputResult result;
    Settings& s = m_doc.m_settings;
    CImageEntry* entry = m_doc.GetCurrentEntry();
    switch (s.m_nEditOperation) {
    case kMove:
        if (m_capture) {
            m_capture = false;
            Redraw(result);
            TellFeaturePointsNotMoved();
        }
        break;
    case kInformation:
        if (m_capture) {
            m_capture = false;
            if (!entry) break;
            const DigitisationPlacedAsDrawn drawn(m_doc, entry->m_ObjectData);
            if (entry->m_ObjectData.MoveHighlightedPoint(x - m_lastX, y - m_lastY)) result.redraw = true;
        }
        break;
    case kEditLayer:
        if (m_capture) {
            m_capture = false;
            if (CLayerData* layer = m_doc.ActiveLayer();
                layer && layer->MoveSelectedPoint(x - m_lastX, y - m_lastY, s.m_dZoomX, s.m_dZoomY))
                result.redraw = true;
        }
        break;
    case kCropping: m_cropDragging = false; break;
    default: break;
    }
    m_capture = false;
    return result;
}

// --- Mouse move ---

ViewInputResult ViewInput::MouseMove(int x, int y) {
    ViewInputResult result;
    m_itemText.clear();
    Settings& s = m_doc.m_settings;
    CImageEntry* entry = m_doc.GetCurrentEntry();
    if (!entry) return result;
    objectdata& mesh = entry->m_ObjectData;
    // A model document's digitisation is picked and moved where it is drawn.
    const DigitisationPlacedAsDrawn drawn(m_doc, mesh);
    switch (s.m_nEditOperation) {
    case kMove:
        if (!m_capture) break;
        MoveSelectedOfMesh(mesh, x - m_lastX, y - m_lastY);
        if (entry->m_pModel && s.m_nSelectionKind == kPoints) {
            // The pointer's step in the model's own units and direction (a model document is
            // drawn scaled with its y axis up, a model may be drawn flipped), as a click picks.
            // Not rounded to whole units: where one unit is many pixels the node would lag
            // behind the pointer or not move at all; the steps add up to the pointer's way.
            const ModelPoint from = ViewToModelAsDrawn(m_doc, m_lastX, m_lastY), to = ViewToModelAsDrawn(m_doc, x, y);
            MoveNodes(m_doc, *entry->m_pModel, to.x - from.x, to.y - from.y, false);
        }
        m_lastX = x, m_lastY = y;
        break;
    case kAdd:
        if (!m_capture && mesh.HighlightNearestPoint(x, y)) AddRects(result.repaint, mesh.InvalidatePoints());
        break;
    case kInformation:
        if (entry->m_pModel && s.m_nSelectionKind != kTriplets) {
            CMekonData& model = *entry->m_pModel;
            // The item drawn under the mouse: nodes, cells and edges alike.
            const ModelPoint p = ViewToModelAsDrawn(m_doc, x, y);
            switch (s.m_nSelectionKind) {
            case kPoints: {
                m_itemText = model.GetNodeInfoText(p.x, p.y);
                const int before = model.m_HoverNode;
                const double scale = std::fabs(m_doc.m_modelOptions.m_XScale);
                const double reach = scale > 0 ? 2.0 * m_doc.m_modelOptions.m_NodeSize / scale : 0.0;
                if (model.MarkNodeAtPoint(p.x, p.y, reach)) {
                    ViewRect r;
                    if (NodeRepaintRect(model, model.m_HoverNode, r)) result.repaint.push_back(r);
                    if (NodeRepaintRect(model, before, r)) result.repaint.push_back(r);
                }
                break;
            }
            case kPolygons: m_itemText = model.GetElementInfoText(p.x, p.y); break;
            case kEdges: m_itemText = model.GetEdgeInfoText(p.x, p.y); break;
            default: break;
            }
        } else if (!m_capture) {
            if (s.m_nSelectionKind == kLayers) {
                m_itemText = m_doc.GetLayerNameAt(x, y);
                break;
            }
            // With edges chosen, the highlight's own search gives the readout: one walk over the
            // edges per move instead of two.
            const bool edges = s.m_nSelectionKind == 5;
            if (!edges) m_itemText = mesh.GetCloseItemInfo(x, y);
            if (mesh.HighlightNearestPoint(x, y)) AddRects(result.repaint, mesh.InvalidatePoints());
            if (mesh.HighlightNearestEdge(x, y)) AddRects(result.repaint, mesh.InvalidateEdges());
            if (edges) m_itemText = mesh.HighlightedEdgeInfo();
            if (mesh.HighlightNearestPolygon(x, y)) AddRects(result.repaint, mesh.InvalidateHighlightedPolygon());
        }
        break;
    case kEditLayer:
    case kDeleteLayerPoint:
    case kDeleteLayerPoints:
    case kLabelLayerPoint:
    case kLabelLayerPoints:
        if (m_capture) break;
        if (CLayerData* layer = m_doc.ActiveLayer()) {
            m_itemText = layer->GetSelectedPointText();
            if (layer->SelectNearestPoint(x, y, s.m_dZoomX, s.m_dZoomY))
                layer->InvalidateSelection([&](int l, int t, int r, int b) { result.repaint.push_back({l, t, r, b}); },
                                           s.m_dZoomX, s.m_dZoomY);
        }
        break;
    case kCropping:
        if (!m_cropDragging) break;
        ConstrainCropCorner(ToImageX(x), ToImageY(y));
        result.repaintAll = true;
        break;
    default: break;
    }
    return result;
}

bool ViewInput::PicksModel() const {
    const CImageEntry* entry = m_doc.GetCurrentEntry();
    const int kind = m_doc.m_settings.m_nSelectionKind;
    return entry && entry->m_pModel && (kind == kPoints || kind == kPolygons || kind == kEdges);
}

bool ViewInput::NodeRepaintRect(CMekonData& model, int nodeId, ViewRect& rect) const {
    const CDrawMekon2DOptions& o = m_doc.m_modelOptions;
    if (!o.m_ShowNodes || nodeId == -1) return false;
    const Node* node = model.FindNode(nodeId);
    if (!node) {
        m_doc.Prompts().Inform("Inconsistant Mesh InvalidatePoints\n");
        return false;
    }
    const Vector2 at = node->GetXY();
    // Where the node is drawn (rounded as the drawing rounds it).
    const ModelPoint drawn = ModelToViewAsDrawn(m_doc, at.x, at.y);
    const int dx = static_cast<int>(std::floor(drawn.x + 0.5)), dy = static_cast<int>(std::floor(drawn.y + 0.5));
    const int r = o.m_NodeSize;
    rect = {dx - 2 * r - 1, dy - 2 * r - 1, dx + 2 * r, dy + 2 * r};
    return true;
}

// --- Crop rectangle ---

void ViewInput::ConstrainCropCorner(int x, int y) {
    const CImageEntry* entry = m_doc.GetCurrentEntry();
    DocRect& r = m_doc.m_selectRect;
    if (entry && entry->m_pImage) {
        const int w = static_cast<int>(entry->m_pImage->GetWidth()), h = static_cast<int>(entry->m_pImage->GetHeight());
        x = std::clamp(x, 0, w);
        y = std::clamp(y, 0, h);
        const Settings& s = m_doc.m_settings;
        double a = s.m_dCropHeight != 0 ? s.m_dCropWidth / s.m_dCropHeight : 1.0;
        if (s.m_bAutoCorrectOrientation && ((h < w && a < 1) || (w < h && a > 1))) a = 1.0 / a;
        const double dx = std::abs(x - r.left), dy = std::abs(y - r.bottom);
        if (dx > 1 && dy > 1 && a > 0) {
            const double m = dx / dy;
            if (a < m) {
                if (x > r.left) x = static_cast<int>(r.left + a * dy);
                else if (x < r.left) x = static_cast<int>(r.left - a * dy);
            } else if (a > m) {
                if (y > r.bottom) y = static_cast<int>(r.bottom + dx / a);
                else if (y < r.bottom) y = static_cast<int>(r.bottom - dx / a);
            }
        }
    }
    r.right = x;
    r.top = y;
}

// --- Double click and right button ---

ViewInputResult ViewInput::DoubleClick() {
    GlobalSettings& g = m_doc.App().m_GlobalSettings;
    g.m_bAddingFeatureLine = false;
    g.m_bAddingFeatureButton = false;
    return {};
}

bool ViewInput::RightPress(int x, int y) {
    StoreClick(x, y);
    return !m_doc.m_isModelDocument;
}

// --- Keys ---

void ViewInput::RemoveOtherEntries(bool before) {
    const int current = m_doc.m_currentIndex;
    // The images removed take their layers and digitisations not saved with them: asked first.
    std::vector<int> removed;
    for (int i = 0; i < m_doc.GetEntryCount(); ++i)
        if (before ? i < current : i > current) removed.push_back(i);
    if (!m_doc.MayDropEntries(removed, before ? "Removing the images before this one" : "Removing the images after this one"))
        return;
    if (before) {
        for (int i = current - 1; i >= 0; --i) m_doc.RemoveEntry(i);
        m_doc.m_currentIndex = 0;
    } else {
        for (int i = m_doc.GetEntryCount() - 1; i > current; --i) m_doc.RemoveEntry(i);
        m_doc.m_currentIndex = current;
    }
    // The file-set grid names entries by index: it is made anew from what is left.
    m_doc.BuildFileSetGrid();
}

void ViewInput::SaveAndStep(int kind, ViewInputResult& result) {
    CImageEntry* entry = m_doc.GetCurrentEntry();
    if (!entry) return;
    if (!m_doc.SaveObjectDataBeforeStep()) return;
    if (kind == CKorvoApp::kNextRow || kind == CKorvoApp::kPrevRow) {
        const CSmartNavigate* navigator = m_doc.m_navigator.get();
        entry->m_ObjectData.SaveLastTriplet(navigator ? navigator->GetViewKey() : 0,
                                            navigator ? navigator->GetFrameKey() : 0);
        const GlobalSettings& g = m_doc.App().m_GlobalSettings;
        if (m_doc.IsMultiChannel() && g.m_bOutputAsImage) {
            result.exportOverlay = true;
            result.overlayPath = CKorvoDoc::ChannelPath(entry->m_strPath, 5);
            result.overlayMono = g.m_bOutputGrey8;
        }
    }
    result.step = kind;
}

ViewInputResult ViewInput::KeyUp(int key) {
    ViewInputResult result;
    CImageEntry* entry = m_doc.GetCurrentEntry();
    if (!entry) return result;
    Settings& s = m_doc.m_settings;
    auto arrow = [&](int dx, int dy) {
        if (s.m_nEditOperation == kEditLayer) {
            if (CLayerData* layer = m_doc.ActiveLayer(); layer && layer->MoveSelectedPoint(dx, dy, s.m_dZoomX, s.m_dZoomY))
                result.redraw = true;
            return;
        }
        {
            // A model document's digitisation moves where it is drawn (a step of the screen).
            const DigitisationPlacedAsDrawn drawn(m_doc, entry->m_ObjectData);
            MoveSelectedOfMesh(entry->m_ObjectData, dx, dy);
            entry->m_ObjectData.MoveHighlightedPoint(dx, dy);
        }
        TellFeaturePointsNotMoved();
        if (entry->m_pModel && s.m_nSelectionKind == kPoints) {
            // Up moves a node up where it is drawn: against the model's y when the drawing's y
            // scale is negative (a model document shows y upwards, an image document turns it).
            const double drawnYScale =
                DrawsModelYTurned(m_doc) ? -m_doc.m_modelOptions.m_YScale : m_doc.m_modelOptions.m_YScale;
            const int mdy = drawnYScale < 0 ? -dy : dy;
            if (s.m_nEditOperation == kMove) MoveNodes(m_doc, *entry->m_pModel, dx, mdy, false);
            else if (s.m_nEditOperation == kInformation) MoveNodes(m_doc, *entry->m_pModel, dx, mdy, true);
        }
        Redraw(result);
    };
    switch (key) {
    case kEscape:
        s.m_nEditOperation = kNothing;
        if (m_doc.ActiveLayer()) result.redraw = true;
        m_doc.ClearActiveLayer();
        break;
    case kEnd:
        if (m_doc.m_navigationOn && m_doc.m_navigator) m_doc.m_navigator->MarkRangeEnd();
        else RemoveOtherEntries(false);
        result.redraw = true;
        break;
    case kHome:
        if (m_doc.m_navigationOn && m_doc.m_navigator) m_doc.m_navigator->MarkRangeStart();
        else RemoveOtherEntries(true);
        result.redraw = true;
        break;
    case kLeft: arrow(-1, 0); break;
    case kUp: arrow(0, -1); break;
    case kRight: arrow(1, 0); break;
    case kDown: arrow(0, 1); break;
    case kDelete:
        if (s.m_nEditOperation == kEditLayer) {
            if (CLayerData* layer = m_doc.ActiveLayer(); layer && layer->DeleteSelectedPoint()) result.redraw = true;
            break;
        }
        entry->m_ObjectData.DeleteSelected();
        Redraw(result);
        break;
    case 'I': SaveAndStep(CKorvoApp::kNextRow, result); break;
    case 'M': SaveAndStep(CKorvoApp::kPrevRow, result); break;
    case 'J': SaveAndStep(CKorvoApp::kPrevColumn, result); break;
    case 'K': SaveAndStep(CKorvoApp::kNextColumn, result); break;
    case ',': SaveAndStep(CKorvoApp::kPrevImage, result); break;
    case '.': SaveAndStep(CKorvoApp::kNextImage, result); break;
    default:
        if (key >= '1' && key <= '9') m_doc.m_navigationStep = key - '0';
        break;
    }
    return result;
}
