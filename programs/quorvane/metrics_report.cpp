/*
 * Turns the figures of a finished run into two forms: a JSON object for programs and a text table
 * for people. Both are built from the same RunMetrics and Verdict, and the small helpers each
 * render one group, such as currents, harmonic limits or the load step. Nothing is measured here;
 * the arithmetic is limited to percentages, differences, unit changes and comparisons with limits.
 * Figures that could not be had appear as null in the JSON and as words such as "never" or "not
 * measured" in the table. The functions keep no state and write no output themselves, so the
 * caller decides where the result goes.
 */
#include "metrics_report.h"

#include <cmath>
#include <cstdio>

#include "dynamic_performance_curves.h"
#include "harmonic_limits.h"
#include "number_format.h"

namespace quorvane::cli {
namespace {

// A zero whole gives 0 instead of a division by zero, so a run without a fundamental lists its
// harmonics at 0 %. Otherwise 3 of 150 gives 2. The sign of part is kept, which the amplitude
// error relies on.
double percent_of(double part, double whole) { return whole != 0.0 ? 100.0 * part / whole : 0.0; }

// A non-finite figure is null in JSON.
nlohmann::json figure(double value) { return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr); }

// Judges each harmonic against both limits and sums the rows up in one flag per standard. The rows
// bring their own limits, so a level that differs between harmonics needs no lookup here.
nlohmann::json harmonic_limits_json(const std::vector<simulation::HarmonicLimitRow>& rows) {
  using nlohmann::json;
  json harmonics = json::array();
  // Both flags start true and a single row over its limit clears them for good.
  bool within_ieee = true, within_iec = true;
  for (const auto& r : rows) {
    // A NaN percentage compares false with <=, so it counts as outside both limits while its own
    // figure is written as null.
    const bool ieee = r.percent <= r.ieee519, iec = r.percent <= r.iec61000_2_2;
    within_ieee = within_ieee && ieee;
    within_iec = within_iec && iec;
    harmonics.push_back({{"h", r.h},
                         {"group", analysis::iec61000_2_2_group(r.h)},
                         {"percent_of_fundamental", figure(r.percent)},
                         {"ieee519_limit_percent", r.ieee519},
                         {"iec61000_2_2_level_percent", r.iec61000_2_2},
                         {"within_ieee519", ieee},
                         {"within_iec61000_2_2", iec}});
  }
  // With no rows the two flags are still true though nothing was compared; null keeps that from
  // reading as a pass.
  const bool judged = !rows.empty();
  return {{"ieee519",
           {{"source", "IEEE 519-2014 Table 1, bus voltage at most 1 kV: individual harmonic"},
            {"limit_percent", analysis::kIeee519IndividualLimit},
            {"within", judged ? json(within_ieee) : json(nullptr)}}},
          {"iec61000_2_2",
           {{"source", "IEC 61000-2-2:2002 Table 1, compatibility levels in low-voltage networks"},
            {"within", judged ? json(within_iec) : json(nullptr)}}},
          {"harmonics", harmonics}};
}

// The load group keeps its keys whether or not the load current was measured; a reader has to look
// at "measured" before using the figures beside it.
nlohmann::json currents_json(const simulation::CurrentMetrics& c) {
  return {{"inductor",
           {{"rms_A", figure(c.il_rms)},
            {"peak_A", figure(c.il_peak)},
            {"ripple_peak_to_peak_A",
             {{"max", figure(c.ripple_max)},
              {"mean", figure(c.ripple_mean)},
              {"carrier_periods", c.ripple_periods},
              {"measured_as", "max - min of il within each carrier period, less the chord across the period"}}}}},
          {"load",
           {{"measured", c.load_measured},
            {"rms_A", figure(c.load_rms)},
            {"peak_A", figure(c.load_peak)},
            {"crest_factor", figure(c.crest_factor)}}}};
}

// The filter loss is not measured by itself but is the bridge power less the output power: 1020 W
// in and 1000 W out give 20 W. If either is non-finite, so is the difference, and it becomes null.
// The text under bridge_measured_as tells which integral the figure rests on, since the trapezoid
// sees the current at grid points alone.
nlohmann::json power_json(const simulation::CurrentMetrics& c) {
  return {{"output_W", figure(c.output_power)},
          {"output_rms_V", figure(c.vo_rms)},
          {"load_apparent_VA", figure(c.apparent_power)},
          {"load_power_factor", figure(c.power_factor)},
          {"bridge_W", figure(c.bridge_power)},
          {"bridge_measured_as", c.bridge_power_exact ? "vbridge times the exact integral of il over each step"
                                                      : "vbridge times the trapezoid of il over each step (the "
                                                        "engine gives grid-point values only)"},
          {"filter_loss_W", figure(c.bridge_power - c.output_power)}};
}

// Takes the step's figures and the run's metrics together, because the step time and the recovery
// time are kept in RunMetrics. A run without a load step gives null for the whole group.
nlohmann::json load_step_json(const std::optional<analysis::LoadStepFigures>& step, const simulation::RunMetrics& m) {
  using nlohmann::json;
  if (!step) return nullptr;
  json classes = json::array();
  // A class that holds has no breach, so its breach time and deviation are null and the stored
  // values are not passed on.
  for (const auto& check : step->curves) {
    classes.push_back({{"class", check.dynamic_class},
                       {"holds", check.holds},
                       {"first_breach_after_step_s", check.holds ? json(nullptr) : json(check.first_breach_s)},
                       {"breach_deviation_percent", check.holds ? json(nullptr) : figure(check.breach_percent)}});
  }
  // The curves' limits are written out beside the verdicts, so the judgement can be checked or
  // plotted from the JSON alone.
  json curves = json::array();
  for (const auto& curve : analysis::kDynamicPerformanceCurves) {
    json segments = json::array();
    // The count comes from segment_count, not from the size of the segments array; entries past it
    // are not part of the curve.
    for (int i = 0; i < curve.segment_count; ++i) {
      const auto& s = curve.segments[i];
      segments.push_back(
          {{"until_s", s.until_s}, {"upper_percent", s.upper_percent}, {"lower_percent", s.lower_percent}});
    }
    curves.push_back({{"class", curve.dynamic_class}, {"figure", curve.figure}, {"segments", segments}});
  }
  // A best_class of 0 means that no class was met and is written as null, so 0 cannot be taken for
  // a class number.
  return {{"step_time_s", m.event_time},
          {"deviation_is",
           "vo - vref averaged over each carrier period, % of the reference peak, from the step on (load_step.csv)"},
          {"record_s", step->record_s},
          {"max_deviation_percent", figure(step->max_deviation_percent)},
          {"max_deviation_after_step_s", step->max_deviation_at_s},
          {"overshoot_percent", figure(step->overshoot_percent)},
          {"recovery_s", m.settling_time ? json(*m.settling_time) : json(nullptr)},
          {"recovery_measured_as", "the settling time from the step (settling)"},
          {"dynamic_class", step->best_class != 0 ? json(step->best_class) : json(nullptr)},
          {"classes", classes},
          {"curves_source", "IEC 62040-3:2011 Figures 2, 3, 4; transcribed, not checked against a copy"},
          {"curves", curves}};
}

// The main figure of each line has a fixed width of nine so that the columns agree with those of
// metrics_table; a changed label needs the same length.
std::string current_lines(const simulation::CurrentMetrics& c) {
  std::string t;
  t += "  inductor current         " + trace::format_figure("%9.3f", c.il_rms) + " A rms    (peak " +
       trace::format_figure("%.3f", c.il_peak) + " A; ripple " + trace::format_figure("%.3f", c.ripple_max) +
       " A peak to peak at most, " + trace::format_figure("%.3f", c.ripple_mean) + " A mean)\n";
  // Load current and output power stand or fall together here: without a measured load current one
  // line says so and neither is printed. The bridge power below is printed in both cases.
  if (c.load_measured) {
    t += "  load current             " + trace::format_figure("%9.3f", c.load_rms) + " A rms    (peak " +
         trace::format_figure("%.3f", c.load_peak) + " A, crest factor " +
         trace::format_figure("%.3f", c.crest_factor) + ")\n";
    t += "  output power             " + trace::format_figure("%9.1f", c.output_power) + " W        (" +
         trace::format_figure("%.1f", c.apparent_power) + " VA, power factor " +
         trace::format_figure("%.4f", c.power_factor) + ")\n";
  } else {
    t += "  load current                 not measured (the engine gives no load current)\n";
  }
  t += "  bridge power             " + trace::format_figure("%9.1f", c.bridge_power) + " W        (mean vbridge il" +
       (c.bridge_power_exact ? "" : ", trapezoid of il") + ")\n";
  return t;
}

// Picks out one harmonic per standard by its share of the limit, not by its size. For example, 1 %
// against a level of 1.5 % (0.67) is nearer its level than 3 % against 5 % (0.6).
std::string harmonic_limit_lines(const std::vector<simulation::HarmonicLimitRow>& rows) {
  // This return also guards the calls to front() below, which need at least one row.
  if (rows.empty()) return "  harmonic limits              not judged (no fundamental)\n";
  const simulation::HarmonicLimitRow* worst_ieee = &rows.front();
  const simulation::HarmonicLimitRow* worst_iec = &rows.front();
  int above_iec = 0;
  for (const auto& r : rows) {
    // The strict comparison keeps the earlier harmonic when two shares are equal.
    if (r.percent / r.ieee519 > worst_ieee->percent / worst_ieee->ieee519) worst_ieee = &r;
    if (r.percent / r.iec61000_2_2 > worst_iec->percent / worst_iec->iec61000_2_2) worst_iec = &r;
    // Written as "not within" instead of "greater than" so that a NaN percentage is counted as
    // above, in line with harmonic_limits_json. The bool adds 0 or 1.
    above_iec += !(r.percent <= r.iec61000_2_2);
  }
  std::string t;
  t += "  IEEE 519 each harmonic   " + trace::format_figure("%9.3f", worst_ieee->percent) + " %        (h" +
       std::to_string(worst_ieee->h) + ", the largest; limit " +
       trace::format_figure("%g", analysis::kIeee519IndividualLimit) + " %)\n";
  t += "  IEC 61000-2-2 levels     " + trace::format_figure("%9.3f", worst_iec->percent) + " %        (h" +
       std::to_string(worst_iec->h) + ", nearest its level " + trace::format_figure("%.3g", worst_iec->iec61000_2_2) +
       " %; " + std::to_string(above_iec) + " harmonics above their level)\n";
  return t;
}

// Times arrive in seconds and are shown in milliseconds, so 0.0123 becomes 12.30 for the
// deviation. The deviation is printed with its sign, which tells a dip from a rise.
std::string load_step_lines(const analysis::LoadStepFigures& s, const std::optional<double>& recovery) {
  std::string t;
  t += "  load step, IEC 62040-3   " +
       (s.best_class != 0 ? "    class " + std::to_string(s.best_class) : std::string("   no class")) +
       "      (deviation " + trace::format_figure("%+.2f", s.max_deviation_percent) + " % at " +
       trace::format_figure("%.2f", s.max_deviation_at_s * 1e3) + " ms, overshoot " +
       trace::format_figure("%.2f", s.overshoot_percent) + " %, ";
  // An empty recovery means that the error did not settle; it must be tested before it is
  // dereferenced.
  t += recovery ? "recovered after " + trace::format_figure("%.1f", *recovery * 1e3) + " ms)\n"
                : std::string("not recovered)\n");
  return t;
}

}  // namespace

