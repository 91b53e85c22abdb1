// The contact search of a step and the traction grid output, timed against their plain forms.
//
// 1. FindFirstContact on 500 and 2,000 line contacts scattered over a square (a third of them a
//    fixed "Wall" group, the rest a moving "Tissue" group, many crossing): the search over the
//    pairs whose boxes overlap against the test of every pair in id order. Prints both times,
//    their ratio, the pairs each asks and whether both found the same first contact.
// 2. WriteTractionGrids on a honeycomb of Cell2D cells with about 10,000 nodes on a 200 x 200
//    grid: the whole output, and the cell lookup of its grid points (FindGridCells) against a
//    scan of the cells for every point (FindCellContainingPoint, then FindNearestCell), with
//    their ratio and whether both gave the same cells.
//
//   bench_ContactGridBench [--repeats=N]
//
// Times are processor seconds of the calling thread, the best of N repeats (default 3).

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/boundary/Contact.h"
#include "engine/driver/Model.h"
#include "engine/elements/ECContact.h"
#include "engine/model/CMekonData.h"
#include "engine/model/ContactSearch.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "engine/model/TractionGrids.h"
#include "tests/engine/Cell2DFixtures.h"

namespace {

double Now()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

template <class Work>
double Best(int repeats, Work work)
{
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        const double start = Now();
        work();
        best = std::min(best, Now() - start);
    }
    return best;
}

// `count` segments of length about 2 scattered over a square of side 2 sqrt(count), each moved
// by up to 0.4 in x and y during the step.
void BuildContacts(CMekonData& m, int count, unsigned seed)
{
    m.m_Dimension = 1;
    m.m_DofsPerNode = 2;
    m.AddElementControl(9, "EC");
    auto& ec = static_cast<ECContact&>(*m.m_ElementControls.at("EC"));
    ec.m_GroupNames = {"Wall", "Tissue"};
    ec.m_ActiveFlags = {false, true, false};
    ec.m_Friction1 = {0.0, 0.0, 0.0};
    ec.m_Friction2 = {0.0, 0.0, 0.0};
    std::mt19937 random(seed);
    const double side = 2.0 * std::sqrt(static_cast<double>(count));
    std::uniform_real_distribution<double> where(0.0, side), near(-1.0, 1.0), step(-0.4, 0.4);
    int node = 1;
    std::vector<double> steps;
    for (int id = 1; id <= count; ++id) {
        const double cx = where(random), cy = where(random), dx = step(random), dy = step(random);
        std::vector<int> nodes;
        for (int k = 0; k < 2; ++k, ++node) {
            m.AddNodeXYZ(node, cx + near(random), cy + near(random), 0.0);
            steps.push_back(id % 3 == 0 ? 0.0 : dx);   // nodes in id order: index node - 1
            steps.push_back(id % 3 == 0 ? 0.0 : dy);
            nodes.push_back(node);
        }
        m.AddContact(0, id);
        Contact& c = *m.m_Contacts.at(id);
        c.m_NodeIDs = nodes;
        c.m_ControlName = "EC";
        c.m_GroupName = id % 3 == 0 ? "Wall" : "Tissue";
    }
    Model run(&m);
    run.NumberNodes();
    m.m_StepDisplacements = steps;
}

struct Found {
    double fraction = 1.0;
    int node = -1;
    long long asked = 0;
};

Found AllPairs(const CMekonData& m)
{
    Found best;
    for (auto a = m.m_Contacts.begin(); a != m.m_Contacts.end(); ++a)
        for (auto b = a; b != m.m_Contacts.end(); ++b) {
            ++best.asked;
            if (!CanTestContactPair(m, *a->second, *b->second)) continue;
            int node = 0, contact = 0;
            const double f = a->second->GetGoodFraction(*b->second, 1e-6, node, contact);
            if (f < best.fraction && !m.IsPairListed(node, contact) && m.m_PointContactNodes.count(node) == 0) {
                best.fraction = f;
                best.node = node;
            }
        }
    return best;
}

