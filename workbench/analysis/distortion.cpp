/*
 * Derives distortion figures in percent of the fundamental from a spectrum in which harmonic h
 * sits at bin h times bins_per_harmonic. Group and subgroup ratios come from helpers, while one
 * pass over the bins sums squared amplitudes below and above the top of the last harmonic group
 * and tracks the largest lines. The sums become percentages only if there is a fundamental to
 * divide by.
 */
#include "distortion.h"

#include <algorithm>
#include <cmath>

namespace quorvane::analysis {
namespace {

SpectralLine line_at(const std::vector<double>& bins, std::size_t k, int n, double bin_width, double fundamental) {
  return {static_cast<double>(k) * bin_width, bins[k], fundamental > 0.0 ? 100.0 * bins[k] / fundamental : 0.0,
          local_floor(bins, k, n)};
}

}  // namespace

// For example, 10 kHz switching, a 50 Hz fundamental and 40 harmonics give 20000 + 2000 = 22000
// Hz.
double switching_band_top(double switching_frequency, double fundamental, int max_harmonic) {
  return 2.0 * switching_frequency + fundamental * max_harmonic;
}

DistortionFigures distortion_figures(const std::vector<double>& bins, int bins_per_harmonic, double bin_width,
                                     int max_harmonic, double band_top) {
  DistortionFigures d;
  const int n = bins_per_harmonic;
  d.bin_width = bin_width;
  d.max_harmonic = max_harmonic;
  d.groups = harmonic_groups(bins, n, max_harmonic);
  // Indexed by harmonic number, so slot 0 exists but stays at 0.
  d.harmonic_floor.assign(static_cast<std::size_t>(std::max(max_harmonic, 0)) + 1, 0.0);
  for (int h = 1; h <= max_harmonic; ++h) {
    d.harmonic_floor[static_cast<std::size_t>(h)] = local_floor(bins, static_cast<std::size_t>(n) * h, n);
  }
  d.thdg = 100.0 * distortion_ratio(d.groups.group, max_harmonic);
  d.thds = 100.0 * distortion_ratio(d.groups.subgroup, max_harmonic);
  const std::size_t fundamental_bin = static_cast<std::size_t>(n);
  const double fundamental = fundamental_bin < bins.size() ? bins[fundamental_bin] : 0.0;
  // With n = 10 and 40 harmonics this is 400 + 5 = bin 405.
  const auto harmonic_top = static_cast<std::size_t>(n) * static_cast<std::size_t>(max_harmonic) +
                            static_cast<std::size_t>(n / 2);  // the last group's top bin
  // Clamped to the last bin before the conversion, which a far band would overflow.
  const double top_bin = std::floor(band_top / bin_width + 1e-9);
  const double last_bin = bins.empty() ? 0.0 : static_cast<double>(bins.size() - 1);
  const auto top = static_cast<std::size_t>(std::fmin(top_bin, last_bin));
  d.harmonic_band_top = static_cast<double>(harmonic_top) * bin_width;
  d.band_top = static_cast<double>(top) * bin_width;
  // False when the clamp cut the band short: with 1000 bins, a top_bin of 1200 leaves top at 999.
  d.band_complete = top_bin < static_cast<double>(bins.size());
  double between = 0.0, below = 0.0, above = 0.0;
  std::size_t largest = 0, largest_above = 0;
  // Bin 0, the constant component, is left out, which lets index 0 mean "none found yet" for both
  // largest lines.
  for (std::size_t k = 1; k < bins.size() && k <= top; ++k) {
    const double power = bins[k] * bins[k];
    const bool on_harmonic = k % static_cast<std::size_t>(n) == 0;
    if (k <= harmonic_top) {
      // With n = 10, the fundamental at bin 10 enters neither sum, bin 20 enters only below, and
      // bin 25 enters both.
      if (k != fundamental_bin) below += power;
      if (!on_harmonic) between += power;
      if (!on_harmonic && (largest == 0 || bins[k] > bins[largest])) largest = k;
    } else {
      // Past harmonic_top, multiples of the fundamental are not set apart: they count in this sum
      // and can become either largest line.
      above += power;
      if (largest_above == 0 || bins[k] > bins[largest_above]) largest_above = k;
      if (largest == 0 || bins[k] > bins[largest]) largest = k;
    }
  }
  // The negated test also catches a NaN fundamental. The ratios have no meaning then, so the two
  // set earlier are overwritten too.
  if (!(fundamental > 0.0)) {
    d.thdg = d.thds = d.interharmonic = d.total_to_max_harmonic = d.above_max_harmonic = d.total = std::nan("");
  } else {
    d.interharmonic = 100.0 * std::sqrt(between) / fundamental;
    d.total_to_max_harmonic = 100.0 * std::sqrt(below) / fundamental;
    d.above_max_harmonic = 100.0 * std::sqrt(above) / fundamental;
    // Powers add, not percentages: 3 % below and 4 % above make a total of 5 %.
    d.total = 100.0 * std::sqrt(below + above) / fundamental;
  }
  // If no bin qualified, the line keeps the value it had in the fresh result.
  if (largest != 0) d.largest_non_harmonic = line_at(bins, largest, n, bin_width, fundamental);
  if (largest_above != 0) d.largest_above = line_at(bins, largest_above, n, bin_width, fundamental);
  return d;
}

}  // namespace quorvane::analysis
