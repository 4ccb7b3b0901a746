// The call-by-call sequence, driven through the exported entry of a private
// copy of the built library, as a host drives it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "private_library.h"
#include "quorvane_pu.h"

namespace quorvane {
namespace {

using testing::PrivateLibrary;

constexpr double kDt = 1e-6;                         // [s]
constexpr double kVbase = QUORVANE_PU_VOLTAGE_BASE;  // [V]

struct Outputs {
  double pwm1, pwm2, uk, rd, umi_1k, ek, muestra, contador, calculo_u;
};

// Runs `calls` calls of a fresh library with constant inputs at 10 kHz.
std::vector<Outputs> run_fresh(int calls, double vref, double vdc, double vo) {
  PrivateLibrary library;
  std::vector<Outputs> outputs(static_cast<std::size_t>(calls) + 1);  // numbered from 1
  for (int call = 1; call <= calls; ++call) {
    double in[QUORVANE_PU_INPUTS] = {50.0, vref, 10000.0, vdc, vo, 0.0};
    double out[QUORVANE_PU_OUTPUTS];
    library.step((call - 1) * kDt, kDt, in, out);
    outputs[static_cast<std::size_t>(call)] = {
        out[QUORVANE_PU_OUT_PWM1],    out[QUORVANE_PU_OUT_PWM2],     out[QUORVANE_PU_OUT_UK],
        out[QUORVANE_PU_OUT_RD],      out[QUORVANE_PU_OUT_UMI_1K],   out[QUORVANE_PU_OUT_EK],
        out[QUORVANE_PU_OUT_MUESTRA], out[QUORVANE_PU_OUT_CONTADOR], out[QUORVANE_PU_OUT_CALCULO_U]};
  }
  return outputs;
}

struct CallRange {
  int first_call, last_call;
  int first_count, count_step;  // contador on first_call, and its change per call
  double pwm1, pwm2;
  double marker;  // slots 6 and 8
};

// Reference 0.5 pu, measurement 0, DC link 400 V: the first computation gives
// uk = -0.1, uc = -1.94375, registers 23 and 26 from call 150.
TEST(CallSequence, FirstTwoCarrierPeriods) {
  const auto out = run_fresh(250, 0.5 * kVbase, 400.0, 0.0);
  const CallRange ranges[] = {
      {1, 49, 1, +1, 0, 0, 0},     {50, 50, 50, 0, 0, 0, 0},     // top: registers 25
      {51, 75, 49, -1, 0, 0, 0},   {76, 99, 24, -1, 1, 1, 0},    // both high from count 24
      {100, 100, 0, 0, 1, 1, 1},   {101, 124, 1, +1, 1, 1, 0},   // sample, then compute
      {125, 149, 25, +1, 0, 0, 0}, {150, 150, 50, 0, 0, 0, 0},   // top: registers 23, 26
      {151, 174, 49, -1, 0, 0, 0}, {175, 177, 25, -1, 0, 1, 0},  // leg 2 below 26
      {178, 199, 22, -1, 1, 1, 0}, {200, 200, 0, 0, 1, 1, 1},    // leg 1 below 23
      {201, 222, 1, +1, 1, 1, 0},  {223, 225, 23, +1, 0, 1, 0},
  };
  for (const auto& range : ranges) {
    for (int call = range.first_call; call <= range.last_call; ++call) {
      SCOPED_TRACE(::testing::Message() << "call " << call);
      const Outputs& o = out[static_cast<std::size_t>(call)];
      EXPECT_EQ(o.contador, range.first_count + range.count_step * (call - range.first_call));
      EXPECT_EQ(o.pwm1, range.pwm1);
      EXPECT_EQ(o.pwm2, range.pwm2);
      EXPECT_EQ(o.muestra, range.marker);
      EXPECT_EQ(o.calculo_u, range.marker);
    }
  }
  // Slots 2 to 5 before and after the first computation at call 101.
  for (int call = 1; call <= 100; ++call) {
    const Outputs& o = out[static_cast<std::size_t>(call)];
    ASSERT_EQ(o.uk, 0.0);
    ASSERT_EQ(o.rd, 0.0);
    ASSERT_EQ(o.ek, 0.0);
  }
  for (int call = 101; call <= 200; ++call) {
    const Outputs& o = out[static_cast<std::size_t>(call)];
    SCOPED_TRACE(::testing::Message() << "call " << call);
    EXPECT_EQ(o.rd, 0.5);
    EXPECT_EQ(o.ek, 0.5);
    EXPECT_EQ(o.uk, 0.5 * -0.2);
    EXPECT_EQ(o.umi_1k, 0.0) << "the fundamental section sees only earlier errors";
  }
  EXPECT_EQ(out[201].umi_1k, 0.039993420588 * 0.5);
}

TEST(CallSequence, ReferenceIsReadOnTheComputationCallAndMeasurementOnTheSamplingCall) {
  PrivateLibrary library;
  double out[QUORVANE_PU_OUTPUTS];
  for (int call = 1; call <= 101; ++call) {
    // Only call 100's measurement and call 101's reference may reach the regulator.
    double in[QUORVANE_PU_INPUTS] = {50.0, call == 101 ? 155.5 : 1e6, 10000.0, 400.0, call == 100 ? 31.1 : -1e6, 0.0};
    library.step(0.0, kDt, in, out);
  }
  EXPECT_EQ(out[QUORVANE_PU_OUT_RD], 155.5 / kVbase);
  EXPECT_EQ(out[QUORVANE_PU_OUT_EK], 155.5 / kVbase - 31.1 / kVbase);
}

struct GateRises {
  int pwm1, pwm2;  // first call after `after_call` with the gate high, 0 for none
};

// Runs a fresh library with the inputs `inputs(call, in)` sets and finds, after
// a compare load, the first call each gate is high: counting down from the
// top, that is where the counter first lies below the register.
template <typename Inputs>
GateRises first_rises_after(int after_call, int calls, Inputs inputs) {
  PrivateLibrary library;
  GateRises rises{0, 0};
  for (int call = 1; call <= calls; ++call) {
    double in[QUORVANE_PU_INPUTS] = {50.0, 0.5 * kVbase, 10000.0, 400.0, 0.0, 0.0};
    inputs(call, in);
    double out[QUORVANE_PU_OUTPUTS];
    library.step(0.0, kDt, in, out);
    if (call <= after_call) continue;
    if (rises.pwm1 == 0 && out[QUORVANE_PU_OUT_PWM1] == 1.0) rises.pwm1 = call;
    if (rises.pwm2 == 0 && out[QUORVANE_PU_OUT_PWM2] == 1.0) rises.pwm2 = call;
  }
  return rises;
}

// The compare offset takes the DC link of the computation call itself: call
// 101's 200 V gives uc = 25 * -0.1 * (311 / 200) = -3.8875 and registers 21 and
// 28 at call 150, where the 1 MV of every other call would give 24 and 25.
TEST(CallSequence, DcLinkIsReadOnTheComputationCall) {
  const GateRises rises =
      first_rises_after(150, 200, [](int call, double* in) { in[QUORVANE_PU_IN_VDC] = call == 101 ? 200.0 : 1e6; });
  EXPECT_EQ(rises.pwm1, 180) << "counter 20, below a register of 21";
  EXPECT_EQ(rises.pwm2, 173) << "counter 27, below a register of 28";
}

// A length that changes on a computation call scales that call's offset: from
// call 101 at 5 kHz (Ncont 200, centre 50) uc = 50 * -0.1 * (311 / 400) = -3.8875,
// and the top at call 200 loads 46 and 53 (the old centre of 25 would give 48 and 51).
TEST(CallSequence, LengthChangeOnAComputationCallScalesItsOffset) {
  const GateRises rises =
      first_rises_after(200, 300, [](int call, double* in) { in[QUORVANE_PU_IN_FSW] = call < 101 ? 10000.0 : 5000.0; });
  EXPECT_EQ(rises.pwm1, 255) << "counter 45, below a register of 46";
  EXPECT_EQ(rises.pwm2, 248) << "counter 52, below a register of 53";
}

// A new carrier length applies on the call it arrives: at call 31 the counter
// meets the new top of 31 (Ncont 63) and turns, instead of running on to 50.
TEST(CallSequence, CarrierLengthChangeTakesEffectOnTheCallItArrives) {
  PrivateLibrary library;
  double out[QUORVANE_PU_OUTPUTS];
  for (int call = 1; call <= 33; ++call) {
    const double fsw = call < 31 ? 10000.0 : 1e6 / 63.5;  // [Hz]
    double in[QUORVANE_PU_INPUTS] = {50.0, 0.0, fsw, 400.0, 0.0, 0.0};
    library.step(0.0, kDt, in, out);
    const double expected = call <= 31 ? call : 62 - call;
    ASSERT_EQ(out[QUORVANE_PU_OUT_CONTADOR], expected) << "call " << call;
  }
}

TEST(CallSequence, ZeroReferenceAndMeasurementKeepSlots2To5ZeroAndGatesAt49Of100) {
  const auto out = run_fresh(1000, 0.0, 400.0, 0.0);
  for (int call = 1; call <= 1000; ++call) {
    const Outputs& o = out[static_cast<std::size_t>(call)];
    ASSERT_EQ(o.uk, 0.0) << call;
    ASSERT_FALSE(std::signbit(o.uk)) << call;
    ASSERT_EQ(o.rd, 0.0) << call;
    ASSERT_EQ(o.umi_1k, 0.0) << call;
    ASSERT_EQ(o.ek, 0.0) << call;
  }
  for (int period_start = 100; period_start + 100 <= 1000; period_start += 100) {
    int high1 = 0, high2 = 0;
    for (int call = period_start; call < period_start + 100; ++call) {
      high1 += out[static_cast<std::size_t>(call)].pwm1 == 1.0;
      high2 += out[static_cast<std::size_t>(call)].pwm2 == 1.0;
    }
    EXPECT_EQ(high1, 49) << "period from call " << period_start;
    EXPECT_EQ(high2, 49) << "period from call " << period_start;
  }
}

TEST(CallSequence, ZeroDcLinkMakesRegistersIndefiniteAndGatesStayLowFromCall150) {
  const auto out = run_fresh(1000, 0.0, 0.0, 0.0);
  EXPECT_EQ(out[149].pwm1, 0.0);
  EXPECT_EQ(out[124].pwm1, 1.0) << "registers of 25 before the first load of the NaN offset";
  for (int call = 150; call <= 1000; ++call) {
    ASSERT_EQ(out[static_cast<std::size_t>(call)].pwm1, 0.0) << call;
    ASSERT_EQ(out[static_cast<std::size_t>(call)].pwm2, 0.0) << call;
  }
  EXPECT_EQ(out[200].muestra, 1.0) << "the carrier itself runs on";
}

TEST(CallSequence, SampleMarkerEqualsPendingComputationOnEveryCall) {
  PrivateLibrary library;
  double out[QUORVANE_PU_OUTPUTS];
  int sampling_calls = 0;
  for (int call = 1; call <= 5000; ++call) {
    // The switching frequency changes now and then, as a host edit would.
    const double fsw = (call / 700) % 2 == 0 ? 10000.0 : 12000.0;
    double in[QUORVANE_PU_INPUTS] = {50.0, 100.0 * std::sin(call * 1e-3), fsw, 400.0, 90.0, 1.0};
    library.step(0.0, kDt, in, out);
    ASSERT_EQ(out[QUORVANE_PU_OUT_MUESTRA], out[QUORVANE_PU_OUT_CALCULO_U]) << call;
    sampling_calls += out[QUORVANE_PU_OUT_MUESTRA] == 1.0;
  }
  EXPECT_GT(sampling_calls, 40);
}

}  // namespace
}  // namespace quorvane
