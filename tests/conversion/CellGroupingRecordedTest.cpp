// Whole grouping runs compared with outputs recorded from the straightforward implementation
// before it was made faster: the groups, the renumbered and recoloured slices, the log (but
// its milliseconds), both 3-D views and the forming points must stay the same byte for byte.
// Each part is reduced to a 64-bit digest so a stack of hundreds of cells fits in a table.
// (The records of "half_shift" and "wild" were taken again when outlines in no group came to
// be numbered on from the last group's id instead of from 999888778: the outputs of both
// differed from the earlier ones in those ids alone. The forming points of all four, and the
// views of "half_shift" and "wild" through their cells' centroid nodes, were taken again when
// each forming point came to be kept inside its cell's outline and to carry the cell's own
// volume, its outlines' areas times the slice step, in place of the volume of the sphere
// through its corners; the new points were checked, by a separate calculation, to lie inside
// their outlines with exactly those volumes. The views of all four were taken again when model
// files came to write each number with as many digits, from 15 to 17, as read it back exactly.)

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "conversion/CCellGroupingAlg.h"
#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "platform/CrtRandom.h"
#include "platform/Format.h"
#include "tests/conversion/SliceModels.h"

namespace fs = std::filesystem;

namespace {

std::uint64_t Digest(const std::string& text)
{
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct Digests {
    std::uint64_t groups, slices, log, view, exploded, points;
};

// A view file without its "CPU_Time_S" line, the time its writing took.
std::string ViewText(const fs::path& file)
{
    std::istringstream in(ReadFile(file));
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("CPU_Time_S", 0) != 0) kept += line + "\n";
    return kept;
}

std::string Hex(std::uint64_t h) { return korvo::Format("0x%016llx", static_cast<unsigned long long>(h)); }

// How the slices of a stack are made: node (i, j) of slice s moved by `move`.
using Mover = std::function<Vector2(int s, int i, int j, Vector2 p)>;

Digests GroupStack(const std::string& name, int slices, int nx, int ny, const Mover& move)
{
    const fs::path folder =
        fs::temp_directory_path() / ("korvo_grouping_recorded_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::vector<std::unique_ptr<CMekonData>> owned;
    std::vector<CMekonData*> models;
    for (int s = 0; s < slices; ++s) {
        owned.push_back(slicemodels::GridModel(nx, ny, 30.0, Vector2(50, 50),
                                               [&](int i, int j, Vector2 p) { return move(s, i, j, p); }));
        models.push_back(owned.back().get());
    }
    // The forming points carry a random jitter from the process-wide source.
    korvo::CrtSrand(17);
    CCellGroupingAlg alg;
    EXPECT_EQ(alg.GroupCellsAcrossSlices(models, 8.0, folder.string()), 1) << name;

    std::ostringstream groups, cells;
    for (const auto& g : alg.Groups()) {
        for (unsigned key : g) groups << key << ' ';
        groups << '\n';
    }
    for (CMekonData* m : models) {
        for (const auto& [key, e] : m->m_Elements)
            cells << key << ' ' << e->m_ID << ' ' << e->m_Color[0] << ' ' << e->m_Color[1] << ' ' << e->m_Color[2]
                  << '\n';
        for (const auto& [id, edge] : m->m_Edges)
            if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get())) cells << id << ' ' << e->m_Cell1 << ' ' << e->m_Cell2 << '\n';
    }
    std::string log = ReadFile(folder / "CellGroupingLog.txt");
    const std::size_t firstLine = log.find('\n');
    EXPECT_EQ(log.rfind("Time To Run (mS) = ", 0), 0u) << name;
    log.erase(0, firstLine == std::string::npos ? log.size() : firstLine + 1);
    const Digests d{Digest(groups.str()),
                    Digest(cells.str()),
                    Digest(log),
                    Digest(ViewText(folder / "SlicesView3D.txt")),
                    Digest(ViewText(folder / "SlicesExplodeView3D.txt")),
                    Digest(ReadFile(folder / "formpts.txt"))};
    fs::remove_all(folder);
    return d;
}

