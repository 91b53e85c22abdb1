/*
 * Finds the boundaries between the regions of a label image and turns them into polylines. A scan
 * with a two by two pixel block collects positions where two labels meet as boundary pixels and
 * those with three or four as junctions, both filed by label pair. Boundaries that fall into
 * separate stretches are split into parts, junction positions are handed to the edges, and the
 * chains are ordered and resampled. The steps share the edge and junction maps and must run in
 * this order, since splitting needs the junction records that the handing over uses up.
 */
#include "conversion/PixelEdgeExtraction.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <numeric>
#include <unordered_map>

#include "images/Image.h"

namespace {

constexpr double kPartDistance = 5.0;   // positions this far apart or more are separate stretches
constexpr std::size_t kPlainComponentPoints = 24;

// Sorts up to four labels and drops repeats; returns how many distinct labels remain.
int DistinctLabels(std::uint32_t v[4])
{
    // Sorting brings equal labels together: 7, 3, 7, 3 becomes 3, 3, 7, 7 and then 3, 7 with a
    // return of 2. Entries from the returned count on are leftovers and must not be read.
    std::sort(v, v + 4);
    int n = 1;
    for (int i = 1; i < 4; ++i) {
        if (v[i] != v[n - 1]) v[n++] = v[i];
    }
    return n;
}

// Union-find over point indices.
struct Forest {
    std::vector<int> parent;
    explicit Forest(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
    int Root(int i)
    {
        while (parent[static_cast<std::size_t>(i)] != i) {
            int& p = parent[static_cast<std::size_t>(i)];
            p = parent[static_cast<std::size_t>(p)];
            i = p;
        }
        return i;
    }
    void Join(int a, int b)
    {
        a = Root(a);
        b = Root(b);
        // The higher root goes below the lower one, so a parent index is never above its child's
        // and no cycle can form.
        if (a != b) parent[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
    }
};

// Grows one component at a time, comparing each point reached with those still left. Stretches
// link through neighbours: (0, 0), (3, 0), (6, 0) and (20, 0) get 1, 1, 1, 2, though the first and
// third are 6 apart. At least one point is needed, as the first step takes work.front().
std::vector<int> NumberComponentsPlain(const std::vector<Vector2>& points)
{
    std::vector<int> number(points.size(), 0);
    std::vector<std::size_t> work(points.size());
    std::iota(work.begin(), work.end(), std::size_t{0});
    std::vector<std::size_t> frontier;
    std::size_t front = 0;   // frontier entries before this have left it
    int n = 0;
    while (true) {
        // The current component has been searched from all its points, so whatever is left in work
        // belongs to others, and the first of it opens the next number.
        if (front == frontier.size()) {
            ++n;
            number[work.front()] = n;
            frontier.push_back(work.front());
            work.erase(work.begin());
        }
        const Vector2& f = points[frontier[front]];
        std::vector<std::size_t> kept;
        for (std::size_t i : work) {
            if (PixelDistance(points[i], f) < kPartDistance) {
                number[i] = n;
                frontier.push_back(i);
            } else {
                kept.push_back(i);
            }
        }
        work.swap(kept);
        if (work.empty()) break;
        ++front;
    }
    return number;
}

std::vector<int> NumberComponentsIndexed(const std::vector<Vector2>& points)
{
    const std::size_t n = points.size();
    for (const Vector2& p : points) {
        // Huge, infinite or NaN coordinates take the plain steps, which need no cell numbers:
        // converting a value outside the range of long long is undefined. The negated test lets
        // NaN through to here.
        if (!(std::fabs(p.x) < 1e12 && std::fabs(p.y) < 1e12)) return NumberComponentsPlain(points);
    }
    // Cells of the distance limit: partners of a point lie in its own or the eight cells around.
    // Points are bucketed into a dense array of cells over their bounding box when that stays
    // near the number of points (short boundaries, the usual case), else into a hash map.
    auto cellOf = [](const Vector2& p) {
        return std::pair<long long, long long>(static_cast<long long>(std::floor(p.x / kPartDistance)),
                                               static_cast<long long>(std::floor(p.y / kPartDistance)));
    };
    long long x0 = cellOf(points[0]).first, x1 = x0, y0 = cellOf(points[0]).second, y1 = y0;
    for (const Vector2& p : points) {
        const auto [cx, cy] = cellOf(p);
        x0 = std::min(x0, cx); x1 = std::max(x1, cx);
        y0 = std::min(y0, cy); y1 = std::max(y1, cy);
    }
    const long long nx = x1 - x0 + 1, ny = y1 - y0 + 1;
    Forest forest(n);
    // Testing j > i compares a pair once, although both points find each other in their
    // surrounding cells.
    auto joinNear = [&](std::size_t i, const std::vector<int>& candidates) {
        for (int j : candidates) {
            if (static_cast<std::size_t>(j) > i &&
                PixelDistance(points[i], points[static_cast<std::size_t>(j)]) < kPartDistance) {
                forest.Join(static_cast<int>(i), j);
            }
        }
    };
    // For 100 points up to 464 cells are held as an array. The product is formed in double because
    // two spans of some 4e11 cells would overflow long long.
    if (static_cast<double>(nx) * static_cast<double>(ny) <= 4.0 * static_cast<double>(n) + 64.0) {
        std::vector<std::vector<int>> cells(static_cast<std::size_t>(nx * ny));
        auto slot = [&](long long cx, long long cy) { return static_cast<std::size_t>((cx - x0) + (cy - y0) * nx); };
        for (std::size_t i = 0; i < n; ++i) {
            const auto [cx, cy] = cellOf(points[i]);
            cells[slot(cx, cy)].push_back(static_cast<int>(i));
        }
        for (std::size_t i = 0; i < n; ++i) {
            const auto [cx, cy] = cellOf(points[i]);
            for (long long y = std::max(cy - 1, y0); y <= std::min(cy + 1, y1); ++y) {
                for (long long x = std::max(cx - 1, x0); x <= std::min(cx + 1, x1); ++x) joinNear(i, cells[slot(x, y)]);
            }
        }
    } else {
        struct CellHash {
            std::size_t operator()(const std::pair<long long, long long>& c) const
            {
                // Different cells may share a hash value; the map still compares the full pair, so
                // a clash costs time and not correctness.
                return std::hash<long long>()(c.first * 1000003LL + c.second);
            }
        };
        std::unordered_map<std::pair<long long, long long>, std::vector<int>, CellHash> cells;
        cells.reserve(n);
        for (std::size_t i = 0; i < n; ++i) cells[cellOf(points[i])].push_back(static_cast<int>(i));
        for (std::size_t i = 0; i < n; ++i) {
            const auto [cx, cy] = cellOf(points[i]);
            for (long long dx = -1; dx <= 1; ++dx) {
                for (long long dy = -1; dy <= 1; ++dy) {
                    const auto it = cells.find({cx + dx, cy + dy});
                    if (it != cells.end()) joinNear(i, it->second);
                }
            }
        }
    }
    // Components take their numbers in the order of their first point.
    std::vector<int> number(n, 0);
    // Zero means the root has no number yet. Walking the points by index gives the same numbers as
    // the plain steps, so the choice of search does not show in the result.
    std::vector<int> numberOfRoot(n, 0);
    int next = 0;
    for (std::size_t i = 0; i < n; ++i) {
        int& r = numberOfRoot[static_cast<std::size_t>(forest.Root(static_cast<int>(i)))];
        if (r == 0) r = ++next;
        number[i] = r;
    }
    return number;
}

}  // namespace

std::vector<int> PixelEdgeExtraction::NumberComponents(const std::vector<Vector2>& points,
                                                       CPixEdge::NearestSearch search)
{
    if (points.empty()) return {};
    // A few points are numbered faster by the plain steps than by building the grid.
    if (search == CPixEdge::NearestSearch::Plain || points.size() <= kPlainComponentPoints) {
        return NumberComponentsPlain(points);
    }
    return NumberComponentsIndexed(points);
}

void PixelEdgeExtraction::Clear()
{
    m_Edges.clear();
    m_Junctions.clear();
}

// Reads the two by two block whose upper left pixel is the given position, held at the last column
// and row on the border. ScanLabelImage looks at the same block, so both find the same labels for
// a position.
std::vector<int> PixelEdgeExtraction::GetLabelsAround(int column, int row) const
{
    const int w = m_pImage->GetWidth(), h = m_pImage->GetHeight();
    const int c1 = column + 1 >= w ? w - 1 : column + 1;
    const int r1 = row + 1 >= h ? h - 1 : row + 1;
    std::uint32_t v[4] = {m_pImage->GetRaw(column, row), m_pImage->GetRaw(column, r1), m_pImage->GetRaw(c1, row),
                          m_pImage->GetRaw(c1, r1)};
    const int n = DistinctLabels(v);
    return std::vector<int>(v, v + n);
}

// Returns 1 with finished polylines, -1 for unusable input or a failed resampling, and kStopped
// when a hook ends the work. On any return other than 1 both maps are empty, so no half-made edges
// remain.
int PixelEdgeExtraction::ExtractPixelEdges(double maxSegmentLength, const Hooks& hooks)
{
    Clear();
    if (!(maxSegmentLength > 0.0) || !m_pImage) return -1;
    ScanLabelImage();
    SplitDisconnectedEdges();
    // Every chain is ordered before any is resampled, so that what the polylines will hold is
    // known (and can be refused) before they are made. Ordering and resampling count as half
    // the work each.
    const double edges = static_cast<double>(std::max<std::size_t>(m_Edges.size(), 1));
    double done = 0.0;
    // `done` goes up with each report, so four edges give 0, 0.125, 0.25 and 0.375 while ordering
    // and 0.5 to 0.875 while resampling. Without a progress hook the work simply goes on.
    auto goOn = [&](double half) { return !hooks.progress || hooks.progress(half + 0.5 * done++ / edges); };
    bool stopped = false;
    for (auto& [key, edge] : m_Edges) {
        if ((stopped = !goOn(0.0))) break;
        edge.OrderPixelChain(m_Search);
    }
    if (stopped || (hooks.accept && !hooks.accept(*this))) {
        Clear();
        return kStopped;
    }
    done = 0.0;
    for (auto& [key, edge] : m_Edges) {
        if (!goOn(0.5)) {
            Clear();
            return kStopped;
        }
        if (edge.ResampleChain(maxSegmentLength) < 0) {
            Clear();
            return -1;
        }
    }
    return 1;
}

void PixelEdgeExtraction::ScanLabelImage()
{
    const int w = m_pImage->GetWidth(), h = m_pImage->GetHeight();
    if (w <= 0 || h <= 0) return;
    const auto uw = static_cast<std::size_t>(w);
    std::vector<std::uint32_t> lab(uw * static_cast<std::size_t>(h));
    for (int r = 0; r < h; ++r) {
        std::uint32_t* row = lab.data() + static_cast<std::size_t>(r) * uw;
        for (int c = 0; c < w; ++c) row[c] = m_pImage->GetRaw(c, r);
    }

    // Boundary blocks per pair, gathered in any order (their sets sort them), and junction
    // blocks, put into column-major scan order afterwards.
    struct Boundary {
        int a, b;
        std::vector<Vector2> positions;
    };
    std::vector<Boundary> boundaries;
    std::unordered_map<std::int64_t, std::size_t> boundaryOf;
    struct JunctionBlock {
        int column, row;
        std::vector<int> labels;
    };
    std::vector<JunctionBlock> junctions;

    // Neighbouring blocks often lie on the same boundary, so the hash lookup is left out while the
    // pair stays the same. An index is kept and not a pointer, since push_back may move the
    // vector's contents.
    std::int64_t lastPair = -1;
    std::size_t lastIndex = 0;
    for (int r = 0; r < h; ++r) {
        const std::uint32_t* top = lab.data() + static_cast<std::size_t>(r) * uw;
        const std::uint32_t* bottom = lab.data() + static_cast<std::size_t>(r + 1 < h ? r + 1 : h - 1) * uw;
        for (int c = 0; c < w; ++c) {
            // In the last row and column the block repeats the border pixels, so the border of the
            // image makes no boundary by itself.
            const int c1 = c + 1 < w ? c + 1 : w - 1;
            std::uint32_t v[4] = {top[c], bottom[c], top[c1], bottom[c1]};
            if (v[0] == v[1] && v[0] == v[2] && v[0] == v[3]) continue;
            const int n = DistinctLabels(v);
            if (n == 2) {
                const int a = static_cast<int>(v[0]), b = static_cast<int>(v[1]);
                const std::int64_t pair = GetPairKey(a, b);
                if (pair != lastPair) {
                    auto [it, added] = boundaryOf.try_emplace(pair, boundaries.size());
                    if (added) boundaries.push_back({a, b, {}});
                    lastPair = pair;
                    lastIndex = it->second;
                }
                boundaries[lastIndex].positions.emplace_back(c, r);
            } else {
                JunctionBlock j{c, r, {}};
                for (int i = 0; i < n; ++i) j.labels.push_back(static_cast<int>(v[i]));
                junctions.push_back(std::move(j));
            }
        }
    }

    for (Boundary& b : boundaries) {
        std::sort(b.positions.begin(), b.positions.end());
        CPixEdge edge(PixEdgeKey::Of(b.a, b.b), b.a, b.b);
        edge.m_Pixels.insert(b.positions.begin(), b.positions.end());
        m_Edges.emplace(edge.m_Key, std::move(edge));
    }
    // The order counts: AssignJunctionPixels takes the first two positions of a record.
    std::sort(junctions.begin(), junctions.end(), [](const JunctionBlock& x, const JunctionBlock& y) {
        return x.column != y.column ? x.column < y.column : x.row < y.row;
    });
    for (const JunctionBlock& j : junctions) {
        const std::size_t n = j.labels.size();
        // A junction belongs to each pair of its labels: three labels give three pairs, four give
        // six.
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t k = i + 1; k < n; ++k) {
                const PixEdgeKey key = PixEdgeKey::Of(j.labels[i], j.labels[k]);
                // Labels that meet in junction blocks alone have no boundary pixels; they still
                // get an edge here, with an empty pixel set.
                m_Edges.try_emplace(key, key, j.labels[i], j.labels[k]);
                PixJunctionRecord& record = m_Junctions[key];
                record.key = key;
                record.positions.emplace_back(j.column, j.row);
                // labels[i] belongs to positions[i], so the two lists must grow and shrink
                // together.
                record.labels.push_back(j.labels);
            }
        }
    }
}

