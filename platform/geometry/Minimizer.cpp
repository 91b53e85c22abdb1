#include "platform/geometry/Minimizer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

std::uint64_t HashOf(const double* t, int n) {
    std::uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < n; ++i) {
        h ^= std::bit_cast<std::uint64_t>(t[i]);
        h *= 1099511628211ull;
        h ^= h >> 29;
    }
    return h;
}

// A function value as the search reads it: a non-finite value never counts as an improvement.
double AsRead(double f) { return std::isnan(f) ? std::numeric_limits<double>::infinity() : f; }

}  // namespace

MinimizeN::MinimizeN(int dimensions, Function function, int maxLevel, int maxBracket, int maxIterations,
                     void* userData)
    : m_n(dimensions), m_function(function), m_maxLevel(maxLevel), m_maxBracket(maxBracket),
      m_maxIterations(maxIterations), m_userData(userData) {}

double MinimizeN::Eval(const std::vector<double>& t) {
    double f;
    if (Known(t.data(), f)) return f;
    ++m_evaluations;
    f = AsRead(m_function(t.data(), m_userData));
    Remember(t.data(), f);
    return f;
}

bool MinimizeN::Known(const double* t, double& f) const {
    if (m_knownTable.empty()) return false;
    const std::size_t mask = m_knownTable.size() - 1;
    for (std::size_t slot = HashOf(t, m_n) & mask;; slot = (slot + 1) & mask) {
        const int k = m_knownTable[slot];
        if (k < 0) return false;
        if (std::memcmp(&m_knownPoints[static_cast<std::size_t>(k) * m_n], t, sizeof(double) * m_n) == 0) {
            f = m_knownValues[static_cast<std::size_t>(k)];
            return true;
        }
    }
}

void MinimizeN::Remember(const double* t, double f) {
    if (2 * (m_knownValues.size() + 1) > m_knownTable.size()) {   // keep the table at most half full
        m_knownTable.assign(std::max<std::size_t>(64, 2 * m_knownTable.size()), -1);
        const std::size_t mask = m_knownTable.size() - 1;
        for (std::size_t k = 0; k < m_knownValues.size(); ++k) {
            std::size_t slot = HashOf(&m_knownPoints[k * m_n], m_n) & mask;
            while (m_knownTable[slot] >= 0) slot = (slot + 1) & mask;
            m_knownTable[slot] = static_cast<int>(k);
        }
    }
    const std::size_t mask = m_knownTable.size() - 1;
    std::size_t slot = HashOf(t, m_n) & mask;
    while (m_knownTable[slot] >= 0) slot = (slot + 1) & mask;
    m_knownTable[slot] = static_cast<int>(m_knownValues.size());
    m_knownPoints.insert(m_knownPoints.end(), t, t + m_n);
    m_knownValues.push_back(f);
}

double MinimizeN::AlongLine(double s) {
    for (int i = 0; i < m_n; ++i) m_scratch[i] = std::clamp(m_p[i] + s * m_dir[i], m_t0[i], m_t1[i]);
    const double f = Eval(m_scratch);
    if (f < m_bestF) {
        m_bestF = f;
        m_bestS = s;
    }
    return f;
}

void MinimizeN::Refine(double a, double fa, double m, double fm, double b, double fb) {
    // Brent's method on the bracket a < m < b with f(m) below both ends: x is the best
    // point so far, w the second best, v the previous w; a parabola through them where
    // it falls well inside the bracket and moves less than half the step before last,
    // a golden-section step into the larger part otherwise.
    constexpr double kGolden = 0.3819660112501051;
    double x = m, fx = fm;
    double w = fa < fb ? a : b, fw = std::min(fa, fb);
    double v = fa < fb ? b : a, fv = std::max(fa, fb);
    double step = 0.0, lastStep = 0.0;
    for (int it = 0; it < m_maxBracket; ++it) {
        if (b - a <= 2.0 * m_sTol) return;
        double s;
        bool parabolic = false;
        if (std::fabs(lastStep) > m_sTol) {
            const double r = (x - w) * (fx - fv), q0 = (x - v) * (fx - fw);
            double p = (x - v) * q0 - (x - w) * r, q = 2.0 * (q0 - r);
            if (q > 0.0) p = -p;
            q = std::fabs(q);
            if (std::fabs(p) < std::fabs(0.5 * q * lastStep) && p > q * (a - x) && p < q * (b - x)) {
                lastStep = step;
                step = p / q;
                s = x + step;
                if (s - a < 2.0 * m_sTol || b - s < 2.0 * m_sTol) step = (x < 0.5 * (a + b)) ? m_sTol : -m_sTol;
                parabolic = true;
            }
        }
        if (!parabolic) {
            lastStep = (x < 0.5 * (a + b)) ? b - x : a - x;
            step = kGolden * lastStep;
        }
        if (std::fabs(step) < m_sTol) step = step >= 0.0 ? m_sTol : -m_sTol;
        s = x + step;
        const double fs = AlongLine(s);
        if (fs <= fx) {
            if (s < x) b = x; else a = x;
            v = w; fv = fw;
            w = x; fw = fx;
            x = s; fx = fs;
        } else {
            if (s < x) a = s; else b = s;
            if (fs <= fw || w == x) {
                v = w; fv = fw;
                w = s; fw = fs;
            } else if (fs <= fv || v == x || v == w) {
                v = s; fv = fs;
            }
        }
    }
}

