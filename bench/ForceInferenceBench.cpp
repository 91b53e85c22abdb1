// Two-dimensional force inference (CMekonData::InferForces2D) on regular honeycombs of 100,
// 1,000 and 3,000 cells: with the default options, and with condition numbers and standard
// errors; time, peak memory, and the ratio to a dense partial-pivoting LU solve of the same
// tension normal equations alone.
//
// Then a known-answer study: a 1,000-cell honeycomb whose interfaces pull with random line
// tensions (lognormal, mean 1, spread 0.3) relaxes in the engine to equilibrium, printing how
// far its free nodes are from it as it goes; the inference reads the tensions back from the
// relaxed shape, and the program prints the Pearson correlation and the median relative error
// against the truth (goals: r >= 0.95, median error <= 10 %).
//
// Run by hand: build/bench/bench_ForceInferenceBench [--known-only] [relaxation steps, 1600]
//     [--size=40x25] [--spread=0.3] [--area-stiffness=1]

#include <Eigen/Dense>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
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
#include "platform/Format.h"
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
        // The singular values need a dense copy of the junction matrix and its full SVD: the
        // inference refuses them beyond 1,500 unknowns (some 500 cells).
        if (cells <= 100) runs.push_back({"condition numbers + standard errors", withStatistics});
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

// Cuts every edge into `pieces` equal edges: each interface becomes a chain that can bend
// into an arc under the pressure difference of its two cells. The new edges keep their
// interface (GroupID) and its tension factor.
void CutEdges(CMekonData& model, int pieces)
{
    std::vector<int> ids;
    for (const auto& [id, edge] : model.m_Edges) ids.push_back(id);
    for (int id : ids)
        for (int k = pieces; k > 1; --k) {
            // The edge runs A -> B; cutting at 1 / k of the way leaves N -> B for the rest.
            const CSEdge* e = model.FindEdge(id);
            const Vector2 a = model.FindNode(static_cast<int>(e->m_Node1))->GetXY();
            const Vector2 b = model.FindNode(static_cast<int>(e->m_Node2))->GetXY();
            const Vector2 at = a + (b - a) * (1.0 / k);
            model.SplitEdge(id, Vector3(at.x, at.y, 0.0));
        }
    model.RebuildNodeEdgeLookup();
}

// Cell pressure of the elastic area term: (A0 - A) K / A0.
double CellPressure(Cell2D& cell, double stiffness)
{
    const double area = cell.CalculateArea();
    return (cell.m_InitialArea - area) * stiffness / cell.m_InitialArea;
}

// How far the free nodes are from equilibrium: the largest and the median net force.
struct Balance {
    double largest = 0.0, median = 0.0;   // over the mean line tension
};

// Net force on every node the conditions leave free: the line tensions of its edges and the
// pressure loads of its cells (a cell's pressure on each side, half to each end node).
Balance NetForces(CMekonData& model, const std::set<int>& held, double stiffness, std::map<int, double>* each = nullptr)
{
    std::map<int, Vector2> net;
    double sum = 0.0;
    for (const auto& [id, edge] : model.m_Edges) {
        auto& e = static_cast<CSEdge2DA&>(*edge);
        const double T = e.GetTonus();
        sum += T;
        const int a = static_cast<int>(e.m_Node1), b = static_cast<int>(e.m_Node2);
        Vector2 d = model.FindNode(b)->GetXY() - model.FindNode(a)->GetXY();
        d.Normalize();
        net[a] = net[a] + d * T;
        net[b] = net[b] - d * T;
    }
    for (const auto& [id, element] : model.m_Elements) {
        auto& cell = static_cast<Cell2D&>(*element);
        const double P = CellPressure(cell, stiffness);
        const std::size_t n = cell.m_NodeIDs.size();
        for (std::size_t i = 0; i < n; ++i) {
            const int a = cell.m_NodeIDs[i], b = cell.m_NodeIDs[(i + 1) % n];
            const Vector2 d = model.FindNode(b)->GetXY() - model.FindNode(a)->GetXY();
            // Outward normal of a counter-clockwise side times its length, half to each end.
            const Vector2 f(0.5 * P * d.y, -0.5 * P * d.x);
            net[a] = net[a] + f;
            net[b] = net[b] + f;
        }
    }
    std::vector<double> sizes;
    const double mean = sum / static_cast<double>(model.m_Edges.size());
    for (const auto& [id, f] : net)
        if (!held.count(id)) {
            sizes.push_back(f.Length() / mean);
            if (each) (*each)[id] = sizes.back();
        }
    Balance r;
    if (sizes.empty()) return r;
    std::sort(sizes.begin(), sizes.end());
    r.largest = sizes.back();
    r.median = sizes[sizes.size() / 2];
    return r;
}

