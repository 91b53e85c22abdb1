/*
 * Shows a document's current entry in a scroll area and turns mouse, keys and a slideshow timer
 * into changes of that document. A canvas as large as the drawing forwards its events to the view,
 * which hands them to ViewInput; Apply then carries out the returned result: zoom, repaint,
 * overlay export and last a step through the images. Screen, printer and picture export share
 * Draw, which reads zoom and switches from the document, so printing and exporting change these
 * for a while and put them back. While image work runs, a snapshot taken beforehand is painted
 * instead.
 */
#include "app/ui/CKorvoView.h"

#include <limits>

#include "app/CImageChannelControlDlg.h"

#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

#include "app/CKorvoApp.h"
#include "app/ModelTransform.h"
#include "app/draw/CDrawMekon2D.h"
#include "digitizing/draw/FeatureGridDrawing.h"
#include "digitizing/draw/LayerDrawing.h"
#include "digitizing/draw/MeshDrawing.h"
#include "engine/model/MessageLog.h"
#include <QMainWindow>
#include <QStatusBar>
#include <QScrollBar>
#include <QTimer>
#include "app/ViewControls.h"
#include "engine/model/CMekonData.h"
#include "images/CImageLoader.h"
#include "images/MetafileImage.h"
#include "images/draw/ImageDrawing.h"
#include "images/draw/Metafile.h"
#include "platform/Prompts.h"
#include "platform/PathUtil.h"
#include <QMouseEvent>
#include <QRubberBand>
#include <QMenu>
#include "app/ViewCommands.h"
#include <algorithm>
#include <cctype>

namespace {

// The widget inside the scroll area, as large as the drawing.
class DrawingCanvas : public QWidget {
public:
    DrawingCanvas(CKorvoView& view, QWidget* parent) : QWidget(parent), m_view(view) {
        // The canvas covers its whole rectangle itself, because PaintCanvas begins with a white
        // fill; Qt therefore need not erase the background first, which would flicker.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);   // the pixel readout follows the mouse without a button held
    }

protected:
    void paintEvent(QPaintEvent*) override {
        {
            // The inner block ends the painter before CanvasPainted emits its signal, so that
            // connected slots do not run while the canvas is still being painted.
            QPainter painter(this);
            m_view.PaintCanvas(painter);
        }
        m_view.CanvasPainted();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const QPoint p = event->position().toPoint();
        m_view.OnMouseMove(p.x(), p.y());
    }
    void mousePressEvent(QMouseEvent* event) override {
        const QPoint p = event->position().toPoint();
        if (event->button() == Qt::RightButton) return m_view.OnRightPress(p.x(), p.y());
        if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
        m_view.OnMousePress(p.x(), p.y());
    }
    // Qt sends press, release, double click, release. The double click takes the place of the
    // second press, so OnMousePress does not see it, but the last release still reaches
    // OnMouseRelease.
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
        const QPoint p = event->position().toPoint();
        m_view.OnMouseDoubleClick(p.x(), p.y());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
        const QPoint p = event->position().toPoint();
        m_view.OnMouseRelease(p.x(), p.y());
    }

private:
    CKorvoView& m_view;
};

}  // namespace

CKorvoView::CKorvoView(CKorvoDoc& doc, QWidget* parent) : QScrollArea(parent), m_pDoc(&doc) {
    setObjectName("KorvoView");
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundRole(QPalette::Dark);
    m_canvas = new DrawingCanvas(*this, this);
    setWidget(m_canvas);
    // The canvas must keep the size UpdateCanvasSize gives it. A resizable widget would be
    // stretched to the viewport and no longer match the drawing.
    setWidgetResizable(false);
    UpdateCanvasSize();
    m_slideShowTimer = new QTimer(this);
    connect(m_slideShowTimer, &QTimer::timeout, this, [this] { OnSlideShowTimer(); });
    // From here on the document calls this view; Detach takes it off the list again, at the latest
    // in the destructor.
    doc.AddListener(this);
    m_input = std::make_unique<ViewInput>(doc);
    // A document opens its file before its window exists: a model loaded then still waits
    // for its fit to the drawing, which the first view does now.
    const CImageEntry* entry = doc.GetCurrentEntry();
    if (doc.m_settings.m_bFitModel && entry && entry->m_pModel) UpdateModelTransform(doc);
}

CKorvoView::~CKorvoView() { Detach(); }

// The listener is removed while the pointer is still set. A second call finds m_pDoc null and
// changes nothing, so a view detached on closing can be destroyed later. The input logic was built
// on the document and goes with it.
void CKorvoView::Detach() {
    if (m_pDoc) m_pDoc->RemoveListener(this);
    m_pDoc = nullptr;
    m_input.reset();
}

QString CKorvoView::Title() const { return m_pDoc ? QString::fromStdString(m_pDoc->GetTitle()) : QString(); }

