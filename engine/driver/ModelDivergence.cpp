// Where a run that stopped had begun to diverge: the step from which its displacements, or the
// residual of its solves, grew tenfold or more at every step. A run stopped by its BlowUp limit,
// a node thrown out of the model or a solve that failed on a wrecked mesh names only the last
// step; the mode that wrecked it usually began many steps before, from rounding, and the factor
// by which it grew tells what to change.

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "engine/driver/Model.h"
#include "engine/driver/SteadyTonusStep.h"
#include "engine/model/CMekonData.h"
#include "engine/model/DimensionCode.h"
#include "engine/model/Node.h"
#include "platform/Format.h"

namespace {

// Steps of the run kept for the description: a mode growing tenfold a step passes any double's
// range in some 600 steps, so a longer history adds nothing.
constexpr std::size_t kMotionSteps = 1000;

// A streak of growth that counts as divergence: so many steps in a row, each tenfold or more,
// is a thousandfold growth that no sound step gives (a tissue set going from rest grows once).
constexpr double kTenfold = 10.0;
constexpr int kStreakSteps = 3;

// Where a streak ends, the value must have come to matter: displacements a ten-thousandth of the
// model's size; a residual a millionth of the right-hand side it answers (a sound solve leaves
// rounding, some 1e-15 of it).
constexpr double kVisibleMove = 1e-4;
constexpr double kLostResidual = 1e-6;

// A model that has come to measure this many times its size at the run's start has had nodes
// thrown away from it, whatever its steps grew by: no run of a tissue stretches or grows it so
// (a tissue grown by divisions over a long run measures a few times its start), and a node that
// a step cannot hold (a viscous mesh turned inside out under its load) creeps a few model sizes
// a step, never tenfold, so that no streak of growth shows it.
constexpr double kThrownFactor = 100.0;

struct Streak {
    std::size_t first = 0, last = 0;   // indices into the history: the first and last step grown tenfold
    bool found = false;
};

// The last streak of at least kStreakSteps tenfold growths of `values` (one a step) whose end
// `matters`.
Streak LastStreak(const std::vector<double>& values, const std::vector<char>& matters)
{
    Streak best;
    const auto grew = [&](std::size_t k) { return values[k - 1] > 0.0 && values[k] >= kTenfold * values[k - 1]; };
    std::size_t k = 1;
    while (k < values.size()) {
        if (!grew(k)) {
            ++k;
            continue;
        }
        std::size_t end = k;
        while (end + 1 < values.size() && grew(end + 1)) ++end;
        if (static_cast<int>(end - k + 1) >= kStreakSteps && matters[end]) best = {k, end, true};
        k = end + 1;
    }
    return best;
}

}  // namespace

void Model::MeasurePassMotion(int step, double extent)
{
    const CMekonData& model = *m_pModel;
    const std::vector<double>& du = model.m_StepDisplacements;
    const std::size_t n = std::min(du.size(), static_cast<std::size_t>(std::max(model.m_TotalDofs, 0)));
    StepMotion motion;
    motion.step = step;
    motion.extent = extent;
    motion.dt = model.m_CurrentStep;
    motion.residual = model.m_ResidualLimit;
    const std::size_t rows =
        std::min(model.m_RightHandSide.size(), static_cast<std::size_t>(std::max(model.m_TotalDofs + model.m_ConstraintEquations, 0)));
    for (std::size_t k = 0; k < rows; ++k)
        if (std::isfinite(model.m_RightHandSide[k])) motion.rhs = std::max(motion.rhs, std::fabs(model.m_RightHandSide[k]));
    double along = 0.0, before = 0.0;
    const bool comparable = m_StepNumbering == m_Numbering && m_StepIncrements.size() == n;
    m_PassIncrements.assign(du.begin(), du.begin() + static_cast<std::ptrdiff_t>(n));
    for (std::size_t k = 0; k < n; ++k) {
        const double d = du[k];
        // A value that is no number makes the largest one infinite: it grew past every limit.
        motion.largest = std::isfinite(d) ? std::max(motion.largest, std::fabs(d)) : std::numeric_limits<double>::infinity();
        if (comparable) {
            along += d * m_StepIncrements[k];
            before += m_StepIncrements[k] * m_StepIncrements[k];
        }
    }
    motion.growth = comparable && before > 0.0 ? along / before : std::numeric_limits<double>::quiet_NaN();
    m_PassMotion = motion;
}

