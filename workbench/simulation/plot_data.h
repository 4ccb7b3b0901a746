// What the run plots draw, in binary beside the CSV files (.npy, mapped by
// the plot script rather than parsed): the full-rate window with every
// column, and an overview of t, vref and vo over the whole run, thinned so its size
// does not grow with the run. The envelope rows go to a third file (see
// EnvelopeRecorder::also_into).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "background_csv_writer.h"
#include "npy_writer.h"

namespace quorvane::simulation {

// Names of the files in the results folder; removed before it is put in place.
constexpr const char* kPlotWindowFile = ".plot-window.npy";
constexpr const char* kPlotOverviewFile = ".plot-overview.npy";
constexpr const char* kPlotEnvelopeFile = ".plot-envelope.npy";
constexpr const char* kPlotZoomFile = ".plot-zoom.npy";

// Most rows of the full-rate window the plots are given: its last ones (0.25 s
// at a 1 us step, 12.5 cycles of 50 Hz), so that neither the plot data nor the
// plot script's memory grows with --full-rate-cycles. waveforms.csv holds them all.
constexpr std::int64_t kMaxPlotWindowRows = 250'000;

// The full-rate rows with t in from .. to [s], for carrier.png's --zoom-at,
// wherever it lies among them: written to kPlotZoomFile.
struct PlotZoom {
  double from = 0.0, to = 0.0;  // [s]
};

// Most overview rows: many times the pixels across the axis, and more than
// the default 0.5 s run has (49 200), whose figure stays as it was.
constexpr std::int64_t kMaxOverviewRows = 60'000;

// Fed the rows of waveforms.csv as they are written (WaveformRecorder::also_into),
// on the thread that writes them, not the loop's.
class WaveformPlotData : public trace::RowReader {
 public:
  // `folder` gets the files; steps, full_rate_from and decimation are the
  // WaveformRecorder's. Throws trace::TraceError if a file cannot be created.
  WaveformPlotData(const std::string& folder, std::int64_t steps, std::int64_t full_rate_from, std::int64_t decimation,
                   const std::optional<PlotZoom>& zoom = std::nullopt);
  void read_rows(const double* values, std::size_t rows) override;
  void finish();  // throws trace::TraceError if anything could not be written
  // Rows of the full-rate window left out of the plots' (beyond kMaxPlotWindowRows).
  std::int64_t window_rows_left_out() const { return window_first_row_ - full_window_first_row_; }

 private:
  trace::NpyWriter window_;
  trace::NpyWriter overview_;
  std::optional<trace::NpyWriter> zoom_file_;
  std::optional<PlotZoom> zoom_;
  std::size_t columns_;
  std::int64_t full_window_first_row_ = 0;  // the trailing run of rows one step apart starts here
  std::int64_t window_first_row_ = 0;       // and the plots' part of it here
  std::int64_t rows_ = 0;                   // read so far
  std::int64_t stride_ = 1;                 // waveform rows per overview row
  std::int64_t until_overview_ = 1;
};

}  // namespace quorvane::simulation
