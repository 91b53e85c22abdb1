/*
 * Turns a grey label image into one ready for edge extraction. RunPrepareForConversion drives the
 * steps on a framed copy: it lists the 4-connected regions of the labels, gives detached regions
 * labels of their own, writes a cell table beside the image, merges small cells and breaks up
 * four-label junctions; the caller's image is replaced at the very end. WriteCellInfo fills the
 * shared region tables that MergeSmallCells and the label queries read, so it has to run before
 * them. Those tables hold linear pixel indices and describe the image as it was listed; later
 * merging and junction changes do not update them.
 */
#include "conversion/PrepareForConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>

#include "images/CImageLoader.h"
#include "images/Image.h"
#include "platform/Format.h"
#include "platform/PathUtil.h"
#include "platform/ReplaceFile.h"

namespace {

bool IsGrey(const Image& image) {
    return image.GetType() == kImageMono8 || image.GetType() == kImageMono16;
}

// Negative sizes count as 0, since converting them to size_t would give a huge number. The product
// is formed in size_t because 70000 x 70000 = 4900000000 would overflow an int.
std::size_t PixelCountOf(const Image& image) {
    return static_cast<std::size_t>(std::max(image.GetWidth(), 0)) *
           static_cast<std::size_t>(std::max(image.GetHeight(), 0));
}

// The labels of the image, index = column + row * width.
std::vector<std::uint16_t> ReadLabels(const Image& image) {
    // An image without a buffer gives an empty list, which callers then treat as zero pixels.
    const std::size_t n = image.GetBuffer() ? PixelCountOf(image) : 0;
    std::vector<std::uint16_t> labels(n);
    if (n == 0) return labels;
    if (image.GetType() == kImageMono16) {
        // The block copy relies on rows stored without padding, so that index = column + row *
        // width also holds in the buffer.
        std::memcpy(labels.data(), image.GetBuffer(), 2 * n);
    } else if (image.GetType() == kImageMono8) {
        const std::uint8_t* bytes = image.GetBuffer();
        for (std::size_t i = 0; i < n; ++i) labels[i] = bytes[i];
    } else {
        // Colour images get here through RemoveIsolatedPixels, which does not ask for a grey type.
        for (std::size_t i = 0; i < n; ++i) labels[i] = image.GetAt(i);
    }
    return labels;
}

// Writes `text` to a temporary file beside `path` and renames it over `path`, so a failed write
// never leaves a half-written file or costs the old one.
bool WriteFileAtomically(const std::string& path, const std::string& text) {
    return korvo::WriteFileReplacing(path, text).ok;
}

// The ordered queue of the region fill: it always hands out its smallest pixel index. Keys
// come mostly in order (a fill sweeps a region row by row: the pixel below goes to the back,
// the next one to the right to the front), so they are kept as a sorted run with a moving
// head, which makes those pushes and every pop O(1). A run that grows beyond kSortedLimit
// turns into a binary min-heap (a sorted run already is one) for the rest of the region, so
// odd shapes never cost more than a heap.
class FillQueue {
public:
    // Serves both modes: the switch to a heap runs Compact, which leaves the head at 0, so a
    // drained heap has size 0 as well.
    bool Empty() const { return m_nHead == m_keys.size(); }
    void Clear() {
        m_keys.clear();
        m_nHead = 0;
        m_bHeap = false;
    }
    // Keeps the run ascending from m_nHead. With keys 5, 9 and 5 already popped, pushing 12
    // appends it, pushing 6 reuses the slot of the 5, and pushing 10 between 9 and 12 takes the
    // slower insertion.
    void Push(std::uint32_t key) {
        if (m_bHeap) {
            m_keys.push_back(key);
            std::push_heap(m_keys.begin(), m_keys.end(), std::greater<>());
            return;
        }
        // Empty() has to be tested first, because back() on an empty vector is undefined. Pop
        // clears a drained run, so an empty queue has no leftover keys here.
        if (Empty() || key > m_keys.back()) {
            m_keys.push_back(key);
        } else if (key < m_keys[m_nHead] && m_nHead > 0) {
            m_keys[--m_nHead] = key;
        } else {
            // Shifts the keys behind the insertion point, a cost bounded by kSortedLimit because a
            // longer run becomes a heap.
            const auto at = std::lower_bound(m_keys.begin() + static_cast<std::ptrdiff_t>(m_nHead), m_keys.end(), key);
            m_keys.insert(at, key);
        }
        // Happens at the 1025th waiting key. The popped slots must go first, since the heap
        // functions work from begin() and would treat stale keys as waiting ones.
        if (m_keys.size() - m_nHead > kSortedLimit) {
            Compact();
            m_bHeap = true;
        }
    }
    // The queue must not be empty; the fill tests Empty() before each call.
    std::uint32_t Pop() {
        // Heap mode lasts until the next Clear, even if the heap shrinks below the limit or
        // drains.
        if (m_bHeap) {
            std::pop_heap(m_keys.begin(), m_keys.end(), std::greater<>());
            const std::uint32_t key = m_keys.back();
            m_keys.pop_back();
            return key;
        }
        const std::uint32_t key = m_keys[m_nHead++];
        // A drained run starts again at slot 0. Otherwise the popped slots are dropped once there
        // are more than 4096 of them and they outnumber the waiting keys, so each erase moves
        // fewer keys than were popped since the last one and Pop stays O(1) on average.
        if (m_nHead == m_keys.size())
            Clear();
        else if (m_nHead > 4096 && 2 * m_nHead > m_keys.size())
            Compact();
        return key;
    }

private:
    static constexpr std::size_t kSortedLimit = 1024;
    void Compact() {
        m_keys.erase(m_keys.begin(), m_keys.begin() + static_cast<std::ptrdiff_t>(m_nHead));
        m_nHead = 0;
    }
    // Ascending from m_nHead to the end in run mode, a min-heap over its whole length in heap
    // mode.
    std::vector<std::uint32_t> m_keys;
    // Slots before it are already popped and free for Push to fill with smaller keys.
    std::size_t m_nHead = 0;
    bool m_bHeap = false;
};

}  // namespace

