// The triplet table on a z-stack of 20 slices, each with its digitisation (500 triplets whose
// arms carry the cell-pair keys of a chain of cells) and its slice model (one edge per
// interface): CalcAll (the junction-line fits through the slices), and Solve Equilibra split
// into the solve (junctions and the three-dimensional inference) and the write-back (every
// slice's digitisation and model read, changed and written). Beside it the plain reading and
// writing of the same files, the floor of the write-back; the ratio of the two is printed
// (goal: 1.5 or less).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/CTripleVectorDlg.h"
#include "bench/BenchSupport.h"
#include "digitizing/objectdata.h"
#include "engine/model/CMekonData.h"
#include "images/CImageLoader.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"

namespace fs = std::filesystem;

namespace {

// Together they give 20 x 500 = 10,000 table rows. The highest cell number is kTriplets + 2, and
// Key needs it below 1,000, so kTriplets may be at most 997.
constexpr int kSlices = 20;
constexpr int kTriplets = 500;

// Seconds carried from the benchmarks to the closing line in main; 0 means that the measurement
// did not run or did not finish.
double g_solve = 0.0, g_writeBack = 0.0, g_plain = 0.0;

// The folder is made at the first call and the same path is returned afterwards, so every path
// built from it agrees and main can remove the whole set at once.
fs::path Folder() {
    static const fs::path dir = benchsupport::MakeTempFolder("korvo-triplet-bench-");
    return dir;
}

std::string ImagePath(int z) {
    char name[64];
    std::snprintf(name, sizeof name, "Stack_Z%03d_C1.000001.tif", z);
    return (Folder() / "stack" / "000001" / name).string();
}

// The smaller number goes first, so the order of the two cells does not matter: Key(3, 2) and
// Key(2, 3) are both 2003. Pairs stay distinct only while cell numbers are below 1,000.
int Key(int a, int b) { return std::min(a, b) * 1000 + std::max(a, b); }

// Triplet i sits where cells i + 1, i + 2 and i + 3 meet; its arms turn a little from slice
// to slice.
void MakeSet() {
    // The set is written once per process, and each later Table opens the same files, including
    // whatever an earlier benchmark wrote back to them.
    static bool made = false;
    if (made) return;
    made = true;
    fs::create_directories(Folder() / "stack" / "000001");
    std::unique_ptr<Image> image;
    CImageLoader::CreateImage(image, kImageMono16, kFormatTiff, 64, 64, 0);
    for (int z = 0; z < kSlices; ++z) {
        CImageLoader().SaveImage(image.get(), ImagePath(z), 75, false);
        objectdata mesh;
        std::ostringstream model;
        model << "Slice model\nBEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n";
        std::ostringstream edges;
        for (int i = 0; i < kTriplets; ++i) {
            // Point ids go in tens so that the centre and its three arms never collide with
            // another triplet: i = 0 takes 10 to 13, i = 1 takes 20 to 23.
            const int c = 10 * (i + 1);
            // A grid of 25 columns, 40 apart: i = 27 falls in column 2, row 1, at (100, 60). The
            // arms are 12 long, so those of neighbouring triplets cannot touch.
            const double x = 40.0 * (i % 25) + 20, y = 40.0 * (i / 25) + 20;
            const double turn = 0.02 * z + 0.1 * (i % 7);
            // Consecutive triplets share one key, which links the chain: i = 0 has 1002, 1003 and
            // 2003, and i = 1 has 2003 again as its first.
            const int labels[3] = {Key(i + 1, i + 2), Key(i + 1, i + 3), Key(i + 2, i + 3)};
            // The gaps between the arms are about 2.23, 1.80 and 2.25 radians, so the junctions
            // are not symmetric; the turn rotates all three arms alike and leaves the gaps
            // unchanged.
            const double angles[3] = {1.5708 + turn, 3.8 + turn, 5.6 + turn};
            auto point = [&](int id, double px, double py, int home) {
                ZPoint p;
                p.iden = id;
                p.x = static_cast<float>(px);
                p.y = static_cast<float>(py);
                p.home = home;
                p.value = 3.0;
                mesh.m_points[id] = p;
            };
            point(c, x, y, 1);
            // Model nodes are numbered in fours, centre first: i = 1 gives 5 for the centre and 6
            // to 8 for the arms.
            model << 4 * i + 1 << "\t" << x << "\t" << y << "\t" << x << "\t" << y << "\n";
            for (int k = 0; k < 3; ++k) {
                const double ax = x + 12 * std::cos(angles[k]), ay = y + 12 * std::sin(angles[k]);
                point(c + k + 1, ax, ay, labels[k]);
                model << 4 * i + 2 + k << "\t" << ax << "\t" << ay << "\t" << ax << "\t" << ay << "\n";
                // Same order as labels, so the model edge of arm k separates the very cells whose
                // key that arm's point carries.
                const int cells[3][2] = {{i + 1, i + 2}, {i + 1, i + 3}, {i + 2, i + 3}};
                // Edges are collected in their own stream because the node block must be complete
                // before the edge block starts; ids go in threes, 4 to 6 for i = 1.
                edges << 3 * i + k + 1 << "\tEdge2D\t" << 4 * i + 1 << "\t" << 4 * i + 2 + k << "\t" << cells[k][0]
                      << "\t" << cells[k][1] << "\n";
            }
            ZTri t(c, c + 1, c + 2, c + 3);
            t.c12 = 0, t.c13 = 0, t.c23 = 1;
            mesh.m_triplets.push_back(t);
        }
        model << "\nBEGIN_ALLEDGES\n" << edges.str()
              << "\nBEGIN_EDGEGROUPS\n\nBEGIN_ALLFACES\n\nBEGIN_ELEMENTS\n\nBEGIN_MATERIALS\n\nBEGIN_ELEMENT_CONTROLS\n\n"
              << "BEGIN_BOUNDARY_CONDITIONS\n\nBEGIN_CONTROLS\nStartingTime\t0\nNumberSteps\t1\nStepSize\t1\n";
        std::ofstream(CTripleVectorDlg::SliceModelPath(ImagePath(z))) << model.str();
        // stem() drops only the last extension, so slice 0 becomes Stack_Z000_C1.000001.O.
        const std::string file = (Folder() / "stack" / "000001" / "ObjectData").string() + "/" +
                                 fs::path(ImagePath(z)).stem().string() + ".O";
        mesh.WriteObjectData(file);
    }
}

// The set opened as a document, its triplets imported into a table.
struct Table {
    // Members are built in declaration order and destroyed in reverse, so the dialog goes before
    // the app, prompts and profile it was given. The files must exist before the document is
    // opened.
    Table() : profile(Folder() / "profile" / "Korvo.ini"), app(profile, &prompts) {
        MakeSet();
        doc = app.OpenDocumentFile(ImagePath(0));
        // The callback captures this, so a Table must stay where it was constructed.
        dlg = std::make_unique<CTripleVectorDlg>(profile, prompts, [this] { return doc; });
        dlg->m_runInline = true;
        dlg->m_xySpacing = 0.5f;
        dlg->m_zSpacing = 2.0;
        dlg->m_scaleFactor = 10.0;
        if (doc) dlg->OnImport();
    }
    korvo::Profile profile;
    korvo::ScriptedPrompts prompts;
    CKorvoApp app;
    CKorvoDoc* doc = nullptr;
    std::unique_ptr<CTripleVectorDlg> dlg;
};

void BM_CalcAll(benchmark::State& state) {
    Table table;
    // Without all 10,000 rows the timing would describe a smaller table, so the benchmark reports
    // an error instead.
    if (table.dlg->m_tripletTable.RowCount() != kSlices * kTriplets) {
        state.SkipWithError("the stack was not imported");
        return;
    }
    for (auto _ : state)
        if (!table.dlg->CalculateAll()) state.SkipWithError("CalcAll refused");
}

void BM_SolveEquilibra(benchmark::State& state) {
    Table table;
    // Done before the loop, so the line fits are not counted in the solve's time.
    table.dlg->CalculateAll();
    double solve = 0.0, writeBack = 0.0;
    int runs = 0;
    for (auto _ : state) {
        if (!table.dlg->OnSolveEquilibra()) {
            state.SkipWithError(("Solve Equilibra failed: " + table.dlg->m_lastMessage).c_str());
            return;
        }
        // The dialog times its two phases itself, which is what allows one call to be split; the
        // sums become means per run below. An early return on failure leaves both globals at 0.
        solve += table.dlg->m_solveSeconds;
        writeBack += table.dlg->m_writeBackSeconds;
        ++runs;
    }
    g_solve = solve / runs;
    g_writeBack = writeBack / runs;
    state.counters["solve_ms"] = g_solve * 1e3;
    state.counters["writeback_ms"] = g_writeBack * 1e3;
    state.counters["junctions"] = static_cast<double>(table.dlg->m_junctions.size());
}

// Reading and writing the same digitisations and models, nothing else.
void BM_PlainReadWrite(benchmark::State& state) {
    Table table;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int z = 0; z < kSlices; ++z) {
            const std::string file = table.doc->GetObjectDataFileName(ImagePath(z));
            objectdata mesh;
            mesh.ReadObjectData(file);
            mesh.WriteObjectData(file);
            const std::string modelFile = CTripleVectorDlg::SliceModelPath(ImagePath(z));
            CMekonData model(modelFile);
            model.LoadModel(false);
            model.m_HistoryRow = false;
            model.SaveModel(modelFile);
        }
        // Each iteration overwrites the last, so the final one is what main compares with the mean
        // write-back.
        g_plain = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
}

}  // namespace

// Benchmarks run in the order registered, so the plain pass reads the files as the solve left
// them.
BENCHMARK(BM_CalcAll)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SolveEquilibra)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainReadWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // A filter that leaves out either benchmark keeps its value at 0; the line is then skipped,
    // which also avoids dividing by zero. A write-back of 60 ms against 50 ms prints 1.20 x.
    if (g_plain > 0.0 && g_writeBack > 0.0)
        std::printf("Solve Equilibra: solve %.1f ms, write-back %.1f ms; reading and writing the files alone %.1f ms: "
                    "write-back %.2f x that (goal 1.5 x or less)\n",
                    g_solve * 1e3, g_writeBack * 1e3, g_plain * 1e3, g_writeBack / g_plain);
    // With the error code, a failed removal does not throw and the program still returns 0.
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    benchmark::Shutdown();
    return 0;
}
