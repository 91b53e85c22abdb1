/*
 * Turns segmented images into cell meshes and solves those meshes for tensions and pressures.
 * Detection settles whether an image holds outlines or labels, meshing converts the labels into a
 * model and writes it, and solving works on a copy whose results go back into the model before it
 * is saved again. The kind, the cell radius and the mesh folder stay in the object between steps:
 * a batch reuses the kind and radius of the first image it meshed, and the batch solve reads the
 * folder that meshing last set.
 */
#include "conversion/ImageInference.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "conversion/CWatershedToModel.h"
#include "conversion/EquilibraMeshes.h"
#include "digitizing/objectdata.h"
#include "engine/driver/MusicalCell2D.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/Element.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/EdgeGroup.h"
#include "engine/model/Node.h"
#include "images/CImageLoader.h"
#include "images/CWatershedAlg.h"
#include "images/Image.h"
#include "inference/BoundaryCellPruning.h"
#include "platform/Format.h"
#include "platform/PathUtil.h"
#include "platform/Prompts.h"

namespace fs = std::filesystem;

std::string CImageInference::WorkingDirectoryOf(const std::string& imagePath)
{
    return korvo::PathFolder(korvo::PathFolder(imagePath));
}

// Finds where the trailing digits start, then raises and pads the number. For "Mesh009" the scan
// stops at index 4, atol gives 9 and the result is "Mesh" plus "010"; "Mesh999" grows to
// "Mesh1000", since %03ld sets a least width and not a limit.
std::string CImageInference::AdvanceMeshName(const std::string& name)
{
    std::size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
    if (digits == 0 || digits == name.size()) return name + "002";
    const long n = std::atol(name.c_str() + digits);
    return name.substr(0, digits) + korvo::Format("%03ld", n + 1);
}

std::string CImageInference::MeshFolder() const
{
    return (fs::path(m_workingDirectory) / m_meshFolderName / m_meshName).string();
}

std::string CImageInference::ChooseFreeMeshName()
{
    std::error_code ec;
    // Advances the member itself, so MeshFolder() names the next candidate at the following test.
    // An error from exists() counts as not existing and ends the loop; the guard bounds the number
    // of tests.
    for (int guard = 0; guard < 100000 && fs::exists(MeshFolder(), ec); ++guard) m_meshName = AdvanceMeshName(m_meshName);
    return m_meshName;
}

std::vector<std::string> CImageInference::MeshSetNames() const
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(m_workingDirectory) / m_meshFolderName, ec), end; !ec && it != end;
         it.increment(ec))
        if (it->is_directory(ec)) names.push_back(it->path().filename().string());
    // Directory order is unspecified. The sort compares characters, so "Mesh1000" comes before
    // "Mesh999".
    std::sort(names.begin(), names.end());
    return names;
}

std::string CImageInference::MeshFilePath(const std::string& folder, const std::string& imageName)
{
    return (fs::path(folder) / (korvo::PathBeforeLastDot(korvo::PathFileName(imageName)) + ".txt")).string();
}

std::string CImageInference::NodesPerEdgeRefusal() const
{
    // NaN is asked for first because it would also fail the comparison below and be reported as
    // too small.
    if (std::isnan(m_nodesPerEdge))
        return "Num Nodes Per Edge is not a number: the mesh would have no node spacing.";
    if (!(m_nodesPerEdge > 1.0))
        return korvo::Format("Num Nodes Per Edge must be more than 1, not %g: the mesh would have no node spacing.",
                             m_nodesPerEdge);
    return {};
}

// The suggested maximum inverts NodeSpacing: for a radius of 20 pixels it is floor(20 / 0.1) + 1 =
// 201 nodes, whose spacing of 20 / 200 just reaches the limit. A NaN spacing fails the comparison
// and is refused too.
std::string CImageInference::NodeSpacingRefusal(double spacing) const
{
    if (spacing >= kSmallestNodeSpacing) return {};
    return korvo::Format("Num Nodes Per Edge %g gives a node spacing of %g pixels for the average cell radius of "
                         "%.1f pixels; nodes closer than %g pixel follow the outline no closer than its pixels do, "
                         "and their number would keep the window busy without end. Give at most %g nodes per edge.",
                         m_nodesPerEdge, spacing, m_averageCellRadius, kSmallestNodeSpacing,
                         std::floor(m_averageCellRadius / kSmallestNodeSpacing) + 1.0);
}

