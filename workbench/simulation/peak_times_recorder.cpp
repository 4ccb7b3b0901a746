#include "peak_times_recorder.h"

#include <cmath>

namespace quorvane::simulation {
namespace {

// A NaN value leaves the peak as it is (the verdict counts non-finite points apart).
void raise(PeakAt& peak, const double* values, const SampleColumns& b, double dt) {
  for (std::size_t i = 0; i < b.count; ++i) {
    const double magnitude = std::fabs(values[i]);
    if (magnitude > peak.value) {
      peak.value = magnitude;
      peak.time = static_cast<double>(b.first_k + static_cast<std::int64_t>(i)) * dt;
    }
  }
}

}  // namespace

void PeakTimesRecorder::on_block(const SampleColumns& block) {
  raise(il_, block.il, block, dt_);
  raise(vo_, block.vo, block, dt_);
}

}  // namespace quorvane::simulation
