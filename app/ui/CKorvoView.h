#pragma once

#include <QPixmap>
#include <QPoint>
#include <QScrollArea>

#include "app/CKorvoDoc.h"

class QImage;
class QPainter;
class QRubberBand;

// The window of a document: draws the document's current entry at the document's drawing
// size (the image size times the zoom): the image, the digitised mesh, the engine model and
// the overlaid model, and the document's rectangles. It shows the pixel under the mouse in
// the status bar, zooms to a rubber band in the zoom edit mode, exports its picture (SVG, or
// an image file), runs the slideshow and steps through the image set from the keyboard:
// "," and "." the previous and next image, I and M the next and previous row, J and K the
// previous and next column of a file set, 1 to 9 the number of files per step. With views
// linked the other documents step along.
class CKorvoView : public QScrollArea, public CKorvoDocListener {
    Q_OBJECT
public:
    explicit CKorvoView(CKorvoDoc& doc, QWidget* parent = nullptr);
    ~CKorvoView() override;

    // The document shown, null once it is detached (its window is closing).
    CKorvoDoc* Document() const { return m_pDoc; }
    // Stops showing the document: the view no longer touches it.
    void Detach();

    // Draws the drawing: the image, or a note where nothing can be drawn yet.
    void Draw(QPainter& painter) const;
    // The drawing as an image of the document's drawing size.
    QImage RenderDrawing() const;

    // The document's title, for the window's caption.
    QString Title() const;

    // Slideshow: Play steps once and starts the timer, Stop kills it, Faster and Slower change
    // the period by 0.1 s and restart it.
    void OnPlay();
    void OnStop();
    void OnFaster();
    void OnSlower();
    bool IsPlaying() const;
    // The slideshow timer's interval in milliseconds.
    int SlideShowInterval() const;
    // Zooms so that the band (device coordinates) fills the window; a band without width or
    // height does nothing.
    void ZoomToRect(int x1, int y1, int x2, int y2);

    // The edit operation in which a rubber band in the view zooms to it.
    static constexpr int kZoomEditOperation = 8;

    // Writes the drawing at its drawn size (the image size times the zoom, or the drawing size
    // of a model without image): as an SVG picture at `path`, or with `asImageFile` rendered
    // into an image saved at `path` (as 8-bit grey with `mono`); `hideImage` leaves the image
    // out for the export. Written to a temporary file first: an existing file is only replaced
    // by a complete one. False, with `error` naming the file, when nothing could be written.
    bool ExportViewImage(const std::string& path, bool asImageFile, bool mono, bool hideImage, std::string& error);

    // The pixel readout for the point (x, y) of the drawing: empty outside the image.
    void UpdatePixelText(int x, int y);
    const QString& PixelText() const { return m_pixelText; }
    // "first<TAB>second" in the main window's status bar.
    void ShowStatusText(const QString& first, const QString& second);

    // Mouse input on the drawing (drawing coordinates): the readout follows the mouse; in the
    // zoom edit operation a dragged band zooms to it and the previous operation comes back.
    void OnMouseMove(int x, int y);
    void OnMousePress(int x, int y);
    void OnMouseRelease(int x, int y);

    void OnDocumentUpdated(CKorvoDoc& doc) override;
    void OnTitleChanged(CKorvoDoc& doc) override;
    bool FitModelTransform(CKorvoDoc& doc) override;
    // Keeps a picture of the visible part of the drawing, which the view shows while work on
    // the image runs on another thread (the image must not be read meanwhile).
    void OnImageWorkStarting(CKorvoDoc& doc) override;
    // True while the view shows that picture instead of drawing the document.
    bool ShowsWorkSnapshot() const;
    // Paints the canvas: the drawing, or the picture kept while work runs.
    void PaintCanvas(QPainter& painter) const;

signals:
    void titleChanged(const QString& title);

protected:
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void UpdateCanvasSize();
    void OnSlideShowTimer();
    void ReportMeshFault(const CImageEntry* entry, const std::string& fault) const;

    CKorvoDoc* m_pDoc;
    QWidget* m_canvas = nullptr;
    class QTimer* m_slideShowTimer = nullptr;
    mutable const CImageEntry* m_faultEntry = nullptr;
    mutable std::size_t m_faultStamp = 0;
    QString m_pixelText;
    QString m_itemText;
    QRubberBand* m_rubberBand = nullptr;
    int m_bandX = 0, m_bandY = 0;   // where the band was started, drawing coordinates
    bool m_banding = false;
    QPixmap m_workSnapshot;   // the visible part of the drawing, drawn at m_workSnapshotAt
    QPoint m_workSnapshotAt;
};
