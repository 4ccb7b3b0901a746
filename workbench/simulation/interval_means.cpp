#include "interval_means.h"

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

IntervalMeans::Row IntervalMeans::finished(const Pending& p) const {
  Row row = p.row;
  for (int c = 0; c < kAveragedColumns; ++c) row[1 + c] = p.sum[c] / p.weight;
  return row;
}

}  // namespace quorvane::simulation
