#include "digitizing/CNCCTracker.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <span>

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

    // The source samples and their mean; offsets from the anchor a, the source pixel nearest the
    // template centre (whole units where a pixel is one unit).
    void SetSource(const std::vector<CfPixel>& samples, int mean, const Vector2& a) {
        m_mean = mean;
        const std::size_t n = samples.size();
        m_ox.resize(n);
        m_oy.resize(n);
        m_t.resize(n);
        m_s.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double dx = samples[i].m_x - a.x, dy = samples[i].m_y - a.y;
            m_ox[i] = m_f(0, 0) * dx + m_f(0, 1) * dy;
            m_oy[i] = m_f(1, 0) * dx + m_f(1, 1) * dy;
            m_t[i] = samples[i].m_value;
        }
    }

    // floor(X) > 0 and floor(X) + 1 < width is 1 <= X < width - 1 (false for NaN); there X
    // is positive, so truncation is the floor.
    bool InsideX(double X) const { return X >= 1.0 && X < m_width - 1; }
    bool InsideY(double Y) const { return Y >= 1.0 && Y < m_height - 1; }

    // Calls fn with a reader of the target's value at a pixel index, reduced to 10 bits.
    template <class Fn>
    void WithReader(Fn&& fn) const {
        if (m_buffer8)
            fn([p = m_buffer8](std::size_t k) { return static_cast<double>(p[k]); });
        else if (m_buffer16)
            fn([p = m_buffer16, shift = m_shift](std::size_t k) { return static_cast<double>(p[k] >> shift); });
        else
            fn([this](std::size_t k) { return static_cast<double>(m_target.GetAtBits(k, 10)); });
    }

    // The bilinear value at pixel column fx + ax and row fy + ay (fx, fy: the whole parts
    // inside the target), plus 0.5 truncated.
    template <class Read>
    int Bilinear(const Read& read, int fx, double ax, int fy, double ay) const {
        const std::size_t k = static_cast<std::size_t>(fx) + static_cast<std::size_t>(fy) * m_width;
        // On a whole pixel the interpolation is that pixel's value.
        if (ax == 0.0 && ay == 0.0) return static_cast<int>(read(k));
        const double v00 = read(k), v10 = read(k + 1), v01 = read(k + m_width), v11 = read(k + m_width + 1);
        const double v = (1.0 - ax) * (1.0 - ay) * v00 + ax * (1.0 - ay) * v10 + (1.0 - ax) * ay * v01 + ax * ay * v11;
        return static_cast<int>(v + 0.5);
    }

    // The normalised cross-correlation of the template placed at (tx, ty), every sample taken
    // anew.
    double Score(double tx, double ty, std::uint64_t& samples) {
        const std::size_t n = m_t.size();
        long long sum = 0;
        long long valid = 0;
        WithReader([&](const auto& read) {
            for (std::size_t i = 0; i < n; ++i) {
                const double X = m_map.ToPixelX(m_ox[i] + tx), Y = m_map.ToPixelY(m_oy[i] + ty);
                if (!(InsideX(X) && InsideY(Y))) {
                    m_s[i] = -1;
                    continue;
                }
                const int fx = static_cast<int>(X), fy = static_cast<int>(Y);
                const double fxd = fx, fyd = fy;
                const int s = Bilinear(read, fx, X - fxd, fy, Y - fyd);
                m_s[i] = s;
                sum += s;
                ++valid;
            }
        });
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
    const std::uint16_t* Buffer16() const { return m_buffer16; }
    int Shift() const { return m_shift; }
    int Width() const { return m_width; }
    std::size_t Count() const { return m_t.size(); }
    double OffsetX(std::size_t i) const { return m_ox[i]; }
    double OffsetY(std::size_t i) const { return m_oy[i]; }
    int Centred(std::size_t i) const { return m_t[i] - m_mean; }

private:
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
// into 32-bit ones. When the weights form a few boxes of one weight each (a rectangular
// template: one, or a few where its centre lies between pixels), Σ w s and Σ w s² come from
// running sums over the table instead, and only Σ a s is a dot product.
//
// The positions of the sub-pixel refinement lie between whole keys, all at one fraction: the
// kernel's samples are taken there once per position, one pixel position per kernel column
// and row, and scored with the same sums.

constexpr int kLanePad = 16;
constexpr int kMaxRun = 1024;
constexpr int kMaxStack = 8;          // samples at one offset: |a| <= 8 x 1023 stays in 16 bits
constexpr int kMaxValue = 1023;       // samples read at 10 bits
constexpr double kMaxKey = 1 << 20;   // offsets and candidates beyond are sampled anew
constexpr long long kMaxTable = 1 << 22;
// Each product is at most 8184 x 1023 in magnitude and a 32-bit lane takes two per step:
// 128 steps stay below 2^31 before the lanes are added into 64 bits.
constexpr int kStepsPerFlush = 128;
// Σ w s and Σ w s² by running sums over boxes of one weight, when the kernel has at most this
// many and the search at least so many candidates.
constexpr std::size_t kMaxBoxes = 16;
constexpr std::size_t kMinBoxCandidates = 32;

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

// Weighted: all three sums; otherwise only the cross term (the others found by boxes).
template <bool Weighted>
[[maybe_unused]] Sums SumsScalar(const SumsInput& in) {
    Sums out;
    for (std::size_t r = 0; r < in.runCount; ++r) {
        const KernelRun& run = in.runs[r];
        const std::int16_t* s = in.s + run.row * in.sStride + run.col;
        const std::int16_t* w = in.w + run.row * in.kStride + run.col;
        const std::int16_t* a = in.a + run.row * in.kStride + run.col;
        for (int j = 0; j < run.len; ++j) {
            const long long v = s[j];
            if constexpr (Weighted) {
                out.sum += w[j] * v;
                out.sumSq += w[j] * v * v;
            }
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

template <bool Weighted>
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
            if constexpr (Weighted) {
                const __m128i wv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + j));
                vs = _mm_add_epi32(vs, _mm_madd_epi16(wv, sv));
                vq = _mm_add_epi32(vq, _mm_madd_epi16(_mm_mullo_epi16(wv, sv), sv));
            }
            const __m128i av = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j));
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

