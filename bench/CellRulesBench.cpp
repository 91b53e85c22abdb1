// The cell rules of the run controls over honeycombs of 1,000 and 10,000 Cell2D cells: 20
// solve passes of each rule alone and of all of them together, timing only the rules (the
// two rule hooks of a pass; no solve, no cell behaviours). Between passes the marks a rule
// left (mitosis and contraction marks, "Migrate" types, lamellipodia) are cleared untimed, as
// the cells' behaviours would carry them out, so every pass chooses afresh from the whole
// tissue; protrusions expire by the rule itself. Prints the time per pass and per cell at
// both sizes and their ratio (about 1 when a rule is linear in the number of cells).
//
// A rule is one row of kRules: how the run controls switch it on and what to clear between
// passes.

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <iostream>
#include <iterator>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/driver/Model.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/io/ControlParameters.h"
#include "engine/io/ProtrusionSettings.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/CSEdge3DA.h"
#include "platform/CrtRandom.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/FoamFixtures.h"

namespace {

constexpr int kPasses = 20;

struct Rule {
    const char* name;
    void (*configure)(ControlParameters&, int cells);
};

// About 1 % of the cells per pass for each population rule.
const Rule kRules[] = {
    {"Mitosis (ExponentSided, 1 %)",
     [](ControlParameters& c, int) {
         c.m_Mitosis[0].m_Rate = 0.01;
         c.m_MitosisRateMode = 1;
         c.m_MitosisDivisionOrder = 2;
     }},
    {"Mitosis (Largest, 1 %)",
     [](ControlParameters& c, int) {
         c.m_Mitosis[0].m_Rate = 0.01;
         c.m_MitosisRateMode = 1;
         c.m_MitosisDivisionOrder = 1;
     }},
    {"Mitosis2 (Largest, region)",
     [](ControlParameters& c, int) {
         c.m_Mitosis[1].m_Rate = 0.01;
         c.m_Mitosis[1].m_Region = true;
         const double region[4] = {-1e9, 1e9, -1e9, 1e9};
         std::copy(region, region + 4, c.m_Mitosis[1].m_RegionValues);
     }},
    {"Mitosis3 (DivideHighAspectRatio)",
     [](ControlParameters& c, int) {
         c.m_Mitosis[2].m_HighAspectRatio = true;
         c.m_Mitosis[2].m_AspectRatio = 100.0;   // no cell qualifies: every cell is measured
     }},
    {"Contraction (1 %)", [](ControlParameters& c, int) {
         c.m_Contraction[0] = 0.01;
         c.m_Contraction[1] = 1.0;
         c.m_Contraction[2] = 5.0;
     }},
    {"Migration (10 %)", [](ControlParameters& c, int) {
         c.m_Migration = true;
         c.m_MigrationValue = 0.1;
     }},
    {"Lamellipodia (1 %)",
     [](ControlParameters& c, int cells) {
         c.m_LamRate = 1.0;
         c.m_LamConstantLiving = cells / 100;
     }},
    {"Lamellipodia (1 %, ExtendShorterThan)",
     [](ControlParameters& c, int cells) {
         c.m_LamRate = 1.0;
         c.m_LamConstantLiving = cells / 100;
         c.m_LamExtendShorterThan = true;
         c.m_LamExtendLength = 100.0;
         c.m_LamMaxEdgeGroups = 3;
     }},
    {"Protrusions (1 %, Node, Random)",
     [](ControlParameters& c, int) {
         ProtrusionSettings& p = c.m_Protrusions;
         p.m_Rate = 0.01;
         p.m_RateType = 1;          // a share of the "Normal" cells
         p.m_DurationMean = 1.5;    // each lives two passes
         p.m_Site = 0;
     }},
};

std::unique_ptr<CMekonData> MakeTissue(int cells)
{
    auto model = std::make_unique<CMekonData>();
    cell2dtest::BuildHoneycomb(*model, 100, cells / 100);
    for (auto& [id, element] : model->m_Elements) {
        auto& cell = static_cast<Cell2D&>(*element);
        cell.CalculateArea();
        cell.m_Age = 1.0 + 0.001 * id;
    }
    model->NumberEdgeGroupsByCellPair();   // as a run does at its start
    model->m_CurrentStep = 1.0;
    return model;
}

// What the cells' behaviours would have carried out.
void ClearMarks(CMekonData& model)
{
    for (auto& [id, element] : model.m_Elements) {
        auto& cell = static_cast<Cell2D&>(*element);
        cell.m_MitosisPhase = -1;
        cell.m_Contracting = cell.m_PulseActive = false;
        if (cell.m_CellType == "Migrate") cell.m_CellType = "Normal";
        cell.m_LamellipodSource = 0;
    }
    for (auto& [id, edge] : model.m_Edges) static_cast<CSEdge2DA&>(*edge).m_Lamellipod = false;
}

// The rules' log lines ("Cell %d Contracting", ...) reach standard output too: while the
// passes run it goes to /dev/null, so that the timings hold no terminal output.
class QuietOutput {
public:
    QuietOutput()
    {
        std::cout.flush();
        std::fflush(stdout);
        m_Saved = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::close(null);
        }
    }
    ~QuietOutput()
    {
        std::cout.flush();
        std::fflush(stdout);
        if (m_Saved >= 0) {
            ::dup2(m_Saved, 1);
            ::close(m_Saved);
        }
    }

private:
    int m_Saved = -1;
};

