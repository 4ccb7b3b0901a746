// Other tunings: the coefficient rule, the controller's code run with a
// computed table, and the tuning file.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "golden_trace.h"
#include "regulator_response.h"
#include "response_measurement.h"
#include "tuned_controller.h"
#include "tuning.h"
#include "tuning_file.h"

namespace quorvane {
namespace {

// The tests follow a tuning from its parameters to a coefficient table, from the table to a
// running controller, and from a JSON file to the parameters. The library's own tuning is the
// anchor: its computed table must equal the fixed one exactly, and a controller built from it must
// reproduce the recorded trace. Other tunings have no recording, so their controllers are checked
// against a hand-computed output and against the frequency response predicted from the same table.
TEST(TuningRule, TheLibraryTuningGivesTheFixedTableBitForBit) {
  const auto rows = tuning::resonant_coefficients(tuning::library_tuning());
  ASSERT_EQ(rows.size(), kResonantSectionCount);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ResonantCoefficients& fixed = kResonantSections[i];
    EXPECT_EQ(rows[i].harmonic, fixed.harmonic);
    EXPECT_EQ(rows[i].b, fixed.b) << "h " << fixed.harmonic;
    EXPECT_EQ(rows[i].minus_b, fixed.minus_b) << "h " << fixed.harmonic;
    EXPECT_EQ(rows[i].a, fixed.a) << "h " << fixed.harmonic;
  }
}

TEST(TunedController, TheLibraryTuningReproducesTheGoldenTrace) {
  const tuning::TunedController controller(tuning::library_tuning());
  testing::expect_golden_trace(controller.entry(), QUORVANE_GOLDEN_DIR);
}

TEST(TunedController, AnotherTableChangesTheOutput) {
  tuning::Tuning other = tuning::library_tuning();
  // Only the proportional gain changes; the golden trace test could not tell whether the
  // controller uses the table it is given or a built-in one.
  other.proportional_gain = -0.3;
  const tuning::TunedController controller(other);
  double in[QUORVANE_PU_INPUTS] = {50.0, 100.0, 10000.0, 400.0, 0.0, 0.0};
  double out[QUORVANE_PU_OUTPUTS] = {};
  // Calls are numbered from 0, so 102 calls end just after the first computation, before a second
  // one could alter the output.
  for (int k = 0; k < 102; ++k) controller.entry()(0.0, 1e-6, in, out);  // sampling at call 100, computation 101
  // The expected value is the scaled input times the new gain alone, about -0.0965: the resonant
  // sections add nothing at the first computation. The comparison is exact, so the expression
  // keeps the order of the operations.
  EXPECT_EQ(out[QUORVANE_PU_OUT_UK], (100.0 / 311.0) * -0.3);
}

// Measured through the tuned controller against the response its table predicts.
struct TunedResponseCase {
  const char* name;
  tuning::Tuning tuning;
  double fsw;  // [Hz], one computation per carrier period
};

TEST(TunedController, MeasuredResponseIsTheComputedTablesPrediction) {
  tuning::Tuning twenty_khz = tuning::library_tuning();
  // Must stay the inverse of the carrier frequency given with this case: 1 / 20000 Hz = 50 µs, as
  // there is one computation per carrier period.
  twenty_khz.control_period = 50e-6;
  tuning::Tuning other_harmonics;
  other_harmonics.proportional_gain = -0.1;
  other_harmonics.sections = {{1, 300.0}, {5, 30.0}, {13, 10.0}};
  const TunedResponseCase cases[] = {{"20 kHz", twenty_khz, 20000.0}, {"h 1, 5, 13", other_harmonics, 10000.0}};
  for (const TunedResponseCase& c : cases) {
    // The prediction uses a table computed separately from the same tuning, not one read back from
    // the controller.
    const tuning::ComputedTable table(c.tuning);
    simulation::ResponseSettings settings;
    settings.fsw = c.fsw;
    for (const double f : {20.0, 173.0, 640.0, 1210.0}) {
      // A new controller for each frequency, so a measurement does not begin with one already
      // driven at the previous frequency.
      const tuning::TunedController controller(c.tuning);
      const std::complex<double> measured = simulation::measure_response(controller.entry(), f, settings);
      const std::complex<double> predicted =
          analysis::predicted_regulator_response(f, table.table(), c.tuning.control_period);
      // Dividing the complex values gives a relative error in magnitude, and a phase difference
      // near 0 even where the two phases lie on either side of the ±180° jump. The phase tolerance
      // is in radians.
      EXPECT_NEAR(std::abs(measured / predicted), 1.0, 1e-6) << c.name << " at " << f << " Hz";
      EXPECT_NEAR(std::arg(measured / predicted), 0.0, 1e-6) << c.name << " at " << f << " Hz";
    }
  }
}

// Each test writes into a folder of its own: CTest runs the tests of this
// file as parallel processes, which must not share one file.
class TuningFile : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id is added to the test's name so that two runs of the suite at once also stay
    // apart.
    folder_ = std::filesystem::path(::testing::TempDir()) /
              ("quorvane_tuning_" + std::string(test->name()) + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Returns the path of the closed file, ready for read_tuning_file. The name is fixed, so each
  // call within a test replaces the previous text.
  std::string write(const std::string& text) {
    const std::filesystem::path path = folder_ / "tuning.json";
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

 private:
  std::filesystem::path folder_;
};

TEST_F(TuningFile, ReadsEveryKey) {
  const tuning::Tuning t = tuning::read_tuning_file(write(
      R"({"proportional_gain": -0.25, "control_period_s": 5e-5, "fundamental_Hz": 60,
          "sections": [{"harmonic": 1, "gain": 350}, {"harmonic": 7, "gain": 15.5}]})"));
  // Exact comparison holds here because the JSON text and the C++ literal are rounded to the same
  // double.
  EXPECT_EQ(t.proportional_gain, -0.25);
  EXPECT_EQ(t.control_period, 5e-5);
  EXPECT_EQ(t.fundamental, 60.0);
  ASSERT_EQ(t.sections.size(), 2u);
  EXPECT_EQ(t.sections[1].harmonic, 7);
  EXPECT_EQ(t.sections[1].gain, 15.5);
}

TEST_F(TuningFile, RefusesBadContentNamingTheEntry) {
  // Each text is paired with a part of the message it must cause. Entries in a list are named by
  // index from 0, so the second section is sections[1]. Several cases leave out control_period_s
  // and fundamental_Hz: only the gain and the sections are reported as missing.
  const std::pair<const char*, const char*> cases[] = {
      {"{", "not valid JSON"},
      {"[]", "one JSON object"},
      {R"({"sections": [{"harmonic": 1, "gain": 1}]})", "proportional_gain is missing"},
      {R"({"proportional_gain": -0.2})", "sections is missing"},
      {R"({"proportional_gain": "x", "sections": [{"harmonic": 1, "gain": 1}]})", "proportional_gain must be"},
      {R"({"proportional_gain": -0.2, "sections": []})", "sections must be a list of 1 to 16"},
      {R"({"proportional_gain": -0.2, "sections": [{"harmonic": 1.5, "gain": 1}]})", "sections[0].harmonic"},
      {R"({"proportional_gain": -0.2, "sections": [{"harmonic": 1, "gain": 1}, {"harmonic": 100, "gain": 1}]})",
       "sections[1].harmonic 100 lies at or above half the control rate"},
      {R"({"proportional_gain": -0.2, "sections": [{"harmonic": 1, "gain": 1, "q": 2}]})",
       "unknown key \"q\" in sections[0]"},
      {R"({"proportional_gain": -0.2, "Kp": 1, "sections": [{"harmonic": 1, "gain": 1}]})", "unknown key \"Kp\""},
      {R"({"proportional_gain": -0.2, "control_period_s": 0, "sections": [{"harmonic": 1, "gain": 1}]})",
       "control_period_s must be"},
  };
  for (const auto& [text, expected] : cases) {
    try {
      tuning::read_tuning_file(write(text));
      // Records the failure without leaving the loop, so one accepted text does not hide the
      // results of the others.
      ADD_FAILURE() << "accepted " << text;
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
    }
  }
  // A file that cannot be read raises the same exception type as bad content, so a caller needs
  // one handler.
  EXPECT_THROW(tuning::read_tuning_file("/nonexistent/tuning.json"), std::invalid_argument);
}

}  // namespace
}  // namespace quorvane
