#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "digitizing/CTemplate.h"
#include "digitizing/Point.h"

class Image;

// Correlation scores below 0 that mark a failure rather than a match.
inline constexpr double kScoreNotTracked = -1.0;   // no candidate scored
inline constexpr double kScoreFlat = -2.0;         // template or target patch without variation
inline constexpr double kScoreExcess = -3.0;       // a score above 1 (numerical excess)

// Longest run of window moves of the follow-up search: a match that keeps drifting ends the
// widening there and takes its final fine search where it stands.
inline constexpr int kMaxFollowMoves = 200;

// A tracker: finds where a point of one image lies in another.
class CTracker {
public:
    virtual ~CTracker() = default;
    virtual int Track(const Image* frameA, const Image* frameB, CSearchParam* param, Point point, Point* result) = 0;
};

// Normalised cross-correlation tracker. The template is cut around the point in the source
// image, mapped into the target through the deformation matrix F, and scored at candidate
// positions of the search window; the best position, optionally refined below one pixel,
// becomes the tracked position. All positions are physical coordinates of their image.
//
// Every search refuses parameters it cannot finish with (a sampling step or half size of 0,
// a refine size below 2): it returns 0 and leaves the result as it was. CheckParameters says
// why.
class CNCCTracker : public CTracker {
public:
    // The basic search: 2 when it stopped early at a score above the threshold (breakout),
    // 1 after a full search, 0 when refused.
    int TrackPoint(const Image* source, const Image* target, CSearchParam* param, Point point, Point* result,
                   bool breakout, double breakoutThreshold, bool log);
    // The breakout search: stops at the first candidate above the threshold, then follows the
    // match with windows of half size refineSize and finishes with a quarter-pixel search
    // around the best match.
    int TrackPointWiderSearch(const Image* source, const Image* target, CSearchParam* param, Point point,
                              Point* result, double threshold, int refineSize);
    // The coarse-to-fine search at steps of 4, 2 and 1 pixels; 1, or 0 when refused.
    int TrackPointAdaptive(const Image* source, const Image* target, CSearchParam* param, Point point,
                           Point* result, bool breakout, double threshold, int refineSize);
    // The follow-up of the breakout search (half size refineSize).
    int TrackPointFollow(const Image* source, const Image* target, CSearchParam* param, Point point,
                         Point* result, int refineSize);

    // TrackPoint without breakout, threshold 0.8, log on.
    int Track(const Image* frameA, const Image* frameB, CSearchParam* param, Point point, Point* result) override;

    // Why the parameters cannot be searched with ("" when they can). refineSize < 0: not used.
    static std::string CheckParameters(const CSearchParam& param, int refineSize);

    // Template samples scored since construction (for measuring throughput).
    std::uint64_t SampleCount() const { return m_samples; }

    // Whether the whole candidate positions of a search are scored from samples of the target
    // taken once per search (the default) or each sampled anew; the positions and scores are
    // the same bit for bit. Sampling anew is the plain form the shared samples are checked
    // against, and what every search falls back on when the template's mapped offsets are not
    // whole (a deformation matrix with fractions).
    void SetShareSamples(bool share) { m_shareSamples = share; }

    // Where the log lines of the searches go: appended to `sink`, or the tracker's message log
    // when null (the default). Trackers working side by side collect their lines so that they
    // can be written in the order of the points.
    void SetLogSink(std::string* sink) { m_logSink = sink; }

private:
    // The source samples of the last search, kept while a strategy runs (m_keepDepth > 0)
    // for its further searches with the same template; forgotten when it returns, so that a
    // changed image is always cut anew.
    struct KeptCut {
        bool valid = false;
        const Image* image = nullptr;
        int step = 0;
        Vector2 centre, u, v;
        std::vector<CfPixel> samples;
        int mean = 0;
    };
    struct KeepScope {
        CNCCTracker& tracker;
        explicit KeepScope(CNCCTracker& t) : tracker(t) { ++tracker.m_keepDepth; }
        ~KeepScope() {
            if (--tracker.m_keepDepth == 0) tracker.m_kept.valid = false;
        }
        KeepScope(const KeepScope&) = delete;
        KeepScope& operator=(const KeepScope&) = delete;
    };

    std::uint64_t m_samples = 0;
    bool m_shareSamples = true;
    std::string* m_logSink = nullptr;
    int m_keepDepth = 0;
    KeptCut m_kept;
};
