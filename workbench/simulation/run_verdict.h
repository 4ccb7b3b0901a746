// The verdict on a closed-loop run: whether its figures describe a regulated,
// bounded, steady output that tracks the reference, and if not, why. A run
// whose checks fail still has its results; the verdict says they do not show
// a working inverter.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "quorvane/resonant_coefficients.h"
#include "run_metrics.h"
#include "slowest_mode.h"
#include "standards.h"

namespace quorvane::simulation {

// What the library's table is tuned for.
constexpr double kTunedSwitchingFrequency = 10000.0;  // [Hz]
constexpr double kTunedFundamental = 50.0;            // [Hz]

// What the run was asked to do, beside what it measured.
struct RunConditions {
  double fr = 50.0;                                  // reference frequency [Hz]
  double fsw = 10000.0;                              // switching frequency [Hz]
  double dt = 1e-6;                                  // host step [s]
  double vdc_max = 400.0;                            // DC link, mean plus ripple [V]
  double reference_peak = QUORVANE_PU_VOLTAGE_BASE;  // [V]
  bool event_in_window = false;                      // a load step after the window's start
  // What the regulator's sections are tuned for: the library's table, or a tuning file's.
  double tuned_control_period = kControlPeriod;                   // [s]
  double tuned_fundamental = kTunedFundamental;                   // [Hz]
  analysis::StandardId standard = analysis::StandardId::ieee519;  // what the output is judged by
  std::string load_condition = "linear";  // under which the standard judges it (linear, reference non-linear, ...)
  // The loop model's slowest closed-loop mode, for the stage at the end of the run; empty: no model.
  std::optional<analysis::SlowestMode> slowest_mode;
};

struct VerdictCheck {
  std::string name;  // "bounded", "tracking", ...
  bool holds = true;
  bool fails_run = true;  // false: a warning only
  double value = 0.0;     // the measured figure
  double limit = 0.0;     // what it is held against
  std::string unit;
  std::string message;  // why it does not hold (empty when it does)
};

struct Verdict {
  bool passed = true;   // no check fails
  bool settled = true;  // the analysis window starts after the run settled
  // Nothing fails, but the run is too short to decide a check (why in `undecided`).
  bool inconclusive = false;
  double needed_duration = NAN;        // [s] what a run needs to decide them (NaN: not known)
  std::vector<std::string> undecided;  // of an inconclusive run
  std::string steady_state_refused;    // why the window's figures are not judged (empty: they are)
  std::vector<VerdictCheck> checks;
  std::vector<std::string> reasons;  // of a failure
  std::vector<std::string> warnings;
  analysis::StandardId standard = analysis::StandardId::ieee519;  // the run was judged by
  std::string load_condition;
};

// The limits (why each value, in run_verdict.cpp).
constexpr double kOutputBoundOfDcLink = 2.0;        // peak |vo| / (vdc + ripple)
constexpr double kOutputGrowthLimit = 1.25;         // last-cycle |vo| peak / first window cycle's
constexpr double kFundamentalTolerance = 0.02;      // |V1 - Vref1| / Vref1
constexpr double kFundamentalToleranceFloor = 1.0;  // [V], for a reference near zero
constexpr double kSettlingAllowance = 0.2;          // [s] after start-up or a load step

// "pass", "inconclusive" or "fail".
const char* verdict_result(const Verdict& verdict);

Verdict judge_run(const RunMetrics& metrics, const RunConditions& conditions);

}  // namespace quorvane::simulation
