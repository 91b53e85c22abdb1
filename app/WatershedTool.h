#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "foundation/ZPoint.h"

class CKorvoApp;
class CKorvoDoc;

// The record and actions of the "Digitizing Tool" window: segmenting a stack or time series
// of membrane images cell by cell (create seeds, correct them by hand, flood, convert the
// regions into a Cell2D model, then step on carrying the seeds over) and quick access to the
// document's layer commands. The window (app/ui) only edits these fields and calls these
// actions, so the tool's behaviour is testable without a display.
//
// It works on the document that was active when it was made; the document must outlive it
// (the main frame closes the tool when a document goes away).
class watershedDlg {
public:
    static constexpr int kUseLastGeneratedSeeds = 0;   // "Use Last Generated Seeds (Ajusted)"
    static constexpr int kUseExistingSeeds = 1;        // "Use existing Seeds"
    static constexpr std::uint32_t kGreen = 65280;     // red 0, green 255, blue 0

    watershedDlg(CKorvoApp& app, CKorvoDoc* doc);

    // --- fields (the controls of the window) ---
    CKorvoDoc* m_pDoc = nullptr;
    std::map<int, ZPoint> m_savedSeeds;   // carried to the next image
    int m_bAdjustSeeds = 0;               // "Adjust seeds (to centres)"
    int m_seedSource = kUseExistingSeeds;
    int m_cellDiameter = 50;              // "1.Create Seed"
    int m_bLayerGreen = 1;                // "As Green"
    double m_maxEdgeLength = 10.0;        // "Max Edge Length"
    // Reactivates the document's window before seeds are carried over (set by the window).
    std::function<void()> m_activateChildFrame;

    // --- actions (each reads the fields as the controls left them) ---
    // "Create Seeds": the document's seeds with m_cellDiameter. The number of seeds, or -1.
    int OnCreateSeeds();
    // "Add", "Move", "Delete": points become the selection kind, the operation Add (3),
    // Information (4) or Delete (2).
    void OnAdd();
    void OnMove();
    void OnDelete();
    // "Save Seeds": the current image's digitisation saved as "Save ObjectData" saves it and its
    // points kept as the seeds to carry; seeds all deleted are saved as none. False when there
    // is no current image, the entry is a model without an image, it has neither seeds nor a
    // seed file, its seed file was never loaded (the empty image does not replace it) or the
    // file could not be written (a message says why in each case).
    bool OnSaveSeeds();
    // "Watershed": "First Create Seeds" (and nothing else) without points; else saves the
    // seeds and layers, removes the polygons, floods (a plain image as well as a channel set),
    // keeps the (possibly moved) seeds and writes them again when they were adjusted. 1 when
    // flooded.
    int OnWatershed();
    // "Convert Watershed to Cell 2D": the document's conversion of the current image's label
    // image with m_maxEdgeLength, repaired and written into "MekonSlices" as the menu command's
    // is, but without the rectangle conditions (a slice of a stack is held by what comes after);
    // without a label image the user is told. 1 when converted.
    int OnConvert();
    // "Previous" (kind 0) and "Next" (1) save the layers and seeds first; "Up" (2) and "Down"
    // (3) do not. Where the set has no image that way the user is told and no seeds are carried. With "Use Last Generated Seeds" the new image gets the saved seeds, no
    // polygons, and its digitisation file written; the seed source then falls back to
    // "Use existing Seeds".
    void OnStep(int kind);
    // "Adjust seeds (to centres)" and "As Green": copied into the application's settings.
    void OnAdjustSeeds();
    void OnLayerGreen();
    // "Create Layer": the document's new layer, green or black by "As Green".
    void OnCreateLayer();
    void OnSaveLayers();
    void OnDeleteLayer();
    // "Edit Layers": layers become the selection kind (6) and the view edits a layer (the one
    // the document has, or one chosen) as with the menu's "Edit Layer"; without a layer the
    // user is told and nothing changes.
    void OnEditLayers();
    static constexpr int kLayerEditing = 10;   // the view's edit mode of a layer's points

    static constexpr const char* kFirstCreateSeeds = "First Create Seeds";
    static constexpr const char* kNoLabelImage =
        "Convert Watershed to Cell 2D: the image has no label image (no watershed ran on it, and it has no fourth "
        "channel); run \"Watershed\" first. Nothing was converted";

private:
    bool SaveCurrentSeeds();
    void SetOperation(int operation);

    CKorvoApp& m_app;
};
