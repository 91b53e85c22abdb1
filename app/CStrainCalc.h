#pragma once

#include <string>
#include <vector>

#include "platform/Vector2.h"

class CKorvoDoc;
class CImageEntry;
class ProgressSession;

// The strain rates of a document's image sequence: a 3 x 3 grid of points laid in the middle
// of the first image, every point of the first image tracked from image to image, the
// principal strains between the first and the last image from the eight outer grid points
// around the centre one, turned into rates in per cent per hour (the images' sequence
// numbers count minutes) and stored as misc values (rate1, rate2, direction x, y) of the grid's
// centre point in every image.
class CStrainCalc {
public:
    virtual ~CStrainCalc() = default;

    // 1 when the rates were stored in every image; 0 when nothing was stored, with the reason
    // in Failure() (the tracking cancelled, a grid point lost, a fit that fails, or first and
    // last images at the same time).
    int Run(CKorvoDoc& doc, ProgressSession* session);
    const std::string& Failure() const { return m_failure; }

    // The three steps of Run.
    bool CreateGrid();
    bool TrackAll(CKorvoDoc& doc, ProgressSession* session);
    bool ComputeStrainRates();

    double strain1 = 0.0, strain2 = 0.0;
    Vector2 direction;
    double rate1 = 0.0, rate2 = 0.0;
    // The grid's point ids column by column (the centre is the fifth).
    std::vector<int> m_gridIds;

private:
    std::vector<CImageEntry*> m_entries;   // the document's entries, null slots left out
    std::string m_failure;
};
