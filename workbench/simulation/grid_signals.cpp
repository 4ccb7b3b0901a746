#include "grid_signals.h"

#include <cmath>

#include "angles.h"

namespace quorvane::simulation {

GridSine::GridSine(double amplitude, double frequency, double offset, double dt)
    : amplitude_(amplitude), frequency_(frequency), offset_(offset), dt_(dt) {
  if (amplitude == 0.0 || frequency == 0.0) {
    table_.assign(1, offset);
    return;
  }
  const double steps_per_period = 1.0 / (frequency * dt);
  const double whole = std::round(steps_per_period);
  if (whole >= 1.0 && whole <= static_cast<double>(kMaxTabulatedSteps) &&
      std::fabs(steps_per_period - whole) <= 1e-9 * whole) {
    table_.resize(static_cast<std::size_t>(whole));
    for (std::size_t k = 0; k < table_.size(); ++k) table_[k] = compute(static_cast<std::int64_t>(k));
  }
}

double GridSine::compute(std::int64_t k) const {
  const double t = static_cast<double>(k) * dt_;  // [s]
  return amplitude_ * std::sin(kTwoPi * frequency_ * t) + offset_;
}

}  // namespace quorvane::simulation