template <bool Weighted>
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
#pragma GCC unroll 4
        for (int j = 0; j < run.len; j += 16) {
            const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + j));
            if constexpr (Weighted) {
                const __m256i wv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + j));
                vs = _mm256_add_epi32(vs, _mm256_madd_epi16(wv, sv));
                vq = _mm256_add_epi32(vq, _mm256_madd_epi16(_mm256_mullo_epi16(wv, sv), sv));
            }
            const __m256i av = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + j));
            vc = _mm256_add_epi32(vc, _mm256_madd_epi16(av, sv));
        }
    }
    out.sum += AddLanes(vs);
    out.sumSq += AddLanes(vq);
    out.cross += AddLanes(vc);
    return out;
}
#endif

// Four 16-bit pixels reduced by `by`, as doubles.
[[gnu::target("avx2")]] inline __m256d LoadFour(const std::uint16_t* p, __m128i by) {
    return _mm256_cvtepi32_pd(_mm_srl_epi32(_mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))), by));
}

// The bilinear values at pixels p0[j] + ax, row p0 to row p1 = p0 + width at ay, for j below
// count, each as Search::Bilinear gives it (on a whole pixel the weights 1, 0, 0, 0 give the
// pixel's value itself); 16-bit pixels reduced by `shift`. Returns the largest.
[[gnu::target("avx2")]] int BilinearRun16(const std::uint16_t* p0, const std::uint16_t* p1, int shift, double ax,
                                          double ay, int count, std::int16_t* out) {
    const double w00 = (1.0 - ax) * (1.0 - ay), w10 = ax * (1.0 - ay), w01 = (1.0 - ax) * ay, w11 = ax * ay;
    const __m256d v00w = _mm256_set1_pd(w00), v10w = _mm256_set1_pd(w10), v01w = _mm256_set1_pd(w01),
                  v11w = _mm256_set1_pd(w11), half = _mm256_set1_pd(0.5);
    const __m128i by = _mm_cvtsi32_si128(shift);
    __m128i most = _mm_setzero_si128();
    int j = 0;
    for (; j + 4 <= count; j += 4) {
        const __m256d v = _mm256_add_pd(
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(v00w, LoadFour(p0 + j, by)), _mm256_mul_pd(v10w, LoadFour(p0 + j + 1, by))),
                          _mm256_mul_pd(v01w, LoadFour(p1 + j, by))),
            _mm256_mul_pd(v11w, LoadFour(p1 + j + 1, by)));
        const __m128i values = _mm256_cvttpd_epi32(_mm256_add_pd(v, half));
        most = _mm_max_epi32(most, values);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), _mm_packs_epi32(values, values));
    }
    alignas(16) std::int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), most);
    int top = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
    for (; j < count; ++j) {
        const double v00 = p0[j] >> shift, v10 = p0[j + 1] >> shift, v01 = p1[j] >> shift, v11 = p1[j + 1] >> shift;
        const int v = static_cast<int>(w00 * v00 + w10 * v10 + w01 * v01 + w11 * v11 + 0.5);
        top = std::max(top, v);
        out[j] = static_cast<std::int16_t>(v);
    }
    return top;
}