// The result is taken from v.passed and not worked out again from the checks. Each check carries
// "holds" and "fails_run" side by side, so a reader can see which ones bear on the run's result.
nlohmann::json verdict_json(const simulation::Verdict& v) {
  using nlohmann::json;
  json checks = json::array();
  for (const auto& c : v.checks) {
    // A non-finite figure is null in JSON.
    checks.push_back({{"name", c.name},
                      {"holds", c.holds},
                      {"fails_run", c.fails_run},
                      {"value", std::isfinite(c.value) ? json(c.value) : json(nullptr)},
                      {"limit", c.limit},
                      {"unit", c.unit}});
  }
  return {{"result", v.passed ? "pass" : "fail"},
          {"settled", v.settled},
          {"reasons", v.reasons},
          {"warnings", v.warnings},
          {"checks", checks}};
}

nlohmann::json metrics_json(const simulation::RunMetrics& m, const simulation::Verdict& verdict) {
  using nlohmann::json;
  // harmonic_amplitude is indexed by harmonic number, with the fundamental at 1. A shorter vector
  // gives 0 here, which percent_of turns into 0 %.
  const double fundamental = m.harmonic_amplitude.size() > 1 ? m.harmonic_amplitude[1] : 0.0;
  json harmonics = json::array();
  for (std::size_t h = 2; h < m.harmonic_amplitude.size(); ++h) {
    // The window spans window_cycles whole periods, so the fundamental lies window_cycles bins up
    // and harmonic h at h times that. With 10 cycles and 5 Hz bins, h = 3 is at 3 * 5 * 10 = 150
    // Hz.
    harmonics.push_back({{"h", h},
                         {"frequency_Hz", static_cast<double>(h) * m.bin_width * m.window_cycles},
                         {"amplitude_V", m.harmonic_amplitude[h]},
                         {"percent_of_fundamental", percent_of(m.harmonic_amplitude[h], fundamental)}});
  }
  json settling = {
      {"from_s", m.event_time},
      {"band_V", m.settling_band},
      {"measured_on", "error at harmonics 1, 3, 5, 7, 9, 11 over the preceding cycle, carrier-period averages"},
      {"final_error_V", m.final_tracking_error ? json(*m.final_tracking_error) : json(nullptr)},
      {"time_s", m.settling_time ? json(*m.settling_time) : json(nullptr)}};
  // Some figures go in without passing through figure(); nlohmann::json writes a non-finite number
  // as null when the object is dumped. The THD comparison below gives false for a NaN.
  return {
      {"verdict", verdict_json(verdict)},
      {"analysis_window",
       {{"start_s", m.window_start},
        {"end_s", m.window_end},
        {"cycles", m.window_cycles},
        {"bin_width_Hz", m.bin_width}}},
      {"amplitudes_are", "peak"},
      {"reference_amplitude_V", m.reference_amplitude},
      {"fundamental",
       {{"amplitude_V", m.fundamental_amplitude},
        {"amplitude_error_percent", percent_of(m.fundamental_amplitude - m.reference_amplitude, m.reference_amplitude)},
        {"phase_vs_reference_deg", m.fundamental_phase}}},
      {"thd_percent",
       {{"up_to_40", m.thd40},
        {"up_to_50", m.thd50},
        {"ieee519_limit", simulation::kIeee519VoltageThdLimit},
        {"within_ieee519_limit", m.thd50 <= simulation::kIeee519VoltageThdLimit}}},
      {"harmonics", harmonics},
      {"rms_tracking_error_V", m.rms_error},
      {"peak_inductor_current_A", {{"steady_state", m.peak_il_window}, {"whole_run", m.peak_il}}},
      {"peak_modulation_index", {{"steady_state", m.peak_m_window}, {"whole_run", m.peak_m}}},
      {"settling", settling},
      {"peak_output_voltage_V",
       {{"whole_run", m.peak_vo}, {"first_window_cycle", m.peak_vo_first_cycle}, {"last_cycle", m.peak_vo_last_cycle}}},
      {"load_current_measured", m.load_current_measured},
      {"harmonic_limits", harmonic_limits_json(m.harmonic_limits)},
      {"currents", currents_json(m.currents)},
      {"power", power_json(m.currents)},
      {"load_step", load_step_json(m.load_step, m)},
  };
}

