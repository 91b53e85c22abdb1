#include "digitizing/CNCCTracker.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/model/MessageLog.h"
#include "images/Image.h"
#include "platform/Format.h"
#include "platform/imaging/Parallel.h"

namespace {

// The correlation of centred sums: Σ dt·ds over √(Σ dt² · Σ ds²); -2 when either side has no
// variation (or nothing was sampled), -3 above 1.
double ScoreFromSums(long long sts, long long stt, long long sss) {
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

    // floor(X) > 0 and floor(X) + 1 < width is 1 <= X < width - 1 (false for NaN); there X
    // is positive, so truncation is the floor.
    bool InsideX(double X) const { return X >= 1.0 && X < m_width - 1; }
    bool InsideY(double Y) const { return Y >= 1.0 && Y < m_height - 1; }

    // The bilinear value at a pixel position inside the target (InsideX and InsideY), plus
    // 0.5 truncated.
    int SampleInside(double X, double Y) const {
        const int fx = static_cast<int>(X), fy = static_cast<int>(Y);
        const double fxd = fx, fyd = fy;
        const double ax = X - fxd, ay = Y - fyd;
        const std::size_t k = static_cast<std::size_t>(fx) + static_cast<std::size_t>(fy) * m_width;
        // On a whole pixel the interpolation is that pixel's value.
        if (ax == 0.0 && ay == 0.0) return static_cast<int>(Read(k));
        const double v00 = Read(k), v10 = Read(k + 1), v01 = Read(k + m_width), v11 = Read(k + m_width + 1);
        const double v = (1.0 - ax) * (1.0 - ay) * v00 + ax * (1.0 - ay) * v10 + (1.0 - ax) * ay * v01 + ax * ay * v11;
        return static_cast<int>(v + 0.5);
    }

    // The normalised cross-correlation of the template placed at (tx, ty), every sample taken
    // anew.
    double Score(double tx, double ty, std::uint64_t& samples) {
        const std::size_t n = m_t.size();
        long long sum = 0;
        long long valid = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double X = m_map.ToPixelX(m_ox[i] + tx), Y = m_map.ToPixelY(m_oy[i] + ty);
            if (!(InsideX(X) && InsideY(Y))) {
                m_s[i] = -1;
                continue;
            }
            const int s = SampleInside(X, Y);
            m_s[i] = s;
            sum += s;
            ++valid;
        }
        samples += valid;
        return ScoreOfSamples(m_s.data(), sum, valid);
    }

    // The score of samples s (-1: outside the target) in the order of the source samples,
    // given the sum and count of those inside.
    double ScoreOfSamples(const int* s, long long sum, long long valid) const {
        if (valid == 0) return kScoreFlat;
        const int meanS = static_cast<int>(static_cast<double>(sum) / static_cast<double>(valid) + 0.5);
        const std::size_t n = m_t.size();
        long long sts = 0, stt = 0, sss = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (s[i] < 0) continue;
            const long long dt = m_t[i] - m_mean, ds = s[i] - meanS;
            sts += dt * ds;
            stt += dt * dt;
            sss += ds * ds;
        }
        return ScoreFromSums(sts, stt, sss);
    }

    const PixelMap& Map() const { return m_map; }
    std::size_t Count() const { return m_t.size(); }
    double OffsetX(std::size_t i) const { return m_ox[i]; }
    double OffsetY(std::size_t i) const { return m_oy[i]; }
    int Centred(std::size_t i) const { return m_t[i] - m_mean; }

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

