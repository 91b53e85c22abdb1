#include "images/CWatershedAlg.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <new>
#include <set>

#include "images/CImageLoader.h"
#include "images/Image.h"
#include "images/ImageFunc.h"
#include "images/ImageMono16.h"
#include "platform/Format.h"
#include "platform/Prompts.h"

namespace {

constexpr double kPi = 3.14159265359;

std::unique_ptr<Image> NewLabelImage(int width, int height)
{
    std::unique_ptr<Image> labels;
    if (CImageLoader::CreateImage(labels, kImageMono16, kFormatTiff, width, height, 0) != 0) return nullptr;
    return labels;
}

// An array of trivially copyable values, not initialised (the flood's working arrays are
// filled before they are read); null data when there is not memory enough.
template <class T>
class LargeArray {
public:
    LargeArray() = default;
    explicit LargeArray(std::size_t count) : m_data(static_cast<T*>(std::malloc(count ? count * sizeof(T) : 1))), m_count(count)
    {
        if (!m_data) m_count = 0;
    }
    T* Data() const { return m_data.get(); }
    std::size_t Size() const { return m_count; }
    T& operator[](std::size_t i) const { return m_data.get()[i]; }

private:
    struct Free {
        void operator()(T* p) const { std::free(p); }
    };
    std::unique_ptr<T, Free> m_data;
    std::size_t m_count = 0;
};

// The flood's priority queue: a binary min-heap on a key of a double priority and, among
// equal priorities, the length of the path from the seed in four-neighbour steps. Its entries
// move exactly as under the standard library's push_heap and pop_heap (libstdc++) with a
// comparator on that key, so that entries of equal key come out in the same order as there.
// The priorities lie in an array of their own, which the comparisons walk (half the memory of
// whole entries), aligned so that two siblings, and the four grandchildren of a node, share a
// cache line; a pop reads three levels ahead on its way down. (A pop without
// branches, or two levels at a step, measured slower: a wrong guess of the lower child still
// starts the reads of the level below.)
class FloodHeap {
public:
    // An entry: the pixel's column and row in the bordered image (24 bits each) and the
    // region label (16 bits).
    static std::uint64_t Entry(std::size_t x, std::size_t y, std::uint32_t label)
    {
        return (static_cast<std::uint64_t>(x) << 40) | (static_cast<std::uint64_t>(y) << 16) | label;
    }
    static std::size_t XOf(std::uint64_t entry) { return static_cast<std::size_t>(entry >> 40); }
    static std::size_t YOf(std::uint64_t entry) { return static_cast<std::size_t>((entry >> 16) & 0xFFFFFFu); }
    static std::uint32_t LabelOf(std::uint64_t entry) { return static_cast<std::uint32_t>(entry & 0xFFFFu); }

    // Key a comes after key b.
    static bool After(double pa, std::uint32_t sa, double pb, std::uint32_t sb)
    {
        return pa > pb || (pa == pb && sa > sb);
    }

    bool Empty() const { return m_size == 0; }
    double TopPriority() const { return m_priority[0]; }
    std::uint32_t TopSteps() const { return m_steps[0]; }
    std::uint64_t TopEntry() const { return m_entry[0]; }
    void Push(double priority, std::uint32_t steps, std::uint64_t entry)
    {
        if (m_size == m_capacity) Grow();
        SiftUp(static_cast<std::ptrdiff_t>(m_size++), priority, steps, entry);
    }

