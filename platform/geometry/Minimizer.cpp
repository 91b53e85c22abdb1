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

namespace {

// Σ sqrt(r_k² + ε²), the smoothed sum of absolute values.
double Smoothed(const std::vector<double>& r, double eps) {
    double g = 0.0;
    for (double x : r) g += std::sqrt(x * x + eps * eps);
    return g;
}

// Solves a·x = b for the symmetric positive definite n × n matrix a (row-major, overwritten by
// its Cholesky factor); b becomes x. False when a is not positive definite.
bool CholeskySolve(std::vector<double>& a, int n, std::vector<double>& b) {
    for (int j = 0; j < n; ++j) {
        double d = a[j * n + j];
        for (int k = 0; k < j; ++k) d -= a[j * n + k] * a[j * n + k];
        if (!(d > 0.0)) return false;
        d = std::sqrt(d);
        a[j * n + j] = d;
        for (int i = j + 1; i < n; ++i) {
            double s = a[i * n + j];
            for (int k = 0; k < j; ++k) s -= a[i * n + k] * a[j * n + k];
            a[i * n + j] = s / d;
        }
    }
    for (int i = 0; i < n; ++i) {
        double s = b[i];
        for (int k = 0; k < i; ++k) s -= a[i * n + k] * b[k];
        b[i] = s / a[i * n + i];
    }
    for (int i = n - 1; i >= 0; --i) {
        double s = b[i];
        for (int k = i + 1; k < n; ++k) s -= a[k * n + i] * b[k];
        b[i] = s / a[i * n + i];
    }
    return true;
}

}  // namespace

MinimizeAbsSum::MinimizeAbsSum(int dimensions, int terms, Terms function, int maxIterations, void* userData)
    : m_n(dimensions), m_terms(terms), m_function(function), m_maxIterations(maxIterations), m_userData(userData) {}

double MinimizeAbsSum::Eval(const double* t, double* r, double* jacobian) {
    ++m_evaluations;
    bool filled = false;
    const double f = m_function(t, m_userData, r, jacobian, filled);
    if (jacobian && !filled) {   // forward differences, stepping into the box at an upper face
        std::vector<double> probe(t, t + m_n), rProbe(static_cast<std::size_t>(m_terms));
        for (int j = 0; j < m_n; ++j) {
            const double width = m_hi[j] - m_lo[j];
            probe[j] = t[j] + 1e-8 * width <= m_hi[j] ? t[j] + 1e-8 * width : t[j] - 1e-8 * width;
            const double dt = probe[j] - t[j];
            if (dt != 0.0) {
                ++m_evaluations;
                bool none = false;
                m_function(probe.data(), m_userData, rProbe.data(), nullptr, none);
            }
            for (int k = 0; k < m_terms; ++k)
                jacobian[static_cast<std::size_t>(k) * m_n + j] = dt != 0.0 ? (rProbe[k] - r[k]) / dt : 0.0;
            probe[j] = t[j];
        }
    }
    return f;
}