// At least one pixel each way, also without a document: a drawing size of 0 x 0 gives a canvas of
// 1 x 1.
void CKorvoView::UpdateCanvasSize() {
    const int w = m_pDoc ? std::max(1, m_pDoc->m_drawWidth) : 1;
    const int h = m_pDoc ? std::max(1, m_pDoc->m_drawHeight) : 1;
    m_canvas->resize(w, h);
}

// Paints from the bottom up, so the order of the calls decides what covers what: image, feature
// grid, selected and highlighted edges, strains, layer maps, engine model, overlaid model, full
// mesh, and on top the band and the stored rectangles.
void CKorvoView::Draw(QPainter& painter) const {
    if (!m_pDoc) return;
    const CImageEntry* entry = m_pDoc->GetCurrentEntry();
    if (!entry) return;
    // A multi-channel image is composed from its channels when they or their settings changed.
    ComposeChannelDisplay(*m_pDoc);
    const Settings& settings = m_pDoc->m_settings;
    const GlobalSettings& global = m_pDoc->App().m_GlobalSettings;
    // "Show Raw Image" draws the raw image of the same name (the first display image) in the
    // image's place when the entry has one, and the image area shows with either switch on.
    const bool imageShows = entry->m_pImage && (settings.m_bShowImage || global.m_bShowRawImage);
    if (entry->m_pImage) {
        // The raw image stands in only if it has a buffer; without one the entry's own image is
        // drawn.
        const Image* raw = global.m_bShowRawImage ? entry->m_pDisplayImage[0].get() : nullptr;
        DrawImage(raw && raw->GetBuffer() ? raw : entry->m_pImage.get(), painter, imageShows, m_pDoc->m_drawWidth,
                  m_pDoc->m_drawHeight, global.m_nImageWarmth);
    }
    std::string fault;
    // A model document's digitisation is drawn through the model's transform, over the model.
    const objectdata drawnMesh =
        m_pDoc->m_isModelDocument ? DigitisationAsDrawn(*m_pDoc, entry->m_ObjectData) : objectdata();
    // A reference either to the local transformed copy or to the entry's own data. The mesh
    // context below is built on it, so drawnMesh has to stay alive until the last mesh call at the
    // end of the method.
    const objectdata& shown = m_pDoc->m_isModelDocument ? drawnMesh : entry->m_ObjectData;
    const MeshDrawing::Context mesh{painter, shown, settings, global.m_nFeatureRadius, &fault};
    const FeatureGridDrawing::Style feature{global.m_nFeatureRadius, global.m_nFeatureLineWidth, global.m_crFeatureColor,
                                            global.m_crSelectedFeatureColor};
    // Feature points lie in the triangles of the digitisation: drawn over them as they are.
    FeatureGridDrawing::DrawFeaturePoints(painter, shown, settings, feature);
    FeatureGridDrawing::DrawFeatureLines(painter, shown, settings, feature);
    FeatureGridDrawing::DrawFeatureButtons(painter, shown, settings);
    MeshDrawing::DrawSelectedEdges(mesh);
    MeshDrawing::DrawHighlightedEdges(mesh);
    MeshDrawing::DrawPointStrains(mesh);
    // The slot is tested against the number of layer maps and not against the number of entries,
    // so an entry without a map of its own simply shows none.
    const int slot = m_pDoc->m_currentIndex;
    if (global.m_bOverlayLayers && slot >= 0 && slot < static_cast<int>(m_pDoc->m_layerMaps.size()))
        LayerDrawing::DrawLayers(painter, m_pDoc->m_layerMaps[static_cast<std::size_t>(slot)], settings.m_dZoomX,
                                 settings.m_dZoomY);
    // The engine model over the image, then the overlaid model, each with its own settings.
    if (global.m_bShowModels) {
        if (entry->m_pModel && settings.m_bShowMekonData) {
            // A reference to the document's own options, not a copy: what is changed here outlasts
            // this paint unless it is put back.
            CDrawMekon2DOptions& options = m_pDoc->m_modelOptions;
            CMekonData& model = *entry->m_pModel;
            // The edge-width scales start from the first model drawn, once per document.
            if (!m_pDoc->m_widthRangesSet) {
                double lo = 0, hi = 0;
                // The limits are taken over only when a range is reported; otherwise the options
                // keep the ones they had. The flag below is set in both cases, so a model without
                // a range is not asked again at each paint.
                if (model.GetEdgeTonusRange(false, lo, hi)) options.m_TonusWidthMin = lo, options.m_TonusWidthMax = hi;
                if (model.GetEdgeTonusRange(true, lo, hi)) options.m_Special1WidthMin = lo, options.m_Special1WidthMax = hi;
                m_pDoc->m_widthRangesSet = true;
            }
            const int index = m_pDoc->m_currentIndex;
            const int count = m_pDoc->GetEntryCount();
            // The model drawn is given the one of the entry before it, and the first entry takes
            // the last: of 5 entries, index 3 gets entry 2 and index 0 gets entry 4. With a single
            // entry, or with m_navigationOn set, there is none.
            const CImageEntry* previous =
                count > 1 && !m_pDoc->m_navigationOn ? m_pDoc->GetEntry(index > 0 ? index - 1 : count - 1) : nullptr;
            CDrawMekon2D drawing(&options);
            // Image coordinates run downwards; the model's y is drawn with the sign turned (the
            // pointer is taken back by the same rule, ViewToModelAsDrawn).
            const bool imageDocument = DrawsModelYTurned(*m_pDoc);
            if (imageDocument) options.m_YScale = -options.m_YScale;
            if (!imageShows) drawing.DrawBackground(painter, 0, 0, m_pDoc->m_drawWidth, m_pDoc->m_drawHeight);
            drawing.Draw(painter, &model, previous ? previous->m_pModel.get() : nullptr);
            // The second turn undoes the first. Without it the sign would stay turned in the
            // document's options and the next paint would turn it the other way.
            if (imageDocument) options.m_YScale = -options.m_YScale;
        }
        // The overlaid model lies on the model's frame (zoom, fit, y turned over an image),
        // placed further by its own transform ("Transform Overlay").
        if (entry->m_pOverlayModel && settings.m_bShowOverlay) {
            // The overlay's options are a local value, so its own placement does not reach the
            // options of the engine model.
            CDrawMekon2DOptions overlay = OverlayOptionsAsDrawn(*m_pDoc);
            CDrawMekon2D(&overlay).Draw(painter, entry->m_pOverlayModel.get());
        }
    }
    if (global.m_bOverlayObjectData) MeshDrawing::DrawMesh(mesh);
    // A band of no extent is no band (lines of no length would leave a dot at its corner).
    const DocRect& band = m_pDoc->m_selectRect;
    if (band.left != band.right || band.top != band.bottom)
        MeshDrawing::DrawRect(mesh, band.left, band.top, band.right, band.bottom, 1);
    for (const DocRect& r : m_pDoc->m_storedRects) MeshDrawing::DrawStoredRect(mesh, r.left, r.top, r.right, r.bottom);
    ReportMeshFault(entry, fault);
}

