#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "digitizing/CDrawMekon2DOptions.h"
#include "digitizing/CImageEntry.h"
#include "digitizing/Settings.h"
#include "digitizing/CLayerData.h"
#include "engine/io/Voronoi2DParameters.h"
#include "images/CImageLoader.h"
#include "images/CSmartNavigate.h"
#include "engine/model/TripleJunction.h"
#include "platform/matrixT.h"

class CDlgHistogramAdjust;
class CKorvoApp;
struct GlobalSettings;
class CKorvoDoc;

namespace korvo {
class Prompts;
}

// What a window showing a document is told. All calls come on the thread that changed the
// document (the user-interface thread).
class CKorvoDocListener {
public:
    virtual ~CKorvoDocListener() = default;
    // The document changed: redraw (UpdateAllViews).
    virtual void OnDocumentUpdated(CKorvoDoc&) {}
    // The title changed (a load or a step made another entry current).
    virtual void OnTitleChanged(CKorvoDoc&) {}
    // A model file was loaded and the view should fit its transform to the model; true when
    // the view did.
    virtual bool FitModelTransform(CKorvoDoc&) { return false; }
    // Long work on the current image is about to start on another thread: until
    // OnDocumentUpdated (or the next paint after it ends) the view must not read the image, and
    // draws what it showed before instead.
    virtual void OnImageWorkStarting(CKorvoDoc&) {}
};

// A rectangle in image pixels.
class CSearchParam;
class ProgressSession;
struct TrackOptions;

struct DocRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// One document: one image set. An ordered list of image entries, one of them current, with
// per image its layers, and for the whole set the display settings, the two model-drawing
// option sets, the image-set navigator, the file-set grid and the image loader.
//
// Two ways of stepping:
//  - navigation mode (a document opened from a file): a step asks the navigator for the
//    neighbouring file, loads it as a new entry and destroys the previous one, leaving a null
//    slot; the current entry is always the last slot. Code that walks m_entries skips nulls.
//  - list mode (a file set loaded entry by entry): all entries stay; a step moves the current
//    index through the list, or through the T-by-P grid of the set.
class CKorvoDoc {
public:
    explicit CKorvoDoc(CKorvoApp& app);
    virtual ~CKorvoDoc();
    CKorvoDoc(const CKorvoDoc&) = delete;
    CKorvoDoc& operator=(const CKorvoDoc&) = delete;

    int m_drawWidth = 10;        // drawing size in device pixels (1000 x 800 for a model document)
    int m_drawHeight = 10;
    int m_currentIndex = -1;     // -1: none
    std::vector<std::unique_ptr<CImageEntry>> m_entries;   // load order; null slots after navigation
    int m_isModelDocument = 0;   // 1 when the loaded file is an engine model file
    std::unique_ptr<CSmartNavigate> m_navigator;
    bool m_navigationOn = false;
    // Opened as a plain document while multi-channel mode is on for the application (a file of
    // no channel set): its images are read as files of their own, never built from channels.
    bool m_plainDocument = false;
    int m_navigationStep = 1;    // files per navigator step
    std::vector<int> m_activeLayerIds;   // one per entry slot: the active layer, -1 none
    std::vector<LayerMap> m_layerMaps;   // one per entry slot
    Settings m_settings;
    DocRect m_selectRect;
    std::vector<DocRect> m_storedRects;   // the fabric boxes of the last "Fabric Special" ("Fabric Rects")
    CDrawMekon2DOptions m_modelOptions;
    CDrawMekon2DOptions m_overlayOptions;
    Voronoi2DParameters m_voronoiParameters;
    // The triple junctions of the current model (BuildTripleJunctions): where "Insert Last
    // Triplet" and the view's triplet mode place triplets.
    std::vector<TripleJunction> m_tripletCandidates;
    // What the document's meshes borrow to make and store triplets (profile, direction mode,
    // the triplet table); LoadImageSet points every entry's mesh here.
    TripletServices m_tripletServices;
    std::vector<int> m_tValues;          // distinct T values, ascending: the grid's columns
    std::vector<int> m_pValues;          // distinct P values, ascending: the grid's rows
    matrixT<int> m_fileSetGrid;          // P rows x T columns: entry index or -1
    bool m_singleImageSet = false;
    CImageLoader m_imageLoader;
    bool m_widthRangesSet = false;
    // A model the view cannot draw (three-dimensional elements) was told of once already.
    bool m_toldUndrawnModel = false;
    std::string m_text;
    // "Mark Misc Value": the last value, whether it was a minimum (1) or a maximum (0), and
    // the last data index (-1 none yet).
    double m_miscValue = 0.0;
    int m_miscFlag = 1, m_miscIndex = -1;
    int m_histogram[4] = {0, 0, 0, 1};
    double m_fabricLength = 250.0;
    // The reference model of "Open New Mekon File To Overlay".
    std::string m_strOverlayModelPath;
    std::string m_lastWatershedPath;

