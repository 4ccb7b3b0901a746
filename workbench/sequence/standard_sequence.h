// The standard host sequence for measuring the controller: a 10 kHz carrier at
// a 1 us host step, with a 50 Hz sine reference and measurement.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "angles.h"
#include "quorvane_pu.h"

namespace quorvane::standard_sequence {

constexpr double kDt = 1e-6;                                      // host step [s]
constexpr double kFundamental = 50.0;                             // [Hz]
constexpr double kSwitchingFrequency = 10000.0;                   // [Hz]
constexpr double kDcLink = 400.0;                                 // [V]
constexpr double kReferenceAmplitude = QUORVANE_PU_VOLTAGE_BASE;  // rated: 1 pu [V]
constexpr double kMeasurementAmplitude = 305.0;                   // [V]
constexpr double kMeasurementLag = 0.02;                          // [rad]
constexpr double kCurrentAmplitude = 10.0;                        // [A]
constexpr int kCallsPerCarrierPeriod = 100;                       // [calls]
constexpr int kCallsPerFundamentalCycle = 20000;                  // [calls]

// The host's waveforms over one 50 Hz cycle, one entry per call.
struct Waveforms {
  std::vector<double> vref, vo, il;  // [V], [V], [A]

  Waveforms() : vref(kCallsPerFundamentalCycle), vo(kCallsPerFundamentalCycle), il(kCallsPerFundamentalCycle) {
    for (int k = 0; k < kCallsPerFundamentalCycle; ++k) {
      const double angle = kTwoPi * kFundamental * (k * kDt);  // [rad]
      vref[k] = kReferenceAmplitude * std::sin(angle);
      vo[k] = kMeasurementAmplitude * std::sin(angle - kMeasurementLag);
      il[k] = kCurrentAmplitude * std::sin(angle - 4.0 * kMeasurementLag);
    }
  }
};

// A host's loop over one entry: the calls continue the sequence from one
// run() to the next.
class Driver {
 public:
  explicit Driver(simuser_fn* step) : step_(step) {
    in_[QUORVANE_PU_IN_FR] = kFundamental;
    in_[QUORVANE_PU_IN_FSW] = kSwitchingFrequency;
    in_[QUORVANE_PU_IN_VDC] = kDcLink;
  }

  // `count` consecutive calls.
  void run(std::int64_t count) {
    // Locals, so that the loop keeps them in registers across the opaque calls.
    const double* const vref = waveforms_.vref.data();
    const double* const vo = waveforms_.vo.data();
    const double* const il = waveforms_.il.data();
    simuser_fn* const step = step_;
    double* const in = in_;
    double* const out = out_;
    std::int64_t calls = calls_;
    int k = sample_;
    for (std::int64_t i = 0; i < count; ++i) {
      in[QUORVANE_PU_IN_VREF] = vref[k];
      in[QUORVANE_PU_IN_VO] = vo[k];
      in[QUORVANE_PU_IN_IL] = il[k];
      step(static_cast<double>(calls) * kDt, kDt, in, out);  // time = step index x step
      ++calls;
      k = k + 1 == kCallsPerFundamentalCycle ? 0 : k + 1;
    }
    calls_ = calls;
    sample_ = k;
  }

  // Calls up to the start of a carrier period that opens with a computation
  // call (calls 101, 201, ... of a fresh library, numbered from 1).
  void align_to_computation_call() {
    const std::int64_t period = kCallsPerCarrierPeriod;
    run(calls_ < period ? period - calls_ : (period - calls_ % period) % period);
  }

  std::int64_t calls() const { return calls_; }
  const double* outputs() const { return out_; }

 private:
  Waveforms waveforms_;
  simuser_fn* step_;
  double in_[QUORVANE_PU_INPUTS] = {};
  double out_[QUORVANE_PU_OUTPUTS] = {};
  std::int64_t calls_ = 0;
  int sample_ = 0;
};

}  // namespace quorvane::standard_sequence
