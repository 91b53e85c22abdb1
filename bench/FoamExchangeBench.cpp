// The edge-to-triangle and triangle-to-edge exchanges of a 3D foam, timed on foams of 500 and
// 2,000 cells: the five-cell exchange foam of the tests plus box cells far from it, so that
// the model's maps grow while the exchanged neighbourhood stays the same. Each round trip
// turns the short edge into a triangle and the triangle back into an edge (of length L, which
// the next round trip exchanges again). The summary prints the time per exchange at both sizes
// and their ratio: about 1 when an exchange costs the same in any foam, about 4 when it scans
// whole maps.

#include <chrono>
#include <cstdio>

#include "engine/driver/CMusicalCells3D.h"
#include "tests/engine/driver/ExchangeFoam.h"

namespace {

constexpr int kRoundTrips = 5000;

// Microseconds per exchange over kRoundTrips round trips on a foam of `cells` cells.
double TimePerExchange(int cells)
{
    foamtest::ExchangeFoam f;
    for (int i = 0; i < cells - 5; ++i) {
        const Vector3 o(1000.0 + 20.0 * (i % 50), 20.0 * (i / 50), 0.0);
        f.b.Box(100 + i, o, Vector3(10, 10, 10), o + Vector3(5, 5, 5));
    }
    f.model().RebuildFaceLookups();
    f.model().FillEmptySlotsWithOutside();
    int edge = f.E;
    int exchanges = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRoundTrips; ++i) {
        CMusicalCells3D toTriangle(f.model(), 11.0);
        exchanges += toTriangle.EdgeToTriangle(edge) == 7;
        const int triangle = f.b.Cell(foamtest::ExchangeFoam::D).m_Faces.front();
        const int nextEdge = f.model().GetNextEdgeID();
        CMusicalCells3D toEdge(f.model(), 11.0);
        exchanges += toEdge.TriangleToEdge(triangle) == 7;
        edge = nextEdge;
    }
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    if (exchanges != 2 * kRoundTrips) std::printf("only %d of %d exchanges were made\n", exchanges, 2 * kRoundTrips);
    return spent.count() / (2.0 * kRoundTrips);
}

}  // namespace

int main()
{
    TimePerExchange(500);   // warms the allocator's pools and the caches
    const double small = TimePerExchange(500);
    const double large = TimePerExchange(2000);
    std::printf("exchange, 500 cells:   %8.2f us\n", small);
    std::printf("exchange, 2,000 cells: %8.2f us\n", large);
    std::printf("ratio 2,000 / 500:     %8.2f\n", large / small);
    return 0;
}
