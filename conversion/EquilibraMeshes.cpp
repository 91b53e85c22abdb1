/*
 * Turns a segmented or outline image on disk into a cell model file whose edges are split at their
 * shape points. The image is loaded and checked, brought to labels, given a segment length from
 * the estimated cell radius, converted, split, rid of open cells and written into a "Meshes"
 * folder beside the image. Each refusal leaves through Fail with its own text and a code for the
 * kind of failure. The folder is made only once the model is known to hold cells, and its guard
 * takes empty new folders away again when a later step fails.
 */
#include "conversion/EquilibraMeshes.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "conversion/CCheckFixMesh.h"
#include "conversion/CWatershedToModel.h"
#include "digitizing/objectdata.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "images/CImageLoader.h"
#include "images/CWatershedAlg.h"
#include "images/Image.h"
#include "platform/Format.h"
#include "platform/Prompts.h"

namespace {

namespace fs = std::filesystem;

int Fail(std::string* error, int code, const std::string& why)
{
    if (error) *error = why;
    return code;
}

}  // namespace

// Records the missing levels before creating them, deepest first, so that the destructor knows
// which folders are its own. For "a/b/c" with only "a" present, m_made holds "a/b/c", then "a/b".
// A failure is kept as text for Made, not thrown.
MadeModelFolder::MadeModelFolder(const std::string& folder) : m_folder(folder)
{
    std::error_code ec;
    for (fs::path level = folder; !level.empty() && !fs::exists(level, ec); level = level.parent_path()) {
        m_made.push_back(level.string());
        // A root is its own parent, so without this the walk would never end on a root that does
        // not exist.
        if (level == level.parent_path()) break;
    }
    fs::create_directories(folder, ec);
    if (ec) m_error = ec.message();
}

MadeModelFolder::~MadeModelFolder()
{
    // The order of m_made matters: a parent can only be empty once its child is gone, so the first
    // level that cannot be removed ends the loop.
    std::error_code ec;
    // fs::remove takes a folder only when it is empty: one that holds anything stays.
    for (const std::string& level : m_made)
        if (fs::is_directory(level, ec) && !fs::remove(level, ec)) break;
}

bool MadeModelFolder::Made(std::string& why) const
{
    std::error_code ec;
    // Asks the disk, not m_error, so a folder that was there before counts as made. A plain file
    // of that name does not.
    if (fs::is_directory(m_folder, ec)) return true;
    why = m_error.empty() ? "it is no folder" : m_error;
    return false;
}

void SplitEdgesAtShapeNodes(CMekonData& model)
{
    // The ids are copied first because SplitEdge changes the model while the loop runs.
    std::vector<int> ids;
    for (const auto& [id, edge] : model.m_Edges) ids.push_back(id);
    for (int id : ids) {
        auto* edge = dynamic_cast<CSEdge2DA*>(model.FindEdge(id));
        if (!edge || edge->m_ShapeNodes.empty()) continue;
        // The points are taken off the edge before the first split, so the list being walked does
        // not belong to an edge under change. All splits use the same id, which relies on that
        // edge remaining the piece on which the following points lie.
        const std::vector<Vector2> shape = std::move(edge->m_ShapeNodes);
        edge->m_ShapeNodes.clear();
        for (const Vector2& p : shape) model.SplitEdge(id, Vector3(p.x, p.y, 0.0));
    }
}

std::vector<std::string> LeaveOutOpenMeshCells(CMekonData& model)
{
    CCheckFixMesh repair;
    if (repair.LeaveOutOpenCells(&model, "the mesh") == 0) return {};
    // Needed only when cells were left out; the lookup would otherwise still describe the model
    // before that.
    model.RebuildNodeEdgeLookup();
    return repair.Messages();
}

namespace {

// The model's file name: the image's name up to its last "." and "txt", a label image's "_C6"
// (the segment channel) made "_C2" (the membrane channel).
std::string EquilibraModelName(const std::string& path, bool outline)
{
    std::string name = fs::path(path).filename().string();
    if (!outline)
        if (const std::size_t c6 = name.find("_C6"); c6 != std::string::npos) name.replace(c6, 3, "_C2");
    const std::size_t dot = name.rfind('.');
    // Only the last extension goes: "cells.v2.tif" becomes "cells.v2.txt", and "scan" becomes
    // "scan.txt".
    return (dot == std::string::npos ? name + "." : name.substr(0, dot + 1)) + "txt";
}

}  // namespace

// Gives the same path that CreateEquilibraMeshes writes to with `writeBeside`, as both take the
// name from EquilibraModelName.
std::string EquilibraModelBeside(const std::string& path, bool outline)
{
    return (fs::path(path).parent_path() / EquilibraModelName(path, outline)).string();
}

