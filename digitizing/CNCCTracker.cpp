#include "digitizing/CNCCTracker.h"

#include <algorithm>
#include <cmath>

#include "engine/model/MessageLog.h"
#include "images/Image.h"
#include "platform/Format.h"

namespace {

// One search call: the source samples as offsets already mapped through F, and a sampler of
// the target image that reads its pixels reduced to 10 bits without virtual calls for the
// grey types.
class Search {
public:
    Search(const Image& target, const Matrix2& f) : m_target(target), m_map(PixelMap::Of(target)), m_f(f) {
        m_width = target.GetWidth();
        m_height = target.GetHeight();
        const int significant = target.GetSignificantBits();
        m_shift = significant > 10 ? significant - 10 : 0;
        if (target.GetType() == kImageMono8) m_buffer8 = target.GetBuffer();
        if (target.GetType() == kImageMono16) m_buffer16 = reinterpret_cast<const std::uint16_t*>(target.GetBuffer());
    }

    // The source samples and their mean; offsets from the template centre c in whole units.
    void SetSource(const std::vector<CfPixel>& samples, int mean, const Vector2& c) {
        m_mean = mean;
        const std::size_t n = samples.size();
        m_ox.resize(n);
        m_oy.resize(n);
        m_t.resize(n);
        m_s.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double dx = std::trunc(samples[i].m_x - c.x), dy = std::trunc(samples[i].m_y - c.y);
            m_ox[i] = m_f(0, 0) * dx + m_f(0, 1) * dy;
            m_oy[i] = m_f(1, 0) * dx + m_f(1, 1) * dy;
            m_t[i] = samples[i].m_value;
        }
    }

    // The normalised cross-correlation of the template placed at (tx, ty).
    double Score(double tx, double ty, std::uint64_t& samples) {
        const std::size_t n = m_t.size();
        long long sum = 0;
        long long valid = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double X = m_map.ToPixelX(m_ox[i] + tx), Y = m_map.ToPixelY(m_oy[i] + ty);
            // floor(X) > 0 and floor(X) + 1 < width is 1 <= X < width - 1 (false for NaN); there
            // X is positive, so truncation is the floor.
            if (!(X >= 1.0 && X < m_width - 1 && Y >= 1.0 && Y < m_height - 1)) {
                m_s[i] = -1;
                continue;
            }
            const int fx = static_cast<int>(X), fy = static_cast<int>(Y);
            const double fxd = fx, fyd = fy;
            const double ax = X - fxd, ay = Y - fyd;
            const std::size_t k = static_cast<std::size_t>(fx) + static_cast<std::size_t>(fy) * m_width;
            int s;
            if (ax == 0.0 && ay == 0.0) {
                // On a whole pixel the interpolation is that pixel's value.
                s = static_cast<int>(Read(k));
            } else {
                const double v00 = Read(k), v10 = Read(k + 1), v01 = Read(k + m_width), v11 = Read(k + m_width + 1);
                const double v =
                    (1.0 - ax) * (1.0 - ay) * v00 + ax * (1.0 - ay) * v10 + (1.0 - ax) * ay * v01 + ax * ay * v11;
                s = static_cast<int>(v + 0.5);
            }
            m_s[i] = s;
            sum += s;
            ++valid;
        }
        samples += valid;
        if (valid == 0) return kScoreFlat;
        const int meanS = static_cast<int>(static_cast<double>(sum) / static_cast<double>(valid) + 0.5);
        long long sts = 0, stt = 0, sss = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (m_s[i] < 0) continue;
            const long long dt = m_t[i] - m_mean, ds = m_s[i] - meanS;
            sts += dt * ds;
            stt += dt * dt;
            sss += ds * ds;
        }
        long long product = 0;
        double r;
        if (!__builtin_mul_overflow(stt, sss, &product) && product > 0) {
            r = static_cast<double>(sts) / std::sqrt(static_cast<double>(product));
        } else {
            const double p = static_cast<double>(stt) * static_cast<double>(sss);
            if (!(p > 0.0)) return kScoreFlat;
            r = static_cast<double>(sts) / std::sqrt(p);
        }
        return r > 1.0 ? kScoreExcess : r;
    }

    const PixelMap& Map() const { return m_map; }