PrepareForConversion::PrepareForConversion() = default;
PrepareForConversion::~PrepareForConversion() = default;

// Gives 0 for other types, so no positive label counts as fitting there.
int PrepareForConversion::LargestLabel(const Image& image) {
    if (image.GetType() == kImageMono8) return 255;
    if (image.GetType() == kImageMono16) return 65535;
    return 0;
}

std::string PrepareForConversion::CellInfoPath(const std::string& imagePath) {
    return korvo::PathBeforeLastDot(imagePath) + "_CellInfo.txt";
}

// Returns a new image and leaves the source alone, or null with a message. If the two-pixel frame
// already carries one single label, that label serves as the outside and a plain copy is returned
// with borderAdded false. Either way pixel 0 belongs to the frame, which WriteCellInfo relies on
// when it takes the outside label from there.
std::unique_ptr<Image> PrepareForConversion::AddImageBorder(const Image* image, bool& borderAdded) {
    borderAdded = false;
    if (!image) {
        m_messages.push_back("No label image to frame.");
        return nullptr;
    }
    if (!IsGrey(*image)) {
        m_messages.push_back(kMonochromeOnlyMessage);
        return nullptr;
    }
    // Without a buffer the sizes become 0, so the scan below reads no pixel.
    const int w = image->GetBuffer() ? image->GetWidth() : 0;
    const int h = image->GetBuffer() ? image->GetHeight() : 0;

    // The frame is two pixels wide on each side; narrow images have overlapping or fewer
    // frame columns and rows, never any outside the image.
    std::vector<bool> seen(65536, false);
    int distinct = 0;
    auto look = [&](int c, int r) {
        const std::uint16_t v = image->Get(c, r);
        if (!seen[v]) {
            seen[v] = true;
            ++distinct;
        }
    };
    // Two distinct labels already settle that a frame is needed, so the scan ends after the row
    // where the second one turns up.
    for (int r = 0; r < h && distinct < 2; ++r) {
        const bool frameRow = r < 2 || r >= h - 2;
        if (frameRow) {
            for (int c = 0; c < w; ++c) look(c, r);
        } else {
            // For w = 1 the list is 0, 1, -1, 0 and the range test drops 1 and -1; for w = 3
            // column 1 comes twice, which does not change the count.
            for (int c : {0, 1, w - 2, w - 1})
                if (c >= 0 && c < w) look(c, r);
        }
    }

    std::unique_ptr<Image> result;
    if (distinct == 1) {
        if (CImageLoader::CopyImage(result, image) != 0 || !result) {
            m_messages.push_back("Not enough memory to copy the label image.");
            return nullptr;
        }
        return result;
    }

    // One above the largest label, so the frame cannot match a cell. It is computed as int: 65535
    // + 1 in 16 bits would wrap to 0, and an 8-bit image that uses 255 needs 256 and is refused.
    const int frameValue = static_cast<int>(image->GetMaxValue()) + 1;
    const int largest = LargestLabel(*image);
    if (frameValue > largest) {
        m_messages.push_back(korvo::Format(
            "Cannot add a frame: its value %d (largest label + 1) does not fit in a %d-bit image, "
            "whose largest value is %d.",
            frameValue, image->GetStorageBits(), largest));
        return nullptr;
    }
    // As wide as the frame tested above, so an image framed here is recognised as framed when it
    // is prepared again. A 10 x 10 image becomes 14 x 14.
    const int margins[4] = {2, 2, 2, 2};
    if (CImageLoader::PadImage(result, image, margins, static_cast<std::uint16_t>(frameValue)) != 0 || !result) {
        m_messages.push_back("Not enough memory to add a frame to the label image.");
        return nullptr;
    }
    borderAdded = true;
    return result;
}

