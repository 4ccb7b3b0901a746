/*
 * Reduces one metric's values to a count, mean, spread, range and two quantiles. statistics()
 * drops the non-finite values and sorts its own copy, and quantile() then reads that sorted copy
 * at the position quantile_position() works out.
 */
#include "summary_statistics.h"

#include <algorithm>
#include <cmath>

namespace quorvane::sweep {

QuantilePosition quantile_position(std::size_t count, double p) {
  // `count` must be at least 1, because count - 1 wraps around at zero. Five values and p = 0.99
  // give 3.96: below 3, above 4, fraction 0.96.
  const double at = p * static_cast<double>(count - 1);
  QuantilePosition q;
  q.below = static_cast<std::size_t>(std::floor(at));
  q.above = std::min(q.below + 1, count - 1);
  q.fraction = at - static_cast<double>(q.below);
  return q;
}

double quantile(const std::vector<double>& sorted, double p) {
  const QuantilePosition q = quantile_position(sorted.size(), p);
  return q.between(sorted[q.below], sorted[q.above]);
}

Statistics statistics(std::vector<double> values) {
  values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return !std::isfinite(v); }), values.end());
  Statistics s;
  s.count = values.size();
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  double sum = 0.0;
  for (double v : values) sum += v;
  s.mean = sum / static_cast<double>(values.size());
  double square_sum = 0.0;
  for (double v : values) square_sum += (v - s.mean) * (v - s.mean);
  s.sigma = values.size() > 1 ? std::sqrt(square_sum / static_cast<double>(values.size() - 1)) : 0.0;
  s.q01 = quantile(values, 0.01);
  s.q99 = quantile(values, 0.99);
  s.min = values.front();
  s.max = values.back();
  return s;
}

}  // namespace quorvane::sweep