// A result of 1 means outlines; anything else is taken as a label image. The radius is kept for
// label images only: for outlines CreateMesh estimates it once the regions are labelled.
int CImageInference::DetectSegmentation(const Image& image)
{
    korvo::ScriptedPrompts quiet;
    double radius = 0.0;
    m_segmentationKind = CWatershedAlg(&quiet).DetectSkeletonImage(image, radius) == 1 ? kSkeleton : kWatershed;
    if (m_segmentationKind == kWatershed) m_averageCellRadius = radius;
    Say(m_segmentationKind == kSkeleton ? "Skeleton Segmented Image Detected\n" : "Watershed Segmented Image Detected\n");
    return m_segmentationKind;
}

// Gets a label image, derives the node spacing from the radius, converts, cuts the edges, drops
// open cells and writes the file. The new model stays in `made` until the file is written, so a
// return before that leaves the caller's model untouched.
int CImageInference::CreateMesh(const Image& image, const std::string& imagePath, std::unique_ptr<CMekonData>& model,
                                bool estimate, std::string& error)
{
    const std::string imageName = korvo::PathFileName(imagePath);
    if (const std::string refusal = NodesPerEdgeRefusal(); !refusal.empty()) {
        error = refusal;
        return 0;
    }
    if (image.GetType() != kImageMono8 && image.GetType() != kImageMono16) {
        error = imageName + ": only monochrome (8- or 16-bit grey) segmented images can be meshed.";
        return 0;
    }
    // The first image fixes the working directory; later images from other folders write under the
    // same one.
    if (m_workingDirectory.empty()) m_workingDirectory = WorkingDirectoryOf(imagePath);
    // A kind found earlier or set by the caller is kept, which lets a batch classify one image and
    // treat the rest alike.
    if (m_segmentationKind == kUndetected) DetectSegmentation(image);

    std::unique_ptr<Image> labels;
    korvo::ScriptedPrompts quiet;   // refusals are returned, not shown
    if (m_segmentationKind == kSkeleton) {
        if (CWatershedAlg(&quiet).LabelRegions(image, labels) < 0 || !labels) {
            error = imageName + ": the outline image has more regions than 16-bit labels hold.";
            return 0;
        }
        if (estimate) m_averageCellRadius = CWatershedAlg::EstimateCellRadius(*labels);
        const fs::path folder = fs::path(m_workingDirectory) / "WatershedImages";
        // The error code is not looked at: a folder that could not be made shows as a failed save
        // below, with the loader's reason.
        std::error_code ec;
        fs::create_directories(folder, ec);
        labels->SetFileFormat(image.GetFileFormat());
        CImageLoader loader;
        if (loader.SaveImage(labels.get(), (folder / imageName).string(), 75, true) != CImageLoader::kSaved) {
            error = korvo::Format("The label image of %s could not be written to %s: %s", imageName.c_str(),
                                  folder.string().c_str(), loader.GetLastError().c_str());
            return 0;
        }
    } else {
        Say("Watershed Segmented Image Detected\n");
        if (CImageLoader::CopyImage(labels, &image) != 0 || !labels) {
            error = imageName + ": there is not memory enough for a copy of the image.";
            return 0;
        }
        if (estimate) {
            std::map<std::uint16_t, int> histogram;
            labels->GetValueHistogram(histogram);
            m_averageCellRadius = CWatershedAlg::RadiusFromHistogram(histogram);
        }
    }
    if (estimate) Say(korvo::Format("Average Cell Radius = %.1f (pixels)\n", m_averageCellRadius));
    // The radius is also 0 here when `estimate` is false and no earlier image gave one. The
    // negated comparison catches NaN as well.
    if (!(m_averageCellRadius > 0.0)) {
        error = imageName + ": no cell radius could be estimated (the image holds fewer than two regions); no mesh.";
        return 0;
    }
    // With a radius of 30 pixels and 4 nodes per edge the spacing is 30 / 3 = 10 pixels. It is
    // checked before the conversion because the number of nodes grows as the spacing shrinks.
    const double spacing = NodeSpacing(m_averageCellRadius);
    if (const std::string refusal = NodeSpacingRefusal(spacing); !refusal.empty()) {
        error = imageName + ": " + refusal;
        return 0;
    }
    Say("Generating Mesh...\n");

    objectdata digitisation;
    std::unique_ptr<CMekonData> made;
    CWatershedToModel conversion;
    conversion.SetPrompts(&quiet);
    if (conversion.ConvertToModel(labels.get(), &digitisation, made, spacing, 0.0) != 1 || !made) {
        error = korvo::Format("%s could not be converted into a cell model: %s", imageName.c_str(),
                              conversion.LastMessage().c_str());
        return 0;
    }
    // Cutting the edges adds nodes and edges, so the lookup between them has to be built anew
    // afterwards.
    SplitEdgesAtShapeNodes(*made);
    made->RebuildNodeEdgeLookup();
    // What the conversion told of the image (a region taken as the outside, labels that make
    // no cell) goes to the status window with the cells the mesh leaves out.
    for (const std::string& said : quiet.Messages()) Say("Warning: " + said + "\n");

    // Set before the mesh is written, as the file path is made from it; SolveAll later takes its
    // files from here.
    m_currentMeshFolder = MeshFolder();
    const std::string file = MeshFilePath(m_currentMeshFolder, imageName);
    // The name must be in place before the next step, whose warnings name the model's file.
    made->m_FileName = file;
    for (const std::string& open : LeaveOutOpenMeshCells(*made)) Say("Warning: " + open + "\n");
    // A mesh of no cell solves nothing, and would take the place of an earlier mesh of the image.
    if (made->m_Elements.empty()) {
        error = imageName + ": no cell of the image closes into one outline; no mesh was written.";
        return 0;
    }
    // A return between here and Keep() lets the destructor remove the levels it made, if still
    // empty. Declared after the last check on the mesh, so a refused mesh makes no folder at all.
    MadeModelFolder madeFolder(m_currentMeshFolder);
    if (std::string why; !madeFolder.Made(why)) {
        error = "The mesh folder " + m_currentMeshFolder + " could not be made: " + why + ".";
        return 0;
    }
    Say(korvo::Format("Saving Mesh: %s\n", file.c_str()));
    made->m_HistoryRow = false;   // the mesh alone, no row of output values
    std::string why;
    if (WriteLoadableModelFile(*made, file, false, &why) != 1) {
        error = korvo::Format("%s could not be written: %s", file.c_str(), why.c_str());
        return 0;
    }
    madeFolder.Keep();
    model = std::move(made);
    return 1;
}

