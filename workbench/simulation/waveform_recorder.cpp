#include "waveform_recorder.h"

#include "grid_sample_row.h"

namespace quorvane::simulation {

WaveformRecorder::WaveformRecorder(std::ostream& stream, std::int64_t full_rate_from, std::int64_t decimation)
    : writer_(stream, grid_sample_names(), trace::NumberForm::decimal),
      full_rate_from_(full_rate_from),
      decimation_(decimation > 0 ? decimation : 1) {}

void WaveformRecorder::on_block(const SampleColumns& b) {
  const auto write = [&](std::size_t i) {
    writer_.write_row(grid_sample_row(b, i).data());
    ++rows_;
  };
  // Before full_rate_from the multiples of decimation, from the block's first
  // one on: the block's points are consecutive, so no k % decimation per point.
  const std::size_t full_rate = b.index_of(full_rate_from_);
  std::size_t i = b.index_of((b.first_k + decimation_ - 1) / decimation_ * decimation_);
  for (; i < full_rate; i += static_cast<std::size_t>(decimation_)) write(i);
  for (i = full_rate; i < b.count; ++i) write(i);
}

}  // namespace quorvane::simulation
