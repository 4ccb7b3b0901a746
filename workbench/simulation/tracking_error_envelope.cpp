/*
 * Keeps a running Fourier sum of the error at the chosen harmonics over the last cycle, corrected
 * block by block. Both add() overloads gather one block and then call finish_block(), which stores
 * the block's average in a one-cycle ring and updates the sums. The constructor tabulates the
 * cosines and sines those updates use.
 */
#include "tracking_error_envelope.h"

#include <cmath>
#include <utility>

#include "angles.h"

namespace quorvane::simulation {

// Sizes below 1 become 1, so the divisions and the modulo in finish_block() never meet a zero.
TrackingErrorEnvelope::TrackingErrorEnvelope(std::int64_t block, std::int64_t blocks_per_cycle,
                                             std::vector<int> harmonics)
    : block_(block > 0 ? block : 1),
      blocks_per_cycle_(blocks_per_cycle > 0 ? blocks_per_cycle : 1),
      harmonics_(std::move(harmonics)),
      sum_re_(harmonics_.size(), 0.0),
      sum_im_(harmonics_.size(), 0.0) {
  const auto n = static_cast<std::size_t>(blocks_per_cycle_);
  ring_.assign(n, 0.0);
  cos_.resize(n * harmonics_.size());
  sin_.resize(n * harmonics_.size());
  for (std::size_t h = 0; h < harmonics_.size(); ++h) {
    for (std::size_t p = 0; p < n; ++p) {
      const double angle = kTwoPi * harmonics_[h] * static_cast<double>(p) / static_cast<double>(n);
      cos_[h * n + p] = std::cos(angle);
      sin_[h * n + p] = -std::sin(angle);
    }
  }
}

bool TrackingErrorEnvelope::finish_block() {
  const double average = block_sum_ / static_cast<double>(block_);
  block_sum_ = 0.0;
  in_block_ = 0;
  const auto n = static_cast<std::size_t>(blocks_per_cycle_);
  const auto p = static_cast<std::size_t>(blocks_ % blocks_per_cycle_);
  // A slot has the same angle in every cycle, because the harmonics are whole multiples, so
  // swapping its average changes each sum by the difference times one table entry.
  const double change = average - ring_[p];
  ring_[p] = average;
  ++blocks_;
  for (std::size_t h = 0; h < harmonics_.size(); ++h) {
    if (p + 1 == n) {
      // Once per cycle the sums are formed afresh, so rounding does not build up.
      double re = 0.0, im = 0.0;
      for (std::size_t q = 0; q < n; ++q) {
        re += ring_[q] * cos_[h * n + q];
        im += ring_[q] * sin_[h * n + q];
      }
      sum_re_[h] = re;
      sum_im_[h] = im;
    } else {
      sum_re_[h] += change * cos_[h * n + p];
      sum_im_[h] += change * sin_[h * n + p];
    }
  }
  // With 200 blocks per cycle, the 200th block gives the first amplitude.
  if (blocks_ < blocks_per_cycle_) return false;
  double square = 0.0;
  for (std::size_t h = 0; h < harmonics_.size(); ++h) square += sum_re_[h] * sum_re_[h] + sum_im_[h] * sum_im_[h];
  amplitude_ = 2.0 / static_cast<double>(n) * std::sqrt(square);
  return true;
}

}  // namespace quorvane::simulation
