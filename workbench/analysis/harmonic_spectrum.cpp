#include "harmonic_spectrum.h"

#include <cmath>

#include "angles.h"

namespace quorvane::analysis {

double HarmonicSpectrum::thd(int up_to) const {
  double sum = 0.0;
  for (int h = 2; h <= up_to && h < static_cast<int>(phasors.size()); ++h) sum += std::norm(phasors[h]);
  return std::sqrt(sum) / amplitude(1);
}

HarmonicSpectrum harmonic_spectrum(const double* samples, std::size_t n, int cycles, int max_harmonic) {
  // Each bin by a rotating phasor, exact cos/sin every kResync samples so the
  // rounding of the rotation does not build up over the window.
  constexpr std::size_t kResync = 1024;
  HarmonicSpectrum spectrum;
  spectrum.phasors.resize(static_cast<std::size_t>(max_harmonic) + 1);
  if (n == 0) return spectrum;
  for (int h = 0; h <= max_harmonic; ++h) {
    const double bin = static_cast<double>(h) * cycles;  // cycles of harmonic h in the window
    const double step = -kTwoPi * bin / static_cast<double>(n);
    const double rotate_re = std::cos(step), rotate_im = std::sin(step);
    double sum_re = 0.0, sum_im = 0.0, turn_re = 1.0, turn_im = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      if (j % kResync == 0) {
        const double angle = step * static_cast<double>(j);
        turn_re = std::cos(angle);
        turn_im = std::sin(angle);
      }
      sum_re += samples[j] * turn_re;
      sum_im += samples[j] * turn_im;
      const double next_re = turn_re * rotate_re - turn_im * rotate_im;
      turn_im = turn_re * rotate_im + turn_im * rotate_re;
      turn_re = next_re;
    }
    const std::complex<double> sum(sum_re, sum_im);
    spectrum.phasors[static_cast<std::size_t>(h)] = sum * ((h == 0 ? 1.0 : 2.0) / static_cast<double>(n));
  }
  return spectrum;
}

}  // namespace quorvane::analysis
