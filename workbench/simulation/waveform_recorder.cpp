#include "waveform_recorder.h"

#include "grid_sample_row.h"

namespace quorvane::simulation {

WaveformRecorder::WaveformRecorder(std::ostream& stream, std::int64_t full_rate_from, std::int64_t decimation)
    : writer_(stream, grid_sample_names(), trace::NumberForm::decimal),
      full_rate_from_(full_rate_from),
      decimation_(decimation > 0 ? decimation : 1) {}

void WaveformRecorder::on_sample(const GridSample& s) {
  if (s.k < full_rate_from_) {
    // Grid points arrive in increasing order: the next one to keep is known,
    // so no k % decimation per step, only per row.
    if (s.k < next_decimated_) return;
    const bool kept = s.k == next_decimated_ || s.k % decimation_ == 0;
    next_decimated_ = (s.k / decimation_ + 1) * decimation_;
    if (!kept) return;
  }
  const auto row = grid_sample_row(s);
  writer_.write_row(row.data());
  ++rows_;
}

}  // namespace quorvane::simulation
