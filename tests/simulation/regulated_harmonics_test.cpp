// The regulated harmonics come from the regulator's table: the library's, or
// a tuning's that adds the 13th and drops the 9th. The settling envelope, the
// metrics and the verdict's texts follow the table they are given.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "regulated_harmonics.h"
#include "grid_tones.h"
#include "run_metrics.h"
#include "run_verdict.h"
#include "tracking_error_envelope.h"

namespace quorvane {
namespace {

using grid_tones::kBlock;
using grid_tones::kDt;
using grid_tones::kStepsPerCycle;
using grid_tones::sample;

// Only the harmonics of these rows matter here, not their coefficients.
constexpr ResonantCoefficients kWith13thWithout9th[] = {{1, 0.04, -0.04, 1.999},   {3, 0.002, -0.002, 1.99},
                                                        {5, 0.002, -0.002, 1.97},  {7, 0.002, -0.002, 1.95},
                                                        {11, 0.002, -0.002, 1.88}, {13, 0.002, -0.002, 1.83}};
// The last member is the number of rows in the coefficient array, six here and four for the
// unordered table below. It must change together with the array, since the table is read by that
// count.
constexpr RegulatorTable kTunedTable = {-0.2, kWith13thWithout9th, 6};
// Out of order, and the 3rd twice (two sections on one harmonic).
constexpr ResonantCoefficients kUnordered[] = {
    {5, 0.002, -0.002, 1.97}, {3, 0.002, -0.002, 1.99}, {1, 0.04, -0.04, 1.999}, {3, 0.001, -0.001, 1.99}};
constexpr RegulatorTable kUnorderedTable = {-0.2, kUnordered, 4};

// The sections may stand in any order and repeat a harmonic, but the list comes out sorted with
// duplicates removed: the unordered table's 5, 3, 1, 3 gives 1, 3, 5. The text is built from that
// list, so both are checked for each table.
TEST(RegulatedHarmonics, AreTheTablesHarmonicsAscendingEachOnce) {
  struct Case {
    const char* name;
    RegulatorTable table;
    std::vector<int> harmonics;
    const char* text;
  };
  const Case cases[] = {
      {"the library's table", kLibraryTable, {1, 3, 5, 7, 9, 11}, "1, 3, 5, 7, 9, 11"},
      {"a tuning with the 13th and without the 9th", kTunedTable, {1, 3, 5, 7, 11, 13}, "1, 3, 5, 7, 11, 13"},
      {"sections out of order, one harmonic twice", kUnorderedTable, {1, 3, 5}, "1, 3, 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(analysis::regulated_harmonics(c.table), c.harmonics);
    EXPECT_EQ(analysis::harmonic_list_text(analysis::regulated_harmonics(c.table)), c.text);
  }
  // Called without a table, the function must give the library's set; the tests below take their
  // library case from that call.
  EXPECT_EQ(analysis::regulated_harmonics(), analysis::regulated_harmonics(kLibraryTable));
}

// A cosine sampled every kDt from its crest at k = 0, with no offset.
std::vector<double> tone(double frequency, double amplitude, std::size_t n) {
  std::vector<double> x(n);
  for (std::size_t k = 0; k < n; ++k) x[k] = amplitude * std::cos(2.0 * kPi * frequency * static_cast<double>(k) * kDt);
  return x;
}

TEST(TrackingErrorEnvelope, MeasuresTheHarmonicsOfTheTableItIsGiven) {
  const std::vector<int> library = analysis::regulated_harmonics();
  const std::vector<int> tuned = analysis::regulated_harmonics(kTunedTable);
  struct Case {
    const char* table;
    // A reference, so the vectors it is bound to must outlive the cases; both are locals declared
    // before them.
    const std::vector<int>& harmonics;
    double frequency;  // [Hz]
    bool measured;
  };
  // At 50 Hz, 450 is the 9th and 650 the 13th, where the two tables differ. 550 is the 11th, which
  // both hold. 750 (the 15th) and 100 (the 2nd) are in neither, so being odd is not enough to be
  // measured.
  const Case cases[] = {
      {"library", library, 450.0, true}, {"library", library, 650.0, false}, {"tuned", tuned, 450.0, false},
      {"tuned", tuned, 650.0, true},     {"tuned", tuned, 550.0, true},      {"tuned", tuned, 50.0, true},
      {"tuned", tuned, 750.0, false},    {"tuned", tuned, 100.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " at " + std::to_string(c.frequency) + " Hz");
    // A new envelope for each case, so no earlier tone is left in its sums. The second argument is
    // the number of blocks in one 50 Hz cycle.
    simulation::TrackingErrorEnvelope envelope(kBlock, kStepsPerCycle / kBlock, c.harmonics);
    EXPECT_EQ(envelope.harmonics(), c.harmonics);
    // Two whole 50 Hz cycles hold a whole number of periods of each tone used here, so a harmonic
    // outside the table can cancel to zero within the 1e-9 allowed below.
    for (const double e : tone(c.frequency, 10.0, 2 * kStepsPerCycle)) envelope.add(e);
    // Averaging the error over a block lowers a tone's amplitude by an amount that depends on its
    // frequency, so the expected figure is the averaged one and not the plain 10.
    const double expected = c.measured ? grid_tones::block_averaged(10.0, c.frequency) : 0.0;
    EXPECT_NEAR(envelope.amplitude(), expected, 1e-9);
  }
}

// A run whose error is a 30 V tone at `frequency` throughout, measured on `harmonics`.
simulation::RunMetrics run_with_error(double frequency, const std::vector<int>& harmonics) {
  simulation::MetricsSettings settings;
  settings.steps = 10 * kStepsPerCycle;  // 0.2 s
  settings.window_cycles = 2;
  settings.regulated_harmonics = harmonics;
  simulation::MetricsRecorder metrics(settings, kBlock * kDt);
  for (std::int64_t k = 0; k < settings.steps; ++k) {
    const double t = static_cast<double>(k) * kDt;
    const double vref = 311.0 * std::sin(2.0 * kPi * 50.0 * t);
    // The output is the reference minus the tone, which makes reference minus output the tone
    // itself, with the same amplitude from the first sample to the last.
    metrics.on_sample(sample(k, vref, vref - 30.0 * std::sin(2.0 * kPi * frequency * t)));
  }
  return metrics.result();
}

// Empty when the check holds, and also when no check has this name. The cases that must not settle
// need a text, so they show that the check is present.
std::string settles_reason(const simulation::Verdict& v) {
  for (const auto& c : v.checks)
    if (c.name == "settles") return c.holds ? "" : c.message;
  return "";
}

TEST(MetricsRecorder, SettlesOnTheTablesHarmonicsAndNamesThem) {
  const std::vector<int> tuned = analysis::regulated_harmonics(kTunedTable);
  struct Case {
    const char* name;
    double frequency;  // [Hz] of the error
    const std::vector<int>& harmonics;
    bool settles;
  };
  const std::vector<int> library = analysis::regulated_harmonics();
  const Case cases[] = {
      {"the 13th, which the tuning regulates", 650.0, tuned, false},
      {"the 9th, which the tuning does not regulate", 450.0, tuned, true},
      {"the 9th, which the library regulates", 450.0, library, false},
      {"the 13th, which the library does not regulate", 650.0, library, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const simulation::RunMetrics m = run_with_error(c.frequency, c.harmonics);
    EXPECT_EQ(m.regulated_harmonics, c.harmonics);
    EXPECT_EQ(m.settling_time.has_value(), c.settles);
    ASSERT_TRUE(m.final_tracking_error.has_value());
    // The final error must lie above the band in just those cases that have no settling time, so
    // the two figures cannot contradict each other.
    EXPECT_EQ(*m.final_tracking_error > m.settling_band, !c.settles) << *m.final_tracking_error;
    simulation::RunMetrics judged = m;
    judged.window_end = 1.0;  // past the settling allowance, so that not settling fails
    const std::string reason = settles_reason(simulation::judge_run(judged, simulation::RunConditions{}));
    EXPECT_EQ(reason.empty(), c.settles) << reason;
    if (c.settles) continue;
    // The library's set in the words its stored results have, another set by its harmonics.
    const std::string named = c.harmonics == library ? "the error at the regulated harmonics is "
                                                     : "the error at the regulated harmonics 1, 3, 5, 7, 11, 13 is ";
    // Only the opening words are sought, which leaves the figures that follow them free to change.
    EXPECT_NE(reason.find(named), std::string::npos) << reason;
  }
}

TEST(MetricsRecorder, RefusesATableWithNoHarmonic) {
  simulation::MetricsSettings settings;
  settings.steps = 10 * kStepsPerCycle;
  // The step count is set as in the runs above, and the emptied list must make the constructor
  // throw, before any sample is taken.
  settings.regulated_harmonics.clear();
  EXPECT_THROW(simulation::MetricsRecorder(settings, kBlock * kDt), std::invalid_argument);
}

}  // namespace
}  // namespace quorvane
