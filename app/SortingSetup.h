#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMekonData;
class Voronoi2DParameters;

// The settings and the model work of "Cell Sorting Setup": a circular Voronoi tissue of up to
// three cell types in a liquid medium, the interface tensions per pair, the run controls,
// and the run folder the model file is written to.
class CSortingSimDlg {
public:
    int m_Number = 50;
    double m_TypePercent[3] = {50.0, 50.0, 0.0};
    int m_Colours[3][3] = {{107, 244, 58}, {249, 245, 57}, {61, 237, 241}};
    double m_AA = 1.0, m_AB = 2.0, m_BB = 1.0, m_AM = 1.0, m_BM = 1.0, m_CC = 1.0, m_AC = 1.0, m_BC = 1.0,
           m_CM = 1.0;
    double m_RandomVariation = 30.0;    // percent
    double m_MaxVariationRate = 10.0;   // percent per time
    double m_Viscosity = 1.0;
    double m_StepSize = 1.0;
    int m_NumSteps = 1000;
    int m_OutputEvery = 10;
    double m_MinLength = 5.0, m_NewLength = 5.1, m_MaxLength = 100.0;   // percent of the average cell radius
    // The user's data folder (not the program's folder, which may be read-only).
    std::string m_OutputFolder = DefaultOutputFolder();
    std::string m_RunName = "MyRun001";
    bool m_MeshReady = false;
    std::string m_LastRunFile;
    // The clock the last types were drawn at (ApplyRandomTypes).
    mutable unsigned m_typesClock = 0;
    mutable bool m_typesDrawn = false;

    // The clock the random draws are seeded from: the seconds since 1970 (a test puts its own).
    std::function<unsigned()> m_clock = SecondsNow;

    // "<XDG data home or ~/.local/share>/Korvo/SimulationData".
    static std::string DefaultOutputFolder();
    static unsigned SecondsNow();

    // The seed of a new tissue: the process's random source seeded from the clock, then one
    // draw scaled to 0 .. 100000 (NextTissueSeed).
    int DrawTissueSeed() const;
    // The next draw of the process's random source scaled to 0 .. 100000.
    static int NextTissueSeed();
    // Seeds tried by GenerateTissue before it gives up.
    static constexpr int kTissueDraws = 5;
    // A new sorting tissue (a model named "Generate") from the seed drawn from the clock; a
    // seed whose forming points do not all find room gives no tissue, and the next draw of the
    // random source is tried, up to kTissueDraws seeds. The seeds passed over are told in
    // `notes`; nullptr when no seed gave a tissue, `why` then naming the seeds and the last
    // reason.
    std::unique_ptr<CMekonData> GenerateTissue(std::string& why, std::vector<std::string>& notes);
    // The generator record of a sorting tissue of m_Number cells; `seed` is the drawn seed.
    void FillVoronoiParameters(Voronoi2DParameters& record, int seed) const;
    // A new tissue into `model` (new, empty) with types at random and the sorting's cell-type
    // table (SetUpTypeTable); "" or the reason it failed.
    std::string Generate(CMekonData& model, int seed);
    // The element control "ECCell1" listing the sorting's types ("TypeA", "TypeB", "TypeC",
    // "Medium") with the tonus of each pair: a generated tissue's cells carry those types, and
    // a table of the generator's own types would list none of them.
    void SetUpTypeTable(CMekonData& model) const;
    // Each cell gets one of the three types with the weights of the percentages, drawn from
    // the process's random source seeded from the clock: each session and each press gives
    // its own sequence. A press (`pressed`, the "Apply" button) in the same second as the last
    // draw of types goes on with the source rather than seeding it again, which would give
    // the very types of that draw (an "Apply" right after "Generate" changed nothing).
    void ApplyRandomTypes(CMekonData& model, bool pressed = false) const;
    // While a file or folder of the run name exists in the output folder, the name moves on:
    // a trailing number counts up (at least three digits), otherwise "002" is appended.
    void NextFreeTestName();
    // Whether the run name is taken in the output folder: a file of that name, or a folder
    // that holds anything (an earlier run's model, snapshots and tables). An empty folder of
    // that name is free: the run may go into it.
    bool RunNameTaken() const;
    // The name NextFreeTestName would move the run name on to (the run name when it is free).
    std::string NextFreeName() const;
    // A field's text as a number: "" when it is one (stored in `value`), else the refusal
    // naming the field ("Num Steps: \"1000o\" is not a whole number."). Reals must be finite;
    // whole numbers must be whole and lie within an int.
    static std::string ReadReal(const std::string& label, const std::string& text, double& value);
    static std::string ReadWhole(const std::string& label, const std::string& text, int& value);
    // "" when the numbers can set up a tissue and a run; else why not, naming the field.
    std::string CheckSettings() const;
    // "" when the three type shares can type cells (none negative, not all 0); else why not.
    std::string CheckShares() const;
    // "" when "Min", "New" and "Max" (percent of `radius`, the model's average cell radius)
    // give lengths a model file holds; else why not, naming the field (also in `field`).
    std::string CheckLengths(double radius, std::string* field = nullptr) const;
    // "" when `name` can name a run folder; otherwise why not (empty, a path separator, "."
    // or "..", which would write outside the output folder).
    static std::string CheckRunName(const std::string& name);
    // The element control, material, run controls and the pinned centre node of a run.
    void SetUpSimulation(CMekonData& model) const;
    // Writes "<output>/<run>/<run>.txt" from the model set up for the run; "" or the reason
    // nothing was written, `failed` then telling a write that failed (the folder or the model
    // file) from a refusal of the settings. Needs a ready mesh; clears it. A run name taken
    // (RunNameTaken) is refused: one folder never holds two runs, and an earlier run's files
    // are never written over.
    std::string WriteRun(CMekonData& model, bool* failed = nullptr);
    // The run folders in the output folder, in the order listed.
    std::vector<std::string> ListRuns() const;
    // "<output>/<name>/<name>.txt".
    std::string RunFile(const std::string& name) const;
    // The fields from a loaded run's model: run controls (the steps not yet run), and, where
    // the model has them, the lengths, variations and tensions of "ECCell1" and the viscosity
    // of "VI1"; the mesh is then ready.
    void ReadRunSettings(const CMekonData& model);
};

class CKorvoDoc;

// Loads a run's model file as the document's current entry, in place of the entry before it
// (no empty slot is left), with file-series navigation on so that stepping loads the run's
// later snapshots. False (the document keeps its entries) when the file cannot be loaded.
bool LoadSortingRun(CKorvoDoc& doc, const std::string& modelFile);