std::unique_ptr<CMekonData> CImageInference::LoadMesh(const std::string& folder, const std::string& imageName,
                                                      std::string& error)
{
    if (folder.empty()) {
        error = "No mesh folder is chosen.";
        return nullptr;
    }
    auto model = std::make_unique<CMekonData>(MeshFilePath(folder, imageName));
    model->m_HistoryRow = false;
    if (model->LoadModel(false) == 0) {
        error = model->LastError();
        return nullptr;
    }
    return model;
}

namespace {

// Orders the two cells so that the side an edge lists first does not matter: cells 7 and 3 give 3
// in the upper 32 bits and 7 in the lower, either way round. The casts through uint32_t keep a
// negative cell id from spreading its sign bits into the other half.
std::uint64_t CellPairOf(const CSEdge2DA& e)
{
    const int a = std::min(e.m_Cell1, e.m_Cell2), b = std::max(e.m_Cell1, e.m_Cell2);
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
}

// The interface id of every cell pair of the model: 1, 2, ... in the order of the pairs' first
// edges (as CMekonData::NumberEdgeGroupsByCellPair numbers them).
std::map<std::uint64_t, unsigned> InterfaceIdsByCellPair(const CMekonData& model)
{
    std::map<std::uint64_t, unsigned> ids;
    // emplace leaves a pair that is already there alone, so a number is used up by new pairs only
    // and the ids have no gaps: pairs A, B, A, C give A 1, B 2 and C 3.
    for (const auto& [id, edge] : model.m_Edges)
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get())) ids.emplace(CellPairOf(*e), static_cast<unsigned>(ids.size() + 1));
    return ids;
}

// Every edge takes the id of its cell pair; a pair without one (a cell cut off by a selected
// region, an edge of a split junction) gets an id above all the others, so that no id names
// two interfaces.
void NumberInterfaces(std::map<std::uint64_t, unsigned> ids, CMekonData& model)
{
    // The map comes by value, so ids added here for one model do not reach the next call made with
    // the same map.
    unsigned top = 0;
    for (const auto& [pair, id] : ids) top = std::max(top, id);
    for (auto& [id, edge] : model.m_Edges)
        if (auto* e = dynamic_cast<CSEdge2DA*>(edge.get())) {
            // With ids 1 to 5 in the map the first unknown pair gets 6 and top moves to 6; further
            // edges of that pair find 6, and the next unknown pair gets 7.
            const auto [it, fresh] = ids.emplace(CellPairOf(*e), top + 1);
            if (fresh) ++top;
            e->m_GroupID = it->second;
        }
}

}  // namespace