// Merges boundary pixels and junction positions into one ascending list without repeats, an order
// that the binary search in SplitEdgeComponents relies on. junctionPoints is emptied and refilled.
// The key must be in m_Edges, as at() throws otherwise.
std::vector<Vector2> PixelEdgeExtraction::EdgePoints(const PixEdgeKey& key, std::set<Vector2>& junctionPoints) const
{
    const CPixEdge& edge = m_Edges.at(key);
    junctionPoints.clear();
    if (const auto it = m_Junctions.find(key); it != m_Junctions.end()) {
        for (const auto& [c, r] : it->second.positions) junctionPoints.emplace(c, r);
    }
    std::vector<Vector2> points;
    points.reserve(edge.m_Pixels.size() + junctionPoints.size());
    std::set_union(edge.m_Pixels.begin(), edge.m_Pixels.end(), junctionPoints.begin(), junctionPoints.end(),
                   std::back_inserter(points));
    return points;
}

PixelEdgeExtraction::Components PixelEdgeExtraction::SplitEdgeComponents(const PixEdgeKey& key)
{
    std::set<Vector2> junctionPoints;
    const std::vector<Vector2> points = EdgePoints(key, junctionPoints);
    return SplitEdgeComponents(key, points, NumberComponents(points, m_Search), junctionPoints);
}

