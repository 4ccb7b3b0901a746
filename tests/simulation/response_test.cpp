// The regulator's response measured through the library against the one its
// coefficient table predicts, and where its peaks sit.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "controller_library.h"
#include "regulator_response.h"
#include "response_measurement.h"

namespace quorvane {
namespace {

std::complex<double> measured(double frequency) {
  loader::ControllerLibrary library(QUORVANE_PU_LIBRARY_PATH,
                                    loader::LoadAs::private_copy);  // a fresh state per frequency
  return simulation::measure_response(library.entry(), frequency, simulation::ResponseSettings{});
}

TEST(RegulatorResponse, MeasuredThroughTheLibraryAgreesWithThePrediction) {
  // Low, beside each peak, between peaks, and high.
  for (const double f : {10.0, 49.0, 51.0, 100.0, 149.0, 253.0, 347.0, 449.0, 551.0, 800.0, 2000.0}) {
    SCOPED_TRACE(f);
    const std::complex<double> m = measured(f);
    const std::complex<double> p = analysis::predicted_regulator_response(f);
    EXPECT_NEAR(std::abs(m / p), 1.0, 1e-6);
    EXPECT_NEAR(std::arg(m / p), 0.0, 1e-6);  // [rad]
  }
}

TEST(RegulatorResponse, PeaksSitOnTheOddHarmonicsOf50Hz) {
  const auto peaks = analysis::resonant_frequencies();
  ASSERT_EQ(peaks.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    const double harmonic = 50.0 * (2 * i + 1);
    SCOPED_TRACE(harmonic);
    EXPECT_NEAR(peaks[static_cast<std::size_t>(i)], harmonic, 1e-3);
    // Measured: the gain rises toward the peak from both sides.
    const double near_below = std::abs(measured(harmonic - 1.0)), near_above = std::abs(measured(harmonic + 1.0));
    const double far_below = std::abs(measured(harmonic - 10.0)), far_above = std::abs(measured(harmonic + 10.0));
    EXPECT_GT(near_below, far_below);
    EXPECT_GT(near_above, far_above);
    // Predicted: a local maximum within a tenth of a hertz of the harmonic.
    double best = 0.0, best_frequency = 0.0;
    for (double f = harmonic - 5.0; f <= harmonic + 5.0; f += 0.01) {
      const double gain = std::abs(analysis::predicted_regulator_response(f));
      if (gain > best) {
        best = gain;
        best_frequency = f;
      }
    }
    EXPECT_NEAR(best_frequency, harmonic, 0.1);
  }
}

TEST(RegulatorResponse, SweepAvoidsTheResonancesAndHoldsWholeHertz) {
  const auto frequencies = simulation::sweep_frequencies(10.0, 2000.0, 40);
  ASSERT_GE(frequencies.size(), 40u);
  EXPECT_EQ(frequencies.front(), 10.0);
  EXPECT_EQ(frequencies.back(), 2000.0);
  for (std::size_t i = 0; i < frequencies.size(); ++i) {
    const double f = frequencies[i];
    EXPECT_EQ(f, std::round(f));
    if (i > 0) EXPECT_GT(f, frequencies[i - 1]);
    for (int h = 1; h <= 11; h += 2) EXPECT_NE(f, 50.0 * h);
  }
}

}  // namespace
}  // namespace quorvane