// Matches nodes, edges and elements by id and walks the model's own maps, so nodes and edges that
// exist only in the solved copy are passed over. Values are cleared before copying: what the copy
// lacks, such as cells outside a selected region, shows zeros and not the results of an earlier
// solve.
std::vector<int> CImageInference::CopyResultsBack(const CMekonData& solved, CMekonData& model)
{
    model.m_EdgeGroups.clear();
    std::vector<int> left;
    for (const auto& [id, group] : solved.m_EdgeGroups) {
        // An interface made by splitting a junction runs between nodes the split made; the
        // model keeps the junction whole, and a group naming nodes it lacks would dangle.
        if (!model.FindNode(static_cast<int>(group->m_U1)) || !model.FindNode(static_cast<int>(group->m_U2))) {
            left.push_back(id);
            continue;
        }
        auto copy = std::make_unique<EdgeGroup>(*group);
        // The group must not go on pointing at the solved model, which SolveModel destroys when it
        // returns.
        copy->m_pOwner = &model;
        model.m_EdgeGroups[id] = std::move(copy);
    }
    for (auto& [id, node] : model.m_Nodes) {
        node->m_Special1 = node->m_Special2 = node->m_Special3 = Vector3();
        node->m_Vec1 = node->m_Vec2 = node->m_Vec3 = Vector2();
        if (const Node* from = solved.FindNode(id)) {
            node->m_Special1 = from->m_Special1;
            node->m_Special2 = from->m_Special2;
            node->m_Special3 = from->m_Special3;
            node->m_Vec1 = from->m_Vec1;
            node->m_Vec2 = from->m_Vec2;
            node->m_Vec3 = from->m_Vec3;
        }
    }
    for (auto& [id, edge] : model.m_Edges) {
        edge->m_Special1 = edge->m_Special2 = 0.0;
        if (const CSEdge* from = solved.FindEdge(id)) {
            edge->m_Special1 = from->m_Special1;
            edge->m_Special2 = from->m_Special2;
            auto* to2 = dynamic_cast<CSEdge2DA*>(edge.get());
            const auto* from2 = dynamic_cast<const CSEdge2DA*>(from);
            // The interface ids are the model's own (SolveModel numbers the copy after it).
            if (to2 && from2) to2->m_GCLength = from2->m_GCLength;
        }
    }
    for (auto& [id, element] : model.m_Elements) {
        element->m_Special2 = element->m_Special3 = 0.0;
        if (const Element* from = solved.FindElement(id)) {
            element->m_Special2 = from->m_Special2;
            element->m_Special3 = from->m_Special3;
        }
    }
    return left;
}

// Prepares and solves a copy and takes the results over only once the solve has succeeded, so a
// refusal before that leaves the model's earlier results in place.
int CImageInference::SolveModel(CMekonData& model, std::string& error)
{
    Say("Equilibra2D Solver...\n");
    if (m_solveSelectedRegion &&
        std::none_of(model.m_Elements.begin(), model.m_Elements.end(), [](const auto& e) { return e.second->m_Selected; })) {
        // An empty region would be copied as edges without cells and only fail further on.
        error = "no cell is selected: select cells, or draw a selection rectangle around their centres, "
                "before solving a selected region; the mesh is left as it was.";
        return 0;
    }
    // An interface of a segmented image is everything between the same two cells: the pieces
    // of a meshed side carry the ids of the conversion's edges, so interfaces are numbered by
    // cell pair, the copy's (below) and, once solved, the model's alike, so that every id of the
    // saved mesh names one interface, also where boundary cells were pruned from the copy.
    const std::map<std::uint64_t, unsigned> interfaceIds = InterfaceIdsByCellPair(model);
    auto copy = std::make_unique<CMekonData>(model.m_FileName);
    copy->m_HistoryRow = false;
    // Has to run before DeselectAllCells, since the region to copy is given by the model's
    // selection.
    copy->CopyModel(model, m_solveSelectedRegion);
    if (m_solveSelectedRegion) {
        model.DeselectAllCells();
        copy->CleanUpReferences(false);
    }
    // The lookup is rebuilt after the copying, the pruning and the junction split alike, because
    // the step that follows relies on the edges as they are then.
    copy->RebuildNodeEdgeLookup();
    if (m_options.m_ExcludeOutsideEdges) {
        PruneBoundaryCells(*copy);
        copy->RebuildNodeEdgeLookup();
    }
    // The force balance is written for junctions of three interfaces: a node of four or more
    // edges is split into triple junctions joined by short new edges, a tenth of the mean edge
    // length where the cells' control names no length of its own.
    double total = 0.0;
    int counted = 0;
    for (const auto& [id, edge] : copy->m_Edges)
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get())) {
            const Node* a = copy->FindNode(static_cast<int>(e->m_Node1));
            const Node* b = copy->FindNode(static_cast<int>(e->m_Node2));
            if (a && b) {
                total += (a->GetXY() - b->GetXY()).Length();
                ++counted;
            }
        }
    // A sum of 1200 pixels over 100 edges gives a mean of 12 and a new length of 1.2. Controls
    // that use the global average or already have a positive length are left alone, and testing
    // `counted` prevents a division by zero.
    for (auto& [name, control] : copy->m_ElementControls)
        if (auto* cell = dynamic_cast<ECCell*>(control.get()); cell && !cell->m_GlobalAvg && !(cell->m_NewLength > 0.0) && counted)
            cell->m_NewLength = 0.1 * total / counted;
    if (const int splits = MusicalCell2D(*copy).SplitHighOrderJunctions(); splits > 0) {
        copy->RebuildNodeEdgeLookup();
        Say(korvo::Format("%d junctions of four or more edges split into triple junctions\n", splits));
    }
    // Has to follow pruning and splitting, so that the edges they made or changed get an id too.
    NumberInterfaces(interfaceIds, *copy);
    if (const std::string refusal = copy->InferenceRefusal2D(); !refusal.empty()) {
        error = "The mesh " + model.m_FileName + " cannot be solved: " + refusal + "; it is left as it was.";
        return 0;
    }
    if (copy->InferForces2D(m_options) != 1) {
        error = copy->LastError() + "; the mesh is left as it was.";
        return 0;
    }
    for (const std::string& warning : copy->InferenceWarnings()) Say("Warning: " + warning + "\n");
    // The model is numbered from the same map as the copy, so the group ids copied next fit its
    // edges. The map was made from this model, so its pairs are all there and no new id arises.
    NumberInterfaces(interfaceIds, model);
    for (int id : CopyResultsBack(*copy, model))
        Say(korvo::Format("Interface %d, made by splitting a junction of four or more edges, is in the result file "
                          "only: the saved mesh keeps the junction whole\n",
                          id));
    Say(korvo::Format("Saving Mesh: %s\n", model.m_FileName.c_str()));
    model.m_HistoryRow = false;
    std::string why;
    if (WriteLoadableModelFile(model, model.m_FileName, false, &why) != 1) {
        error = korvo::Format("%s could not be written: %s", model.m_FileName.c_str(), why.c_str());
        return 0;
    }
    return 1;
}