void Model::KeepPassMotion(bool accepted)
{
    m_Motions.push_back(m_PassMotion);
    if (m_Motions.size() > kMotionSteps) m_Motions.pop_front();
    if (!accepted) return;
    m_StepIncrements.swap(m_PassIncrements);
    m_StepNumbering = m_Numbering;
}

std::string Model::DescribeDivergence() const
{
    std::vector<double> largest, residual;
    std::vector<char> visible, wrong;
    for (const StepMotion& m : m_Motions) {
        largest.push_back(m.largest);
        residual.push_back(m.residual);
        visible.push_back(!std::isfinite(m.largest) || m.largest >= kVisibleMove * m.extent);
        wrong.push_back(!std::isfinite(m.residual) || m.residual >= kLostResidual * std::max(m.rhs, 1.0));
    }
    const Streak moved = LastStreak(largest, visible);
    const Streak lost = LastStreak(residual, wrong);
    if (!moved.found && !lost.found) return "";
    // The streak that began first tells where the run began to diverge; the displacements when
    // both began together.
    const bool byResidual = lost.found && (!moved.found || m_Motions[lost.first].step < m_Motions[moved.first].step);
    const Streak s = byResidual ? lost : moved;
    const auto value = [&](std::size_t k) { return byResidual ? m_Motions[k].residual : m_Motions[k].largest; };
    const StepMotion& start = m_Motions[s.first];
    const StepMotion& end = m_Motions[s.last];
    const StepMotion& before = m_Motions[s.first - 1];
    std::string text = korvo::Format(
        "The run began to diverge at step %d: %s grew tenfold or more at every step from there to step %d (%g at "
        "step %d, %g at step %d, %g at step %d)",
        start.step, byResidual ? "the residual of its solves" : "the largest displacement of a step", end.step,
        value(s.first - 1), before.step, value(s.first), start.step, value(s.last), end.step);
    if (byResidual) return text + ".";
    // How the mode grows: by the comparison of each step's increments with the step before's,
    // over the streak's steps that can be compared. A mode turning back at every step, by a
    // factor g, is the overshoot of an explicit force stiffer than the drag that holds it over
    // the step (such as the tonus of short edges): it is damped by steps under 2 / (1 - g) of
    // the present one; half of that leaves a margin.
    int compared = 0, turned = 0;
    double logSum = 0.0;
    for (std::size_t k = s.first; k <= s.last; ++k) {
        const double g = m_Motions[k].growth;
        if (!std::isfinite(g) || g == 0.0) continue;
        ++compared;
        if (g < 0.0) ++turned;
        logSum += std::log(std::fabs(g));
    }
    const double dt = end.dt > 0.0 ? end.dt : m_pModel->m_Controls.m_StepSize;
    if (compared > 0 && 2 * turned > compared && std::isfinite(logSum) && dt > 0.0) {
        const double g = std::exp(logSum / compared);
        // One significant digit, rounded down.
        double shorter = dt / (1.0 + g);
        const double unit = std::pow(10.0, std::floor(std::log10(shorter)));
        shorter = std::floor(shorter / unit) * unit;
        text += korvo::Format(
            ", turning back at every step and growing about %.3g times: the overshoot of steps too long for the "
            "stiffest forces of the model (the tonus of its shortest edges, most often) against the drag that holds "
            "them. Steps of %g or shorter damp it (this run's were %g)",
            g, shorter, dt);
    } else if (compared > 0) {
        text += ", growing the same way at every step: the model's forces drive it further, as an unstable tissue does";
    }
    return text + ".";
}

