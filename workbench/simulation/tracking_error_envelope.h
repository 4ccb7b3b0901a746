// The tracking error the regulator is built to remove: the amplitude of the
// error's components at the regulated harmonics (those of the regulator's
// table: regulated_harmonics.h), over a sliding window of one fundamental cycle, updated once per carrier period.
// The error is first averaged over each carrier period, so switching ripple
// and the duty quantisation's broadband noise near the filter resonance
// (which no regulator section acts on) do not hide the settling.
#pragma once

#include <cstdint>
#include <vector>

namespace quorvane::simulation {

class TrackingErrorEnvelope {
 public:
  // `block` grid steps per carrier period, `blocks_per_cycle` carrier periods per fundamental cycle,
  // `harmonics` the multiples of the fundamental it measures.
  TrackingErrorEnvelope(std::int64_t block, std::int64_t blocks_per_cycle, std::vector<int> harmonics);
  const std::vector<int>& harmonics() const { return harmonics_; }

  // One grid step's error [V]; true when a new amplitude is ready.
  bool add(double error) {
    block_sum_ += error;
    if (++in_block_ < block_) return false;
    return finish_block();
  }
  // Grid steps until the next amplitude is ready (at least 1).
  std::int64_t until_update() const { return block_ - in_block_; }
  // The errors vref[i] - vo[i] of `count` grid steps, at most until_update(), added as add() would one by one.
  bool add(const double* vref, const double* vo, std::int64_t count) {
    double sum = block_sum_;
    for (std::int64_t i = 0; i < count; ++i) sum += vref[i] - vo[i];
    block_sum_ = sum;
    in_block_ += count;
    if (in_block_ < block_) return false;
    return finish_block();
  }
  // sqrt(sum of |E_h|^2) [V peak] over the last cycle; valid after the first full cycle.
  double amplitude() const { return amplitude_; }

 private:
  bool finish_block();
  std::int64_t block_;
  std::int64_t blocks_per_cycle_;
  std::vector<int> harmonics_;
  std::int64_t in_block_ = 0;
  double block_sum_ = 0.0;
  std::vector<double> ring_;             // block averages of the last cycle [V]
  std::vector<double> cos_, sin_;        // [harmonic][position]
  std::vector<double> sum_re_, sum_im_;  // [harmonic]
  std::int64_t blocks_ = 0;
  double amplitude_ = 0.0;
};

}  // namespace quorvane::simulation
