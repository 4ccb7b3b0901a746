#include "current_metrics_recorder.h"

#include <algorithm>
#include <cmath>

#include "column_reductions.h"

namespace quorvane::simulation {

CurrentMetricsRecorder::CurrentMetricsRecorder(std::int64_t window_first, std::int64_t carrier_steps, double dt)
    : first_(window_first), dt_(dt), half_dt_(0.5 * dt) {
  const std::int64_t steps = carrier_steps > 0 ? carrier_steps : 1;
  period_.assign(static_cast<std::size_t>(steps) + 1, 0.0);
  fraction_.resize(period_.size());
  for (std::size_t j = 0; j < fraction_.size(); ++j) fraction_[j] = static_cast<double>(j) / static_cast<double>(steps);
}

void CurrentMetricsRecorder::on_block(const SampleColumns& b) {
  const std::size_t n = b.count;
  const std::size_t first = b.index_of(first_);
  // Before the window only the step's start values are kept.
  if (first > 0) {
    previous_vb_ = b.vbridge[first - 1];
    previous_il_ = b.il[first - 1];
  }
  if (first == n) return;
  n_ += static_cast<std::int64_t>(n - first);
  il_peak_ = raise_peak_of_abs(il_peak_, b.il, first, n);
  // Each sum one chain, point after point, in locals the loop keeps in registers.
  double energy = energy_, il2 = il2_, vo2 = vo2_, load2 = load2_, vo_load = vo_load_, load_peak = load_peak_;
  std::int64_t load_nan = load_nan_, trapezoid_steps = trapezoid_steps_;
  double previous_vb = previous_vb_, previous_il = previous_il_;
  for (std::size_t i = first; i < n; ++i) {
    const double il = b.il[i], vo = b.vo[i];
    // The step from the previous grid point to this one: its energy [J].
    if (std::isnan(b.il_step_integral[i])) {
      energy += previous_vb * (previous_il + il) * half_dt_;
      ++trapezoid_steps;
    } else {
      energy += previous_vb * b.il_step_integral[i];
    }
    il2 += il * il;
    vo2 += vo * vo;
    const double load = b.i_load[i];
    if (std::isnan(load)) {
      ++load_nan;
    } else {
      load2 += load * load;
      vo_load += vo * load;
      raise_peak(load_peak, std::fabs(load));
    }
    previous_vb = b.vbridge[i];
    previous_il = il;
  }
  energy_ = energy, il2_ = il2, vo2_ = vo2, load2_ = load2, vo_load_ = vo_load, load_peak_ = load_peak;
  load_nan_ = load_nan, trapezoid_steps_ = trapezoid_steps;
  previous_vb_ = previous_vb, previous_il_ = previous_il;
  // The ripple: iL a carrier period at a time.
  for (std::size_t i = first; i < n;) {
    const std::size_t run = std::min(n - i, period_.size() - in_period_);
    std::copy(b.il + i, b.il + i + run, period_.begin() + static_cast<std::ptrdiff_t>(in_period_));
    in_period_ += run;
    i += run;
    if (in_period_ == period_.size()) finish_ripple_period();
  }
}

void CurrentMetricsRecorder::finish_ripple_period() {
  // Once per carrier period: the largest and smallest departure from the chord.
  const double start = period_.front(), rise = period_.back() - period_.front();
  double high = 0.0, low = 0.0;
  for (std::size_t j = 0; j < period_.size(); ++j) {
    const double departure = period_[j] - (start + rise * fraction_[j]);
    if (departure > high) high = departure;
    if (departure < low) low = departure;
  }
  const double peak_to_peak = high - low;
  if (peak_to_peak > ripple_max_ || std::isnan(peak_to_peak)) ripple_max_ = peak_to_peak;
  ripple_sum_ += peak_to_peak;
  ++ripple_periods_;
  period_.front() = period_.back();  // the next period starts where this one ends
  in_period_ = 1;
}

CurrentMetrics CurrentMetricsRecorder::result() const {
  CurrentMetrics r;
  const double nan = std::nan("");
  const double n = static_cast<double>(n_);
  if (n_ == 0) return r;
  r.il_rms = std::sqrt(il2_ / n);
  r.il_peak = il_peak_;
  r.ripple_periods = ripple_periods_;
  r.ripple_max = ripple_periods_ > 0 ? ripple_max_ : nan;
  r.ripple_mean = ripple_periods_ > 0 ? ripple_sum_ / static_cast<double>(ripple_periods_) : nan;
  r.vo_rms = std::sqrt(vo2_ / n);
  r.bridge_power = energy_ / (n * dt_);
  r.bridge_power_exact = trapezoid_steps_ == 0;
  r.load_measured = load_nan_ < n_;
  if (!r.load_measured || load_nan_ > 0) {
    // Not sensed, or NaN at some points: no figure (the verdict names the NaN).
    r.load_rms = r.load_peak = r.crest_factor = r.output_power = r.apparent_power = r.power_factor = nan;
    return r;
  }
  r.load_rms = std::sqrt(load2_ / n);
  r.load_peak = load_peak_;
  r.crest_factor = r.load_rms > 0.0 ? r.load_peak / r.load_rms : nan;
  r.output_power = vo_load_ / n;
  r.apparent_power = r.vo_rms * r.load_rms;
  r.power_factor = r.apparent_power > 0.0 ? r.output_power / r.apparent_power : nan;
  return r;
}

}  // namespace quorvane::simulation