// Groups the points by component number and, from two components on, writes the junction records
// of the parts. The returned sets leave out the junction positions, so a set can be empty.
// `number` must run parallel to `points`, which must be ascending.
PixelEdgeExtraction::Components PixelEdgeExtraction::SplitEdgeComponents(const PixEdgeKey& key,
                                                                         const std::vector<Vector2>& points,
                                                                         const std::vector<int>& number,
                                                                         const std::set<Vector2>& junctionPoints)
{
    Components components;
    const CPixEdge& edge = m_Edges.at(key);
    const auto recordIt = m_Junctions.find(key);
    for (std::size_t i = 0; i < points.size(); ++i) {
        auto& members = components[number[i]];
        members.insert(members.end(), points[i]);
    }

    if (components.size() >= 2) {
        auto numberOf = [&](const Vector2& p) {
            // Expects to find p, which holds for junction positions because EdgePoints put them
            // into the list.
            const auto at = std::lower_bound(points.begin(), points.end(), p);
            return number[static_cast<std::size_t>(at - points.begin())];
        };
        for (const auto& [n, members] : components) {
            // Component numbers start at 1, so a part's key differs from its boundary's, and the
            // record read below is not the one being extended.
            const PixEdgeKey partKey = PixEdgeKey::Of(edge.m_Label1, edge.m_Label2, key.part + n);
            // A stretch of two points has nothing between its ends, so both are recorded as
            // junction positions, whether or not three labels meet there.
            if (members.size() == 2) {
                PixJunctionRecord& part = m_Junctions[partKey];
                part.key = partKey;
                for (const Vector2& p : members) {
                    const int c = static_cast<int>(p.x), r = static_cast<int>(p.y);
                    part.positions.emplace_back(c, r);
                    part.labels.push_back(GetLabelsAround(c, r));
                }
            } else if (recordIt != m_Junctions.end()) {
                const PixJunctionRecord& record = recordIt->second;
                for (std::size_t i = 0; i < record.positions.size(); ++i) {
                    const auto [c, r] = record.positions[i];
                    if (numberOf(Vector2(c, r)) != n) continue;
                    PixJunctionRecord& part = m_Junctions[partKey];
                    part.key = partKey;
                    part.positions.emplace_back(c, r);
                    part.labels.push_back(GetLabelsAround(c, r));
                }
            }
        }
    }
    // Done last, because the member count above has to include the junction positions.
    for (auto& [n, members] : components) {
        for (const Vector2& p : junctionPoints) members.erase(p);
    }
    return components;
}

