// Convert to CellPE3D Model: a slice stack becomes a 3-D Voronoi cell model (part of
// CSliceTo3DModel).

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "digitizing/CImageEntry.h"
#include "conversion/CCellGroupingAlg.h"
#include "conversion/CSliceTo3DModel.h"
#include "engine/io/ColorRGB.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/io/Palette.h"
#include "engine/io/Voronoi3DParameters.h"
#include "engine/elements/Element.h"
#include "engine/model/CMekonData.h"
#include "meshgen/CVoronoi3D.h"
#include "platform/Format.h"
#include "platform/InputFile.h"

namespace fs = std::filesystem;

namespace {

int CountLines(const fs::path& file)
{
    std::ifstream in(file);
    int n = 0;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) ++n;
    return n;
}

// The cells' volumes against their targets, said when some are far off: the stack's top and
// bottom cut the cells flat, but their sides are Voronoi faces between the forming points, not
// the outlines, and the cells on the stack's edge end where the ghost points close them.
std::string VolumesOffTheirTargets(std::vector<std::pair<int, double>> ratios)
{
    constexpr double kFar = 1.5;
    std::erase_if(ratios, [](const auto& r) { return r.second <= kFar && r.second >= 1.0 / kFar; });
    if (ratios.empty()) return {};
    std::sort(ratios.begin(), ratios.end(), [](const auto& a, const auto& b) {
        return std::fabs(std::log(a.second)) > std::fabs(std::log(b.second));
    });
    std::string furthest;
    for (std::size_t k = 0; k < ratios.size() && k < 5; ++k)
        furthest += korvo::Format(k ? ", cell %d %.2f" : "cell %d %.2f", ratios[k].first, ratios[k].second);
    if (ratios.size() > 5) furthest += korvo::Format(" and %zu more", ratios.size() - 5);
    return korvo::Format("%zu cell%s enclose%s more than 1.5 times or less than two thirds of %s volume (%s outlines' "
                         "areas times the slice step; enclosed over target: %s): the cells are cut flat at the stack's "
                         "top and bottom, but their sides are the Voronoi faces between the forming points, which do "
                         "not follow the outlines, and the cells on the stack's edge end where the ghost points close "
                         "them, 0.6 of the distance to their nearest neighbour beyond their own points whatever the "
                         "outlines; a run pulls each cell towards its volume",
                         ratios.size(), ratios.size() == 1 ? "" : "s", ratios.size() == 1 ? "s" : "",
                         ratios.size() == 1 ? "its" : "their", ratios.size() == 1 ? "its" : "their", furthest.c_str());
}

}  // namespace