private:
    double Read(std::size_t k) const {
        if (m_buffer8) return m_buffer8[k];
        if (m_buffer16) return m_buffer16[k] >> m_shift;
        return m_target.GetAtBits(k, 10);
    }

    const Image& m_target;
    PixelMap m_map;
    Matrix2 m_f;
    int m_width = 0, m_height = 0, m_shift = 0;
    const std::uint8_t* m_buffer8 = nullptr;
    const std::uint16_t* m_buffer16 = nullptr;
    int m_mean = 0;
    std::vector<double> m_ox, m_oy;
    std::vector<int> m_t, m_s;   // m_s: -1 marks a sample outside the target
};

// Scores filed by the candidates' whole coordinates over the window's bounding box; the first
// score filed at a place stays.
class ScoreGrid {
public:
    explicit ScoreGrid(const CTemplate& window) {
        window.GetBoundingBox(m_x0, m_x1, m_y0, m_y1);
        if (m_x1 >= m_x0 && m_y1 >= m_y0)
            m_scores.assign(static_cast<std::size_t>(m_x1 - m_x0 + 1) * static_cast<std::size_t>(m_y1 - m_y0 + 1), kUnset);
    }
    void File(int x, int y, double score) {
        double* s = At(x, y);
        if (s && *s == kUnset) *s = score;
    }
    bool Find(int x, int y, double& score) {
        double* s = At(x, y);
        if (!s || *s == kUnset) return false;
        score = *s;
        return true;
    }

private:
    static constexpr double kUnset = -1.0e300;
    double* At(int x, int y) {
        if (x < m_x0 || x > m_x1 || y < m_y0 || y > m_y1) return nullptr;
        return &m_scores[static_cast<std::size_t>(x - m_x0) + static_cast<std::size_t>(y - m_y0) * (m_x1 - m_x0 + 1)];
    }
    int m_x0 = 0, m_x1 = -1, m_y0 = 0, m_y1 = -1;
    std::vector<double> m_scores;
};

// The second candidate: the best-scoring of the eight grid neighbours of the best, in a fixed
// order, strictly better than -1. False when none is.
bool FindBestNeighbour(ScoreGrid& grid, const CfPixelF& best, CfPixelF& second) {
    static const int offsets[8][2] = {{1, 0}, {1, 1}, {1, -1}, {-1, 0}, {-1, 1}, {-1, -1}, {0, 1}, {0, -1}};
    const int x = static_cast<int>(best.m_x), y = static_cast<int>(best.m_y);
    second.m_value = -1.0;
    bool found = false;
    for (const auto& o : offsets) {
        double score;
        if (!grid.Find(x + o[0], y + o[1], score)) continue;
        if (score > second.m_value) {
            second = CfPixelF(static_cast<float>(x + o[0]), static_cast<float>(y + o[1]), score);
            found = true;
        }
    }
    return found;
}

// Halves the distance between the best and the second position until it is no more than
// `step`, keeping the two best of the old best, the midpoint and two side positions at each
// level. A pair whose distance does not shrink is stopped after a bounded number of levels.
void RefineSubPixel(Search& search, CfPixelF& best, CfPixelF second, double step, std::uint64_t& samples) {
    for (int level = 0; level < 32; ++level) {
        const float dx = second.m_x - best.m_x, dy = second.m_y - best.m_y;
        const float m = std::max(std::fabs(dx), std::fabs(dy));
        if (m <= step) return;
        const CfPixelF old = best;
        CfPixelF mid(best.m_x + dx / 2, best.m_y + dy / 2, 0.0), p1, p2;
        if (dx == 0.0f) {
            p1 = CfPixelF(best.m_x + m / 2, mid.m_y, 0.0);
            p2 = CfPixelF(best.m_x - m / 2, mid.m_y, 0.0);
        } else if (dy == 0.0f) {
            p1 = CfPixelF(mid.m_x, best.m_y + m / 2, 0.0);
            p2 = CfPixelF(mid.m_x, best.m_y - m / 2, 0.0);
        } else {
            p1 = CfPixelF(best.m_x, best.m_y + dy / 2, 0.0);
            p2 = CfPixelF(best.m_x + dx / 2, best.m_y, 0.0);
        }
        mid.m_value = search.Score(mid.m_x, mid.m_y, samples);
        p1.m_value = search.Score(p1.m_x, p1.m_y, samples);
        p2.m_value = search.Score(p2.m_x, p2.m_y, samples);
        CfPixelF b, s;
        if (mid.m_value > p1.m_value) {
            b = mid;
            s = p1;
        } else {
            b = p1;
            s = mid;
        }
        if (p2.m_value > b.m_value) {
            s = b;
            b = p2;
        } else if (p2.m_value > s.m_value) {
            s = p2;
        }
        if (old.m_value > b.m_value) {
            s = b;
            b = old;
        } else if (old.m_value > s.m_value) {
            s = old;
        }
        best = b;
        second = s;
    }
}