void CKorvoView::ReportMeshFault(const CImageEntry* entry, const std::string& fault) const {
    // Said once for each mesh that shows the fault, in the status bar and the log, never as a
    // box in the middle of a paint.
    const std::size_t stamp = entry->m_ObjectData.m_points.size() * 1000003u + entry->m_ObjectData.m_edges.size();
    // The stamp is made from the counts: 10 points and 12 edges give 10 * 1000003 + 12 = 10000042.
    // Adding a point reports the fault again, merely moving one does not. Only the last reported
    // entry is remembered, so two faulty entries shown in turn are each reported anew.
    if (fault.empty() || (entry == m_faultEntry && stamp == m_faultStamp)) return;
    m_faultEntry = entry;
    m_faultStamp = stamp;
    std::string text = fault;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // Trailing line breaks were stripped above, so the log line ends in exactly one and the status
    // bar gets none. Log and main window are both optional; a missing one is skipped.
    if (MessageLog* log = MessageLog::Instance()) log->Write(text + "\n");
    if (auto* frame = qobject_cast<QMainWindow*>(window())) frame->statusBar()->showMessage(QString::fromStdString(text));
}

// The picture takes the canvas's size, so it is at least 1 x 1. After a change of the drawing size
// UpdateCanvasSize has to run first, or the picture is cut off or padded with white.
QImage CKorvoView::RenderDrawing() const {
    QImage drawing(std::max(1, m_canvas->width()), std::max(1, m_canvas->height()), QImage::Format_RGB32);
    drawing.fill(Qt::white);
    QPainter painter(&drawing);
    Draw(painter);
    return drawing;
}

// grab() paints the canvas through PaintCanvas, so this must be called before ImageWorkRunning()
// turns true; later it would only copy the previous snapshot.
void CKorvoView::OnImageWorkStarting(CKorvoDoc&) {
    const QRect visible = m_canvas->visibleRegion().boundingRect();
    m_workSnapshotAt = visible.topLeft();
    // A canvas with nothing visible leaves a null pixmap, and PaintCanvas then shows plain white.
    m_workSnapshot = visible.isEmpty() ? QPixmap() : m_canvas->grab(visible);
}

bool CKorvoView::ShowsWorkSnapshot() const { return m_pDoc && m_pDoc->ImageWorkRunning(); }