    // Removes the top: the last entry fills the hole the top leaves, which first sinks to a
    // leaf along the lower children (the right one on a tie) and then rises.
    void Pop()
    {
        if (m_size > 1) {
            const std::ptrdiff_t len = static_cast<std::ptrdiff_t>(m_size) - 1;
            const double priority = m_priority[len];
            const std::uint32_t steps = m_steps[len];
            const std::uint64_t entry = m_entry[len];
            std::ptrdiff_t hole = 0, child = 0;
            while (child < (len - 1) / 2) {
                const std::ptrdiff_t ahead = 8 * child + 7;
                if (ahead + 7 < len) {
                    __builtin_prefetch(&m_priority[ahead]);
                    __builtin_prefetch(&m_priority[ahead + 7]);
                    __builtin_prefetch(&m_entry[ahead]);
                    __builtin_prefetch(&m_entry[ahead + 7]);
                }
                child = 2 * (child + 1);
                if (After(m_priority[child], m_steps[child], m_priority[child - 1], m_steps[child - 1])) --child;
                m_priority[hole] = m_priority[child];
                m_steps[hole] = m_steps[child];
                m_entry[hole] = m_entry[child];
                hole = child;
            }
            if ((len & 1) == 0 && child == (len - 2) / 2) {
                child = 2 * (child + 1);
                m_priority[hole] = m_priority[child - 1];
                m_steps[hole] = m_steps[child - 1];
                m_entry[hole] = m_entry[child - 1];
                hole = child - 1;
            }
            SiftUp(hole, priority, steps, entry);
        }
        --m_size;
    }

private:
    // Places an entry at `hole`, moving it up past every parent of a later key.
    void SiftUp(std::ptrdiff_t hole, double priority, std::uint32_t steps, std::uint64_t entry)
    {
        std::ptrdiff_t parent = (hole - 1) / 2;
        while (hole > 0 && After(m_priority[parent], m_steps[parent], priority, steps)) {
            m_priority[hole] = m_priority[parent];
            m_steps[hole] = m_steps[parent];
            m_entry[hole] = m_entry[parent];
            hole = parent;
            parent = (hole - 1) / 2;
        }
        m_priority[hole] = priority;
        m_steps[hole] = steps;
        m_entry[hole] = entry;
    }

    void Grow()
    {
        const std::size_t capacity = m_capacity ? 2 * m_capacity : 4096;
        // Eight spare slots to place element 3 on a 64-byte boundary.
        LargeArray<double> priorities(capacity + 8);
        LargeArray<std::uint64_t> entries(capacity);
        LargeArray<std::uint32_t> steps(capacity);
        if (!priorities.Data() || !entries.Data() || !steps.Data()) throw std::bad_alloc();
        const std::uintptr_t third = reinterpret_cast<std::uintptr_t>(priorities.Data() + 3);
        double* aligned = priorities.Data() + ((64 - third % 64) % 64) / sizeof(double);
        std::copy(m_priority, m_priority + m_size, aligned);
        std::copy(m_entry, m_entry + m_size, entries.Data());
        std::copy(m_steps, m_steps + m_size, steps.Data());
        m_priorityStore = std::move(priorities);
        m_priority = aligned;
        m_entryStore = std::move(entries);
        m_entry = m_entryStore.Data();
        m_stepsStore = std::move(steps);
        m_steps = m_stepsStore.Data();
        m_capacity = capacity;
    }

    LargeArray<double> m_priorityStore;
    LargeArray<std::uint64_t> m_entryStore;
    LargeArray<std::uint32_t> m_stepsStore;
    double* m_priority = nullptr;
    std::uint64_t* m_entry = nullptr;
    std::uint32_t* m_steps = nullptr;
    std::size_t m_size = 0, m_capacity = 0;
};

}  // namespace

void CWatershedAlg::Show(const std::string& text) const
{
    korvo::Prompts& prompts = m_pPrompts ? *m_pPrompts : korvo::AppPrompts();
    prompts.Message(text, korvo::PromptButtons::Ok, korvo::PromptIcon::Warning);
}

// --- Seeds ---

std::unique_ptr<Image> CWatershedAlg::PrepareSeedImage(const Image& image, int diameter)
{
    if (diameter <= 4) Show(kDiameterTooSmall);
    std::unique_ptr<Image> copy;
    if (CImageLoader::CopyImage(copy, &image) != 0 || !copy) return nullptr;
    ImageFunc func;
    func.AdaptiveEqualization(copy, 100, 255, 128, 128);
    const int m = static_cast<int>(0.4 * diameter);
    for (int k = 4; k <= m; k += 4) func.Median(copy.get(), k - 1);
    return copy;
}