bool IsZero(const Vector2& v) { return v.x == 0.0 && v.y == 0.0; }

}  // namespace

std::string CNCCTracker::CheckParameters(const CSearchParam& param, int refineSize) {
    if (param.m_F.Rows() != 2 || param.m_F.Cols() != 2) return "the deformation matrix must be 2 x 2";
    if (param.m_searchStep < 1) return "the search region's binning must be at least 1";
    if (param.m_templateStep < 1) return "the source template's binning must be at least 1";
    if (IsZero(param.m_search.m_u) || IsZero(param.m_search.m_v)) return "the search region's half sizes must not be 0";
    if (!param.m_usePolygon && (IsZero(param.m_source.m_u) || IsZero(param.m_source.m_v)))
        return "the source template's half sizes must not be 0";
    if (!(param.m_subPixel > 0.0)) return "the pixel resolution must be above 0";
    if (refineSize >= 0 && refineSize < 2) return "the refine size must be at least 2";
    return {};
}

int CNCCTracker::TrackPoint(const Image* source, const Image* target, CSearchParam* param, Point point,
                            Point* result, bool breakout, double breakoutThreshold, bool log) {
    if (!source || !target || !CheckParameters(*param, -1).empty()) return 0;
    std::vector<CfPixel> samples;
    int meanT = 0;
    if (param->m_usePolygon)
        param->m_polygon.CutPixels(source, &samples, &meanT, param->m_templateStep);
    else
        param->m_source.CutPixels(source, &samples, &meanT, param->m_templateStep);

    const Matrix2 f = param->GetMatrix();
    Search search(*target, f);
    search.SetSource(samples, meanT, param->m_usePolygon ? param->m_polygon.m_centre : param->m_source.m_centre);

    std::vector<CnPixelLoc> candidates;
    param->m_search.GetSearchLocations(target, &candidates, param->m_searchStep, breakout);
    ScoreGrid grid(param->m_search);

    const Vector2 centre = param->m_search.m_centre;
    CfPixelF best(static_cast<float>(centre.x), static_cast<float>(centre.y), -1.0);
    const PixelMap sourceMap = PixelMap::Of(*source);
    const PixelMap& targetMap = search.Map();

    auto writeResult = [&]() {
        const Vector2 c = param->m_usePolygon ? param->m_polygon.m_centre : param->m_source.m_centre;
        Vector2 g(c.x - point.m_x, c.y - point.m_y);
        g.x *= sourceMap.fx / targetMap.fx;
        g.y *= sourceMap.fy / targetMap.fy;
        const Vector2 fg = f * g;
        result->m_x = best.m_x - fg.x;
        result->m_y = best.m_y - fg.y;
        result->m_value = best.m_value;
    };

    for (const CnPixelLoc& candidate : candidates) {
        const double score = search.Score(candidate.m_x, candidate.m_y, m_samples);
        grid.File(candidate.m_x, candidate.m_y, score);
        if (score > best.m_value) best = CfPixelF(static_cast<float>(candidate.m_x), static_cast<float>(candidate.m_y), score);
        if (breakout && best.m_value > breakoutThreshold) {
            writeResult();
            return 2;
        }
    }

    if (param->m_subPixel < 1.0 && param->m_searchStep == 1) {
        CfPixelF second;
        if (FindBestNeighbour(grid, best, second)) RefineSubPixel(search, best, second, param->m_subPixel, m_samples);
    }
    writeResult();
    if (log) {
        MessageLog::TrackerInstance()->Write(korvo::Format(
            "Point %d  (%.3f,%.3f) to (%.3f,%.3f)\n\tvalue = %f\tsearchCenter = (%.3f,%.3f)\n", point.m_id,
            sourceMap.ToPixelX(point.m_x), sourceMap.ToPixelY(point.m_y), targetMap.ToPixelX(result->m_x),
            targetMap.ToPixelY(result->m_y), result->m_value, targetMap.ToPixelX(centre.x), targetMap.ToPixelY(centre.y)));
    }
    return 1;
}

