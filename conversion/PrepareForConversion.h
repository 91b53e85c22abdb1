#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Image;

// Preparation of a grey (8- or 16-bit) label image before it becomes a Cell2D model: every
// pixel carries the label of its cell, the label of the top-left pixel is the outside.
// The operations, in the order the "Prepare For Conversion" command runs them:
//   AddImageBorder        a frame of (largest label + 1), two pixels wide, when cells touch the edge
//   WriteCellInfo         one "_CellInfo.txt" line per cell; a label found in separate regions
//                         keeps the region of its smallest pixel index, the other regions get
//                         new labels above the largest
//   MergeSmallCells       cells below a minimum area take the label of the pixel above them
//   ConvertQuadJunctions  four labels meeting at one point become two three-label junctions
// RemoveIsolatedPixels is the clean-up that the conversion runs on the label image first.
//
// Pixels are addressed by index = column + row * width (Image::GetIndex) and read as 16-bit
// unsigned labels. Regions are four-connected: pixels touching only at a corner are separate.
// Every neighbour access is checked against the image, so no operation needs the frame to stay
// inside the image. A label or frame value that would not fit the pixel type (above 255 for
// 8-bit, 65535 for 16-bit images) is refused with a message and the image is left unchanged.
//
// The object holds the label pixel map that WriteCellInfo fills and MergeSmallCells reads, the
// changed labels and the messages of the last operations; it borrows the images it is given.
// Work is linear in the number of pixels whatever the number of labels: one region fill over
// the image (its ordered queue costs O(1) per pixel on ordinary cell shapes, at most a log
// factor on odd ones) and per-label tables instead of per-label scans of the image.
class PrepareForConversion {
public:
    PrepareForConversion();
    ~PrepareForConversion();
    PrepareForConversion(const PrepareForConversion&) = delete;
    PrepareForConversion& operator=(const PrepareForConversion&) = delete;

    // Collects the labels of the two-pixel frame (columns 0, 1, width - 2, width - 1 and rows 0,
    // 1, height - 2, height - 1). One label: an unchanged copy, borderAdded false. Otherwise the
    // image enlarged by 2 pixels on each side, the new pixels (largest value + 1), borderAdded
    // true. Null, with a message, for a colour image or when the frame value does not fit.
    // The returned image belongs to the caller.
    std::unique_ptr<Image> AddImageBorder(const Image* image, bool& borderAdded);

    // Fills the label pixel map (all labels but the outside) and writes the cell-info file
    // CellInfoPath(imagePath): a header "CellID\tNumber of Pixels\tPos_x\tPos_y", then one line
    // per label as the walk in ascending label order reaches it. A label in one region gives
    // its pixel count and the position of the last pixel of its region fill. A label found in
    // several regions is appended to the changed labels; with relabel on, its other regions
    // move to new = (largest value + 1), and the file gets the line of the label's first region
    // and of the new label (count and position of the smallest index each); the walk reaches
    // the new label later, which gives it a further line or splits it again. With relabel off
    // no line is written for it and its map entry keeps only the pixels outside its first
    // region. Returns 1, or -1 when a label was found in several regions and was not relabelled
    // (relabel off, or the new labels would not fit the pixel type: a message, image unchanged).
    // The file is replaced atomically; one that cannot be written gives a message and the rest
    // still runs. -1 with a message for a null or colour image.
    int WriteCellInfo(Image* image, const std::string& imagePath, bool relabel);

    // For every label of the map in ascending order with fewer pixels than minimumArea: its
    // pixels (as the map holds them) take the value of the pixel one row above its smallest
    // index, read from the image as changed so far. A cell in row 0 has no pixel above and is
    // left alone. The map is not updated. Returns the number of cells merged.
    int MergeSmallCells(Image* image, double minimumArea);

    // Column by column from 1 to width - 1, row by row from 0 to height - 2, on the image as
    // changed so far: where A = (i-1, r), B = (i, r), C = (i-1, r+1), D = (i, r+1) all differ,
    // (i..i+2, r) and (i..i+2, r+1) take D's value and (i-1, r-1) takes A's value; pixels
    // outside the image are skipped. Returns the number of junctions converted.
    int ConvertQuadJunctions(Image* image);

