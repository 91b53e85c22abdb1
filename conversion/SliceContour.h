#pragma once

#include <vector>

#include "platform/Vector2.h"
#include "platform/geometry/ConvexPolygon2.h"

// One cell outline of one slice of a stack, with what the grouping across slices decides
// from: its area, hull and centroid, its nearest outlines in the slice below and above, and
// the scores of every (below, itself, above) triplet of those candidates.
struct SliceContour {
    static constexpr unsigned kEmpty = 999888777;   // a candidate slot without an outline

    // Builds the outline (counter-clockwise: a clockwise list is reversed), its convex hull,
    // mean point and fan centroid; candidates empty, tables 0, no best combination, no group.
    // The caller makes sure the points hold at least three distinct positions.
    SliceContour(unsigned key, int slice, int cellIndex, std::vector<Vector2> points);

    // The fields every pass over all outlines reads come first, so one cache line serves a
    // pass; the outline geometry and the per-combination tables follow.
    unsigned Key = 0;
    int Slice = 0;
    int CellIndex = 0;
    int Group = -1;
    int BestCombination = -1;
    int BestBelow = -1;
    int BestAbove = -1;
    double BestScore = -1.0;
    double Area = -1.0;
    Vector2 Centroid;
    unsigned BelowIDs[4] = {kEmpty, kEmpty, kEmpty, kEmpty};
    unsigned AboveIDs[4] = {kEmpty, kEmpty, kEmpty, kEmpty};
    std::vector<Vector2> Points;
    ConvexPolygon2 Outline;
    ConvexPolygon2 Hull;
    Vector2 MeanPoint;
    // One entry per combination c = below slot j + 4 x above slot i.
    double Straightness[16] = {};
    double OverlapBelow[16] = {};
    double OverlapAbove[16] = {};
    double TripletScores[16] = {};
    double MeanRelativeAreas[16] = {};
    double AreaRatioScores[16] = {};
};

// min(X / B, 1) x min(X / A, 1): 1 when the outline is at least as large as both partners.
double AreaRatioScore(double below, double x, double above);

// Number of distinct positions among the points (exactly equal coordinates count once).
int CountDistinctPoints(const std::vector<Vector2>& points);
