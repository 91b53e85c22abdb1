#include "conversion/CPixEdge.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace {

constexpr std::int64_t kPairFactor = 100000000;   // larger label x this + smaller label
constexpr std::int64_t kPartStep = 10000;         // added per separate stretch of a boundary
constexpr double kMaxSegments = CPixEdge::kMaxSegments;
// Positions farther out than this are left to the plain scan (the grid's cell arithmetic
// works in 64-bit integers).
constexpr double kGridReach = 1e12;

Vector2 MeanOf(const std::set<Vector2>& positions)
{
    Vector2 sum;
    for (const Vector2& p : positions) sum += p;
    // An empty set gives the largest double in both components (no usable point).
    return sum / static_cast<double>(positions.size());
}

bool IsNear(double v) { return std::isfinite(v) && std::fabs(v) <= kGridReach; }

// The remaining boundary positions of one walk in a uniform grid of square cells, so that
// the nearest position is found among the cells around the query instead of among all
// positions. Cells are visited in rings of growing Chebyshev distance until no unvisited cell
// can hold a position as near as the best one, so every position at the best distance is
// seen and the tie goes, as in the plain scan, to the first in the byte order.
class NearestGrid {
public:
    explicit NearestGrid(const std::set<Vector2>& positions) : m_left(positions.size())
    {
        double minX = positions.begin()->x, maxX = minX;
        double minY = positions.begin()->y, maxY = minY;
        for (const Vector2& p : positions) {
            minX = std::min(minX, p.x); maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y); maxY = std::max(maxY, p.y);
        }
        const double n = static_cast<double>(positions.size());
        const double w = maxX - minX, h = maxY - minY;
        // About one position per cell; cells of at least one pixel.
        m_cell = std::max(1.0, std::sqrt((w + 1.0) * (h + 1.0) / n));
        while (true) {
            m_nx = static_cast<long long>(std::floor(w / m_cell)) + 1;
            m_ny = static_cast<long long>(std::floor(h / m_cell)) + 1;
            if (static_cast<double>(m_nx) * static_cast<double>(m_ny) <= 4.0 * n + 64.0) break;
            m_cell *= 2.0;
        }
        m_x0 = minX;
        m_y0 = minY;
        m_cells.resize(static_cast<std::size_t>(m_nx * m_ny));
        for (const Vector2& p : positions) m_cells[CellOf(p)].push_back(p);
    }

    bool Empty() const { return m_left == 0; }

    // Removes and returns the position nearest to `query`; false when no position lies
    // nearer than CPixEdge::kNoDistance (then nothing is removed).
    bool TakeNearest(const Vector2& query, Vector2& nearest)
    {
        std::vector<Vector2>* bestCell = nullptr;
        std::size_t bestSlot = 0;
        double best = CPixEdge::kNoDistance;
        auto visit = [&](std::vector<Vector2>& cell) {
            for (std::size_t i = 0; i < cell.size(); ++i) {
                const double d = PixelDistance(cell[i], query);
                if (d < best || (bestCell && d == best && cell[i] < (*bestCell)[bestSlot])) {
                    best = d;
                    bestCell = &cell;
                    bestSlot = i;
                }
            }
        };
        if (!IsNear(query.x) || !IsNear(query.y)) {
            for (auto& cell : m_cells) visit(cell);
        } else {
            const long long cx = static_cast<long long>(std::floor((query.x - m_x0) / m_cell));
            const long long cy = static_cast<long long>(std::floor((query.y - m_y0) / m_cell));
            auto outside = [](long long c, long long n) { return c < 0 ? -c : (c >= n ? c - n + 1 : 0); };
            const long long first = std::max(outside(cx, m_nx), outside(cy, m_ny));
            const long long last = std::max({cx, m_nx - 1 - cx, cy, m_ny - 1 - cy});
            for (long long r = first; r <= last; ++r) {
                // Every position in ring r lies at least (r - 1) cells away from the query.
                if (bestCell && static_cast<double>(r - 1) * m_cell > best * (1.0 + 1e-12) + 1e-9) break;
                VisitRing(cx, cy, r, visit);
            }
        }
        if (!bestCell) return false;
        nearest = (*bestCell)[bestSlot];
        (*bestCell)[bestSlot] = bestCell->back();
        bestCell->pop_back();
        --m_left;
        return true;
    }