int CSliceTo3DModel::ConvertToCellPE3DModel(const std::vector<CImageEntry*>& entries, int count, double spacing)
{
    m_LastMessage.clear();
    m_Notes.clear();
    m_SliceSpacing = spacing;
    m_pEntries = &entries;
    m_EntryCount = count;
    const int n = std::min(count, static_cast<int>(entries.size()));
    if (n <= 0) {
        m_LastMessage = "Convert to CellPE3D Model: there are no slices to convert.";
        return 0;
    }
    for (int i = 0; i < n; ++i) {
        if (!entries[static_cast<std::size_t>(i)] || !entries[static_cast<std::size_t>(i)]->m_pModel) {
            m_LastMessage = korvo::Format("Convert to CellPE3D Model refused: slice %d has no model. Nothing was "
                                          "changed or written.",
                                          i);
            return 0;
        }
    }
    // Its 3-D view stacks the slices one spacing apart.
    if (const std::string why = CCellGroupingAlg::SpacingProblem(spacing, static_cast<std::size_t>(n), 1.0, true);
        !why.empty()) {
        m_LastMessage = "Convert to CellPE3D Model refused: " + why + ". Nothing was changed or written.";
        return 0;
    }

    {
        std::vector<CMekonData*> slices;
        for (int i = 0; i < n; ++i) slices.push_back(entries[static_cast<std::size_t>(i)]->m_pModel.get());
        int stride = 0;
        if (const std::string why = CCellGroupingAlg::ViewNodeStride(slices, stride); !why.empty()) {
            m_LastMessage = "Convert to CellPE3D Model refused: " + why + ". Nothing was changed or written.";
            return 0;
        }
    }

    std::vector<CMekonData*> models;
    for (int i = 0; i < n; ++i) {
        CMekonData& model = *entries[static_cast<std::size_t>(i)]->m_pModel;
        for (auto& [key, element] : model.m_Elements) {
            const ColorRGB c = GetPaletteColor(element->m_ID);
            element->SetColor(c.red, c.green, c.blue);
        }
        model.m_HistoryRow = false;
        // Read back before it replaces the slice's file: a slice model the reader would refuse
        // stops the conversion with the reader's reason, its file left as it was.
        std::string error;
        if (WriteLoadableModelFile(model, model.m_FileName, false, &error) != 1) {
            m_LastMessage = "Convert to CellPE3D Model: the slice model " + model.m_FileName +
                            " could not be saved: " + error;
            return 0;
        }
        models.push_back(&model);
    }
    // The folder of the first model's file (its own folder when the name has none).
    const fs::path folder = fs::path(models.front()->m_FileName).parent_path();
    CCellGroupingAlg views;
    // The views are a side output: one not written is told, and the conversion goes on.
    if (views.WriteSlicesView3D(models, spacing, folder.string(), 0) != 1)
        for (const std::string& failure : views.OutputFailures()) Warn("Convert to CellPE3D Model: " + failure);
    // What the view changed of the stack as drawn is a warning the closing message carries (the
    // log holds a line for each outline); the conversion still goes on.
    if (const std::string changed = views.SliceViewSummary(); !changed.empty())
        m_Notes.push_back((folder / "SlicesView3D.txt").string() + ": " + changed + "; the message log names each");
    const fs::path points = folder / "formpts.txt";
    // A named pipe where the points belong (the view refused to write through it) would hold
    // the conversion until some writer came.
    if (std::string refused = korvo::InputFileRefusal(points.string(), korvo::kLargestTextFile, "point file"); !refused.empty()) {
        m_LastMessage = "Convert to CellPE3D Model: the forming points " + refused + "; no 3-D model was made.";
        return 0;
    }
    if (CountLines(points) == 0) {
        m_LastMessage = "Convert to CellPE3D Model: the slices gave no 3-D cell, so there are no forming points and "
                        "no 3-D model was made.";
        return 0;
    }

    Voronoi3DParameters settings;
    settings.SpacingMode = 3;
    settings.CustomSpacingFile = points.string();
    settings.OutputFile = (folder / "voronoi3D.txt").string();
    settings.PeriodicBC = false;
    CVoronoi3D generator;
    // The cells end at the stack's top and bottom, half a slice step beyond its outer slices,
    // where the forming points' slabs end and their volumes (outline areas times the step) are
    // counted to. Closed by the ghost points alone (1.625 mean point spacings out), the cells of
    // five slices 0.5 apart reached some 60 above and below the stack and enclosed 21 to 71
    // times their volumes. A stack of one layer of cells stands them upright on its middle (see
    // CVoronoi3D::m_CutToSlab).
    generator.m_CutToSlab = true;
    generator.m_SlabTop = 0.5 * spacing;
    generator.m_SlabBottom = -(static_cast<double>(n - 1) + 0.5) * spacing;
    double mean = 0.0, deviation = 0.0, smallest = 0.0, largest = 0.0;
    if (!generator.Generate(settings, mean, deviation, smallest, largest)) {
        m_LastMessage = "Convert to CellPE3D Model: the 3-D Voronoi generator made no model: " + generator.LastError();
        return 0;
    }
    for (const std::string& note : generator.Notes())
        Warn("Convert to CellPE3D Model: " + generator.WrittenFile() + " was written, but its " + note);
    for (const std::string& warning : generator.Warnings()) m_Notes.push_back(generator.WrittenFile() + ": " + warning);
    if (const std::string off = VolumesOffTheirTargets(generator.m_GivenVolumeRatios); !off.empty())
        m_Notes.push_back(generator.WrittenFile() + ": " + off);
    return 1;
}
