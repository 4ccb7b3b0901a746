#include "current_metrics_recorder.h"

#include <cmath>

namespace quorvane::simulation {

CurrentMetricsRecorder::CurrentMetricsRecorder(std::int64_t window_first, std::int64_t carrier_steps, double dt)
    : first_(window_first), dt_(dt), half_dt_(0.5 * dt) {
  const std::int64_t steps = carrier_steps > 0 ? carrier_steps : 1;
  period_.assign(static_cast<std::size_t>(steps) + 1, 0.0);
  fraction_.resize(period_.size());
  for (std::size_t j = 0; j < fraction_.size(); ++j) fraction_[j] = static_cast<double>(j) / static_cast<double>(steps);
}

void CurrentMetricsRecorder::on_sample(const GridSample& s) {
  const double il = s.plant.il;
  if (s.k >= first_) {
    // The step from the previous grid point to this one: its energy [J].
    if (std::isnan(s.plant.il_step_integral)) {
      energy_ += previous_vb_ * (previous_il_ + il) * half_dt_;
      ++trapezoid_steps_;
    } else {
      energy_ += previous_vb_ * s.plant.il_step_integral;
    }
    ++n_;
    il2_ += il * il;
    vo2_ += s.plant.vo * s.plant.vo;
    const double il_abs = std::fabs(il);
    if (il_abs > il_peak_) il_peak_ = il_abs;
    const double load = s.plant.i_load;
    if (std::isnan(load)) {
      ++load_nan_;
    } else {
      load2_ += load * load;
      vo_load_ += s.plant.vo * load;
      const double load_abs = std::fabs(load);
      if (load_abs > load_peak_) load_peak_ = load_abs;
    }
    period_[in_period_++] = il;
    if (in_period_ == period_.size()) finish_ripple_period();
  }
  previous_vb_ = s.vbridge;
  previous_il_ = il;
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