private:
    std::size_t CellOf(const Vector2& p) const
    {
        const long long i = std::min(m_nx - 1, static_cast<long long>(std::floor((p.x - m_x0) / m_cell)));
        const long long j = std::min(m_ny - 1, static_cast<long long>(std::floor((p.y - m_y0) / m_cell)));
        return static_cast<std::size_t>(i + j * m_nx);
    }

    template <class Visit>
    void VisitRing(long long cx, long long cy, long long r, Visit& visit)
    {
        auto at = [&](long long i, long long j) {
            if (i >= 0 && i < m_nx && j >= 0 && j < m_ny) visit(m_cells[static_cast<std::size_t>(i + j * m_nx)]);
        };
        if (r == 0) {
            at(cx, cy);
            return;
        }
        const long long iLo = std::max(cx - r, 0LL), iHi = std::min(cx + r, m_nx - 1);
        for (long long i = iLo; i <= iHi; ++i) {
            at(i, cy - r);
            at(i, cy + r);
        }
        const long long jLo = std::max(cy - r + 1, 0LL), jHi = std::min(cy + r - 1, m_ny - 1);
        for (long long j = jLo; j <= jHi; ++j) {
            at(cx - r, j);
            at(cx + r, j);
        }
    }

    std::size_t m_left;
    double m_x0 = 0.0, m_y0 = 0.0, m_cell = 1.0;
    long long m_nx = 1, m_ny = 1;
    std::vector<std::vector<Vector2>> m_cells;   // row-major, m_nx cells per row
};

}  // namespace

std::int64_t PixEdgeKey::PairKey(int labelA, int labelB)
{
    const std::int64_t hi = std::max(labelA, labelB), lo = std::min(labelA, labelB);
    return hi * kPairFactor + lo;
}

PixEdgeKey PixEdgeKey::Of(int labelA, int labelB, int part)
{
    PixEdgeKey key;
    key.pair = PairKey(labelA, labelB);
    key.part = part;
    key.value = key.pair + static_cast<std::int64_t>(part) * kPartStep;
    return key;
}

CPixEdge::CPixEdge(PixEdgeKey key, int firstLabel, int secondLabel)
    : m_Key(key), m_Label1(firstLabel), m_Label2(secondLabel)
{
}

CPixEdge::~CPixEdge() = default;

void CPixEdge::AddJunctionPixel(const std::vector<int>& labels, const Vector2& position)
{
    int e = kUnset, d = kUnset;
    for (int label : labels) {
        if (label == m_Label1 || label == m_Label2) continue;
        if (e == kUnset) {
            e = label;
        } else {
            d = label;
            break;
        }
    }
    if (e == kUnset) return;

    if (d == kUnset) {   // three regions meet
        if (m_A1 == kUnset) {
            m_A1 = e;
            m_End1Pixels.insert(position);
        } else if (e == m_A1 || e == m_A2) {
            // The same third cell at both ends: a position more than 2 from end 1 is end 2.
            if (PixelDistance(position, *m_End1Pixels.begin()) <= 2.0) {
                m_End1Pixels.insert(position);
            } else {
                m_B1 = e;
                m_End2Pixels.insert(position);
            }
        } else if (m_B1 == kUnset) {
            m_B1 = e;
            m_End2Pixels.insert(position);
        }
        return;
    }

    // Four or more regions meet.
    // An end takes the pair (e, d) when it has no cells yet, when it has one of them and its
    // second is unset, or when it holds just these two; end 1 is asked first.
    auto takes = [&](int& first, int& second) {
        if (first == kUnset) {
            first = e;
            second = d;
        } else if (first == e && second == kUnset) {
            second = d;
        } else if (first == d && second == kUnset) {
            second = e;
        } else if (!((first == e || first == d) && (second == e || second == d))) {
            return false;
        }
        return true;
    };
    if (takes(m_A1, m_A2)) m_End1Pixels.insert(position);
    else if (takes(m_B1, m_B2)) m_End2Pixels.insert(position);
}

