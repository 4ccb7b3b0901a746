// The loop judged as a conditionally stable one: the unstable poles and the
// sections that cause them, each resonant section's margin, and the delay
// margin against the crossovers' own phase margins.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "angles.h"
#include "loop_margins.h"
#include "loop_model.h"
#include "loop_poles.h"

namespace quorvane {
namespace {

// Sets only the filter values; the other parameters keep their defaults.
plant::PowerStageParameters stage_of(double L, double C) {
  plant::PowerStageParameters stage;
  stage.L = L;
  stage.C = C;
  return stage;
}

// Margins of each section from an independent model of the loop (whole degrees).
TEST(SectionMargins, MatchAnIndependentModel) {
  struct Case {
    double L, C;  // [H], [F]
    int harmonic;
    double margin;  // [deg]
  };
  // The last two rows are negative: sections 9 and 11 of the 3 mH, 40 uF stage are the ones the
  // UnstablePoles test expects to be named.
  const Case cases[] = {{1e-3, 20e-6, 1, 85.0},  {1e-3, 20e-6, 3, 68.0},  {1e-3, 20e-6, 5, 88.0},
                        {1e-3, 20e-6, 7, 79.0},  {1e-3, 20e-6, 9, 69.0},  {1e-3, 20e-6, 11, 60.0},
                        {3e-3, 40e-6, 9, -87.0}, {3e-3, 40e-6, 11, -72.0}};
  for (const Case& c : cases) {
    const analysis::LoopModel model(stage_of(c.L, c.C), kLibraryTable, {});
    // Without this flag a section missing from the result would pass unnoticed, since the checks
    // run only on a match.
    bool found = false;
    for (const analysis::SectionMargin& s : analysis::section_margins(model, kLibraryTable)) {
      if (s.harmonic != c.harmonic) continue;
      found = true;
      EXPECT_NEAR(s.margin, c.margin, 1.0) << "L " << c.L << ", C " << c.C << ", h" << c.harmonic;
      EXPECT_NEAR(s.frequency, 50.0 * c.harmonic, 1e-3);
      // The margin is what the phase leaves of 90 degrees on either side: a phase of 5 or -5 gives
      // 85, and 177 gives -87.
      EXPECT_NEAR(s.margin, 90.0 - std::fabs(s.phase), 1e-12);
    }
    EXPECT_TRUE(found) << "h" << c.harmonic;
  }
}

// A delay adds a lag of 360 f tau at every crossover without changing |L|: the
// least delay that turns one onto -1 is the delay margin the poles give.
TEST(DelayMargin, AgreesWithTheCrossoversAndIsWhereAPoleLeaves) {
  for (const double C : {20e-6, 30e-6}) {
    const analysis::LoopModel model(stage_of(1e-3, C), kLibraryTable, {});
    const analysis::LoopMargins margins = analysis::loop_margins(model, kLibraryTable);
    // Starting at infinity lets the first crossover replace it.
    double from_crossovers = INFINITY;
    for (const analysis::Crossover& c : margins.gain_crossovers) {
      // Adding 540 keeps the angle positive for fmod and measures it from -180: a phase of -120
      // becomes 420, hence 60 degrees left, and 150 becomes 690, hence 330.
      const double lag = std::fmod(std::arg(model.loop_gain(c.frequency)) * 180.0 / kPi + 540.0, 360.0);  // [deg] to -1
      // Solves 360 f tau = lag for tau: 60 degrees left at 1000 Hz allows about 167 us.
      from_crossovers = std::fmin(from_crossovers, lag / (360.0 * c.frequency));
    }
    const double delay = analysis::delay_margin(model);
    EXPECT_NEAR(delay, from_crossovers, 0.01 * from_crossovers) << "C " << C;
    // One microsecond either side of the margin, the largest pole magnitude must pass from inside
    // the unit circle to outside.
    EXPECT_LT(model.spectral_radius(delay - 1e-6), 1.0);
    EXPECT_GT(model.spectral_radius(delay + 1e-6), 1.0);
    if (C == 20e-6) {
      EXPECT_GT(delay, 195e-6);
      EXPECT_LT(delay, 200e-6);
    }
  }
  // This stage is unstable with no added delay, so it has no margin to report and the result is
  // NaN, not 0.
  EXPECT_TRUE(std::isnan(analysis::delay_margin(analysis::LoopModel(stage_of(3e-3, 40e-6), kLibraryTable, {}))));
}

TEST(DelayMargin, ZeroDelayIsTheModelAndWholePeriodsAddStates) {
  const analysis::LoopModel model(stage_of(1e-3, 20e-6), kLibraryTable, {});
  // Each whole control period of delay adds one state and so one pole: three periods, three more
  // poles.
  EXPECT_EQ(model.closed_loop_poles(0.0).size() + 3, model.closed_loop_poles(3.0 * model.control_period()).size());
  EXPECT_NEAR(model.spectral_radius(0.0), 0.998882, 1e-6);
  // Negative, NaN and overlong delays must be refused, not clamped.
  EXPECT_THROW(model.spectral_radius(-1e-6), std::invalid_argument);
  EXPECT_THROW(model.spectral_radius(NAN), std::invalid_argument);
  EXPECT_THROW(model.spectral_radius(101.0 * model.control_period()), std::invalid_argument);
}

TEST(UnstablePoles, AreNamedWithTheSectionsThatCauseThem) {
  const analysis::LoopConditions conditions;
  EXPECT_TRUE(analysis::unstable_poles(stage_of(1e-3, 20e-6), kLibraryTable, conditions).empty());
  const auto poles = analysis::unstable_poles(stage_of(3e-3, 40e-6), kLibraryTable, conditions);
  // Has to be an ASSERT: the loop below indexes two poles.
  ASSERT_EQ(poles.size(), 2u);
  struct Expected {
    double frequency, magnitude;
    int section;
  };
  // Each pole lies within 1 Hz of its section's resonance: 450 Hz for harmonic 9 and 550 Hz for
  // 11, at 50 Hz fundamental.
  const Expected expected[] = {{450.4, 1.00412, 9}, {549.4, 1.00133, 11}};
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(poles[i].frequency, expected[i].frequency, 0.1);
    EXPECT_NEAR(poles[i].magnitude, expected[i].magnitude, 1e-5);
    EXPECT_LT(poles[i].damping, 0.0);
    // Growth per second is ln(magnitude) over the 100 us step: ln(1.00412) / 100e-6 is about 41.
    // The tolerance is relative to the growth rate.
    EXPECT_NEAR(poles[i].growth_rate, std::log(poles[i].magnitude) / 100e-6, 1e-6 * poles[i].growth_rate);
    EXPECT_EQ(poles[i].sections, std::vector<int>{expected[i].section});
    EXPECT_EQ(poles[i].nearest_harmonic, expected[i].section);
    EXPECT_TRUE(poles[i].beside_resonance);
  }
}

// The count alone would not show that the frequencies are right, so the gain is evaluated again at
// each one and must be 1.
TEST(LoopMargins, TheDefaultLoopCrossesFourteenTimes) {
  const analysis::LoopModel model(stage_of(1e-3, 20e-6), kLibraryTable, {});
  const analysis::LoopMargins m = analysis::loop_margins(model, kLibraryTable);
  ASSERT_EQ(m.gain_crossovers.size(), 14u);
  for (const analysis::Crossover& c : m.gain_crossovers) EXPECT_NEAR(std::abs(model.loop_gain(c.frequency)), 1.0, 1e-9);
}

}  // namespace
}  // namespace quorvane
