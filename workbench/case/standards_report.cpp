/*
 * Formats a run's already computed metrics in two forms: JSON objects for the results and aligned
 * text lines for the printed table. Both forms take the same structures, and the functions keep no
 * state, so they can be called in any order. The measurements come from the caller; what is worked
 * out here is the comparison of harmonics with their limits, the choice of the worst ones and the
 * filter loss. A figure that could not be measured or judged becomes null in the JSON and a phrase
 * such as "not judged" in the text.
 */
#include "standards_report.h"

#include <cmath>

#include "dynamic_performance_curves.h"
#include "harmonic_limits.h"
#include "number_format.h"

namespace quorvane::workbench {
namespace {

// A non-finite figure is null in JSON.
nlohmann::json figure(double value) { return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr); }

}  // namespace

nlohmann::json harmonic_limits_json(const std::vector<simulation::HarmonicLimitRow>& rows) {
  using nlohmann::json;
  json harmonics = json::array();
  // Both verdicts start true and one harmonic above its limit turns them false for good. With no
  // rows they stay true, which is why they are not written without looking at judged.
  bool within_ieee = true, within_iec = true;
  for (const auto& r : rows) {
    // A harmonic exactly at its limit is within it. A NaN percentage fails both comparisons, so it
    // counts as outside while its own figure is written as null.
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
  // No rows means that nothing was compared, so both overall verdicts become null rather than a
  // pass; the harmonics array is then empty.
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

// The load's measured flag is written beside its figures, so that a reader can tell a current the
// engine does not give from one that was measured.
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

// The filter loss is not measured but is the difference of two mean powers: 1050 W from the bridge
// and 1000 W at the output give 50 W. An error in either power therefore lands whole in this much
// smaller figure, which is why the way the bridge power was integrated is recorded too. If either
// power is not finite, the loss is null.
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

nlohmann::json load_step_json(const std::optional<analysis::LoadStepFigures>& step, const simulation::RunMetrics& m) {
  using nlohmann::json;
  // Returning nullptr gives a JSON null, so the caller can store the result under its key whether
  // or not the run had a load step.
  if (!step) return nullptr;
  json classes = json::array();
  for (const auto& check : step->curves) {
    // The breach time and deviation have a meaning only for a class that failed, so both are null
    // where the class holds.
    classes.push_back({{"class", check.dynamic_class},
                       {"holds", check.holds},
                       {"first_breach_after_step_s", check.holds ? json(nullptr) : json(check.first_breach_s)},
                       {"breach_deviation_percent", check.holds ? json(nullptr) : figure(check.breach_percent)}});
  }
  json curves = json::array();
  // The limit curves themselves are written as well, so the verdicts can be checked or drawn from
  // the JSON alone. Each curve has its own number of segments, and segment_count bounds the loop.
  for (const auto& curve : analysis::kDynamicPerformanceCurves) {
    json segments = json::array();
    for (int i = 0; i < curve.segment_count; ++i) {
      const auto& s = curve.segments[i];
      segments.push_back(
          {{"until_s", s.until_s}, {"upper_percent", s.upper_percent}, {"lower_percent", s.lower_percent}});
    }
    curves.push_back({{"class", curve.dynamic_class}, {"figure", curve.figure}, {"segments", segments}});
  }
  // A best_class of 0 stands for no class and is written as null. That null does not say why, so
  // it has to be read with class_judged: true means that no class held, false that the record did
  // not allow a verdict. The recovery comes from the run's settling time, not from the step's own
  // figures, and is null when the run did not settle.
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
          {"class_judged", step->class_judged},
          {"class_graded_over_s", step->record_s},
          {"class_record_needed_s", analysis::class_record_needed()},
          {"curves_span_s", step->curves_span_s},
          {"classes", classes},
          {"curves_source", "IEC 62040-3:2011 Figures 2, 3, 4; transcribed, not checked against a copy"},
          {"curves", curves}};
}

// The ripple needs both its maximum and its mean to be finite; otherwise one phrase replaces the
// pair.
std::string current_lines(const simulation::CurrentMetrics& c) {
  std::string t;
  t += "  inductor current         " + trace::format_figure("%9.3f", c.il_rms) + " A rms    (peak " +
       trace::format_figure("%.3f", c.il_peak) + " A; ripple " +
       (std::isfinite(c.ripple_max) && std::isfinite(c.ripple_mean)
            ? trace::format_figure("%.3f", c.ripple_max) + " A peak to peak at most, " +
                  trace::format_figure("%.3f", c.ripple_mean) + " A mean)\n"
            : std::string("not measured: no whole carrier period in the window)\n"));
  // A load that draws no current has no meaningful crest factor or power factor, since both divide
  // by a value that is zero. This branch therefore prints the current alone and leaves out the
  // output power line.
  if (c.load_measured && !(c.load_rms > 0.0)) {
    t += "  load current             " + trace::format_figure("%9.3f", c.load_rms) + " A rms    (no load)\n";
  } else if (c.load_measured) {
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

// Picks two harmonics, one for each standard, because the levels of IEC 61000-2-2 differ between
// harmonics and the worst against one standard need not be the worst against the other.
std::string harmonic_limit_lines(const std::vector<simulation::HarmonicLimitRow>& rows) {
  if (rows.empty()) return "  harmonic limits              not judged (no fundamental)\n";
  const simulation::HarmonicLimitRow* worst_ieee = &rows.front();
  const simulation::HarmonicLimitRow* worst_iec = &rows.front();
  int above_iec = 0;
  for (const auto& r : rows) {
    // The worst harmonic is the one with the largest share of its limit, not the largest
    // percentage: 0.4 % against a level of 0.5 % (0.8) outranks 3 % against 6 % (0.5). On a tie
    // the earlier row stays.
    if (r.percent / r.ieee519 > worst_ieee->percent / worst_ieee->ieee519) worst_ieee = &r;
    if (r.percent / r.iec61000_2_2 > worst_iec->percent / worst_iec->iec61000_2_2) worst_iec = &r;
    // Written as a negated "at most" so that a NaN counts as above its level, in agreement with
    // harmonic_limits_json.
    above_iec += !(r.percent <= r.iec61000_2_2);
  }
  std::string t;
  t += "  IEEE 519 each harmonic   " + trace::format_figure("%9.3f", worst_ieee->percent) + " %        (h" +
       std::to_string(worst_ieee->h) + ", the largest; limit " +
       trace::format_figure("%g", analysis::kIeee519IndividualLimit) + " %)\n";
  t += "  IEC 61000-2-2 levels     " + trace::format_figure("%9.3f", worst_iec->percent) + " %        (h" +
       std::to_string(worst_iec->h) + ", the highest against its level " +
       trace::format_figure("%.3g", worst_iec->iec61000_2_2) + " %; " + std::to_string(above_iec) +
       " harmonics above their level)\n";
  return t;
}

std::string load_step_lines(const analysis::LoadStepFigures& s, const std::optional<double>& recovery) {
  std::string t;
  // class_judged is tested first, so a best_class from too short a record is never printed as a
  // grade.
  const std::string grade = !s.class_judged     ? std::string("  not judged")
                            : s.best_class != 0 ? "    class " + std::to_string(s.best_class)
                                                : std::string("   no class");
  t += "  load step, IEC 62040-3   " + grade + "      (deviation " +
       trace::format_figure("%+.2f", s.max_deviation_percent) + " % at " +
       trace::format_figure("%.2f", s.max_deviation_at_s * 1e3) + " ms, overshoot " +
       trace::format_figure("%.2f", s.overshoot_percent) + " %, ";
  t += recovery ? "recovered after " + trace::format_figure("%.1f", *recovery * 1e3) + " ms)\n"
                : std::string("not recovered)\n");
  // The class holds over the time the run observed after the step, not the curves' whole span.
  const std::string observed = trace::format_figure("%.1f", s.record_s * 1e3) + " ms observed of the curves' " +
                               trace::format_figure("%g", s.curves_span_s * 1e3) + " ms";
  // Tells the reader how far the grade reaches: a run that observed 100 ms after the step is
  // graded over those 100 ms. When it was not judged, the line gives the record needed instead.
  t += "                           " +
       (s.class_judged ? "graded over the " + observed
                       : "not judged: " + observed + "; the class needs at least " +
                             trace::format_figure("%g", analysis::class_record_needed() * 1e3) + " ms") +
       "\n";
  return t;
}

}  // namespace quorvane::workbench