void CKorvoView::PaintCanvas(QPainter& painter) const {
    painter.fillRect(m_canvas->rect(), Qt::white);
    if (ShowsWorkSnapshot()) {
        // The snapshot goes back to the place on the canvas it was taken from. Parts scrolled into
        // view during the work lie outside it and stay white until the drawing is painted again.
        if (!m_workSnapshot.isNull()) painter.drawPixmap(m_workSnapshotAt, m_workSnapshot);
        return;
    }
    Draw(painter);
}

// The signal follows each such paint, not just the first one of an image. A slot that repaints the
// canvas unconditionally would therefore set off an endless round of paints.
void CKorvoView::CanvasPainted() {
    if (!m_pDoc || ShowsWorkSnapshot() || !m_pDoc->IsMultiChannel()) return;
    const CImageEntry* entry = m_pDoc->GetCurrentEntry();
    if (entry && entry->m_pImage) emit drewMultiChannelImage();
}

void CKorvoView::OnDocumentUpdated(CKorvoDoc&) {
    // An update that arrives during the work keeps the snapshot, which the paints still need; the
    // first one after the work frees it.
    if (!ShowsWorkSnapshot()) m_workSnapshot = QPixmap();
    UpdateCanvasSize();
    m_canvas->update();
}

void CKorvoView::OnTitleChanged(CKorvoDoc&) { emit titleChanged(Title()); }

void CKorvoView::OnPlay() {
    if (!m_pDoc || m_pDoc->GetEntryCount() < 1) return;
    // m_pDoc is read again after the step: if stepping has detached this view, the timer is not
    // started.
    m_pDoc->App().StepLinkedViews(CKorvoApp::kNextImage, m_pDoc);
    if (m_pDoc) m_slideShowTimer->start(ViewControls::TimerInterval(m_pDoc->m_settings.m_fSlideShowPeriod));
}

void CKorvoView::OnStop() { m_slideShowTimer->stop(); }

bool CKorvoView::IsPlaying() const { return m_slideShowTimer->isActive(); }

int CKorvoView::SlideShowInterval() const { return m_slideShowTimer->interval(); }

void CKorvoView::OnFaster() {
    if (!m_pDoc) return;
    float& period = m_pDoc->m_settings.m_fSlideShowPeriod;
    period = ViewControls::Faster(period);
    // Starting a running timer restarts it, so the new interval counts from now; a stopped
    // slideshow begins to run. The period is a reference into the document's settings, so it is
    // still in force at the next OnPlay.
    m_slideShowTimer->start(ViewControls::TimerInterval(period));
}

void CKorvoView::OnSlower() {
    if (!m_pDoc) return;
    float& period = m_pDoc->m_settings.m_fSlideShowPeriod;
    period = ViewControls::Slower(period);
    m_slideShowTimer->start(ViewControls::TimerInterval(period));
}

// Directions 0 and 1 walk forwards and backwards through the images, 2 and 3 through the rows. At
// the end of the images mode 0 stays there with the timer still running, mode 2 turns round, and
// other modes ask for the step regardless.
void CKorvoView::OnSlideShowTimer() {
    if (!m_pDoc) {
        m_slideShowTimer->stop();
        return;
    }
    Settings& s = m_pDoc->m_settings;
    int kind = -1;
    switch (s.m_nSlideShowDirection) {
    case 0:
        if (!m_pDoc->HasNextImage()) {
            if (s.m_nSlideShowMode == 0) return;
            if (s.m_nSlideShowMode == 2) {
                // Turning round uses up this tick; the step back follows at the next one, so the
                // image at the end is shown for two periods.
                s.m_nSlideShowDirection = 1;
                return;
            }
        }
        kind = CKorvoApp::kNextImage;
        break;
    case 1:
        if (!m_pDoc->HasPrevImage()) {
            if (s.m_nSlideShowMode == 0) return;
            if (s.m_nSlideShowMode == 2) {
                s.m_nSlideShowDirection = 0;
                return;
            }
        }
        kind = CKorvoApp::kPrevImage;
        break;
    case 2: kind = CKorvoApp::kPrevRow; break;
    case 3: kind = CKorvoApp::kNextRow; break;
    default: return;
    }
    // Work on the image shown that is not saved makes the step ask: the slideshow stops there
    // rather than ask again at every tick (and under its own question).
    if (m_pDoc->IsModified() || !m_pDoc->UnsavedImageWork(m_pDoc->m_currentIndex).empty()) m_slideShowTimer->stop();
    m_pDoc->App().StepLinkedViews(kind, m_pDoc);
}

