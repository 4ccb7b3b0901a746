// Power-quality figures of a closed-loop run: the harmonics of the output
// voltage over a steady-state window of whole fundamental cycles, tracking
// error, peaks, and the settling after start-up or a load step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "closed_loop.h"
#include "current_metrics_recorder.h"
#include "distortion.h"
#include "error_component.h"
#include "load_step_class.h"
#include "peak_times_recorder.h"
#include "pwm_resolution.h"
#include "regulated_harmonics.h"
#include "tracking_error_envelope.h"

namespace quorvane::simulation {

constexpr double kIeee519VoltageThdLimit = 8.0;  // IEEE 519, bus voltage below 1 kV [%]

struct MetricsSettings {
  std::int64_t steps = 0;
  double dt = 1e-6;                                  // [s]
  double fundamental = 50.0;                         // [Hz]
  double reference_peak = QUORVANE_PU_VOLTAGE_BASE;  // [V]
  int window_cycles = 10;                            // analysis window [fundamental cycles]
  int max_harmonic = 50;
  double settling_fraction = 0.02;       // settling band, of the reference peak
  double event_time = 0.0;               // settling is measured from here [s] (0: start-up)
  double switching_frequency = 10000.0;  // the distortion is read up to its sidebands [Hz]
  // What the settling and the final tracking error are measured on: the controller's table's harmonics.
  std::vector<int> regulated_harmonics = analysis::regulated_harmonics();
  // Threads a window whose spectrum is taken bin by bin may use (0: the cores,
  // up to 8); 1 where runs go in parallel already (a sweep's workers).
  int analysis_threads = 0;
};

// One harmonic of the output against the per-harmonic limits [% of the fundamental].
struct HarmonicLimitRow {
  int h = 0;
  double percent = 0.0;
  double ieee519 = 0.0;       // IEEE 519 individual limit
  double iec61000_2_2 = 0.0;  // IEC 61000-2-2 compatibility level
};

struct RunMetrics {
  double window_start = 0.0, window_end = 0.0;  // [s]
  int window_cycles = 0;
  double bin_width = 0.0;                      // [Hz]
  double reference_amplitude = 0.0;            // fundamental of the reference [V peak]
  double fundamental_amplitude = 0.0;          // of the output voltage [V peak]
  double fundamental_phase = 0.0;              // output against reference [deg], + leads
  double thd40 = 0.0, thd50 = 0.0;             // [%]
  std::vector<double> harmonic_amplitude;      // [V peak], index h (0 and 1 included)
  double rms_error = 0.0;                      // reference - output over the window [V]
  double peak_il = 0.0, peak_il_window = 0.0;  // |inductor current|: whole run, window [A]
  double peak_m = 0.0, peak_m_window = 0.0;    // |uk Vbase / vdc|: whole run, window
  double event_time = 0.0;                     // [s]
  double settling_band = 0.0;                  // [V]
  // The harmonics the settling and the tracking errors below are measured on.
  std::vector<int> regulated_harmonics = analysis::regulated_harmonics();
  // From event_time until the error at the regulated harmonics, over the
  // preceding fundamental cycle, stays within settling_band [s]; empty: never.
  std::optional<double> settling_time;
  // That error over the last cycle of the run [V peak]; empty when the run
  // ends less than a cycle after event_time.
  std::optional<double> final_tracking_error;
  // When the run ends with that error inside settling_band: since when it has
  // stayed there [s] (shorter than a cycle when the run has not settled).
  std::optional<double> inside_band_since;
  // Whether the run stays bounded and keeps growing or not: |vo| peaks [V].
  double peak_vo = 0.0;              // whole run
  double peak_vo_first_cycle = 0.0;  // first cycle of the window
  double peak_vo_last_cycle = 0.0;   // last cycle of the run
  // Recorded signals that held NaN or an infinity, with how many grid points did.
  struct NonFinite {
    std::string signal;
    std::int64_t samples;
  };
  std::vector<NonFinite> non_finite;
  // False when i_load is NaN at every point: an engine that does not measure it.
  bool load_current_measured = true;
  // Harmonics 2 .. max_harmonic against their limits; empty without a fundamental to relate them to.
  std::vector<HarmonicLimitRow> harmonic_limits;
  // Currents and power over the analysis window (CurrentMetricsRecorder).
  CurrentMetrics currents;
  // The deviation after a load step against IEC 62040-3's curves; empty without a step.
  std::optional<analysis::LoadStepFigures> load_step;
  // Groups, interharmonics and the content above the 50th (distortion.h).
  analysis::DistortionFigures distortion;
  // The compare registers' resolution at this dt (set by the run, which knows the DC link).
  PwmResolution pwm_resolution;
  // The regulated-harmonics error as it stood when the window began [V peak];
  // empty when it was not measured by then. Beside final_tracking_error: whether it decays.
  std::optional<double> window_start_tracking_error;
  // For a run that has not settled: the largest component of vref - vo over the window.
  std::optional<ErrorComponent> largest_error_component;
  // Whole-run peaks against the ratings (PeakTimesRecorder, the ratings given).
  RatingFigures ratings;
};

// Grid points in the analysis window of whole cycles at the end of the run.
std::int64_t analysis_window_samples(const MetricsSettings& settings);

// The first grid point k = 0 .. steps at or after time t [s] (a time on a
// point, to rounding, is that point); steps for a time past the run.
std::int64_t grid_point_at_or_after(double t, double dt, std::int64_t steps);

// Collects what the metrics need while the run streams past; memory is the
// analysis window only.
class MetricsRecorder : public SampleSink {
 public:
  // Throws std::invalid_argument when the run is shorter than the window.
  MetricsRecorder(const MetricsSettings& settings, double carrier_period);  // [s]
  void on_sample(const GridSample& sample) override { on_block(columns_of(sample)); }
  void on_block(const SampleColumns& block) override;
  RunMetrics result() const;
  // The regulated-harmonics error over the last cycle [V peak] as it stood at
  // each point of the last block given; negative before the first full cycle.
  const double* tracking_errors() const { return tracking_.data(); }
  double window_start() const { return static_cast<double>(window_first_) * settings_.dt; }  // [s]

 private:
  void raise_modulation_peaks(const SampleColumns& block, std::size_t from, std::size_t to, bool in_window);
  void add_settling(const SampleColumns& block);

  MetricsSettings settings_;
  double carrier_period_;  // [s]
  std::int64_t window_first_ = 0;
  std::int64_t window_samples_ = 0;
  std::vector<double> vo_, vref_;
  double error_square_sum_ = 0.0;
  double peak_il_ = 0.0, peak_il_window_ = 0.0, peak_m_ = 0.0, peak_m_window_ = 0.0;
  std::int64_t cycle_steps_ = 1;  // grid points per fundamental cycle
  double peak_vo_ = 0.0, peak_vo_first_cycle_ = 0.0, peak_vo_last_cycle_ = 0.0;
  // Per recorded signal (kSignalNames), the grid points at which it was not finite.
  std::vector<std::int64_t> non_finite_;
  std::int64_t i_load_nan_ = 0;
  std::int64_t samples_ = 0;
  // Settling: the last update of the regulated-harmonics error outside the band.
  TrackingErrorEnvelope envelope_;
  std::int64_t event_k_ = 0;
  std::int64_t last_outside_ = -1;  // grid point of the last update outside the band
  std::int64_t first_update_ = -1;
  std::int64_t last_update_ = -1;
  double window_start_error_ = -1.0;  // the error at the first update in the window; negative: none yet
  std::vector<double> tracking_;      // per point of the last block
};

}  // namespace quorvane::simulation