int CNCCTracker::TrackPointFollow(const Image* source, const Image* target, CSearchParam* param, Point point,
                                  Point* result, int refineSize) {
    if (!CheckParameters(*param, refineSize).empty()) return 0;
    const double r = refineSize;
    for (int moves = 0;; ++moves) {
        param->m_subPixel = 1.0;
        if (TrackPoint(source, target, param, point, result, false, 0.8, true) == 0) return 0;
        const double dx = result->m_x - param->m_search.m_centre.x, dy = result->m_y - param->m_search.m_centre.y;
        if (std::sqrt(dx * dx + dy * dy) < r - 1.0 || moves >= kMaxFollowMoves) break;
        param->m_search.m_centre = Vector2(result->m_x, result->m_y);
        param->m_search.m_u = Vector2(r, 0.0);
        param->m_search.m_v = Vector2(0.0, r);
    }
    // The final fine search covers the 3 x 3 grid around the best match found: around the
    // window's centre instead, a match up to refineSize - 1 away from it would be lost.
    param->m_search.m_centre = Vector2(result->m_x, result->m_y);
    param->m_subPixel = 0.25;
    param->m_search.m_u = Vector2(1.0, 0.0);
    param->m_search.m_v = Vector2(0.0, 1.0);
    return TrackPoint(source, target, param, point, result, false, 0.8, true);
}

int CNCCTracker::TrackPointWiderSearch(const Image* source, const Image* target, CSearchParam* param, Point point,
                                       Point* result, double threshold, int refineSize) {
    if (!CheckParameters(*param, refineSize).empty()) return 0;
    const double r = refineSize;
    const CTemplate& w = param->m_search;
    const bool breakout = r < w.m_u.x || r < w.m_u.y || r < w.m_v.x || r < w.m_v.y;
    const int code = TrackPoint(source, target, param, point, result, breakout, threshold, true);
    if (code != 2) return code;
    param->m_search.m_centre = Vector2(result->m_x, result->m_y);
    param->m_search.m_u = Vector2(r, 0.0);
    param->m_search.m_v = Vector2(0.0, r);
    param->m_subPixel = 1.0;
    return TrackPointFollow(source, target, param, point, result, refineSize);
}

int CNCCTracker::TrackPointAdaptive(const Image* source, const Image* target, CSearchParam* param, Point point,
                                    Point* result, bool breakout, double threshold, int refineSize) {
    param->m_searchStep = 4;
    param->m_templateStep = 4;
    if (!CheckParameters(*param, breakout ? refineSize : -1).empty()) return 0;
    const double enlarge = static_cast<double>(1.6f);
    param->m_source.m_u *= enlarge;
    param->m_source.m_v *= enlarge;
    Point lastGood = *result;
    for (int level = 4; level > 0;) {
        if (breakout && level != 4)
            TrackPointWiderSearch(source, target, param, point, result, std::max(threshold, result->m_value), refineSize);
        else
            TrackPoint(source, target, param, point, result, false, 0.8, true);
        if (result->m_value >= 0.0)
            lastGood = *result;
        else
            *result = lastGood;
        if (level == 4) {
            param->m_source.m_u *= 0.6249999906867744;
            param->m_source.m_v *= 0.6249999906867744;
        }
        level = static_cast<int>(level * 0.5);
        param->m_searchStep = level;
        param->m_templateStep = level;
        if (level == 1) param->m_subPixel = 0.5;
        param->m_search.m_centre = Vector2(result->m_x, result->m_y);
        if (param->m_search.m_u.Length() > 2.0) param->m_search.m_u *= 0.5;
        if (param->m_search.m_v.Length() > 2.0) param->m_search.m_v *= 0.5;
    }
    return 1;
}

int CNCCTracker::Track(const Image* frameA, const Image* frameB, CSearchParam* param, Point point, Point* result) {
    return TrackPoint(frameA, frameB, param, point, result, false, 0.8, true);
}