void CKorvoView::ZoomToRect(int x1, int y1, int x2, int y2) {
    if (!m_pDoc) return;
    const double f = ViewControls::ZoomFactorForBand(viewport()->width(), viewport()->height(), x1, y1, x2, y2);
    // Zero or less means that the band gives no usable factor; leaving here keeps the zoom and the
    // previous zoom untouched.
    if (f <= 0) return;
    Settings& s = m_pDoc->m_settings;
    // The old zoom must be stored before it is multiplied. With zoom 0.5 and a factor of 4, the
    // previous zoom becomes 0.5 and the new one 2.0.
    s.m_dPrevZoomX = s.m_dZoomX;
    s.m_dPrevZoomY = s.m_dZoomY;
    s.m_dZoomX *= f;
    s.m_dZoomY *= f;
    const CImageEntry* entry = m_pDoc->GetCurrentEntry();
    // Truncated; a band zoomed into again and again stops at the largest int (it wrapped to a
    // negative size, and the picture vanished).
    auto drawn = [](double size) {
        // The limit is tested before the cast because converting a double too large for an int is
        // undefined in C++. Below it the fraction is dropped: 100.9 becomes 100.
        return size >= static_cast<double>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                            : static_cast<int>(size);
    };
    // With an image the size is worked out afresh from the image, so the truncation does not add
    // up: 101 pixels at zoom 0.5 give 50, and back at 1.0 give 101, where doubling the 50 would
    // give 100. A model without an image has only its drawing size to scale.
    if (entry && entry->m_pImage) {
        m_pDoc->m_drawWidth = drawn(entry->m_pImage->GetWidth() * s.m_dZoomX);
        m_pDoc->m_drawHeight = drawn(entry->m_pImage->GetHeight() * s.m_dZoomY);
    } else {
        m_pDoc->m_drawWidth = drawn(m_pDoc->m_drawWidth * f);
        m_pDoc->m_drawHeight = drawn(m_pDoc->m_drawHeight * f);
    }
    // The model is fitted after the zoom and the drawing size are set and before the documents
    // repaint, so that it is not drawn with the old placement.
    UpdateModelTransform(*m_pDoc);
    m_pDoc->App().UpdateAllDocuments();
    UpdateCanvasSize();
    // The scroll bars come after the resize, because their ranges follow the canvas and a value
    // beyond the range would be cut back. A band starting at x = 100 with factor 3 scrolls to 300,
    // which brings its corner to the corner of the window.
    horizontalScrollBar()->setValue(static_cast<int>(x1 * f));
    verticalScrollBar()->setValue(static_cast<int>(y1 * f));
    if (m_pDoc->App().m_showZoomText) m_pDoc->App().m_showZoomText(ZoomCommands::ZoomText(s.m_dZoomX));
}

bool CKorvoView::FitModelTransform(CKorvoDoc& doc) {
    UpdateModelTransform(doc);
    return true;
}

namespace {

// The view's keys as the input logic knows them; 0 for any other key.
int InputKey(const QKeyEvent& event) {
    switch (event.key()) {
    case Qt::Key_Escape: return ViewInput::kEscape;
    case Qt::Key_End: return ViewInput::kEnd;
    case Qt::Key_Home: return ViewInput::kHome;
    case Qt::Key_Left: return ViewInput::kLeft;
    case Qt::Key_Up: return ViewInput::kUp;
    case Qt::Key_Right: return ViewInput::kRight;
    case Qt::Key_Down: return ViewInput::kDown;
    case Qt::Key_Delete: return ViewInput::kDelete;
    case Qt::Key_Comma: return ',';
    case Qt::Key_Period: return '.';
    case Qt::Key_I: return 'I';
    case Qt::Key_M: return 'M';
    case Qt::Key_J: return 'J';
    case Qt::Key_K: return 'K';
    default:
        // Qt numbers the digit keys in sequence, so Key_4 gives '1' + 3 = '4'. Key_0 lies outside
        // the range and counts as an unknown key.
        if (event.key() >= Qt::Key_1 && event.key() <= Qt::Key_9) return '1' + (event.key() - Qt::Key_1);
        return 0;
    }
}

}  // namespace

void CKorvoView::keyPressEvent(QKeyEvent* event) {
    // Arrows, Home and End belong to the digitising (on release), not to the scroll bars.
    if (m_pDoc && InputKey(*event) != 0) {
        // An accepted press does not travel on to the parent widgets either. The letters and
        // digits that InputKey knows are held back in the same way.
        event->accept();
        return;
    }
    QScrollArea::keyPressEvent(event);
}

void CKorvoView::keyReleaseEvent(QKeyEvent* event) {
    const int key = InputKey(*event);
    // While a key is held down, Qt sends repeated releases marked as auto-repeat. Skipping them
    // makes one long press act once, when the key really comes up.
    if (key != 0 && !event->isAutoRepeat()) OnKeyUp(key);
    QScrollArea::keyReleaseEvent(event);
}

void CKorvoView::OnKeyUp(int key) {
    if (!m_pDoc || !m_input || !m_pDoc->GetCurrentEntry()) return;
    Apply(m_input->KeyUp(key));
}