// Returns 1, or -1 when the image cannot be listed or a label in several regions was not
// relabelled. With `relabel` the image itself is changed, so that each listed region ends up with
// its own label. The tables are reset first, so after an early return the queries find no labels.
int PrepareForConversion::WriteCellInfo(Image* image, const std::string& imagePath, bool relabel) {
    m_changedLabels.clear();
    m_bRelabelRefused = false;
    m_labelRegions.clear();
    m_regions.clear();
    m_regionPixels.clear();
    m_nListedWidth = m_nListedHeight = 0;
    if (!image) {
        m_messages.push_back("No label image for the cell information.");
        return -1;
    }
    if (!IsGrey(*image)) {
        m_messages.push_back(kMonochromeOnlyMessage);
        return -1;
    }

    // Pixel indices are kept as 32-bit values in the queue and in m_regionPixels; larger ones
    // would be cut off.
    if (PixelCountOf(*image) > 0xFFFFFFFFu) {
        m_messages.push_back(korvo::Format("The label image of %d x %d pixels is too large to list its cells.",
                                           image->GetWidth(), image->GetHeight()));
        return -1;
    }
    const std::vector<std::uint16_t> labels = ReadLabels(*image);
    const std::size_t n = labels.size();
    const std::size_t w = static_cast<std::size_t>(std::max(image->GetWidth(), 0));
    m_nListedWidth = w;
    // 0 when there is no buffer or no width, which also avoids dividing by 0.
    m_nListedHeight = w ? n / w : 0;

    // Region fill of every label but the outside. Scanning the indices upwards, each region is
    // met first at its smallest index, which is where the walk below starts filling it: its
    // label's first region, or the first of the regions that moved to a new label. The fill
    // takes the smallest queued index next, so its last pixel is the one the walk reports.
    // Regions are numbered in order of their smallest index.
    m_regionPixels.reserve(n);
    // A pixel is marked when queued, not when filled; otherwise two neighbours could both push it
    // and it would be counted twice.
    std::vector<std::uint8_t> state(n, 0);   // 0 untouched, 1 queued, 2 filled
    FillQueue queue;
    // The label of the top left pixel counts as outside wherever it occurs, so enclosed patches of
    // it are not listed either.
    const std::uint16_t outside = n ? labels[0] : 0;
    int maxValue = 0;
    for (std::size_t s = 0; s < n; ++s) {
        // Taken before the outside is skipped, because new labels must also differ from the frame.
        // With cells 1 to 7 and frame 8 the first new label is 9.
        maxValue = std::max<int>(maxValue, labels[s]);
        if (labels[s] == outside || state[s] != 0) continue;
        const std::uint16_t label = labels[s];
        Region region;
        region.m_nFirst = m_regionPixels.size();
        region.m_nSmallest = s;
        state[s] = 1;
        queue.Clear();
        queue.Push(static_cast<std::uint32_t>(s));
        while (!queue.Empty()) {
            const std::size_t p = queue.Pop();
            const std::size_t c = p % w;
            auto offer = [&](std::size_t q) {
                if (labels[q] == label && state[q] == 0) {
                    state[q] = 1;
                    queue.Push(static_cast<std::uint32_t>(q));
                }
            };
            // Pixels touching only at a corner are not joined. The column tests stop the fill from
            // wrapping: in an image 5 wide, index 5 follows index 4 but starts the next row.
            if (c > 0) offer(p - 1);                 // left
            if (c + 1 < w) offer(p + 1);             // right
            if (p >= w) offer(p - w);                // above
            if (p + w < n) offer(p + w);             // below
            state[p] = 2;
            m_regionPixels.push_back(static_cast<std::uint32_t>(p));
            // Ends as the last pixel filled, which need not be the largest index. In an image 4
            // wide, a U of pixels 1, 5, 9, 10, 11, 7 is filled in that order, so the result is 7.
            region.m_nLast = p;
        }
        // The region's pixels are the m_nCount entries of m_regionPixels from m_nFirst on; regions
        // lie there one after another.
        region.m_nCount = m_regionPixels.size() - region.m_nFirst;
        m_labelRegions[label].push_back(m_regions.size());
        m_regions.push_back(region);
    }

    // Each region beyond a label's first needs a new label: (largest value + 1) upwards.
    std::size_t extraRegions = 0;
    // A label in three regions adds 2, one new label for each region after its first.
    for (const auto& [label, regions] : m_labelRegions) extraRegions += regions.size() - 1;
    bool doRelabel = relabel;
    // Relabelling is all or nothing: with largest label 254 in an 8-bit image and two extra
    // regions, 254 + 2 = 256 exceeds 255 and no region is moved.
    if (relabel && extraRegions > 0 &&
        static_cast<std::size_t>(maxValue) + extraRegions > static_cast<std::size_t>(LargestLabel(*image))) {
        m_messages.push_back(korvo::Format(
            "%zu regions need new labels from %d to %zu, which do not fit in a %d-bit image "
            "(largest value %d); the image was not relabelled.",
            extraRegions, maxValue + 1, static_cast<std::size_t>(maxValue) + extraRegions,
            image->GetStorageBits(), LargestLabel(*image)));
        doRelabel = false;
        m_bRelabelRefused = true;
    }

    // Index to column and row: with width 4, index 7 gives column 3, row 1.
    auto position = [w](std::size_t index) {
        return korvo::Format("\t%zu\t%zu\n", index % w, index / w);
    };
    std::string text = "CellID\tNumber of Pixels\tPos_x\tPos_y\n";
    int result = 1;
    int currentMax = maxValue;
    // -1 marks a region that keeps its label.
    std::vector<int> finalLabel(m_regions.size(), -1);
    // New labels are larger than every label present, so the walk reaches them at its end.
    for (auto it = m_labelRegions.begin(); it != m_labelRegions.end(); ++it) {
        const int label = it->first;
        std::vector<std::size_t>& regions = it->second;
        const Region& first = m_regions[regions.front()];
        if (regions.size() == 1) {
            // A label in one piece is listed with its last filled pixel, while the lines of a
            // split label below give the smallest one.
            text += korvo::Format("%d\t%zu", label, first.m_nCount) + position(first.m_nLast);
            continue;
        }
        m_changedLabels.push_back(label);
        // Without relabelling, a split label gets no line in the text and makes the result -1; it
        // is still reported in m_changedLabels.
        if (!doRelabel) {
            result = -1;
            regions.erase(regions.begin());
            continue;
        }
        // All regions but the first move to one new label, which is split again when the walk
        // reaches it. With label 5 in regions A, B, C and largest label 8, B and C first become 9,
        // then C becomes 10, and m_changedLabels holds 5 and 9.
        const int newLabel = ++currentMax;
        // Copied before the list is cut to its first entry. It holds at least one region, so
        // rest.front() below is valid.
        std::vector<std::size_t> rest(regions.begin() + 1, regions.end());
        regions.resize(1);
        std::size_t restCount = 0;
        for (std::size_t id : rest) {
            restCount += m_regions[id].m_nCount;
            finalLabel[id] = newLabel;
        }
        text += korvo::Format("%d\t%zu", label, first.m_nCount) + position(first.m_nSmallest);
        text += korvo::Format("%d\t%zu", newLabel, restCount) + position(m_regions[rest.front()].m_nSmallest);
        // Inserting during the walk needs a container that keeps its iterators valid and its
        // labels ascending; otherwise the new label might not be visited.
        m_labelRegions.emplace(newLabel, std::move(rest));
    }

    // Each moved region is written once, with the label it ends up with.
    for (std::size_t id = 0; id < m_regions.size(); ++id) {
        if (finalLabel[id] < 0) continue;
        const Region& region = m_regions[id];
        const auto value = static_cast<std::uint16_t>(finalLabel[id]);
        for (std::size_t k = 0; k < region.m_nCount; ++k) image->SetAt(m_regionPixels[region.m_nFirst + k], value);
    }

    // A failed write adds a message but changes neither the result nor the relabelled image.
    const std::string infoPath = CellInfoPath(imagePath);
    if (!WriteFileAtomically(infoPath, text))
        m_messages.push_back(korvo::Format("Cannot write the cell information file \"%s\".", infoPath.c_str()));
    return result;
}

