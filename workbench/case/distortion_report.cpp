/*
 * Puts figures that the run's metrics and verdict already hold into JSON objects and printed
 * lines; no measurement or judgement is made here. The functions share no state and can be called
 * in any order, though the printed text refers to lines that come before it. Ratios that are not
 * finite for want of a fundamental become null in the JSON, while the table replaces its
 * distortion lines with a single message.
 */
#include "distortion_report.h"

#include <cmath>

#include "distortion_verdict.h"
#include "number_format.h"
#include "standards.h"

namespace quorvane::workbench {
namespace {

using trace::format_figure;

// A non-finite figure is null in JSON.
nlohmann::json figure(double value) { return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr); }

// Used for both the largest line above the harmonic band and the largest non-harmonic one, so the
// two carry the same keys.
nlohmann::json line_json(const analysis::SpectralLine& line) {
  return {{"frequency_Hz", line.frequency},
          {"amplitude_V", figure(line.amplitude)},
          {"percent_of_fundamental", figure(line.percent)},
          {"floor_around_V_per_bin", figure(line.floor)}};
}

}  // namespace

// Looks the row up by the id in the verdict, so the limits reported belong to the standard the run
// was judged by. For iec62040_3 that gives a THD up to the 40th, subgroups and "limits"; for
// ieee519 up to the 50th, single bins and "warnings".
nlohmann::json standard_json(const simulation::Verdict& verdict) {
  const analysis::Standard& s = analysis::standard(verdict.standard);
  // The RMS tracking limit described at the end combines its two parts as a root of squares: with
  // a 2 % tolerance and an 8 % THD limit, sqrt(4 + 64) is about 8.25 % of the reference's RMS.
  return {{"name", s.name},
          {"title", s.title},
          {"purpose", s.purpose},
          {"load_condition", verdict.load_condition},
          {"thd_limit_percent", s.thd_limit},
          {"thd_up_to_harmonic", s.thd_up_to},
          {"harmonics_measured_as", s.on_subgroups ? "IEC 61000-4-7 harmonic subgroups" : "single bins"},
          {"thd_source", s.thd_source},
          {"harmonic_source", s.harmonic_source},
          {"iec61000_2_2_levels", s.levels_fail ? "limits" : "warnings"},
          {"non_harmonic_limit_source", analysis::kNonHarmonicLimitSource},
          {"rms_tracking_error_limit_source",
           "the reference's RMS times sqrt(tolerance^2 + THD limit^2): the most an output within the fundamental's "
           "2 % tolerance and the distortion limit can be off"}};
}

nlohmann::json distortion_json(const simulation::RunMetrics& m) {
  using nlohmann::json;
  const auto& d = m.distortion;
  json groups = json::array();
  // The index is the harmonic number, so entry 0 is skipped and an empty group list gives an empty
  // array. subgroup and harmonic_floor are read at the same index and must be at least as long as
  // group.
  for (std::size_t h = 1; h < d.groups.group.size(); ++h) {
    json row = {{"h", h},
                {"group_V", d.groups.group[h]},
                {"subgroup_V", d.groups.subgroup[h]},
                {"floor_around_V_per_bin", d.harmonic_floor[h]}};
    // The interharmonic lists may end earlier than the harmonics: with 51 groups but 50
    // interharmonic groups, the row of h = 50 goes without these two keys. One test covers both
    // lists, so they need the same length.
    if (h < d.groups.interharmonic_group.size()) {
      row["interharmonic_group_above_V"] = d.groups.interharmonic_group[h];
      row["interharmonic_subgroup_above_V"] = d.groups.interharmonic_subgroup[h];
    }
    groups.push_back(row);
  }
  // The single-bin THD comes from the run metrics, the other totals from the distortion figures.
  // As an example of the upper band's end, 20 kHz switching and a 50 Hz fundamental give 2 * 20000
  // + 50 * 50 = 42500 Hz; complete is false where the Nyquist frequency cuts the band short.
  return {{"measured_as",
           "IEC 61000-4-7 grouping of the window's bins (V peak, root of the sum of squares); totals in % of the "
           "fundamental bin"},
          {"bin_width_Hz", d.bin_width},
          {"thd_single_bin_percent", figure(m.thd50)},
          {"thdg_percent", figure(d.thdg)},
          {"thds_percent", figure(d.thds)},
          {"interharmonic_percent", figure(d.interharmonic)},
          {"total_to_harmonic_band_top_percent", figure(d.total_to_max_harmonic)},
          {"harmonic_band_top_Hz", d.harmonic_band_top},
          {"above_harmonic_band",
           {{"percent", figure(d.above_max_harmonic)},
            {"up_to_Hz", d.band_top},
            {"up_to_is", "twice the switching frequency plus 50 fundamentals: both carrier groups' sidebands"},
            {"complete", d.band_complete},
            {"largest", line_json(d.largest_above)}}},
          {"total_percent", figure(d.total)},
          {"largest_non_harmonic", line_json(d.largest_non_harmonic)},
          {"harmonics", groups}};
}

