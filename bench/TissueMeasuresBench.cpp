// The wound, tissue and per-type measures of the step table on tissues of two sizes: 2D
// honeycombs of 1,000 and 10,000 Cell2D cells with a wound of seven cells in the middle, and
// layers of 1,000 and 5,000 box-shaped Cell3D cells (every 50th one "Red"). Prints the time per
// call of every measure at both sizes and their ratio (10 or 5 when the work is linear in the
// number of cells), and the peak resident memory. The red-cell mean distance runs over all
// pairs of sampled points by definition, so it grows with the square of the red cells.
//
// Run: build/bench/bench_TissueMeasuresBench

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/io/GroupDisplacements.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/elements3d/CellModel3D.h"

namespace {

// Seconds per call: repeats the call until 0.2 s have passed (at least twice).
double TimePerCall(const std::function<void()>& call)
{
    using Clock = std::chrono::steady_clock;
    call();   // warm up, and let lazily built state settle
    int n = 0;
    const auto start = Clock::now();
    double elapsed = 0.0;
    while (n < 2 || elapsed < 0.2) {
        call();
        ++n;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    return elapsed / n;
}

// A honeycomb of `cells` Cell2D cells; the middle cell and its six neighbours are "Wound",
// the control lists the types with a tension table.
void BuildWoundedHoneycomb(CMekonData& m, int cells)
{
    const int columns = cells == 1000 ? 40 : 100, rows = cells / columns;
    cell2dtest::BuildHoneycomb(m, columns, rows);
    auto& control = static_cast<ECCell&>(*m.m_ElementControls.at("CellControl"));
    control.m_CellTypeNames = {"Normal", "Wound", "Medium"};
    control.m_EdgeProperties = {1.0, 2.0, 1.0, 0.0, 2.0, 0.0};
    const int middle = (rows / 2) * columns + columns / 2 + 1;
    auto& wound = static_cast<Cell2D&>(*m.m_Elements.at(middle));
    wound.m_CellType = "Wound";
    for (int id : wound.GetNeighbourIDs(false)) static_cast<Cell2D&>(*m.m_Elements.at(id)).m_CellType = "Wound";
}

// A layer of `cells` boxes 10 x 10 x 20 side by side (each its own faces), with basal and
// apical faces; every 50th cell "Red".
void BuildBoxLayer(enginetest::CellModel3D& b, int cells)
{
    const int columns = cells == 1000 ? 40 : 100;
    for (int k = 0; k < cells; ++k) {
        const Vector3 o(12.0 * (k % columns), 12.0 * (k / columns), 0.0);
        Cell3D& c = b.Box(k + 1, o, Vector3(10, 10, 20), o + Vector3(5, 5, 10));
        c.m_CellType = k % 50 == 0 ? "Red" : "Green";
        b.Face3D(c.m_Faces[0]).m_Cell2 = Cell3D::kBasal;
        b.Face3D(c.m_Faces[1]).m_Cell2 = Cell3D::kApical;
    }
}

struct Row {
    std::string name;
    std::map<int, double> seconds;   // by size
};

}  // namespace

int main()
{
    std::vector<Row> rows;
    auto record = [&](const std::string& name, int size, double s) {
        for (Row& r : rows)
            if (r.name == name) {
                r.seconds[size] = s;
                return;
            }
        rows.push_back({name, {{size, s}}});
    };

    for (int size : {1000, 10000}) {
        CMekonData m;
        BuildWoundedHoneycomb(m, size);
        OutputVariables& out = *m.m_pOutputVariables;
        std::vector<int> wounds;
        m.GetCell2DIDsOfType("Wound", wounds);
        const int first = wounds.front();
        double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0, i = 0, j = 0, k = 0, l = 0, n = 0;
        int count = 0, count2 = 0;
        record("GetWoundShapeStatistics", size, TimePerCall([&] {
                   m.GetWoundShapeStatistics(a, b, c, d, e, f, g, h, i, j, k, l, n);
               }));
        record("GetWoundTensionAverages", size, TimePerCall([&] { m.GetWoundTensionAverages(first, a, b, c, d); }));
        record("CalculateTauRatio", size, TimePerCall([&] { m.CalculateTauRatio(); }));
        record("MeasureWoundRegion", size, TimePerCall([&] { m.MeasureWoundRegion(first, a, b, count); }));
        std::vector<int> edges;
        record("GetWoundBoundaryEdges", size, TimePerCall([&] { m.GetWoundBoundaryEdges(edges); }));
        std::vector<std::vector<int>> clusters;
        record("GroupCellsOfType", size, TimePerCall([&] { m.GroupCellsOfType("Wound", clusters); }));
        record("MeasureCellGroup", size, TimePerCall([&] {
                   out.MeasureCellGroup("Wound", wounds, a, b, c, d, count, count2);
               }));
        std::map<std::string, double> lengths;
        std::map<std::string, int> counts;
        record("SumEdgeLengthsByTypePair", size, TimePerCall([&] {
                   lengths.clear();
                   counts.clear();
                   m.SumEdgeLengthsByTypePair(lengths, counts);
               }));
        record("UpdateDetailedMFStress", size, TimePerCall([&] { out.UpdateDetailedMFStress(); }));
        std::map<std::string, double> sums;
        std::map<std::string, int> groups;
        record("ComputeGroupDisplacements", size, TimePerCall([&] { ComputeGroupDisplacements(m, sums, groups); }));
    }

    for (int size : {1000, 5000}) {
        enginetest::CellModel3D layer;
        BuildBoxLayer(layer, size);
        CMekonData& m = layer.m;
        std::map<std::string, double> table;
        std::map<std::string, int> counts, counts2, counts3;
        std::map<std::string, std::vector<double>> heights;
        double a = 0, b = 0;
        record("SumFaceAreasByTypePair", size + 1, TimePerCall([&] {
                   table.clear();
                   counts.clear();
                   m.SumFaceAreasByTypePair(table, counts);
               }));
        record("GetAverageCurvatures", size + 1, TimePerCall([&] { table.clear(); m.GetAverageCurvatures(table); }));
        record("GetCurvatureStatistics", size + 1, TimePerCall([&] { table.clear(); m.GetCurvatureStatistics(table); }));
        record("GetPlaneCurvatureStatistics", size + 1,
               TimePerCall([&] { table.clear(); m.GetPlaneCurvatureStatistics(table); }));
        record("SumCellVolumesByType", size + 1, TimePerCall([&] { table.clear(); m.SumCellVolumesByType(table); }));
        record("CollectCellHeightsByType", size + 1, TimePerCall([&] { heights.clear(); m.CollectCellHeightsByType(heights); }));
        record("CountFacesEdgesVerticesByType", size + 1, TimePerCall([&] {
                   counts.clear();
                   counts2.clear();
                   counts3.clear();
                   m.CountFacesEdgesVerticesByType(counts, counts2, counts3);
               }));
        record("SampleRedCells3D (spacing 3)", size + 1, TimePerCall([&] { m.SampleRedCells3D(a, b, 3.0); }));
    }

    std::printf("%-32s %14s %14s %8s\n", "measure", "small (ms)", "large (ms)", "ratio");
    for (const Row& r : rows) {
        const bool threeD = r.seconds.count(1001) > 0;
        const double small = r.seconds.at(threeD ? 1001 : 1000), large = r.seconds.at(threeD ? 5001 : 10000);
        std::printf("%-32s %14.4f %14.4f %8.2f   (%s)\n", r.name.c_str(), small * 1e3, large * 1e3, large / small,
                    threeD ? "1,000 / 5,000 Cell3D boxes, linear: 5" : "1,000 / 10,000 Cell2D, linear: 10");
    }
    std::printf("peak resident memory: %.1f MiB\n", benchsupport::PeakMegabytes());
    return 0;
}