    CKorvoApp& App() const { return m_app; }
    // Whether this document's images are built from channel files: the application's
    // multi-channel mode, unless the document opened a file of no channel set.
    bool IsMultiChannel() const;
    korvo::Prompts& Prompts() const;

    // --- Entries ---
    // The entry at the current index, or null (no valid index, or a null slot).
    CImageEntry* GetCurrentEntry() const;
    // Number of slots of m_entries (null slots included).
    int GetEntryCount() const { return static_cast<int>(m_entries.size()); }
    // The entry of a slot, or null.
    CImageEntry* GetEntry(int index) const;
    // True when 0 <= m_currentIndex < number of slots.
    bool HasCurrentIndex() const;
    // Destroys the entry of a slot and erases the slot with its layers.
    void RemoveEntry(int index);
    // A model a generator made takes the place of the entry's model, as its saved file would
    // open: its nodes are given their edges (LoadModelInto does so for a file that lists none),
    // which the drawing's border cells and the view's junctions read; a save still writes the
    // node records as the generator made them.
    static void PutGeneratedModel(CImageEntry& entry, std::unique_ptr<CMekonData> model);

    // The document's unsaved-changes flag; the commands that change entries set it.
    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }

    // --- Title and views ---
    const std::string& GetTitle() const { return m_title; }
    void SetTitle(const std::string& title);
    void AddListener(CKorvoDocListener* listener);
    void RemoveListener(CKorvoDocListener* listener);
    bool HasView() const { return !m_listeners.empty(); }
    void UpdateAllViews();

    // --- Opening and loading ---
    // Opens the document from a file: multi-channel mode goes on for a "_C1." file of a set, the
    // file becomes the first entry, the navigator is placed on it and navigation goes on.
    // False (nothing loaded) after a message when the file does not exist, is a folder, or
    // cannot be read (an image in no format known, a model the reader refuses).
    // Relative names are taken against the current folder.
    bool OnOpenDocument(const std::string& path);
    // Appends an entry loaded from the file; the first entry becomes current. Creates the
    // navigator on the first load. 1 when the entry was appended; 0 when the file could not
    // be read (LoadImageSet told why): no entry is added, so nothing half-loaded is shown or
    // saved (a navigated step lands on such a file without image: StepOntoNavigatedFile).
    // Relative names are taken against the current folder.
    int LoadImageFile(const std::string& path);
    // Fills an entry from a file: 1 when usable, -1 after a message when not.
    int LoadImageSet(const std::string& path, CImageEntry* entry);
    // Gives an entry the file's path and name and points its mesh at the document's settings:
    // what LoadImageSet does first, and all that an entry of a file that cannot be read holds.
    void NameEntry(const std::string& path, CImageEntry* entry);
    // 1 when the text after the last '.' of the file name is "TXT" in any case.
    static int IsModelFile(const std::string& path);
    // An image as loading shows it: the depth found from its values (when the settings ask),
    // then the pre-processing of the settings, then the depth again. The steps whose values
    // cannot work are named in `skipped`. Touches no window: set-wide work calls it off the
    // window's thread.
    static void PreProcessLoadedImage(const GlobalSettings& settings, std::unique_ptr<Image>& image,
                                      std::vector<std::string>* skipped);
    // The digitisation file of an image: its folder + the digitisation folder + the name up
    // to its last '.' + ".O". "" when the name is empty.
    std::string GetObjectDataPath(const std::string& path, const std::string& name) const;
    // Where a model document saves the digitisation placed on its model (the image's place,
    // under the model's name); "" in an image document.
    std::string ModelDigitisationFile(const CImageEntry& entry) const {
        return m_isModelDocument ? GetObjectDataPath(entry.m_strPath, entry.m_strName) : std::string();
    }
    std::string GetObjectDataFileName(const std::string& imagePath) const;
    // The layer file of an image: the layer folder + the name up to its last '.' + ".lay".
    std::string GetLayerDataFileName(const std::string& path, const std::string& name) const;
    // Channel k (1 to 5) of a multi-channel file: the character two places after the last
    // '_' of the file name set to the digit. "" when the file name has no '_' with two
    // characters after it.
    static std::string ChannelPath(const std::string& path, int channel);
    // Whether the file belongs to a multi-channel set: its name carries a channel mark ("_C"
    // and a digit 1 to 5 after its last '_'), its channel 1 file exists, and either the name
    // follows the whole slice-and-channel scheme or a second channel of it exists.
    static bool IsOfMultiChannelSet(const std::string& path);
    // The model file of a file of a multi-channel set: its channel 2 file with ".txt" in place
    // of its extension. "" when the file is of no such set (ChannelPath gives none).
    static std::string ChannelModelPath(const std::string& path);
    // The model file of an image from the folder of the images' models: that folder + the
    // image's name up to its last '.' + ".txt", while the switch that loads them is on (the
    // force-inference window turns it on). "" while it is off or no folder is set: a name
    // alone would be looked for in whatever folder is current.
    static std::string ImageModelPath(const GlobalSettings& settings, const std::string& imageName);
    // The overlay model matching a model file: the overlay path up to the second-last '.' of
    // its file name, then the model file's name from its second-last '.'
    // ("/ref/tissue.0000.txt" with "/run/model.0120.txt" gives "/ref/tissue.0120.txt").
    // "" when either file name has fewer than two '.'.
    static std::string OverlayModelPath(const std::string& overlayPath, const std::string& modelPath);
    // Fills the file-set lists and grid from the entries' T and P values.
    void BuildFileSetGrid();
    // Append the distinct time (T) or view (P) keys of all entries to `keys` in ascending
    // order; the number of distinct keys.
    int GetDistinctTimeKeys(std::vector<int>& keys) const;
    int GetDistinctViewKeys(std::vector<int>& keys) const;
    // The other open document (the first when this is not the first, else the second; this
    // one when alone) with its current entry's paths; null when that document has no
    // current entry.
    CKorvoDoc* FindOtherDocument(std::string& path, std::string& objectDataPath);
    // Tracks the points `ids` of the source entry into the target entry (see TrackCall): the
    // search under the session's progress window, off the window's thread. 1 when done, -1
    // when the user cancelled (the target's file is then left as it was), 0 when the call
    // could not run (the reason is shown). A finished call ends with the system's beep.
    int TrackPoints(const std::vector<int>& ids, CImageEntry* source, CImageEntry* target, const CSearchParam& params,
                    const TrackOptions& options, ProgressSession* session);

    // The Replace Cell IDs dialog's "Repalce All": renumbers the Cell2D fromId to toId in the
    // engine model of every image of the set and writes each changed model's step outputs.
    // The renumbered cells take the colour of the cell toId where some model has one (the
    // first in list order), else one random colour. In navigation mode each file is loaded
    // for the call and dropped after it; in list mode the document's own entries change.
    // Returns the number of models in which the cell was renumbered.
    int ReplaceCellIdAllImages(int fromId, int toId);
    // "Replace" of the cell-id window: renumbers the Cell2D fromId of the current model as
    // toId, in the colour of the first model of the set (reloaded from disk) that has an
    // element toId, else a random one, and writes the model's snapshot. 1 when done; -1 when
    // toId is taken and 0 when fromId is no Cell2D (the model and its file untouched; the
    // reason in `message`); -2 without a current model or when the snapshot fails.
    int ReplaceCellIDs(int fromId, int toId, std::string* message = nullptr);

    // --- Layers of the current image ---
    // The current image's layer map and active layer id; null without a current image.
    LayerMap* CurrentLayers();
    const LayerMap* CurrentLayers() const;
    int* CurrentActiveLayerId();
    // One more than the largest layer id of the current image; 1 without layers.
    int GetNextLayerID() const;
    // The layer with the point nearest to the device position (the lower id on ties);
    // 999888777 without layers.
    int FindNearestLayer(int x, int y) const;
    // "Layer %d" of the nearest layer, "" without one.
    std::string GetLayerNameAt(int x, int y) const;
    std::vector<int> GetLayerIds() const;
    // Whether the current image holds a layer, and whether any image of the document does:
    // the commands that act on a layer are greyed without one.
    bool HasLayer() const;
    bool HasAnyLayer() const;
    // Makes a layer active: the only one, or the one chosen in "Select Layer". False without
    // layers or on Cancel; true and nothing changed while creating a layer (edit mode 9).
    bool SelectActiveLayer();
    // The active layer of the current image, null when its id names no layer.
    CLayerData* ActiveLayer();
    // Makes the layer of that id the current image's active one (its markers show).
    void SetActiveLayer(int id);
    // Layer commands on the current image.
    void OnDeleteLayer();
    void OnLayerDisplaySettings();
    void OnDivideSegments();
    void OnShapeEstimation();
    // The current image's layers to its layer file; false after a message when it fails.
    bool OnSaveLayerData();
    // Whether the layers of the entry in that slot differ from what its layer file held when
    // they were last read or written (layers deleted after a read count); without a file read
    // or written, whether it has layers.
    bool LayersUnsaved(int index) const;
    // The layers of the entry in that slot to its layer file, also when there are none; false
    // when the file could not be written (the writer said so).
    bool WriteLayersOf(int index);
    // "Save ALL LayerData": no layer stays active, then every image whose layer map holds
    // layers, or whose layers read from its file were all deleted, has its layer file written.
    // False after a message naming the files not written.
    bool OnSaveAllLayerData();
    // The current image's layer file, or a chosen one, read into a fresh map that replaces the
    // image's layers only when the file was read whole; otherwise the layers stay and a
    // message says why. The active layer id is kept.
    bool OnLoadLayerData();
    bool OnImportLayerData();
    bool ReplaceLayersFromFile(const std::string& path);
    // "Display": the digitised mesh's display settings dialog.
    void OnDisplaySettings();
    // "Close Curve": the active layer's curve closes, or opens again; nothing without one.
    void OnCloseCurve();
    // The menu text of "Close Curve": enabled only while editing a layer (operation 10), then
    // "     Open Curve" for a closed active layer and "     Close Curve" for an open one; with
    // no active layer the text stays as it was (empty optional).
    bool CloseCurveEnabled() const;
    std::optional<std::string> CloseCurveText();
    // "Surface Tension Shapes": the shape estimation on a chosen layer.
    void OnSurfaceTensionShapes() { OnShapeEstimation(); }
    // "Combine Layer Into Image": the fitted curves of all layers of the current image, one
    // pixel thick, set to the largest value ("As Green" on) or to 0 in the image (in
    // multi-channel mode its first channel's display image) and the file replaced; the layers
    // are then removed. The user is asked before the file is replaced (No changes nothing);
    // when no pixel changes the file is left alone. 1 when the file was replaced, 0 when no
    // pixel changed, -1 when nothing was done (no image, declined, the save failed: a message).
    int OnCombineLayerIntoImage();
    // The current image's layers burnt into `image` in id order: the curve pixels take the
    // largest value for a layer with a nonzero colour and 0 for colour 0. The layers stay.
    void BurnLayersIntoImage(Image& image);
    static void BurnLayers(Image& image, const LayerMap& layers);
    // Before a flood: pixels holding the image's largest value step one below it, then the
    // layers are burnt in, so that value marks only the layer walls.
    static void MarkLayerWalls(Image& image, const LayerMap& layers);
    // The pixels of a layer's fitted curve drawn one pixel thick.
    static std::vector<std::pair<int, int>> LayerCurvePixels(const CLayerData& layer);

    // --- Watershed segmentation of the current image (the digitizing tool's steps) ---
    // Replaces the current image's points by one per seed of CWatershedAlg (id and iden =
    // the seed's label) found on the image smoothed for cells of `diameter` pixels; redraws.
    // Runs on a worker under a progress window; a Cancel changes nothing. The number of
    // seeds, or -1 when nothing was done (cancelled, no image, too many seeds: a message).
    int CreateSeedsFromImage(int diameter);
    // Floods a pre-processed copy of the current image (in multi-channel mode its first
    // channel) from the current points and saves the label image: in multi-channel mode as
    // the fourth channel's file, otherwise as the image's name up to its last "." followed by
    // "W.tif", which then opens as a new document; it becomes the entry's label image. The
    // seeds' border flags are set and, with the adjust-seeds setting, the seeds move towards
    // their regions' centres. Runs on a worker under a progress window; a Cancel changes
    // nothing. 1 when saved; -1 when nothing was saved (cancelled; else after a message: no
    // image, no label image could be made, the file could not be written).
    int WatershedCurrentImage();
    // The current entry's label image (outside multi-channel mode the image itself when it
    // has none) converted into its Cell2D engine model with that maximum segment length and
    // the entry's sequence number as the model's time, then repaired and written into
    // "MekonSlices" beside it (CCheckFixMesh), held as a deformable rectangle when
    // `classifyBoundary`; without, the output window says the model holds no conditions. Runs
    // under a progress window; 1 when done; -1 when cancelled (nothing changed) or after a message.
    int ConvertWatershedToCell2D(double maxEdgeLength, bool classifyBoundary = false);
    // Where the label image of the last watershed was written ("" before one).
    const std::string& LastWatershedPath() const { return m_lastWatershedPath; }

    // --- Digitisation of the current image ---
    // Each command acts on the current entry's mesh and does nothing without a current entry;
    // a refusal is told through the prompts. Those that change the mesh redraw.
    // "Save ObjectData": the mesh to its digitisation file, also when the user emptied it
    // (the file then holds empty lists). An empty mesh is not written over a file it was
    // never read from (automatic loading off, a file that could not be read): false after a
    // message saying so; nothing is written either when there is no file and nothing in hand.
    bool OnSaveObjectData();
    // "Save ALL ObjectData": every entry's mesh as "Save ObjectData" saves it; the entries not
    // saved are named in one message.
    void OnSaveAllObjectData();
    // "Load Object Data": a chosen ".O" file is read and becomes the entry's digitisation file;
    // a file that cannot be read leaves mesh and file name as they were (a message says why).
    bool OnLoadObjectData();
    // "ReLoad Object Data": the entry's digitisation file read again. A damaged file (a message
    // names file and line) or a missing one (a message too) leaves the mesh as it is.
    bool OnReloadObjectData();
    // The save before a step (the keys "," "." I M J K): saves the mesh as "Save ObjectData"
    // does, but says nothing of an empty mesh that was never read (automatic loading off):
    // it is not written, so an existing file is never replaced by nothing. True when nothing
    // was lost: written, or nothing to write; false when the write failed (a message said so).
    bool SaveObjectDataBeforeStep();
    // The digitisation of the entry in that slot saved as "Save ObjectData" saves it; false
    // after a message when it is refused or not written.
    bool SaveDigitisationOf(int index);
    // The listed points get the image of entry `index` as their home view: home 1 there and 0
    // in every other entry (edit operation 7 of the view).
    void SetHomeView(const std::vector<int>& ids, int index);
    // "Mark Poor Tracking": asks for a number, then MarkPoorTracking.
    void OnMarkPoorTracking();
    // Every entry's points whose tracking value lies below the value become selected.
    void MarkPoorTracking(double value);
    // "Mark Misc Value": asks for a value, minimum or maximum, and a data index; then every
    // entry's points beyond it are selected. "No Misc data Values" when the mesh has none.
    void OnMarkMiscValue();
    // "Add Point": a point at ("Data" "PointX", "PointY") of the profile (the view's last
    // right-click).
    void OnAddPoint();
    void OnDeletePoint();
    void OnDeleteEdge();
    // "Divide Edge" (n = 1) to "Divide Edge X4" (n = 4): the highlighted edge into n + 1.
    void OnDivideEdge(int n);
    void OnSetPolygonReferenceAreas();
    // "Distance = %f\n" to the output window.
    void OnDistanceBetweenSelectedPoints();
    // "Grid": the grid dialog on the selection rectangle, the grid, then the file written.
    void OnGrid();
    // "Insert Last Triplet": the triplet saved in the profile placed on the nearest junction
    // of the current model that has none yet. "Try Insert Last Triplet Again" passes over the
    // nearest junction. False, with the mesh unchanged and a message, when no triplet is
    // saved, the model has no junction, or every junction looked at has a triplet.
    bool OnInsertLastTriplet();
    bool OnTryInsertLastTripletAgain();
    // "Rotate Triplet": the arms of the saved triplet's centre id turn by one.
    void OnRotateTriplet();

    // --- Stepping ---
    // Navigation kinds 0 to 5 (CKorvoApp::kPrevImage ...).
    void StepPrevImage();
    void StepNextImage();
    void StepNextRow();
    void StepPrevRow();
    void StepPrevColumn();
    void StepNextColumn();
    // The step of a kind; any other kind does nothing.
    void Step(int kind);
    // Makes the entry of that slot current, a negative index counting from the end (nothing
    // with fewer than two entries or an index still out of range or a null slot).
    void SetCurrentImage(int index);
    bool HasNextImage();
    bool HasPrevImage();

    // --- Position within the whole image set (linked views) ---
    // The number of images of the set: the navigator's frames in navigation mode, else the
    // entries.
    int GetImageCount() const;
    // The current image's 0-based place among them.
    int GetImagePosition() const;
    // Moves to that image of the set (a navigator frame, or an entry in list mode); nothing
    // with fewer than two images or an index out of range.
    void MoveToImage(int index);

    // --- View modes: layer creation, zoom, home view ---
    // "Create Layer": a new empty layer under the next free id becomes the current image's
    // active layer, and clicks add points to it (edit operation 9).
    void OnCreateLayer();
    // The active layer lets go of its selected point and its active mark; no layer is active.
    void ClearActiveLayer();
    // The zoom becomes (x, y): the previous zoom is kept, the drawing size follows, the model
    // transform follows the zoom; redraw.
    void SetZoom(double x, double y);

    // --- Image commands on the current image (each does nothing without a current image) ---
    // True when the current entry has an image (false while work on it runs on another thread,
    // so no other command reaches it meanwhile).
    bool HasCurrentImage() const;
    // True while RunImageWork runs: another thread may be changing the current image.
    bool ImageWorkRunning() const { return m_imageWorkRunning; }
    // Runs work on the current image through CKorvoApp::RunImageWork (progress and Cancel in
    // the window), telling the views first. True when it finished, false when cancelled.
    bool RunImageWork(const std::string& title, const std::function<void()>& work);
    // "Image Difference": the absolute difference, pixel by pixel, of this document's current
    // image and the other document's (FindOtherDocument), opened as a new document named
    // "<this name>-<other name>_Difference.tif". The file is written in a private temporary
    // folder and removed once opened, so nothing is written or deleted in the current folder.
    // Images of different sizes are refused with a message.
    void OnImageDifference();
    // The name the difference of two image files opens under (names without folders).
    static std::string DifferenceFileName(const std::string& thisPath, const std::string& otherPath);
    // The convolution filters on the whole image, strength 0.5.
    void OnSharpen();
    void OnUnsharpMask();
    void OnSobelHorizontal();
    void OnSobelVertical();
    void OnBlur();
    // Median over 3 x 3 pixels; "Median Special" asks for the kernel size.
    void OnMedian();
    void OnMedianSpecial();
    // The rotation dialog, then the rotation.
    void OnRotate();
    // The image processing settings dialog, then the pre-processing on the current image.
    void OnFilter();
    // The image statistics dialog on the selected rectangle.
    void OnEntropy();
    // The balance dialog.
    void OnBalance();
    // The image cut to the selected rectangle (clipped to the image; one with nothing inside
    // the image changes nothing); the selection is cleared.
    void OnCrop();
    // Margins of 100 pixels on the left and 50 on the right, filled with 0; the selection is
    // cleared.
    void OnPad();
    // Asks for the cylinder's axis row and radius, then unwraps the image.
    void OnUnwrapFromCylinder();
    // The fabric measure of the square centred on the selected rectangle, its side the
    // smaller of the rectangle's width and height; the values go to the fabric window.
    void OnFabric();
    // "Histogram Adjust": the pixel-change dialog with the values of its last use, then the
    // replacement.
    void OnHistogramAdjust();
    // Replaces the range of pixel values as the dialog says: on the current image, or on
    // every file of the set (each read as it is in its file and saved over it).
    void ReplacePixelValues(const CDlgHistogramAdjust& dialog);
    // ImageFunc::Fabric of the square from (x0, y0) with side |x1 - x0|: nonzero on success.
    static int MeasureFabric(Image* image, int x0, int y0, int x1, int y1, double& kappa, double& alpha,
                             double& area);

    // --- Model tools ---
    // "Convert Cell2D to Cell3D (Extrude)": asks for the thickness, extrudes the current
    // entry's model into one layer of Cell3D cells and saves it beside its file (the image's,
    // for a model that is no file, see ModelOutputFile) as <name up to the first '.' of the
    // file name>_3D.txt, saying where. A refusal or a failed save is shown.
    void OnConvertCell2DToCell3D();
    // The file the extruded model is saved to.
    static std::string Extruded3DPath(const std::string& modelFile);
    // The file whose folder and name the outputs of an entry's model take: the model's own
    // name when it places them (a path with its folder: a model file, or the name a conversion
    // gave its snapshots), else a model file named after the entry's image, beside it
    // ("/a/tissue.tif" gives "/a/tissue.txt"). A model made in the window (a generator names it
    // "Generate") has no folder: named after it, its outputs would go into whatever folder is
    // current, every tissue under the one name. Absolute; "" for an entry without a file.
    static std::string ModelOutputFile(const CImageEntry& entry);
    // For an entry's model without a folder of its own (see ModelOutputFile): the file already
    // there that its snapshot, named after the image, would replace ("" when none, or when the
    // model has a folder of its own). Such a snapshot is not written: the model is saved first.
    static std::string ImageNamedSnapshotClash(const CImageEntry& entry);
    // "Load  Batch Processing File...": asks for a model batch command file and applies its
    // delete and edge-force rectangles to the current entry's model. A file read only in part,
    // or edge-force rectangles too small for a condition, are reported.
    void OnLoadBatchProcessingFile();
    // "Get Cell Element Stats" and "Get Selected Cell Element Stats": the statistics of the
    // current entry's model, or of its selected cells, printed to the output window. Nothing on
    // an image document.
    void ReportCellElementStats(bool selected);
    // The per-image work of the entry in that slot that its files do not hold: "its layers
    // (n)" (or "(all deleted)") and "its digitisation"; empty when everything is saved.
    std::vector<std::string> UnsavedImageWork(int index) const;
    // One line per entry with work not saved ("\n<name>: <kinds>"); "" when there is none.
    std::string UnsavedWorkSummary() const;
    // Before the current image is left for `target` (a step, a jump, a load in its place):
    // when it has layers or a digitisation not saved, asks whether to save them to the
    // image's files (Yes), let them go (No) or stay (Cancel). True when the image may be left;
    // false on Cancel or when a save failed (told).
    bool MayLeaveImageWork(const std::string& target);
    // Before the entries of those slots are removed from the document (`what` says how, as
    // the question names it): when any has layers or a digitisation not saved, asks once
    // whether to save them (Yes), let them go (No) or keep every entry (Cancel). True when
    // they may go; false on Cancel or when a save failed (told).
    bool MayDropEntries(const std::vector<int>& indices, const std::string& what);
    // Before anything replaces the current entry with `target`: its image work as above, then
    // a changed model or image, as a navigated step asks. True when the entry may go.
    bool MayLeaveCurrentImage(const std::string& target) { return MayLeaveChangedModel(target); }
    // Whether the last step or jump was not made because the user chose to stay on the image
    // (or a save before it failed): not a set without an image that way.
    bool StepRefused() const { return m_stepRefused; }
    // Loads a file as the new current entry and drops the previous one. Nothing changes when
    // the load fails (false): the caller puts its navigator back on the file shown. For a file
    // shown in the document's place (a run's snapshot, the inference window's image).
    bool LoadNavigatedFile(const std::string& path);
    // A step onto the file the navigator named (steps, moves by position, the image channel
    // control's sliders): it becomes the current entry and the previous one is dropped. A file
    // that cannot be read is stepped onto all the same, as an entry without image, and said
    // (once a document: when the step comes to it again, in the output window), so that the
    // next step goes on past it. True when the file was read.
    bool StepOntoNavigatedFile(const std::string& path);

    // --- Mesh-tool jobs ---
    // The 3-D model file of a digitisation path: in its folder, the file name up to its first
    // "_T" (all of it when there is none), then the name's part from its first '.' up to its
    // last '.', then ".3D" (/x/emb_T001.s2.O gives /x/emb.s2.3D, /x/cell.O gives /x/cell.O.3D).
    static std::string Get3DFileName(const std::string& objectDataPath);
    // The folder of a path: its text before the last separator, without a trailing one.
    static std::string GetFolderOfPath(const std::string& path);
    // The six jobs of the mesh tool on the current image's model. Each writes its control
    // file in a private folder and starts the tool on a worker thread; the beep (and the
    // reload, or the viewer) follow when it ends. Nothing happens without a current image;
    // the refine and reconstruct jobs need selected edges or points.
    void OnRemoveCloseNodes();
    void OnTrianglesFromPoints();
    void OnExportFeatureGridsToVRML();
    void OnInterpolateFeatureGrids();
    void OnRefineSelectedEdges();
    void OnReconstructSelectedPoints();

    // --- Point measures ---
    // "Fabric Special": the fabric of five regions (the point given and the corners of a square
    // around it, each at 12, 10 and 15 cells) to a table in the image folder's
    // "ObjectDataFabric" and to the output window. The table's path, "" when none was written.
    std::string OnFabricSpecial();
    // One region: three boxes centred on (x, y); the 12-cell box's line goes to `table` and
    // the output window. Returns the number of boxes measured.
    int MeasureFabricRegion(std::string& table, int x, int y, int size, const std::string& label,
                            std::vector<double>& kappas, std::vector<double>& alphas, std::vector<double>& areas,
                            bool mirror, bool* firstMeasured = nullptr);
    // An angle of the left side as it is averaged with right ones (30 gives -30, 120 gives 60).
    static double MirroredAlpha(double alpha);
    // The image files of the set, as the set-wide image commands visit them.
    std::vector<std::string> SeriesFiles() const;
    // Same type, size and pixel values.
    static bool SamePixels(const Image& a, const Image& b);
    // "Image Properties": the saving settings and the type of the current image, or of every
    // image of the set saved over its file (asked first; files already of that type are left).
    void OnImageProperties();
    // "Batch Processing": the tracking job file of the set for the mesh tool's own batch run,
    // in the profile folder's "InputPeltra". Its path, "" when none was written.
    std::string OnBatchProcessing();
    // The rectangle of a box of side `box` centred on (x, y): each side truncated toward 0.
    static DocRect FabricBox(double x, double y, int box);
    // "Fabric Through Time": the fabric of a box around each selected point in every s-th
    // image from the current one.
    void OnFabricThroughTime();
    // "Compute Strains Selected Points": the principal strains of the selected points in
    // every later image, relative to the current one.
    void OnComputeStrainsSelectedPoints();
    // "Compute Displacements Selected Points": each selected point but the first gets the
    // position of its namesake s images on as its misc values, drawn as lines.
    void OnComputeDisplacementsSelectedPoints();
    // "Traction To Image (All Files)": every x/y pair of traction component files of a chosen
    // folder becomes a digitisation of one point per grid cell in its "ObjectData" folder.
    void OnTractionToImage();
    // The output file of a traction x component file.
    static std::string TractionOutputPath(const std::string& xPath);
    // The y component file of an x component file (the last "_X" becomes "_Y").
    static std::string TractionYPath(const std::string& xPath);

