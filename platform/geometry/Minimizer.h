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