void ContactSearch(int count, int repeats)
{
    CMekonData m;
    BuildContacts(m, count, 7);
    Found all, near;
    const double tAll = Best(repeats, [&] { all = AllPairs(m); });
    const double tNear = Best(repeats, [&] {
        m.m_PointContactNodes.clear();
        int node = -1;
        double v1 = 0, v2 = 0;
        near.fraction = FindFirstContact(m, node, v1, v2);
        near.node = node;
    });
    near.asked = static_cast<long long>(FindNearContactPairs(m).size());
    std::printf("%6d line contacts: all pairs %.4f s (%lld pairs), near pairs %.4f s (%lld pairs), ratio %.1f; "
                "same first contact: %s (fraction %.6f, node %d)\n",
                count, tAll, all.asked, tNear, near.asked, tAll / std::max(tNear, 1e-9),
                all.fraction == near.fraction && all.node == near.node ? "yes" : "NO", near.fraction, near.node);
}

void Grids(int repeats)
{
    CMekonData m;
    cell2dtest::BuildHoneycomb(m, 70, 70);
    Model run(&m);
    run.NumberNodes();
    const std::size_t nodes = m.m_Nodes.size();
    m.m_Coordinates.assign(nodes * 2, 0.0);
    m.m_StepDisplacements.assign(nodes * 2, 0.0);
    double low[2] = {1e300, 1e300}, high[2] = {-1e300, -1e300};
    for (const auto& [id, node] : m.m_Nodes) {
        const auto k = static_cast<std::size_t>(node->GetNodeIndex());
        for (int a = 0; a < 2; ++a) {
            m.m_Coordinates[2 * k + a] = node->m_Current[a];
            m.m_StepDisplacements[2 * k + a] = 0.01 * node->m_Current[1 - a];
            low[a] = std::min(low[a], node->m_Current[a]);
            high[a] = std::max(high[a], node->m_Current[a]);
        }
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "korvo-grid-bench";
    std::filesystem::create_directories(dir);
    m.m_FileName = (dir / "tissue.txt").string();
    m.m_Controls.m_StepSize = 1.0;
    const double dx = (high[0] - low[0]) / 199.0, dy = (high[1] - low[1]) / 199.0;
    const double box[6] = {low[0], high[0] + 0.5 * dx, low[1], high[1] + 0.5 * dy, dx, dy};
    std::copy(box, box + 6, m.m_Controls.m_TractionBox);

    std::string error;
    int result = 0;
    const double tWrite = Best(repeats, [&] { result = WriteTractionGrids(m, error); });
    std::vector<double> xs(200), ys(200);
    for (int i = 0; i < 200; ++i) {
        xs[static_cast<std::size_t>(i)] = box[0] + i * dx;
        ys[static_cast<std::size_t>(i)] = box[2] + i * dy;
    }
    std::vector<int> fast, scan(xs.size() * ys.size());
    const double tFast = Best(repeats, [&] { fast = FindGridCells(m, xs, ys); });
    const double tScan = Best(1, [&] {
        for (std::size_t j = 0; j < ys.size(); ++j)
            for (std::size_t i = 0; i < xs.size(); ++i) {
                int cell = m.FindCellContainingPoint(xs[i], ys[j]);
                double distance = 0.0;
                if (cell == CMekonData::kNotFound) cell = m.FindNearestCell(xs[i], ys[j], distance, true);
                scan[j * xs.size() + i] = cell;
            }
    });
    std::printf("grids of %zu nodes, %zu cells on 200 x 200 points: whole output %.4f s (result %d%s%s); cell lookup "
                "%.4f s against a scan of the cells per point %.4f s, ratio %.1f; same cells: %s\n",
                nodes, m.m_Elements.size(), tWrite, result, error.empty() ? "" : ", ", error.c_str(), tFast, tScan,
                tScan / std::max(tFast, 1e-9), fast == scan ? "yes" : "NO");
    std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv)
{
    int repeats = 3;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--repeats=", 10) == 0) repeats = std::max(1, std::atoi(argv[i] + 10));
    MessageLog::Instance()->SetCallback(nullptr, 0);
    for (int count : {500, 2000}) ContactSearch(count, repeats);
    Grids(repeats);
    return 0;
}
