#include "grid_stepper.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace quorvane::ngspice {

GridStepper::GridStepper(std::int64_t steps, double dt) : steps_(steps), dt_(dt) {}

std::int64_t GridStepper::grid_point_at(double t) const {
  if (next_ >= steps_) return -1;
  const double due = grid_time(next_);
  if (std::fabs(t - due) <= kGridTolerance) return next_;
  if (t > due) {
    throw std::runtime_error("the simulator stepped past grid point " + std::to_string(next_) +
                             " (t = " + std::to_string(due) + " s) to t = " + std::to_string(t) + " s");
  }
  return -1;
}

void GridStepper::served(std::int64_t k, bool sources_changed) {
  next_ = k + 1;
  settle_pending_ = sources_changed;
}

void GridStepper::shape_step(double t, double& delta) const {
  if (next_ == 0) return;                         // the initial point t = 0 is the operating point, not a step
  const double remaining = grid_time(next_) - t;  // [s] to the next grid point
  if (remaining <= kGridTolerance) return;
  if (settle_pending_ && std::fabs(t - grid_time(next_ - 1)) <= kGridTolerance) {
    if (delta > kSettleStep) delta = kSettleStep;
    return;
  }
  if (delta >= remaining) {
    delta = remaining;
  } else if (remaining - delta < 0.25 * delta) {
    delta = 0.5 * remaining;  // two even steps rather than one and a sliver
  }
}

}  // namespace quorvane::ngspice
