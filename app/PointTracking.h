#pragma once

#include <string>
#include <vector>

#include "digitizing/CTemplate.h"
#include "digitizing/Point.h"

class CImageEntry;
namespace korvo {
class Progress;
}

// The tracking options of the "Tracking Parameters" dialog that go to the tracking driver.
struct TrackOptions {
    bool breakout = false;          // "Breakout Track"
    double threshold = 0.8;         // "Breakout Correlation"
    int refineSize = 5;             // "Refine Size"
    bool ignoreExisting = false;    // "Do Not Use Existing Locs": always search around the source
    bool pyramid = false;           // "Pyramid Track"
    bool relativeToFirst = false;   // "Relative to First Image" (Time Track Selected)
};

// One call of the tracking driver: the points `ids` of the source entry tracked into the
// target entry. Prepare and Finish run on the window's thread (they read and write the
// document's meshes and files); Run touches no document and may run on a worker.
struct TrackCall {
    CImageEntry* source = nullptr;
    CImageEntry* target = nullptr;
    std::vector<int> ids;
    CSearchParam params;
    TrackOptions options;

    // Filled by Prepare: per id the source position and the search centre (physical units),
    // or nothing for an id the source lacks.
    struct Item {
        int id = 0;
        bool inSource = false;
        double sourceX = 0, sourceY = 0;
        double searchX = 0, searchY = 0;
    };
    std::vector<Item> items;
    // Filled by Run: the tracked positions in target pixels with their correlation.
    std::vector<Point> results;
    bool cancelled = false;
    std::uint64_t samples = 0;   // bilinear samples taken
    // Filled by Run: the ids searched for but not found, in the order of the ids: no place of
    // the search region could be compared with the template (it lies outside the target, or
    // the image under it is flat). Their results are the search centre with the value -1.
    std::vector<int> untracked;
    // Filled by Finish: the source's polygons and multi-edges left out of the target because
    // they name points the target does not have (a file naming missing points cannot be read).
    int polygonsLeftOut = 0;
    int multiEdgesLeftOut = 0;
};

// Checks the call and readies it: "" when it can run, else why not (the parameters the
// tracker cannot search with; a missing image; a target digitisation file that exists but
// cannot be read, which must not be overwritten). A target whose mesh is empty first gets
// the points of its digitisation file, so tracking into it never loses them.
std::string PrepareTrackCall(TrackCall& call);
// Tracks every point with a fresh copy of the parameters (the breakout and pyramid searches
// change theirs), stepping the progress once per id; stops after the point under way when
// the progress is cancelled. The points are searched side by side on the imaging kit's
// threads (korvo::imaging::ThreadCount); the results, the log lines, the steps and where a
// cancel stops are those of one point after the other, whatever their number.
void RunTrackCall(TrackCall& call, korvo::Progress* progress);
// Puts the results into the target mesh. Cancelled: -1, nothing else happens (the target's
// file stays as it was). Otherwise the target takes the source's polygons and multi-edges
// (when they are different entries) whose points it has, counting those it cannot take; its
// digitisation file is written and read back, and the result is 1; 0 when that file could
// not be written (the write has said why).
int FinishTrackCall(TrackCall& call);