// Inner nodes wandering from slice to slice by up to `wander` per step, from a fixed seed.
Mover Wandering(int slices, int nx, int ny, unsigned seed, double wander)
{
    auto offsets = std::make_shared<std::vector<std::vector<Vector2>>>();
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> step(-wander, wander);
    std::vector<Vector2> offset(static_cast<std::size_t>((nx + 1) * (ny + 1)));
    for (int s = 0; s < slices; ++s) {
        for (Vector2& o : offset) o += Vector2(step(random), step(random));
        offsets->push_back(offset);
    }
    return [offsets, nx, ny](int s, int i, int j, Vector2 p) {
        if (i == 0 || j == 0 || i == nx || j == ny) return p;
        return p + (*offsets)[static_cast<std::size_t>(s)][static_cast<std::size_t>(j * (nx + 1) + i)];
    };
}

struct Case {
    const char* name;
    int slices, nx, ny;
    Mover move;
    Digests expected;
};

}  // namespace

// The 3-D views' edges list their free face slots as the Medium (10000001), as every 3-D model
// does since edges rebuilt their face lists that way; the digests were recorded after that change
// (the files differed from the earlier ones in those slots alone).
TEST(CCellGroupingAlg, WholeRunsMatchTheirRecordedOutputs) {
    const Case cases[] = {
        // Equal squares in every slice: every distance and score ties.
        {"ties", 6, 5, 4, [](int, int, int, Vector2 p) { return p; },
         {0x6715a340c50fd8e1, 0xe5788dc280e1c2a3, 0x432df44dedad2ee4, 0x43016de490d26f20, 0x2a90dee357337e54, 0x3a35f977a0a2ba49}},
        // A whole slice shifted by half a cell: ties between two partners below and above.
        {"half_shift", 5, 4, 4, [](int s, int, int, Vector2 p) { return s == 2 ? p + Vector2(15.0, 0.0) : p; },
         {0xac265fc7156d161c, 0xd02a98002f3cf0e7, 0x7d7eab0e62ddaa31, 0x53da56797c09be7e, 0x504b0680686c1410, 0xf6cc45e505631f7f}},
        {"wander", 12, 10, 8, Wandering(12, 10, 8, 11, 1.5),
         {0x4d3fbcaaffd86cd9, 0xac167bec7bc7ad56, 0x40d82c1d4bff14c0, 0xd7313ce6db721dda, 0x00a8d0040dbef980, 0xd6214b5a4362d939}},
        // Wandering far enough that columns break and loose outlines are attached or left grey.
        {"wild", 10, 9, 7, Wandering(10, 9, 7, 5, 6.0),
         {0x4f06d9bfb2dbdab6, 0x4298ae17e1e711ee, 0xea958690a934b383, 0x3fcde35d5ee0cfa8, 0x4a23183939b41c1f, 0x19a6785be1d7d5da}},
    };
    for (const Case& c : cases) {
        const Digests got = GroupStack(c.name, c.slices, c.nx, c.ny, c.move);
        SCOPED_TRACE(korvo::Format("%s now gives {%s, %s, %s, %s, %s, %s}", c.name, Hex(got.groups).c_str(), Hex(got.slices).c_str(),
                    Hex(got.log).c_str(), Hex(got.view).c_str(), Hex(got.exploded).c_str(), Hex(got.points).c_str()));
        EXPECT_EQ(Hex(got.groups), Hex(c.expected.groups)) << c.name << ": groups";
        EXPECT_EQ(Hex(got.slices), Hex(c.expected.slices)) << c.name << ": slice ids and colours";
        EXPECT_EQ(Hex(got.log), Hex(c.expected.log)) << c.name << ": log";
        EXPECT_EQ(Hex(got.view), Hex(c.expected.view)) << c.name << ": SlicesView3D.txt";
        EXPECT_EQ(Hex(got.exploded), Hex(c.expected.exploded)) << c.name << ": SlicesExplodeView3D.txt";
        EXPECT_EQ(Hex(got.points), Hex(c.expected.points)) << c.name << ": formpts.txt";
    }
}
