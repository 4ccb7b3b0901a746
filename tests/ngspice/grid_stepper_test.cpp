// Stepping a variable-step simulator onto the host grid.
#include "grid_stepper.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvane::ngspice {
namespace {

constexpr double kDt = 1e-6;  // [s]

// One stepper is walked through all three of its grid points. A point is due only until it has
// been served, so asking again at 1 us after serving point 1 gives -1 and not 1.
TEST(GridStepper, ServesTheGridPointsInOrderWithinTolerance) {
  GridStepper stepper(3, kDt);
  EXPECT_EQ(stepper.grid_point_at(0.0), 0);
  stepper.served(0, false);
  EXPECT_EQ(stepper.grid_point_at(0.5e-6), -1);  // between grid points
  // Half a picosecond early or late still counts as being on the grid point, because a simulator's
  // own time carries rounding. The next test shows that 2 ps late is already too much.
  EXPECT_EQ(stepper.grid_point_at(1e-6 - 0.5e-12), 1);
  EXPECT_EQ(stepper.grid_point_at(1e-6 + 0.5e-12), 1);
  stepper.served(1, false);
  EXPECT_EQ(stepper.grid_point_at(1e-6), -1);  // already served
  stepper.served(2, false);
  EXPECT_EQ(stepper.grid_point_at(3e-6), -1);  // past the last grid point: nothing more is due
  EXPECT_EQ(stepper.served_count(), 3);
}

// Point 1 is due at 1 us. A time 2 ps beyond it means the step ran over the point, and the stepper
// throws instead of handing the controller a late sample.
TEST(GridStepper, AStepThatPassesAGridPointIsAnError) {
  GridStepper stepper(10, kDt);
  stepper.served(0, false);
  EXPECT_THROW(stepper.grid_point_at(1e-6 + 2e-12), std::runtime_error);
}

struct StepCase {
  const char* why;
  double t;         // [s] start of the step
  bool changed;     // the sources changed at grid point 1
  double proposed;  // [s] ngspice's step
  double expected;  // [s]
};

// Points 0 and 1 are served in each case, so the next target is 2 us. From 1 us a proposed 0.9 us
// would leave a sliver of 0.1 us, so the remaining 1 us is split into two steps of 0.5 us.
TEST(GridStepper, ShapesStepsToLandOnTheNextGridPoint) {
  const StepCase cases[] = {
      {"a long step lands on the grid point", 1e-6, false, 5e-6, 1e-6},
      {"a step that just reaches it is kept", 1e-6, false, 1e-6, 1e-6},
      {"a short step is kept", 1e-6, false, 0.3e-6, 0.3e-6},
      {"no sliver: two halves instead", 1e-6, false, 0.9e-6, 0.5e-6},
      {"from between grid points", 1.6e-6, false, 1e-6, 0.4e-6},
      {"after a source change: a settling step", 1e-6, true, 1e-6, GridStepper::kSettleStep},
      {"after a source change: a shorter step is kept", 1e-6, true, 1e-10, 1e-10},
      {"after the settling step: on to the grid point", 1e-6 + 1e-9, true, 1e-6, 1e-6 - 1e-9},
  };
  for (const StepCase& c : cases) {
    GridStepper stepper(10, kDt);
    stepper.served(0, false);
    stepper.served(1, c.changed);
    double delta = c.proposed;
    stepper.shape_step(c.t, delta);
    EXPECT_NEAR(delta, c.expected, 1e-18) << c.why;
    // Whatever step is chosen, it must not pass the next grid point, since grid_point_at throws
    // once the time is beyond the tolerance.
    EXPECT_LE(c.t + delta, 2e-6 + GridStepper::kGridTolerance) << c.why;
  }
}

TEST(GridStepper, LandsExactlyEvenWhereTheStepIsNotABinaryFraction) {
  const double dt = 0.7e-6;  // [s]
  GridStepper stepper(1000, dt);
  double t = 0.0;
  stepper.served(0, false);
  for (std::int64_t k = 1; k < 1000; ++k) {
    // A proposal of 1 s is far longer than the grid step, so each landing is the stepper's own
    // work. The time is summed over 999 steps, and rounding must not build up beyond the tolerance
    // on the way.
    double delta = 1.0;
    stepper.shape_step(t, delta);
    t += delta;
    ASSERT_EQ(stepper.grid_point_at(t), k);
    stepper.served(k, false);
  }
}

}  // namespace
}  // namespace quorvane::ngspice
