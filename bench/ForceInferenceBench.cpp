// Two-dimensional force inference (CMekonData::InferForces2D) on regular honeycombs of 100,
// 1,000 and 3,000 cells: with the default options, and with condition numbers and standard
// errors; time, peak memory, and the ratio to a dense partial-pivoting LU solve of the same
// tension normal equations alone.
//
// Then a known-answer study: a 1,000-cell honeycomb whose edges pull with random line tensions
// (lognormal, mean 1, spread 0.3) relaxes in the engine towards equilibrium; the inference
// reads the tensions back from the relaxed shape, and the program prints the Pearson
// correlation and the median relative error against the truth (goals: r >= 0.95, median error
// <= 10 %).
//
// Run by hand: build/bench/bench_ForceInferenceBench [relaxation steps, default 400]

#include <Eigen/Dense>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/driver/Model.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/EquilibraOptions.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "engine/model/TripleJunction.h"
#include "inference/BoundaryCellPruning.h"
#include "tests/engine/ForceInferenceFixtures.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

void Quiet(std::string, std::int32_t) {}

// Columns x rows of a honeycomb of about `cells` cells.
std::pair<int, int> Shape(int cells)
{
    const int columns = static_cast<int>(std::lround(std::sqrt(static_cast<double>(cells))));
    return {columns, (cells + columns - 1) / columns};
}

// The dense solve alone: the augmented normal equations of the interior junctions of the
// model (tangents along the edges, as the inference's tension system of a straight honeycomb)
// by Eigen's partial-pivoting LU.
double DenseSolveSeconds(CMekonData& model)
{
    std::vector<TripleJunction> junctions;
    model.BuildTripleJunctions(junctions, 5);
    std::map<std::int64_t, int> columns;
    std::vector<const TripleJunction*> used;
    for (const TripleJunction& j : junctions) {
        const Node* node = model.FindNode(j.m_NodeID);
        if (node->IsBoundaryNode()) continue;
        used.push_back(&j);
        for (std::int64_t e : j.e) columns.emplace(e, 0);
    }
    int c = 0;
    for (auto& [key, column] : columns) column = c++;
    const int E = c, J = static_cast<int>(used.size());
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(2 * J, E);
    for (int j = 0; j < J; ++j)
        for (int k = 0; k < 3; ++k) {
            A(2 * j, columns[used[j]->e[k]]) = used[j]->t[k].x;
            A(2 * j + 1, columns[used[j]->e[k]]) = used[j]->t[k].y;
        }
    Eigen::MatrixXd N = Eigen::MatrixXd::Zero(E + 1, E + 1);
    N.topLeftCorner(E, E) = A.transpose() * A;
    N.row(E).head(E).setOnes();
    N.col(E).head(E).setOnes();
    Eigen::VectorXd r = Eigen::VectorXd::Zero(E + 1);
    r[E] = E;
    const auto start = Clock::now();
    const Eigen::VectorXd x = N.partialPivLu().solve(r);
    const double seconds = Seconds(start);
    if (!std::isfinite(x[0])) std::printf("  (dense solve not finite)\n");
    return seconds;
}

void TimeHoneycombs(const fs::path& folder)
{
    std::printf("InferForces2D on straight regular honeycombs\n");
    std::printf("%7s %-36s %10s %12s %10s %14s\n", "cells", "options", "ms", "dense LU ms", "ratio", "peak MiB");
    for (int cells : {100, 1000, 3000}) {
        const auto [columns, rows] = Shape(cells);
        CMekonData model((folder / ("honeycomb" + std::to_string(cells) + ".txt")).string());
        inferencetest::BuildRegularHoneycomb(model, columns, rows, 10.0);
        // As the image-based inference does with the boundary left out: without the ragged
        // layer every cell keeps a pressure equation.
        PruneBoundaryCells(model);
        const double dense = DenseSolveSeconds(model);
        struct Run {
            const char* name;
            EquilibraOptions options;
        };
        EquilibraOptions withStatistics;
        withStatistics.m_ConditionNumbers = true;
        withStatistics.m_StandardErrors = true;
        EquilibraOptions errorsOnly;
        errorsOnly.m_StandardErrors = true;
        std::vector<Run> runs = {{"defaults", EquilibraOptions()}, {"standard errors", errorsOnly}};
        // The singular values need a dense copy of the junction matrix and its full SVD:
        // measured up to 1,000 cells.
        if (cells <= 1000) runs.push_back({"condition numbers + standard errors", withStatistics});
        for (const Run& run : runs) {
            const auto start = Clock::now();
            const int ok = model.InferForces2D(run.options);
            const double seconds = Seconds(start);
            std::printf("%7d %-36s %10.1f %12.1f %10.2f %14.1f%s\n", static_cast<int>(model.m_Elements.size()), run.name, seconds * 1e3,
                        dense * 1e3, seconds / dense, benchsupport::PeakMegabytes(), ok == 1 ? "" : "  FAILED");
        }
    }
}

// Pearson correlation of two equally long lists.
double Pearson(const std::vector<double>& a, const std::vector<double>& b)
{
    const double n = static_cast<double>(a.size());
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) ma += a[i] / n, mb += b[i] / n;
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return sab / std::sqrt(saa * sbb);
}

