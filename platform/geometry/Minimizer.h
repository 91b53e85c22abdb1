#pragma once

#include <vector>

// Minimiser of a function of several variables inside a box t0 ≤ t ≤ t1, without
// derivatives: Powell's conjugate-direction method; each line search follows the line's
// projection onto the box (so it slides along a face it meets) and is done by a bounded
// one-dimensional search.
//
// The one-dimensional search samples the segment's ends and the start point; when the
// start is not lower than both ends it halves the interval towards the lower values,
// at most maxLevel times, until three samples bracket a minimum; a bracket is then
// narrowed by at most maxBracket steps of parabolic interpolation (golden section where
// the parabola is unusable). The outer loop runs at most maxIterations sweeps over the
// directions and stops early when a sweep no longer lowers the value by a relative 1e-12.
// The result is the best point evaluated, so it is never worse than the start.
class MinimizeN {
public:
    using Function = double (*)(const double* t, void* userData);

    MinimizeN(int dimensions, Function function, int maxLevel, int maxBracket, int maxIterations,
              void* userData = nullptr);

    // tInitial is clamped into [t0, t1] first. tMin receives the best point found and
    // fMin its value. Arrays hold `dimensions` entries each.
    void GetMinimum(const double* t0, const double* t1, const double* tInitial, double* tMin, double& fMin);

    // How many values were computed (a point met again is not computed again).
    int GetEvaluationCount() const { return m_evaluations; }

private:
    double Eval(const std::vector<double>& t);
    // Values met before, keyed by the point's exact bits: the function is a function of its
    // arguments, so a point met again (a clamped end of one line search that another one meets,
    // say) has the same value and is not computed again. Cleared by GetMinimum.
    bool Known(const double* t, double& f) const;
    void Remember(const double* t, double f);
    // Minimises along `dir` from m_p (value m_f) inside the box; moves m_p there.
    void LineMinimize(const std::vector<double>& dir);
    void Search(double a, double fa, double m, double fm, double b, double fb, int level);
    void Refine(double a, double fa, double m, double fm, double b, double fb);
    double AlongLine(double s);

    int m_n;
    Function m_function;
    int m_maxLevel, m_maxBracket, m_maxIterations;
    void* m_userData;
    int m_evaluations = 0;

    std::vector<double> m_knownPoints;   // m_n coordinates per known point
    std::vector<double> m_knownValues;
    std::vector<int> m_knownTable;       // open addressing: index into the known points, or −1

    std::vector<double> m_t0, m_t1, m_p, m_dir, m_scratch;
    double m_f = 0.0;
    double m_bestS = 0.0, m_bestF = 0.0;   // best of the current line search
    double m_sTol = 0.0;                   // resolution of the current line search
};

// Minimiser of a sum of absolute values F(t) = Σ |r_k(t)| inside a box t0 ≤ t ≤ t1, for terms
// r_k that are smooth in t (signed distances, say). The minimum of such a sum is usually sharp:
// it sits where several terms are zero at once, and a search that reads only F (as MinimizeN
// does) stalls on the creases around it, at a point that depends on its path and hence on the
// last bits of its input. This one reads the terms themselves.
//
// It minimises the smoothed sum G(t) = Σ sqrt(r_k² + ε²), whose minimum lies within about ε of
// F's: each step is a damped Gauss-Newton step on the terms weighted by 1 / sqrt(r_k² + ε²)
// (a step that lowers this weighted sum of squares lowers G), with the function's own Jacobian
// or else a forward-difference one, projected onto the box; a step that does not lower G is
// retried with more damping.
// ε starts at the median |r_k| of the start and shrinks by a factor ten with every step taken,
// down to 1e-10 of the mean |r_k|, so that the search first finds the valley and then its floor
// (a start where most terms are zero already, as where an earlier search ended, starts near
// the floor). After a step taken it goes on along the step, two, four, … times as far, while G
// keeps falling: reweighted steps each go only part of the way to a sharp minimum. It ends
// when a step at the smallest ε no longer lowers G by a relative 1e-9 or moves no parameter
// by 1e-9 of its box, when no damping finds a lower G, or after maxIterations steps. A
// parameter on a face of the box that its descent presses against stays there for the step.
// Where the minimum is sharp, terms changed in their last bits move it by about as much; in a
// valley that is nearly flat the search ends wherever its gains become small, which moves along
// the valley with the last bits (the ellipsoid fit reads its points on a grid for that reason).
class MinimizeAbsSum {
public:
    // Fills r[0 .. terms) with the signed terms at t and returns F(t), Σ |r_k| summed as the
    // caller defines it (the order of the sum is the caller's). When jacobian is not null it
    // may also fill it with the terms' derivatives, ∂r_k/∂t_j at jacobian[k · dimensions + j],
    // and then sets `filled`; otherwise the minimiser takes forward differences.
    using Terms = double (*)(const double* t, void* userData, double* r, double* jacobian, bool& filled);

    MinimizeAbsSum(int dimensions, int terms, Terms function, int maxIterations, void* userData = nullptr);

    // tInitial is clamped into [t0, t1] first. tMin receives the end of the search and fMin
    // F there; the start is returned instead when F there is clearly (by more than rounding)
    // lower than at the end.
    void GetMinimum(const double* t0, const double* t1, const double* tInitial, double* tMin, double& fMin);

    // How many times the terms were computed.
    int GetEvaluationCount() const { return m_evaluations; }

private:
    double Eval(const double* t, double* r, double* jacobian = nullptr);

    int m_n, m_terms;
    Terms m_function;
    int m_maxIterations;
    std::vector<double> m_lo, m_hi;   // the box of the current search
    void* m_userData;
    int m_evaluations = 0;
};