struct RelaxationWatch {
    CMekonData* model;
    const std::set<int>* held;
    double stiffness;
    int every;
};

void PrintBalance(int step, const Balance& r)
{
    std::printf("  step %6d: net node force / mean tension: largest %.2e, median %.2e\n", step, r.largest, r.median);
    std::fflush(stdout);
}

void ReportRelaxation(int step, int endStep, double, void* user)
{
    const auto& watch = *static_cast<RelaxationWatch*>(user);
    if (step % watch.every == 0 || step == endStep) PrintBalance(step, NetForces(*watch.model, *watch.held, watch.stiffness));
}

// The known-answer tissue: a honeycomb of regular hexagons (side 10) whose interfaces are
// chains of `pieces` edges, each interface pulling with its own line tension; elastic cell
// areas, the perimeter held, no neighbour exchanges.
struct KnownTissue {
    int columns = 40, rows = 25, pieces = 2;
    double side = 10.0;
    double areaStiffness = 1.0;
    double stepSize = 0.25;
    std::map<unsigned, double> tension;   // by interface (GroupID)
};

void BuildKnownTissue(CMekonData& model, const KnownTissue& t)
{
    inferencetest::BuildRegularHoneycomb(model, t.columns, t.rows, t.side);
    auto* control = dynamic_cast<ECCell*>(model.m_ElementControls.at("CellControl").get());
    // The cells' own behaviour retypes the tissue's edge cells "Border2", then "Border": they
    // pull with the same line tension as the rest.
    control->m_CellTypeNames = {"Medium", "Normal", "Border2", "Border"};
    control->m_EdgeProperties.assign(10, 1.0);
    control->m_MinLength = 0.0;
    control->m_VolumePressure = true;
    control->m_VolumePressureValue = t.areaStiffness;
    for (const auto& [id, edge] : model.m_Edges) {
        auto& e = static_cast<CSEdge2DA&>(*edge);
        if (const auto it = t.tension.find(e.m_GroupID); it != t.tension.end()) e.m_TonusAdjustFactor = it->second;
    }
    CutEdges(model, t.pieces);
    for (const auto& [id, element] : model.m_Elements) {
        auto& cell = static_cast<Cell2D&>(*element);
        cell.SetNodesFromEdges();
        cell.m_InitialArea = cell.CalculateArea();
    }
}

// Builds the tissue, writes it with its conditions and controls, loads it and runs `steps`
// steps (reporting the balance ten times when `report`). Null when the model cannot be written
// or read.
std::unique_ptr<CMekonData> Relax(const fs::path& path, const KnownTissue& t, int steps, bool report, std::set<int>& held)
{
    held.clear();
    {
        CMekonData model;
        BuildKnownTissue(model, t);
        for (const auto& [id, node] : model.m_Nodes)
            if (node->IsBoundaryNode()) held.insert(id);
        if (model.SaveModel(path.string()) != 3) {
            std::printf("cannot write %s\n", path.string().c_str());
            return nullptr;
        }
    }
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    std::string file = text.str();
    const std::size_t conditions = file.find("\nBEGIN_BOUNDARY_CONDITIONS");
    file = file.substr(0, conditions == std::string::npos ? file.find("\nBEGIN_CONTROLS") : conditions);
    file += "\nBEGIN_BOUNDARY_CONDITIONS\n";
    for (int id : held) file += "Hold" + std::to_string(id) + "\tNode\t" + std::to_string(id) + "\tDX\t0\tDY\t0\n";
    file += korvo::Format("\nBEGIN_CONTROLS\nStepSize\t%g\nNumberSteps\t%d\nOutputEvery\t%d\nRandomSeed\t777\n", t.stepSize,
                          steps, steps);
    std::ofstream(path) << file;

    auto relaxed = std::make_unique<CMekonData>(path.string());
    if (relaxed->LoadModel(false) != 3) {
        std::printf("cannot read %s: %s\n", path.string().c_str(), relaxed->LastError().c_str());
        return nullptr;
    }
    Model run(relaxed.get());
    RelaxationWatch watch{relaxed.get(), &held, t.areaStiffness, std::max(1, steps / 10)};
    if (report) {
        PrintBalance(0, NetForces(*relaxed, held, t.areaStiffness));
        run.SetProgressCallback(ReportRelaxation, &watch);
    }
    if (run.Run() != 1) std::printf("the relaxation stopped early: %s\n", run.StopReason().c_str());
    return relaxed;
}

