// The source signals: every value is amplitude sin(2 pi f k dt) + offset as
// computed at its grid point, whether the period's table was made anew or
// taken from one the thread made before, across more sources than it keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "angles.h"
#include "grid_signals.h"

namespace quorvane::simulation {
namespace {

struct Source {
  double amplitude, frequency, offset, dt;
  bool whole_period;  // a whole number of steps: a period's table, read again in each period
};

double expected(const Source& s, std::int64_t k) {
  return s.amplitude * std::sin(kTwoPi * s.frequency * (static_cast<double>(k) * s.dt)) + s.offset;
}

TEST(GridSine, ValuesAreTheFormulaWhicheverTableTheyComeFrom) {
  const Source sources[] = {
      {311.0, 50.0, 0.0, 1e-6, true},   // a reference
      {5.0, 100.0, 400.0, 1e-6, true},  // a DC link with ripple
      {311.0, 40.0, 0.0, 1e-6, true},   // a third: the first is no longer kept
      {311.0, 50.0, 0.0, 1e-6, true},   // the first again
      {-311.0, 50.0, 0.0, 1e-6, true},  // the same but its sign
      {311.0, 50.0, 0.0, 2e-6, true},   // the same but its step
      {311.0, 50.0, 1e-3, 1e-6, true},  // the same but its offset
      {311.0, 50.0, 0.0, 1e-6, true},   // and the first once more
      {311.0, 60.0, 0.0, 1e-6, false},  // 16 666.7 steps a period: computed at each point
  };
  for (const Source& s : sources) {
    SCOPED_TRACE(testing::Message() << s.amplitude << " sin(2 pi " << s.frequency << " k " << s.dt << ") + "
                                    << s.offset);
    GridSine sine(s.amplitude, s.frequency, s.offset, s.dt);
    const auto period = static_cast<std::int64_t>(std::llround(1.0 / (s.frequency * s.dt)));
    for (const std::int64_t k : {std::int64_t{0}, std::int64_t{1}, period / 4, period - 1, period, 3 * period + 7}) {
      EXPECT_EQ(sine.at(k), expected(s, s.whole_period ? k % period : k)) << "k = " << k;
    }
  }
}

}  // namespace
}  // namespace quorvane::simulation
