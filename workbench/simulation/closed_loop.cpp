/*
 * Calls the controller entry once per grid point and returns its two gates, with the DC-link value
 * it was given, as the bridge's command. When there are sinks, the point is also written column by
 * column into one reused block, which hand_over passes on when it is full, when k jumps, and at
 * the end of the run. A run that never reaches on_run_end therefore leaves its last points
 * undelivered.
 */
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
      sinks_(std::move(sinks)) {
  if (!sinks_.empty()) block_ = std::make_unique<SampleBlock>();
}

plant::BridgeCommand ClosedLoop::on_grid_point(std::int64_t k, double t, const plant::PlantValues& values) {
  const double vref = reference_.at(k);
  const double vdc = dc_link_.at(k);
  in_[QUORVANE_PU_IN_FR] = inputs_.fr;
  in_[QUORVANE_PU_IN_VREF] = vref;
  in_[QUORVANE_PU_IN_FSW] = inputs_.fsw;
  in_[QUORVANE_PU_IN_VDC] = vdc;
  in_[QUORVANE_PU_IN_VO] = values.vo;
  in_[QUORVANE_PU_IN_IL] = values.il;
  loader::guarded_call(entry_, t, dt_, in_, out_);
  // Only exactly 1.0 turns a gate on; any other output, NaN included, gives 0, so gate1 - gate2
  // below is -1, 0 or 1.
  const int gate1 = out_[QUORVANE_PU_OUT_PWM1] == 1.0;
  const int gate2 = out_[QUORVANE_PU_OUT_PWM2] == 1.0;
  if (block_) {
    // A block holds consecutive points only.
    if (filled_ > 0 && k != first_k_ + static_cast<std::int64_t>(filled_)) hand_over();
    if (filled_ == 0) first_k_ = k;
    SampleBlock& b = *block_;
    const std::size_t i = filled_;
    b.values[SampleBlock::kT][i] = t;
    b.values[SampleBlock::kVref][i] = vref;
    b.values[SampleBlock::kVdc][i] = vdc;
    b.values[SampleBlock::kVo][i] = values.vo;
    b.values[SampleBlock::kIl][i] = values.il;
    b.values[SampleBlock::kILoad][i] = values.i_load;
    b.values[SampleBlock::kIlStepIntegral][i] = values.il_step_integral;
    b.values[SampleBlock::kVbridge][i] = static_cast<double>(gate1 - gate2) * vdc;
    // Element by element: a copy call would cost more than the nine moves.
    double* row = b.out + i * QUORVANE_PU_OUTPUTS;
    for (int j = 0; j < QUORVANE_PU_OUTPUTS; ++j) row[j] = out_[j];
    if (++filled_ == SampleBlock::kCapacity) hand_over();
  }
  return {gate1, gate2, vdc};
}

void ClosedLoop::hand_over() {
  if (filled_ == 0) return;
  const SampleColumns columns = block_->columns(first_k_, filled_);
  // columns was built with the old count, so filled_ can be cleared before the sinks run.
  filled_ = 0;
  for (SampleSink* sink : sinks_) sink->on_block(columns);
}

}  // namespace quorvane::simulation
