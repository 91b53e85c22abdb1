/*
 * Compares two steps of a watershed, the flood from seed points and the removal of isolated
 * pixels, with slow reference versions written out here. Generators make images and seeds from
 * fixed random seeds, so a failing case can be repeated. Each test runs the reference and the real
 * code on equal input and counts the pixels that differ; the expected count is 0, because a
 * different choice between equal candidates is already an error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "images/CImageLoader.h"
#include "images/CWatershedAlg.h"
#include "images/Image.h"
#include "platform/Prompts.h"

// The flood must give the very labels of its plain form, ties included: which seed wins a
// pixel reached at equal key depends on the queue's exact order. That plain form is kept here
// as the reference: a binary heap of (priority, path length, pixel, label) entries under the
// standard library's heap algorithm on the key (priority, then path length), beside a
// first-in first-out list of entries that tie in priority with the one taken last.

namespace {

// Grows all seeds at once, taking the waiting pixel with the lowest key next. Returns one label
// per pixel, row by row, with 0 for not yet labelled. Seeds must lie inside the image, as their
// own pixel is written without a range check.
std::vector<std::uint16_t> ReferenceFlood(const Image& image, const std::map<int, ZPoint>& points) {
    const int W = image.GetWidth(), H = image.GetHeight();
    std::vector<std::uint16_t> out(static_cast<std::size_t>(W) * H, 0);
    std::uint16_t M = image.GetMaxValue();
    // M goes into a divisor below, so a black image must not leave it at 0.
    if (M == 0) M = 1;
    struct Entry {
        double priority;
        std::uint32_t steps;
        std::uint32_t index;
        std::uint32_t label;
    };
    // std::priority_queue puts the greatest element on top. Comparing the other way round brings
    // the lowest priority up, and among equal priorities the shortest path.
    struct Later {
        bool operator()(const Entry& a, const Entry& b) const {
            return a.priority > b.priority || (a.priority == b.priority && a.steps > b.steps);
        }
    };
    std::priority_queue<Entry, std::vector<Entry>, Later> heap;
    std::deque<Entry> ties;
    // Pixel values are not negative, so no entry can match -1. All pushes made while the seeds are
    // set therefore go to the heap.
    double tiesPriority = 0.0, lastPriority = -1.0;
    const auto push = [&](const Entry& e) {
        // An entry joins the list if it ties with the entry taken last and does not have a shorter
        // path than the list's tail, which keeps the front the best of the list. Entries of
        // another priority may still be waiting there when a darker pixel was taken in between;
        // then the new one goes to the heap.
        if (e.priority == lastPriority &&
            (ties.empty() || (tiesPriority == lastPriority && e.steps >= ties.back().steps))) {
            tiesPriority = lastPriority;
            ties.push_back(e);
        } else {
            heap.push(e);
        }
    };
    const auto at = [W](int x, int y) { return static_cast<std::uint32_t>(x) + static_cast<std::uint32_t>(y) * W; };
    const auto value = [&image](std::uint32_t n) -> double { return image.GetAt(n); };
    for (const auto& [id, p] : points) {
        const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
        // Here y - 1 comes before y + 1, in the main loop below it is the other way round. The
        // order of pushes decides ties, so both belong to the reference and must stay as they are.
        const int nx[4] = {x + 1, x - 1, x, x};
        const int ny[4] = {y, y, y - 1, y + 1};
        for (int k = 0; k < 4; ++k)
            if (nx[k] >= 0 && nx[k] < W && ny[k] >= 0 && ny[k] < H)
                push({value(at(nx[k], ny[k])), 1, at(nx[k], ny[k]), static_cast<std::uint32_t>(p.iden)});
        // Points come in the order of their map key, so with two seeds on one pixel the later one
        // keeps it. The neighbours of both are queued all the same.
        out[at(x, y)] = static_cast<std::uint16_t>(p.iden);
    }
    // Lets a small share of the previous priority carry over without upsetting the grey levels.
    // With M = 200, a pixel of grey 60 reached from priority 10 gets 60.005 and from priority 200
    // gets 60.1; both come well before grey 61.
    const double scale = 10.0 * M;
    while (!heap.empty() || !ties.empty()) {
        Entry e;
        // The heap wins only if its top is strictly better; on an equal key the list goes first.
        if (!ties.empty() && (heap.empty() || !Later()(ties.front(), heap.top()))) {
            e = ties.front();
            ties.pop_front();
        } else {
            e = heap.top();
            heap.pop();
        }
        // Set before the check for labelled pixels, so an entry that is then dropped still decides
        // which later pushes count as ties.
        lastPriority = e.priority;
        // A pixel can be queued from several sides. The entry taken first labels it, the others
        // are dropped here.
        if (out[e.index] != 0) continue;
        const int x = static_cast<int>(e.index % static_cast<std::uint32_t>(W));
        const int y = static_cast<int>(e.index / static_cast<std::uint32_t>(W));
        const int nx[4] = {x + 1, x - 1, x, x};
        const int ny[4] = {y, y, y + 1, y - 1};
        for (int k = 0; k < 4; ++k) {
            if (nx[k] < 0 || nx[k] >= W || ny[k] < 0 || ny[k] >= H) continue;
            const std::uint32_t n = at(nx[k], ny[k]);
            if (out[n] != 0) continue;
            // On a plateau of grey 100 with M = 100 the priorities run 100, 100.1, 100.1001 and
            // soon settle on one double. From there on neighbours tie exactly and the list above
            // comes into use.
            push({value(n) + e.priority / scale, e.steps + 1, n, e.label});
        }
        out[e.index] = static_cast<std::uint16_t>(e.label);
    }
    return out;
}

std::unique_ptr<Image> NewImage(int type, int w, int h) {
    std::unique_ptr<Image> image;
    EXPECT_EQ(CImageLoader::CreateImage(image, type, kFormatTiff, w, h, 0), 0);
    return image;
}

// The id is the map key and sets the order in which seeds are handled; the label is what the flood
// writes. The coordinates may have fractions, which the flood cuts off.
void AddPoint(std::map<int, ZPoint>& points, int id, int label, double x, double y) {
    ZPoint p;
    p.iden = label;
    p.x = static_cast<float>(x);
    p.y = static_cast<float>(y);
    points[id] = p;
}

// Bright membranes between the cells of a jittered grid (a soft ridge on a flat dark inside),
// seeded the way the digitizing tool seeds it.
void Membranes(int w, int h, unsigned seed, std::unique_ptr<Image>& image, std::map<int, ZPoint>& points) {
    constexpr int kCell = 16;
    // One cell more than fits in each direction, so the strip left over at the right and bottom
    // has centres too: a width of 97 gives 97 / 16 + 1 = 7.
    const int nx = w / kCell + 1, ny = h / kCell + 1;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(0.2, 0.8);
    std::vector<double> cx, cy;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            cx.push_back((i + jitter(random)) * kCell);
            cy.push_back((j + jitter(random)) * kCell);
        }
    image = NewImage(kImageMono8, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The distances to the nearest and second nearest centre. When a nearer one turns up,
            // the former nearest must move to second place before it is overwritten.
            double d1 = 1e18, d2 = 1e18;
            for (std::size_t k = 0; k < cx.size(); ++k) {
                const double d = std::hypot(x - cx[k], y - cy[k]);
                if (d < d1) d2 = d1, d1 = d;
                else if (d < d2) d2 = d;
            }
            // Zero where two centres are equally near, which is the middle of a membrane. The grey
            // value is 230 there and falls to 57 at a gap of 3.
            const double gap = (d2 - d1) / 2;
            image->Set(x, y, static_cast<std::uint16_t>(30 + 200 * std::exp(-gap * gap / 4.5)));
        }
    korvo::ScriptedPrompts quiet;
    CWatershedAlg alg(&quiet);
    std::vector<WatershedSeed> seeds;
    alg.CreateSeeds(*alg.PrepareSeedImage(*image, 12), seeds);
    for (const WatershedSeed& s : seeds) AddPoint(points, s.label, s.label, s.x, s.y);
    // Has to come after the points are filled in, since they are what gets marked. The caller then
    // floods the marked image, not the bare membranes.
    image = alg.MarkSeeds(*image, points);
}

// Random blocks of a few grey levels: wide plateaus where most entries tie.
std::unique_ptr<Image> Plateaus(int type, int w, int h, unsigned seed, const std::vector<int>& levels, int block) {
    auto image = NewImage(type, w, h);
    std::mt19937 random(seed);
    // Draws a position in the list, so a level named twice comes up twice as often: {10, 60, 60,
    // 200} gives 60 for about half of the blocks. The list must not be empty.
    std::uniform_int_distribution<std::size_t> pick(0, levels.size() - 1);
    // One grey level per block, stored row by row. With w = 90 and block = 6 a row has 16 blocks,
    // and pixel (13, 7) reads entry 1 * 16 + 2 = 18.
    std::vector<int> chosen(static_cast<std::size_t>((w / block + 1) * (h / block + 1)));
    for (int& c : chosen) c = levels[pick(random)];
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image->Set(x, y, static_cast<std::uint16_t>(chosen[(y / block) * (w / block + 1) + x / block]));
    return image;
}

std::unique_ptr<Image> Noise(int type, int w, int h, unsigned seed, int top) {
    auto image = NewImage(type, w, h);
    std::mt19937 random(seed);
    // Both ends are included, so top = 3 gives four values.
    std::uniform_int_distribution<int> value(0, top);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image->Set(x, y, static_cast<std::uint16_t>(value(random)));
    return image;
}

std::map<int, ZPoint> RandomSeeds(int w, int h, unsigned seed, int count, int firstLabel) {
    std::map<int, ZPoint> points;
    std::mt19937 random(seed);
    // The upper bound stays just below the size, so a cut-off coordinate is at most w - 1 or h -
    // 1. With w = 1 each x becomes 0.
    std::uniform_real_distribution<double> x(0, w - 0.01), y(0, h - 0.01);
    for (int k = 0; k < count; ++k) AddPoint(points, k + 1, firstLabel + k, x(random), y(random));
    return points;
}

// The function must set the image and add at least one point; the test stops otherwise.
struct FloodCase {
    std::string name;
    std::function<void(std::unique_ptr<Image>&, std::map<int, ZPoint>&)> make;
};

TEST(CWatershedAlg, FloodGivesTheLabelsOfTheReferenceQueueBitForBit) {
    const std::vector<FloodCase> cases = {
        {"membranes, seeds found by the tool", [](auto& image, auto& points) { Membranes(160, 120, 7, image, points); }},
        {"membranes, another grid", [](auto& image, auto& points) { Membranes(97, 131, 11, image, points); }},
        {"uniform grey, many seeds tying everywhere",
         [](auto& image, auto& points) {
             image = NewImage(kImageMono8, 64, 48);
             for (int y = 0; y < 48; ++y)
                 for (int x = 0; x < 64; ++x) image->Set(x, y, 100);
             points = RandomSeeds(64, 48, 3, 40, 2);
         }},
        {"plateaus of three levels, 8-bit",
         [](auto& image, auto& points) {
             image = Plateaus(kImageMono8, 90, 70, 5, {10, 60, 60, 200}, 6);
             points = RandomSeeds(90, 70, 8, 30, 2);
         }},
        {"plateaus of 16-bit levels, labels up to 65535",
         [](auto& image, auto& points) {
             image = Plateaus(kImageMono16, 75, 83, 9, {5, 1000, 1000, 40000, 65535}, 4);
             // 25 labels from 65511 on end at 65535, the largest value 16 bits can hold.
             points = RandomSeeds(75, 83, 10, 25, 65511);
         }},
        {"16-bit noise", [](auto& image, auto& points) {
             image = Noise(kImageMono16, 70, 60, 12, 4095);
             points = RandomSeeds(70, 60, 13, 50, 2);
         }},
        {"RGB noise of few values", [](auto& image, auto& points) {
             image = Noise(kImageRGB8, 50, 40, 14, 3);
             points = RandomSeeds(50, 40, 15, 20, 2);
         }},
        {"seeds on the border, side by side and on one pixel",
         [](auto& image, auto& points) {
             image = Plateaus(kImageMono8, 40, 30, 16, {20, 20, 90}, 3);
             // The points hit two opposite corners (39.9 and 29.9 are cut to 39 and 29), two edges
             // and two adjacent pixels. The ids differ from the labels, so mixing them up would
             // show.
             AddPoint(points, 1, 2, 0, 0);
             AddPoint(points, 2, 3, 39.9, 29.9);
             AddPoint(points, 3, 4, 0, 17);
             AddPoint(points, 4, 5, 20, 0);
             AddPoint(points, 5, 6, 21, 0);
             AddPoint(points, 6, 7, 10, 10);
             AddPoint(points, 7, 8, 10.6, 10.2);   // the same pixel as the seed before
             AddPoint(points, 8, 1, 30, 20);
         }},
        {"black image", [](auto& image, auto& points) {
             image = NewImage(kImageMono8, 30, 20);
             points = RandomSeeds(30, 20, 17, 6, 2);
         }},
        {"one column", [](auto& image, auto& points) {
             image = Noise(kImageMono8, 1, 50, 18, 5);
             points = RandomSeeds(1, 50, 19, 4, 2);
         }},
        {"one row", [](auto& image, auto& points) {
             image = Noise(kImageMono16, 60, 1, 20, 5);
             points = RandomSeeds(60, 1, 21, 4, 2);
         }},
    };
    for (const FloodCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Image> image;
        std::map<int, ZPoint> points;
        c.make(image, points);
        ASSERT_TRUE(image);
        ASSERT_FALSE(points.empty());
        // Computed before Flood is given the image, so the reference works on the pixels just as
        // the case made them.
        const std::vector<std::uint16_t> expected = ReferenceFlood(*image, points);
        korvo::ScriptedPrompts quiet;
        auto labels = CWatershedAlg(&quiet).Flood(*image, points, false);
        ASSERT_TRUE(labels);
        ASSERT_EQ(labels->GetWidth(), image->GetWidth());
        ASSERT_EQ(labels->GetHeight(), image->GetHeight());
        // Counting gives one message with the extent of the damage instead of a line for each
        // pixel. The sizes were checked first, so index i means the same pixel on both sides.
        int differ = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) differ += labels->GetAt(i) != expected[i];
        EXPECT_EQ(differ, 0) << "pixels labelled otherwise than by the reference";
    }
}

// The isolated-pixel clean-up in its plain form, column by column through Get and Set: a
// 16-bit label image cleaned row by row must come out the same, chains of changes included.
void ReferenceRemoveIsolatedPixels(Image& labels) {
    const int W = labels.GetWidth(), H = labels.GetHeight();
    if (W < 3 || H < 3) return;
    // Works in place, so later pixels see earlier changes. In either order the pixels to the left
    // and above are done before a pixel and those to the right and below after it, which is why a
    // pass row by row can give the same result.
    for (int x = 1; x <= W - 2; ++x)
        for (int y = 1; y <= H - 2; ++y) {
            const std::uint16_t v = labels.Get(x, y);
            // May have been changed one turn earlier. Going down a column with isolated values 1,
            // 2, 3, the 2 becomes 1 and then the 3 becomes 1 as well, not 2.
            const std::uint16_t above = labels.Get(x, y - 1);
            if (v != labels.Get(x - 1, y) && v != labels.Get(x + 1, y) && v != above && v != labels.Get(x, y + 1))
                labels.Set(x, y, above);
        }
}

TEST(CWatershedAlg, RemoveIsolatedPixelsRowByRowGivesTheColumnOrderResult) {
    // The labels run from 1 to the given number. The sizes with a 3 leave a single inner row or
    // column to be cleaned.
    struct Case {
        int w, h, labels;
        unsigned seed;
    };
    // Few labels make many isolated pixels, some of them next to one another.
    for (const Case& c : {Case{40, 30, 2, 1}, Case{33, 47, 3, 2}, Case{64, 3, 4, 3}, Case{3, 50, 2, 4}, Case{25, 25, 9, 5}}) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        auto image = NewImage(kImageMono16, c.w, c.h);
        std::mt19937 random(c.seed);
        std::uniform_int_distribution<int> label(1, c.labels);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) image->Set(x, y, static_cast<std::uint16_t>(label(random)));
        std::unique_ptr<Image> expected;
        // The copy must be taken before either clean-up runs, as both overwrite their image.
        ASSERT_EQ(CImageLoader::CopyImage(expected, image.get()), 0);
        ReferenceRemoveIsolatedPixels(*expected);
        CWatershedAlg::RemoveIsolatedPixels(*image);
        int differ = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) differ += image->Get(x, y) != expected->Get(x, y);
        EXPECT_EQ(differ, 0);
    }
}

}  // namespace
