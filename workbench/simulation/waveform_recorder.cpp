#include "waveform_recorder.h"

#include "grid_sample_row.h"

namespace quorvane::simulation {

WaveformRecorder::WaveformRecorder(std::ostream& stream, std::int64_t full_rate_from, std::int64_t decimation)
    : writer_(stream, grid_sample_names(), trace::NumberForm::decimal),
      full_rate_from_(full_rate_from),
      decimation_(decimation > 0 ? decimation : 1),
      means_(decimation_, full_rate_from) {}

void WaveformRecorder::on_block(const SampleColumns& b) {
  const auto write_row = [&](const IntervalMeans::Row& row) {
    writer_.write_row(row.data());
    ++rows_;
  };
  // Before full_rate_from a row per decimation interval, of its means; from there on every point.
  const std::size_t full_rate = b.index_of(full_rate_from_);
  for (std::size_t i = 0; i < full_rate; ++i) means_.add(b, i, write_row);
  for (std::size_t i = full_rate; i < b.count; ++i) write_row(grid_sample_row(b, i));
}

void WaveformRecorder::finish() {
  means_.flush([&](const IntervalMeans::Row& row) {
    writer_.write_row(row.data());
    ++rows_;
  });
  writer_.finish();
}

}  // namespace quorvane::simulation
