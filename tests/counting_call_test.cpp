// The counting call's short path against the full step, on records of their own.
#include "host/counting_call.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace quorvane {
namespace {

// Checks that the short path of a counting call can stand in for the full controller step. The
// first test advances one record through a whole run with the full step and, wherever the
// predicate holds, runs both paths on copies and compares outputs and records bit for bit. The
// second starts from a record in mid-run and alters single conditions to see which calls the
// predicate turns down. The last pins the check underneath, that a carrier length is reused only
// for identical input bits.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Compares the representation instead of using ==, so a NaN matches the same NaN and 0.0 does not
// match -0.0.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every field of the two records, doubles bit for bit.
void expect_same_record(const ControllerState& a, const ControllerState& b) {
  // Both arrays must list the fields in the same order, because the loop pairs them by index and a
  // failure reports only that index. A double added to the record is compared only once it stands
  // in both.
  const double doubles_a[] = {a.host.Vcc,        a.host.rd,        a.host.vo,      a.carrier.Ts,
                              a.carrier.muestra, a.carrier.uc,     a.regulator.ek, a.regulator.upk,
                              a.regulator.ekm1,  a.regulator.ekm2, a.regulator.uk};
  const double doubles_b[] = {b.host.Vcc,        b.host.rd,        b.host.vo,      b.carrier.Ts,
                              b.carrier.muestra, b.carrier.uc,     b.regulator.ek, b.regulator.upk,
                              b.regulator.ekm1,  b.regulator.ekm2, b.regulator.uk};
  for (std::size_t i = 0; i < sizeof doubles_a / sizeof doubles_a[0]; ++i) {
    EXPECT_TRUE(same_bits(doubles_a[i], doubles_b[i])) << "double field " << i;
  }
  // Goes up to the capacity, not to a number of sections in use, so a stray write to any section
  // also shows.
  for (std::size_t i = 0; i < kMaxResonantSections; ++i) {
    const ResonantSection &s = a.regulator.sections[i], &t = b.regulator.sections[i];
    EXPECT_TRUE(same_bits(s.umi_k, t.umi_k) && same_bits(s.umi_km1, t.umi_km1) && same_bits(s.umi_km2, t.umi_km2))
        << "section " << i;
  }
  for (std::size_t i = 0; i < sizeof a.computed.slots / sizeof a.computed.slots[0]; ++i) {
    EXPECT_TRUE(same_bits(a.computed.slots[i], b.computed.slots[i])) << "computed output " << i;
  }
  const std::int32_t ints_a[] = {a.host.calculo_u,   a.carrier.Ncont,      a.carrier.contador,   a.carrier.direccion,
                                 a.carrier.muestreo, a.carrier.ComparReg1, a.carrier.ComparReg2, a.carrier.PWM1,
                                 a.carrier.PWM2,     a.carrier.top,        a.carrier.centre};
  const std::int32_t ints_b[] = {b.host.calculo_u,   b.carrier.Ncont,      b.carrier.contador,   b.carrier.direccion,
                                 b.carrier.muestreo, b.carrier.ComparReg1, b.carrier.ComparReg2, b.carrier.PWM1,
                                 b.carrier.PWM2,     b.carrier.top,        b.carrier.centre};
  for (std::size_t i = 0; i < sizeof ints_a / sizeof ints_a[0]; ++i) {
    EXPECT_EQ(ints_a[i], ints_b[i]) << "integer field " << i;
  }
  // The stored bits of the frequency and step have to agree as well, or the next call could judge
  // the carrier length differently after one path than after the other.
  EXPECT_EQ(a.carrier.length_switching_frequency_bits, b.carrier.length_switching_frequency_bits);
  EXPECT_EQ(a.carrier.length_dt_bits, b.carrier.length_dt_bits);
}

// One simulated run. The steps per carrier period follow from 1 / (switching_frequency * dt): 10
// kHz at 1e-6 s gives 100, and 0.25 Hz at 1 s gives 4.
struct RunCase {
  const char* name;
  double switching_frequency;  // [Hz], from call 1
  double dt;                   // [s]
  int calls;
  // In the "length change" run the period goes from 100 steps to about 60 at call 437, which is
  // not a multiple of 100, so the change lands inside a period.
  int length_change_call;  // from this call on, `changed_frequency`; 0 for none
  double changed_frequency;
  double vref, vdc, vo;         // amplitudes [V]; vo lags vref
  int nan_call;                 // the reference is NaN on this call; 0 for none
  // A lower bound on how often the predicate must hold. Short periods have few calls between their
  // turning points, hence 0.2 for a period of 4 steps against 0.96 for 100.
  double least_counting_share;  // of the calls
};

// Before every call of a run, a record on which is_counting_call holds runs
// that call both ways: the short path and the full step give the same outputs
// and leave the same record.
TEST(CountingCall, GivesTheOutputsAndTheRecordOfTheFullStep) {
  const RunCase cases[] = {
      {"10 kHz", 10000.0, 1e-6, 1200, 0, 0.0, 300.0, 400.0, 290.0, 0, 0.96},
      {"Ncont 83", 12000.0, 1e-6, 1000, 0, 0.0, 300.0, 400.0, 290.0, 0, 0.95},
      {"Ncont 4", 0.25, 1.0, 200, 0, 0.0, 300.0, 400.0, 290.0, 0, 0.2},
      {"length change", 10000.0, 1e-6, 1000, 437, 10000.0 / 0.6, 300.0, 400.0, 290.0, 0, 0.9},
      {"zero DC link", 10000.0, 1e-6, 600, 0, 0.0, 300.0, 0.0, 290.0, 0, 0.96},
      {"NaN reference", 10000.0, 1e-6, 800, 0, 0.0, 300.0, 400.0, 290.0, 301, 0.96},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerState record;
    int counting = 0;
    for (int call = 1; call <= c.calls; ++call) {
      // A 50 Hz angle. With dt = 1 s it advances by whole turns, so in the "Ncont 4" run the
      // reference stays close to 0 and vo close to 290 * sin(-0.1), about -29 V.
      const double phase = 2.0 * M_PI * 50.0 * call * c.dt;
      const double fsw =
          c.length_change_call != 0 && call >= c.length_change_call ? c.changed_frequency : c.switching_frequency;
      const double vref = call == c.nan_call ? kNaN : c.vref * std::sin(phase);
      // The DC link input cycles through vdc, vdc + 1 and vdc + 2, so it differs from one call to
      // the next; the "zero DC link" run therefore sees 0, 1 and 2 V.
      const double in[QUORVANE_PU_INPUTS] = {50.0, vref, fsw, c.vdc + call % 3, c.vo * std::sin(phase - 0.1), 1.0};
      if (is_counting_call(record, c.dt, in)) {
        ++counting;
        // Each path gets its own copy of the record as it stood before the call, so neither sees
        // what the other wrote.
        ControllerState shortened = record;
        double short_out[QUORVANE_PU_OUTPUTS];
        run_counting_call(shortened, in, short_out);
        ControllerState full = record;
        double full_out[QUORVANE_PU_OUTPUTS];
        run_controller_step(full, c.dt, in, full_out);
        for (int slot = 0; slot < QUORVANE_PU_OUTPUTS; ++slot) {
          ASSERT_TRUE(same_bits(short_out[slot], full_out[slot])) << "call " << call << ", slot " << slot;
        }
        expect_same_record(shortened, full);
        // expect_same_record uses EXPECT checks, which do not stop the test. Failing here adds the
        // call number and ends at the first call that differs, instead of repeating the report for
        // later ones.
        if (::testing::Test::HasFailure()) FAIL() << "call " << call;
      }
      double out[QUORVANE_PU_OUTPUTS];
      // The run itself advances by the full step even on counting calls, so an error of the short
      // path cannot carry over into later comparisons.
      run_controller_step(record, c.dt, in, out);
    }
    // Without this bound a predicate that returned false throughout would pass, since nothing
    // would be compared. For the 10 kHz run it asks for at least 0.96 * 1200 = 1152 counting
    // calls.
    EXPECT_GE(counting, c.least_counting_share * c.calls);
  }
}

// A 10 kHz record just after its first computation call (call 101: the count
// is 1, counting up).
ControllerState record_after_first_computation() {
  ControllerState record;
  const double in[QUORVANE_PU_INPUTS] = {50.0, 100.0, 10000.0, 400.0, 50.0, 0.0};
  double out[QUORVANE_PU_OUTPUTS];
  // One period is 100 calls, so call 101 is the first after a full period. The frequency and step
  // used here are the ones the unchanged rows of the predicate test must repeat.
  for (int call = 1; call <= 101; ++call) run_controller_step(record, 1e-6, in, out);
  return record;
}

// One call put to the predicate: the four values written over the base record, the two inputs that
// determine the carrier length, and the expected answer.
struct KindCase {
  const char* name;
  std::int32_t contador, direccion;  // set on the record
  std::int32_t calculo_u, muestreo;
  double switching_frequency, dt;  // the call's inputs
  bool counting;
};

TEST(CountingCall, IsNoneOfTheCallsThatDoMore) {
  // Each row that expects false changes one value of the "counting up" row, so it isolates one
  // condition. The count is judged by where the call would take it: 49 going up would reach 50,
  // half of the 100-step period, and 1 going down would reach 0, while 30 going down only reaches
  // 29.
  const KindCase cases[] = {
      {"counting up", 1, +1, 0, 0, 10000.0, 1e-6, true},
      {"counting down", 30, -1, 0, 0, 10000.0, 1e-6, true},
      {"computation pending", 1, +1, 1, 0, 10000.0, 1e-6, false},
      {"sampling request", 1, +1, 0, 1, 10000.0, 1e-6, false},
      {"reaches the top", 49, +1, 0, 0, 10000.0, 1e-6, false},
      {"reaches zero", 1, -1, 0, 0, 10000.0, 1e-6, false},
      {"new frequency", 1, +1, 0, 0, 12000.0, 1e-6, false},
      {"new step", 1, +1, 0, 0, 10000.0, 2e-6, false},
      {"step of the other sign of zero", 1, +1, 0, 0, 10000.0, -0.0, false},
      {"NaN frequency", 1, +1, 0, 0, kNaN, 1e-6, false},
  };
  const ControllerState base = record_after_first_computation();
  // The rows were chosen for a record in this position; if the setup ended elsewhere, their
  // results would mean nothing, so the test stops.
  ASSERT_EQ(base.carrier.contador, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerState record = base;
    record.carrier.contador = c.contador;
    record.carrier.direccion = c.direccion;
    record.host.calculo_u = c.calculo_u;
    record.carrier.muestreo = c.muestreo;
    const double in[QUORVANE_PU_INPUTS] = {50.0, 100.0, c.switching_frequency, 400.0, 50.0, 0.0};
    EXPECT_EQ(is_counting_call(record, c.dt, in), c.counting);
  }
}

// The same fsw and dt, bit for bit, are current; a NaN is current only as the
// same NaN, and -0.0 is not +0.0.
TEST(CountingCall, CarrierLengthIsCurrentForTheSameBitsOnly) {
  CarrierState carrier;
  // A NaN frequency is remembered like any other value. Under == it would never count as current,
  // and the length would be derived again on every call.
  update_carrier_length(carrier, kNaN, 0.0);
  EXPECT_TRUE(carrier_length_is_current(carrier, kNaN, 0.0));
  EXPECT_FALSE(carrier_length_is_current(carrier, -kNaN, 0.0));
  EXPECT_FALSE(carrier_length_is_current(carrier, kNaN, -0.0));
  update_carrier_length(carrier, 10000.0, 1e-6);
  EXPECT_TRUE(carrier_length_is_current(carrier, 10000.0, 1e-6));
  // nextafter gives the closest double above 1e-6, the smallest change of the step that must still
  // be noticed.
  EXPECT_FALSE(carrier_length_is_current(carrier, 10000.0, std::nextafter(1e-6, 1.0)));
  EXPECT_FALSE(carrier_length_is_current(CarrierState{}, 10000.0, 1e-6)) << "a fresh record derives its length";
}

}  // namespace
}  // namespace quorvane
