/*
 * Defines the list of figures that describe a run, one row per figure, each with its texts, its
 * aim and a small function that fetches the value from the run's metrics or its verdict. Most
 * functions read one field; worst_harmonic and check_value search a list instead. A function
 * returns an optional, so a figure the run does not have stays distinct from one that is zero.
 * metric_table hands out the one shared, constant list.
 */
#include "metric_table.h"

#include <cmath>

namespace quorvane::simulation {
namespace {

using Figure = std::optional<double>;

// The largest harmonic above the fundamental [% of it]; none without a spectrum.
Figure worst_harmonic(const RunMetrics& m) {
  // Starts empty rather than at 0, so a run without harmonic rows gives no figure instead of a
  // perfect one.
  Figure worst;
  for (const auto& row : m.harmonic_limits) {
    // Order 1 is skipped because it is the fundamental, which would outdo the harmonics. Rows of
    // 100 % at h = 1, 2.1 % at h = 3 and 3.4 % at h = 5 give 3.4.
    if (row.h >= 2 && (!worst || row.percent > *worst)) worst = row.percent;
  }
  return worst;
}

// The figure of the verdict's check `name`; NaN when the verdict has no such check.
double check_value(const Verdict& verdict, const char* name) {
  // The name must match the verdict's spelling exactly, and the first match wins.
  for (const auto& check : verdict.checks) {
    if (check.name == name) return check.value;
  }
  // The caller wraps this in a Figure, so a missing check yields a figure that is present but NaN,
  // not an empty one.
  return NAN;
}

// Rows are filled by position, so the order of the entries must follow MetricRow: swapping two
// neighbouring texts would still compile. The path is null for the two rows whose value is looked
// up by the helpers above. The functions capture nothing and depend on their two arguments alone.
// Those declared to return Figure turn a plain number into a filled optional.
const std::vector<MetricRow> kMetricTable = {
    {"fundamental_V", "V", "fundamental [V peak]", "/fundamental/amplitude_V", false, MetricAim::reference,
     [](const RunMetrics& m, const Verdict&) -> Figure { return m.fundamental_amplitude; }},
    {"phase_deg", "deg", "phase [deg]", "/fundamental/phase_vs_reference_deg", true, MetricAim::zero,
     [](const RunMetrics& m, const Verdict&) -> Figure { return m.fundamental_phase; }},
    // The verdict's tracking check: the fundamental against the reference.
    {"fundamental_error_V", "V", "fundamental error [V]", nullptr, true, MetricAim::zero,
     [](const RunMetrics&, const Verdict& v) -> Figure { return check_value(v, "tracks_reference"); }},
    {"thd40_pct", "%", "THD 40 [%]", "/thd_percent/up_to_40", false, MetricAim::zero,
     [](const RunMetrics& m, const Verdict&) -> Figure { return m.thd40; }},
    {"thd50_pct", "%", "THD 50 [%]", "/thd_percent/up_to_50", true, MetricAim::zero,
     [](const RunMetrics& m, const Verdict&) -> Figure { return m.thd50; }},
    {"rms_error_V", "V", "RMS error [V]", "/rms_tracking_error_V", true, MetricAim::zero,
     [](const RunMetrics& m, const Verdict&) -> Figure { return m.rms_error; }},
    {"peak_il_A", "A", "peak iL [A]", "/peak_inductor_current_A/whole_run", true, MetricAim::zero,
     [](const RunMetrics& m, const Verdict&) -> Figure { return m.peak_il; }},
    {"peak_il_window_A", "A", "peak iL, window [A]", "/peak_inductor_current_A/steady_state", false, MetricAim::zero,
     [](const RunMetrics& m, const Verdict&) -> Figure { return m.peak_il_window; }},
    {"peak_m", "", "peak modulation", "/peak_modulation_index/whole_run", true, MetricAim::zero,
     [](const RunMetrics& m, const Verdict&) -> Figure { return m.peak_m; }},
    {"peak_m_window", "", "peak modulation, window", "/peak_modulation_index/steady_state", false, MetricAim::zero,
     [](const RunMetrics& m, const Verdict&) -> Figure { return m.peak_m_window; }},
    {"peak_vo_V", "V", "peak vo [V]", "/peak_output_voltage_V/whole_run", false, MetricAim::reference,
     [](const RunMetrics& m, const Verdict&) -> Figure { return m.peak_vo; }},
    {"settling_time_s", "s", "settling time [s]", "/settling/time_s", true, MetricAim::settled,
     [](const RunMetrics& m, const Verdict&) { return m.settling_time; }},
    {"final_tracking_error_V", "V", "final tracking error [V]", "/settling/final_error_V", false, MetricAim::zero,
     [](const RunMetrics& m, const Verdict&) { return m.final_tracking_error; }},
    // The largest of the harmonics 2 .. 50 against their limits.
    {"worst_harmonic_pct", "%", "largest harmonic [%]", nullptr, true, MetricAim::zero,
     [](const RunMetrics& m, const Verdict&) { return worst_harmonic(m); }},
    {"il_rms_A", "A", "iL rms [A]", "/currents/inductor/rms_A", false, MetricAim::zero,
     [](const RunMetrics& m, const Verdict&) -> Figure { return m.currents.il_rms; }},
    {"il_ripple_pp_A", "A", "iL ripple p-p [A]", "/currents/inductor/ripple_peak_to_peak_A/max", true, MetricAim::zero,
     [](const RunMetrics& m, const Verdict&) -> Figure { return m.currents.ripple_max; }},
    {"load_rms_A", "A", "load rms [A]", "/currents/load/rms_A", false, MetricAim::zero,
     [](const RunMetrics& m, const Verdict&) -> Figure { return m.currents.load_rms; }},
    {"load_crest_factor", "", "load crest factor", "/currents/load/crest_factor", false, MetricAim::zero,
     [](const RunMetrics& m, const Verdict&) -> Figure { return m.currents.crest_factor; }},
    {"output_power_W", "W", "output power [W]", "/power/output_W", false, MetricAim::zero,
     [](const RunMetrics& m, const Verdict&) -> Figure { return m.currents.output_power; }},
    {"power_factor", "", "load power factor", "/power/load_power_factor", false, MetricAim::one,
     [](const RunMetrics& m, const Verdict&) -> Figure { return m.currents.power_factor; }},
    // 0 where no class holds (metrics.json: null).
    {"load_step_class", "", "load step class (0: none)", "/load_step/dynamic_class", false, MetricAim::first_class,
     [](const RunMetrics& m, const Verdict&) -> Figure {
       // Three cases stay apart: no load step gives an empty figure, a step that meets no class
       // gives 0, and otherwise the class number is widened to double.
       return m.load_step ? Figure(static_cast<double>(m.load_step->best_class)) : Figure();
     }},
    {"load_step_deviation_pct", "%", "load step deviation [%]", "/load_step/max_deviation_percent", false,
     MetricAim::zero,
     [](const RunMetrics& m, const Verdict&) -> Figure {
       // Tests the same condition as the class row, so the two are filled or empty together.
       return m.load_step ? Figure(m.load_step->max_deviation_percent) : Figure();
     }},
    {"total_distortion_pct", "%", "total distortion [%]", "/distortion/total_percent", true, MetricAim::zero,
     [](const RunMetrics& m, const Verdict&) -> Figure {
       // A NaN or infinite total becomes an empty figure here, unlike the tracking check's row,
       // which passes its NaN on.
       return std::isfinite(m.distortion.total) ? Figure(m.distortion.total) : Figure();
     }},
    {"load_apparent_VA", "VA", "load apparent power [VA]", "/power/load_apparent_VA", false, MetricAim::zero,
     [](const RunMetrics& m, const Verdict&) -> Figure { return m.currents.apparent_power; }},
};

}  // namespace

// The reference stays valid until the program's statics are destroyed. The list is built during
// static initialisation, so a static object in another source file must not count on it in its own
// constructor.
const std::vector<MetricRow>& metric_table() { return kMetricTable; }

}  // namespace quorvane::simulation
