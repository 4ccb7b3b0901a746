// The closed loop: one simuser call per grid point t = k dt, with the plant's
// values of that point as measurements; the gates drive the bridge until the
// next point. Independent of the engine that solves the plant.
#pragma once

#include <cstdint>
#include <vector>

#include "grid_signals.h"
#include "power_stage.h"
#include "quorvane_pu.h"

namespace quorvane::simulation {

struct ControllerInputs {
  double fr = 50.0;                                  // reference frequency [Hz]
  double reference_peak = QUORVANE_PU_VOLTAGE_BASE;  // rated: 1 pu [V]
  double fsw = 10000.0;                              // switching frequency [Hz]
  double vdc = 400.0;                                // DC link, mean [V]
  double vdc_ripple = 0.0;                           // DC-link ripple amplitude [V]
  double vdc_ripple_frequency = 100.0;               // [Hz]
};

// Everything known at one grid point after the call.
struct GridSample {
  std::int64_t k = 0;
  double t = 0.0;            // [s]
  double vref = 0.0;         // [V]
  double vdc = 0.0;          // [V]
  plant::PlantValues plant;  // at t, before the new gates act
  double vbridge = 0.0;      // applied from t to t + dt [V]
  double out[QUORVANE_PU_OUTPUTS] = {};
};

class SampleSink {
 public:
  virtual ~SampleSink() = default;
  virtual void on_sample(const GridSample& sample) = 0;
};

class ClosedLoop : public plant::GridController {
 public:
  // One list of sinks, possibly empty: each sees every grid point, in the list's order.
  ClosedLoop(simuser_fn* entry, double dt, const ControllerInputs& inputs, std::vector<SampleSink*> sinks = {});

  plant::BridgeCommand on_grid_point(std::int64_t k, double t, const plant::PlantValues& values) override;

 private:
  simuser_fn* entry_;
  double dt_;
  ControllerInputs inputs_;
  GridSine reference_;
  GridSine dc_link_;
  std::vector<SampleSink*> sinks_;
  GridSample sample_;
  double in_[QUORVANE_PU_INPUTS] = {};
};

}  // namespace quorvane::simulation
