// Every DFT bin of a window, from 0 up to a given bin: the spectrum that
// harmonic groups, interharmonics and the content up to the switching
// frequency's sidebands are read from.
#pragma once

#include <cstddef>
#include <vector>

namespace quorvane::analysis {

// Peak amplitudes of bins 0 .. count - 1 of the n samples (bin k: k cycles in
// the window; bin 0 the mean), at most up to the window's Nyquist bin n / 2
// (the result is shorter then). By an FFT when n has no prime factor above
// kLargestFftFactor, else bin by bin (an FFT's cost grows with such a factor),
// and then at most kBinByBinWork / n bins (shorter again).
std::vector<double> window_bin_amplitudes(const double* samples, std::size_t n, std::size_t count);

constexpr std::size_t kLargestFftFactor = 97;
constexpr std::size_t kBinByBinWork = std::size_t{2000000000};  // samples times bins: about a second on 8 cores

// The largest prime factor of n (n itself for a prime; 1 for n <= 1).
std::size_t largest_prime_factor(std::size_t n);

}  // namespace quorvane::analysis
