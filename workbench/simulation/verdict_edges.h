// The verdict's checks at the edges of what a run can show: a run too short to
// have settled (inconclusive, or an oscillation that fails), a window with a
// load step in it, a bridge that cannot give the voltage, and the ratings.
#pragma once

#include "run_verdict.h"
#include "verdict_judge.h"

namespace quorvane::simulation {

constexpr double kGrowingShare = 1.1;  // final error / error at the window's start, at least, for "growing"

// Settling from start-up or the load step: settled; not yet, in less time than
// the loop model's slowest mode takes to decay into the band (inconclusive,
// with the duration needed); or oscillating (a failure naming the frequency:
// an unstable model, a growing error, a stable one past that time, or a stage
// no model describes). Sets verdict.settled.
void judge_settling(Judge& judge, const RunMetrics& metrics, const RunConditions& conditions);

// True, and the run inconclusive, when a load step falls inside the analysis
// window: its steady-state figures are refused rather than judged.
bool refuse_steady_state(Judge& judge, const RunMetrics& metrics, const RunConditions& conditions);

// Overmodulation in steady state fails; during a transient (or in a window
// that is not a steady state) it warns.
void judge_overmodulation(Judge& judge, const RunMetrics& metrics, bool steady_state);

// The whole run's peaks of il and vo against --il-max and --vo-max, where given.
void judge_ratings(Judge& judge, const RatingFigures& ratings);

}  // namespace quorvane::simulation
