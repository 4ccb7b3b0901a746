// The harmonics read from a window's one spectrum against the bin-by-bin DFT
// they replace: the same to rounding from the FFT, bit for bit where the
// window is taken bin by bin, and on any number of threads.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

#include "angles.h"
#include "harmonic_spectrum.h"
#include "window_spectrum.h"

namespace quorvane {
namespace {

constexpr double kFundamental = 311.0;  // [V peak]

// `cycles` cycles of a fundamental with harmonics 5, 13 and 49, a mean, and a
// tone between harmonics, in n samples.
std::vector<double> window_of(std::size_t n, int cycles) {
  std::vector<double> x(n);
  const double turn = kTwoPi * cycles / static_cast<double>(n);  // fundamental [rad per sample]
  for (std::size_t j = 0; j < n; ++j) {
    const double a = turn * static_cast<double>(j);
    x[j] = 0.7 + kFundamental * std::cos(a + 0.3) + 4.0 * std::cos(5.0 * a - 1.0) + 0.5 * std::cos(13.0 * a + 2.0) +
           0.02 * std::cos(49.0 * a) + 1.5 * std::cos(7.5 * a + 0.2);
  }
  return x;
}

void expect_same_bits(const analysis::HarmonicSpectrum& a, const analysis::HarmonicSpectrum& b) {
  ASSERT_EQ(a.phasors.size(), b.phasors.size());
  for (std::size_t h = 0; h < a.phasors.size(); ++h) {
    EXPECT_EQ(a.phasors[h].real(), b.phasors[h].real()) << "h " << h;
    EXPECT_EQ(a.phasors[h].imag(), b.phasors[h].imag()) << "h " << h;
  }
}

TEST(WindowHarmonics, FromTheFftAsTheDftGivesThem) {
  // 20000 samples: by the FFT. Bins 0 .. 600 hold harmonics 0 .. 50 of 10 cycles.
  struct Case {
    std::size_t bins;  // of the spectrum
    int above;         // the first harmonic above its last bin
  };
  for (const Case c : {Case{601, 51}, Case{4501, 51}, Case{300, 30}, Case{1, 1}}) {
    SCOPED_TRACE(c.bins);
    const auto x = window_of(20000, 10);
    const auto spectrum = analysis::window_spectrum(x.data(), x.size(), c.bins);
    const auto harmonics = analysis::window_harmonics(spectrum, x.data(), 10, 50);
    const auto dft = analysis::harmonic_spectrum(x.data(), x.size(), 10, 50);
    ASSERT_EQ(harmonics.phasors.size(), 51u);
    for (int h = 0; h <= 50; ++h) {
      const std::complex<double> got = harmonics.phasors[static_cast<std::size_t>(h)];
      const std::complex<double> expected = dft.phasors[static_cast<std::size_t>(h)];
      if (h >= c.above) {
        EXPECT_EQ(got, expected) << "h " << h << " above the spectrum: bin by bin";
      } else {
        EXPECT_NEAR(std::abs(got - expected), 0.0, 1e-13 * kFundamental) << "h " << h;
      }
    }
    EXPECT_NEAR(harmonics.amplitude(1), kFundamental, 1e-9 * kFundamental);
    EXPECT_NEAR(std::arg(harmonics.phasors[1]), 0.3, 1e-12);
    EXPECT_NEAR(harmonics.amplitude(5), 4.0, 1e-9 * kFundamental);
    EXPECT_NEAR(harmonics.amplitude(49), 0.02, 1e-9 * kFundamental);
    EXPECT_NEAR(harmonics.phasors[0].real(), 0.7, 1e-9 * kFundamental);
    EXPECT_NEAR(harmonics.amplitude(7), 0.0, 1e-9 * kFundamental);  // the tone between 7 and 8 is on no harmonic
  }
}

TEST(WindowHarmonics, BinByBinTheSameBitsOnAnyThreads) {
  // 19997 samples, a prime: bin by bin, where harmonic h of 10 cycles is bin 10 h.
  const auto x = window_of(19997, 10);
  const auto dft = analysis::harmonic_spectrum(x.data(), x.size(), 10, 50);
  for (const int threads : {0, 1, 3}) {
    SCOPED_TRACE(threads);
    for (const std::size_t bins : {std::size_t{4501}, std::size_t{205}}) {  // all harmonics in it, or 0 .. 20
      const auto spectrum = analysis::window_spectrum(x.data(), x.size(), bins, threads);
      ASSERT_EQ(spectrum.phasors.size(), bins);
      expect_same_bits(analysis::window_harmonics(spectrum, x.data(), 10, 50, threads), dft);
    }
    expect_same_bits(analysis::harmonic_spectrum(x.data(), x.size(), 10, 50, threads), dft);
  }
}

TEST(WindowHarmonics, OneHarmonicAloneAsAmongTheOthers) {
  // A window that is no multiple of the resynchronisation block (1024 samples).
  const auto x = window_of(3 * 6667, 3);
  const auto all = analysis::harmonic_spectrum(x.data(), x.size(), 3, 50);
  for (const int h : {0, 1, 5, 7, 8, 13, 50}) {
    const std::complex<double> alone = analysis::harmonic_phasor(x.data(), x.size(), 3, h);
    EXPECT_EQ(alone.real(), all.phasors[static_cast<std::size_t>(h)].real()) << "h " << h;
    EXPECT_EQ(alone.imag(), all.phasors[static_cast<std::size_t>(h)].imag()) << "h " << h;
  }
  EXPECT_EQ(analysis::harmonic_phasor(x.data(), 0, 3, 1), std::complex<double>());
}

TEST(WindowHarmonics, SpectrumAmplitudesAndPhasorsOfTheSameBins) {
  // By the FFT (even and odd n) and bin by bin: the amplitude of each bin is
  // its phasor's, but at the mean and at the Nyquist bin, which are single.
  for (const std::size_t n : {std::size_t{4000}, std::size_t{4002}, std::size_t{3999}, std::size_t{4001}}) {
    SCOPED_TRACE(n);
    const auto x = window_of(n, 10);
    const auto s = analysis::window_spectrum(x.data(), n, n);  // every bin up to Nyquist
    ASSERT_EQ(s.samples, n);
    ASSERT_EQ(s.amplitudes.size(), n / 2 + 1);
    ASSERT_EQ(s.phasors.size(), n / 2 + 1);
    EXPECT_EQ(s.amplitudes, analysis::window_bin_amplitudes(x.data(), n, n));
    for (std::size_t k = 1; k < n / 2; ++k) {
      EXPECT_NEAR(s.amplitudes[k], std::abs(s.phasors[k]), 1e-15 * kFundamental) << "bin " << k;
    }
    EXPECT_NEAR(s.amplitudes[0], std::abs(s.phasors[0]), 1e-15 * kFundamental);
    const double nyquist = std::abs(s.phasors[n / 2]) * (n % 2 == 0 ? 0.5 : 1.0);
    EXPECT_NEAR(s.amplitudes[n / 2], nyquist, 1e-15 * kFundamental);
    EXPECT_NEAR(s.amplitudes[10], kFundamental, 1e-9 * kFundamental);
  }
}

TEST(WindowHarmonics, TheSameBinsFromAKeptPlanAndAFreshOne) {
  // The FFT's plan is kept for the next window of the same length: run after
  // run, and after windows of other lengths between, the bins stay the same.
  const auto x = window_of(20000, 10);
  const auto other = window_of(6000, 4);
  const auto first = analysis::window_spectrum(x.data(), x.size(), 4501);
  EXPECT_EQ(analysis::window_spectrum(x.data(), x.size(), 4501).phasors, first.phasors);
  const auto short_first = analysis::window_spectrum(other.data(), other.size(), 3001);
  EXPECT_EQ(analysis::window_spectrum(x.data(), x.size(), 4501).phasors, first.phasors);
  EXPECT_EQ(analysis::window_spectrum(other.data(), other.size(), 3001).amplitudes, short_first.amplitudes);
  EXPECT_NEAR(short_first.amplitudes[4], kFundamental, 1e-9 * kFundamental);
}

}  // namespace
}  // namespace quorvane
