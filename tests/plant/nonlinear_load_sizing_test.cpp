// The reference non-linear load sized to its rating: the design formulas alone
// draw about a fifth more than S; sized, the load draws S, at any rating.
#include "nonlinear_load_sizing.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvane::plant {
namespace {

LoadParameters reference_load(double S, double U, double f) {
  LoadParameters load;
  load.kind = LoadKind::nonlinear;
  load.S = S;
  load.U = U;
  load.f = f;
  return load;
}

TEST(NonlinearLoadSizing, TheDesignFormulasDrawMoreThanTheRating) {
  const DrawnPower design = drawn_from_rated_supply(reference_load(1000.0, 220.0, 50.0));
  EXPECT_GT(design.apparent, 1150.0);
  EXPECT_LT(design.apparent, 1250.0);
  EXPECT_NEAR(design.active / design.apparent, 0.66, 0.03);  // the design's power factor
}

TEST(NonlinearLoadSizing, SizedItDrawsItsRatingAtEachRating) {
  struct Case {
    double S, U, f;
  };
  for (const Case c : {Case{1000.0, 220.0, 50.0}, Case{500.0, 230.0, 50.0}, Case{3000.0, 120.0, 60.0}}) {
    SCOPED_TRACE(c.S);
    LoadParameters load = reference_load(c.S, c.U, c.f);
    load.element_scale = rated_element_scale(load);
    EXPECT_GT(load.element_scale, 1.1);
    const DrawnPower sized = drawn_from_rated_supply(load);
    EXPECT_NEAR(sized.apparent / c.S, 1.0, 2.0 * kSizingTolerance);
  }
}

TEST(NonlinearLoadSizing, RefusesARatingThatCannotBeSized) {
  EXPECT_THROW(rated_element_scale(reference_load(0.0, 220.0, 50.0)), std::invalid_argument);
  EXPECT_THROW(rated_element_scale(reference_load(1000.0, 220.0, 1e308 * 10.0)), std::invalid_argument);
}

}  // namespace
}  // namespace quorvane::plant
