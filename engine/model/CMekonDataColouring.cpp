// Colouring the elements of a model: random colours with hue separation, small random
// variations, side counts, the palette, element order and the strain of quadrilateral meshes.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numeric>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/elements/Cell.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/Quad.h"
#include "engine/io/Palette.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/CSFace.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "foundation/HLSToRGB.h"
#include "platform/CrtRandom.h"
#include "platform/ExactCast.h"

namespace {

constexpr int kSeparationPasses = 100;

int ClampHue(long long h) { return h < 0 ? 0 : (h > 239 ? 239 : static_cast<int>(h)); }
// A channel scaled by a random factor, truncated and clamped to 0..255. The clamp is taken
// before the conversion to int: a large variation (the user types the factor) gives products
// far beyond any int, which truncated first came out as 0 where they should be 255. A product
// that is not a number (an infinite variation) gives 0.
int ScaledChannel(double c)
{
    if (!(c > 0.0)) return 0;
    if (c >= 255.0) return 255;
    return static_cast<int>(c);
}

// One pair of hues pushed apart when closer than the separation s: b is the first-named hue,
// a the other; both come back clamped to 0..239. Two equal hues are the closest of all: with
// `pushEqual` the first-named one goes up and the other down, as when b lies just above a (a
// rule that moved only unequal hues left about one seed in five with two neighbours of one
// hue). Without it two equal hues stay: a grey cell's hue is no colour of its own but the 160
// every grey takes, which only decides its lightness boost, and pushing two greys apart would
// split them into a light and a dark grey.
std::pair<int, int> SeparateHues(int b, int a, int s, bool pushEqual = true)
{
    // In 64 bits: the separation is typed by the user, and near the largest int the push
    // (a + s - b) overflowed and pulled the hues together instead.
    const long long grow = (61 <= b && b <= 89) ? 16 : 1;   // the greens are pushed harder
    long long nb = b, na = a;
    if ((pushEqual ? na <= nb : na < nb) && nb - na < s) {
        const long long d = (na + s - nb) / 2 + grow;
        nb += d;
        na -= d;
    } else if (nb < na && na - nb < s) {
        const long long d = (nb + s - na) / 2 + grow;
        nb -= d;
        na += d;
    }
    return {ClampHue(nb), ClampHue(na)};
}

// The hue separation of SetRandomColors on a plain array of first components: one sweep
// visits the cell pairs of every edge, then of every face, in id order, and each visit pushes
// the two hues apart when they are closer than the separation.
//
// The model asks for 100 sweeps per element, so the plain way costs cells x pairs. The hues
// seldom settle: after a while most pairs repeat their values with short periods of their
// own, while the tissue as a whole repeats only after the least common multiple of them all.
// Run therefore records a window of sweeps, finds each pair's period in it, proves that the
// periods hold for ever (below) and reads the final hues off the periodic record: the result
// is that of every sweep made one after the other, in time linear in the pairs.
class HueSeparation {
public:
    // `pushEqual`: per pair, whether two equal hues of it are pushed apart (SeparateHues).
    HueSeparation(std::vector<std::pair<int, int>> pairs, std::vector<bool> pushEqual, int separation,
                  std::size_t elements)
        : m_Pairs(std::move(pairs)), m_PushEqual(std::move(pushEqual)), m_Separation(separation)
    {
        LinkPairs(elements);
    }

    // One sweep; true when a value changed. With `inputs`, the two values each pair met are
    // stored there (two per pair, in pair order).
    bool Sweep(std::vector<int>& h, std::uint8_t* inputs = nullptr) const
    {
        bool changed = false;
        for (std::size_t j = 0; j < m_Pairs.size(); ++j) {
            const auto [first, second] = m_Pairs[j];
            const int b = h[first], a = h[second];
            if (inputs) {
                inputs[2 * j] = static_cast<std::uint8_t>(b);
                inputs[2 * j + 1] = static_cast<std::uint8_t>(a);
            }
            const auto [nb, na] = Separate(j, b, a);
            changed |= nb != b || na != a;
            h[first] = nb;
            h[second] = na;
        }
        return changed;
    }