// Processor time of this thread: the time the shared machine gives to other work while the
// rules run does not count.
double ThreadMicroseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Microseconds of the rules over the passes, with every rule for which `use` holds.
template <class Use>
double TimePasses(int cells, Use use)
{
    auto model = MakeTissue(cells);
    for (int k = 0; k < static_cast<int>(std::size(kRules)); ++k)
        if (use(k)) kRules[k].configure(model->m_Controls, cells);
    korvo::CrtSrand(777);
    Model driver(model.get());
    const QuietOutput quiet;
    double us = 0.0;
    for (int pass = 0; pass < kPasses; ++pass) {
        model->m_Controls.m_ActiveTime = pass;
        const double start = ThreadMicroseconds();
        driver.ApplyCellRulesBeforeBehaviour();
        driver.ApplyCellRulesAfterBehaviour();
        us += ThreadMicroseconds() - start;
        ClearMarks(*model);
    }
    return us;
}

// The yardstick: one plain sweep a pass asking every cell whether it touches the tissue's
// edge and where its centre lies, the kind of question every rule asks of every cell. Its
// time per cell grows with the tissue only as the memory does (the tissue outgrowing the
// caches); a rule whose ratios stay near the yardstick's is linear.
double TimeSweep(int cells)
{
    auto model = MakeTissue(cells);
    double us = 0.0, sink = 0.0;
    for (int pass = 0; pass < kPasses; ++pass) {
        const double start = ThreadMicroseconds();
        for (auto& [id, element] : model->m_Elements) {
            auto& cell = static_cast<Cell2D&>(*element);
            sink += cell.HasBoundaryNode() ? 1.0 : cell.GetNodeCentroid().x;
        }
        us += ThreadMicroseconds() - start;
    }
    if (sink == 0.125) std::printf(" ");   // keeps the sweep from being optimised away
    return us;
}

// Lamellipodia between 3D cells on a block of nx x ny x nz truncated octahedra (a foam of
// "Green" Cell3D cells), 1 % of the cells a pass: microseconds of the rule over the passes.
// Between passes the lamellipodia end and the cells turn "Green" again (untimed). The cells'
// sub-elements are built first, as a run's first step does.
double TimeFoamPasses(int nx, int ny, int nz, const std::filesystem::path& folder)
{
    const std::filesystem::path file = folder / ("foam" + std::to_string(nx * ny * nz) + ".txt");
    {
        std::ofstream out(file);
        out << foamtest::FoamText(foamtest::TruncatedOctahedronBlock(nx, ny, nz, 5.0), foamtest::WithMinLength(8.0));
    }
    CMekonData model(file.string());
    if (model.LoadModel(false) != 3) {
        std::printf("%s: %s\n", file.string().c_str(), model.LastError().c_str());
        return 0.0;
    }
    std::vector<Cell3D*> cells;
    for (auto& [id, element] : model.m_Elements)
        if (auto* cell = dynamic_cast<Cell3D*>(element.get())) cells.push_back(cell);
    for (Cell3D* cell : cells) cell->GetCentroid();
    model.m_CurrentStep = 1.0;
    model.m_FirstStep = false;
    model.m_Controls.m_LamRate = 1.0;
    model.m_Controls.m_LamConstantLiving = static_cast<int>(cells.size()) / 100;
    korvo::CrtSrand(777);
    Model driver(&model);
    const QuietOutput quiet;
    double us = 0.0;
    for (int pass = 0; pass < kPasses; ++pass) {
        model.m_Controls.m_ActiveTime = pass;
        const double start = ThreadMicroseconds();
        driver.ApplyCellRulesAfterBehaviour();
        us += ThreadMicroseconds() - start;
        for (auto& [id, edge] : model.m_Edges)
            if (auto* e = dynamic_cast<CSEdge3DA*>(edge.get())) e->m_LamellipodActive = false;
        for (Cell3D* cell : cells) cell->m_CellType = "Green";
    }
    return us;
}

