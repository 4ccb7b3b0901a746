#include "run_verdict.h"

#include <cmath>
#include <complex>
#include <cstdio>

#include "angles.h"
#include "distortion_verdict.h"
#include "number_format.h"
#include "verdict_edges.h"
#include "verdict_judge.h"

namespace quorvane::simulation {
namespace {

// Limits, against the figures of the standard runs (resistive, rl, open and
// nonlinear loads, steps open -> resistive at 0.2 s and resistive ->
// nonlinear at 0.3 s, 0.5 s and longer) and of the failing ones (L 2 mH with
// C 40 uF, L 1.8 mH with C 30 uF, fsw 20 kHz, dt 3 us, fr 60 Hz):
// - output bound 2 (vdc + ripple): a bridge step rings a lossless LC filter up
//   to twice the DC link at most, so more means the loop pumps energy in.
//   Standard runs peak at 346 V of 800 V; L 2 mH / C 40 uF reaches 2961 V.
// - growth 1.25: the last cycle's |vo| peak over the first window cycle's (or
//   the reference, or a tenth of the DC link, if larger). Standard runs give
//   0.94 .. 1.03 (switching noise of a few volts on 311 V); an instability
//   caught before it saturates grows by far more per window.
// - fundamental within 2 % of the reference (as a phasor: amplitude and
//   phase together), the settling band: the sections give the fundamental
//   unlimited gain, so a regulated output is on it; standard runs are off by
//   0.07 .. 0.18 %, the failing ones by 6.4 % (dt 3 us) to 100 % (fsw 20 kHz).
// - settling 0.2 s: the standard runs settle 32 ms (linear loads) to 102 ms
//   (the diode bridge charging) after start-up or a step; L 1.8 mH / C 30 uF
//   holds a sustained oscillation near the 550 Hz section and never enters the
//   band (the error at the regulated harmonics stays 10 .. 50 V over 3 s).
// - the distortion by the standard the run is judged by (distortion_verdict.cpp):
//   under IEEE 519 (the default), THD 8 % (standard runs 0.9 .. 2.4 %) and
//   each harmonic 5 % fail; IEC 61000-2-2's compatibility levels are what a
//   public network is planned to stay below, for coordinating emission and
//   immunity, not an emission limit on one source: above them is a warning.
//   Under IEC 62040-3 (a UPS's output, class S) those levels are the limits.
//   Under both, the total distortion with the content between and above the
//   harmonics, the largest such component and the RMS tracking error.
// - a load step outside every IEC 62040-3 class is a warning: the class
//   grades the stage's design (L, C, the load), not whether the controller works.

void judge_load_step(Judge& judge, const analysis::LoadStepFigures& step, double event_time) {
  if (!step.class_judged) {
    const double needed = analysis::class_record_needed();  // [s]
    judge.add("load_step_class", false, false, step.record_s, needed, "s",
              "the load step's IEC 62040-3 class is not judged: the run records " +
                  trace::format_figure("%.1f", step.record_s * 1e3) +
                  " ms after the step, and the curves' "
                  "transient part lasts " +
                  trace::format_figure("%g", needed * 1e3) + " ms; a run of at least " +
                  trace::format_figure("%.4g", event_time + needed) + " s covers it");
    return;
  }
  // The loosest curve is the last: where the deviation leaves it.
  const analysis::CurveCheck loosest = step.curves.empty() ? analysis::CurveCheck{} : step.curves.back();
  judge.add("load_step_class", step.best_class != 0, false, step.best_class, 3.0, "class",
            "the load step meets none of the IEC 62040-3 dynamic classes: the deviation is " +
                trace::format_figure("%+.1f", loosest.breach_percent) + " % at " +
                trace::format_figure("%.1f", loosest.first_breach_s * 1e3) + " ms after the step, outside class " +
                std::to_string(loosest.dynamic_class) + "'s envelope (largest deviation " +
                trace::format_figure("%+.1f", step.max_deviation_percent) + " % at " +
                trace::format_figure("%.2f", step.max_deviation_at_s * 1e3) + " ms)");
}

// The figures of a steady state over the window: the fundamental, THD and each harmonic.
void judge_steady_state(Judge& judge, const RunMetrics& m, const RunConditions& c) {
  // The fundamental against the reference's, as phasors.
  const std::complex<double> output = std::polar(m.fundamental_amplitude, m.fundamental_phase * kTwoPi / 360.0);
  const double deviation = std::abs(output - std::complex<double>(m.reference_amplitude, 0.0));  // [V]
  const double tolerance = std::fmax(kFundamentalTolerance * m.reference_amplitude, kFundamentalToleranceFloor);
  judge.add("tracks_reference", deviation <= tolerance, true, deviation, tolerance, "V",
            "the fundamental does not track the reference: " + trace::format_figure("%.2f", m.fundamental_amplitude) +
                " V peak at " + trace::format_figure("%+.2f", m.fundamental_phase) + " deg against " +
                trace::format_figure("%.2f", m.reference_amplitude) + " V, off by " +
                trace::format_figure("%.2f", deviation) + " V (tolerance " + trace::format_figure("%.2f", tolerance) +
                " V)");

  if (!(m.reference_amplitude >= kFundamentalToleranceFloor)) {
    judge.verdict().warnings.push_back("THD not judged: the reference has no fundamental to relate it to");
  }
  for (const VerdictCheck& check : distortion_checks(m, c)) {
    judge.add(check.name.c_str(), check.holds, check.fails_run, check.value, check.limit, check.unit.c_str(),
              check.message);
  }
}

}  // namespace

const char* verdict_result(const Verdict& verdict) {
  if (!verdict.passed) return "fail";
  return verdict.inconclusive ? "inconclusive" : "pass";
}

Verdict judge_run(const RunMetrics& m, const RunConditions& c) {
  Verdict verdict;
  Judge judge(verdict);

  // Finite signals first: every other figure of a NaN run is meaningless.
  std::string non_finite;
  for (const auto& signal : m.non_finite) {
    non_finite +=
        (non_finite.empty() ? "" : ", ") + signal.signal + " at " + std::to_string(signal.samples) + " grid points";
  }
  const bool signals_finite = m.non_finite.empty();
  judge.add("finite_signals", signals_finite, true, static_cast<double>(m.non_finite.size()), 0.0, "signals",
            "NaN or infinity in the recorded signals: " + non_finite);
  const bool metrics_finite = std::isfinite(m.fundamental_amplitude) && std::isfinite(m.fundamental_phase) &&
                              std::isfinite(m.rms_error) && std::isfinite(m.peak_m) && std::isfinite(m.peak_il);
  if (signals_finite) {
    judge.add("finite_metrics", metrics_finite, true, 0.0, 0.0, "",
              "the metrics are not finite numbers although the signals are");
  }
  if (!signals_finite || !metrics_finite) return verdict;

  const double bound = kOutputBoundOfDcLink * c.vdc_max;  // [V]
  judge.add("bounded", m.peak_vo <= bound, true, m.peak_vo, bound, "V",
            "the output reaches " + trace::format_figure("%.1f", m.peak_vo) + " V, beyond twice the DC link (" +
                trace::format_figure("%.0f", bound) + " V): the loop is unstable");

  const double growth_base = std::fmax(m.peak_vo_first_cycle, std::fmax(m.reference_amplitude, 0.1 * c.vdc_max));
  const double growth = m.peak_vo_last_cycle / growth_base;
  judge.add("not_growing", growth <= kOutputGrowthLimit, true, growth, kOutputGrowthLimit, "ratio",
            "the output grows: " + trace::format_figure("%.1f", m.peak_vo_last_cycle) +
                " V peak over the last cycle against " + trace::format_figure("%.1f", m.peak_vo_first_cycle) +
                " V over the first cycle of the analysis window");

  // Settling: from start-up or the load step until the error at the regulated harmonics stays in the band.
  judge_settling(judge, m, c);
  verdict.standard = c.standard;
  verdict.load_condition = c.load_condition;
  // A window with a load step in it holds no steady state to judge.
  const bool steady = !refuse_steady_state(judge, m, c);
  if (steady) judge_steady_state(judge, m, c);
  if (m.load_step) judge_load_step(judge, *m.load_step, m.event_time);
  judge_overmodulation(judge, m, steady);
  judge_ratings(judge, m.ratings);

  // The sections sit on their harmonics only at the control period and fundamental they are tuned for
  // (the library's: 100 us, one computation per 10 kHz carrier period, and 50 Hz).
  const double carrier_calls = std::trunc((1.0 / c.fsw) / c.dt);  // the library's Ncont
  const double control_period = carrier_calls * c.dt;             // [s]
  const double tuned = c.tuned_control_period;                    // [s]
  // fsw reaches the controller only through Ncont: what counts is the period it gives.
  const bool period_tuned = std::fabs(control_period - tuned) <= 1e-6 * tuned;
  // Digits enough to tell apart two periods 1e-6 apart.
  judge.add("tuned_control_period", period_tuned, false, control_period, tuned, "s",
            "the resonant sections are detuned: fsw " + trace::format_figure("%.9g", c.fsw) + " Hz and dt " +
                trace::format_figure("%g", c.dt) + " s give a control period of " +
                trace::format_figure("%.9g", control_period * 1e6) + " us, and the sections are tuned for " +
                trace::format_figure("%.9g", tuned * 1e6) + " us (fsw " + trace::format_figure("%.6g", 1.0 / tuned) +
                " Hz); remedy: a tuning for this period, --tuning FILE with \"control_period_s\": " +
                trace::format_figure("%.6g", control_period));
  judge.add("tuned_fundamental", c.fr == c.tuned_fundamental, false, c.fr, c.tuned_fundamental, "Hz",
            "the reference is at " + trace::format_figure("%g", c.fr) + " Hz, and the resonant sections sit on " +
                trace::format_figure("%g", c.tuned_fundamental) +
                " Hz and its harmonics; remedy: a tuning for it, --tuning FILE with \"fundamental_Hz\": " +
                trace::format_figure("%g", c.fr));
  return verdict;
}

}  // namespace quorvane::simulation