    void Run(std::vector<int>& h, long long sweeps) const
    {
        std::unique_ptr<std::uint8_t[]> record;   // every byte written before it is read
        std::size_t recordSize = 0;
        const std::size_t row = 2 * m_Pairs.size();
        // Long periods need long windows: each failed attempt doubles the window, within a
        // bound on the memory of the record.
        const long long longest = std::max<long long>(kFirstWindow, static_cast<long long>(kRecordBytes / std::max<std::size_t>(row, 1)));
        long long window = kFirstWindow, done = 0, nextTry = kFirstTry;
        while (done < sweeps) {
            if (done >= nextTry && sweeps - done > window) {
                // Every value a pair has met lies in 0..239 after the first sweep.
                if (recordSize < static_cast<std::size_t>(window) * row) {
                    recordSize = static_cast<std::size_t>(window) * row;
                    record.reset(new std::uint8_t[recordSize]);
                }
                bool changed = false;
                for (long long w = 0; w < window; ++w) changed |= Sweep(h, record.get() + w * static_cast<long long>(row));
                done += window;
                if (!changed || JumpAlongCycles(h, record.get(), window, sweeps - done)) return;
                nextTry = done + window;
                window = std::min(2 * window, longest);
                continue;
            }
            if (!Sweep(h)) return;   // settled: every later sweep changes nothing either
            ++done;
        }
    }

private:
    static constexpr long long kFirstWindow = 128;      // sweeps recorded; periods up to half of it
    static constexpr long long kFirstTry = 256;         // sweeps of settling before the first window
    static constexpr std::size_t kRecordBytes = 64u << 20;
    static constexpr long long kLongestCheck = 2000000;   // common period of two pairs checked at most

    // The sweep that fed one input of a pair: the latest earlier visit of the same hue, by
    // pair `pair` (its first or second value), in this sweep or (`previous`) the sweep before.
    struct Feed {
        int pair = 0;
        bool first = true;
        bool previous = true;
    };

    std::pair<int, int> Separate(std::size_t pair, int b, int a) const
    {
        return SeparateHues(b, a, m_Separation, m_PushEqual[pair]);
    }

    int Output(int pair, const std::uint8_t* in, bool first) const
    {
        const auto [b, a] = Separate(static_cast<std::size_t>(pair), in[0], in[1]);
        return m_Pairs[static_cast<std::size_t>(pair)].first == m_Pairs[static_cast<std::size_t>(pair)].second
                   ? a   // a cell paired with itself keeps the value written last
                   : (first ? b : a);
    }

    void LinkPairs(std::size_t elements)
    {
        // The visits of each hue in sweep order.
        std::vector<std::vector<std::pair<int, bool>>> visits(elements);
        for (std::size_t j = 0; j < m_Pairs.size(); ++j) {
            const auto [first, second] = m_Pairs[j];
            visits[static_cast<std::size_t>(first)].emplace_back(static_cast<int>(j), true);
            if (second != first) visits[static_cast<std::size_t>(second)].emplace_back(static_cast<int>(j), false);
        }
        m_Feeds.assign(2 * m_Pairs.size(), Feed{});
        m_LastVisit.assign(elements, Feed{-1, true, false});
        for (std::size_t e = 0; e < elements; ++e) {
            const auto& v = visits[e];
            for (std::size_t q = 0; q < v.size(); ++q) {
                const auto& [pair, first] = q > 0 ? v[q - 1] : v.back();
                const Feed feed{pair, first, q == 0};
                const auto [j, asFirst] = v[q];
                const auto [p1, p2] = m_Pairs[static_cast<std::size_t>(j)];
                if (p1 == p2) {
                    m_Feeds[2 * static_cast<std::size_t>(j)] = m_Feeds[2 * static_cast<std::size_t>(j) + 1] = feed;
                } else {
                    m_Feeds[2 * static_cast<std::size_t>(j) + (asFirst ? 0 : 1)] = feed;
                }
            }
            if (!v.empty()) m_LastVisit[e] = Feed{v.back().first, v.back().second, false};
        }
    }