// ---------------------------------------------------------------- scores from shared samples
//
// When every mapped offset of the template is a whole number of units (F with whole entries,
// the identity above all), the template placed at a whole candidate position samples the
// target at whole keys k = offset + candidate, and its sample there depends on k alone. The
// samples of all keys the search needs are then taken once, and each candidate's score
// follows from integer sums over them: Σs, Σs² and Σ(t - mT)·s, exact in 64 bits, turned into
// the centred sums by exact identities. The scores are the very numbers the sampling anew
// gives.
//
// The template is held as a dense kernel over its offsets' bounding box: per offset the count
// of samples there (w) and the sum of their centred values (a). Kernel rows are cut into runs
// of at most kMaxRun cells, padded to 16 with zeros; the sums of one candidate are dot
// products of these runs with rows of the sample table, in 16-bit lanes multiplied pairwise
// into 32-bit ones.

constexpr int kLanePad = 16;
constexpr int kMaxRun = 1024;
constexpr int kMaxStack = 8;          // samples at one offset: |a| <= 8 x 1023 stays in 16 bits
constexpr int kMaxValue = 1023;       // samples read at 10 bits
constexpr double kMaxKey = 1 << 20;   // offsets and candidates beyond are sampled anew
constexpr long long kMaxTable = 1 << 22;
// Each product is at most 8184 x 1023 in magnitude and a 32-bit lane takes two per step:
// 128 steps stay below 2^31 before the lanes are added into 64 bits.
constexpr int kStepsPerFlush = 128;

struct KernelRun {
    int row, col, len;   // len: a multiple of kLanePad, at most kMaxRun
};

struct Sums {
    long long sum = 0, sumSq = 0, cross = 0;   // Σ w s, Σ w s², Σ a s
};

struct SumsInput {
    const std::int16_t* s;   // the table at the candidate's kernel origin
    std::ptrdiff_t sStride;
    const std::int16_t* w;
    const std::int16_t* a;
    std::ptrdiff_t kStride;
    const KernelRun* runs;
    std::size_t runCount;
};

[[maybe_unused]] Sums SumsScalar(const SumsInput& in) {
    Sums out;
    for (std::size_t r = 0; r < in.runCount; ++r) {
        const KernelRun& run = in.runs[r];
        const std::int16_t* s = in.s + run.row * in.sStride + run.col;
        const std::int16_t* w = in.w + run.row * in.kStride + run.col;
        const std::int16_t* a = in.a + run.row * in.kStride + run.col;
        for (int j = 0; j < run.len; ++j) {
            const long long v = s[j];
            out.sum += w[j] * v;
            out.sumSq += w[j] * v * v;
            out.cross += a[j] * v;
        }
    }
    return out;
}

#if defined(__x86_64__)
long long AddLanes(__m128i v) {
    alignas(16) std::int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    return static_cast<long long>(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
}

Sums SumsSse2(const SumsInput& in) {
    Sums out;
    __m128i vs = _mm_setzero_si128(), vq = vs, vc = vs;
    int steps = 0;
    for (std::size_t r = 0; r < in.runCount; ++r) {
        const KernelRun& run = in.runs[r];
        if (steps + run.len / 8 > kStepsPerFlush) {
            out.sum += AddLanes(vs);
            out.sumSq += AddLanes(vq);
            out.cross += AddLanes(vc);
            vs = vq = vc = _mm_setzero_si128();
            steps = 0;
        }
        steps += run.len / 8;
        const std::int16_t* s = in.s + run.row * in.sStride + run.col;
        const std::int16_t* w = in.w + run.row * in.kStride + run.col;
        const std::int16_t* a = in.a + run.row * in.kStride + run.col;
        for (int j = 0; j < run.len; j += 8) {
            const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j));
            const __m128i wv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + j));
            const __m128i av = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j));
            vs = _mm_add_epi32(vs, _mm_madd_epi16(wv, sv));
            vq = _mm_add_epi32(vq, _mm_madd_epi16(_mm_mullo_epi16(wv, sv), sv));
            vc = _mm_add_epi32(vc, _mm_madd_epi16(av, sv));
        }
    }
    out.sum += AddLanes(vs);
    out.sumSq += AddLanes(vq);
    out.cross += AddLanes(vc);
    return out;
}