Sums KernelSums(const SumsInput& in, bool weighted) {
#if defined(__x86_64__)
    if (korvo::imaging::WideVectors()) return weighted ? SumsAvx2<true>(in) : SumsAvx2<false>(in);
    return weighted ? SumsSse2<true>(in) : SumsSse2<false>(in);
#else
    return weighted ? SumsScalar<true>(in) : SumsScalar<false>(in);
#endif
}

class SharedSamples {
public:
    // Takes the samples of every key the candidates need; false (nothing to use) when the
    // template's offsets are not whole, the samples do not fit the integer lanes, or the
    // tables would be out of proportion to the work they save.
    // `sorted`: the candidates are sorted from the centre for an early stop, so few of them
    // may be scored.
    bool Prepare(Search& search, const CnPixelLoc* first, const CnPixelLoc* last, bool sorted) {
        const std::size_t n = search.Count();
        if (n == 0 || first == last) return false;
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
        for (const CnPixelLoc& c : std::span(first, last)) {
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
        for (const CnPixelLoc& c : std::span(first, last)) {
            candidateColumn[c.m_x - cx0] = 1;
            candidateRow[c.m_y - cy0] = 1;
        }
        const std::vector<char> usedX = SumSet(kernelColumn, candidateColumn, m_tw);
        const std::vector<char> usedY = SumSet(kernelRow, candidateRow, m_th);

        // Which keys lie inside the target, as running counts of those that do not.
        m_search = &search;
        const PixelMap& map = search.Map();
        Axis columns, rows;
        columns.Place(m_tw, kx0 + cx0, 0.0, [&](double x) { return map.ToPixelX(x); },
                      [&](double X) { return search.InsideX(X); });
        rows.Place(m_th, ky0 + cy0, 0.0, [&](double y) { return map.ToPixelY(y); },
                   [&](double Y) { return search.InsideY(Y); });
        m_insideX = columns.inside;
        m_insideY = rows.inside;
        m_outsideX.assign(m_tw + 1, 0);
        m_outsideY.assign(m_th + 1, 0);
        for (int c = 0; c < m_tw; ++c) m_outsideX[c + 1] = m_outsideX[c] + !m_insideX[c];
        for (int r = 0; r < m_th; ++r) m_outsideY[r + 1] = m_outsideY[r] + !m_insideY[r];

        // The samples; the padding after each row and at the end stays 0.
        m_tStride = m_tw + kLanePad;
        m_table.assign(static_cast<std::size_t>(m_tStride) * m_th + kLanePad, 0);
        m_kernelColumn = std::move(kernelColumn);
        m_kernelRow = std::move(kernelRow);
        m_kx0 = kx0;
        m_ky0 = ky0;
        if (!Fill(columns, rows, usedX, usedY, m_table.data(), m_tStride)) return false;
        m_useBoxes = !sorted && static_cast<std::size_t>(last - first) >= kMinBoxCandidates && FindBoxes();
        if (m_useBoxes) {
            // Running sums of s and s² over the table.
            m_sums1.assign(static_cast<std::size_t>(m_tw + 1) * (m_th + 1), 0);
            m_sums2.assign(m_sums1.size(), 0);
            const std::size_t w = m_tw + 1;
            for (int r = 0; r < m_th; ++r) {
                const std::int16_t* row = &m_table[static_cast<std::size_t>(r) * m_tStride];
                long long run1 = 0, run2 = 0;
                for (int c = 0; c < m_tw; ++c) {
                    run1 += row[c];
                    run2 += static_cast<long long>(row[c]) * row[c];
                    m_sums1[(r + 1) * w + c + 1] = m_sums1[r * w + c + 1] + run1;
                    m_sums2[(r + 1) * w + c + 1] = m_sums2[r * w + c + 1] + run2;
                }
            }
        }
        return true;
    }

    // The score of the template placed at (tx, ty) between whole positions: every sample
    // taken there, each key's pixel position found once per column and row of the kernel.
    double ScoreBetween(double tx, double ty, std::uint64_t& samples) {
        const PixelMap& map = m_search->Map();
        m_columns.Place(m_kw, m_kx0, tx, [&](double x) { return map.ToPixelX(x); },
                        [&](double X) { return m_search->InsideX(X); });
        m_rows.Place(m_kh, m_ky0, ty, [&](double y) { return map.ToPixelY(y); },
                     [&](double Y) { return m_search->InsideY(Y); });
        bool inside = true;
        for (int c = 0; c < m_kw; ++c) inside = inside && (!m_kernelColumn[c] || m_columns.inside[c]);
        for (int r = 0; r < m_kh; ++r) inside = inside && (!m_kernelRow[r] || m_rows.inside[r]);
        if (inside) {
            m_local.assign(static_cast<std::size_t>(m_kStride) * m_kh + kLanePad, 0);
            if (Fill(m_columns, m_rows, m_kernelColumn, m_kernelRow, m_local.data(), m_kStride))
                return SharedScore(m_local.data(), m_kStride, samples);
            return m_search->Score(tx, ty, samples);   // values beyond 10 bits
        }
        const std::size_t n = m_kx.size();
        m_s.resize(n);
        long long sum = 0, valid = 0;
        m_search->WithReader([&](const auto& read) {
            for (std::size_t i = 0; i < n; ++i) {
                const int c = m_kx[i], r = m_ky[i];
                if (!m_columns.inside[c] || !m_rows.inside[r]) {
                    m_s[i] = -1;
                    continue;
                }
                m_s[i] = m_search->Bilinear(read, m_columns.whole[c], m_columns.fraction[c], m_rows.whole[r],
                                            m_rows.fraction[r]);
                sum += m_s[i];
                ++valid;
            }
        });
        samples += static_cast<std::uint64_t>(valid);
        return m_search->ScoreOfSamples(m_s.data(), sum, valid);
    }

    // The score of the template placed at the whole candidate (tx, ty), one of those given
    // to Prepare.
    double Score(int tx, int ty, std::uint64_t& samples) {
        const int c = tx - m_cx0, r = ty - m_cy0;
        const std::int16_t* origin = &m_table[static_cast<std::size_t>(r) * m_tStride + c];
        if (m_outsideX[c + m_kw] == m_outsideX[c] && m_outsideY[r + m_kh] == m_outsideY[r]) {
            if (!m_useBoxes) return SharedScore(origin, m_tStride, samples);
            Sums sums = KernelSums({origin, m_tStride, m_w.data(), m_a.data(), m_kStride, m_runs.data(), m_runs.size()},
                                   false);
            const std::size_t w = m_tw + 1;
            for (const Box& b : m_boxes) {
                const std::size_t top = static_cast<std::size_t>(r + b.r0) * w, bottom = static_cast<std::size_t>(r + b.r1 + 1) * w;
                const std::size_t left = c + b.c0, right = c + b.c1 + 1;
                sums.sum += b.value * (m_sums1[bottom + right] - m_sums1[top + right] - m_sums1[bottom + left] + m_sums1[top + left]);
                sums.sumSq +=
                    b.value * (m_sums2[bottom + right] - m_sums2[top + right] - m_sums2[bottom + left] + m_sums2[top + left]);
            }
            return ScoreOfSums(sums, samples);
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
    // Pixel positions of consecutive keys first, first + 1, ... offset by `shift` along one
    // axis: whether each lies inside the target, and its whole part and fraction there.
    struct Axis {
        std::vector<char> inside;
        std::vector<int> whole;
        std::vector<double> fraction;
        template <class ToPixel, class Inside>
        void Place(int count, int first, double shift, const ToPixel& toPixel, const Inside& isInside) {
            inside.assign(count, 0);
            whole.assign(count, 0);
            fraction.assign(count, 0.0);
            for (int i = 0; i < count; ++i) {
                const double p = toPixel(static_cast<double>(first + i) + shift);
                if (!isInside(p)) continue;
                inside[i] = 1;
                whole[i] = static_cast<int>(p);
                const double wholeD = whole[i];
                fraction[i] = p - wholeD;
            }
        }
    };

    // Samples every used key inside the target into `out` (row stride `stride`); false when a
    // value exceeds 10 bits.
    bool Fill(const Axis& columns, const Axis& rows, const std::vector<char>& usedX, const std::vector<char>& usedY,
              std::int16_t* out, int stride) const {
        bool fits = true;
        const int width = static_cast<int>(columns.inside.size()), height = static_cast<int>(rows.inside.size());
#if defined(__x86_64__)
        const bool runs = m_search->Buffer16() && korvo::imaging::WideVectors();
#else
        const bool runs = false;
#endif
        m_search->WithReader([&](const auto& read) {
            for (int r = 0; r < height && fits; ++r) {
                if (!usedY[r] || !rows.inside[r]) continue;
                std::int16_t* row = out + static_cast<std::ptrdiff_t>(r) * stride;
                for (int c = 0; c < width; ++c) {
                    if (!usedX[c] || !columns.inside[c]) continue;
#if defined(__x86_64__)
                    if (runs) {
                        // Neighbouring keys on neighbouring pixels at one fraction: a run
                        // sampled four at a time.
                        int end = c + 1;
                        while (end < width && usedX[end] && columns.inside[end] &&
                               columns.whole[end] == columns.whole[c] + (end - c) &&
                               columns.fraction[end] == columns.fraction[c])
                            ++end;
                        if (end - c >= 8) {
                            const std::uint16_t* p0 = m_search->Buffer16() + columns.whole[c] +
                                                      static_cast<std::ptrdiff_t>(rows.whole[r]) * m_search->Width();
                            const int most = BilinearRun16(p0, p0 + m_search->Width(), m_search->Shift(),
                                                           columns.fraction[c], rows.fraction[r], end - c, row + c);
                            if (most > kMaxValue) fits = false;
                            c = end - 1;
                            continue;
                        }
                    }
#endif
                    const int v = m_search->Bilinear(read, columns.whole[c], columns.fraction[c], rows.whole[r],
                                                     rows.fraction[r]);
                    if (v < 0 || v > kMaxValue) fits = false;
                    row[c] = static_cast<std::int16_t>(v);
                }
            }
        });
        return fits;
    }

    // The score from the kernel's sums over a table whose kernel origin is `origin`, every
    // sample inside the target.
    double SharedScore(const std::int16_t* origin, int stride, std::uint64_t& samples) const {
        return ScoreOfSums(
            KernelSums({origin, stride, m_w.data(), m_a.data(), m_kStride, m_runs.data(), m_runs.size()}, true), samples);
    }

    double ScoreOfSums(const Sums& sums, std::uint64_t& samples) const {
        samples += static_cast<std::uint64_t>(m_count);
        const long long meanS = static_cast<int>(static_cast<double>(sums.sum) / static_cast<double>(m_count) + 0.5);
        const long long sts = sums.cross - meanS * m_sumA;
        const long long sss = sums.sumSq - 2 * meanS * sums.sum + meanS * meanS * m_count;
        return ScoreFromSums(sts, m_sumAA, sss);
    }

    // The kernel's weights as a few boxes of one weight each (runs of equal weight in a row,
    // rows with the same runs merged): a rectangular template is one box, one whose centre
    // lies between pixels a few more. False when there would be more than kMaxBoxes.
    bool FindBoxes() {
        m_boxes.clear();
        std::size_t groupStart = 0;   // the boxes of the row group being extended
        std::vector<Box> row;
        for (int r = 0; r < m_kh; ++r) {
            row.clear();
            const std::int16_t* w = &m_w[static_cast<std::size_t>(r) * m_kStride];
            for (int c = 0; c < m_kw;) {
                if (w[c] == 0) {
                    ++c;
                    continue;
                }
                int end = c;
                while (end + 1 < m_kw && w[end + 1] == w[c]) ++end;
                row.push_back({r, r, c, end, w[c]});
                c = end + 1;
            }
            bool same = m_boxes.size() - groupStart == row.size() && r > 0 && !row.empty() &&
                        m_boxes[groupStart].r1 == r - 1;
            for (std::size_t i = 0; same && i < row.size(); ++i) {
                const Box& b = m_boxes[groupStart + i];
                same = b.c0 == row[i].c0 && b.c1 == row[i].c1 && b.value == row[i].value;
            }
            if (same) {
                for (std::size_t i = groupStart; i < m_boxes.size(); ++i) m_boxes[i].r1 = r;
            } else if (!row.empty()) {
                groupStart = m_boxes.size();
                m_boxes.insert(m_boxes.end(), row.begin(), row.end());
                if (m_boxes.size() > kMaxBoxes) return false;
            }
        }
        return true;
    }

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

    Search* m_search = nullptr;
    std::vector<int> m_kx, m_ky;   // each sample's kernel column and row
    long long m_count = 0, m_sumA = 0, m_sumAA = 0;
    int m_kw = 0, m_kh = 0, m_kStride = 0;
    std::vector<std::int16_t> m_w, m_a;
    std::vector<char> m_kernelColumn, m_kernelRow;   // kernel columns and rows holding samples
    int m_kx0 = 0, m_ky0 = 0;                        // the kernel's first key
    std::vector<KernelRun> m_runs;
    struct Box {
        int r0, r1, c0, c1;   // kernel rows and columns, inclusive
        long long value;
    };
    std::vector<Box> m_boxes;
    bool m_useBoxes = false;
    std::vector<long long> m_sums1, m_sums2;   // running sums of s and s² over the table
    Axis m_columns, m_rows;                          // ScoreBetween's positions
    std::vector<std::int16_t> m_local;               // ScoreBetween's samples
    int m_cx0 = 0, m_cy0 = 0, m_tw = 0, m_th = 0, m_tStride = 0;
    std::vector<std::int16_t> m_table;
    std::vector<char> m_insideX, m_insideY;
    std::vector<int> m_outsideX, m_outsideY;
    std::vector<int> m_s;
};

// Scores filed by the candidates' whole coordinates over their bounding box (inside the
// window's, and inside the image: a window typed far larger than the image needs no more); the
// first score filed at a place stays.
class ScoreGrid {
public:
    explicit ScoreGrid(const std::vector<CnPixelLoc>& candidates) {
        for (const CnPixelLoc& c : candidates) {
            const bool first = m_x1 < m_x0;
            m_x0 = first ? c.m_x : std::min(m_x0, c.m_x);
            m_x1 = first ? c.m_x : std::max(m_x1, c.m_x);
            m_y0 = first ? c.m_y : std::min(m_y0, c.m_y);
            m_y1 = first ? c.m_y : std::max(m_y1, c.m_y);
        }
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
template <class ScoreAt>
void RefineSubPixel(const ScoreAt& score, CfPixelF& best, CfPixelF second, double step) {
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
        mid.m_value = score(mid.m_x, mid.m_y);
        p1.m_value = score(p1.m_x, p1.m_y);
        p2.m_value = score(p2.m_x, p2.m_y);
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
    // A half axis of 0 is a search along the other axis only, or a template of one column or
    // one row (its bounding box counts as inside); a template of no extent at all holds one
    // sample, which correlates with nothing.
    if (!param.m_usePolygon && IsZero(param.m_source.m_u) && IsZero(param.m_source.m_v))
        return "the source template's half sizes must not both be 0";
    if (!(param.m_subPixel > 0.0)) return "the pixel resolution must be above 0";
    if (refineSize >= 0 && refineSize < 2) return "the refine size must be at least 2";
    return {};
}

int CNCCTracker::TrackPoint(const Image* source, const Image* target, CSearchParam* param, Point point,
                            Point* result, bool breakout, double breakoutThreshold, bool log) {
    if (!source || !target || !CheckParameters(*param, -1).empty()) return 0;
    // Within one strategy the same template is cut again and again: its samples are kept.
    const bool keep = m_keepDepth > 0 && !param->m_usePolygon;
    const CTemplate& t = param->m_source;
    if (!(keep && m_kept.valid && m_kept.image == source && m_kept.step == param->m_templateStep &&
          m_kept.centre.x == t.m_centre.x && m_kept.centre.y == t.m_centre.y && m_kept.u.x == t.m_u.x &&
          m_kept.u.y == t.m_u.y && m_kept.v.x == t.m_v.x && m_kept.v.y == t.m_v.y)) {
        m_kept.samples.clear();
        m_kept.valid = false;
        if (param->m_usePolygon)
            param->m_polygon.CutPixels(source, &m_kept.samples, &m_kept.mean, param->m_templateStep);
        else
            t.CutPixels(source, &m_kept.samples, &m_kept.mean, param->m_templateStep);
        if (keep) {
            m_kept.valid = true;
            m_kept.image = source;
            m_kept.step = param->m_templateStep;
            m_kept.centre = t.m_centre;
            m_kept.u = t.m_u;
            m_kept.v = t.m_v;
        }
    }
    const std::vector<CfPixel>& samples = m_kept.samples;
    const int meanT = m_kept.mean;

    const Matrix2 f = param->GetMatrix();
    Search search(*target, f);
    const PixelMap sourceMap = PixelMap::Of(*source);
    // The template is placed by the source pixel nearest its centre, every sample at its own
    // offset from that pixel, and the point is reported at its own offset from it. Offsets
    // truncated towards zero from a centre between pixels folded the template's two halves onto
    // each other unevenly: a point tracked into the very image it came from moved by up to 0.75
    // pixel, and from one tracked image to the next (tracked points lie between pixels) the
    // error grew by a pixel or more a step.
    const Vector2 c = param->m_usePolygon ? param->m_polygon.m_centre : param->m_source.m_centre;
    const Vector2 anchor(sourceMap.ToPhysicalX(std::floor(sourceMap.ToPixelX(c.x) + 0.5)),
                         sourceMap.ToPhysicalY(std::floor(sourceMap.ToPixelY(c.y) + 0.5)));
    search.SetSource(samples, meanT, anchor);

    std::vector<CnPixelLoc> candidates;
    param->m_search.GetSearchLocations(target, &candidates, param->m_searchStep, breakout);
    ScoreGrid grid(candidates);

    const Vector2 centre = param->m_search.m_centre;
    CfPixelF best(static_cast<float>(centre.x), static_cast<float>(centre.y), -1.0);
    const PixelMap& targetMap = search.Map();

    auto writeResult = [&]() {
        Vector2 g(anchor.x - point.m_x, anchor.y - point.m_y);
        g.x *= sourceMap.fx / targetMap.fx;
        g.y *= sourceMap.fy / targetMap.fy;
        const Vector2 fg = f * g;
        result->m_x = best.m_x - fg.x;
        result->m_y = best.m_y - fg.y;
        result->m_value = best.m_value;
    };

    // One per thread, so that its tables keep their memory from search to search.
    static thread_local SharedSamples shared;
    // A search that may stop early takes the samples for the candidates nearest the centre
    // first, and for the further ones only when it goes on.
    bool reuse = false;
    std::size_t prepared = 0;   // candidates below it have their samples
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (m_shareSamples && i == prepared) {
            prepared = breakout ? std::min(candidates.size(), std::max<std::size_t>(64, 4 * prepared)) : candidates.size();
            reuse = shared.Prepare(search, candidates.data() + i, candidates.data() + prepared, breakout);
        }
        const CnPixelLoc& candidate = candidates[i];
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
        auto score = [&](double x, double y) {
            return reuse ? shared.ScoreBetween(x, y, m_samples) : search.Score(x, y, m_samples);
        };
        if (FindBestNeighbour(grid, best, second)) RefineSubPixel(score, best, second, param->m_subPixel);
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
    const KeepScope keep(*this);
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
    const KeepScope keep(*this);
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
    const KeepScope keep(*this);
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
