// The host's source signals at grid point k: the voltage reference and the DC
// link, both functions of t = k dt (never of a running sum).
#pragma once

#include <cstdint>
#include <vector>

namespace quorvane::simulation {

// amplitude sin(2 pi f k dt) + offset. When a period spans a whole number of
// steps the values of one period are tabulated once (a sine per call would
// cost more than the controller step); otherwise each is computed.
class GridSine {
 public:
  static constexpr std::int64_t kMaxTabulatedSteps = 4'000'000;
  GridSine(double amplitude, double frequency, double offset, double dt);
  double at(std::int64_t k) const {
    if (!table_.empty()) return table_[static_cast<std::size_t>(k % static_cast<std::int64_t>(table_.size()))];
    return compute(k);
  }

 private:
  double compute(std::int64_t k) const;
  double amplitude_, frequency_, offset_, dt_;
  std::vector<double> table_;
};

}  // namespace quorvane::simulation
