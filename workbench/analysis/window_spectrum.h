// Every DFT bin of a window, from 0 up to a given bin: the spectrum that
// harmonic groups, interharmonics and the content up to the switching
// frequency's sidebands are read from, and the harmonics themselves.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

#include "harmonic_spectrum.h"

namespace quorvane::analysis {

// Bins 0 .. size - 1 of a window of n samples (bin k: k cycles in the window).
struct WindowSpectrum {
  std::size_t samples = 0;  // n
  // Peak amplitude of each bin; bin 0 the mean, and the Nyquist bin (k = n / 2) not one of a pair either.
  std::vector<double> amplitudes;
  // Peak phasor of each bin, scaled as HarmonicSpectrum's (2 X_k / n; X_0 / n the mean).
  std::vector<std::complex<double>> phasors;
};

// Bins 0 .. count - 1 of the n samples, at most up to the window's Nyquist bin
// n / 2 (the result is shorter then). By an FFT when n has no prime factor
// above kLargestFftFactor, else bin by bin (an FFT's cost grows with such a
// factor) on up to max_threads threads (0: as harmonic_spectrum chooses), and
// then at most kBinByBinWork / n bins (shorter again).
WindowSpectrum window_spectrum(const double* samples, std::size_t n, std::size_t count, int max_threads = 0);

// window_spectrum's amplitudes alone.
std::vector<double> window_bin_amplitudes(const double* samples, std::size_t n, std::size_t count);

// Harmonics 0 .. max_harmonic of `cycles` fundamental cycles in the window
// `spectrum` was taken of (harmonic h: bin cycles h), read from it; one that
// lies above its last bin is computed bin by bin from the samples (on up to
// max_threads threads, as harmonic_spectrum).
HarmonicSpectrum window_harmonics(const WindowSpectrum& spectrum, const double* samples, int cycles, int max_harmonic,
                                  int max_threads = 0);

constexpr std::size_t kLargestFftFactor = 97;
constexpr std::size_t kBinByBinWork = std::size_t{2000000000};  // samples times bins: about a second on 8 cores

// The largest prime factor of n (n itself for a prime; 1 for n <= 1).
std::size_t largest_prime_factor(std::size_t n);

}  // namespace quorvane::analysis
