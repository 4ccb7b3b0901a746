// The bit contract of the firmware comparison: every output that is not NaN
// has the same bits, and a NaN matches any NaN, whatever its sign or payload.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "streams/stream_compare.h"

namespace quorvane::firmware {
namespace {

// Tests the comparison at two levels: single pairs of outputs, then whole streams with differences
// planted at known places. This helper builds doubles from exact bit patterns by copying bytes, so
// the tests can choose the sign and payload of a NaN, which arithmetic would not reliably give.
// The streams start out equal, and each check alters copies, so every count and position it
// expects follows from the edits just above it.
double from_bits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

struct Pair {
  const char* what;
  double a, b;
  bool same;
};

TEST(BitContract, NonNaNOutputsNeedTheSameBitsAndAnyNaNMatchesAnyNaN) {
  const double x86_nan = from_bits(0xFFF8000000000000u);  // x86's default NaN
  const double arm_nan = from_bits(0x7FF8000000000000u);  // ARM's default NaN
  // All exponent bits are set, the top mantissa bit is clear and the lowest is set, which makes
  // this a signalling NaN, unlike the two quiet ones above.
  const double payload_nan = from_bits(0x7FF0000000000001u);
  const double inf = std::numeric_limits<double>::infinity();
  const Pair pairs[] = {
      {"same value", 0.25, 0.25, true},
      {"signed zeros", 0.0, -0.0, false},
      {"one ulp", 1.0, from_bits(0x3FF0000000000001u), false},
      {"infinities", inf, inf, true},
      {"opposite infinities", inf, -inf, false},
      {"NaNs of opposite sign", x86_nan, arm_nan, true},
      {"NaN with a payload", arm_nan, payload_nan, true},
      {"NaN and a number", arm_nan, 0.0, false},
      {"a number and NaN", inf, x86_nan, false},
  };
  for (const Pair& p : pairs) {
    EXPECT_EQ(same_output(p.a, p.b), p.same) << p.what;
    // The contract is symmetric, so each pair is also tried in the other order.
    EXPECT_EQ(same_output(p.b, p.a), p.same) << p.what << ", swapped";
  }
}

// Builds a stream whose values encode their place: record 3, slot 2 holds 32. The values are whole
// numbers.
OutputStream stream_of(std::size_t calls) {
  OutputStream stream;
  stream.header.calls = calls;
  for (std::size_t k = 0; k < calls; ++k) {
    OutputRecord record;
    for (int j = 0; j < QUORVANE_PU_OUTPUTS; ++j) record.out[j] = static_cast<double>(k * 10 + j);
    stream.records.push_back(record);
  }
  return stream;
}

TEST(BitContract, ComparisonNamesTheFirstDifferenceAndCountsNaNBitsApart) {
  const OutputStream expected = stream_of(5);
  OutputStream actual = expected;
  EXPECT_TRUE(compare_streams(expected, actual).passed());

  // Both copies carry a NaN in the same output, with opposite signs. That must pass, yet be
  // counted once as a NaN and once as differing in bits.
  OutputStream with_nans = expected, other_nans = expected;
  with_nans.records[1].out[QUORVANE_PU_OUT_UK] = from_bits(0xFFF8000000000000u);
  other_nans.records[1].out[QUORVANE_PU_OUT_UK] = from_bits(0x7FF8000000000000u);
  const StreamComparison nan_only = compare_streams(with_nans, other_nans);
  EXPECT_TRUE(nan_only.passed());
  EXPECT_EQ(nan_only.nan_outputs, 1u);
  EXPECT_EQ(nan_only.nan_bits_differ, 1u);

  // Two changes in record 3 and one in record 4 make two differing calls, not three. Calls are
  // numbered from 1, so index 3 is reported as call 4.
  actual.records[3].out[QUORVANE_PU_OUT_EK] = -actual.records[3].out[QUORVANE_PU_OUT_EK];
  actual.records[3].out[QUORVANE_PU_OUT_CONTADOR] += 1.0;
  actual.records[4].out[QUORVANE_PU_OUT_PWM1] = 0.5;
  const StreamComparison differs = compare_streams(expected, actual);
  EXPECT_FALSE(differs.passed());
  EXPECT_EQ(differs.differing_calls, 2u);
  EXPECT_EQ(differs.first_call, 4u);
  EXPECT_EQ(differs.first_slot, QUORVANE_PU_OUT_EK);
  EXPECT_NE(describe(differs, expected, actual).find("call 4, ek"), std::string::npos);

  // The four records present equal the first four expected, so no call differs; the comparison
  // must fail on the length alone.
  const StreamComparison shorter = compare_streams(expected, stream_of(4));
  EXPECT_FALSE(shorter.passed());
  EXPECT_EQ(shorter.differing_calls, 0u);
}

}  // namespace
}  // namespace quorvane::firmware
