// The range a variation's draws can reach, which the plan check tests at both
// ends: every draw lies within widest_position() of the nominal, and
// variation_value() is the value a draw at that position takes.
#include <gtest/gtest.h>

#include <cmath>

#include "sampling.h"

namespace quorvane::sweep {
namespace {

Variation variation(Distribution d, double width, std::optional<double> truncate = std::nullopt) {
  Variation v;
  v.distribution = d;
  v.width = width;
  v.truncate = truncate;
  v.nominal = 1e-3;
  return v;
}

TEST(SamplingRange, EveryDrawLiesWithinTheWidestPosition) {
  const Variation cases[] = {variation(Distribution::uniform_percent, 20), variation(Distribution::normal_percent, 10),
                             variation(Distribution::normal_percent, 10, 2.0),
                             variation(Distribution::normal_sigma, 1e-4, 0.5)};
  for (const Variation& v : cases) {
    const double low = variation_value(v, -widest_position(v));
    const double high = variation_value(v, widest_position(v));
    double lowest = INFINITY, highest = -INFINITY;
    for (std::int64_t sample = 0; sample < 200000; ++sample) {
      const double x = sample_value(v, 3, sample, 1);
      lowest = std::fmin(lowest, x);
      highest = std::fmax(highest, x);
    }
    EXPECT_GE(lowest, low) << static_cast<int>(v.distribution);
    EXPECT_LE(highest, high) << static_cast<int>(v.distribution);
    // The ends are reached, not only bounds far outside: within 10 % of the range for a truncation or a uniform.
    if (v.distribution == Distribution::uniform_percent || v.truncate) {
      EXPECT_LT(lowest - low, 0.1 * (high - low));
      EXPECT_LT(high - highest, 0.1 * (high - low));
    }
  }
}

TEST(SamplingRange, AnUntruncatedNormalReachesAtMostTheGeneratorsWidestDraw) {
  // sqrt(-2 ln 2^-54): the smallest uniform the generator gives.
  EXPECT_NEAR(kWidestNormalDraw, 8.65216, 1e-5);
  EXPECT_EQ(widest_position(variation(Distribution::normal_sigma, 1.0)), kWidestNormalDraw);
  EXPECT_EQ(widest_position(variation(Distribution::normal_sigma, 1.0, 3.0)), 3.0);
  EXPECT_EQ(widest_position(variation(Distribution::uniform_percent, 5.0)), 1.0);
  EXPECT_EQ(variation_value(variation(Distribution::normal_percent, 45.0), -2.0), 1e-3 * (1.0 - 0.9));
  EXPECT_EQ(variation_value(variation(Distribution::normal_sigma, 1e-4), 2.0), 1e-3 + 2e-4);
}

}  // namespace
}  // namespace quorvane::sweep
