// The output voltage's deviation after a load step, for IEC 62040-3's dynamic
// performance curves: vo - vref averaged over each carrier period from the
// step on, in % of the reference peak. The average takes out the switching
// ripple, which is part of the steady waveform, and keeps the 0.1 ms
// resolution the curves start at (an RMS over half cycles would spread a 1 ms
// dip over 10 ms). Per grid point one addition; no allocation.
#pragma once

#include <cstdint>

#include "closed_loop.h"
#include "load_step_class.h"

namespace quorvane::simulation {

class LoadStepRecorder : public SampleSink {
 public:
  // The longest deviation kept after the step [s]: the curves end at 1 s.
  static constexpr double kRecordLimit = 1.0;

  // The step at grid point step_k; carrier_steps grid steps per average; the run has `steps` grid points.
  LoadStepRecorder(std::int64_t step_k, std::int64_t steps, std::int64_t carrier_steps, double dt,
                   double reference_peak);
  void on_sample(const GridSample& sample) override { on_block(columns_of(sample)); }
  void on_block(const SampleColumns& block) override;
  const analysis::DeviationSeries& deviation() const { return deviation_; }

 private:
  std::int64_t step_k_, carrier_steps_, periods_;
  double scale_;  // 100 / (carrier_steps reference_peak) [% / V]
  double sum_ = 0.0;
  std::int64_t in_period_ = 0;
  analysis::DeviationSeries deviation_;
};

}  // namespace quorvane::simulation