private:
    // After a command changed the current image: the drawing size follows the image, the
    // document counts as changed, and the views redraw.
    void CurrentImageChanged();
    void FilterCurrent(int type, const char* title);
    bool m_imageWorkRunning = false;
    // Replaces the current image by a new one made from it.
    void ReplaceCurrentImage(std::unique_ptr<Image> image);

    void NavigationStep(int kind);
    // The file a navigated step is loading, "" when none: why a file cannot be read is said
    // in a message the first time, in the output window when a step comes to it again.
    std::string m_landingPath;
    std::vector<std::string> m_toldOnSteps;
    // Appends an entry of the file as LoadImageFile does: 1 when it was read, 0 when it could
    // not be (nothing appended), or, with `unreadToo`, 2 when it was appended without image.
    int AppendEntryOf(const std::string& path, bool unreadToo);
    // Makes the last entry current and drops the one before it (navigation keeps one live
    // entry).
    void DropAllButLastEntry();
    // Before a navigated step drops the model shown (going to `target`): first the image's
    // layers and digitisation not saved (MayLeaveImageWork); then, when the model was
    // changed, asks whether to save it to its file (Yes), let the changes go (No) or stay
    // (Cancel); an image document's image changed by a filter likewise, Yes saving it under a
    // name the user chooses. True when the step may go on; false on Cancel or when the save
    // failed (told).
    bool MayLeaveChangedModel(const std::string& target);
    bool m_stepRefused = false;
    void ListStep(int delta);
    void ColumnStep(int delta, int plainKind);
    void RowStep(int delta);
    void MakeCurrent(int index);
    void LoadChannels(const std::string& path, CImageEntry* entry);
    // A new model of that file in the slot, loaded when the file exists (an empty model
    // otherwise). False, with the slot emptied, after a message when the reader refuses it.
    bool LoadModelInto(std::unique_ptr<CMekonData>& slot, const std::string& path, bool centre);
    // The one message of a file that could not be opened: `text` says why, naming the file;
    // the title says that the file was not opened.
    void TellOpenFailure(const std::string& path, const std::string& text);
    // A warning of a file met on a navigated step: a message the first time, the output
    // window when a step comes to it again (see m_landingPath); a message otherwise.
    void WarnOfFile(const std::string& text);
    // True, with the text written to the output window, when a navigated step is loading and
    // told this text already.
    bool ToldOnStepsBefore(const std::string& text);
    // Says, once a document, that a model opened with three-dimensional elements is not drawn
    // by the view (it draws two-dimensional models only).
    void TellUndrawnElements(const CMekonData& model, const std::string& path);
    std::string DataFolder(const std::string& imagePath, bool useImagePath, const std::string& shortName,
                           const std::string& absolute) const;

    CKorvoApp& m_app;
    std::string m_title;
    bool m_bModified = false;
    std::vector<CKorvoDocListener*> m_listeners;
};
