#include "run_metrics.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "angles.h"
#include "grid_sample_row.h"
#include "harmonic_limits.h"
#include "harmonic_spectrum.h"
#include "running_peak.h"

namespace quorvane::simulation {

namespace {

std::int64_t steps_in(double interval, double dt) { return std::max<std::int64_t>(1, std::llround(interval / dt)); }

}  // namespace

std::int64_t analysis_window_samples(const MetricsSettings& settings) {
  const double per_cycle = 1.0 / (settings.fundamental * settings.dt);  // [steps]
  return static_cast<std::int64_t>(std::llround(per_cycle * settings.window_cycles));
}

std::int64_t grid_point_at_or_after(double t, double dt, std::int64_t steps) {
  const double k = std::ceil(t / dt - 1e-9);
  // Clamped before the conversion, which a time far outside the run would overflow; NaN gives 0.
  if (!(k > 0.0)) return 0;
  return k < static_cast<double>(steps) ? static_cast<std::int64_t>(k) : steps;
}

MetricsRecorder::MetricsRecorder(const MetricsSettings& settings, double carrier_period)
    : settings_(settings),
      envelope_(steps_in(carrier_period, settings.dt),
                std::max<std::int64_t>(1, std::llround(1.0 / (settings.fundamental * carrier_period)))) {
  const double per_cycle = 1.0 / (settings.fundamental * settings.dt);  // [steps]
  window_samples_ = analysis_window_samples(settings);
  if (window_samples_ < 1 || window_samples_ > settings.steps) {
    throw std::invalid_argument("the run must last at least the " + std::to_string(settings.window_cycles) +
                                "-cycle analysis window (" +
                                std::to_string(settings.window_cycles / settings.fundamental) + " s)");
  }
  window_first_ = settings.steps - window_samples_;
  cycle_steps_ = std::max<std::int64_t>(1, std::llround(per_cycle));
  non_finite_.assign(kGridSampleColumns, 0);
  vo_.reserve(static_cast<std::size_t>(window_samples_));
  vref_.reserve(static_cast<std::size_t>(window_samples_));
  event_k_ = grid_point_at_or_after(settings.event_time, settings.dt, settings.steps);
}

void MetricsRecorder::on_sample(const GridSample& s) {
  const double il = std::fabs(s.plant.il);
  const double error = s.vref - s.plant.vo;
  raise_peak(peak_il_, il);
  // The modulation index |uk Vbase / vdc| is divided out only when it may
  // raise a peak: vdc > 0, and the margin covers the rounding of the test.
  const double uk_volts = s.out[QUORVANE_PU_OUT_UK] * QUORVANE_PU_VOLTAGE_BASE;  // [V]
  const double lowest_m_peak = s.k >= window_first_ ? peak_m_window_ : peak_m_;  // never above peak_m_
  const double m = std::fabs(uk_volts) >= lowest_m_peak * s.vdc * (1.0 - 1e-9) ? std::fabs(uk_volts / s.vdc) : 0.0;
  raise_peak(peak_m_, m);
  // What a run records at each grid point; t (column 0) is finite by construction.
  // v - v is 0 for a finite v and NaN otherwise: one test per step, in a tree
  // of sums; the count per signal only when a value is not finite.
  static_assert(QUORVANE_PU_OUTPUTS == 9, "the tree below sums every output once");
  const double* o = s.out;
  const double outputs = (((o[0] - o[0]) + (o[1] - o[1])) + ((o[2] - o[2]) + (o[3] - o[3]))) +
                         (((o[4] - o[4]) + (o[5] - o[5])) + ((o[6] - o[6]) + (o[7] - o[7]))) + (o[8] - o[8]);
  const double signals = ((s.vref - s.vref) + (s.vdc - s.vdc)) + ((s.vbridge - s.vbridge) + (s.plant.vo - s.plant.vo)) +
                         ((s.plant.il - s.plant.il) + (s.plant.i_load - s.plant.i_load));
  const double probe = outputs + signals;
  if (probe != probe) {
    const auto values = grid_sample_row(s);
    for (int i = 1; i < kGridSampleColumns; ++i) non_finite_[i] += !std::isfinite(values[i]);
  }
  i_load_nan_ += std::isnan(s.plant.i_load);
  ++samples_;
  // raise_peak drops a NaN value: a NaN output is counted above, not here.
  const double vo = std::fabs(s.plant.vo);
  raise_peak(peak_vo_, vo);
  if (s.k >= window_first_ && s.k - window_first_ < cycle_steps_) raise_peak(peak_vo_first_cycle_, vo);
  if (s.k >= settings_.steps - cycle_steps_) raise_peak(peak_vo_last_cycle_, vo);
  if (s.k >= window_first_) {
    vo_.push_back(s.plant.vo);
    vref_.push_back(s.vref);
    error_square_sum_ += error * error;
    raise_peak(peak_il_window_, il);
    raise_peak(peak_m_window_, m);
  }
  if (s.k >= event_k_ && envelope_.add(error)) {
    if (first_update_ < 0) first_update_ = s.k;
    last_update_ = s.k;
    if (!(envelope_.amplitude() <= settings_.settling_fraction * settings_.reference_peak)) last_outside_ = s.k;
  }
}

RunMetrics MetricsRecorder::result() const {
  RunMetrics r;
  r.window_cycles = settings_.window_cycles;
  r.window_start = static_cast<double>(window_first_) * settings_.dt;
  r.window_end = static_cast<double>(settings_.steps) * settings_.dt;
  r.bin_width = settings_.fundamental / settings_.window_cycles;
  const auto output =
      analysis::harmonic_spectrum(vo_.data(), vo_.size(), settings_.window_cycles, settings_.max_harmonic);
  const auto reference = analysis::harmonic_spectrum(vref_.data(), vref_.size(), settings_.window_cycles, 1);
  r.reference_amplitude = reference.amplitude(1);
  r.fundamental_amplitude = output.amplitude(1);
  double phase = std::arg(output.phasors[1]) - std::arg(reference.phasors[1]);  // [rad]
  phase = std::remainder(phase, kTwoPi);
  r.fundamental_phase = phase * 360.0 / kTwoPi;
  r.thd40 = 100.0 * output.thd(40);
  r.thd50 = 100.0 * output.thd(50);
  for (int h = 0; h <= settings_.max_harmonic; ++h) r.harmonic_amplitude.push_back(output.amplitude(h));
  if (r.fundamental_amplitude > 0.0 && std::isfinite(r.fundamental_amplitude)) {
    for (int h = 2; h <= settings_.max_harmonic; ++h) {
      r.harmonic_limits.push_back({h, 100.0 * output.amplitude(h) / r.fundamental_amplitude,
                                   analysis::kIeee519IndividualLimit, analysis::iec61000_2_2_level(h)});
    }
  }
  r.rms_error = vo_.empty() ? 0.0 : std::sqrt(error_square_sum_ / static_cast<double>(vo_.size()));
  r.peak_il = peak_il_;
  r.peak_il_window = peak_il_window_;
  r.peak_m = peak_m_;
  r.peak_m_window = peak_m_window_;
  r.event_time = settings_.event_time;
  r.settling_band = settings_.settling_fraction * settings_.reference_peak;
  if (first_update_ >= 0) r.final_tracking_error = envelope_.amplitude();
  r.peak_vo = peak_vo_;
  r.peak_vo_first_cycle = peak_vo_first_cycle_;
  r.peak_vo_last_cycle = peak_vo_last_cycle_;
  r.load_current_measured = samples_ == 0 || i_load_nan_ < samples_;
  const std::vector<std::string> names = grid_sample_names();
  for (int i = 1; i < kGridSampleColumns; ++i) {
    if (i == kLoadCurrentColumn && !r.load_current_measured) continue;
    if (non_finite_[i] > 0) r.non_finite.push_back({names[i], non_finite_[i]});
  }
  // Settled if the band held over at least the last fundamental cycle of the run.
  const auto per_cycle = static_cast<std::int64_t>(std::llround(1.0 / (settings_.fundamental * settings_.dt)));
  if (first_update_ >= 0) {
    const std::int64_t settled_at = last_outside_ < 0 ? first_update_ : last_outside_ + 1;
    if (last_update_ - settled_at >= per_cycle) {
      r.settling_time = static_cast<double>(settled_at - event_k_ + 1) * settings_.dt;
    }
  }
  return r;
}

}  // namespace quorvane::simulation