    // `record`: the inputs of the last `window` sweeps; `left`: the sweeps still to make. When
    // every pair's inputs repeat with a period of at most half the window, and every input is
    // the output of its feeding visit at every step of the two periods' common period, the
    // record extended periodically is the trajectory itself (by induction over the sweeps and
    // the pairs, both being fixed by the same recurrence from the same start); h then takes the
    // hues after the last sweep and the result is true. False, h untouched, otherwise.
    bool JumpAlongCycles(std::vector<int>& h, const std::uint8_t* record, long long window,
                         long long left) const
    {
        const std::size_t P = m_Pairs.size(), row = 2 * P;
        auto at = [&](std::size_t pair, long long sweep) { return record + sweep * static_cast<long long>(row) + 2 * pair; };
        std::vector<int> period(P, 0);
        for (std::size_t j = 0; j < P; ++j) {
            for (long long p = 1; p <= window / 2 && period[j] == 0; ++p) {
                bool repeats = true;
                for (long long w = 0; w + p < window && repeats; ++w)
                    repeats = at(j, w)[0] == at(j, w + p)[0] && at(j, w)[1] == at(j, w + p)[1];
                if (repeats) period[j] = static_cast<int>(p);
            }
            if (period[j] == 0) return false;
        }
        auto input = [&](std::size_t pair, long long sweep) { return at(pair, sweep % period[pair]); };
        for (std::size_t j = 0; j < P; ++j) {
            for (int role = 0; role < 2; ++role) {
                const Feed& f = m_Feeds[2 * j + static_cast<std::size_t>(role)];
                const auto k = static_cast<std::size_t>(f.pair);
                const long long common = std::lcm(static_cast<long long>(period[j]), static_cast<long long>(period[k]));
                if (common > kLongestCheck) return false;
                for (long long i = 1; i <= common; ++i)
                    if (input(j, i)[role] != Output(f.pair, input(k, i - (f.previous ? 1 : 0)), f.first)) return false;
            }
        }
        const long long last = window - 1 + left;   // the final sweep, counted from the window's first
        for (std::size_t e = 0; e < h.size(); ++e) {
            const Feed& f = m_LastVisit[e];
            if (f.pair >= 0) h[e] = Output(f.pair, input(static_cast<std::size_t>(f.pair), last), f.first);
        }
        return true;
    }

    std::vector<std::pair<int, int>> m_Pairs;   // positions in the element list
    std::vector<bool> m_PushEqual;              // per pair
    int m_Separation;
    std::vector<Feed> m_Feeds;       // two per pair: what fed its first and its second input
    std::vector<Feed> m_LastVisit;   // per hue, its last visit of a sweep (pair -1: none)
};

}  // namespace

