#pragma once

#include <QScrollArea>

#include "app/CKorvoDoc.h"

class QImage;
class QPainter;

// The window of a document: draws the document's current image at the document's drawing
// size (the image size times the zoom) and steps through the image set from the keyboard:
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
    // Zooms so that the band (device coordinates) fills the window; a band without width or
    // height does nothing.
    void ZoomToRect(int x1, int y1, int x2, int y2);

    void OnDocumentUpdated(CKorvoDoc& doc) override;
    void OnTitleChanged(CKorvoDoc& doc) override;
    bool FitModelTransform(CKorvoDoc& doc) override;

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
};