int CWatershedAlg::CreateSeeds(const Image& image, std::vector<WatershedSeed>& seeds)
{
    const int W = image.GetWidth(), H = image.GetHeight();
    if (W < 3 || H < 3) return 0;
    const std::size_t N = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
    std::vector<std::uint8_t> examined(N, 0), flat(N, 0);
    std::vector<std::uint16_t> values(N);
    for (std::size_t i = 0; i < N; ++i) values[i] = image.GetAt(i);

    std::vector<WatershedSeed> found;
    std::vector<std::size_t> flatPixels;   // the pixels whose flat mark is set, to clear it again
    std::vector<std::size_t> queued;       // Q: the flat area but its first pixel
    std::vector<std::size_t> stack;        // pixels still to test
    int label = 1;

    // TestMinimum of one pixel without its recursion into equal neighbours: -1 (not a
    // minimum: 0, on the border, or a lower neighbour), 1 (strict single-pixel minimum) or 0
    // (equal neighbours, each pushed for testing and queued). The set of pixels tested is the
    // same whatever order they are tested in, so the seeds equal those of a recursive search.
    auto test = [&](std::size_t i) -> int {
        examined[i] = 1;
        flat[i] = 1;
        flatPixels.push_back(i);
        const int x = static_cast<int>(i % static_cast<std::size_t>(W));
        const int y = static_cast<int>(i / static_cast<std::size_t>(W));
        const std::uint16_t v = values[i];
        if (v == 0 || x == 0 || x == W - 1 || y == 0 || y == H - 1) return -1;
        bool lower = false, allGreater = true;
        for (int j = y - 1; j <= y + 1; ++j)
            for (int c = x - 1; c <= x + 1; ++c) {
                if (c == x && j == y) continue;
                const std::size_t n = static_cast<std::size_t>(c) + static_cast<std::size_t>(j) * W;
                if (values[n] > v) examined[n] = 1;
                else allGreater = false;
                if (values[n] < v) lower = true;
            }
        if (lower) return -1;
        if (allGreater) return 1;
        for (int c = x - 1; c <= x + 1; ++c)
            for (int j = y - 1; j <= y + 1; ++j) {
                const std::size_t n = static_cast<std::size_t>(c) + static_cast<std::size_t>(j) * W;
                if (values[n] == v && !flat[n]) {
                    queued.push_back(n);
                    flat[n] = 1;   // taken: it is tested once
                    stack.push_back(n);
                }
            }
        return 0;
    };

    for (int y = 1; y <= H - 2; ++y) {
        if (y % 64 == 0 && !GoOn(y, H)) return -2;
        for (int x = 1; x <= W - 2; ++x) {
            const std::size_t start = static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * W;
            if (examined[start]) continue;
            for (std::size_t i : flatPixels) flat[i] = 0;
            flatPixels.clear();
            queued.clear();
            stack.clear();
            const int result = test(start);
            bool failed = false;
            while (!stack.empty()) {
                const std::size_t i = stack.back();
                stack.pop_back();
                if (test(i) == -1) failed = true;
            }
            if (result != 0 || failed || queued.empty()) continue;
            if (label >= kMaxLabel) {
                Show(korvo::Format("The image has more flat minima than 16-bit labels can number (%d); no seeds "
                                   "were made. Smooth the image more (a larger cell diameter).",
                                   kMaxLabel - 1));
                return -1;
            }
            ++label;
            long long sx = 0, sy = 0;
            for (std::size_t i : queued) {
                sx += static_cast<long long>(i % static_cast<std::size_t>(W));
                sy += static_cast<long long>(i / static_cast<std::size_t>(W));
            }
            const long long n = static_cast<long long>(queued.size());
            found.push_back({label, static_cast<int>(sx / n), static_cast<int>(sy / n)});
        }
    }
    seeds.insert(seeds.end(), found.begin(), found.end());
    return static_cast<int>(found.size());
}

std::unique_ptr<Image> CWatershedAlg::MarkSeeds(const Image& image, const std::map<int, ZPoint>& points)
{
    std::unique_ptr<Image> copy;
    if (CImageLoader::CopyImage(copy, &image) != 0 || !copy) return nullptr;
    const int W = image.GetWidth(), H = image.GetHeight();
    for (const auto& [id, p] : points) {
        const double x = p.x, y = p.y;
        if (!(x > 5 && x < W - 5 && y > 5 && y < H - 5)) continue;
        for (int c = static_cast<int>(x - 4); c < x + 4; ++c)
            for (int r = static_cast<int>(y - 4); r < y + 4; ++r)
                copy->Set(c, r, static_cast<std::uint16_t>(copy->Get(c, r) / 3));
    }
    return copy;
}

// --- Flood ---

