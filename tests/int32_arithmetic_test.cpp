/*
 * Pins the edge cases of the double to int32 conversion and of the wrapping addition. One table
 * drives both truncate_to_int32 and its portable form, so the two must agree on each row.
 */
#include "modulator/int32_arithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorvane {
namespace {

struct ConversionCase {
  double value;
  std::int32_t expected;
};

// The range is judged after truncation: 2147483647.5 becomes INT32_MAX, while 2147483648.0 is one
// too many and gives INT32_MIN, as NaN and the infinities do. INT32_MIN is therefore also a valid
// result, not purely an error mark.
TEST(TruncateToInt32, TowardZeroAndIndefiniteOutsideTheRange) {
  const double inf = std::numeric_limits<double>::infinity();
  const ConversionCase cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {83.33, 83},
      {124.99999999999999, 124},
      {100.00000000000001, 100},
      {-0.7, 0},  // toward zero, not floor
      {-83.9, -83},
      {2147483647.0, INT32_MAX},
      {2147483647.5, INT32_MAX},
      {2147483648.0, INT32_MIN},
      {-2147483648.0, INT32_MIN},
      {-2147483648.9, INT32_MIN},  // truncates to -2^31, which is in range
      {-2147483649.0, INT32_MIN},
      {1e308, INT32_MIN},
      {-1e308, INT32_MIN},
      {inf, INT32_MIN},
      {-inf, INT32_MIN},
      {std::numeric_limits<double>::quiet_NaN(), INT32_MIN},
      {std::numeric_limits<double>::denorm_min(), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(truncate_to_int32(c.value), c.expected) << "value " << c.value;
    EXPECT_EQ(truncate_to_int32_portable(c.value), c.expected) << "value " << c.value;
  }
}

// A plain signed `+` that overflows is undefined in C++, so the first two cases need the helper.
TEST(WrappingAddInt32, WrapsLikeAThirtyTwoBitRegister) {
  EXPECT_EQ(wrapping_add_int32(INT32_MAX, 1), INT32_MIN);
  EXPECT_EQ(wrapping_add_int32(INT32_MIN, -1), INT32_MAX);
  EXPECT_EQ(wrapping_add_int32(-1, 1), 0);
  EXPECT_EQ(wrapping_add_int32(0, -1), -1);
  EXPECT_EQ(wrapping_add_int32(41, 1), 42);
}

}  // namespace
}  // namespace quorvane