void Model::NoteModelSize(int step)
{
    if (m_StartExtent == 0.0) {
        ModelBox(m_StartLow, m_StartHigh);
        m_StartExtent = ModelExtent();
        return;
    }
    if (ModelExtent() > kThrownFactor * m_StartExtent) {
        if (m_ThrownSince < 0) m_ThrownSince = step;
    } else {
        m_ThrownSince = -1;
    }
}

std::string Model::DescribeRunAway() const
{
    std::vector<double> largest;
    std::vector<char> visible;
    for (const StepMotion& m : m_Motions) {
        largest.push_back(m.largest);
        visible.push_back(!std::isfinite(m.largest) || m.largest >= kVisibleMove * m.extent);
    }
    const Streak moved = LastStreak(largest, visible);
    if (moved.found) {
        // The model's size before the growth began: a step of a sound run moves no node by as much.
        const double size = m_Motions[moved.first - 1].extent;
        const double reached = m_Motions[moved.last].largest;
        if (size > 0.0 && !(std::isfinite(reached) && reached < size))
            return korvo::Format("The run diverged: a step moved a node by %g, more than the model's size of %g before "
                                 "the growth began. ",
                                 reached, size) +
                   DescribeDivergence();
    }
    if (m_ThrownSince < 0) return "";
    // The node lying farthest beyond the box the model took at the run's start.
    const CMekonData& model = *m_pModel;
    const int components = std::clamp(ComponentsOfDimension(model.m_Dimension), 1, 3);
    int farthest = 0;
    double beyond = -1.0;
    for (const auto& [id, node] : model.m_Nodes) {
        double squared = 0.0;
        for (int k = 0; k < components; ++k) {
            const double v = node->m_Current[k];
            const double out = v < m_StartLow[k] ? m_StartLow[k] - v : v > m_StartHigh[k] ? v - m_StartHigh[k] : 0.0;
            squared += out * out;
        }
        if (std::isfinite(squared) && std::sqrt(squared) > beyond) {
            beyond = std::sqrt(squared);
            farthest = id;
        }
    }
    std::string at;
    if (const Node* node = model.FindNode(farthest))
        for (int k = 0; k < components; ++k) at += korvo::Format(k ? ", %g" : "%g", node->m_Current[k]);
    std::string text = korvo::Format(
        "The run diverged: the model has measured over %g times its size of %g at the run's start since step %d; node "
        "%d lies at (%s), %g beyond where the model lay then.",
        kThrownFactor, m_StartExtent, m_ThrownSince, farthest, at.c_str(), beyond);
    if (const std::string growth = DescribeDivergence(); !growth.empty()) text += " " + growth;
    return text;
}

std::string Model::DescribeTonusStep() const
{
    CMekonData& model = *m_pModel;
    SteadyTonusLimit limit;
    const double steady = SteadyTonusStep(model, &limit);
    const double dt = model.m_CurrentStep > 0.0 ? model.m_CurrentStep : model.m_Controls.m_StepSize;
    // The estimate leaves a margin of two against the step at which the stiffest mode stops
    // decaying; a step beyond twice it overshoots.
    if (!(dt > 2.0 * steady) || !(steady > 0.0) || limit.edge == 0) return "";
    const double unit = std::pow(10.0, std::floor(std::log10(steady)));
    const double shorter = std::floor(steady / unit) * unit;
    return korvo::Format(
        "The step of %g is %.3g times what the tonus of the tissue's edges lets the drag of its cells hold steady: "
        "edge %d, %g long under a tonus of %g, would throw its node %d further back and forth at every step. Steps of "
        "%g or shorter (or a smaller tonus) keep it steady.",
        dt, dt / steady, limit.edge, limit.length, limit.tonus, limit.node, shorter);
}
