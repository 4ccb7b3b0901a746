#include "error_component.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "angles.h"

namespace quorvane::simulation {
namespace {

// Bins advanced together: independent recurrences, in vector registers, so
// the loop is not bound by the latency of one (32: several times faster than 8
// here). Each bin's operations are the same, in the same order, as alone.
constexpr std::size_t kChains = 32;

// Goertzel's recurrence over `error` at bins first .. first + count - 1
// (count at most kChains) into `bins`, unscaled.
void goertzel_chains(const std::vector<double>& error, std::size_t first, std::size_t count,
                     std::complex<double>* bins) {
  double w[kChains], coefficient[kChains], s1[kChains] = {}, s2[kChains] = {};
  for (std::size_t c = 0; c < kChains; ++c) {
    const std::size_t k = first + (c < count ? c : 0);  // a chain past the last bin repeats the first
    w[c] = kTwoPi * static_cast<double>(k) / static_cast<double>(error.size());
    coefficient[c] = 2.0 * std::cos(w[c]);
  }
  for (const double e : error) {
    for (std::size_t c = 0; c < kChains; ++c) {
      const double s0 = e + coefficient[c] * s1[c] - s2[c];
      s2[c] = s1[c];
      s1[c] = s0;
    }
  }
  for (std::size_t c = 0; c < count; ++c) bins[c] = {s1[c] - s2[c] * std::cos(w[c]), s2[c] * std::sin(w[c])};
}

}  // namespace

ErrorComponent largest_error_component(const double* vref, const double* vo, std::size_t n, double dt,
                                       double carrier_period) {
  ErrorComponent largest;
  const std::size_t per_mean = std::max<std::size_t>(1, static_cast<std::size_t>(std::llround(carrier_period / dt)));
  const std::size_t means = n / per_mean;
  if (means < 2) return largest;
  std::vector<double> error(means, 0.0);
  for (std::size_t j = 0; j < means; ++j) {
    double sum = 0.0;
    for (std::size_t i = j * per_mean; i < (j + 1) * per_mean; ++i) sum += vref[i] - vo[i];
    error[j] = sum / static_cast<double>(per_mean);
  }
  const double span = static_cast<double>(means * per_mean) * dt;  // [s]
  const double mean_period = static_cast<double>(per_mean) * dt;   // [s]
  const std::size_t bins = means / 2;                              // up to half the rate of the means
  std::complex<double> chain_bins[kChains];
  for (std::size_t k = 1; k <= bins; ++k) {
    const std::size_t chain = (k - 1) % kChains;
    if (chain == 0) goertzel_chains(error, k, std::min(kChains, bins - k + 1), chain_bins);
    const std::complex<double> bin = chain_bins[chain];
    const double frequency = static_cast<double>(k) / span;  // [Hz]
    // The carrier-period mean attenuates by sinc(pi f T): undone here.
    const double x = kPi * frequency * mean_period;
    const double sinc = std::sin(x) / x;
    const double amplitude =
        (k == bins && means % 2 == 0 ? 1.0 : 2.0) * std::abs(bin) / static_cast<double>(means) / sinc;
    if (amplitude > largest.amplitude) largest = {frequency, amplitude};
  }
  return largest;
}

}  // namespace quorvane::simulation
