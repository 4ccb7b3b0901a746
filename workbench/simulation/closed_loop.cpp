#include "closed_loop.h"

#include <utility>

#include "guarded_call.h"

namespace quorvane::simulation {

ClosedLoop::ClosedLoop(simuser_fn* entry, double dt, const ControllerInputs& inputs, std::vector<SampleSink*> sinks)
    : entry_(entry),
      dt_(dt),
      inputs_(inputs),
      reference_(inputs.reference_peak, inputs.fr, 0.0, dt),
      dc_link_(inputs.vdc_ripple, inputs.vdc_ripple_frequency, inputs.vdc, dt),
      sinks_(std::move(sinks)) {}

plant::BridgeCommand ClosedLoop::on_grid_point(std::int64_t k, double t, const plant::PlantValues& values) {
  const double vref = reference_.at(k);
  const double vdc = dc_link_.at(k);
  in_[QUORVANE_PU_IN_FR] = inputs_.fr;
  in_[QUORVANE_PU_IN_VREF] = vref;
  in_[QUORVANE_PU_IN_FSW] = inputs_.fsw;
  in_[QUORVANE_PU_IN_VDC] = vdc;
  in_[QUORVANE_PU_IN_VO] = values.vo;
  in_[QUORVANE_PU_IN_IL] = values.il;
  loader::guarded_call(entry_, t, dt_, in_, sample_.out);
  const int gate1 = sample_.out[QUORVANE_PU_OUT_PWM1] == 1.0;
  const int gate2 = sample_.out[QUORVANE_PU_OUT_PWM2] == 1.0;
  if (!sinks_.empty()) {
    sample_.k = k;
    sample_.t = t;
    sample_.vref = vref;
    sample_.vdc = vdc;
    sample_.plant = values;
    sample_.vbridge = static_cast<double>(gate1 - gate2) * vdc;
    for (SampleSink* sink : sinks_) sink->on_sample(sample_);
  }
  return {gate1, gate2, vdc};
}

}  // namespace quorvane::simulation
