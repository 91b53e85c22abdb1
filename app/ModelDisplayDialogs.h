#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CDrawMekon2DOptions;

// "Mekon Vectors": the vector part of a document's model drawing options. Every "Update" (and
// every colour chosen, and OK) writes the values into the options and redraws, so Cancel keeps
// what was already updated. Nothing goes to the profile.
struct CMekonDispVectorsDlg {
    static constexpr const char* kTitle = "Mekon Vectors";
    static constexpr const char* kShiftGroup =
        "Superimposed Shift\n(Between This and  Next Sim)\n(Must Open as File Set)";

    CMekonDispVectorsDlg() = default;
    explicit CMekonDispVectorsDlg(CDrawMekon2DOptions* options);

    int m_ShowDisplacement = 0;       // "Show Displacement Vectors"
    int m_ShowSpecial1 = 0;           // "Show Special1 Vectors"
    int m_ShowSpecial2 = 0;           // "Show Special2 Vectors"
    int m_ShowSpecial3 = 0;           // "Show Special3 Vectors"
    int m_ShowComponents = 0;         // "Show Vector Components"
    float m_ScaleFactor = 10.0f;      // "Scale Factor", held in single precision
    double m_Cutoff = 0.0;            // "Cutoff Value"
    float m_ShiftX = 0.0f;            // "X" of the superimposed shift
    float m_ShiftY = 0.0f;            // "Y"
    unsigned m_LineWidth = 4;         // "Line Width"
    std::uint32_t m_LineColour = 0;   // "Colour" beside "Line Width" (0x00BBGGRR)
    unsigned m_HeadRadius = 0;        // "Arrow Head Radius"
    std::uint32_t m_HeadColour = 0x00FFFF;   // "Colour" beside "Arrow Head Radius"

    // Redraws every open document ("Update", the colour buttons and OK call it after
    // ApplySettings); may be empty.
    std::function<void()> m_refresh;

    std::string Validate() const { return {}; }
    // Copies every value into the options.
    void ApplySettings() const;
    // ApplySettings, then the redraw.
    void Update() const;

private:
    CDrawMekon2DOptions* m_options = nullptr;
};

class CMekonData;
namespace korvo {
class Profile;
}

// "Mekon Display Settings": what is drawn of a document's engine models and how, with the
// colour scales of the edge (tonus) and element values. Apply copies the values into the
// drawing options (the edge block only while its "Show" is on, the element block only while
// its "Show" is on) and writes them to the profile section "MekonSettings" whatever the
// switches. The cell colour tools act on a model at once; Cancel does not undo them.
struct CMekonDisplayDlg {
    static constexpr const char* kTitle = "Mekon Display Settings";
    static constexpr const char* kSection = "MekonSettings";
    static constexpr int kSeed = 679;   // the seed field's value at every opening

    CMekonDisplayDlg() = default;
    explicit CMekonDisplayDlg(CDrawMekon2DOptions* options);

    // Elements.
    int m_ShowElements = 1;
    int m_ShowElementText = 0;
    unsigned m_ElementLineThickness = 3;
    std::uint32_t m_ColorElement = 0;
    unsigned m_ElementTextSize = 18;
    std::uint32_t m_ColorElementText = 0;
    int m_EdgesOnly = 0;              // "No Fill (Edges Only)"
    int m_RaggedPatch = 0;            // "As Ragged Patch"
    int m_SoftenColors = 0;
    unsigned m_TrussLineWidth = 1;
    // Element values ("Special").
    int m_ShowElementSpecial = 0;
    int m_ElementSpecialIndex = 0;    // 0 Special1, 1 Special2, 2 Special3
    double m_ElemMin = -10.0, m_ElemMax = 10.0;
    double m_ElDeadMin = 0.0, m_ElDeadMax = 0.0;
    std::uint32_t m_ElDeadColor = 0xBFBFBF;
    int m_ElWave[4] = {530, 590, 600, 640};
    int m_ElShowLegend = 0;
    unsigned m_SvdColumn = 0;         // "SVD U Column": not kept
    // Edges.
    unsigned m_EdgeTextSize = 12;
    std::uint32_t m_ColorEdgeText = 0;
    int m_ShowEdgeText = 0;
    int m_ShowEdgeGroupText = 0;
    // Tonus forces (edge Special1).
    int m_ShowEdgeSpecial = 0;
    double m_EdgeMin = -37.0, m_EdgeMax = 326.0;
    int m_PerLength = 1;              // "Per Cell (Radial)"
    double m_EdgeDeadMin = 50.0, m_EdgeDeadMax = 50.0;
    std::uint32_t m_EdgeDeadColor = 0xBFBFBF;
    int m_EdgeWave[4] = {530, 590, 600, 640};
    int m_EdgeShowLegend = 0;
    int m_EdgeSource = 0;             // 0 "Inversion", 1 "Applied Source", 2 "%Error"
    int m_AddStdErr = 0, m_SubtractStdErr = 0;
    int m_TonusAsWidth = 0;
    unsigned m_WidthRange = 5;
    int m_Special1AsWidth = 0;
    // Nodes.
    int m_ShowNodes = 0;
    unsigned m_NodeSize = 10;
    std::uint32_t m_ColorNode = 0;
    unsigned m_NodeTextSize = 18;
    std::uint32_t m_ColorNodeText = 0;
    int m_ShowNodeText = 0;
    int m_ShowAllNodes = 0;
    int m_TripletAngles = 0, m_RelativeTo120 = 0;
    // Cell colours.
    unsigned m_Seed = kSeed;
    int m_SelectedOnly = 0;
    int m_ColourModel = 1;            // 0 "RGB", 1 "HSL"
    unsigned m_RedLow = 5, m_RedHigh = 200, m_GreenLow = 192, m_GreenHigh = 192, m_BlueLow = 120, m_BlueHigh = 120;
    int m_LumShift = 15;
    unsigned m_MinNeighbourDiff = 25;
    // Selected elements and the rest.
    int m_AdjustColor = 1, m_HeavyLine = 1;
    std::uint32_t m_ColorBackground = 0x808080;
    int m_ShowProtrusions = 1;

