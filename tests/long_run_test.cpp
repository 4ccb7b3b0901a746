// More than 2^32 calls through the exported library, with a top the counter
// does not meet for the whole run: the counter runs through its whole range,
// wraps from 2147483647 to -2147483648, and every call's outputs stay what the
// timer gives. Label "long"; run on the Release build.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "private_library.h"

namespace quorvane {
namespace {

using testing::PrivateLibrary;

constexpr double kDt = 1e-6;                  // [s]
constexpr double kSwitchingFrequency = -1e4;  // [Hz]: Ncont -100, top -50, centre -25
constexpr std::int64_t kTwoTo31 = std::int64_t{1} << 31;
constexpr std::int64_t kTwoTo32 = std::int64_t{1} << 32;
constexpr std::int64_t kCalls = kTwoTo32 + (1 << 16);

// Counting up from 0, the counter passes 2^31 - 1, wraps, and meets the top
// -50 on call 2^32 - 50; it then counts down (numbering calls from 1).
constexpr std::int64_t kTopCall = kTwoTo32 - 50;
std::int64_t expected_count(std::int64_t call) {
  if (call < kTwoTo31) return call;
  if (call <= kTopCall) return call - kTwoTo32;
  return -50 - (call - kTopCall);
}
// The compare registers are 0 until the top, then the centre -25 (no computation
// has run, so the offset is 0): each gate is high exactly while the count is negative.
double expected_gate(std::int64_t call) { return expected_count(call) < 0 ? 1.0 : 0.0; }

TEST(LongRun, CounterRunsThroughItsWholeRangeAndWraps) {
  PrivateLibrary library;
  double in[QUORVANE_PU_INPUTS] = {50.0, 155.5, kSwitchingFrequency, 400.0, -155.5, 2.0};
  double out[QUORVANE_PU_OUTPUTS];
  std::int64_t mismatches = 0, first_mismatch = 0;
  std::string first_message;
  for (std::int64_t call = 1; call <= kCalls; ++call) {
    library.step(static_cast<double>(call - 1) * kDt, kDt, in, out);
    const double count = static_cast<double>(expected_count(call));
    const double gate = expected_gate(call);
    // No sampling call, so no computation: uk, rd, umi_1k, ek, muestra and calculo_u stay +0.0.
    const double contador = out[QUORVANE_PU_OUT_CONTADOR], sampled = out[QUORVANE_PU_OUT_MUESTRA];
    const double pending = out[QUORVANE_PU_OUT_CALCULO_U];
    const double gate1 = out[QUORVANE_PU_OUT_PWM1], gate2 = out[QUORVANE_PU_OUT_PWM2];
    const bool regulator_idle = out[QUORVANE_PU_OUT_UK] == 0.0 && out[QUORVANE_PU_OUT_RD] == 0.0 &&
                                out[QUORVANE_PU_OUT_UMI_1K] == 0.0 && out[QUORVANE_PU_OUT_EK] == 0.0;
    const bool consistent =
        contador == count && gate1 == gate && gate2 == gate && sampled == 0.0 && pending == 0.0 && regulator_idle;
    if (!consistent && mismatches++ == 0) {
      first_mismatch = call;
      first_message = "contador " + std::to_string(contador) + " (expected " + std::to_string(count) + "), gates " +
                      std::to_string(gate1) + " " + std::to_string(gate2) + " (expected " + std::to_string(gate) +
                      "), marker " + std::to_string(sampled) + " " + std::to_string(pending);
    }
    if (call == kTwoTo31 - 1) EXPECT_EQ(out[QUORVANE_PU_OUT_CONTADOR], 2147483647.0);
    if (call == kTwoTo31) EXPECT_EQ(out[QUORVANE_PU_OUT_CONTADOR], -2147483648.0);
  }
  EXPECT_EQ(mismatches, 0) << "first at call " << first_mismatch << ": " << first_message;
  EXPECT_EQ(out[QUORVANE_PU_OUT_CONTADOR], static_cast<double>(-50 - (kCalls - kTopCall)));
}

}  // namespace
}  // namespace quorvane