// Gives each listed label with fewer than minimumArea pixels the value of the pixel above its
// smallest index, and returns how many labels that were. The sizes come from the listing, so
// pixels gained in an earlier merge do not count.
int PrepareForConversion::MergeSmallCells(Image* image, double minimumArea) {
    if (!image || !IsGrey(*image) || !image->GetBuffer()) return 0;
    const std::size_t w = static_cast<std::size_t>(image->GetWidth());
    if (m_labelRegions.empty()) return 0;
    // The stored indices are tied to the width; in an image of another size they would point at
    // other pixels.
    if (w != m_nListedWidth || static_cast<std::size_t>(image->GetHeight()) != m_nListedHeight) {
        m_messages.push_back("The label image is not the size of the one whose cells were listed; no cell was merged.");
        return 0;
    }
    int merged = 0;
    for (const auto& [label, regions] : m_labelRegions) {
        if (regions.empty()) continue;
        std::size_t count = 0;
        for (std::size_t id : regions) count += m_regions[id].m_nCount;
        // A cell of exactly the minimum area stays. Written as a negated "less than", the test
        // also skips every label when the minimum is NaN.
        if (!(static_cast<double>(count) < minimumArea)) continue;
        // Regions are numbered by smallest index, so the first holds the label's smallest.
        const std::size_t smallest = m_regions[regions.front()].m_nSmallest;
        if (smallest < w) continue;   // row 0: no pixel above
        ++merged;
        // Read from the image as it is now: if the cell above was already merged, its new value is
        // passed on. The value may also be that of the outside, which then absorbs the cell.
        const std::uint16_t value = image->GetAt(smallest - w);
        for (std::size_t id : regions) {
            const Region& region = m_regions[id];
            for (std::size_t k = 0; k < region.m_nCount; ++k)
                image->SetAt(m_regionPixels[region.m_nFirst + k], value);
        }
    }
    return merged;
}

