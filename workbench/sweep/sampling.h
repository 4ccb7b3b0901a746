// The runs of a plan: run i's option values are a function of the plan and i
// alone (grid point i / samples, Monte Carlo sample i % samples), so results do
// not depend on the order, the worker count or the shard a run falls in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plan.h"

namespace quorvane::sweep {

struct Assignment {
  std::string name;
  Value value;
};

struct RunPoint {
  std::int64_t index = 0;
  std::int64_t grid_point = 0;
  std::int64_t sample = 0;              // Monte Carlo sample (0 without Monte Carlo)
  std::vector<Assignment> assignments;  // base (but the varied options), then axes, then random values
};

RunPoint run_point(const Plan& plan, std::int64_t index);

// The value of `v` at `position`: in σ for a normal distribution, as a
// fraction of the width (-1 to 1) for a uniform one.
double variation_value(const Variation& v, double position);

// The largest |position| a draw of `v` can reach: 1 for a uniform one; for a
// normal one its truncation, else what the generator's uniforms allow
// (kWidestNormalDraw).
double widest_position(const Variation& v);

// |z| of a normal draw is at most sqrt(-2 ln u) with u at least 2^-54 (uniform_open's smallest value).
extern const double kWidestNormalDraw;  // 8.65 [σ]

// A uniform double in (0, 1) from a counter-based generator: the same
// (seed, sample, stream) always gives the same number.
double uniform_open(std::uint64_t seed, std::int64_t sample, std::uint64_t stream);

// One Monte Carlo value of `v` for (seed, sample); `stream` tells parameters apart.
double sample_value(const Variation& v, std::uint64_t seed, std::int64_t sample, std::uint64_t stream);

}  // namespace quorvane::sweep
