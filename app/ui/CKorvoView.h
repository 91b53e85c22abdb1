#pragma once

#include <QPixmap>
#include <QPoint>
#include <QScrollArea>

#include "app/CKorvoDoc.h"
#include "app/ViewInput.h"

#include <memory>

class QImage;
class QMenu;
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

    // Prints the drawing of the current entry onto a page (`page` in the painter's device
    // pixels): the image at its own size scaled to fit the page with its aspect kept (a model
    // without image: the drawing size), centred at the top left. The zoom and the drawing size
    // are those of the screen again afterwards, whatever happens. False when there is nothing
    // to print.
    bool PrintPage(QPainter& painter, const QRect& page);

    // The pixel readout for the point (x, y) of the drawing: empty outside the image.
    void UpdatePixelText(int x, int y);
    const QString& PixelText() const { return m_pixelText; }
    // "first<TAB>second" in the main window's status bar.
    void ShowStatusText(const QString& first, const QString& second);

    // Mouse input on the drawing (drawing coordinates): the readout follows the mouse, and
    // the document's selection kind and edit operation say what a click, a drag or a rubber
    // band does to the current image (ViewInput); the view repaints what changed.
    void OnMouseMove(int x, int y);
    void OnMousePress(int x, int y);
    void OnMouseRelease(int x, int y);
    void OnMouseDoubleClick(int x, int y);
    // A right click keeps the point for "Add Point" and opens the digitising menu ("Add
    // Point", "Delete Point", "Divide Edge", ... "Delete Edge") in an image document; its
    // choice is sent as the signal contextCommand.
    void OnRightPress(int x, int y);
    // The digitising menu while it is open, else null.
    QMenu* ContextMenu() const { return m_contextMenu; }
    // A key released over the view (a ViewInput key code).
    void OnKeyUp(int key);
    // The input logic of the view, null once detached.
    ViewInput* Input() const { return m_input.get(); }
    // The drawing widget (mouse events arrive there).
    QWidget* Canvas() const { return m_canvas; }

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
    // After a paint of the canvas: says drewMultiChannelImage when it drew an image of the
    // document in multi-channel mode.
    void CanvasPainted();

signals:
    void titleChanged(const QString& title);
    // A command of the digitising menu was chosen.
    void contextCommand(int id);
    // The view drew an image while the program is in multi-channel mode: the channel panel
    // belongs beside it.
    void drewMultiChannelImage();

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateCanvasSize();
    void OnSlideShowTimer();
    void ReportMeshFault(const CImageEntry* entry, const std::string& fault) const;
    void Apply(const ViewInputResult& result);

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
    std::unique_ptr<ViewInput> m_input;
    QMenu* m_contextMenu = nullptr;
    QPixmap m_workSnapshot;   // the visible part of the drawing, drawn at m_workSnapshotAt
    QPoint m_workSnapshotAt;
};
