#pragma once

#include <map>

class ZTri;

// Turns a stack of slice images, each with a two-dimensional cell model, into
// three-dimensional results. For now it holds the fit of a triple-junction line through the
// slices, which the triplet table uses; it reads none of the object's fields.
class CSliceTo3DModel {
public:
    CSliceTo3DModel() = default;
    virtual ~CSliceTo3DModel() = default;

    // `slices`: the entries of one triplet by ascending z-stack. With more than one entry,
    // vector 0's z becomes zStack x zScale and a curve is fitted through the centres (a natural
    // cubic spline over the parameters 0 .. n - 1, or with bSpline an open B-spline of degree
    // min(3, n - 1) with the centres as control points, whose parameter 0 .. 1 is given the
    // slice number and so reaches its end at the second slice). Each entry's arm vectors
    // (1 to 3) are taken across the curve's tangent at that entry (as they are for a single
    // entry), normalised into vectors 5 to 7, and the force balance of the three with the
    // first tension 1 gives vector 4 = (1, T2, T3); a balance without a solution keeps vector 4.
    // Returns 1.
    int FitEdgeSpline3D(std::map<int, ZTri>& slices, double zScale, bool bSpline);
};