double CPixEdge::FindNearestPixel(const Vector2& point, Vector2& nearest) const
{
    double best = kNoDistance;
    for (const Vector2& p : m_Pixels) {
        const double d = PixelDistance(p, point);
        if (d < best) {
            best = d;
            nearest = p;
        }
    }
    return best;
}

void CPixEdge::OrderPixelChain(NearestSearch search)
{
    m_Polyline.clear();
    if (m_Pixels.empty()) {
        // The two junctions touch: no position lies between them.
        m_End1Point = m_End1Pixels.empty() ? Vector2(Vector2::kMaxReal, Vector2::kMaxReal) : *m_End1Pixels.begin();
        m_End2Point = m_End2Pixels.empty() ? m_End1Point : *m_End2Pixels.begin();
        return;
    }
    if (m_A1 == kUnset) {   // a closed loop: it starts and ends at its first position
        m_End1Pixels.insert(*m_Pixels.begin());
        m_End2Pixels.insert(*m_Pixels.begin());
    }
    m_End1Point = MeanOf(m_End1Pixels);
    m_End2Point = MeanOf(m_End2Pixels);

    // The walk keeps every second position: the one taken at an even step is dropped and the
    // search stays where it was.
    Vector2 current = m_End1Point;
    std::size_t k = 0;
    // The grid needs finite positions within its reach; anything else takes the plain scan.
    const bool gridable = std::all_of(m_Pixels.begin(), m_Pixels.end(),
                                      [](const Vector2& p) { return IsNear(p.x) && IsNear(p.y); });
    if (search == NearestSearch::Plain || !gridable) {
        while (!m_Pixels.empty()) {
            Vector2 q;
            if (FindNearestPixel(current, q) >= kNoDistance) break;
            if (k % 2 == 1) {
                current = q;
                m_Polyline.push_back(q);
            }
            m_Pixels.erase(q);
            ++k;
        }
    } else {
        NearestGrid grid(m_Pixels);
        Vector2 q;
        while (!grid.Empty() && grid.TakeNearest(current, q)) {
            if (k % 2 == 1) {
                current = q;
                m_Polyline.push_back(q);
            }
            ++k;
        }
    }
    m_Pixels.clear();
}

double CPixEdge::SegmentCount(double maxSegmentLength) const
{
    if (!(maxSegmentLength > 0.0)) return std::numeric_limits<double>::infinity();
    const std::size_t n = m_Polyline.size();
    double c = std::ceil(static_cast<double>(n + 1) / maxSegmentLength);
    // One segment only for at most two chain points, two only for at most three.
    if (c == 2.0 && n >= 4) {
        c = 3.0;
    } else if (c == 1.0 && n >= 3) {
        c = 2.0;
    }
    return c;
}

double CPixEdge::ChainLength() const
{
    double length = 0.0;
    const Vector2* previous = &m_End1Point;
    for (const Vector2& p : m_Polyline) {
        length += PixelDistance(*previous, p);
        previous = &p;
    }
    return length + PixelDistance(*previous, m_End2Point);
}

int CPixEdge::ResampleChain(double maxSegmentLength)
{
    const double c = SegmentCount(maxSegmentLength);
    if (!(c <= kMaxSegments)) return -1;
    const std::size_t n = m_Polyline.size();
    const double b = static_cast<double>(n + 1);
    const double s = b / c;

    std::vector<Vector2> v;
    v.reserve(n + 2);
    v.push_back(m_End1Point);
    v.insert(v.end(), m_Polyline.begin(), m_Polyline.end());
    v.push_back(m_End2Point);

    const auto segments = static_cast<std::size_t>(c);
    std::vector<Vector2> polyline;
    polyline.reserve(segments + 1);
    polyline.push_back(v.front());
    for (std::size_t i = 1; i < segments; ++i) {
        const double h = static_cast<double>(i) * s;
        const double jf = std::floor(h);
        const double m = h - jf;
        const auto j = std::min(static_cast<std::size_t>(jf), n);
        if (m == 0.0) {
            polyline.push_back(v[j]);
        } else {
            polyline.push_back(Vector2((1.0 - m) * v[j].x + m * v[j + 1].x, (1.0 - m) * v[j].y + m * v[j + 1].y));
        }
    }
    polyline.push_back(v.back());
    m_Polyline = std::move(polyline);
    return 1;
}
