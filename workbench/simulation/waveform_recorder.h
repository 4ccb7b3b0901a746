// Streams waveforms.csv (or waveforms.npy): every grid point inside the full-rate window, a row
// per `decimation` points elsewhere (interval_means.h: the measured signals'
// means over the interval centred on it), and if asked each such row's every-step
// least and largest values (waveform_extremes.npy), so memory does not grow with the
// run. CSV rows are formatted on worker threads, off the loop; .npy rows are
// the doubles themselves, streamed as they come.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "closed_loop.h"
#include "interval_extremes.h"
#include "interval_means.h"
#include "plot_data.h"
#include "background_csv_writer.h"
#include "npy_writer.h"

namespace quorvane::simulation {

class WaveformRecorder : public SampleSink {
 public:
  // Grid points k >= full_rate_from are all written; before it, a row at each
  // k % decimation == 0. Points are given in increasing k, as the engines do.
  WaveformRecorder(std::ostream& stream, std::int64_t full_rate_from, std::int64_t decimation);
  // The same rows into a NumPy .npy file at `npy_path` (a structured array, one
  // float64 field per column); throws trace::TraceError if it cannot be created.
  WaveformRecorder(const std::string& npy_path, std::int64_t full_rate_from, std::int64_t decimation);
  void on_sample(const GridSample& sample) override { on_block(columns_of(sample)); }
  void on_block(const SampleColumns& block) override;
  std::int64_t rows() const { return rows_; }
  // Writes every row into the stream (rows are formatted on worker threads); before the stream is closed.
  // A .npy file is completed here; throws trace::TraceError if it could not be written.
  void finish();
  // Every row written is also given to `reader` (may be null; set before
  // the first row; it must outlive the recorder, which may still write rows
  // when it is destroyed).
  void also_into(trace::RowReader* reader);
  // Each decimated row's interval extremes (interval_extremes.h) also into the
  // .npy file `npy_path`, before the first row; throws trace::TraceError if it cannot be created.
  void also_extremes_into(const std::string& npy_path);

 private:
  void write_row(const double* values);
  std::optional<trace::BackgroundCsvWriter> csv_;  // exactly one of the two
  std::optional<trace::NpyWriter> npy_;
  trace::RowReader* npy_reader_ = nullptr;  // the .npy rows' readers
  std::int64_t full_rate_from_;
  std::int64_t decimation_;
  std::int64_t rows_ = 0;
  IntervalMeans means_;
  IntervalExtremes extremes_;
  std::optional<trace::NpyWriter> extremes_file_;
};

}  // namespace quorvane::simulation
