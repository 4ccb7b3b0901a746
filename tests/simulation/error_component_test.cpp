// The largest component of the tracking error: its bins advanced in chains
// come out as Goertzel's recurrence gives them one bin at a time, bit for bit,
// and the component found is the one put in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

#include "angles.h"
#include "error_component.h"

namespace quorvane {
namespace {

constexpr double kDt = 1e-6;  // [s]

// The search as it ran before its bins were chained: one recurrence per bin.
simulation::ErrorComponent one_bin_at_a_time(const std::vector<double>& vref, const std::vector<double>& vo,
                                             double carrier_period) {
  simulation::ErrorComponent largest;
  const auto per_mean = static_cast<std::size_t>(std::llround(carrier_period / kDt));
  const std::size_t means = vref.size() / per_mean;
  std::vector<double> error(means, 0.0);
  for (std::size_t j = 0; j < means; ++j) {
    double sum = 0.0;
    for (std::size_t i = j * per_mean; i < (j + 1) * per_mean; ++i) sum += vref[i] - vo[i];
    error[j] = sum / static_cast<double>(per_mean);
  }
  const double span = static_cast<double>(means * per_mean) * kDt;
  const double mean_period = static_cast<double>(per_mean) * kDt;
  const std::size_t bins = means / 2;
  for (std::size_t k = 1; k <= bins; ++k) {
    const double w = kTwoPi * static_cast<double>(k) / static_cast<double>(means);
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (double e : error) {
      const double s0 = e + coefficient * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    const std::complex<double> bin(s1 - s2 * std::cos(w), s2 * std::sin(w));
    const double frequency = static_cast<double>(k) / span;
    const double x = kPi * frequency * mean_period;
    const double amplitude =
        (k == bins && means % 2 == 0 ? 1.0 : 2.0) * std::abs(bin) / static_cast<double>(means) / (std::sin(x) / x);
    if (amplitude > largest.amplitude) largest = {frequency, amplitude};
  }
  return largest;
}

TEST(ErrorComponent, ChainedBinsAsOneAtATime) {
  struct Case {
    std::size_t n;          // samples
    double carrier_period;  // [s]
    double frequency;       // [Hz] of the error's largest tone
  };
  // Bin counts that fill the chains fully, partly, or leave one bin: 1000,
  // 699 (7 kHz), 36 and 1 (3 or 2 means).
  for (const Case c : {Case{200000, 1e-4, 570.0}, Case{200000, 1.0 / 7000.0, 1234.0}, Case{7300, 1e-4, 411.0},
                       Case{300, 1e-4, 1000.0}, Case{200, 1e-4, 2500.0}}) {
    SCOPED_TRACE(c.n);
    std::vector<double> vref(c.n), vo(c.n);
    for (std::size_t j = 0; j < c.n; ++j) {
      const double t = static_cast<double>(j) * kDt;
      vref[j] = 311.0 * std::sin(kTwoPi * 50.0 * t);
      vo[j] = vref[j] - 9.0 * std::sin(kTwoPi * c.frequency * t + 0.4) - 2.0 * std::sin(kTwoPi * 150.0 * t) -
              5.0 * std::sin(kTwoPi * 10000.0 * t);  // switching ripple, which the means remove
    }
    const auto expected = one_bin_at_a_time(vref, vo, c.carrier_period);
    const auto got = simulation::largest_error_component(vref.data(), vo.data(), c.n, kDt, c.carrier_period);
    EXPECT_EQ(got.frequency, expected.frequency);
    EXPECT_EQ(got.amplitude, expected.amplitude);
    if (c.n == 200000) {
      EXPECT_NEAR(got.frequency, c.frequency, 5.0);  // within a bin of the window (0.2 s)
      EXPECT_GT(got.amplitude, 2.0);
    }
  }
}

}  // namespace
}  // namespace quorvane