std::unique_ptr<Image> CWatershedAlg::Flood(const Image& image, std::map<int, ZPoint>& points, bool adjustSeeds)
{
    const int W = image.GetWidth(), H = image.GetHeight();
    struct Seed {
        int label, x, y;
    };
    std::vector<Seed> seeds;
    seeds.reserve(points.size());
    for (const auto& [id, p] : points) {
        const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
        if (p.iden == 0) {
            // Label 0 marks the pixels not reached yet: its region would be flooded again and
            // again, and the flood would never end.
            Show(korvo::Format("Watershed: seed %d has the label 0, which marks pixels without a region; nothing was "
                               "flooded.",
                               id));
            return nullptr;
        }
        if (p.iden < 0 || p.iden > kMaxLabel) {
            Show(korvo::Format("Watershed: seed %d has the label %d, outside the 16-bit labels 0 to %d; nothing was "
                               "flooded.",
                               id, p.iden, kMaxLabel));
            return nullptr;
        }
        // A seed is placed at its truncated position: one dragged just past the left or top
        // edge (x = -0.5) stands on column 0, as on the image.
        if (!(p.x > -1.0) || !(p.y > -1.0) || x >= W || y >= H) {
            Show(korvo::Format("Watershed: seed %d at (%g, %g) lies outside the %d x %d image; nothing was flooded.", id,
                               static_cast<double>(p.x), static_cast<double>(p.y), W, H));
            return nullptr;
        }
        seeds.push_back({p.iden, x, y});
    }

    std::uint16_t M = image.GetMaxValue();
    if (M == 0) {
        Show(kMaxPixZero);
        M = 1;   // a flat black image floods by distance from the seeds alone
    }
    if (points.empty()) Show(kNoSeeds);

    // The flood reads a pixel's value only when it queues it, but asks whether a pixel has
    // its label yet for every entry it takes and for each of its four neighbours: that
    // answer is kept apart in one bit per pixel (an eighth of a byte, which the processor's
    // caches hold where the image and the labels do not), with a border of one set bit all
    // round so that a neighbour outside the image counts as labelled and is never queued,
    // without a test of its position. Positions are columns and rows of that bordered image.
    if (static_cast<std::uint64_t>(W) + 2 >= (std::uint64_t{1} << 24) ||
        static_cast<std::uint64_t>(H) + 2 >= (std::uint64_t{1} << 24)) {
        Show(korvo::Format("Watershed: the %d x %d image is too large to flood; nothing was flooded.", W, H));
        return nullptr;
    }
    const std::size_t BW = static_cast<std::size_t>(W) + 2, BH = static_cast<std::size_t>(H) + 2;
    const auto noMemory = [&] {
        Show(korvo::Format("Watershed: there is not memory enough to flood the %d x %d image; nothing was flooded.",
                           W, H));
        return nullptr;
    };
    LargeArray<std::uint64_t> done((BW * BH + 63) / 64);
    if (!done.Data()) return noMemory();
    std::fill(done.Data(), done.Data() + done.Size(), 0);
    const auto isDone = [&done](std::size_t b) { return (done[b >> 6] >> (b & 63)) & 1u; };
    const auto setDone = [&done](std::size_t b) { done[b >> 6] |= std::uint64_t{1} << (b & 63); };
    for (std::size_t x = 0; x < BW; ++x) setDone(x), setDone((BH - 1) * BW + x);
    for (std::size_t y = 0; y < BH; ++y) setDone(y * BW), setDone(y * BW + BW - 1);

    std::unique_ptr<Image> labels = NewLabelImage(W, H);
    if (!labels) return noMemory();
    std::uint16_t* out = static_cast<ImageMono16&>(*labels).GetBuffer16();

    // The pixel values straight from a grey image's buffer; another type is read once into a
    // grey copy.
    std::vector<std::uint16_t> greyCopy;
    const std::uint8_t* pixels8 = nullptr;
    const std::uint16_t* pixels16 = nullptr;
    if (image.GetType() == kImageMono8) {
        pixels8 = image.GetBuffer();
    } else if (image.GetType() == kImageMono16) {
        pixels16 = static_cast<const ImageMono16&>(image).GetBuffer16();
    } else {
        greyCopy.resize(static_cast<std::size_t>(W) * H);
        for (std::size_t i = 0; i < greyCopy.size(); ++i) greyCopy[i] = image.GetAt(i);
        pixels16 = greyCopy.data();
    }

    // The priority value + p / (10 M) settles in double precision a few steps into a plateau
    // (the path term shrinks 10 M fold per step): past that, entries of one plateau tie, and
    // the path length from the seed, the key's second part, gives every pixel of a plateau
    // to the seed nearest to it in four-neighbour steps. Labels differ from a queue on the
    // priority alone only where priorities tie.
    //
    // The queue: a min-heap, and beside it a first-in first-out list of entries whose
    // priority equals that of the entry taken last, in ascending path length. Inside a cell
    // most entries tie with the one just taken, one step further from the seed: they pass
    // through the list in constant time instead of through the heap. The list is taken from
    // only while the heap holds no earlier key, so the order is the heap's, equal keys coming
    // out in the order they went in. The list's entries all have its one priority: it keeps
    // their positions, labels and path lengths.
    struct Tie {
        std::uint64_t entry;
        std::uint32_t steps;
    };
    FloodHeap heap;
    std::vector<Tie> ties;
    std::size_t tiesFront = 0;
    double tiesPriority = 0.0, lastPriority = -1.0;
    const auto push = [&](double priority, std::uint32_t steps, std::uint64_t entry) {
        if (priority == lastPriority &&
            (tiesFront == ties.size() || (tiesPriority == lastPriority && steps >= ties.back().steps))) {
            tiesPriority = lastPriority;
            ties.push_back({entry, steps});
        } else {
            heap.Push(priority, steps, entry);
        }
    };

    // The flood over either kind of pixel buffer; false when cancelled.
    const auto flood = [&](const auto* pixels) {
        // The image index of the bordered position (x, y).
        const auto indexOf = [W](std::size_t x, std::size_t y) { return (y - 1) * static_cast<std::size_t>(W) + x - 1; };
        for (const Seed& s : seeds) {
            const int nx[4] = {s.x + 1, s.x - 1, s.x, s.x};
            const int ny[4] = {s.y, s.y, s.y - 1, s.y + 1};
            for (int k = 0; k < 4; ++k)
                if (nx[k] >= 0 && nx[k] < W && ny[k] >= 0 && ny[k] < H) {
                    const std::size_t x = static_cast<std::size_t>(nx[k]) + 1, y = static_cast<std::size_t>(ny[k]) + 1;
                    push(static_cast<double>(pixels[indexOf(x, y)]), 1,
                         FloodHeap::Entry(x, y, static_cast<std::uint32_t>(s.label)));
                }
            const std::size_t x = static_cast<std::size_t>(s.x) + 1, y = static_cast<std::size_t>(s.y) + 1;
            out[indexOf(x, y)] = static_cast<std::uint16_t>(s.label);
            setDone(y * BW + x);
        }
        const double scale = 10.0 * M;
        const long long total = static_cast<long long>(W) * H;
        long long labelled = 0;
        while (!heap.Empty() || tiesFront < ties.size()) {
            double priority;
            std::uint32_t steps;
            std::uint64_t entry;
            if (tiesFront < ties.size() &&
                (heap.Empty() ||
                 !FloodHeap::After(tiesPriority, ties[tiesFront].steps, heap.TopPriority(), heap.TopSteps()))) {
                priority = tiesPriority;
                entry = ties[tiesFront].entry;
                steps = ties[tiesFront++].steps;
                if (tiesFront == ties.size()) ties.clear(), tiesFront = 0;
            } else {
                priority = heap.TopPriority();
                steps = heap.TopSteps();
                entry = heap.TopEntry();
                heap.Pop();
            }
            lastPriority = priority;
            const std::size_t x = FloodHeap::XOf(entry), y = FloodHeap::YOf(entry);
            const std::size_t b = y * BW + x;
            if (isDone(b)) continue;
            // The next entry taken is most likely the heap's new top: the reads of its pixel's
            // rows start now.
            if (!heap.Empty()) {
                const std::uint64_t next = heap.TopEntry();
                const std::size_t i = indexOf(FloodHeap::XOf(next), FloodHeap::YOf(next));
                __builtin_prefetch(&pixels[i]);
                __builtin_prefetch(&out[i]);
                if (i >= static_cast<std::size_t>(W)) __builtin_prefetch(&pixels[i - W]);
                if (i + W < static_cast<std::size_t>(W) * H) __builtin_prefetch(&pixels[i + W]);
            }
            const std::uint32_t label = FloodHeap::LabelOf(entry);
            const double path = priority / scale;
            const std::uint32_t further = steps + (steps != UINT32_MAX);
            const std::size_t i = indexOf(x, y);
            // Right, left, below, above.
            if (!isDone(b + 1)) push(pixels[i + 1] + path, further, FloodHeap::Entry(x + 1, y, label));
            if (!isDone(b - 1)) push(pixels[i - 1] + path, further, FloodHeap::Entry(x - 1, y, label));
            if (!isDone(b + BW)) push(pixels[i + W] + path, further, FloodHeap::Entry(x, y + 1, label));
            if (!isDone(b - BW)) push(pixels[i - W] + path, further, FloodHeap::Entry(x, y - 1, label));
            setDone(b);
            out[i] = static_cast<std::uint16_t>(label);
            if (++labelled % 65536 == 0 && !GoOn(labelled, total)) return false;
        }
        return true;
    };
    try {
        if (!(pixels8 ? flood(pixels8) : flood(pixels16))) return nullptr;
    } catch (const std::bad_alloc&) {
        return noMemory();
    }
    heap = FloodHeap();
    std::vector<Tie>().swap(ties);
    done = LargeArray<std::uint64_t>();
    const auto at = [W](int x, int y) { return static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * W; };

    // Border flags: the labels met one pixel inside the top and left edges and on the
    // bottom and right edges.
    for (auto& [id, p] : points) p.flag = false;
    std::set<int> border;
    for (int x = 1; x <= W - 1; ++x) {
        if (H > 1) border.insert(out[at(x, 1)]);
        border.insert(out[at(x, H - 1)]);
    }
    for (int y = 1; y <= H - 1; ++y) {
        if (W > 1) border.insert(out[at(1, y)]);
        border.insert(out[at(W - 1, y)]);
    }
    for (int value : border)
        if (auto found = points.find(value); found != points.end()) found->second.flag = true;

    if (adjustSeeds) RecentreSeeds(*labels, points);
    return labels;
}

