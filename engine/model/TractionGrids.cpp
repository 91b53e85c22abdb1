// The traction, velocity and wound grids of a run: five comma-separated tables sampled on the
// regular grid of the run controls' "OutputTractionForces" setting.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/boundary/BCNode.h"
#include "engine/boundary/BCNodeDrag.h"
#include "engine/boundary/BoundaryCondition.h"
#include "engine/boundary/Protrusion.h"
#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "engine/model/TractionGrids.h"
#include "platform/Format.h"
#include "platform/ReplaceFile.h"
#include "platform/geometry/Delaunay2.h"
#include "platform/geometry/DelaunayInterp2.h"
#include "platform/matrixT.h"
#include "engine/elements/ElementRegistry.h"

namespace {

namespace fs = std::filesystem;

constexpr double kFarAway = 9999999999.0;   // start of every nearest search
constexpr int kNone = CMekonData::kNotFound;

// Writes the table (one line per row j, the nx values of that row separated by ",", no line end
// after the last line) to a temporary file beside `path` and puts it in place; false, with the
// reason in `error`, when it cannot be written. `value(i, j)` gives the text of one value.
template <class Value>
bool WriteGridFile(const fs::path& path, std::size_t nx, std::size_t ny, Value value, std::string& error)
{
    std::ostringstream text;
    for (std::size_t j = 0; j < ny; ++j) {
        if (j > 0) text << '\n';
        for (std::size_t i = 0; i < nx; ++i) {
            if (i > 0) text << ',';
            value(text, i, j);
        }
    }
    const korvo::FileReplacement replacement = korvo::PrepareFileReplacement(path.string());
    if (!replacement) {
        error = "the traction grid file could not be written: " + replacement.error;
        return false;
    }
    const fs::path temp = replacement.temporary;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (out) out << text.str();
        if (out) out.flush();
        if (!out) {
            std::error_code ignored;
            fs::remove(temp, ignored);
            error = "the traction grid file '" + path.string() + "' could not be written";
            return false;
        }
    }
    std::error_code ec;
    if (!korvo::FinishFileReplacement(replacement, ec)) {
        error = "the traction grid file '" + path.string() + "' could not be written: " + ec.message();
        return false;
    }
    return true;
}

}  // namespace

