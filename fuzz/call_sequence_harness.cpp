/*
 * Turns a byte string into controller calls and makes each one twice, through the library's entry
 * and on a local controller record, then compares the outputs bit for bit. Outputs that agree must
 * still pass rules of their own: flag values, counter range and step, and which signals may move.
 * A small reader decodes the step and the inputs, which persist from one record to the next. The
 * outputs of the last call are kept for the rules that span two calls, and the first broken rule
 * ends the run.
 */
#include "call_sequence_harness.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "controller_columns.h"
#include "host/controller.h"

namespace quorvane::fuzz {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Values at the edges of the controller's arithmetic, and nominal ones.
// With dt = 1e-6, 1e6 / (n + 0.5) [Hz] gives Ncont = n.
const double kSpecialValues[] = {
    0.0,
    -0.0,
    kNaN,
    -kNaN,
    kInf,
    -kInf,
    std::numeric_limits<double>::denorm_min(),
    -std::numeric_limits<double>::denorm_min(),
    std::numeric_limits<double>::min() / 4.0,
    std::numeric_limits<double>::min(),
    1e308,
    -1e308,
    std::numeric_limits<double>::max(),
    -std::numeric_limits<double>::max(),
    2147483647.0,
    2147483647.5,
    2147483648.0,
    -2147483648.0,
    -2147483648.9,
    -2147483649.0,
    4294967296.0,
    1.0,
    -1.0,
    0.5,
    -0.5,
    1e-6,
    1e-5,
    -1e-6,
    1e-300,  // host steps [s]
    1e6 / 0.5,
    1e6 / 1.5,
    1e6 / 2.5,
    1e6 / 3.5,
    1e6 / 4.5,
    1e6 / 5.5,
    1e6 / 83.5,
    10000.0,
    800.0,
    -10000.0,
    50.0,  // switching and grid frequencies [Hz]
    QUORVANE_PU_VOLTAGE_BASE,
    -QUORVANE_PU_VOLTAGE_BASE,
    155.5,
    400.0,
    1e-3,  // voltages [V]
};
// The table has 45 entries, so selector 45 wraps round to the first. Adding, removing or moving an
// entry changes what the selector bytes of stored inputs mean.
constexpr std::size_t kSpecialCount = sizeof kSpecialValues / sizeof kSpecialValues[0];

constexpr std::size_t kMaxCalls = 1 << 16;  // keeps one input fast

class CallReader {
 public:
  CallReader(const std::uint8_t* data, std::size_t size) : next_(data), end_(data + size) {}
  bool done() const { return next_ >= end_; }
  // Past the end this gives 0, which as a selector picks 0.0 and not the previous value, so a
  // truncated record sets the slots it does not reach to 0.0.
  std::uint8_t byte() { return next_ < end_ ? *next_++ : 0; }

  double value(double previous) {
    const std::uint8_t selector = byte();
    if (selector < 0x80) return kSpecialValues[selector % kSpecialCount];
    if (selector < 0xC0) return previous;
    if (selector < 0xFF) {
      // The result lies between -2048 and 2047.9375 in steps of 0.0625; a raw 6400 becomes 400.0.
      const auto raw = static_cast<std::int16_t>(static_cast<std::uint16_t>(byte() | (byte() << 8)));
      return raw / 16.0;
    }
    std::uint8_t bytes[8];
    for (std::uint8_t& b : bytes) b = byte();
    double v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
  }

 private:
  const std::uint8_t* next_;
  const std::uint8_t* end_;
};

// Unlike ==, this tells 0.0 from -0.0 and accepts a NaN against the same NaN pattern.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool is_flag(double v) { return same_bits(v, 0.0) || same_bits(v, 1.0); }

std::string describe(double v) {
  std::ostringstream text;
  text.precision(17);
  text << v << " (" << std::hexfloat << v << ")";
  return text.str();
}

}  // namespace

