// Currents and power over the analysis window: RMS and peak of the inductor
// and load currents, the inductor's switching ripple, the load's power and
// power factor, and the power the bridge delivers. Per grid point only sums
// and comparisons (no division, no libm, no allocation): the loop stays fast.
#pragma once

#include <cstdint>
#include <vector>

#include "closed_loop.h"

namespace quorvane::simulation {

struct CurrentMetrics {
  double il_rms = 0.0, il_peak = 0.0;  // [A]
  // Peak to peak of iL within each carrier period, less the chord across the
  // period (the fundamental's slope) [A]: the largest and the mean over the window.
  double ripple_max = 0.0, ripple_mean = 0.0;
  std::int64_t ripple_periods = 0;
  bool load_measured = true;               // false: i_load is NaN throughout (an engine that does not sense it)
  double load_rms = 0.0, load_peak = 0.0;  // [A]
  double crest_factor = 0.0;               // load_peak / load_rms; NaN without load current
  double vo_rms = 0.0;                     // [V]
  double output_power = 0.0;               // mean vo i_load [W]
  double apparent_power = 0.0;             // vo_rms load_rms [VA]
  double power_factor = 0.0;               // output_power / apparent_power; NaN without load current
  // Mean vbridge iL: per step the held bridge voltage times the exact integral
  // of iL over the step where the engine gives it, else the trapezoid of iL
  // at the step's two ends.
  double bridge_power = 0.0;  // [W]
  bool bridge_power_exact = true;
};

class CurrentMetricsRecorder : public SampleSink {
 public:
  // Grid points from window_first to the end of the run; ripple over
  // `carrier_steps` grid steps per carrier period.
  CurrentMetricsRecorder(std::int64_t window_first, std::int64_t carrier_steps, double dt);
  void on_sample(const GridSample& sample) override { on_block(columns_of(sample)); }
  void on_block(const SampleColumns& block) override;
  CurrentMetrics result() const;

 private:
  void finish_ripple_period();

  std::int64_t first_;
  double dt_;           // [s]
  double half_dt_;      // [s]
  std::int64_t n_ = 0;  // window samples seen
  double il2_ = 0.0, load2_ = 0.0, vo2_ = 0.0, vo_load_ = 0.0;
  double il_peak_ = 0.0, load_peak_ = 0.0;
  std::int64_t load_nan_ = 0;
  double energy_ = 0.0;  // bridge energy over the window [J]
  std::int64_t trapezoid_steps_ = 0;
  double previous_vb_ = 0.0, previous_il_ = 0.0;
  // One carrier period of iL, both ends included, and j / carrier_steps per point.
  std::vector<double> period_, fraction_;
  std::size_t in_period_ = 0;
  double ripple_max_ = 0.0, ripple_sum_ = 0.0;
  std::int64_t ripple_periods_ = 0;
};

}  // namespace quorvane::simulation