void MinimizeAbsSum::GetMinimum(const double* t0, const double* t1, const double* tInitial, double* tMin,
                                double& fMin) {
    m_evaluations = 0;
    const int n = m_n, terms = m_terms;
    m_lo.assign(n, 0.0);
    m_hi.assign(n, 0.0);
    std::vector<double>& lo = m_lo;
    std::vector<double>& hi = m_hi;
    std::vector<double> t(n);
    for (int i = 0; i < n; ++i) {
        lo[i] = std::min(t0[i], t1[i]);
        hi[i] = std::max(t0[i], t1[i]);
        t[i] = std::clamp(tInitial[i], lo[i], hi[i]);
    }
    std::vector<double> r(terms), rTrial(terms), fullJac(static_cast<std::size_t>(terms) * n);
    double f = Eval(t.data(), r.data());
    const std::vector<double> start = t;
    const double fStart = f;
    auto finish = [&] {
        // The end of the search unless the start is clearly better (by more than rounding).
        const bool keepStart = !std::isfinite(f) || (std::isfinite(fStart) && f > fStart + 1e-12 * std::fabs(fStart));
        const std::vector<double>& best = keepStart ? start : t;
        for (int i = 0; i < n; ++i) tMin[i] = best[i];
        fMin = keepStart ? fStart : f;
    };

    std::vector<int> free;   // the parameters the box leaves room for
    for (int i = 0; i < n; ++i)
        if (hi[i] > lo[i]) free.push_back(i);
    const int m = static_cast<int>(free.size());
    double mean = 0.0;
    for (double x : r) mean += std::fabs(x);
    mean = terms > 0 ? mean / terms : 0.0;
    if (m == 0 || !(mean > 0.0) || !std::isfinite(mean)) {   // nothing to move, or every term zero already
        finish();
        return;
    }
    const double epsFloor = 1e-10 * mean;
    // From the median |r_k|: a start that already has most terms at zero (a run started where
    // another ended) begins near the floor, where it only has to be confirmed.
    std::vector<double> sizes(r.size());
    for (std::size_t k = 0; k < r.size(); ++k) sizes[k] = std::fabs(r[k]);
    std::nth_element(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2), sizes.end());
    double eps = std::max(epsFloor, sizes[sizes.size() / 2]);
    double g = Smoothed(r, eps);
    double lambda = 1e-3;
    std::vector<double> a(static_cast<std::size_t>(m) * m), grad(m), system, step, trial(n), further(n), rFurther(terms);
    std::vector<int> moving;   // this step's parameters: the free ones not held on a face they press against
    for (int it = 0; it < m_maxIterations; ++it) {
        Eval(t.data(), r.data(), fullJac.data());
        // The weighted normal equations over every free parameter.
        std::fill(a.begin(), a.end(), 0.0);
        std::fill(grad.begin(), grad.end(), 0.0);
        for (int k = 0; k < terms; ++k) {
            const double w = 1.0 / std::sqrt(r[k] * r[k] + eps * eps);
            const double* row = &fullJac[static_cast<std::size_t>(k) * n];
            for (int p = 0; p < m; ++p) {
                const double wp = w * row[free[p]];
                grad[p] += wp * r[k];
                for (int q = 0; q <= p; ++q) a[p * m + q] += wp * row[free[q]];
            }
        }
        double largest = 0.0;
        for (int p = 0; p < m; ++p) {
            for (int q = 0; q < p; ++q) a[q * m + p] = a[p * m + q];
            largest = std::max(largest, a[p * m + p]);
        }
        if (!(largest > 0.0) || !std::isfinite(largest)) break;   // the terms do not move
        // A parameter on a face of the box whose descent leads out of it stays on the face.
        moving.clear();
        for (int p = 0; p < m; ++p) {
            const int j = free[p];
            if ((t[j] <= lo[j] && grad[p] > 0.0) || (t[j] >= hi[j] && grad[p] < 0.0)) continue;
            moving.push_back(p);
        }
        const int q = static_cast<int>(moving.size());
        bool taken = false, still = q == 0;
        double gTrial = g, fTrial = f;
        while (!still && lambda <= 1e16) {
            system.assign(static_cast<std::size_t>(q) * q, 0.0);
            step.assign(q, 0.0);
            for (int x = 0; x < q; ++x) {
                for (int y = 0; y < q; ++y) system[x * q + y] = a[moving[x] * m + moving[y]];
                system[x * q + x] += lambda * std::max(a[moving[x] * m + moving[x]], 1e-6 * largest);
                step[x] = -grad[moving[x]];
            }
            if (!CholeskySolve(system, q, step)) {
                lambda *= 8.0;
                continue;
            }
            trial = t;
            for (int x = 0; x < q; ++x) {
                const int j = free[moving[x]];
                trial[j] = std::clamp(t[j] + step[x], lo[j], hi[j]);
            }
            if (trial == t) {   // the step is below the resolution of t: nothing more to gain at this ε
                still = true;
                break;
            }
            fTrial = Eval(trial.data(), rTrial.data());
            gTrial = Smoothed(rTrial, eps);
            if (gTrial < g) {
                taken = true;
                lambda = std::max(0.25 * lambda, 1e-12);
                break;
            }
            lambda *= 8.0;
        }
        if (taken) {
            // The reweighted steps shrink steadily towards the minimum of a sum of absolute values
            // (each goes part of the way); going on along the step, two, four, eight times as
            // far, reaches it in a few readings while G keeps falling.
            for (double reach = 2.0; reach <= 64.0; reach *= 2.0) {
                further = t;
                for (int x = 0; x < q; ++x) {
                    const int j = free[moving[x]];
                    further[j] = std::clamp(t[j] + reach * step[x], lo[j], hi[j]);
                }
                if (further == trial) break;
                const double fFurther = Eval(further.data(), rFurther.data());
                const double gFurther = Smoothed(rFurther, eps);
                if (!(gFurther < gTrial)) break;
                trial.swap(further);
                rTrial.swap(rFurther);
                fTrial = fFurther;
                gTrial = gFurther;
            }
        }
        const bool floor = eps <= epsFloor;
        if (taken) {
            const double gain = g - gTrial;
            double moved = 0.0;   // the step's largest part, relative to the box
            for (int c = 0; c < m; ++c)
                moved = std::max(moved, std::fabs(trial[free[c]] - t[free[c]]) / (hi[free[c]] - lo[free[c]]));
            t.swap(trial);
            r.swap(rTrial);
            f = fTrial;
            if (floor && (gain <= 1e-9 * g || moved <= 1e-9)) break;
        } else if (floor) {
            break;   // no step lowers G at the smallest ε
        } else if (!still) {
            lambda = 1e-3;   // this ε's minimum is reached: on to the next, from gentle damping
        }
        eps = std::max(epsFloor, 0.1 * eps);
        g = Smoothed(r, eps);
    }
    finish();
}