// Line tension of every interface of a relaxed tissue between two cells, by GroupID, with its
// length.
std::map<unsigned, double> InteriorInterfaceLengths(const CMekonData& model)
{
    std::map<unsigned, double> length;
    for (const auto& [id, edge] : model.m_Edges) {
        const auto& e = static_cast<const CSEdge2DA&>(*edge);
        if (e.m_Cell1 < CSEdge::kNoCell && e.m_Cell2 < CSEdge::kNoCell) length[e.m_GroupID] += e.GetLength();
    }
    return length;
}

// Takes cells out of the tissue as the pruning of the boundary layer does: their interfaces
// with the cells that stay face the outside, so the junctions around them are boundary
// junctions the inference leaves out.
void CutOutCells(CMekonData& model, const std::set<int>& cells)
{
    for (int id : cells) {
        const auto* cell = dynamic_cast<const Cell2D*>(model.FindElement(id));
        if (!cell) continue;
        for (int edgeId : cell->m_Edges)
            if (auto* e = dynamic_cast<CSEdge2DA*>(model.FindEdge(edgeId))) e->ReplaceCell(id, CSEdge::kNoCell);
    }
    for (int id : cells) model.DeleteElement(id);
    std::vector<int> orphans;
    for (const auto& [id, edge] : model.m_Edges)
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get());
            e && e->m_Cell1 >= CSEdge::kNoCell && e->m_Cell2 >= CSEdge::kNoCell)
            orphans.push_back(id);
    for (int id : orphans) model.DeleteEdge(id);
    model.DeleteUnusedNodesAndEdges();
    model.RebuildNodeEdgeLookup();
    model.OrientEdges();
}