[[gnu::target("avx2")]] long long AddLanes(__m256i v) {
    alignas(32) std::int32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
    long long total = 0;
    for (std::int32_t lane : lanes) total += lane;
    return total;
}

[[gnu::target("avx2")]] Sums SumsAvx2(const SumsInput& in) {
    Sums out;
    __m256i vs = _mm256_setzero_si256(), vq = vs, vc = vs;
    int steps = 0;
    for (std::size_t r = 0; r < in.runCount; ++r) {
        const KernelRun& run = in.runs[r];
        if (steps + run.len / 16 > kStepsPerFlush) {
            out.sum += AddLanes(vs);
            out.sumSq += AddLanes(vq);
            out.cross += AddLanes(vc);
            vs = vq = vc = _mm256_setzero_si256();
            steps = 0;
        }
        steps += run.len / 16;
        const std::int16_t* s = in.s + run.row * in.sStride + run.col;
        const std::int16_t* w = in.w + run.row * in.kStride + run.col;
        const std::int16_t* a = in.a + run.row * in.kStride + run.col;
        for (int j = 0; j < run.len; j += 16) {
            const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + j));
            const __m256i wv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + j));
            const __m256i av = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + j));
            vs = _mm256_add_epi32(vs, _mm256_madd_epi16(wv, sv));
            vq = _mm256_add_epi32(vq, _mm256_madd_epi16(_mm256_mullo_epi16(wv, sv), sv));
            vc = _mm256_add_epi32(vc, _mm256_madd_epi16(av, sv));
        }
    }
    out.sum += AddLanes(vs);
    out.sumSq += AddLanes(vq);
    out.cross += AddLanes(vc);
    return out;
}
#endif

Sums KernelSums(const SumsInput& in) {
#if defined(__x86_64__)
    if (korvo::imaging::WideVectors()) return SumsAvx2(in);
    return SumsSse2(in);
#else
    return SumsScalar(in);
#endif
}

class SharedSamples {
public:
    // Takes the samples of every key the candidates need; false (nothing to use) when the
    // template's offsets are not whole, the samples do not fit the integer lanes, or the
    // tables would be out of proportion to the work they save.
    bool Prepare(const Search& search, const std::vector<CnPixelLoc>& candidates) {
        const std::size_t n = search.Count();
        if (n == 0 || candidates.empty()) return false;
        m_kx.resize(n);
        m_ky.resize(n);
        int kx0 = INT_MAX, kx1 = INT_MIN, ky0 = INT_MAX, ky1 = INT_MIN;
        m_sumA = m_sumAA = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double ox = search.OffsetX(i), oy = search.OffsetY(i);
            if (!(std::fabs(ox) <= kMaxKey && std::fabs(oy) <= kMaxKey) || ox != std::trunc(ox) || oy != std::trunc(oy))
                return false;
            const int a = search.Centred(i);
            if (a < -kMaxValue || a > kMaxValue) return false;
            m_kx[i] = static_cast<int>(ox);
            m_ky[i] = static_cast<int>(oy);
            kx0 = std::min(kx0, m_kx[i]);
            kx1 = std::max(kx1, m_kx[i]);
            ky0 = std::min(ky0, m_ky[i]);
            ky1 = std::max(ky1, m_ky[i]);
            m_sumA += a;
            m_sumAA += static_cast<long long>(a) * a;
        }
        int cx0 = INT_MAX, cx1 = INT_MIN, cy0 = INT_MAX, cy1 = INT_MIN;
        for (const CnPixelLoc& c : candidates) {
            if (std::abs(c.m_x) > kMaxKey || std::abs(c.m_y) > kMaxKey) return false;
            cx0 = std::min(cx0, c.m_x);
            cx1 = std::max(cx1, c.m_x);
            cy0 = std::min(cy0, c.m_y);
            cy1 = std::max(cy1, c.m_y);
        }
        m_count = static_cast<long long>(n);
        m_kw = kx1 - kx0 + 1;
        m_kh = ky1 - ky0 + 1;
        if (static_cast<long long>(m_kw) * m_kh > 16 * m_count + 4096) return false;
        m_cx0 = cx0;
        m_cy0 = cy0;
        m_tw = m_kw + (cx1 - cx0);
        m_th = m_kh + (cy1 - cy0);
        if (static_cast<long long>(m_tw) * m_th > kMaxTable) return false;

