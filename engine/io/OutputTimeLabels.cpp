#include "engine/io/OutputTimeLabels.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>

#include "engine/io/ControlParameters.h"
#include "engine/model/CMekonData.h"
#include "platform/Format.h"
#include "platform/InputFile.h"

namespace {

// 10^-d as the literals the model files give (a power computed at run time may be a unit of the
// last place off, which would give a step of exactly 1e-5 a sixth decimal).
constexpr double kTenth[] = {1e0, 1e-1, 1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7, 1e-8,
                             1e-9, 1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15, 1e-16};
static_assert(std::size(kTenth) == kMostTimeDecimals + 1);

// Decimals a name may take beyond the run's own to tell apart two outputs the run's decimals
// give one name; past them a counter.
constexpr int kMostLabelDecimals = 24;

long long RunSteps(const ControlParameters& c)
{
    return std::max(1LL, static_cast<long long>(c.m_NumberSteps) - c.m_ActiveStep);
}

// With a shrinking step (rate -a) the law is dt = S / u, u = exp(a (t - ref)), capped at the
// maximum. A step multiplies u by exp(a dt), adding u expm1(a dt) = a S g(a dt) at most, where
// g(y) = expm1(y) / y grows with y: so after k steps u is at most u0 + k a S g(a dtMax). A reset
// of the reference time starts u again from 1.
struct ShrinkingLaw {
    double firstU = 1.0;   // u at the start, at least 1
    double lastU = 1.0;    // a bound of u at the last step
    double longest = 0.0;  // the longest step
};

ShrinkingLaw Shrinking(const ControlParameters& c)
{
    const double a = -c.m_StepGrowthRate, S = c.m_StepSize, M = c.m_MaximumStep;
    const double u0 = std::exp(a * (c.m_ActiveTime - c.m_ReferenceTime));
    ShrinkingLaw law;
    law.firstU = std::max(u0, 1.0);
    law.longest = std::min(M, S / std::min(u0, 1.0));
    const double y = a * law.longest;
    const double g = y > 0.0 ? std::expm1(y) / y : 1.0;
    law.lastU = law.firstU + static_cast<double>(RunSteps(c) - 1) * a * S * g;
    return law;
}

}  // namespace

double ShortestRunStep(const ControlParameters& c)
{
    const double S = c.m_StepSize, r = c.m_StepGrowthRate, M = c.m_MaximumStep;
    if (!(S > 0.0)) return 0.0;
    if (r == 0.0) return std::min(S, M);
    if (r > 0.0) return std::min(M, S * std::min(1.0, std::exp((c.m_ActiveTime - c.m_ReferenceTime) * r)));
    const ShrinkingLaw law = Shrinking(c);
    return std::min(M, S / law.lastU);
}

int RunTimeDecimals(const ControlParameters& c)
{
    const double step = ShortestRunStep(c);
    // Steps of no length: no run of these controls goes ahead (RunTimesRefusal), and a model
    // written outside a run keeps the names it always had.
    if (!(step > 0.0)) return 0;
    int d = 0;
    while (d < kMostTimeDecimals && step < kTenth[d]) ++d;
    return d;
}

std::string RunTimesRefusal(const ControlParameters& c)
{
    const double step = ShortestRunStep(c);
    if (!(step > 0.0))
        return korvo::Format("the step law gives steps of no length from ActiveTime %g (StepSize %g, NonLinearStep rate "
                             "%g): the time would not advance.\n",
                             c.m_ActiveTime, c.m_StepSize, c.m_StepGrowthRate);
    if (step < kTenth[kMostTimeDecimals])
        return korvo::Format("its shortest step, %g, is shorter than the last of the %d decimals the names of its "
                             "outputs give the time: its snapshots would be written over each other. Give the model's "
                             "times in a smaller unit.\n",
                             step, kMostTimeDecimals);
    // The largest time the run reaches: a growing step outruns the spacing of doubles, which
    // grows only in proportion to the time.
    double largest = std::fabs(c.m_ActiveTime);
    const double steps = static_cast<double>(RunSteps(c));
    if (c.m_StepGrowthRate == 0.0) {
        largest = std::max(largest, std::fabs(c.m_ActiveTime + steps * std::min(c.m_StepSize, c.m_MaximumStep)));
    } else if (c.m_StepGrowthRate < 0.0) {
        const ShrinkingLaw law = Shrinking(c);
        const double end = std::min(c.m_ActiveTime + steps * law.longest,
                                    c.m_ReferenceTime + std::log(law.lastU) / -c.m_StepGrowthRate);
        largest = std::max(largest, std::fabs(end));
    }
    if (!std::isfinite(largest)) largest = std::numeric_limits<double>::max();
    const double spacing = std::nextafter(largest, std::numeric_limits<double>::infinity()) - largest;
    if (spacing > step / 100.0)
        return korvo::Format("its times reach %g, which a double holds only to %g, and its shortest step is %g: a step "
                             "would advance the time by a rounded amount, or not at all, and its outputs would share "
                             "names. Start the run at a smaller ActiveTime or take longer steps.\n",
                             largest, spacing, step);
    return "";
}