int CreateEquilibraMeshes(const std::string& path, int nodesPerEdge, bool outline, std::string* error, bool writeBeside,
                          std::vector<std::string>* leftOut)
{
    // Also protects the division by nodesPerEdge - 1 further down.
    if (nodesPerEdge < 2)
        return Fail(error, kMeshesRefused,
                    korvo::Format("Equilibra meshes need at least 2 nodes per edge, not %d; nothing was written for %s.",
                                  nodesPerEdge, path.c_str()));
    CImageLoader loader;
    std::unique_ptr<Image> image;
    if (loader.LoadImage(image, path) != CImageLoader::kLoaded || !image) {
        const std::string why = loader.GetLastError().empty() ? "it cannot be read as an image" : loader.GetLastError();
        return Fail(error, kMeshesUnreadable, korvo::Format("%s could not be loaded: %s", path.c_str(), why.c_str()));
    }
    if (image->GetType() != kImageMono8 && image->GetType() != kImageMono16)
        return Fail(error, kMeshesUnreadable,
                    path + ": only monochrome (8- or 16-bit grey) segmented images can be meshed.");

    std::unique_ptr<Image> labels;
    double radius = 0.0;
    if (outline) {
        korvo::ScriptedPrompts quiet;   // a refusal is returned, not shown
        if (CWatershedAlg(&quiet).LabelRegions(*image, labels) < 0 || !labels)
            return Fail(error, kMeshesUnreadable, path + ": the outline image has more regions than 16-bit labels hold.");
        radius = CWatershedAlg::EstimateCellRadius(*labels);
    } else {
        // The label image is used as it is, and `image` is empty from here on. The conversion
        // cleans isolated pixels in this copy in memory, not in the file.
        labels = std::move(image);
        std::map<std::uint16_t, int> histogram;
        labels->GetValueHistogram(histogram);
        // Checked ahead of the conversion, which would refuse a single label too, so that the
        // caller gets a code of its own for this case.
        if (histogram.size() < 2)
            return Fail(error, kMeshesSingleValue, path + ": the label image holds fewer than two values; no mesh.");
        radius = CWatershedAlg::RadiusFromHistogram(histogram);
    }
    // A radius of 20 with 5 nodes per edge gives 20 / 4 = 5; with 2 nodes the length is the whole
    // radius. A radius of 0 gives length 0, which ConvertToModel refuses.
    const double segmentLength = radius / (nodesPerEdge - 1);

    // ConvertToModel clears a digitisation and fills a slot, so it gets an empty one of each.
    objectdata digitisation;
    std::unique_ptr<CMekonData> model;
    CWatershedToModel conversion;
    korvo::ScriptedPrompts quiet;
    conversion.SetPrompts(&quiet);
    if (conversion.ConvertToModel(labels.get(), &digitisation, model, segmentLength, 0.0) != 1 || !model)
        return Fail(error, kMeshesNotWritten,
                    korvo::Format("%s could not be converted into a cell model: %s", path.c_str(),
                                  conversion.LastMessage().c_str()));
    // Comes before the check for open cells, so that check and the written file both see the shape
    // points as nodes.
    SplitEdgesAtShapeNodes(*model);
    model->RebuildNodeEdgeLookup();
    if (leftOut)
        for (const std::string& said : quiet.Messages()) leftOut->push_back(path + ": " + said);

    const fs::path source(path);
    const std::string modelName = EquilibraModelName(path, outline);
    const fs::path folder = source.parent_path();
    const fs::path meshes = folder / "Meshes";
    model->m_FileName = (meshes / modelName).string();
    const std::vector<std::string> open = LeaveOutOpenMeshCells(*model);
    if (leftOut) leftOut->insert(leftOut->end(), open.begin(), open.end());
    // Tested before the folder is made, so this refusal leaves nothing on disk.
    if (model->m_Elements.empty())
        return Fail(error, kMeshesNotWritten,
                    path + ": no cell of the image closes into one outline; nothing was written.");
    MadeModelFolder made(meshes.string());
    if (std::string why; !made.Made(why))
        return Fail(error, kMeshesNotWritten,
                    korvo::Format("The folder %s could not be made: %s", meshes.string().c_str(), why.c_str()));
    std::vector<fs::path> targets{meshes / modelName};
    if (writeBeside) targets.push_back(folder / modelName);
    for (const fs::path& target : targets) {
        // The model carries the name of the file being written, so it changes with each target. If
        // the second target fails, the file in "Meshes" stays.
        model->m_FileName = target.string();
        model->m_HistoryRow = false;   // the mesh only: no row of output values beside it
        std::string why;
        if (WriteLoadableModelFile(*model, target.string(), false, &why) != 1)
            return Fail(error, kMeshesNotWritten, korvo::Format("%s could not be written: %s", target.string().c_str(), why.c_str()));
    }
    // Reached only when every target was written; the returns above leave the cleaning up to the
    // destructor.
    made.Keep();
    return kMeshesWritten;
}
