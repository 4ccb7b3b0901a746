// One DFT bin at a time on one rotation chain: how the bins were computed
// before several harmonics were advanced together. The test holds the bins to
// these bit for bit; the recording benchmark times it as today's method.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>

#include "angles.h"

namespace quorvane {

inline std::complex<double> one_chain_bin(const double* x, std::size_t n, int cycles, int h) {
  const double bin = static_cast<double>(h) * cycles;
  const double step = -kTwoPi * bin / static_cast<double>(n);
  const double rotate_re = std::cos(step), rotate_im = std::sin(step);
  double sum_re = 0.0, sum_im = 0.0, turn_re = 1.0, turn_im = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    if (j % 1024 == 0) {
      turn_re = std::cos(step * static_cast<double>(j));
      turn_im = std::sin(step * static_cast<double>(j));
    }
    sum_re += x[j] * turn_re;
    sum_im += x[j] * turn_im;
    const double next_re = turn_re * rotate_re - turn_im * rotate_im;
    turn_im = turn_re * rotate_im + turn_im * rotate_re;
    turn_re = next_re;
  }
  return std::complex<double>(sum_re, sum_im) * ((h == 0 ? 1.0 : 2.0) / static_cast<double>(n));
}

}  // namespace quorvane