// --- Picture export ---

bool CKorvoView::ExportViewImage(const std::string& path, bool asImageFile, bool mono, bool hideImage,
                                 std::string& error) {
    if (!m_pDoc || !m_pDoc->GetCurrentEntry()) {
        error = "There is no drawing to export to " + path;
        return false;
    }
    const CImageEntry* entry = m_pDoc->GetCurrentEntry();
    const Settings& settings = m_pDoc->m_settings;
    int width = m_pDoc->m_drawWidth, height = m_pDoc->m_drawHeight;
    if (entry->m_pImage) {
        width = static_cast<int>(entry->m_pImage->GetWidth() * settings.m_dZoomX);
        height = static_cast<int>(entry->m_pImage->GetHeight() * settings.m_dZoomY);
    }
    // Truncation can bring a small drawing to nothing: an image 3 pixels wide at zoom 0.25 is 0.75
    // wide, which becomes 0 and is refused before a setting is changed.
    if (width < 1 || height < 1) {
        error = "The drawing has no size; nothing was written to " + path;
        return false;
    }
    // Without the image means without the raw image shown in its place too.
    bool& showImage = m_pDoc->m_settings.m_bShowImage;
    // Both names are references into live settings that Draw reads, and this one belongs to the
    // whole application. The old values are kept so that each branch can put them back right after
    // drawing, ahead of the error returns that follow.
    bool& showRaw = m_pDoc->App().m_GlobalSettings.m_bShowRawImage;
    const bool shown = showImage, rawShown = showRaw;
    if (hideImage) showImage = showRaw = false;
    auto draw = [this](QPainter& painter) { Draw(painter); };
    bool written = false;
    // The recorded picture is measured in millimetres: 960 pixels are 960 * 25.4 / 96 = 254 mm.
    if (!asImageFile) {
        // The picture at the screen's 96 pixels per inch, one drawing pixel per screen pixel.
        const Metafile picture = Metafile::Record(width * 25.4 / 96.0, height * 25.4 / 96.0, 96.0, draw);
        showImage = shown;
        showRaw = rawShown;
        written = picture.Write(path, error);
    } else {
        QImage bitmap(width, height, QImage::Format_RGB32);
        // The pixels of a new QImage are undefined, so what Draw leaves uncovered needs the white
        // fill.
        bitmap.fill(Qt::white);
        {
            // The block ends the painter, and with it the drawing, before the bitmap's bits are
            // read below.
            QPainter painter(&bitmap);
            draw(painter);
        }
        showImage = shown;
        showRaw = rawShown;
        std::unique_ptr<Image> image;
        // The 32 is the bits per pixel of Format_RGB32 above; the two have to change together.
        if (!ImageFromBitmapBits(bitmap.constBits(), width, height, static_cast<std::size_t>(bitmap.bytesPerLine()), 32,
                                 false, image) ||
            !image) {
            error = "No memory for the picture of " + path;
            return false;
        }
        // Zero means success here. A failed conversion leaves before SaveImage, so no coloured
        // picture is written in place of the grey one.
        if (mono && CImageLoader::ConvertToMono8(image) != 0) {
            error = "The picture of " + path + " could not be made grey";
            return false;
        }
        std::string extension = korvo::PathExtension(path);
        // The extension is put into lower case so that "a.JPG" is saved as JPEG like "a.jpg". The
        // character goes in as unsigned char because std::tolower is undefined for negative
        // values.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // What is neither JPEG nor PNG becomes TIFF, a path without an extension included.
        image->SetFileFormat(extension == "jpg" || extension == "jpeg" ? kFormatJpeg
                             : extension == "png"                      ? kFormatPng
                                                                       : kFormatTiff);
        const int result = m_pDoc->m_imageLoader.SaveImage(image.get(), path, 100, true);
        written = result == CImageLoader::kSaved;
        if (!written) error = "The picture could not be written to " + CImageLoader::SaveFileName(path, image->GetFileFormat());
    }
    return written;
}

// --- Printing ---

namespace {

// Puts the zoom, the drawing size and the model transform back as they were, also when the
// drawing in between throws.
class ScreenZoomGuard {
public:
    // The values are copied when the guard is made, so it has to stand before the first change it
    // is meant to undo.
    explicit ScreenZoomGuard(CKorvoDoc& doc)
        : m_doc(doc), m_zoomX(doc.m_settings.m_dZoomX), m_zoomY(doc.m_settings.m_dZoomY),
          m_width(doc.m_drawWidth), m_height(doc.m_drawHeight), m_options(doc.m_modelOptions) {}
    ~ScreenZoomGuard() {
        m_doc.m_settings.m_dZoomX = m_zoomX;
        m_doc.m_settings.m_dZoomY = m_zoomY;
        m_doc.m_drawWidth = m_width;
        m_doc.m_drawHeight = m_height;
        m_doc.m_modelOptions = m_options;
    }
    // Not copyable: a copy would write the old values a second time at its own end, over changes
    // made since.
    ScreenZoomGuard(const ScreenZoomGuard&) = delete;
    ScreenZoomGuard& operator=(const ScreenZoomGuard&) = delete;

private:
    CKorvoDoc& m_doc;
    double m_zoomX, m_zoomY;
    int m_width, m_height;
    CDrawMekon2DOptions m_options;
};

}  // namespace

