// What a `quorvane simulate` run writes beside its metrics: waveforms.csv (and
// waveform_extremes.npy) and envelope.csv, and, given a folder for them, the data the plots draw. Set up
// and finished in one place, for the tool and for the benchmark of its loop.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "closed_loop.h"
#include "envelope_recorder.h"
#include "npy_writer.h"
#include "plot_data.h"
#include "row_fan_out.h"
#include "run_metrics.h"
#include "waveform_recorder.h"

namespace quorvane::simulation {

struct RecordingLayout {
  std::int64_t steps = 0;
  std::int64_t full_rate_from = 0;   // waveforms.csv: every grid point from here on
  std::int64_t decimation = 1;       // before it, every this many
  std::int64_t envelope_points = 1;  // grid points per envelope.csv row
  std::optional<PlotZoom> zoom;      // rows the plots get for carrier.png's --zoom-at
  std::string extremes_npy;          // the decimated rows' every-step extremes go here; empty: nowhere
};

class WaveformFiles {
 public:
  // `metrics` gives the envelope its regulated-harmonics error and must see
  // each sample before these sinks. `plot_folder` empty: no plot data. Throws
  // trace::TraceError if a plot file cannot be created.
  WaveformFiles(std::ostream& waveforms, std::ostream& envelope, const RecordingLayout& layout,
                const MetricsRecorder* metrics, const std::string& plot_folder);
  // The waveform rows into the .npy file `waveforms_npy` instead of CSV text.
  WaveformFiles(const std::string& waveforms_npy, std::ostream& envelope, const RecordingLayout& layout,
                const MetricsRecorder* metrics, const std::string& plot_folder);
  WaveformFiles(const WaveformFiles&) = delete;
  WaveformFiles& operator=(const WaveformFiles&) = delete;

  // The waveform rows, then the envelope.
  std::vector<SampleSink*> sinks() { return {&waveform_, &envelope_}; }
  // Every waveform row also to `reader`, after the plots' data; before the
  // first row, and `reader` must outlive these files.
  void also_into(trace::RowReader* reader) { waveform_readers_.add(reader); }
  // Every row into its stream; before the streams are closed.
  void finish_rows();
  // The plot files complete (after finish_rows); throws trace::TraceError if one could not be written.
  void finish_plot_data();
  std::int64_t waveform_rows() const { return waveform_.rows(); }
  // Full-rate rows the plots are not given (see kMaxPlotWindowRows).
  std::int64_t plot_window_rows_left_out() const { return waveform_plot_ ? waveform_plot_->window_rows_left_out() : 0; }

 private:
  // The extremes file and the plot data, where asked for.
  void add_other_files(const RecordingLayout& layout, const std::string& plot_folder);
  // Before the recorders, which write into them until they are destroyed.
  trace::RowFanOut waveform_readers_;
  std::optional<WaveformPlotData> waveform_plot_;
  std::optional<trace::NpyWriter> envelope_plot_;
  WaveformRecorder waveform_;
  EnvelopeRecorder envelope_;
};

}  // namespace quorvane::simulation
