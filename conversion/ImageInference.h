#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/EquilibraOptions.h"

class CMekonData;
class Image;

// Force inference on segmented microscope images, from the image to the solved mesh, without
// any window: the image-based inference window is a form over this record, and the tests and
// benchmarks drive it directly.
//
// Folders: the working directory W is the folder above the one holding the images. Meshes go
// to W/<mesh folder name>/<mesh name>/<image name up to its last '.'>.txt; label images made
// from outline (skeleton) images go to W/WatershedImages under the image's own name.
class CImageInference {
public:
    static constexpr int kWatershed = 0;    // a label image: one value per cell
    static constexpr int kSkeleton = 1;     // cell outlines on a plain background
    static constexpr int kUndetected = 2;

    // --- settings (the window's controls) ---
    EquilibraOptions m_options;
    int m_segmentationKind = kUndetected;
    double m_averageCellRadius = 0.0;       // pixels
    double m_nodesPerEdge = 4.0;
    std::string m_meshFolderName = "Meshes";
    std::string m_meshName = "Mesh001";
    std::string m_workingDirectory;
    std::string m_currentMeshFolder;
    bool m_solveSelectedRegion = false;     // "Apply To Selected Region"
    // Lines for the status window ("...\n" each).
    std::function<void(const std::string&)> m_output;

    // --- names and folders ---
    // The folder above the one holding the image ("/data/seg/img01.tif" -> "/data").
    static std::string WorkingDirectoryOf(const std::string& imagePath);
    // The next mesh name: trailing digits after at least one other character count up with at
    // least three digits (Mesh009 -> Mesh010, Run7 -> Run008); otherwise "002" is appended
    // (Mesh -> Mesh002, 123 -> 123002).
    static std::string AdvanceMeshName(const std::string& name);
    // m_meshName advanced while W/<mesh folder name>/<name> exists; returns it.
    std::string ChooseFreeMeshName();
    // The names of the mesh sets under W/<mesh folder name>, sorted.
    std::vector<std::string> MeshSetNames() const;
    // W/<mesh folder name>/<mesh name>.
    std::string MeshFolder() const;
    // The mesh file of an image in a mesh folder.
    static std::string MeshFilePath(const std::string& folder, const std::string& imageName);
    // Node spacing of the meshes: radius / (nodes per edge - 1). Why the nodes per edge are
    // refused ("" when usable): 1 or less gives no spacing.
    std::string NodesPerEdgeRefusal() const;
    double NodeSpacing(double radius) const { return radius / (m_nodesPerEdge - 1.0); }
    // Nodes closer than this (pixels) add nothing to an outline traced on the pixel grid, and
    // their number grows without bound: a million nodes per edge kept the window busy for good.
    static constexpr double kSmallestNodeSpacing = 0.1;
    // Why a spacing is refused ("" when usable), naming the field and the largest usable value.
    std::string NodeSpacingRefusal(double spacing) const;

    // --- steps ---
    // Classifies the image as outlines or labels (the label image's radius is estimated too)
    // and says which. The kind found.
    int DetectSegmentation(const Image& image);
    // The Cell2D mesh of a segmented image into `model`, saved as the image's mesh file in
    // the mesh folder (made with every missing folder on its way; it becomes the current mesh
    // folder). With `estimate` the cell radius is estimated from this image, otherwise the
    // kept radius is used. 1 when saved; 0 with `error` naming the image when not (nothing
    // saved then; `model` keeps what it held).
    int CreateMesh(const Image& image, const std::string& imagePath, std::unique_ptr<CMekonData>& model,
                   bool estimate, std::string& error);
    // The image's mesh read from the folder; null with `error` when it cannot be read.
    static std::unique_ptr<CMekonData> LoadMesh(const std::string& folder, const std::string& imageName,
                                                std::string& error);
    // Solves a copy of the model (only its selected cells with a region solve) for tensions
    // and pressures, copies the results back and saves the model under its file name. On a
    // failure the model, its file and any older "_Output.csv" stay as they were: 0 and `error`.
    int SolveModel(CMekonData& model, std::string& error);
    // The solved copy's fits, node vectors, edge tensions and cell pressures onto the model.
    // Returns the ids of the solved interfaces whose edge group names a node the model does not
    // hold (one made by splitting a junction in the solved copy): they stay out of the model.
    static std::vector<int> CopyResultsBack(const CMekonData& solved, CMekonData& model);

    // --- whole sets ---
    struct BatchReport {
        int done = 0;
        std::vector<std::string> skipped;   // "<file>: <why>"
        bool cancelled = false;
    };
    // Between files: `proceed(done, total)` false stops (Cancel).
    using Proceed = std::function<bool(int, int)>;
    // Meshes every image file; the first one loaded is classified and sets the radius, the
    // others reuse both. Files that cannot be loaded or meshed are skipped and listed.
    BatchReport CreateAll(const std::vector<std::string>& files, const Proceed& proceed);
    // Solves every mesh file (".txt" in any case) of the current mesh folder, saving each;
    // files that are no readable model are skipped and listed, as are failed solves.
    BatchReport SolveAll(const Proceed& proceed);

private:
    void Say(const std::string& text) const {
        if (m_output) m_output(text);
    }
};