std::vector<int> FindGridCells(CMekonData& model, const std::vector<double>& xs, const std::vector<double>& ys)
{
    const std::size_t nx = xs.size(), ny = ys.size();
    std::vector<int> cells(nx * ny, kNone);
    if (model.m_Dimension != 1 || nx == 0 || ny == 0) return cells;
    // The first Cell2D in id order whose polygon holds the point: a polygon holds only points of
    // its bounding box, so each cell tests only the grid points of its box.
    std::vector<char> found(nx * ny, 0);
    std::vector<Cell2D*> cell2Ds;
    for (auto& [id, element] : model.m_Elements)
        if (auto* cell = dynamic_cast<Cell2D*>(element.get())) cell2Ds.push_back(cell);
    const auto range = [](const std::vector<double>& axis, double low, double high, std::size_t& from, std::size_t& to) {
        // Grid positions ascend: the first at or above low and the last at or below high.
        from = static_cast<std::size_t>(std::lower_bound(axis.begin(), axis.end(), low) - axis.begin());
        to = static_cast<std::size_t>(std::upper_bound(axis.begin(), axis.end(), high) - axis.begin());
    };
    for (Cell2D* cell : cell2Ds) {
        if (cell->m_NodeIDs.empty()) cell->SetNodesFromEdges();
        double low[2] = {0.0, 0.0}, high[2] = {0.0, 0.0};
        bool any = false;
        for (int id : cell->m_NodeIDs) {
            const Node* node = model.FindNode(id);
            const double x = node ? node->m_Current[0] : 0.0, y = node ? node->m_Current[1] : 0.0;
            low[0] = any ? std::min(low[0], x) : x;
            high[0] = any ? std::max(high[0], x) : x;
            low[1] = any ? std::min(low[1], y) : y;
            high[1] = any ? std::max(high[1], y) : y;
            any = true;
        }
        if (!any || !std::isfinite(low[0] + high[0] + low[1] + high[1])) continue;
        std::size_t i0 = 0, i1 = 0, j0 = 0, j1 = 0;
        range(xs, low[0], high[0], i0, i1);
        range(ys, low[1], high[1], j0, j1);
        for (std::size_t j = j0; j < j1; ++j)
            for (std::size_t i = i0; i < i1; ++i) {
                const std::size_t k = j * nx + i;
                if (found[k] || !cell->ContainsPoint(Vector2(xs[i], ys[j]))) continue;
                found[k] = 1;
                cells[k] = cell->m_ID;
            }
    }
    // Points in no cell take the cell whose node centroid is nearest (the smallest id on a tie).
    struct Centre {
        double x, y;
        int id;
    };
    std::vector<Centre> centres;
    bool centresMade = false;
    for (std::size_t k = 0; k < cells.size(); ++k) {
        if (found[k]) continue;
        if (!centresMade) {
            for (auto& [id, element] : model.m_Elements) {
                if (!IsOfType<Cell2D>(element)) continue;
                if (element->m_NodeIDs.empty())
                    if (auto* cell = dynamic_cast<Cell2D*>(element.get())) cell->SetNodesFromEdges();
                double cx = 0.0, cy = 0.0;
                if (element->GetNodeCentroidXY(cx, cy) == 1) centres.push_back({cx, cy, id});
            }
            centresMade = true;
        }
        const double x = xs[k % nx], y = ys[k / nx];
        double best = kFarAway;
        for (const Centre& c : centres) {
            const double d = std::sqrt((c.x - x) * (c.x - x) + (c.y - y) * (c.y - y));
            if (d < best) {
                best = d;
                cells[k] = c.id;
            }
        }
    }
    return cells;
}

int WriteTractionGrids(CMekonData& model, std::string& error)
{
    std::set<std::string> labels;
    return WriteTractionGrids(model, error, model.m_Controls.m_ActiveTime + model.m_Controls.m_StepSize, labels);
}

void KeepTractionGridStart(CMekonData& model)
{
    if (model.m_TractionGridSaved) return;
    model.m_TractionGridPositions.clear();
    for (const auto& [id, node] : model.m_Nodes) model.m_TractionGridPositions.emplace(id, node->GetXY());
    model.m_TractionGridTime = model.m_Controls.m_ActiveTime;
}

namespace {

// "%08.3f" of the time, as the tables have always been named, unless a table of this run has that
// label already (steps shorter than a thousandth): then the fewest further decimals that make it
// new, and at worst a counter after the label.
std::string TractionGridLabel(const std::set<std::string>& used, double t)
{
    for (int decimals = 3; decimals <= 12; ++decimals) {
        const std::string label = korvo::Format("%0*.*f", decimals + 5, decimals, t);
        if (!used.count(label)) return label;
    }
    const std::string base = korvo::Format("%08.3f", t);
    for (int k = 2;; ++k) {
        const std::string label = korvo::Format("%s_%d", base.c_str(), k);
        if (!used.count(label)) return label;
    }
}

}  // namespace