// Known-answer study. Every interface pulls with its own line tension, drawn from a lognormal
// distribution (mean 1, spread 0.3), and is a chain of edges, so it bends into an arc under
// the pressure difference of its cells as the inference assumes (a single straight edge cannot:
// its pressure loads would act on the junctions unseen by the tangents). The cells resist
// area changes elastically, the perimeter is held and no cell exchanges neighbours, so each
// interface keeps its tension and the tissue settles to a static equilibrium.
//
// Without neighbour exchanges an interface whose tension outweighs its neighbours' shrinks to
// nothing and its junctions never settle. The drawn values are therefore dealt out again until
// none does: a junction whose largest tension is not below the sum of the other two, and then
// each interface that shrinks below a third of its length in a trial relaxation, swaps its
// tension with a smaller one of a random interface (up to eight trials). The tensions stay the
// drawn sample; only where each one sits changes. The cells around nodes that still have not
// settled are cut out before the inference, which then sees only junctions at equilibrium.
void KnownTensionStudy(const fs::path& folder, int steps, KnownTissue t, double spread)
{
    // A node whose net force is above this share of the mean tension has not settled.
    constexpr double kSettled = 0.02;
    std::printf("\nKnown tensions: %d x %d honeycomb (side %g, %d edges per interface), lognormal line tensions "
                "(mean 1, spread %g),\nelastic cell areas (stiffness %g), perimeter held, no neighbour exchanges, "
                "step size %g\n",
                t.columns, t.rows, t.side, t.pieces, spread, t.areaStiffness, t.stepSize);
    const fs::path path = folder / "known.txt";
    std::mt19937 random(12345);

    // The draw, by interface; the interfaces between two cells and the junctions of each.
    CMekonData plain;
    inferencetest::BuildRegularHoneycomb(plain, t.columns, t.rows, t.side);
    const double s2 = std::log(1.0 + spread * spread);
    std::lognormal_distribution<double> draw(-0.5 * s2, std::sqrt(s2));
    std::vector<unsigned> interior;
    for (const auto& [id, edge] : plain.m_Edges) {
        const auto& e = static_cast<const CSEdge2DA&>(*edge);
        if (t.tension.count(e.m_GroupID)) continue;
        t.tension[e.m_GroupID] = draw(random);
        if (e.m_Cell1 < CSEdge::kNoCell && e.m_Cell2 < CSEdge::kNoCell) interior.push_back(e.m_GroupID);
    }
    auto swapDown = [&](unsigned group) {
        // With the smallest of three random interior interfaces of smaller tension.
        unsigned best = group;
        for (int attempt = 0, found = 0; attempt < 1000 && found < 3; ++attempt) {
            const unsigned other = interior[std::uniform_int_distribution<std::size_t>(0, interior.size() - 1)(random)];
            if (t.tension[other] >= t.tension[group]) continue;
            ++found;
            if (best == group || t.tension[other] < t.tension[best]) best = other;
        }
        std::swap(t.tension[best], t.tension[group]);
    };
    int swaps = 0;
    for (int pass = 0; pass < 100; ++pass) {
        int unbalanced = 0;
        for (const auto& [id, node] : plain.m_Nodes) {
            if (!node->HasThreeEdges() || node->IsBoundaryNode()) continue;
            std::pair<double, unsigned> g[3];
            for (int k = 0; k < 3; ++k) {
                const unsigned group = static_cast<const CSEdge2DA&>(*plain.FindEdge(node->m_EdgeSlots[k])).m_GroupID;
                g[k] = {t.tension[group], group};
            }
            std::sort(g, g + 3);
            if (g[2].first < g[0].first + g[1].first) continue;
            ++unbalanced;
            swapDown(g[2].second);
            ++swaps;
        }
        if (unbalanced == 0) break;
    }
    std::printf("%zu interior interfaces; %d tensions swapped so that every junction can balance\n", interior.size(),
                swaps);

    const auto start = Clock::now();
    std::set<int> held;
    const int trialSteps = std::max(1, std::min(300, steps / 4));
    for (int trial = 1; trial <= 8; ++trial) {
        const std::unique_ptr<CMekonData> tried = Relax(path, t, trialSteps, false, held);
        if (!tried) return;
        int collapsing = 0;
        for (const auto& [group, length] : InteriorInterfaceLengths(*tried))
            if (length < t.side / 3.0) {
                swapDown(group);
                ++collapsing;
            }
        std::printf("trial relaxation %d (%d steps): %d interfaces shrank below a third, their tensions swapped\n", trial,
                    trialSteps, collapsing);
        if (collapsing == 0) break;
    }
    {
        std::vector<double> logs;
        for (unsigned g : interior) logs.push_back(std::log(t.tension[g]));
        double mean = 0.0, sq = 0.0;
        for (double v : logs) mean += v / logs.size();
        for (double v : logs) sq += (v - mean) * (v - mean) / (logs.size() - 1);
        std::printf("interior tensions: log mean %.4f, log spread %.4f (the lognormal's: %.4f, %.4f)\n", mean,
                    std::sqrt(sq), -0.5 * s2, std::sqrt(s2));
    }

    std::printf("relaxation, %d steps:\n", steps);
    std::unique_ptr<CMekonData> relaxed = Relax(path, t, steps, true, held);
    if (!relaxed) return;
    std::printf("relaxed in %.1f s (trials included)\n", Seconds(start));
    double shortest = 1e300;
    for (const auto& [group, length] : InteriorInterfaceLengths(*relaxed)) shortest = std::min(shortest, length);
    std::printf("%zu cells, %zu nodes (%zu held), shortest interface %.3f (all start at %g)\n", relaxed->m_Elements.size(),
                relaxed->m_Nodes.size(), held.size(), shortest, t.side);

    // The junctions that did not settle (where an interface shrank to nothing and would need a
    // neighbour exchange): their cells are cut out before the inference.
    std::map<int, double> force;
    NetForces(*relaxed, held, t.areaStiffness, &force);
    std::set<int> unsettled;
    for (const auto& [id, element] : relaxed->m_Elements)
        for (int node : element->m_NodeIDs)
            if (const auto it = force.find(node); it != force.end() && it->second > kSettled) unsettled.insert(id);
    CutOutCells(*relaxed, unsettled);
    std::printf("%zu cells around nodes whose net force is above %g of the mean tension cut out\n", unsettled.size(), kSettled);

    EquilibraOptions options;
    options.m_SyntheticMesh = true;
    // The tensions are what is compared; the cut leaves cells whose every interface touches
    // it, without a pressure equation.
    options.m_SolvePressures = false;
    // The run leaves each edge's applied tension in its first special value, where the
    // inference writes its result: cleared, so that only the solved interfaces are compared.
    for (const auto& [id, edge] : relaxed->m_Edges) edge->m_Special1 = edge->m_Special3 = 0.0;
    const auto inferStart = Clock::now();
    const int inferred = relaxed->InferForces2D(options);
    std::printf("inference: %.1f ms%s\n", Seconds(inferStart) * 1e3, inferred == 1 ? "" : "  FAILED");
    // One value per interface.
    std::map<unsigned, std::pair<double, double>> interfaces;
    for (const auto& [id, edge] : relaxed->m_Edges)
        if (edge->m_Special1 != 0.0)
            interfaces[static_cast<CSEdge2DA&>(*edge).m_GroupID] = {edge->m_Special3, edge->m_Special1};
    std::vector<double> truth, found, relative;
    for (const auto& [group, values] : interfaces) {
        truth.push_back(values.first);
        found.push_back(values.second);
        relative.push_back(std::fabs(values.second - values.first) / values.first);
    }
    if (truth.size() < 3) {
        std::printf("too few solved interfaces (%zu)\n", truth.size());
        return;
    }
    std::sort(relative.begin(), relative.end());
    std::printf("solved interfaces: %zu\nPearson r = %.4f (goal >= 0.95)\nmedian relative error = %.2f %% (goal <= 10 %%), "
                "90th percentile %.2f %%, largest %.2f %%\n",
                truth.size(), Pearson(truth, found), relative[relative.size() / 2] * 100.0,
                relative[relative.size() * 9 / 10] * 100.0, relative.back() * 100.0);
}

}  // namespace

int main(int argc, char** argv)
{
    // Arguments: the relaxation's step count (1600); "--known-only" skips the timings;
    // "--size=CxR" (40x25), "--spread=S" (0.3) and "--area-stiffness=K" (1) change the
    // known-tension tissue.
    int steps = 1600;
    double spread = 0.3;
    KnownTissue tissue;
    bool knownOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--known-only") knownOnly = true;
        else if (a.rfind("--size=", 0) == 0) std::sscanf(a.c_str() + 7, "%dx%d", &tissue.columns, &tissue.rows);
        else if (a.rfind("--spread=", 0) == 0) spread = std::atof(a.c_str() + 9);
        else if (a.rfind("--area-stiffness=", 0) == 0) tissue.areaStiffness = std::atof(a.c_str() + 17);
        else steps = std::max(1, std::atoi(argv[i]));
    }
    const fs::path folder = benchsupport::MakeTempFolder("korvo_inference_bench_");
    MessageLog::Instance()->SetCallback(Quiet, 0);
    std::fflush(stdout);
    if (!knownOnly) TimeHoneycombs(folder);
    KnownTensionStudy(folder, steps, tissue, spread);
    fs::remove_all(folder);
    return 0;
}
