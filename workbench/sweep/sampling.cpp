#include "sampling.h"

#include <algorithm>
#include <cmath>

namespace quorvane::sweep {
namespace {

// SplitMix64's output function: a bijection of 64-bit words with good mixing.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

constexpr double kPi = 3.14159265358979323846;
constexpr int kMaxDraws = 4096;  // truncation at 0.5 sigma keeps 38 % of the draws

// A standard normal number from draws `draw` (Box-Muller on two uniforms).
double standard_normal(std::uint64_t seed, std::int64_t sample, std::uint64_t stream, int draw) {
  const std::uint64_t base = (stream << 16) + 2u * static_cast<std::uint64_t>(draw);
  const double u1 = uniform_open(seed, sample, base);
  const double u2 = uniform_open(seed, sample, base + 1u);
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
}

}  // namespace

const double kWidestNormalDraw = std::sqrt(-2.0 * std::log(0x1p-54));

double variation_value(const Variation& v, double position) {
  if (v.distribution == Distribution::normal_sigma) return v.nominal + v.width * position;
  return v.nominal * (1.0 + v.width / 100.0 * position);
}

double widest_position(const Variation& v) {
  if (v.distribution == Distribution::uniform_percent) return 1.0;
  return v.truncate ? *v.truncate : kWidestNormalDraw;
}

double uniform_open(std::uint64_t seed, std::int64_t sample, std::uint64_t stream) {
  const std::uint64_t bits = mix(mix(mix(seed) ^ static_cast<std::uint64_t>(sample)) ^ stream);
  // 53 random bits, centred in their interval: never 0, never 1.
  return (static_cast<double>(bits >> 11) + 0.5) * 0x1p-53;
}

double sample_value(const Variation& v, std::uint64_t seed, std::int64_t sample, std::uint64_t stream) {
  if (v.distribution == Distribution::uniform_percent) {
    const double u = uniform_open(seed, sample, stream << 16);
    return variation_value(v, 2.0 * u - 1.0);
  }
  double z = standard_normal(seed, sample, stream, 0);
  if (v.truncate) {
    for (int draw = 1; std::fabs(z) > *v.truncate && draw < kMaxDraws; ++draw) {
      z = standard_normal(seed, sample, stream, draw);
    }
    z = std::fmax(-*v.truncate, std::fmin(*v.truncate, z));
  }
  return variation_value(v, z);
}

RunPoint run_point(const Plan& plan, std::int64_t index) {
  RunPoint p;
  p.index = index;
  const std::int64_t samples = plan.samples();
  p.grid_point = index / samples;
  p.sample = index % samples;
  // A [base] value that a Monte Carlo variation draws around is given by the variation.
  const auto varied = [&](const std::string& name) {
    if (!plan.monte_carlo) return false;
    const auto& vary = plan.monte_carlo->variations;
    return std::any_of(vary.begin(), vary.end(), [&](const Variation& v) { return v.name == name; });
  };
  for (const Setting& s : plan.base) {
    if (!varied(s.name)) p.assignments.push_back({s.name, s.value});
  }
  // Mixed radix over the axes, the last varying fastest.
  std::int64_t rest = p.grid_point;
  std::vector<Assignment> axis_values(plan.axes.size());
  for (std::size_t a = plan.axes.size(); a-- > 0;) {
    const std::int64_t n = plan.axes[a].size();
    axis_values[a] = {plan.axes[a].name, plan.axes[a].value(rest % n)};
    rest /= n;
  }
  p.assignments.insert(p.assignments.end(), axis_values.begin(), axis_values.end());
  if (plan.monte_carlo) {
    // The same sample draws the same tolerances at every grid point.
    const auto& vary = plan.monte_carlo->variations;
    for (std::size_t i = 0; i < vary.size(); ++i) {
      Value v;
      v.is_number = true;
      v.number = sample_value(vary[i], plan.monte_carlo->seed, p.sample, i + 1u);
      p.assignments.push_back({vary[i].name, v});
    }
  }
  return p;
}

}  // namespace quorvane::sweep
