#include "window_spectrum.h"

#include <algorithm>
#include <complex>
#include <unsupported/Eigen/FFT>

#include "harmonic_spectrum.h"

namespace quorvane::analysis {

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

std::vector<double> window_bin_amplitudes(const double* samples, std::size_t n, std::size_t count) {
  count = std::min(count, n / 2 + 1);
  std::vector<double> amplitudes(count, 0.0);
  if (count == 0) return amplitudes;
  if (largest_prime_factor(n) <= kLargestFftFactor) {
    Eigen::FFT<double> fft;
    fft.SetFlag(Eigen::FFT<double>::HalfSpectrum);
    std::vector<std::complex<double>> bins;
    fft.fwd(bins, std::vector<double>(samples, samples + n));
    const double scale = 2.0 / static_cast<double>(n);
    for (std::size_t k = 0; k < count; ++k) amplitudes[k] = std::abs(bins[k]) * scale;
    amplitudes[0] *= 0.5;  // the mean is not one of a pair of bins
  } else {
    count = std::min(count, std::max<std::size_t>(1, kBinByBinWork / n));
    // One cycle per "harmonic": harmonic k is bin k (its mean already single).
    const HarmonicSpectrum spectrum = harmonic_spectrum(samples, n, 1, static_cast<int>(count - 1));
    for (std::size_t k = 0; k < count; ++k) amplitudes[k] = spectrum.amplitude(static_cast<int>(k));
  }
  if (n % 2 == 0 && count == n / 2 + 1) amplitudes[n / 2] *= 0.5;  // nor is the Nyquist bin
  return amplitudes;
}

}  // namespace quorvane::analysis