void PixelEdgeExtraction::SplitDisconnectedEdges()
{
    std::vector<PixEdgeKey> split;
    // Parts get higher keys than their boundary and are visited too.
    for (auto it = m_Edges.begin(); it != m_Edges.end(); ++it) {
        const PixEdgeKey key = it->first;
        // A boundary without a junction record stays one edge under its own key.
        if (!m_Junctions.count(key)) continue;
        // A boundary of one stretch is left as it is: the split would change nothing.
        std::set<Vector2> junctionPoints;
        const std::vector<Vector2> points = EdgePoints(key, junctionPoints);
        const std::vector<int> number = NumberComponents(points, m_Search);
        // Numbers run from 1 without gaps, so a 2 is present exactly when there are two or more
        // stretches.
        if (std::find(number.begin(), number.end(), 2) == number.end()) continue;
        Components components = SplitEdgeComponents(key, points, number, junctionPoints);
        // Erasing waits until the loop is over, as it would invalidate the iterator in use.
        split.push_back(key);
        const int a = it->second.m_Label1, b = it->second.m_Label2;
        for (auto& [n, members] : components) {
            const PixEdgeKey partKey = PixEdgeKey::Of(a, b, key.part + n);
            // A boundary of part 0 with two stretches gets parts 1 and 2. A part key that is
            // already taken keeps the pixels it has.
            auto [part, added] = m_Edges.try_emplace(partKey, partKey, a, b);
            if (added) part->second.m_Pixels = std::move(members);
        }
    }
    // The junction records of the split boundaries stay but are not used again.
    for (const PixEdgeKey& key : split) m_Edges.erase(key);
    AssignJunctionPixels();
}

// Offers an edge at most two junction positions and takes them out of its record: of three
// positions the first two are offered and the third stays.
void PixelEdgeExtraction::AssignJunctionPixels()
{
    for (auto& [key, edge] : m_Edges) {
        const auto it = m_Junctions.find(key);
        if (it == m_Junctions.end()) continue;
        PixJunctionRecord& record = it->second;
        const std::size_t offered = std::min<std::size_t>(2, record.positions.size());
        for (std::size_t i = 0; i < offered; ++i) {
            const auto [c, r] = record.positions[i];
            edge.AddJunctionPixel(record.labels[i], Vector2(c, r));
        }
        record.positions.erase(record.positions.begin(), record.positions.begin() + static_cast<std::ptrdiff_t>(offered));
        record.labels.erase(record.labels.begin(), record.labels.begin() + static_cast<std::ptrdiff_t>(offered));
        // `record` refers into the entry erased here and must not be used after this line. The
        // loop runs over m_Edges and is not disturbed.
        if (record.positions.empty()) m_Junctions.erase(it);
    }
}