int CMekonData::SetRandomColors(const RandomColorSettings& settings)
{
    if (settings.m_Seed > 0) korvo::CrtSrand(static_cast<unsigned>(settings.m_Seed));
    int lo[3] = {settings.m_FirstMin, settings.m_SecondMin, settings.m_ThirdMin};
    int hi[3] = {settings.m_FirstMax, settings.m_SecondMax, settings.m_ThirdMax};
    if (settings.m_HLS) {
        lo[0] = std::min(lo[0], 239);
        hi[0] = std::min(hi[0], 239);
        for (int k = 1; k < 3; ++k) {
            lo[k] = std::min(lo[k], 240);
            hi[k] = std::min(hi[k], 240);
        }
    }

    std::vector<Element*> elements;
    elements.reserve(m_Elements.size());
    for (auto& [id, e] : m_Elements) elements.push_back(e.get());
    // Unselected elements keep their colours: the separation reads them as neighbours but
    // what it writes into them is put back at the end.
    std::vector<std::array<int, 3>> kept;
    if (settings.m_SelectedOnly) {
        kept.reserve(elements.size());
        for (const Element* e : elements) kept.push_back({e->m_Color[0], e->m_Color[1], e->m_Color[2]});
    }
    auto takesColour = [&](const Element& e) { return !settings.m_SelectedOnly || e.m_Selected; };

    const EngineUtil util;
    // The elements that took a grey (no saturation): their hue is the greys' common 160.
    std::vector<bool> grey(elements.size(), false);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        Element* e = elements[i];
        // Every element draws, so the sequence does not depend on the selection.
        int c1 = static_cast<int>(util.RandomUniform(lo[0], hi[0]));
        const int c2 = static_cast<int>(util.RandomUniform(lo[1], hi[1]));
        const int c3 = static_cast<int>(util.RandomUniform(lo[2], hi[2]));
        if (settings.m_HLS && c2 == 0) c1 = 160;   // a grey: its hue only decides the lightness boost
        if (takesColour(*e)) {
            e->SetColor(c1, c2, c3);
            grey[i] = settings.m_HLS && c2 == 0;
        }
    }

    if (settings.m_Separation != 0 && !elements.empty()) {
        std::unordered_map<int, int> position;
        position.reserve(elements.size());
        for (std::size_t i = 0; i < elements.size(); ++i) position.emplace(elements[i]->m_ID, static_cast<int>(i));
        std::vector<std::pair<int, int>> pairs;
        auto addPair = [&](int cell1, int cell2) {
            // A cell is no neighbour of itself: pushing its hue away from itself would only
            // drive it down to 0.
            if (cell1 >= CSEdge::kNoCell || cell2 >= CSEdge::kNoCell || cell1 == cell2) return;
            const auto a = position.find(cell1), b = position.find(cell2);
            if (a != position.end() && b != position.end()) pairs.emplace_back(a->second, b->second);
        };
        for (const auto& [id, edge] : m_Edges)
            if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get())) addPair(e->m_Cell1, e->m_Cell2);
        for (const auto& [id, face] : m_Faces) addPair(face->m_Cell1, face->m_Cell2);
        // A node-based cell (type 3) has no edges of the model: it pairs with each neighbour of
        // its list whose id is below its own, at its own visit in the pass.
        std::vector<std::vector<std::pair<int, int>>> cellPairs(elements.size());
        bool anyCellPair = false;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const auto* cell = korvo::DownCast<const Cell>(elements[i]);
            if (!cell) continue;
            for (int neighbour : cell->m_Neighbours) {
                if (neighbour >= cell->m_ID) continue;
                if (const auto at = position.find(neighbour); at != position.end()) {
                    cellPairs[i].emplace_back(static_cast<int>(i), at->second);
                    anyCellPair = true;
                }
            }
        }
        std::vector<int> hues(elements.size());
        for (std::size_t i = 0; i < elements.size(); ++i) hues[i] = elements[i]->m_Color[0];
        // Two cells of one hue are pushed apart only when both are coloured.
        auto pushEqual = [&](const std::pair<int, int>& pair) {
            return !grey[static_cast<std::size_t>(pair.first)] && !grey[static_cast<std::size_t>(pair.second)];
        };
        if (!anyCellPair) {
            // Each pass sweeps the edges and faces once for every element of the model.
            const long long sweeps = static_cast<long long>(kSeparationPasses) * static_cast<long long>(elements.size());
            std::vector<bool> equalPushed;
            equalPushed.reserve(pairs.size());
            for (const auto& pair : pairs) equalPushed.push_back(pushEqual(pair));
            HueSeparation(std::move(pairs), std::move(equalPushed), settings.m_Separation, elements.size())
                .Run(hues, sweeps);
        } else {
            // Every element's visit: its own cell pairs, then the edges' and faces' pairs. A pass
            // that changes nothing leaves every later pass nothing to change.
            auto separate = [&](const std::pair<int, int>& pair) {
                int& b = hues[static_cast<std::size_t>(pair.first)];
                int& a = hues[static_cast<std::size_t>(pair.second)];
                const auto [nb, na] = SeparateHues(b, a, settings.m_Separation, pushEqual(pair));
                const bool changed = nb != b || na != a;
                b = nb;
                a = na;
                return changed;
            };
            for (int pass = 0; pass < kSeparationPasses; ++pass) {
                bool changed = false;
                for (std::size_t i = 0; i < elements.size(); ++i) {
                    for (const auto& pair : cellPairs[i]) changed |= separate(pair);
                    for (const auto& pair : pairs) changed |= separate(pair);
                }
                if (!changed) break;
            }
        }
        for (std::size_t i = 0; i < elements.size(); ++i)
            if (hues[i] != elements[i]->m_Color[0]) elements[i]->SetFirstColor(hues[i]);
    }

    if (settings.m_HLS) {
        for (Element* e : elements) {
            if (!takesColour(*e)) continue;
            int hue = e->m_Color[0], saturation = e->m_Color[1], lightness = e->m_Color[2];
            if (141 <= hue && hue <= 179) lightness += settings.m_LightnessBoost;
            int r = 0, g = 0, b = 0;
            HLSToRGB(r, g, b, hue, saturation, lightness);
            e->SetColor(r, g, b);
        }
    }
    if (settings.m_SelectedOnly) {
        for (std::size_t i = 0; i < elements.size(); ++i)
            if (!elements[i]->m_Selected) elements[i]->SetColor(kept[i][0], kept[i][1], kept[i][2]);
    }
    return 1;
}