std::string check_call_sequence(simuser_fn* entry, const std::uint8_t* data, std::size_t size) {
  ControllerState record;
  CallReader reader(data, size);
  // A nominal call to start from, so that "keep" selectors build sensible runs.
  double dt = 1e-6;
  double in[QUORVANE_PU_INPUTS] = {};
  in[QUORVANE_PU_IN_FR] = 50.0;
  in[QUORVANE_PU_IN_FSW] = 10000.0;
  in[QUORVANE_PU_IN_VDC] = 400.0;
  double previous[QUORVANE_PU_OUTPUTS] = {};  // the load state shows zeros
  bool previous_sampled = false;
  std::size_t call = 0;

  while (!reader.done() && call < kMaxCalls) {
    // One record makes 1 to 256 calls, so the inner loop tests the call limit as well.
    const int repeats = 1 + reader.byte();
    dt = reader.value(dt);
    for (double& slot : in) slot = reader.value(slot);

    for (int r = 0; r < repeats && call < kMaxCalls; ++r) {
      ++call;
      const double t = static_cast<double>(call - 1) * dt;
      double passed_in[QUORVANE_PU_INPUTS];
      // The entry takes a non-const pointer, so it gets a copy; the originals stay intact for the
      // record, the failure text and the next call.
      std::memcpy(passed_in, in, sizeof in);
      double out[QUORVANE_PU_OUTPUTS], expected[QUORVANE_PU_OUTPUTS];
      entry(t, dt, passed_in, out);
      run_controller_step(record, dt, in, expected);

      const auto fail = [&](const std::string& what) {
        std::ostringstream text;
        text << "call " << call << " (dt " << describe(dt) << ", in";
        for (double v : in) text << " " << describe(v);
        text << "): " << what;
        return text.str();
      };
      if (std::memcmp(passed_in, in, sizeof in) != 0) return fail("simuser wrote to its inputs");
      for (int slot = 0; slot < QUORVANE_PU_OUTPUTS; ++slot) {
        if (!same_bits(out[slot], expected[slot])) {
          return fail(std::string(trace::kOutputNames[slot]) + " is " + describe(out[slot]) +
                      ", the in-process record gives " + describe(expected[slot]));
        }
      }
      if (!is_flag(out[QUORVANE_PU_OUT_PWM1]) || !is_flag(out[QUORVANE_PU_OUT_PWM2])) {
        return fail("gates " + describe(out[QUORVANE_PU_OUT_PWM1]) + ", " + describe(out[QUORVANE_PU_OUT_PWM2]) +
                    " are not 0.0 or 1.0");
      }
      const double sampled = out[QUORVANE_PU_OUT_MUESTRA];
      const double computation_next = out[QUORVANE_PU_OUT_CALCULO_U];
      if (!is_flag(sampled) || !same_bits(sampled, computation_next)) {
        return fail("muestra " + describe(sampled) + " and calculo_u " + describe(computation_next) +
                    " are not the same 0.0 or 1.0");
      }
      const double count = out[QUORVANE_PU_OUT_CONTADOR];
      // The range test is negated so that a NaN fails it too. It also has to come before the casts
      // below, which are undefined for values that int64 cannot hold.
      if (!(count >= -2147483648.0 && count <= 2147483647.0) || std::trunc(count) != count || same_bits(count, -0.0)) {
        return fail("contador " + describe(count) + " is not a 32-bit integer");
      }
      // The counter moves by one count per call, modulo 2^32.
      const auto step = static_cast<std::uint32_t>(static_cast<std::int64_t>(count) -
                                                   static_cast<std::int64_t>(previous[QUORVANE_PU_OUT_CONTADOR]));
      // Unsigned wrap-around lets the counter cross the int32 limits: 2147483647 to -2147483648 is
      // a difference of -4294967295, which becomes 1. A step down gives 0xFFFFFFFF. On the first
      // call the count is compared with 0.
      if (step != 1u && step != 0xFFFFFFFFu) {
        return fail("contador went from " + describe(previous[QUORVANE_PU_OUT_CONTADOR]) + " to " + describe(count));
      }
      // The flag starts false, so after the first call these four slots must still show the zeros
      // of the load state.
      if (!previous_sampled) {
        // uk, rd, umi_1k and ek change only on a computation call.
        for (int slot = QUORVANE_PU_OUT_UK; slot <= QUORVANE_PU_OUT_EK; ++slot) {
          if (!same_bits(out[slot], previous[slot])) {
            return fail(std::string(trace::kOutputNames[slot]) + " changed from " + describe(previous[slot]) + " to " +
                        describe(out[slot]) + " on a call that does not follow a sampling call");
          }
        }
      }
      // Updated only after the checks, which need the outputs of the call before.
      std::memcpy(previous, out, sizeof out);
      previous_sampled = out[QUORVANE_PU_OUT_MUESTRA] == 1.0;
    }
  }
  return "";
}

}  // namespace quorvane::fuzz
