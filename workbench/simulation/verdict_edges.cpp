/*
 * Enters the checks on settling, on a load step inside the analysis window, on overmodulation and
 * on the current and voltage ratings into the Judge. judge_run calls them once the figures are
 * known to be finite, with settling first. Whether refuse_steady_state turned the window down
 * decides how judge_overmodulation treats the peak in it. Where a run is too short to decide, the
 * entry is made through undecided() with the duration that would be enough, not as a failure.
 */
#include "verdict_edges.h"

#include <cmath>
#include <string>
#include <vector>

#include "number_format.h"
#include "regulated_harmonics.h"

namespace quorvane::simulation {
namespace {

using trace::format_figure;

// An event time of 0 stands for start-up, so only a later one is worded as a load step.
std::string when(double event_time) {
  return event_time > 0.0 ? "the load step at " + format_figure("%g", event_time) + " s" : "start-up";
}

// Empty for a missing component and, through the negated comparison, for a zero or NaN amplitude,
// so callers can append it unconditionally.
std::string component_text(const std::optional<ErrorComponent>& c) {
  if (!c || !(c->amplitude > 0.0)) return "";
  return " at " + format_figure("%.1f", c->frequency) + " Hz (" + format_figure("%.2f", c->amplitude) +
         " V peak in vref - vo over the window)";
}

// The library's set keeps the words its stored results have; another tuning's set is named.
std::string error_at(const std::vector<int>& harmonics) {
  // The vectors are compared element by element, order included, so the same harmonics listed in
  // another order count as another set.
  if (harmonics == analysis::regulated_harmonics()) return "the error at the regulated harmonics";
  return "the error at the regulated harmonics " + analysis::harmonic_list_text(harmonics);
}

}  // namespace

// Enters "settles" and then "settled_before_window", and sets verdict.settled. An unsettled run
// ends one of three ways: it is still inside the allowance and "settles" holds, the loop model
// says it needed longer and it is undecided, or it fails with the kind of error named.
void judge_settling(Judge& judge, const RunMetrics& m, const RunConditions& c) {
  Verdict& verdict = judge.verdict();
  const double elapsed = m.window_end - m.event_time;  // [s] since the last event
  const bool settled_by_end = m.settling_time.has_value();
  const std::string final_error = m.final_tracking_error
                                      ? format_figure("%.2f", *m.final_tracking_error) + " V over the last cycle"
                                      : "not measured yet";
  const std::string band = format_figure("%.2f", m.settling_band) + " V band";
  // Settled means inside the band for a whole cycle: an error inside it now may have come back too late.
  const std::string unsettled =
      m.inside_band_since ? "back inside the " + band + " (" + final_error + ") only since " +
                                format_figure("%.4f", *m.inside_band_since) +
                                " s, less than the fundamental cycle it must stay there before the run ends at " +
                                format_figure("%.4f", m.window_end) + " s"
      : m.final_tracking_error
          ? final_error + ", outside the " + band
          : std::string("never measured (no whole cycle of it by the end), so never inside the ") + band;
  const std::string regulated = error_at(m.regulated_harmonics);
  const std::string not_settled = "the regulator does not settle: " + format_figure("%.3f", elapsed) + " s after " +
                                  when(m.event_time) + " " + regulated + " is " + unsettled;
  bool decided = true;
  // A run that settled holds however long it took. One that ends 0.1 s after its last event holds
  // too, being inside the 0.2 s allowance; that it has not settled then shows in
  // "settled_before_window" only.
  if (settled_by_end || elapsed < kSettlingAllowance) {
    judge.add("settles", true, true, elapsed, kSettlingAllowance, "s", not_settled);
  } else {
    const bool measured =
        m.window_start_tracking_error && m.final_tracking_error && *m.window_start_tracking_error > 0.0;
    // Final error over the error at the window's start, so above 1 means it rose. Without both
    // figures it is NaN, and each comparison with kGrowingShare is then false: the error does not
    // count as growing.
    const double share = measured ? *m.final_tracking_error / *m.window_start_tracking_error : NAN;
    const bool model_unstable = c.slowest_mode && !c.slowest_mode->stable();
    const double window = m.window_end - m.window_start;  // [s]
    // The model's slowest mode decays from the reference peak into the band in
    // tau ln(peak / band); a run shorter than that (and a cycle in the band)
    // has not had the time to settle, a longer one that has not is oscillating.
    const bool stable_model = c.slowest_mode && !model_unstable;
    const double tau = stable_model ? c.slowest_mode->time_constant : NAN;  // [s]
    // For a 311 V reference, a 6.22 V band and a time constant of 100 ms this is 0.1 ln(50) =
    // 0.391 s. The fmax keeps the logarithm from going negative when the reference is smaller than
    // the band.
    const double to_band = tau * std::log(std::fmax(m.reference_amplitude, m.settling_band) / m.settling_band);
    const double cycle = window / m.window_cycles;  // [s]
    // Continuing the example with a 20 ms cycle, a run 0.3 s past its event is too short, as 0.3 <
    // 0.411, and one at 0.5 s is not. An unstable or absent model, or a growing error, rules this
    // out: there is then no ground to expect that a longer run would settle.
    const bool too_short = stable_model && elapsed < to_band + cycle && !(share > kGrowingShare);
    if (too_short) {
      const double settles_at = m.event_time + to_band + cycle;  // [s]
      const double needed = settles_at + window;                 // [s] and the window after it
      decided = false;
      judge.undecided("settles", elapsed, to_band + cycle, "s",
                      "not settled yet: " + format_figure("%.3f", elapsed) + " s after " + when(m.event_time) + " " +
                          regulated + " is " + unsettled + "; by the loop model's slowest mode (pole " +
                          format_figure("%.6f", c.slowest_mode->pole_magnitude) + ", time constant " +
                          format_figure("%.1f", tau * 1e3) + " ms) the error needs " + format_figure("%.3f", to_band) +
                          " s to decay from the reference peak into the band: run at least " +
                          format_figure("%.3g", needed) + " s (--duration) to judge its steady state",
                      needed);
    } else {
      // At a harmonic of the reference the error is a tracking error there, not an oscillation of its own.
      const std::optional<ErrorComponent>& e = m.largest_error_component;
      // The nearest whole multiple of the reference frequency, accepted only within half a
      // frequency bin. At 50 Hz with 5 Hz bins, 550 Hz is harmonic 11, while 555 Hz also rounds to
      // 11 but lies 5 Hz off, beyond 2.5 Hz, and is called an oscillation. Order 0, for no
      // component or no reference frequency, also keeps the next line from reading an empty
      // optional.
      const double order = e && c.fr > 0.0 ? std::round(e->frequency / c.fr) : 0.0;
      const bool on_harmonic = order >= 1.0 && std::fabs(e->frequency - order * c.fr) < 0.5 * m.bin_width;
      const std::string unstable = model_unstable ? "the loop model is unstable (largest pole " +
                                                        format_figure("%.5f", c.slowest_mode->pole_magnitude) + "): "
                                                  : "";
      const std::string kind = on_harmonic
                                   ? unstable + "the error is largest at harmonic " + format_figure("%.0f", order) +
                                         " of the reference, " + format_figure("%.1f", e->frequency) + " Hz (" +
                                         format_figure("%.2f", e->amplitude) + " V peak in vref - vo over the window)"
                               : model_unstable        ? unstable + "a growing oscillation" + component_text(e)
                               : share > kGrowingShare ? "a growing oscillation" + component_text(e)
                                                       : "a sustained oscillation" + component_text(e);
      judge.add("settles", false, true, elapsed, kSettlingAllowance, "s", not_settled + "; " + kind);
    }
  }
  // The settling time counts from the event, so the event time is added to compare it with the
  // window's start. Infinity for an unsettled run makes that comparison false without a separate
  // case; the 1e-12 absorbs rounding when the two coincide.
  const double settled_at = settled_by_end ? m.event_time + *m.settling_time : INFINITY;  // [s]
  verdict.settled = settled_at <= m.window_start + 1e-12;
  // Reads the "settles" entry made just above, so no other check may be entered in between.
  const bool settles = verdict.checks.back().holds;
  // A run that does not settle at all has failed (or is inconclusive) already; no warning beside it.
  judge.add("settled_before_window", verdict.settled, false, settled_by_end ? settled_at : NAN, m.window_start, "s",
            "not settled: the analysis window starts at " + format_figure("%.4f", m.window_start) + " s, " +
                (settled_by_end ? "but the run settles only at " + format_figure("%.4f", settled_at) + " s"
                                : std::string("but the run has not settled by its end (") + final_error + ")"),
            settles && decided);
}

// True when a load step lies in the window; judge_run then skips the steady-state figures. Without
// one, nothing is entered.
bool refuse_steady_state(Judge& judge, const RunMetrics& m, const RunConditions& c) {
  if (!c.event_in_window) return false;
  const double window = m.window_end - m.window_start;               // [s]
  // A step at 0.45 s with a 0.2 s window needs 0.45 + 0.2 + 0.2 = 0.85 s: a window of the same
  // length at the end of that run starts at 0.65 s, just as the allowance ends.
  const double needed = m.event_time + kSettlingAllowance + window;  // [s]
  const std::string reason = "the load step at " + format_figure("%g", m.event_time) +
                             " s falls inside the analysis window (" + format_figure("%.4f", m.window_start) + " .. " +
                             format_figure("%.4f", m.window_end) +
                             " s): its fundamental, THD, harmonics and currents are not those of a steady state";
  judge.verdict().steady_state_refused = reason;
  judge.undecided("steady_state_window", m.event_time, m.window_start, "s",
                  "steady-state figures refused: " + reason + "; a run of at least " + format_figure("%.4g", needed) +
                      " s puts the window after the step and its " + format_figure("%g", kSettlingAllowance) +
                      " s settling allowance",
                  needed);
  return true;
}

// Splits one limit, an index of 1, into a failure and a warning. A window peak of 1.08 fails the
// run if the window is a steady state; if it was refused, the first check holds and the second one
// reports the whole run's peak as a warning.
void judge_overmodulation(Judge& judge, const RunMetrics& m, bool steady_state) {
  const std::string figures = "peak modulation index " + format_figure("%.3f", m.peak_m_window) +
                              " over the analysis window (whole run " + format_figure("%.3f", m.peak_m) + ")";
  const bool steady_holds = m.peak_m_window <= 1.0 || !steady_state;
  judge.add(
      "no_overmodulation_steady_state", steady_holds, true, m.peak_m_window, 1.0, "",
      "overmodulation in steady state: " + figures + ": the bridge cannot give the voltage the regulator asks for");
  // The whole run's peak: a warning where the steady state holds (or is not judged).
  judge.add("no_overmodulation", m.peak_m <= 1.0, false, m.peak_m, 1.0, "",
            "overmodulation during a transient: " + figures +
                ": the bridge cannot give the voltage the regulator asks for there",
            steady_holds);
}

// A rating that was not given enters no check at all, so its absence from the verdict means not
// judged. A peak equal to the rating still holds, and one above it fails the run, even when it
// comes from inrush; the message only names that cause.
void judge_ratings(Judge& judge, const RatingFigures& r) {
  if (r.il_max) {
    judge.add("il_rating", r.il.value <= *r.il_max, true, r.il.value, *r.il_max, "A",
              "the inductor current peaks at " + format_figure("%.2f", r.il.value) + " A at " +
                  format_figure("%.4f", r.il.time) + " s" +
                  (r.il_peak_is_inrush ? " (the non-linear load's inrush, charging its capacitor from 0 V)" : "") +
                  ", above its rating --il-max " + format_figure("%g", *r.il_max) + " A");
  }
  if (r.vo_max) {
    judge.add("vo_rating", r.vo.value <= *r.vo_max, true, r.vo.value, *r.vo_max, "V",
              "the output voltage peaks at " + format_figure("%.2f", r.vo.value) + " V at " +
                  format_figure("%.4f", r.vo.time) + " s, above its rating --vo-max " + format_figure("%g", *r.vo_max) +
                  " V");
  }
}

}  // namespace quorvane::simulation