// Looks for 2 x 2 blocks of four different labels and returns how many it changed. Blocks are
// visited column by column, top to bottom, on a copy edited in place, so a change can create or
// remove a junction for a later block.
int PrepareForConversion::ConvertQuadJunctions(Image* image) {
    if (!image || !IsGrey(*image) || !image->GetBuffer()) return 0;
    const int w = image->GetWidth();
    const int h = image->GetHeight();
    std::vector<std::uint16_t> v = ReadLabels(*image);
    const std::vector<std::uint16_t> before = v;
    auto at = [&](int c, int r) -> std::uint16_t& {
        return v[static_cast<std::size_t>(c) + static_cast<std::size_t>(r) * static_cast<std::size_t>(w)];
    };
    int count = 0;
    for (int i = 1; i < w; ++i) {
        for (int r = 0; r + 1 < h; ++r) {
            const std::uint16_t a = at(i - 1, r), b = at(i, r), c = at(i - 1, r + 1), d = at(i, r + 1);
            if (a == b || a == c || a == d || b == c || b == d || c == d) continue;
            ++count;
            // Spreads the lower right label over both rows of up to three columns, clipped at the
            // right edge. The block 1 2 / 3 4 becomes 1 4 / 3 4, which has three labels.
            for (int k = i; k <= i + 2 && k < w; ++k) {
                at(k, r) = d;
                at(k, r + 1) = d;
            }
            // The block one row up was already scanned and now has d in its lower right corner.
            // With `a` in both of its left pixels it holds at most three labels, so the change
            // cannot turn it into a four-label junction.
            if (r >= 1) at(i - 1, r - 1) = a;
        }
    }
    if (count > 0)
        for (std::size_t k = 0; k < v.size(); ++k)
            if (v[k] != before[k]) image->SetAt(k, v[k]);
    return count;
}

