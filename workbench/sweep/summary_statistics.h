// Statistics of one metric over the runs of a sweep.
#pragma once

#include <cstddef>
#include <vector>

namespace quorvane::sweep {

struct Statistics {
  std::size_t count = 0;  // finite values
  double mean = 0.0;
  double sigma = 0.0;           // sample standard deviation (n - 1); 0 for one value
  double q01 = 0.0, q99 = 0.0;  // 1 % and 99 % quantiles, interpolated linearly between order statistics
  double min = 0.0, max = 0.0;
};

// Over the finite values of `values`; count 0 when there are none.
Statistics statistics(std::vector<double> values);

// The quantile p in [0, 1] of sorted values (numpy's default, "linear").
double quantile(const std::vector<double>& sorted, double p);

// Where the quantile p of `count` sorted values lies: between the values at
// `below` and `above`, `fraction` of the way.
struct QuantilePosition {
  std::size_t below = 0, above = 0;
  double fraction = 0.0;
  double between(double low, double high) const { return low + (high - low) * fraction; }
};
QuantilePosition quantile_position(std::size_t count, double p);

}  // namespace quorvane::sweep
