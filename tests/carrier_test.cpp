// Carrier counter, compare registers and gates, on records of their own.
#include "modulator/carrier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/controller.h"
#include "modulator/int32_arithmetic.h"

namespace quorvane {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct LengthCase {
  double switching_frequency;  // [Hz]
  double dt;                   // [s]
  std::int32_t Ncont;
};

TEST(CarrierLength, TruncatesTheQuotientAndGivesIndefiniteForNoResult) {
  const LengthCase cases[] = {
      {10000.0, 1e-6, 100},  // quotient 100.00000000000001
      {800.0, 1e-5, 124},    // quotient 124.99999999999999
      {12000.0, 1e-6, 83},   // quotient 83.33
      {0.25, 1.0, 4},
      {1.0 / 3.0, 1.0, 3},
      {0.5, 1.0, 2},
      {0.0, 1e-6, INT32_MIN},     // infinite period
      {10000.0, 0.0, INT32_MIN},  // division by a zero step
      {0.0, 0.0, INT32_MIN},
      {kNaN, 1e-6, INT32_MIN},
      {kInf, 1e-6, 0},          // zero period
      {1e-4, 1e-6, INT32_MIN},  // 1e10 calls, outside the range
      {-0.1, 1.0, -10},
  };
  for (const auto& c : cases) {
    CarrierState carrier;
    update_carrier_length(carrier, c.switching_frequency, c.dt);
    EXPECT_EQ(carrier.Ncont, c.Ncont) << c.switching_frequency << " Hz, " << c.dt << " s";
  }
}

// One record through a sequence of inputs: the length follows a change of
// either input alone, and a change back.
TEST(CarrierLength, FollowsTheStepAndTheFrequencyEachAloneOnOneRecord) {
  const LengthCase steps[] = {
      {10000.0, 1e-6, 100},      {10000.0, 2e-6, 50},                        // the step alone
      {10000.0, 2e-6, 50},       {12000.0, 2e-6, 41},                        // the frequency alone
      {12000.0, 1e-6, 83},                                                   // the step alone
      {12000.0, 0.0, INT32_MIN}, {12000.0, 1e-6, 83}, {10000.0, 1e-6, 100},  // both
      {-1.0 / 3.0, 1.0, -3},  // odd and negative: top -1 and centre 0, truncated toward zero
  };
  CarrierState carrier;
  for (const auto& c : steps) {
    update_carrier_length(carrier, c.switching_frequency, c.dt);
    EXPECT_EQ(carrier.Ts, 1.0 / c.switching_frequency) << c.switching_frequency << " Hz, " << c.dt << " s";
    EXPECT_EQ(carrier.Ncont, c.Ncont) << c.switching_frequency << " Hz, " << c.dt << " s";
    EXPECT_EQ(carrier_top(carrier), c.Ncont / 2);
    EXPECT_EQ(carrier_centre(carrier), c.Ncont / 4);
  }
}

struct WaveformCase {
  double switching_frequency;  // [Hz]
  double dt;                   // [s]
  std::int32_t top;
  std::int32_t centre;
  int period;             // calls between sampling calls
  int first_sample_call;  // numbering calls from 1
  int high_calls;         // per period for each gate, with a zero command
};

// Runs a fresh record with a zero command and returns, over one whole period
// after the first compare load, how many calls each gate was high.
TEST(CarrierWaveform, PeriodSamplingAndHighTimeFollowTheCarrierLength) {
  const WaveformCase cases[] = {
      {10000.0, 1e-6, 50, 25, 100, 100, 49}, {800.0, 1e-5, 62, 31, 124, 124, 61},
      {12000.0, 1e-6, 41, 20, 82, 82, 39},   {0.25, 1.0, 2, 1, 4, 4, 1},
      {1.0 / 3.0, 1.0, 1, 0, 2, 2, 0},       {0.5, 1.0, 1, 0, 2, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "top " << c.top);
    ControllerState state;
    double in[QUORVANE_PU_INPUTS] = {50.0, 0.0, c.switching_frequency, 400.0, 0.0, 0.0};
    double out[QUORVANE_PU_OUTPUTS];
    std::vector<int> sample_calls;
    int pwm1_high = 0, pwm2_high = 0;
    const int calls = 4 * c.period + c.first_sample_call;
    for (int call = 1; call <= calls; ++call) {
      run_controller_step(state, c.dt, in, out);
      if (out[QUORVANE_PU_OUT_MUESTRA] == 1.0) sample_calls.push_back(call);
      // One whole period, starting at the second sampling call.
      if (call >= c.first_sample_call + c.period && call < c.first_sample_call + 2 * c.period) {
        pwm1_high += out[QUORVANE_PU_OUT_PWM1] == 1.0;
        pwm2_high += out[QUORVANE_PU_OUT_PWM2] == 1.0;
      }
    }
    EXPECT_EQ(carrier_top(state.carrier), c.top);
    EXPECT_EQ(carrier_centre(state.carrier), c.centre);
    ASSERT_GE(sample_calls.size(), 3u);
    EXPECT_EQ(sample_calls[0], c.first_sample_call);
    EXPECT_EQ(sample_calls[1] - sample_calls[0], c.period);
    EXPECT_EQ(sample_calls[2] - sample_calls[1], c.period);
    EXPECT_EQ(pwm1_high, c.high_calls);
    EXPECT_EQ(pwm2_high, c.high_calls);
  }
}

// A record with Ncont = 100 counting up towards its top.
CarrierState carrier_before_top(double uc) {
  CarrierState carrier;
  update_carrier_length(carrier, 10000.0, 1e-6);
  carrier.contador = 49;
  carrier.direccion = +1;
  carrier.uc = uc;
  return carrier;
}

TEST(CompareOffset, WorkedExampleGivesRegisters34And15) {
  CarrierState carrier = carrier_before_top(0.0);
  compute_compare_offset(carrier, 0.5, kVbase, 400.0);
  EXPECT_EQ(carrier.uc, 9.71875);
  EXPECT_EQ(carrier.ComparReg1, 0) << "registers change only at the top";
  advance_carrier(carrier);
  EXPECT_EQ(carrier.contador, 50);
  EXPECT_EQ(carrier.direccion, -1);
  EXPECT_EQ(carrier.ComparReg1, 34);
  EXPECT_EQ(carrier.ComparReg2, 15);
}

// uc = ((centre as a double) * uk) * (Vbase / Vcc). Every other order of the
// product, and the forms that divide by Vcc elsewhere or use its reciprocal,
// round differently on at least one row (on uk 0.05, Vcc 328 every one of
// them gives 0x1.2f6a2576a2577p+0, the stated order 0x1.2f6a2576a2576p+0).
TEST(CompareOffset, MultipliesInTheStatedOrder) {
  struct Row {
    double uk;
    double Vcc;  // [V]
  };
  const Row rows[] = {{0.05, 328.0}, {0.1, 333.0}, {-0.37, 389.0}};
  const double centre = 25.0;  // of Ncont = 100 [counts]
  const auto stated = [&](const Row& r) { return (centre * r.uk) * (kVbase / r.Vcc); };
  using Order = double (*)(double C, double u, double V, double D);
  const struct {
    const char* form;
    Order value;
  } others[] = {
      {"(C * (V / D)) * u", [](double C, double u, double V, double D) { return (C * (V / D)) * u; }},
      {"C * (u * (V / D))", [](double C, double u, double V, double D) { return C * (u * (V / D)); }},
      {"((C * u) * V) / D", [](double C, double u, double V, double D) { return ((C * u) * V) / D; }},
      {"(C * (u * V)) / D", [](double C, double u, double V, double D) { return (C * (u * V)) / D; }},
      {"((C * V) * u) / D", [](double C, double u, double V, double D) { return ((C * V) * u) / D; }},
      {"((C * u) / D) * V", [](double C, double u, double V, double D) { return ((C * u) / D) * V; }},
      {"((C * u) * (1 / D)) * V", [](double C, double u, double V, double D) { return ((C * u) * (1.0 / D)) * V; }},
      {"(C * u) * (V * (1 / D))", [](double C, double u, double V, double D) { return (C * u) * (V * (1.0 / D)); }},
      {"(C / D) * (u * V)", [](double C, double u, double V, double D) { return (C / D) * (u * V); }},
  };
  for (const auto& other : others) {
    bool told_apart = false;
    for (const Row& r : rows) told_apart = told_apart || other.value(centre, r.uk, kVbase, r.Vcc) != stated(r);
    ASSERT_TRUE(told_apart) << "no row tells " << other.form << " from the stated order";
  }
  for (const Row& r : rows) {
    CarrierState carrier = carrier_before_top(0.0);
    compute_compare_offset(carrier, r.uk, kVbase, r.Vcc);
    EXPECT_EQ(carrier.uc, stated(r)) << "uk " << r.uk << ", Vcc " << r.Vcc;
  }
}

struct CompareLoadCase {
  double uc;
  std::int32_t ComparReg1;
  std::int32_t ComparReg2;
};

TEST(CompareLoad, TruncatesTowardZeroAndMapsNoResultToIndefinite) {
  const CompareLoadCase cases[] = {
      {9.71875, 34, 15},
      {25.7, 50, 0},  // 25 - 25.7 = -0.7 gives 0, not -1
      {-25.7, 0, 50},
      {26.5, 51, -1},  // -1.5 gives -1
      {30.0, 55, -5},  // beyond the top: no limit applied
      {kInf, INT32_MIN, INT32_MIN},
      {-kInf, INT32_MIN, INT32_MIN},
      {kNaN, INT32_MIN, INT32_MIN},
      {3e9, INT32_MIN, INT32_MIN},
  };
  for (const auto& c : cases) {
    CarrierState carrier = carrier_before_top(c.uc);
    advance_carrier(carrier);
    EXPECT_EQ(carrier.ComparReg1, c.ComparReg1) << "uc " << c.uc;
    EXPECT_EQ(carrier.ComparReg2, c.ComparReg2) << "uc " << c.uc;
  }
}

TEST(CompareOffset, ZeroDcLinkGivesInfiniteOrNaNOffset) {
  CarrierState carrier = carrier_before_top(0.0);
  compute_compare_offset(carrier, 0.0, kVbase, 0.0);
  EXPECT_TRUE(std::isnan(carrier.uc));  // 0 * infinity
  compute_compare_offset(carrier, 0.5, kVbase, 0.0);
  EXPECT_EQ(carrier.uc, kInf);
  compute_compare_offset(carrier, -0.5, kVbase, 0.0);
  EXPECT_EQ(carrier.uc, -kInf);
}

TEST(CarrierLimits, IndefiniteRegisterHoldsTheGateLowUntilAFiniteLoad) {
  CarrierState carrier = carrier_before_top(kNaN);
  advance_carrier(carrier);
  ASSERT_EQ(carrier.ComparReg1, INT32_MIN);
  for (int call = 0; call < 100; ++call) {
    advance_carrier(carrier);
    EXPECT_EQ(carrier.PWM1, 0);
    EXPECT_EQ(carrier.PWM2, 0);
  }
  ASSERT_EQ(carrier.contador, 50) << "one period later the counter is at its top again";
  carrier.contador = 49;
  carrier.direccion = +1;
  carrier.uc = 0.0;
  advance_carrier(carrier);
  EXPECT_EQ(carrier.ComparReg1, 25);
  carrier.contador = 25;
  advance_carrier(carrier);
  EXPECT_EQ(carrier.contador, 24);
  EXPECT_EQ(carrier.PWM1, 1);
}

TEST(CarrierLimits, TopOfZeroOrLessIsNeverMetCountingUpFromZero) {
  for (const double switching_frequency : {1.0, 0.0}) {  // Ncont 1 (top 0) and indefinite
    SCOPED_TRACE(switching_frequency);
    CarrierState carrier;
    carrier.uc = 5.0;
    for (int call = 1; call <= 1000; ++call) {
      update_carrier_length(carrier, switching_frequency, 1.0);
      clear_sample_marker(carrier);
      advance_carrier(carrier);
      ASSERT_EQ(carrier.contador, call);
      ASSERT_EQ(carrier.muestreo, 0);
      ASSERT_EQ(carrier.ComparReg1, 0) << "registers never loaded";
      ASSERT_EQ(carrier.PWM1, 0);
      ASSERT_EQ(carrier.PWM2, 0);
    }
    // A top above the counter again: the counter meets it and runs normally.
    update_carrier_length(carrier, 1.0 / 2004.0, 1.0);  // top 1002
    advance_carrier(carrier);
    advance_carrier(carrier);
    EXPECT_EQ(carrier.contador, 1002);
    EXPECT_EQ(carrier.direccion, -1);
    EXPECT_EQ(carrier.ComparReg1, 501 + 5);
  }
}

// Runs a Ncont = 100 record until the counter is at `contador` going in `direccion`.
CarrierState carrier_at(std::int32_t contador, std::int32_t direccion) {
  CarrierState carrier;
  update_carrier_length(carrier, 10000.0, 1e-6);
  while (carrier.contador != contador || carrier.direccion != direccion) advance_carrier(carrier);
  return carrier;
}

TEST(CarrierLimits, ShrinkingWhileCountingUpMissesTheTop) {
  CarrierState carrier = carrier_at(40, +1);
  for (int call = 1; call <= 200; ++call) {
    update_carrier_length(carrier, 1.0 / 60e-6, 1e-6);  // top 30
    advance_carrier(carrier);
    ASSERT_EQ(carrier.contador, 40 + call);
    ASSERT_EQ(carrier.muestreo, 0);
  }
}

TEST(CarrierLimits, ShrinkingWhileCountingDownPassesTheTopThenRunsNormally) {
  CarrierState carrier = carrier_at(40, -1);
  carrier.uc = 3.0;  // makes a second load visible
  const std::int32_t loaded_before = carrier.ComparReg1;
  std::vector<std::int32_t> counts;
  std::vector<int> sample_calls;
  for (int call = 1; call <= 100; ++call) {
    update_carrier_length(carrier, 10000.0 / 0.6, 1e-6);  // Ncont 60: top 30, centre 15
    carrier.muestreo = 0;
    advance_carrier(carrier);
    counts.push_back(carrier.contador);
    if (carrier.muestreo == 1) sample_calls.push_back(call);
    if (call == 10) {  // passing 30 on the way down
      EXPECT_EQ(carrier.contador, 30);
      EXPECT_EQ(carrier.direccion, -1);
      EXPECT_EQ(carrier.ComparReg1, 18);
      EXPECT_NE(carrier.ComparReg1, loaded_before);
    }
  }
  ASSERT_EQ(counts[39], 0);   // call 40
  ASSERT_EQ(counts[69], 30);  // call 70: the new top, met normally
  EXPECT_EQ(counts[70], 29);
  EXPECT_EQ(sample_calls, (std::vector<int>{40, 100}));
}

TEST(CarrierLimits, NegativeTopIsMetOnlyCountingDownBelowZero) {
  CarrierState carrier;
  carrier.contador = -4;
  carrier.direccion = -1;
  carrier.uc = 4.5;
  update_carrier_length(carrier, -0.1, 1.0);  // Ncont -10: top -5, centre -2
  advance_carrier(carrier);
  EXPECT_EQ(carrier.contador, -5);
  EXPECT_EQ(carrier.direccion, -1);
  EXPECT_EQ(carrier.ComparReg1, 2);   // -2 + 4.5 = 2.5
  EXPECT_EQ(carrier.ComparReg2, -6);  // -2 - 4.5 = -6.5
  EXPECT_EQ(carrier.PWM1, 1);         // -5 < 2
  EXPECT_EQ(carrier.PWM2, 0);         // -5 < -6 fails
  advance_carrier(carrier);
  EXPECT_EQ(carrier.contador, -6);
  EXPECT_EQ(carrier.direccion, -1);
}

TEST(CarrierLimits, ZeroWhileTheTopIsZeroSamplesThenCountsDownForGood) {
  CarrierState carrier = carrier_at(1, -1);
  carrier.uc = 0.0;
  update_carrier_length(carrier, 1.0, 1.0);  // Ncont 1: top 0, centre 0
  advance_carrier(carrier);
  EXPECT_EQ(carrier.contador, 0);
  EXPECT_EQ(carrier.muestreo, 1);
  EXPECT_EQ(carrier.muestra, 1.0);
  EXPECT_EQ(carrier.direccion, -1);
  EXPECT_EQ(carrier.ComparReg1, 0);
  EXPECT_EQ(carrier.PWM1, 0);
  for (int call = 1; call <= 500; ++call) {
    carrier.muestreo = 0;
    advance_carrier(carrier);
    ASSERT_EQ(carrier.contador, -call);
    ASSERT_EQ(carrier.muestreo, 0);
    ASSERT_EQ(carrier.PWM1, 1);  // below its register of 0
    ASSERT_EQ(carrier.PWM2, 1);
  }
}

TEST(CarrierLimits, CounterWrapsAtTheEndOfTheThirtyTwoBitRange) {
  CarrierState up;
  update_carrier_length(up, -0.1, 1.0);  // a negative top, never met from above
  up.contador = INT32_MAX;
  advance_carrier(up);
  EXPECT_EQ(up.contador, INT32_MIN);
  EXPECT_EQ(up.PWM1, 1);  // INT32_MIN < 0
  advance_carrier(up);
  EXPECT_EQ(up.contador, INT32_MIN + 1);

  CarrierState down;
  update_carrier_length(down, 1.0, 1.0);  // top 0, met only from above
  down.contador = INT32_MIN;
  down.direccion = -1;
  advance_carrier(down);
  EXPECT_EQ(down.contador, INT32_MAX);
  EXPECT_EQ(down.PWM1, 0);
}

}  // namespace
}  // namespace quorvane
