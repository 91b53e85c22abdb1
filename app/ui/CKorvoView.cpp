#include "app/ui/CKorvoView.h"

#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

#include "app/CKorvoApp.h"
#include "app/ModelTransform.h"
#include "app/draw/CDrawMekon2D.h"
#include "digitizing/draw/MeshDrawing.h"
#include "engine/model/MessageLog.h"
#include <QMainWindow>
#include <QStatusBar>
#include "images/draw/ImageDrawing.h"

namespace {

// The widget inside the scroll area, as large as the drawing.
class DrawingCanvas : public QWidget {
public:
    DrawingCanvas(const CKorvoView& view, QWidget* parent) : QWidget(parent), m_view(view) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        m_view.Draw(painter);
    }

private:
    const CKorvoView& m_view;
};

}  // namespace

CKorvoView::CKorvoView(CKorvoDoc& doc, QWidget* parent) : QScrollArea(parent), m_pDoc(&doc) {
    setObjectName("KorvoView");
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundRole(QPalette::Dark);
    m_canvas = new DrawingCanvas(*this, this);
    setWidget(m_canvas);
    setWidgetResizable(false);
    UpdateCanvasSize();
    doc.AddListener(this);
}

CKorvoView::~CKorvoView() { Detach(); }

void CKorvoView::Detach() {
    if (m_pDoc) m_pDoc->RemoveListener(this);
    m_pDoc = nullptr;
}

QString CKorvoView::Title() const { return m_pDoc ? QString::fromStdString(m_pDoc->GetTitle()) : QString(); }

void CKorvoView::UpdateCanvasSize() {
    const int w = m_pDoc ? std::max(1, m_pDoc->m_drawWidth) : 1;
    const int h = m_pDoc ? std::max(1, m_pDoc->m_drawHeight) : 1;
    m_canvas->resize(w, h);
}

void CKorvoView::Draw(QPainter& painter) const {
    if (!m_pDoc) return;
    const CImageEntry* entry = m_pDoc->GetCurrentEntry();
    if (!entry) return;
    if (entry->m_pImage) {
        DrawImage(entry->m_pImage.get(), painter, m_pDoc->m_settings.m_bShowImage, m_pDoc->m_drawWidth,
                  m_pDoc->m_drawHeight, m_pDoc->App().m_GlobalSettings.m_nImageWarmth);
    }
    const GlobalSettings& global = m_pDoc->App().m_GlobalSettings;
    std::string fault;
    const MeshDrawing::Context mesh{painter, entry->m_ObjectData, m_pDoc->m_settings, global.m_nFeatureRadius, &fault};
    if (global.m_bOverlayObjectData) {
        MeshDrawing::DrawSelectedEdges(mesh);
        MeshDrawing::DrawHighlightedEdges(mesh);
    }
    // The engine model over the image, then the overlaid model, each with its own settings.
    if (entry->m_pModel) {
        CDrawMekon2DOptions& options = m_pDoc->m_modelOptions;
        const int index = m_pDoc->m_currentIndex;
        const int count = m_pDoc->GetEntryCount();
        const CImageEntry* previous =
            count > 1 && !m_pDoc->m_navigationOn ? m_pDoc->GetEntry(index > 0 ? index - 1 : count - 1) : nullptr;
        CDrawMekon2D drawing(&options);
        // Image coordinates run downwards; the model's y is drawn with the sign turned.
        const bool imageDocument = !m_pDoc->m_isModelDocument;
        if (imageDocument) options.m_YScale = -options.m_YScale;
        const bool imageShows = entry->m_pImage && m_pDoc->m_settings.m_bShowImage;
        if (!imageShows) drawing.DrawBackground(painter, 0, 0, m_pDoc->m_drawWidth, m_pDoc->m_drawHeight);
        drawing.Draw(painter, entry->m_pModel.get(), previous ? previous->m_pModel.get() : nullptr);
        if (imageDocument) options.m_YScale = -options.m_YScale;
    }
    if (entry->m_pOverlayModel) CDrawMekon2D(&m_pDoc->m_overlayOptions).Draw(painter, entry->m_pOverlayModel.get());
    if (global.m_bOverlayObjectData) MeshDrawing::DrawMesh(mesh);
    ReportMeshFault(entry, fault);
}

void CKorvoView::ReportMeshFault(const CImageEntry* entry, const std::string& fault) const {
    // Said once for each mesh that shows the fault, in the status bar and the log, never as a
    // box in the middle of a paint.
    const std::size_t stamp = entry->m_ObjectData.m_points.size() * 1000003u + entry->m_ObjectData.m_edges.size();
    if (fault.empty() || (entry == m_faultEntry && stamp == m_faultStamp)) return;
    m_faultEntry = entry;
    m_faultStamp = stamp;
    std::string text = fault;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (MessageLog* log = MessageLog::Instance()) log->Write(text + "\n");
    if (auto* frame = qobject_cast<QMainWindow*>(window())) frame->statusBar()->showMessage(QString::fromStdString(text));
}

QImage CKorvoView::RenderDrawing() const {
    QImage drawing(std::max(1, m_canvas->width()), std::max(1, m_canvas->height()), QImage::Format_RGB32);
    drawing.fill(Qt::white);
    QPainter painter(&drawing);
    Draw(painter);
    return drawing;
}

void CKorvoView::OnDocumentUpdated(CKorvoDoc&) {
    UpdateCanvasSize();
    m_canvas->update();
}

void CKorvoView::OnTitleChanged(CKorvoDoc&) { emit titleChanged(Title()); }

bool CKorvoView::FitModelTransform(CKorvoDoc& doc) {
    UpdateModelTransform(doc);
    return true;
}

void CKorvoView::keyReleaseEvent(QKeyEvent* event) {
    if (!m_pDoc || !m_pDoc->GetCurrentEntry() || event->isAutoRepeat()) {
        QScrollArea::keyReleaseEvent(event);
        return;
    }
    int kind = -1;
    switch (event->key()) {
    case Qt::Key_Comma: kind = CKorvoApp::kPrevImage; break;
    case Qt::Key_Period: kind = CKorvoApp::kNextImage; break;
    case Qt::Key_I: kind = CKorvoApp::kNextRow; break;
    case Qt::Key_M: kind = CKorvoApp::kPrevRow; break;
    case Qt::Key_J: kind = CKorvoApp::kPrevColumn; break;
    case Qt::Key_K: kind = CKorvoApp::kNextColumn; break;
    default:
        if (event->key() >= Qt::Key_1 && event->key() <= Qt::Key_9) m_pDoc->m_navigationStep = event->key() - Qt::Key_0;
        break;
    }
    if (kind >= 0) m_pDoc->App().StepLinkedViews(kind, m_pDoc);
    QScrollArea::keyReleaseEvent(event);
}
