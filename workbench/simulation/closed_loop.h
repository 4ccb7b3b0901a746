// The closed loop: one simuser call per grid point t = k dt, with the plant's
// values of that point as measurements; the gates drive the bridge until the
// next point. Independent of the engine that solves the plant.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "grid_sample.h"
#include "grid_signals.h"
#include "power_stage.h"
#include "quorvane_pu.h"
#include "sample_sink.h"

namespace quorvane::simulation {

struct ControllerInputs {
  double fr = 50.0;                                  // reference frequency [Hz]
  double reference_peak = QUORVANE_PU_VOLTAGE_BASE;  // rated: 1 pu [V]
  double fsw = 10000.0;                              // switching frequency [Hz]
  double vdc = 400.0;                                // DC link, mean [V]
  double vdc_ripple = 0.0;                           // DC-link ripple amplitude [V]
  double vdc_ripple_frequency = 100.0;               // [Hz]
};

class ClosedLoop : public plant::GridController {
 public:
  // One list of sinks, possibly empty: each sees every grid point, in the
  // list's order, a block of up to SampleBlock::kCapacity points at a time:
  // when the block is full, and the last one at the end of the run.
  ClosedLoop(simuser_fn* entry, double dt, const ControllerInputs& inputs, std::vector<SampleSink*> sinks = {});

  plant::BridgeCommand on_grid_point(std::int64_t k, double t, const plant::PlantValues& values) override;
  void on_run_end() override { hand_over(); }
  // What the controller returned on the last call.
  const double* outputs() const { return out_; }

 private:
  simuser_fn* entry_;
  double dt_;
  ControllerInputs inputs_;
  GridSine reference_;
  GridSine dc_link_;
  void hand_over();  // the points gathered so far, to every sink

  std::vector<SampleSink*> sinks_;
  double in_[QUORVANE_PU_INPUTS] = {};
  double out_[QUORVANE_PU_OUTPUTS] = {};
  std::unique_ptr<SampleBlock> block_;  // once there are sinks
  std::int64_t first_k_ = 0;            // of the block's first point
  std::size_t filled_ = 0;
};

}  // namespace quorvane::simulation