int WriteTractionGrids(CMekonData& model, std::string& error, double stepEnd, std::set<std::string>& labels)
{
    error.clear();
    const ControlParameters& c = model.m_Controls;
    const double x0 = c.m_TractionBox[0], x1 = c.m_TractionBox[1], y0 = c.m_TractionBox[2], y1 = c.m_TractionBox[3];
    const double dx = c.m_TractionBox[4], dy = c.m_TractionBox[5];
    if (!(dx > 0.0) || !(dy > 0.0) || !std::isfinite(x0 + x1 + y0 + y1 + dx + dy)) {
        error = korvo::Format("the traction grid spacings dx %g and dy %g are not positive numbers", dx, dy);
        return 0;
    }
    const auto nx = static_cast<std::size_t>(std::floor(std::fabs((x1 - x0) / dx))) + 1;
    const auto ny = static_cast<std::size_t>(std::floor(std::fabs((y1 - y0) / dy))) + 1;

    // The tables go to the model file's folder, named by the time at the end of the step.
    const std::string label = TractionGridLabel(labels, stepEnd);
    const fs::path folder = fs::path(model.m_FileName).parent_path();
    const auto fileName = [&](const char* kind) {
        return folder / korvo::Format("%s_%s.csv", kind, label.c_str());
    };

    std::vector<double> xs(nx), ys(ny);
    matrixT<double> X(nx, 1), Y(ny, 1), FX(nx, ny, 0.0), FY(nx, ny, 0.0);
    matrixT<int> W(nx, ny, 1);
    for (std::size_t i = 0; i < nx; ++i) X(i, 0) = xs[i] = x0 + static_cast<double>(i) * dx;
    for (std::size_t j = 0; j < ny; ++j) Y(j, 0) = ys[j] = y0 + static_cast<double>(j) * dy;

    // Wound grid: 0 where the cell at the point (the one holding it, else the nearest) is a wound.
    const std::vector<int> cells = FindGridCells(model, xs, ys);
    std::vector<char> wound(nx * ny, 0);
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const auto* cell = dynamic_cast<const Cell2D*>(model.FindElement(cells[k]));
        wound[k] = cell && cell->IsWound() ? 1 : 0;
        W(k % nx, k / nx) = wound[k] ? 0 : 1;
    }

    // What the tissue exerts on the substrate: the drag conditions' forces, then the protrusions'.
    for (const auto& [name, condition] : model.m_BoundaryConditions)
        if (const auto* drag = dynamic_cast<const BCNodeDrag*>(condition.get())) drag->AddToTractionGrid(FX, FY, W, X, Y);
    for (auto& [id, protrusion] : model.m_Protrusions) protrusion->ComputeTractionGrid(FX, FY, X, Y);

    // Velocities of the nodes: the way each went since the previous call over the time since then
    // (the mean velocity between two tables), or the step's displacement over the step size at the
    // first call, for a node that came since, and whenever no time has passed since the previous
    // call (a quotient by zero would give inf or NaN). The step's displacements alone hold only
    // the last step: their change between two calls is no velocity (a tissue drifting steadily
    // read 0 from the second table on).
    const int dofs = model.m_DofsPerNode;
    // Copies: the quiver nodes below lengthen the model's vectors.
    const std::vector<double> d = model.m_StepDisplacements;
    const std::vector<double> positions = model.m_Coordinates;
    std::size_t n = 0;
    if (dofs >= 2) n = std::min(d.size(), positions.size()) / static_cast<std::size_t>(dofs);
    // The held nodes that an earlier call put at the grid points for the drawing ("OutputQuiver")
    // are no part of the tissue: as corners of the interpolation they would give every grid
    // point inside the tissue their velocity, 0.
    std::vector<char> quiver(n, 0);
    if (c.m_OutputQuiver)
        for (std::size_t i = 0; i < nx; ++i)
            for (std::size_t j = 0; j < ny; ++j) {
                const int id = 10000 + static_cast<int>(i + nx * j);
                const Node* node = model.FindNode(id);
                const auto fix = model.m_BoundaryConditions.find(korvo::Format("Fix%d", id));
                if (!node || fix == model.m_BoundaryConditions.end()) continue;
                const auto* held = dynamic_cast<const BCNode*>(fix->second.get());
                const int k = node->GetNodeIndex();
                if (held && held->m_NodeID == id && k >= 0 && static_cast<std::size_t>(k) < n) quiver[k] = 1;
            }
    // Before the first tables the positions may be those of the step's start (KeepTractionGridStart).
    const double interval = stepEnd - model.m_TractionGridTime;
    const std::map<int, Vector2>& saved = model.m_TractionGridPositions;
    const bool sinceLast = !saved.empty() && interval > 0.0;
    std::map<int, Vector2> now;
    std::vector<int> idAt(n, kNone);   // node index -> node id
    for (const auto& [id, node] : model.m_Nodes)
        if (const int k = node->GetNodeIndex(); k >= 0 && static_cast<std::size_t>(k) < n) idAt[k] = id;
    std::vector<Vector2> points;
    std::vector<double> vx, vy;
    points.reserve(n);
    vx.reserve(n);
    vy.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        if (quiver[k]) continue;
        const std::size_t a = k * static_cast<std::size_t>(dofs);
        points.emplace_back(positions[a], positions[a + 1]);
        const int nodeId = idAt[k];
        if (nodeId != kNone) now.emplace(nodeId, points.back());
        const auto before = nodeId != kNone ? saved.find(nodeId) : saved.end();
        if (sinceLast && before != saved.end()) {
            vx.push_back((points.back().x - before->second.x) / interval);
            vy.push_back((points.back().y - before->second.y) / interval);
        } else {
            vx.push_back(d[a] / c.m_StepSize);
            vy.push_back(d[a + 1] / c.m_StepSize);
        }
    }
    if (c.m_OutputQuiver) {
        // A held node at every grid point carries the gathered force for the drawing.
        for (std::size_t i = 0; i < nx; ++i)
            for (std::size_t j = 0; j < ny; ++j) {
                const int id = 10000 + static_cast<int>(i + nx * j);
                if (!model.FindNode(id)) {
                    model.AddNodeXYWithID(id, xs[i], ys[j]);
                    const std::string name = korvo::Format("Fix%d", id);
                    if (model.AddBoundaryCondition(BoundaryCondition::kNode, name)) {
                        auto& fix = static_cast<BCNode&>(*model.m_BoundaryConditions.at(name));
                        fix.SetDefaults();
                        fix.m_NodeID = id;
                    }
                }
                if (Node* node = model.FindNode(id)) {
                    node->m_Special1.x = FX(i, j);
                    node->m_Special1.y = FY(i, j);
                }
            }
    }

    std::vector<double> velocityX(nx * ny, 0.0), velocityY(nx * ny, 0.0);
    if (points.size() >= 3) {
        const Delaunay2 triangulation(static_cast<int>(points.size()), points.data(), 0.0001);
        const IntpLinearNonuniform2 interpolateX(triangulation, vx.data()), interpolateY(triangulation, vy.data());
        for (std::size_t k = 0; k < nx * ny; ++k) {
            if (wound[k]) continue;
            const Vector2 p(xs[k % nx], ys[k / nx]);
            double value = 0.0;
            if (interpolateX.Evaluate(p, value) && std::isfinite(value)) velocityX[k] = value;
            value = 0.0;
            if (interpolateY.Evaluate(p, value) && std::isfinite(value)) velocityY[k] = value;
        }
    }

    const bool written =
        WriteGridFile(fileName("Wound"), nx, ny, [&](std::ostream& o, std::size_t i, std::size_t j) { o << W(i, j); },
                      error) &&
        WriteGridFile(fileName("TracX"), nx, ny,
                      [&](std::ostream& o, std::size_t i, std::size_t j) { o << FX(i, j) / dx / dy; }, error) &&
        WriteGridFile(fileName("TracY"), nx, ny,
                      [&](std::ostream& o, std::size_t i, std::size_t j) { o << FY(i, j) / dx / dy; }, error) &&
        WriteGridFile(fileName("VelocityX"), nx, ny,
                      [&](std::ostream& o, std::size_t i, std::size_t j) { o << velocityX[j * nx + i]; }, error) &&
        WriteGridFile(fileName("VelocityY"), nx, ny,
                      [&](std::ostream& o, std::size_t i, std::size_t j) { o << velocityY[j * nx + i]; }, error);
    if (!written) return 0;
    model.m_TractionGridSaved = true;
    model.m_TractionGridPositions = std::move(now);
    model.m_TractionGridTime = stepEnd;
    labels.insert(label);
    return 1;
}
