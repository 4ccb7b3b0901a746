// The voltage loop: measured through the built library in the closed loop
// against the discrete model, and the margins of loops with known answers.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "angles.h"
#include "builtin_engine.h"
#include "loop_margins.h"
#include "loop_measurement.h"
#include "loop_model.h"
#include "private_library.h"

namespace quorvane {
namespace {

// Measured and predicted agree within these over 20 Hz .. 2.5 kHz.
constexpr double kGainTolerance = 0.5;   // [dB]
constexpr double kPhaseTolerance = 5.0;  // [deg]

struct StageCase {
  const char* name;
  double L, C;  // [H], [F]
};

TEST(Loop, MeasuredThroughTheLibraryAgreesWithTheModel) {
  // The default stage (phase margin 40 deg, gain margin 8 dB) and one near
  // instability (L 1.4 mH, C 36 uF: 13 deg, 1.2 dB), where the closed loop peaks near 590 Hz.
  const StageCase stages[] = {{"default", 1e-3, 20e-6}, {"near instability", 1.4e-3, 36e-6}};
  const analysis::LoopQuantity quantities[] = {analysis::LoopQuantity::loop_gain,
                                               analysis::LoopQuantity::reference_to_output,
                                               analysis::LoopQuantity::output_impedance};
  const char* names[] = {"loop gain", "closed loop", "output impedance"};
  for (const StageCase& s : stages) {
    plant::PowerStageParameters stage;
    stage.L = s.L;
    stage.C = s.C;
    const analysis::LoopModel model(stage, kLibraryTable, analysis::LoopConditions{});
    ASSERT_LT(model.spectral_radius(), 1.0) << s.name;
    for (const double f : {23.0, 103.0, 317.0, 597.0, 1264.0, 2523.0}) {
      for (int q = 0; q < 3; ++q) {
        const std::complex<double> predicted = q == 0   ? model.loop_gain(f)
                                               : q == 1 ? model.reference_to_output(f)
                                                        : model.output_impedance(f);
        analysis::LoopMeasurementSettings settings;
        settings.amplitude =
            analysis::default_amplitude(quantities[q], std::abs(model.open_loop_impedance(f)), model.count_voltage());
        const testing::PrivateLibrary library;
        plant::BuiltinEngine engine;
        const std::complex<double> measured =
            analysis::measure_loop(library.entry(), engine, stage, quantities[q], f, settings);
        const std::complex<double> ratio = measured / predicted;
        EXPECT_NEAR(20.0 * std::log10(std::abs(ratio)), 0.0, kGainTolerance)
            << s.name << ", " << names[q] << ", " << f << " Hz";
        EXPECT_NEAR(std::arg(ratio) * 180.0 / kPi, 0.0, kPhaseTolerance)
            << s.name << ", " << names[q] << ", " << f << " Hz";
      }
    }
  }
}

// L(s) = (wc / s) exp(-s tau): |L| = 1 at wc with the phase -90 deg - wc tau,
// and L is real and negative where w tau = pi / 2, with |L| = wc / w there.
TEST(LoopMargins, OfAnIntegratorWithADelay) {
  struct Case {
    double crossover;  // [Hz]
    double delay;      // [s]
  };
  for (const Case c : {Case{100.0, 1e-3}, Case{300.0, 0.2e-3}}) {
    const auto loop = [c](double f) {
      const std::complex<double> s(0.0, kTwoPi * f);
      return kTwoPi * c.crossover / s * std::exp(-s * c.delay);
    };
    const analysis::LoopMargins m = analysis::loop_margins(loop, 1.0, 2000.0, {});
    const double phase_crossover = 0.25 / c.delay;  // [Hz]
    ASSERT_EQ(m.gain_crossovers.size(), 1u);
    EXPECT_NEAR(m.phase_margin_frequency, c.crossover, 1e-6 * c.crossover);
    EXPECT_NEAR(m.phase_margin, 90.0 - 360.0 * c.crossover * c.delay, 1e-6);
    EXPECT_NEAR(m.gain_margin_frequency, phase_crossover, 1e-6 * phase_crossover);
    EXPECT_NEAR(m.gain_margin, 20.0 * std::log10(phase_crossover / c.crossover), 1e-6);
    EXPECT_TRUE(std::isinf(m.lower_gain_margin));
  }
}

// A loop above 1 where it is real and negative: the gain may fall by that much.
TEST(LoopMargins, GainThatMayFallAndTheDistanceFromMinusOne) {
  const auto loop = [](double f) { return std::complex<double>(-4.0, 0.0) * std::polar(1.0, 0.001 * (f - 100.0)); };
  const analysis::LoopMargins m = analysis::loop_margins(loop, 1.0, 200.0, {});
  EXPECT_NEAR(m.lower_gain_margin_frequency, 100.0, 1e-6);
  EXPECT_NEAR(m.lower_gain_margin, 20.0 * std::log10(4.0), 1e-9);
  EXPECT_NEAR(m.modulus_margin, 3.0, 1e-9);
  EXPECT_NEAR(m.modulus_margin_frequency, 100.0, 1e-3);
  EXPECT_TRUE(std::isnan(m.phase_margin)) << "no gain crossover";
}

TEST(LoopModel, RefusesTheDiodeBridgeAndAShortCarrier) {
  plant::PowerStageParameters stage;
  stage.load.kind = plant::LoadKind::nonlinear;
  EXPECT_THROW(analysis::LoopModel(stage, kLibraryTable, {}), std::invalid_argument);
  stage.load.kind = plant::LoadKind::resistive;
  analysis::LoopConditions conditions;
  conditions.fsw = 400e3;  // 2.5 calls
  EXPECT_THROW(analysis::LoopModel(stage, kLibraryTable, conditions), std::invalid_argument);
}

}  // namespace
}  // namespace quorvane
