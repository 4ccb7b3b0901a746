/*
 * Judges a finished run's distortion against the standard chosen in its conditions and returns one
 * VerdictCheck per criterion. distortion_checks drives the rest: it takes subgroups or single bins
 * as the standard asks, and gets the per-harmonic checks from harmonic_check, which compares the
 * list built by harmonic_levels. Where the PWM's rounding could account for an excess, the message
 * says so, but the outcome of the check does not change. Comparisons are written so that a NaN
 * figure fails its check or drops it.
 */
#include "distortion_verdict.h"

#include <cmath>

#include "harmonic_limits.h"
#include "number_format.h"

namespace quorvane::simulation {
namespace {

using trace::format_figure;

// Callers word the message for the failing case even when holds is true, so it reads correctly
// only for a check that does not hold.
VerdictCheck check(const char* name, bool holds, bool fails_run, double value, double limit, const char* unit,
                   std::string message) {
  return {name, holds, fails_run, value, limit, unit, std::move(message)};
}

// One harmonic as the standard measures it, and the most the PWM's rounding
// can put on it [% of the fundamental]. The rounding is broadband noise (the
// floor between harmonics), but where its pattern repeats each cycle it
// gathers onto the harmonics: at most the N bins of a group's noise onto its
// harmonic's bin (two more for a subgroup), kFloorExplains times that.
struct HarmonicLevel {
  int h = 0;
  double percent = 0.0;
  double floor_bound = 0.0;
  double limit = 0.0;
};

// Gives one level per row of m.harmonic_limits, in the same order. A harmonic beyond the measured
// subgroups falls back to the row's single-bin percentage.
std::vector<HarmonicLevel> harmonic_levels(const RunMetrics& m, const analysis::Standard& s, bool iec_levels) {
  std::vector<HarmonicLevel> levels;
  const auto& d = m.distortion;
  const double fundamental =
      s.on_subgroups && d.groups.subgroup.size() > 1 ? d.groups.subgroup[1] : m.fundamental_amplitude;
  // Noise in separate bins adds as the root of the sum of squares, so N equal bins give sqrt(N)
  // times one bin. With 10 bins per harmonic that is about 3.16, and on subgroups sqrt(12), about
  // 3.46.
  const double gathered = std::sqrt(static_cast<double>(d.groups.bins_per_harmonic) + (s.on_subgroups ? 2.0 : 0.0));
  for (const HarmonicLimitRow& row : m.harmonic_limits) {
    const auto h = static_cast<std::size_t>(row.h);
    HarmonicLevel level;
    level.h = row.h;
    level.percent =
        s.on_subgroups && h < d.groups.subgroup.size() ? 100.0 * d.groups.subgroup[h] / fundamental : row.percent;
    const double floor = h < d.harmonic_floor.size() ? d.harmonic_floor[h] : 0.0;
    // For a floor of 0.01 V, a gathering factor of 3.46 and a fundamental of 325 V this is about
    // 0.0106 % times kFloorExplains. A harmonic without a floor entry gets a bound of 0, so
    // rounding cannot explain any positive level there.
    level.floor_bound = 100.0 * kFloorExplains * gathered * floor / fundamental;
    level.limit = iec_levels ? row.iec61000_2_2 : row.ieee519;
    levels.push_back(level);
  }
  return levels;
}

std::string resolution_text(const PwmResolution& pwm) {
  return format_figure("%.0f", pwm.counts_per_half_carrier) + " counts per half carrier, " +
         format_figure("%.3g", pwm.volts_per_count) + " V of bridge voltage per count";
}

// What a finer dt would show for levels the rounding can explain: the count,
// and with it the rounding's noise, shrinks in proportion to dt. One run
// cannot tell the rounding's part of a harmonic from the load's (the diode
// bridge's h15 and h21 sit as near their floor as the rounding's do), so the
// note bounds, and the finer run decides.
std::string floor_note(const std::vector<const HarmonicLevel*>& explained, const RunConditions& c,
                       const PwmResolution& pwm) {
  // The negated comparison also rejects a NaN count, which a plain "< 1.0" would let through into
  // the text.
  if (explained.empty() || !(pwm.counts_per_half_carrier >= 1.0)) return "";
  // With dt 1e-6 and 50 counts the text proposes --dt 1e-07 and 500 counts, and a harmonic at 0.60
  // % is listed as 0.06 %.
  std::string text =
      "; each is within what the PWM resolution's rounding can put on a harmonic (" + resolution_text(pwm) + "; " +
      format_figure("%g", kFloorExplains) + " times the broadband floor around it, gathered from its group): at --dt " +
      format_figure("%g", c.dt / 10.0) + " (" + format_figure("%.0f", 10.0 * pwm.counts_per_half_carrier) +
      " counts) the rounding's part drops to a tenth (";
  for (std::size_t i = 0; i < explained.size(); ++i) {
    text += (i == 0 ? "" : ", ") + std::string("h") + std::to_string(explained[i]->h) + " " +
            format_figure("%.2f", explained[i]->percent / 10.0) + " %";
  }
  return text + " if all of it is the rounding's)";
}

VerdictCheck harmonic_check(const char* name, const RunMetrics& m, const RunConditions& c, const analysis::Standard& s,
                            bool iec_levels, bool fails_run) {
  // explained holds pointers into this vector, so it must stay alive and unchanged until
  // floor_note has run.
  const std::vector<HarmonicLevel> levels = harmonic_levels(m, s, iec_levels);
  double worst = 0.0;
  std::string above;
  std::vector<const HarmonicLevel*> explained;
  bool all_explained = true;
  for (const HarmonicLevel& l : levels) {
    const double ratio = l.percent / l.limit;
    // fmax ignores a NaN ratio, so worst stays the largest numeric one; the NaN still reaches the
    // list of exceeded harmonics through the test below.
    worst = std::fmax(worst, ratio);
    if (ratio <= 1.0 && !std::isnan(ratio)) continue;
    above += (above.empty() ? "" : ", ") + std::string("h") + std::to_string(l.h) + " " +
             format_figure("%.2f", l.percent) + " % (limit " + format_figure("%.3g", l.limit) + " %)";
    // A NaN percentage compares false here and so counts as not explained, which also suppresses
    // the note about a finer dt.
    if (l.percent <= l.floor_bound) {
      explained.push_back(&l);
    } else {
      all_explained = false;
    }
  }
  const char* measure = s.on_subgroups ? " (IEC 61000-4-7 subgroups)" : " (single bins)";
  std::string message = iec_levels ? "harmonics above the IEC 61000-2-2 compatibility levels"
                                   : "harmonics above IEEE 519's individual limit";
  message += std::string(measure) + ": " + above;
  // One harmonic above its bound is enough to leave the note out, since a finer dt could not be
  // expected to clear the whole list.
  if (all_explained) message += floor_note(explained, c, m.pwm_resolution);
  // The value reported is the worst ratio of level to limit, hence the limit of 1.0: a harmonic at
  // 0.6 % against 0.5 % gives 1.2.
  return check(name, above.empty(), fails_run, worst, 1.0, iec_levels ? "of the level" : "of the limit", message);
}

}  // namespace

// The fundamental's error and the distortion are at different frequencies, so their RMS values
// combine as a root of squares. If the tolerance were 0.03 and the THD limit 4 %, the root would
// be 0.05, and a 100 V peak reference would allow 70.7 x 0.05 = 3.54 V.
double rms_error_limit(double reference_amplitude, double thd_limit_percent) {
  const double thd = thd_limit_percent / 100.0;
  return reference_amplitude / std::sqrt(2.0) * std::sqrt(kFundamentalTolerance * kFundamentalTolerance + thd * thd);
}

// With a 50 Hz fundamental and max_harmonic 50, 150 Hz reads "h3, a harmonic", 175 Hz "between h3
// and h4", and 10000 Hz "h200, above the 50th". The small tolerance on the order absorbs rounding
// in the division, which could otherwise put an exact harmonic between two orders.
std::string spectral_place(double frequency, double fundamental, int max_harmonic) {
  const double order = frequency / fundamental;
  const double nearest = std::round(order);
  std::string text = format_figure("%.6g", frequency) + " Hz (";
  const bool on_harmonic = std::fabs(order - nearest) < 1e-6;
  if (on_harmonic) text += "h" + format_figure("%.0f", nearest) + ", ";
  if (order > max_harmonic) return text + "above the " + std::to_string(max_harmonic) + "th)";
  if (on_harmonic) return text + "a harmonic)";
  const double below = std::floor(order);
  return text + "between h" + format_figure("%.0f", below) + " and h" + format_figure("%.0f", below + 1.0) + ")";
}

std::vector<VerdictCheck> distortion_checks(const RunMetrics& m, const RunConditions& c) {
  std::vector<VerdictCheck> checks;
  const analysis::Standard& s = analysis::standard(c.standard);
  const auto& d = m.distortion;
  const std::string by = std::string(" (") + s.name + ")";
  // Written as a negation so that a NaN amplitude also returns the empty list.
  if (!(m.reference_amplitude >= kFundamentalToleranceFloor)) return checks;  // nothing to relate distortion to

  // THD as the standard measures it.
  const double thd = s.on_subgroups ? 100.0 * analysis::distortion_ratio(d.groups.subgroup, s.thd_up_to)
                                    : (s.thd_up_to == 40 ? m.thd40 : m.thd50);
  if (std::isfinite(thd)) {
    checks.push_back(check("thd", thd <= s.thd_limit, true, thd, s.thd_limit, "%",
                           std::string("THD up to the ") + std::to_string(s.thd_up_to) + "th" +
                               (s.on_subgroups ? " (subgroups) " : " ") + format_figure("%.3f", thd) +
                               " % is above the " + format_figure("%g", s.thd_limit) + " % limit" + by));
  } else {
    // A reference to follow, and no figure: a failure, not a THD that passes.
    checks.push_back(check("thd", false, true, thd, s.thd_limit, "%",
                           "THD not measured: the output has no fundamental to relate it to"));
  }
  // An exceeded IEEE 519 limit always counts against the run, whereas the IEC levels do so only
  // where the standard sets levels_fail.
  if (!m.harmonic_limits.empty()) {
    if (s.ieee519_individual) checks.push_back(harmonic_check("harmonics_ieee519", m, c, s, false, true));
    checks.push_back(harmonic_check("harmonics_iec61000_2_2", m, c, s, true, s.levels_fail));
  }

  // Everything but the fundamental, between the harmonics and above the 50th too.
  const analysis::SpectralLine& line = d.largest_non_harmonic;
  // Built ahead of the checks because the total distortion message ends with it, pointing the
  // reader to the strongest single component.
  const std::string largest =
      "the largest component that is not a harmonic is " + format_figure("%.3g", line.amplitude) + " V peak (" +
      format_figure("%.3g", line.percent) + " %) at " + spectral_place(line.frequency, c.fr, d.max_harmonic);
  if (std::isfinite(d.total)) {
    checks.push_back(check(
        "total_distortion", d.total <= s.thd_limit, true, d.total, s.thd_limit, "%",
        "total distortion " + format_figure("%.2f", d.total) + " % (every component but the fundamental up to " +
            format_figure("%g", d.band_top) + " Hz: harmonics to the " + std::to_string(d.max_harmonic) + "th " +
            format_figure("%.2f", m.thd50) + " %, between them " + format_figure("%.2f", d.interharmonic) +
            " %, above the " + std::to_string(d.max_harmonic) + "th " + format_figure("%.2f", d.above_max_harmonic) +
            " %) is above the " + format_figure("%g", s.thd_limit) + " % limit" + by + "; " + largest));
    // The limit depends on where the line lies, so its frequency is first turned into an order,
    // which need not be whole: 175 Hz at a 50 Hz reference is 3.5.
    const double order = line.frequency / c.fr;
    const double limit = analysis::non_harmonic_limit(s, order);
    std::string message = "a component that is not a harmonic above its limit" + by + ": " +
                          format_figure("%.3g", line.amplitude) + " V peak (" + format_figure("%.3g", line.percent) +
                          " %, limit " + format_figure("%.3g", limit) + " %) at " +
                          spectral_place(line.frequency, c.fr, d.max_harmonic);
    const PwmResolution& pwm = m.pwm_resolution;
    // This only extends the message; the check below still compares the line's percentage with its
    // limit, noise or not.
    if (line.amplitude <= kFloorExplains * line.floor && pwm.counts_per_half_carrier >= 1.0) {
      message += "; it is part of the broadband noise floor around it (" + format_figure("%.3g", line.floor) +
                 " V peak per bin), which the PWM resolution's rounding raises (" + resolution_text(pwm) +
                 "): as far as the floor is the rounding's, --dt " + format_figure("%g", c.dt / 10.0) +
                 " shows about a tenth";
    }
    checks.push_back(check("non_harmonic_component", line.percent <= limit, true, line.percent, limit, "%", message));
  }
  // Recorded as not holding but with fails_run false: it tells the reader that the total above
  // covers a shorter band, without failing the run for it.
  if (!d.band_complete) {
    checks.push_back(check(
        "distortion_band", false, false, d.band_top, analysis::switching_band_top(c.fsw, c.fr, d.max_harmonic), "Hz",
        "the content above the harmonics is read only up to " + format_figure("%g", d.band_top) +
            " Hz (the window's Nyquist frequency at this dt, or as far as a window whose sample count has a "
            "large prime factor is read bin by bin), not up to the switching frequency's sidebands"));
  }

  // Uses the same THD limit as the checks above, so an output at both the fundamental's tolerance
  // and the distortion limit sits right at this bound.
  const double error_limit = rms_error_limit(m.reference_amplitude, s.thd_limit);
  checks.push_back(check("rms_tracking_error", m.rms_error <= error_limit, true, m.rms_error, error_limit, "V",
                         "the RMS tracking error " + format_figure("%.2f", m.rms_error) + " V is above " +
                             format_figure("%.2f", error_limit) + " V, the reference's RMS times the root of " +
                             format_figure("%g", 100.0 * kFundamentalTolerance) + " % squared (the fundamental's " +
                             "tolerance) plus " + format_figure("%g", s.thd_limit) +
                             " % squared (the distortion limit" + by + ")"));
  return checks;
}

}  // namespace quorvane::simulation