// Lays out the table line by line in one string, with the verdict, its reasons and its warnings at
// the end. Percentages come from percent_of as in metrics_json, so the two reports agree.
std::string metrics_table(const simulation::RunMetrics& m, const simulation::Verdict& verdict,
                          const std::string& title) {
  const double fundamental = m.harmonic_amplitude.size() > 1 ? m.harmonic_amplitude[1] : 0.0;
  // The finite test has to come first: NaN <= limit is false, and a THD without a figure would
  // otherwise be reported as "ABOVE".
  const char* thd_verdict = !std::isfinite(m.thd50)                          ? "no figure against"
                            : m.thd50 <= simulation::kIeee519VoltageThdLimit ? "within"
                                                                             : "ABOVE";
  std::string t;
  t += title + "\n";
  t += "analysis window " + trace::format_figure("%.4f", m.window_start) + " .. " +
       trace::format_figure("%.4f", m.window_end) + " s (" + std::to_string(m.window_cycles) + " cycles, " +
       trace::format_figure("%g", m.bin_width) + " Hz bins)\n";
  t += "  fundamental amplitude    " + trace::format_figure("%9.3f", m.fundamental_amplitude) +
       " V peak   (reference " + trace::format_figure("%.3f", m.reference_amplitude) + " V, " +
       trace::format_figure("%+.3f",
                            percent_of(m.fundamental_amplitude - m.reference_amplitude, m.reference_amplitude)) +
       " %)\n";
  t += "  fundamental phase        " + trace::format_figure("%+9.3f", m.fundamental_phase) +
       " deg      (against the reference)\n";
  t += "  THD up to the 40th       " + trace::format_figure("%9.3f", m.thd40) + " %        IEEE 519 limit " +
       trace::format_figure("%g", simulation::kIeee519VoltageThdLimit) + " %\n";
  t += "  THD up to the 50th       " + trace::format_figure("%9.3f", m.thd50) + " %        " + thd_verdict +
       " the limit\n";
  t += "  RMS tracking error       " + trace::format_figure("%9.3f", m.rms_error) + " V\n";
  t += "  peak inductor current    " + trace::format_figure("%9.3f", m.peak_il_window) + " A        (whole run " +
       trace::format_figure("%.3f", m.peak_il) + " A)\n";
  t += "  peak modulation index    " + trace::format_figure("%9.4f", m.peak_m_window) + "          (whole run " +
       trace::format_figure("%.4f", m.peak_m) + ")\n";
  t += "  settling time            ";
  // An empty settling_time prints "never"; otherwise seconds become milliseconds, so 0.0234 shows
  // as 23.4.
  t += m.settling_time ? trace::format_figure("%9.1f", *m.settling_time * 1e3) + " ms       "
                       : std::string("  never     ");
  t += "(from " + trace::format_figure("%g", m.event_time) + " s until the error at harmonics 1..11 stays below " +
       trace::format_figure("%.2f", m.settling_band) + " V; now " +
       (m.final_tracking_error ? trace::format_figure("%.2f", *m.final_tracking_error) + " V)\n"
                               : std::string("not measured)\n"));
  t += "  harmonics [V peak, % of fundamental]:\n";
  for (std::size_t h = 2; h < m.harmonic_amplitude.size(); ++h) {
    t += "   " + trace::format_figure("%3.0f", static_cast<double>(h)) + ": " +
         trace::format_figure("%8.3f", m.harmonic_amplitude[h]) + " V " +
         trace::format_figure("%7.3f", percent_of(m.harmonic_amplitude[h], fundamental)) + " %";
    // Four harmonics go on a row: the listing starts at h = 2, so rows end at h = 5, 9, 13 and so
    // on, where h - 1 divides by 4.
    t += (h - 1) % 4 == 0 ? "\n" : "  ";
  }
  // Closes a row left unfinished. If the last harmonic is 50, 49 % 4 is 1 and the newline is still
  // due; if none were listed, the heading has already ended its line.
  if (t.back() != '\n') t += "\n";
  t += current_lines(m.currents);
  t += harmonic_limit_lines(m.harmonic_limits);
  // Recovery is the run's settling time, the same value that load_step_json writes as recovery_s.
  if (m.load_step) t += load_step_lines(*m.load_step, m.settling_time);
  t += std::string("verdict: ") + (verdict.passed ? "pass" : "FAIL") + (verdict.settled ? "" : ", not settled") + "\n";
  for (const auto& reason : verdict.reasons) t += "  fails: " + reason + "\n";
  for (const auto& warning : verdict.warnings) t += "  warning: " + warning + "\n";
  return t;
}

}  // namespace quorvane::cli
