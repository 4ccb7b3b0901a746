#include "run_metrics.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <stdexcept>
#include <string>

#include "angles.h"
#include "column_reductions.h"
#include "grid_sample_row.h"
#include "harmonic_limits.h"
#include "harmonic_spectrum.h"
#include "running_peak.h"
#include "window_spectrum.h"

namespace quorvane::simulation {

namespace {

std::int64_t steps_in(double interval, double dt) { return std::max<std::int64_t>(1, std::llround(interval / dt)); }

// The reference's fundamental over the window, kept for the thread's next
// window: a sweep's runs mostly share their reference, and comparing the
// samples costs a fifth of the sum's chain. Only the same bits give the kept
// phasor; windows above kMaxKeptSamples are not kept.
std::complex<double> reference_fundamental(const std::vector<double>& window, int cycles) {
  constexpr std::size_t kMaxKeptSamples = std::size_t{1} << 22;  // 32 MB of samples
  struct Kept {
    std::vector<double> window;
    int cycles = 0;
    std::complex<double> phasor;
  };
  thread_local Kept kept;
  const bool same = kept.cycles == cycles && kept.window.size() == window.size() && !window.empty() &&
                    std::memcmp(kept.window.data(), window.data(), window.size() * sizeof(double)) == 0;
  if (same) return kept.phasor;
  const std::complex<double> phasor = analysis::harmonic_phasor(window.data(), window.size(), cycles, 1);
  if (window.size() <= kMaxKeptSamples) {
    kept.window = window;
    kept.cycles = cycles;
    kept.phasor = phasor;
  }
  return phasor;
}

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
      carrier_period_(carrier_period),
      envelope_(steps_in(carrier_period, settings.dt),
                std::max<std::int64_t>(1, std::llround(1.0 / (settings.fundamental * carrier_period))),
                settings.regulated_harmonics) {
  const double per_cycle = 1.0 / (settings.fundamental * settings.dt);  // [steps]
  window_samples_ = analysis_window_samples(settings);
  if (window_samples_ < 1 || window_samples_ > settings.steps) {
    throw std::invalid_argument("the run must last at least the " + std::to_string(settings.window_cycles) +
                                "-cycle analysis window (" +
                                std::to_string(settings.window_cycles / settings.fundamental) + " s)");
  }
  if (settings.regulated_harmonics.empty()) {
    throw std::invalid_argument(
        "no regulated harmonic to measure the settling on: the regulator's table has no section");
  }
  window_first_ = settings.steps - window_samples_;
  cycle_steps_ = std::max<std::int64_t>(1, std::llround(per_cycle));
  non_finite_.assign(kGridSampleColumns, 0);
  vo_.reserve(static_cast<std::size_t>(window_samples_));
  vref_.reserve(static_cast<std::size_t>(window_samples_));
  event_k_ = grid_point_at_or_after(settings.event_time, settings.dt, settings.steps);
  tracking_.reserve(SampleBlock::kCapacity);
}

void MetricsRecorder::on_block(const SampleColumns& b) {
  const std::size_t n = b.count;
  const std::size_t window = b.index_of(window_first_);  // the points from here on are in the window
  const std::size_t first_cycle_end = b.index_of(window_first_ + cycle_steps_);
  const std::size_t last_cycle = b.index_of(settings_.steps - cycle_steps_);
  // What a run records at each grid point; t (column 0) is finite by
  // construction. A sum of a column is finite when every value is: counted
  // per point and signal only in a block where one is not. i_load apart: an
  // engine that does not sense it gives NaN throughout.
  const double probe = finite_probe(b.vref, b.vo, b.il, b.vbridge, n) +
                       (finite_probe(b.vdc, n) + finite_probe(b.out, n * QUORVANE_PU_OUTPUTS));
  if (!std::isfinite(probe)) {
    for (std::size_t i = 0; i < n; ++i) {
      const auto values = grid_sample_row(b, i);
      for (int c = 1; c < kGridSampleColumns; ++c)
        non_finite_[c] += c != kLoadCurrentColumn && !std::isfinite(values[c]);
    }
  }
  if (!std::isfinite(finite_probe(b.i_load, n))) {
    for (std::size_t i = 0; i < n; ++i) {
      non_finite_[kLoadCurrentColumn] += !std::isfinite(b.i_load[i]);
      i_load_nan_ += std::isnan(b.i_load[i]);
    }
  }
  samples_ += static_cast<std::int64_t>(n);
  raise_modulation_peaks(b, 0, window, false);
  raise_modulation_peaks(b, window, n, true);
  // Peaks drop a NaN value: a NaN signal is counted above, not here.
  peak_il_ = raise_peak_of_abs(peak_il_, b.il, 0, n);
  peak_il_window_ = raise_peak_of_abs(peak_il_window_, b.il, window, n);
  peak_vo_ = raise_peak_of_abs(peak_vo_, b.vo, 0, n);
  peak_vo_first_cycle_ = raise_peak_of_abs(peak_vo_first_cycle_, b.vo, window, first_cycle_end);
  peak_vo_last_cycle_ = raise_peak_of_abs(peak_vo_last_cycle_, b.vo, last_cycle, n);
  vo_.insert(vo_.end(), b.vo + window, b.vo + n);
  vref_.insert(vref_.end(), b.vref + window, b.vref + n);
  double error_square_sum = error_square_sum_;  // one chain, point after point
  for (std::size_t i = window; i < n; ++i) {
    const double error = b.vref[i] - b.vo[i];
    error_square_sum += error * error;
  }
  error_square_sum_ = error_square_sum;
  add_settling(b);
}

void MetricsRecorder::raise_modulation_peaks(const SampleColumns& b, std::size_t from, std::size_t to, bool in_window) {
  // The modulation index |uk Vbase / vdc| is divided out only when it may
  // raise a peak: vdc > 0, and the margin covers the rounding of the test.
  // A block with no such point is passed over on one test per point against
  // the peak at its start, which the points could only have raised.
  const double* uk = b.out + QUORVANE_PU_OUT_UK;  // a row per point
  constexpr std::size_t kRow = QUORVANE_PU_OUTPUTS;
  const double lowest = in_window ? peak_m_window_ : peak_m_;  // never above peak_m_
  int candidates = 0;
  for (std::size_t i = from; i < to; ++i) {
    candidates |= std::fabs(uk[i * kRow] * QUORVANE_PU_VOLTAGE_BASE) >= lowest * b.vdc[i] * (1.0 - 1e-9);
  }
  if (candidates == 0) return;
  for (std::size_t i = from; i < to; ++i) {
    const double uk_volts = uk[i * kRow] * QUORVANE_PU_VOLTAGE_BASE;    // [V]
    const double lowest_m_peak = in_window ? peak_m_window_ : peak_m_;  // as it stands at this point
    const double m =
        std::fabs(uk_volts) >= lowest_m_peak * b.vdc[i] * (1.0 - 1e-9) ? std::fabs(uk_volts / b.vdc[i]) : 0.0;
    raise_peak(peak_m_, m);
    if (in_window) raise_peak(peak_m_window_, m);
  }
}

// Settling: the regulated-harmonics error from the event on, and as it stands at each point for the envelope.
void MetricsRecorder::add_settling(const SampleColumns& b) {
  const std::size_t n = b.count;
  tracking_.resize(n);  // within the capacity reserved for the loop's blocks
  double* const tracking_at = tracking_.data();
  std::size_t i = b.index_of(event_k_);
  double tracking = first_update_ >= 0 ? envelope_.amplitude() : -1.0;
  std::fill(tracking_at, tracking_at + i, tracking);
  while (i < n) {
    const auto run =
        static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n - i), envelope_.until_update()));
    const bool updated = envelope_.add(b.vref + i, b.vo + i, static_cast<std::int64_t>(run));
    std::fill(tracking_at + i, tracking_at + i + run, tracking);
    i += run;
    if (!updated) continue;
    const std::int64_t k = b.first_k + static_cast<std::int64_t>(i - 1);
    if (first_update_ < 0) first_update_ = k;
    last_update_ = k;
    if (window_start_error_ < 0.0 && k >= window_first_) window_start_error_ = envelope_.amplitude();
    if (!(envelope_.amplitude() <= settings_.settling_fraction * settings_.reference_peak)) last_outside_ = k;
    tracking = envelope_.amplitude();
    tracking_at[i - 1] = tracking;
  }
}

