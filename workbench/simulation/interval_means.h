// The decimated rows of waveforms.csv: the measured signals (vref, vo, il,
// i_load, vbridge, vdc) as their mean over the decimation interval centred on
// the row's grid point, so a row does not strobe the switching ripple at one
// phase of the carrier (a decimation of 50 on a 100-step carrier read the
// fundamental 0.28 % high); the controller's outputs and the gates as sampled
// at the point. Each interval spans `decimation` steps: points within half of it
// count once, a point exactly half an interval away (even decimation) half to
// each of its two rows. An interval cut by the run's start, the full-rate rows
// or the run's end is the mean over its part inside.
#pragma once

#include <array>
#include <cstdint>

#include "grid_sample_row.h"

namespace quorvane::simulation {

constexpr int kAveragedColumns = 6;  // vref, vo, il, i_load, vbridge, vdc: columns 1 .. 6

class IntervalMeans {
 public:
  using Row = std::array<double, kGridSampleColumns>;
  // Rows at multiples of `decimation` before `end` (the first full-rate point).
  IntervalMeans(std::int64_t decimation, std::int64_t end);
  // Point k of the block (points come in increasing k, each once, all before `end`);
  // `emit(row)` for each row complete.
  template <typename Emit>
  void add(const SampleColumns& b, std::size_t i, Emit&& emit);
  // Points [from, to) of the block, as add() point by point would, bit for
  // bit: a run of points that only add to one row's sums is summed column by
  // column (each sum still one chain, in the order of the points).
  template <typename Emit>
  void add_points(const SampleColumns& b, std::size_t from, std::size_t to, Emit&& emit);
  // The rows still open (the run ended, or the full-rate rows begin): emitted as they stand.
  template <typename Emit>
  void flush(Emit&& emit);

 private:
  struct Pending {
    std::int64_t k = -1;  // the row's grid point; -1: none
    Row row{};            // sampled at k (once seen)
    bool sampled = false;
    std::array<double, kAveragedColumns> sum{};
    double weight = 0.0;
  };
  void accumulate(Pending& p, const SampleColumns& b, std::size_t i, double w);
  // How many points from i on (before `to`) add with weight 1 to one row and
  // to nothing else, sample no row and complete none; the row they add to in
  // `into` (null: a run past the last row, which adds to none).
  std::size_t whole_weight_run(const SampleColumns& b, std::size_t i, std::size_t to, Pending*& into);
  void add_run(Pending* into, const SampleColumns& b, std::size_t i, std::size_t count);
  Row finished(const Pending& p) const;
  Pending& slot(std::int64_t k);
  // The row at or before point j: counted on from the last point, divided out only after a jump.
  std::int64_t row_below(std::int64_t j) const { return j == next_j_ ? below_ : j / decimation_ * decimation_; }

  std::int64_t decimation_;
  std::int64_t end_;
  Pending low_, high_;        // the rows k and k + decimation whose intervals are filling
  std::int64_t next_j_ = -1;  // the point after the last one added
  std::int64_t below_ = 0;    // the row at or before next_j_
  std::int64_t offset_ = 0;   // next_j_ - below_
};

template <typename Emit>
void IntervalMeans::add(const SampleColumns& b, std::size_t i, Emit&& emit) {
  const std::int64_t j = b.first_k + static_cast<std::int64_t>(i);
  // The row at or before j, counted on from the last point rather than divided out (a division a point).
  if (j != next_j_) {
    below_ = j / decimation_ * decimation_;
    offset_ = j - below_;
  }
  const std::int64_t below = below_, d = offset_;
  next_j_ = j + 1;
  if (++offset_ == decimation_) {
    below_ = j + 1;
    offset_ = 0;
  }
  const std::int64_t twice = 2 * d;
  // Within half an interval of the row below, and of the row above (a half weight at exactly half).
  const double w_below = twice < decimation_ ? 1.0 : twice == decimation_ ? 0.5 : 0.0;
  const double w_above = twice > decimation_ ? 1.0 : twice == decimation_ ? 0.5 : 0.0;
  if (w_below > 0.0) accumulate(slot(below), b, i, w_below);
  // (Compared as a difference: a decimation near the largest integer must not overflow the sum.)
  if (w_above > 0.0 && decimation_ < end_ - below) accumulate(slot(below + decimation_), b, i, w_above);
  if (d == 0) {
    Pending& p = slot(below);
    p.row = grid_sample_row(b, i);
    p.sampled = true;
  }
  // The row below is complete at its last point: half an interval on, or the last point before `end`.
  if (low_.k >= 0 && (j >= low_.k + decimation_ / 2 || j + 1 >= end_)) {
    if (low_.sampled) emit(finished(low_));
    low_ = high_;
    high_ = Pending{};
  }
  if (j + 1 >= end_) flush(emit);
}

template <typename Emit>
void IntervalMeans::add_points(const SampleColumns& b, std::size_t from, std::size_t to, Emit&& emit) {
  std::size_t i = from;
  while (i < to) {
    Pending* into = nullptr;
    const std::size_t run = whole_weight_run(b, i, to, into);
    if (run == 0) {
      add(b, i, emit);
      ++i;
    } else {
      add_run(into, b, i, run);
      i += run;
    }
  }
}

template <typename Emit>
void IntervalMeans::flush(Emit&& emit) {
  for (Pending* p : {&low_, &high_}) {
    if (p->k >= 0 && p->sampled) emit(finished(*p));
    *p = Pending{};
  }
}

}  // namespace quorvane::simulation
