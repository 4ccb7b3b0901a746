#include "interval_means.h"

#include <algorithm>

namespace quorvane::simulation {

IntervalMeans::IntervalMeans(std::int64_t decimation, std::int64_t end)
    : decimation_(decimation > 0 ? decimation : 1), end_(end) {}

IntervalMeans::Pending& IntervalMeans::slot(std::int64_t k) {
  if (low_.k == k || low_.k < 0) {
    low_.k = k;
    return low_;
  }
  high_.k = k;
  return high_;
}

void IntervalMeans::accumulate(Pending& p, const SampleColumns& b, std::size_t i, double w) {
  const double values[kAveragedColumns] = {b.vref[i], b.vo[i], b.il[i], b.i_load[i], b.vbridge[i], b.vdc[i]};
  for (int c = 0; c < kAveragedColumns; ++c) p.sum[c] += w * values[c];
  p.weight += w;
}

std::size_t IntervalMeans::whole_weight_run(const SampleColumns& b, std::size_t i, std::size_t to, Pending*& into) {
  const std::int64_t j = b.first_k + static_cast<std::int64_t>(i);
  const std::int64_t below = row_below(j);
  const std::int64_t d = j - below, twice = 2 * d;
  if (d == 0 || twice == decimation_ || j + 1 >= end_) return 0;  // a row's point, a half weight, the last point
  // The points left in this half of the interval: those before the row above, or those after it.
  std::int64_t run_end = twice < decimation_ ? below + (decimation_ + 1) / 2 : below + decimation_;
  into = nullptr;
  if (twice < decimation_) {
    into = &slot(below);
  } else if (decimation_ < end_ - below) {
    into = &slot(below + decimation_);
  }
  if (low_.k >= 0) run_end = std::min(run_end, low_.k + decimation_ / 2);  // the point that completes a row
  run_end = std::min({run_end, end_ - 1, b.first_k + static_cast<std::int64_t>(to)});
  return run_end > j ? static_cast<std::size_t>(run_end - j) : 0;
}

void IntervalMeans::add_run(Pending* into, const SampleColumns& b, std::size_t i, std::size_t count) {
  if (into != nullptr) {
    // Weight 1: w * x is x, so each sum adds the values themselves.
    const double* const columns[kAveragedColumns] = {b.vref, b.vo, b.il, b.i_load, b.vbridge, b.vdc};
    for (int c = 0; c < kAveragedColumns; ++c) {
      double sum = into->sum[c];
      for (std::size_t r = i; r < i + count; ++r) sum += columns[c][r];
      into->sum[c] = sum;
    }
    into->weight += static_cast<double>(count);  // whole and half counts: exact, as one at a time
  }
  const std::int64_t j = b.first_k + static_cast<std::int64_t>(i);
  const std::int64_t below = row_below(j);
  next_j_ = j + static_cast<std::int64_t>(count);
  below_ = below;
  offset_ = next_j_ - below;
  if (offset_ == decimation_) {
    below_ = next_j_;
    offset_ = 0;
  }
}

IntervalMeans::Row IntervalMeans::finished(const Pending& p) const {
  Row row = p.row;
  for (int c = 0; c < kAveragedColumns; ++c) row[1 + c] = p.sum[c] / p.weight;
  return row;
}

}  // namespace quorvane::simulation
