#include "run_verdict.h"

#include <cmath>
#include <complex>
#include <cstdio>

#include "angles.h"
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
// - THD 8 % (IEEE 519): standard runs 0.9 .. 2.4 %.
// - each harmonic 5 % (IEEE 519's individual limit, the same standard and
//   footing as its THD limit): a failure. IEC 61000-2-2's compatibility
//   levels are what a public network is planned to stay below, for
//   coordinating emission and immunity, not an emission limit on one source:
//   above them is a warning.
// - a load step outside every IEC 62040-3 class is a warning: the class
//   grades the stage's design (L, C, the load), not whether the controller works.

// "h5 6.10 % (limit 5 %)" for each harmonic above its limit.
template <typename Limit>
std::string breaches(const std::vector<HarmonicLimitRow>& rows, Limit limit, double& worst_ratio) {
  std::string text;
  worst_ratio = 0.0;
  for (const HarmonicLimitRow& row : rows) {
    const double ratio = row.percent / limit(row);
    worst_ratio = std::fmax(worst_ratio, ratio);
    if (ratio <= 1.0 && !std::isnan(ratio)) continue;
    text += (text.empty() ? "" : ", ") + std::string("h") + std::to_string(row.h) + " " +
            trace::format_figure("%.2f", row.percent) + " % (limit " + trace::format_figure("%.3g", limit(row)) + " %)";
  }
  return text;
}

void judge_harmonic_limits(Judge& judge, const std::vector<HarmonicLimitRow>& rows) {
  double worst = 0.0;
  const std::string ieee = breaches(
      rows, [](const HarmonicLimitRow& r) { return r.ieee519; }, worst);
  judge.add("harmonics_ieee519", ieee.empty(), true, worst, 1.0, "of the limit",
            "harmonics above IEEE 519's individual limit: " + ieee);
  const std::string iec = breaches(
      rows, [](const HarmonicLimitRow& r) { return r.iec61000_2_2; }, worst);
  judge.add("harmonics_iec61000_2_2", iec.empty(), false, worst, 1.0, "of the level",
            "harmonics above the IEC 61000-2-2 compatibility levels: " + iec);
}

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
void judge_steady_state(Judge& judge, const RunMetrics& m) {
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

  if (m.reference_amplitude >= kFundamentalToleranceFloor && std::isfinite(m.thd50)) {
    judge.add("thd", m.thd50 <= kIeee519VoltageThdLimit, true, m.thd50, kIeee519VoltageThdLimit, "%",
              "THD up to the 50th " + trace::format_figure("%.3f", m.thd50) + " % is above the IEEE 519 limit of " +
                  trace::format_figure("%g", kIeee519VoltageThdLimit) + " %");
  } else {
    judge.verdict().warnings.push_back("THD not judged: the reference has no fundamental to relate it to");
  }

  if (m.reference_amplitude >= kFundamentalToleranceFloor) judge_harmonic_limits(judge, m.harmonic_limits);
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
  // A window with a load step in it holds no steady state to judge.
  const bool steady = !refuse_steady_state(judge, m, c);
  if (steady) judge_steady_state(judge, m);
  if (m.load_step) judge_load_step(judge, *m.load_step, m.event_time);
  judge_overmodulation(judge, m, steady);
  judge_ratings(judge, m.ratings);

  // The sections sit on their harmonics only at the control period and fundamental they are tuned for
  // (the library's: 100 us, one computation per 10 kHz carrier period, and 50 Hz).
  const double carrier_calls = std::trunc((1.0 / c.fsw) / c.dt);  // the library's Ncont
  const double control_period = carrier_calls * c.dt;             // [s]
  const double tuned = c.tuned_control_period;                    // [s]
  const bool library_period = tuned == kControlPeriod;
  const bool fsw_tuned =
      library_period ? c.fsw == kTunedSwitchingFrequency : std::fabs(1.0 / c.fsw - tuned) <= 1e-6 * tuned;
  const bool period_tuned = std::fabs(control_period - tuned) <= 1e-6 * tuned;
  judge.add("tuned_control_period", fsw_tuned && period_tuned, false, control_period, tuned, "s",
            "the resonant sections are detuned: fsw " + trace::format_figure("%g", c.fsw) + " Hz and dt " +
                trace::format_figure("%g", c.dt) + " s give a control period of " +
                trace::format_figure("%.4g", control_period * 1e6) + " us, and the sections are tuned for " +
                trace::format_figure("%.4g", tuned * 1e6) + " us (fsw " + trace::format_figure("%.6g", 1.0 / tuned) +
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
