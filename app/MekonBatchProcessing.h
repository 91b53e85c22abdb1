#pragma once

#include <functional>
#include <string>
#include <vector>

class Voronoi2DParameters;

// "Mekon Batch Processing": generates a numbered series of Voronoi tissues, one per seed, with
// the document's generator settings ("Apply"), and applies one set of edits to many model files
// ("Browse and Apply"). The series is written into the save folder, which must be given; the
// edited models into the save folder, or beside their input files when none is given. A batch
// result never replaces its input file. OK and Cancel only close the dialog.
struct CMekonBatchProcessing {
    static constexpr const char* kTitle = "Mekon Batch Processing";
    static constexpr const char* kNote = "Set all Voronoi settings first under \"Generate Voronoi2D\"";
    static constexpr const char* kMaxwellNote = "(Initial Node Coords will be reset AND neighbour changing disabled) ";

    // Voronoi 2D Mesh Generation.
    int m_VoronoiConvertCells = 0;        // "Convert Cell to Cell2D"
    std::string m_NameBase;               // "Name Base for File Naming "
    std::string m_SaveFolder;             // "Save Directory: "
    int m_NumberOfModels = 10;            // "Generate and Save " ... "Meshes"
    int m_FirstSeed = 0;                  // "Starting with seed Number"
    double m_NormalNormalTonus = 7460.0;  // "Normal-Normal Tonus "
    // Batch File Processing.
    int m_SetActiveStep = 1;              // "Set Active Step To"
    float m_ActiveStep = 0.0f;
    int m_SetActiveTime = 1;              // "Set Active Time To"
    float m_ActiveTime = 0.0f;
    int m_WoundCentreEdge = 1;            // "Apply Wound to Centre Edge"
    int m_BatchConvertCells = 0;          // "Convert Cell to Cell2D"
    int m_MaxwellTrusses = 0;             // "Add Maxwell Truss Elements to All Edges"
    int m_WoundCentreCell = 0;            // "Apply Wound to Centre Cell2D"
    // Random Adjustments (With Different Random Seeds).
    int m_RandomTonus = 0;                // "Apply To Tonus"
    int m_RandomViscosity = 0;            // "Apply To Viscosity"
    double m_Mean = 0.0;                  // "Mean"
    double m_StdDev = 0.0;                // "Std Dev"
    int m_Distribution = 0;               // 0 "Normal", 1 "LogNormal"

    // The buttons' work, given by the command that opens the dialog (each gets the values as
    // they stand in the form).
    std::function<void(CMekonBatchProcessing&)> m_onBrowse, m_onApply, m_onBrowseAndApply;

    explicit CMekonBatchProcessing(const Voronoi2DParameters& settings);
    // "" when the values can be used, else what is wrong.
    std::string Validate() const;

    // The model file name of model k of the Voronoi series: folder/base_0k.txt below 10,
    // folder/base_k.txt from 10 on.
    std::string SeriesFileName(int k) const;
};

// What a batch run did: the files written, one line per file not written, naming it, and one
// line per file written otherwise than asked (a tissue of fewer cells), naming it.
struct BatchResult {
    std::vector<std::string> written;
    std::vector<std::string> failures;
    std::vector<std::string> notes;
    bool cancelled = false;
};

// "Apply": models 0 .. n-1 of the series, each with the seed first + k (the settings keep the
// last seed used), written under SeriesFileName(k). Refused (nothing written) without a save
// folder. A seed whose tissue cannot be made writes no file and is a failure naming the file
// and the generator's reason; a periodic patch that holds fewer cells than asked for is
// written with the cells placed and noted. `progress` (may be empty) is told (done, total) and stops the work when false.
BatchResult GenerateVoronoiSeries(const CMekonBatchProcessing& batch, Voronoi2DParameters& settings,
                                  const std::function<bool(int, int)>& progress = {});

// "Browse and Apply": every model file read, edited as the dialog says and written into the
// save folder (beside the input file when the save folder is empty) as its time step: the
// snapshot and the tables its run controls switch on. No result is written over a chosen file
// (read already or still to be read) or over another result of the batch: a file whose
// snapshot name is taken so (a.0001.txt and a.0002.txt at one time; s.000100.0000.txt set to
// time 0 beside the chosen s.000000.0000.txt) gets one named after its whole file name
// (a.0002.000000.0000.txt), and a note says so. A file that cannot be read is named and not
// written; so is a model whose snapshot was written but whose tables were not (the snapshot is
// kept). `seed` starts the random draws (one per model).
BatchResult ProcessModelFiles(const CMekonBatchProcessing& batch, const std::vector<std::string>& files,
                              unsigned seed, const std::function<bool(int, int)>& progress = {});
