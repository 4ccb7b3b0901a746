// The proportional plus multi-resonant regulator on records of its own.
#include "regulator/regulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "quorvane/resonant_coefficients.h"

namespace quorvane {
namespace {

// The section outputs of the current computation, in table order.
std::vector<double> section_outputs(const RegulatorState& r) {
  std::vector<double> outputs;
  for (std::size_t i = 0; i < kResonantSectionCount; ++i) outputs.push_back(r.sections[i].umi_k);
  return outputs;
}

// With a constant error the second update yields b * e in each section. In the third, the
// contributions of the two past errors cancel, leaving a times the previous output.
TEST(Regulator, ConstantErrorSequence) {
  const double e = 0.3;
  RegulatorState r;

  update_regulator(r, e, 0.0);
  EXPECT_EQ(r.ek, e);
  EXPECT_EQ(r.upk, e * -0.2);
  EXPECT_EQ(r.uk, -0.2 * e);
  for (double umi : section_outputs(r)) EXPECT_EQ(umi, 0.0) << "sections see only earlier errors";

  update_regulator(r, e, 0.0);
  // Built up in table order because floating-point addition depends on order and the comparison
  // below is exact.
  double expected_uk = -0.2 * e;
  for (std::size_t i = 0; i < kResonantSectionCount; ++i) {
    EXPECT_EQ(section_outputs(r)[i], kResonantSections[i].b * e) << "h " << kResonantSections[i].harmonic;
    expected_uk = expected_uk + kResonantSections[i].b * e;  // left to right
  }
  EXPECT_EQ(r.uk, expected_uk);

  update_regulator(r, e, 0.0);
  for (std::size_t i = 0; i < kResonantSectionCount; ++i) {
    const ResonantCoefficients& c = kResonantSections[i];
    // The grouping matters for the same reason: (a * b) * e could round differently.
    EXPECT_EQ(section_outputs(r)[i], c.a * (c.b * e)) << "h " << c.harmonic;
  }
  // The history has already moved on when an update returns: ekm1 and umi_km1 hold the values just
  // computed, and umi_km2 holds the second update's output, b * e.
  EXPECT_EQ(r.ekm1, e);
  EXPECT_EQ(r.ekm2, e);
  for (std::size_t i = 0; i < kResonantSectionCount; ++i) {
    const ResonantSection& s = r.sections[i];
    EXPECT_EQ(s.umi_km1, s.umi_k) << "h " << kResonantSections[i].harmonic;
    EXPECT_EQ(s.umi_km2, kResonantSections[i].b * e) << "h " << kResonantSections[i].harmonic;
  }
}

TEST(Regulator, ZeroErrorKeepsEveryFieldZeroWithANegativeZeroProportionalTerm) {
  RegulatorState r;
  for (int update = 0; update < 5; ++update) update_regulator(r, 0.25, 0.25);
  EXPECT_EQ(r.upk, 0.0);
  EXPECT_TRUE(std::signbit(r.upk)) << "0.0 * -0.2 is -0.0";
  std::vector<double> others = {r.ek, r.ekm1, r.ekm2, r.uk};
  for (const ResonantSection& s : r.sections) others.insert(others.end(), {s.umi_k, s.umi_km1, s.umi_km2});
  for (double value : others) {
    EXPECT_EQ(value, 0.0);
    EXPECT_FALSE(std::signbit(value));
  }
}

// Each section feeds on its own past outputs, so a NaN there renews itself after the bad error has
// left the error history. The error and the proportional term have no such memory and are right
// again at the next update.
TEST(Regulator, OneNaNErrorStaysInTheResonantHistoryForGood) {
  RegulatorState r;
  update_regulator(r, 0.5, 0.1);
  update_regulator(r, 0.5, std::numeric_limits<double>::quiet_NaN());
  for (int update = 0; update < 50; ++update) {
    update_regulator(r, 0.5, 0.1);
    ASSERT_TRUE(std::isnan(r.uk));
    for (double umi : section_outputs(r)) ASSERT_TRUE(std::isnan(umi));
    ASSERT_EQ(r.ek, 0.5 - 0.1);
    ASSERT_EQ(r.upk, (0.5 - 0.1) * -0.2);
  }
}

// A section multiplies the current error by a coefficient of 0.0, which has no effect on finite
// errors but gives NaN for an infinite one. The proportional term stays at minus infinity, and the
// sum becomes NaN through the sections.
TEST(Regulator, InfiniteErrorGivesNaNThroughTheZeroCoefficient) {
  RegulatorState r;
  update_regulator(r, std::numeric_limits<double>::infinity(), 0.0);
  for (double umi : section_outputs(r)) EXPECT_TRUE(std::isnan(umi)) << "0.0 * infinity must not be folded away";
  EXPECT_TRUE(std::isnan(r.uk));
  EXPECT_EQ(r.upk, -std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace quorvane