// Relabels pixels that differ from all four direct neighbours. The outermost rows and columns are
// left alone because they lack a neighbour, so an image under 3 pixels in either direction has
// nothing to do.
void PrepareForConversion::RemoveIsolatedPixels(Image* image) {
    if (!image || !image->GetBuffer()) return;
    const int w = image->GetWidth();
    const int h = image->GetHeight();
    if (w < 3 || h < 3) return;
    // Worked on a copy of the labels in the same order, so later pixels see earlier changes;
    // only the pixels that changed are written back (with Set, which also serves colour images).
    std::vector<std::uint16_t> v = ReadLabels(*image);
    const std::size_t stride = static_cast<std::size_t>(w);
    std::vector<std::size_t> changed;
    for (int col = 1; col + 1 < w; ++col) {
        for (int row = 1; row + 1 < h; ++row) {
            const std::size_t i = static_cast<std::size_t>(col) + static_cast<std::size_t>(row) * stride;
            const std::uint16_t a = v[i];
            const std::uint16_t b = v[i + 1];        // right
            const std::uint16_t c = v[i - 1];        // left
            const std::uint16_t d = v[i + stride];   // below
            const std::uint16_t e = v[i - stride];   // above
            if (a == b || a == c || a == d || a == e) continue;
            // Takes a value that two neighbours share, the right one's first, then the left one's.
            // The starting value `d` covers the remaining cases: above and below agree, or all
            // four differ. With right 2, left 3, below 2, above 3 the result is 2.
            std::uint16_t to = d;
            if (b == c || b == d || b == e)
                to = b;
            else if (c == d || c == e)
                to = c;
            v[i] = to;
            changed.push_back(i);
        }
    }
    for (std::size_t i : changed)
        image->Set(static_cast<int>(i % stride), static_cast<int>(i / stride), v[i]);
}

// The labels of the last listing: new labels from relabelling are included, the outside is not,
// and cells merged since then still appear.
std::vector<int> PrepareForConversion::GetLabels() const {
    std::vector<int> labels;
    labels.reserve(m_labelRegions.size());
    for (const auto& entry : m_labelRegions) labels.push_back(entry.first);
    return labels;
}

// 0 for a label that is not listed, the outside label among them.
std::size_t PrepareForConversion::LabelPixelCount(int label) const {
    const auto it = m_labelRegions.find(label);
    if (it == m_labelRegions.end()) return 0;
    std::size_t count = 0;
    for (std::size_t id : it->second) count += m_regions[id].m_nCount;
    return count;
}

