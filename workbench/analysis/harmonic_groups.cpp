/*
 * Sums the squares of spectrum bins over index ranges around and between harmonics and takes the
 * root, so results stay in the bins' unit. Bins outside the vector count as zero, so a range may
 * run past either end. The distortion ratio works on values already indexed by harmonic, with the
 * fundamental at index 1, while the floor reads the raw bins.
 */
#include "harmonic_groups.h"

#include <cmath>

namespace quorvane::analysis {
namespace {

// Square of bin k (0 past the end or before the start).
double power(const std::vector<double>& bins, long k) {
  if (k < 0 || k >= static_cast<long>(bins.size())) return 0.0;
  const double value = bins[static_cast<std::size_t>(k)];
  return value * value;
}

// Sum of the squares of bins from .. to (both included).
double power_sum(const std::vector<double>& bins, long from, long to) {
  double sum = 0.0;
  for (long k = from; k <= to; ++k) sum += power(bins, k);
  return sum;
}

}  // namespace

HarmonicGroups harmonic_groups(const std::vector<double>& bins, int bins_per_harmonic, int max_harmonic) {
  HarmonicGroups g;
  const long n = bins_per_harmonic;
  g.bins_per_harmonic = bins_per_harmonic;
  // Returns with the vectors still empty, so a caller must check their size before indexing.
  if (n < 1 || max_harmonic < 1) return g;
  const auto harmonics = static_cast<std::size_t>(max_harmonic) + 1;
  g.group.assign(harmonics, 0.0);
  g.subgroup.assign(harmonics, 0.0);
  g.interharmonic_group.assign(harmonics - 1, 0.0);
  g.interharmonic_subgroup.assign(harmonics - 1, 0.0);
  const long half = n / 2;
  const bool shared_edges = n % 2 == 0;  // a bin halfway between two harmonics
  // With n = 2 the neighbour is the halfway bin and with n = 1 another harmonic, so the subgroup
  // is then the harmonic's bin alone.
  const long side = n >= 3 ? 1 : 0;      // the subgroup's bins on each side of the harmonic
  for (long h = 1; h <= max_harmonic; ++h) {
    const long k = n * h;
    // For n = 10 and h = 5, bins 46 to 54 count whole and bins 45 and 55 at half power.
    double sum = shared_edges ? power_sum(bins, k - half + 1, k + half - 1) +
                                    0.5 * (power(bins, k - half) + power(bins, k + half))
                              : power_sum(bins, k - half, k + half);
    g.group[static_cast<std::size_t>(h)] = std::sqrt(sum);
    g.subgroup[static_cast<std::size_t>(h)] = std::sqrt(power_sum(bins, k - side, k + side));
  }
  for (long h = 0; h < max_harmonic; ++h) {
    const long k = n * h;
    g.interharmonic_group[static_cast<std::size_t>(h)] = std::sqrt(power_sum(bins, k + 1, k + n - 1));
    // With n = 3 or less the range is empty and the value is 0.
    g.interharmonic_subgroup[static_cast<std::size_t>(h)] = std::sqrt(power_sum(bins, k + 2, k + n - 2));
  }
  return g;
}

double distortion_ratio(const std::vector<double>& values, int up_to) {
  // The negated comparison also turns a NaN fundamental into a NaN result.
  if (values.size() < 2 || !(values[1] > 0.0)) return std::nan("");
  double sum = 0.0;
  for (int h = 2; h <= up_to && h < static_cast<int>(values.size()); ++h) {
    const double ratio = values[static_cast<std::size_t>(h)] / values[1];
    sum += ratio * ratio;
  }
  return std::sqrt(sum);
}

double local_floor(const std::vector<double>& bins, std::size_t k, int bins_per_harmonic) {
  const long n = bins_per_harmonic;
  const long centre = static_cast<long>(k);
  double sum = 0.0;
  int count = 0;
  // Below n = 4 the loop does not run, so j % n never divides by zero.
  for (long offset = 2; offset <= n / 2; ++offset) {
    for (const long j : {centre - offset, centre + offset}) {
      // Skipped bins stay out of count as well: for n = 10 and k = 53, bin 50 is passed over and
      // seven bins are averaged.
      if (j < 1 || j >= static_cast<long>(bins.size()) || j % n == 0) continue;
      sum += power(bins, j);
      ++count;
    }
  }
  return count > 0 ? std::sqrt(sum / count) : 0.0;
}

}  // namespace quorvane::analysis