CImageInference::BatchReport CImageInference::CreateAll(const std::vector<std::string>& files, const Proceed& proceed)
{
    BatchReport report;
    // Stays true until an image has been meshed, whatever its place in the list: if the first file
    // fails to load or mesh, the next one loaded is classified anew and sets the radius.
    bool first = true;
    const int total = static_cast<int>(files.size());
    for (int k = 0; k < total; ++k) {
        // k counts the files visited, skipped ones included, so progress moves on even when files
        // fail.
        if (proceed && !proceed(k, total)) {
            report.cancelled = true;
            break;
        }
        const std::string& file = files[static_cast<std::size_t>(k)];
        CImageLoader loader;
        std::unique_ptr<Image> image;
        if (loader.LoadImage(image, file) != CImageLoader::kLoaded || !image) {
            report.skipped.push_back(file + ": " + (loader.GetLastError().empty() ? "not an image" : loader.GetLastError()));
            continue;
        }
        if (first) DetectSegmentation(*image);
        std::unique_ptr<CMekonData> scratch;
        std::string error;
        if (CreateMesh(*image, file, scratch, first, error) != 1) {
            report.skipped.push_back(file + ": " + error);
            continue;
        }
        first = false;
        ++report.done;
    }
    return report;
}

CImageInference::BatchReport CImageInference::SolveAll(const Proceed& proceed)
{
    BatchReport report;
    // The paths are gathered before the first solve, because solving writes into this same folder
    // and a listing need not be steady while its directory changes.
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(m_currentMeshFolder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        if (it->is_regular_file(ec) && name.find(".txt") != std::string::npos) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    const int total = static_cast<int>(files.size());
    for (int k = 0; k < total; ++k) {
        if (proceed && !proceed(k, total)) {
            report.cancelled = true;
            break;
        }
        const std::string file = files[static_cast<std::size_t>(k)].string();
        // A fresh model for each file, with the path as its file name: SolveModel saves under that
        // name, so the solved mesh takes the place of the unsolved one.
        CMekonData model(file);
        model.m_HistoryRow = false;
        if (model.LoadModel(false) == 0) {
            report.skipped.push_back(file + ": not a model (" + model.LastError() + ")");
            continue;
        }
        std::string error;
        if (SolveModel(model, error) != 1) {
            report.skipped.push_back(file + ": " + error);
            continue;
        }
        ++report.done;
    }
    return report;
}