void CWatershedAlg::RecentreSeeds(const Image& labels, std::map<int, ZPoint>& points)
{
    struct Sum {
        long long sx = 0, sy = 0, n = 0;
    };
    std::vector<Sum> sums(kMaxLabel + 1);
    const int W = labels.GetWidth(), H = labels.GetHeight();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            Sum& s = sums[labels.Get(x, y)];
            s.sx += x;
            s.sy += y;
            ++s.n;
        }
    for (auto& [id, p] : points) {
        if (id < 0 || id > kMaxLabel || sums[id].n == 0 || p.flag) continue;
        const long long cx = sums[id].sx / sums[id].n, cy = sums[id].sy / sums[id].n;
        const long long px = static_cast<long long>(p.x), py = static_cast<long long>(p.y);
        if ((py - cy) * (py - cy) + (px - cx) * (px - cx) > 59) {
            p.x = static_cast<float>((px + cx) / 2);
            p.y = static_cast<float>((py + cy) / 2);
        } else {
            p.x = static_cast<float>(cx);
            p.y = static_cast<float>(cy);
        }
    }
}

void CWatershedAlg::MarkRegions(Image& labels, const std::map<int, ZPoint>& points)
{
    std::vector<std::uint8_t> outside(kMaxLabel + 1, 0);
    bool any = false;
    for (const auto& [id, p] : points)
        if (p.flag && p.iden >= 0 && p.iden <= kMaxLabel) outside[p.iden] = any = true;
    if (!any) return;
    const std::size_t n = static_cast<std::size_t>(labels.GetWidth()) * static_cast<std::size_t>(labels.GetHeight());
    if (labels.GetType() == kImageMono16) {
        std::uint16_t* buffer = static_cast<ImageMono16&>(labels).GetBuffer16();
        for (std::size_t i = 0; i < n; ++i)
            if (outside[buffer[i]]) buffer[i] = 1;
        return;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (outside[labels.GetAt(i)]) labels.SetAt(i, 1);
}

void CWatershedAlg::RemoveIsolatedPixels(Image& labels)
{
    const int W = labels.GetWidth(), H = labels.GetHeight();
    if (W < 3 || H < 3) return;
    // A pixel's new label depends on its left and upper neighbours as already changed and on
    // its right and lower ones as they were, whether the pixels are visited column by column
    // or row by row: a 16-bit label image is visited row by row, along its memory.
    if (labels.GetType() == kImageMono16) {
        std::uint16_t* buffer = static_cast<ImageMono16&>(labels).GetBuffer16();
        const std::size_t w = static_cast<std::size_t>(W);
        for (int y = 1; y <= H - 2; ++y) {
            std::uint16_t* row = buffer + static_cast<std::size_t>(y) * w;
            const std::uint16_t* up = row - w;
            const std::uint16_t* down = row + w;
            for (int x = 1; x <= W - 2; ++x) {
                const std::uint16_t v = row[x];
                if (v != row[x - 1] && v != row[x + 1] && v != up[x] && v != down[x]) row[x] = up[x];
            }
        }
        return;
    }
    for (int x = 1; x <= W - 2; ++x)
        for (int y = 1; y <= H - 2; ++y) {
            const std::uint16_t v = labels.Get(x, y);
            const std::uint16_t above = labels.Get(x, y - 1);
            if (v != labels.Get(x - 1, y) && v != labels.Get(x + 1, y) && v != above && v != labels.Get(x, y + 1))
                labels.Set(x, y, above);
        }
}

// --- Outline images and cell radius ---

int CWatershedAlg::DetectSkeletonImage(const Image& image, double& radius)
{
    radius = -1.0;
    std::map<std::uint16_t, int> histogram;
    image.GetValueHistogram(histogram);
    const double limit = 0.8 * image.GetWidth() * image.GetHeight();
    if (histogram.size() < 20)
        for (const auto& [value, count] : histogram)
            if (count > limit) return 1;
    radius = RadiusFromHistogram(histogram);
    return 0;
}

double CWatershedAlg::RadiusFromHistogram(const std::map<std::uint16_t, int>& histogram)
{
    if (histogram.empty()) return 0.0;
    std::vector<double> counts;
    counts.reserve(histogram.size());
    for (const auto& [value, count] : histogram) counts.push_back(count);
    std::stable_sort(counts.begin(), counts.end());
    const double m = counts[static_cast<std::size_t>(counts.size() * 0.5)];
    return std::sqrt(m / kPi);
}

double CWatershedAlg::EstimateCellRadius(const Image& labels)
{
    std::map<std::uint16_t, int> histogram;
    labels.GetValueHistogram(histogram);
    return RadiusFromHistogram(histogram);
}

int CWatershedAlg::LabelRegions(const Image& outlines, std::unique_ptr<Image>& labels)
{
    const int W = outlines.GetWidth(), H = outlines.GetHeight();
    labels = NewLabelImage(W, H);
    if (!labels) return -1;
    std::deque<std::pair<int, int>> queue;
    int L = 1;
    const auto fillPixel = [&](int x, int y, int label) {
        if (outlines.Get(x, y) != 0 || labels->Get(x, y) != 0) return;
        labels->Set(x, y, static_cast<std::uint16_t>(label));
        if (x + 1 < W && labels->Get(x + 1, y) == 0) queue.emplace_back(x + 1, y);
        if (x - 1 >= 0 && labels->Get(x - 1, y) == 0) queue.emplace_back(x - 1, y);
        if (y + 1 < H && labels->Get(x, y + 1) == 0) queue.emplace_back(x, y + 1);
        if (y - 1 >= 0 && labels->Get(x, y - 1) == 0) queue.emplace_back(x, y - 1);
    };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (outlines.Get(x, y) != 0 || labels->Get(x, y) != 0) continue;
            if (L > kMaxLabel) {
                labels.reset();
                Show(korvo::Format("The outline image has more than %d regions, more than 16-bit labels can number; "
                                   "it was not labelled.",
                                   kMaxLabel));
                return -1;
            }
            fillPixel(x, y, L);
            while (!queue.empty()) {
                const auto [qx, qy] = queue.front();
                queue.pop_front();
                fillPixel(qx, qy, L);
            }
            ++L;
        }
    FillBoundaryPixels(*labels);
    return L - 1;
}

void CWatershedAlg::FillBoundaryPixels(Image& labels)
{
    const int W = labels.GetWidth(), H = labels.GetHeight();
    std::unique_ptr<Image> copy;
    if (CImageLoader::CopyImage(copy, &labels) != 0 || !copy) return;
    for (int y = 0; y < H; ++y)
        for (int x = 1; x < W; ++x)
            if (copy->Get(x, y) == 0) labels.Set(x, y, copy->Get(x - 1, y));
    if (CImageLoader::CopyImage(copy, &labels) != 0 || !copy) return;
    for (int y = 1; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (copy->Get(x, y) == 0) labels.Set(x, y, copy->Get(x, y - 1));
    for (int y = 1; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (labels.Get(x, y) == 0) labels.Set(x, y, labels.Get(x, y - 1));
}
