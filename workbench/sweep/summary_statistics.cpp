#include "summary_statistics.h"

#include <algorithm>
#include <cmath>

namespace quorvane::sweep {

double quantile(const std::vector<double>& sorted, double p) {
  const double at = p * static_cast<double>(sorted.size() - 1);
  const auto below = static_cast<std::size_t>(std::floor(at));
  const std::size_t above = std::min(below + 1, sorted.size() - 1);
  return sorted[below] + (sorted[above] - sorted[below]) * (at - static_cast<double>(below));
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
