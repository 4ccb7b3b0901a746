// Harmonics of a periodic signal from a window of whole fundamental cycles
// (IEC 61000-4-7: 10 cycles of 50 Hz, so the bins are 5 Hz apart and
// harmonic h sits on bin 10 h).
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace quorvane::analysis {

struct HarmonicSpectrum {
  // phasors[h]: peak amplitude and phase of harmonic h, h = 0 .. max_harmonic,
  // as x(t) = Re(phasor e^(i h w t)) with t from the window's first sample
  // (phasors[0] is the mean).
  std::vector<std::complex<double>> phasors;

  double amplitude(int h) const { return std::abs(phasors[static_cast<std::size_t>(h)]); }  // [peak]
  // sqrt(sum of amplitude(h)^2, h = 2 .. up_to) / amplitude(1).
  double thd(int up_to) const;
};

// DFT bins at harmonics 0 .. max_harmonic of `cycles` fundamental cycles held
// in n samples, bin by bin. On up to `max_threads` threads (0: as many as the
// cores, at most 8); the bins do not depend on the number.
HarmonicSpectrum harmonic_spectrum(const double* samples, std::size_t n, int cycles, int max_harmonic,
                                   int max_threads = 0);

// The phasor of harmonic h alone, as harmonic_spectrum gives it, bit for bit.
std::complex<double> harmonic_phasor(const double* samples, std::size_t n, int cycles, int h);

}  // namespace quorvane::analysis
