#pragma once

#include <functional>
#include <string>
#include <vector>

#include "conversion/ImageInference.h"

class CKorvoApp;
class CKorvoDoc;
struct CDrawMekon2DOptions;

// The record and actions of the "Image Based Force Inference" window: segmented images of the
// active document are meshed, solved for tensions and pressures and their results shown. The
// window (app/ui) edits these fields and calls these actions; the work itself is
// CImageInference's, so all of it runs without a display.
class CIBFIDlg {
public:
    static constexpr const char* kFirstCreateMesh = "First Create Mesh";

    CIBFIDlg(CKorvoApp& app, std::function<CKorvoDoc*()> activeDocument);

    CImageInference m_inference;

    // --- controls: "3. Equilibra Formulation" and "4. Equilibra Solver" ---
    int m_TangentMethod = 0;   // "Circle Fit", "Nearest Segment", "Chord"
    int m_SolveTensions = 1;
    int m_SolvePressures = 0;
    int m_ConditionNumbers = 0;
    int m_StandardErrors = 0;
    int m_Residuals = 0;
    int m_ExcludeTwoNodeEdges = 0;
    int m_SyntheticMesh = 0;
    int m_ExcludeOutsideEdges = 1;
    int m_MomentBalancing = 0;
    int m_RaggedEdgeConstraints = 0;
    int m_RaggedEdgeMode = 0;  // "All = 1", "Avg = 1", "All = 1 but GroupID"
    int m_RaggedEdgeGroupID = 0;
    int m_SolveRegion = 1;     // "Apply To Selected Region" 0, "Apply To Entire Mesh" 1

    // --- controls: "5. Display of Results" ---
    int m_ShowSegmentedImage = 1;
    int m_ShowRawImage = 0;
    int m_ShowMesh = 1;
    int m_ShowTangentVectors = 0;
    int m_ShowCircleFitArcs = 0;
    int m_ShowTensionsAsColors = 0;
    int m_ShowPressuresAsColors = 0;
    int m_ShowResidualVectors = 0;
    int m_ShowNodes = 0;
    int m_ShowEdgeIDs = 0;
    int m_ShowCellIDs = 0;

    int m_imageWidth = 0, m_imageHeight = 0;
    int m_lineCount = 0;

    // Status lines ("...\n" each), for the status window.
    std::function<void(const std::string&)> m_output;

    // --- actions ---
    // The window opened: images loaded from now on bring the raw image of the same name from
    // the raw image folder as their first display image ("Show Raw Image"), and their mesh
    // from the current mesh folder as their model (so that Next and Previous show each image's
    // mesh); the folders are empty, and nothing is loaded from them, until "Load" (or the
    // advanced settings) names the raw image folder and a mesh set is made or chosen.
    void WindowOpened();
    // "Show Raw Image" switched on: when the current image has no raw image, the status
    // window says which file was looked for and that the segmented image stays in view.
    void TellMissingRawImage();
    // "Load": the image into the active document (a new document with navigation when none is
    // open); the working directory, raw image folder, display and a free mesh name follow.
    // In an open document the loaded file replaces the shown entry and starts the document's
    // image set anew (a new navigator on it, navigation on), so that Next, Previous and
    // "Create All" work on the loaded file's set. False when the file could not be opened
    // (the document is then as it was).
    bool Load(const std::string& path);
    // "Create": the current image classified and meshed into its entry's model. 1 when saved;
    // otherwise a message and -1. In a window begun on an open image (no "Load"), the first
    // Create or "Create All" sets the working directory from that image and takes a free mesh
    // name as Load does.
    int Create();
    // "Create All": every image of the document's set meshed under the progress window, the
    // current image's mesh loaded afterwards. The number of meshes written, -1 when nothing ran.
    int CreateAll();
    // "Solve": "First Create Mesh" without a mesh; otherwise the current model solved (a
    // failure is told and changes nothing) and its results shown. 1 when solved.
    int Solve();
    // "Calculate && Display": as Solve without the tension system (the fits, the tangents and,
    // with "Pressures", the pressure system), then the tangents and fit arcs shown. 1 when done.
    int CalculateAndDisplay();
    // "Solve All": every mesh of the current mesh set solved under the progress window; files
    // that are no model and failed solves are listed in one message.
    int SolveAll();
    // A mesh set of the list chosen: it becomes the current mesh folder and the current
    // image's mesh is loaded from it.
    bool SelectMeshSet(const std::string& name);
    // The controls into the options and the document's display options, with the legend
    // rectangles from the image size.
    void ApplyControls();
    // The display of results after a load (and the first-use defaults while the advanced
    // settings were never applied).
    void PrepareDisplay();
    // The display check boxes from the document's model options (after the advanced settings
    // were applied).
    void ReadDisplayFrom(const CDrawMekon2DOptions& options);
    // "Next" / "Previous": the active document steps one image (kinds of NavigateDocument).
    void Step(int kind);
    // Appends to the status window (the engine's log lines come here too).
    void AppendOutput(const std::string& text);

    // The display switches a solve leaves: the results as colours, no tangents or arcs.
    void ShowResults();
    static void ApplyDisplaySwitches(const CIBFIDlg& controls, CDrawMekon2DOptions& options);

private:
    // Sets the working directory from the image and a free mesh name when no Load set them.
    void StartOnOpenImage(const std::string& imagePath);
    int SolveCurrent(bool fitsOnly);
    // The current mesh folder becomes the program's current folder and the folder the images'
    // models are loaded from.
    void UseCurrentMeshFolder();
    CKorvoDoc* Doc() const { return m_activeDocument ? m_activeDocument() : nullptr; }
    void Say(const std::string& text);

    CKorvoApp& m_app;
    std::function<CKorvoDoc*()> m_activeDocument;
};