void CMekonData::VaryElementColors(double x)
{
    const EngineUtil util;
    for (auto& [id, e] : m_Elements) {
        const int r = ScaledChannel(e->m_Color[0] * util.RandomUniform(1.0 - x, 1.0 + x));
        const int g = ScaledChannel(e->m_Color[1] * util.RandomUniform(0.9, 1.1));
        const int b = ScaledChannel(e->m_Color[2] * util.RandomUniform(0.9, 1.1));
        e->SetColor(r, g, b);
    }
}

void CMekonData::ColorCellsBySideCount()
{
    for (auto& [id, e] : m_Elements) {
        auto* cell = dynamic_cast<Cell2D*>(e.get());
        if (!cell) continue;
        // Triangles red (0), squares orange, hexagons green (90), on towards blue.
        int hue = std::min(30 * static_cast<int>(cell->m_Edges.size()) - 90, 239);
        int saturation = 240, lightness = 120;
        int r = 0, g = 0, b = 0;
        HLSToRGB(r, g, b, hue, saturation, lightness);
        cell->SetColor(r, g, b);
    }
}

void CMekonData::ColorElementsByPalette()
{
    for (auto& [id, e] : m_Elements) {
        const ColorRGB c = GetPaletteColor(id);
        e->SetColor(c.red, c.green, c.blue);
    }
}

void CMekonData::ColorElementsByOrder()
{
    int k = 0;
    for (auto& [id, e] : m_Elements) {
        ++k;
        e->SetColor(99 + k, 99 + k, 99 + k);
    }
}

int CMekonData::ColorByStrain()
{
    if (m_Dimension != 1) return 1;
    auto xyOf = [this](int nodeId, bool initial) {
        const Node* n = FindNode(nodeId);
        if (!n) return Vector2(0.0, 0.0);
        const double* p = initial ? n->m_Initial : n->m_Current;
        return Vector2(p[0], p[1]);
    };
    std::vector<Quad*> quads;
    for (auto& [id, e] : m_Elements) {
        auto* quad = dynamic_cast<Quad*>(e.get());
        if (!quad || quad->m_NodeIDs.size() < 4) continue;
        Vector2 p[4], q[4];
        for (int k = 0; k < 4; ++k) {
            p[k] = xyOf(quad->m_NodeIDs[k], false);
            q[k] = xyOf(quad->m_NodeIDs[k], true);
        }
        auto mid = [](const Vector2& a, const Vector2& b) { return (a + b) * 0.5; };
        quad->m_Stretch[0] = std::fabs(mid(p[1], p[2]).x - mid(p[3], p[0]).x) / std::fabs(mid(q[1], q[2]).x - mid(q[3], q[0]).x);
        quad->m_Stretch[1] = std::fabs(mid(p[0], p[1]).y - mid(p[2], p[3]).y) / std::fabs(mid(q[0], q[1]).y - mid(q[2], q[3]).y);
        quads.push_back(quad);
    }
    if (quads.empty()) return 1;
    // The reference is the Quad nearest the middle of the mesh (by its node centroid; the
    // smallest id wins a tie). Only Quads carry stretches, so only they are candidates.
    const Vector2 centre = GetNodeBoxCenter();
    const Quad* reference = nullptr;
    double nearest = 9999999999.0;
    for (const Quad* quad : quads) {
        const double d = (quad->GetNodeCentroid() - centre).Length();
        if (d < nearest) {
            nearest = d;
            reference = quad;
        }
    }
    const double r = reference ? std::max(reference->m_Stretch[0], reference->m_Stretch[1]) : 0.0;
    for (Quad* quad : quads) {
        const double delta = std::fabs(std::max(quad->m_Stretch[0], quad->m_Stretch[1]) - r) / r;
        const int grey = delta < 0.01 ? 0 : delta < 0.02 ? 64 : delta < 0.03 ? 128 : delta < 0.04 ? 192 : 255;
        quad->SetColor(grey, grey, grey);
    }
    return 1;
}
