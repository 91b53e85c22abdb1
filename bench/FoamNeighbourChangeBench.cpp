// One neighbour exchange of a short foam edge and one periodicity check of a foam, on blocks of
// the body-centred cubic foam (truncated octahedra) of about 500 and 2,000 cells. The exchange
// is timed on interior edges far apart (each an edge-to-triangle exchange), the check on a
// foam whose every node has a periodic image. Prints the times at both sizes and their ratio:
// about 1 when the cost does not grow with the foam, about 4 when it grows with it.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/FoamFiles.h"
#include "engine/driver/CMusicalCells3D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "tests/engine/FoamFixtures.h"

namespace {

constexpr int kExchanges = 8;
constexpr int kChecks = 20;

std::unique_ptr<CMekonData> LoadFoam(int nx, int ny, int nz, const std::filesystem::path& folder)
{
    auto model = benchsupport::WriteAndLoadFoam(
        folder / ("foam" + std::to_string(nx * ny * nz) + ".txt"),
        foamtest::FoamText(foamtest::TruncatedOctahedronBlock(nx, ny, nz, 5.0), foamtest::WithMinLength(8.0)));
    if (!model) return nullptr;
    model->m_HistoryRow = false;
    return model;
}

// Interior edges whose three faces are all large and lie between two cells, at least `spacing`
// apart from one another (so that no exchange touches another's configuration).
std::vector<int> FarApartInteriorEdges(const CMekonData& m, double spacing, int count)
{
    std::vector<int> chosen;
    std::vector<Vector3> at;
    for (const auto& [id, base] : m.m_Edges) {
        const auto& edge = static_cast<const CSEdge3DA&>(*base);
        bool interior = true;
        for (int f : edge.m_FaceSlots) {
            const CSFace* face = f >= 0 && f < 10000001 ? m.FindFace(f) : nullptr;
            interior = interior && face && face->m_Edges.size() >= 4 && face->m_Cell2 < 10000001;
        }
        if (!interior) continue;
        const Vector3 mid = edge.GetMidPoint3D();
        if (std::any_of(at.begin(), at.end(), [&](const Vector3& p) { return (p - mid).Length() < spacing; })) continue;
        chosen.push_back(id);
        at.push_back(mid);
        if (static_cast<int>(chosen.size()) == count) break;
    }
    return chosen;
}

struct Times {
    double cells = 0, nodes = 0, exchangeUs = 0, checkUs = 0;
    int exchanged = 0;
};

Times Measure(int nx, int ny, int nz, const std::filesystem::path& folder)
{
    Times t;
    auto model = LoadFoam(nx, ny, nz, folder);
    if (!model) return t;
    CMekonData& m = *model;
    t.cells = static_cast<double>(m.m_Elements.size());
    const std::vector<int> edges = FarApartInteriorEdges(m, 60.0, kExchanges);
    for (int id : edges) {
        CMusicalCells3D exchange(m, 5.0);
        const auto start = std::chrono::steady_clock::now();
        const int r = exchange.ChangeNeighboursAtEdge(id);
        t.exchangeUs += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        t.exchanged += r == 1;
    }
    t.exchangeUs /= std::max<std::size_t>(edges.size(), 1);

    // Every node gets an image 1000 further along x, linked both ways.
    std::vector<int> ids;
    for (const auto& [id, node] : m.m_Nodes) ids.push_back(id);
    int next = m.GetNextNodeID();
    for (int id : ids) {
        Node* node = m.FindNode(id);
        m.AddNodeXYZ(next, node->m_Current[0] + 1000.0, node->m_Current[1], node->m_Current[2]);
        node->m_PeriodicBuddies = {next};
        m.FindNode(next)->m_PeriodicBuddies = {id};
        ++next;
    }
    t.nodes = static_cast<double>(m.m_Nodes.size());
    CMusicalCells3D periodic(m, 11.0);
    bool consistent = true;
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < kChecks; ++k) consistent = periodic.CheckPeriodicity() && consistent;
    t.checkUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kChecks;
    if (!consistent) std::printf("the periodic images were reported inconsistent\n");
    return t;
}

}  // namespace

int main()
{
    MessageLog::Instance()->SetCallback([](std::string, std::int32_t) {}, 0);
    const std::filesystem::path folder = benchsupport::MakeTempFolder("korvo_foam_exchange_bench_");
    const Times small = Measure(8, 8, 5, folder);
    const Times large = Measure(13, 13, 7, folder);
    for (const Times* t : {&small, &large})
        std::printf("%5.0f cells (%6.0f nodes with images): one exchange %8.1f us (%d of %d made), one periodicity "
                    "check %8.1f us\n",
                    t->cells, t->nodes, t->exchangeUs, t->exchanged, kExchanges, t->checkUs);
    std::printf("ratio %.0f / %.0f cells (%.2f times the cells): exchange %.2f, periodicity check %.2f\n", large.cells,
                small.cells, large.cells / small.cells, large.exchangeUs / small.exchangeUs,
                large.checkUs / small.checkUs);
    std::printf("peak memory %.0f MiB\n", benchsupport::PeakMegabytes());
    std::filesystem::remove_all(folder);
    return 0;
}