void MinimizeN::Search(double a, double fa, double m, double fm, double b, double fb, int level) {
    if (fm < fa && fm < fb) {
        Refine(a, fa, m, fm, b, fb);
        return;
    }
    if (level >= m_maxLevel) return;
    // Descend towards the lower end; a middle sample above both ends searches both halves.
    const bool left = fa <= fb;
    const bool both = fm >= fa && fm >= fb && fa == fb;
    if (left || both) {
        const double mm = 0.5 * (a + m);
        Search(a, fa, mm, AlongLine(mm), m, fm, level + 1);
    }
    if (!left || both) {
        const double mm = 0.5 * (m + b);
        Search(m, fm, mm, AlongLine(mm), b, fb, level + 1);
    }
}

void MinimizeN::LineMinimize(const std::vector<double>& dir) {
    // The path is the projection clamp(m_p + s·dir) onto the box, so a direction that
    // leaves the box at one face still slides along it. [smin, smax] is the range over
    // which the path still changes: beyond it every coordinate sits on a face.
    // Components negligible against the direction's largest (relative to the box) are
    // left out of the range, which would otherwise grow without bound.
    double biggest = 0.0;
    for (int i = 0; i < m_n; ++i) {
        const double w = m_t1[i] - m_t0[i];
        if (w > 0.0) biggest = std::max(biggest, std::fabs(dir[i]) / w);
    }
    if (!(biggest > 0.0)) return;
    double smin = 0.0, smax = 0.0;
    for (int i = 0; i < m_n; ++i) {
        const double w = m_t1[i] - m_t0[i];
        if (!(w > 0.0) || std::fabs(dir[i]) / w < 1e-6 * biggest) continue;
        double lo = (m_t0[i] - m_p[i]) / dir[i], hi = (m_t1[i] - m_p[i]) / dir[i];
        if (lo > hi) std::swap(lo, hi);
        smin = std::min(smin, lo);
        smax = std::max(smax, hi);
    }
    if (!(smin < smax) || !std::isfinite(smin) || !std::isfinite(smax)) return;
    m_sTol = 1e-10 * (smax - smin);
    m_dir = dir;
    m_bestS = 0.0;
    m_bestF = m_f;
    const double fa = smin == 0.0 ? m_f : AlongLine(smin);
    const double fb = smax == 0.0 ? m_f : AlongLine(smax);
    double m = 0.0, fm = m_f;
    if (smin == 0.0 || smax == 0.0) {   // start on the box's face: split the segment
        m = 0.5 * (smin + smax);
        fm = AlongLine(m);
    }
    Search(smin, fa, m, fm, smax, fb, 0);
    if (m_bestF < m_f) {
        for (int i = 0; i < m_n; ++i) m_p[i] = std::clamp(m_p[i] + m_bestS * m_dir[i], m_t0[i], m_t1[i]);
        m_f = m_bestF;
    }
}

void MinimizeN::GetMinimum(const double* t0, const double* t1, const double* tInitial, double* tMin, double& fMin) {
    m_knownPoints.clear();
    m_knownValues.clear();
    m_knownTable.clear();
    m_t0.assign(t0, t0 + m_n);
    m_t1.assign(t1, t1 + m_n);
    m_p.resize(m_n);
    m_scratch.resize(m_n);
    for (int i = 0; i < m_n; ++i) m_p[i] = std::clamp(tInitial[i], std::min(t0[i], t1[i]), std::max(t0[i], t1[i]));
    m_f = Eval(m_p);

    // Directions start as the coordinate axes. Powell's replacements can make them
    // nearly dependent (more so when the point sits on a face of the box), so a sweep
    // that gains nothing resets them to the axes; the search ends when a sweep along
    // the axes themselves gains nothing.
    std::vector<std::vector<double>> dirs;
    auto resetDirections = [&] {
        dirs.assign(m_n, std::vector<double>(m_n, 0.0));
        for (int i = 0; i < m_n; ++i) dirs[i][i] = 1.0;
    };
    resetDirections();
    bool axes = true;
    for (int it = 0; it < m_maxIterations; ++it) {
        const std::vector<double> start = m_p;
        const double fStart = m_f;
        int biggest = 0;
        double biggestDrop = 0.0;
        for (int i = 0; i < m_n; ++i) {
            const double before = m_f;
            LineMinimize(dirs[i]);
            if (before - m_f > biggestDrop) {
                biggestDrop = before - m_f;
                biggest = i;
            }
        }
        if (!(fStart - m_f > 1e-12 * (std::fabs(fStart) + std::fabs(m_f)) + 1e-300)) {
            if (axes) break;
            resetDirections();
            axes = true;
            continue;
        }
        // The sweep's net move becomes a direction in place of the one that helped most.
        std::vector<double> u(m_n);
        double len = 0.0;
        for (int i = 0; i < m_n; ++i) {
            u[i] = m_p[i] - start[i];
            len += u[i] * u[i];
        }
        if (len > 0.0) {
            dirs[biggest] = dirs[m_n - 1];
            dirs[m_n - 1] = u;
            axes = false;
            LineMinimize(u);
        }
    }
    for (int i = 0; i < m_n; ++i) tMin[i] = m_p[i];
    fMin = m_f;
}