    // In place, columns 1..width-2 (outer) and rows 1..height-2 (inner), later pixels seeing
    // earlier changes: a pixel a that differs from all four neighbours b (right), c (left),
    // d (below), e (above) becomes b if b equals c, d or e; else c if c equals d or e; else d.
    // The one-pixel frame of the image is never changed.
    static void RemoveIsolatedPixels(Image* image);

    // The full path up to the last '.' of its file name (the whole path when the name has
    // none) followed by "_CellInfo.txt".
    static std::string CellInfoPath(const std::string& imagePath);

    // 255 for an 8-bit, 65535 for a 16-bit grey image, 0 for any other.
    static int LargestLabel(const Image& image);

    // The labels found in more than one region, in the order found.
    const std::vector<int>& GetChangedLabels() const { return m_changedLabels; }
    // Whether the last WriteCellInfo with relabel on left those labels as they were (their new
    // labels would not fit the pixel type).
    bool RelabelRefused() const { return m_bRelabelRefused; }
    // The labels of the label pixel map, ascending.
    std::vector<int> GetLabels() const;
    // Number of pixels the map holds for the label (0 for a label not in the map).
    std::size_t LabelPixelCount(int label) const;
    // The pixel indices the map holds for the label, ascending.
    std::vector<std::size_t> LabelPixels(int label) const;

    // Messages of the operations since the object was made, oldest first; each names what was
    // refused or what failed.
    const std::vector<std::string>& GetMessages() const { return m_messages; }

private:
    struct Region {
        std::size_t m_nFirst = 0;     // offset of its pixels in m_regionPixels
        std::size_t m_nCount = 0;
        std::size_t m_nSmallest = 0;  // smallest pixel index: where its fill starts
        std::size_t m_nLast = 0;      // the pixel its ordered region fill processes last
    };

    std::vector<int> m_changedLabels;
    bool m_bRelabelRefused = false;
    // Label pixel map: label -> its regions (ids into m_regions, ascending = by smallest index).
    std::map<int, std::vector<std::size_t>> m_labelRegions;
    std::vector<Region> m_regions;
    std::vector<std::uint32_t> m_regionPixels;   // pixels of each region in fill order
    std::size_t m_nListedWidth = 0;              // size of the image WriteCellInfo listed
    std::size_t m_nListedHeight = 0;
    std::vector<std::string> m_messages;
};

// The texts of the "Prepare For Conversion" command.
inline constexpr const char* kMonochromeOnlyMessage = "Only monochrome images supported\n";
inline constexpr const char* kMinimumAreaPrompt =
    "Enter minimum area for a single cell (pixels):\nSmall cells will be merged.";

// What the "Prepare For Conversion" sequence did.
struct PrepareForConversionResult {
    int m_nStatus = -1;                 // 1 prepared; -1 refused (see the messages), image unchanged
    bool m_bBorderAdded = false;
    std::vector<int> m_changedLabels;
    bool m_bRelabelRefused = false;     // those labels were left as they were (no new label fits)
    std::optional<double> m_minimumArea;   // the area cells were merged under (none: no merge)
    int m_nMergedCells = 0;
    int m_nQuadJunctions = 0;
    std::vector<std::string> m_messages;
    // One line each for the border flag, the changed labels, the merged cells and the converted
    // junctions, for the output window.
    std::string Summary() const;
};

// The command's sequence on a label image: AddImageBorder, WriteCellInfo (relabel on) with the
// cell-info file named after imagePath, MergeSmallCells with the minimum area truncated to an
// integer (skipped without one: the prompt was cancelled), ConvertQuadJunctions. On success the
// prepared image replaces `image`; when refused (null or colour image, a frame value that does
// not fit) `image` is left as it was.
PrepareForConversionResult RunPrepareForConversion(std::unique_ptr<Image>& image, const std::string& imagePath,
                                                   std::optional<double> minimumArea);
// The same, with the minimum area asked only once the cell-info file is written (the command
// asks the user then); the answer nullopt merges nothing.
PrepareForConversionResult RunPrepareForConversion(std::unique_ptr<Image>& image, const std::string& imagePath,
                                                   const std::function<std::optional<double>()>& askMinimumArea);
