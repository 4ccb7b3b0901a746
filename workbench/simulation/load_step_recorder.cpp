/*
 * Reduces the blocks of a run to one percentage per carrier period after the load step. The
 * constructor fixes the number of whole periods and the scale. on_block carries an unfinished
 * period from block to block in sum_ and in_period_, so blocks must come in order but may be cut
 * anywhere.
 */
#include "load_step_recorder.h"

#include <algorithm>
#include <cmath>

namespace quorvane::simulation {

LoadStepRecorder::LoadStepRecorder(std::int64_t step_k, std::int64_t steps, std::int64_t carrier_steps, double dt,
                                   double reference_peak)
    : step_k_(step_k), carrier_steps_(std::max<std::int64_t>(1, carrier_steps)) {
  // Both bounds in double first: a step far outside the run, or a tiny dt, cannot overflow.
  const double limit = std::floor(kRecordLimit / (static_cast<double>(carrier_steps_) * dt));
  const double after =
      std::floor((static_cast<double>(steps) - static_cast<double>(step_k)) / static_cast<double>(carrier_steps_));
  const double periods = std::fmin(limit, after);
  periods_ = periods > 0.0 ? static_cast<std::int64_t>(periods) : 0;
  // Joins the mean's division to the percentage; without a positive reference each figure is NaN.
  scale_ = reference_peak > 0.0 ? 100.0 / (static_cast<double>(carrier_steps_) * reference_peak) : std::nan("");
  deviation_.period_s = static_cast<double>(carrier_steps_) * dt;
  deviation_.percent.reserve(static_cast<std::size_t>(periods_));
}

void LoadStepRecorder::on_block(const SampleColumns& b) {
  for (std::size_t i = b.index_of(step_k_); i < b.count;) {
    if (static_cast<std::int64_t>(deviation_.percent.size()) == periods_) return;
    // Stops at the block's end or the period's, whichever is nearer: with 100 steps a period and
    // 30 already summed, 256 points split into 70, 100 and 86.
    const std::size_t to = i + static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(b.count - i),
                                                                               carrier_steps_ - in_period_));
    double sum = sum_;  // one chain, point after point
    for (std::size_t j = i; j < to; ++j) sum += b.vo[j] - b.vref[j];
    sum_ = sum;
    in_period_ += static_cast<std::int64_t>(to - i);
    i = to;
    if (in_period_ < carrier_steps_) return;
    deviation_.percent.push_back(sum_ * scale_);
    sum_ = 0.0;
    in_period_ = 0;
  }
}

}  // namespace quorvane::simulation