namespace {

int RunDecimals(const CMekonData& model)
{
    return model.m_OutputTimeDecimals >= 0 ? model.m_OutputTimeDecimals : RunTimeDecimals(model.m_Controls);
}

}  // namespace

int SnapshotNameDecimals(const CMekonData& model) { return std::max(4, RunDecimals(model)); }

int TableNameDecimals(const CMekonData& model) { return std::max(6, RunDecimals(model)); }

namespace {

// Whether the file `name`, which this run has not written, holds an output of another time than
// `time`: a snapshot holds its own time ("ActiveTime" of its run controls, kept exactly); a
// table says no time: the one under the first name of the time the run began at is that time's
// (the run it goes on from wrote it at its snapshot), any other is taken for another time's.
// False when there is no such file, and for a name that is no regular file of its own (a
// folder, a named pipe, a device, a link): no run wrote that, and the writer refuses it by name
// as it would for a run from the start. A snapshot is read in pieces, up to the time its run
// controls give, never whole, and only as a regular file (a pipe is never waited on).
bool HeldByAnotherTime(const CMekonData& model, const std::string& name, double time, bool firstName)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::symlink_status(name, ec);
    if (ec || !std::filesystem::is_regular_file(status)) return false;
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".txt") != 0)
        return !(firstName && time == model.m_RunStartTime);
    // Only the start of a line is looked at: "ActiveTime" and its number.
    bool controls = false, found = false, held = true;
    korvo::ReadLineStarts(name, 128, [&](std::size_t, const std::string& line, bool) {
        if (line.rfind("BEGIN_", 0) == 0) controls = line.rfind("BEGIN_CONTROLS", 0) == 0;
        if (!controls || line.rfind("ActiveTime", 0) != 0) return true;
        std::size_t at = 10;
        while (at < line.size() && (line[at] == '\t' || line[at] == ' ')) ++at;
        double value = 0.0;
        const auto parsed = std::from_chars(line.data() + at, line.data() + line.size(), value);
        held = parsed.ec != std::errc() || value != time;
        found = true;
        return false;
    });
    return found ? held : true;
}

}  // namespace

std::string RunOutputName(CMekonData& model, double time, int decimals, int integerDigits, const std::string& prefix,
                          const std::string& suffix)
{
    const auto label = [&](int d) { return korvo::Format("%0*.*f", integerDigits + 1 + d, d, time); };
    if (model.m_OutputTimeDecimals < 0) return prefix + label(decimals) + suffix;
    std::map<std::string, double>& taken = model.m_RunOutputTimes;
    // A run going on from a snapshot takes no name the run it goes on from gave another time:
    // the whole run's names then stay the outputs they were.
    const auto take = [&](const std::string& name, bool firstName) {
        if (const auto at = taken.find(name); at != taken.end()) return at->second == time;
        if (model.m_RunGoesOn && HeldByAnotherTime(model, name, time, firstName)) {
            taken.emplace(name, std::numeric_limits<double>::quiet_NaN());
            return false;
        }
        taken.emplace(name, time);
        return true;
    };
    const int most = std::max(decimals, kMostLabelDecimals);
    for (int d = decimals; d <= most; ++d)
        if (const std::string name = prefix + label(d) + suffix; take(name, d == decimals)) return name;
    for (int k = 2;; ++k)
        if (const std::string name = prefix + label(most) + "_" + std::to_string(k) + suffix; take(name, false)) return name;
}