RunMetrics MetricsRecorder::result() const {
  RunMetrics r;
  r.window_cycles = settings_.window_cycles;
  r.window_start = static_cast<double>(window_first_) * settings_.dt;
  r.window_end = static_cast<double>(settings_.steps) * settings_.dt;
  r.bin_width = settings_.fundamental / settings_.window_cycles;
  // One spectrum of the output gives its harmonics and its distortion; the reference's fundamental alone.
  const double band_top =
      analysis::switching_band_top(settings_.switching_frequency, settings_.fundamental, settings_.max_harmonic);
  // Clamped to the window's Nyquist bin before the conversion, which a far band would overflow.
  const double nyquist_bin = std::floor(0.5 * static_cast<double>(vo_.size()));
  const auto band_bins = static_cast<std::size_t>(std::fmin(std::ceil(band_top / r.bin_width), nyquist_bin)) + 1;
  const int threads = settings_.analysis_threads;
  const analysis::WindowSpectrum spectrum = analysis::window_spectrum(vo_.data(), vo_.size(), band_bins, threads);
  const auto output =
      analysis::window_harmonics(spectrum, vo_.data(), settings_.window_cycles, settings_.max_harmonic, threads);
  const std::complex<double> reference = reference_fundamental(vref_, settings_.window_cycles);
  r.reference_amplitude = std::abs(reference);
  r.fundamental_amplitude = output.amplitude(1);
  double phase = std::arg(output.phasors[1]) - std::arg(reference);  // [rad]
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
  r.distortion = analysis::distortion_figures(spectrum.amplitudes, settings_.window_cycles, r.bin_width,
                                              settings_.max_harmonic, band_top);
  r.rms_error = vo_.empty() ? 0.0 : std::sqrt(error_square_sum_ / static_cast<double>(vo_.size()));
  r.peak_il = peak_il_;
  r.peak_il_window = peak_il_window_;
  r.peak_m = peak_m_;
  r.peak_m_window = peak_m_window_;
  r.event_time = settings_.event_time;
  r.settling_band = settings_.settling_fraction * settings_.reference_peak;
  r.regulated_harmonics = envelope_.harmonics();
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
    const double since_event = static_cast<double>(settled_at - event_k_ + 1) * settings_.dt;  // [s]
    if (last_outside_ != last_update_) r.inside_band_since = r.event_time + since_event;
    if (last_update_ - settled_at >= per_cycle) r.settling_time = since_event;
  }
  if (window_start_error_ >= 0.0) r.window_start_tracking_error = window_start_error_;
  if (!r.settling_time) {
    r.largest_error_component =
        largest_error_component(vref_.data(), vo_.data(), vo_.size(), settings_.dt, carrier_period_);
  }
  return r;
}

}  // namespace quorvane::simulation