void KnownTensionStudy(const fs::path& folder, int steps)
{
    std::printf("\nKnown tensions: 1,000-cell honeycomb, lognormal line tensions (mean 1, spread 0.3)\n");
    const fs::path path = folder / "known.txt";
    {
        CMekonData model;
        inferencetest::BuildRegularHoneycomb(model, 40, 25, 10.0);
        inferencetest::SetUniformTonus(model, 1.0);
        auto* control = dynamic_cast<ECCell*>(model.m_ElementControls.at("CellControl").get());
        // The cells' own behaviour retypes the tissue's edge cells "Border2", then "Border", as
        // the run goes: they keep the line tension of the rest, so every edge's true tension is
        // its drawn factor and the inferred system stays whole.
        control->m_CellTypeNames = {"Medium", "Normal", "Border2", "Border"};
        control->m_EdgeProperties.assign(10, 1.0);
        control->m_VolumeConstraint = true;
        control->m_VolumeConstraintValue = 1.0;
        for (const auto& [id, element] : model.m_Elements) {
            auto& cell = static_cast<Cell2D&>(*element);
            cell.m_InitialArea = cell.CalculateArea();
        }
        std::mt19937 random(12345);
        const double s2 = std::log(1.0 + 0.3 * 0.3);
        std::lognormal_distribution<double> draw(-0.5 * s2, std::sqrt(s2));
        for (const auto& [id, edge] : model.m_Edges) static_cast<CSEdge2DA&>(*edge).m_TonusAdjustFactor = draw(random);
        if (model.SaveModel(path.string()) != 3) {
            std::printf("cannot write %s\n", path.string().c_str());
            return;
        }
    }
    // Hold the patch against rigid motion: node 1 fixed, node 2 held in y.
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    std::string model = text.str();
    model = model.substr(0, model.find("\nBEGIN_BOUNDARY_CONDITIONS") == std::string::npos ? model.find("\nBEGIN_CONTROLS")
                                                                                            : model.find("\nBEGIN_BOUNDARY_CONDITIONS"));
    model += "\nBEGIN_BOUNDARY_CONDITIONS\nFix1\tNode\t1\tDX\t0\tDY\t0\nFix2\tNode\t2\tDY\t0\n";
    model += "\nBEGIN_CONTROLS\nStepSize\t1\nNumberSteps\t" + std::to_string(steps) + "\nOutputEvery\t" +
             std::to_string(steps) + "\nRandomSeed\t777\n";
    std::ofstream(path) << model;

    CMekonData relaxed(path.string());
    if (relaxed.LoadModel(false) != 3) {
        std::printf("cannot read %s: %s\n", path.string().c_str(), relaxed.LastError().c_str());
        return;
    }
    auto start = Clock::now();
    Model run(&relaxed);
    const int ok = run.Run();
    std::printf("relaxation: %d steps in %.1f s%s\n", steps, Seconds(start), ok == 1 ? "" : "  (stopped early)");
    double lastMove = 0.0;
    for (const auto& [id, node] : relaxed.m_Nodes)
        lastMove = std::max(lastMove, std::hypot(node->m_Current[0] - node->m_Initial[0], node->m_Current[1] - node->m_Initial[1]));
    std::printf("largest node displacement from the start: %.3f (edge length 10)\n", lastMove);

    EquilibraOptions options;
    options.m_SyntheticMesh = true;
    options.m_SolvePressures = false;
    PruneBoundaryCells(relaxed);
    start = Clock::now();
    const int inferred = relaxed.InferForces2D(options);
    std::printf("inference: %.1f ms%s\n", Seconds(start) * 1e3, inferred == 1 ? "" : "  FAILED");
    std::vector<double> truth, found, relative;
    for (const auto& [id, edge] : relaxed.m_Edges) {
        if (edge->m_Special1 == 0.0) continue;   // not a solved interface
        truth.push_back(edge->m_Special3);
        found.push_back(edge->m_Special1);
        relative.push_back(std::fabs(edge->m_Special1 - edge->m_Special3) / edge->m_Special3);
    }
    if (truth.size() < 3) {
        std::printf("too few solved interfaces (%zu)\n", truth.size());
        return;
    }
    std::sort(relative.begin(), relative.end());
    std::printf("solved interfaces: %zu\nPearson r = %.4f (goal >= 0.95)\nmedian relative error = %.2f %% (goal <= 10 %%)\n",
                truth.size(), Pearson(truth, found), relative[relative.size() / 2] * 100.0);
}

}  // namespace

int main(int argc, char** argv)
{
    // Arguments: the relaxation's step count (400), and "--known-only" to skip the timings.
    int steps = 400;
    bool knownOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--known-only") knownOnly = true;
        else steps = std::max(1, std::atoi(argv[i]));
    }
    const fs::path folder = benchsupport::MakeTempFolder("korvo_inference_bench_");
    MessageLog::Instance()->SetCallback(Quiet, 0);
    std::fflush(stdout);
    if (!knownOnly) TimeHoneycombs(folder);
    KnownTensionStudy(folder, steps);
    fs::remove_all(folder);
    return 0;
}
