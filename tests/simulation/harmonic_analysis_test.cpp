// Harmonics over whole cycles and the settling measure, on signals whose
// content is known.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "harmonic_spectrum.h"
#include "one_chain_bin.h"
#include "grid_tones.h"
#include "run_metrics.h"
#include "tracking_error_envelope.h"

namespace quorvane {
namespace {

using grid_tones::kBlock;
using grid_tones::kDt;
using grid_tones::kStepsPerCycle;
using grid_tones::sample;

// Checks the harmonic analysis and the settling measure on sums of tones whose right answers
// follow from arithmetic. signal() turns a list of tones into samples on the 1 µs grid, which feed
// either the spectrum or the tracking error envelope. The recorder tests instead pass samples one
// at a time, in grid order, and read the result after the last one.
struct Tone {
  double frequency;  // [Hz]
  double amplitude;  // [V peak]
  double phase;      // [rad], of a cosine
};

std::vector<double> signal(const std::vector<Tone>& tones, std::size_t n) {
  std::vector<double> x(n, 0.0);
  for (std::size_t k = 0; k < n; ++k) {
    for (const Tone& tone : tones) {
      // A tone at 0 Hz is the constant amplitude times cos(phase): {0, 0.7, 0} adds an offset of
      // 0.7.
      x[k] += tone.amplitude * std::cos(2.0 * kPi * tone.frequency * static_cast<double>(k) * kDt + tone.phase);
    }
  }
  return x;
}

TEST(HarmonicSpectrum, BinsAreThoseOfOneChainPerHarmonic) {
  // A window that is no multiple of the resynchronisation block, and harmonic
  // counts that fill the groups of chains fully, partly or not at all.
  const auto x = signal({{50.0, 311.0, 0.3}, {250.0, 9.0, 1.0}, {1125.0, 5.0, 0.1}, {0.0, 0.7, 0.0}}, 3 * 6667);
  // The window is 3 * 6667 = 20001 samples. The tones need not fit it in whole cycles, since the
  // test compares two computations of the same bins, not known amplitudes.
  for (const int max_harmonic : {0, 1, 3, 4, 5, 50}) {
    const analysis::HarmonicSpectrum spectrum = analysis::harmonic_spectrum(x.data(), x.size(), 3, max_harmonic);
    ASSERT_EQ(spectrum.phasors.size(), static_cast<std::size_t>(max_harmonic) + 1);
    for (int h = 0; h <= max_harmonic; ++h) {
      const std::complex<double> expected = one_chain_bin(x.data(), x.size(), 3, h);
      // Exact equality, so grouping the chains must leave the order and rounding of each
      // harmonic's arithmetic unchanged.
      EXPECT_EQ(spectrum.phasors[h].real(), expected.real()) << "h " << h << " of " << max_harmonic;
      EXPECT_EQ(spectrum.phasors[h].imag(), expected.imag()) << "h " << h << " of " << max_harmonic;
    }
  }
}

TEST(HarmonicSpectrum, FindsEachHarmonicAndIgnoresInterharmonics) {
  // Harmonics 1, 3, 13 and 50, a DC offset, and tones between harmonic bins
  // (1125 Hz near the filter resonance, 75 Hz), on 5 Hz bins a 10-cycle window keeps apart.
  const std::vector<Tone> tones = {{50.0, 311.0, 0.3}, {150.0, 6.0, -1.0}, {650.0, 2.0, 2.5}, {2500.0, 1.0, 0.0},
                                   {0.0, 0.7, 0.0},    {1125.0, 5.0, 0.1}, {75.0, 3.0, 1.2}};
  // 200000 samples last 0.2 s, which puts harmonic h on bin 10h. The tones at 75 and 1125 Hz fall
  // on bins 15 and 225, so they complete whole cycles and leak into no harmonic.
  const auto x = signal(tones, 10 * kStepsPerCycle);
  const analysis::HarmonicSpectrum spectrum = analysis::harmonic_spectrum(x.data(), x.size(), 10, 50);
  ASSERT_EQ(spectrum.phasors.size(), 51u);
  struct Expected {
    int h;
    double amplitude;
    double phase;
  };
  for (const Expected& e :
       {Expected{1, 311.0, 0.3}, Expected{3, 6.0, -1.0}, Expected{13, 2.0, 2.5}, Expected{50, 1.0, 0.0}}) {
    SCOPED_TRACE(e.h);
    EXPECT_NEAR(spectrum.amplitude(e.h), e.amplitude, 1e-9 * 311.0);
    EXPECT_NEAR(std::arg(spectrum.phasors[e.h]), e.phase, 1e-9);
  }
  // The mean comes out as itself, not doubled as a two-sided harmonic would be.
  EXPECT_NEAR(spectrum.phasors[0].real(), 0.7, 1e-9);
  // Harmonics 22 and 23, at 1100 and 1150 Hz, lie on either side of the 1125 Hz tone and would
  // show its leakage first.
  for (const int h : {2, 4, 22, 23, 49}) EXPECT_NEAR(spectrum.amplitude(h), 0.0, 1e-9 * 311.0) << h;
  // A ratio, not a percentage: sqrt(40) / 311 is about 0.0203. The 50th harmonic enters only the
  // second sum, and the offset and the tones between harmonics enter neither.
  EXPECT_NEAR(spectrum.thd(40), std::sqrt(6.0 * 6.0 + 2.0 * 2.0) / 311.0, 1e-11);
  EXPECT_NEAR(spectrum.thd(50), std::sqrt(6.0 * 6.0 + 2.0 * 2.0 + 1.0) / 311.0, 1e-11);
}

TEST(TrackingErrorEnvelope, CountsOnlyTheRegulatedHarmonics) {
  struct Case {
    double frequency;  // [Hz]
    bool regulated;
  };
  for (const Case c : {Case{50, true}, Case{150, true}, Case{550, true}, Case{100, false}, Case{650, false},
                       Case{1100, false}, Case{0, false}}) {
    SCOPED_TRACE(c.frequency);
    simulation::TrackingErrorEnvelope envelope(kBlock, kStepsPerCycle / kBlock, analysis::regulated_harmonics());
    const auto error = signal({{c.frequency, 10.0, 0.4}}, 3 * kStepsPerCycle);
    int updates = 0;
    for (std::size_t k = 0; k < error.size(); ++k) updates += envelope.add(error[k]);
    // Three cycles give 600 block averages. The first update needs a full cycle of 200, and each
    // later average brings one more: 401.
    EXPECT_EQ(updates, 3 * kStepsPerCycle / kBlock - kStepsPerCycle / kBlock + 1);
    // Averaging over a block weakens a tone slightly before the envelope sees it: 10 V at 550 Hz
    // becomes about 9.95 V.
    const double expected = c.regulated ? grid_tones::block_averaged(10.0, c.frequency) : 0.0;
    EXPECT_NEAR(envelope.amplitude(), expected, 1e-9);
  }
}

TEST(MetricsRecorder, SettlingTimeIsWhenTheRegulatedErrorStaysInsideTheBand) {
  struct Case {
    const char* name;
    double error_frequency;   // [Hz]
    double error_until;       // [s]
    double event_time;        // [s]
    double earliest, latest;  // when the error settles [s]; latest < 0: never
  };
  // The envelope looks back over one cycle, so an error that stops at 0.1 s may take until 0.12 s
  // to leave it. For the same reason the unregulated 13th settles at 0.02 s, when the first full
  // cycle is in, with one 100 µs block allowed on top.
  const Case cases[] = {
      {"fundamental error that stops at 0.1 s", 50.0, 0.1, 0.0, 0.1, 0.12},
      {"fundamental error after a step at 0.05 s", 50.0, 0.1, 0.05, 0.1, 0.12},
      {"error at the 13th, which no section regulates", 650.0, 1.0, 0.0, 0.02, 0.0201},
      {"fundamental error that never stops", 50.0, 1.0, 0.0, 0.0, -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simulation::MetricsSettings settings;
    settings.steps = 10 * kStepsPerCycle;  // 0.2 s
    settings.window_cycles = 2;
    settings.event_time = c.event_time;
    simulation::MetricsRecorder metrics(settings, 100e-6);
    for (std::int64_t k = 0; k < settings.steps; ++k) {
      const double t = static_cast<double>(k) * kDt;
      const double vref = 311.0 * std::sin(2.0 * kPi * 50.0 * t);
      // 30 V is well outside the band of 2 % of 311 V, about 6.2 V, so a regulated error counts as
      // unsettled while it lasts.
      const double error = t < c.error_until ? 30.0 * std::sin(2.0 * kPi * c.error_frequency * t) : 0.0;
      metrics.on_sample(sample(k, vref, vref - error));
    }
    const simulation::RunMetrics result = metrics.result();
    EXPECT_DOUBLE_EQ(result.settling_band, 0.02 * 311.0);
    if (c.latest < 0.0) {
      EXPECT_FALSE(result.settling_time.has_value());
    } else {
      ASSERT_TRUE(result.settling_time.has_value());
      // The settling time counts from the event, so the event time is added back: with the step at
      // 0.05 s, a result of 0.05 to 0.07 s passes.
      EXPECT_GE(c.event_time + *result.settling_time, c.earliest);
      EXPECT_LE(c.event_time + *result.settling_time, c.latest);
    }
  }
}

TEST(MetricsRecorder, RejectsARunShorterThanTheWindow) {
  simulation::MetricsSettings settings;
  // One step short of ten cycles, 199999 steps. The window is left at its default, so the test
  // relies on that default being at least ten cycles.
  settings.steps = 10 * kStepsPerCycle - 1;
  EXPECT_THROW(simulation::MetricsRecorder(settings, 100e-6), std::invalid_argument);
}

}  // namespace
}  // namespace quorvane
