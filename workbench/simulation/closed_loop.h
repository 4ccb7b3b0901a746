// The host's loop: one simuser call per grid point t = k dt, with the plant's
// values of that point as measurements; the gates drive the bridge until the
// next point. Independent of the engine that solves the plant.
#pragma once

#include <cstdint>

#include "grid_signals.h"
#include "power_stage.h"
#include "quorvane_pu.h"

namespace quorvane::simulation {

struct HostInputs {
  double fr = 50.0;                 // reference frequency [Hz]
  double reference_peak = QUORVANE_PU_VOLTAGE_BASE;  // rated: 1 pu [V]
  double fsw = 10000.0;             // switching frequency [Hz]
  double vdc = 400.0;               // DC link, mean [V]
  double vdc_ripple = 0.0;          // DC-link ripple amplitude [V]
  double vdc_ripple_frequency = 100.0;  // [Hz]
};

// Everything known at one grid point after the call.
struct GridSample {
  std::int64_t k = 0;
  double t = 0.0;                  // [s]
  double vref = 0.0;               // [V]
  double vdc = 0.0;                // [V]
  plant::PlantValues plant;        // at t, before the new gates act
  double vbridge = 0.0;            // applied from t to t + dt [V]
  double out[QUORVANE_PU_OUTPUTS] = {};
};

class SampleSink {
 public:
  virtual ~SampleSink() = default;
  virtual void on_sample(const GridSample& sample) = 0;
};

class ClosedLoop : public plant::GridController {
 public:
  // `sinks` may be empty; they see every grid point in order.
  ClosedLoop(simuser_fn* entry, double dt, const HostInputs& inputs, SampleSink* const* sinks = nullptr,
             int sink_count = 0);

  plant::BridgeCommand on_grid_point(std::int64_t k, double t, const plant::PlantValues& values) override;

 private:
  simuser_fn* entry_;
  double dt_;
  HostInputs inputs_;
  GridSine reference_;
  GridSine dc_link_;
  SampleSink* const* sinks_;
  int sink_count_;
  GridSample sample_;
  double in_[QUORVANE_PU_INPUTS] = {};
};

}  // namespace quorvane::simulation