bool CKorvoView::PrintPage(QPainter& painter, const QRect& page) {
    if (!m_pDoc || page.width() < 1 || page.height() < 1) return false;
    const CImageEntry* entry = m_pDoc->GetCurrentEntry();
    if (!entry) return false;
    // From here each way out puts the screen's values back, also the return for a drawing without
    // size further down.
    ScreenZoomGuard guard(*m_pDoc);
    int width = m_pDoc->m_drawWidth, height = m_pDoc->m_drawHeight;
    if (entry->m_pImage) {
        // The image at its own size: zoom 1 for the drawing.
        width = static_cast<int>(entry->m_pImage->GetWidth());
        height = static_cast<int>(entry->m_pImage->GetHeight());
        m_pDoc->m_settings.m_dZoomX = m_pDoc->m_settings.m_dZoomY = 1.0;
        m_pDoc->m_drawWidth = width;
        m_pDoc->m_drawHeight = height;
        // The model has to be fitted again for zoom 1, or it would keep its screen placement over
        // an image drawn at another size.
        UpdateModelTransform(*m_pDoc);
    }
    if (width < 1 || height < 1) return false;
    // The smaller ratio lets the whole drawing fit: 1000 x 500 on a page of 2000 x 3000 gives
    // min(2, 6) = 2 and prints as 2000 x 1000.
    const double scale = std::min(static_cast<double>(page.width()) / width, static_cast<double>(page.height()) / height);
    // The painter belongs to the caller, so shift, scale and clip are taken off again by restore()
    // and do not add up over several pages.
    painter.save();
    painter.translate(page.topLeft());
    painter.scale(scale, scale);
    // Set after the scaling, so the clip is in drawing pixels. It keeps models and meshes that
    // reach past the drawing from being printed beyond its edge.
    painter.setClipRect(QRect(0, 0, width, height));
    Draw(painter);
    painter.restore();
    return true;
}

// --- Mouse ---

void CKorvoView::UpdatePixelText(int x, int y) {
    // The last readout is kept in the meantime.
    if (ShowsWorkSnapshot()) return;   // the image is being changed on another thread
    const CImageEntry* entry = m_pDoc ? m_pDoc->GetCurrentEntry() : nullptr;
    m_pixelText = entry ? QString::fromStdString(ViewControls::PixelText(entry->m_pImage.get(), x, y,
                                                                         m_pDoc->m_settings.m_dZoomX,
                                                                         m_pDoc->m_settings.m_dZoomY))
                        : QString();
}

void CKorvoView::ShowStatusText(const QString& first, const QString& second) {
    // window() is the top-level widget, so a view inside the MDI area finds the main frame. In a
    // view that stands in another kind of window the text is dropped.
    if (auto* frame = qobject_cast<QMainWindow*>(window())) {
        frame->statusBar()->showMessage(first + "\t" + second);
        // repaint() draws at once, where showMessage alone would wait for the event loop.
        frame->statusBar()->repaint();
    }
}

void CKorvoView::Apply(const ViewInputResult& result) {
    if (!m_pDoc) return;
    CKorvoDoc* doc = m_pDoc;
    if (result.zoomToBand) ZoomToRect(result.band.left, result.band.top, result.band.right, result.band.bottom);
    // The three kinds of repaint exclude each other, the widest first. A redraw goes through the
    // document or the application and so reaches other views too; the other two touch this canvas
    // only.
    if (result.redraw) {
        if (result.allDocuments) doc->App().UpdateAllDocuments();
        else doc->UpdateAllViews();
    } else if (result.repaintAll) {
        m_canvas->update();
    } else {
        // Right and bottom belong to the rectangle: left 10 and right 12 repaint three columns.
        for (const ViewRect& r : result.repaint)
            m_canvas->update(QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)));
    }
    // The export runs with the image hidden, so the file holds what is drawn over it on white. It
    // comes before the step, which would otherwise put another image's overlay into the file.
    if (result.exportOverlay) {
        std::string error;
        // A picture not written is a failure the user must see, not a line in the status bar.
        if (!ExportViewImage(result.overlayPath, true, result.overlayMono, true, error)) {
            ShowStatusText(QString::fromStdString(error), {});
            doc->Prompts().Error("Output As Image: " + error);
        }
    }
    // A negative step means none, since 0 and above are passed on as step kinds.
    if (result.step >= 0) doc->App().StepLinkedViews(result.step, doc);
}