    // What the buttons act on, given by the command that opens the dialog (each may be empty).
    struct Hooks {
        korvo::Profile* profile = nullptr;
        std::function<CMekonData*()> currentModel;                 // the current image's model
        std::function<std::string()> currentModelFile;
        std::function<std::vector<CMekonData*>()> documentModels;   // every model of the document
        std::function<void()> redrawDocument;                      // the active document's views
        std::function<void()> redrawAll;                           // every open document
        // The tool buttons changed the current model's colours (which its file keeps).
        std::function<void()> modelChanged;
        std::function<void(const CDrawMekon2DOptions&)> applyToAll;   // copy into every document
        // "Export to File": whether an earlier spectrum file there may be replaced (the user is
        // asked), and where the line naming the file written goes.
        std::function<bool(const std::string& path)> mayReplace;
        std::function<void(const std::string& line)> tell;
    } m_hooks;

    std::string Validate() const { return {}; }

    // The buttons. Each returns "" or what the user must be told.
    std::string Apply();        // "Apply": the Apply step, then the document redraws
    std::string ApplyToAll();   // "Apply to All"
    std::string DoIt();         // "Do It": both automatic ranges, dead zones at the minima, Apply
    std::string AutoEdges();    // "Auto" of the tonus forces
    std::string AutoElements(); // "Auto" of the element values
    std::string Export();       // "Export to File"
    std::string RandomColorsButton();
    std::string RandomSeedButton();
    std::string GrayCellsButton();

    // The Apply step: the options, then the profile (when given).
    void ApplySettings(korvo::Profile* profile) const;
    // "Auto" of the edges: the edge values over the models (the mode of the radio group and
    // "Per Cell (Radial)") rounded outwards, to whole numbers when they spread over a unit or
    // more, else at a tenth of their spread's decade (0.0153..0.0348 gives 0.015..0.035); both
    // dead-zone fields take the new minimum. False (nothing changed) when no model has an
    // edge value.
    bool AutoTonusRange(const std::vector<CMekonData*>& models);
    // "Auto" of the elements: the same over the chosen element value.
    bool AutoSpecialRange(const std::vector<CMekonData*>& models);
    // "Export to File": the edge block as last held into the options, then the spectrum
    // written to "Spectrum.csv" in the model file's folder. The path, or "" when it could not
    // be written. (Export() asks before it replaces an earlier file and names the file written.)
    std::string ExportSpectrum(const std::string& modelFile) const;
    // "Random Colors" on the model.
    void RandomColors(CMekonData& model) const;
    // "Random Seed": a new seed drawn from the current one, then "Random Colors".
    void NewSeed(CMekonData& model);
    // "Gray Cells": grey levels 100, 101, ... in ascending element id order, held at 255 (a
    // colour component has no level above it).
    static void GrayCells(CMekonData& model);

private:
    // The tool buttons' common path: the change on the current model, then every document
    // redrawn; kNoModel when there is no model.
    std::string OnCurrentModel(const std::function<void(CMekonData&)>& change);

    CDrawMekon2DOptions* m_options = nullptr;
};