// The shared machine's other work only ever adds time: of three rounds the fastest counts.
template <class Use>
double BestOfThree(int cells, Use use)
{
    return std::min({TimePasses(cells, use), TimePasses(cells, use), TimePasses(cells, use)});
}

void Report(const std::string& name, const double us[3], const int n[3])
{
    double perCell[3];
    for (int k = 0; k < 3; ++k) perCell[k] = us[k] / kPasses / n[k];
    std::printf("%-40s %8.3f %8.3f %8.3f ms/pass   per cell %.3f %.3f %.3f us   ratio %.2f (%.2f)\n", name.c_str(),
                us[0] / kPasses / 1000.0, us[1] / kPasses / 1000.0, us[2] / kPasses / 1000.0, perCell[0], perCell[1],
                perCell[2], perCell[1] / perCell[0], perCell[2] / perCell[1]);
}

}  // namespace

// An argument limits the rows to the rules whose name holds it.
int main(int argc, char** argv)
{
    const std::string only = argc > 1 ? argv[1] : "";
    // 40,000 cells as well: a tissue of 1,000 cells fits the processor's private cache and one
    // of 10,000 does not, so the first ratio also holds the slower memory; the one in
    // brackets (40,000 / 10,000) compares two tissues that both outgrow it.
    const int n[3] = {1000, 10000, 40000};
    std::printf("%d passes of the cell rules alone (no solve, no cell behaviours) on %d, %d and %d cells; ratio: time "
                "per cell, %d / %d cells (linear: about 1), in brackets %d / %d\n",
                kPasses, n[0], n[1], n[2], n[1], n[0], n[2], n[1]);
    // One untimed round first: the first tissue built pays for the memory pool's first pages.
    TimePasses(n[0], [](int) { return true; });
    const double sweep[3] = {std::min({TimeSweep(n[0]), TimeSweep(n[0]), TimeSweep(n[0])}),
                             std::min({TimeSweep(n[1]), TimeSweep(n[1]), TimeSweep(n[1])}),
                             std::min({TimeSweep(n[2]), TimeSweep(n[2]), TimeSweep(n[2])})};
    Report("yardstick: one sweep over the cells", sweep, n);
    for (int k = 0; k < static_cast<int>(std::size(kRules)); ++k) {
        if (std::string(kRules[k].name).find(only) == std::string::npos) continue;
        auto alone = [k](int j) { return j == k; };
        const double us[3] = {BestOfThree(n[0], alone), BestOfThree(n[1], alone), BestOfThree(n[2], alone)};
        Report(kRules[k].name, us, n);
    }
    if (std::string("Lamellipodia between 3D cells").find(only) != std::string::npos) {
        // Foams of 1,000 and 8,000 cells (the larger is as far as the foam builder goes in
        // reasonable time); the third column repeats the second.
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "korvo-cell-rules-bench";
        std::filesystem::create_directories(folder);
        const int foam[3] = {1000, 8000, 8000};
        const double us[3] = {TimeFoamPasses(10, 10, 10, folder), TimeFoamPasses(20, 20, 20, folder),
                              TimeFoamPasses(20, 20, 20, folder)};
        Report("Lamellipodia between 3D cells (1 %)", us, foam);
        std::filesystem::remove_all(folder);
    }
    if (!only.empty()) return 0;
    auto all = [](int) { return true; };
    const double us[3] = {BestOfThree(n[0], all), BestOfThree(n[1], all), BestOfThree(n[2], all)};
    Report("all rules together", us, n);
    return 0;
}
