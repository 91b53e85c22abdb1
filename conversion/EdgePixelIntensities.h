#pragma once

#include <string>
#include <vector>

class CImageEntry;
class Image;

// Mean image brightness along the digitised edges of a series of images, written as CSV
// tables beside the first image: brightness by time and edge, brightness paired with the
// edge's value (Special1) in the image's engine model, and the same for four fixed groups of
// edges of the embryo outline.

// The mean image value in the box laid along the segment a-b: half `span` wide on each side,
// `reduction` shorter at each end. -1 when the segment is shorter than twice the reduction,
// when the box has no area (a point, a span of 0, a reduction of exactly half the length) or
// when no whole pixel of the image lies inside.
double EdgeBoxMean(const Image& image, double ax, double ay, double bx, double by, double span, double reduction);

// Measures every edge of every entry's digitisation (its value takes the measure), then
// writes the tables "_PixIntensityAll.csv", "_PixVFMAll.csv" and those of the groups, named
// after the first entry's image path without its extension. 1 when all were written; -1 as
// soon as one cannot be (`error` names it; those written before stay). Entries need their
// image; one without gives -1 for all its edges.
int GetEdgePixelIntensities(const std::vector<CImageEntry*>& entries, double span, double reduction,
                            std::string* error = nullptr);

// The two halves of it: the measure of one entry's edges (which needs its image, and only
// while measuring), and the tables of entries measured already.
void MeasureEdgePixelIntensities(CImageEntry& entry, double span, double reduction);
int WriteEdgePixelIntensityTables(const std::vector<CImageEntry*>& entries, double span, std::string* error = nullptr);

// The paths of the tables written for a set whose first image is `firstImagePath`, in the
// order they are written.
std::vector<std::string> EdgePixelIntensityTableFiles(const std::string& firstImagePath);

// The table texts (the entries measured already).
std::string PixIntensityTable(const std::vector<CImageEntry*>& entries, const std::vector<int>& edgeIds, double span);
std::string PixVFMTable(const std::vector<CImageEntry*>& entries, const std::vector<int>& edgeIds);
