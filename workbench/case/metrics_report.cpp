/*
 * Presents one run's metrics and verdict in two forms, a JSON object and a printed text table. The
 * JSON is built in passes that depend on their order: the fixed sections first, then the changes
 * for a refused steady state, then the metric table's rows in the places still free. The text
 * table takes the same inputs but does not go through the JSON, so a change to a figure's meaning
 * has to be made in both. Percentages in both come from one helper.
 */
#include "metrics_report.h"

#include <cmath>
#include <cstdio>

#include "number_format.h"
#include "distortion_report.h"
#include "regulated_harmonics.h"
#include "standards_report.h"
#include "verdict_edges_report.h"

namespace quorvane::workbench {
namespace {

// A whole of zero gives 0 instead of a division by zero; 3 of 240 gives 1.25.
double percent_of(double part, double whole) { return whole != 0.0 ? 100.0 * part / whole : 0.0; }

// Whether every section above `path` that the document has is an object: a section recorded as
// null (no load step, the steady state refused, ...) holds none of its figures.
bool within_open_sections(const nlohmann::json& json, nlohmann::json::json_pointer path) {
  // For /a/b/c this looks at /a/b, then /a, then the root, which is the empty path that ends the
  // loop. An ancestor that does not exist yet passes, because assigning to the path creates it.
  while (!path.empty()) {
    path = path.parent_pointer();
    if (json.contains(path) && !json.at(path).is_object()) return false;
  }
  return true;
}

}  // namespace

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
  json j = {{"result", v.passed ? "pass" : "fail"},
            {"settled", v.settled},
            {"reasons", v.reasons},
            {"warnings", v.warnings},
            {"checks", checks}};
  // Runs on the finished object, so the plain pass or fail is already in it.
  add_inconclusive_json(j, v);
  return j;
}