        // The kernel.
        m_kStride = m_kw + kLanePad;
        m_w.assign(static_cast<std::size_t>(m_kStride) * m_kh, 0);
        m_a.assign(m_w.size(), 0);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t k = static_cast<std::size_t>(m_ky[i] - ky0) * m_kStride + (m_kx[i] - kx0);
            if (++m_w[k] > kMaxStack) return false;
            m_a[k] = static_cast<std::int16_t>(m_a[k] + search.Centred(i));
            m_kx[i] -= kx0;
            m_ky[i] -= ky0;
        }
        m_runs.clear();
        std::vector<char> kernelColumn(m_kw, 0), kernelRow(m_kh, 0);
        for (int r = 0; r < m_kh; ++r) {
            const std::int16_t* w = &m_w[static_cast<std::size_t>(r) * m_kStride];
            int first = 0, last = m_kw - 1;
            while (first <= last && w[first] == 0) ++first;
            while (last >= first && w[last] == 0) --last;
            if (first > last) continue;
            kernelRow[r] = 1;
            for (int c = first; c <= last; ++c)
                if (w[c]) kernelColumn[c] = 1;
            for (int c = first; c <= last; c += kMaxRun) {
                const int len = std::min(kMaxRun, last - c + 1);
                m_runs.push_back({r, c, (len + kLanePad - 1) / kLanePad * kLanePad});
            }
        }

        // The keys used: a kernel column (row) with samples plus a candidate's column (row).
        std::vector<char> candidateColumn(cx1 - cx0 + 1, 0), candidateRow(cy1 - cy0 + 1, 0);
        for (const CnPixelLoc& c : candidates) {
            candidateColumn[c.m_x - cx0] = 1;
            candidateRow[c.m_y - cy0] = 1;
        }
        const std::vector<char> usedX = SumSet(kernelColumn, candidateColumn, m_tw);
        const std::vector<char> usedY = SumSet(kernelRow, candidateRow, m_th);

        // Which keys lie inside the target, as running counts of those that do not.
        const PixelMap& map = search.Map();
        std::vector<double> X(m_tw), Y(m_th);
        m_insideX.assign(m_tw, 0);
        m_insideY.assign(m_th, 0);
        m_outsideX.assign(m_tw + 1, 0);
        m_outsideY.assign(m_th + 1, 0);
        for (int c = 0; c < m_tw; ++c) {
            X[c] = map.ToPixelX(static_cast<double>(kx0 + cx0 + c));
            m_insideX[c] = search.InsideX(X[c]);
            m_outsideX[c + 1] = m_outsideX[c] + !m_insideX[c];
        }
        for (int r = 0; r < m_th; ++r) {
            Y[r] = map.ToPixelY(static_cast<double>(ky0 + cy0 + r));
            m_insideY[r] = search.InsideY(Y[r]);
            m_outsideY[r + 1] = m_outsideY[r] + !m_insideY[r];
        }

        // The samples; the padding after each row and at the end stays 0.
        m_tStride = m_tw + kLanePad;
        m_table.assign(static_cast<std::size_t>(m_tStride) * m_th + kLanePad, 0);
        for (int r = 0; r < m_th; ++r) {
            if (!usedY[r] || !m_insideY[r]) continue;
            std::int16_t* row = &m_table[static_cast<std::size_t>(r) * m_tStride];
            for (int c = 0; c < m_tw; ++c) {
                if (!usedX[c] || !m_insideX[c]) continue;
                const int v = search.SampleInside(X[c], Y[r]);
                if (v < 0 || v > kMaxValue) return false;
                row[c] = static_cast<std::int16_t>(v);
            }
        }
        m_search = &search;
        return true;
    }

    // The score of the template placed at the whole candidate (tx, ty), one of those given
    // to Prepare.
    double Score(int tx, int ty, std::uint64_t& samples) {
        const int c = tx - m_cx0, r = ty - m_cy0;
        const std::int16_t* origin = &m_table[static_cast<std::size_t>(r) * m_tStride + c];
        if (m_outsideX[c + m_kw] == m_outsideX[c] && m_outsideY[r + m_kh] == m_outsideY[r]) {
            const Sums sums = KernelSums({origin, m_tStride, m_w.data(), m_a.data(), m_kStride, m_runs.data(), m_runs.size()});
            samples += static_cast<std::uint64_t>(m_count);
            const long long meanS =
                static_cast<int>(static_cast<double>(sums.sum) / static_cast<double>(m_count) + 0.5);
            const long long sts = sums.cross - meanS * m_sumA;
            const long long sss = sums.sumSq - 2 * meanS * sums.sum + meanS * meanS * m_count;
            return ScoreFromSums(sts, m_sumAA, sss);
        }
        // Partly outside the target: the samples inside, in the source samples' order.
        const std::size_t n = m_kx.size();
        m_s.resize(n);
        long long sum = 0, valid = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const int kc = m_kx[i] + c, kr = m_ky[i] + r;
            if (!m_insideX[kc] || !m_insideY[kr]) {
                m_s[i] = -1;
                continue;
            }
            m_s[i] = origin[m_ky[i] * m_tStride + m_kx[i]];
            sum += m_s[i];
            ++valid;
        }
        samples += static_cast<std::uint64_t>(valid);
        return m_search->ScoreOfSamples(m_s.data(), sum, valid);
    }