// The texts travel with the numbers so that a reader of the JSON can retrace them. At 400 V and
// 500 counts per half carrier, one count is 2 * 400 / 500 = 1.6 V at the bridge.
nlohmann::json pwm_resolution_json(const simulation::PwmResolution& pwm) {
  return {{"counts_per_half_carrier", pwm.counts_per_half_carrier},
          {"volts_per_count", figure(pwm.volts_per_count)},
          {"volts_per_count_is", "2 vdc / counts: one count of the modulation moves both legs' compare registers"},
          {"bridge_rounding_noise_V_per_bin", figure(pwm.bridge_noise_per_bin)},
          {"bridge_rounding_noise_is",
           "the rounding as white noise, one uniform value per carrier period over 0 .. fsw/2, in one analysis bin, "
           "at the bridge before the filter (V peak)"},
          {"host_step_is", "the timer's tick: the carrier counter moves one count per call"}};
}

std::string standard_lines(const simulation::Verdict& verdict) {
  const analysis::Standard& s = analysis::standard(verdict.standard);
  std::string t = "  judged by                    " + std::string(s.title) + " (--standard " + s.name + "), " +
                  verdict.load_condition;
  // A run's verdict names one load condition, so the line says that a single run does not show
  // class S by itself.
  if (verdict.standard == analysis::StandardId::iec62040_3) {
    t += "; class S is shown under a linear and the reference non-linear load, each its own run";
  }
  return t + "\n";
}

namespace {

// The label is padded to 27 columns ahead of a nine-character figure, the same layout as the
// measured lines of distortion_lines.
std::string pwm_resolution_line(const simulation::PwmResolution& pwm) {
  std::string t;
  t += "  PWM resolution           " + format_figure("%9.0f", pwm.counts_per_half_carrier) +
       " counts   per half carrier (" + format_figure("%.3g", pwm.volts_per_count) +
       " V of bridge voltage per count; rounding noise " + format_figure("%.3g", pwm.bridge_noise_per_bin) +
       " V per bin at the bridge)\n";
  return t;
}

}  // namespace

std::string distortion_lines(const simulation::RunMetrics& m) {
  const auto& d = m.distortion;
  const analysis::SpectralLine& line = d.largest_non_harmonic;
  std::string t;
  // Without a fundamental to relate them to, the ratios are no figures: never printed as numbers.
  if (!std::isfinite(d.total) || !std::isfinite(d.thdg)) {
    t += "  distortion, IEC 61000-4-7  not measured (no fundamental in the output)\n";
    // The PWM resolution does not depend on the output having a fundamental, so it is printed on
    // this path too.
    return t + pwm_resolution_line(m.pwm_resolution);
  }
  // The text points to "the THD lines above", so the caller has to print the single-bin THD before
  // these lines.
  t += "  THD, IEC 61000-4-7       " + format_figure("%9.3f", d.thdg) + " %        groups (subgroups " +
       format_figure("%.3f", d.thds) + " %; the THD lines above are single bins)\n";
  t += "  between harmonics        " + format_figure("%9.3f", d.interharmonic) + " %        (every bin up to " +
       format_figure("%g", d.harmonic_band_top) + " Hz that is not on a harmonic)\n";
  // The padding after "th" is fixed, so the column lines up for a two-digit max_harmonic such as
  // 50.
  t += "  above the " + std::to_string(d.max_harmonic) + "th           " +
       format_figure("%9.3f", d.above_max_harmonic) + " %        (" + format_figure("%g", d.harmonic_band_top) +
       " .. " + format_figure("%g", d.band_top) + " Hz" + (d.band_complete ? "" : ", cut at the Nyquist frequency") +
       "; largest " + format_figure("%.3g", d.largest_above.amplitude) + " V peak at " +
       format_figure("%g", d.largest_above.frequency) + " Hz)\n";
  t += "  total distortion         " + format_figure("%9.3f", d.total) + " %        (all of it but the fundamental)\n";
  // Bin width times cycles in the window gives back the fundamental that spectral_place needs: 10
  // cycles of 50 Hz have 5 Hz bins, and 5 * 10 = 50 Hz.
  t += "  largest non-harmonic     " + format_figure("%9.3f", line.amplitude) + " V peak   (" +
       format_figure("%.3f", line.percent) + " % at " +
       simulation::spectral_place(line.frequency, m.bin_width * m.window_cycles, d.max_harmonic) +
       "; floor around it " + format_figure("%.3g", line.floor) + " V per bin)\n";
  return t + pwm_resolution_line(m.pwm_resolution);
}

}  // namespace quorvane::workbench