nlohmann::json metrics_json(const simulation::RunMetrics& m, const simulation::Verdict& verdict) {
  using nlohmann::json;
  // The amplitudes are indexed by harmonic number, so entry 1 is the fundamental. With fewer than
  // two entries it is taken as 0, and the loop below has no harmonics to write.
  const double fundamental = m.harmonic_amplitude.size() > 1 ? m.harmonic_amplitude[1] : 0.0;
  json harmonics = json::array();
  for (std::size_t h = 2; h < m.harmonic_amplitude.size(); ++h) {
    // A window of several cycles puts harmonic h at bin h * window_cycles: with 10 cycles and 5 Hz
    // bins, the third is at 3 * 5 * 10 = 150 Hz.
    harmonics.push_back({{"h", h},
                         {"frequency_Hz", static_cast<double>(h) * m.bin_width * m.window_cycles},
                         {"amplitude_V", m.harmonic_amplitude[h]},
                         {"percent_of_fundamental", percent_of(m.harmonic_amplitude[h], fundamental)}});
  }
  json settling = {{"from_s", m.event_time},
                   {"band_V", m.settling_band},
                   {"measured_on", "error at harmonics " + analysis::harmonic_list_text(m.regulated_harmonics) +
                                       " over the preceding cycle, carrier-period averages"},
                   {"final_error_V", m.final_tracking_error ? json(*m.final_tracking_error) : json(nullptr)},
                   {"time_s", m.settling_time ? json(*m.settling_time) : json(nullptr)}};
  // Figures that are not finite can be stored as they are, since the JSON library writes NaN and
  // infinities as null. A NaN thd50 compares false with the limit, so within_ieee519_limit is then
  // false, not null.
  json j = {
      {"verdict", verdict_json(verdict)},
      {"standard", standard_json(verdict)},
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
       {{"measured_as", "single bins at the harmonics (IEC 61000-4-7 groups and subgroups: distortion)"},
        {"up_to_40", m.thd40},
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
      {"distortion", distortion_json(m)},
      {"pwm_resolution", pwm_resolution_json(m.pwm_resolution)},
      {"ratings", ratings_json(m.ratings)},
  };
  // Has to come before the table rows are added: they skip what lies under a null section, so the
  // refusal must already be in the document when they are placed.
  refuse_steady_state_json(j, verdict);
  add_table_metrics(j, simulation::metric_table(), m, verdict);
  return j;
}

void add_table_metrics(nlohmann::json& json, const std::vector<simulation::MetricRow>& rows,
                       const simulation::RunMetrics& metrics, const simulation::Verdict& verdict) {
  for (const simulation::MetricRow& row : rows) {
    if (row.json_path == nullptr) continue;
    const nlohmann::json::json_pointer path(row.json_path);
    // An existing key is left alone even when its value is null, because contains looks for the
    // key and not the value. A figure already recorded as null is therefore not filled in again
    // from the table.
    if (json.contains(path)) continue;
    // Without this test, assigning below a null section would turn it into an object holding one
    // stray figure, and a reader could no longer tell that the section does not apply.
    if (!within_open_sections(json, path)) continue;
    const std::optional<double> value = row.value(metrics, verdict);
    json[path] = value && std::isfinite(*value) ? nlohmann::json(*value) : nlohmann::json(nullptr);
  }
}

std::string metrics_table(const simulation::RunMetrics& m, const simulation::Verdict& verdict,
                          const std::string& title) {
  const double fundamental = m.harmonic_amplitude.size() > 1 ? m.harmonic_amplitude[1] : 0.0;
  // The finite test comes first because a NaN is not <= the limit and would otherwise be printed
  // as ABOVE.
  const char* thd_verdict = !std::isfinite(m.thd50)                          ? "no figure against"
                            : m.thd50 <= simulation::kIeee519VoltageThdLimit ? "within"
                                                                             : "ABOVE";
  std::string t;
  t += title + "\n";
  t += "analysis window " + trace::format_figure("%.4f", m.window_start) + " .. " +
       trace::format_figure("%.4f", m.window_end) + " s (" + std::to_string(m.window_cycles) + " cycles, " +
       trace::format_figure("%g", m.bin_width) + " Hz bins)\n";
  // When the steady state is refused, the fundamental, THD, RMS error, harmonics, currents and
  // distortion are left out. The peaks, settling time, standard, ratings, load step and verdict
  // are still printed, so the table keeps its ending either way.
  const bool steady = verdict.steady_state_refused.empty();
  if (!steady) t += steady_state_refused_lines(verdict);
  if (steady) {
    // The error is signed and relative to the reference: 229.54 V against 230 V prints as -0.200
    // %.
    t += "  fundamental amplitude    " + trace::format_figure("%9.3f", m.fundamental_amplitude) +
         " V peak   (reference " + trace::format_figure("%.3f", m.reference_amplitude) + " V, " +
         trace::format_figure("%+.3f",
                              percent_of(m.fundamental_amplitude - m.reference_amplitude, m.reference_amplitude)) +
         " %)\n";
    t += "  fundamental phase        " + trace::format_figure("%+9.3f", m.fundamental_phase) +
         " deg      (against the reference)\n";
    // A THD without a fundamental in the output to relate it to is no figure: never printed as one.
    const char* unmeasured = "not measured (no fundamental in the output)";
    t += "  THD up to the 40th       " +
         (std::isfinite(m.thd40) ? trace::format_figure("%9.3f", m.thd40) + " %        single bins; IEEE 519 limit " +
                                       trace::format_figure("%g", simulation::kIeee519VoltageThdLimit) + " %\n"
                                 : std::string(unmeasured) + "\n");
    t += "  THD up to the 50th       " +
         (std::isfinite(m.thd50) ? trace::format_figure("%9.3f", m.thd50) + " %        " + thd_verdict + " the limit\n"
                                 : std::string(unmeasured) + "\n");
    t += "  RMS tracking error       " + trace::format_figure("%9.3f", m.rms_error) + " V\n";
  }
  t += "  peak inductor current    " + trace::format_figure("%9.3f", m.peak_il_window) + " A        (whole run " +
       trace::format_figure("%.3f", m.peak_il) + " A)\n";
  t += "  peak modulation index    " + trace::format_figure("%9.4f", m.peak_m_window) + "          (whole run " +
       trace::format_figure("%.4f", m.peak_m) + ")\n";
  t += "  settling time            ";
  // Held in seconds and printed in milliseconds: 0.0125 becomes 12.5. No value means the error did
  // not settle.
  t += m.settling_time ? trace::format_figure("%9.1f", *m.settling_time * 1e3) + " ms       "
                       : std::string("  never     ");
  t += "(from " + trace::format_figure("%g", m.event_time) + " s until the error at harmonics " +
       analysis::harmonic_list_text(m.regulated_harmonics) + " stays below " +
       trace::format_figure("%.2f", m.settling_band) + " V; now " +
       (m.final_tracking_error ? trace::format_figure("%.2f", *m.final_tracking_error) + " V)\n"
                               : std::string("not measured)\n"));
  if (steady) {
    t += "  harmonics [V peak, % of fundamental]:\n";
    for (std::size_t h = 2; h < m.harmonic_amplitude.size(); ++h) {
      t += "   " + trace::format_figure("%3.0f", static_cast<double>(h)) + ": " +
           trace::format_figure("%8.3f", m.harmonic_amplitude[h]) + " V " +
           trace::format_figure("%7.3f", percent_of(m.harmonic_amplitude[h], fundamental)) + " %";
      // Puts four harmonics on a line: 2, 3 and 4 are followed by spaces, and 5 ends the line
      // because (5 - 1) % 4 is 0; the next line ends at 9.
      t += (h - 1) % 4 == 0 ? "\n" : "  ";
    }
    // Closes a line left partly filled, as when the last harmonic is 50, where 49 % 4 is 1. With
    // no harmonics the heading's own newline is last and nothing is added.
    if (t.back() != '\n') t += "\n";
    t += current_lines(m.currents);
    t += harmonic_limit_lines(m.harmonic_limits);
  }
  if (steady) t += distortion_lines(m);
  t += standard_lines(verdict);
  t += rating_lines(m.ratings);
  if (m.load_step) t += load_step_lines(*m.load_step, m.settling_time);
  // The failed case is tested first, so a run that both fails and is inconclusive reads FAIL;
  // INCONCLUSIVE replaces only a pass.
  const char* result = !verdict.passed ? "FAIL" : verdict.inconclusive ? "INCONCLUSIVE" : "pass";
  t += std::string("verdict: ") + result + (verdict.settled ? "" : ", not settled") + "\n";
  for (const auto& reason : verdict.reasons) t += "  fails: " + reason + "\n";
  for (const auto& undecided : verdict.undecided) t += "  undecided: " + undecided + "\n";
  for (const auto& warning : verdict.warnings) t += "  warning: " + warning + "\n";
  return t;
}

}  // namespace quorvane::workbench
