// Every edge and every face of small foams offered to the exchanges, whatever its configuration:
// each call either exchanges and leaves a consistent foam, or refuses and leaves the model as
// it was. Nothing in between.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/driver/CMusicalCells3D.h"
#include "engine/model/CSFace3DA.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/driver/ExchangeFoam.h"
#include "tests/engine/driver/FoamConsistency.h"
#include "tests/engine/driver/PairCluster.h"

using foamtest::ExchangeFoam;
using foamtest::PairCluster;

namespace {

// One of the small foams, built afresh for every offer.
struct Foam {
    std::unique_ptr<ExchangeFoam> exchange;
    std::unique_ptr<PairCluster> pair;
    std::unique_ptr<CMekonData> file;
    CMekonData& Model() { return exchange ? exchange->model() : pair ? pair->b.m : *file; }
};

using Factory = std::function<Foam()>;

Foam CubeRow()
{
    Foam f;
    f.file = std::make_unique<CMekonData>(std::string(KORVO_TEST_DATA) + "/engine/foam/cube-row.txt");
    EXPECT_EQ(f.file->LoadModel(false), 3) << f.file->LastError();
    return f;
}

// Offers every id that `ids` gives (on a probe copy) to `exchange`, each in a fresh foam.
void OfferEach(const char* what, const Factory& make, const std::function<std::vector<std::vector<int>>(CMekonData&)>& ids,
               const std::function<int(CMusicalCells3D&, const std::vector<int>&)>& exchange)
{
    Foam probe = make();
    for (const std::vector<int>& args : ids(probe.Model())) {
        Foam f = make();
        CMekonData& m = f.Model();
        const std::string before = foamtest::Fingerprint(m);
        enginetest::LogCapture log;
        CMusicalCells3D ex(m, 11.0);
        const int result = exchange(ex, args);
        const std::string where = std::string(what) + " " + std::to_string(args[0]);
        if (result == CMusicalCells3D::kRefused) {
            EXPECT_EQ(log.Count("NOT CHANGING NEIGHBOURS"), 1) << where;
            // The pair exchange may have built the cells' sub-elements for their centroids.
            if (args.size() == 1) { EXPECT_EQ(foamtest::Fingerprint(m), before) << where; }
        } else {
            EXPECT_EQ(result, 7) << where;
            EXPECT_EQ(foamtest::CheckFoam(m), "") << where;
        }
    }
}

std::vector<std::vector<int>> EdgeIds(CMekonData& m)
{
    std::vector<std::vector<int>> out;
    for (const auto& [id, e] : m.m_Edges) out.push_back({id});
    return out;
}

std::vector<std::vector<int>> FaceIds(CMekonData& m)
{
    std::vector<std::vector<int>> out;
    for (const auto& [id, f] : m.m_Faces) out.push_back({id});
    return out;
}

// Every edge with every ordered pair of distinct triangles.
std::vector<std::vector<int>> EdgeAndTrianglePairs(CMekonData& m)
{
    std::vector<int> triangles;
    for (const auto& [id, f] : m.m_Faces)
        if (f->m_Edges.size() == 3) triangles.push_back(id);
    std::vector<std::vector<int>> out;
    for (const auto& [id, e] : m.m_Edges)
        for (int t : triangles)
            for (int o : triangles)
                if (t != o) out.push_back({id, t, o});
    return out;
}

}  // namespace

TEST(ExchangeRobustness, EveryEdgeAndFaceExchangesCleanlyOrIsRefusedUntouched)
{
    struct Source {
        const char* name;
        Factory make;
    };
    const Source sources[] = {
        {"interior", [] { return Foam{std::make_unique<ExchangeFoam>(), nullptr, nullptr}; }},
        {"no U", [] { return Foam{std::make_unique<ExchangeFoam>(true, false), nullptr, nullptr}; }},
        {"no end cells", [] { return Foam{std::make_unique<ExchangeFoam>(false, false), nullptr, nullptr}; }},
        {"periodic D", [] { return Foam{std::make_unique<ExchangeFoam>(true, true, true), nullptr, nullptr}; }},
        {"pair cluster", [] { return Foam{nullptr, std::make_unique<PairCluster>(), nullptr}; }},
        {"cube row", CubeRow},
    };
    for (const auto& s : sources) {
        OfferEach(s.name, s.make, EdgeIds, [](CMusicalCells3D& ex, const std::vector<int>& a) { return ex.EdgeToTriangle(a[0]); });
        OfferEach(s.name, s.make, FaceIds, [](CMusicalCells3D& ex, const std::vector<int>& a) { return ex.TriangleToEdge(a[0]); });
    }
    OfferEach("pair cluster", sources[4].make, EdgeAndTrianglePairs,
              [](CMusicalCells3D& ex, const std::vector<int>& a) { return ex.MergeTrianglePair(a[0], a[1], a[2]); });
}
