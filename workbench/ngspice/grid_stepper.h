// Makes a variable-step simulator meet a fixed host grid t = k dt: every step
// is cut so that it lands exactly on the next grid point, and a short settling
// step follows each change of the sources, because the trapezoidal rule would
// otherwise spread the change over the whole first step (half a step late).
#pragma once

#include <cstdint>

namespace quorvane::ngspice {

class GridStepper {
 public:
  static constexpr double kSettleStep = 1e-9;      // [s] first step after a source change
  static constexpr double kGridTolerance = 1e-12;  // [s] an accepted time this close is on the grid

  // Grid points k = 0 .. steps - 1 of the step dt [s].
  GridStepper(std::int64_t steps, double dt);

  // The grid point that an accepted time t [s] lies on, if it is the next one
  // due; -1 for a time between grid points. Throws std::runtime_error if t
  // has passed the next grid point without landing on it.
  std::int64_t grid_point_at(double t) const;

  // Grid point k has been served; `sources_changed`: the sources take new
  // values from k on.
  void served(std::int64_t k, bool sources_changed);

  // Cuts a step proposed from the accepted time t [s] so that it neither
  // passes the next grid point nor leaves a sliver before it.
  void shape_step(double t, double& delta) const;

  std::int64_t served_count() const { return next_; }
  double grid_time(std::int64_t k) const { return static_cast<double>(k) * dt_; }

 private:
  std::int64_t steps_;
  double dt_;
  std::int64_t next_ = 0;        // next grid point due
  bool settle_pending_ = false;  // the sources changed at grid point next_ - 1
};

}  // namespace quorvane::ngspice
