// Whole-model edits on tissues of 1,000 and 10,000 cells: a node-based Cell honeycomb turned
// into Cell2D cells, every edge of a Cell2D honeycomb split at its midpoint, and half the cells
// of an extruded honeycomb kept with the foam's adjacency rebuilt. Only the edit
// is timed (processor time, best of three); the summary prints the time per cell at both sizes
// and their ratio, about 1 when the edit is linear in the number of cells.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/CellHoneycomb.h"
#include <fstream>

namespace {

void Quiet(std::string, std::int32_t) {}

double ProcessorSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

double TimeConversion(int rows, int columns)
{
    const auto file = std::filesystem::temp_directory_path() / "korvo-model-edits-bench.txt";
    std::ofstream(file) << celltest::CellHoneycombText(rows, columns, 0.0);
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        CMekonData model(file.string());
        if (model.LoadModel(false) != 3) {
            std::fprintf(stderr, "%s\n", model.LastError().c_str());
            return -1.0;
        }
        const double start = ProcessorSeconds();
        model.ConvertCellsToCell2D();
        best = std::min(best, ProcessorSeconds() - start);
    }
    std::filesystem::remove(file);
    return best;
}

double TimeDivision(int rows, int columns)
{
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        CMekonData model;
        cell2dtest::BuildHoneycomb(model, columns, rows);
        const double start = ProcessorSeconds();
        model.DivideAllEdges();
        best = std::min(best, ProcessorSeconds() - start);
    }
    return best;
}

double TimeKeepHalf(int rows, int columns)
{
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        CMekonData model;
        cell2dtest::BuildHoneycomb(model, columns, rows);
        if (model.ExtrudeToCell3D(1.0) != 1) return -1.0;
        std::vector<int> half;
        for (const auto& [id, element] : model.m_Elements)
            if (id % 2 == 0) half.push_back(id);
        const double start = ProcessorSeconds();
        model.KeepOnlyCell3DElements(half);
        best = std::min(best, ProcessorSeconds() - start);
    }
    return best;
}

void Report(const char* name, double small, double large, int largeCells = 10000)
{
    const double perSmall = small / 1000.0 * 1e6, perLarge = large / largeCells * 1e6;
    std::printf("%-22s 1,000 cells %8.2f ms (%6.2f us/cell)   %6d cells %8.2f ms (%6.2f us/cell)   ratio %.2f\n",
                name, small * 1e3, perSmall, largeCells, large * 1e3, perLarge, perLarge / perSmall);
}

}  // namespace

int main()
{
    MessageLog::Instance()->SetCallback(&Quiet, 0);
    Report("ConvertCellsToCell2D", TimeConversion(25, 40), TimeConversion(100, 100));
    Report("DivideAllEdges", TimeDivision(25, 40), TimeDivision(100, 100));
    // The extruded model keeps node and edge ids below 10,000: a honeycomb of 2,500 cells has
    // about 7,700 edges.
    Report("KeepOnlyCell3DElements", TimeKeepHalf(25, 40), TimeKeepHalf(50, 50), 2500);
    return 0;
}
