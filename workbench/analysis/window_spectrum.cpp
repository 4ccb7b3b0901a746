#include "window_spectrum.h"

#include <algorithm>
#include <unsupported/Eigen/FFT>

namespace quorvane::analysis {
namespace {

// The FFT with its plan for windows of n samples. Its twiddle factors cost
// about as much as the transform: kept for the thread's next window of the same
// length (a sweep's worker runs run after run), they give the same bins. One
// length at a time, so what is kept is one window's worth whatever the runs.
Eigen::FFT<double>& fft_planned_for(std::size_t n) {
  thread_local Eigen::FFT<double> fft;
  thread_local std::size_t planned = 0;
  if (planned != n) {
    fft = Eigen::FFT<double>();
    fft.SetFlag(Eigen::FFT<double>::HalfSpectrum);
    planned = n;
  }
  return fft;
}

}  // namespace

std::size_t largest_prime_factor(std::size_t n) {
  std::size_t largest = 1;
  for (std::size_t p = 2; p * p <= n; ++p) {
    while (n % p == 0) {
      largest = p;
      n /= p;
    }
  }
  return n > 1 ? std::max(largest, n) : largest;
}

WindowSpectrum window_spectrum(const double* samples, std::size_t n, std::size_t count, int max_threads) {
  WindowSpectrum s;
  s.samples = n;
  count = std::min(count, n / 2 + 1);
  if (count == 0) return s;
  if (largest_prime_factor(n) <= kLargestFftFactor) {
    std::vector<std::complex<double>> bins(n / 2 + 1);
    fft_planned_for(n).fwd(bins.data(), samples,
                           static_cast<Eigen::Index>(n));  // unscaled: X_k = sum x_j e^(-2 pi i k j / n)
    bins.resize(count);
    const double scale = 2.0 / static_cast<double>(n);
    s.amplitudes.resize(count);
    for (std::size_t k = 0; k < count; ++k) s.amplitudes[k] = std::abs(bins[k]) * scale;
    s.amplitudes[0] *= 0.5;  // the mean is not one of a pair of bins
    s.phasors = std::move(bins);
    s.phasors[0] *= 1.0 / static_cast<double>(n);
    for (std::size_t k = 1; k < count; ++k) s.phasors[k] *= scale;
  } else {
    count = std::min(count, std::max<std::size_t>(1, kBinByBinWork / n));
    // One cycle per "harmonic": harmonic k is bin k (its mean already single).
    s.phasors = harmonic_spectrum(samples, n, 1, static_cast<int>(count - 1), max_threads).phasors;
    s.amplitudes.resize(count);
    for (std::size_t k = 0; k < count; ++k) s.amplitudes[k] = std::abs(s.phasors[k]);
  }
  if (n % 2 == 0 && count == n / 2 + 1) s.amplitudes[n / 2] *= 0.5;  // nor is the Nyquist bin
  return s;
}

std::vector<double> window_bin_amplitudes(const double* samples, std::size_t n, std::size_t count) {
  return window_spectrum(samples, n, count).amplitudes;
}

HarmonicSpectrum window_harmonics(const WindowSpectrum& spectrum, const double* samples, int cycles, int max_harmonic,
                                  int max_threads) {
  if (cycles < 1 || max_harmonic < 0) return harmonic_spectrum(samples, spectrum.samples, cycles, max_harmonic);
  const auto top_bin = static_cast<std::size_t>(cycles) * static_cast<std::size_t>(max_harmonic);
  if (top_bin >= spectrum.phasors.size()) {
    // The harmonics above the last bin bin by bin (those below come out the same).
    HarmonicSpectrum harmonics = harmonic_spectrum(samples, spectrum.samples, cycles, max_harmonic, max_threads);
    for (int h = 0; h <= max_harmonic; ++h) {
      const auto bin = static_cast<std::size_t>(cycles) * static_cast<std::size_t>(h);
      if (bin < spectrum.phasors.size()) harmonics.phasors[static_cast<std::size_t>(h)] = spectrum.phasors[bin];
    }
    return harmonics;
  }
  HarmonicSpectrum harmonics;
  harmonics.phasors.resize(static_cast<std::size_t>(max_harmonic) + 1);
  for (int h = 0; h <= max_harmonic; ++h) {
    harmonics.phasors[static_cast<std::size_t>(h)] =
        spectrum.phasors[static_cast<std::size_t>(cycles) * static_cast<std::size_t>(h)];
  }
  return harmonics;
}

}  // namespace quorvane::analysis
