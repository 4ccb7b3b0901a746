#include "waveform_recorder.h"

#include <algorithm>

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
  // Before full_rate_from the multiples of decimation from the next one on;
  // the block's points are consecutive, so no k % decimation per point.
  const std::size_t full_rate = b.index_of(full_rate_from_);
  const std::int64_t from = std::max(b.first_k, next_decimated_);
  std::size_t i = b.index_of((from + decimation_ - 1) / decimation_ * decimation_);
  if (i < full_rate) {
    for (; i < full_rate; i += static_cast<std::size_t>(decimation_)) write(i);
    const std::int64_t last = b.first_k + static_cast<std::int64_t>(i) - decimation_;
    next_decimated_ = (last / decimation_ + 1) * decimation_;
  }
  for (i = full_rate; i < b.count; ++i) write(i);
}

}  // namespace quorvane::simulation