private:
    // Marks every a + b with a marked in `a` and b in `b`.
    static std::vector<char> SumSet(const std::vector<char>& a, const std::vector<char>& b, int size) {
        std::vector<char> out(size, 0);
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!a[i]) continue;
            for (std::size_t j = 0; j < b.size(); ++j)
                if (b[j]) out[i + j] = 1;
        }
        return out;
    }

    const Search* m_search = nullptr;
    std::vector<int> m_kx, m_ky;   // each sample's kernel column and row
    long long m_count = 0, m_sumA = 0, m_sumAA = 0;
    int m_kw = 0, m_kh = 0, m_kStride = 0;
    std::vector<std::int16_t> m_w, m_a;
    std::vector<KernelRun> m_runs;
    int m_cx0 = 0, m_cy0 = 0, m_tw = 0, m_th = 0, m_tStride = 0;
    std::vector<std::int16_t> m_table;
    std::vector<char> m_insideX, m_insideY;
    std::vector<int> m_outsideX, m_outsideY;
    std::vector<int> m_s;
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

    SharedSamples shared;
    const bool reuse = m_shareSamples && shared.Prepare(search, candidates);
    for (const CnPixelLoc& candidate : candidates) {
        const double score = reuse ? shared.Score(candidate.m_x, candidate.m_y, m_samples)
                                   : search.Score(candidate.m_x, candidate.m_y, m_samples);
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
        const std::string line = korvo::Format(
            "Point %d  (%.3f,%.3f) to (%.3f,%.3f)\n\tvalue = %f\tsearchCenter = (%.3f,%.3f)\n", point.m_id,
            sourceMap.ToPixelX(point.m_x), sourceMap.ToPixelY(point.m_y), targetMap.ToPixelX(result->m_x),
            targetMap.ToPixelY(result->m_y), result->m_value, targetMap.ToPixelX(centre.x), targetMap.ToPixelY(centre.y));
        if (m_logSink)
            *m_logSink += line;
        else
            MessageLog::TrackerInstance()->Write(line);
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