std::vector<std::size_t> PrepareForConversion::LabelPixels(int label) const {
    std::vector<std::size_t> pixels;
    const auto it = m_labelRegions.find(label);
    if (it == m_labelRegions.end()) return pixels;
    for (std::size_t id : it->second) {
        const Region& region = m_regions[id];
        pixels.insert(pixels.end(), m_regionPixels.begin() + static_cast<std::ptrdiff_t>(region.m_nFirst),
                      m_regionPixels.begin() + static_cast<std::ptrdiff_t>(region.m_nFirst + region.m_nCount));
    }
    // Needed because a region is stored in fill order, such as 1, 5, 9, 10, 11, 7, and the index
    // ranges of several regions can interleave.
    std::sort(pixels.begin(), pixels.end());
    return pixels;
}

// Labels 5 and 9 print as "2 (5 9)"; without any, the line ends after the 0 and no bracket is
// opened or closed.
std::string PrepareForConversionResult::Summary() const {
    std::string text = korvo::Format("Border added: %s\n", m_bBorderAdded ? "yes" : "no");
    text += korvo::Format("Labels found in separate regions: %zu", m_changedLabels.size());
    for (std::size_t k = 0; k < m_changedLabels.size(); ++k)
        text += korvo::Format("%s%d", k == 0 ? " (" : " ", m_changedLabels[k]);
    text += m_changedLabels.empty() ? "\n" : ")\n";
    text += korvo::Format("Small cells merged: %d\n", m_nMergedCells);
    text += korvo::Format("Four-cell junctions converted: %d\n", m_nQuadJunctions);
    return text;
}

PrepareForConversionResult RunPrepareForConversion(std::unique_ptr<Image>& image, const std::string& imagePath,
                                                   std::optional<double> minimumArea) {
    return RunPrepareForConversion(image, imagePath, [minimumArea] { return minimumArea; });
}

// Until the last step all work is done on a copy, so an early return leaves `image` untouched and
// the reason in m_messages. askMinimumArea is called after the attempt to write the cell file, and
// its answer decides whether small cells are merged.
PrepareForConversionResult RunPrepareForConversion(std::unique_ptr<Image>& image, const std::string& imagePath,
                                                   const std::function<std::optional<double>()>& askMinimumArea) {
    PrepareForConversionResult result;
    if (!image) {
        result.m_messages.push_back("No label image to prepare.");
        return result;
    }
    if (!IsGrey(*image)) {
        result.m_messages.push_back(kMonochromeOnlyMessage);
        return result;
    }
    PrepareForConversion prepare;
    bool borderAdded = false;
    std::unique_ptr<Image> prepared = prepare.AddImageBorder(image.get(), borderAdded);
    if (!prepared) {
        result.m_messages = prepare.GetMessages();
        return result;
    }
    // The return value is not used: problems are kept as messages and the run goes on. If the
    // image was too large to list, the tables are empty and merging does nothing.
    prepare.WriteCellInfo(prepared.get(), imagePath, true);
    // An empty function counts as no answer, since calling it would throw. NaN and infinity are
    // treated the same way below, so no merge takes place.
    std::optional<double> minimumArea = askMinimumArea ? askMinimumArea() : std::nullopt;
    if (minimumArea && !std::isfinite(*minimumArea)) minimumArea.reset();
    result.m_minimumArea = minimumArea;
    // The fraction is dropped for the comparison: 20.9 becomes 20, so a cell of 20 pixels stays,
    // while m_minimumArea keeps 20.9.
    if (minimumArea) result.m_nMergedCells = prepare.MergeSmallCells(prepared.get(), std::trunc(*minimumArea));
    // Has to follow the merge, which can bring four labels together and which writes whole listed
    // regions, overwriting pixels changed here.
    result.m_nQuadJunctions = prepare.ConvertQuadJunctions(prepared.get());
    result.m_nStatus = 1;
    result.m_bBorderAdded = borderAdded;
    result.m_changedLabels = prepare.GetChangedLabels();
    result.m_bRelabelRefused = prepare.RelabelRefused();
    result.m_messages = prepare.GetMessages();
    image = std::move(prepared);
    return result;
}
