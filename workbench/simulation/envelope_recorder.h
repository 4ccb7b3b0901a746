// Streams envelope.csv: per half cycle of the fundamental, the peaks of the
// reference, the output voltage, the tracking error and the inductor current,
// the error at the regulated harmonics, and the RMS of the reference and the
// output voltage over the half cycle (what a UPS engineer reads: the peak is
// mostly switching ripple, 320 .. 330 V against 311 V), for the start-up and load-step plot.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "closed_loop.h"
#include "npy_writer.h"
#include "trace_csv.h"
#include "run_metrics.h"

namespace quorvane::simulation {

class EnvelopeRecorder : public SampleSink {
 public:
  // `metrics` (may be null) gives the regulated-harmonics error, and must be given each sample or block first.
  EnvelopeRecorder(std::ostream& stream, std::int64_t steps_per_half_cycle, const MetricsRecorder* metrics);
  void on_sample(const GridSample& sample) override { on_block(columns_of(sample)); }
  void on_block(const SampleColumns& block) override;
  void finish();  // writes the last, partial half cycle
  // Every row is also written into `plot_data` (may be null; must outlive the recorder's use).
  void also_into(trace::NpyWriter* plot_data) { plot_data_ = plot_data; }
  static std::vector<std::string> column_names();

 private:
  void write();
  trace::CsvWriter writer_;
  std::int64_t length_;
  std::int64_t count_ = 0;
  double start_ = 0.0;  // [s]
  const MetricsRecorder* metrics_;
  trace::NpyWriter* plot_data_ = nullptr;
  double vref_ = 0.0, vo_ = 0.0, error_ = 0.0, il_ = 0.0, i_load_ = 0.0, tracking_ = -1.0;
  double vref_squares_ = 0.0, vo_squares_ = 0.0;  // sums over the half cycle [V^2]
};

}  // namespace quorvane::simulation
