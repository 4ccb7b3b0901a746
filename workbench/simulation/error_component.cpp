#include "error_component.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "angles.h"

namespace quorvane::simulation {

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
  for (std::size_t k = 1; k <= bins; ++k) {
    // Goertzel's recurrence at bin k.
    const double w = kTwoPi * static_cast<double>(k) / static_cast<double>(means);
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (double e : error) {
      const double s0 = e + coefficient * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    const std::complex<double> bin(s1 - s2 * std::cos(w), s2 * std::sin(w));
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
