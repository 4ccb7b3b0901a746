#include "peak_times_recorder.h"

#include <cmath>

#include "column_reductions.h"

namespace quorvane::simulation {
namespace {

// A NaN value leaves the peak as it is (the verdict counts non-finite points apart).
// The block's peak first, in vector lanes; only a block that raises it is
// searched, for the first point at its new value: the point a scan raising it
// point by point would have kept.
void raise(PeakAt& peak, const double* values, const SampleColumns& b, double dt) {
  const double raised = raise_peak_of_abs(peak.value, values, 0, b.count);
  if (!(raised > peak.value)) return;
  std::size_t i = 0;
  while (std::fabs(values[i]) != raised) ++i;
  peak.value = raised;
  peak.time = static_cast<double>(b.first_k + static_cast<std::int64_t>(i)) * dt;
}

}  // namespace

void PeakTimesRecorder::on_block(const SampleColumns& block) {
  raise(il_, block.il, block, dt_);
  raise(vo_, block.vo, block, dt_);
}

}  // namespace quorvane::simulation
