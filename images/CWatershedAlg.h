#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ZPoint.h"

class Image;

namespace korvo {
class Prompts;
}

// One seed found by CreateSeeds: the region label it will flood with and its pixel position.
struct WatershedSeed {
    int label = 0;
    int x = 0;   // column
    int y = 0;   // row
};

// The image algorithms of watershed segmentation of membrane images (bright membranes, dark
// cell interiors) and of segmented images:
//   seeds      PrepareSeedImage, CreateSeeds: one seed per flat dark minimum
//   flood      MarkSeeds, Flood, MarkRegions, RemoveIsolatedPixels: a label image grown from
//              the seeds, regions touching the border merged into the outside (label 1)
//   outlines   DetectSkeletonImage, LabelRegions, EstimateCellRadius: outline (skeleton)
//              images turned into label images, and the typical cell radius of a label image
// Seed points are the image's digitised points, a map from point id to ZPoint visited in
// ascending id; their flag is the border flag (the seed's region touches the image border).
//
// Labels are 16-bit: more than 65,535 labels are refused with a message rather than wrapped.
// No state besides where messages go: create one on the stack for each call. Every image
// returned is new and belongs to the caller.
class CWatershedAlg {
public:
    static constexpr int kMaxLabel = 65535;

    // Messages go to `prompts`; null: the application's prompts.
    explicit CWatershedAlg(korvo::Prompts* prompts = nullptr) : m_pPrompts(prompts) {}

    // Told how far CreateSeeds and Flood are (done of total) now and then; when it returns
    // false the operation stops: CreateSeeds returns -2 with nothing appended, Flood null
    // with the points unchanged. Empty: no progress.
    void SetProgress(std::function<bool(long long done, long long total)> progress) { m_progress = std::move(progress); }

    // A copy of the image equalised (tiles of 128 x 128, 8-bit) and median-filtered with
    // kernels 3, 7, 11, ... while the step k = 4, 8, 12, ... stays within 0.4 x diameter.
    // A diameter of 4 or less is warned about (the copy is still made). Null only when the
    // copy cannot be allocated.
    std::unique_ptr<Image> PrepareSeedImage(const Image& image, int diameter);

    // Appends one seed per flat minimum (two or more equal pixels, none with a lower
    // neighbour, none 0, none on the outermost rows and columns) at the mean of its pixels
    // other than the first met, labels 2, 3, 4, ... in the order found (rows, then columns).
    // The flat areas are searched with an explicit stack, so any plateau size is safe.
    // Returns the number of seeds appended, or -1 with a message and nothing appended when
    // there would be more labels than 16 bits hold.
    int CreateSeeds(const Image& image, std::vector<WatershedSeed>& seeds);

    // A copy of the image in which every point at least 5 pixels inside the border (strict)
    // darkens the square from trunc(x - 4) while < x + 4 (rows alike) to a third.
    std::unique_ptr<Image> MarkSeeds(const Image& image, const std::map<int, ZPoint>& points);

    // The label image (ImageMono16, 0 = unlabelled) flooded from the points' labels (iden)
    // in rising priority; clears the points' flags and sets those of the points whose id is
    // a label met on row 1, row H - 1, column 1 or column W - 1; with adjustSeeds, moves the
    // seeds towards their region centres (RecentreSeeds). An image whose largest value is 0
    // floods as if it were 1 (with a warning); without points, a warning and an empty label
    // image. Null, with a message and the points unchanged, when a point's label is 0 (the
    // mark of pixels not reached yet) or above 65,535, its position outside the image, or the
    // queue finds no memory. Among entries of equal priority the one of the shorter path from
    // its seed (four-neighbour steps) leaves the queue first, so that a plateau goes to its
    // nearest seeds whatever its size; entries equal in both leave in one fixed order (that of
    // the standard library's binary heap), so the labels never change from run to run nor with
    // the speed of the queue.
    std::unique_ptr<Image> Flood(const Image& image, std::map<int, ZPoint>& points, bool adjustSeeds);

    // Each point whose id names a region and whose flag is clear moves to its region's
    // centroid (whole numbers), or half way there when it lies more than sqrt(59) away.
    void RecentreSeeds(const Image& labels, std::map<int, ZPoint>& points);

    // The regions of flagged points become the outside: their labels (iden) turn to 1.
    void MarkRegions(Image& labels, const std::map<int, ZPoint>& points);

    // In place, columns 1 .. W - 2 outer and rows 1 .. H - 2 inner: a pixel equal to none of
    // its four neighbours takes the label of the pixel above. Narrower than 3: unchanged.
    static void RemoveIsolatedPixels(Image& labels);

    // 1 for an outline image (fewer than 20 values, one covering more than 80 % of the
    // pixels), radius -1; otherwise 0 and the radius estimated from the value histogram.
    int DetectSkeletonImage(const Image& image, double& radius);
    // sqrt(median count / pi) over the histogram's counts (upper middle for an even number);
    // 0 for an empty histogram.
    static double RadiusFromHistogram(const std::map<std::uint16_t, int>& histogram);
    static double EstimateCellRadius(const Image& labels);

    // The label image (ImageMono16, TIFF) of an outline image: the 4-connected zero areas
    // numbered from 1 as rows and columns first meet them, then the outline pixels given the
    // labels of their neighbours (left, then above). Returns the number of regions, or -1
    // with a message and `labels` null when there are more than 65,535.
    int LabelRegions(const Image& outlines, std::unique_ptr<Image>& labels);
    // The three passes that give the remaining 0 pixels the label at their left, then above.
    static void FillBoundaryPixels(Image& labels);

    // The texts shown.
    static constexpr const char* kDiameterTooSmall = "Average cell diameter is too small. Select bigger number";
    static constexpr const char* kMaxPixZero = "Error MaxPix = 0\n";
    static constexpr const char* kNoSeeds = "Error Seeds.size = 0\n";

private:
    void Show(const std::string& text) const;
    bool GoOn(long long done, long long total) const { return !m_progress || m_progress(done, total); }

    korvo::Prompts* m_pPrompts = nullptr;
    std::function<bool(long long, long long)> m_progress;
};
