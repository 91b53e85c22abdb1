#pragma once

#include <string>

class CMekonData;
class ControlParameters;

// The time in the names of a run's outputs (its snapshots and per-step tables). Two outputs of
// one run are at least one step apart in time (the start and the first step, the steps around
// a neighbour change, the last step), so the label of the time keeps as many decimals as the
// shortest step the run can take needs: every name of the run alike, so they sort in time
// order. Runs of steps of a ten-thousandth (snapshots) or a millionth (tables) and longer keep
// the names they always had ("%011.4f", "%010.6f").

// The most decimals a time label takes: at a time of order one a double holds about 16, so a
// run that needs more is a run whose times are given in too large a unit.
inline constexpr int kMostTimeDecimals = 16;

// The shortest step the step law (StepSize, NonLinearStep rate and maximum, the reference time)
// gives over the run the controls describe: from ActiveTime, NumberSteps - ActiveStep steps (at
// least one). With a growing step the law may start again from StepSize (the reference time is
// moved to the current time when a cell's edges grow too short); with a shrinking one, a lower
// bound of the last step. 0 when the law gives steps of no length (an exponent past the range of
// a double).
double ShortestRunStep(const ControlParameters& controls);

// The fewest decimals whose last digit is no longer than the shortest step (at most
// kMostTimeDecimals); 0 for steps of no length.
int RunTimeDecimals(const ControlParameters& controls);

// Why the run's times cannot be told apart, or "" when they can: a shortest step that needs more
// than kMostTimeDecimals decimals, or that the time cannot carry in double precision (its largest
// value is kept to coarser than a hundredth of the step: a step would advance it by a rounded
// amount, or not at all).
std::string RunTimesRefusal(const ControlParameters& controls);

// The decimals of the model's snapshot names (at least 4) and of its per-step table names (at
// least 6): those the running run fixed when it started (CMekonData::m_OutputTimeDecimals), else
// those of its controls as they stand.
int SnapshotNameDecimals(const CMekonData& model);
int TableNameDecimals(const CMekonData& model);

// The name of an output of the model at `time`: `prefix`, the time with `decimals` decimals and
// `integerDigits` digits before the point at least, then `suffix`. While a run goes on (the model's
// m_OutputTimeDecimals set), the name is kept among the run's output names with its time: a name
// another output of the run took for another time (a contact violation's output a small part of
// a step after the last, say) takes further decimals until it is new, and at worst a counter.
// The same time gives the same name again.
std::string RunOutputName(CMekonData& model, double time, int decimals, int integerDigits, const std::string& prefix,
                          const std::string& suffix);