void CKorvoView::OnMouseMove(int x, int y) {
    UpdatePixelText(x, y);
    // Cleared first, so that the item under an earlier position is not still named while a band is
    // drawn.
    m_itemText.clear();
    if (m_banding && m_rubberBand) {
        // normalized() swaps the corners of a band dragged to the left or upwards, which would
        // otherwise have a negative size and not show. While banding, moves do not reach the input
        // logic.
        m_rubberBand->setGeometry(QRect(QPoint(m_bandX, m_bandY), QPoint(x, y)).normalized());
    } else if (m_input && m_pDoc) {
        const ViewInputResult result = m_input->MouseMove(x, y);
        m_itemText = QString::fromStdString(m_input->ItemText());
        Apply(result);
    }
    ShowStatusText(m_pixelText, m_itemText);
}

void CKorvoView::OnMousePress(int x, int y) {
    if (!m_pDoc || !m_input) return;
    // The canvas receives the click, but the key handlers belong to the view, so the view takes
    // the focus itself.
    setFocus();
    // The input logic decides whether a press acts at once or opens a band. For a band it hears
    // nothing until the release, which reports either a click or the finished band.
    if (!m_input->PressTracksBand()) {
        Apply(m_input->LeftPress(x, y));
        return;
    }
    m_banding = true;
    m_bandX = x;
    m_bandY = y;
    // Made at the first band and reused afterwards, hidden in between; the canvas owns it as its
    // parent.
    if (!m_rubberBand) m_rubberBand = new QRubberBand(QRubberBand::Rectangle, m_canvas);
    m_rubberBand->setGeometry(QRect(x, y, 0, 0));
    m_rubberBand->show();
}

void CKorvoView::OnMouseRelease(int x, int y) {
    if (!m_pDoc || !m_input) return;
    if (!m_banding) {
        Apply(m_input->LeftRelease(x, y));
        return;
    }
    m_banding = false;
    if (m_rubberBand) m_rubberBand->hide();
    // A band of a few pixels is a click.
    constexpr int kSmallestBand = 3;
    // Both directions must be short: a drag of 2 by 2 pixels is a click at the starting point, one
    // of 2 by 40 is a band. The band's corners are passed in the order of the drag, so right can
    // be less than left.
    if (std::abs(x - m_bandX) < kSmallestBand && std::abs(y - m_bandY) < kSmallestBand)
        Apply(m_input->ClickReleased(m_bandX, m_bandY));
    else
        Apply(m_input->BandReleased({m_bandX, m_bandY, x, y}));
    // The click in the information operation holds the mouse until its release.
    if (m_input && m_input->HasCapture()) Apply(m_input->LeftRelease(x, y));
}

void CKorvoView::OnMouseDoubleClick(int, int) {
    if (m_input) Apply(m_input->DoubleClick());
}

void CKorvoView::OnRightPress(int x, int y) {
    // RightPress both takes in the point and says whether a menu belongs there; on false nothing
    // opens.
    if (!m_pDoc || !m_input || !m_input->RightPress(x, y)) return;
    delete m_contextMenu;
    m_contextMenu = new QMenu(this);
    m_contextMenu->setObjectName("DigitisingMenu");
    const std::pair<const char*, int> items[] = {{"Add Point", 32943},      {"Delete Point", 32944}, {nullptr, 0},
                                                 {"Divide Edge", 32942},    {"Divide Edge X2", 32941},
                                                 {"Divide Edge X3", 32952}, {"Divide Edge X4", 32953},
                                                 {"Delete Edge", 32945}};
    // An entry without text stands for a separator and its number is not used.
    for (const auto& [text, id] : items) {
        if (!text) {
            m_contextMenu->addSeparator();
            continue;
        }
        // A plain copy for the lambda, because C++17 does not allow a structured binding to be
        // captured.
        const int command = id;
        m_contextMenu->addAction(tr(text), this, [this, command] { emit contextCommand(command); });
    }
    // The menu can hide before the chosen action has been delivered, so it is deleted later, from
    // the event loop, and not here. The member is cleared at once, which makes ContextMenu() null
    // as soon as the menu closes.
    connect(m_contextMenu, &QMenu::aboutToHide, this, [this] {
        QMenu* menu = m_contextMenu;
        m_contextMenu = nullptr;
        if (menu) menu->deleteLater();
    });
    // popup() returns at once and leaves the menu open; the choice arrives later through the
    // signal. The point is mapped from the canvas, not the view, so the scroll position is already
    // allowed for.
    m_contextMenu->popup(m_canvas->mapToGlobal(QPoint(x, y)));
}
