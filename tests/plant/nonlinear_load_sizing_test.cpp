// The reference non-linear load sized to its rating: the design formulas alone
// draw about a fifth more than S; sized, the load draws S, at any rating.
#include "nonlinear_load_sizing.h"

#include <gtest/gtest.h>

#include <cmath>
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

// The rounds of the sizing as the header describes them, from the public integration alone.
double scale_by_rounds(LoadParameters load) {
  const double rated = load.S;
  load.element_scale = 1.0;
  for (int round = 0; round < 8; ++round) {
    const double ratio = drawn_from_rated_supply(load).apparent / rated;
    load.element_scale *= ratio;
    if (std::fabs(ratio - 1.0) <= kSizingTolerance) break;
  }
  return load.element_scale;
}

TEST(NonlinearLoadSizing, ARememberedSizingIsTheSizingOfThatLoadBitForBit) {
  LoadParameters first = reference_load(1000.0, 220.0, 50.0);
  LoadParameters other_diodes = first;
  other_diodes.diode_on_resistance = 0.5;
  const LoadParameters other_rating = reference_load(700.0, 220.0, 50.0);
  const double expected_first = scale_by_rounds(first);
  const double expected_diodes = scale_by_rounds(other_diodes);
  const double expected_rating = scale_by_rounds(other_rating);
  ASSERT_NE(expected_first, expected_diodes);
  ASSERT_NE(expected_first, expected_rating);
  // Asked in turn, then again: each answer is its own load's, whatever was asked before it.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    EXPECT_EQ(rated_element_scale(first), expected_first);
    EXPECT_EQ(rated_element_scale(other_diodes), expected_diodes);
    EXPECT_EQ(rated_element_scale(other_rating), expected_rating);
  }
  first.element_scale = 3.0;  // not one of the values the sizing reads
  EXPECT_EQ(rated_element_scale(first), expected_first);
}

TEST(NonlinearLoadSizing, RefusesARatingThatCannotBeSized) {
  EXPECT_THROW(rated_element_scale(reference_load(0.0, 220.0, 50.0)), std::invalid_argument);
  EXPECT_THROW(rated_element_scale(reference_load(1000.0, 220.0, 1e308 * 10.0)), std::invalid_argument);
}

}  // namespace
}  // namespace quorvane::plant
